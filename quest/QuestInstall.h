#pragma once
// Installing quest packages from elsewhere into a game folder's quest folder: each is
// checked with the quest loader first, copied whole or not at all, and never put over the package
// of a listed quest (whose package the program holds open) unless it is that quest's new version
// (the same Id), which the caller lets replace it. A package larger than a quest may be is refused
// from its table, before a byte of it is copied.
#include "base/QX_Mem.h"
#include "quest/QuestList.h"

#include <string>
#include <vector>

enum class InstallRefusal {
    None,
    NotPackage,     // not a file whose name ends in ".pkg"
    InQuestFolder,  // the file is in the quest folder already
    NameOutsideCodePage,
    Unreadable,  // it does not load as a quest: see Reason
    Listed,      // a listed quest holds a package of that name: see ListedName
    TooLarge,    // beyond the quest limits: see Reason (EntryTooLarge, with LargeEntry, or QuestTooLarge)
    SameId,      // an update (UpdateOf) that the caller was not told to make
};

struct TInstallCheck {
    std::string Source;  // the file to install
    WStr FileName;       // the name it gets in the quest folder
    InstallRefusal Refusal = InstallRefusal::None;
    QuestLoadError Reason = QuestLoadError::None;
    WStr ListedName;  // the name of the listed quest that holds the file name
    WStr LargeEntry;  // the entry larger than kQuestEntryLimit (its path in the package)
    WStr Existing;    // an unlisted file already there under that name (letter case ignored),
                      // which installing replaces: the user is asked first
    WStr QuestName;   // the name of the quest the file holds, once it loads
    // An update: a listed quest has the same Id. Its package (UpdateOf, also Existing and FileName)
    // is replaced: the new file takes the old file's name, so that the connection list, which names
    // packages by file name, keeps the quest under its number.
    WStr UpdateOf;
    WStr UpdateName;  // that quest's name
};

// Checks a file for installing; nothing is written.
TInstallCheck CheckInstall(const TGameFolder& game, const std::string& source, const TQuestList& listed);
// The same for a file extracted from an archive: source is a work file, fileName (UTF-8, a bare
// name) the name it is to get in the quest folder.
TInstallCheck CheckInstallAs(const TGameFolder& game, const std::string& source, const std::string& fileName,
                             const TQuestList& listed);

// The listed quests that share their Id with another listed quest, by Id, in list order; each
// group has two quests or more. Quests without an Id are left out.
std::vector<std::vector<const TQuest*>> DuplicateIds(const TQuestList& quests);

// What the package's table says of the quest limits, read without reading any entry: None, or
// EntryTooLarge (an entry of more than kQuestEntryLimit bytes, named in largeEntry) or
// QuestTooLarge (entries of more than kQuestTotalLimit bytes in all, or a file larger than
// kQuestTotalLimit plus its tables and the packing of its entries: bytes no quest needs). Package
// when the table cannot be read.
QuestLoadError PackageLimits(const std::string& file, WStr* largeEntry = nullptr);

// An install that copied the package but could not put the file in its way (Existing) into the
// trash: code() is the trash's cause. Nothing in the quest folder has changed.
class InstallTrashError : public ErrorQX {
public:
    using ErrorQX::ErrorQX;
};

// Copies a checked file (Refusal None) into the game's quest folder under its FileName, through a
// work file that is loaded as a quest again before it takes its place. A file in the way
// (Existing) is handed to remove (the trash, by its disk path) only once the copy is complete, and
// is put back in its place (a second name of it kept meanwhile) when the copy cannot take that
// place. On any failure nothing in the quest folder has changed and the error is raised (InstallTrashError
// when the file in the way could not go; remove leaves the cause in os::lastError()). The limits
// are read from the table again before the copy, which holds the file's bytes in memory. Returns
// the installed quest.
std::unique_ptr<TQuest> InstallPackage(const TGameFolder& game, const TInstallCheck& checked,
                                       const FileRemover& remove);

// InstallPackage for a list the window or the tool holds: a new quest is put into quests at its
// sorted place; an update's listed quest lets go of its package first and is taken out of quests
// for the installed one (on a failure it reads its package again and stays). Returns the
// installed quest, which quests owns.
TQuest* InstallIntoList(const TGameFolder& game, const TInstallCheck& checked, TQuestList& quests,
                        const FileRemover& remove);
