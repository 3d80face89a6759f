#include "platform/File.h"

#include "platform/Path.h"
#include "platform/Random.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

namespace os {

using win32::failed;
using win32::handleOf;
using win32::handleValue;
using win32::wide;

namespace {

// The system's share modes for each access (see File.h).
DWORD desiredAccess(Access access) {
    return access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

DWORD shareMode(Access access) {
    return access == Access::Read ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                  : FILE_SHARE_READ | FILE_SHARE_DELETE;
}

// The handles of this process's opens for writing: a replacement flushes a new file through its
// writer's own handle when that writer still has it open (its share mode admits no second writer).
std::mutex& writersLock() {
    static std::mutex m;
    return m;
}
std::set<HANDLE>& writers() {
    static std::set<HANDLE> handles;
    return handles;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileInformationByHandle(h, &info) != 0;
}

FileInfo infoOf(const BY_HANDLE_FILE_INFORMATION& d) {
    const bool folder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const unsigned permissions = (d.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return FileInfo{d.dwVolumeSerialNumber,
                    (static_cast<uint64_t>(d.nFileIndexHigh) << 32) | d.nFileIndexLow,
                    (folder ? 0040000u | 0111u : 0100000u) | permissions, d.nNumberOfLinks, 0};
}

// Opens the file itself, never a link at its name, with the access's share modes.
HANDLE openHandle(const std::wstring& path, Access access, DWORD creation) {
    return CreateFileW(path.c_str(), desiredAccess(access), shareMode(access), nullptr, creation,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool fileInfo(const std::string& path, FileInfo& out) {
    win32::Handle h(CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION d{};
    if (!h.valid() || !identity(h.get(), d)) {
        failed();
        return false;
    }
    out = infoOf(d);
    return true;
}

bool File::open(const std::string& path, Access access, Disposition disposition) {
    close();
    error_ = 0;
    const std::wstring name = wide(path);
    // An existing file is emptied only once it is held, so that a file another writer holds is
    // never truncated under it; a new file never goes through what stands at its name.
    const DWORD creation = disposition == Disposition::CreateNew      ? CREATE_NEW
                           : disposition == Disposition::CreateAlways ? OPEN_ALWAYS
                                                                      : OPEN_EXISTING;
    win32::Handle h(openHandle(name, access, creation));
    if (!h.valid()) {
        error_ = failed();
        // A folder is refused by the system as access denied; say what it is.
        const DWORD attributes = win32::attributesOf(name);
        if (error_ == EACCES && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error_ = EISDIR;
        return false;
    }
    // Only files on a disk: no devices ("NUL", "CON"), pipes or consoles.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        error_ = EINVAL;
        return false;
    }
    if (disposition == Disposition::CreateAlways && !SetEndOfFile(h.get())) {
        error_ = failed();
        return false;
    }
    fd_ = handleValue(h.release());
    if (access == Access::ReadWrite) {
        std::lock_guard<std::mutex> lock(writersLock());
        writers().insert(handleOf(fd_));
    }
    return true;
}

void File::close() {
    if (fd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(writersLock());
        writers().erase(handleOf(fd_));
    }
    CloseHandle(handleOf(fd_));
    fd_ = -1;
}

int64_t File::seek(int64_t distance, int whence) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    const DWORD method = whence == 0 ? FILE_BEGIN : whence == 1 ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER to{}, now{};
    to.QuadPart = distance;
    if (!SetFilePointerEx(handleOf(fd_), to, &now, method)) {
        error_ = failed();
        return -1;
    }
    return now.QuadPart;
}

int64_t File::size() {
    LARGE_INTEGER s{};
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    if (!GetFileSizeEx(handleOf(fd_), &s)) {
        error_ = failed();
        return -1;
    }
    return s.QuadPart;
}

int64_t File::read(void* buffer, int64_t count) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(handleOf(fd_), p + done, want, &got, nullptr)) {
            error_ = failed();
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t File::write(const void* buffer, int64_t count) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    int64_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
        DWORD put = 0;
        if (!WriteFile(handleOf(fd_), p + done, want, &put, nullptr)) {
            error_ = failed();
            return -1;
        }
        done += put;
    }
    return done;
}

bool File::resize(int64_t size) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // The end moves; the position stays where it was, as with ftruncate.
    const int64_t at = seek(0, 1);
    if (at < 0 || seek(size, 0) < 0) return false;
    const bool ok = SetEndOfFile(handleOf(fd_)) != 0;
    if (!ok) error_ = failed();
    seek(at, 0);
    return ok;
}

bool File::info(FileInfo& out) {
    BY_HANDLE_FILE_INFORMATION d{};
    if (fd_ < 0 || !identity(handleOf(fd_), d)) {
        error_ = fd_ < 0 ? EBADF : failed();
        return false;
    }
    out = infoOf(d);
    return true;
}

bool File::setMode(unsigned mode) {
    // Windows keeps one permission of its own on a file: read-only, when nobody may write.
    FILE_BASIC_INFO basic{};
    if (fd_ < 0 || !GetFileInformationByHandleEx(handleOf(fd_), FileBasicInfo, &basic, sizeof basic)) {
        error_ = fd_ < 0 ? EBADF : failed();
        return false;
    }
    DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL;
    attributes = (mode & 0222) ? attributes & ~FILE_ATTRIBUTE_READONLY : attributes | FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart =
        basic.ChangeTime.QuadPart = 0;  // 0 leaves a time as it is
    if (!SetFileInformationByHandle(handleOf(fd_), FileBasicInfo, &basic, sizeof basic)) {
        error_ = failed();
        return false;
    }
    return true;
}

bool File::flush() {
    if (fd_ < 0 || !FlushFileBuffers(handleOf(fd_))) {
        error_ = fd_ < 0 ? EBADF : failed();
        return false;
    }
    return true;
}

bool fileReadOnly(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = win32::attributesOf(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (attributes & FILE_ATTRIBUTE_READONLY) return true;
    // The attribute is unset; the file's access list may still refuse this user writing.
    win32::Handle h(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    return !h.valid() && GetLastError() == ERROR_ACCESS_DENIED;
}

bool win32::flushFile(const std::wstring& source) {
    // Through an open of its own or, while its writer in this process has it open (and so shares
    // no writing), through the writer's handle.
    win32::Handle s(CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    HANDLE flushing = s.get();
    if (!s.valid() && GetLastError() == ERROR_SHARING_VIOLATION) {
        win32::Handle probe(CreateFileW(source.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
        BY_HANDLE_FILE_INFORMATION want{};
        if (probe.valid() && identity(probe.get(), want)) {
            std::lock_guard<std::mutex> lock(writersLock());
            for (HANDLE w : writers()) {
                BY_HANDLE_FILE_INFORMATION have{};
                if (identity(w, have) && have.dwVolumeSerialNumber == want.dwVolumeSerialNumber &&
                    have.nFileIndexHigh == want.nFileIndexHigh && have.nFileIndexLow == want.nFileIndexLow)
                    flushing = w;
            }
        }
        SetLastError(ERROR_SHARING_VIOLATION);
    }
    if (flushing != INVALID_HANDLE_VALUE && FlushFileBuffers(flushing)) return true;
    failed();
    return false;
}

bool win32::replaceFile(const std::string& from, const std::string& to) {
    const std::wstring source = wide(from), target = wide(to);
    // The new file's bytes reach the disk first.
    if (!flushFile(source)) return false;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(source.c_str(), target.c_str(), flags)) return true;
    const DWORD refused = GetLastError();
    if (refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION) {
        failed();
        return false;
    }
    // Only a file is replaced: a folder at the name stays (as rename(2) refuses it).
    const DWORD standing = win32::attributesOf(target);
    if (standing != INVALID_FILE_ATTRIBUTES && (standing & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return false;
    }
    // The system replaces no file that is open. Where every open of it shares deletion (as all of
    // this program's do), the held file moves aside under a name of its own, the new one takes
    // its place, and the old one goes with its last close: its holders keep reading it whole, as
    // on POSIX. An open that does not share deletion (another program's) keeps the file in place,
    // and the replacement fails as locked.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring aside;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        randomBytes(bytes, sizeof bytes);
        // Beside the target under a short name, so that the longest name can be moved aside too.
        const size_t slash = target.find_last_of(L'\\');
        aside = (slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1)) + L".tolvarin-replaced-";
        for (unsigned char b : bytes)
            aside.push_back(static_cast<wchar_t>(letters[b % (sizeof letters - 1)]));
        if (MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) break;
        const DWORD code = GetLastError();
        aside.clear();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            errno = code == ERROR_ACCESS_DENIED ? kLockedError : win32::errnoOf(code);
            return false;
        }
    }
    if (aside.empty()) {
        errno = EEXIST;
        return false;
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), flags)) {
        const int code = failed();
        MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);  // the old file back
        errno = code;
        return false;
    }
    DeleteFileW(aside.c_str());
    return true;
}

}  // namespace os
