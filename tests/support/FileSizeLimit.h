#pragma once
// Fault injection for write paths: while a FileSizeLimit lives, no file of this process can grow
// beyond the limit. A write that would cross it writes what fits and then fails with EFBIG (the
// signal the system would send instead is ignored meanwhile), as on a full disk, so that a write
// fails half-way through a real file.
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0) throw std::runtime_error("getrlimit");
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};
