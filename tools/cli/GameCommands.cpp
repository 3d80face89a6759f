// list, connect and disconnect: the main window's quest list and its connection commands.
#include "Commands.h"

#include "base/QX_Mem.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/Connection.h"
#include "quest/GameDir.h"
#include "quest/GameGuard.h"
#include "quest/QuestList.h"

namespace cli {

namespace {

// Sets GameDir and makes the quest folder current; false when there is no quest folder.
bool enterQuestFolder(const std::string& game) {
    GameDir = Wide(Absolute(game));
    const std::string quests = os::nativePath(GamePath(u"PQuest"));
    return os::folderExists(quests) && os::setCurrentFolder(quests);
}

// What the window refuses to change the connection list under, checked as the program's start-up
// checks it; the guard is held until the command ends, so the program cannot start meanwhile.
void guardGame(os::RunGuard& guard, const std::string& game) {
    if (!guard.acquire(kRunGuardName) || os::processRunning("zarvane.exe")) throw Refusal{kRefusalRunning};
    if (!os::fileExists(Absolute(game) + "/zarvane.exe")) throw Refusal{kRefusalFolder};
}

// The package's file name as the quest folder holds it (letter case as on the disk), or "" when
// the argument is no bare file name.
std::string packageName(const std::string& arg, bool haveFolder) {
    if (arg.empty() || arg == "." || arg == ".." || arg.find_first_of("\\/") != std::string::npos) return {};
    if (!haveFolder) return arg;
    const std::string found = os::findCaseInsensitive(arg);
    return found.empty() ? arg : found;
}

int connect(const Args& args, bool on) {
    os::RunGuard guard;
    guardGame(guard, args.operands[0]);
    const bool haveFolder = enterQuestFolder(args.operands[0]);
    int status = 0;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        const std::string& arg = args.operands[i];
        const std::string name = packageName(arg, haveFolder);
        auto skip = [&](const std::string& reason) {
            Record({"skipped", arg, reason});
            status = 1;
        };
        if (name.empty()) {
            skip("not a file name in the quest folder");
            continue;
        }
        TQuest quest;
        if (on) {
            if (!haveFolder || !os::fileExists(name)) {
                skip("no such file");
                continue;
            }
            if (!os::matchPattern(name, "*.pkg")) {
                skip("not a .pkg file");
                continue;
            }
            if (!os::fitsCodePage(Wide(name))) {
                skip("name not in the code page " + os::codePageName());
                continue;
            }
            quest.LoadFromPack(Wide(name));
            const std::string failure = LoadFailure(quest, name);
            if (!failure.empty()) {
                skip("does not load: " + failure);
                continue;
            }
            if (quest.Logic.Len == 0) {
                skip("no quest logic");
                continue;
            }
            ConnectQuest(quest, true);
            Record({"connected", Utf8(ConnectionListNumber(quest.PackagePath)), arg});
        } else {
            // Disconnecting needs nothing but the path the window's record holds.
            quest.PackagePath = Wide(name);
            ConnectQuest(quest, false);
            Record({"disconnected", arg});
        }
    }
    return status;
}

}  // namespace

int GameList(const Args& args) {
    if (!os::folderExists(Absolute(args.operands[0]))) RaiseQX("not a folder: " + args.operands[0]);
    if (!enterQuestFolder(args.operands[0])) return 0;
    TQuestList quests;
    LoadQuestList(quests);
    for (size_t i = 0; i < quests.size(); ++i) {
        const TQuest& q = *quests[i];
        Record({Decimal(static_cast<int64_t>(i) + 1), Utf8(q.Name), Utf8(FileNameQX(q.PackagePath)),
                q.Connected ? "yes" : "no"});
    }
    return 0;
}

int GameConnect(const Args& args) {
    return connect(args, true);
}
int GameDisconnect(const Args& args) {
    return connect(args, false);
}

}  // namespace cli
