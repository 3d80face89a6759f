/*
 * Tests the settings helpers and the box drawing on a QPainter canvas. RegReadString falls back to
 * its default for a missing value, a value that is not a string and an overlong one. DrawBoxText
 * draws a bevel with a darker bottom-right, fills the box, and aligns its text and clips it to the
 * inner box. SaveCanvasState and RestoreCanvasState bring back the pen, the brush and the font
 * colour. On Windows the settings are checked against the registry key.
 */
#include "app/Global.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "support/TempDir.h"
#include "support/Settings.h"

#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Settings go to a folder of the test's own.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty settings store in its own folder.
        testsys::useSettingsFolder(dir.path());
    }
    TempDir dir;
};

// Counts the pixels that differ from the background inside area, bottom and right edges included.
// QRect(0, 0, 100, 30) covers columns 0..99 and rows 0..29.
int textPixels(const QImage& img, QRect area, QRgb background) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != background) ++n;
    return n;
}

}  // namespace

TEST_F(Settings, MissingValuesReadAsDefaultAndWritesCreateTheKey) {
    EXPECT_EQ(RegReadString(u"", u"LoadQuestDir", u""), u"");
    EXPECT_EQ(RegReadString(u"", u"LoadItemDir", u"dflt"), u"dflt");
    RegWriteString(u"", u"LoadQuestDir", u"/home/игрок/квесты");
    EXPECT_EQ(RegReadString(u"", u"LoadQuestDir", u""), u"/home/игрок/квесты");
    // The first write creates the settings file in the test's folder.
    EXPECT_TRUE(os::fileExists(dir.path() + "/" + testsys::kSettingsFile));
}

TEST_F(Settings, OtherTypesAndOverlongValuesReadAsDefault) {
    {
        // Values are written directly through QSettings under the same organization and
        // application names, bypassing RegWriteString, to plant values it would never write.
        QSettings s(QSettings::defaultFormat(), QSettings::UserScope, "Korvantic", "Zarvane");
        s.setValue("TolvarinImageDir", QStringList{"a", "b"});
        s.setValue("LoadItemDir", QString(2047, 'x'));
        s.setValue("LoadQuestDir", QString(2048, 'x'));
    }
    // A string list is not a string, so the default comes back.
    EXPECT_EQ(RegReadString(u"", u"TolvarinImageDir", u"d"), u"d");
    // 2047 characters are read in full, while 2048 (the next line) give the default, so the limit
    // lies between them.
    EXPECT_EQ(RegReadString(u"", u"LoadItemDir", u"d").size(), 2047u);
    EXPECT_EQ(RegReadString(u"", u"LoadQuestDir", u"d"), u"d");
}

