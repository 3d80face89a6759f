// The strip arithmetic shared by the editor and the browser.
#include "ui/ThumbStrip.h"

#include "base/QX_Buf.h"
#include "image/BitmapEx.h"
#include "quest/GameFolder.h"

#include <climits>
#include <gtest/gtest.h>

TEST(ThumbStrip, ThumbWidthClampAndSlots) {
    // Thumbnail width by strip height: 203 gives 176, 208 gives 181, 394 gives 343.
    EXPECT_EQ(ThumbWidthFor(203), 176);
    EXPECT_EQ(ThumbWidthFor(208), 181);
    EXPECT_EQ(ThumbWidthFor(394), 343);
    // The strip length is count times width: 3 * 176 = 528, and no slots give 0.
    EXPECT_EQ(StripLength(3, 176), 528);
    EXPECT_EQ(StripLength(0, 176), 0);

    // A strip of 2 * 176 = 352, shorter than 523, clamps to 0; 528 - 523 = 5 is the maximum for
    // three slots; 3 is kept; a negative offset gives 0; no slots give 0; and 20000000 * 176,
    // beyond int32, still allows INT32_MAX without wrapping.
    const struct {
        int32_t p, count, thumb, width, expected;
    } clamps[] = {
        {100, 2, 176, 523, 0}, {528, 3, 176, 523, 5}, {3, 3, 176, 523, 3},
        {-7, 5, 176, 523, 0},  {0, 0, 176, 523, 0},   {INT32_MAX, 20000000, 176, 10, INT32_MAX},
    };
    for (const auto& c : clamps)
        EXPECT_EQ(ClampScrollOffset(c.p, c.count, c.thumb, c.width), c.expected) << c.p << " " << c.count;

    // The slot is (x + scroll) / thumb: 200 gives 1, 300 gives 1, 360 gives 2, and 181 and 180
    // fall on either side of the 181 boundary. A negative x or a zero width gives -1.
    const struct {
        int32_t x, scroll, thumb, expected;
    } cells[] = {{200, 0, 176, 1}, {200, 100, 176, 1}, {260, 100, 176, 2}, {181, 0, 181, 1},
                 {180, 0, 181, 0}, {-1, 0, 176, -1},   {5, 0, 0, -1}};
    for (const auto& s : cells)
        EXPECT_EQ(SlotAt(s.x, s.scroll, s.thumb), s.expected) << s.x << " " << s.scroll;
}

// A thumbnail belongs to the picture's bytes: made once for a buffer however many illustrations
// share it, kept while the buffer is in use, dropped with it.
TEST(ThumbStrip, ThumbnailsAreKeptByThePicturesBytes) {
    // Each picture is a shared buffer, and the cache is looked up by the buffer's address.
    const auto buffer = [](const std::string& bytes) {
        auto b = std::make_shared<TBufQX>();
        Fill(*b, bytes);
        return b;
    };
    const std::shared_ptr<TBufQX> picture = buffer(Jpeg(1)), broken = buffer("not a picture");
    TThumbCache cache;
    EXPECT_EQ(cache.Find(picture.get()), nullptr);
    cache.Make(picture, 176, 203);
    cache.Make(broken, 176, 203);
    const TBitmapEx* made = cache.Find(picture.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Width, 176);
    EXPECT_EQ(made->Height, 203);
    ASSERT_NE(cache.Find(broken.get()), nullptr);
    EXPECT_EQ(cache.Find(broken.get())->Width, 0) << "an undecodable picture gets an empty thumbnail";
    cache.Make(picture, 100, 100);
    EXPECT_EQ(cache.Find(picture.get()), made) << "made once";

    // Prune keeps only the buffers in the list it is given and drops all others.
    cache.Prune({picture.get()});
    EXPECT_EQ(cache.Find(picture.get()), made);
    EXPECT_EQ(cache.Find(broken.get()), nullptr);
    cache.Prune({});
    EXPECT_EQ(cache.Find(picture.get()), nullptr);
}
