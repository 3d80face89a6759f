/*
 * Drives RunStartup with a callback in place of the windows and checks how the program decides
 * where it works. It also checks when it refuses to start and what it clears away first. The
 * fixture points the run-guard folder, settings, temporary folder and current folder at private
 * temporary folders. It writes zarvane.exe into the game folder, so that folder counts as the
 * game's. Each run returns 0 after the callback ran, or 1 after one refusal that FakeDialogs
 * records. The tests then read the messages, choices and picks from FakeDialogs and the setting
 * from the settings folder.
 */
#include "app/Startup.h"
#include "app/Global.h"
#include "app/LangText.h"
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/RunGuard.h"
#include "platform/WorkFiles.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"
#include "support/FakeDialogs.h"
#include "support/System.h"
#include "support/TempDir.h"
#include "support/Settings.h"
#include "support/ShownPath.h"
#include "ui/FormMain.h"
#include "ui/WindowStartup.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A private run-guard folder, a folder to start in, settings, and the dialogs answered by the test.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // The run guard's lock lives in this folder on non-Windows systems, so a test never meets
        // the lock of another run or of a real copy.
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
        testsys::useSettingsFolder(settings.path());
        // The start-up clean-up looks at the temporary folder: this test's own.
        const char* tmp = std::getenv(testsys::kTempVariable);
        // An unset variable is kept as an empty string, which TearDown takes as unset.
        oldTmp = tmp ? tmp : "";
        testsys::setEnv(testsys::kTempVariable, temp.path());
        oldCwd = os::currentFolder();
        os::setCurrentFolder(game.path());
        // Two bytes are enough: the game folder is recognised by the presence of zarvane.exe.
        game.write("zarvane.exe", "MZ");
    }
    void TearDown() override {
        if (oldTmp.empty())
            testsys::unsetEnv(testsys::kTempVariable);
        else
            testsys::setEnv(testsys::kTempVariable, oldTmp);
        os::setCurrentFolder(oldCwd);
    }
    // Runs start-up for a program at exe; the callback only records that the windows would have
    // opened, and the result is RunStartup's status.
    int start(const std::string& exe) {
        StartupOptions options;
        options.executablePath = exe;
        // The fake process root starts empty, so the check for a running game sees only processes
        // a test writes there.
        options.procRoot = proc.path();
        return RunStartup([this](const TGameFolder&) { windowsRan = true; }, options);
    }
    // The helper's ASSERT returns only from the helper; the expectations below it would not run
    // when the count differs from one.
    void expectRefusal(const char* text) {
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, QString(text));
        EXPECT_EQ(dialogs.messages[0].caption, QString("Tolvarin"));
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_FALSE(windowsRan);
    }

    TempDir runtime, game, proc, settings, temp;
    std::string oldCwd, oldTmp;
    FakeDialogs dialogs;
    bool windowsRan = false;
};

}  // namespace

TEST_F(Startup, WorksInTheQuestFolderBelowTheProgramsOwnFolder) {
    os::createFolder(game.file("PQuest"));
    game.write("PQuest/keep.pkg", "x");
    std::string seenQuests;
    WStr seenLang;
    bool changeable = true;
    StartupOptions options;
    // The program sits beside zarvane.exe, in the folder the test also starts in.
    options.executablePath = game.file("tolvarin");
    options.procRoot = proc.path();
    EXPECT_EQ(RunStartup(
                  [&](const TGameFolder& folder) {
                      seenQuests = folder.Quests();
                      // Read inside the callback, where the language table is loaded; after
                      // RunStartup it is freed, as the last check shows.
                      seenLang = LangText(u"FormMain.ButConnect");
                      changeable = GameFolderChangeable();
                  },
                  options),
              0);
    EXPECT_FALSE(changeable) << "a copy in the game folder keeps it";
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(seenQuests, game.file("PQuest"));
    EXPECT_EQ(seenLang, u"Подключить");
    EXPECT_EQ(TempDir::read(game.file("PQuest/keep.pkg")), "x") << "an existing quest folder is untouched";
    EXPECT_EQ(LangTable, nullptr) << "the table is freed at the end";
}

