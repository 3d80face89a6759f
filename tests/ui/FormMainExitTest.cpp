// Leaving the program from the main window with new quests that were never saved.
#include "MainWindowFixture.h"

#include "quest/Quest.h"

#include <QAction>
#include <functional>

namespace {

using MainExit = MainWindowTest;

// The exact text that every way out must show.
const QString kQuestion = QString::fromUtf8("Несохранённые новые квесты будут потеряны. Выйти?");

// A new row of the list, as the editor leaves it when cancelled: filled by fill.
void AddNewQuest(TFormMain& f, const GameFolder& game, const std::function<void(TQuest&)>& fill) {
    // The quest is put straight into Quests without being saved, so it has no package file, and
    // RefreshGrid makes the window show it as a row.
    auto quest = std::make_unique<TQuest>(game);
    fill(*quest);
    f.Quests.push_back(std::move(quest));
    f.RefreshGrid();
}

}  // namespace

// Every way out asks once, with No as its default: No keeps the window, Yes closes it.
TEST_F(MainExit, ANewQuestHoldingSomethingIsAskedForOnEveryWayOut) {
    // The three ways out: the Ctrl+Q shortcut, the File menu's exit entry and closing the window.
    const struct {
        const char* way;
        std::function<void(TFormMain&)> leave;
    } ways[] = {
        {"Ctrl+Q", [](TFormMain& f) { QTest::sendKeyEvent(QTest::Click, f.windowHandle(), Qt::Key_Q, QString(),
                                                           Qt::ControlModifier); }},
        {"Выход", [](TFormMain& f) { f.MMFileExit->trigger(); }},
        {"close box", [](TFormMain& f) { f.close(); }},
    };
    // Each kind of content on its own is enough to make the new row worth asking about.
    const struct {
        const char* what;
        std::function<void(TQuest&)> fill;
    } contents[] = {
        {"logic", [](TQuest& q) { q.Logic.StrAdd("logic"); }},
        {"a name", [](TQuest& q) { q.Name = u"Новый"; }},
        {"an item text", [](TQuest& q) { q.ItemText = u"text"; }},
    };
    for (const auto& c : contents) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(c.what) + ", " + w.way);
            dialogs.messages.clear();
            // A fresh window for each pair, since the Yes at the end of the previous round closed
            // the last one.
            TFormMain& f = Open(true);
            AddNewQuest(f, game, c.fill);

            // One queued answer serves one question; No must leave the window open.
            dialogs.answers = {MsgResult::No};
            w.leave(f);
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, kQuestion);
            EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNoDefaultNo);
            EXPECT_TRUE(f.isVisible()) << "No keeps the program";

            dialogs.answers = {MsgResult::Yes};
            // After No the same way out is taken again and must ask again, which makes one more
            // question and not a silent close.
            w.leave(f);
            EXPECT_EQ(dialogs.messages.size(), 2u);
            EXPECT_FALSE(f.isVisible()) << "Yes ends it";
        }
    }
}

// Ctrl+Q must close the window without a question when nothing unsaved could be lost.
TEST_F(MainExit, NothingToLoseIsNotAsked) {
    SaveQuest(game, u"a.pkg", u"A");
    const struct {
        const char* what;
        std::function<void(TFormMain&)> prepare;
    } cases[] = {
        {"saved quests only", [](TFormMain&) {}},
        {"an empty new row", [this](TFormMain& f) { AddNewQuest(f, game, [](TQuest&) {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFormMain& f = Open(true);
        c.prepare(f);
        QTest::sendKeyEvent(QTest::Click, f.windowHandle(), Qt::Key_Q, QString(), Qt::ControlModifier);
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_FALSE(f.isVisible());
    }
}
