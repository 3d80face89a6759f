// The number column (the quest's number in the connection list) and the order of the rows by any
// column: a click on a header orders, a second one reverses, the order comes back at the next
// start, the selection stays on its quests, and the quests keep their own numbers.
#include "MainWindowFixture.h"

#include "app/QtText.h"

#include <QHeaderView>

namespace {

using MainSort = MainWindowTest;

void ClickHeader(TFormMain& f, int column) {
    QHeaderView* header = f.DGQuest->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

TEST_F(MainSort, AClickOnAHeaderOrdersTheRowsAndASecondReversesThem) {
    SaveQuest(game, u"a.pkg", u"Бета");
    SaveQuest(game, u"b.pkg", u"альфа");
    SaveQuest(game, u"c.pkg", u"Гамма");
    SaveQuest(game, u"d.pkg", u"Дельта");
    // Numbers out of the files' order, one of them shorter: they compare as numbers.
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n9=c.pkg\r\n10=b.pkg\r\n");
    TFormMain& f = Open(true);
    ASSERT_EQ(Cell(0, 4), "10000");
    EXPECT_EQ(Cell(3, 4), "") << "never connected: no number";

    const auto column = [&](int c) {
        std::vector<QString> cells;
        for (int r = 0; r < f.DGQuest->Model().rowCount(); ++r)
            cells.push_back(Cell(r, c));
        return cells;
    };
    using V = std::vector<QString>;
    const struct {
        int column;
        Qt::SortOrder order;
        V files;
    } clicks[] = {
        {1, Qt::AscendingOrder, {"b.pkg", "a.pkg", "c.pkg", "d.pkg"}},   // letter case ignored
        {1, Qt::DescendingOrder, {"d.pkg", "c.pkg", "a.pkg", "b.pkg"}},  // the same column again
        {4, Qt::AscendingOrder, {"c.pkg", "b.pkg", "a.pkg", "d.pkg"}},   // a new column: ascending
        {4, Qt::DescendingOrder, {"a.pkg", "b.pkg", "c.pkg", "d.pkg"}},  // the unconnected stay last
        {3, Qt::AscendingOrder, {"d.pkg", "a.pkg", "b.pkg", "c.pkg"}},   // ties in the list's order
        {2, Qt::DescendingOrder, {"d.pkg", "c.pkg", "b.pkg", "a.pkg"}},
        {0, Qt::AscendingOrder, {"a.pkg", "b.pkg", "c.pkg", "d.pkg"}},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << "column " << click.column << " " << click.order);
        if (click.column == 2) ClickHeader(f, 2);  // ascending first
        ClickHeader(f, click.column);
        EXPECT_EQ(column(2), click.files);
        EXPECT_TRUE(f.DGQuest->horizontalHeader()->isSortIndicatorShown());
        EXPECT_EQ(f.DGQuest->horizontalHeader()->sortIndicatorSection(), click.column);
        EXPECT_EQ(f.DGQuest->horizontalHeader()->sortIndicatorOrder(), click.order);
    }
    ClickHeader(f, 2);
    ClickHeader(f, 2);
    EXPECT_EQ(column(0), (V{"4", "3", "2", "1"})) << "each quest keeps its own number";
    EXPECT_EQ(column(4), (V{"", "9", "10", "10000"}));
}

TEST_F(MainSort, TheOrderComesBackAtTheNextStartAndTheSelectionStays) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C");
    TFormMain& f = Open(true);
    Select(0, 1);  // a and b
    ClickHeader(f, 1);
    ClickHeader(f, 1);
    ASSERT_EQ(Cell(0, 2), "c.pkg");
    std::vector<std::string> selected;
    for (const TQuest* q : f.SelectedQuests())
        selected.push_back(os::toUtf8(q->PackagePath));
    EXPECT_EQ(selected, (std::vector<std::string>{"b.pkg", "a.pkg"}));
    EXPECT_EQ(f.SelectedQuest()->PackagePath, u"a.pkg") << "the current row moved with its quest";

    form.reset();
    TFormMain& again = Open(true);
    EXPECT_EQ(Cell(0, 2), "c.pkg");
    EXPECT_EQ(Cell(2, 2), "a.pkg");
    EXPECT_EQ(again.DGQuest->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(again.DGQuest->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(MainSort, CommandsOnOrderedRowsActOnTheQuestsShown) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C");
    TFormMain& f = Open(true);
    ClickHeader(f, 1);
    ClickHeader(f, 1);  // c, b, a
    Select(0, 1);
    f.ButtonConnect->click();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=c.pkg\r\n10001=b.pkg\r\n");
    dialogs.answers = {MsgResult::Yes};
    f.ButtonDelete->click();
    ASSERT_EQ(f.Quests.size(), 1u);
    EXPECT_EQ(f.Quests[0]->PackagePath, u"a.pkg");
    EXPECT_FALSE(os::fileExists(game.quests() + "/b.pkg"));
    EXPECT_FALSE(os::fileExists(game.quests() + "/c.pkg"));
    f.ButtonNewClick();
    EXPECT_EQ(f.SelectedQuest(), f.Quests.back().get())
        << "the new row is current wherever the order puts it";
}
