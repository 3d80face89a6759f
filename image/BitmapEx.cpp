#include "image/BitmapEx.h"

#include "base/QX_Mem.h"
#include "platform/Path.h"

#include <QPainter>
#include <cerrno>
#include <cstring>

namespace {

// Restores the painter's composition mode when drawing ends, errors included.
class CompositionScope {
public:
    CompositionScope(QPainter& p, QPainter::CompositionMode mode) : p_(p), old_(p.compositionMode()) {
        p_.setCompositionMode(mode);
    }
    ~CompositionScope() { p_.setCompositionMode(old_); }

private:
    QPainter& p_;
    QPainter::CompositionMode old_;
};

void checkPainter(const QPainter& dc) {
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
    if (!(gbuf.Is32() || gbuf.Is24()) || !gbuf.Data || gbuf.Width < 1 || gbuf.Height < 1) return;
    const bool alpha = gbuf.Is32();
    QImage image(gbuf.Width, gbuf.Height,
                 alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    if (image.isNull()) RaiseQX("3 Error LoadAlphaFromGBuf GetLastError=" + os::errorText(ENOMEM));
    for (int32_t y = 0; y < gbuf.Height; ++y) {
        const uint8_t* s = gbuf.PixelPtr(0, y);
        uchar* d = image.scanLine(y);
        if (!alpha) {
            std::memcpy(d, s, static_cast<size_t>(gbuf.Width) * 3);
            continue;
        }
        for (int32_t x = 0; x < gbuf.Width; ++x, s += 4, d += 4) {
            const uint32_t a = s[3];
            if (a == 255) {
                std::memcpy(d, s, 4);
            } else {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uchar>((s[c] * a + 127) / 255);
                d[3] = static_cast<uchar>(a);
            }
        }
    }
    Bitmap = std::move(image);
    Width = gbuf.Width;
    Height = gbuf.Height;
    UseAlpha = alpha;
    LineLen = static_cast<int32_t>(Bitmap.bytesPerLine());
}

void TBitmapEx::Draw(QPainter& dc, const QPoint& point) const {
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
