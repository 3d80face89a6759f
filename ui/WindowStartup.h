#pragma once
// Creates the windows, gives them their texts, fills the quest list, shows the main window and
// runs the event loop until it closes; the main window's place, size and column widths are
// remembered when it closes.
#include "quest/GameDir.h"

#include <QByteArray>

class TFormEdit;
class TFormGameImage;
class TFormMain;

struct Windows {
    TFormMain* FormMain = nullptr;
    TFormEdit* FormEdit = nullptr;
    TFormGameImage* FormGameImage = nullptr;
};

// The windows, once created (for tests).
Windows& ProgramWindows();

// Creates and prepares the windows of the game folder without showing them or running the loop.
void CreateWindows(const TGameFolder& game);
// Destroys the windows, the editor and the browser first; the main window frees every quest.
void DestroyWindows();
// The main window's place, size and column widths: those a change of folder carried over (given),
// else those the settings remember, else the default size centred on the screen; a place off every
// screen is taken as none.
void RestoreMainWindowLayout(TFormMain& form, const QByteArray& carried = {});
// Remembers the main window's place, size and column widths in the settings.
void SaveMainWindowLayout(const TFormMain& form);
// The whole window start-up in the game folder: create, show, loop, destroy.
void WindowStartup(const TGameFolder& game);
