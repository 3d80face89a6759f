#pragma once
// Where the game may be installed on this system. The game is a Windows program run under a
// compatibility layer, so it lives in a Wine prefix (for example ~/.wine/drive_c/...), in a Steam
// library (.../steamapps/common/...) or in a prefix made by Lutris or Bottles. A game folder is a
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
