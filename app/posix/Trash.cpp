#include "app/Trash.h"

#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path as the trash's info file keeps it: bytes outside the unreserved set percent-encoded.
std::string encodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A trash: its "files" and "info" folders, and the folder the info files' paths are relative to
// ("" for the home trash, whose info files hold absolute paths).
struct TrashFolders {
    std::string files, info, base;
};

// The folder of path with links resolved, and the name in it; false (errno set) when the folder
// cannot be resolved or the path is not absolute (EINVAL).
bool splitSource(const std::string& path, std::string& folder, std::string& name) {
    const std::string source = os::nativePath(path);
    if (source.empty() || source[0] != '/') {
        errno = EINVAL;
        return false;
    }
    const size_t slash = source.find_last_of('/');
    name = source.substr(slash + 1);
    char real[PATH_MAX];
    if (!::realpath(slash == 0 ? "/" : source.substr(0, slash).c_str(), real)) return false;
    folder = real;
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    return true;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The device of path, or of the nearest folder above it that exists (the home trash may not be
// made yet).
bool deviceOf(std::string path, dev_t& device) {
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (errno != ENOENT && errno != ENOTDIR) return false;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// The top folder of the disk that holds folder (a resolved path): the highest folder above it on
// the same device.
std::string topFolderOf(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    std::string top = folder;
    while (top != "/") {
        const size_t slash = top.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        struct stat up {};
        if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        top = parent;
    }
    return top;
}

// A folder of the user's own trash on a disk: made readable by the user alone when missing, used
// only when it is a folder (not a link) of this user. False with errno set otherwise.
bool ownFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    if (st.st_uid != ::getuid()) {
        errno = EPERM;
        return false;
    }
    return true;
}

// The trash of the disk whose top folder is topdir.
bool volumeTrash(const std::string& topdir, TrashFolders& trash) {
    const std::string uid = std::to_string(::getuid());
    std::string root;
    struct stat shared {};
    const std::string sharedPath = joined(topdir, ".Trash");
    // The administrator's shared trash counts only as a real folder with the sticky bit, so that
    // nobody can take another user's folder in it.
    if (::lstat(sharedPath.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) &&
        ownFolder(sharedPath + "/" + uid))
        root = sharedPath + "/" + uid;
    if (root.empty()) {
        root = joined(topdir, ".Trash-" + uid);
        if (!ownFolder(root)) return false;
    }
    trash = {root + "/files", root + "/info", topdir};
    return ownFolder(trash.files) && ownFolder(trash.info);
}

bool homeTrash(const std::string& data, TrashFolders& trash) {
    trash = {data + "/Trash/files", data + "/Trash/info", ""};
    for (const std::string* folder : {&trash.files, &trash.info}) {
        errno = 0;
        if (os::createPrivateFolders(*folder)) continue;
        if (errno == 0 || errno == EEXIST) errno = ENOTDIR;  // a file stands where a folder should
        return false;
    }
    return true;
}

// Moves folder/name into the trash: the info file first, then the file. False with errno set.
// where, when given, learns the paths in the trash.
bool moveInto(const TrashFolders& trash, const std::string& folder, const std::string& name,
              TrashedFile* where = nullptr) {
    const std::string source = joined(folder, name);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return false;
    std::string recorded = source;  // absolute in the home trash, relative to the top folder else
    if (!trash.base.empty()) recorded = trash.base == "/" ? source.substr(1) : source.substr(trash.base.size() + 1);

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string text = "[Trash Info]\nPath=" + encodePath(recorded) + "\nDeletionDate=" + date + "\n";

    for (int n = 0; n < 10000; ++n) {
        char suffix[16] = "";
        if (n > 0) std::snprintf(suffix, sizeof suffix, "-%04d", n);
        const std::string trashed = name + suffix;
        const std::string infoFile = trash.info + "/" + trashed + ".trashinfo";
        // The info file claims the name; a name taken in either folder goes on to the next.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat there {};
        if (::lstat((trash.files + "/" + trashed).c_str(), &there) == 0) {
            ::close(fd);
            ::unlink(infoFile.c_str());
            continue;
        }
        bool written = writeAll(fd, text) && ::fsync(fd) == 0;
        int saved = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            saved = errno;
        }
        if (!written) {
            ::unlink(infoFile.c_str());
            errno = saved;
            return false;
        }
        // Never over an entry in the trash.
        const std::string target = trash.files + "/" + trashed;
        bool moved = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a second name made exclusively, then the first goes.
            moved = ::link(source.c_str(), target.c_str()) == 0;
            if (moved && ::unlink(source.c_str()) != 0) {
                saved = errno;
                ::unlink(target.c_str());
                errno = saved;
                moved = false;
            }
        }
        if (!moved) {
            saved = errno;
            ::unlink(infoFile.c_str());
            errno = saved;
            return false;
        }
        os::syncFolder(trash.files);  // the move is made; a failure to sync it changes nothing now
        if (where) {
            where->Original = source;
            where->File = target;
            where->Info = infoFile;
            where->Size = static_cast<long long>(st.st_size);
            where->ModifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

bool MoveToTrash(const std::string& path) {
    TrashedFile where;
    return MoveToTrashNoting(path, where);
}

bool MoveToTrashNoting(const std::string& path, TrashedFile& where) {
    std::string folder, name;
    if (!splitSource(path, folder, name)) return false;
    const std::string data = os::userDataFolder();
    if (data.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (::lstat(joined(folder, name).c_str(), &st) != 0) return false;
    dev_t home = 0;
    TrashFolders trash;
    if (deviceOf(data + "/Trash", home) && home == st.st_dev) {
        if (!homeTrash(data, trash)) return false;
    } else {
        // Another disk: a rename cannot take the file home, so it goes to its own disk's trash.
        const std::string top = topFolderOf(folder);
        if (top.empty() || !volumeTrash(top, trash)) return false;
    }
    return moveInto(trash, folder, name, &where);
}

bool RestoreFromTrash(const TrashedFile& trashed) {
    struct stat st {};
    if (::lstat(trashed.File.c_str(), &st) != 0) return false;
    const long long modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (!S_ISREG(st.st_mode) || static_cast<long long>(st.st_size) != trashed.Size ||
        modified != trashed.ModifiedNs) {
        errno = ENOENT;
        return false;
    }
    // Never over a file that took the old name meanwhile.
    bool moved = ::renameat2(AT_FDCWD, trashed.File.c_str(), AT_FDCWD, trashed.Original.c_str(),
                             RENAME_NOREPLACE) == 0;
    if (!moved && (errno == EINVAL || errno == ENOSYS)) {
        moved = ::link(trashed.File.c_str(), trashed.Original.c_str()) == 0;
        if (moved) ::unlink(trashed.File.c_str());
    }
    if (!moved) return false;
    const size_t slash = trashed.Original.find_last_of('/');
    os::syncFolder(slash == 0 ? "/" : trashed.Original.substr(0, slash));
    ::unlink(trashed.Info.c_str());  // an info file without its file is what file managers skip
    return true;
}

bool MoveToTrashOnVolume(const std::string& path, const std::string& topdir) {
    std::string folder, name;
    if (!splitSource(path, folder, name)) return false;
    char real[PATH_MAX];
    if (!::realpath(topdir.c_str(), real)) return false;
    const std::string top = real;
    if (top != "/" && folder != top && folder.rfind(top + "/", 0) != 0) {
        errno = EXDEV;  // not below the top folder: its path could not be put back
        return false;
    }
    TrashFolders trash;
    return volumeTrash(top, trash) && moveInto(trash, folder, name);
}

bool TrashRestores() {
    return true;
}
