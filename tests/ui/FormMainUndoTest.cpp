// Undo (Ctrl+Z, Правка → Отменить) takes back this window's connects, disconnects and deletes one
// step at a time, leaving the files byte for byte as before the step, names the step in the menu,
// and refuses a step whose files another program changed since.
#include "MainWindowFixture.h"

#include "app/QtText.h"

#include <QAction>
#include <QFileSystemWatcher>
#include <filesystem>
#include <functional>

namespace {

// Windows' side cannot take a file back out of the Recycle Bin yet (TrashRestores is false
// there): a delete is undone on POSIX only, and on Windows Undo says so and changes nothing.
#ifdef _WIN32
constexpr bool kDeleteUndone = false;
#else
constexpr bool kDeleteUndone = true;
#endif
// Chooses the Windows branch by a case's description: any case whose text contains "delete" is
// treated as a delete step, so renaming a case can move it between branches.
bool IsDelete(const char* what) { return std::string(what).find("delete") != std::string::npos; }

class MainUndo : public MainWindowTest {
protected:
    // The files a step may change, as they are now ("<none>" for a missing one).
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : {std::string("Tolvarin.txt"), std::string("Tolvarin.hst")})
            files[name] = os::fileExists(game.game(name)) ? game.read(name) : "<none>";
        // Each package is keyed by its name under "PQuest/", so a deleted quest shows as a key
        // gone and an undone delete as the same key with the same bytes again.
        for (const std::string& name : os::listFiles(game.quests(), "*"))
            files["PQuest/" + name] = TempDir::read(game.quests() + "/" + name);
        return files;
    }
    QString UndoText() const { return form->MMEditUndo->text(); }
};

}  // namespace

TEST_F(MainUndo, EachStepIsTakenBackByteForByteAndNamedInTheMenu) {
    const struct {
        const char* what;
        const char* list;  // Tolvarin.txt before, nullptr for none
        int top, bottom;   // the rows the step is made on
        std::function<void(TFormMain&)> step;
        const char* text;  // the menu's text for it
    } cases[] = {
        {"connect one, no files before", nullptr, 0, 0, [](TFormMain& f) { f.ButtonConnect->click(); },
         "Отменить подключение «Квест A»"},
        {"connect two", "Next=10001\r\n", 0, 1, [](TFormMain& f) { f.ButtonConnect->click(); },
         "Отменить подключение квестов (2)"},
        {"disconnect", "Next=10001\r\n10000=b.pkg\r\n", 1, 1,
         [](TFormMain& f) { f.ButtonDisconnect->click(); }, "Отменить отключение «Квест B»"},
        {"toggle a mixed selection", "Next=10001\r\n10000=b.pkg\r\n", 0, 1,
         [](TFormMain& f) { f.MMConnectToggle->trigger(); }, "Отменить подключение и отключение квестов (2)"},
        {"delete a connected quest", "Next=10001\r\n10000=b.pkg\r\n", 1, 1,
         [](TFormMain& f) { f.ButtonDelete->click(); }, "Отменить удаление «Квест B»"},
        {"delete two", "Next=10001\r\n10000=b.pkg\r\n", 0, 1, [](TFormMain& f) { f.ButtonDelete->click(); },
         "Отменить удаление квестов (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The quest folder, both game files and the whole trash are cleared first, since the
        // previous case may have left a connected list or a deleted package in the trash.
        for (const std::string& name : os::listFiles(game.quests(), "*"))
            std::filesystem::remove(game.quests() + "/" + name);
        std::filesystem::remove(game.game("Tolvarin.txt"));
        std::filesystem::remove(game.game("Tolvarin.hst"));
        std::filesystem::remove_all(Data("Trash"));
        SaveQuest(game, u"a.pkg", u"Квест A");
        SaveQuest(game, u"b.pkg", u"Квест B");
        if (c.list) game.write("Tolvarin.txt", c.list);
        // Taken before the window opens, so the equality after Undo also shows that opening the
        // window wrote nothing.
        const auto before = Files();
        TFormMain& f = Open(true);
        EXPECT_FALSE(f.MMEditUndo->isEnabled());
        Select(c.top, c.bottom);
        dialogs.answers = {MsgResult::Yes};
        c.step(f);
        // A step that changed no file would let the check after Undo pass trivially, so the case
        // stops here.
        ASSERT_NE(Files(), before);
        EXPECT_EQ(UndoText(), c.text);
        EXPECT_TRUE(f.MMEditUndo->isEnabled());
        dialogs.messages.clear();
        const auto after = Files();
        // The key press goes to the grid, so the Ctrl+Z shortcut is exercised and not just the
        // action.
        QTest::keyClick(f.DGQuest, Qt::Key_Z, Qt::ControlModifier);
        // Where a delete is not undone, Undo must show exactly one message naming the trash, leave
        // every file as the step left it and drop the step.
        if (!kDeleteUndone && IsDelete(c.what)) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_NE(dialogs.messages[0].text.indexOf("не возвращает файлы из корзины этой системы"), -1)
                << dialogs.messages[0].text.toStdString();
            EXPECT_EQ(Files(), after) << "nothing put back";
            EXPECT_FALSE(f.MMEditUndo->isEnabled()) << "the step is dropped";
            form.reset();
            continue;
        }
        // The streamed text is read only when the check fails, that is when a message exists.
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(f.Quests.size(), 2u) << "listed again";
        // Row 1 is Квест B; its connected cell reads Да only when the list before the step named
        // b.pkg: the disconnect case's list holds 10000=b.pkg, so Да; the first case has no list,
        // so Нет.
        EXPECT_EQ(Cell(1, 3),
                  QString(c.list && std::string(c.list).find("b.pkg") != std::string::npos ? "Да" : "Нет"));
        // An undone delete takes the package back out of the trash, so no info entry may remain
        // there.
        EXPECT_TRUE(os::listFiles(Data("Trash/info"), "*").empty()) << "nothing left of them in the trash";
        // With its only step taken back, the window has nothing left: the action is disabled, its
        // text loses the step's name and the tooltip says why.
        EXPECT_FALSE(f.MMEditUndo->isEnabled());
        EXPECT_EQ(UndoText(), "Отменить");
        EXPECT_EQ(f.MMEditUndo->toolTip(),
                  "Отменять нечего: в этом окне ещё не подключали, не отключали и не удаляли квесты.");
        form.reset();
    }
}

