#include "app/Startup.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "base/QX_Mem.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameSearch.h"
#include "quest/Leftovers.h"

namespace {

void refuse(const std::string& text) {
    CurrentDialogs().message(nullptr, QString::fromStdString(text), QStringLiteral("Tolvarin"),
                             MsgIcon::Error, MsgButtons::Ok);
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
        windowStartup(game);
        std::string next;
        if (!TakeGameFolderChange(next)) break;
        game = TGameFolder(next);
    }
    return 0;
}
