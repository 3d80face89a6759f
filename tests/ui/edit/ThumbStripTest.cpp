// The strip arithmetic shared by the editor and the browser.
#include "ui/ThumbStrip.h"

#include <climits>
#include <gtest/gtest.h>

TEST(ThumbStrip, ThumbWidthClampAndSlots) {
    EXPECT_EQ(ThumbWidthFor(203), 176);
    EXPECT_EQ(ThumbWidthFor(208), 181);
    EXPECT_EQ(ThumbWidthFor(394), 343);
    EXPECT_EQ(StripLength(3, 176), 528);
    EXPECT_EQ(StripLength(0, 176), 0);

    const struct {
        int32_t p, count, thumb, width, expected;
    } clamps[] = {
        {100, 2, 176, 523, 0}, {528, 3, 176, 523, 5}, {3, 3, 176, 523, 3},
        {-7, 5, 176, 523, 0},  {0, 0, 176, 523, 0},   {INT32_MAX, 20000000, 176, 10, INT32_MAX},
    };
    for (const auto& c : clamps)
        EXPECT_EQ(ClampScrollOffset(c.p, c.count, c.thumb, c.width), c.expected) << c.p << " " << c.count;

    const struct {
        int32_t x, scroll, thumb, expected;
    } cells[] = {{200, 0, 176, 1}, {200, 100, 176, 1}, {260, 100, 176, 2}, {181, 0, 181, 1},
                 {180, 0, 181, 0}, {-1, 0, 176, -1},   {5, 0, 0, -1}};
    for (const auto& s : cells)
        EXPECT_EQ(SlotAt(s.x, s.scroll, s.thumb), s.expected) << s.x << " " << s.scroll;
}
