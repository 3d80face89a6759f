#pragma once
// The program's run guard: a named, per-user lock held for the life of the process, so that a
// second copy of the program finds it taken; and a look for a running process of the game.
#include <string>

namespace os {

class RunGuard {
public:
    RunGuard() = default;
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // Takes the lock of this name; false when another process (or another RunGuard) holds it.
    // The lock file lives in $XDG_RUNTIME_DIR, or in the temporary folder with the user id.
    bool acquire(const std::string& name);
    // The lock file's path for a name.
    static std::string lockPath(const std::string& name);

private:
    int fd_ = -1;
};

// True when a process whose program file name equals exeName (ASCII case ignored; "\" and "/"
// both separate folders, as under the compatibility layer) runs under procRoot (normally /proc).
bool processRunning(const std::string& exeName, const std::string& procRoot = "/proc");

}  // namespace os
