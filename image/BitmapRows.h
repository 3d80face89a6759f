#pragma once
// The rows of a display bitmap made from an image buffer, for both forms of TBitmapEx: a 32-bit
// picture premultiplied (blue, green, red, alpha; colour multiplied by alpha once), a 24-bit one
// with its blue, green, red bytes as they are.
#include "image/GraphBuf.h"

#include <cstdint>

// True when gbuf holds a picture a bitmap can show: 24-bit or 32-bit, at least 1 x 1.
bool BitmapShows(const TGraphBufGR& gbuf);
// Writes row y of gbuf to out: Width * 4 bytes for a 32-bit picture, Width * 3 for a 24-bit one.
void BitmapRow(const TGraphBufGR& gbuf, int32_t y, uint8_t* out);
