// The quest editor's pictures page: the strip, selection, scrolling, the link editor and the
// picture commands.
#include "EditFixture.h"

#include "app/QtText.h"
#include "image/BitmapEx.h"
#include "platform/Path.h"
#include "ui/Panel.h"
#include "ui/ThumbStrip.h"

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
    std::vector<PictureSpec> r;
    for (int i = 0; i < n; ++i)
        r.push_back(
            {Jpeg(static_cast<unsigned>(i)), u"links " + QString::number(i).toStdU16String() + u"\r\n", u""});
    return r;
}

QString editorText(const TFormEdit& form) {
    return form.ImageEdit->toPlainText();
}

}  // namespace

TEST_F(FormEditPictures, StripGeometryAndScrolling) {
    auto quest = SavedQuest(u"q.pkg", pictures(3));
    Open(*quest);
    EXPECT_EQ(form->PanelImage->size(), QSize(523, 203)) << "the strip as laid out";
    EXPECT_EQ(form->ThumbWidth, 176);
    EXPECT_EQ(form->ImageIndex, 0);
    EXPECT_EQ(StripLength(quest->Picture_Count(), form->ThumbWidth), 528);
    // Positions reach as far as the strip's right end: 528 - 523.
    EXPECT_EQ(form->ScrollBarImage->maximum(), 5);
    EXPECT_EQ(form->ScrollBarImage->pageStep(), 523);
    EXPECT_EQ(form->ScrollBarImage->singleStep(), 176);
    form->ScrollBarImage->setValue(400);
    EXPECT_EQ(form->ScrollOffset, 5);
    Cancel();

    // Two pictures do not fill 523 pixels: every request gives 0.
    auto two = SavedQuest(u"two.pkg", pictures(2));
    Open(*two);
    for (int p : {0, 1, 100, 528}) {
        form->ScrollBarImageScroll(p);
        EXPECT_EQ(form->ScrollOffset, 0) << p;
        EXPECT_EQ(form->ScrollBarImage->value(), 0) << p;
    }
    Cancel();
}

TEST_F(FormEditPictures, ClickSelectsTheSlotUnderThePointer) {
    auto quest = SavedQuest(u"q.pkg", pictures(4));
    Open(*quest);
    const struct {
        int scroll, x, selected;
    } cases[] = {{0, 200, 1}, {0, 175, 0}, {0, 176, 1}, {100, 200, 1}, {100, 260, 2}, {181, 522, 3}};
    for (const auto& c : cases) {
        form->ImageIndex = -1;
        form->ScrollBarImage->setValue(c.scroll);
        ASSERT_EQ(form->ScrollOffset, c.scroll);
        Press(form->PanelImage, {c.x, 50});
        EXPECT_EQ(form->ImageIndex, c.selected) << c.scroll << " " << c.x;
        EXPECT_EQ(editorText(*form), "links " + QString::number(c.selected) + "\n");
    }
    Cancel();
    // Right of the last slot: nothing changes.
    auto one = SavedQuest(u"one.pkg", pictures(1));
    Open(*one);
    Press(form->PanelImage, {300, 50});
    EXPECT_EQ(form->ImageIndex, 0);
    Cancel();
}

TEST_F(FormEditPictures, SelectingScrollsTheSlotIntoView) {
    auto quest = SavedQuest(u"q.pkg", pictures(4));
    Open(*quest);
    Press(form->PanelImage, {520, 10});  // picture 2, cut off at the right
    EXPECT_EQ(form->ImageIndex, 2);
    EXPECT_EQ(form->ScrollOffset, 3 * 176 - 523);
    form->ScrollBarImage->setValue(181);
    Press(form->PanelImage, {0, 10});  // picture 1, cut off at the left
    EXPECT_EQ(form->ImageIndex, 1);
    EXPECT_EQ(form->ScrollOffset, 176);
    Cancel();
}

