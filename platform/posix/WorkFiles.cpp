#include "platform/WorkFiles.h"

#include "platform/Path.h"
#include "platform/WorkNames.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

using detail::folderOf;
using detail::join;
using detail::kMarkerName;
using detail::kMarkerMaxSize;
using detail::workName;

constexpr int kAttempts = 100;

// The marker's bytes for the folder named name, open at fd; "" when it cannot be told.
std::string markerFor(int fd, const std::string& name) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    return detail::markerText(name, static_cast<unsigned long long>(st.st_dev),
                              static_cast<unsigned long long>(st.st_ino));
}

// Writes the marker into the new folder open at fd. False (errno set) on failure, and then no
// marker is left.
bool writeMarker(int fd, const std::string& name) {
    const std::string text = markerFor(fd, name);
    if (text.empty()) return false;
    const int m = ::openat(fd, kMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m < 0) return false;
    bool written = ::write(m, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (written) written = ::close(m) == 0;
    else {
        const int saved = errno ? errno : EIO;
        ::close(m);
        errno = saved;
    }
    if (!written) {
        const int saved = errno;
        ::unlinkat(fd, kMarkerName, 0);
        errno = saved;
    }
    return written;
}

// True when the folder open at fd, named name, holds a marker that names it: a regular file of the
// user's, opened without following a link or waiting on a pipe, and no larger than a marker.
bool provenOurs(int fd, const std::string& name) {
    const std::string expected = markerFor(fd, name);
    const int m = ::openat(fd, kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m < 0 || expected.empty()) {
        if (m >= 0) ::close(m);
        return false;
    }
    struct stat st {};
    char buf[kMarkerMaxSize + 1];
    ssize_t n = -1;
    if (fstat(m, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size <= static_cast<off_t>(kMarkerMaxSize))
        n = ::read(m, buf, sizeof buf);
    ::close(m);
    return n > 0 && std::string(buf, static_cast<size_t>(n)) == expected;
}

// The names in the folder open at fd, "." and ".." left out.
std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int listing = ::dup(fd);
    if (listing < 0) return names;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    rewinddir(dir);
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool removeWorkFolderAt(int parent, const std::string& name, const std::string& path,
                        std::vector<std::string>* leftAlone);

// Removes the folder name in the folder open at parent when it holds nothing but an empty marker
// and nobody holds it: what a writer killed while making it leaves. For use inside a proven work
// folder only, where everything is ours; true when it went.
bool removeHalfMade(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool halfMade = flock(fd, LOCK_EX | LOCK_NB) == 0 && namesIn(fd) == std::vector<std::string>{kMarkerName} &&
                          fstatat(fd, kMarkerName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                          st.st_size == 0 && ::unlinkat(fd, kMarkerName, 0) == 0;
    ::close(fd);
    return halfMade && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// Empties the folder open at fd (its path for the report): files and links go as names, folders
// whole when the tree is the caller's own (ownTree), else only empty ones and the proven work
// folders of nested writers. The marker goes last, and only when nothing else stayed. True when
// the folder is empty.
bool emptyFolder(int fd, const std::string& path, bool ownTree, std::vector<std::string>* leftAlone) {
    bool stays = false;
    for (const std::string& name : namesIn(fd)) {
        if (name == kMarkerName) continue;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            stays = stays || errno != ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            stays = (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) || stays;
        } else if (ownTree) {
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool empty = sub >= 0 && emptyFolder(sub, join(path, name), true, nullptr);
            if (sub >= 0) ::close(sub);
            stays = !(empty && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0) || stays;
        } else {
            // An empty folder goes (nothing is lost with it), so does a nested writer's cut short
            // while it was being made; another nested writer's only when proven.
            const bool gone = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 ||
                              (isWorkName(name) && (removeHalfMade(fd, name) ||
                                                    removeWorkFolderAt(fd, name, join(path, name), leftAlone)));
            stays = !gone || stays;
        }
    }
    if (stays) return false;
    return ::unlinkat(fd, kMarkerName, 0) == 0 || errno == ENOENT;
}

// Removes the work folder name in the folder open at parent when it is the user's, unheld and
// proven; true when it went. One that stays for want of proof is added to leftAlone.
bool removeWorkFolderAt(int parent, const std::string& name, const std::string& path,
                        std::vector<std::string>* leftAlone) {
    const auto unproven = [&] {
        if (leftAlone) leftAlone->push_back(path);
        return false;
    };
    struct stat st {};
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (st.st_uid != geteuid()) return false;  // another user's: not ours to judge
    if (!S_ISDIR(st.st_mode)) return unproven();
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? false : unproven();
    bool removed = false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A live writer's: left to it.
    } else if (!provenOurs(fd, name)) {
        unproven();
    } else {
        removed = emptyFolder(fd, path, false, leftAlone) && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

WorkFolder::~WorkFolder() {
    if (fd_ < 0) return;
    // The folder's own tree goes, through the held folder; its name only while it still names it.
    if (emptyFolder(fd_, path_, true, nullptr)) {
        struct stat held {}, named {};
        if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            ::rmdir(path_.c_str());
    }
    ::close(fd_);
}

bool WorkFolder::create(const std::string& folder) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = workName();
        const std::string path = join(native, name);
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Held at once (a clean-up that looks at the new folder meanwhile finds no marker and lets
        // go), then proven.
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || !writeMarker(fd, name)) {
            const int saved = errno;
            if (fd >= 0) ::close(fd);
            ::rmdir(path.c_str());
            errno = saved;
            return false;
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

// mode less the set-user-ID bit unless owner is target's owner, less the set-group-ID bit unless
// owner and group are target's too.
unsigned keptSetIds(unsigned mode, const struct stat& target, uid_t owner, gid_t group) {
    if (target.st_uid != owner) mode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
    if (target.st_gid != group) mode &= ~static_cast<unsigned>(S_ISGID);
    return mode;
}

// Gives the work file its permission and makes its bytes durable, before it takes a name. A
// set-user-ID or set-group-ID bit stays only where the work file keeps target's owner and group
// (the file that replaces another is the writer's: root replacing a user's set-user-ID program
// must not leave one that runs as root); with no file at target it goes.
bool readyForName(const std::string& temp, unsigned mode, const std::string& target) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    mode &= 07777;
    if (mode & (S_ISUID | S_ISGID)) {
        struct stat work {}, replaced {};
        if (fstat(fd, &work) != 0 || target.empty() || stat(target.c_str(), &replaced) != 0)
            mode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
        else
            mode = keptSetIds(mode, replaced, work.st_uid, work.st_gid);
    }
    const bool ready = fchmod(fd, static_cast<mode_t>(mode)) == 0 && ::fsync(fd) == 0;
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!ready) errno = saved;
    return ready && closed;
}

}  // namespace

bool publishFile(const std::string& temp, const std::string& target, unsigned mode, bool& renamed) {
    renamed = false;
    const std::string native = nativePath(target);
    if (!readyForName(temp, mode, native)) return false;
    if (::rename(temp.c_str(), native.c_str()) != 0) return false;
    renamed = true;
    return syncFolder(folderOf(native));
}

bool publishNewFile(const std::string& temp, const std::string& target, unsigned mode) {
    if (!readyForName(temp, mode, {})) return false;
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

int removeLeftovers(const std::string& folder, std::vector<std::string>* leftAlone) {
    const std::string native = nativePath(folder.empty() ? std::string(".") : folder);
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int removed = 0;
    for (const std::string& name : namesIn(fd))
        if (isWorkName(name) && removeWorkFolderAt(fd, name, join(native, name), leftAlone)) ++removed;
    ::close(fd);
    return removed;
}

}  // namespace os
