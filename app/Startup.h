#pragma once
// The program's start: language table, run guard, game folder check, game and quest folders,
// then the windows. Needs the application object to exist.
#include "app/GameFolderChoice.h"
#include "platform/RunGuard.h"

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
// Returns the process's exit status: 0 after the windows ran, 1 when the start was refused.
int RunStartup(const std::function<void()>& windowStartup, const StartupOptions& options = {});

extern const char* const kRunGuardName;  // "KV_Zarvane_Run"
// The two refusals: the game or another copy runs; the start is not in the game folder.
extern const char* const kRefusalRunning;
extern const char* const kRefusalFolder;

// How long the program and a changing command of the tool wait for a command of the tool that
// holds the run guard.
constexpr int kProgramGuardWaitMs = 5000;
constexpr int kToolGuardWaitSeconds = 30;

// What keeps the game folder from being changed now; "" when nothing does.
enum class RunBlocker { None, Game, Program, Tool, NoLockFolder, LockError };
// The refusal's text: kRefusalRunning and which program runs, or what is wrong with the run lock
// (with the cause of a lock error in words).
std::string RunRefusalText(RunBlocker blocker, const std::string& lockPath = {}, int code = 0);
// Takes the run guard in the role and looks for the game: the first thing that blocks.
RunBlocker TakeRunGuard(os::RunGuard& guard, os::GuardRole role, int waitMs, const std::string& procRoot);
