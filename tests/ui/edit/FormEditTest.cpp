// The quest editor's window and main page: opening, Ok and Cancel, the fields, the quest logic,
// the item picture and the remembered-folder dialogs.
#include "EditFixture.h"

#include "app/Global.h"
#include "app/QtText.h"
#include "image/Fixtures.h"
#include "image/GraphBuf.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "pack/QX_HsFile.h"
#include "quest/QuestList.h"
#include "support/ReadOnlyFile.h"
#include "ui/FormMain.h"
#include "ui/Panel.h"
#include "ui/WindowStartup.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <png.h>

namespace {

using FormEdit = EditorTest;

std::string itemPng() {
    return fixtures::png(fixtures::item(), PNG_COLOR_TYPE_RGBA, 8);
}

// Takes the picture by value, so the caller's copy stays as it was, and writes one alpha into
// channel 3 of every pixel; channel 3 is alpha in the BGRA order the painting checks below read.
// With 128 every pixel is half transparent, and with 0 every pixel is clear.
fixtures::Bgra withAlpha(fixtures::Bgra pic, uint8_t alpha) {
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            pic.at(x, y)[3] = alpha;
    return pic;
}

// The size of the picture a game image holds; 0 x 0 when it cannot be read.
QSize giSize(const TBufQX& gi) {
    // The size comes from the buffer's Width and Height after LoadFromGI, so the check compares
    // dimensions and not bytes.
    TGraphBufGR picture;
    picture.LoadFromGI(gi);
    return {picture.Width, picture.Height};
}

}  // namespace

