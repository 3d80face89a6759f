// A game folder, home and temporary folder full of the user's files named like every work file and
// leftover pattern the program ever used, and links in the folders a command writes into: a whole
// session of the window and the tool (start, connect, disconnect, save, install, delete, restore,
// extract, create) leaves every one of them as it was, byte for byte.
#include "MainWindowFixture.h"

#include "app/Startup.h"
#include "quest/ConnectionBackup.h"
#include "quest/QuestInstall.h"
#include "support/Process.h"
#include "support/System.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

class HostileHome : public MainWindowTest {
protected:
    void SetUp() override {
        testsys::setEnv("XDG_RUNTIME_DIR", runtime.path());
        const char* tmp = std::getenv(testsys::kTempVariable);
        oldTmp = tmp ? tmp : "";
        testsys::setEnv(testsys::kTempVariable, temp.path());
    }
    void TearDown() override {
        if (oldTmp.empty())
            testsys::unsetEnv(testsys::kTempVariable);
        else
            testsys::setEnv(testsys::kTempVariable, oldTmp);
    }

    // A user's file, made three hours old so that no age limit spares it.
    void Plant(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
        fs::last_write_time(path, old);
        files[path] = bytes;
    }
    void Link(const std::string& path, const std::string& target) {
        fs::create_directories(fs::path(path).parent_path());
        if (!testsys::symlinkTo(target, path)) {
#ifdef _WIN32
            linksLeftOut = true;  // Windows makes links only with a privilege, Wine none at all
            return;
#else
            FAIL() << "no link made at " << path;
#endif
        }
        links[path] = target;
    }
    int Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TOLVARIN_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessOptions options;
        options.env["XDG_RUNTIME_DIR"] = runtime.path();
        return RunProcess(argv, options);
    }
    void ExpectAllThere() {
        for (const auto& [path, bytes] : files) {
            EXPECT_FALSE(fs::is_symlink(path)) << path;
            EXPECT_EQ(TempDir::read(path), bytes) << path;
        }
        for (const auto& [path, target] : links) {
            ASSERT_TRUE(fs::is_symlink(path)) << path << " is no longer a link";
            EXPECT_EQ(fs::read_symlink(path), target) << path;
        }
    }

    TempDir runtime, temp, proc, elsewhere, work;
    std::string oldTmp;
    std::map<std::string, std::string> files, links;
    bool linksLeftOut = false;
};

