/*
 * Tests MakeItemImages, which reads a picture file and fills two game image buffers: image2 must
 * equal the picture loaded by TGraphBufGR and saved with SaveToGI, and image1 the same picture
 * rescaled to 25 x 25. Each refusal maps to a message key through ItemImageMessageKey and must
 * leave both buffers as they were. ItemImageToPng turns a game image back into a PNG, or writes no
 * file at all. LoadItemImage and ItemImageToPng refuse containers that declare a size larger than
 * an item's, while the general LoadFromGI still reads them.
 */
#include "quest/ItemImage.h"

#include "../image/Fixtures.h"
#include "base/CrcUnit.h"
#include "base/QX_Buf.h"
#include "image/GraphBuf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Copies exactly Len bytes, so comparisons also see embedded zero bytes.
std::string bytes(const TBufQX& buf) {
    return std::string(reinterpret_cast<const char*>(buf.Data), buf.Len);
}

// A small PNG whose header claims another size (its CRC mended), so that its data runs out.
std::string pngClaiming(uint32_t width, uint32_t height) {
    std::string png = fixtures::png(fixtures::photo(8, 8, 3), 6, 8);
    uint8_t* ihdr = reinterpret_cast<uint8_t*>(png.data()) + 12;  // chunk type, then its data
    // Writes big-endian, as PNG requires; for example 8000 = 0x1F40 becomes 00 00 1F 40.
    const auto put = [](uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    };
    // Width and height are the first two big-endian fields of the IHDR data, at ihdr + 4 and ihdr
    // + 8; the CRC follows the 13 data bytes and covers type plus data, 4 + 13 = 17 bytes, so it
    // sits at ihdr + 17.
    put(ihdr + 4, width);
    put(ihdr + 8, height);
    put(ihdr + 17, Crc32(ihdr, 17));  // the CRC of PNG chunks is CRC-32 too
    return png;
}

}  // namespace

TEST(ItemImage, BuildsBothGameImagesAsTheEditorDoes) {
    TempDir dir;
    const std::string png = dir.write("item.png", fixtures::png(fixtures::item(), 6, 8));
    TBufQX image2, image1;
    ASSERT_EQ(MakeItemImages(png, image2, image1), ItemImageResult::Ok);

    TGraphBufGR picture, back;
    // The expected image2 is the file loaded the general way and saved as a game image, so
    // MakeItemImages must produce byte-identical output.
    picture.LoadFromFile32(png);
    TBufQX expected;
    picture.SaveToGI(expected);
    EXPECT_EQ(bytes(image2), bytes(expected));
    back.LoadFromGI(image1);
    EXPECT_EQ(back.Width, 25);
    EXPECT_EQ(back.Height, 25);
    // The expected image1 is the same loaded picture rescaled to 25 x 25 with these arguments,
    // then saved the same way.
    picture.Rescale(25, 25, 5);
    picture.SaveToGI(expected);
    EXPECT_EQ(bytes(image1), bytes(expected));
    EXPECT_EQ(std::u16string(ItemImageMessageKey(ItemImageResult::Ok)), u"");
}

