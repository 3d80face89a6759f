// Installing packages by dropping them on the main window or through its command: checked with
// the quest loader, copied whole, never over a listed quest, asked before replacing, reported.
#include "MainWindowFixture.h"

#include "../quest/HostileQuest.h"
#ifdef TOLVARIN_TEST_ARCHIVES
#include "../quest/ArchiveFixture.h"
#endif
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/Connection.h"
#include "quest/QuestArchive.h"
#include "support/FileSizeLimit.h"

#include <QAction>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <random>

namespace {

// Fixture that makes packages in a downloads folder outside the game and gives them to the window
// the way a drop or the install command would.
class MainInstall : public MainWindowTest {
protected:
    // A quest package made in the quest folder and moved to the downloads folder.
    std::string Download(const WStr& made, const std::string& as, const WStr& name, size_t logicBytes = 8) {
        // The package is saved through the quest itself, so it is a real package and not a file
        // written by hand.
        TQuest q(game);
        q.PackagePath = made;
        q.Name = name;
        std::string logic(logicBytes, '\0');
        // The seed is the requested size, so the same size always gives the same bytes.
        std::mt19937 random(static_cast<unsigned>(logicBytes));
        for (char& c : logic)
            c = static_cast<char>(random());  // does not pack: the package is as large as asked
        Fill(q.Logic, logic);
        q.SaveToPack();
        // The quest's package is dropped before the file is moved out of the quest folder.
        q.Package.reset();
        const std::string to = downloads.file(as);
        // The package leaves the quest folder, so Open does not list it; a failed rename is
        // reported, and the path is still returned.
        EXPECT_TRUE(os::renameFile(game.quests() + "/" + os::toUtf8(made), to));
        return to;
    }
    // Drags the files over the window and drops them, as the window system does.
    bool Drop(const std::vector<std::string>& files) {
        // The files go in the mime data as local-file URLs, which is the form a drag from a file
        // manager takes.
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls << QUrl::fromLocalFile(QString::fromStdString(f));
        data.setUrls(urls);
        const QPoint at = form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        // The drop is sent only if the window accepted the drag enter, so false means the window
        // refused the drag, as it does when no URLs are given.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &drop);
        return true;
    }
    // Every file in the quest folder, so checks can tell that no leftover or half-written file
    // remains.
    std::vector<std::string> QuestFolder() const { return os::listFiles(game.quests(), "*"); }

    TempDir downloads;
};

}  // namespace

