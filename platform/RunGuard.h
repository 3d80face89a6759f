#pragma once
// The program's run guard: a named, per-user lock file that the program holds for its life and
// the command-line tool for one command, so that neither starts to change the game folder while
// the other does; and a look for a running process of the game.
//
// The lock file lives only in a folder of the user's own: $XDG_RUNTIME_DIR, else $HOME/.cache.
// It carries two open-file-description locks: the run lock (byte 0), which whoever changes the
// game folder holds, and the program mark (byte 1), which only the window program holds, so that
// a refused command can say which of the two runs.
#include <string>

namespace os {

enum class GuardRole {
    Program,  // the window program: holds the guard for its life
    Tool,     // a command of the command-line tool: holds it while it changes the game folder
};

enum class GuardResult {
    Acquired,
    ProgramRuns,  // the window program holds the guard
    ToolRuns,     // a command of the tool held it for the whole wait
    NoFolder,     // neither $XDG_RUNTIME_DIR nor $HOME gives a folder of the user's own
    Failed,       // the lock file cannot be made, opened or locked: error() tells why
};

class RunGuard {
public:
    RunGuard() = default;
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // Takes the guard of this name. While a tool holds it, tries again for up to waitMs
    // milliseconds. Never throws.
    GuardResult acquire(const std::string& name, GuardRole role, int waitMs = 0);
    void release();
    // The system error code behind Failed (or NoFolder), and the lock file's path ("" without one).
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // The folder of the user's own for lock files, "" when none is usable.
    static std::string lockFolder();

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

// True when a process whose program file name equals exeName (ASCII case ignored; "\" and "/"
// both separate folders, as under the compatibility layer) runs under procRoot (normally /proc).
// A process that ends during the look is not running; the look never throws.
bool processRunning(const std::string& exeName, const std::string& procRoot = "/proc");

}  // namespace os
