#pragma once
// What tests do to files and the environment beyond the platform layer, on POSIX and Windows.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace testsys {

// A path for std::filesystem from UTF-8 as it is written: on POSIX a "\\" stays part of a name, as
// another program may make one.
inline std::filesystem::path literalPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Permission bits: the mode's on POSIX; on Windows, which keeps only a read-only mark, 0444 for a
// file so marked and 0666 for any other (setMode marks a mode without write bits read-only).
bool setMode(const std::string& path, unsigned mode);
unsigned modeOf(const std::string& path);
// The permission bits a new file gets: 0666 less the umask on POSIX, 0666 on Windows.
unsigned newFileMode();

// A symbolic link at link to target, and a second name for a file; false when this system makes
// none here (Windows gives symbolic links only with a privilege, Wine none at all).
bool symlinkTo(const std::string& target, const std::string& link);
bool hardLink(const std::string& existing, const std::string& link);

// The time a file or folder was last changed, in seconds since 1970.
bool setModifiedTime(const std::string& path, int64_t secondsSince1970);

void setEnv(const std::string& name, const std::string& value);

// A work folder as a killed writer leaves it: made by os::WorkFolder in folder by another process,
// with the given files in it (name -> bytes), which then ended without removing it. Its path, or
// "" when the child could not make it.
std::string leaveWorkFolder(const std::string& folder, const std::map<std::string, std::string>& files = {});

// The variable that names the user's data folder (os::userDataFolder).
#ifdef _WIN32
inline constexpr const char* kUserDataVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kUserDataVariable = "XDG_DATA_HOME";
#endif
void unsetEnv(const std::string& name);

// The variable that names the temporary folder (os::tempFolder): TMPDIR on POSIX, TMP on Windows.
#ifdef _WIN32
inline constexpr const char* kTempVariable = "TMP";
#else
inline constexpr const char* kTempVariable = "TMPDIR";
#endif

}  // namespace testsys
