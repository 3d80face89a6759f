#include "app/Trash.h"

#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include <cerrno>
#include <cstdio>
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

}  // namespace

bool MoveToTrash(const std::string& path) {
    const std::string data = os::userDataFolder();
    if (data.empty()) return false;
    const std::string files = data + "/Trash/files", info = data + "/Trash/info";
    if (!os::createPrivateFolders(files) || !os::createPrivateFolders(info)) return false;
    std::string source = os::nativePath(path);
    if (source.empty() || source[0] != '/') source = os::currentFolder() + "/" + source;
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return false;
    const size_t slash = source.find_last_of('/');
    const std::string name = source.substr(slash + 1);

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string text =
        "[Trash Info]\nPath=" + encodePath(source) + "\nDeletionDate=" + date + "\n";

    for (int n = 0; n < 10000; ++n) {
        char suffix[16] = "";
        if (n > 0) std::snprintf(suffix, sizeof suffix, "-%04d", n);
        const std::string trashed = name + suffix;
        const std::string infoFile = info + "/" + trashed + ".trashinfo";
        // The info file claims the name; a name taken in either folder goes on to the next.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat there {};
        if (::lstat((files + "/" + trashed).c_str(), &there) == 0) {
            ::close(fd);
            ::unlink(infoFile.c_str());
            continue;
        }
        const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoFile.c_str());
            return false;
        }
        // Never over an entry in the trash; a file on another disk fails here and stays.
        const std::string target = files + "/" + trashed;
        bool moved = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a second name made exclusively, then the first goes.
            moved = ::link(source.c_str(), target.c_str()) == 0;
            if (moved && ::unlink(source.c_str()) != 0) {
                ::unlink(target.c_str());
                moved = false;
            }
        }
        if (!moved) {
            const int saved = errno;
            ::unlink(infoFile.c_str());
            errno = saved;
            return false;
        }
        os::syncFolder(files);  // the move is made; a failure to sync it changes nothing now
        return true;
    }
    return false;
}
