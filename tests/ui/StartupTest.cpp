#include "app/Startup.h"
#include "app/LangText.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameDir.h"
#include "support/FakeDialogs.h"
#include "support/TempDir.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A private run-guard folder, a folder to start in, and the dialogs answered by the test.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        oldCwd = os::currentFolder();
        os::setCurrentFolder(game.path());
        game.write("zarvane.exe", "MZ");
    }
    void TearDown() override {
        os::setCurrentFolder(oldCwd);
        GameDir.clear();
    }
    int start(const std::string& exe) {
        StartupOptions options;
        options.executablePath = exe;
        options.procRoot = proc.path();
        return RunStartup([this] { windowsRan = true; }, options);
    }
    void expectRefusal(const char* text) {
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, QString(text));
        EXPECT_EQ(dialogs.messages[0].caption, QString("Tolvarin"));
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_FALSE(windowsRan);
    }

    TempDir runtime, game, proc;
    std::string oldCwd;
    FakeDialogs dialogs;
    bool windowsRan = false;
};

}  // namespace

TEST_F(Startup, EntersTheQuestFolderBelowTheProgramsOwnFolder) {
    os::createFolder(game.file("PQuest"));
    game.write("PQuest/keep.pkg", "x");
    std::string seenCwd;
    WStr seenLang;
    StartupOptions options;
    options.executablePath = game.file("tolvarin");
    options.procRoot = proc.path();
    EXPECT_EQ(RunStartup(
                  [&] {
                      seenCwd = os::currentFolder();
                      seenLang = LangText(u"FormMain.ButConnect");
                  },
                  options),
              0);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(seenCwd, game.file("PQuest"));
    EXPECT_EQ(seenLang, u"Подключить");
    EXPECT_EQ(GameDir, os::fromUtf8(game.path()));
    EXPECT_EQ(TempDir::read(game.file("PQuest/keep.pkg")), "x") << "an existing quest folder is untouched";
    EXPECT_EQ(LangTable, nullptr) << "the table is freed at the end";
}

TEST_F(Startup, GameFolderComesFromTheExecutableNotTheWorkingFolder) {
    TempDir elsewhere;
    std::string seenCwd;
    StartupOptions options;
    options.executablePath = elsewhere.file("tolvarin");
    options.procRoot = proc.path();
    RunStartup([&] { seenCwd = os::currentFolder(); }, options);
    EXPECT_EQ(GameDir, os::fromUtf8(elsewhere.path()));
    EXPECT_EQ(seenCwd, elsewhere.file("PQuest"));
}

TEST_F(Startup, RefusesASecondCopy) {
    os::RunGuard first;
    ASSERT_EQ(first.acquire(kRunGuardName, os::GuardRole::Program), os::GuardResult::Acquired);
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal("Finish game Zarvane and program Tolvarin: Tolvarin is running");
}

TEST_F(Startup, RefusesWhileTheGameRuns) {
    os::createFolder(proc.file("4242"));
    proc.write("4242/cmdline", std::string("C:\\Zarvane\\Zarvane.exe\0", 23));
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal("Finish game Zarvane and program Tolvarin: the game Zarvane is running");
}

TEST_F(Startup, RefusesOutsideTheGameFolder) {
    os::deleteFile(game.file("zarvane.exe"));
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal("The program should is in a folder of game Zarvane");
    EXPECT_FALSE(os::folderExists(game.file("PQuest")));
}

TEST_F(Startup, ARunLockThatCannotBeHadIsNamedAsSuch) {
    ASSERT_TRUE(os::createFolder(runtime.file("KV_Zarvane_Run.lock")));
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal(
        ("Cannot use the run lock " + runtime.file("KV_Zarvane_Run.lock") + ": is a folder").c_str());
}

TEST_F(Startup, WithoutAFolderOfTheUsersOwnTheProgramSaysSo) {
    TempDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    setenv("XDG_RUNTIME_DIR", shared.path().c_str(), 1);
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", shared.path().c_str(), 1);
    const int status = start(game.file("tolvarin"));
    home ? setenv("HOME", oldHome.c_str(), 1) : unsetenv("HOME");
    EXPECT_EQ(status, 1);
    expectRefusal(
        "No folder of your own for the run lock: set XDG_RUNTIME_DIR or HOME to a folder that only you "
        "can change");
    EXPECT_FALSE(os::fileExists(shared.file("KV_Zarvane_Run.lock")));
}
