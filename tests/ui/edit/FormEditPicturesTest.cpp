// The quest editor's pictures page: the strip, selection, scrolling, the link editor and the
// picture commands.
#include "EditFixture.h"

#include "app/QtText.h"
#include "image/BitmapEx.h"
#include "platform/Path.h"
#include "ui/Panel.h"
#include "ui/ThumbStrip.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using FormEditPictures = EditorTest;

// n own pictures, each with the link text "links i".
std::vector<PictureSpec> pictures(int n) {
    // Picture i has bytes Jpeg(i), an empty game picture name, and links ending in CR LF, which
    // the link editor shows as a bare newline.
    std::vector<PictureSpec> r;
    for (int i = 0; i < n; ++i)
        r.push_back(
            {Jpeg(static_cast<unsigned>(i)), u"links " + QString::number(i).toStdU16String() + u"\r\n", u""});
    return r;
}

}  // namespace

// Three 176-pixel slots make a 528-pixel strip in a 523-pixel view, so the bar's maximum is 528 -
// 523 = 5, a page is the view's width and a step is one slot.
TEST_F(FormEditPictures, StripGeometryAndScrolling) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(3));
    Open(*quest);
    EXPECT_EQ(Strip()->size(), QSize(523, 203)) << "the strip as laid out";
    EXPECT_EQ(Pictures().ThumbWidth(), 176);
    EXPECT_EQ(Pictures().ImageIndex(), 0);
    EXPECT_EQ(StripLength(quest->Picture_Count(), Pictures().ThumbWidth()), 528);
    // Positions reach as far as the strip's right end: 528 - 523.
    EXPECT_EQ(StripBar()->maximum(), 5);
    EXPECT_EQ(StripBar()->pageStep(), 523);
    EXPECT_EQ(StripBar()->singleStep(), 176);
    // QScrollBar clamps 400 to its maximum 5, and the page's offset follows the bar's value.
    StripBar()->setValue(400);
    EXPECT_EQ(Pictures().ScrollOffset(), 5);
    Cancel();

    // Two pictures do not fill 523 pixels: every request gives 0.
    auto two = SavedQuest(game, u"two.pkg", pictures(2));
    // Two slots are 352 pixels, less than the view, so the range is 0 to 0.
    Open(*two);
    // Each emitted value bypasses the bar's own clamping, so the page itself must hold the offset
    // at 0 and put the bar back to 0.
    for (int p : {0, 1, 100, 528}) {
        Q_EMIT StripBar()->valueChanged(p);  // a position the bar would not take itself
        EXPECT_EQ(Pictures().ScrollOffset(), 0) << p;
        EXPECT_EQ(StripBar()->value(), 0) << p;
    }
    Cancel();
}

// The slot is (offset + x) / 176: offset 100, x 260 gives 360 / 176 = 2; offset 181, the maximum
// for four slots (704 - 523), with x 522 gives 703 / 176 = 3; x 175 and 176 fall on either side of
// the border between slots 0 and 1.
TEST_F(FormEditPictures, ClickSelectsTheSlotUnderThePointer) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(4));
    Open(*quest);
    const struct {
        int scroll, x, selected;
    } cases[] = {{0, 200, 1}, {0, 175, 0}, {0, 176, 1}, {100, 200, 1}, {100, 260, 2}, {181, 522, 3}};
    for (const auto& c : cases) {
        // The selection is cleared first so the index checked can only come from the press.
        Pictures().SelectImage(-1);
        StripBar()->setValue(c.scroll);
        // The offset is checked before the press because the slot under x depends on it.
        ASSERT_EQ(Pictures().ScrollOffset(), c.scroll);
        Press(Strip(), {c.x, 50});
        EXPECT_EQ(Pictures().ImageIndex(), c.selected) << c.scroll << " " << c.x;
        EXPECT_EQ(Links()->toPlainText(), "links " + QString::number(c.selected) + "\n");
    }
    Cancel();
    // Right of the last slot: nothing changes.
    auto one = SavedQuest(game, u"one.pkg", pictures(1));
    Open(*one);
    // With one picture the strip is one slot wide, so x 300 hits no slot and the selection stays
    // on picture 0.
    Press(Strip(), {300, 50});
    EXPECT_EQ(Pictures().ImageIndex(), 0);
    Cancel();
}

