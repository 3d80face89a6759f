/*
 * Moves hand the descriptor over, so that only one File closes it; openWaiting retries an open
 * that a lock refused.
 */
#include "platform/File.h"

#include <chrono>
#include <thread>

namespace os {

File::File(File&& other) noexcept : fd_(other.fd_), error_(other.error_) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

bool File::openWaiting(const std::string& path, Access access, int waitMs, Disposition disposition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (open(path, access, disposition)) return true;
        // Any other failure returns at once, and the deadline is checked after each try, so a
        // waitMs of 0 still tries once.
        if (error_ != kLockedError || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace os
