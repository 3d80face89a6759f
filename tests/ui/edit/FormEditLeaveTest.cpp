// Leaving the editor with changes by every way out, and where the keyboard starts when it opens.
#include "EditFixture.h"

#include "ui/FormMain.h"
#include "ui/WindowStartup.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

using FormEditLeave = EditorTest;

// A key as the window system delivers it to the window: shortcuts first, then the focused control.
void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A Click sends a key press and then its release to w.
    QTest::sendKeyEvent(QTest::Click, w, key, QString(), modifiers);
}

const QString kDiscard = "Закрыть редактор без сохранения? Изменения будут потеряны.";

}  // namespace

// Four ways out after each of three kinds of change: unanswered, the question's default No keeps
// the editor; Yes closes it, and the reloaded package shows nothing was saved.
TEST_F(FormEditLeave, EveryWayOutAsksOnceWithNoAsTheDefault) {
    auto saved = SavedQuest(game, u"q.pkg", {{Jpeg(1), u"links 0\r\n", u""}, {Jpeg(2), u"links 1\r\n", u""}});
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a deleted picture", [&] { Button("ButtonImageDelete")->click(); }},
        {"typed links", [&] { Links()->setPlainText("typed"); }},
        {"a field", [&] { Line("EditQuestName")->setText("typed"); }},
    };
    const struct {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"Отменить", [&] { Cancel(); }},
        {"Escape", [&] { Key(form.get(), Qt::Key_Escape); }},
        {"the close box", [&] { form->close(); }},
        {"Ctrl+Q", [&] { Key(form.get(), Qt::Key_Q, Qt::ControlModifier); }},
    };
    for (const auto& way : ways) {
        for (const auto& change : changes) {
            const std::string what = std::string(way.what) + " after " + change.what;
            // The same quest is opened every round; Reload has read it again from its package
            // after the round before.
            Open(*saved);
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())) << what;
            dialogs.messages.clear();
            change.change();  // a picture's deletion asks its own question: Yes
            // Cleared again so only the question the way out asks is counted.
            dialogs.messages.clear();
            way.leave();  // nothing answered: the default button, No
            ASSERT_EQ(dialogs.messages.size(), 1u) << what;
            EXPECT_EQ(dialogs.messages[0].text, kDiscard) << what;
            EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNoDefaultNo) << what;
            EXPECT_TRUE(form->isVisible()) << what << ": No keeps the editor with the change";

            dialogs.answers = {MsgResult::Yes};
            way.leave();
            EXPECT_EQ(dialogs.messages.size(), 2u) << what;
            EXPECT_FALSE(form->isVisible()) << what;
            QCoreApplication::processEvents();  // Ctrl+Q's closing of the other windows
            // Reading the package again checks the copy on disk: still two pictures, picture 0's
            // links and the name SavedQuest gave.
            Reload(*saved);
            ASSERT_EQ(saved->Picture_Count(), 2) << what;
            EXPECT_EQ(saved->Pictures[0].Links, u"links 0\r\n") << what;
            EXPECT_EQ(saved->Name, u"Квест") << what;
        }
        // Without a change each way closes at once.
        Open(*saved);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())) << way.what;
        dialogs.messages.clear();
        way.leave();
        EXPECT_FALSE(form->isVisible()) << way.what;
        EXPECT_TRUE(dialogs.messages.empty()) << way.what;
        QCoreApplication::processEvents();
    }
}

TEST_F(FormEditLeave, TheQuestionsDefaultButtonIsTheOneEnterPresses) {
    // The real message box: Enter answers with its default button.
    const struct {
        MsgButtons buttons;
        MsgResult enter;
    } cases[] = {{MsgButtons::YesNoDefaultNo, MsgResult::No}, {MsgButtons::YesNo, MsgResult::Yes}};
    // With no fake installed, CurrentDialogs() shows a real message box.
    SetDialogs(nullptr);
    for (const auto& c : cases) {
        bool shown = false;
        // message() blocks in the box's modal loop, so this timer fires inside it, finds the box
        // as the active modal widget and presses Return.
        QTimer::singleShot(0, [&] {
            auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
            shown = box != nullptr;
            if (box) Key(box, Qt::Key_Return);
        });
        // Enter must give No for YesNoDefaultNo and Yes for plain YesNo.
        EXPECT_EQ(CurrentDialogs().message(nullptr, kDiscard, "EditQuest", MsgIcon::Question, c.buttons), c.enter);
        EXPECT_TRUE(shown);
    }
    // The fake is put back for the rest of the fixture.
    SetDialogs(&dialogs);
}

