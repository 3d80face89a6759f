#include "platform/FolderLock.h"

#include "platform/Path.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace os {

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (handle_ != -1) ::close(handle_);  // the lock goes with it
    handle_ = -1;
}

FolderLockResult FolderLock::acquire(const std::string& folder, int waitMs) {
    if (handle_ != -1) return FolderLockResult::Acquired;
    error_ = 0;
    // The folder itself, for reading: nothing new in the user's folder, and a user who may only
    // read it takes the same lock.
    int fd;
    do {
        fd = ::open(nativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return FolderLockResult::Failed;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            handle_ = fd;
            return FolderLockResult::Acquired;
        }
        const int code = errno;
        if (code == EINTR) continue;
        if (code != EWOULDBLOCK) {
            error_ = code;
            ::close(fd);
            return FolderLockResult::Failed;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return FolderLockResult::Busy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace os