// One drop holding a new package, an unreadable one, a text file, one named like a listed quest
// and one that replaces an unreadable file.
TEST_F(MainInstall, ADropInstallsTheGoodOnesAndSaysWhyTheOthersWereRefused) {
    SaveQuest(game, u"a.pkg", u"A");
    game.write("PQuest/broken.pkg", "garbage");
    const std::string fresh = Download(u"n.pkg", "Новый.pkg", u"Новый квест");
    const std::string bad = downloads.write("bad.pkg", "not a package");
    const std::string text = downloads.write("readme.txt", "text");
    // Its file name is that of the listed quest A, so it must be refused and not overwrite it.
    const std::string clash = Download(u"x.pkg", "a.pkg", u"Другой A");
    // Broken.pkg differs only in case from the unreadable broken.pkg, so it is asked about and
    // installed under the existing name broken.pkg.
    const std::string fixed = Download(u"y.pkg", "Broken.pkg", u"Исправленный");
    const std::string freshBytes = TempDir::read(fresh), fixedBytes = TempDir::read(fixed);
    TFormMain& f = Open(true);
    EXPECT_TRUE(f.acceptDrops());

    ASSERT_TRUE(Drop({fresh, bad, text, clash, fixed}));
    // One replace question and then one report for the whole drop.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text,
              "В папке квестов уже есть файл broken.pkg, который не удалось прочитать. "
              "Заменить его? Старый файл будет перемещён в корзину.");
    // The line for readme.txt depends on whether this build can open archives.
    EXPECT_EQ(dialogs.messages[1].text.toStdString(),
              "Установлены:\n«Новый квест» (Новый.pkg)\n«Исправленный» (broken.pkg)\n\n" +
                  std::string("Не установлены:\nbad.pkg — пакет не читается\n") +
                  (ArchivesSupported() ? "readme.txt — это не файл .pkg\n"
                                       : "readme.txt — readme.txt: архивы не поддерживаются этой сборкой\n") +
                  "a.pkg — квест «A» с таким файлом уже в списке; удалите его, чтобы заменить");
    // The report carries the error icon because some packages were refused.
    EXPECT_EQ(dialogs.messages[1].icon, MsgIcon::Error);

    EXPECT_EQ(QuestFolder(), (std::vector<std::string>{"a.pkg", "broken.pkg", "Новый.pkg"}))
        << "no work files are left";
    EXPECT_EQ(TempDir::read(game.quests() + "/Новый.pkg"), freshBytes);
    EXPECT_EQ(TempDir::read(game.quests() + "/broken.pkg"), fixedBytes);
    EXPECT_TRUE(trash.Holds("broken.pkg", "garbage")) << "the one replaced is in the trash";
    EXPECT_EQ(TempDir::read(fresh), freshBytes) << "the dropped files stay";
    ASSERT_EQ(f.Quests.size(), 3u);
    EXPECT_EQ(Cell(1, 1), "Исправленный");
    EXPECT_EQ(Cell(2, 2), "Новый.pkg");
    // Rows 0 to 2 are a, broken.pkg and Новый.pkg, and the last one installed is left selected.
    EXPECT_EQ(f.SelectedQuest(), f.Quests[2].get()) << "the last one installed is current";
    EXPECT_TRUE(f.Unreadable.empty());

    Select(2, 2);
    f.ButtonConnectClick();  // an installed quest is a quest like any other
    // The list holds row 2's file, Новый.pkg, written in the list's code page.
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=\xCD\xEE\xE2\xFB\xE9.pkg\r\n");
}

// Q.PKG differs only in case from the unreadable q.pkg, so the question names q.pkg, and No leaves
// the old file in place.
TEST_F(MainInstall, ReplacingIsAskedAndNoKeepsTheFile) {
    game.write("PQuest/q.pkg", "garbage");
    const std::string q = Download(u"t.pkg", "Q.PKG", u"Q");
    Open();
    dialogs.answers = {MsgResult::No};
    ASSERT_TRUE(Drop({q}));
    EXPECT_EQ(dialogs.messages.back().text, "Не установлены:\nq.pkg — файл с таким именем оставлен");
    EXPECT_EQ(game.read("PQuest/q.pkg"), "garbage");
    EXPECT_TRUE(form->Quests.empty());
}

TEST_F(MainInstall, TheCommandAsksForFiles) {
    const std::string q = Download(u"t.pkg", "q.pkg", u"Q");
    TFormMain& f = Open();
    // The file is queued before trigger(), because the command asks for files through the dialogs
    // stand.
    dialogs.files.push_back({QString::fromStdString(q)});
    f.MMFileInstall->trigger();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The filter is given as description|patterns pairs, and it offers archives only when the
    // build supports them.
    EXPECT_EQ(dialogs.requests[0].filter,
              ArchivesSupported()
                  ? "Квесты и архивы|*.pkg *.zip *.7z *.rar *.tar *.tar.gz *.tgz *.tar.xz *.txz "
                    "*.tar.bz2 *.tbz2 *.tar.zst|*.pkg|*.pkg"
                  : "*.pkg|*.pkg");
    EXPECT_TRUE(dialogs.requests[0].multiple);
    EXPECT_EQ(dialogs.messages.back().text, "Установлены:\n«Q» (q.pkg)");
    EXPECT_EQ(dialogs.messages.back().icon, MsgIcon::Information);
    EXPECT_TRUE(os::fileExists(game.quests() + "/q.pkg"));
    EXPECT_EQ(f.Quests.size(), 1u);
    // An empty drop is refused at drag enter, so no drop event is sent.
    EXPECT_FALSE(Drop({})) << "a drop without files is not taken";
}

