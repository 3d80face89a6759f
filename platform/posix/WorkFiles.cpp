#include "platform/WorkFiles.h"

#include "platform/Path.h"
#include "platform/WorkNames.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

using detail::folderOf;
using detail::join;
using detail::workName;


// A created entry that a clean-up removed before its creator took hold of it has no link left.
bool stillLinked(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

constexpr int kAttempts = 100;

// True when nobody holds the work folder at path, which is then taken (fd returned, locked).
int takeFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // links inside are removed, not followed
}

}  // namespace

WorkFolder::~WorkFolder() {
    if (!path_.empty()) removeTree(path_);
    if (fd_ >= 0) ::close(fd_);
}

bool WorkFolder::create(const std::string& folder) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = join(native, workName());
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const int fd = takeFolder(path);
        if (fd < 0) continue;  // a clean-up took it first; it is gone or going
        if (!stillLinked(fd)) {
            ::close(fd);
            continue;
        }
        path_ = path;
        fd_ = fd;
        return true;
    }
    errno = EEXIST;
    return false;
}

std::string replacementTarget(const std::string& path) {
    const std::string native = nativePath(path);
    struct stat st {};
    if (lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return native;
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return native;
    char resolved[PATH_MAX];
    return realpath(native.c_str(), resolved) ? std::string(resolved) : native;
}

unsigned keptMode(const std::string& path) {
    struct stat st {};
    if (stat(nativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

namespace {

// Gives the work file its permission and makes its bytes durable, before it takes a name.
bool readyForName(const std::string& temp, unsigned mode) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ready = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 && ::fsync(fd) == 0;
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!ready) errno = saved;
    return ready && closed;
}

}  // namespace

bool publishFile(const std::string& temp, const std::string& target, unsigned mode, bool& renamed) {
    renamed = false;
    if (!readyForName(temp, mode)) return false;
    const std::string native = nativePath(target);
    if (::rename(temp.c_str(), native.c_str()) != 0) return false;
    renamed = true;
    return syncFolder(folderOf(native));
}

bool publishNewFile(const std::string& temp, const std::string& target, unsigned mode) {
    if (!readyForName(temp, mode)) return false;
    if (!placeNewFile(temp, target)) return false;
    return syncFolder(folderOf(nativePath(target)));
}

bool placeNewFile(const std::string& temp, const std::string& target) {
    const std::string native = nativePath(target);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second name made exclusively, then the first one goes.
    if (::link(temp.c_str(), native.c_str()) != 0) return false;
    ::unlink(temp.c_str());
    return true;
}

int removeLeftovers(const std::string& folder, const std::vector<std::string>& legacyPatterns,
                    long minAgeSeconds) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    DIR* dir = opendir(native.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        names.emplace_back(e->d_name);
    closedir(dir);

    const time_t now = time(nullptr);
    int removed = 0;
    for (const std::string& name : names) {
        bool work = isWorkName(name), legacyFile = false, legacyFolder = false;
        for (const std::string& pattern : legacyPatterns) {
            const bool folderPattern = !pattern.empty() && pattern.back() == '/';
            if (matchPattern(name, folderPattern ? pattern.substr(0, pattern.size() - 1) : pattern))
                (folderPattern ? legacyFolder : legacyFile) = true;
        }
        if (!work && !legacyFile && !legacyFolder) continue;
        const std::string path = join(native, name);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != getuid()) continue;
        if (!work && now - st.st_mtime < minAgeSeconds) continue;
        if (S_ISDIR(st.st_mode) && (work || legacyFolder)) {
            const int fd = takeFolder(path);
            if (fd < 0) continue;
            struct stat held {};
            if (fstat(fd, &held) == 0 && held.st_ino == st.st_ino && held.st_dev == st.st_dev) {
                removeTree(path);
                ++removed;
            }
            ::close(fd);
        } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && (work || legacyFile)) {
            // Held while open for writing: a writer's lock keeps the clean-up out.
            File file;
            if (!file.open(path, Access::ReadWrite)) continue;
            FileInfo held;
            if (file.info(held) && held.inode == st.st_ino && held.device == st.st_dev &&
                ::unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    return removed;
}

}  // namespace os
