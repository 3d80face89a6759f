#pragma once
// Everything of a quest that the editor can change, as a value: equal states mean that nothing
// was changed between them (the editor's Escape closes at once then, and asks otherwise).
#include "quest/Quest.h"

#include <string>
#include <vector>

struct TQuestState {
    std::vector<WStr> Texts;         // path, name, item texts and size, links and references
    std::vector<std::string> Bytes;  // logic, item images, pictures
    bool operator==(const TQuestState&) const = default;
};

TQuestState QuestState(const TQuest& quest);