// Checks the window's caption, size and Russian button and tab texts, the item box's layout under
// the current style, the owner and cost lists, and that every named control has a name of its own.
TEST_F(FormEdit, LayoutCaptionAndTexts) {
    EXPECT_EQ(form->windowTitle(), "EditQuest");
    EXPECT_EQ(form->size(), QSize(545, 417));
    EXPECT_EQ(form->minimumSize(), QSize(545, 412));
    EXPECT_EQ(Child<QTabWidget>("ElPageControl1")->currentWidget(), Child("TabSheetMain"));
    EXPECT_EQ(Button("ButtonOk")->text(), "Принять");
    EXPECT_EQ(Button("ButtonCancel")->text(), "Отменить");
    EXPECT_EQ(Child<QTabWidget>("ElPageControl1")->tabText(1), "Картинки");
    EXPECT_EQ(Child<QGroupBox>("GroupBox1")->title(), "Подарок за успешное выполнение квеста");
    EXPECT_EQ(Button("ButtonImageAddFromGame")->text(), "Добавить из игры");
    EXPECT_EQ(Button("ButtonImageLeft")->text(), "<");
    EXPECT_EQ(Line("EditFileName")->geometry(), QRect(8, 24, 521, 21));
    // No label lies across the item box's frame line, which this style draws below the title:
    // the box's rows move down as one, and the box still fits its page.
    QGroupBox* box = Child<QGroupBox>("GroupBox1");
    // The option is filled the way the group box fills it for painting, so subControlRect gives
    // the top of the frame line as this style draws it.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const int frameTop = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box).top();
    // Only the box's own labels are checked, and each needs 4 pixels of room: with the frame top
    // at 20, a label at y 24 passes and one at 23 fails.
    for (const QLabel* l : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        EXPECT_GE(l->y(), frameTop + 4) << l->objectName().toStdString() << " below the frame at " << frameTop;
    // The shift is how far Label3 moved down from y 16, and the item picture panel must move by
    // the same amount: Label3 at 22 gives a shift of 6 and a panel expected at (432, 154).
    const int shift = Child("Label3")->y() - 16;
    EXPECT_EQ(Child("PanelItemImage")->geometry(), QRect(432, 148 + shift, 34, 34));
    EXPECT_LE(box->geometry().bottom(), Child("TabSheetMain")->height()) << "the box fits its page";
    EXPECT_EQ(List("ComboBoxItemOwner")->count(), 7);
    EXPECT_EQ(List("ComboBoxItemOwner")->currentText(), "None");
    EXPECT_EQ(List("ComboBoxItemCost")->itemText(5), "Huge");
    EXPECT_EQ(List("ComboBoxItemCost")->currentText(), "Small");
    EXPECT_FALSE(List("ComboBoxItemOwner")->isEditable());
    // Tests and style sheets find the controls by name: no two of them share one.
    std::map<QString, int> names;
    // Counts every descendant's name, skipping unnamed widgets and the qt_ names that Qt gives to
    // widgets it makes itself.
    for (const QWidget* w : form->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) ++names[w->objectName()];
    // A map's count is 0 or 1, so this line only proves that ImageEdit is present; the loop after
    // it proves that no name is shared.
    EXPECT_EQ(names.count("ImageEdit"), 1u);
    for (const auto& [name, count] : names)
        EXPECT_EQ(count, 1) << name.toStdString();
}

// A quest with no package gets its file from the typed file name once Ok is pressed, and the main
// list can load it back from disk.
TEST_F(FormEdit, NewQuestSavedUnderTheTypedNameAndListedAgain) {
    TQuest quest(game);
    Open(quest);
    EXPECT_FALSE(Line("EditFileName")->isReadOnly());
    EXPECT_EQ(Child<QLabel>("LabelLoadQuest")->text(), "Логика квеста не загружена (*.qm)");
    EXPECT_FALSE(Button("ButtonExtractQuest")->isEnabled());
    // The leading blanks are dropped, so "  Новый квест" is stored as "Новый квест.pkg".
    Line("EditFileName")->setText("  Новый квест");
    Line("EditQuestName")->setText("  Спасти станцию  ");
    // The Return key press goes straight to the line edit, as if typed there.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Line("EditQuestName"), &enter);
    EXPECT_TRUE(form->isVisible()) << "Enter in a field does not close the window";
    Line("EditItemName")->setText("  Кристалл  ");
    Ok();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(quest.PackagePath, u"Новый квест.pkg");
    EXPECT_EQ(quest.Name, u"  Спасти станцию") << "the quest name as typed, less what the reader drops";
    EXPECT_EQ(quest.ItemName, u"Кристалл") << "item texts are trimmed";
    EXPECT_TRUE(os::fileExists(game.quests() + "/Новый квест.pkg"));

    quest.Clear();  // closes the package, as the program's end does
    TQuestList list;
    // Reading the quest folder again proves that the package holds what was typed, with the same
    // Id.
    LoadQuestList(game, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->PackagePath, u"Новый квест.pkg");
    // The name read back keeps the leading blanks the editor stored, so it is trimmed before
    // comparing.
    EXPECT_EQ(TrimQX(list[0]->Name), u"Спасти станцию");
    EXPECT_EQ(list[0]->Id, quest.Id);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Without a file name, Ok stores the fields in the record but writes no package. Once a quest has
// a package, its file name can no longer be changed.
TEST_F(FormEdit, NewQuestWithoutANameIsNotSavedAndANamedOneCannotBeRenamed) {
    TQuest quest(game);
    Open(quest);
    Line("EditQuestName")->setText("Без файла");
    // PackagePath stays empty and the quest folder stays empty; only the record takes the name.
    Ok();
    EXPECT_EQ(quest.PackagePath, u"");
    EXPECT_EQ(quest.Name, u"Без файла");
    EXPECT_TRUE(os::listFiles(game.quests(), "*").empty());

    // Open fills the fields from the quest again, so the blanks typed here are not kept.
    Line("EditFileName")->setText("  ");
    Open(quest);
    EXPECT_EQ(Line("EditFileName")->text(), "");
    // "  a b " loses its leading blanks but keeps its trailing one, which gives "a b .pkg".
    Line("EditFileName")->setText("  a b ");
    Ok();
    EXPECT_EQ(quest.PackagePath, u"a b .pkg") << "blanks before the appended .pkg stay";

    // Once the quest has a package, the file name field shows the whole file name and takes no
    // typing.
    Open(quest);
    EXPECT_EQ(Line("EditFileName")->text(), "a b .pkg");
    EXPECT_TRUE(Line("EditFileName")->isReadOnly());
    Cancel();
}

// The owner text "droskel" selects the "Droskel" entry, so list matching ignores case.
TEST_F(FormEdit, OwnerAndCostListsMatchWithoutCaseAndUnknownTextsSaveAsDefaults) {
    auto quest = SavedQuest(game, u"q.pkg");
    quest->ItemOwner = u"droskel";
    // "Expensive" is not in the cost list, so the list shows index -1 and no text, and Ok stores
    // "Small".
    quest->ItemCost = u"Expensive";
    Open(*quest);
    EXPECT_EQ(List("ComboBoxItemOwner")->currentText(), "Droskel");
    EXPECT_EQ(List("ComboBoxItemCost")->currentIndex(), -1);
    EXPECT_EQ(List("ComboBoxItemCost")->currentText(), "");
    Ok();
    EXPECT_EQ(quest->ItemOwner, u"Droskel");
    Reload(*quest);
    EXPECT_EQ(quest->ItemOwner, u"Droskel");
    EXPECT_EQ(quest->ItemCost, u"Small");
    Open(*quest);
    EXPECT_EQ(List("ComboBoxItemCost")->currentText(), "Small");
    Cancel();
}

// Only the digits of the typed size are kept, in order: "1 2a3" gives 123, the minus of "-4" is
// dropped to give 4, an empty text gives 0, and "  7 " gives 7.
TEST_F(FormEdit, SizeTextReadAsItsDigits) {
    const struct {
        const char* typed;
        int32_t stored;
    } cases[] = {{"1 2a3", 123}, {"-4", 4}, {"", 0}, {"  7 ", 7}};
    auto quest = SavedQuest(game, u"q.pkg");
    for (const auto& c : cases) {
        Open(*quest);
        Line("ComboBoxItemSize")->setText(QString::fromUtf8(c.typed));
        Ok();
        // Reload reads the package back, so each stored size is the one written to disk by Ok.
        Reload(*quest);
        EXPECT_EQ(quest->ItemSize, c.stored) << c.typed;
    }
    // The last case stored 7, and the field shows it without blanks.
    Open(*quest);
    EXPECT_EQ(Line("ComboBoxItemSize")->text(), "7");
    Cancel();
}

// Loaded logic reaches the quest record at once. Cancel undoes it only when there is a package to
// read the quest back from.
TEST_F(FormEdit, CancelReloadsAQuestWithAPackageAndKeepsChangesOfOneWithout) {
    const QString logic = QPath("new.qm", "logic v2");
    auto saved = SavedQuest(game, u"q.pkg");
    Open(*saved);
    EXPECT_TRUE(Line("EditFileName")->isReadOnly());
    EXPECT_EQ(Child<QLabel>("LabelLoadQuest")->text(), "Логика квеста загружена (*.qm)");
    // The queued path answers the next file dialog the editor opens.
    dialogs.files.push_back({logic});
    Button("ButtonLoadQuest")->click();
    // The logic is stored in the record before Ok is pressed.
    EXPECT_EQ(Bytes(saved->Logic), "logic v2");
    Line("EditQuestName")->setText("changed");
    dialogs.answers = {MsgResult::Yes};  // drop the changes
    Cancel();
    EXPECT_EQ(dialogs.messages.size(), 1u) << "asked before dropping them";
    // Cancel read the quest back from q.pkg, so the logic and the name are as they were first
    // saved.
    EXPECT_EQ(Bytes(saved->Logic), "logic v1");
    EXPECT_EQ(saved->Name, u"Квест");
    EXPECT_EQ(saved->PackagePath, u"q.pkg");
    EXPECT_NE(saved->Package, nullptr) << "the package is open again";

    // A quest with no package has nothing to reload, so the loaded logic stays. The typed name
    // never reached the record, because fields are copied only on Ok.
    TQuest fresh(game);
    Open(fresh);
    dialogs.files.push_back({logic});
    Button("ButtonLoadQuest")->click();
    EXPECT_TRUE(Button("ButtonExtractQuest")->isEnabled());
    EXPECT_EQ(Child<QLabel>("LabelLoadQuest")->text(), "Логика квеста загружена (*.qm)");
    Line("EditQuestName")->setText("typed");
    dialogs.answers = {MsgResult::Yes};
    form->close();  // the close box counts as Cancel
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Bytes(fresh.Logic), "logic v2") << "nothing to reload from";
    EXPECT_EQ(fresh.Name, u"") << "the fields wait for Ok";
    // The second Cancel asked again, so the count rises to 2.
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(FormEdit, EscapeClosesAtOnceWhenNothingChangedAndAsksOtherwise) {
    // The saved quest gets one picture with a link text, so the picture and link cases have
    // something to change.
    auto saved = SavedQuest(game, u"q.pkg", {{Jpeg(1), u"links\r\n", u""}});
    // Sends an Escape key press to the given widget, as if typed there.
    auto escape = [&](QWidget* w) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &key);
    };
    // Each change, then Escape: the editor asks, No keeps it open with the change, Yes drops it.
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"a field", [&] { Line("EditQuestName")->setText("changed"); }},
        {"a list", [&] { List("ComboBoxItemCost")->setCurrentIndex(0); }},
        {"a link text", [&] { Links()->setPlainText("other"); }},
        {"the logic",
         [&] {
             dialogs.files.push_back({QPath("new.qm", "logic v2")});
             Button("ButtonLoadQuest")->click();
         }},
        {"a picture",
         [&] {
             Button("ButtonImageRight")->click();
             Button("ButtonImageDelete")->click();
         }},
    };
    // Each round opens the saved quest, makes one change and then checks that the package still
    // holds the first version.
    for (const Case& c : cases) {
        Open(*saved);
        // The message count before the change. The count after it, in questions, lets the Escape
        // question be counted on top of anything the change itself reported.
        const size_t asked = dialogs.messages.size();
        c.change();
        const size_t questions = dialogs.messages.size();
        // The "nothing" round skips the No step and expects the very first Escape to close the
        // editor.
        if (std::string(c.what) != "nothing") {
            dialogs.answers = {MsgResult::No};
            escape(Line("EditQuestName"));
            ASSERT_EQ(dialogs.messages.size(), questions + 1) << c.what;
            EXPECT_EQ(dialogs.messages.back().text,
                      "Закрыть редактор без сохранения? Изменения будут потеряны.");
            EXPECT_EQ(dialogs.messages.back().caption, "EditQuest");
            EXPECT_TRUE(form->isVisible()) << c.what << ": No keeps the editor";
            // Yes is queued for the second Escape, which drops the change and closes the editor.
            dialogs.answers = {MsgResult::Yes};
        }
        escape(Line("EditQuestName"));
        EXPECT_FALSE(form->isVisible()) << c.what;
        // With nothing changed, no question was asked at all.
        if (std::string(c.what) == "nothing") {
            EXPECT_EQ(dialogs.messages.size(), asked) << "no question";
        }
        // Reading the package again shows that no change reached it: the name, the logic and the
        // single picture are those first saved.
        Reload(*saved);
        EXPECT_EQ(saved->Name, u"Квест") << c.what;
        EXPECT_EQ(Bytes(saved->Logic), "logic v1") << c.what;
        EXPECT_EQ(saved->Picture_Count(), 1) << c.what;
    }

    // No keeps the edits for Ok.
    Open(*saved);
    Line("EditQuestName")->setText("changed");
    dialogs.answers = {MsgResult::No};
    escape(Line("EditQuestName"));
    // After No, the edit is still in the field and Ok saves it.
    Ok();
    Reload(*saved);
    EXPECT_EQ(saved->Name, u"changed");
}

