/*
 * Stores string and byte settings in the user-scope QSettings under fixed organisation and
 * application names, turning backslash-separated subkeys into QSettings groups. Each settings call
 * opens its own QSettings object, and each write is synced at once. Also keeps one saved set of
 * painter brush, pen and font values, so that SaveCanvasState and RestoreCanvasState can bracket
 * drawing. DrawBoxText paints a filled box with a bevelled edge and aligned, clipped text.
 */
#include "app/Global.h"

#include "app/QtText.h"

#include "platform/CodePage.h"
#include "platform/Path.h"

#include <QFontMetrics>
#include <QRegion>
#include <QSettings>
#include <cmath>

namespace {

// The original store reads values into a buffer of 2048 bytes, terminator included; longer
// values read as missing there, and so they do here.
constexpr size_t kValueBufferBytes = 2048;

// Subkey "\Game\Opts" with name "Lang" gives "Game/Opts/Lang", and an empty subkey gives just
// "Lang".
QString settingsKey(WView subKey, WView name) {
    QString key = Q(subKey);
    key.replace('\\', '/');
    while (key.startsWith('/'))
        key.remove(0, 1);
    if (!key.isEmpty() && !key.endsWith('/')) key += '/';
    return key + Q(name);
}

// A single snapshot: a second SaveCanvasState overwrites the first, so saves do not nest.
struct CanvasState {
    QColor brushColor;
    Qt::BrushStyle brushStyle = Qt::SolidPattern;
    QColor penColor;
    Qt::PenStyle penStyle = Qt::SolidLine;
    int penWidth = 1;
    QColor fontColor;
    int fontSize = 0;
    QString fontName;
};

CanvasState& slot() {
    static CanvasState state;
    return state;
}

// A run of pixels as the original line call draws it: from `from` up to, not including, `to`.
void hLine(QPainter& p, int x0, int x1, int y, const QColor& c) {
    // hLine(p, 5, 2, …) fills x 3..5, and hLine(p, 2, 5, …) fills x 2..4. The start pixel is
    // drawn, the end pixel is not, and equal ends draw nothing.
    if (x0 == x1) return;
    const int a = x0 < x1 ? x0 : x1 + 1;
    const int b = x0 < x1 ? x1 - 1 : x0;
    p.fillRect(QRect(QPoint(a, y), QPoint(b, y)), c);
}

void vLine(QPainter& p, int x, int y0, int y1, const QColor& c) {
    if (y0 == y1) return;
    const int a = y0 < y1 ? y0 : y1 + 1;
    const int b = y0 < y1 ? y1 - 1 : y0;
    p.fillRect(QRect(QPoint(x, a), QPoint(x, b)), c);
}

// Scales a colour channel and clamps it to 0..255. For example, 200 with factor 1.5 gives 300,
// which is stored as 255.
int shaded(int component, double factor) {
    const long v = std::lround(component * factor);
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

}  // namespace

WStr RegReadString(WView subKey, WView name, WView defaultValue) {
    QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, "Korvantic", "Zarvane");
    const QVariant v = settings.value(settingsKey(subKey, name));
    // A missing value or one stored with another type yields the default.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return WStr(defaultValue);
    const WStr text = W(v.toString());
    // The length is counted in code-page bytes plus a terminator: 2047 bytes are kept, while 2048
    // return the default.
    if (os::toCodePage(text).size() + 1 > kValueBufferBytes) return WStr(defaultValue);
    // Text after an embedded NUL is dropped, and without one, find returns npos and the whole text
    // is kept.
    return text.substr(0, text.find(u'\0'));
}

void RegWriteString(WView subKey, WView name, WView value) {
    QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, "Korvantic", "Zarvane");
    settings.setValue(settingsKey(subKey, name), Q(value));
    settings.sync();
}

QByteArray RegReadBytes(WView subKey, WView name) {
    // The format named, as for the strings: this constructor without it is always the native one.
    QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, "Korvantic", "Zarvane");
    const QVariant v = settings.value(settingsKey(subKey, name));
    // Only a stored byte array is returned, and anything else reads as empty.
    return v.isValid() && v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void RegWriteBytes(WView subKey, WView name, const QByteArray& value) {
    QSettings settings(QSettings::defaultFormat(), QSettings::UserScope, "Korvantic", "Zarvane");
    settings.setValue(settingsKey(subKey, name), value);
    settings.sync();
}

void SaveCanvasState(CanvasQX& canvas) {
    const QPainter& p = canvas.painter;
    CanvasState& s = slot();
    s.brushColor = p.brush().color();
    s.brushStyle = p.brush().style();
    s.penColor = p.pen().color();
    s.penStyle = p.pen().style();
    s.penWidth = p.pen().width();
    s.fontColor = canvas.fontColor;
    // pointSize is -1 for a font sized in pixels, and RestoreCanvasState then keeps the current
    // size because it applies only positive sizes.
    s.fontSize = p.font().pointSize();
    s.fontName = p.font().family();
}

void RestoreCanvasState(CanvasQX& canvas) {
    QPainter& p = canvas.painter;
    const CanvasState& s = slot();
    p.setBrush(QBrush(s.brushColor, s.brushStyle));
    QPen pen(s.penColor);
    pen.setStyle(s.penStyle);
    pen.setWidth(s.penWidth);
    p.setPen(pen);
    canvas.fontColor = s.fontColor;
    QFont font = p.font();
    if (s.fontSize > 0) font.setPointSize(s.fontSize);
    font.setFamily(s.fontName);
    p.setFont(font);
}

