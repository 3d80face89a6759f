// The status line (why Connect is disabled, rows shown, packages that could not be read) and the
// list of those packages with what the user can do about them.
#include "MainWindowFixture.h"

#include "platform/Path.h"
#include "ui/FormLost.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>

namespace {

// Fixture for these tests: it adds one damaged quest folder and readers for the status labels and
// the grid of unreadable packages on top of the shared main-window fixture.
class MainStatus : public MainWindowTest {
protected:
    // a.pkg loads; Broken.pkg is no package and is connected as 10005; short.pkg has no
    // description; 中.pkg is a good quest whose name the game's code page cannot hold.
    void Damaged() {
        SaveQuest(game, u"a.pkg", u"A");
        game.write("PQuest/Broken.pkg", "garbage");
        // questinfo.txt holds only fifteen zero bytes, which the lost list is expected to report
        // as a quest without a description.
        MakePackage(game.quests() + "/short.pkg", {{u"questinfo.txt", std::string(15, '\0')}});
        // It gets a.pkg's bytes, so the package itself is sound and only its file name can put it
        // on the lost list.
        game.write("PQuest/中.pkg", TempDir::read(game.quests() + "/a.pkg"));
        game.write("Tolvarin.txt", "Next=10006\r\n10005=Broken.pkg\r\n");
    }
    // Returns "<hidden>" when the label would not be visible inside the form, so a hidden label
    // and one showing empty text never compare equal; isVisibleTo works even when the form is not
    // shown.
    QString Status(const char* label) const {
        QLabel* l = Child<QLabel>(label);
        return l->isVisibleTo(form.get()) ? l->text() : QString("<hidden>");
    }
    // Reads columns 0–2 of every row: the file name, the reason and the connection number, which
    // is empty when the package is not connected.
    static std::vector<std::vector<QString>> Rows(QTableWidget* grid) {
        std::vector<std::vector<QString>> rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows.push_back({grid->item(r, 0)->text(), grid->item(r, 1)->text(), grid->item(r, 2)->text()});
        return rows;
    }
};

using Table = std::vector<std::vector<QString>>;

}  // namespace

// The expected forms: 1, 21 and 101 take the first form, 2–4 and 22 the second, and 0, 5, 11–14,
// 111 and 1000 the third. So 11–14 follow the teens and not their last digit.
TEST(LangCount, RussianFormsOfACount) {
    TBlockParQX root(true);
    LangTable = LoadLangTable(root);
    const std::pair<long long, const char*> cases[] = {
        {1, "1 пакет"},         {2, "2 пакета"},      {4, "4 пакета"},    {5, "5 пакетов"},
        {11, "11 пакетов"},     {12, "12 пакетов"},   {14, "14 пакетов"}, {21, "21 пакет"},
        {22, "22 пакета"},      {111, "111 пакетов"}, {0, "0 пакетов"},   {101, "101 пакет"},
        {1000, "1000 пакетов"},
    };
    for (const auto& [n, start] : cases)
        EXPECT_EQ(LangCount(u"Status.Lost", n), QString(start) + " не удалось прочитать") << n;
    // LangTable is global, so it is cleared here as the test ends, just as the fixtures do in
    // TearDown.
    LangTable = nullptr;
}

