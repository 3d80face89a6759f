// The game picture browser window over the game's pictures.
#include "EditFixture.h"

#include "image/BitmapEx.h"
#include "ui/Panel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <map>
#include <gtest/gtest.h>

namespace {

using FormGameImage = EditorTest;

// Shows the browser modally and runs step while it is open; the result of the showing.
int ShowModal(TFormGameImage& browser, const std::function<void()>& step) {
    // Queued with zero delay so that step runs inside the loop of exec, once the window is shown.
    // If step leaves the window open, reject ends exec so the test cannot block.
    QTimer::singleShot(0, &browser, [&] {
        step();
        if (browser.isVisible()) browser.reject();
        // A key sent by the test that closed the window ended its loop without waking it; Windows'
        // loop would then sleep until some other message came (half a minute under Wine).
        QAbstractEventDispatcher::instance()->wakeUp();
    });
    // Blocks until the window is accepted or rejected, then returns QDialog::Accepted or
    // QDialog::Rejected.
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
        // A panel 208 high gets thumbnails 181 wide; ThumbWidthFor(208) gives the same width in
        // the strip test.
        EXPECT_EQ(browser->PanelImage->size(), QSize(510, 208));
        EXPECT_EQ(browser->ThumbWidth, 181);
        ASSERT_EQ(TFormGameImage::Images().Count(), 4);
        // The names are ordered by code unit, so the uppercase "C.jpg" comes before the lowercase
        // names; d.jpg is the fourth.
        EXPECT_EQ(TFormGameImage::Images().ImageNames.Str_Get(0), u"C.jpg");
        EXPECT_EQ(TFormGameImage::Images().ImageNames.Str_Get(1), u"a.jpg");
        EXPECT_EQ(TFormGameImage::Images().ImageNames.Str_Get(2), u"b.jpg");
        EXPECT_EQ(browser->ImageIndex, 0);
        EXPECT_EQ(browser->LabelFileName->text(), "C.jpg");
        firstThumb = browser->Thumbnail(0);
        ASSERT_NE(firstThumb, nullptr);
        EXPECT_EQ(firstThumb->Width, 181);
        // The whole strip is 4 * 181 = 724 wide and 510 of it is in view, so the scroll maximum is
        // 214.
        EXPECT_EQ(browser->ScrollBarImage->maximum(), 4 * 181 - 510);
        // With no scroll, x = 181 falls in slot 181 / 181 = 1, which is a.jpg.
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

    // The same browser object is shown again, so the selection, the scroll and the thumbnails must
    // all outlast a showing.
    result = ShowModal(*browser, [&] {
        EXPECT_EQ(browser->ImageIndex, 3);
        EXPECT_EQ(browser->ScrollOffset, 150);
        EXPECT_EQ(browser->ScrollBarImage->value(), 150);
        EXPECT_EQ(browser->LabelFileName->text(), "d.jpg");
        // The same pointer means the thumbnail was not rebuilt for the second showing.
        EXPECT_EQ(browser->Thumbnail(0), firstThumb) << "loaded once";
        browser->ButtonCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(FormGameImage, ClickBeyondTheLastSlotChangesNothingAndDoubleClickClosesWithOk) {
    game.makeCommonPackage({{u"x.jpg", Jpeg(1)}, {u"y.jpg", Jpeg(2)}});
    int result = ShowModal(*browser, [&] {
        // Slot 200 / 181 = 1.
        Press(browser->PanelImage, {200, 50});
        ASSERT_EQ(browser->ImageIndex, 1);
        // 400 / 181 = 2, but with only two pictures there is no slot 2, so the selection stays
        // where it was.
        Press(browser->PanelImage, {400, 50});
        EXPECT_EQ(browser->ImageIndex, 1);
        EXPECT_EQ(browser->LabelFileName->text(), "y.jpg");
        // A double click past the last slot still accepts, with the selection made before.
        DoubleClick(browser->PanelImage, {400, 50});
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(browser->ImageIndex, 1);

    // x = 10 is slot 0; the first press of the double click moves the selection there before the
    // window closes.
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
        // Set directly rather than by a click. Two slots span 362 pixels, less than the 510 in
        // view, so the scroll stays at 0 and panel coordinates match the thumbnail's own.
        browser->ImageIndex = 1;
        const QImage strip = Paint(browser->PanelImage);
        const TBitmapEx& first = *browser->Thumbnail(0);
        EXPECT_EQ(strip.pixelColor(90, 100), first.Bitmap.pixelColor(90, 100));
        // Just inside the top-left corner of slot 1, which starts at 181: the white frame marks
        // the selection.
        EXPECT_EQ(strip.pixelColor(182, 1), QColor(Qt::white));
        // Near the bottom-right corner of slot 1, which ends at 362 and is 208 high: also part of
        // the frame.
        EXPECT_EQ(strip.pixelColor(2 * 181 - 2, 206), QColor(Qt::white));
        // x = 382 lies past the end of both slots, so it shows the black background.
        EXPECT_EQ(strip.pixelColor(2 * 181 + 20, 100), QColor(Qt::black)) << "no slot there";
    });
}

TEST_F(FormGameImage, AnUnreadablePictureLeavesItEmptyAndTheEditorAddsNothing) {
    game.makeCommonPackage({{u"a.jpg", Jpeg(1)}, {u"bad.jpg", "not a picture"}});
    int result = ShowModal(*browser, [&] {
        // A single undecodable picture empties the whole list, even though a.jpg reads.
        EXPECT_EQ(TFormGameImage::Images().Count(), 0);
        EXPECT_EQ(browser->LabelFileName->text(), "");
        EXPECT_EQ(browser->ScrollBarImage->maximum(), 0);
        EXPECT_EQ(Paint(browser->PanelImage).pixelColor(5, 5), QColor(Qt::black));
        // A click on the empty strip selects nothing, and Ok then accepts with no selection.
        Press(browser->PanelImage, {5, 5});
        browser->ButtonOk->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(browser->HasSelection());

    // The editor path: Ok is clicked as soon as the browser opens from ButtonImageAddFromGame, and
    // with no selection the quest gains no picture.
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
    // The failure was never reported in a message box.
    EXPECT_TRUE(dialogs.messages.empty());
}

// Without readable pictures the browser says so in its window, with the package and the cause,
// and shows the strip again once they read.
TEST_F(FormGameImage, SaysInItsWindowWhyThereAreNoPictures) {
    // The package path is expected in the message exactly as this returns it.
    const QString package = QString::fromStdString(TGameFolder(game).CommonPackage());
    const QString prefix = "Картинки игры не удалось прочитать: ";
    struct Case {
        const char* name;
        std::function<void()> make;
        QString message;  // "" for the strip
    } cases[] = {
        {"no package", [] {}, prefix},
        {"undecodable picture",
         [&] { game.makeCommonPackage({{u"a.jpg", Jpeg(1)}, {u"bad.jpg", "not a picture"}}); },
         prefix + "картинка bad.jpg из пакета " + package + " не читается"},
        {"readable", [&] { game.makeCommonPackage({{u"a.jpg", Jpeg(1)}}); }, ""},
    };
    // The cases share one browser and run in order, each replacing the package, so the last case
    // checks that the strip comes back after the failures.
    for (const Case& c : cases) {
        c.make();
        ShowModal(*browser, [&] {
            auto* label = browser->findChild<QLabel*>("LabelMessage");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->isVisible(), !c.message.isEmpty()) << c.name;
            EXPECT_EQ(browser->PanelImage->isVisible(), c.message.isEmpty()) << c.name;
            // This return ends only the step; ShowModal then closes the window.
            if (c.message.isEmpty()) return;
            EXPECT_TRUE(label->text().startsWith(c.message)) << c.name << ": " << label->text().toStdString();
            EXPECT_TRUE(label->text().contains(package)) << c.name << ": the package is named";
        });
    }
    EXPECT_TRUE(dialogs.messages.empty()) << "said in the window, not in a message box";
}

// The keys go to the window as it opens, where a user's keys go: no focus set by the test.
TEST_F(FormGameImage, TheKeyboardMovesTheSelectionAndEnterTakesIt) {
    std::map<WStr, std::string> pictures;
    // Eight pictures, p0.jpg to p7.jpg, which the map keeps in name order.
    for (int i = 0; i < 8; ++i)
        pictures[u"p" + WStr(1, static_cast<char16_t>(u'0' + i)) + u".jpg"] = Jpeg(i + 1);
    game.makeCommonPackage(pictures);
    // 510 / 181 = 2.
    const int page = 510 / 181;  // whole slots in view
    struct Step {
        Qt::Key key;
        int32_t index;
    };
    // Traced: Right 1, Down also moves forward to 2, Left 1, Up 0, Up at the first slot stays 0,
    // End 7, Right at the last slot stays 7, Home 0, PageDown 2 then 4, PageUp 2.
    const std::vector<Step> steps = {
        {Qt::Key_Right, 1}, {Qt::Key_Down, 2},     {Qt::Key_Left, 1},           {Qt::Key_Up, 0},
        {Qt::Key_Up, 0},    {Qt::Key_End, 7},      {Qt::Key_Right, 7},          {Qt::Key_Home, 0},
        {Qt::Key_PageDown, page}, {Qt::Key_PageDown, 2 * page}, {Qt::Key_PageUp, page},
    };
    int result = ShowModal(*browser, [&] {
        QWindow* window = browser->windowHandle();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(browser->ImageIndex, 0);
        for (const Step& s : steps) {
            QTest::keyClick(window, s.key);
            EXPECT_EQ(browser->ImageIndex, s.index) << QKeySequence(s.key).toString().toStdString();
            // The slot's left edge in panel coordinates; unlike a click, moving by key must scroll
            // until the whole slot is in view.
            const int left = s.index * browser->ThumbWidth - browser->ScrollOffset;
            EXPECT_TRUE(left >= 0 && left + browser->ThumbWidth <= browser->PanelImage->width())
                << "slot " << s.index << " in view";
            EXPECT_EQ(browser->LabelFileName->text(), QString("p%1.jpg").arg(s.index));
        }
        // Return accepts with the selection at page, which is slot 2.
        QTest::keyClick(window, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    TGamePicture picked;
    ASSERT_TRUE(TFormGameImage::Images().Pick(browser->ImageIndex, picked));
    EXPECT_EQ(picked.Name, u"p" + WStr(1, static_cast<char16_t>(u'0' + page)) + u".jpg");

    // Escape cancels; Tab still walks the buttons and the arrows still move the selection there.
    result = ShowModal(*browser, [&] {
        QWindow* window = browser->windowHandle();
        // Tab moves the focus from the panel to a button, yet Left still moves the selection from
        // page, kept from the last showing, down to 1.
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), browser->PanelImage);
        QTest::keyClick(window, Qt::Key_Left);
        EXPECT_EQ(browser->ImageIndex, page - 1);
        // Escape rejects the window, and exec then returns Rejected.
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(browser->isVisible());
    });
    EXPECT_EQ(result, QDialog::Rejected);
}