// Slot 2 spans 352 to 528 but the view ends at 523, so selecting it scrolls to 528 - 523 = 5; at
// offset 181, x 0 is in slot 1 (181 / 176 = 1), which starts at 176, so the offset drops back to
// 176.
TEST_F(FormEditPictures, SelectingScrollsTheSlotIntoView) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(4));
    Open(*quest);
    Press(Strip(), {520, 10});  // picture 2, cut off at the right
    EXPECT_EQ(Pictures().ImageIndex(), 2);
    EXPECT_EQ(Pictures().ScrollOffset(), 3 * 176 - 523);
    StripBar()->setValue(181);
    Press(Strip(), {0, 10});  // picture 1, cut off at the left
    EXPECT_EQ(Pictures().ImageIndex(), 1);
    EXPECT_EQ(Pictures().ScrollOffset(), 176);
    Cancel();
}

TEST_F(FormEditPictures, ThumbnailsAreMadeOnceAtTheFirstPaintAndTheSelectionIsHatched) {
    auto quest =
        SavedQuest(game, u"q.pkg", {{Jpeg(1), u"", u""}, {"not a picture", u"", u""}, {Jpeg(2), u"", u""}});
    Open(*quest);
    // The page is made current so the strip is on screen when it is grabbed.
    Child<QTabWidget>("ElPageControl1")->setCurrentWidget(Child("TabSheetImages"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pictures().Thumbnail(i), nullptr);
    // grab() makes the strip paint, which is what creates the thumbnails.
    const QImage strip = Paint(Strip());
    ASSERT_NE(Pictures().Thumbnail(2), nullptr) << "every missing thumbnail, visible or not";
    EXPECT_EQ(Pictures().Thumbnail(0)->Width, 176);
    EXPECT_EQ(Pictures().Thumbnail(0)->Height, 203);
    EXPECT_EQ(Pictures().Thumbnail(1)->Width, 0) << "an undecodable picture gets an empty thumbnail";
    // The pointer is kept to check that a second paint reuses the thumbnail instead of making
    // another.
    const TBitmapEx* first = Pictures().Thumbnail(0);
    Paint(Strip());
    EXPECT_EQ(Pictures().Thumbnail(0), first);

    // Selected slot 0: white outline one pixel inside, black hatch lines over the picture.
    EXPECT_EQ(strip.pixelColor(1, 1), QColor(Qt::white));
    // A slot is 176 by 203 pixels, so (1, 1) and (174, 201) are each one pixel in from the slot's
    // corners.
    EXPECT_EQ(strip.pixelColor(174, 201), QColor(Qt::white));
    EXPECT_EQ(strip.pixelColor(0, 0), first->Bitmap.pixelColor(0, 0));
    int black = 0, other = 0;
    // Along row 100 the selected slot shows both hatch lines and the picture between them.
    for (int x = 10; x < 160; ++x)
        (strip.pixelColor(x, 100) == QColor(Qt::black) ? black : other)++;
    EXPECT_GT(black, 10);
    EXPECT_GT(other, 10) << "the ground between the hatch lines shows the picture";
    // Slot 1 stays black, slot 2 shows its thumbnail.
    EXPECT_EQ(strip.pixelColor(176 + 88, 100), QColor(Qt::black));
    // With offset 0, slot 2 starts at 2 * 176 = 352, so strip x 402 is thumbnail x 50.
    EXPECT_EQ(strip.pixelColor(2 * 176 + 50, 100), Pictures().Thumbnail(2)->Bitmap.pixelColor(50, 100));
    Cancel();
    // The undecodable picture is drawn without any message.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormEditPictures, AddedFilesGoInByteOrderAndTheLastIsSelected) {
#ifdef _WIN32
    GTEST_SKIP() << "A.jpg and a.jpg would be one file: Windows' file systems ignore letter case";
#endif
    TQuest quest(game);
    Open(quest);
    // In byte order uppercase comes before lowercase, so the expected order is A, a, b, c, not the
    // dialog's b, A, a, c.
    const QString b = QPath("b.jpg", Jpeg(1)), A = QPath("A.jpg", Jpeg(2)),
                  a = QPath("a.jpg", Jpeg(3, 342, 392)), c = QPath("c.jpg", Jpeg(4));
    // One dialog answer holding four paths, as from a multiple selection.
    dialogs.files.push_back({b, A, a, c});
    Button("ButtonImageAdd")->click();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(quest.Picture_Count(), 4);
    EXPECT_EQ(Bytes(*quest.Pictures[0].Bytes), Jpeg(2)) << "A.jpg";
    EXPECT_EQ(Bytes(*quest.Pictures[1].Bytes), Jpeg(3, 342, 392)) << "a.jpg";
    EXPECT_EQ(Bytes(*quest.Pictures[2].Bytes), Jpeg(1)) << "b.jpg";
    EXPECT_EQ(Pictures().ImageIndex(), 3);
    // Four slots are 704 pixels, so showing the last one fully needs offset 704 - 523 = 181.
    EXPECT_EQ(Pictures().ScrollOffset(), 4 * 176 - 523) << "the last slot fully visible";
    ASSERT_NE(Pictures().Thumbnail(3), nullptr) << "thumbnails made while adding";
    EXPECT_EQ(Pictures().Thumbnail(3)->Width, 176);
    // A picture added from a file has no game picture name.
    EXPECT_EQ(quest.Pictures[3].Ref, u"");
    EXPECT_EQ(dialogs.requests[0].multiple, true);
}

// Each case refuses 2.jpg, and the last also 4.jpg; the single message lists each refused file on
// its own line, then the count added, and the files after a refused one are still added.
TEST_F(FormEditPictures, AddSkipsRefusedFilesAndNamesEachInOneMessage) {
    const std::string size = "Изображение должно быть размером 343x394.";
    const std::string format = "Изображение должно быть в формате Jpeg.";
    const struct {
        std::string second, fourth;  // the bytes of 2.jpg and 4.jpg; 1.jpg and 3.jpg are good
        std::string refused;         // the message's lines for them
        int added;
    } cases[] = {
        {Jpeg(9, 344, 394), Jpeg(4), "2.jpg: " + size, 3},
        {Jpeg(9, 343, 391), Jpeg(4), "2.jpg: " + size, 3},
        {Jpeg(9, 341, 394), Jpeg(4), "2.jpg: " + size, 3},
        {"not a picture", Jpeg(4), "2.jpg: " + format, 3},
        {"not a picture", Jpeg(9, 100, 100), "2.jpg: " + format + "\n4.jpg: " + size, 2},
    };
    for (const auto& c : cases) {
        TQuest quest(game);
        Open(quest);
        dialogs.messages.clear();
        dialogs.files.push_back({QPath("1.jpg", Jpeg(1)), QPath("2.jpg", c.second), QPath("3.jpg", Jpeg(3)),
                                 QPath("4.jpg", c.fourth)});
        Button("ButtonImageAdd")->click();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.refused;
        EXPECT_EQ(dialogs.messages[0].text.toStdString(),
                  "Не добавлены:\n" + c.refused + "\n\nДобавлено изображений: " + std::to_string(c.added) + ".");
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Error);
        ASSERT_EQ(quest.Picture_Count(), c.added) << c.refused;
        EXPECT_EQ(Bytes(*quest.Pictures[0].Bytes), Jpeg(1));
        EXPECT_EQ(Bytes(*quest.Pictures[1].Bytes), Jpeg(3)) << "the files after a refused one are added";
        // The last added picture is selected: 3 added gives index 2.
        EXPECT_EQ(Pictures().ImageIndex(), c.added - 1);
        EXPECT_EQ(Links()->toPlainText(), "") << "the editor shows the added picture's links";
        EXPECT_TRUE(Links()->isEnabled());
        // Typing goes straight into the selected picture's Links.
        Links()->insertPlainText("x");
        EXPECT_EQ(quest.Pictures[static_cast<size_t>(c.added - 1)].Links, u"x");
        dialogs.answers = {MsgResult::Yes};  // drop the added pictures
        Cancel();
        EXPECT_FALSE(form->isVisible());
    }
}