// The count on the status line and the lost list have to agree: three packages, in the order they
// are listed below.
TEST_F(MainStatus, SaysHowManyPackagesCouldNotBeReadAndListsThemWithTheirReasons) {
    Damaged();
    TFormMain& f = Open();
    ASSERT_EQ(f.Quests.size(), 1u) << "the grid still lists exactly the quests that load";
    EXPECT_EQ(Status("LabelLost").contains("3 пакета не удалось прочитать"), true)
        << Status("LabelLost").toStdString();

    // The list is handed over as a function that scans again, so after each action the grid shows
    // the packages as they now stand; the trash below leaves two rows.
    TFormLost lost(game, [&] { return FindUnreadablePackages(game, f.Quests); });
    auto* grid = lost.findChild<QTableWidget*>("GridLost");
    auto* disconnect = lost.findChild<QPushButton*>("ButtonLostDisconnect");
    auto* trashButton = lost.findChild<QPushButton*>("ButtonLostTrash");
    EXPECT_EQ(Rows(grid), (Table{{"Broken.pkg", "пакет не читается", "10005"},
                                 {"short.pkg", "нет описания квеста", ""},
                                 {"中.pkg", "имя файла не годится для списка подключения или для игры", ""}}));
    EXPECT_EQ(grid->item(1, 1)->toolTip(), "нет описания квеста");

    // Disconnecting Broken.pkg removes only its Tolvarin.txt entry. Reselecting the row then shows
    // an empty number and a disabled Disconnect, since nothing is left to disconnect.
    grid->selectRow(0);
    ASSERT_TRUE(disconnect->isEnabled());
    disconnect->click();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10006\r\n");
    EXPECT_TRUE(os::fileExists(game.quests() + "/Broken.pkg")) << "only the entry goes";
    grid->selectRow(0);
    EXPECT_EQ(grid->item(0, 2)->text(), "");
    EXPECT_FALSE(disconnect->isEnabled());

    grid->selectRow(1);
    // The bytes are read before the trash so the trash's copy can be compared with them.
    const std::string shortBytes = TempDir::read(game.quests() + "/short.pkg");
    trashButton->click();
    EXPECT_EQ(dialogs.messages.back().text, "Переместить файл short.pkg в корзину?");
    EXPECT_EQ(Rows(grid).size(), 2u);
    EXPECT_FALSE(os::fileExists(game.quests() + "/short.pkg"));
    EXPECT_TRUE(trash.Holds("short.pkg", shortBytes));
}

// Trashing a connected package drops its list entry as well. When the trash itself fails, the file
// stays where it was and no files/ folder is left in the quest folder.
TEST_F(MainStatus, TrashFromTheListDisconnectsFirstAndAFailedOneKeepsTheFile) {
    Damaged();
    TFormMain& f = Open();
    TFormLost lost(game, [&] { return FindUnreadablePackages(game, f.Quests); });
    auto* grid = lost.findChild<QTableWidget*>("GridLost");
    grid->selectRow(0);  // Broken.pkg, connected
    lost.findChild<QPushButton*>("ButtonLostTrash")->click();
    EXPECT_EQ(game.read("Tolvarin.txt"), "Next=10006\r\n");
    EXPECT_TRUE(trash.Holds("Broken.pkg", "garbage"));
    // The rest breaks a freedesktop trash under the test's data folder; another trash cannot be
    // broken this way.
    if (!TrashProbe::Freedesktop()) return;  // the Recycle Bin cannot be broken from the test

    // A plain file in place of info/ means the trash cannot write its record for short.pkg, which
    // is now row 0 because Broken.pkg is gone.
    std::filesystem::remove_all(Data("Trash/info"));
    home.write("data/Trash/info", "a file in the way: the trash takes nothing more");
    grid->selectRow(0);  // short.pkg
    const std::string bytes = TempDir::read(game.quests() + "/short.pkg");
    lost.findChild<QPushButton*>("ButtonLostTrash")->click();
    EXPECT_EQ(dialogs.messages.back().text,
              "Не удалось переместить в корзину: short.pkg (a part of the path is not a folder). "
              "Файл остался в папке квестов.");
    EXPECT_EQ(dialogs.messages.back().icon, MsgIcon::Error);
    EXPECT_EQ(TempDir::read(game.quests() + "/short.pkg"), bytes);
    EXPECT_EQ(Rows(grid).size(), 2u);
    EXPECT_FALSE(os::folderExists(game.quests() + "/files"));
}

