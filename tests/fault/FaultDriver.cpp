// The program's own write paths, one per run, for the fault-injection test: each does what the
// window does and reports like the command-line tool (exit status 0 done, 1 failed with a message).
//   fault_driver save GAMEDIR PKG   Ok in the quest editor on the listed quest PKG, with changes
//   fault_driver compact FILE       compaction of a package
//   fault_driver cleanup GAMEDIR    the clean-up of the program's start
//   fault_driver install GAMEDIR FILE   a package dropped on the main window (one of the same
//                                   name that does not load goes to the trash first)
//   fault_driver install-archive GAMEDIR ARCHIVE   an archive dropped on the main window: each
//                                   package in it installed
//   fault_driver update GAMEDIR FILE  a listed quest's new version (the same Id) dropped, and Yes
//   fault_driver trash GAMEDIR PKG  Delete in the main window on the listed quest PKG
//   fault_driver remove GAMEDIR PKG В корзину in the list of unreadable packages, on PKG
//   fault_driver restore GAMEDIR    the connection list put back from its copy: the copy taken
//                                   when Scout.pkg is connected (before the fault counting)
//   fault_driver undo-connect GAMEDIR   Undo in the main window after Scout.pkg was connected
//   fault_driver undo-trash GAMEDIR PKG Undo in the main window after Delete on PKG
// The trash and the copies of the connection files are in $XDG_DATA_HOME.
// Fault counting starts (tolvarin_fault_arm) once the operation's own work begins.
#include "base/QX_Mem.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "app/Trash.h"
#include "quest/Connection.h"
#include "quest/ConnectionBackup.h"
#include "quest/GameDir.h"
#include "quest/Leftovers.h"
#include "quest/Quest.h"
#include "quest/QuestArchive.h"
#include "quest/QuestInstall.h"
#include "quest/QuestList.h"
#include "quest/UnreadablePackages.h"

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace {

void arm() {
    if (auto* start = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "tolvarin_fault_arm"))) start();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "fault_driver: %s\n", message.c_str());
    return 1;
}

int save(const std::string& dir, const std::string& package) {
    const TGameFolder game(dir);
    TQuest quest(game);
    quest.LoadFromPack(os::fromUtf8(package));
    if (quest.PackagePath.empty()) return fail("cannot load " + package);
    quest.Name = u"Changed";
    quest.ItemText = u"New text";
    auto picture = std::make_unique<TBufQX>();
    picture->StrAdd("another picture");
    quest.Picture_Add(std::move(picture), u"link\r\n", u"");
    arm();
    if (const std::optional<QuestSaveFailure> failure = quest.SaveToPack())
        return fail("cannot save " + package + ": " + failure->Cause);
    return 0;
}

int compact(const std::string& file) {
    TPackFileQX pack;
    pack.Open(os::fromUtf8(file));
    arm();
    if (!pack.SaveCompact()) return fail("cannot compact " + file);
    return 0;
}

int cleanup(const std::string& dir) {
    const TGameFolder game(dir);
    arm();
    CleanUpLeftovers(game);
    return 0;
}

int install(const std::string& dir, const std::string& file) {
    const TGameFolder game(dir);
    TQuestList quests;
    LoadQuestList(game, quests);
    const TInstallCheck check = CheckInstall(game, file, quests);
    if (check.Refusal != InstallRefusal::None) return fail("refused: " + file);
    arm();
    InstallPackage(game, check, MoveToTrash);
    return 0;
}

int installArchive(const std::string& dir, const std::string& archive) {
    const TGameFolder game(dir);
    TQuestList quests;
    LoadQuestList(game, quests);
    arm();
    bool refused = false;
    const TArchiveRead read = ReadArchive(game, archive, [&](const TArchiveEntry& entry, const std::string& work) {
        const TInstallCheck check = CheckInstallAs(game, work, entry.FileName, quests);
        if (check.Refusal != InstallRefusal::None || !check.Existing.empty()) {
            refused = true;
            return;
        }
        InstallIntoList(game, check, quests, MoveToTrash);
    });
    for (const TArchiveEntry& entry : read.Entries)
        if (entry.Kind != ArchiveEntryKind::NotPackage && entry.Kind != ArchiveEntryKind::NotFile &&
            entry.Kind != ArchiveEntryKind::Package)
            refused = true;
    if (!read.Failure.empty()) return fail("the archive broke off: " + read.Failure);
    return refused ? fail("refused: a package of " + archive) : 0;
}

int update(const std::string& dir, const std::string& file) {
    const TGameFolder game(dir);
    TQuestList quests;
    LoadQuestList(game, quests);
    const TInstallCheck check = CheckInstall(game, file, quests);
    if (check.Refusal != InstallRefusal::None || check.UpdateOf.empty()) return fail("no update: " + file);
    arm();
    InstallIntoList(game, check, quests, MoveToTrash);
    return 0;
}

