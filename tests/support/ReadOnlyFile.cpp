/*
 * Implements ReadOnlyFile on Linux. It first removes write permission, and only when this process
 * can still write, as root can, it adds the immutable flag through the file-attribute ioctls. The
 * destructor undoes both.
 */
#include "ReadOnlyFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool setImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the other attribute flags are written back as they were
        // read.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(std::string path) : path_(std::move(path)) {
    if (::chmod(path_.c_str(), 0444) != 0) return;
    if (::access(path_.c_str(), W_OK) != 0) {
        ok_ = true;
        return;
    }
    immutable_ = setImmutable(path_, true);
    ok_ = immutable_ && ::access(path_.c_str(), W_OK) != 0;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (immutable_) setImmutable(path_, false);
    ::chmod(path_.c_str(), 0644);
}
