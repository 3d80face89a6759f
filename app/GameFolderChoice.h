#pragma once
// The game folder of a program that does not live in it: named on the command line or in the
// environment, remembered in the settings, or found in the usual places and offered, with a folder
// dialog for any other. The File menu asks again; the windows are then made anew in the new folder.
#include "quest/GameDir.h"

#include <QByteArray>
#include <QString>
#include <string>

class QWidget;

struct GameFolderSources {
    std::string commandLine;  // --game DIR; "" when not given
    std::string environment;  // TOLVARIN_GAME_DIR; "" when not set
    std::string home;         // where the usual places are looked for
};

// The settings value that remembers the folder chosen last.
extern const char16_t* const kGameFolderSetting;
// The File menu command's text.
QString GameFolderCommandText();

// The folder to start in (absolute, no trailing separator), or "" when the start ends: a folder
// named on the command line or in the environment holds no game (refused, naming the folder and
// zarvane.exe), or the user cancelled (told that the program closes, and why). Tries the command line, the environment, the remembered
// folder (passed over when the game is no longer there), then asks; a folder chosen by the user
// is remembered. Makes the File menu command available.
std::string ChooseGameFolderAtStart(const GameFolderSources& sources);

// Offers the game folders found below home and the current one ("" at the start: none), which is
// listed first when the search did not find it, marked as current and chosen at first; with a
// folder dialog (opening at the current folder, else home) for any other. Without any folder to
// list, shows the folder dialog at once (its caption names zarvane.exe). A folder without the game
// is refused, naming it, and the question comes again. "" when the user cancels.
std::string AskGameFolder(QWidget* owner, const std::string& home, const std::string& current);

// True while the game folder may be changed: the program was started outside it.
bool GameFolderChangeable();
// The File menu command, in the game folder current: asks for another game folder; when one is
// chosen it is remembered, it
// becomes the next folder to start in, and the answer is true (the caller closes the windows). A
// folder whose "PQuest" cannot be used (QuestFolderRefusal) is refused with its message and
// changes nothing. The geometry of owner's window is kept for the next run's main window.
bool ChangeGameFolder(QWidget* owner, const TGameFolder& current);
// Drops the change ChangeGameFolder chose, when the window it was for stays open in current,
// which is remembered again.
void ForgetGameFolderChange(const TGameFolder& current);
// The main window geometry a change of folder carried over (empty when none), once.
QByteArray TakeWindowGeometry();
// Takes the folder the menu command chose: true with folder set when there is one. False ends the
// program's run, and with it the command's availability.
bool TakeGameFolderChange(std::string& folder);
