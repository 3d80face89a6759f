// list, connect and disconnect: the main window's quest list and its connection commands.
#include "Commands.h"

#include "base/OnCores.h"
#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/Connectability.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"
#include "quest/PackageName.h"
#include "quest/QuestList.h"

#include <cstdio>

namespace cli {

void GuardGame(os::RunGuard& guard, const Args& args) {
    const int waitMs = (args.waitSeconds >= 0 ? args.waitSeconds : kToolGuardWaitSeconds) * 1000;
    RunBlocker blocker = TakeRunGuard(guard, os::GuardRole::Tool, 0, "/proc");
    if (blocker == RunBlocker::Tool && waitMs > 0) {
        std::fprintf(stderr,
                     "tolvarin-cli: waiting for another tolvarin-cli command to finish (at most %d s)\n",
                     waitMs / 1000);
        blocker = TakeRunGuard(guard, os::GuardRole::Tool, waitMs, "/proc");
    }
    switch (blocker) {
    case RunBlocker::None:
        break;
    case RunBlocker::Tool:
        throw Refusal{"another tolvarin-cli command is still changing the game folder; gave up after " +
                      Decimal(waitMs / 1000) + " s"};
    case RunBlocker::LockError:
        RaiseQX("Cannot use the run lock " + guard.path(), guard.error());
    default:
        throw Refusal{RunRefusalText(blocker)};
    }
    if (!os::fileExists(Absolute(args.operands[0]) + "/zarvane.exe")) throw Refusal{kRefusalFolder};
}

namespace {

// The package's file name as the quest folder holds it (letter case as on the disk), or "" when
// the argument is no bare file name.
std::string packageName(const TGameFolder& game, const std::string& arg, bool haveFolder) {
    if (arg.empty() || arg == "." || arg == ".." || arg.find_first_of("\\/") != std::string::npos) return {};
    if (!haveFolder) return arg;
    const std::string found = os::findCaseInsensitive(game.Package(Wide(arg)));
    return found.empty() ? arg : found.substr(found.find_last_of('/') + 1);
}

int connect(const Args& args, bool on) {
    os::RunGuard guard;
    GuardGame(guard, args);
    // The game folder's lock keeps out programs the run guard does not see (another environment,
    // another user); --wait bounds the wait for it as well.
    if (args.waitSeconds >= 0) SetGameFolderLockWait(args.waitSeconds * 1000);
    TGameFolder game;
    const bool haveFolder = GameFolderOf(Absolute(args.operands[0]), game);
    // Every package is checked first; the connection files are then read and written once for all
    // of them, as connecting them one by one would leave them.
    struct Item {
        std::string arg;
        std::string name;     // the package's file name in the quest folder
        std::string skipped;  // why the package is left alone; "" when it is in the batch
        std::unique_ptr<TQuest> quest;
        ConnectRefusal refusal = ConnectRefusal::None;  // the window's reason, when it refuses
        std::string detail;                             // what the tool knows beyond that reason
    };
    std::vector<Item> items;
    std::vector<size_t> toLoad;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        Item& item = items.emplace_back(Item{args.operands[i], {}, {}, nullptr, ConnectRefusal::None, {}});
        item.name = packageName(game, item.arg, haveFolder);
        const std::string& name = item.name;
        if (name.empty()) {
            item.skipped = "not a file name in the quest folder";
            continue;
        }
        item.quest = std::make_unique<TQuest>(game);
        if (on) {
            // The window's rule decides (Connectability.h): the package is read only when its name passes.
            const bool exists = haveFolder && os::fileExists(game.Package(Wide(name)));
            if (exists && !os::matchPattern(name, "*.pkg"))
                item.skipped = "not a .pkg file";
            else if (!exists)
                item.refusal = ConnectRefusal::NoPackage;
            else if (item.refusal = PackageNameRefusal(name); item.refusal != ConnectRefusal::None)
                item.detail = PackageNameFaultText(PackageNameFaultOf(name));
            else
                toLoad.push_back(items.size() - 1);
        } else {
            // Disconnecting needs nothing but the path the window's record holds.
            item.quest->PackagePath = Wide(name);
        }
    }
    // The packages to connect are checked on all cores, each as the listing loads it.
    const TListingSources sources(game);
    RunOnCores(toLoad.size(), [&](size_t k) {
        Item& item = items[toLoad[k]];
        item.quest->LoadFromPack(Wide(item.name), sources.Sources());
        item.refusal = ConnectRefusalOf(*item.quest);
        if (item.refusal == ConnectRefusal::Unreadable)
            item.detail = LoadFailure(*item.quest, game.Package(Wide(item.name)));
        // The package stays open only as long as its check: a batch may be larger than the
        // number of files a process may hold open.
        item.quest->Package.reset();
    });
    // A connected package stays in the batch, as the window's Connect keeps it: it is said so,
    // and keeps its number.
    for (Item& item : items) {
        if (item.refusal == ConnectRefusal::None) continue;
        std::string text = Utf8(Lang(ConnectRefusalKey(item.refusal)));
        if (!item.detail.empty()) {
            if (!text.empty() && text.back() == '.') text.pop_back();
            text += " (" + item.detail + ").";
        }
        if (item.refusal == ConnectRefusal::Connected)
            std::fprintf(stderr, "tolvarin-cli: %s: %s\n", item.arg.c_str(), text.c_str());
        else
            item.skipped = text;
    }
    std::vector<TQuest*> batch;
    for (Item& item : items)
        if (item.skipped.empty()) batch.push_back(item.quest.get());
    int status = 0;
    const auto report = [&](bool done) {
        const TConnectionListKeys listed = done && on ? ReadConnectionListKeys(game) : TConnectionListKeys();
        for (const Item& item : items) {
            if (!item.skipped.empty()) {
                Record({"skipped", item.arg, item.skipped});
                status = 1;
            } else if (done) {
                if (on)
                    Record({"connected", Utf8(listed.Number(item.quest->PackagePath)), item.arg});
                else
                    Record({"disconnected", item.arg});
            }
        }
    };
    // The numbers reported are read under the same hold of the lock as the change: no other
    // program's change comes between.
    bool done = false;
    try {
        TGameFolderLock lock(game);
        ConnectQuests(batch, on);
        done = true;
        report(true);
    } catch (...) {
        if (!done) report(false);
        throw;
    }
    return status;
}

}  // namespace

