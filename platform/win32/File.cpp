#include "platform/File.h"

#include "platform/Path.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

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

// The files this process holds for writing, so that a replacement can let go of them for its
// rename and take them again afterwards.
std::mutex& heldLock() {
    static std::mutex m;
    return m;
}
std::vector<File*>& held() {
    static std::vector<File*> files;
    return files;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileInformationByHandle(h, &info) != 0;
}

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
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

File::File(File&& other) noexcept {
    *this = std::move(other);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        std::lock_guard<std::mutex> lock(heldLock());
        fd_ = other.fd_;
        error_ = other.error_;
        access_ = other.access_;
        other.fd_ = -1;
        auto& files = held();
        std::replace(files.begin(), files.end(), &other, this);
    }
    return *this;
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
    access_ = static_cast<int>(access);
    if (access == Access::ReadWrite) {
        std::lock_guard<std::mutex> lock(heldLock());
        held().push_back(this);
    }
    return true;
}

void File::close() {
    if (fd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(heldLock());
        auto& files = held();
        files.erase(std::remove(files.begin(), files.end(), this), files.end());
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

bool publishHeld(const std::string& from, const std::string& to) {
    const std::wstring source = wide(from), target = wide(to);
    std::lock_guard<std::mutex> lock(heldLock());
    // The new file's bytes reach the disk first: through this process's own write hold on it when
    // there is one (its share mode admits no second writer), else through an open of its own.
    {
        win32::Handle s(CreateFileW(source.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        BY_HANDLE_FILE_INFORMATION id{};
        if (!s.valid() || !identity(s.get(), id)) {
            failed();
            return false;
        }
        HANDLE writer = INVALID_HANDLE_VALUE;
        for (File* f : held()) {
            BY_HANDLE_FILE_INFORMATION have{};
            if (identity(handleOf(f->fd_), have) && sameIdentity(have, id)) writer = handleOf(f->fd_);
        }
        win32::Handle own;
        if (writer == INVALID_HANDLE_VALUE) {
            own.reset(CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
            writer = own.get();
        }
        if (writer == INVALID_HANDLE_VALUE || !FlushFileBuffers(writer)) {
            failed();
            return false;
        }
    }
    // This process's own write holds on the target, by the file's identity.
    struct Hold {
        File* file;
        int64_t position;
    };
    std::vector<Hold> holds;
    {
        win32::Handle t(CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        BY_HANDLE_FILE_INFORMATION want{};
        if (t.valid() && identity(t.get(), want)) {
            for (File* f : held()) {
                BY_HANDLE_FILE_INFORMATION have{};
                if (identity(handleOf(f->fd_), have) && sameIdentity(have, want)) {
                    LARGE_INTEGER zero{}, at{};
                    SetFilePointerEx(handleOf(f->fd_), zero, &at, FILE_CURRENT);
                    holds.push_back({f, at.QuadPart});
                }
            }
        }
    }
    for (const Hold& h : holds)
        CloseHandle(handleOf(h.file->fd_));
    const bool moved = MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const int code = moved ? 0 : failed();
    // The holds go on, on the new file after a rename, else on the old one.
    for (const Hold& h : holds) {
        HANDLE again = openHandle(target, Access::ReadWrite, OPEN_EXISTING);
        if (again == INVALID_HANDLE_VALUE) {
            h.file->fd_ = -1;
            continue;
        }
        LARGE_INTEGER to{};
        to.QuadPart = h.position;
        SetFilePointerEx(again, to, nullptr, FILE_BEGIN);
        h.file->fd_ = handleValue(again);
    }
    // A hold that could not be taken again is no longer held.
    auto& files = held();
    files.erase(std::remove_if(files.begin(), files.end(), [](File* f) { return f->fd_ < 0; }), files.end());
    errno = code;
    return moved;
}

}  // namespace os
