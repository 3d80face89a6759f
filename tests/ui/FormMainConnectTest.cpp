// Connecting from the main window: every way (button, menu, Space, double click) takes the batch
// path and refreshes the window, and the window and tolvarin-cli give the same reason when a quest
// cannot be connected.
#include "MainWindowFixture.h"

#include "quest/Connectability.h"
#include "quest/ConnectionBackup.h"
#include "support/Process.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

using MainConnect = MainWindowTest;

struct Way {
    const char* name;
    std::function<void(TFormMain&, int row)> run;  // on the selected rows, or the row double-clicked
};

void DoubleClick(TFormMain& f, int row) {
    const QRect cell = f.DGQuest->visualRect(f.DGQuest->Model().index(row, 1));
    QMouseEvent e(QEvent::MouseButtonDblClick, cell.center(),
                  f.DGQuest->viewport()->mapToGlobal(cell.center()), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(f.DGQuest->viewport(), &e);
}

const Way kWays[] = {
    {"button", [](TFormMain& f, int) { f.ButtonConnect->click(); }},
    {"menu", [](TFormMain& f, int) { f.MMConnectConnect->trigger(); }},
    {"Space", [](TFormMain& f, int) { f.MMConnectToggle->trigger(); }},
    {"double click", DoubleClick},
};

int CopiesOfTheList(const TGameFolder& game) {
    int copies = 0;
    for (const TConnectionBackup& b : ListConnectionBackups(game))
        copies += b.File == u"Tolvarin.txt";
    return copies;
}

}  // namespace

// The files are read and written once for the whole selection: one copy of the list is kept, not
// one for each quest.
TEST_F(MainConnect, EveryWayTakesTheBatchPath) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        game.write("Tolvarin.txt", "Next=10000\r\n");
        TFormMain& f = Open();
        const bool oneRow = std::string(way.name) == "double click";
        Select(0, oneRow ? 0 : 1);
        way.run(f, 0);
        EXPECT_EQ(game.read("Tolvarin.txt"),
                  oneRow ? "Next=10001\r\n10000=a.pkg\r\n" : "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n");
        EXPECT_EQ(CopiesOfTheList(game), 1);
        EXPECT_EQ(dialogs.messages.size(), 0u);
        form.reset();
        std::filesystem::remove_all(ConnectionBackupFolder(game));
        game.write("Tolvarin.hst", "");
    }
}

// Another program connected the quest meanwhile and left the list read-only: the command fails,
// and the window then shows what the list says, whichever way it was given.
TEST_F(MainConnect, EveryWayRefreshesTheWindowAlsoWhenItFails) {
    SaveQuest(game, u"a.pkg", u"A");
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        game.write("Tolvarin.txt", "Next=10000\r\n");
        ::chmod(game.game("Tolvarin.txt").c_str(), 0644);
        TFormMain& f = Open();
        Select(0, 0);
        ASSERT_TRUE(f.ButtonConnect->isEnabled());
        game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
        ::chmod(game.game("Tolvarin.txt").c_str(), 0444);
        dialogs.messages.clear();
        way.run(f, 0);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages.back().text.contains("закрыт для записи"))
            << dialogs.messages.back().text.toStdString();
        EXPECT_TRUE(f.Quests[0]->Connected);
        EXPECT_EQ(Cell(0, 3), "Да");
        // The refresh finds the list read-only: neither way is offered, and the window says why.
        EXPECT_FALSE(f.ButtonConnect->isEnabled());
        EXPECT_FALSE(f.ButtonDisconnect->isEnabled());
        EXPECT_EQ(Child<QLabel>("LabelStatus")->text(), LangQ(u"ListState.ReadOnly"));
        form.reset();
        ::chmod(game.game("Tolvarin.txt").c_str(), 0644);
    }
}