// A copy cut short by the process's file size limit must leave no half-written file and must not
// touch the file it was meant to replace.
TEST_F(MainInstall, ACopyThatFailsHalfWayChangesNothingAndIsReported) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "this system has no limit of a process's file sizes";
    game.write("PQuest/q.pkg", "garbage");
    // 200000 random logic bytes do not compress, so the package is over twice the 100000-byte
    // limit and the copy fails part way through.
    const std::string q = Download(u"t.pkg", "q.pkg", u"Q", 200000);
    ASSERT_GT(TempDir::read(q).size(), 200000u);
    Open();
    {
        // The limit lives only in this block, so reading the report and the folder after it is not
        // limited.
        FileSizeLimit limit(100000);
        ASSERT_TRUE(Drop({q}));
    }
    const QString report = dialogs.messages.back().text;
    EXPECT_TRUE(report.startsWith("Не установлены:\nq.pkg — не удалось скопировать: "))
        << report.toStdString();
    EXPECT_EQ(QuestFolder(), (std::vector<std::string>{"q.pkg"})) << "no half copy, no work file";
    // The old q.pkg must keep its bytes and stay out of the trash when the copy fails.
    EXPECT_EQ(game.read("PQuest/q.pkg"), "garbage") << "the file in the way is where it was";
    EXPECT_FALSE(trash.Holds("q.pkg", "garbage"));
    EXPECT_TRUE(form->Quests.empty());
}

// Each package breaks a size rule that can be read from its table, and it must be refused before
// anything reaches the quest folder.
TEST_F(MainInstall, APackageBeyondTheQuestLimitsIsRefusedFromItsTableBeforeAnyCopy) {
    constexpr int64_t MiB = int64_t{1} << 20;
    struct Case {
        const char* what;
        std::function<std::string()> make;  // the package to drop, in the downloads folder
        std::string refusal;
    } cases[] = {
        {"a good package made 600 MB long with a hole at its end",
         [this] {
             const std::string q = Download(u"t.pkg", "q.pkg", u"Q");
             // resize_file pads the package with zero bytes up to 600 MiB, past the 64 MiB quest
             // limit.
             std::filesystem::resize_file(os::fsPath(q), 600 * MiB);
             return q;
         },
         "q.pkg — пакет больше предела квеста в 64 МиБ"},
        {"an entry the quest never reads, larger than an entry may be",
         [this] {
             HostileQuest h;
             h.logic = "logic";
             // One byte more than an entry may hold; the refusal names that entry and the 16 MiB
             // limit.
             h.zeroPictures["9"] = kQuestEntryLimit + 1;
             WriteHostileQuest(downloads.file("q.pkg"), h);
             return downloads.file("q.pkg");
         },
         std::string("q.pkg — запись data\\PQI\\") + kHostileId + "\\9.jpg больше предела в 16 МиБ"},
        {"entries each within their limit, more than a quest may hold together",
         [this] {
             HostileQuest h;
             h.logic = "logic";
             // Five entries of 15 MiB, each under 16 MiB, add up to 75 MiB, more than the 64 MiB a
             // quest may hold.
             for (int i = 0; i < 5; ++i)
                 h.zeroPictures[std::to_string(i)] = 15 * MiB;
             WriteHostileQuest(downloads.file("q.pkg"), h);
             return downloads.file("q.pkg");
         },
         "q.pkg — пакет больше предела квеста в 64 МиБ"},
    };
    Open();
    for (const Case& c : cases) {
        const std::string package = c.make();
        ASSERT_TRUE(Drop({package})) << c.what;
        EXPECT_EQ(dialogs.messages.back().text.toStdString(), "Не установлены:\n" + c.refusal) << c.what;
        EXPECT_TRUE(QuestFolder().empty()) << c.what << ": nothing copied, no work file";
        EXPECT_TRUE(form->Quests.empty()) << c.what;
        // Every case writes downloads/q.pkg, so the file is removed before the next case makes its
        // own.
        std::filesystem::remove(os::fsPath(package));
    }
}