// A long package name is shown read-only, with a background matching the window and the whole name
// in the tooltip. The same widget is made editable again, with no tooltip, for a new quest.
TEST_F(FormEdit, ReadOnlyFileNameLooksReadOnly) {
    auto saved = SavedQuest(game, u"a-rather-long-package-name-that-the-field-cannot-show-whole.pkg");
    Open(*saved);
    QLineEdit* name = Line("EditFileName");
    EXPECT_TRUE(name->isReadOnly());
    // A read-only field looks read-only when its Base color equals the palette's Window color.
    EXPECT_EQ(name->palette().color(QPalette::Base), name->palette().color(QPalette::Window));
    EXPECT_EQ(name->toolTip(), "a-rather-long-package-name-that-the-field-cannot-show-whole.pkg");
    Cancel();
    TQuest fresh(game);
    Open(fresh);
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_NE(name->palette().color(QPalette::Base), name->palette().color(QPalette::Window))
        << "editable looks so";
    EXPECT_EQ(name->toolTip(), "");
    Cancel();
}

// Logic bytes with a zero byte and a high byte in them pass through load, Ok, reload and extract
// unchanged.
TEST_F(FormEdit, OkStoresLogicAndExtractWritesItBack) {
    auto quest = SavedQuest(game, u"q.pkg");
    Open(*quest);
    // The length of 8 is passed to std::string, so the zero byte does not end the string.
    dialogs.files.push_back({QPath("new.qm", std::string("\0\1logic\xff", 8))});
    Button("ButtonLoadQuest")->click();
    Ok();
    Reload(*quest);
    EXPECT_EQ(Bytes(quest->Logic), std::string("\0\1logic\xff", 8));

    Open(*quest);
    // The path names a file in the fixture's folder that does not exist yet; extract creates it.
    const std::string out = files.file("out.qm");
    dialogs.files.push_back({QString::fromStdString(out)});
    Button("ButtonExtractQuest")->click();
    EXPECT_EQ(TempDir::read(out), std::string("\0\1logic\xff", 8));
    Cancel();
}