TEST_F(FormEditPictures, ThumbnailsAreMadeOnceAtTheFirstPaintAndTheSelectionIsHatched) {
    auto quest =
        SavedQuest(u"q.pkg", {{Jpeg(1), u"", u""}, {"not a picture", u"", u""}, {Jpeg(2), u"", u""}});
    Open(*quest);
    form->ElPageControl1->setCurrentWidget(form->TabSheetImages);
    for (const auto& b : quest->PictureBitmaps)
        EXPECT_EQ(b, nullptr);
    const QImage strip = Paint(form->PanelImage);
    ASSERT_NE(quest->PictureBitmaps[2], nullptr) << "every missing thumbnail, visible or not";
    EXPECT_EQ(quest->PictureBitmaps[0]->Width, 176);
    EXPECT_EQ(quest->PictureBitmaps[0]->Height, 203);
    EXPECT_EQ(quest->PictureBitmaps[1]->Width, 0) << "an undecodable picture gets an empty thumbnail";
    const TBitmapEx* first = quest->PictureBitmaps[0].get();
    Paint(form->PanelImage);
    EXPECT_EQ(quest->PictureBitmaps[0].get(), first);

    // Selected slot 0: white outline one pixel inside, black hatch lines over the picture.
    EXPECT_EQ(strip.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(strip.pixelColor(174, 201), QColor(Qt::white));
    EXPECT_EQ(strip.pixelColor(0, 0), first->Bitmap.pixelColor(0, 0));
    int black = 0, other = 0;
    for (int x = 10; x < 160; ++x)
        (strip.pixelColor(x, 100) == QColor(Qt::black) ? black : other)++;
    EXPECT_GT(black, 10);
    EXPECT_GT(other, 10) << "the ground between the hatch lines shows the picture";
    // Slot 1 stays black, slot 2 shows its thumbnail.
    EXPECT_EQ(strip.pixelColor(176 + 88, 100), QColor(Qt::black));
    EXPECT_EQ(strip.pixelColor(2 * 176 + 50, 100), quest->PictureBitmaps[2]->Bitmap.pixelColor(50, 100));
    Cancel();
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormEditPictures, AddedFilesGoInByteOrderAndTheLastIsSelected) {
    TQuest quest;
    Open(quest);
    const QString b = QPath("b.jpg", Jpeg(1)), A = QPath("A.jpg", Jpeg(2)),
                  a = QPath("a.jpg", Jpeg(3, 342, 392)), c = QPath("c.jpg", Jpeg(4));
    dialogs.files.push_back({b, A, a, c});
    form->ButtonImageAdd->click();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(quest.Picture_Count(), 4);
    EXPECT_EQ(Bytes(*quest.Pictures[0]), Jpeg(2)) << "A.jpg";
    EXPECT_EQ(Bytes(*quest.Pictures[1]), Jpeg(3, 342, 392)) << "a.jpg";
    EXPECT_EQ(Bytes(*quest.Pictures[2]), Jpeg(1)) << "b.jpg";
    EXPECT_EQ(form->ImageIndex, 3);
    EXPECT_EQ(form->ScrollOffset, 4 * 176 - 523) << "the last slot fully visible";
    EXPECT_EQ(quest.PictureBitmaps[3]->Width, 176) << "thumbnails made while adding";
    EXPECT_EQ(quest.PictureRefs.Str_Get(3), u"");
    EXPECT_EQ(dialogs.requests[0].multiple, true);
}

TEST_F(FormEditPictures, AddStopsAtTheFirstFileThatFails) {
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {Jpeg(9, 344, 394), "Изображение должно быть размером 343x394."},
        {Jpeg(9, 343, 391), "Изображение должно быть размером 343x394."},
        {Jpeg(9, 341, 394), "Изображение должно быть размером 343x394."},
        {"not a picture", "Изображение должно быть в формате Jpeg."},
    };
    for (const auto& c : cases) {
        TQuest quest;
        Open(quest);
        form->ImageEdit->insertPlainText("typed before");
        dialogs.messages.clear();
        dialogs.files.push_back({QPath("1.jpg", Jpeg(1)), QPath("2.jpg", c.bytes), QPath("3.jpg", Jpeg(3))});
        form->ButtonImageAdd->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(c.message));
        ASSERT_EQ(quest.Picture_Count(), 1);
        EXPECT_EQ(Bytes(*quest.Pictures[0]), Jpeg(1));
        EXPECT_EQ(form->ImageIndex, 0);
        EXPECT_EQ(editorText(*form), "") << "the editor shows the added picture's links";
        form->ImageEdit->insertPlainText("x");
        EXPECT_EQ(quest.PictureLinks.Str_Get(0), u"x");
        Cancel();
    }
}

TEST_F(FormEditPictures, LinksFollowTheSelectedPicture) {
    auto quest = SavedQuest(u"q.pkg", pictures(3));
    Open(*quest);
    EXPECT_EQ(editorText(*form), "links 0\n");
    EXPECT_EQ(quest->PictureLinks.Str_Get(0), u"links 0\r\n");
    form->ImageEdit->moveCursor(QTextCursor::End);
    form->ImageEdit->insertPlainText("second line");
    EXPECT_EQ(quest->PictureLinks.Str_Get(0), u"links 0\r\nsecond line");
    EXPECT_EQ(quest->PictureLinks.Str_Get(1), u"links 1\r\n");
    Press(form->PanelImage, {200, 10});
    EXPECT_EQ(editorText(*form), "links 1\n");
    EXPECT_EQ(form->ImageEdit->textCursor().position(), 0);
    EXPECT_EQ(quest->PictureLinks.Str_Get(0), u"links 0\r\nsecond line");
    EXPECT_EQ(quest->PictureLinks.Str_Get(1), u"links 1\r\n") << "showing does not store";
    Ok();
    Reload(*quest);
    EXPECT_EQ(quest->PictureLinks.Str_Get(0), u"links 0\r\nsecond line\r\n");
    EXPECT_EQ(quest->PictureLinks.Str_Get(1), u"links 1\r\n");

    // Opening again empties the editor and shows picture 0's links: neither is a user edit.
    Open(*quest);
    EXPECT_EQ(editorText(*form), "links 0\nsecond line\n");
    EXPECT_EQ(quest->PictureLinks.Str_Get(0), u"links 0\r\nsecond line\r\n");
    Cancel();
}