TEST(Global, BevelDrawsNestedEdgesInPenAndShade) {
    QImage img(20, 12, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    CanvasQX canvas(p);
    DrawBoxText(canvas, EdgeRect(0, 0, 20, 12), Qt::SolidPattern, QColor(0, 0, 255), Qt::SolidLine,
                QColor(200, 100, 50), 2, 0.5, 0, 0, false, false, u"  \t ", 0, 0, 0);
    p.end();
    const QRgb pen = qRgb(200, 100, 50), dark = qRgb(100, 50, 25), fill = qRgb(0, 0, 255);
    EXPECT_EQ(img.pixel(0, 0), pen);
    EXPECT_EQ(img.pixel(1, 1), pen);
    EXPECT_EQ(img.pixel(10, 0), pen);
    EXPECT_EQ(img.pixel(0, 6), pen);
    // EdgeRect(0, 0, 20, 12) puts the right outer line at column 18 and the bottom one at row 10,
    // leaving column 19 and row 11 unpainted.
    EXPECT_EQ(img.pixel(18, 5), dark) << "right edge, outer line";
    EXPECT_EQ(img.pixel(17, 5), dark) << "right edge, inner line";
    EXPECT_EQ(img.pixel(10, 10), dark) << "bottom edge, outer line";
    EXPECT_EQ(img.pixel(10, 9), dark);
    EXPECT_EQ(img.pixel(3, 3), fill) << "blank text: only the box";
    EXPECT_EQ(img.pixel(19, 5), qRgb(255, 255, 255)) << "the last column stays free";
    EXPECT_EQ(img.pixel(5, 11), qRgb(255, 255, 255)) << "the last row stays free";
}

TEST(Global, TextIsAlignedAndClippedToTheInnerBox) {
    int argc = 0;
    // Drawing text needs a QGuiApplication for its fonts.
    QGuiApplication app(argc, nullptr);
    QImage img(200, 30, QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255);
    // -1, 0 and 1 align the text left, centre and right, judged by which half of the image gets
    // ink.
    for (int align : {-1, 0, 1}) {
        img.fill(Qt::white);
        QPainter p(&img);
        CanvasQX canvas(p);
        DrawBoxText(canvas, EdgeRect(10, 0, 190, 30), Qt::NoBrush, QColor(0, 0, 0), Qt::NoPen,
                    QColor(0, 0, 0), 0, 1.0, align, 0, false, false, u" WWW ", 0, 0, 0);
        p.end();
        const int leftHalf = textPixels(img, QRect(0, 0, 100, 30), white);
        const int rightHalf = textPixels(img, QRect(100, 0, 100, 30), white);
        EXPECT_GT(leftHalf + rightHalf, 0) << align;
        if (align < 0) {
            EXPECT_EQ(rightHalf, 0);
        } else if (align > 0) {
            EXPECT_EQ(leftHalf, 0);
        } else {
            EXPECT_GT(leftHalf * rightHalf, 0);
        }
        // Columns 0..10 stay blank: nothing is drawn left of the inner box that starts at x=10.
        EXPECT_EQ(textPixels(img, QRect(0, 0, 11, 30), white), 0) << "clipped to the inner box";
    }
    // A long text never spills out of a narrow box.
    img.fill(Qt::white);
    QPainter p(&img);
    // A clip is set before drawing so the test can check that DrawBoxText gives the canvas its own
    // clipping back afterwards.
    p.setClipRect(QRect(0, 0, 200, 30));
    CanvasQX canvas(p);
    DrawBoxText(canvas, EdgeRect(20, 5, 40, 25), Qt::NoBrush, QColor(0, 0, 0), Qt::NoPen, QColor(0, 0, 0), 0,
                1.0, -1, 0, false, false, u"a very long text that does not fit", 0, 0, 0);
    EXPECT_TRUE(p.hasClipping()) << "the canvas's own clipping comes back";
    p.end();
    // The box ends at x=40, so columns 40..199 must stay blank.
    EXPECT_EQ(textPixels(img, QRect(40, 0, 160, 30), white), 0);
}

TEST(Global, CanvasStateSlotRestoresSettings) {
    QImage img(4, 4, QImage::Format_RGB32);
    QPainter p(&img);
    CanvasQX canvas(p);
    QPen pen(QColor(1, 2, 3));
    pen.setWidth(3);
    p.setPen(pen);
    p.setBrush(QBrush(QColor(4, 5, 6), Qt::DiagCrossPattern));
    canvas.fontColor = QColor(7, 8, 9);
    // Pen, brush and font colour are saved, changed and then restored, and every one of them must
    // come back.
    SaveCanvasState(canvas);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    canvas.fontColor = Qt::red;
    RestoreCanvasState(canvas);
    EXPECT_EQ(p.pen().color(), QColor(1, 2, 3));
    EXPECT_EQ(p.pen().width(), 3);
    EXPECT_EQ(p.brush().style(), Qt::DiagCrossPattern);
    EXPECT_EQ(p.brush().color(), QColor(4, 5, 6));
    EXPECT_EQ(canvas.fontColor, QColor(7, 8, 9));
}

#ifdef _WIN32
// The program's own settings on Windows: the registry key the first version used.
TEST(WindowsSettings, LiveInTheRegistryKeyOfTheFirstVersion) {
    // The default format is switched to the native one and restored at the end, so other tests
    // keep theirs.
    const QSettings::Format was = QSettings::defaultFormat();
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    const char16_t* const name = u"TolvarinTestValue";
    RegWriteString(u"", name, u"C:\\Игры\\Zarvane");
    // RegWriteString lands under HKEY_CURRENT_USER\Software\Korvantic\Zarvane, where the registry
    // helper reads it directly.
    EXPECT_EQ(os::registryString("HKEY_CURRENT_USER\\Software\\Korvantic\\Zarvane", "TolvarinTestValue"),
              "C:\\Игры\\Zarvane");
    EXPECT_EQ(RegReadString(u"", name, u""), u"C:\\Игры\\Zarvane");
    // Removing the value makes the next read fall back to the default.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Korvantic", "Zarvane").remove("TolvarinTestValue");
    EXPECT_EQ(RegReadString(u"", name, u"gone"), u"gone");
    QSettings::setDefaultFormat(was);
}
#endif
