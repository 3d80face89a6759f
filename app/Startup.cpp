#include "app/Startup.h"

#include "app/Dialogs.h"
#include "app/GameLauncher.h"
#include "app/Global.h"
#include "app/LangText.h"
#include "app/SingleInstance.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/GameSearch.h"
#include "quest/Leftovers.h"

#include <filesystem>

namespace {

void refuse(const std::string& text) {
    CurrentDialogs().message(nullptr, QString::fromStdString(text), QStringLiteral("Tolvarin"),
                             MsgIcon::Error, MsgButtons::Ok);
}

// The game folder this start would work in, found without asking: the program's own folder when it
// holds the game, else the folder named on the command line or in the environment, else the one
// remembered. "" when only a question would tell.
std::string folderWithoutAsking(const std::string& exe, const GameFolderSources& sources) {
    const std::string own = os::toUtf8(FilePathQX(os::fromUtf8(exe)));
    if (!exe.empty() && HoldsGame(own)) return own;
    for (const std::string* given : {&sources.commandLine, &sources.environment}) {
        if (given->empty()) continue;
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::absolute(os::fsPath(*given), ec);
        return ec ? *given : os::fromFsPath(p);
    }
    return os::toUtf8(RegReadString(u"", kGameFolderSetting, u""));
}

}  // namespace

int RunStartup(const std::function<void(const TGameFolder& game)>& windowStartup,
               const StartupOptions& options) {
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
        // The program already runs in this game folder: its window comes to the front, and this
        // start ends without a word. When it cannot be reached, the refusal stays.
        if (blocker == RunBlocker::Program) {
            const std::string exe =
                options.executablePath.empty() ? os::executablePath() : options.executablePath;
            if (const std::string folder =
                    folderWithoutAsking(exe.substr(0, exe.find('\0')), options.gameFolder);
                !folder.empty() && RaiseRunningCopy(folder))
                return 0;
        }
        refuse(RunRefusalText(blocker, guard.path(), guard.error()));
        return 1;
    }
    const std::string exe = options.executablePath.empty() ? os::executablePath() : options.executablePath;
    const WStr ownFolder = FilePathQX(os::fromUtf8(exe.substr(0, exe.find('\0'))));
    TGameFolder game;
    if (exe.empty() || HoldsGame(os::toUtf8(ownFolder))) {
        // A copy in the game folder works there and only when started there.
        if (!os::fileExists("zarvane.exe")) {
            refuse(kRefusalFolder);
            return 1;
        }
        if (exe.empty()) return 1;
        game = TGameFolder::FromWide(ownFolder);
    } else {
        const std::string chosen = ChooseGameFolderAtStart(options.gameFolder);
        if (chosen.empty()) return 1;
        game = TGameFolder(chosen);
    }
    // The windows work in the quest folder and nowhere else: when it cannot be made or used, the
    // start is refused, and a change of folder goes back to the folder the windows had.
    TGameFolder previous;
    for (;;) {
        if (const std::string refusal = PrepareQuestFolder(game, true); !refusal.empty()) {
            refuse(refusal);
            if (previous.Empty() || previous == game) return 1;
            game = previous;
            continue;
        }
        previous = game;
        // What a killed run left behind goes before anything is read or written.
        CleanUpLeftovers(game);
        {
            // A second start in this folder brings the windows to the front.
            const TInstanceServer instance(game.Path());
            windowStartup(game);
        }
        std::string next;
        if (!TakeGameFolderChange(next)) break;
        game = TGameFolder(next);
    }
    // The game shares the run guard: it is let go before the game starts.
    guard.release();
    StartPendingGame();
    return 0;
}
