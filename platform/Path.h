#pragma once
// Files and folders by name. Paths are UTF-8 and may use "\" or "/" as separators; the paths this
// layer gives back use "/" on both systems (Windows takes "/" as well; its side turns it into "\"
// at each system call). Where a name comes from a file, a package or the user, its components are
// matched without regard to ASCII letter case when no exact match exists, as on the game's system;
// Windows' own file systems find every name so, other letters than ASCII included.
#include <string>
#include <vector>

namespace os {

// The path with "\" turned into "/", the separator of the paths this layer gives back.
std::string nativePath(const std::string& path);

// The existing entry that path names when each missing component is matched ignoring ASCII case
// ("DATA/common.pkg" finds "Data/Common.pkg"), or "" when there is none. An exact match wins.
std::string findCaseInsensitive(const std::string& path);

// True when a regular file stands at path (letter case of the last component ignored).
bool fileExists(const std::string& path);
// True when a folder stands at path.
bool folderExists(const std::string& path);
// Deletes a file; false with errno set on failure. (Windows deletes no file marked read-only.)
bool deleteFile(const std::string& path);
// Renames from to to, replacing an existing to atomically.
bool renameFile(const std::string& from, const std::string& to);
// Creates one folder; true when it exists afterwards.
bool createFolder(const std::string& path);
bool setCurrentFolder(const std::string& path);
std::string currentFolder();

// What stands at path itself, a link at it not followed (nor the letter case of any name ignored).
enum class Standing {
    None,    // nothing
    File,    // a regular file
    Folder,  // a folder
    Link,    // a symbolic link; on Windows any reparse point, a junction included
    Other,   // anything else, or what cannot be told (errno set)
};
Standing standingAt(const std::string& path);
// Removes the link at path as a name, never what it leads to; false with errno set on failure.
bool removeLink(const std::string& path);

// Names (not paths) of the regular files in folder whose names match pattern ("*" and "?"),
// letter case ignored, in byte order.
std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern);
// True when a and b are equal with ASCII letter case ignored.
bool equalsIgnoreAsciiCase(const std::string& a, const std::string& b);

// True when name matches pattern ("*" any run, "?" one byte), ASCII letter case ignored.
bool matchPattern(const std::string& name, const std::string& pattern);

// The running executable's full path.
std::string executablePath();
// The system's folder for temporary files, without trailing separator.
std::string tempFolder();
// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// on Windows %LOCALAPPDATA% when it is an absolute path, else the system's local application data
// folder of the user. "" when none is known.
std::string userDataFolder();
// Where this system installs programs: on Windows %ProgramFiles%, %ProgramFiles(x86)% (else the
// system's own answer for each) and "Games" on the system drive, those that are folders, each
// once; none on POSIX.
std::vector<std::string> programFolders();
// A string value of the Windows registry: key begins with HKEY_CURRENT_USER (HKCU) or
// HKEY_LOCAL_MACHINE (HKLM), "\" or "/" between its parts. "" when the value is missing or no string,
// and always on POSIX, which has no registry.
std::string registryString(const std::string& key, const std::string& name);
// Creates path and each missing folder above it, those it makes private to the user (on Windows
// they inherit the access list of the folder above, which in the user's profile is private); true
// when path is a folder afterwards.
bool createPrivateFolders(const std::string& path);
// Creates a fresh empty file named prefix + six random letters or digits in folder, readable by
// the user alone; never through a link or over an existing entry. Its path, or "" on failure.
std::string createUniqueFile(const std::string& folder, const std::string& prefix);

// Forces everything written to the file system that holds path to the disk: one call after many
// files were written, in place of a sync for each. Windows lets only administrators flush a whole
// volume: there placeNewFile (WorkFiles.h) has flushed each file already, and this only checks
// that path exists.
bool syncFileSystem(const std::string& path);

// errno of the last failed call of this thread (on Windows the system's code turned into errno).
int lastError();
// The system's text for an error code.
std::string errorText(int code);

}  // namespace os
