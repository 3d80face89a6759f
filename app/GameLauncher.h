#pragma once
// Starting the game from the program. The game and the program never run together (they share the
// run guard), so a start is prepared while the windows are open (the runner found and checked),
// kept pending while the windows close, and made by the start-up once the run guard is let go.
#include "quest/GameDir.h"
#include "quest/GameRunner.h"

#include <QString>
#include <optional>

class QWidget;

// The settings value with the command the user gave for a game folder, and the folder it is for.
extern const char16_t* const kGameCommandSetting;
extern const char16_t* const kGameCommandFolderSetting;

// The command that starts the game of the game folder, checked: what holds the folder (see
// FindGameRunner), else the command the user gave for this folder, else the user is asked for
// the program that starts it (remembered; a program of the user's that cannot run is forgotten, to
// be asked for again). nullopt, with what is missing said, when the runner program or the Wine
// prefix is not there; nullopt, silently, when the user cancels.
std::optional<GameRunCommand> GameStartCommand(QWidget* owner, const TGameFolder& game);

// The start made once the windows have closed; dropped again when they stay open.
void SetPendingGameStart(const GameRunCommand& command);
void DropPendingGameStart();
bool GameStartPending();
// Starts the pending game, detached, in its folder and environment, and forgets it. False when
// none was pending or it could not be started (said).
bool StartPendingGame();
