/*
 * Keeps the rows BitmapRow writes in a plain byte vector, for builds without Qt. Rows have no
 * padding, so LineLen is Width times 3 or 4.
 */
#include "image/BitmapEx.h"

#include "base/QX_Mem.h"
#include "image/BitmapRows.h"
#include "platform/Path.h"

#include <cerrno>
#include <new>

// The bitmap without Qt: the same rows as the drawing form, kept in memory.

void TBitmapEx::Clear() {
    Bitmap.clear();
    // shrink_to_fit lets the memory go; clear alone keeps the capacity.
    Bitmap.shrink_to_fit();
    Width = Height = LineLen = 0;
    UseAlpha = false;
}

void TBitmapEx::LoadAlphaFromGBuf(const TGraphBufGR& gbuf) {
    Clear();
    if (!BitmapShows(gbuf)) return;
    const bool alpha = gbuf.Is32();
    const int32_t lineLen = gbuf.Width * (alpha ? 4 : 3);
    std::vector<uint8_t> rows;
    try {
        // All rows are sized before any is written. A failed allocation raises the same text as
        // the Qt form, and Clear has already left the bitmap empty.
        rows.resize(static_cast<size_t>(lineLen) * static_cast<size_t>(gbuf.Height));
    } catch (const std::bad_alloc&) {
        RaiseQX("3 Error LoadAlphaFromGBuf GetLastError=" + os::errorText(ENOMEM));
    }
    for (int32_t y = 0; y < gbuf.Height; ++y)
        BitmapRow(gbuf, y, rows.data() + static_cast<size_t>(lineLen) * static_cast<size_t>(y));
    Bitmap = std::move(rows);
    Width = gbuf.Width;
    Height = gbuf.Height;
    UseAlpha = alpha;
    LineLen = lineLen;
}