void DrawBoxText(CanvasQX& canvas, const QRect& rect, Qt::BrushStyle brushStyle, QColor brushColor,
                 Qt::PenStyle penStyle, QColor penColor, int bevelWidth, double shade, int hAlign, int vAlign,
                 bool freePlace, bool wordWrap, WView text, int margin, int xOffset, int yOffset) {
    QPainter& p = canvas.painter;
    const int left = rect.left(), top = rect.top();
    // right and bottom are exclusive edges, one past QRect's inclusive right() and bottom().
    const int right = rect.right() + 1, bottom = rect.bottom() + 1;

    // The box: filled with the brush, no outline (the last column and row stay free, as with a
    // rectangle drawn without a pen).
    p.setBrush(QBrush(brushColor, brushStyle));
    p.setPen(Qt::NoPen);
    // For a rect spanning x 0..9, right is 10 and the fill covers 0..8, leaving the last column
    // and row unfilled.
    if (brushStyle != Qt::NoBrush && right - left > 1 && bottom - top > 1)
        p.fillRect(QRect(QPoint(left, top), QPoint(right - 2, bottom - 2)), p.brush());

    QPen pen(penColor);
    pen.setStyle(penStyle);
    pen.setWidth(1);
    p.setPen(pen);
    const QColor shadeColor(shaded(penColor.red(), shade), shaded(penColor.green(), shade),
                            shaded(penColor.blue(), shade));
    if (penStyle != Qt::NoPen) {
        // Each ring k, inset by k, draws the top and left edges in the pen colour and the bottom
        // and right edges in the shade. Given hLine's half-open runs, the four lines meet without
        // overlap, so each corner pixel is drawn once.
        for (int k = 0; k < bevelWidth; ++k) {
            hLine(p, right - 2 - k, left + k, top + k, penColor);
            vLine(p, left + k, top + k, bottom - 2 - k, penColor);
        }
        for (int k = 0; k < bevelWidth; ++k) {
            hLine(p, left + k, right - 2 - k, bottom - 2 - k, shadeColor);
            vLine(p, right - 2 - k, bottom - 2 - k, top + k, shadeColor);
        }
    }
    // The pen switches to the shade colour here, and it is restored after the text is drawn in the
    // font colour.
    pen.setColor(shadeColor);
    p.setPen(pen);

    const WStr trimmed = TrimQX(text);
    // Whitespace-only text leaves just the box.
    if (trimmed.empty()) return;
    const QString qtext = Q(trimmed);

    // The text area sits one pixel inside the bevel on every side.
    const int inset = bevelWidth + 1;
    const int iLeft = left + inset, iTop = top + inset, iRight = right - inset, iBottom = bottom - inset;

    const QFontMetrics metrics(p.font());
    const int wrap = wordWrap ? Qt::TextWordWrap : 0;
    // Without wrapping, the measuring width is effectively unbounded, so lines break only at the
    // text's own line breaks.
    const int measureRight = wordWrap ? (iRight - iLeft) - 2 * margin : 1000000;
    const QRect measured =
        metrics.boundingRect(QRect(QPoint(margin, margin), QPoint(measureRight - 1, 1000000 - 1)),
                             Qt::AlignLeft | Qt::AlignTop | wrap, qtext);
    const int w = measured.width(), h = measured.height();

    // A negative value aligns left or top, zero centres, and a positive value aligns right or
    // bottom. For example, iLeft 10, iRight 110 and w 40 centre at 60 - 20 = 40.
    int x = hAlign < 0 ? iLeft : hAlign == 0 ? (iLeft + iRight) / 2 - w / 2 : iRight - w;
    int y = vAlign < 0 ? iTop : vAlign == 0 ? (iTop + iBottom) / 2 - h / 2 : iBottom - h;

    const bool hadClip = p.hasClipping();
    const QRegion oldClip = p.clipRegion();
    // Any clip the caller already had is narrowed to the inner area rather than replaced.
    p.setClipRect(EdgeRect(iLeft, iTop, iRight, iBottom), hadClip ? Qt::IntersectClip : Qt::ReplaceClip);

    p.setPen(canvas.fontColor);
    // freePlace draws at the aligned x with unbounded room. Otherwise the text spans the inner
    // width and Qt aligns it, so x goes unused.
    if (freePlace) {
        p.drawText(EdgeRect(x + margin + xOffset, y + margin + yOffset, 1000000, 1000000),
                   Qt::AlignLeft | Qt::AlignTop | wrap, qtext);
    } else {
        const int halign = hAlign < 0 ? Qt::AlignLeft : hAlign == 0 ? Qt::AlignHCenter : Qt::AlignRight;
        p.drawText(EdgeRect(iLeft + margin + xOffset, y + margin + yOffset, iRight - margin, 1000000),
                   halign | Qt::AlignTop | wrap, qtext);
    }
    p.setPen(pen);

    // Puts back the caller's clip, or turns clipping off when there was none.
    if (hadClip)
        p.setClipRegion(oldClip);
    else
        p.setClipping(false);
}
