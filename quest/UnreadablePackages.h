#pragma once
// The packages of the quest folder that the quest list leaves out, why, and what the user can do
// about them: take their entries out of the connection list, move them away.
#include "quest/QuestList.h"

#include <vector>

struct TUnreadablePackage {
    WStr PackagePath;                              // the file name as found in the quest folder
    bool NameOutsideCodePage = false;              // the name cannot be listed (PackageName.h)
    QuestLoadError Reason = QuestLoadError::None;  // the step at which loading stopped (Name: above)
    int Code = 0;                                  // the system's error code behind it, 0 when none
    WStr ConnectionNumber;                         // its entry in the connection list; "" when none
};

// The "*.pkg" files of the game folder's quest folder that no quest of listed holds and that do
// not load, in name order. A file that loads now (one added since the list was made) is not among
// them.
std::vector<TUnreadablePackage> FindUnreadablePackages(const TGameFolder& game, const TQuestList& listed);

// Takes every entry of the package out of the connection list, as Disconnect does for a quest, in
// one rewrite of the connection files.
void DisconnectPackage(const TGameFolder& game, WView packagePath);

// Takes the package out of the connection list, then hands its file (its disk path) to remove
// (the trash); the result of remove. When disconnecting raises, the file stays where it is.
bool RemovePackage(const TGameFolder& game, WView packagePath, const FileRemover& remove);