TEST_F(MainInstall, AFileInTheWayThatTheTrashCannotTakeIsReportedWithItsCause) {
    // The failure is set up by blocking the freedesktop trash folder, so the test skips where that
    // trash is not used.
    if (!TrashProbe::Freedesktop())
        GTEST_SKIP() << "the Recycle Bin (under Wine the host's trash) cannot be broken from the test";
    game.write("PQuest/q.pkg", "garbage");
    const std::string q = Download(u"t.pkg", "q.pkg", u"Q");
    os::createPrivateFolders(Data());
    // A plain file where the trash folder should be makes moving the old q.pkg to the trash fail,
    // and the expected message shows the cause.
    home.write("data/Trash", "a file where the trash should be");
    Open();
    // Yes to the replace question, so the move to the trash is attempted and fails.
    dialogs.answers = {MsgResult::Yes};
    ASSERT_TRUE(Drop({q}));
    EXPECT_EQ(dialogs.messages.back().text,
              "Не установлены:\nq.pkg — прежний файл q.pkg не удалось переместить в корзину "
              "(a part of the path is not a folder); ничего не изменено");
    // The move failed, so the new package was not installed and the old file is still there.
    EXPECT_EQ(QuestFolder(), (std::vector<std::string>{"q.pkg"}));
    EXPECT_EQ(game.read("PQuest/q.pkg"), "garbage");
}

// A listed quest's new version (the same Id): asked naming both files and both names; Yes puts it
// in the old file's place, still connected under its number, the old package in the trash.
TEST_F(MainInstall, ANewVersionOfAListedQuestReplacesItWhenTheUserSaysSo) {
    // Two listed quests, both connected, so the list and the history hold entries besides the one
    // being updated.
    SaveQuest(game, u"Eagle.pkg", u"Орёл");
    SaveQuest(game, u"Other.pkg", u"Другой");
    TFormMain& f = Open();
    ASSERT_EQ(f.Quests.size(), 2u);
    ConnectQuest(*f.Quests[1], true);
    ConnectQuest(*f.Quests[0], true);
    // The list and the history as they are before the update, to show afterwards that the update
    // leaves them as they were.
    const std::string list = game.read("Tolvarin.txt"), history = game.read("Tolvarin.hst");
    const std::string oldBytes = game.read("PQuest/Eagle.pkg");
    // The new version: the listed package copied, renamed and saved under another quest name.
    const std::string v2 = downloads.file("Eagle-2.0.pkg");
    {
        // The copy is renamed in a game folder of its own, so the game's Eagle.pkg is not touched;
        // loading it from the same package keeps the quest's Id.
        TempDir other;
        std::filesystem::create_directory(other.file("PQuest"));
        std::filesystem::copy_file(game.quests() + "/Eagle.pkg", other.file("PQuest/q.pkg"));
        TQuest q{TGameFolder(other.path())};
        q.LoadFromPack(u"q.pkg");
        q.Name = u"Орёл 2";
        ASSERT_FALSE(q.SaveToPack());
        q.Package.reset();
        std::filesystem::copy_file(other.file("PQuest/q.pkg"), v2);
    }
    const QString question =
        "Файл Eagle-2.0.pkg с квестом «Орёл 2» — новая версия квеста «Орёл» (Eagle.pkg). Заменить его? "
        "Прежний файл будет перемещён в корзину, новый займёт его имя, подключение сохранится.";

    // No first: the report says the update was cancelled, and the listed package keeps its bytes.
    dialogs.answers = {MsgResult::No};
    ASSERT_TRUE(Drop({v2}));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, question);
    EXPECT_EQ(dialogs.messages[1].text, "Не установлены:\nEagle-2.0.pkg — обновление отменено");
    EXPECT_EQ(game.read("PQuest/Eagle.pkg"), oldBytes);

    // The messages of the first drop are cleared, so the size check counts only this one.
    dialogs.messages.clear();
    dialogs.answers = {MsgResult::Yes};
    ASSERT_TRUE(Drop({v2}));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, question);
    EXPECT_EQ(dialogs.messages[1].text, "Установлены:\n«Орёл 2» (Eagle.pkg) обновлён");
    // The new version takes the name Eagle.pkg, so no Eagle-2.0.pkg appears in the quest folder.
    EXPECT_EQ(QuestFolder(), (std::vector<std::string>{"Eagle.pkg", "Other.pkg"}));
    EXPECT_TRUE(trash.Holds("Eagle.pkg", oldBytes));
    ASSERT_EQ(f.Quests.size(), 2u);
    const TQuest* eagle = f.SelectedQuest();
    ASSERT_NE(eagle, nullptr);
    EXPECT_EQ(eagle->Name, u"Орёл 2");
    EXPECT_EQ(eagle->PackagePath, u"Eagle.pkg");
    EXPECT_TRUE(eagle->Connected);
    EXPECT_EQ(game.read("Tolvarin.txt"), list) << "the same file under the same number";
    EXPECT_EQ(game.read("Tolvarin.hst"), history);
}

