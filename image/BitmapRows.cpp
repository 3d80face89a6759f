/*
 * Decides whether an image buffer can be shown, and turns one of its rows into display bytes for
 * both bitmap forms.
 */
#include "image/BitmapRows.h"

#include <cstring>

bool BitmapShows(const TGraphBufGR& gbuf) {
    return (gbuf.Is32() || gbuf.Is24()) && gbuf.Data && gbuf.Width >= 1 && gbuf.Height >= 1;
}

void BitmapRow(const TGraphBufGR& gbuf, int32_t y, uint8_t* d) {
    const uint8_t* s = gbuf.PixelPtr(0, y);
    if (!gbuf.Is32()) {
        std::memcpy(d, s, static_cast<size_t>(gbuf.Width) * 3);
        return;
    }
    for (int32_t x = 0; x < gbuf.Width; ++x, s += 4, d += 4) {
        const uint32_t a = s[3];
        // An opaque pixel is copied as it is; the formula below would give the same bytes.
        if (a == 255) {
            std::memcpy(d, s, 4);
        } else {
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((s[c] * a + 127) / 255);
            d[3] = static_cast<uint8_t>(a);
        }
    }
}
