#pragma once
// The commands of tolvarin-cli; each returns the exit status (0 done, 1 some part failed).
#include "Cli.h"

namespace cli {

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
