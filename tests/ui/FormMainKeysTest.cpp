// The main window by keyboard alone: shortcuts, Enter and Space in the grid, Tab, F10 and Alt.
#include "MainWindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <set>

namespace {

using MainKeys = MainWindowTest;

// A key pressed and released on the window as the window system delivers it: shortcuts first,
// then the widget that has the focus, whichever that is.
void Key(TFormMain& f, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, f.windowHandle(), key, QString(), modifiers);
}

}  // namespace

TEST_F(MainKeys, SpaceTogglesEachSelectedRowAndCtrlASelectsAll) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C", false);
    TFormMain& f = Open(true);
    QuestGrid* grid = f.DGQuest;
    Select(0, 0);
    Key(f, Qt::Key_Space);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
    Select(0, 1);
    Key(f, Qt::Key_Space);  // a is connected, b is not: each row turns over
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10001=b.pkg\r\n");
    EXPECT_EQ(Cell(0, 3), "Нет");
    EXPECT_EQ(Cell(1, 3), "Да");

    Select(2, 2);
    Key(f, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectionRows(), std::make_pair(0, 2));
    Key(f, Qt::Key_Space);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=a.pkg\r\n")
        << "b disconnected, a connected again under its old number, c without logic left alone";
    EXPECT_EQ(f.MMConnectToggle->shortcut(), QKeySequence(Qt::Key_Space)) << "the menu shows the key";
}

TEST_F(MainKeys, EnterAndF2EditInsertAndCtrlNAddDeleteAsks) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    TFormMain& f = Open(true);
    std::vector<WStr> edited;
    f.EditQuest = [&](TQuest& q) { edited.push_back(q.Name); };
    QuestGrid* grid = f.DGQuest;

    struct Case {
        Qt::Key key;
        int top, bottom;
        std::vector<WStr> edited;
    } cases[] = {
        {Qt::Key_Return, 1, 1, {u"B"}}, {Qt::Key_Enter, 0, 0, {u"A"}},
        {Qt::Key_F2, 0, 0, {u"A"}},     {Qt::Key_Return, 0, 1, {}},  // Edit is for one row only
        {Qt::Key_F2, 0, 1, {}},
    };
    for (const Case& c : cases) {
        edited.clear();
        Select(c.top, c.bottom);
        Key(f, c.key);
        EXPECT_EQ(edited, c.edited) << c.key;
    }

    Key(f, Qt::Key_Insert);
    Key(f, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f.Quests.size(), 4u);
    EXPECT_EQ(grid->currentIndex().row(), 3) << "the new row is current";

    Select(0, 0);
    dialogs.answers = {MsgResult::No};
    Key(f, Qt::Key_Delete);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Question);
    EXPECT_TRUE(os::fileExists(game.quests() + "/a.pkg")) << "No keeps the package";
}

TEST_F(MainKeys, TabLeavesTheGridAndTheCurrentRowIsOutlined) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    TFormMain& f = Open(true);
    QuestGrid* grid = f.DGQuest;
    Select(1, 1);
    grid->selectionModel()->clearSelection();  // the current row, not selected: drawn plainly
    const QRect row = grid->visualRect(grid->Model().index(1, 2));
    auto blackOnTopEdge = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        int black = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            if (QColor(image.pixel(x, row.top())) == Qt::black) ++black;
        return black;
    };
    EXPECT_GT(blackOnTopEdge(), 0) << "dotted outline while the grid has the focus";

    Key(f, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), grid) << "Tab leaves the grid";
    EXPECT_EQ(blackOnTopEdge(), 0) << "no outline without the focus";
}

TEST_F(MainKeys, MenusOpenWithF10AndAltAndCtrlQCloses) {
    TFormMain& f = Open(true);
    Key(f, Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), f.MMFile);
    f.MMFile->close();

    // Every menu title carries a mnemonic of its own; Alt with that letter opens the menu.
    EXPECT_EQ(f.MMEdit->title(), "П&равка") << "П is taken by Подключение";
    std::set<int> letters;
    for (QMenu* menu : {f.MMFile, f.MMConnect, f.MMEdit}) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->title());
        ASSERT_FALSE(mnemonic.isEmpty()) << menu->objectName().toStdString();
        EXPECT_TRUE(letters.insert(mnemonic[0].key()).second) << menu->title().toStdString();
        Key(f, mnemonic[0].key(), Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), menu) << menu->title().toStdString();
        if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    }

    // With a Latin layout the same keys give Latin letters: Ф is on A, П on G, Р on H.
    const struct {
        Qt::Key key;
        QMenu* menu;
    } latin[] = {{Qt::Key_A, f.MMFile}, {Qt::Key_G, f.MMConnect}, {Qt::Key_H, f.MMEdit}};
    for (const auto& l : latin) {
        Key(f, l.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::activePopupWidget(), l.menu) << l.menu->title().toStdString();
        if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
    }

    EXPECT_EQ(f.MMFileExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    Key(f, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
}

// The window as it opens takes keys in the grid: Down moves to the next row and Space toggles its
// connection (no button is pressed); Insert adds a row and Enter opens the editor on it.
TEST_F(MainKeys, TheGridHasTheKeysFromTheStart) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
    TFormMain& f = Open(true);
    std::vector<TQuest*> edited;
    f.EditQuest = [&](TQuest& q) { edited.push_back(&q); };
    EXPECT_EQ(QApplication::focusWidget(), f.DGQuest);
    Key(f, Qt::Key_Down);
    Key(f, Qt::Key_Space);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(QApplication::focusWidget(), f.DGQuest);

    Key(f, Qt::Key_Insert);
    Key(f, Qt::Key_Return);
    ASSERT_EQ(f.Quests.size(), 3u);
    EXPECT_EQ(edited, std::vector<TQuest*>{f.Quests[2].get()});
    EXPECT_EQ(QApplication::focusWidget(), f.DGQuest) << "back in the grid when the editor closes";
}

// Tab goes round the grid, the enabled buttons and the filter in screen order; a command given by
// a button leaves the focus in the grid.
TEST_F(MainKeys, TabVisitsTheButtonsAndTheFilterInScreenOrder) {
    SaveQuest(game, u"a.pkg", u"A");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
    TFormMain& f = Open(true);
    // a is connected: Connect is disabled and passed over.
    const std::vector<QWidget*> expected = {f.ButtonDisconnect, f.ButtonNew, f.ButtonDelete, f.ButtonEdit,
                                            f.EditFilter, f.DGQuest};
    std::vector<QWidget*> visited;
    for (size_t i = 0; i < expected.size(); ++i) {
        Key(f, Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);

    f.ButtonDisconnect->setFocus();
    f.ButtonDisconnect->click();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n");
    EXPECT_EQ(QApplication::focusWidget(), f.DGQuest);
}