// The link editor shows CR LF as a newline, typing updates the selected picture's Links at once,
// switching pictures puts the cursor at the start without writing the shown text back, and saving
// ends the text with CR LF: "links 0\r\nsecond line" is read back as "links 0\r\nsecond line\r\n",
// while "links 1\r\n" stays as it was.
TEST_F(FormEditPictures, LinksFollowTheSelectedPicture) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(3));
    Open(*quest);
    EXPECT_EQ(Links()->toPlainText(), "links 0\n");
    EXPECT_EQ(quest->Pictures[0].Links, u"links 0\r\n");
    Links()->moveCursor(QTextCursor::End);
    Links()->insertPlainText("second line");
    EXPECT_EQ(quest->Pictures[0].Links, u"links 0\r\nsecond line");
    EXPECT_EQ(quest->Pictures[1].Links, u"links 1\r\n");
    Press(Strip(), {200, 10});
    EXPECT_EQ(Links()->toPlainText(), "links 1\n");
    EXPECT_EQ(Links()->textCursor().position(), 0);
    EXPECT_EQ(quest->Pictures[0].Links, u"links 0\r\nsecond line");
    EXPECT_EQ(quest->Pictures[1].Links, u"links 1\r\n") << "showing does not store";
    Ok();
    Reload(*quest);
    EXPECT_EQ(quest->Pictures[0].Links, u"links 0\r\nsecond line\r\n");
    EXPECT_EQ(quest->Pictures[1].Links, u"links 1\r\n");

    // Opening again empties the editor and shows picture 0's links: neither is a user edit.
    Open(*quest);
    EXPECT_EQ(Links()->toPlainText(), "links 0\nsecond line\n");
    EXPECT_EQ(quest->Pictures[0].Links, u"links 0\r\nsecond line\r\n");
    Cancel();
}

