#pragma once
// The quest folder listing: every "*.pkg" of the current directory (the quest folder) whose name
// the connection list and the game can carry (PackageName.h) and that loads, sorted by package path
// with ASCII letter case ignored.
#include "quest/Quest.h"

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

// Replaces quests with the packages of the current directory that load; others are left out and,
// when failures is given, named there in file name order.
void LoadQuestList(TQuestList& quests, std::vector<QuestListFailure>* failures = nullptr);

// Deletes the quest at index: disconnects it first when it is connected, then removes it from the
// list (which closes its package) and deletes its package file. When disconnecting raises, the
// quest stays listed and its file stays on disk.
void DeleteQuest(TQuestList& quests, size_t index);