TEST_F(FormEditPictures, MovingRightTwiceAndLeftTwiceRestoresEverything) {
    game.makeCommonPackage({{u"Vega.jpg", "game bytes"}});
    auto quest = SavedQuest(
        u"q.pkg",
        {{Jpeg(1), u"one\r\n", u""}, {"game bytes", u"two\r\n", u"Vega.jpg"}, {Jpeg(3), u"three\r\n", u""}});
    Open(*quest);
    auto snapshot = [&] {
        std::vector<std::string> s;
        for (int i = 0; i < quest->Picture_Count(); ++i)
            s.push_back(Bytes(*quest->Pictures[i]) + "|" + os::toUtf8(quest->PictureLinks.Str_Get(i)) + "|" +
                        os::toUtf8(quest->PictureRefs.Str_Get(i)));
        return s;
    };
    const auto before = snapshot();
    form->ButtonImageLeft->click();
    EXPECT_EQ(snapshot(), before) << "the first picture cannot go left";
    form->ButtonImageRight->click();
    form->ButtonImageRight->click();
    EXPECT_EQ(form->ImageIndex, 2);
    EXPECT_EQ(Bytes(*quest->Pictures[2]), Jpeg(1));
    EXPECT_EQ(quest->PictureRefs.Str_Get(0), u"Vega.jpg");
    EXPECT_EQ(quest->PictureLinks.Str_Get(2), u"one\r\n");
    EXPECT_EQ(editorText(*form), "one\n") << "the editor keeps the moved picture's text";
    form->ButtonImageRight->click();
    EXPECT_EQ(form->ImageIndex, 2) << "the last picture cannot go right";
    form->ButtonImageLeft->click();
    form->ButtonImageLeft->click();
    EXPECT_EQ(form->ImageIndex, 0);
    EXPECT_EQ(snapshot(), before);
    Ok();
    Reload(*quest);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(FormEditPictures, DeletingAsksAndSelectsTheNewLast) {
    auto quest = SavedQuest(u"q.pkg", pictures(3));
    Open(*quest);
    Press(form->PanelImage, {2 * 176 - form->ScrollOffset + 5, 10});
    ASSERT_EQ(form->ImageIndex, 2);
    dialogs.answers.push_back(MsgResult::No);
    form->ButtonImageDelete->click();
    EXPECT_EQ(quest->Picture_Count(), 3);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Удалить изображение?");
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(dialogs.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messages[0].caption, "EditQuest");

    form->ButtonImageDelete->click();
    EXPECT_EQ(quest->Picture_Count(), 2);
    EXPECT_EQ(form->ImageIndex, 1);
    EXPECT_EQ(editorText(*form), "links 1\n");
    EXPECT_EQ(Bytes(*quest->Pictures[1]), Jpeg(1));
    EXPECT_EQ(form->ScrollOffset, 0);
    Ok();
    Reload(*quest);
    EXPECT_EQ(quest->Picture_Count(), 2);
}

TEST_F(FormEditPictures, DeletingTheOnlyPictureLeavesNoSelection) {
    auto quest = SavedQuest(u"q.pkg", pictures(1));
    Open(*quest);
    form->ButtonImageDelete->click();
    EXPECT_EQ(quest->Picture_Count(), 0);
    EXPECT_EQ(form->ImageIndex, -1);
    EXPECT_EQ(editorText(*form), "links 0\n") << "the editor keeps the text";
    form->ImageEdit->insertPlainText("lost");
    EXPECT_EQ(quest->PictureLinks.El_Count(), 0);
    form->ButtonImageDelete->click();  // nothing selected: no question
    form->ButtonImageSave->click();    // nor a dialog
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.requests.empty());
    Ok();
    Reload(*quest);
    EXPECT_EQ(quest->Picture_Count(), 0);
}

