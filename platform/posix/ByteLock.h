#pragma once
// Locks on single bytes of an open file description (open file description locks): they belong to
// the descriptor, not the process, so two opens in one program meet each other like two programs,
// and they go when the descriptor is closed.
#include <cerrno>
#include <fcntl.h>

namespace os::posix {

// Takes a lock of type (F_RDLCK, F_WRLCK) on the byte at; false with errno set (EAGAIN or EACCES
// when another descriptor holds a conflicting lock).
inline bool lockByte(int fd, short type, off_t at) {
    struct flock lk {};
    lk.l_type = type;
    lk.l_whence = SEEK_SET;
    lk.l_start = at;
    lk.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lk) == 0;
}

// True when a failed lockByte's error code means that another descriptor holds a conflicting lock.
inline bool lockConflict(int code) {
    return code == EAGAIN || code == EACCES;
}

// True when another descriptor holds a lock on the byte at.
inline bool byteLockedByOther(int fd, off_t at) {
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = at;
    lk.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
}

}  // namespace os::posix
