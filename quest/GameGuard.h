#pragma once
// When the quest files of a game folder may be changed: never while the game or another copy of
// the program runs (the run guard below is held for as long as the program or a changing command
// runs), and only in a folder that holds the game. The program refuses to start, and the
// command-line tool refuses connect and disconnect, with these texts.
extern const char* const kRunGuardName;  // "KV_Zarvane_Run"
// The game or another copy runs.
extern const char* const kRefusalRunning;
// The folder is no game folder (it has no "zarvane.exe").
extern const char* const kRefusalFolder;