TEST_F(FormEditPictures, SavingAPictureWritesItsBytesAsTheyAre) {
    auto quest =
        SavedQuest(u"q.pkg", {{Jpeg(1), u"", u""}, {"game bytes", u"", u"Vega.jpg"}, {"", u"", u"Gone.jpg"}});
    Open(*quest);
    const std::string own = files.file("own.jpg"), fromGame = files.file("game.jpg");
    dialogs.files = {{QString::fromStdString(own)}, {QString::fromStdString(fromGame)}};
    form->ButtonImageSave->click();
    Press(form->PanelImage, {176 + 5, 10});
    form->ButtonImageSave->click();
    EXPECT_EQ(TempDir::read(own), Jpeg(1));
    EXPECT_EQ(TempDir::read(fromGame), "game bytes");
    Press(form->PanelImage, {2 * 176 + 5 - form->ScrollOffset, 10});
    ASSERT_EQ(form->ImageIndex, 2);
    form->ButtonImageSave->click();  // a game picture the game does not have: nothing to save
    EXPECT_EQ(dialogs.requests.size(), 2u);
    Cancel();
}

TEST_F(FormEditPictures, AGamePictureAddedTwiceHasTwoIndependentLinkTexts) {
    game.makeCommonPackage({{u"b.jpg", Jpeg(1)}, {u"Vega.jpg", Jpeg(2)}});
    TQuest quest;
    quest.PackagePath.clear();
    Open(quest);
    form->EditFileName->setText("game");
    for (const char* links : {"first", "second"}) {
        QTimer::singleShot(0, browser.get(), [&] {
            ASSERT_TRUE(browser->isVisible());
            browser->ImageIndex = 0;  // "Vega.jpg" sorts first
            browser->ButtonOk->click();
        });
        form->ButtonImageAddFromGame->click();
        EXPECT_EQ(form->ImageIndex, quest.Picture_Count() - 1);
        EXPECT_EQ(editorText(*form), "");
        form->ImageEdit->insertPlainText(links);
    }
    ASSERT_EQ(quest.Picture_Count(), 2);
    EXPECT_EQ(quest.PictureRefs.Str_Get(0), u"Vega.jpg");
    EXPECT_EQ(quest.PictureRefs.Str_Get(1), u"Vega.jpg");
    EXPECT_EQ(Bytes(*quest.Pictures[1]), Jpeg(2));
    EXPECT_EQ(quest.PictureBitmaps[1], nullptr) << "the thumbnail waits for the next paint";
    EXPECT_EQ(quest.PictureLinks.Str_Get(0), u"first");
    EXPECT_EQ(quest.PictureLinks.Str_Get(1), u"second");

    // Cancelled, or Ok with nothing to pick: nothing is added.
    QTimer::singleShot(0, browser.get(), [&] { browser->ButtonCancel->click(); });
    form->ButtonImageAddFromGame->click();
    QTimer::singleShot(0, browser.get(), [&] {
        browser->ImageIndex = 5;
        browser->ButtonOk->click();
    });
    form->ButtonImageAddFromGame->click();
    EXPECT_EQ(quest.Picture_Count(), 2);

    Ok();
    ASSERT_EQ(quest.PackagePath, u"game.pkg");
    quest.Package.reset();
    EXPECT_EQ(PackFiles(game.quests() + "/game.pkg"), std::vector<WStr>{u"questinfo.txt"})
        << "game pictures by name only";
    Reload(quest);
    ASSERT_EQ(quest.Picture_Count(), 2);
    EXPECT_EQ(quest.PictureRefs.Str_Get(1), u"Vega.jpg");
    EXPECT_EQ(Bytes(*quest.Pictures[1]), Jpeg(2));
    EXPECT_EQ(quest.PictureLinks.Str_Get(0), u"first\r\n");
    EXPECT_EQ(quest.PictureLinks.Str_Get(1), u"second\r\n");
}

TEST_F(FormEditPictures, UndoNeverCarriesLinksToAnotherPictureOrQuest) {
    auto quest = SavedQuest(u"q.pkg", pictures(3));
    Open(*quest);
    Press(form->PanelImage, {200, 10});
    form->ImageEdit->undo();
    EXPECT_EQ(quest->PictureLinks.Str_Get(1), u"links 1\r\n");
    EXPECT_EQ(editorText(*form), "links 1\n");
    Cancel();

    auto other = SavedQuest(u"other.pkg", {{Jpeg(9), u"bee\r\n", u""}});
    Open(*other);
    form->ImageEdit->undo();
    form->ImageEdit->undo();
    EXPECT_EQ(other->PictureLinks.Str_Get(0), u"bee\r\n");
    form->ImageEdit->insertPlainText("x");
    form->ImageEdit->undo();
    EXPECT_EQ(editorText(*form), "bee\n") << "the user's own typing still undoes";
    Cancel();
}
