#pragma once
// Fault injection for write paths: while a FileSizeLimit lives, no file of this process can grow
// beyond the limit. A write that would cross it writes what fits and then fails with EFBIG (the
// signal the system would send instead is ignored meanwhile), as on a full disk, so that a write
// fails half-way through a real file. Windows has no limit of a process's file sizes: there
// available() is false and the object does nothing.
#include <cstdint>
#include <stdexcept>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

class FileSizeLimit {
public:
#ifdef _WIN32
    static constexpr bool available() { return false; }
    explicit FileSizeLimit(uint64_t) {}
#else
    static constexpr bool available() { return true; }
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
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
#ifndef _WIN32
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
#endif
};
