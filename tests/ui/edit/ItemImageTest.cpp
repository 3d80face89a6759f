// The item picture checks and the two game images.
#include "quest/ItemImage.h"

#include "image/Fixtures.h"
#include "image/GraphBuf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>

namespace {
// Copies exactly Len bytes, so the buffer contents can be compared as text.
std::string bytes(const TBufQX& b) {
    return std::string(reinterpret_cast<const char*>(b.Data), b.Len);
}
} // namespace

TEST(ItemImage, BuildsBothImagesOrLeavesThemAlone) {
    TempDir dir;
    TBufQX image2, image1;
    image2.StrAdd("old 2");
    image1.StrAdd("old 1");
    fixtures::Bgra half = fixtures::photo(32, 32, 5);
    // A single pixel with alpha 254 is enough translucency; the fully opaque photo below is
    // refused as NoAlpha.
    half.at(3, 3)[3] = 254;
    // An empty file, a missing file, a 32 by 31 image and an opaque image are each refused, and
    // neither output buffer may change.
    const struct {
        std::string file;
        ItemImageCheck expected;
    } refused[] = {
        {dir.write("missing", ""), ItemImageCheck::NotPng},
        {dir.file("nowhere.png"), ItemImageCheck::NotPng},
        {dir.write("wide.png", fixtures::png(fixtures::photo(32, 31, 1), PNG_COLOR_TYPE_RGBA, 8)),
         ItemImageCheck::Not32},
        {dir.write("opaque.png", fixtures::png(fixtures::photo(32, 32, 1), PNG_COLOR_TYPE_RGBA, 8)),
         ItemImageCheck::NoAlpha},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(ItemImageFromPng(r.file, image2, image1), r.expected) << r.file;
        EXPECT_EQ(bytes(image2), "old 2");
        EXPECT_EQ(bytes(image1), "old 1");
    }

    ASSERT_EQ(
        ItemImageFromPng(dir.write("one.png", fixtures::png(half, PNG_COLOR_TYPE_RGBA, 8)), image2, image1),
        ItemImageCheck::Ok);
    TGraphBufGR big, small;
    big.LoadFromGI(image2);
    small.LoadFromGI(image1);
    EXPECT_EQ(big.Width, 32);
    EXPECT_EQ(big.Height, 32);
    // The second image is built at 25 by 25 from the 32 by 32 source.
    EXPECT_EQ(small.Width, 25);
    EXPECT_EQ(small.Height, 25);
    // The lowered alpha of the altered pixel survives in the large image.
    EXPECT_EQ(big.PixelPtr(3, 3)[3], 254);
}
