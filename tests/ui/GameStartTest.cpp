// Starting the game from the main window, through the whole start-up: the runner found and
// checked, the window closed, the run guard let go, and the runner started with its arguments,
// environment and folder. A fake "wine" first in PATH stands for the runner.
#include "app/GameLauncher.h"
#include "app/Startup.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameGuard.h"
#include "quest/Quest.h"
#include "support/FakeDialogs.h"
#include "support/Process.h"
#include "support/Settings.h"
#include "support/System.h"
#include "support/TempDir.h"
#include "ui/FormMain.h"
#include "ui/WindowStartup.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The game folder inside a Wine prefix of the test's own, a folder of programs to put first in
// PATH, a private run-guard folder, settings and user data; the start-up is run from the game
// folder as a copy that lives there.
class GameStart : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the runners are Linux's (Wine, Steam, Lutris, Bottles); on Windows the game "
                        "folder's own zarvane.exe starts the game";
#endif
        fs::create_directories(fs::path(prefix.path()) / "drive_c/Games/Zarvane");
        prefix.write("system.reg", "WINE REGISTRY Version 2\n");
        game = prefix.file("drive_c/Games/Zarvane");
        prefix.write("drive_c/Games/Zarvane/zarvane.exe", "MZ");
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR", "PATH"})
            saved.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                                       : std::nullopt);
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
        testsys::setEnv("XDG_DATA_HOME", data.path());
        testsys::setEnv("TMPDIR", temp.path());
        testsys::useSettingsFolder(settings.path());
        oldCwd = os::currentFolder();
        os::setCurrentFolder(game);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? testsys::setEnv(name, *value) : testsys::unsetEnv(name);
        if (!oldCwd.empty()) os::setCurrentFolder(oldCwd);
        DropPendingGameStart();
    }
    // A "wine" that writes its arguments, working folder and WINEPREFIX, one a line, to out.
    void PutFakeWine() {
        const std::string script =
            "#!/bin/sh\n{ for a in \"$@\"; do echo \"$a\"; done; pwd -P; echo \"$WINEPREFIX\"; } > '" + out +
            ".part' && mv '" + out + ".part' '" + out + "'\n";
        bin.write("wine", script);
        chmod(bin.file("wine").c_str(), 0755);
    }
    // Runs the start-up; once the window is shown, act runs in it, and the window is closed
    // (answering Yes) when act left it open.
    int Run(const std::function<void(TFormMain&)>& act) {
        StartupOptions options;
        options.executablePath = game + "/tolvarin";
        options.procRoot = proc.path();
        return RunStartup(
            [&](const TGameFolder& folder) {
                QTimer::singleShot(0, [&] {
                    TFormMain& form = *ProgramWindows().FormMain;
                    act(form);
                    if (form.isVisible()) {
                        dialogs.answers = {MsgResult::Yes};
                        form.close();
                    }
                });
                WindowStartup(folder);
            },
            options);
    }

    TempDir prefix, bin, runtime, data, temp, settings, proc, outDir;
    std::string game, oldCwd;
    const std::string out = outDir.file("runner.txt");
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    FakeDialogs dialogs;
};

}  // namespace

// Ctrl+G with the runner there: the window closes, the run guard is let go, and the runner gets the
// game's program, the game folder as its working folder and the prefix as WINEPREFIX.
TEST_F(GameStart, TheRunnerStartsTheGameOnceTheProgramHasClosed) {
    PutFakeWine();
    testsys::setEnv("PATH", bin.path() + ":/usr/bin:/bin");
    bool shortcut = false;
    EXPECT_EQ(Run([&](TFormMain& form) {
                  shortcut = form.MMFileStartGame->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_G);
                  form.MMFileStartGame->trigger();
                  EXPECT_FALSE(form.isVisible()) << "the window closes for the game";
                  EXPECT_TRUE(GameStartPending());
              }),
              0);
    EXPECT_TRUE(shortcut);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(ProgramWindows().FormMain, nullptr);
    EXPECT_FALSE(GameStartPending());
    const std::optional<std::string> got = WaitForFileBytes(out, 20000);
    ASSERT_TRUE(got.has_value()) << "the runner was not started";
    const std::string canonicalGame = fs::canonical(game).string();
    EXPECT_EQ(*got,
              game + "/zarvane.exe\n" + canonicalGame + "\n" + fs::canonical(prefix.path()).string() + "\n");
    os::RunGuard guard;
    EXPECT_EQ(guard.acquire(kRunGuardName, os::GuardRole::Program), os::GuardResult::Acquired)
        << "the run guard was let go for the game";
}

// The window stays, and nothing is started, when the runner is not in PATH (said, naming it) and
// when the user stays for an unsaved new quest.
TEST_F(GameStart, TheWindowStaysWhenTheGameCannotStart) {
    const QString noWine = QString::fromUtf8(
        "Игра не запущена: не найдена программа wine, которая её запускает (она ищется в папках PATH). "
        "Tolvarin остаётся открытым.");
    const QString unsaved = QString::fromUtf8("Несохранённые новые квесты будут потеряны. Выйти?");
    const struct {
        const char* name;
        bool wineInPath;
        std::function<void(TFormMain&)> prepare;
        QString message;
    } cases[] = {
        {"no runner", false, [](TFormMain&) {}, noWine},
        {"an unsaved new quest", true,
         [](TFormMain& form) {
             auto quest = std::make_unique<TQuest>(form.Game);
             quest->Name = u"Новый";
             form.Quests.push_back(std::move(quest));
             form.RefreshGrid();
         },
         unsaved},
    };
    PutFakeWine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        testsys::setEnv("PATH", (c.wineInPath ? bin.path() + ":" : std::string()) + "/usr/bin:/bin");
        bool stayed = false, pending = true;
        EXPECT_EQ(Run([&](TFormMain& form) {
                      c.prepare(form);
                      dialogs.answers = {MsgResult::No};
                      form.MMFileStartGame->trigger();
                      stayed = form.isVisible();
                      pending = GameStartPending();
                  }),
                  0);
        EXPECT_TRUE(stayed);
        EXPECT_FALSE(pending);
        ASSERT_GE(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text.toStdString(), c.message.toStdString());
        EXPECT_FALSE(fs::exists(out)) << "nothing was started";
    }
}
