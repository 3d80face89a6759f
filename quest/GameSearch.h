#pragma once
// Where the game may be installed on this system. On Windows it lies where Windows installs games:
// a Steam library or a folder of programs (C:\Program Files\..., C:\Games\...). Elsewhere the game
// is a Windows program run under a compatibility layer, so it lives in a Wine prefix (for example
// ~/.wine/drive_c/...), in a Steam library (.../steamapps/common/...) or in a prefix made by Lutris
// or Bottles. A game folder is a
// folder that holds "zarvane.exe", letter case ignored as on the game's system.
#include <string>
#include <string_view>
#include <vector>

// True when folder holds the game's program as a regular file (its name's letter case ignored).
bool HoldsGame(const std::string& folder);

// The library folders that a Steam "libraryfolders.vdf" lists ("path" values, or the numbered
// entries of the older form), in the order written; escapes ("\\") undone. Damaged text gives
// what was read before the damage.
std::vector<std::string> SteamLibraryPaths(std::string_view vdf);

// The paths a Lutris game file names as "prefix:" or "exe:", absolute or under home ("~/"),
// quotes removed, in the order written.
std::vector<std::string> LutrisGamePaths(std::string_view yml, const std::string& home);

// How far the search goes: folders below a prefix's drive_c and below a Steam library's
// steamapps/common, and all folders looked into. A folder listed, a folder read for a name in
// another letter case and a path a configuration file names each spend one of the budget; the
// search ends when it is spent. A configuration file is read up to its first MiB.
struct GameSearchLimits {
    int prefixDepth = 5;
    int libraryDepth = 2;
    size_t folderBudget = 50000;
};

// What a search did, for who wants to know: folders it read (listed or looked into for a name).
struct GameSearchWork {
    size_t foldersRead = 0;
};

// The game folders found in the usual places below home: Wine prefixes (home's folders and their
// folders holding drive_c, ~/.local/share/wineprefixes), Steam libraries (the Steam folders'
// libraryfolders.vdf, their Proton prefixes included), Lutris prefixes (its game files, default
// ~/Games/...) and Bottles bottles. Links to folders inside a prefix or library are not followed
// and a prefix's "windows" folder is skipped. Each folder once (the canonical path), in the order
// found; a prefix, library or program folder named many times is looked into once. Configuration
// files are opened only when they are regular files, never waiting on a pipe.
std::vector<std::string> FindGameFolders(const std::string& home, const GameSearchLimits& limits = {},
                                         GameSearchWork* work = nullptr);

// Where Windows installs games: Steam folders (each a library that lists the others in its
// steamapps/ or config/libraryfolders.vdf) and folders of programs.
struct WindowsGamePlaces {
    std::vector<std::string> steam;
    std::vector<std::string> programs;
};

// This system's places: Steam's folder as the registry names it (HKCU\Software\Valve\Steam
// "SteamPath", else the "InstallPath" of HKLM's key, for 32-bit programs or not) and
// os::programFolders() (Program Files, Program Files (x86), C:\Games). None on POSIX.
WindowsGamePlaces SystemGamePlaces();

// The game folders in those places: each Steam library's steamapps/common and each folder of
// programs searched libraryDepth levels down, in that order; otherwise as FindGameFolders.
std::vector<std::string> FindGameFoldersIn(const WindowsGamePlaces& places, const GameSearchLimits& limits = {},
                                           GameSearchWork* work = nullptr);

// Every game folder this system knows of: where Windows installs games (SystemGamePlaces; nothing
// on POSIX), then below home (FindGameFolders), each once.
std::vector<std::string> FindInstalledGameFolders(const std::string& home);
