// The filter box of the main window: which rows it keeps, and that every command still acts on
// the quests the rows show.
#include "MainWindowFixture.h"

#include "platform/Path.h"

#include <QLineEdit>

namespace {

// Three quests whose names and files test Cyrillic case, the letter Ё, a Cyrillic file name and
// Latin letters.
class MainFilter : public MainWindowTest {
protected:
    void SetUp() override {
        SaveQuest(game, u"alpha.pkg", u"Альфа");
        SaveQuest(game, u"beta.pkg", u"БЕТА-квест");
        SaveQuest(game, u"Ёж.pkg", u"gamma");
        Open(true);
    }
    QLineEdit* Filter() const { return Child<QLineEdit>("EditFilter"); }
    // The file names the rows show, and their numbers.
    std::vector<std::pair<QString, QString>> Rows() const {
        std::vector<std::pair<QString, QString>> rows;
        for (int r = 0; r < form->DGQuest->Model().rowCount(); ++r)
            rows.emplace_back(Cell(r, 0), Cell(r, 2));
        return rows;
    }
};

using Table = std::vector<std::pair<QString, QString>>;

}  // namespace

// The shown numbers stay those of the whole list: when only beta.pkg is kept, its row still says
// 2, not 1.
TEST_F(MainFilter, KeepsNameOrFileNameIgnoringCaseWithTheQuestsOwnNumbers) {
    struct Case {
        QString typed;
        Table rows;
    } cases[] = {
        {"", {{"1", "alpha.pkg"}, {"2", "beta.pkg"}, {"3", "Ёж.pkg"}}},
        {"бета", {{"2", "beta.pkg"}}},                                    // name, Cyrillic case ignored
        {"  АЛЬФ ", {{"1", "alpha.pkg"}}},                                // blanks at the ends dropped
        {"ёЖ", {{"3", "Ёж.pkg"}}},                                        // file name, Ё included
        {"A", {{"1", "alpha.pkg"}, {"2", "beta.pkg"}, {"3", "Ёж.pkg"}}},  // "gamma" holds an a
        {"PKG", {{"1", "alpha.pkg"}, {"2", "beta.pkg"}, {"3", "Ёж.pkg"}}},
        {"nothing", {{"", ""}}},  // one empty row, as an empty list shows
    };
    for (const Case& c : cases) {
        // The rows are compared right after setText, so each typed filter applies at once.
        Filter()->setText(c.typed);
        EXPECT_EQ(Rows(), c.rows) << c.typed.toStdString();
    }
    // The last case, "nothing", leaves the empty row current, so the commands for one quest are
    // off.
    EXPECT_FALSE(form->ButtonEdit->isEnabled()) << "no quest under an empty row";
    EXPECT_FALSE(form->ButtonDelete->isEnabled());
}

TEST_F(MainFilter, CommandsActOnTheQuestsTheRowsShow) {
    // The upper case ЁЖ must match the file Ёж.pkg, which shows that Ё's case is ignored too.
    Filter()->setText("ЁЖ");
    ASSERT_EQ(Rows(), (Table{{"3", "Ёж.pkg"}}));
    // Row 0 of the filtered grid is quest 3, so the connect must act on Ёж.pkg and not on the
    // list's first quest.
    Select(0, 0);
    form->ButtonConnectClick();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=\xA8\xE6.pkg\r\n") << "Ёж.pkg in the code page";

    Filter()->setText("beta");
    Select(0, 0);
    // Row 0 now shows beta.pkg alone, so it is the only package deleted.
    form->ButtonDeleteClick();
    EXPECT_FALSE(os::fileExists(game.quests() + "/beta.pkg"));
    EXPECT_TRUE(os::fileExists(game.quests() + "/alpha.pkg"));
    EXPECT_TRUE(os::fileExists(game.quests() + "/Ёж.pkg"));

    // After the delete, two quests are left and "a" matches both, so selectAll covers both, and
    // disconnecting empties the list while Next stays 10001.
    Filter()->setText("a");  // alpha and gamma (Ёж.pkg)
    form->DGQuest->selectAll();
    form->ButtonDisconnectClick();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n");

    // New clears the filter, and the new row is current at index 2, after the two quests that are
    // left.
    form->ButtonNewClick();
    EXPECT_EQ(Filter()->text(), "") << "New shows every row, the new one included";
    EXPECT_EQ(form->DGQuest->currentIndex().row(), 2);
    EXPECT_EQ(form->Quests.size(), 3u);
}

TEST_F(MainFilter, CtrlFFindsEnterGoesToTheGridEscapeEmpties) {
    QTest::keyClick(form->DGQuest, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Filter());
    QTest::keyClicks(Filter(), "beta");
    EXPECT_EQ(Rows(), (Table{{"2", "beta.pkg"}}));
    QTest::keyClick(Filter(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->DGQuest);
    // The only row kept by "beta" is Quests[1], and Return must make it the grid's current row.
    EXPECT_EQ(form->SelectedQuest(), form->Quests[1].get()) << "the row kept is current";
    Filter()->setFocus();
    QTest::keyClick(Filter(), Qt::Key_Escape);
    EXPECT_EQ(Filter()->text(), "");
    EXPECT_EQ(form->DGQuest->Model().rowCount(), 3);
    EXPECT_EQ(form->SelectedQuest(), form->Quests[1].get()) << "and stays current without the filter";
}