// What killed runs left goes before the windows open: the proven work folders of killed writers in
// the game, quest and temporary folders; not what a live writer holds, and not the user's files
// named as earlier versions named their work files.
TEST_F(Startup, LeftoversOfKilledRunsGoFirst) {
    os::createFolder(game.file("PQuest"));
    // Each call leaves a work folder with a half-written file, as a writer killed mid-save would;
    // a non-empty result is that folder's path.
    for (const std::string& folder : {game.path(), game.file("PQuest"), temp.path()})
        ASSERT_FALSE(testsys::leaveWorkFolder(folder, {{"Orion.pkg", "half"}}).empty());
    // Names in the style of older work files, but the user's own: they must survive the clean-up.
    for (const char* mine : {"Tolvarin.txt.Xy12Zq", "PQuest/Orion.pkg.saving", "PQuest/00000000.tmp"})
        game.write(mine, "mine");
    temp.write("tlvAbCdEf", "mine");
    // Two hours old, so the clean-up cannot be keeping the temp file only because it is recent.
    std::filesystem::last_write_time(temp.file("tlvAbCdEf"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    game.write("Tolvarin.txt", "list");
    game.write("PQuest/Orion.pkg", "package");
    os::WorkFolder live;
    // A work folder held open by a live writer during the run; it must stay.
    ASSERT_TRUE(live.create(game.file("PQuest")));

    std::vector<std::string> seen;
    StartupOptions options;
    options.executablePath = game.file("tolvarin");
    options.procRoot = proc.path();
    RunStartup(
        [&](const TGameFolder&) {
            for (const std::string& folder : {game.path(), game.file("PQuest"), temp.path()})
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    seen.push_back(e.path().filename().string());
        },
        options);
    std::sort(seen.begin(), seen.end());
    // Every name but the killed writers' work folders: the files in all three folders, the user's
    // look-alikes, and the live folder by its file name.
    std::vector<std::string> expected{"PQuest",       "Tolvarin.txt",     "zarvane.exe",  "Orion.pkg",
                                      "Tolvarin.txt.Xy12Zq", "Orion.pkg.saving", "00000000.tmp", "tlvAbCdEf",
                                      std::filesystem::path(live.path()).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(Startup, GameFolderComesFromTheExecutableNotTheWorkingFolder) {
    TempDir elsewhere;
    elsewhere.write("zarvane.exe", "MZ");
    std::string seenQuests;
    StartupOptions options;
    // The executable lies in another folder with its own zarvane.exe, while the current folder is
    // the fixture's game folder.
    options.executablePath = elsewhere.file("tolvarin");
    options.procRoot = proc.path();
    RunStartup([&](const TGameFolder& folder) { seenQuests = folder.Quests(); }, options);
    EXPECT_EQ(seenQuests, elsewhere.file("PQuest"));
}

TEST_F(Startup, RefusesASecondCopy) {
    os::RunGuard first;
    // Holding the guard with the Program role makes the start-up's own attempt find it taken.
    ASSERT_EQ(first.acquire(kRunGuardName, os::GuardRole::Program), os::GuardResult::Acquired);
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal("Finish game Zarvane and program Tolvarin: программа Tolvarin уже запущена");
}

TEST_F(Startup, RefusesWhileTheGameRuns) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows finds the game in the system's process list, which a test cannot fill with a made-up process";
#endif
    os::createFolder(proc.file("4242"));
    // The length is given because the command line holds a NUL: "C:\Zarvane\Zarvane.exe" is 22
    // characters plus the NUL makes 23, which the const char* constructor would cut at the NUL.
    proc.write("4242/cmdline", std::string("C:\\Zarvane\\Zarvane.exe\0", 23));
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal("Finish game Zarvane and program Tolvarin: запущена игра Zarvane");
}

TEST_F(Startup, RefusesOutsideTheGameFolder) {
    // The program lies in the game folder but was started elsewhere.
    TempDir elsewhere;
    // The program still lies in the game folder; only the current folder moves.
    os::setCurrentFolder(elsewhere.path());
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal("The program should is in a folder of game Zarvane");
    // The refusal comes before the quest folder would be made.
    EXPECT_FALSE(os::folderExists(game.file("PQuest")));
    EXPECT_TRUE(dialogs.choices.empty() && dialogs.folderStarts.empty()) << "nothing is offered";
}

namespace {

// A game folder below root, its path as the search gives it.
std::string makeGame(const std::string& root, const std::string& relative) {
    // Makes the folders and the two-byte zarvane.exe, and returns the canonical path so it matches
    // the path the search reports, with links resolved.
    const std::filesystem::path folder = os::fsPath(root + "/" + relative);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zarvane.exe") << "MZ";
    return os::fromFsPath(std::filesystem::canonical(folder));
}

}  // namespace

TEST_F(Startup, AProgramInstalledElsewhereWorksInTheGameFolderFoundInTheHome) {
    TempDir installed, home, outside;
    // A game inside a Wine prefix below the given home, where the search looks when the program
    // has no game folder of its own.
    const std::string wine = makeGame(home.path(), ".wine/drive_c/Program Files/Zarvane");
    os::setCurrentFolder(outside.path());
    StartupOptions options;
    options.executablePath = installed.file("tolvarin");
    options.procRoot = proc.path();
    options.gameFolder.home = home.path();
    // FakeDialogs answers the folder choice with its first item.
    dialogs.picks = {0};
    std::string seenQuests;
    bool changeable = false;
    EXPECT_EQ(RunStartup(
                  [&](const TGameFolder& folder) {
                      seenQuests = folder.Quests();
                      changeable = GameFolderChangeable();
                  },
                  options),
              0);
    ASSERT_EQ(dialogs.choices.size(), 1u);
    // Exactly one choice was offered, listing only the found folder in its shown form.
    EXPECT_EQ(dialogs.choices[0].items, QStringList{ShownPath(wine)});
    EXPECT_EQ(seenQuests, wine + "/PQuest");
    EXPECT_TRUE(changeable);
    EXPECT_FALSE(GameFolderChangeable()) << "only while the windows run";

    // A folder named on the command line without the game: refused, nothing runs.
    windowsRan = false;
    // A folder given on the command line is taken as it is: without zarvane.exe it is refused,
    // though the home still holds a game.
    options.gameFolder.commandLine = outside.path();
    EXPECT_EQ(RunStartup([this](const TGameFolder&) { windowsRan = true; }, options), 1);
    expectRefusal(("В папке " + ShownPath(outside.path()).toStdString() +
                   " нет игры Zarvane (файла zarvane.exe). Выберите папку, в которой лежит zarvane.exe.")
                      .c_str());
}

TEST_F(Startup, TheFileMenuRunsTheWindowsAgainInTheFolderChosen) {
    TempDir installed, home;
    const std::string first = makeGame(game.path(), "First");
    const std::string wine = makeGame(home.path(), ".wine/drive_c/Zarvane");
    StartupOptions options;
    options.executablePath = installed.file("tolvarin");
    options.procRoot = proc.path();
    // The start begins in the folder first, with the home set for the search that offers the
    // second folder.
    options.gameFolder = {first, "", home.path()};
    std::vector<std::string> runs;
    EXPECT_EQ(RunStartup(
                  [&](const TGameFolder& folder) {
                      runs.push_back(folder.Quests());
                      if (runs.size() == 1) {
                          dialogs.picks = {1};  // after the folder in use
                          // The change returns true, and RunStartup then calls the callback again
                          // in the new folder, so runs ends with two entries.
                          EXPECT_TRUE(ChangeGameFolder(nullptr, folder));
                      }
                  },
                  options),
              0);
    EXPECT_EQ(runs, (std::vector<std::string>{first + "/PQuest", wine + "/PQuest"}));
    // The chosen folder is stored in the setting for the next start.
    EXPECT_EQ(RegReadString(u"", kGameFolderSetting, u""), os::fromUtf8(wine));
}

// The menu command from the window: a change that unsaved new quests hold back keeps the folder;
// one taken runs the windows again in the new folder at the place and size the window had.
TEST_F(Startup, TheNewFoldersWindowKeepsTheOldOnesGeometry) {
    TempDir installed, home;
    const std::string first = makeGame(game.path(), "First");
    const std::string wine = makeGame(home.path(), ".wine/drive_c/Zarvane");
    StartupOptions options;
    options.executablePath = installed.file("tolvarin");
    options.procRoot = proc.path();
    options.gameFolder = {first, "", home.path()};
    // The place and size set on the first window, which the window in the new folder must take
    // over.
    const QRect placed(37, 41, 900, 555);
    std::vector<std::string> runs;
    std::vector<QRect> shown;
    WStr rememberedAfterNo;
    EXPECT_EQ(RunStartup(
                  [&](const TGameFolder& folder) {
                      runs.push_back(folder.Quests());
                      // Posted with a zero delay so it runs once WindowStartup's event loop has
                      // shown the main window.
                      QTimer::singleShot(0, [&] {
                          TFormMain* f = ProgramWindows().FormMain;
                          shown.push_back(f->geometry());
                          if (runs.size() > 1) {
                              // The second run only records its geometry and closes, which ends
                              // the windows and RunStartup.
                              f->close();
                              return;
                          }
                          f->setGeometry(placed);
                          // An unsaved new quest makes the change ask first; the first answer, No,
                          // keeps the folder, and the second, Yes, lets the change go on.
                          auto quest = std::make_unique<TQuest>(f->Game);
                          quest->Logic.StrAdd("logic");
                          f->Quests.push_back(std::move(quest));
                          // One folder pick and one answer for each of the two menu clicks.
                          dialogs.picks = {1, 1};
                          dialogs.answers = {MsgResult::No, MsgResult::Yes};
                          f->MMFileGameFolderClick();
                          EXPECT_TRUE(f->isVisible()) << "No keeps the window";
                          rememberedAfterNo = RegReadString(u"", kGameFolderSetting, u"");
                          f->MMFileGameFolderClick();
                      });
                      WindowStartup(folder);
                  },
                  options),
              0);
    EXPECT_EQ(runs, (std::vector<std::string>{first + "/PQuest", wine + "/PQuest"}));
    EXPECT_EQ(rememberedAfterNo, os::fromUtf8(first)) << "the folder held back is not remembered";
    ASSERT_EQ(shown.size(), 2u);
    // The first window is centred at its default size, so it differs from the rect set on it
    // later.
    EXPECT_NE(shown[0], placed) << "the first window is centred at its own size";
    EXPECT_EQ(shown[1], placed);
    EXPECT_EQ(RegReadString(u"", kGameFolderSetting, u""), os::fromUtf8(wine));
}

TEST_F(Startup, ARunLockThatCannotBeHadIsNamedAsSuch) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' run guard is a named event, with no lock file a test could block";
#endif
    // A folder in the lock file's place makes the lock unusable; the refusal names the path and
    // the cause, "is a folder".
    ASSERT_TRUE(os::createFolder(runtime.file("KV_Zarvane_Run.lock")));
    EXPECT_EQ(start(game.file("tolvarin")), 1);
    expectRefusal(
        ("Не удалось воспользоваться блокировкой запуска " + runtime.file("KV_Zarvane_Run.lock") + ": is a folder")
            .c_str());
}

TEST_F(Startup, WithoutAFolderOfTheUsersOwnTheProgramSaysSo) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' run guard is a named event and needs no folder of the user's own";
#endif
    TempDir shared;
    // 01777 makes the folder writable by everyone with the sticky bit, so it is not a folder of
    // the user's own; HOME points there too, so neither place qualifies.
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    testsys::setEnv("XDG_RUNTIME_DIR", shared.path());
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    testsys::setEnv("HOME", shared.path());
    const int status = start(game.file("tolvarin"));
    // HOME is restored before the assertions, so a failing ASSERT in expectRefusal cannot leave it
    // changed.
    home ? testsys::setEnv("HOME", oldHome) : testsys::unsetEnv("HOME");
    EXPECT_EQ(status, 1);
    expectRefusal(
        "Нет своей папки для блокировки запуска: укажите в XDG_RUNTIME_DIR или HOME папку, которую можете "
        "изменять только вы");
    // The refusal comes before any lock file is made in the shared folder.
    EXPECT_FALSE(os::fileExists(shared.file("KV_Zarvane_Run.lock")));
}

// A quest folder that cannot be made or entered (a link to an unplugged disk, a file in its place)
// is refused with its name and the cause: nothing is read or written, and the windows never work
// in the folder the program was started from, where a package lies.
TEST_F(Startup, AQuestFolderThatCannotBeEnteredIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "the cases are a link (Wine makes none) and a file in the folder's place, whose cause reads differently on Windows";
#endif
    TempDir installed, home, outside;
    // A package in the current folder; it must stay untouched, since the windows never fall back
    // to this folder.
    outside.write("MyDownloaded.pkg", "x");
    const std::string wine = makeGame(home.path(), "Zarvane");
    // The quest list in the game folder, compared after each case to show nothing rewrote it.
    const std::string list = "Next=10001\r\n10000=Orion.pkg\r\n";
    std::ofstream(wine + "/Tolvarin.txt", std::ios::binary) << list;
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* cause;
    } cases[] = {
        {"a link to a missing folder",
         [&](const std::string& path) {
             // The link's target does not exist, as with a disk that is not plugged in.
             std::filesystem::create_directory_symlink(outside.file("unplugged"), path);
         },
         "no such file or folder"},
        {"a file", [](const std::string& path) { std::ofstream(path) << "x"; },
         "a part of the path is not a folder"},
    };
    for (const auto& c : cases) {
        // The previous case's link or file goes first; remove_all on a link removes the link, not
        // its target.
        std::filesystem::remove_all(wine + "/PQuest");
        c.make(wine + "/PQuest");
        os::setCurrentFolder(outside.path());
        dialogs.messages.clear();
        windowsRan = false;
        StartupOptions options;
        options.executablePath = installed.file("tolvarin");
        options.procRoot = proc.path();
        options.gameFolder = {wine, "", home.path()};
        // Each case is refused with status 1, and its message names the quest folder and the
        // cause.
        EXPECT_EQ(RunStartup([this](const TGameFolder&) { windowsRan = true; }, options), 1) << c.name;
        expectRefusal(("Нельзя использовать папку квестов " + wine + "/PQuest: " + c.cause).c_str());
        EXPECT_EQ(TempDir::read(wine + "/Tolvarin.txt"), list) << c.name;
        EXPECT_EQ(TempDir::read(outside.file("MyDownloaded.pkg")), "x") << c.name;
    }
}

