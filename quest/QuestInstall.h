#pragma once
// Installing quest packages from elsewhere into the quest folder (the current directory): each is
// checked with the quest loader first, copied whole or not at all, and never put over the package
// of a listed quest (whose package the program holds open).
#include "quest/QuestList.h"

#include <string>

enum class InstallRefusal {
    None,
    NotPackage,     // not a file whose name ends in ".pkg"
    InQuestFolder,  // the file is in the quest folder already
    NameOutsideCodePage,
    Unreadable,  // it does not load as a quest: see Reason
    Listed,      // a listed quest holds a package of that name: see ListedName
};

struct TInstallCheck {
    std::string Source;  // the file to install
    WStr FileName;       // the name it gets in the quest folder
    InstallRefusal Refusal = InstallRefusal::None;
    QuestLoadError Reason = QuestLoadError::None;
    WStr ListedName;  // the name of the listed quest that holds the file name
    WStr Existing;    // an unlisted file already there under that name (letter case ignored),
                      // which installing replaces: the user is asked first
};

// Checks a file for installing; nothing is written.
TInstallCheck CheckInstall(const std::string& source, const TQuestList& listed);

// Copies a checked file (Refusal None) into the quest folder under its FileName, through a work
// file that is loaded as a quest again before it takes its place. A file in the way (Existing) is
// handed to remove (the trash) only once the copy is complete. On any failure nothing in the
// quest folder has changed and the error is raised. Returns the installed quest, loaded.
std::unique_ptr<TQuest> InstallPackage(const TInstallCheck& checked, const FileRemover& remove);