// A file that cannot be opened is reported with the file layer's message, and the logic is emptied
// rather than kept.
TEST_F(FormEdit, AMissingLogicFileIsReportedAndLeavesTheLogicEmpty) {
    auto quest = SavedQuest(game, u"q.pkg");
    Open(*quest);
    // The path is never written, so opening it fails.
    dialogs.files.push_back({QString::fromStdString(files.file("gone.qm"))});
    Button("ButtonLoadQuest")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("TFileQX.Open. FileName="))
        << dialogs.messages[0].text.toStdString();
    // The logic is emptied, so extract is turned off and the label says the logic is not loaded.
    EXPECT_EQ(quest->Logic.Len, 0);
    EXPECT_FALSE(Button("ButtonExtractQuest")->isEnabled());
    EXPECT_EQ(Child<QLabel>("LabelLoadQuest")->text(), "Логика квеста не загружена (*.qm)");
    dialogs.answers = {MsgResult::Yes};  // the emptied logic is a change
    Cancel();
    EXPECT_EQ(Bytes(quest->Logic), "logic v1");
}

// One 32x32 PNG becomes two game images, 32x32 and 25x25, and the panel paints the picture over
// black. Extract and delete are enabled only while a picture exists.
TEST_F(FormEdit, ItemPictureMakesBothGameImagesAndShowsOverBlack) {
    auto quest = SavedQuest(game, u"q.pkg");
    Open(*quest);
    EXPECT_FALSE(Button("ButtonExtractImage")->isEnabled());
    EXPECT_FALSE(Button("ButtonDeleteImage")->isEnabled());
    // An empty panel paints black at its middle.
    const QImage empty = Paint(Child("PanelItemImage"));
    EXPECT_EQ(empty.pixelColor(17, 17), QColor(Qt::black));

    dialogs.files.push_back({QPath("item.png", itemPng())});
    Button("ButtonLoadImage")->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // Both game images come from the one loaded picture, each at its own size.
    EXPECT_EQ(giSize(quest->ItemImage2), QSize(32, 32));
    EXPECT_EQ(giSize(quest->ItemImage1), QSize(25, 25));
    EXPECT_TRUE(Button("ButtonExtractImage")->isEnabled());
    EXPECT_TRUE(Button("ButtonDeleteImage")->isEnabled());

    // The picture drawn at (1, 1) inside the bevel, blended over black: transparent pixels stay black.
    const fixtures::Bgra item = fixtures::item();
    const QImage shown = Paint(Child("PanelItemImage"));
    int opaque = 0, transparent = 0;
    // Only fully opaque and fully clear pixels are compared, because half-transparent ones depend
    // on the blending. Red and blue may differ by 4, and green by 2.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* px = item.at(x, y);
            const QColor c = shown.pixelColor(x + 1, y + 1);
            if (px[3] == 0) {
                EXPECT_EQ(c, QColor(Qt::black)) << x << "," << y;
                ++transparent;
            } else if (px[3] == 255) {
                // The fixture is BGRA, so px[2] is red and px[0] is blue.
                EXPECT_NEAR(c.red(), px[2], 4);
                EXPECT_NEAR(c.green(), px[1], 2);
                EXPECT_NEAR(c.blue(), px[0], 4);
                ++opaque;
            }
        }
    // Both counts must be above zero, so the fixture really holds both kinds of pixel.
    EXPECT_GT(opaque, 0);
    EXPECT_GT(transparent, 0);

    const std::string out = files.file("out.png");
    dialogs.files.push_back({QString::fromStdString(out)});
    Button("ButtonExtractImage")->click();
    TGraphBufGR back;
    // The extracted file is read back as a 32-wide picture that still has an alpha channel.
    back.LoadFromFile32(out);
    EXPECT_EQ(back.Width, 32);
    EXPECT_TRUE(back.HasAlpha());

    Ok();
    Reload(*quest);
    // After Ok and a reload, the smaller game image is still there.
    EXPECT_EQ(giSize(quest->ItemImage1), QSize(25, 25));
    Open(*quest);
    EXPECT_TRUE(Button("ButtonDeleteImage")->isEnabled());
    Button("ButtonDeleteImage")->click();
    // Delete empties both game images in the record without asking anything.
    EXPECT_EQ(quest->ItemImage1.Len + quest->ItemImage2.Len, 0);
    EXPECT_FALSE(Button("ButtonExtractImage")->isEnabled());
    EXPECT_FALSE(Button("ButtonDeleteImage")->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
    dialogs.answers = {MsgResult::Yes};
    Cancel();
    // The package still holds the picture, so Cancel brings it back.
    EXPECT_EQ(giSize(quest->ItemImage2), QSize(32, 32)) << "Cancel brings the picture back";
}