// The button's tooltip, the status line and tolvarin-cli connect give one reason for each case.
TEST_F(MainConnect, TheWindowAndTheToolGiveTheSameReason) {
    SaveQuest(game, u"nologic.pkg", u"N", false);
    SaveQuest(game, u"on.pkg", u"C");
    game.write("PQuest/broken.pkg", "garbage");
    game.write("PQuest/a{b.pkg", TempDir::read(game.quests() + "/on.pkg"));
    game.write("Tolvarin.txt", "Next=10001\r\n10000=on.pkg\r\n");
    TFormMain& f = Open();
    // Records the listing never holds, as the window can come to hold them: a quest whose package
    // did not load again (after a failed trash, say) and, for the rule's sake, one under a name
    // the list cannot carry.
    const auto add = [&](const char16_t* path) {
        auto q = std::make_unique<TQuest>(game);
        if (*path) q->LoadFromPack(path);
        f.Quests.push_back(std::move(q));
        return f.Quests.back().get();
    };
    TQuest* unsaved = add(u"");
    TQuest* broken = add(u"broken.pkg");
    TQuest* badName = add(u"a{b.pkg");
    ASSERT_FALSE(badName->PackagePath.empty());
    f.RefreshGrid();
    const auto quest = [&](const char16_t* path) {
        for (auto& q : f.Quests)
            if (q->PackagePath == path) return q.get();
        return static_cast<TQuest*>(nullptr);
    };
    const struct {
        const char* what;
        TQuest* quest;
        const char* cliArg;
        ConnectRefusal refusal;
    } cases[] = {
        {"no package file", unsaved, "gone.pkg", ConnectRefusal::NoPackage},
        {"no logic", quest(u"nologic.pkg"), "nologic.pkg", ConnectRefusal::NoLogic},
        {"unreadable", broken, "broken.pkg", ConnectRefusal::Unreadable},
        {"a name the list cannot hold", badName, "a{b.pkg", ConnectRefusal::Name},
        {"already connected", quest(u"on.pkg"), "on.pkg", ConnectRefusal::Connected},
    };
    TempDir out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.quest, nullptr);
        const int row = f.DGQuest->Model().RowOf(static_cast<int>(
            std::find_if(f.Quests.begin(), f.Quests.end(), [&](auto& q) { return q.get() == c.quest; }) -
            f.Quests.begin()));
        Select(row, row);
        const QString reason = LangQ(ConnectRefusalKey(c.refusal));
        EXPECT_FALSE(f.ButtonConnect->isEnabled());
        EXPECT_EQ(f.ButtonConnect->toolTip(), reason);
        EXPECT_EQ(Child<QLabel>("LabelStatus")->text(), reason);

        ProcessOptions options;
        options.env["XDG_RUNTIME_DIR"] = out.path();
        options.outFile = out.file("out");
        options.errFile = out.file("err");
        RunProcess({TOLVARIN_CLI, "connect", game.path(), c.cliArg}, options);
        // A skipped package's line, or for a connected one the note on standard error; the tool
        // may add what it knows in brackets.
        const bool skipped = c.refusal != ConnectRefusal::Connected;
        const QString said = QString::fromStdString(TempDir::read(out.file(skipped ? "out" : "err")));
        const QString prefix =
            skipped ? QString("skipped\t%1\t").arg(c.cliArg) : QString("tolvarin-cli: %1: ").arg(c.cliArg);
        EXPECT_TRUE(said == prefix + reason + "\n" || said.startsWith(prefix + reason.chopped(1) + " ("))
            << said.toStdString();
    }
}

// Ctrl+A, Space on many quests of both states, from the window as it opens: one rewrite, so one
// copy of the list, and that copy is the list as it was before the key.
TEST_F(MainConnect, ToggleOfAMixedSelectionKeepsOneCopyOfTheListBefore) {
    std::string list = "Next=10006\r\n";
    for (int i = 0; i < 12; ++i) {
        const std::string file = "q" + std::to_string(10 + i) + ".pkg";
        SaveQuest(game, os::fromUtf8(file), os::fromUtf8("Q" + std::to_string(i)));
        if (i % 2 == 0) list += std::to_string(10000 + i / 2) + "=" + file + "\r\n";
    }
    game.write("Tolvarin.txt", list);
    TFormMain& f = Open(true);
    QTest::keyClick(f.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.windowHandle(), Qt::Key_Space);
    for (size_t i = 0; i < f.Quests.size(); ++i)
        EXPECT_EQ(f.Quests[i]->Connected, i % 2 == 1) << i;
    std::vector<std::string> copies;
    for (const TConnectionBackup& b : ListConnectionBackups(game))
        if (b.File == u"Tolvarin.txt") copies.push_back(TempDir::read(b.Path));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], list);
}

// A connection file that may not be written disables both ways from the start, with the reason in
// their tooltips and the status line, whatever is selected; the mode bits decide, as they do for
// the write itself (so also when the tests run as root).
TEST_F(MainConnect, AReadOnlyListOrHistoryDisablesConnectAndDisconnect) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    for (const char* file : {"Tolvarin.txt", "Tolvarin.hst"}) {
        SCOPED_TRACE(file);
        game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
        game.write("Tolvarin.hst", "10000=a.pkg\r\n");
        ::chmod(game.game(file).c_str(), 0444);
        TFormMain& f = Open();
        Select(0, 1);
        EXPECT_FALSE(f.ButtonConnect->isEnabled());
        EXPECT_FALSE(f.ButtonDisconnect->isEnabled());
        EXPECT_FALSE(f.MMConnectToggle->isEnabled());
        for (QPushButton* b : {f.ButtonConnect, f.ButtonDisconnect})
            EXPECT_TRUE(b->toolTip().contains(QString::fromStdString(file))) << b->toolTip().toStdString();
        EXPECT_EQ(Child<QLabel>("LabelStatus")->text(), LangQ(u"ListState.ReadOnly"));
        ::chmod(game.game(file).c_str(), 0644);
        f.RefreshGrid();
        EXPECT_TRUE(f.ButtonConnect->isEnabled()) << "writable again at the next refresh";
        EXPECT_TRUE(f.ButtonDisconnect->isEnabled());
        EXPECT_TRUE(Child<QLabel>("LabelStatus")->text().isEmpty());
        form.reset();
    }
}
