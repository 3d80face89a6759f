#pragma once
// Creates the windows, gives them their texts, fills the quest list, shows the main window and
// runs the event loop until it closes.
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

// Creates and prepares the windows without showing them or running the loop.
void CreateWindows();
// Destroys the windows, the editor and the browser first; the main window frees every quest.
void DestroyWindows();
// The whole window start-up: create, show, loop, destroy.
void WindowStartup();
