#pragma once
// The horizontal strip of thumbnails shared by the quest editor's pictures page and the game
// picture browser. Slot i covers x from i * thumbWidth - scrollOffset (inclusive) to
// (i + 1) * thumbWidth - scrollOffset (exclusive) and the strip's full height.
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class QPainter;
class QScrollBar;
class TBitmapEx;
class TBufQX;

// Width of one slot for a strip of that height: the 343 x 394 picture's proportion, rounded down.
inline int32_t ThumbWidthFor(int32_t stripHeight) {
    return stripHeight * 343 / 394;
}

// The scroll position a request p may reach: at most count * thumbWidth - stripWidth, at least 0.
int32_t ClampScrollOffset(int32_t p, int32_t count, int32_t thumbWidth, int32_t stripWidth);

// The picture under strip position x, or a value outside 0 ... count - 1 when there is none.
int32_t SlotAt(int32_t x, int32_t scrollOffset, int32_t thumbWidth);

// The strip's scroll range: count * thumbWidth pixels (at least 0) of which stripWidth are seen.
inline int32_t StripLength(int32_t count, int32_t thumbWidth) {
    const int64_t n = static_cast<int64_t>(count) * thumbWidth;
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

// Sets the scroll bar for the strip: positions 0 ... the clamp limit, page stripWidth, small step
// thumbWidth. The position is kept where it still fits.
void ApplyStripScrollBar(QScrollBar& bar, int32_t count, int32_t thumbWidth, int32_t stripWidth);

// Paints the strip into an off-screen picture and copies it to target at (0, 0) in one step:
// black ground, each thumbnail stretched into its slot, the selected slot (imageIndex, when in
// range) outlined in white one pixel inside its edges and cross-hatched in black.
void PaintThumbStrip(QPainter& target, QSize size, int32_t count,
                     const std::function<const TBitmapEx*(int32_t)>& thumb, int32_t thumbWidth,
                     int32_t scrollOffset, int32_t imageIndex);

// The thumbnails of pictures, kept by the picture's bytes: illustrations that share one buffer share
// one thumbnail, and a thumbnail follows its picture wherever the list moves it. The cache holds
// every buffer it has a thumbnail of, so that no other buffer can come to its address.
class TThumbCache {
public:
    TThumbCache();
    ~TThumbCache();
    TThumbCache(const TThumbCache&) = delete;
    TThumbCache& operator=(const TThumbCache&) = delete;

    // The thumbnail of bytes; null when none was made.
    const TBitmapEx* Find(const TBufQX* bytes) const;
    // Makes the thumbnail of bytes (width x height, bicubic) unless there is one; a picture that
    // cannot be decoded gets an empty thumbnail and is not tried again.
    void Make(const std::shared_ptr<TBufQX>& bytes, int32_t width, int32_t height);
    // Keeps thumb as the thumbnail of bytes.
    void Put(const std::shared_ptr<TBufQX>& bytes, std::unique_ptr<TBitmapEx> thumb);
    // Drops the thumbnails of every buffer that inUse does not name.
    void Prune(const std::unordered_set<const TBufQX*>& inUse);

private:
    struct Entry {
        std::shared_ptr<TBufQX> bytes;
        std::unique_ptr<TBitmapEx> thumb;
    };
    std::unordered_map<const TBufQX*, Entry> entries_;
};