TEST_F(MainStatus, TheCommandAndTheLinkOpenTheListAndTheCountFollows) {
    Damaged();
    TFormMain& f = Open(true);
    QString opened;
    // trigger() blocks in the modal dialog's event loop, so this zero-delay timer runs inside it.
    // It records which dialog is open and deletes short.pkg meanwhile. Closing the dialog then
    // lets the count be taken again: 3 becomes 2.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString("<none>");
        os::deleteFile(game.quests() + "/short.pkg");  // meanwhile, elsewhere
        if (modal) modal->close();
    });
    f.MMFileLost->trigger();
    EXPECT_EQ(opened, "FormLost");
    EXPECT_TRUE(Status("LabelLost").contains("2 пакета не удалось прочитать")) << "counted again";

    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString("<none>");
        if (modal) modal->close();
    });
    opened.clear();
    // The link is activated by emitting the signal with "lost" directly, without a click.
    emit Child<QLabel>("LabelLost")->linkActivated("lost");
    EXPECT_EQ(opened, "FormLost");
}

TEST_F(MainStatus, WhyConnectIsDisabledAndHowManyRowsTheFilterShows) {
    SaveQuest(game, u"a.pkg", u"A");
    // The third argument false saves b without logic. With c connected and a fourth, unsaved row
    // made by New, each row gives a different reason.
    SaveQuest(game, u"b.pkg", u"B", false);
    SaveQuest(game, u"c.pkg", u"C");
    game.write("Tolvarin.txt", "Next=10001\r\n10000=c.pkg\r\n");
    TFormMain& f = Open();
    f.ButtonNewClick();
    EXPECT_EQ(Status("LabelLost"), "<hidden>") << "every package was read";
    struct Case {
        int top, bottom;
        QString status;
    } cases[] = {
        {0, 0, ""},
        {1, 1, "Подключить нельзя: у квеста нет логики (*.qm). Загрузите её в редакторе."},
        {2, 2, "Подключать нечего: всё выбранное уже подключено."},
        {3, 3, "Подключить нельзя: у квеста нет файла пакета, он ещё не сохранён."},
        {1, 3,
         "Подключить нельзя: у квеста нет файла пакета, он ещё не сохранён."},  // the same as the tooltip
        {0, 3, ""},                                                             // a can be connected
    };
    // The status text is empty exactly when Connect is enabled. For a mixed selection such as rows
    // 1–3, the unsaved quest's reason is the one shown, and rows 0–3 show nothing because a can
    // still be connected.
    for (const Case& c : cases) {
        Select(c.top, c.bottom);
        EXPECT_EQ(Child<QLabel>("LabelStatus")->text(), c.status) << c.top << "-" << c.bottom;
        EXPECT_EQ(f.ButtonConnect->isEnabled(), c.status.isEmpty());
    }
    // The row count shows only while the filter hides rows: "c" leaves one of the four.
    EXPECT_EQ(Status("LabelShown"), "<hidden>");
    Child<QLineEdit>("EditFilter")->setText("c");
    EXPECT_EQ(Status("LabelShown"), "Показано квестов: 1 из 4");
}

TEST_F(MainStatus, SaysWhenTheGamePicturesCannotBeReadBesideWhyConnectIsDisabled) {
    SaveQuest(game, u"b.pkg", u"B", false);
    TFormMain& f = Open();
    Select(0, 0);
    EXPECT_EQ(Status("LabelGamePictures"), "Картинки игры не читаются") << "no DATA/common.pkg";
    const QString tip = Child<QLabel>("LabelGamePictures")->toolTip();
    EXPECT_TRUE(tip.startsWith("Картинки игры не удалось прочитать: нет файла ")) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith("common.pkg")) << tip.toStdString();
    EXPECT_EQ(Child<QLabel>("LabelStatus")->text(),
              "Подключить нельзя: у квеста нет логики (*.qm). Загрузите её в редакторе.")
        << "the connect reason keeps its place";

    // With DATA/common.pkg made, reloading the list hides the warning again, and so does a freshly
    // opened form.
    game.makeCommonPackage({{u"a.jpg", Jpeg(1)}});
    f.LoadQuestList();
    EXPECT_EQ(Status("LabelGamePictures"), "<hidden>") << "checked again as the list loads";
    Open();
    EXPECT_EQ(Status("LabelGamePictures"), "<hidden>");
}