// Each refused file gets exactly one error message. Both game images keep the bytes of the picture
// loaded first, and delete stays enabled.
TEST_F(FormEdit, RefusedItemPicturesLeaveBothGameImagesUnchanged) {
    auto quest = SavedQuest(game, u"q.pkg");
    Open(*quest);
    dialogs.files.push_back({QPath("item.png", itemPng())});
    Button("ButtonLoadImage")->click();
    // The bytes of the accepted picture, kept to compare after each refused load.
    const std::string image2 = Bytes(quest->ItemImage2), image1 = Bytes(quest->ItemImage1);

    const struct {
        const char* file;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"text.png", "not a picture", "Изображение должно быть в формате png."},
        {"wide.png", fixtures::png(withAlpha(fixtures::photo(33, 32, 1), 128), PNG_COLOR_TYPE_RGBA, 8),
         "Изображение должно быть размером 32x32."},
        {"opaque.png", fixtures::png(fixtures::photo(32, 32, 2), PNG_COLOR_TYPE_RGBA, 8),
         "Изображение должно быть с alpha каналом."},
        {"clear.png", fixtures::png(withAlpha(fixtures::photo(32, 32, 3), 0), PNG_COLOR_TYPE_RGBA, 8),
         "Изображение должно быть с alpha каналом."},
        {"rgb.png", fixtures::png(fixtures::photo(32, 32, 4), PNG_COLOR_TYPE_RGB, 8),
         "Изображение должно быть с alpha каналом."},
    };
    for (const auto& c : cases) {
        // Clearing the messages each round makes index 0 this file's message.
        dialogs.messages.clear();
        dialogs.files.push_back({QPath(c.file, c.bytes)});
        Button("ButtonLoadImage")->click();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.file;
        EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(c.message)) << c.file;
        EXPECT_EQ(dialogs.messages[0].caption, "EditQuest");
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(Bytes(quest->ItemImage2), image2) << c.file;
        EXPECT_EQ(Bytes(quest->ItemImage1), image1) << c.file;
        EXPECT_TRUE(Button("ButtonDeleteImage")->isEnabled());
    }
    Cancel();
}

namespace {

// Moves the process to another folder while the dialog is open, as a real dialog may.
struct WanderingDialogs : FakeDialogs {
    // The folder each file dialog moves the process to before it answers.
    std::string elsewhere;
    // The folder changes before the fake answers, so every dialog, chosen or cancelled, leaves the
    // process somewhere else.
    QStringList chooseFiles(QWidget* owner, const FileDialogRequest& request) override {
        os::setCurrentFolder(elsewhere);
        return FakeDialogs::chooseFiles(owner, request);
    }
};

}  // namespace

