#include "app/Startup.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameDir.h"
#include "quest/GameSearch.h"
#include "quest/Leftovers.h"

const char* const kRunGuardName = "KV_Zarvane_Run";
const char* const kRefusalRunning = "Finish game Zarvane and program Tolvarin";
const char* const kRefusalFolder = "The program should is in a folder of game Zarvane";

namespace {

void refuse(const std::string& text) {
    CurrentDialogs().message(nullptr, QString::fromStdString(text), QStringLiteral("Tolvarin"),
                             MsgIcon::Error, MsgButtons::Ok);
}

}  // namespace

std::string RunRefusalText(RunBlocker blocker, const std::string& lockPath, int code) {
    const std::string running = std::string(kRefusalRunning) + ": ";
    switch (blocker) {
    case RunBlocker::None:
        return {};
    case RunBlocker::Game:
        return running + "the game Zarvane is running";
    case RunBlocker::Program:
        return running + "Tolvarin is running";
    case RunBlocker::Tool:
        return running + "tolvarin-cli is changing the game folder";
    case RunBlocker::NoLockFolder:
        return "No folder of your own for the run lock: set XDG_RUNTIME_DIR or HOME to a folder that only "
               "you "
               "can change";
    case RunBlocker::LockError:
        return ShownText(ErrorQX("Cannot use the run lock " + lockPath, code));
    }
    return {};
}

RunBlocker TakeRunGuard(os::RunGuard& guard, os::GuardRole role, int waitMs, const std::string& procRoot) {
    switch (guard.acquire(kRunGuardName, role, waitMs)) {
    case os::GuardResult::Acquired:
        break;
    case os::GuardResult::ProgramRuns:
        return RunBlocker::Program;
    case os::GuardResult::ToolRuns:
        return RunBlocker::Tool;
    case os::GuardResult::NoFolder:
        return RunBlocker::NoLockFolder;
    case os::GuardResult::Failed:
        return RunBlocker::LockError;
    }
    if (os::processRunning("zarvane.exe", procRoot)) {
        guard.release();
        return RunBlocker::Game;
    }
    return RunBlocker::None;
}

int RunStartup(const std::function<void()>& windowStartup, const StartupOptions& options) {
    TBlockParQX root(true);
    LangTable = LoadLangTable(root);
    struct Release {
        ~Release() { LangTable = nullptr; }
    } release;

    // Held until the windows have closed, that is for the life of the program: a second copy
    // finds it taken.
    os::RunGuard guard;
    if (const RunBlocker blocker =
            TakeRunGuard(guard, os::GuardRole::Program, kProgramGuardWaitMs, options.procRoot);
        blocker != RunBlocker::None) {
        refuse(RunRefusalText(blocker, guard.path(), guard.error()));
        return 1;
    }
    const std::string exe = options.executablePath.empty() ? os::executablePath() : options.executablePath;
    const WStr ownFolder = FilePathQX(os::fromUtf8(exe.substr(0, exe.find('\0'))));
    if (exe.empty() || HoldsGame(os::toUtf8(ownFolder))) {
        // A copy in the game folder works there and only when started there.
        if (!os::fileExists("zarvane.exe")) {
            refuse(kRefusalFolder);
            return 1;
        }
        if (exe.empty()) return 1;
        GameDir = ownFolder;
    } else {
        const std::string chosen = ChooseGameFolderAtStart(options.gameFolder);
        if (chosen.empty()) return 1;
        GameDir = os::fromUtf8(chosen);
    }
    std::string next;
    do {
        if (!next.empty()) GameDir = os::fromUtf8(next);
        const std::string quests = GamePath(u"PQuest");
        os::createFolder(quests);
        os::setCurrentFolder(quests);
        // What a killed run left behind goes before anything is read or written.
        CleanUpLeftovers();
        windowStartup();
    } while (TakeGameFolderChange(next));
    return 0;
}
