#pragma once
// Whether quests may be connected and, when not, why: the one rule behind the main window's
// Connect (its enabling, its tooltip and the status line), ConnectQuests and tolvarin-cli connect.
// The answer is a refusal and its language-table key, so that every caller says the same.
#include "base/QX_Str.h"

#include <string>
#include <vector>

class TQuest;

enum class ConnectRefusal {
    None,        // it can be connected
    NoQuest,     // nothing is selected
    NoPackage,   // no package file: the quest was never saved, or no such file is in the quest folder
    Unreadable,  // its package did not load
    Name,        // the package's file name cannot be listed (PackageName.h)
    NoLogic,     // the quest has no logic
    Connected,   // it is connected already
    ReadOnly,    // the connection files may not be written (decided for the game folder, not here)
};

// The part a package's file name decides, before the package is read: NoPackage for an empty
// path, Name for a name the connection list or the game cannot carry, else None. The name as a
// quest record holds it, or as the file system gives it (UTF-8 bytes, which may be no text).
ConnectRefusal PackageNameRefusal(WView packagePath);
ConnectRefusal PackageNameRefusal(const std::string& fileName);

// One quest. A connected quest is Connected; otherwise the first that holds of Unreadable (no
// package path after a failed load), NoPackage, Name and NoLogic.
ConnectRefusal ConnectRefusalOf(const TQuest& quest);

// A selection: None when any of its quests can be connected (Connect then connects those and
// leaves the rest), NoQuest when it is empty, Connected when every quest is connected. Otherwise
// the first refusal, in the order NoPackage, Unreadable, Name, NoLogic, that one of its quests
// has: the step the author must take first, whatever the order of the rows.
ConnectRefusal ConnectRefusalOf(const std::vector<const TQuest*>& quests);

// The language-table key of the refusal's text ("" for None).
const char16_t* ConnectRefusalKey(ConnectRefusal refusal);
