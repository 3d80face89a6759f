// Delete moves the packages to the desktop trash, after a question that names the quests; a
// trash that cannot take them leaves every quest listed, connected as before, and says so.
#include "MainWindowFixture.h"

#include "platform/Path.h"
#include "support/FileSizeLimit.h"
#include "support/TrashProbe.h"

namespace {

using MainTrash = MainWindowTest;

// Lists every file in the folder; the tests compare the result with vectors in name order.
std::vector<std::string> namesIn(const std::string& folder) {
    return os::listFiles(folder, "*");
}

}  // namespace

// Seven saved quests with b connected, plus one unsaved quest from New, make eight rows. The
// question names the first five and counts the other 3.
TEST_F(MainTrash, DeleteNamesTheQuestsAndMovesThePackagesToTheTrash) {
    for (char c = 'a'; c <= 'g'; ++c)
        SaveQuest(game, std::u16string(1, c) + u".pkg", u"Квест " + std::u16string(1, c));
    game.write("Tolvarin.txt", "Next=10001\r\n10000=b.pkg\r\n");
    std::vector<std::pair<std::string, std::string>> packages;
    for (const std::string& name : namesIn(game.quests()))
        packages.emplace_back(name, TempDir::read(game.quests() + "/" + name));
    TFormMain& f = Open();
    f.ButtonNewClick();  // a new quest without a file is deleted along with them
    f.DGQuest->selectAll();
    dialogs.answers = {MsgResult::Yes};
    f.ButtonDelete->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Вы действительно хотите удалить квест?\n\n"
                                        "«Квест a» (a.pkg)\n«Квест b» (b.pkg)\n«Квест c» (c.pkg)\n"
                                        "«Квест d» (d.pkg)\n«Квест e» (e.pkg)\nи ещё 3\n\n"
                                        "Файлы квестов будут перемещены в корзину.");
    EXPECT_TRUE(f.Quests.empty());
    EXPECT_TRUE(namesIn(game.quests()).empty()) << "nothing is left in the quest folder";
    EXPECT_FALSE(os::folderExists(game.quests() + "/files"));
    ASSERT_EQ(packages.size(), 7u);
    // Every package must reach the trash with its bytes unchanged, whatever trash the system has.
    for (const auto& [name, bytes] : packages) EXPECT_TRUE(trash.Holds(name, bytes)) << name;
    // In a freedesktop trash each file sits in files/ under its own name, and its .trashinfo
    // record holds the original path.
    if (TrashProbe::Freedesktop()) {
        EXPECT_EQ(namesIn(Data("Trash/files")),
                  (std::vector<std::string>{"a.pkg", "b.pkg", "c.pkg", "d.pkg", "e.pkg", "f.pkg", "g.pkg"}));
        const std::string info = TempDir::read(Data("Trash/info/b.pkg.trashinfo"));
        EXPECT_NE(info.find("Path=" + game.quests() + "/b.pkg"), std::string::npos) << info;
    }
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n") << "disconnected first";
}

