// Which game folder a program started outside it works in: given, remembered, found or chosen.
#include "app/GameFolderChoice.h"

#include "app/Global.h"
#include "app/Startup.h"
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "support/FakeDialogs.h"
#include "support/TempDir.h"
#include "support/Settings.h"
#include "support/ShownPath.h"

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A game folder below root: its path (canonical, as the search gives it).
std::string game(const std::string& root, const std::string& relative,
                 const std::string& program = "zarvane.exe") {
    // The folder goes through the fsPath conversion so that names outside ASCII reach the file
    // system intact; the program file gets a couple of bytes so that it exists with content.
    const fs::path folder = os::fsPath(root + "/" + relative);
    fs::create_directories(folder);
    // The program name defaults to zarvane.exe. Callers pass other spellings, such as ZARVANE.EXE,
    // and the tests expect those folders to be accepted as well.
    std::ofstream(folder / program) << "MZ";
    // The returned path is canonical so that it compares equal to what the search reports, even
    // when the temporary folder's path holds links.
    return os::fromFsPath(fs::canonical(folder));
}

// Settings, home and dialogs of the test's own; the current folder kept.
class GameFolderChoice : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings store points at the test's own folder, so the remembered game folder starts
        // empty and no real setting is touched.
        testsys::useSettingsFolder(settings.path());
        // Saved because a case changes the current folder to resolve a relative command-line
        // folder; TearDown puts it back.
        cwd = os::currentFolder();
    }
    void TearDown() override {
        std::string next;
        // Drains every change queued from the menu so that one test's request cannot reach the
        // next. The loop ends when TakeGameFolderChange returns false.
        while (TakeGameFolderChange(next)) {
        }
        os::setCurrentFolder(cwd);
    }
    std::string start(const std::string& commandLine = "", const std::string& environment = "") {
        // Home is the test's own temporary folder, so the search finds only folders that game()
        // made below it.
        return ChooseGameFolderAtStart({commandLine, environment, home.path()});
    }
    // Reads the remembered folder straight from the settings; "" means nothing has been
    // remembered.
    std::string remembered() const { return os::toUtf8(RegReadString(u"", kGameFolderSetting, u"")); }
    // Each folder refused in turn, named in Russian with what to pick.
    void expectRefusals(const std::vector<std::string>& folders) const {
        // Exactly one refusal per folder, in order, and no other message.
        ASSERT_EQ(dialogs.messages.size(), folders.size());
        for (size_t i = 0; i < folders.size(); ++i) {
            const auto& m = dialogs.messages[i];
            EXPECT_EQ(m.text, QString("В папке %1 нет игры Zarvane (файла zarvane.exe). Выберите папку, в "
                                      "которой лежит zarvane.exe.")
                                  .arg(ShownPath(folders[i])));
            EXPECT_EQ(m.caption, QString("Tolvarin"));
            EXPECT_EQ(m.icon, MsgIcon::Error);
        }
    }

    TempDir settings, home, outside;
    FakeDialogs dialogs;
    std::string cwd;
};

}  // namespace

TEST_F(GameFolderChoice, AFolderGivenIsTakenForThisRunOnlyAndRefusedWithoutTheGame) {
    const std::string a = game(outside.path(), "A");
    const std::string b = game(outside.path(), "B", "ZARVANE.EXE");
    fs::create_directories(outside.file("empty"));
    game(home.path(), ".wine/drive_c/Zarvane");  // found, but never offered here
    os::setCurrentFolder(outside.path());
    struct Case {
        std::string commandLine, environment, result;
        std::string refused;  // the folder named in the refusal; "" for none
    } cases[] = {
        {a, b, a, ""},
        {"", b, b, ""},
        {"B/", "", b, ""},  // relative to the current folder; the separator dropped
        {outside.file("empty"), b, "", outside.file("empty")},
        {"", outside.file("missing"), "", outside.file("missing")},
    };
    // A command-line folder wins over the environment one. A given folder that is refused is not
    // replaced by the other or by a search; the start returns "".
    for (const Case& c : cases) {
        dialogs.messages.clear();
        EXPECT_EQ(start(c.commandLine, c.environment), c.result) << c.commandLine << " | " << c.environment;
        expectRefusals(c.refused.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refused});
        // Changing the folder later is possible only after a start that ended with a folder.
        EXPECT_EQ(GameFolderChangeable(), c.refused.empty());
    }
    // Given folders open neither the choice nor the folder dialog and are never remembered,
    // although a folder below home exists.
    EXPECT_TRUE(dialogs.choices.empty());
    EXPECT_TRUE(dialogs.folderStarts.empty());
    EXPECT_EQ(remembered(), "");
}

