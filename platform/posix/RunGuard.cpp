#include "platform/RunGuard.h"

#include "platform/Path.h"
#include "platform/posix/ByteLock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace os {
namespace {

constexpr off_t kRunByte = 0;
constexpr off_t kProgramByte = 1;

std::string lastComponent(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The first bytes of a small file of /proc; "" when it cannot be read, as when its process has
// just ended.
std::string readSmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    while (text.size() < 65536) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// A folder that only this user can change: the user's own and not writable by others.
bool ownFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & S_IWOTH) == 0;
}

}  // namespace

RunGuard::~RunGuard() {
    release();
}

void RunGuard::release() {
    if (fd_ >= 0) ::close(fd_);  // the locks go with it
    fd_ = -1;
}

std::string RunGuard::lockFolder() {
    // A shared folder such as /tmp would let another user take the name first and block the
    // program for good, so only the user's own folders serve.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && ownFolder(runtime)) return runtime;
    const char* home = std::getenv("HOME");
    if (home && ownFolder(home)) {
        const std::string cache = std::string(home) + "/.cache";
        ::mkdir(cache.c_str(), 0700);
        if (ownFolder(cache)) return cache;
    }
    return {};
}

GuardResult RunGuard::acquire(const std::string& name, GuardRole role, int waitMs) {
    if (fd_ >= 0) return GuardResult::Acquired;
    error_ = 0;
    const std::string folder = lockFolder();
    if (folder.empty()) {
        path_.clear();
        return GuardResult::NoFolder;
    }
    path_ = folder + "/" + name + ".lock";
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return GuardResult::Failed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
        error_ = errno ? errno : EPERM;
        ::close(fd);
        return GuardResult::Failed;
    }
    // The program marks itself first, so that a command refused meanwhile knows whom it met.
    if (role == GuardRole::Program && !posix::lockByte(fd, F_WRLCK, kProgramByte)) {
        error_ = errno;
        ::close(fd);
        return posix::lockConflict(error_) ? GuardResult::ProgramRuns : GuardResult::Failed;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (posix::lockByte(fd, F_WRLCK, kRunByte)) {
            fd_ = fd;
            error_ = 0;
            return GuardResult::Acquired;
        }
        error_ = errno;
        if (!posix::lockConflict(error_)) {
            ::close(fd);
            return GuardResult::Failed;
        }
        if (role == GuardRole::Tool && posix::byteLockedByOther(fd, kProgramByte)) {
            ::close(fd);
            return GuardResult::ProgramRuns;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return GuardResult::ToolRuns;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool processRunning(const std::string& exeName, const std::string& procRoot) {
    DIR* dir = opendir(procRoot.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        const char* n = e->d_name;
        if (*n < '0' || *n > '9') continue;
        const std::string base = procRoot + "/" + n;
        // argv[0] names the program under the compatibility layer ("C:\Games\zarvane.exe");
        // comm covers a process started under its own name.
        const std::string cmdline = readSmall(base + "/cmdline");
        const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        std::string comm = readSmall(base + "/comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
            comm.pop_back();
        if ((!argv0.empty() && equalsIgnoreAsciiCase(lastComponent(argv0), exeName)) ||
            (!comm.empty() && equalsIgnoreAsciiCase(comm, exeName))) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace os
