#pragma once
// The commands of tolvarin-cli; each returns the exit status (0 done, 1 some part failed).
#include "Cli.h"

namespace os {
class RunGuard;
}

namespace cli {

// What the window refuses to change the game's files under, checked as the program's start-up
// checks it: refused while the game or Tolvarin runs and when the folder holds no zarvane.exe; a
// command of the tool that holds the guard is waited for (--wait). The guard is held until it goes,
// so neither the game nor the program can start meanwhile.
void GuardGame(os::RunGuard& guard, const Args& args);

int PkgList(const Args& args);
int PkgCat(const Args& args);
int PkgExtract(const Args& args);
int PkgCreate(const Args& args);
int TextCat(const Args& args);
int QuestShow(const Args& args);
int QuestVerify(const Args& args);
int QuestUnpack(const Args& args);
int QuestPack(const Args& args);
int GameList(const Args& args);
int GameConnect(const Args& args);
int GameDisconnect(const Args& args);
int GameInstall(const Args& args);
int GiFromPng(const Args& args);
int GiToPng(const Args& args);

}  // namespace cli
