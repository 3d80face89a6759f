#pragma once
// When the quest files of a game folder may be changed: never while the game or another copy of
// the program runs (the run guard below is held for as long as the program or a changing command
// runs), and only in a folder that holds the game. The program refuses to start, and the
// command-line tool refuses connect and disconnect, with these texts.
#include "platform/RunGuard.h"
#include "quest/GameDir.h"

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

// How long a change of the connection files waits for another program that is changing them (it
// takes milliseconds), unless SetGameFolderLockWait says otherwise.
constexpr int kGameFolderLockWaitMs = 5000;
void SetGameFolderLockWait(int waitMs);

// Holds the lock of the game folder (os::FolderLock) for its life. Every read-modify-write
// of the connection files holds it from the read to the last write, so that the changes of any
// two programs on the machine (the window, tolvarin-cli, under any environment or user) follow
// each other. A hold inside another hold of this process shares the outer one (a process changes
// the files of one game folder at a time). Raises when
// another program keeps the lock for the whole wait (Refusal.GameFolderBusy, naming the folder) or
// when the lock cannot be taken (Refusal.GameFolderLock, with the cause).
class TGameFolderLock {
public:
    explicit TGameFolderLock(const TGameFolder& game);
    ~TGameFolderLock();
    TGameFolderLock(const TGameFolderLock&) = delete;
    TGameFolderLock& operator=(const TGameFolderLock&) = delete;
};

// Makes the quest folder "PQuest" of the game folder when make is true and it is missing, and
// checks that it is a folder that can be listed. "" when so; else the refusal (Refusal.QuestFolder:
// the folder and the cause).
std::string PrepareQuestFolder(const TGameFolder& game, bool make);
// The refusal PrepareQuestFolder would give for the game folder, found without changing anything:
// "" when nothing stands at its "PQuest" (it would be made) or a folder that can be listed.
std::string QuestFolderRefusal(const TGameFolder& game);
// True when the game folder's quest folder is a folder that can be listed.
bool QuestFolderListable(const TGameFolder& game);
