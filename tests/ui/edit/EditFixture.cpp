/*
 * Sets up each editor test: the language table is loaded once per process, settings go to the
 * test's own folder, and an image browser over the test's game folder is made before the editor,
 * which is handed a pointer to it and then has its texts set. The helpers find the editor's
 * controls by object name, send mouse events and paint widgets as the window system would, and
 * save quests into packages that the tests then open.
 */
#include "EditFixture.h"

#include "app/LangText.h"
#include "app/QtText.h"
#include "params/QX_BlockPar.h"
#include "support/Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <gtest/gtest.h>

void LoadLanguage() {
    // root is static, so it is built once and outlives every fixture; the table is loaded only
    // while LangTable is still null, so later fixtures reuse it.
    static TBlockParQX root(true);
    if (!LangTable) LangTable = LoadLangTable(root);
}

EditorTest::EditorTest() {
    LoadLanguage();
    testsys::useSettingsFolder(settings.path());
    browser = std::make_unique<TFormGameImage>(game);
    form = std::make_unique<TFormEdit>();
    form->SetGameImageBrowser(browser.get());
    form->SetTexts();
}

EditorTest::~EditorTest() {
    // The editor goes first: it holds a raw pointer to the browser, which must outlive it.
    form.reset();
    browser.reset();
}

void EditorTest::Open(TQuest& quest) {
    form->SetQuest(&quest);
    // show() rather than a modal loop, so the test keeps running and drives the buttons itself.
    form->show();
}

void EditorTest::Ok() {
    Button("ButtonOk")->click();
}
void EditorTest::Cancel() {
    Button("ButtonCancel")->click();
}

QPushButton* EditorTest::Button(const char* name) const {
    return Child<QPushButton>(name);
}
QLineEdit* EditorTest::Line(const char* name) const {
    return Child<QLineEdit>(name);
}
QComboBox* EditorTest::List(const char* name) const {
    return Child<QComboBox>(name);
}
QScrollBar* EditorTest::StripBar() const {
    return Child<QScrollBar>("ScrollBarImage");
}
QPlainTextEdit* EditorTest::Links() const {
    return Child<QPlainTextEdit>("ImageEdit");
}

QString EditorTest::QPath(const std::string& name, const std::string& bytes) const {
    return QString::fromStdString(File(name, bytes));
}

void EditorTest::Reload(TQuest& quest) {
    // The path is copied first because Clear() runs before the load reads it.
    const WStr path = quest.PackagePath;
    quest.Clear();
    quest.LoadFromPack(path);
}

namespace {
void mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    // The pressed button is passed both as the event's button and as the set of held buttons.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
}  // namespace

void Press(QWidget* widget, QPoint pos) {
    mouse(widget, QEvent::MouseButtonPress, pos);
}

void DoubleClick(QWidget* widget, QPoint pos, Qt::MouseButton button) {
    mouse(widget, QEvent::MouseButtonPress, pos, button);
    mouse(widget, QEvent::MouseButtonRelease, pos, button);
    mouse(widget, QEvent::MouseButtonDblClick, pos, button);
    mouse(widget, QEvent::MouseButtonRelease, pos, button);
}

QImage Paint(QWidget* widget) {
    return widget->grab().toImage();
}

std::unique_ptr<TQuest> SavedQuest(const TGameFolder& game, const WStr& packagePath,
                                   const std::vector<PictureSpec>& pictures) {
    auto quest = std::make_unique<TQuest>(game);
    quest->PackagePath = packagePath;
    quest->Name = u"Квест";
    quest->Logic.StrAdd("logic v1");
    for (const PictureSpec& p : pictures) {
        auto bytes = std::make_unique<TBufQX>();
        Fill(*bytes, p.bytes);
        quest->Picture_Add(std::move(bytes), p.links, p.ref);
    }
    const std::optional<QuestSaveFailure> failure = quest->SaveToPack();
    // Google Test streams the message only when the expectation fails, so Cause is read only when
    // failure holds a value.
    EXPECT_FALSE(failure) << failure->Cause;
    EXPECT_EQ(quest->PackagePath, packagePath);
    return quest;
}
