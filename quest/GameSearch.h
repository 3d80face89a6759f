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
// steamapps/common, and all folders looked into.
struct GameSearchLimits {
    int prefixDepth = 5;
    int libraryDepth = 2;
    size_t folderBudget = 50000;
};

// The game folders found in the usual places below home: Wine prefixes (home's folders and their
// folders holding drive_c, ~/.local/share/wineprefixes), Steam libraries (the Steam folders'
// libraryfolders.vdf, their Proton prefixes included), Lutris prefixes (its game files, default
// ~/Games/...) and Bottles bottles. Links to folders inside a prefix or library are not followed
// and a prefix's "windows" folder is skipped. Each folder once (the canonical path), in the order
// found.
std::vector<std::string> FindGameFolders(const std::string& home, const GameSearchLimits& limits = {});