TEST_F(FormEditPictures, MovingRightTwiceAndLeftTwiceRestoresEverything) {
    // Picture 1 names Vega.jpg in the game's common package, so moving must carry that name along
    // with its bytes and links.
    game.makeCommonPackage({{u"Vega.jpg", "game bytes"}});
    auto quest = SavedQuest(
        game, u"q.pkg",
        {{Jpeg(1), u"one\r\n", u""}, {"game bytes", u"two\r\n", u"Vega.jpg"}, {Jpeg(3), u"three\r\n", u""}});
    Open(*quest);
    // Bytes, links and game name of each picture, joined so a whole quest compares as one value.
    auto snapshot = [&] {
        std::vector<std::string> s;
        for (int i = 0; i < quest->Picture_Count(); ++i)
            s.push_back(Bytes(*quest->Pictures[i].Bytes) + "|" + os::toUtf8(quest->Pictures[i].Links) + "|" +
                        os::toUtf8(quest->Pictures[i].Ref));
        return s;
    };
    const auto before = snapshot();
    Button("ButtonImageLeft")->click();
    EXPECT_EQ(snapshot(), before) << "the first picture cannot go left";
    Button("ButtonImageRight")->click();
    Button("ButtonImageRight")->click();
    EXPECT_EQ(Pictures().ImageIndex(), 2);
    // Picture 0 went right twice to index 2, taking its bytes and links with it; the game picture
    // moved down to index 0.
    EXPECT_EQ(Bytes(*quest->Pictures[2].Bytes), Jpeg(1));
    EXPECT_EQ(quest->Pictures[0].Ref, u"Vega.jpg");
    EXPECT_EQ(quest->Pictures[2].Links, u"one\r\n");
    EXPECT_EQ(Links()->toPlainText(), "one\n") << "the editor keeps the moved picture's text";
    Button("ButtonImageRight")->click();
    EXPECT_EQ(Pictures().ImageIndex(), 2) << "the last picture cannot go right";
    Button("ButtonImageLeft")->click();
    Button("ButtonImageLeft")->click();
    EXPECT_EQ(Pictures().ImageIndex(), 0);
    EXPECT_EQ(snapshot(), before);
    Ok();
    Reload(*quest);
    // Saved and read again, every picture, the game one included, compares equal.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(FormEditPictures, DeletingAsksAndSelectsTheNewLast) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(3));
    Open(*quest);
    // Lands 5 pixels into slot 2 whatever the offset, since slot 2 starts 2 * 176 - offset pixels
    // into the view.
    Press(Strip(), {2 * 176 - Pictures().ScrollOffset() + 5, 10});
    ASSERT_EQ(Pictures().ImageIndex(), 2);
    dialogs.answers.push_back(MsgResult::No);
    Button("ButtonImageDelete")->click();
    EXPECT_EQ(quest->Picture_Count(), 3);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Удалить изображение?");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].caption, "EditQuest");

    // No answer is queued, so the fake gives the default button, which for YesNo is Yes.
    Button("ButtonImageDelete")->click();
    EXPECT_EQ(quest->Picture_Count(), 2);
    // The deleted picture was last, so the new last, index 1, is selected; two slots fit in the
    // view, so the offset returns to 0.
    EXPECT_EQ(Pictures().ImageIndex(), 1);
    EXPECT_EQ(Links()->toPlainText(), "links 1\n");
    EXPECT_EQ(Bytes(*quest->Pictures[1].Bytes), Jpeg(1));
    EXPECT_EQ(Pictures().ScrollOffset(), 0);
    Ok();
    Reload(*quest);
    EXPECT_EQ(quest->Picture_Count(), 2);
}

