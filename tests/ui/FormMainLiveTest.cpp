// The live list: what another program does to the quest folder and the connection files shows in
// the open window without a command, F5 reads it at once, and the selection, the filter, the
// scroll position and unsaved new quests survive; the window's own changes leave the records be.
// The editor asks before it replaces a package another program wrote while it was open.
#include "MainWindowFixture.h"

#include "app/QtText.h"
#include "support/Process.h"

#include <QAction>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

namespace {

class MainLive : public MainWindowTest {
protected:
    int Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TOLVARIN_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessOptions options;
        options.env["XDG_RUNTIME_DIR"] = runtime.path();
        return RunProcess(argv, options);
    }
    // The row that shows a package file; -1 when none.
    int RowOf(const QString& file) const {
        for (int r = 0; r < form->DGQuest->Model().rowCount(); ++r)
            if (Cell(r, 2) == file) return r;
        return -1;
    }
    QString CurrentFile() const {
        const TQuest* q = form->SelectedQuest();
        return q ? Q(q->PackagePath) : QString();
    }
    std::vector<QString> SelectedFiles() const {
        std::vector<QString> files;
        for (const TQuest* q : form->SelectedQuests())
            files.push_back(Q(q->PackagePath));
        return files;
    }

    // Another program puts a package of that name and quest name into the quest folder, over
    // what is there, as a copy and a rename.
    void Put(const WStr& file, const WStr& name) {
        GameFolder other;
        SaveQuest(other, file, name);
        const std::string target = game.quests() + "/" + os::toUtf8(file);
        std::filesystem::rename(other.quests() + "/" + os::toUtf8(file), elsewhere.file("put"));
        // Windows renames nothing over a file that is open, as the window's packages are.
        if (os::fileExists(target)) RemoveHeld(target);
        std::filesystem::rename(elsewhere.file("put"), target);
    }

    TempDir runtime, elsewhere;
};

}  // namespace

TEST_F(MainLive, APackageTheToolWritesAppearsAndTheSelectionAndFilterStay) {
    SaveQuest(game, u"a.pkg", u"Квест A");
    SaveQuest(game, u"c.pkg", u"Квест C");
    SaveQuest(game, u"x.pkg", u"Другое");
    TFormMain& f = Open(true);
    f.EditFilter->setText("Квест");
    f.DGQuest->setCurrentIndex(f.DGQuest->Model().index(RowOf("c.pkg"), 1));
    ASSERT_EQ(CurrentFile(), "c.pkg");
    const TQuest* c = f.SelectedQuest();

    // The tool makes a package elsewhere into the quest folder, as a user would with the CLI.
    GameFolder other;
    SaveQuest(other, u"b.pkg", u"Квест B");
    ASSERT_EQ(Cli({"quest", "unpack", other.quests() + "/b.pkg", elsewhere.file("b")}), 0);
    ASSERT_EQ(Cli({"quest", "pack", elsewhere.file("b"), game.quests() + "/b.pkg"}), 0);

    // No command: the watcher saw it, within a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf("b.pkg") == 1; }, 1000));
    EXPECT_EQ(Cell(1, 1), "Квест B");
    EXPECT_EQ(Cell(1, 0), "2") << "its own number in the list";
    EXPECT_EQ(f.EditFilter->text(), "Квест");
    EXPECT_EQ(f.DGQuest->Model().ShownCount(), 3) << "the filter still keeps out x.pkg";
    EXPECT_EQ(CurrentFile(), "c.pkg");
    EXPECT_EQ(f.SelectedQuest(), c) << "an unchanged package keeps its record";
}

TEST_F(MainLive, AConnectionTheToolMakesShowsWithItsNumber) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    TFormMain& f = Open(true);
    Select(0, 1);
    ASSERT_EQ(Cell(1, 3), "Нет");
    ASSERT_EQ(Cli({"connect", game.path(), "b.pkg"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(1, 3) == "Да"; }, 1000));
    EXPECT_EQ(Cell(1, 4), "10000");
    EXPECT_EQ(Cell(0, 4), "");
    EXPECT_EQ(SelectedFiles(), (std::vector<QString>{"a.pkg", "b.pkg"}));
    EXPECT_TRUE(f.ButtonDisconnect->isEnabled()) << "the buttons follow the new state";
    ASSERT_EQ(Cli({"disconnect", game.path(), "b.pkg"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(1, 3) == "Нет"; }, 1000));
    EXPECT_EQ(Cell(1, 4), "");
}