TEST(ItemImage, RefusedPicturesLeaveTheGameImagesAlone) {
    fixtures::Bgra clear = fixtures::item();
    // Every fourth byte of a BGRA pixel is alpha; zeroing them all gives a fully transparent
    // picture, which is refused as NoAlpha like the opaque PNG and the JPEG.
    for (size_t i = 3; i < clear.px.size(); i += 4)
        clear.px[i] = 0;
    struct Case {
        const char* what;
        std::string file;
        ItemImageResult result;
        std::u16string key;
    } cases[] = {
        {"no picture", "not a picture", ItemImageResult::Unreadable, u"FormEdit.ErrorImagePng"},
        {"33 x 32", fixtures::png(fixtures::photo(33, 32, 1), 6, 8), ItemImageResult::NotSize32,
         u"FormEdit.ErrorImage32"},
        {"opaque", fixtures::png(fixtures::photo(32, 32, 1), 2, 8), ItemImageResult::NoAlpha,
         u"FormEdit.ErrorImageAlpha"},
        {"all transparent", fixtures::png(clear, 6, 8), ItemImageResult::NoAlpha,
         u"FormEdit.ErrorImageAlpha"},
        {"jpeg", fixtures::jpeg(fixtures::photo(32, 32, 2)), ItemImageResult::NoAlpha,
         u"FormEdit.ErrorImageAlpha"},
        // Refused by its header: decoding it would take 256 MB before failing on the missing data.
        {"8000 x 8000, cut short", pngClaiming(8000, 8000), ItemImageResult::NotSize32, u"FormEdit.ErrorImage32"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TBufQX image2, image1;
        // The buffers are preset so the checks below can prove that a refusal writes nothing into
        // either of them.
        image2.StrAdd("old 2");
        image1.StrAdd("old 1");
        EXPECT_EQ(MakeItemImages(dir.write("in", c.file), image2, image1), c.result) << c.what;
        EXPECT_EQ(bytes(image2), "old 2") << c.what;
        EXPECT_EQ(bytes(image1), "old 1") << c.what;
        EXPECT_EQ(std::u16string(ItemImageMessageKey(c.result)), c.key) << c.what;
    }
    TBufQX image2, image1;
    // A missing file counts as Unreadable, the same as bytes that are no picture.
    EXPECT_EQ(MakeItemImages(dir.file("missing.png"), image2, image1), ItemImageResult::Unreadable);
}

TEST(ItemImage, PngFromTheGameImage) {
    TempDir dir;
    TBufQX image2, image1;
    ASSERT_EQ(MakeItemImages(dir.write("item.png", fixtures::png(fixtures::item(), 6, 8)), image2, image1),
              ItemImageResult::Ok);
    ASSERT_TRUE(ItemImageToPng(image2, dir.file("out.png")));
    TGraphBufGR fromPng, fromGi;
    fromPng.LoadFromFile32(dir.file("out.png"));
    fromGi.LoadFromGI(image2);
    ASSERT_EQ(fromPng.Width, 32);
    // All 32 * 32 * 4 bytes of pixel data must match, so the PNG round trip keeps every pixel,
    // alpha included.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromPng.Data), 32 * 32 * 4),
              std::string(reinterpret_cast<char*>(fromGi.Data), 32 * 32 * 4));

    TBufQX bad;
    bad.StrAdd("not a game image");
    EXPECT_FALSE(ItemImageToPng(bad, dir.file("bad.png")));
    // Neither bad nor empty input may leave an output file; the checks below expect an empty read
    // of each.
    EXPECT_FALSE(ItemImageToPng(TBufQX(), dir.file("empty.png")));
    EXPECT_EQ(TempDir::read(dir.file("bad.png")), "");
    EXPECT_EQ(TempDir::read(dir.file("empty.png")), "");
}

// A game image of 160 bytes may declare a picture far larger than an item's, within the general
// reader's limits; the item road refuses it (before taking pixel memory) and writes no PNG of it.
TEST(ItemImage, GameImagesLargerThanAnItemAreRefused) {
    // Saves an empty picture, then overwrites the width and height fields at byte offsets 16 and
    // 20, so only the header claims the size and no pixel data backs it.
    const auto container = [](TBufQX& gi, int32_t width, int32_t height) {
        TGraphBufGR empty;
        empty.SaveToGI(gi);  // header and three absent layers
        gi.DwordSet(16, static_cast<uint32_t>(width));
        gi.DwordSet(20, static_cast<uint32_t>(height));
    };
    TempDir dir;
    struct Case {
        int32_t width, height;
        bool item;
    } cases[] = {{32, 32, true}, {25, 25, true}, {1, 32, true}, {33, 32, false}, {32, 33, false}, {8192, 8192, false}};
    for (const Case& c : cases) {
        TBufQX gi;
        container(gi, c.width, c.height);
        TGraphBufGR picture;
        // Starting from a 2 x 2 picture shows that a refusal resets it to 0 x 0 rather than
        // keeping its old size.
        picture.Init24(2, 2);
        LoadItemImage(gi, picture);
        EXPECT_EQ(picture.Width, c.item ? c.width : 0) << c.width << " x " << c.height;
        EXPECT_EQ(picture.Height, c.item ? c.height : 0) << c.width << " x " << c.height;
        EXPECT_EQ(ItemImageToPng(gi, dir.file("out.png")), c.item) << c.width << " x " << c.height;
        EXPECT_EQ(TempDir::read(dir.file("out.png")).empty(), !c.item) << c.width << " x " << c.height;
        // Removed each round, so a refused case cannot see the PNG an earlier accepted case wrote.
        std::remove(dir.file("out.png").c_str());
    }
    TBufQX gi;
    container(gi, 33, 40);
    TGraphBufGR general;
    general.LoadFromGI(gi);
    // The same 33 x 40 container that the item road refuses is read by the general reader.
    EXPECT_EQ(general.Width, 33);  // the general reader keeps its own limits
}
