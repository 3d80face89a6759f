#pragma once
// Creates the windows, gives them their texts, fills the quest list, shows the main window and
// runs the event loop until it closes.
#include "quest/GameDir.h"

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
// The whole window start-up in the game folder: create, show, loop, destroy.
void WindowStartup(const TGameFolder& game);