TEST_F(MainLive, F5ReadsTheFolderAtOnce) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"Old B");
    TFormMain& f = Open(true);
    f.ButtonNewClick();  // an unsaved new quest stays through a reload
    const TQuest* unsaved = f.SelectedQuest();
    f.Watcher->blockSignals(true);  // F5 alone
    Put(u"c.pkg", u"C");
    Put(u"b.pkg", u"New B");  // written anew: read again
    RemoveHeld(game.quests() + "/a.pkg");
    QTest::keyClick(&f, Qt::Key_F5);
    ASSERT_EQ(f.Quests.size(), 3u);
    EXPECT_EQ(Cell(0, 2), "b.pkg");
    EXPECT_EQ(Cell(0, 1), "New B");
    EXPECT_EQ(Cell(1, 2), "c.pkg");
    EXPECT_EQ(f.Quests.back().get(), unsaved);
    EXPECT_EQ(f.SelectedQuest(), unsaved) << "the current row stays on it";
}

TEST_F(MainLive, TheScrollPositionStays) {
    for (int i = 0; i < 30; ++i)
        SaveQuest(game, os::fromUtf8("q" + std::to_string(100 + i) + ".pkg"), u"Q");
    TFormMain& f = Open(true);
    f.resize(f.width(), 300);
    QScrollBar* bar = f.DGQuest->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 5; }));
    f.DGQuest->setCurrentIndex(f.DGQuest->Model().index(20, 1));
    bar->setValue(bar->maximum() - 2);
    const int scroll = bar->value();
    SaveQuest(game, u"q200.pkg", u"Q");  // after every row: the rows above stay where they were
    f.ReloadQuestList();
    ASSERT_EQ(f.Quests.size(), 31u);
    EXPECT_EQ(bar->value(), scroll);
    EXPECT_EQ(CurrentFile(), "q120.pkg");
}

TEST_F(MainLive, TheWindowsOwnChangesKeepTheRecords) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    TFormMain& f = Open(true);
    const TQuest* a = f.Quests[0].get();
    const TQuest* b = f.Quests[1].get();
    Select(0, 1);
    f.ButtonConnect->click();
    // The watcher sees the connection files change; the reload that follows changes nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ReloadTimer->isActive(); }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ReloadTimer->isActive(); }, 1000));
    EXPECT_EQ(f.Quests[0].get(), a);
    EXPECT_EQ(f.Quests[1].get(), b);
    EXPECT_EQ(SelectedFiles(), (std::vector<QString>{"a.pkg", "b.pkg"}));
    EXPECT_EQ(Cell(0, 4), "10000");
    EXPECT_EQ(Cell(1, 4), "10001");
}

TEST_F(MainLive, AReloadWaitsWhileADialogIsOpen) {
    SaveQuest(game, u"a.pkg", u"A");
    TFormMain& f = Open(true);
    QDialog dialog(&f);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
    SaveQuest(game, u"b.pkg", u"B");
    f.ReloadQuestList();
    EXPECT_EQ(f.Quests.size(), 1u) << "a dialog may hold a record";
    EXPECT_TRUE(f.ReloadTimer->isActive()) << "tried again later";
    dialog.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Quests.size() == 2; }, 1000)) << "read once it closed";
}

TEST_F(MainLive, InstallingAPackageThatLiesInTheQuestFolderListsIt) {
    SaveQuest(game, u"a.pkg", u"A");
    TFormMain& f = Open(true);
    f.Watcher->blockSignals(true);  // not yet seen
    Put(u"b.pkg", u"B");
    f.InstallFiles({QString::fromStdString(game.quests() + "/b.pkg")});
    ASSERT_EQ(f.Quests.size(), 2u);
    EXPECT_EQ(Cell(1, 2), "b.pkg");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Не установлены:\nb.pkg — файл уже лежит в папке квестов");
}
