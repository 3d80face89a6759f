// The game picture browser window over the game's pictures.
#include "EditFixture.h"

#include "image/BitmapEx.h"
#include "ui/Panel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using FormGameImage = EditorTest;

// Shows the browser modally and runs step while it is open; the result of the showing.
int ShowModal(TFormGameImage& browser, const std::function<void()>& step) {
    QTimer::singleShot(0, &browser, [&] {
        step();
        if (browser.isVisible()) browser.reject();
    });
    return browser.exec();
}

}  // namespace

TEST_F(FormGameImage, ShowsTheGamePicturesSortedAndKeepsSelectionAndScroll) {
    // The package tells names apart without regard to letter case, so "A.jpg" and "a.jpg" cannot
    // both be there; "C.jpg" shows the order of code units all the same.
    game.makeCommonPackage(
        {{u"b.jpg", Jpeg(1)}, {u"C.jpg", Jpeg(2)}, {u"a.jpg", Jpeg(3)}, {u"d.jpg", Jpeg(4)}});
    EXPECT_EQ(browser->windowTitle(), "GameImages");
    EXPECT_EQ(browser->ButtonOk->text(), "Ok");
    EXPECT_EQ(browser->ButtonCancel->text(), "Cancel");
    EXPECT_EQ(browser->minimumHeight(), browser->maximumHeight()) << "fixed height";

    const TBitmapEx* firstThumb = nullptr;
    int result = ShowModal(*browser, [&] {
        EXPECT_EQ(browser->PanelImage->size(), QSize(510, 208));
        EXPECT_EQ(browser->ThumbWidth, 181);
        ASSERT_EQ(TFormGameImage::Images().Count(), 4);
        EXPECT_EQ(TFormGameImage::Images().ImageNames.Str_Get(0), u"C.jpg");
        EXPECT_EQ(TFormGameImage::Images().ImageNames.Str_Get(1), u"a.jpg");
        EXPECT_EQ(TFormGameImage::Images().ImageNames.Str_Get(2), u"b.jpg");
        EXPECT_EQ(browser->ImageIndex, 0);
        EXPECT_EQ(browser->LabelFileName->text(), "C.jpg");
        firstThumb = browser->Thumbnail(0);
        ASSERT_NE(firstThumb, nullptr);
        EXPECT_EQ(firstThumb->Width, 181);
        EXPECT_EQ(browser->ScrollBarImage->maximum(), 4 * 181 - 510);
        Press(browser->PanelImage, {181, 100});
        EXPECT_EQ(browser->ImageIndex, 1);
        EXPECT_EQ(browser->LabelFileName->text(), "a.jpg");
        browser->ScrollBarImage->setValue(150);
        EXPECT_EQ(browser->ScrollOffset, 150);
        Press(browser->PanelImage, {400, 100});  // (400 + 150) / 181
        EXPECT_EQ(browser->ImageIndex, 3);
        EXPECT_EQ(browser->ScrollOffset, 150) << "selecting does not scroll";
        browser->ButtonOk->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);

    result = ShowModal(*browser, [&] {
        EXPECT_EQ(browser->ImageIndex, 3);
        EXPECT_EQ(browser->ScrollOffset, 150);
        EXPECT_EQ(browser->ScrollBarImage->value(), 150);
        EXPECT_EQ(browser->LabelFileName->text(), "d.jpg");
        EXPECT_EQ(browser->Thumbnail(0), firstThumb) << "loaded once";
        browser->ButtonCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(FormGameImage, ClickBeyondTheLastSlotChangesNothingAndDoubleClickClosesWithOk) {
    game.makeCommonPackage({{u"x.jpg", Jpeg(1)}, {u"y.jpg", Jpeg(2)}});
    int result = ShowModal(*browser, [&] {
        Press(browser->PanelImage, {200, 50});
        ASSERT_EQ(browser->ImageIndex, 1);
        Press(browser->PanelImage, {400, 50});
        EXPECT_EQ(browser->ImageIndex, 1);
        EXPECT_EQ(browser->LabelFileName->text(), "y.jpg");
        DoubleClick(browser->PanelImage, {400, 50});
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(browser->ImageIndex, 1);

    result = ShowModal(*browser, [&] { DoubleClick(browser->PanelImage, {10, 50}); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(browser->ImageIndex, 0) << "the first click selected";

    // Only the left button double-clicks: a right double click just selects.
    result = ShowModal(*browser, [&] {
        DoubleClick(browser->PanelImage, {200, 50}, Qt::RightButton);
        EXPECT_TRUE(browser->isVisible());
        EXPECT_EQ(browser->ImageIndex, 1);
        browser->reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(FormGameImage, PaintsThumbnailsAndMarksTheSelection) {
    game.makeCommonPackage({{u"x.jpg", Jpeg(1)}, {u"y.jpg", Jpeg(2)}});
    ShowModal(*browser, [&] {
        browser->ImageIndex = 1;
        const QImage strip = Paint(browser->PanelImage);
        const TBitmapEx& first = *browser->Thumbnail(0);
        EXPECT_EQ(strip.pixelColor(90, 100), first.Bitmap.pixelColor(90, 100));
        EXPECT_EQ(strip.pixelColor(182, 1), QColor(Qt::white));
        EXPECT_EQ(strip.pixelColor(2 * 181 - 2, 206), QColor(Qt::white));
        EXPECT_EQ(strip.pixelColor(2 * 181 + 20, 100), QColor(Qt::black)) << "no slot there";
    });
}

TEST_F(FormGameImage, AnUnreadablePictureLeavesItEmptyAndTheEditorAddsNothing) {
    game.makeCommonPackage({{u"a.jpg", Jpeg(1)}, {u"bad.jpg", "not a picture"}});
    int result = ShowModal(*browser, [&] {
        EXPECT_EQ(TFormGameImage::Images().Count(), 0);
        EXPECT_EQ(browser->LabelFileName->text(), "");
        EXPECT_EQ(browser->ScrollBarImage->maximum(), 0);
        EXPECT_EQ(Paint(browser->PanelImage).pixelColor(5, 5), QColor(Qt::black));
        Press(browser->PanelImage, {5, 5});
        browser->ButtonOk->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(browser->HasSelection());

    TQuest quest(game);
    Open(quest);
    QTimer::singleShot(0, browser.get(), [&] { browser->ButtonOk->click(); });
    Button("ButtonImageAddFromGame")->click();
    EXPECT_EQ(quest.Picture_Count(), 0);
    Cancel();

    // Once the picture is gone the next showing lists the rest.
    game.makeCommonPackage({{u"a.jpg", Jpeg(1)}});
    ShowModal(*browser, [&] {
        EXPECT_EQ(TFormGameImage::Images().Count(), 1);
        EXPECT_EQ(browser->LabelFileName->text(), "a.jpg");
    });
    EXPECT_TRUE(dialogs.messages.empty());
}