// Whatever folder a dialog leaves the process in, the quest is saved in its game's quest folder.
TEST_F(FormEdit, EveryDialogRemembersItsFolderAndTheQuestStaysInItsQuestFolder) {
    // Holds the source files for the three load commands, outside the game's folders.
    TempDir pictures;
    const std::string jpg = pictures.write("pic.jpg", Jpeg(1));
    const std::string qm = pictures.write("a.qm", "logic");
    const std::string png = pictures.write("item.png", itemPng());
    TQuest quest(game);
    Open(quest);
    Line("EditFileName")->setText("wandered");
    // The folder the test started in, restored at the end so later tests run where they expect.
    const std::string start = os::currentFolder();
    WanderingDialogs wandering;
    wandering.elsewhere = files.path();
    // Give the quest a logic, an item picture and a picture first, so that every command has work.
    wandering.files = {
        {QString::fromStdString(qm)}, {QString::fromStdString(png)}, {QString::fromStdString(jpg)}};
    // The three clicks take the three queued files in order: the logic, the item picture, then the
    // picture.
    Button("ButtonLoadQuest")->click();
    Button("ButtonLoadImage")->click();
    Button("ButtonImageAdd")->click();
    ASSERT_EQ(quest.Picture_Count(), 1);
    ASSERT_TRUE(wandering.messages.empty());

    // For each command: whether its dialog saves, whether it picks several files, its filter and
    // suffix, and the registry value that remembers its folder.
    const struct {
        QPushButton* button;
        bool save, multiple;
        const char* filter;
        const char* suffix;
        const char16_t* value;
    } cases[] = {
        {Button("ButtonLoadQuest"), false, false, "*.qm|*.qm", "qm", u"LoadQuestDir"},
        {Button("ButtonExtractQuest"), true, false, "*.qm|*.qm", "qm", u"LoadQuestDir"},
        {Button("ButtonLoadImage"), false, false, "*.png|*.png", "png", u"LoadItemDir"},
        {Button("ButtonExtractImage"), true, false, "*.png|*.png", "png", u"LoadItemDir"},
        {Button("ButtonImageAdd"), false, true, "*.jpg|*.jpg", "jpg", u"TolvarinImageDir"},
        {Button("ButtonImageSave"), true, false, "*.jpg|*.jpg", "jpg", u"TolvarinImageDir"},
    };
    for (const auto& c : cases) {
        const std::string name = os::toUtf8(c.value);
        // Cancelled: nothing remembered.
        TempDir old;
        // Seeds the remembered folder with a real, empty folder, so the dialog's starting folder
        // can be checked against it.
        RegWriteString(u"", c.value, os::fromUtf8(old.path()));
        wandering.requests.clear();
        // No file is queued, so this dialog is cancelled.
        c.button->click();
        ASSERT_EQ(wandering.requests.size(), 1u) << name;
        const FileDialogRequest& r = wandering.requests[0];
        EXPECT_EQ(r.save, c.save) << name;
        EXPECT_EQ(r.multiple, c.multiple) << name;
        EXPECT_EQ(r.filter, c.filter) << name;
        EXPECT_EQ(r.defaultSuffix, c.suffix) << name;
        // The dialog opens in the remembered folder.
        EXPECT_EQ(r.initialFolder, QString::fromStdString(old.path())) << name;
        // A cancelled dialog leaves the remembered folder as it was.
        EXPECT_EQ(RegReadString(u"", c.value, u""), os::fromUtf8(old.path())) << name;

        // Confirmed: the chosen file's folder remembered.
        TempDir chosen;
        // Load commands need a real file of their own kind: the quest logic takes the .qm, the
        // item picture takes the .png, and both picture commands take the .jpg.
        const std::string source = c.value == std::u16string_view(u"LoadQuestDir")  ? qm
                                   : c.value == std::u16string_view(u"LoadItemDir") ? png
                                                                                    : jpg;
        // Save commands get a path to a file not yet written in the chosen folder, and load
        // commands get a copy named "in" there. After the click, either way, the file exists.
        const std::string target = c.save ? chosen.file("out") : chosen.write("in", TempDir::read(source));
        wandering.files.push_back({QString::fromStdString(target)});
        c.button->click();
        EXPECT_EQ(RegReadString(u"", c.value, u""), os::fromUtf8(chosen.path())) << name;
        EXPECT_TRUE(os::fileExists(target)) << name;
        EXPECT_TRUE(wandering.messages.empty()) << name;
    }
    // The confirmed ImageAdd round added a second picture to the first.
    EXPECT_EQ(quest.Picture_Count(), 2);
    EXPECT_NE(os::currentFolder(), game.quests()) << "the dialogs took the process elsewhere";
    Ok();
    EXPECT_EQ(quest.PackagePath, u"wandered.pkg");
    EXPECT_TRUE(os::fileExists(game.quests() + "/wandered.pkg"));
    // The package is written under the game's quest folder, not in the folder the dialogs left the
    // process in.
    EXPECT_FALSE(os::fileExists(files.path() + "/wandered.pkg"));
    os::setCurrentFolder(start);
}

// The main window's Edit opens the editor modally. When Ok cannot save, the editor stays open with
// the message, and after Cancel both the grid and the package are as they were.
TEST_F(FormEdit, AFailedSaveFromTheMainWindowKeepsTheEditorOpenAndThePreviousPackage) {
    auto quest = SavedQuest(game, u"q.pkg");
    const std::string before = TempDir::read(game.quests() + "/q.pkg");
    // Releasing the test's quest lets the main window load the package on its own.
    quest.reset();

    CreateWindows(game);
    TFormMain* main = ProgramWindows().FormMain;
    TFormEdit* editor = ProgramWindows().FormEdit;
    ASSERT_EQ(main->Quests.size(), 1u);
    EXPECT_EQ(main->DGQuest->Model().CellText(0, 2), "q.pkg");
    // An identifier the description cannot hold: the new package would not load, so it is not put
    // in place.
    main->Quests[0]->Id = u"bad{id}";
    // Selecting a cell in row 0 chooses the quest that ButtonEditClick edits.
    main->DGQuest->setCurrentIndex(main->DGQuest->Model().index(0, 1));
    bool shownModally = false, openAfterOk = false;
    QString message;
    // ButtonEditClick does not return until the editor closes, so the clicks are queued to run
    // once the editor is showing. They set the flags that are checked afterwards.
    QTimer::singleShot(0, editor, [&] {
        shownModally = editor->isModal() && editor->isVisible();
        Find<QLineEdit>(editor, "EditQuestName")->setText("Новое имя");
        Find<QPushButton>(editor, "ButtonOk")->click();
        openAfterOk = editor->isVisible();
        if (!dialogs.messages.empty()) message = dialogs.messages[0].text;
        dialogs.answers = {MsgResult::Yes};  // drop the edit
        Find<QPushButton>(editor, "ButtonCancel")->click();
    });
    main->ButtonEditClick();
    EXPECT_TRUE(shownModally);
    EXPECT_TRUE(openAfterOk) << "the edit stays in the window";
    // The message names the file, the cause, and that the old file stayed as it was.
    EXPECT_EQ(message.toStdString(),
              "Квест не сохранён в файл q.pkg: the new package does not load as a quest. "
              "Прежний файл остался как был.");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(main->Quests[0]->PackagePath, u"q.pkg");
    EXPECT_EQ(main->DGQuest->Model().CellText(0, 1), "Квест")
        << "cancelled: the quest as its package holds it";
    EXPECT_EQ(main->DGQuest->Model().CellText(0, 2), "q.pkg");
    EXPECT_EQ(TempDir::read(game.quests() + "/q.pkg"), before) << "the old package stays";
    // No new or temporary file is left beside the package.
    EXPECT_EQ(os::listFiles(game.quests(), "*"), std::vector<std::string>{"q.pkg"});
    DestroyWindows();
}

