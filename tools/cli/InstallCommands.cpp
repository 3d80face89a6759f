// install: the main window's Install for packages and archives, with --update for a listed quest's
// new version.
#include "Commands.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "platform/WorkFiles.h"
#include "quest/LangTable.h"
#include "quest/QuestArchive.h"
#include "quest/QuestInstall.h"
#include "quest/QuestList.h"

#include <cerrno>
#include <cstdio>

namespace cli {

namespace {

// A name from inside an archive on one output line: control characters (a tab, a line feed) as "?".
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

std::string langOf(WView key, const WStr& arg = {}) {
    std::string text = Utf8(Lang(key));
    if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, Utf8(arg));
    return text;
}

std::string refusalText(const TInstallCheck& c) {
    switch (c.Refusal) {
    case InstallRefusal::None:
        return {};
    case InstallRefusal::NotPackage:
        if (!ArchivesSupported()) return langOf(u"ArchiveInstall.Unsupported", Wide(c.Source));
        return langOf(u"Install.NotPkg");
    case InstallRefusal::InQuestFolder:
        return langOf(u"Install.InQuestFolder");
    case InstallRefusal::NameOutsideCodePage:
        return langOf(u"Reason.Name");
    case InstallRefusal::Unreadable:
        return LoadFailureText(c.Reason, 0);
    case InstallRefusal::Listed:
        return langOf(u"Install.Listed", c.ListedName);
    case InstallRefusal::TooLarge:
        if (c.Reason == QuestLoadError::EntryTooLarge)
            return LangTextOf(u"Install.EntryTooLarge",
                              {Utf8(c.LargeEntry), Decimal(kQuestEntryLimit >> 20)});
        return LangTextOf(u"Install.QuestTooLarge", {Decimal(kQuestTotalLimit >> 20)});
    case InstallRefusal::SameId:
        return LangTextOf(u"ArchiveInstall.SameId", {Utf8(c.UpdateName), Utf8(c.UpdateOf)});
    }
    return {};
}

// The window puts a replaced package into the desktop's trash; the tool, which has no desktop,
// keeps it in the quest folder as "NAME.replaced" (then "NAME.replaced-2" ...), a name the listing
// does not take for a package.
bool keepReplaced(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        const std::string kept = path + ".replaced" + (n == 1 ? std::string() : "-" + Decimal(n));
        if (os::placeNewFile(path, kept)) return true;
        if (os::lastError() != EEXIST) return false;
    }
    return false;
}

struct Install {
    const Args& args;
    TGameFolder game;
    TQuestList quests;
    bool refused = false, failed = false;

    // One record per outcome: the reason (or the file) in the second field, the argument and the
    // archive's entry last.
    void record(const char* what, const std::string& second, const std::string& third, const std::string& arg,
                const std::string* entry) {
        if (!third.empty()) {
            if (entry)
                Record({what, second, third, arg, printable(*entry)});
            else
                Record({what, second, third, arg});
        } else if (entry) {
            Record({what, second, arg, printable(*entry)});
        } else {
            Record({what, second, arg});
        }
    }

    void package(TInstallCheck check, const std::string& arg, const std::string* entry) {
        if (check.Refusal == InstallRefusal::None && !check.UpdateOf.empty() && !args.update)
            check.Refusal = InstallRefusal::SameId;
        // A file in the way that no listed quest holds: the window asks; the tool leaves it.
        if (check.Refusal == InstallRefusal::None && check.UpdateOf.empty() && !check.Existing.empty()) {
            record("refused", langOf(u"Install.NotReplaced") + ": " + Utf8(check.Existing), {}, arg, entry);
            refused = true;
            return;
        }
        if (check.Refusal != InstallRefusal::None) {
            record("refused", refusalText(check), {}, arg, entry);
            refused = true;
            return;
        }
        try {
            const TQuest* quest = InstallIntoList(game, check, quests, keepReplaced);
            record(check.UpdateOf.empty() ? "installed" : "updated", Utf8(quest->PackagePath),
                   Utf8(quest->Name), arg, entry);
        } catch (const ErrorQX& e) {
            record("failed", ShownText(e), {}, arg, entry);
            failed = true;
        }
    }

    void file(const std::string& arg) {
        const std::string path = Absolute(arg);
        if (!IsArchive(path)) {
            package(CheckInstall(game, path, quests), arg, nullptr);
            return;
        }
        TArchiveRead read;
        try {
            read = ReadArchive(game, path, [&](const TArchiveEntry& entry, const std::string& work) {
                package(CheckInstallAs(game, work, entry.FileName, quests), arg, &entry.Name);
            });
        } catch (const ErrorQX& e) {
            record("failed", ShownText(e), {}, arg, nullptr);
            failed = true;
            return;
        }
        for (const TArchiveEntry& entry : read.Entries) {
            if (entry.Kind == ArchiveEntryKind::Package) continue;
            const bool ignored =
                entry.Kind == ArchiveEntryKind::NotPackage || entry.Kind == ArchiveEntryKind::NotFile;
            record(ignored ? "ignored" : "refused", ArchiveEntryText(entry), {}, arg, &entry.Name);
            if (!ignored) refused = true;
        }
        if (read.TooManyEntries) {
            record("stopped", LangTextOf(u"ArchiveInstall.TooMany", {Decimal(kArchiveEntryLimit)}), {}, arg,
                   nullptr);
            refused = true;
        }
        if (!read.Failure.empty()) {
            record("stopped", LangTextOf(u"ArchiveInstall.BrokeOff", {read.Failure}), {}, arg, nullptr);
            (read.Encrypted ? refused : failed) = true;  // an encrypted listing is refused, not broken
        }
    }
};

}  // namespace

int GameInstall(const Args& args) {
    const std::string dir = Absolute(args.operands[0]);
    if (!os::folderExists(dir)) RaiseQX("not a folder: " + args.operands[0]);
    // An update replaces a package the game may be reading, and one the window holds open: only
    // while neither runs. A new package is published beside the others and needs no guard.
    os::RunGuard guard;
    if (args.update) GuardGame(guard, args);
    Install install{args, {}, {}};
    if (!GameFolderOf(dir, install.game)) throw Refusal{"no quest folder: " + TGameFolder(dir).Quests()};
    LoadQuestList(install.game, install.quests);
    for (size_t i = 1; i < args.operands.size(); ++i)
        install.file(args.operands[i]);
    if (!os::syncFileSystem(install.game.Quests())) RaiseQX("sync " + install.game.Quests(), os::lastError());
    return install.failed ? 1 : install.refused ? 2 : 0;
}

}  // namespace cli
