#pragma once
// The program's start: language table, run guard, game folder check, game and quest folders,
// then the windows. Needs the application object to exist. The run guard, its refusal texts and
// waits are in quest/GameGuard.h, shared with the command-line tool.
#include "app/GameFolderChoice.h"
#include "quest/GameGuard.h"

#include "quest/GameDir.h"

#include <functional>
#include <string>

struct StartupOptions {
    std::string executablePath;      // "" means the running program's own path
    std::string procRoot = "/proc";  // where running processes are looked for
    GameFolderSources gameFolder;    // for a program that does not live in the game folder
};

// A program whose own folder holds the game works there, and must be started there. Any other
// takes its game folder from ChooseGameFolderAtStart, and runs the windows again in the folder the
// File menu changes to.
// The start-up owns the game folder (a TGameFolder) and hands it to windowStartup, which makes the
// windows on it; a change of folder in the File menu runs windowStartup again with the new one.
// The quest folder "PQuest" is made when missing and checked; when it cannot be used the start is
// refused with the folder and the cause (PrepareQuestFolder), and nothing is read or written. The
// current folder of the process is only read, to tell that a copy in the game folder was started
// there; it is never changed.
// Returns the process's exit status: 0 after the windows ran, 1 when the start was refused.
int RunStartup(const std::function<void(const TGameFolder& game)>& windowStartup,
               const StartupOptions& options = {});