// An edit saved through the main window shows at once in the grid, and the package keeps its file
// name.
TEST_F(FormEdit, EditFromTheMainWindowSavesAndRefreshesTheGrid) {
    // The quest is saved and released at once, so the main window loads it from disk.
    SavedQuest(game, u"q.pkg").reset();
    CreateWindows(game);
    TFormMain* main = ProgramWindows().FormMain;
    TFormEdit* editor = ProgramWindows().FormEdit;
    // The editor uses the program's game image browser window.
    EXPECT_EQ(editor->GameImageBrowser(), ProgramWindows().FormGameImage);
    EXPECT_EQ(Find<QLabel>(editor, "Label1")->text(), "Название файла:");
    main->DGQuest->setCurrentIndex(main->DGQuest->Model().index(0, 1));
    // Queued as in the test above, because the editor's modal run blocks ButtonEditClick.
    QTimer::singleShot(0, editor, [&] {
        Find<QLineEdit>(editor, "EditQuestName")->setText("Другое имя");
        Find<QPushButton>(editor, "ButtonOk")->click();
    });
    main->ButtonEditClick();
    EXPECT_EQ(main->DGQuest->Model().CellText(0, 1), "Другое имя");
    EXPECT_EQ(main->DGQuest->Model().CellText(0, 2), "q.pkg");
    DestroyWindows();
}

// A new quest may not take a file name that another quest already has, even while that quest holds
// its package open.
TEST_F(FormEdit, ANewQuestCannotTakeTheFileOfAListedOne) {
    auto listed = SavedQuest(game, u"Orion.pkg");  // holds its package open, as the main window's quests do
    const std::string before = TempDir::read(game.quests() + "/Orion.pkg");
    TQuest fresh(game);
    Open(fresh);
    // "Orion" becomes "Orion.pkg", the listed quest's file.
    Line("EditFileName")->setText("Orion");
    Ok();
    EXPECT_TRUE(form->isVisible()) << "refused where it is typed";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "Название файла: файл уже есть и не относится к этому квесту: Orion.pkg");
    Cancel();
    EXPECT_EQ(fresh.PackagePath, u"");
    // The listed package's bytes are unchanged, and reading it again still gives its own name.
    EXPECT_EQ(TempDir::read(game.quests() + "/Orion.pkg"), before);
    Reload(*listed);
    EXPECT_EQ(listed->Name, u"Квест");
}

// Ok refuses what the quest's files cannot keep, naming the field; the window stays open and
// nothing is stored or written until the text is mended.
TEST_F(FormEdit, OkRefusesTextsTheFilesCannotKeep) {
    // A file in the quest folder that belongs to no loaded quest.
    game.write("PQuest/Unlisted.pkg", "a package that did not load");
    TQuest quest(game);
    Open(quest);
    // Two empty pictures make Pictures[1] exist; the message numbers pictures from 1, so it names
    // picture 2.
    quest.Picture_Add(std::make_unique<TBufQX>(), u"", u"");
    quest.Picture_Add(std::make_unique<TBufQX>(), u"", u"");
    const struct {
        const char* file;
        const char* name;
        const char* itemName;
        const char* itemText;
        const char16_t* links;  // of the second picture
        const char* message;
    } cases[] = {
        {"Unlisted", "N", "", "", u"",
         "Название файла: файл уже есть и не относится к этому квесту: Unlisted.pkg"},
        {"../../outside/far", "N", "", "", u"",
         "Название файла: нельзя использовать управляющие символы, фигурные скобки, символы \\ / : * ? \" < "
         "> |, "
         "пробелы в начале и в конце, буквы вне кодовой страницы и более 255 байт."},
        {"a{b", "N", "", "", u"", nullptr},
        {"Orion", "Orion {v2}", "", "", u"", "Краткое описание: нельзя использовать фигурные скобки."},
        {"Orion", "N", "Щит}", "", u"", "Название подарка: нельзя использовать фигурные скобки."},
        {"Orion", "N", "", "Range 5 km // works only in orbit", u"",
         "Текст подарка: нельзя использовать две косые черты подряд."},
        {"Orion", "N", "", "", u"fine\r\nsee http://x\r\n",
         "Текст к картинке 2: нельзя использовать две косые черты подряд."},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        // Every field is set each round, so no bad text is left over from an earlier case. After
        // the first three cases the file name is a legal "Orion", so only the field named in the
        // message fails.
        Child<QLineEdit>("EditFileName")->setText(c.file);
        Child<QLineEdit>("EditQuestName")->setText(c.name);
        Child<QLineEdit>("EditItemName")->setText(c.itemName);
        Child<QLineEdit>("EditItemText")->setText(c.itemText);
        quest.Pictures[1].Links = c.links;
        Ok();
        EXPECT_TRUE(form->isVisible()) << c.name;
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.file << " " << c.name;
        // For "a{b" only the count and the icon are checked, not the text.
        if (c.message) {
            EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(quest.PackagePath, u"");
        EXPECT_EQ(quest.Name, u"");
    }
    // Nothing refused was written: the quest folder holds only the unlisted file.
    EXPECT_EQ(os::listFiles(game.quests(), "*"), std::vector<std::string>{"Unlisted.pkg"});

    dialogs.messages.clear();
    // Mending the last two bad texts lets Ok save under Orion.pkg with no message.
    Child<QLineEdit>("EditItemText")->setText("Range 5 km, in orbit only");
    quest.Pictures[1].Links = u"fine\r\n";
    Ok();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(quest.PackagePath, u"Orion.pkg");
    EXPECT_EQ(quest.ItemText, u"Range 5 km, in orbit only");
}

// A package that another program holds, or that may not be written, makes Ok report the cause with
// the file name, and the file stays byte for byte as before.
TEST_F(FormEdit, AFailedSaveSaysWhy) {
    struct Case {
        const char* what;
        const char* file;
        // What stands in the way while the editor saves; null when this system cannot make it.
        std::function<std::shared_ptr<void>(const std::string& path)> hinder;
        const char* cause;
    } cases[] = {
        {"another program keeps the package", "Orion.pkg",
         [](const std::string& path) {
             // The holder keeps the package open in ReadKeep mode for as long as the returned
             // pointer lives, which lasts through Ok.
             auto holder = std::make_shared<TPackFileQX>();
             holder->Open(os::fromUtf8(path), os::Access::ReadKeep);
             return std::shared_ptr<void>(holder);
         },
         "Orion.pkg: the file is held by another program"},
        {"the package may not be written", "Veil.pkg",
         [](const std::string& path) {
             auto readOnly = std::make_shared<ReadOnlyFile>(path);
             // Wine run by root marks a file but opens it for writing all the same (tried on a
             // file of its own: the editor holds the package against writers).
             TempDir scratch;
             // A scratch file is marked the same way and then opened for writing. If that open
             // succeeds, the mark does not stop writers here, and the null result skips the case.
             const ReadOnlyFile marked(scratch.write("probe", "x"));
             os::File probe;
             if (!readOnly->ok() || !marked.ok() || probe.open(scratch.file("probe"), os::Access::ReadWrite))
                 return std::shared_ptr<void>();
             return std::shared_ptr<void>(readOnly);
         },
         "Veil.pkg: the file cannot be opened: permission denied"},
    };
    for (const Case& c : cases) {
        const WStr file = os::fromUtf8(c.file);
        const std::string path = game.quests() + "/" + c.file;
        SaveQuest(game, file, u"Орион");
        const std::string before = TempDir::read(path);
        TQuest quest(game);
        quest.LoadFromPack(file);
        Open(quest);
        Line("EditQuestName")->setText("Новое имя");
        // The hindrance stays alive until the end of the round, so it is in place while Ok saves.
        const std::shared_ptr<void> hindrance = c.hinder(path);
        if (!hindrance) {
            Cancel();
            std::cout << "[ SKIPPED  ] " << c.what << ": this system lets the test write anything\n";
            continue;
        }
        dialogs.messages.clear();
        Ok();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        // The message is the fixed opening, the file name, the cause and the fixed closing, joined
        // as shown.
        EXPECT_EQ(dialogs.messages[0].text.toStdString(), std::string("Квест не сохранён в файл ") + c.file +
                                                              ": " + c.cause + ". Прежний файл остался как был.")
            << c.what;
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error) << c.what;
        // The failed save left the old package as it was.
        EXPECT_EQ(TempDir::read(path), before) << c.what;
    }
}