// Two files holding the same quest, and the status line naming both until one of them is gone.
TEST_F(MainInstall, OneQuestInTwoFilesIsShownInTheStatusLine) {
    SaveQuest(game, u"a.pkg", u"A");
    // A byte copy has the same quest Id under another file name.
    std::filesystem::copy_file(game.quests() + "/a.pkg", game.quests() + "/a-copy.pkg");
    TFormMain& f = Open();
    // Nothing is selected, so the status line shows the folder's duplicate state and not a reason
    // for a selection.
    f.DGQuest->clearSelection();
    f.UpdateCommands();
    // The names come in sorted order, and a-copy.pkg comes before a.pkg because '-' sorts before
    // '.'.
    EXPECT_EQ(f.LabelStatus->text(), "Один и тот же квест в нескольких файлах: a-copy.pkg, a.pkg");
    EXPECT_EQ(f.LabelStatus->toolTip(), "У файлов a-copy.pkg, a.pkg одинаковый Id квеста; удалите лишние.");
    // Both rows carry it until one file goes.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(f.DGQuest->Model().DuplicateTip(row),
                  "У файлов a-copy.pkg, a.pkg одинаковый Id квеста; удалите лишние.");
    RemoveHeld(game.quests() + "/a-copy.pkg");
    // The folder is read again after the copy is removed, so the one row left no longer carries
    // the duplicate tip.
    f.ReloadQuestList();
    EXPECT_EQ(f.DGQuest->Model().DuplicateTip(0), "");
    EXPECT_EQ(f.LabelStatus->text(), "");
}

#ifdef TOLVARIN_TEST_ARCHIVES
// One archive is reported in one message: its package installed, a bad entry refused and anything
// that is not a .pkg skipped.
TEST_F(MainInstall, ADroppedArchiveInstallsItsPackagesAndNamesTheRest) {
    const std::string alpha = Download(u"a.pkg", "a.pkg", u"Альфа");
    const std::string archive = downloads.file("quests.zip");
    // The package sits in a subfolder, and one entry's path climbs out of the archive with ../..
    // so it must not land outside the quest folder.
    WriteArchive(archive, "zip",
                 {{"Quests/v1/Alpha.pkg", TempDir::read(alpha)},
                  {"Quests/readme.txt", "read me"},
                  {"../../bad.pkg", "not a package"}});
    TFormMain& f = Open();
    ASSERT_TRUE(Drop({archive}));
    ASSERT_EQ(dialogs.messages.size(), 1u) << "one message for the whole archive";
    EXPECT_EQ(dialogs.messages[0].text,
              "Установлены:\n«Альфа» (Alpha.pkg)\n\n"
              "Не установлены:\n../../bad.pkg в quests.zip — пакет не читается\n\n"
              "Пропущены:\nQuests/readme.txt в quests.zip — пропущен: не файл .pkg");
    // The package from the archive is installed under its own file name, without the archive's
    // folders.
    EXPECT_EQ(QuestFolder(), std::vector<std::string>{"Alpha.pkg"}) << "no work files are left";
    ASSERT_EQ(f.Quests.size(), 1u);
    EXPECT_EQ(f.SelectedQuest(), f.Quests[0].get());
}
#endif