TEST_F(FormEditLeave, CtrlQAndTheProgramsEndAskInTheModalEditorAndThenCloseTheMainWindow) {
    // Only the package on disk is needed: the main window made by CreateWindows lists the game
    // folder's quests, so the returned quest is dropped at once.
    SavedQuest(game, u"q.pkg").reset();
    const struct {
        const char* what;
        std::function<void(TFormEdit*)> leave;
    } ways[] = {
        {"Ctrl+Q", [](TFormEdit* editor) { Key(editor, Qt::Key_Q, Qt::ControlModifier); }},
        // The session's end closes every window, the modal editor first.
        {"closing all windows", [](TFormEdit*) { QApplication::closeAllWindows(); }},
    };
    for (const auto& way : ways) {
        CreateWindows(game);
        TFormMain* main = ProgramWindows().FormMain;
        TFormEdit* editor = ProgramWindows().FormEdit;
        main->show();
        // Row 0, column 1 makes the first quest current, so ButtonEditClick edits it.
        main->DGQuest->setCurrentIndex(main->DGQuest->Model().index(0, 1));
        dialogs.messages.clear();
        bool openAfterNo = false, mainAfterNo = false;
        // ButtonEditClick runs the editor modally and returns only when it closes, so the whole
        // exchange is scripted in this timer, which fires inside that loop.
        QTimer::singleShot(0, editor, [&] {
            editor->activateWindow();
            if (!QTest::qWaitForWindowActive(editor)) ADD_FAILURE() << "the editor is not active";
            Find<QLineEdit>(editor, "EditQuestName")->setText("typed");
            way.leave(editor);  // the default answer, No
            openAfterNo = editor->isVisible();
            mainAfterNo = main->isVisible();
            dialogs.answers = {MsgResult::Yes};
            way.leave(editor);
            // Ends the modal loop if the Yes answer did not, so ButtonEditClick returns.
            if (editor->isVisible()) editor->done(QDialog::Rejected);  // the way out was not taken
        });
        main->ButtonEditClick();
        // Delivers pending events, so the main window's closing has taken place before it is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(openAfterNo) << way.what;
        EXPECT_TRUE(mainAfterNo) << way.what;
        // One question answered No, one answered Yes.
        ASSERT_EQ(dialogs.messages.size(), 2u) << way.what;
        EXPECT_EQ(dialogs.messages[0].text, kDiscard) << way.what;
        EXPECT_FALSE(main->isVisible()) << way.what << ": the program ends";
        // The first quest keeps the name SavedQuest gave it.
        EXPECT_EQ(main->Quests[0]->Name, u"Квест") << way.what << ": the edit was dropped";
        DestroyWindows();
    }
}

// The cases run in order and each depends on the page the one before left current, since the
// editor opens a listed quest on the page last used.
TEST_F(FormEditLeave, TheKeyboardStartsInAFieldThatTakesIt) {
    auto withPicture = SavedQuest(game, u"p.pkg", {{Jpeg(1), u"links\r\n", u""}});
    auto without = SavedQuest(game, u"q.pkg");
    auto* pages = Child<QTabWidget>("ElPageControl1");

    // The pictures page was used last: a listed quest keeps it, a new quest opens on its main page.
    Open(*withPicture);
    // Cancel with no change closes at once, leaving the pictures page as the last used.
    pages->setCurrentWidget(&Pictures());
    Cancel();
    const struct {
        const char* what;
        TQuest* quest;
        const char* page;
        const char* focus;
    } cases[] = {
        {"a listed quest with a picture", withPicture.get(), "TabSheetImages", "ImageEdit"},
        {"a listed quest without one", without.get(), "TabSheetImages", "ButtonImageAdd"},
        {"a new quest", nullptr, "TabSheetMain", "EditFileName"},
        {"a listed quest on the main page", withPicture.get(), "TabSheetMain", "EditQuestName"},
    };
    for (const auto& c : cases) {
        TQuest fresh(game);
        // A null quest opens a fresh, unsaved one as a new quest.
        Open(c.quest ? *c.quest : fresh);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())) << c.what;
        EXPECT_EQ(pages->currentWidget()->objectName(), c.page) << c.what;
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << c.what;
        EXPECT_EQ(focus->objectName(), c.focus) << c.what;
        EXPECT_TRUE(focus->isEnabled()) << c.what;
        // Only the quest with a picture has one selected, so only there is the link editor
        // enabled.
        EXPECT_EQ(Links()->isEnabled(), c.quest == withPicture.get()) << c.what << ": links need a picture";
        // QTest::keyClicks with a null widget delivers to the application's focus widget, as a
        // user's typing would.
        if (!c.quest) {
            // The window's first keys go to the focused field: they name the new quest's file.
            QTest::keyClicks(static_cast<QWidget*>(nullptr), "Orion");
            EXPECT_EQ(Line("EditFileName")->text(), "Orion");
            // The typed name is a change, so Cancel asks; Yes lets it close.
            dialogs.answers = {MsgResult::Yes};
        }
        Cancel();
        EXPECT_FALSE(form->isVisible()) << c.what;
    }
}