TEST_F(FormEditPictures, DeletingTheOnlyPictureLeavesNoSelection) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(1));
    Open(*quest);
    Button("ButtonImageDelete")->click();
    EXPECT_EQ(quest->Picture_Count(), 0);
    EXPECT_EQ(Pictures().ImageIndex(), -1);
    EXPECT_EQ(Links()->toPlainText(), "") << "no picture, no links";
    EXPECT_FALSE(Links()->isEnabled());
    // Text can still be set from code in the disabled editor; it must not become any picture's
    // links.
    Links()->insertPlainText("lost");
    EXPECT_EQ(quest->Picture_Count(), 0) << "the typing is no picture's links";
    Button("ButtonImageDelete")->click();  // nothing selected: no question
    Button("ButtonImageSave")->click();    // nor a dialog
    // Only the first delete's question was asked, and no file dialog was requested.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.requests.empty());
    Ok();
    Reload(*quest);
    EXPECT_EQ(quest->Picture_Count(), 0);
}

TEST_F(FormEditPictures, SavingAPictureWritesItsBytesAsTheyAre) {
    // Own bytes, a game picture whose bytes the quest holds, and a game picture with no bytes.
    auto quest = SavedQuest(game, u"q.pkg",
                            {{Jpeg(1), u"", u""}, {"game bytes", u"", u"Vega.jpg"}, {"", u"", u"Gone.jpg"}});
    Open(*quest);
    const std::string own = files.file("own.jpg"), fromGame = files.file("game.jpg");
    // Two file answers, one for each save that asks for a name.
    dialogs.files = {{QString::fromStdString(own)}, {QString::fromStdString(fromGame)}};
    Button("ButtonImageSave")->click();
    // Offset 0, so x 181 is in slot 1 (181 / 176 = 1).
    Press(Strip(), {176 + 5, 10});
    Button("ButtonImageSave")->click();
    EXPECT_EQ(TempDir::read(own), Jpeg(1));
    EXPECT_EQ(TempDir::read(fromGame), "game bytes");
    Press(Strip(), {2 * 176 + 5 - Pictures().ScrollOffset(), 10});
    ASSERT_EQ(Pictures().ImageIndex(), 2);
    Button("ButtonImageSave")->click();  // a game picture the game does not have: nothing to save
    // Still two requests: the third save asked for no file name.
    EXPECT_EQ(dialogs.requests.size(), 2u);
    Cancel();
}

