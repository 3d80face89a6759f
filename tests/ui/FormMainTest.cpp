/*
 * Checks the main quest window against a temporary game folder. The fixture loads the global
 * language table, builds a TFormMain and drives it through the same steps each time: texts, then
 * the quest list, then the grid. Its helpers select whole rows, send double-clicks, read cell text
 * and read the five button states. The tests read the connection list Tolvarin.txt and the quest
 * folder after each command, and FakeDialogs supplies the answers and records every message.
 * Covered are texts and sizes, the game-folder command, the empty list, order and selection rules,
 * connecting and deleting, row colours, pruning at start-up, file errors, and why commands are
 * disabled.
 */
#include "../quest/GameFolder.h"

#include "app/Application.h"
#include "app/GameFolderChoice.h"
#include "app/LangText.h"
#include "params/QX_BlockPar.h"
#include "platform/File.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "support/FakeDialogs.h"
#include "support/Settings.h"
#include "support/System.h"
#include "support/ShownPath.h"
#include "ui/FormMain.h"

#include <QLineEdit>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A game folder with the language table loaded and the dialogs answered by the test.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { LangTable = LoadLangTable(root); }
    // The form is destroyed before the global table is cleared, so no form outlives the texts it
    // was built from.
    void TearDown() override {
        form.reset();
        LangTable = nullptr;
    }

    // Each call replaces any earlier form; CreationPrunesTheConnectionList and
    // CreationLeavesAListWithNothingToPruneAlone check what this sequence does to Tolvarin.txt.
    TFormMain& open() {
        form = std::make_unique<TFormMain>(game);
        form->SetTexts();
        form->LoadQuestList();
        form->RefreshGrid();
        return *form;
    }
    // The current index goes to column 1 of the top row, then whole rows top..bottom replace the
    // selection, so the current row is always the top one.
    void select(int top, int bottom) {
        auto& model = form->DGQuest->Model();
        form->DGQuest->setCurrentIndex(model.index(top, 1));
        form->DGQuest->selectionModel()->select(
            QItemSelection(model.index(top, 0), model.index(bottom, model.columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
    // The event goes synchronously to the viewport at the centre of the name cell, so no shown
    // window or event loop is needed; the button parameter lets the right-button case be tested.
    void doubleClick(int row, Qt::MouseButton button = Qt::LeftButton) {
        const QRect cell = form->DGQuest->visualRect(form->DGQuest->Model().index(row, 1));
        QMouseEvent e(QEvent::MouseButtonDblClick, cell.center(),
                      form->DGQuest->viewport()->mapToGlobal(cell.center()), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(form->DGQuest->viewport(), &e);
    }
    QString cell(int row, int column) { return form->DGQuest->Model().CellText(row, column); }
    // Fixed order: Connect, Disconnect, New, Delete, Edit; the expected vectors follow it.
    std::vector<bool> enabled() {
        return {form->ButtonConnect->isEnabled(), form->ButtonDisconnect->isEnabled(),
                form->ButtonNew->isEnabled(), form->ButtonDelete->isEnabled(), form->ButtonEdit->isEnabled()};
    }

    GameFolder game;
    // Built with true before SetUp runs, since SetUp loads the language table from it.
    TBlockParQX root{true};
    FakeDialogs dialogs;
    std::unique_ptr<TFormMain> form;
};

}  // namespace

TEST_F(MainWindow, TextsOfButtonsAndMenus) {
    TFormMain& f = open();
    f.show();
    const QString caption("Tolvarin - Подключение дополнительных квестов к Zarvane");
    EXPECT_EQ(f.windowTitle(), caption + " — " + ShownPath(game.path()))
        << "the title names the open game folder";
    EXPECT_EQ(TolvarinApplication::Title, caption) << "the application title, set when shown";
    EXPECT_TRUE(QApplication::applicationDisplayName() != f.windowTitle())
        << "other windows keep their titles";
    EXPECT_EQ(f.ButtonConnect->text(), QString("Подключить"));
    EXPECT_EQ(f.ButtonDisconnect->text(), QString("Отключить"));
    EXPECT_EQ(f.ButtonEdit->text(), QString("Редактировать"));
    EXPECT_EQ(f.MMFile->title(), QString("&Файл")) << "Alt+Ф opens it";
    EXPECT_EQ(f.MMConnect->title(), QString("&Подключение"));
    EXPECT_EQ(f.MMFileExit->text(), QString("Выход"));
    EXPECT_EQ(f.MMFileCreate->text(), f.ButtonNew->text());
    EXPECT_EQ(f.MMFileEdit->text(), f.ButtonEdit->text());
    EXPECT_EQ(f.MMFileDelete->text(), f.ButtonDelete->text());
    EXPECT_EQ(f.MMConnectConnect->text(), f.ButtonConnect->text());
    EXPECT_EQ(f.MMConnectDisconnect->text(), f.ButtonDisconnect->text());
    // The expected QSize is the client area.
    EXPECT_EQ(f.size(), QSize(619, 459)) << "627 x 488 less the system's frame";
    EXPECT_GE(f.EditFilter->width(),
              f.EditFilter->fontMetrics().horizontalAdvance(f.EditFilter->placeholderText()) + 20)
        << "the filter's hint shows whole at the first size";
    EXPECT_EQ(f.ButtonNew->geometry(), QRect(225, 5, 88, 25));
    // Holds only if column 1 absorbs the width left over by columns 0, 2, 3 and 4.
    EXPECT_EQ(f.DGQuest->columnWidth(1), f.DGQuest->viewport()->width() - f.DGQuest->columnWidth(0) -
                                             f.DGQuest->columnWidth(2) - f.DGQuest->columnWidth(3) -
                                             f.DGQuest->columnWidth(4))
        << "the name column takes the width the others leave";
    EXPECT_EQ(f.DGQuest->rowHeight(0), 18);
}

TEST_F(MainWindow, TheGameFolderCommandClosesTheWindowForTheFolderChosen) {
    EXPECT_FALSE(open().MMFileGameFolder->isVisible()) << "a copy in the game folder keeps it";
    // A second game folder is made under a fake home's Wine drive, with its own settings folder.
    // Once the start-up choice has been made, a form opened after it shows the game-folder
    // command.
    TempDir settings, home;
    testsys::useSettingsFolder(settings.path());
    const std::string other = home.file(".wine/drive_c/Zarvane");
    std::filesystem::create_directories(other);
    home.write(".wine/drive_c/Zarvane/zarvane.exe", "MZ");
    ASSERT_EQ(ChooseGameFolderAtStart({game.path(), "", home.path()}), game.path());

    TFormMain& f = open();
    f.show();
    EXPECT_EQ(f.MMFileGameFolder->text(), GameFolderCommandText());
    ASSERT_TRUE(f.MMFileGameFolder->isVisible());
    // With no pick queued the chooser is cancelled and the window stays; pick 1 chooses the second
    // folder.
    f.MMFileGameFolder->trigger();  // cancelled
    EXPECT_TRUE(f.isVisible());
    dialogs.picks = {1};  // after the folder in use
    f.MMFileGameFolder->trigger();
    EXPECT_FALSE(f.isVisible());
    std::string next;
    // The chosen folder is handed over once, as a canonical path; a second take finds nothing.
    EXPECT_TRUE(TakeGameFolderChange(next));
    EXPECT_EQ(next, os::fromFsPath(std::filesystem::canonical(os::fsPath(other))));
    EXPECT_FALSE(TakeGameFolderChange(next));
}

TEST_F(MainWindow, EmptyFolderShowsOneEmptyRowAndOnlyNew) {
    TFormMain& f = open();
    EXPECT_EQ(f.DGQuest->Model().rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QString());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(f.MMFileCreate->isEnabled());
    EXPECT_FALSE(f.MMFileDelete->isEnabled());
    f.ButtonNewClick();
    EXPECT_EQ(f.DGQuest->currentIndex().row(), 0);
    EXPECT_EQ(f.Quests.size(), 1u);
    // A new quest can be edited or deleted but not connected, and the second New makes row 1
    // current.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true, true}))
        << "a new quest cannot be connected";
    f.ButtonNewClick();
    EXPECT_EQ(f.DGQuest->currentIndex().row(), 1) << "the new row becomes current";
    EXPECT_TRUE(os::listFiles(game.quests(), "*").empty()) << "New writes nothing";
}

// A.pkg sorts before b.pkg, so the order ignores case; the number column counts from 1 (row 2
// shows "3").
TEST_F(MainWindow, ListsIgnoringCaseAndSelectionRules) {
    SaveQuest(game, u"b.pkg", u"Бета");
    SaveQuest(game, u"A.pkg", u"Альфа");
    SaveQuest(game, u"c.pkg", u"Гамма");
    TFormMain& f = open();
    ASSERT_EQ(f.Quests.size(), 3u);
    EXPECT_EQ(cell(0, 2), QString("A.pkg"));
    EXPECT_EQ(cell(1, 2), QString("b.pkg"));
    EXPECT_EQ(cell(2, 2), QString("c.pkg"));
    EXPECT_EQ(cell(2, 0), QString("3"));
    EXPECT_EQ(cell(1, 1), QString("Бета"));
    EXPECT_EQ(cell(1, 3), QString("Нет"));

    // Delete works on several rows, Edit only on one.
    select(0, 2);
    EXPECT_FALSE(f.ButtonEdit->isEnabled());
    EXPECT_TRUE(f.ButtonDelete->isEnabled());
    select(1, 1);
    EXPECT_TRUE(f.ButtonEdit->isEnabled());

    // The queued No declines the first delete; the second delete, with no answer queued, removes
    // all three after a single question.
    dialogs.answers = {MsgResult::No};
    select(0, 2);
    f.ButtonDeleteClick();
    EXPECT_EQ(f.Quests.size(), 3u) << "No keeps everything";

    f.ButtonDeleteClick();
    ASSERT_EQ(dialogs.messages.size(), 2u) << "one question for the three rows";
    EXPECT_EQ(dialogs.messages[1].text, QString("Вы действительно хотите удалить квест?\n\n"
                                                "«Альфа» (A.pkg)\n«Бета» (b.pkg)\n«Гамма» (c.pkg)\n\n"
                                                "Файлы квестов будут перемещены в корзину."))
        << "the question names the quests";
    EXPECT_EQ(dialogs.messages[1].caption, f.windowTitle());
    EXPECT_EQ(dialogs.messages[1].icon, MsgIcon::Question);
    EXPECT_TRUE(f.Quests.empty());
    EXPECT_TRUE(os::listFiles(game.quests(), "*.pkg").empty());
    EXPECT_EQ(f.DGQuest->Model().rowCount(), 1);
}

TEST_F(MainWindow, ConnectMixedSelectionDoubleClickAndDelete) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C", false);
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
    TFormMain& f = open();
    ASSERT_TRUE(f.Quests[0]->Connected);
    select(0, 1);
    EXPECT_TRUE(f.ButtonConnect->isEnabled());
    EXPECT_TRUE(f.ButtonDisconnect->isEnabled());
    select(2, 2);
    EXPECT_FALSE(f.ButtonConnect->isEnabled()) << "a quest without logic cannot be connected";

    select(0, 2);
    // Only b is connected: it takes 10001 and Next moves to 10002. c, having no logic, is skipped
    // while a keeps 10000.
    f.ButtonConnectClick();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n");
    EXPECT_EQ(cell(1, 3), QString("Да"));
    EXPECT_EQ(cell(2, 3), QString("Нет"));

    // A left double-click toggles the row; reconnecting b reuses its earlier 10001, and Next stays
    // at 10002.
    doubleClick(1, Qt::RightButton);
    EXPECT_TRUE(f.Quests[1]->Connected) << "only the left button double-clicks";
    doubleClick(1);
    EXPECT_FALSE(f.Quests[1]->Connected);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=a.pkg\r\n");
    doubleClick(1);
    EXPECT_TRUE(f.Quests[1]->Connected);
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10000=a.pkg\r\n10001=b.pkg\r\n") << "the old number";

    // Deleting a connected quest removes its entry and its file, and b moves up to row 0.
    select(0, 0);
    f.ButtonDeleteClick();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n10001=b.pkg\r\n");
    EXPECT_FALSE(os::fileExists(game.quests() + "/a.pkg"));
    EXPECT_EQ(cell(0, 2), QString("b.pkg"));

    // Disconnect on a connected and an unconnected row leaves only the Next line.
    select(0, 1);
    f.ButtonDisconnectClick();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10002\r\n");
}

TEST_F(MainWindow, RowColoursInARenderedGrid) {
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C");
    // The list here has no Next line, and the colours are read from a real rendering of the shown
    // grid.
    game.write("Tolvarin.txt", "10000=a.pkg\r\n10001=c.pkg\r\n");
    TFormMain& f = open();
    f.show();
    select(2, 2);
    const QImage image = f.DGQuest->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
        const QRect r = f.DGQuest->visualRect(f.DGQuest->Model().index(row, 2));
        // Samples a pixel 3 px inside the right edge of the file-name cell, on its middle line,
        // where no text is drawn.
        return QColor(image.pixel(r.right() - 3, r.center().y()));
    };
    EXPECT_EQ(colourOf(0), QColor(206, 255, 206));
    EXPECT_EQ(colourOf(1), QColor(255, 255, 255));
    EXPECT_NE(colourOf(2), QColor(206, 255, 206)) << "a selected connected row keeps the selection colours";
    EXPECT_EQ(colourOf(2), f.DGQuest->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST_F(MainWindow, CreationPrunesTheConnectionList) {
    SaveQuest(game, u"a.pkg", u"A");
    // gone.pkg has no package and is dropped. A.PKG stays because the match with a.pkg ignores
    // case, and the comment and Next lines are kept as written.
    game.write("Tolvarin.txt", "// list\r\nNext=10002\r\n10000=gone.pkg\r\n10001=A.PKG\r\n");
    open();
    EXPECT_EQ(game.read("Tolvarin.txt"), "// list\r\nNext=10002\r\n10001=A.PKG\r\n");
}

TEST_F(MainWindow, ErrorsOfTheConnectionFilesAreShown) {
    SaveQuest(game, u"a.pkg", u"A");
    TFormMain& f = open();
    // A folder named Tolvarin.hst makes the history unwritable, and Connect reports the file error
    // as an error message.
    os::createFolder(game.game("Tolvarin.hst"));  // the history cannot be read
    select(0, 0);
    f.ButtonConnect->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(),
              "TFileQX.CreateNew. FileName=" + game.game("Tolvarin.hst") + ": is a folder");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
    // The history goes first: the list was not touched, and the row says what the list says.
    EXPECT_FALSE(os::fileExists(game.game("Tolvarin.txt")));
    EXPECT_FALSE(f.Quests[0]->Connected);
    EXPECT_EQ(cell(0, 3), QString("Нет"));
    EXPECT_TRUE(f.ButtonConnect->isEnabled());
}

// Start-up writes nothing it did not change: a list that loses no entry is not rewritten.
TEST_F(MainWindow, CreationLeavesAListWithNothingToPruneAlone) {
    SaveQuest(game, u"a.pkg", u"A");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
    // A rewrite would give the file a new identity, date and (on POSIX) mode.
    const std::string list = game.game("Tolvarin.txt");
    // Odd mode and time values make any rewrite visible, even one that writes the same bytes.
    ASSERT_TRUE(testsys::setMode(list, 0600));
    ASSERT_TRUE(testsys::setModifiedTime(list, 1000000000));
    const unsigned mode = testsys::modeOf(list);
    const auto written = std::filesystem::last_write_time(os::fsPath(list));
    os::FileInfo was, is;
    ASSERT_TRUE(os::fileInfo(list, was));
    open();
    ASSERT_TRUE(os::fileInfo(list, is));
    // sameFile compares the file's identity, so replacing the file with a copy would fail here
    // too.
    EXPECT_TRUE(is.sameFile(was));
    EXPECT_EQ(std::filesystem::last_write_time(os::fsPath(list)), written);
    EXPECT_EQ(testsys::modeOf(list), mode);
}

TEST_F(MainWindow, DisabledCommandsSayWhy) {
    const char* const kNotConnected = "Отключать нечего: выбранное не подключено.";
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C", false);
    game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
    TFormMain& f = open();
    // Row order: 0 = a (connected), 1 = b, 2 = c (no logic), 3 = the new quest.
    f.ButtonNewClick();  // row 3: a quest without a package file yet
    struct Case {
        int top, bottom;
        const char* connect;  // the tooltip; "" when the button is enabled
        const char* edit;
        const char* disconnect;
    } cases[] = {
        {0, 0, "Подключать нечего: всё выбранное уже подключено.", "", ""},
        {1, 1, "", "", kNotConnected},
        {2, 2, "Подключить нельзя: у квеста нет логики (*.qm). Загрузите её в редакторе.", "", kNotConnected},
        {3, 3, "Подключить нельзя: у квеста нет файла пакета, он ещё не сохранён.", "", kNotConnected},
        {2, 3, "Подключить нельзя: у квеста нет файла пакета, он ещё не сохранён.", "Выберите один квест.",
         kNotConnected},
        {0, 1, "", "Выберите один квест.", ""},
    };
    for (const Case& c : cases) {
        select(c.top, c.bottom);
        const auto label = ::testing::Message() << "rows " << c.top << "-" << c.bottom;
        // An empty string in a case means the button must be enabled, with no tooltip; Delete
        // never has one.
        EXPECT_EQ(f.ButtonConnect->isEnabled(), *c.connect == 0) << label;
        EXPECT_EQ(f.ButtonConnect->toolTip(), QString(c.connect)) << label;
        EXPECT_EQ(f.ButtonEdit->isEnabled(), *c.edit == 0) << label;
        EXPECT_EQ(f.ButtonEdit->toolTip(), QString(c.edit)) << label;
        EXPECT_EQ(f.ButtonDisconnect->toolTip(), QString(c.disconnect)) << label;
        EXPECT_EQ(f.ButtonDelete->toolTip(), QString()) << label;
    }
}

// With only the empty row, all four commands share one tooltip and the status line stays empty.
TEST_F(MainWindow, WithoutQuestsEveryCommandSaysThatNoneIsSelected) {
    TFormMain& f = open();
    for (QPushButton* b : {f.ButtonConnect, f.ButtonDisconnect, f.ButtonEdit, f.ButtonDelete}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(b->toolTip(), QString("Квест не выбран.")) << b->objectName().toStdString();
    }
    EXPECT_EQ(f.findChild<QLabel*>("LabelStatus")->text(), QString()) << "nothing to explain";
}