TEST_F(MainUndo, SeveralStepsGoBackInTurn) {
    // The last of the three steps is a delete, so this test needs a delete that can be undone.
    if (!kDeleteUndone) GTEST_SKIP() << "a file is not taken back out of the Recycle Bin yet";
    SaveQuest(game, u"a.pkg", u"A");
    SaveQuest(game, u"b.pkg", u"B");
    SaveQuest(game, u"c.pkg", u"C");
    TFormMain& f = Open(true);
    // states[0] is the folder before any step, states[1] after connecting A, states[2] after
    // connecting C; the delete's result is not stored since Undo never returns to it.
    std::vector<std::map<std::string, std::string>> states{Files()};
    Select(0, 0);
    f.ButtonConnect->click();
    states.push_back(Files());
    Select(2, 2);
    f.ButtonConnect->click();
    states.push_back(Files());
    Select(1, 1);
    dialogs.answers = {MsgResult::Yes};
    f.ButtonDelete->click();
    EXPECT_EQ(f.UndoCount(), 3u);
    // Runs i = 2, 1, 0: the first Undo takes back the delete and must give states[2], the second
    // the connect of C giving states[1], the last the connect of A giving states[0].
    for (size_t i = states.size(); i-- > 0;) {
        f.MMEditUndo->trigger();
        EXPECT_EQ(Files(), states[i]) << "back to state " << i;
    }
    EXPECT_EQ(f.UndoCount(), 0u);
    EXPECT_EQ(f.Quests.size(), 3u);
    EXPECT_EQ(dialogs.messages.size(), 1u) << "the delete's question alone";
}

// Each case makes one step, then changes its files or the trash from outside, and Undo must refuse
// with an error, write nothing and drop the step.
TEST_F(MainUndo, AStepWhoseFilesChangedSinceIsRefused) {
    const struct {
        const char* what;
        bool disconnectFirst;  // a connect needs a quest that is not connected
        std::function<void(TFormMain&)> step;
        std::function<void()> outside;
        const char* message;
    } cases[] = {
        {"the list changed after a connect", true, [](TFormMain& f) { f.ButtonConnect->click(); },
         [this] { game.write("Tolvarin.txt", "Next=10007\r\n10006=a.pkg\r\n"); },
         "Отменить нельзя: файл Tolvarin.txt изменился после этого шага. Он остался как есть."},
        {"the history changed after a disconnect", false, [](TFormMain& f) { f.ButtonDisconnect->click(); },
         [this] { game.write("Tolvarin.hst", "10000=a.pkg\r\n10001=x.pkg\r\n"); },
         "Отменить нельзя: файл Tolvarin.hst изменился после этого шага. Он остался как есть."},
        {"the name taken again after a delete", false, [](TFormMain& f) { f.ButtonDelete->click(); },
         [this] { SaveQuest(game, u"a.pkg", u"Another A"); },
         "Отменить удаление нельзя: в папке квестов снова есть файл a.pkg. Он остался как есть."},
        {"the trash emptied after a delete", false, [](TFormMain& f) { f.ButtonDelete->click(); },
         [this] { std::filesystem::remove_all(Data("Trash/files")); },
         "Отменить удаление нельзя: файла a.pkg больше нет в корзине или он там изменился."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Where deletes are not undone, every delete is refused with the same message, which the
        // other delete case already checks.
        if (!kDeleteUndone && std::string(c.what) == "the trash emptied after a delete") continue;
        for (const std::string& name : os::listFiles(game.quests(), "*"))
            std::filesystem::remove(game.quests() + "/" + name);
        std::filesystem::remove_all(Data("Trash"));
        SaveQuest(game, u"a.pkg", u"A");
        // a.pkg starts connected and in the history, so disconnect and delete apply to it
        // directly.
        game.write("Tolvarin.txt", "Next=10001\r\n10000=a.pkg\r\n");
        game.write("Tolvarin.hst", "10000=a.pkg\r\n");
        TFormMain& f = Open(true);
        Select(0, 0);
        // Only the connect case disconnects first; that disconnect is itself an undo step, which
        // is why the count is read after it.
        if (c.disconnectFirst) f.ButtonDisconnect->click();
        f.Watcher->blockSignals(true);  // the window's list as the step left it
        const size_t steps = f.UndoCount();
        dialogs.answers = {MsgResult::Yes};
        c.step(f);
        ASSERT_EQ(f.UndoCount(), steps + 1);
        c.outside();
        // The snapshot includes the outside change and must be exactly what remains after the
        // refused Undo.
        const auto outside = Files();
        dialogs.messages.clear();
        f.MMEditUndo->trigger();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // Where no delete is undone, that is the reason given first.
        EXPECT_EQ(dialogs.messages[0].text,
                  !kDeleteUndone && IsDelete(c.what)
                      ? "Отменить удаление здесь нельзя: Tolvarin не возвращает файлы из корзины этой системы. "
                        "Верните a.pkg из корзины сами."
                      : c.message);
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(Files(), outside) << "nothing written over the other program's change";
        EXPECT_EQ(f.UndoCount(), steps) << "the refused step is dropped";
        form.reset();
    }
}
