#pragma once
// When the quest files of a game folder may be changed: never while the game or another copy of
// the program runs (the run guard below is held for as long as the program or a changing command
// runs), and only in a folder that holds the game. The program refuses to start, and the
// command-line tool refuses connect and disconnect, with these texts.
#include "platform/RunGuard.h"

#include <string>

extern const char* const kRunGuardName;  // "KV_Zarvane_Run"
// The game or another copy runs.
extern const char* const kRefusalRunning;
// The folder is no game folder (it has no "zarvane.exe").
extern const char* const kRefusalFolder;

// How long the program and a changing command of the tool wait for a command of the tool that
// holds the run guard.
constexpr int kProgramGuardWaitMs = 5000;
constexpr int kToolGuardWaitSeconds = 30;

// What keeps the game folder from being changed now; None when nothing does.
enum class RunBlocker { None, Game, Program, Tool, NoLockFolder, LockError };
// The refusal's text: kRefusalRunning and which program runs, or what is wrong with the run lock
// (with the cause of a lock error in words).
std::string RunRefusalText(RunBlocker blocker, const std::string& lockPath = {}, int code = 0);
// Takes the run guard in the role and looks for the game: the first thing that blocks.
RunBlocker TakeRunGuard(os::RunGuard& guard, os::GuardRole role, int waitMs, const std::string& procRoot);
