#include "platform/RunGuard.h"

#include "platform/Path.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

std::string lastComponent(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string readAll(const std::string& path) {
    // A process that ends while it is looked at fails the read (the stream raises): it is no
    // process to find.
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

RunGuard::~RunGuard() {
    if (fd_ >= 0) ::close(fd_);
}

std::string RunGuard::lockPath(const std::string& name) {
    // A folder of the user's own: the runtime folder, else the user's cache folder. A shared
    // temporary folder would let another user take the name first.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && folderExists(runtime)) return std::string(runtime) + "/" + name + ".lock";
    const char* home = std::getenv("HOME");
    if (home && *home && folderExists(home)) {
        const std::string cache = std::string(home) + "/.cache";
        if (createFolder(cache)) return cache + "/" + name + ".lock";
    }
    return tempFolder() + "/" + name + "-" + std::to_string(getuid()) + ".lock";
}

bool RunGuard::acquire(const std::string& name) {
    if (fd_ >= 0) return true;
    // In a shared temporary folder the lock file must be the user's own: a link or another user's
    // file there could otherwise block the program or point it elsewhere.
    int fd = ::open(lockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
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
        std::string cmdline = readAll(base + "/cmdline");
        std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
        std::string comm = readAll(base + "/comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
            comm.pop_back();
        if (equalsIgnoreAsciiCase(lastComponent(argv0), exeName) || equalsIgnoreAsciiCase(comm, exeName)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace os