// The File menu's change to such a folder is refused before anything changes: the windows stay in
// the folder they have. When the folder fails only once the windows have closed, they open again
// in the folder they had.
TEST_F(Startup, AChangeToAFolderWhoseQuestFolderCannotBeEnteredChangesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "it unplugs the folder through a symbolic link, which Wine cannot make";
#endif
    TempDir installed, home, outside;
    const std::string first = makeGame(game.path(), "First");
    const std::string wine = makeGame(home.path(), ".wine/drive_c/Zarvane");
    // A link to a missing folder, so a change to this game folder is refused while the link is
    // there.
    std::filesystem::create_directory_symlink(outside.file("unplugged"), wine + "/PQuest");
    StartupOptions options;
    options.executablePath = installed.file("tolvarin");
    options.procRoot = proc.path();
    options.gameFolder = {first, "", home.path()};
    std::vector<std::string> runs;
    EXPECT_EQ(RunStartup(
                  [&](const TGameFolder& folder) {
                      runs.push_back(folder.Quests());
                      if (runs.size() == 1) {
                          dialogs.picks = {1};  // after the folder in use
                          // The first change is refused with a message, and the windows stay in
                          // first.
                          EXPECT_FALSE(ChangeGameFolder(nullptr, folder));
                          // Chosen while it could be used, unplugged before the windows reopen.
                          std::filesystem::remove(wine + "/PQuest");
                          dialogs.picks = {1};
                          EXPECT_TRUE(ChangeGameFolder(nullptr, folder));
                          std::filesystem::create_directory_symlink(outside.file("unplugged"),
                                                                    wine + "/PQuest");
                      }
                  },
                  options),
              0);
    const QString refusal =
        QString::fromStdString("Нельзя использовать папку квестов " + wine + "/PQuest: no such file or folder");
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, refusal);
    EXPECT_EQ(dialogs.messages[1].text, refusal);
    // Both runs used the first folder: the refused change and the failed reopen left it in place.
    EXPECT_EQ(runs, (std::vector<std::string>{first + "/PQuest", first + "/PQuest"}));
}