TEST_F(FormEditPictures, AGamePictureAddedTwiceHasTwoIndependentLinkTexts) {
    // The game offers two pictures; the same one is added twice.
    game.makeCommonPackage({{u"b.jpg", Jpeg(1)}, {u"Vega.jpg", Jpeg(2)}});
    TQuest quest(game);
    // With no package path the quest is new, and Ok names its package after EditFileName: "game"
    // becomes game.pkg.
    quest.PackagePath.clear();
    Open(quest);
    Line("EditFileName")->setText("game");
    for (const char* links : {"first", "second"}) {
        // The browser runs modally inside the click, so the timer picks and confirms from within
        // its loop.
        QTimer::singleShot(0, browser.get(), [&] {
            ASSERT_TRUE(browser->isVisible());
            browser->ImageIndex = 0;  // "Vega.jpg" sorts first
            browser->ButtonOk->click();
        });
        Button("ButtonImageAddFromGame")->click();
        // Each addition selects the new last picture, whose links start empty.
        EXPECT_EQ(Pictures().ImageIndex(), quest.Picture_Count() - 1);
        EXPECT_EQ(Links()->toPlainText(), "");
        Links()->insertPlainText(links);
    }
    ASSERT_EQ(quest.Picture_Count(), 2);
    EXPECT_EQ(quest.Pictures[0].Ref, u"Vega.jpg");
    EXPECT_EQ(quest.Pictures[1].Ref, u"Vega.jpg");
    EXPECT_EQ(Bytes(*quest.Pictures[1].Bytes), Jpeg(2));
    EXPECT_EQ(Pictures().Thumbnail(1), nullptr) << "the thumbnail waits for the next paint";
    EXPECT_EQ(quest.Pictures[0].Links, u"first");
    EXPECT_EQ(quest.Pictures[1].Links, u"second");

    // Cancelled, or Ok with nothing to pick: nothing is added.
    QTimer::singleShot(0, browser.get(), [&] { browser->ButtonCancel->click(); });
    Button("ButtonImageAddFromGame")->click();
    QTimer::singleShot(0, browser.get(), [&] {
        // Index 5 is past the two game pictures, so Ok has nothing to pick.
        browser->ImageIndex = 5;
        browser->ButtonOk->click();
    });
    Button("ButtonImageAddFromGame")->click();
    EXPECT_EQ(quest.Picture_Count(), 2);

    Ok();
    ASSERT_EQ(quest.PackagePath, u"game.pkg");
    // The quest's open package is closed before its file list is read.
    quest.Package.reset();
    EXPECT_EQ(PackFiles(game.quests() + "/game.pkg"), std::vector<WStr>{u"questinfo.txt"})
        << "game pictures by name only";
    // Reading again gives Vega.jpg's bytes back from the game and each link text with CR LF added
    // at its end.
    Reload(quest);
    ASSERT_EQ(quest.Picture_Count(), 2);
    EXPECT_EQ(quest.Pictures[1].Ref, u"Vega.jpg");
    EXPECT_EQ(Bytes(*quest.Pictures[1].Bytes), Jpeg(2));
    EXPECT_EQ(quest.Pictures[0].Links, u"first\r\n");
    EXPECT_EQ(quest.Pictures[1].Links, u"second\r\n");
}

