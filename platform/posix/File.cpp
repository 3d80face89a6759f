#include "platform/File.h"

#include "platform/Path.h"
#include "platform/posix/ByteLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// The two lock bytes, far past any file's content: readers mark the first, writers and keepers
// the second. A program that locks a whole file covers both.
constexpr off_t kReadByte = INT64_MAX - 16;
constexpr off_t kWriteByte = kReadByte + 1;

// Takes the locks of an access on a fresh descriptor; 0, or the error code (kLockedError when
// another open file holds a conflicting lock).
int takeLocks(int fd, Access access) {
    bool ok = true;
    switch (access) {
    case Access::Read:
        ok = posix::lockByte(fd, F_RDLCK, kReadByte);
        break;
    case Access::ReadKeep:
        ok = posix::lockByte(fd, F_RDLCK, kReadByte) && posix::lockByte(fd, F_RDLCK, kWriteByte);
        break;
    case Access::ReadWrite:
        ok = posix::lockByte(fd, F_WRLCK, kWriteByte);
        break;
    }
    if (ok) return 0;
    return posix::lockConflict(errno) ? kLockedError : errno;
}

// True when fd still is the file at path: a writer that got its lock after another writer
// renamed a new file over the name holds a file nobody will open again.
bool stillNamed(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileInfo infoOf(const struct stat& st) {
    return FileInfo{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                    static_cast<unsigned>(st.st_mode), static_cast<uint64_t>(st.st_nlink),
                    static_cast<unsigned>(st.st_uid)};
}
}  // namespace

bool fileInfo(const std::string& path, FileInfo& out) {
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0) return false;
    out = infoOf(st);
    return true;
}

bool File::open(const std::string& path, Access access, Disposition disposition) {
    close();
    error_ = 0;
    const std::string native = nativePath(path);
    // Non-blocking, so that a named pipe cannot stall the open; only regular files are taken.
    int flags = O_CLOEXEC | O_NONBLOCK | (access == Access::ReadWrite ? O_RDWR : O_RDONLY);
    if (disposition == Disposition::CreateAlways) flags |= O_CREAT;
    if (disposition == Disposition::CreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    // Permissions of a new file: what the umask leaves of 0666, as for every program's files; a
    // work file stays the user's own until it is put in place.
    const mode_t mode = disposition == Disposition::CreateNew ? 0600 : 0666;
    // A writer that loses a race with a rename over the name tries again on the new file.
    for (int attempt = 0;; ++attempt) {
        std::string opened = native;
        int fd = ::open(native.c_str(), flags, mode);
        if (fd < 0 && errno == ENOENT && disposition == Disposition::OpenExisting) {
            // The game's files are found without regard to letter case; so are ours.
            std::string found = findCaseInsensitive(native);
            if (!found.empty()) {
                fd = ::open(found.c_str(), flags, mode);
                opened = found;
            }
        }
        if (fd < 0) {
            error_ = errno;
            return false;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            error_ = errno;
            ::close(fd);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return false;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (const int locked = takeLocks(fd, access)) {
            error_ = locked;
            ::close(fd);
            return false;
        }
        if (access == Access::ReadWrite && attempt < 3 && !stillNamed(fd, opened)) {
            ::close(fd);
            continue;
        }
        // Emptying comes after the lock, so a file another writer holds is never truncated under it.
        if (disposition == Disposition::CreateAlways && ftruncate(fd, 0) != 0) {
            error_ = errno;
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }
}

void File::close() {
    if (fd_ >= 0) {
        ::close(fd_);  // also releases the locks
        fd_ = -1;
    }
}

int64_t File::seek(int64_t distance, int whence) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    const int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t r = lseek(fd_, static_cast<off_t>(distance), w);
    if (r < 0) {
        error_ = errno;
        return -1;
    }
    return r;
}

int64_t File::size() {
    struct stat st {};
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    if (fstat(fd_, &st) != 0) {
        error_ = errno;
        return -1;
    }
    return st.st_size;
}

int64_t File::read(void* buffer, int64_t count) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t r = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return -1;
        }
        if (r == 0) break;
        done += r;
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
        ssize_t r = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return -1;
        }
        done += r;
    }
    return done;
}

bool File::resize(int64_t size) {
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool File::info(FileInfo& out) {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    out = infoOf(st);
    return true;
}

bool File::setMode(unsigned mode) {
    if (fd_ < 0 || fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool File::flush() {
    if (fd_ < 0 || fsync(fd_) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool fileReadOnly(const std::string& path) {
    const std::string native = nativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0 || access(native.c_str(), W_OK) != 0;
}

}  // namespace os
