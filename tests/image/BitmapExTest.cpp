/*
 * Tests TBitmapEx, which loads a TGraphBufGR picture with LoadAlphaFromGBuf and draws it onto a
 * QPainter either at a point or from a source rectangle stretched into a destination rectangle.
 * Each test fills a buffer, loads it, draws onto a QImage and reads pixels back. The tests check
 * that an empty buffer draws nothing and that 32-bit pictures blend by alpha while 24-bit pictures
 * replace the target. They also check that a same-size stretch matches an unscaled draw, and that
 * an inactive painter raises unless the bitmap is empty.
 */
#include "image/BitmapEx.h"

#include "support/Expect.h"

#include <QPainter>
#include <cstring>

namespace {

// Opaque, with red 0x20, green 0x40 and blue 0x60; a target pixel still equal to it was left
// untouched.
constexpr QRgb Ground = 0xFF204060;

// Each call builds a fresh image, so comparing with target() compares with an undrawn one.
QImage target(int w = 40, int h = 40) {
    QImage t(w, h, QImage::Format_ARGB32_Premultiplied);
    t.fill(Ground);
    return t;
}

// A 32-bit 32 x 32 picture: rows 0-9 opaque red, 10-19 transparent (colour 0), 20-31 half
// transparent white; the top row is green so that its place shows.
void itemPicture(TGraphBufGR& g) {
    g.Init32(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = g.PixelPtr(x, y);
            // Bytes are blue, green, red, alpha, as the later reads show: this pixel reads back as
            // opaque red 0xFF0000.
            const uint8_t px[4] = {0, 0, 255, 255};
            std::memcpy(p, px, 4);
            if (y == 0) p[1] = 255, p[2] = 0;
            if (y >= 10 && y < 20) std::memset(p, 0, 4);
            if (y >= 20) p[0] = p[1] = p[2] = 255, p[3] = 128;
        }
}

}  // namespace

TEST(BitmapEx, EmptyBufferGivesAnEmptyBitmapThatDrawsNothing) {
    TGraphBufGR empty;
    TBitmapEx b;
    b.LoadAlphaFromGBuf(empty);
    EXPECT_EQ(b.Width, 0);
    QImage t = target();
    QPainter p(&t);
    b.Draw(p, QPoint(0, 0));
    b.Draw(p, QRect(0, 0, 10, 10), QRect(0, 0, 20, 20));
    p.end();
    EXPECT_EQ(t, target());
}

TEST(BitmapEx, AlphaPictureBlendsOverTheTarget) {
    TGraphBufGR g;
    itemPicture(g);
    TBitmapEx b;
    b.LoadAlphaFromGBuf(g);
    ASSERT_TRUE(b.UseAlpha);
    EXPECT_EQ(b.Width, 32);
    // 32 pixels times 4 bytes gives a row length of 128.
    EXPECT_EQ(b.LineLen, 128);
    QImage t = target();
    {
        QPainter p(&t);
        b.Draw(p, QPoint(3, 5));
    }
    EXPECT_EQ(t.pixel(2, 5), Ground) << "outside";
    EXPECT_EQ(t.pixel(3, 5), 0xFF00FF00) << "the top row on top";
    EXPECT_EQ(t.pixel(10, 5 + 4), 0xFFFF0000) << "opaque replaces";
    EXPECT_EQ(t.pixel(10, 5 + 15), Ground) << "transparent leaves the target";
    const QColor half = t.pixelColor(10, 5 + 25);
    // Alpha 128 mixes white with the ground about half and half: red (255+32)/2 = 143, green 159,
    // blue 175, within 2 for rounding.
    EXPECT_NEAR(half.red(), (255 + 0x20) / 2, 2);
    EXPECT_NEAR(half.green(), (255 + 0x40) / 2, 2);
    EXPECT_NEAR(half.blue(), (255 + 0x60) / 2, 2);
}

TEST(BitmapEx, StretchedToTheSameSizeEqualsUnscaled) {
    TGraphBufGR g;
    itemPicture(g);
    // Row 12 is colour 0 with alpha rising 0, 8, … 248, so any resampling of partial alpha would
    // show as a difference.
    for (int x = 0; x < 32; ++x)
        g.PixelPtr(x, 12)[3] = static_cast<uint8_t>(x * 8);
    TBitmapEx b;
    b.LoadAlphaFromGBuf(g);
    QImage a = target(), s = target();
    {
        QPainter p(&a);
        b.Draw(p, QPoint(4, 6));
    }
    {
        QPainter p(&s);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source and destination are both 32 x 32, so smoothing has nothing to interpolate and
        // must equal the unscaled draw.
        b.Draw(p, QRect(0, 0, 32, 32), QRect(4, 6, 32, 32));
    }
    EXPECT_EQ(a, s);
}

TEST(BitmapEx, Picture24IsCopied) {
    TGraphBufGR g;
    // An odd width shows row padding: 343 x 3 = 1029 bytes, rounded up to a multiple of 4 gives
    // 1032.
    g.Init24(343, 394);
    for (int y = 0; y < 394; ++y)
        for (int x = 0; x < 343; ++x) {
            uint8_t* p = g.PixelPtr(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
        }
    TBitmapEx b;
    b.LoadAlphaFromGBuf(g);
    EXPECT_FALSE(b.UseAlpha);
    EXPECT_EQ(b.LineLen, 1032);
    QImage t(343, 394, QImage::Format_ARGB32_Premultiplied);
    t.fill(0x00000000);  // transparent: a blend would keep it, a copy replaces it
    {
        QPainter p(&t);
        b.Draw(p, QPoint(0, 0));
    }
    for (int y = 0; y < 394; y += 13)
        for (int x = 0; x < 343; x += 7)
            ASSERT_EQ(t.pixel(x, y), qRgb((x ^ y) & 255, y & 255, x & 255)) << x << "," << y;

    // stretched: a 2x2 part doubled
    QImage big(4, 4, QImage::Format_RGB32);
    {
        QPainter p(&big);
        // A 2 x 2 source at (10,20) fills a 4 x 4 destination, so corner (0,0) takes source
        // (10,20) and corner (3,3) takes source (11,21).
        b.Draw(p, QRect(10, 20, 2, 2), QRect(0, 0, 4, 4));
    }
    EXPECT_EQ(big.pixel(0, 0), qRgb((10 ^ 20), 20, 10));
    EXPECT_EQ(big.pixel(3, 3), qRgb((11 ^ 21), 21, 11));
}

TEST(BitmapEx, InactivePainterRaises) {
    TGraphBufGR g;
    g.Init24(2, 2);
    TBitmapEx b;
    b.LoadAlphaFromGBuf(g);
    QPainter idle;
    // A default-constructed QPainter has no device and is not active.
    EXPECT_ERROR_QX(b.Draw(idle, QPoint(0, 0)), "TBitmapEx.Draw GetLastError=Invalid argument");
    b.Clear();
    b.Draw(idle, QPoint(0, 0));  // empty: nothing to draw, nothing raised
}
