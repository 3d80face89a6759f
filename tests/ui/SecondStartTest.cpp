// A second start in the game folder of a running program: the built program asks the running one
// to bring its window to the front and ends at once, with status 0 and no message. When nothing
// can be reached there, the refusal stays.
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "quest/GameGuard.h"
#include "support/FakeDialogs.h"
#include "support/Process.h"
#include "support/Settings.h"
#include "support/System.h"
#include "support/TempDir.h"
#include "ui/FormMain.h"
#include "ui/WindowStartup.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
            saved.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name))
                                                       : std::nullopt);
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
        testsys::setEnv("TMPDIR", temp.path());
        testsys::useSettingsFolder(settings.path());
        game.write("zarvane.exe", "MZ");
        oldCwd = os::currentFolder();
        os::setCurrentFolder(game.path());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? testsys::setEnv(name, *value) : testsys::unsetEnv(name);
        os::setCurrentFolder(oldCwd);
    }
    StartupOptions Options() const {
        StartupOptions options;
        options.executablePath = game.file("tolvarin");
        options.procRoot = proc.path();
        return options;
    }

    TempDir runtime, temp, settings, game, proc, home;
    std::string oldCwd;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    FakeDialogs dialogs;
};

}  // namespace

// The first copy runs the windows with its main window minimised; the built program started with
// the same game folder ends with 0, says nothing, and the first copy's window is back in front.
TEST_F(SecondStart, TheRunningWindowComesToTheFront) {
    int status = -2;
    bool minimisedBefore = false, minimisedAfter = true, active = false;
    EXPECT_EQ(RunStartup(
                  [&](const TGameFolder& folder) {
                      QTimer::singleShot(0, [&] {
                          TFormMain& form = *ProgramWindows().FormMain;
                          form.showMinimized();
                          minimisedBefore = form.isMinimized();
                          Process second;
                          ProcessOptions options;
                          options.env = {{"XDG_RUNTIME_DIR", runtime.path()},
                                         {"TMPDIR", temp.path()},
                                         {"HOME", home.path()},
                                         {"XDG_CONFIG_HOME", home.file(".config")},
                                         {"QT_QPA_PLATFORM", "offscreen"},
                                         {"TOLVARIN_GAME_DIR", std::nullopt}};
                          ASSERT_TRUE(second.start({TOLVARIN_PROGRAM, "--game", game.path()}, options));
                          // The first copy answers from its event loop while the second waits. A
                          // second that shows the refusal waits for an answer that never comes.
                          std::atomic<bool> done{false};
                          std::thread waiter([&] {
                              status = second.wait();
                              done = true;
                          });
                          for (int i = 0; !done && i < 600; ++i)
                              QTest::qWait(50);
                          if (!done) second.kill();
                          waiter.join();
                          minimisedAfter = form.isMinimized();
                          active = form.isActiveWindow() || QApplication::activeWindow() == &form;
                          form.close();
                      });
                      WindowStartup(folder);
                  },
                  Options()),
              0);
    EXPECT_TRUE(minimisedBefore);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(minimisedAfter);
    EXPECT_TRUE(active);
    EXPECT_TRUE(dialogs.messages.empty());
}

// The program runs, but not in this game folder (its socket is another folder's), or nothing
// listens at all: the refusal of a second copy stays, and the other program is not disturbed.
TEST_F(SecondStart, TheRefusalStaysWhenTheRunningCopyCannotBeReached) {
    TempDir other;
    other.write("zarvane.exe", "MZ");
    int raised = 0;
    for (const bool otherListens : {true, false}) {
        SCOPED_TRACE(otherListens ? "another folder's copy listens" : "nothing listens");
        dialogs.messages.clear();
        os::RunGuard first;
        ASSERT_EQ(first.acquire(kRunGuardName, os::GuardRole::Program), os::GuardResult::Acquired);
        std::optional<TInstanceServer> server;
        if (otherListens) {
            server.emplace(other.path(), [&raised] { ++raised; });
            ASSERT_TRUE(server->listening());
        }
        EXPECT_EQ(RunStartup([](const TGameFolder&) { ADD_FAILURE() << "the windows ran"; }, Options()), 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text.toStdString(),
                  "Finish game Zarvane and program Tolvarin: программа Tolvarin уже запущена");
    }
    EXPECT_EQ(raised, 0);
}
