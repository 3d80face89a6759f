#pragma once
// Which texts a quest's description can hold. The description is parameter text, which has no
// escapes: "{" opens a block, "}" closes one, "//" starts a comment and a line end ends the value,
// so a value holding any of them does not read back as it was written; nor do blanks at its end,
// which the reader strips.
#include "base/QX_Buf.h"
#include "base/QX_Str.h"

#include <optional>
#include <string>

class TQuest;

enum class TextFault {
    None,
    Brace,    // "{" or "}"
    Comment,  // "//"
    LineEnd,  // CR, LF or NUL
};

// Why value cannot be a value of the description; None when it reads back as it stands.
TextFault DescriptionTextFault(WView value);
// value as the description's reader gives it back: without the blanks at its end.
WStr DescriptionValue(WView value);
// The reason in English words, for the command-line tool ("" for None).
std::string TextFaultText(TextFault fault);

// The texts of a quest the user types.
enum class QuestField { Name, ItemName, ItemText, Links };

struct QuestTextFault {
    QuestField Field = QuestField::Name;
    int32_t Picture = -1;  // Links: the picture whose link text it is
    TextFault Fault = TextFault::None;
};

// The first of the given texts that the description cannot hold: the quest name, the item's name
// and text, and each line of each picture's link text (lines are split at line feeds and trimmed,
// as the save stores them). None when all can be held.
std::optional<QuestTextFault> FindQuestTextFault(WView name, WView itemName, WView itemText,
                                                 const TQuest& quest);

// The same check on a description read from a folder: the first parameter line whose value the
// reader would cut or turn into something else ("Name=a {b}" is read as a block, "}" ends a block,
// "//" starts a comment). faultName := that parameter's name (a link's name is its picture index).
// Lines without "=" before such a character (block headers, "}" lines, comment lines) are the
// text's own structure and pass. Leaves text's position where it was.
TextFault FindDescriptionFault(TBufQX& text, WStr& faultName);