// Ok saves before the window closes: a package that cannot be replaced keeps the editor open with
// the cause and the edit, and the author then tries again or cancels.
TEST_F(FormEdit, OkThatCannotSaveKeepsTheEditorOpenForARetryOrCancel) {
    const struct {
        const char* what;
        const char* file;
        bool retry;            // else Cancel
        const char16_t* name;  // on disk and in the record afterwards
    } cases[] = {
        {"Ok again once the package is let go", "Orion.pkg", true, u"Новое имя"},
        {"Cancel", "Veil.pkg", false, u"Орион"},
    };
    for (const auto& c : cases) {
        const WStr file = os::fromUtf8(c.file);
        const std::string path = game.quests() + "/" + c.file;
        // Each round writes a package named Орион and loads it.
        SaveQuest(game, file, u"Орион");
        const std::string before = TempDir::read(path);
        TQuest quest(game);
        quest.LoadFromPack(file);
        Open(quest);
        Line("EditQuestName")->setText("Новое имя");
        auto holder = std::make_unique<TPackFileQX>();  // another program keeps the package
        holder->Open(os::fromUtf8(path), os::Access::ReadKeep);
        dialogs.messages.clear();
        Ok();
        EXPECT_TRUE(form->isVisible()) << c.what;
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text.toStdString(), std::string("Квест не сохранён в файл ") + c.file +
                                                              ": " + c.file +
                                                              ": the file is held by another program. "
                                                              "Прежний файл остался как был.")
            << c.what;
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error) << c.what;
        // After the failed Ok, the package is unchanged, the record keeps its path and the field
        // keeps the typed name.
        EXPECT_EQ(TempDir::read(path), before) << c.what;
        EXPECT_EQ(quest.PackagePath, file) << c.what;
        EXPECT_EQ(Line("EditQuestName")->text(), "Новое имя") << c.what;

        // Letting go of the package before the second try; the held case is the same in both
        // rounds.
        holder.reset();
        dialogs.messages.clear();
        // The Yes answers the question Cancel asks. A retried Ok asks nothing, so the Yes goes
        // unused.
        dialogs.answers = {MsgResult::Yes};
        if (c.retry)
            Ok();
        else
            Cancel();
        EXPECT_FALSE(form->isVisible()) << c.what;
        EXPECT_EQ(dialogs.messages.size(), c.retry ? 0u : 1u) << c.what << ": Cancel asks before dropping the edit";
        EXPECT_EQ(quest.PackagePath, file) << c.what;
        EXPECT_EQ(quest.Name, c.name) << c.what;
        // A quest loaded fresh from disk shows what the package holds: the retry wrote the new
        // name, and Cancel left Орион.
        TQuest onDisk(game);
        onDisk.LoadFromPack(file);
        EXPECT_EQ(onDisk.Name, c.name) << c.what;
    }
}