TEST_F(GameFolderChoice, OffersTheFoldersFoundAndRemembersTheChoiceForTheNextStart) {
    const std::string wine = game(home.path(), ".wine/drive_c/Program Files/Korvantic/Zarvane");
    const std::string bottle = game(home.path(), ".local/share/bottles/bottles/G/drive_c/Zarvane");
    // Answers the offer with its second item, the bottles folder.
    dialogs.picks = {1};
    EXPECT_EQ(start(), bottle);
    ASSERT_EQ(dialogs.choices.size(), 1u);
    EXPECT_EQ(dialogs.choices[0].items,
              (QStringList{ShownPath(wine), ShownPath(bottle)}));
    EXPECT_EQ(dialogs.choices[0].selected, 0);
    // The offer carries a text for picking some other folder through the folder dialog.
    EXPECT_FALSE(dialogs.choices[0].otherText.isEmpty());
    EXPECT_EQ(remembered(), bottle);

    // next records the dialogs of the second start, which uses the remembered bottles folder
    // without asking.
    FakeDialogs next;  // nothing is asked on the next start
    EXPECT_EQ(start(), bottle);
    EXPECT_TRUE(next.choices.empty());
    EXPECT_TRUE(next.folderStarts.empty());

    // Asked again from the menu, the folder in use is marked in its place and chosen at first.
    EXPECT_FALSE(ChangeGameFolder(nullptr, TGameFolder(bottle)));
    ASSERT_EQ(next.choices.size(), 1u);
    EXPECT_EQ(next.choices[0].items,
              (QStringList{ShownPath(wine), ShownPath(bottle) + " (текущая папка)"}));
    EXPECT_EQ(next.choices[0].selected, 1);
}

TEST_F(GameFolderChoice, ARememberedFolderThatLostTheGameIsPassedOver) {
    const std::string gone = game(outside.path(), "Old");
    // A remembered folder is planted and then loses its program, so the start has to fall back to
    // the search and the offer.
    RegWriteString(u"", kGameFolderSetting, os::fromUtf8(gone));
    fs::remove(gone + "/zarvane.exe");
    const std::string wine = game(home.path(), ".wine/drive_c/Zarvane");
    dialogs.picks = {0};
    EXPECT_EQ(start(), wine);
    EXPECT_EQ(dialogs.choices.size(), 1u);
    // The stale setting is replaced by the new choice.
    EXPECT_EQ(remembered(), wine);
}

TEST_F(GameFolderChoice, AnyOtherFolderThroughTheFolderDialogAndOneWithoutTheGameIsRefused) {
    game(home.path(), ".wine/drive_c/Zarvane");
    fs::create_directories(outside.file("NoGame"));
    const std::string other = game(outside.path(), "Other", "Zarvane.EXE");
    // Both offers are answered with "other"; the folder dialog returns NoGame first, then Other.
    dialogs.picks = {kChoiceOther, kChoiceOther};
    dialogs.folders = {QString::fromStdString(outside.file("NoGame")), QString::fromStdString(other)};
    EXPECT_EQ(start(), other);
    expectRefusals({outside.file("NoGame")});
    // After NoGame is refused, the offer is shown again rather than the folder dialog alone.
    EXPECT_EQ(dialogs.choices.size(), 2u) << "refused, the offer comes again";
    // Both folder dialogs open at the home folder.
    EXPECT_EQ(dialogs.folderStarts, (std::vector<QString>(2, ShownPath(home.path()))));
    EXPECT_EQ(remembered(), other);
}

