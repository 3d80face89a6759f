/*
 * Turns an image buffer into a QImage ready for drawing, and draws it with a QPainter.
 * LoadAlphaFromGBuf fills a new image row by row through BitmapRow, so its pixels match the rows
 * the build without Qt keeps. It sets the size fields only after every row is written. Draw picks
 * the composition mode from UseAlpha and holds it only for its one drawImage call.
 */
#include "image/BitmapEx.h"

#include "base/QX_Mem.h"
#include "image/BitmapRows.h"
#include "platform/Path.h"

#include <QPainter>
#include <cerrno>

namespace {

// Restores the painter's composition mode when drawing ends, errors included.
class CompositionScope {
public:
    // Reads the current mode before setting the new one, so the destructor can put it back even
    // when drawImage throws.
    CompositionScope(QPainter& p, QPainter::CompositionMode mode) : p_(p), old_(p.compositionMode()) {
        p_.setCompositionMode(mode);
    }
    ~CompositionScope() { p_.setCompositionMode(old_); }

private:
    QPainter& p_;
    QPainter::CompositionMode old_;
};

void checkPainter(const QPainter& dc) {
    // An inactive painter raises with the system text for EINVAL.
    if (!dc.isActive()) RaiseQX("TBitmapEx.Draw GetLastError=" + os::errorText(EINVAL));
}

}  // namespace

void TBitmapEx::Clear() {
    Bitmap = QImage();
    Width = Height = LineLen = 0;
    UseAlpha = false;
}

void TBitmapEx::LoadAlphaFromGBuf(const TGraphBufGR& gbuf) {
    Clear();
    if (!BitmapShows(gbuf)) return;
    const bool alpha = gbuf.Is32();
    QImage image(gbuf.Width, gbuf.Height,
                 alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    // A null QImage means Qt could not get the pixel memory. Clear has already run, so the bitmap
    // stays empty when this raises.
    if (image.isNull()) RaiseQX("3 Error LoadAlphaFromGBuf GetLastError=" + os::errorText(ENOMEM));
    for (int32_t y = 0; y < gbuf.Height; ++y)
        BitmapRow(gbuf, y, image.scanLine(y));
    Bitmap = std::move(image);
    Width = gbuf.Width;
    Height = gbuf.Height;
    UseAlpha = alpha;
    // Taken from the image because Qt may pad each row beyond Width times the pixel size.
    LineLen = static_cast<int32_t>(Bitmap.bytesPerLine());
}

void TBitmapEx::Draw(QPainter& dc, const QPoint& point) const {
    // An empty bitmap draws nothing and does not check the painter.
    if (Width <= 0) return;
    checkPainter(dc);
    CompositionScope mode(dc,
                          UseAlpha ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    dc.drawImage(point, Bitmap);
}

void TBitmapEx::Draw(QPainter& dc, const QRect& srcRect, const QRect& dstRect) const {
    if (Width <= 0) return;
    checkPainter(dc);
    CompositionScope mode(dc,
                          UseAlpha ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    dc.drawImage(QRectF(dstRect), Bitmap, QRectF(srcRect));
}