// Showing a picture's links and opening a quest are kept out of the undo history, so undo cannot
// bring another picture's or quest's text into the selected picture.
TEST_F(FormEditPictures, UndoNeverCarriesLinksToAnotherPictureOrQuest) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(3));
    Open(*quest);
    Press(Strip(), {200, 10});
    Links()->undo();
    EXPECT_EQ(quest->Pictures[1].Links, u"links 1\r\n");
    EXPECT_EQ(Links()->toPlainText(), "links 1\n");
    Cancel();

    auto other = SavedQuest(game, u"other.pkg", {{Jpeg(9), u"bee\r\n", u""}});
    Open(*other);
    Links()->undo();
    Links()->undo();
    EXPECT_EQ(other->Pictures[0].Links, u"bee\r\n");
    Links()->insertPlainText("x");
    Links()->undo();
    EXPECT_EQ(Links()->toPlainText(), "bee\n") << "the user's own typing still undoes";
    Cancel();
}

TEST_F(FormEditPictures, TheStripByKeyboardAndTabLeavesTheLinks) {
    auto quest = SavedQuest(game, u"q.pkg", pictures(4));
    Open(*quest);
    // Strong focus lets the strip take the keyboard by Tab and by click.
    EXPECT_EQ(Strip()->focusPolicy(), Qt::StrongFocus);
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QCoreApplication::sendEvent(Strip(), &e);
    };
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;
        std::vector<std::string> order;  // link texts in picture order
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 1, {"0", "1", "2", "3"}},
        {Qt::Key_End, Qt::NoModifier, 3, {"0", "1", "2", "3"}},
        {Qt::Key_Right, Qt::NoModifier, 3, {"0", "1", "2", "3"}},  // the last stays
        {Qt::Key_Home, Qt::NoModifier, 0, {"0", "1", "2", "3"}},
        {Qt::Key_Left, Qt::NoModifier, 0, {"0", "1", "2", "3"}},
        {Qt::Key_Right, Qt::ControlModifier, 1, {"1", "0", "2", "3"}},  // as ">"
        {Qt::Key_Left, Qt::ControlModifier, 0, {"0", "1", "2", "3"}},   // as "<"
    };
    auto order = [&] {
        std::vector<std::string> o;
        for (int i = 0; i < quest->Picture_Count(); ++i)
            o.push_back(os::toUtf8(quest->Pictures[i].Links).substr(6, 1));
        return o;
    };
    // The cases run in sequence: each starts from the selection and order the one before left.
    for (const Case& c : cases) {
        key(c.key, c.modifiers);
        EXPECT_EQ(Pictures().ImageIndex(), c.selected) << c.key;
        EXPECT_EQ(order(), c.order) << c.key;
    }
    key(Qt::Key_End);
    EXPECT_EQ(Links()->toPlainText(), "links 3\n") << "the links follow";
    EXPECT_GT(StripBar()->value(), 0) << "and the strip scrolls to the selected one";

    // The first Delete is answered No; the second, unanswered, gets the default Yes.
    dialogs.answers = {MsgResult::No};
    key(Qt::Key_Delete);
    EXPECT_EQ(dialogs.messages.back().text, "Удалить изображение?");
    EXPECT_EQ(quest->Picture_Count(), 4);
    key(Qt::Key_Delete);  // Yes
    EXPECT_EQ(quest->Picture_Count(), 3);

    // Tab in the link editor moves on instead of typing a tab.
    form->activateWindow();
    // The window is made active first so the link editor can take focus.
    Links()->setFocus();
    Links()->setPlainText("link");
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(Links(), &tab);
    EXPECT_EQ(Links()->toPlainText(), "link");
    EXPECT_TRUE(Links()->tabChangesFocus());
    Cancel();
}
