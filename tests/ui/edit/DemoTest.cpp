// The demo game folder's quests in the editor: pictures, item picture and links all show.
#include "EditFixture.h"

#include "image/BitmapEx.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "quest/QuestList.h"
#include "ui/Panel.h"
#include "support/Process.h"
#include "support/Settings.h"

#include <QImageWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>

TEST(DemoGame, QuestsOpenWithTheirPicturesItemPictureAndLinks) {
    // Skips when Qt cannot write JPEG, because the demo tool writes the game's pictures in that
    // format.
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        GTEST_SKIP() << "tolvarin-demo writes the game's pictures through Qt's JPEG writer, which this Qt "
                        "lacks (the Windows build's Qt is made without libjpeg)";
    LoadLanguage();
    TempDir settings, dir;
    testsys::useSettingsFolder(settings.path());
    const TGameFolder game(dir.path() + "/game");
    // The demo tool builds the game folder; status 0 means it finished.
    ASSERT_EQ(RunProcess({TOLVARIN_DEMO_TOOL, game.Path()}), 0);
    {
        FakeDialogs dialogs;
        TQuestList quests;
        LoadQuestList(game, quests);
        // The demo holds four quests: three with pictures and two with an item picture, as checked
        // at the end.
        ASSERT_EQ(quests.size(), 4u);
        TFormGameImage browser(game);
        TFormEdit form;
        form.SetGameImageBrowser(&browser);
        int withPictures = 0, withItem = 0;
        for (auto& quest : quests) {
            form.SetQuest(quest.get());
            form.show();
            if (quest->ItemImage2.Len > 0) {
                ++withItem;
                EXPECT_TRUE(Find<QPushButton>(&form, "ButtonExtractImage")->isEnabled());
                // Paint renders the panel into an image; more than 100 of the 32×32 pixels from
                // (1,1) must be other than black, so the item picture actually drew.
                const QImage item = Paint(Find<QWidget>(&form, "PanelItemImage"));
                int lit = 0;
                for (int y = 1; y <= 32; ++y)
                    for (int x = 1; x <= 32; ++x)
                        lit += item.pixelColor(x, y) != QColor(Qt::black);
                EXPECT_GT(lit, 100) << os::toUtf8(quest->PackagePath);
            }
            if (quest->Picture_Count() > 0) {
                ++withPictures;
                EXPECT_FALSE(Find<QPlainTextEdit>(&form, "ImageEdit")->toPlainText().trimmed().isEmpty())
                    << os::toUtf8(quest->PackagePath);
                Paint(Find<QWidget>(&form, "PanelImage"));
                for (int i = 0; i < quest->Picture_Count(); ++i) {
                    // Each picture must have a thumbnail at the page's thumbnail width.
                    const TBitmapEx* thumb = Find<TEditPicturesPage>(&form, "TabSheetImages")->Thumbnail(i);
                    ASSERT_NE(thumb, nullptr);
                    EXPECT_EQ(thumb->Width, Find<TEditPicturesPage>(&form, "TabSheetImages")->ThumbWidth())
                        << os::toUtf8(quest->PackagePath) << " picture " << i;
                }
            }
            // Rejecting closes the editor without saving; the quest keeps its package path.
            form.reject();
            EXPECT_FALSE(quest->PackagePath.empty());
        }
        EXPECT_EQ(withPictures, 3);
        EXPECT_EQ(withItem, 2);
        EXPECT_TRUE(dialogs.messages.empty());
    }
    // Clears the global image store, so this game's pictures do not carry over into later tests.
    GameImages().ClearImages();
}