int GameList(const Args& args) {
    if (!os::folderExists(Absolute(args.operands[0]))) RaiseQX("not a folder: " + args.operands[0]);
    TGameFolder game;
    if (!GameFolderOf(Absolute(args.operands[0]), game)) return 0;
    TQuestList quests;
    std::vector<QuestListFailure> failures;
    LoadQuestList(game, quests, &failures);
    for (size_t i = 0; i < quests.size(); ++i) {
        const TQuest& q = *quests[i];
        Record({Decimal(static_cast<int64_t>(i) + 1), Utf8(q.Name), Utf8(FileNameQX(q.PackagePath)),
                q.Connected ? "yes" : "no"});
    }
    // A package the window would leave out is no quest the user sees: say which and why.
    for (const QuestListFailure& f : failures)
        std::fprintf(stderr, "tolvarin-cli: %s: %s\n", Utf8(f.path).c_str(),
                     LoadFailureText(f.error, f.code).c_str());
    if (const int32_t held = CountOpenFileLimitFailures(failures); held > 0)
        std::fprintf(stderr, "tolvarin-cli: %s\n", NotListedForOpenFileLimitText(held).c_str());
    return failures.empty() ? 0 : 1;
}

int GameConnect(const Args& args) {
    return connect(args, true);
}
int GameDisconnect(const Args& args) {
    return connect(args, false);
}

}  // namespace cli
