#pragma once
// The program's start: language table, run guard, game folder check, game and quest folders,
// then the windows. Needs the application object to exist. The run guard's name and the refusal
// texts are in quest/GameGuard.h, shared with the command-line tool.
#include "quest/GameGuard.h"

#include <functional>
#include <string>

struct StartupOptions {
    std::string executablePath;      // "" means the running program's own path
    std::string procRoot = "/proc";  // where running processes are looked for
};

// Returns the process's exit status: 0 after the windows ran, 1 when the start was refused.
int RunStartup(const std::function<void()>& windowStartup, const StartupOptions& options = {});

