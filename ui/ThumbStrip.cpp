/*
 * Holds the geometry and drawing of the thumbnail strip, and a cache of decoded thumbnails. The
 * free functions map between scroll offsets, x positions and slots, set up the scroll bar, and
 * paint the visible slots into an off-screen image. The caller supplies the thumbnails through a
 * callback. TThumbCache keys thumbnails by buffer address and keeps a shared_ptr to each buffer,
 * so that address stays valid as a key until Prune drops the entry.
 */
#include "ui/ThumbStrip.h"

#include "base/QX_Buf.h"
#include "image/BitmapEx.h"
#include "image/GraphBuf.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

int32_t ClampScrollOffset(int32_t p, int32_t count, int32_t thumbWidth, int32_t stripWidth) {
    // The product is computed in 64 bits because count * thumbWidth can exceed int32. Ten slots of
    // 80 in a 500-wide strip give a limit of 300; a request of 400 returns 300, and one of -20
    // returns 0.
    const int64_t limit = static_cast<int64_t>(count) * thumbWidth - stripWidth;
    int64_t r = std::min<int64_t>(p, limit);
    return r < 0 ? 0 : static_cast<int32_t>(r);
}

int32_t SlotAt(int32_t x, int32_t scrollOffset, int32_t thumbWidth) {
    if (thumbWidth <= 0) return -1;
    const int64_t pos = static_cast<int64_t>(x) + scrollOffset;
    if (pos < 0) return -1;
    // Division rounds down: x = 50 at offset 300 with width 80 is position 350, slot 4. Results
    // above INT32_MAX are capped.
    return static_cast<int32_t>(std::min<int64_t>(pos / thumbWidth, INT32_MAX));
}

void ApplyStripScrollBar(QScrollBar& bar, int32_t count, int32_t thumbWidth, int32_t stripWidth) {
    // Qt counts the page outside the range: the last position shows the strip's right end.
    bar.setRange(0, ClampScrollOffset(StripLength(count, thumbWidth), count, thumbWidth, stripWidth));
    bar.setPageStep(std::max(stripWidth, 1));
    bar.setSingleStep(std::max(thumbWidth, 1));
}

void PaintThumbStrip(QPainter& target, QSize size, int32_t count,
                     const std::function<const TBitmapEx*(int32_t)>& thumb, int32_t thumbWidth,
                     int32_t scrollOffset, int32_t imageIndex) {
    if (size.isEmpty()) return;
    QImage off(size, QImage::Format_RGB32);
    off.fill(Qt::black);
    {
        QPainter p(&off);
        const int h = size.height();
        for (int32_t i = 0; i < count; ++i) {
            const int64_t left = static_cast<int64_t>(i) * thumbWidth - scrollOffset;
            const TBitmapEx* bitmap = thumb(i);
            // Slots wholly outside the visible width, and missing or zero-width bitmaps, are
            // skipped and stay black.
            if (!bitmap || bitmap->Width <= 0 || left >= size.width() || left + thumbWidth <= 0) continue;
            bitmap->Draw(p, QRect(0, 0, bitmap->Width, bitmap->Height),
                         QRect(static_cast<int>(left), 0, thumbWidth, h));
        }
        if (imageIndex >= 0 && imageIndex < count) {
            const int64_t left = static_cast<int64_t>(imageIndex) * thumbWidth - scrollOffset;
            const int64_t right = left + thumbWidth;
            // The outline covers x from left + 1 to right - 2 and y from 1 to h - 2.
            const int64_t w = right - 1 - (left + 1), hh = h - 1 - 1;
            if (w > 0 && hh > 0 && right > 0 && left < size.width()) {
                p.setPen(QPen(Qt::white, 1));
                p.setBrush(QBrush(Qt::black, Qt::DiagCrossPattern));
                p.drawRect(
                    QRect(static_cast<int>(left + 1), 1, static_cast<int>(w - 1), static_cast<int>(hh - 1)));
            }
        }
    }
    target.drawImage(0, 0, off);
}

TThumbCache::TThumbCache() = default;
TThumbCache::~TThumbCache() = default;

const TBitmapEx* TThumbCache::Find(const TBufQX* bytes) const {
    const auto it = entries_.find(bytes);
    return it == entries_.end() ? nullptr : it->second.thumb.get();
}

void TThumbCache::Make(const std::shared_ptr<TBufQX>& bytes, int32_t width, int32_t height) {
    // A null buffer, or one that already has an entry, is not decoded again; this includes buffers
    // whose decoding failed.
    if (!bytes || Find(bytes.get())) return;
    auto thumb = std::make_unique<TBitmapEx>();
    try {
        TGraphBufGR picture;
        // An empty buffer skips decoding, and its thumbnail is loaded from the unfilled picture.
        if (bytes->Len > 0) picture.LoadThumbnail24(bytes->Data, bytes->Len, width, height);
        thumb->LoadAlphaFromGBuf(picture);
    } catch (...) {
        thumb->Clear();  // a black slot
    }
    Put(bytes, std::move(thumb));
}

void TThumbCache::Put(const std::shared_ptr<TBufQX>& bytes, std::unique_ptr<TBitmapEx> thumb) {
    // Replaces any entry for the same buffer and frees that entry's old thumbnail.
    if (bytes) entries_[bytes.get()] = Entry{bytes, std::move(thumb)};
}

void TThumbCache::Prune(const std::unordered_set<const TBufQX*>& inUse) {
    // Erasing an entry releases its shared_ptr, so a buffer that only the cache still held is
    // freed here.
    std::erase_if(entries_, [&inUse](const auto& entry) { return !inUse.contains(entry.first); });
}