TEST_F(GameFolderChoice, CancellingEndsTheStartAndSaysWhy) {
    const QString closing = "Папка игры Zarvane не выбрана, Tolvarin закрывается. При следующем запуске выберите "
                            "папку, в которой лежит zarvane.exe, или укажите её в командной строке.";
    // Nothing found: the folder dialog comes at once, its caption naming what to pick.
    EXPECT_EQ(start(), "");
    EXPECT_TRUE(dialogs.choices.empty());
    EXPECT_EQ(dialogs.folderStarts.size(), 1u);
    EXPECT_EQ(dialogs.folderCaptions, std::vector<QString>{"Выберите папку игры Zarvane (в ней лежит zarvane.exe)"});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, closing);
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Information);
    // Found: cancelling the folder dialog goes back to the offer, cancelling that ends.
    dialogs.messages.clear();
    game(home.path(), "Games/zarvane/drive_c/Zarvane");
    // "Other" opens the folder dialog, which returns nothing and brings the offer back; -1 then
    // cancels the offer, which ends the start.
    dialogs.picks = {kChoiceOther, -1};
    EXPECT_EQ(start(), "");
    EXPECT_EQ(dialogs.choices.size(), 2u);
    EXPECT_EQ(dialogs.folderStarts.size(), 2u);
    ASSERT_EQ(dialogs.messages.size(), 1u) << "said once, when the start ends";
    EXPECT_EQ(dialogs.messages[0].text, closing);
    EXPECT_FALSE(GameFolderChangeable());
    EXPECT_EQ(remembered(), "");
}

TEST_F(GameFolderChoice, TheMenuCommandNamesTheNextFolderAndKeepsTheCurrentFolder) {
    const std::string a = game(outside.path(), "A");
    const std::string wine = game(home.path(), ".wine/drive_c/Zarvane");
    // Before a start has settled on a folder, the menu command does nothing and asks nothing.
    EXPECT_FALSE(ChangeGameFolder(nullptr, TGameFolder(a))) << "not before a start outside the game folder";
    EXPECT_TRUE(dialogs.choices.empty());
    // A folder given on the command line enables the later menu changes.
    ASSERT_EQ(start(a), a);
    const TGameFolder inUse(a);
    // The current folder is moved here so the test can show later that ChangeGameFolder leaves it
    // where it is.
    os::setCurrentFolder(outside.path());

    // The folder in use, chosen again: nothing to change.
    dialogs.picks = {kChoiceOther};
    dialogs.folders = {QString::fromStdString(a)};
    // Picking the folder in use again through the folder dialog counts as no change.
    EXPECT_FALSE(ChangeGameFolder(nullptr, inUse));
    EXPECT_EQ(dialogs.folderStarts, std::vector<QString>{ShownPath(a)})
        << "the dialog opens at the folder in use";

    // The folder in use is not below home: it is listed first all the same, marked and chosen.
    dialogs.picks = {0};
    // Picking the marked current folder from the list also changes nothing.
    EXPECT_FALSE(ChangeGameFolder(nullptr, inUse));
    EXPECT_EQ(dialogs.choices.back().items,
              (QStringList{ShownPath(a) + " (текущая папка)", ShownPath(wine)}));
    EXPECT_EQ(dialogs.choices.back().selected, 0);

    dialogs.picks = {1};
    // Picking the wine folder is a change: it is remembered at once and queued for
    // TakeGameFolderChange.
    EXPECT_TRUE(ChangeGameFolder(nullptr, inUse));
    EXPECT_EQ(remembered(), wine);
    EXPECT_EQ(os::currentFolder(), outside.path());
    std::string next;
    // The queued folder can be taken only once. GameFolderChangeable stays true until a take finds
    // nothing queued, which ends the run.
    ASSERT_TRUE(TakeGameFolderChange(next));
    EXPECT_EQ(next, wine);
    EXPECT_TRUE(GameFolderChangeable());
    EXPECT_FALSE(TakeGameFolderChange(next));
    EXPECT_FALSE(GameFolderChangeable()) << "the run is over";
}
