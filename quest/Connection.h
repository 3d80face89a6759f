#pragma once
// The connection list "Tolvarin.txt" of a game folder (numbered entries "N=package path" and the
// counter "Next") and its history "Tolvarin.hst" (every number ever given, in order). Both are
// read with comments kept and written back in the 8-bit code page, each through a temporary file
// in the game folder that then replaces the old file, so that no crash leaves half a file.
#include "base/QX_Str.h"
#include "quest/GameDir.h"

#include <unordered_map>
#include <utility>
#include <vector>

class TQuest;
class TBlockParQX;

// The comparison form of a package path: through the 8-bit code page, ASCII A-Z lowered, trimmed.
WStr PathKey(WView path);

// Every change below reads and writes the files under the game folder's lock (TGameFolderLock,
// GameGuard.h), so that changes of two programs never interleave.

// Connects (true) or disconnects (false) the quest in the connection files of its game folder
// (quest.Game) and sets quest.Connected. Paths compare by PathKey. Connecting leaves a quest alone
// that ConnectRefusalOf (Connectability.h) refuses for another reason than being connected, and
// keeps the entry of a package already listed. Otherwise the package is listed under the number
// the history gave it last, when no other package was given that number later and the list does
// not use it now; else under "Next" (10000 when missing or lower). "Next" then moves past the
// number given, and the history records it. Disconnecting removes the package's first numbered
// entry and leaves the history as it is. Both files are written back either way.
void ConnectQuest(TQuest& quest, bool connect);
// ConnectQuest for each quest in turn, with the files read and written once for all of them (the
// quests of one call lie in one game folder, the first quest's): they
// end byte for byte as the calls one by one leave them. The history is written first, with every
// connection of the batch marked as not complete, then the list, then the history without the
// marks. When writing fails, each quest's flag tells what the list on disk says.
void ConnectQuests(const std::vector<TQuest*>& quests, bool connect);
// One quest of a batch with its direction: true connects it, false disconnects it.
using ConnectionChange = std::pair<TQuest*, bool>;
// ConnectQuest for each quest in turn in its own direction, with the same one reading and writing
// of the files and the same guarantees: the files end byte for byte as the calls one by one in
// this order leave them, and one copy of each file is kept for the whole batch.
void ConnectQuests(const std::vector<ConnectionChange>& changes);
// One batch that disconnects the connected quests and connects the others, in the given order.
void ToggleConnections(const std::vector<TQuest*>& quests);

// Takes every numbered entry of the package out of the connection list, in one rewrite of the
// files (and so one copy of each): they end as ConnectQuest(quest, false) repeated until the list
// names the package no more leaves them. The files are written back also when it names none.
void DisconnectEveryEntry(const TGameFolder& game, WView packagePath);

// Raises "The connection list is read-only: " + path (or the same for the history) when either
// file exists but may not be written; ConnectQuest checks this before it changes anything.
void RequireWritableConnectionFiles(const TGameFolder& game);
// The first of the two connection files that exists but may not be written (as it is on disk,
// letter case and all); "" when both may be written or are missing.
std::string ReadOnlyConnectionFile(const TGameFolder& game);

// The packages of the connection list's numbered entries, read once for many lookups.
class TConnectionListKeys {
public:
    bool Contains(WView packagePath) const { return !Number(packagePath).empty(); }
    // The name (the number) of the first numbered entry for the package path; "" when none.
    WStr Number(WView packagePath) const;

private:
    friend TConnectionListKeys ReadConnectionListKeys(const TGameFolder& game);
    std::unordered_map<WStr, WStr> Numbers_;  // PathKey -> the first entry's number
};
// Reads the connection list of the game folder (none, or no folder: no entries).
TConnectionListKeys ReadConnectionListKeys(const TGameFolder& game);

// True when the connection list has a numbered entry for the package path.
bool IsListedInConnectionList(const TGameFolder& game, WView packagePath);
// The name (the number) of the first numbered entry for the package path; "" when there is none.
WStr ConnectionListNumber(const TGameFolder& game, WView packagePath);

// Removes the numbered entries whose package file no longer exists (a package path resolved by
// TGameFolder::Package). Does nothing when there is no connection list, or when the quest folder
// cannot be listed (QuestFolderListable).
void PruneConnectionList(const TGameFolder& game);

// Reads a connection file as parameter text (includes never followed). A text whose blocks nest
// deeper than the reader allows raises "Cannot read " + file + ": blocks are nested deeper than
// 256 levels"; other faults raise as the reader does.
void LoadConnectionFile(TBlockParQX& tree, const std::string& file, bool keepComments);

// Writes a tree as 8-bit parameter text to a temporary file beside fileName, then renames it over
// fileName. A connection file is first kept as a dated copy (BackupConnectionFile) unless keepCopy
// is false.
void SaveTreeReplacing(const TGameFolder& game, const TBlockParQX& tree, const std::string& fileName,
                       bool keepCopy = true);
