#pragma once
// The main window's filter: which quests a typed text keeps.
#include "quest/QuestList.h"

#include <QString>
#include <vector>

// The indexes, in list order, of the quests whose name or package file name holds text (blanks at
// its ends dropped), letter case ignored in every alphabet. An empty text keeps every quest.
std::vector<int> FilterQuests(const TQuestList& quests, const QString& text);
