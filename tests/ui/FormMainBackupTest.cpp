// The copies of the connection files as the window shows them: when each was taken, how it
// differs from the file, and putting one back.
#include "MainWindowFixture.h"

#include "support/FileSizeLimit.h"
#include "ui/FormBackups.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace {

// Fixture for the backup window: after SetUp the list holds a as 10000 and b as 10001, and the
// window opened on it is expected to show two copies, one of each connection file, whose list copy
// holds a only.
class MainBackups : public MainWindowTest {
protected:
    // a and b connected through the window, one after the other.
    void SetUp() override {
        // Each package is saved before Open, so the window starts with rows 0 (a) and 1 (b).
        SaveQuest(game, u"a.pkg", u"A");
        SaveQuest(game, u"b.pkg", u"B");
        Open();
        Select(0, 0);
        // Each connect is given one row, so the two connections are two separate commands.
        form->ButtonConnectClick();
        Select(1, 1);
        form->ButtonConnectClick();
    }
    // File and difference of the rows from the first on; sorted when the order does not matter
    // (copies taken by one command, of both files).
    static std::vector<std::vector<QString>> Rows(QTableWidget* grid, int from = 0, bool sorted = false) {
        // Column 1 holds the date of the copy, which changes from run to run, so only the file
        // (column 0) and the difference (column 2) are compared.
        std::vector<std::vector<QString>> rows;
        for (int r = from; r < grid->rowCount(); ++r)
            rows.push_back({grid->item(r, 0)->text(), grid->item(r, 2)->text()});
        // Two copies taken by one command can come in either order, so sorting lets a fixed table
        // match them.
        if (sorted) std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Returns the first row whose file column equals file, or -1 when none does.
    static int RowOf(QTableWidget* grid, const QString& file) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == file) return r;
        return -1;
    }
};

using Table = std::vector<std::vector<QString>>;

}  // namespace

// The backup window opened over the main window, then restoring the list copy through its button.
TEST_F(MainBackups, ListsEachCopyWithItsDateAndDifferenceAndRestoresOne) {
    TFormBackups backups(game, form.get());
    auto* grid = backups.findChild<QTableWidget*>("GridBackups");
    // Both rows come from the second connect, so they are compared sorted; the list copy still
    // holds Next=10001, which is a alone.
    EXPECT_EQ(
        Rows(grid, 0, true),
        (Table{{"Tolvarin.hst", "только в текущем: 10001=b.pkg"},
               {"Tolvarin.txt", "только в копии: Next=10001; только в текущем: Next=10002, 10001=b.pkg"}}));
    const int txt = RowOf(grid, "Tolvarin.txt");
    // The date is checked against the pattern dd.dd.dddd dd:dd:dd and not against a value, because
    // it is the time the copy was taken.
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                    .match(grid->item(txt, 1)->text())
                    .hasMatch())
        << grid->item(txt, 1)->text().toStdString();
    // The cell joins the parts of the difference with "; ", and the tooltip puts each part on its
    // own line.
    EXPECT_EQ(grid->item(txt, 2)->toolTip(),
              "только в копии: Next=10001\nтолько в текущем: Next=10002, 10001=b.pkg");

    grid->selectRow(txt);
    // The date is read before the click, because after the restore the rows are listed again and
    // this row may hold another copy.
    const QString date = grid->item(txt, 1)->text();
    backups.findChild<QPushButton*>("ButtonBackupRestore")->click();
    // The question names the file and the copy's date; the restore below goes ahead, so the answer
    // given let it proceed.
    EXPECT_EQ(dialogs.messages.back().text, "Восстановить Tolvarin.txt из копии от " + date +
                                                "? Текущий файл тоже будет сохранён в копии.");
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
    EXPECT_TRUE(backups.Restored());
    // The restore takes a copy of the current file first, so the two copies become three.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(Rows(grid).front(),
              (std::vector<QString>{"Tolvarin.txt",
                                    "только в копии: Next=10002, 10001=b.pkg; только в текущем: Next=10001"}))
        << "the file as it was is the newest copy";
    // The restored copy now matches the file, and the history copy is left as it was.
    EXPECT_EQ(Rows(grid, 1, true),
              (Table{{"Tolvarin.hst", "только в текущем: 10001=b.pkg"}, {"Tolvarin.txt", "не отличается"}}));
}

// The same restore through the main window's menu command, checking that the main grid follows it.
TEST_F(MainBackups, TheCommandRestoresAndTheGridFollows) {
    ASSERT_EQ(Cell(1, 3), "Да");
    // trigger() below blocks while the backup window is modal, so the clicks are queued to run
    // inside its event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFormBackups*>(QApplication::activeModalWidget());
        // With no modal backup window the lambda does nothing, and the expectations after
        // trigger() then fail.
        if (!dialog) return;
        auto* grid = dialog->findChild<QTableWidget*>("GridBackups");
        grid->selectRow(RowOf(grid, "Tolvarin.txt"));  // the list with a only
        dialog->findChild<QPushButton*>("ButtonBackupRestore")->click();
        dialog->findChild<QPushButton*>("ButtonBackupClose")->click();
    });
    form->MMConnectBackups->trigger();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10001\r\n10000=a.pkg\r\n");
    // Once the dialog closes, the main grid shows the state the restored list gives: a connected
    // and b no longer connected.
    EXPECT_EQ(Cell(0, 3), "Да");
    EXPECT_EQ(Cell(1, 3), "Нет") << "b is no longer connected";
}

// A restore whose write runs into the process's file size limit must leave the current list as it
// was and report an error.
TEST_F(MainBackups, ARestoreThatFailsHalfWayIsReportedAndChangesNothing) {
    if (!FileSizeLimit::available()) GTEST_SKIP() << "this system has no limit of a process's file sizes";
    std::string big = game.read("Tolvarin.txt");
    // Each line is 43 bytes, so 300 of them make the list about 12900 bytes, well past the
    // 4096-byte limit set below.
    for (int i = 0; i < 300; ++i)
        big += "// the user's own notes, kept in the list\r\n";
    game.write("Tolvarin.txt", big);
    Select(0, 0);
    form->ButtonDisconnectClick();  // the big list is kept as a copy
    // The current list is made short, so restoring the big copy is the write that runs into the
    // limit.
    game.write("Tolvarin.txt", "Next=10002\r\n");
    TFormBackups backups(game, form.get());
    auto* grid = backups.findChild<QTableWidget*>("GridBackups");
    // The copy taken by the disconnect is the newest one, and it sits in row 0.
    ASSERT_EQ(grid->item(0, 0)->text(), "Tolvarin.txt");
    grid->selectRow(0);
    {
        // The limit lives only in this block, so the reads and checks after it run without it.
        FileSizeLimit limit(4096);
        backups.findChild<QPushButton*>("ButtonBackupRestore")->click();
    }
    // At least two messages are expected: the restore question and then the error.
    ASSERT_GE(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages.back().icon, MsgIcon::Error) << "the failure is shown";
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n");
    EXPECT_FALSE(backups.Restored());
}
