#pragma once
// TBitmapEx: a picture made ready for drawing. A 32-bit image buffer becomes a premultiplied ARGB32
// image drawn source-over (its colour is multiplied by alpha once, when it is loaded); a 24-bit one
// keeps its blue, green, red bytes and is copied when drawn.
// A build without Qt (TOLVARIN_NO_QT: the Windows build of the core and the command-line tool)
// keeps the same rows in memory and has nothing to draw on.
#include "image/GraphBuf.h"

#ifdef TOLVARIN_NO_QT
#include <cstdint>
#include <vector>
#else
#include <QImage>

class QPainter;
class QPoint;
class QRect;
#endif

class TBitmapEx {
public:
    int32_t Width = 0;  // 0: empty, nothing is drawn
    int32_t Height = 0;
#ifdef TOLVARIN_NO_QT
    std::vector<uint8_t> Bitmap;  // the rows, LineLen bytes each, top row first
#else
    QImage Bitmap;  // Format_ARGB32_Premultiplied when UseAlpha, else Format_BGR888
#endif
    bool UseAlpha = false;
    int32_t LineLen = 0;  // bytes per row of Bitmap

    TBitmapEx() = default;
    ~TBitmapEx() { Clear(); }
    TBitmapEx(const TBitmapEx&) = delete;
    TBitmapEx& operator=(const TBitmapEx&) = delete;

    void Clear();
    // Replaces the picture with the one in gbuf; a buffer that holds no 24-bit or 32-bit picture
    // leaves the bitmap empty. Raises "3 Error LoadAlphaFromGBuf GetLastError=" + the system's text
    // when the pixel memory cannot be had; the bitmap is empty then.
    void LoadAlphaFromGBuf(const TGraphBufGR& gbuf);
#ifndef TOLVARIN_NO_QT
    // Draws the whole picture unscaled with its top-left corner at point.
    void Draw(QPainter& dc, const QPoint& point) const;
    // Draws the part srcRect of the picture stretched into dstRect (x, y, width, height each); the
    // painter's own smoothing hint decides how. A painter that is not active raises
    // "TBitmapEx.Draw GetLastError=" + the system's text.
    void Draw(QPainter& dc, const QRect& srcRect, const QRect& dstRect) const;
#endif
};