int trash(const std::string& dir, const std::string& package) {
    const TGameFolder game(dir);
    TQuestList quests;
    LoadQuestList(game, quests);
    for (size_t i = 0; i < quests.size(); ++i) {
        if (os::toUtf8(quests[i]->PackagePath) != package) continue;
        arm();
        if (!TrashQuest(quests, i, MoveToTrash)) return fail("cannot move " + package + " to the trash");
        return 0;
    }
    return fail("not listed: " + package);
}

// The same into the trash of a disk whose top folder is the game folder, as for a game on another
// disk than home.
int trashOnVolume(const std::string& dir, const std::string& package) {
    const TGameFolder game(dir);
    TQuestList quests;
    LoadQuestList(game, quests);
    const FileRemover toVolume = [&](const std::string& path) { return MoveToTrashOnVolume(path, dir); };
    for (size_t i = 0; i < quests.size(); ++i) {
        if (os::toUtf8(quests[i]->PackagePath) != package) continue;
        arm();
        if (!TrashQuest(quests, i, toVolume)) return fail("cannot move " + package + " to the trash");
        return 0;
    }
    return fail("not listed: " + package);
}

int remove(const std::string& dir, const std::string& package) {
    const TGameFolder game(dir);
    arm();
    if (!RemovePackage(game, os::fromUtf8(package), MoveToTrash))
        return fail("cannot move " + package + " to the trash");
    return 0;
}

int restore(const std::string& dir) {
    const TGameFolder game(dir);
    TQuest scout(game);
    scout.LoadFromPack(u"Scout.pkg");
    ConnectQuest(scout, true);
    for (const TConnectionBackup& b : ListConnectionBackups(game)) {
        if (b.File != u"Tolvarin.txt") continue;
        arm();
        RestoreConnectionBackup(game, b);
        return 0;
    }
    return fail("no copy of Tolvarin.txt");
}

// Undo of a connect: the connection files put back as they were before it.
int undoConnect(const std::string& dir) {
    const TGameFolder game(dir);
    const TConnectionFilesState before = ReadConnectionFilesState(game);
    TQuest scout(game);
    scout.LoadFromPack(u"Scout.pkg");
    ConnectQuest(scout, true);
    const TConnectionFilesState after = ReadConnectionFilesState(game);
    arm();
    const std::string changed = RestoreConnectionFilesState(game, before, after);
    return changed.empty() ? 0 : fail(changed + " changed");
}

// Undo of a Delete: the package back from the trash, then the connection files as before.
int undoTrash(const std::string& dir, const std::string& package) {
    const TGameFolder game(dir);
    TQuestList quests;
    LoadQuestList(game, quests);
    const TConnectionFilesState before = ReadConnectionFilesState(game);
    std::vector<TrashedFile> trashed;
    const FileRemover remove = [&](const std::string& path) {
        TrashedFile where;
        if (!MoveToTrashNoting(path, where)) return false;
        trashed.push_back(where);
        return true;
    };
    for (size_t i = 0; i < quests.size(); ++i) {
        if (os::toUtf8(quests[i]->PackagePath) != package) continue;
        if (!TrashQuest(quests, i, remove)) return fail("cannot move " + package + " to the trash");
        const TConnectionFilesState after = ReadConnectionFilesState(game);
        arm();
        for (const TrashedFile& t : trashed)
            if (!RestoreFromTrash(t)) return fail("cannot put " + package + " back");
        const std::string changed = RestoreConnectionFilesState(game, before, after);
        return changed.empty() ? 0 : fail(changed + " changed");
    }
    return fail("not listed: " + package);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "save" && argc == 4) return save(argv[2], argv[3]);
        if (command == "compact" && argc == 3) return compact(argv[2]);
        if (command == "cleanup" && argc == 3) return cleanup(argv[2]);
        if (command == "install" && argc == 4) return install(argv[2], argv[3]);
        if (command == "install-archive" && argc == 4) return installArchive(argv[2], argv[3]);
        if (command == "update" && argc == 4) return update(argv[2], argv[3]);
        if (command == "trash" && argc == 4) return trash(argv[2], argv[3]);
        if (command == "trash-volume" && argc == 4) return trashOnVolume(argv[2], argv[3]);
        if (command == "remove" && argc == 4) return remove(argv[2], argv[3]);
        if (command == "restore" && argc == 3) return restore(argv[2]);
        if (command == "undo-connect" && argc == 3) return undoConnect(argv[2]);
        if (command == "undo-trash" && argc == 4) return undoTrash(argv[2], argv[3]);
    } catch (const ErrorQX& e) {
        return fail(e.message());
    } catch (const AbortQX&) {
        return fail("aborted");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::fprintf(stderr, "usage: fault_driver save GAMEDIR PKG | compact FILE | cleanup GAMEDIR | install GAMEDIR FILE | install-archive GAMEDIR ARCHIVE | update GAMEDIR FILE | "
                         "trash GAMEDIR PKG | remove GAMEDIR PKG | restore GAMEDIR\n");
    return 2;
}
