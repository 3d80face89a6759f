// The game image container: read as an item picture (the program's road: at most 32 x 32), and with
// the general reader when the picture it declares is modest; drawn for display, written again and
// read back. Written and read again, a picture keeps its size and every pixel's alpha, and the
// colour of every pixel that is not fully transparent; writing that once more gives the same bytes.
#include "FuzzSupport.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "image/BitmapEx.h"
#include "image/GraphBuf.h"
#include "quest/ItemImage.h"

#include <QImage>
#include <QPainter>
#include <cstring>

namespace {

// Pictures the general reader is run on: all the documented limits allow would make runs slow
// without reaching other code.
constexpr int64_t kGeneralPixels = 512 * 512;

std::string containerOf(const TGraphBufGR& picture) {
    TBufQX buf;
    try {
        picture.SaveToGI(buf);
    } catch (const ErrorQX& e) {
        fuzz::Fail(__FILE__, __LINE__, std::string("a picture read from a container cannot be written: ") + e.what());
    }
    return fuzz::Bytes(buf.Data, buf.Len);
}

void draw(const TGraphBufGR& picture) {
    TBitmapEx bitmap;
    bitmap.LoadAlphaFromGBuf(picture);
    if (bitmap.Width < 1) return;
    QImage panel(32, 32, QImage::Format_ARGB32_Premultiplied);
    panel.fill(0);
    QPainter painter(&panel);
    bitmap.Draw(painter, QPoint(0, 0));
}

void roundTrip(const TGraphBufGR& first) {
    if (first.Width < 1 || first.Height < 1) return;
    FUZZ_CHECK(first.Is32(), "a container read as something other than a 32-bit picture");
    const std::string written = containerOf(first);
    TBufQX buf;
    buf.BufAdd(written.data(), static_cast<int32_t>(written.size()));
    TGraphBufGR second;
    second.LoadFromGI(buf);
    FUZZ_CHECK(second.Width == first.Width && second.Height == first.Height, "the picture changed its size");
    for (int32_t y = 0; y < first.Height; ++y) {
        for (int32_t x = 0; x < first.Width; ++x) {
            const uint8_t* a = first.PixelPtr(x, y);
            const uint8_t* b = second.PixelPtr(x, y);
            FUZZ_CHECK(a[3] == b[3], "alpha changed at " + std::to_string(x) + "," + std::to_string(y));
            if (a[3] != 0)
                FUZZ_CHECK(std::memcmp(a, b, 3) == 0, "colour changed at " + std::to_string(x) + "," + std::to_string(y));
        }
    }
    FUZZ_CHECK(containerOf(second) == written, "writing the read picture again gives other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TBufQX buf;
    if (size > 0) buf.BufAdd(data, static_cast<int32_t>(size));

    TGraphBufGR item;
    LoadItemImage(buf, item);
    FUZZ_CHECK(item.Width <= kItemImageMaxSide && item.Height <= kItemImageMaxSide, "an item picture above 32 x 32");
    draw(item);
    roundTrip(item);

    if (size >= 24) {
        const int64_t w = int64_t{static_cast<int32_t>(GetDwordLE(data + 16))} - static_cast<int32_t>(GetDwordLE(data + 8));
        const int64_t h = int64_t{static_cast<int32_t>(GetDwordLE(data + 20))} - static_cast<int32_t>(GetDwordLE(data + 12));
        if (w >= 0 && h >= 0 && w <= kGeneralPixels && h <= kGeneralPixels && w * h <= kGeneralPixels) {
            TGraphBufGR general;
            general.LoadFromGI(buf);
            if (item.Width > 0 && item.Height > 0)
                FUZZ_CHECK(general.Width == item.Width && general.Height == item.Height &&
                               std::memcmp(general.Data, item.Data, static_cast<size_t>(item.LineLen) * item.Height) == 0,
                           "the item reader and the general reader disagree");
            draw(general);
            roundTrip(general);
        }
    }
    return 0;
}