TEST_F(MainTrash, ATrashThatCannotTakeThemKeepsEverything) {
    if (!TrashProbe::Freedesktop())
        GTEST_SKIP() << "the Recycle Bin (under Wine the host's trash) cannot be broken from the test";
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=b.pkg\r\n");
    // The history holds b's number, so b can return under 10000 when the trash fails.
    game.write("Tolvarin.hst", "10000=b.pkg\r\n");
    const std::string a = TempDir::read(game.quests() + "/a.pkg"),
                      b = TempDir::read(game.quests() + "/b.pkg");
    os::createPrivateFolders(Data());
    home.write("data/Trash", "a file where the trash should be");  // no trash can be made
    TFormMain& f = Open();
    Select(0, 1);
    f.ButtonDelete->click();
    // The two messages are the delete question and the error, which names both files with their
    // causes.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              "Не удалось переместить в корзину: a.pkg (a part of the path is not a folder), "
              "b.pkg (a part of the path is not a folder). Эти квесты остались в списке.");
    EXPECT_EQ(dialogs.messages[1].icon, MsgIcon::Error);
    ASSERT_EQ(f.Quests.size(), 2u);
    EXPECT_EQ(Cell(1, 2), "b.pkg");
    EXPECT_EQ(Cell(1, 3), "Да") << "connected again";
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=b.pkg\r\n") << "under its old number";
    EXPECT_EQ(TempDir::read(game.quests() + "/a.pkg"), a);
    EXPECT_EQ(TempDir::read(game.quests() + "/b.pkg"), b);
    EXPECT_EQ(namesIn(game.quests()), (std::vector<std::string>{"a.pkg", "b.pkg"})) << "no files/ or info/";
    f.DGQuest->selectAll();
    // Afterwards both packages can still be connected: a takes the next number, 10001.
    f.ButtonConnectClick();  // the packages are open again and usable
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=b.pkg\r\n10001=a.pkg\r\n");
}

TEST_F(MainTrash, AWriteThatFailsHalfWayLosesNoPackage) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "this system has no limit of a process's file sizes";
    SaveQuest(game, u"a.pkg", u"A");
    const std::string a = TempDir::read(game.quests() + "/a.pkg");
    TFormMain& f = Open();
    Select(0, 0);
    {
        // The limit lasts only for this block; the delete runs with no file able to grow past 8
        // bytes.
        FileSizeLimit limit(8);  // no file may grow past 8 bytes: the trash's record cannot be written
        f.ButtonDelete->click();
    }
    // The package is in the quest folder and listed, or in the trash and not listed: never lost.
    const bool inTrash = trash.Holds("a.pkg", a);
    const bool inFolder = TempDir::read(game.quests() + "/a.pkg") == a;
    // Exactly one place holds the package, and the quest stays listed exactly when it is still in
    // the quest folder.
    EXPECT_NE(inTrash, inFolder);
    EXPECT_EQ(f.Quests.size(), inFolder ? 1u : 0u);
    if (inFolder) {
        EXPECT_EQ(dialogs.messages.back().icon, MsgIcon::Error) << "and then it says so";
    }
}

// files/a.pkg and the record a.pkg-0001 are both taken, so the new file becomes a.pkg-0002 and
// neither earlier entry is touched.
TEST_F(MainTrash, ANameTakenInTheTrashGetsANumberAndNothingThereIsReplaced) {
    if (!TrashProbe::Freedesktop())
        GTEST_SKIP() << "the Recycle Bin names what it holds itself; a name taken there is the shell's affair";
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b b.pkg", u"B");
    const std::string a = TempDir::read(game.quests() + "/a.pkg");
    os::createPrivateFolders(Data("Trash/files"));
    os::createPrivateFolders(Data("Trash/info"));
    home.write("data/Trash/files/a.pkg", "deleted earlier");
    home.write("data/Trash/info/a.pkg-0001.trashinfo", "a record without its file");
    TFormMain& f = Open();
    f.DGQuest->selectAll();
    dialogs.answers = {MsgResult::Yes};
    f.ButtonDelete->click();
    EXPECT_TRUE(f.Quests.empty());
    EXPECT_EQ(TempDir::read(Data("Trash/files/a.pkg")), "deleted earlier");
    EXPECT_EQ(TempDir::read(Data("Trash/info/a.pkg-0001.trashinfo")), "a record without its file");
    EXPECT_EQ(TempDir::read(Data("Trash/files/a.pkg-0002")), a);
    const std::string info = TempDir::read(Data("Trash/info/a.pkg-0002.trashinfo"));
    // rfind with position 0 checks that the record begins with this header, path and date key.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + game.quests() + "/a.pkg\nDeletionDate=", 0), 0u) << info;
    EXPECT_NE(TempDir::read(Data("Trash/info/b b.pkg.trashinfo")).find("/b%20b.pkg\n"), std::string::npos)
        << "the path percent-encoded";
}
