#include "app/Startup.h"

#include "app/Dialogs.h"
#include "app/LangText.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameDir.h"

namespace {

void refuse(const char* text) {
    CurrentDialogs().message(nullptr, QString::fromLatin1(text), QStringLiteral("Tolvarin"), MsgIcon::Error,
                             MsgButtons::Ok);
}

}  // namespace

int RunStartup(const std::function<void()>& windowStartup, const StartupOptions& options) {
    TBlockParQX root(true);
    LangTable = LoadLangTable(root);
    struct Release {
        ~Release() { LangTable = nullptr; }
    } release;

    // Held until the windows have closed, that is for the life of the program: a second copy
    // finds it taken.
    os::RunGuard guard;
    if (!guard.acquire(kRunGuardName) || os::processRunning("zarvane.exe", options.procRoot)) {
        refuse(kRefusalRunning);
        return 1;
    }
    if (!os::fileExists("zarvane.exe")) {
        refuse(kRefusalFolder);
        return 1;
    }
    const std::string exe = options.executablePath.empty() ? os::executablePath() : options.executablePath;
    if (exe.empty()) return 1;
    GameDir = FilePathQX(os::fromUtf8(exe.substr(0, exe.find('\0'))));
    const std::string quests = GamePath(u"PQuest");
    os::createFolder(quests);
    os::setCurrentFolder(quests);

    windowStartup();
    return 0;
}
