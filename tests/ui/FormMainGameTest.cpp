// The main window's File menu entries for the game and the quest folder, and Help → About.
#include "MainWindowFixture.h"

#include "app/DesktopOpen.h"
#include "app/GameLauncher.h"
#include "app/ProgramArguments.h"
#include "support/Settings.h"
#include "support/System.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

// The main window with settings and a home folder of the test's own.
class MainGame : public MainWindowTest {
protected:
    MainGame() {
        testsys::useSettingsFolder(settings.path());
        const char* h = std::getenv("HOME");
        oldHome = h ? std::optional<std::string>(h) : std::nullopt;
        testsys::setEnv("HOME", home.path());
    }
    ~MainGame() override {
        oldHome ? testsys::setEnv("HOME", *oldHome) : testsys::unsetEnv("HOME");
        SetUrlOpener({});
        DropPendingGameStart();
    }
    std::string Text(size_t i) const { return dialogs.messages.at(i).text.toStdString(); }

    TempDir settings, programs;
    std::optional<std::string> oldHome;
};

}  // namespace

// Открыть папку квестов hands the quest folder to the desktop; a folder that is gone, or a desktop
// that cannot show it, is said.
TEST_F(MainGame, OpenQuestFolderHandsTheFolderToTheDesktop) {
    const struct {
        const char* name;
        bool folderThere;
        bool opens;
        std::string message;  // "" when none
    } cases[] = {
        {"opened", true, true, ""},
        {"no program for folders", true, false,
         "Папку квестов " + game.quests() +
             " не удалось открыть: не найдена программа, которая показывает папки."},
        {"the folder gone", false, true, "Папки квестов " + game.quests() + " нет или её нельзя прочитать."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        if (!c.folderThere) std::filesystem::remove_all(game.quests());
        std::vector<QUrl> opened;
        SetUrlOpener([&](const QUrl& url) {
            opened.push_back(url);
            return c.opens;
        });
        TFormMain& f = Open(true);
        QAction* command = Child<QAction>("MMFileOpenQuests");
        EXPECT_TRUE(f.MMFile->actions().contains(command));
        command->trigger();
        EXPECT_EQ(opened, c.folderThere
                              ? std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(game.quests()))}
                              : std::vector<QUrl>{});
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(Text(0), c.message);
            EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        }
    }
}

// Справка → О программе: the name and version as --version prints them, the licence the package
// declares, and where the manual is.
TEST_F(MainGame, AboutNamesVersionLicenceAndManual) {
    TFormMain& f = Open(true);
    EXPECT_EQ(f.MMHelp->title().remove('&').toStdString(), "Справка");
    EXPECT_EQ(f.menuBar()->actions().last(), f.MMHelp->menuAction()) << "Help is the last menu";
    Child<QAction>("MMHelpAbout")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption.toStdString(), "О программе");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(Text(0),
              ProgramVersion() +
                  "\n\nTolvarin подключает к игре Zarvane квесты, сделанные игроками."
                  "\n\nЛицензия: лицензия пока не выбрана; все права на программу принадлежат её авторам."
                  "\n\nРуководство: man tolvarin (окно) и man tolvarin-cli (командная строка).");
}

// A game folder that nothing known holds: the user is told and picks the program that starts the
// game, once; it is remembered for this folder, and a program that cannot run is said.
TEST_F(MainGame, TheUsersProgramIsAskedForOnceAndRemembered) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the game folder's own zarvane.exe starts the game; no program is asked for";
#endif
    const std::string runner = programs.write("start zarvane", "#!/bin/sh\n");
    const std::string notRunnable = programs.write("readme.txt", "text");
    chmod(runner.c_str(), 0755);
    const std::string ask =
        "Не удалось узнать, чем запускается игра в папке " + game.path() +
        ": она не лежит ни в префиксе Wine, ни в библиотеке Steam, ни в играх Lutris или Bottles. "
        "Выберите программу или сценарий, который запускает игру; Tolvarin запомнит выбор для этой папки.";

    // Cancelled: nothing remembered, the window stays.
    TFormMain* f = &Open(true);
    f->MMFileStartGame->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(Text(0), ask);
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(GameStartPending());

    // A file that cannot run: said, the window stays, and it is not kept.
    dialogs.messages.clear();
    dialogs.files = {{QString::fromStdString(notRunnable)}};
    f->MMFileStartGame->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(Text(1), "Игра не запущена: не найдена программа " + notRunnable +
                           ", которая её запускает (она ищется в папках PATH). Tolvarin остаётся открытым.");
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(GameStartPending());

    // A program: asked for again after the one that could not run; the window closes for it, and
    // the next time it is not asked for.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dialogs.messages.clear();
        dialogs.files = {{QString::fromStdString(runner)}};
        f = &Open(true);
        f->MMFileStartGame->trigger();
        EXPECT_EQ(dialogs.messages.size(), round == 0 ? 1u : 0u);
        EXPECT_FALSE(f->isVisible());
        EXPECT_TRUE(GameStartPending());
        DropPendingGameStart();
    }
    EXPECT_EQ(dialogs.files.size(), 1u) << "the remembered program is not asked for again";
}
