#pragma once
// The quest folder listing: every "*.pkg" of a game folder's quest folder whose name
// the connection list and the game can carry (PackageName.h) and that loads, sorted by package path
// with ASCII letter case ignored.
#include "quest/Connection.h"
#include "quest/Quest.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TQuestList = std::vector<std::unique_ptr<TQuest>>;

// The sort key: the path in the 8-bit code page with A-Z lowered, compared as unsigned bytes.
std::string QuestSortKey(WView packagePath);

// A package of the folder that is not in the list, and why.
struct QuestListFailure {
    WStr path;
    QuestLoadError error;  // Name: its file name does not fit the 8-bit code page, so it was not read
    int code;              // the system's error code behind it, 0 when none
};

// What the loads of a list take from the game folder: the connection list, read once (a failure
// to read it fails each load, as reading it for each load would); the pictures are checked and
// let go.
class TListingSources {
public:
    explicit TListingSources(const TGameFolder& game);
    TListingSources(const TListingSources&) = delete;
    TListingSources& operator=(const TListingSources&) = delete;
    const TQuestLoadSources& Sources() const { return sources_; }

private:
    TConnectionListKeys listed_;
    std::exception_ptr error_;
    TGamePictureSizes gamePictures_;
    TQuestLoadSources sources_;
};

// One package of the game folder's quest folder, by its file name: the quest loaded from it (with
// the listing's sources when given), or null, with failure (when given) saying why the listing
// leaves it out.
std::unique_ptr<TQuest> LoadListedPackage(const TGameFolder& game, const std::string& name,
                                          QuestListFailure* failure,
                                          const TQuestLoadSources* sources = nullptr);

// Replaces quests with the packages of the game folder's quest folder that load; others are left
// out and, when failures is given, named there in file name order.
// The connection list is read once; the records keep no picture bytes (RestorePictureBytes).
void LoadQuestList(const TGameFolder& game, TQuestList& quests,
                   std::vector<QuestListFailure>* failures = nullptr);

// How many of the failures are packages that could not be opened because the process holds as
// many files open as the system lets it (each listed quest keeps its package open).
int32_t CountOpenFileLimitFailures(const std::vector<QuestListFailure>& failures);
// What the window and tolvarin-cli list say about count such packages.
std::string NotListedForOpenFileLimitText(int32_t count);

// The quests below lie in the game folder each names (TQuest::Game).

// Deletes the quest at index: disconnects it first when it is connected, then removes it from the
// list (which closes its package) and deletes its package file. When disconnecting raises, the
// quest stays listed and its file stays on disk.
void DeleteQuest(TQuestList& quests, size_t index);

// Takes the package file at path off the disk, keeping it elsewhere (the trash); true when done,
// else false with os::lastError() telling why.
using FileRemover = std::function<bool(const std::string& path)>;

// Deletes the quest at index as DeleteQuest does, but hands its package file to remove instead of
// deleting it. When remove fails, the file is where it was: the quest is read from it again, given
// its connection back when it had one, and stays listed; false is returned. A quest without a
// package file is just removed from the list. cause, when given, receives remove's error code.
bool TrashQuest(TQuestList& quests, size_t index, const FileRemover& remove, int* cause = nullptr);

// Puts a quest into a sorted list at its place by QuestSortKey (after the quests of an equal key);
// its index.
size_t InsertQuestSorted(TQuestList& quests, std::unique_ptr<TQuest> quest);

// Sets each listed quest's Connected flag from the connection list as it is now (after the list
// was put back from a copy, say).
void RefreshConnectedFlags(TQuestList& quests);
