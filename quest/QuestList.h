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

// Replaces quests with the packages of the current directory that load; others are left out.
void LoadQuestList(TQuestList& quests);