TEST_F(HostileHome, EveryLookAlikeAndEveryLinkSurvivesAWholeSession) {
    SaveQuest(game, u"Orion.pkg", u"Орион");
    SaveQuest(game, u"Scout.pkg", u"Разведчик");
    game.write("zarvane.exe", "MZ");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=Orion.pkg\r\n");
    game.write("Tolvarin.hst", "10000=Orion.pkg\r\n");
    const std::string download = work.file("downloads/New.pkg");
    fs::create_directories(work.file("downloads"));
    {
        TQuest q(game);
        q.PackagePath = os::fromUtf8(download);
        q.Name = u"Новый";
        Fill(q.Logic, "logic");
        const std::optional<QuestSaveFailure> failure = q.SaveToPack();
        ASSERT_FALSE(failure) << failure->Cause;
    }

    // The game folder, the quest folder, the temporary folder, the user's data folder.
    Plant(game.game("Tolvarin.txt.backup"), game.read("Tolvarin.txt"));
    Plant(game.game("TOLVARIN.HST.before"), game.read("Tolvarin.hst"));
    Plant(game.game("Tolvarin.txt.ABCDEF"), "the user's copy");
    Plant(game.game(".tolvarin-notes/notes.txt"), "notes");
    Plant(game.game(".tolvarin-Ab12cd/inside.txt"), "a folder of the work-name pattern, without proof");
    Plant(game.game(".tolvarin-Zz99zz"), "a file of the work-name pattern");
    Plant(game.quests() + "/00000000.tmp", "the user's text");
    Plant(game.quests() + "/Orion.pkg.saving", "the user's copy of a package");
    Plant(game.quests() + "/.tolvarin-backup/deep/notes.txt", "precious");
    Plant(temp.file("tlvreport"), "a report");
    Plant(temp.file("tlvABCDEF"), "a temporary file of someone else");
    Plant(temp.file("tlvquest-photos/1.jpg"), "a photo");
    Plant(temp.file(".tolvarin-Qq11qq/x"), "another program's");
    Plant(ConnectionBackupFolder(game) + "/.tolvarin-notes/n.txt", "in the copies' folder");
    Plant(ConnectionBackupFolder(game) + "/Tolvarin.txt.ABCDEF", "in the copies' folder");
    Plant(Data("Trash/files/keep.txt"), "the user's trash");
    // What the tool writes into: the extract target, the created package's neighbours.
    Plant(work.file("out/.tolvarin-backup/deep/notes.txt"), "precious");
    Plant(work.file("out/.tolvarin-AAAAAA/x"), "the user's");
    Plant(work.file("home/.tolvarin-config/settings"), "mine");
    Plant(work.file("src/a.txt"), "a");
    Plant(elsewhere.file("important.txt"), "important");
    Plant(elsewhere.file("sshlike/authorized_keys"), "key");
    Link(work.file("out/important.txt"), elsewhere.file("important.txt"));
    Link(work.file("out/data"), elsewhere.file("sshlike"));
    Link(game.quests() + "/Orion.pkg.link", game.quests() + "/Orion.pkg");

    StartupOptions options;
    options.executablePath = game.game("tolvarin");
    options.procRoot = proc.path();
    bool ran = false;
    const std::string start = os::currentFolder();
    os::setCurrentFolder(game.path());  // a copy in the game folder is started there
    ASSERT_EQ(RunStartup(
                  [&](const TGameFolder&) {
                      ran = true;
                      TFormMain& f = Open();
                      ASSERT_EQ(f.Quests.size(), 2u);
                      Select(1, 1);
                      f.ButtonConnectClick();  // Scout
                      Select(0, 1);
                      f.ButtonDisconnectClick();
                      // Save: the editor's way, the quest record's own save.
                      TQuest& orion = *f.Quests[0];
                      orion.Name = u"Орион II";
                      const std::optional<QuestSaveFailure> failure = orion.SaveToPack();
                      ASSERT_FALSE(failure) << failure->Cause;
                      // Install from elsewhere.
                      const TInstallCheck checked = CheckInstall(game, download, f.Quests);
                      ASSERT_EQ(checked.Refusal, InstallRefusal::None);
                      InstallPackage(game, checked, [](const std::string&) { return false; });
                      // Delete Scout (to the trash), after the question.
                      f.LoadQuestList();
                      f.RefreshGrid();
                      Select(2, 2);
                      dialogs.answers = {MsgResult::Yes};
                      f.ButtonDelete->click();
                      // Restore the oldest copy of the list.
                      const std::vector<TConnectionBackup> copies = ListConnectionBackups(game);
                      ASSERT_FALSE(copies.empty());
                      RestoreConnectionBackup(game, copies.back());
                      form.reset();
                  },
                  options),
              0)
        << (dialogs.messages.empty() ? "" : dialogs.messages[0].text.toStdString());
    os::setCurrentFolder(start);
    ASSERT_TRUE(ran);

    // The tool: extract and unpack into a folder full of links, create beside the user's folder,
    // connect and disconnect.
    EXPECT_EQ(Cli({"pkg", "create", work.file("evil.pkg"), work.file("src")}), 0);
    Plant(work.file("src/important.txt"), "from the package");
    Plant(work.file("src/data/authorized_keys"), "from the package");
    EXPECT_EQ(Cli({"pkg", "create", work.file("evil.pkg"), work.file("src")}), 0);
    EXPECT_EQ(Cli({"pkg", "extract", work.file("evil.pkg"), work.file("out")}), 0);
    EXPECT_EQ(Cli({"pkg", "create", work.file("home/out.pkg"), work.file("src")}), 0);
    EXPECT_EQ(Cli({"connect", game.path(), "Orion.pkg"}), 0);
    EXPECT_EQ(Cli({"disconnect", game.path(), "Orion.pkg"}), 0);
    // Extraction replaced the links with what the package holds, and left their targets alone.
    links.erase(work.file("out/important.txt"));
    links.erase(work.file("out/data"));
    EXPECT_EQ(TempDir::read(work.file("out/important.txt")), "from the package");
    EXPECT_EQ(TempDir::read(work.file("out/data/authorized_keys")), "from the package");

    ExpectAllThere();
    if (linksLeftOut)
        GTEST_SKIP() << "every look-alike file stayed, but the links were left out: this system makes "
                        "no symbolic links here";
}

}  // namespace
