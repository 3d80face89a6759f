#pragma once
// The settings the program remembers, and the drawing of a framed text box with a remembered
// canvas state. (Temporary files and system error texts are in base/QX_Sys.h.)
#include "base/QX_Str.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>

// Settings live under organisation "Korvantic", application "Zarvane" in QSettings' default format,
// the native one unless a test chose another: on Windows the registry key
// HKEY_CURRENT_USER\Software\Korvantic\Zarvane, here ~/.config/Korvantic/Zarvane.conf. A missing
// value, or one that is not a string, reads as the default; failures never raise.
WStr RegReadString(WView subKey, WView name, WView defaultValue);
void RegWriteString(WView subKey, WView name, WView value);
// Bytes (a window's geometry, column widths) under the same organisation; empty when missing or
// not bytes.
QByteArray RegReadBytes(WView subKey, WView name);
void RegWriteBytes(WView subKey, WView name, const QByteArray& value);

// What a text box draws on: a painter, plus the font colour that text is drawn in (lines use the
// pen colour, as on the original canvas).
struct CanvasQX {
    explicit CanvasQX(QPainter& p) : painter(p) {}
    QPainter& painter;
    QColor fontColor = Qt::black;
};

// One process-wide slot: brush colour and style, pen colour, style and width, font colour, size
// and family. A second save overwrites the first.
void SaveCanvasState(CanvasQX& canvas);
void RestoreCanvasState(CanvasQX& canvas);

// A box (rect: left, top, right and bottom exclusive) filled with the brush, with a bevel of
// bevelWidth lines (top and left in penColor, bottom and right in penColor * shade), and the
// trimmed text aligned inside it (align < 0 left/top, 0 centre, > 0 right/bottom), clipped to the
// inner box.
void DrawBoxText(CanvasQX& canvas, const QRect& rect, Qt::BrushStyle brushStyle, QColor brushColor,
                 Qt::PenStyle penStyle, QColor penColor, int bevelWidth, double shade, int hAlign, int vAlign,
                 bool freePlace, bool wordWrap, WView text, int margin, int xOffset, int yOffset);

// The box rectangle from edge coordinates, right and bottom exclusive.
inline QRect EdgeRect(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
