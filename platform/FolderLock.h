#pragma once
// An exclusive lock of one folder that excludes every program on the machine that takes it,
// whatever its environment or user: the game folder's lock, held from the first read of the
// connection files to their last write. Nothing is written into the folder for it.
//
// On POSIX it is flock(LOCK_EX) on a descriptor of the folder itself, opened for reading: a user
// who may read the folder can take it, and it goes with the descriptor, also when the holder is
// killed. On Windows it is a named mutex in the machine's Global namespace whose name is made from
// the folder's volume serial number and file index, so that every path to the folder (another
// letter case, a link, a network name of the same machine's disk) meets the same lock; every user
// may open it; a holder that is killed leaves it abandoned, which the next taker takes over.
//
// Nested holds in one process are not for this class: on POSIX a second FolderLock of the same
// folder waits like any other taker, while Windows' mutex admits its owning thread again; the quest
// layer counts nested holds itself and takes the lock once.
#include <string>

namespace os {

enum class FolderLockResult {
    Acquired,
    Busy,    // another holder kept it for the whole wait
    Failed,  // the folder cannot be opened or locked: error() tells why
};

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of folder, waiting for up to waitMs milliseconds while another holds it.
    // Never throws.
    FolderLockResult acquire(const std::string& folder, int waitMs);
    void release();
    bool held() const { return handle_ != -1; }
    // The system error code behind Failed (errno values on both systems).
    int error() const { return error_; }

private:
    int handle_ = -1;  // the folder's descriptor; on Windows the mutex's handle
    int error_ = 0;
};

}  // namespace os
