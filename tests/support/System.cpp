/*
 * Gives each testsys helper a Windows body and a POSIX body: permission bits, links, modification
 * times and environment variables. On Windows, paths go through the local wide(), which turns
 * UTF-8 into UTF-16 with backslashes. leaveWorkFolder runs a child routine that makes a work
 * folder and exits without cleanup, then reads the folder's path back from a file in a temporary
 * folder.
 */
#include "System.h"

#include "Process.h"
#include "TempDir.h"
#include "platform/FsPath.h"
#include "platform/WorkFiles.h"

#include <fstream>

#ifdef _WIN32
#include "platform/CodePage.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <cstdlib>
#include <windows.h>
#else
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsys {


#ifdef _WIN32
namespace {
std::wstring wide(const std::string& s) {
    std::wstring r;
    for (char16_t c : os::fromUtf8(s))
        r.push_back(c == u'/' ? L'\\' : static_cast<wchar_t>(c));
    // A long path in the system's long form, as the platform layer gives it.
    if (r.size() >= 240 && r.size() > 2 && r[1] == L':') r = L"\\\\?\\" + r;
    return r;
}
}  // namespace

bool setMode(const std::string& path, unsigned mode) {
    const std::wstring name = wide(path);
    const DWORD a = GetFileAttributesW(name.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    // Any write bit clears the read-only mark and no write bit sets it; the other attributes are
    // kept. E.g. 0644 clears it and 0444 sets it.
    const DWORD wanted = (mode & 0222) ? a & ~FILE_ATTRIBUTE_READONLY : a | FILE_ATTRIBUTE_READONLY;
    return SetFileAttributesW(name.c_str(), wanted) != 0;
}

unsigned modeOf(const std::string& path) {
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    // A folder reports 0666 even when it carries the read-only mark.
    return (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY) ? 0444 : 0666;
}

unsigned newFileMode() {
    return 0666;
}

bool symlinkTo(const std::string& target, const std::string& link) {
    const DWORD a = GetFileAttributesW(wide(target).c_str());
    const DWORD flags = (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // Wine answers yes and makes nothing: the link counts when it is there.
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), flags)) return false;
    const DWORD made = GetFileAttributesW(wide(link).c_str());
    return made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool hardLink(const std::string& existing, const std::string& link) {
    return CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr) != 0;
}

// The wide call, so that a value outside the 8-bit code page (a path in Cyrillic) arrives whole and
// both the wide and the narrow environment see it.
void setEnv(const std::string& name, const std::string& value) {
    _wputenv_s(wide(name).c_str(), wide(value).c_str());
}

bool setModifiedTime(const std::string& path, int64_t secondsSince1970) {
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Moves the count from 1970 to FILETIME's origin and scales it to that format's 100-nanosecond
    // ticks.
    const int64_t ticks = (secondsSince1970 + 11644473600LL) * 10000000;
    // Low 32 bits, then high 32 bits.
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
    CloseHandle(h);
    return ok;
}

void unsetEnv(const std::string& name) {
    // With an empty value, _wputenv_s removes the variable.
    _wputenv_s(wide(name).c_str(), L"");
}
#else
bool setMode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

unsigned newFileMode() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back. E.g. a
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool symlinkTo(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool hardLink(const std::string& existing, const std::string& link) {
    return ::link(existing.c_str(), link.c_str()) == 0;
}

void setEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

bool setModifiedTime(const std::string& path, int64_t secondsSince1970) {
    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time with
    // zero nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(secondsSince1970), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

void unsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());
}
#endif

namespace {

// Makes a work folder in args[0] with the files args[2], args[3] (name, bytes), ..., writes its
// path to args[1] and ends at once, as a killed writer would: nothing removes the folder.
TOLVARIN_CHILD(leaveWorkFolder) {
    os::WorkFolder work;
    if (!work.create(args.at(0))) return 1;
    // Name-bytes pairs start at args[2]; an odd last argument is ignored.
    for (size_t i = 2; i + 1 < args.size(); i += 2)
        std::ofstream(os::fsPath(work.path() + "/" + args[i]), std::ios::binary) << args[i + 1];
    MakeFile(args.at(1), work.path());
    // MakeFile has already put the path on disk. _Exit skips WorkFolder's destructor, so nothing
    // removes the folder.
    std::_Exit(0);
}

}  // namespace

std::string leaveWorkFolder(const std::string& folder, const std::map<std::string, std::string>& files) {
    TempDir rendezvous;
    std::vector<std::string> args{folder, rendezvous.file("path")};
    for (const auto& [name, bytes] : files) {
        args.push_back(name);
        args.push_back(bytes);
    }
    // A child that fails gives "", as does one whose status is not 0.
    if (RunChild("leaveWorkFolder", args) != 0) return {};
    return TempDir::read(rendezvous.file("path"));
}

}  // namespace testsys
