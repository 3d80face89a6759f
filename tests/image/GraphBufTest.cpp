/*
 * Exercises the picture buffer TGraphBufGR and the ZPGF/ZPGR routines it builds on, using pictures
 * made in memory by the fixtures. Pictures enter a buffer through fill32, which leaves garbage in
 * the row padding, or as JPEG and PNG bytes, some written to a temporary folder. They leave
 * through the game image container (SaveToGI and LoadFromGI), through PNG files or by resampling.
 * Each test checks a layout rule, a round trip or a match against TurboJPEG, libpng or a plainer
 * path. Many also check that failing input raises the expected error text and leaves the buffer in
 * a known state.
 */
#include "image/GraphBuf.h"
#include "Fixtures.h"
#include "base/QX_Buf.h"
#include "image/QX_ZPGF.h"

#include "support/Expect.h"
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <png.h>
#include <turbojpeg.h>

namespace {

// Copies a fixture picture into a 32-bit buffer whose rows carry padding bytes of garbage.
void fill32(TGraphBufGR& g, const fixtures::Bgra& b, int padding = 0) {
    // The row length is width*4 plus the padding. With padding 8, a 32-pixel row takes 136 bytes,
    // and the last 8 bytes of each row belong to no pixel.
    g.Init32Line(b.width, b.height, b.width * 4 + padding);
    // Filling the whole buffer with 0xA5 first leaves a nonzero, non-opaque value in every padding
    // byte, so a routine that read padding as pixels would be caught.
    std::memset(g.Data, 0xA5, static_cast<size_t>(g.LineLen) * g.Height);
    // Rows are copied one at a time because the source is packed and the destination is not.
    for (int y = 0; y < b.height; ++y)
        std::memcpy(g.PixelPtr(0, y), b.at(0, y), static_cast<size_t>(b.width) * 4);
}

// Builds a packed BGRA picture of one colour. The arguments come in byte order, blue first.
fixtures::Bgra uniform(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    fixtures::Bgra p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (size_t i = 0; i < p.px.size(); i += 4) {
        p.px[i] = b;
        p.px[i + 1] = g;
        p.px[i + 2] = r;
        p.px[i + 3] = a;
    }
    return p;
}

// Reads the 32-bit word at byte offset at and makes it unsigned, so it compares cleanly with the
// unsigned expectations.
uint32_t dw(const TBufQX& b, int at) {
    return static_cast<uint32_t>(b.DwordGet(at));
}

}  // namespace

// The expected lengths fit rows rounded up to a multiple of four bytes. 343*3 = 1029 becomes 1032,
// 25*3 = 75 becomes 76, and 25*4 = 100 needs no rounding. 1032*394 = 406608 is the size of the
// whole buffer.
TEST(GraphBuf, RowLengthRule) {
    TGraphBufGR g;
    g.Init24(343, 394);
    EXPECT_EQ(g.LineLen, 1032);
    EXPECT_EQ(int64_t{g.LineLen} * g.Height, 406608);
    EXPECT_EQ(g.PixelSize, 3);
    EXPECT_EQ(g.PixelFormat, 3);
    EXPECT_FALSE(g.DataForeign);
    g.Init24(25, 25);
    EXPECT_EQ(g.LineLen, 76);
    g.Init32(25, 25);
    EXPECT_EQ(g.LineLen, 100);
    EXPECT_TRUE(g.Is32());
    // Init32Line takes the row length as given, so pixel (2,1) lies one 40-byte row plus two
    // 4-byte pixels from the start.
    g.Init32Line(3, 2, 40);
    EXPECT_EQ(g.LineLen, 40);
    EXPECT_EQ(g.PixelPtr(2, 1), g.Data + 8 + 40);
    // After Clear every size field is zero, so their sum is zero too.
    g.Clear();
    EXPECT_EQ(g.Data, nullptr);
    EXPECT_EQ(g.Width + g.Height + g.LineLen + g.PixelSize + g.PixelFormat, 0);
    // 40000*40000*4 = 6,400,000,000 bytes, which is past 32 bits. The failing allocation must
    // report the full size and leave Data null.
    EXPECT_ERROR_QX(g.Init32(40000, 40000), "AllocQX. size=6400000000");
    EXPECT_EQ(g.Data, nullptr);
}

// A picture whose alpha is uniformly 255 or uniformly 0 is expected to report no alpha. A uniform
// partial value, or any single pixel that differs from the rest, must report alpha.
TEST(GraphBuf, HasAlpha) {
    struct Case {
        const char* name;
        uint8_t all;
        int oddX, oddY;
        uint8_t odd;
        bool expected;
    };
    const Case cases[] = {
        {"opaque everywhere", 255, -1, -1, 0, false},
        {"transparent everywhere", 0, -1, -1, 0, false},
        {"one pixel at 254", 255, 20, 31, 254, true},
        {"uniform 128", 128, -1, -1, 0, true},
        {"transparent with one opaque pixel", 0, 31, 31, 255, true},
        {"first pixel differs", 255, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        auto b = uniform(32, 32, 1, 2, 3, c.all);
        // An oddX of -1 marks a case with no differing pixel.
        if (c.oddX >= 0) b.at(c.oddX, c.oddY)[3] = c.odd;
        TGraphBufGR g;
        fill32(g, b, 8);  // padding bytes 0xA5 must not count
        EXPECT_EQ(g.HasAlpha(), c.expected) << c.name;
    }
    // A buffer with no data reports no alpha.
    TGraphBufGR empty;
    EXPECT_FALSE(empty.HasAlpha());
}

TEST(GraphBuf, RescaleSizes) {
    TGraphBufGR g;
    fill32(g, fixtures::item());
    // Rescale keeps the pixel kind and recomputes the row length for the new width: 25 pixels make
    // 100 bytes at 32 bits and 76 at 24 bits.
    g.Rescale(25, 25, 5);
    EXPECT_EQ(g.Width, 25);
    EXPECT_EQ(g.Height, 25);
    EXPECT_EQ(g.LineLen, 100);
    EXPECT_TRUE(g.Is32());

    g.Init24(32, 32);
    std::memset(g.Data, 7, static_cast<size_t>(g.LineLen) * 32);
    g.Rescale(25, 25, 5);
    EXPECT_EQ(g.LineLen, 76);
    EXPECT_TRUE(g.Is24());
    EXPECT_EQ(g.PixelPtr(24, 24)[2], 7) << "a uniform picture stays uniform";

    struct NoChange {
        int w, h;
    };
    // A target equal to the current size, or with a zero or negative side, leaves the buffer
    // untouched, down to the same Data pointer.
    for (NoChange n : {NoChange{25, 25}, NoChange{0, 10}, NoChange{10, -1}}) {
        uint8_t* before = g.Data;
        g.Rescale(n.w, n.h, 5);
        EXPECT_EQ(g.Data, before);
        EXPECT_EQ(g.Width, 25);
        EXPECT_EQ(g.LineLen, 76);
    }
    TGraphBufGR empty;
    // Rescaling an empty buffer allocates nothing.
    empty.Rescale(10, 10, 5);
    EXPECT_EQ(empty.Data, nullptr);
}

TEST(GraphBuf, SaveToGILayout) {
    TGraphBufGR g;
    // The 4 bytes of padding per row must not leak into the container.
    fill32(g, fixtures::item(), 4);
    TBufQX gi;
    g.SaveToGI(gi);
    const uint8_t header[48] = {'g',  'i', 0, 0, 1,  0, 0, 0, 0, 0,    0, 0, 0,    0,    0, 0,
                                32,   0,   0, 0, 32, 0, 0, 0, 0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0,
                                0x1F, 0,   0, 0, 0,  0, 0, 0, 2, 0,    0, 0, 3,    0,    0, 0};
    // The container opens with a 160-byte head. It holds 48 bytes compared whole, 16 zero bytes,
    // and three 32-byte layer records at 64, 96 and 128; layer data follows from 160.
    ASSERT_GE(gi.Len, 160);
    EXPECT_EQ(std::memcmp(gi.Data, header, sizeof header), 0);
    for (int i = 48; i < 64; ++i)
        EXPECT_EQ(gi.Data[i], 0) << i;
    // Each record holds its layer's offset and size, then four words that are 0, 0, 32, 32 for
    // this 32x32 picture. Offsets must follow one another without gaps, so the length is 160 plus
    // the sum of the sizes.
    uint32_t expectedOffset = 160, total = 160;
    for (int rec = 64; rec <= 128; rec += 32) {
        EXPECT_EQ(dw(gi, rec), expectedOffset) << rec;
        const uint32_t size = dw(gi, rec + 4);
        EXPECT_GT(size, 0u);
        EXPECT_EQ(dw(gi, rec + 8), 0u);
        EXPECT_EQ(dw(gi, rec + 12), 0u);
        EXPECT_EQ(dw(gi, rec + 16), 32u);
        EXPECT_EQ(dw(gi, rec + 20), 32u);
        EXPECT_EQ(dw(gi, rec + 24), 0u);
        EXPECT_EQ(dw(gi, rec + 28), 0u);
        expectedOffset += size;
        total += size;
    }
    EXPECT_EQ(static_cast<uint32_t>(gi.Len), total);
    // After saving, the buffer's position stands at its end.
    EXPECT_EQ(gi.Pointer, gi.Len);

    TGraphBufGR empty;
    // An empty picture gives only the 160-byte head. The words at 16 and 20, which hold 32 and 32
    // for the item picture, are zero, and so is every record.
    empty.SaveToGI(gi);
    ASSERT_EQ(gi.Len, 160);
    EXPECT_EQ(std::memcmp(gi.Data, header, 16), 0);
    for (int i = 16; i < 24; ++i)
        EXPECT_EQ(gi.Data[i], 0) << "empty rectangle";
    EXPECT_EQ(std::memcmp(gi.Data + 24, header + 24, 24), 0);
    for (int i = 48; i < 160; ++i)
        EXPECT_EQ(gi.Data[i], 0) << i;
}

// The worked example of docs/game-image-layers.md, byte for byte.
TEST(GraphBuf, LayerBytesAsDocumented) {
    TGraphBufGR g;
    g.Init32(2, 1);
    // A 2x1 picture: the first pixel is opaque red in BGRA order, the second is fully transparent
    // with colour 1, 2, 3.
    const uint8_t px[8] = {0, 0, 255, 255, 1, 2, 3, 0};
    std::memcpy(g.Data, px, 8);
    TBufQX gi;
    g.SaveToGI(gi);
    // Layer sizes 20, 14 and 14 follow one another from 160, ending at 160+20+14+14 = 208.
    ASSERT_EQ(gi.Len, 208);
    const uint32_t records[3][6] = {{160, 20, 0, 0, 2, 1}, {180, 14, 0, 0, 2, 1}, {194, 14, 0, 0, 2, 1}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(dw(gi, 64 + 32 * r + 4 * i), records[r][i]) << r << " " << i;
    // Each layer's bytes start with its own size as a 32-bit word, 0x14 = 20 here and 14 for the
    // other two, matching its record.
    const uint8_t trans[20] = {0x14, 0, 0, 0, 1, 2, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0x00, 0xF8};
    EXPECT_EQ(std::memcmp(gi.Data + 160, trans, 20), 0);
    const uint8_t transAlpha[14] = {14, 0, 0, 0, 2, 3, 0, 0, 2, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(gi.Data + 180, transAlpha, 14), 0);
    const uint8_t alpha[14] = {14, 0, 0, 0, 3, 1, 0, 0, 2, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(gi.Data + 194, alpha, 14), 0);
}

TEST(GraphBuf, SaveToGIRefusesA24BitPicture) {
    TGraphBufGR g;
    g.Init24(4, 4);
    TBufQX gi;
    // The error comes after the 160-byte head has been written, so the container keeps that head.
    EXPECT_ERROR_QX(g.SaveToGI(gi), "Error save file.");
    EXPECT_EQ(gi.Len, 160) << "the placeholders stay";
}

// Round trip through the container: size and alpha exact, colour to 5-6-5 precision; pixels of
// alpha 0 come back black.
TEST(GraphBuf, GameImageRoundTrip) {
    // The cases cover the item picture, an opaque uniform colour, a fully transparent uniform
    // picture and an opaque photo with odd sizes.
    fixtures::Bgra items[] = {fixtures::item(), uniform(7, 3, 200, 100, 50, 255), uniform(5, 5, 9, 9, 9, 0),
                              fixtures::photo(19, 11, 3)};
    // every alpha value, colours sweeping all channel values
    fixtures::Bgra sweep{256, 4, std::vector<uint8_t>(256 * 4 * 4)};
    // Row 0 raises alpha from 0 to 255, row 1 lowers it, row 2 is opaque and row 3 cycles through
    // 0, 127 and 254. Red is x*7 wrapped to a byte, so x = 40 gives 280 - 256 = 24.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = sweep.at(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(255 - x);
            p[2] = static_cast<uint8_t>(x * 7);
            p[3] = static_cast<uint8_t>(y == 0 ? x : y == 1 ? 255 - x : y == 2 ? 255 : (x % 3) * 127);
        }
    std::vector<fixtures::Bgra> all(std::begin(items), std::end(items));
    all.push_back(sweep);
    for (const auto& src : all) {
        TGraphBufGR g;
        // The 12 bytes of padding check that saving skips padding. The LineLen check below checks
        // that the loaded buffer comes back packed.
        fill32(g, src, 12);
        TBufQX gi;
        g.SaveToGI(gi);
        TGraphBufGR back;
        back.LoadFromGI(gi);
        ASSERT_TRUE(back.Is32());
        ASSERT_EQ(back.Width, src.width);
        ASSERT_EQ(back.Height, src.height);
        EXPECT_EQ(back.LineLen, src.width * 4);
        int worst[3] = {};
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x) {
                const uint8_t* s = src.at(x, y);
                const uint8_t* d = back.PixelPtr(x, y);
                // Alpha must come back exactly. The colour of invisible pixels is not compared for
                // error; it must simply be zero.
                ASSERT_EQ(d[3], s[3]) << x << "," << y;
                for (int c = 0; c < 3; ++c) {
                    if (s[3] == 0)
                        EXPECT_EQ(d[c], 0);
                    else
                        worst[c] = std::max(worst[c], std::abs(d[c] - s[c]));
                }
            }
        // These limits are the error of keeping blue and red in 5 bits and green in 6.
        EXPECT_LE(worst[0], 4) << "blue, 5 bits";
        EXPECT_LE(worst[1], 2) << "green, 6 bits";
        EXPECT_LE(worst[2], 4) << "red, 5 bits";
    }
}

TEST(GraphBuf, ItemPictureScaledToTheSmallSizeRoundTrips) {
    TGraphBufGR g;
    fill32(g, fixtures::item());
    // Shrinking to 25x25 creates new partial alpha values, and the container must carry every one
    // of them exactly.
    g.Rescale(25, 25, 5);
    TBufQX gi;
    g.SaveToGI(gi);
    TGraphBufGR back;
    back.LoadFromGI(gi);
    ASSERT_EQ(back.Width, 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 25; ++x)
            ASSERT_EQ(back.PixelPtr(x, y)[3], g.PixelPtr(x, y)[3]);
}

// Containers that must leave the image buffer exactly as it was.
TEST(GraphBuf, LoadFromGIRefusesBadContainers) {
    TGraphBufGR src;
    fill32(src, fixtures::item());
    TBufQX good;
    // A valid container of the item picture is the base that each damage is applied to.
    src.SaveToGI(good);
    // The word at 68 is the size field of the first record, the Trans layer.
    const uint32_t transSize = dw(good, 68);

    // Builds a damage that overwrites one 32-bit word of the container.
    auto setDword = [](int at, uint32_t value) { return [=](TBufQX& b) { b.DwordSet(at, value); }; };
    struct Damage {
        const char* name;
        std::function<void(TBufQX&)> apply;
    };
    const Damage damages[] = {
        {"format code 1", setDword(40, 1)},
        {"shorter than the header", [](TBufQX& b) { b.LenSet(159); }},
        {"layer data past the end", setDword(64 + 4, 0x7FFFFFF0)},
        {"layer offset past the end", setDword(96, 0xFFFFFFF0)},
        {"layer rectangle outside the picture", setDword(128 + 16, 33)},
        {"layer rectangle narrower than its data", setDword(64 + 8, 20)},
        {"picture rectangle inverted", setDword(16, 0xFFFFFFFF)},
        {"picture far too large", setDword(16, 100000)},
        {"layer kind swapped", [](TBufQX& b) { b.Data[160 + 4] = 2; }},
        {"layer size word too large", setDword(160, transSize + 1)},
        {"layer width differs from its rectangle", [](TBufQX& b) { b.Data[160 + 8] = 31; }},
        {"run past the row",
         [](TBufQX& b) {
             int pos = 160 + 12;  // first row of the Trans layer
             // Zero words at the start of the row data are skipped, so the write lands just past
             // the first nonzero word.
             while (GetWordLE(b.Data + pos) == 0)
                 pos += 2;
             SetWordLE(b.Data + pos + 2, 40);  // skip of the first run
         }},
    };
    for (const Damage& d : damages) {
        TBufQX bad;
        bad.BufAdd(good.Data, good.Len);
        // Each damaged copy is loaded into a 3x3 24-bit buffer. An accepted container would
        // replace it, so an unchanged Data pointer, width and kind show the container was refused
        // before anything was freed.
        d.apply(bad);
        TGraphBufGR g;
        g.Init24(3, 3);
        uint8_t* before = g.Data;
        g.LoadFromGI(bad);
        EXPECT_EQ(g.Data, before) << d.name;
        EXPECT_EQ(g.Width, 3) << d.name;
        EXPECT_TRUE(g.Is24()) << d.name;
    }
}

TEST(GraphBuf, LoadFromGIOfAnEmptyContainer) {
    TGraphBufGR empty;
    TBufQX gi;
    empty.SaveToGI(gi);
    TGraphBufGR g;
    // The 160-byte container of an empty picture loads as a 32-bit 0x0 picture rather than
    // failing.
    g.LoadFromGI(gi);
    EXPECT_TRUE(g.Is32());
    EXPECT_EQ(g.Width, 0);
    EXPECT_EQ(g.Height, 0);
}

TEST(GraphBuf, LoadErrors) {
    TempDir dir;
    const auto jpeg = fixtures::jpeg(fixtures::photo(40, 30, 1));
    // The three failures are a file that does not exist (its name is not ASCII), a file that holds
    // no picture, and a JPEG cut 100 bytes short, so that its header reads but its scan does not.
    const std::string missing = dir.file("нет.jpg");
    const std::string text = dir.write("text.png", "no picture here");
    const std::string cut = dir.write("cut.jpg", jpeg.substr(0, jpeg.size() - 100));  // inside the scan
    TGraphBufGR g;
    struct Case {
        std::string file;
        std::string message;
    };
    // Unrecognised or unreadable input gives a message starting with 1; a decode that fails after
    // the header gives one starting with 2. Both messages name the file.
    for (const Case& c : {Case{missing, "1 Error load file:" + missing},
                          Case{text, "1 Error load file:" + text}, Case{cut, "2 Error load file:" + cut}}) {
        // Each load starts from a filled 2x2 buffer. A failing 24-bit load must leave Data null,
        // and a failing 32-bit load a width of 0.
        g.Init24(2, 2);
        EXPECT_ERROR_QX(g.LoadFromFile24(c.file), c.message);
        EXPECT_EQ(g.Data, nullptr);
        g.Init24(2, 2);
        EXPECT_ERROR_QX(g.LoadFromFile32(c.file), c.message);
        EXPECT_EQ(g.Width, 0);
    }
    g.Init24(2, 2);
    // Loading from memory follows the same rule: garbage, zero length and a null pointer all count
    // as unrecognised.
    EXPECT_ERROR_QX(g.LoadFromBuf24("no picture", 10), "1 Error load");
    EXPECT_EQ(g.Data, nullptr);
    EXPECT_ERROR_QX(g.LoadFromBuf24(jpeg.data(), 0), "1 Error load");
    EXPECT_ERROR_QX(g.LoadFromBuf24(nullptr, 10), "1 Error load");
    g.Init24(2, 2);
    EXPECT_ERROR_QX(g.LoadFromBuf24(jpeg.data(), static_cast<int32_t>(jpeg.size() - 100)), "2 Error load");
    EXPECT_EQ(g.Data, nullptr);
    // a header cut short must not spoil the reading of the next picture
    EXPECT_ERROR_QX(g.LoadFromBuf24(jpeg.data(), 300), "1 Error load");
    g.LoadFromBuf24(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    EXPECT_EQ(g.Width, 40);
    EXPECT_EQ(g.Height, 30);
}

// The decoded pixels are TurboJPEG's own, placed row by row into padded rows.
TEST(GraphBuf, JpegDecodesLikeTurboJpeg) {
    const auto jpeg = fixtures::jpeg(fixtures::photo(343, 394, 5));
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> ref(343 * 394 * 3);
    // A pitch of 0 makes TurboJPEG use width*3, so the reference rows are packed at 1029 bytes.
    ASSERT_EQ(tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), ref.data(),
                            343, 0, 394, TJPF_BGR, 0),
              0);
    tjDestroy(tj);

    TGraphBufGR g;
    g.LoadFromBuf24(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    ASSERT_TRUE(g.Is24());
    ASSERT_EQ(g.Width, 343);
    ASSERT_EQ(g.Height, 394);
    // The buffer's rows are 1032 bytes long, which is why rows are compared one at a time.
    EXPECT_EQ(g.LineLen, 1032);
    for (int y = 0; y < 394; ++y)
        ASSERT_EQ(std::memcmp(g.PixelPtr(0, y), &ref[y * 343 * 3], 343 * 3), 0) << y;

    TempDir dir;
    const std::string file = dir.write("p.jpg", jpeg);
    TGraphBufGR g32;
    // Read through a file into 32 bits, the colour bytes must match the reference and alpha must
    // be 255. This is sampled every 7th row and every 5th column.
    g32.LoadFromFile32(file);
    ASSERT_TRUE(g32.Is32());
    for (int y = 0; y < 394; y += 7)
        for (int x = 0; x < 343; x += 5) {
            ASSERT_EQ(std::memcmp(g32.PixelPtr(x, y), &ref[(y * 343 + x) * 3], 3), 0);
            ASSERT_EQ(g32.PixelPtr(x, y)[3], 255);
        }
    EXPECT_FALSE(g32.HasAlpha());
}

// Every PNG colour type and depth gives the stored values (16-bit narrowed, grey widened).
TEST(GraphBuf, PngKinds) {
    fixtures::Bgra pic = fixtures::item();
    // palette pictures need few colours: quantise a copy
    fixtures::Bgra few = pic;
    // Keeping the top two bits of each byte leaves 4 values per channel, so at most 4^4 = 256
    // distinct BGRA colours, the palette limit.
    for (auto& v : few.px)
        v = static_cast<uint8_t>(v & 0xC0);
    struct Case {
        const char* name;
        const fixtures::Bgra* src;
        int colorType, depth;
        bool interlaced;
    };
    const Case cases[] = {
        {"grey 1", &pic, PNG_COLOR_TYPE_GRAY, 1, false},
        {"grey 2", &pic, PNG_COLOR_TYPE_GRAY, 2, false},
        {"grey 4", &pic, PNG_COLOR_TYPE_GRAY, 4, false},
        {"grey 8", &pic, PNG_COLOR_TYPE_GRAY, 8, false},
        {"grey 16", &pic, PNG_COLOR_TYPE_GRAY, 16, false},
        {"grey alpha 8", &pic, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"rgb 8", &pic, PNG_COLOR_TYPE_RGB, 8, false},
        {"rgb 16", &pic, PNG_COLOR_TYPE_RGB, 16, false},
        {"rgba 8", &pic, PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {"rgba 16", &pic, PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {"rgba interlaced", &pic, PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"palette with transparency", &few, PNG_COLOR_TYPE_PALETTE, 8, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = fixtures::png(*c.src, c.colorType, c.depth, c.interlaced);
        TempDir dir;
        const std::string file = dir.write("p.png", bytes);
        TGraphBufGR g;
        g.LoadFromFile32(file);
        ASSERT_EQ(g.Width, 32) << c.name;
        // Grey types store only green, so every colour byte is expected to equal the green value.
        const bool grey = !(c.colorType & PNG_COLOR_MASK_COLOR);
        // The palette case expects its transparency to give each pixel its stored alpha; other
        // types without an alpha channel read as opaque.
        const bool alpha = (c.colorType & PNG_COLOR_MASK_ALPHA) || c.colorType == PNG_COLOR_TYPE_PALETTE;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint8_t* s = c.src->at(x, y);
                uint8_t expected[4] = {s[0], s[1], s[2], alpha ? s[3] : uint8_t{255}};
                if (grey) {
                    unsigned v = s[1];
                    // Below 8 bits, grey is cut to its top bits and widened back to 0..255. At
                    // depth 2, green 200 gives q = 3 and so 255, and green 100 gives q = 1 and so
                    // 85.
                    if (c.depth < 8) {
                        const unsigned q = v >> (8 - c.depth);
                        v = q * 255 / ((1u << c.depth) - 1);
                    }
                    expected[0] = expected[1] = expected[2] = static_cast<uint8_t>(v);
                }
                ASSERT_EQ(std::memcmp(g.PixelPtr(x, y), expected, 4), 0) << c.name << " at " << x << "," << y;
            }
        // 24-bit reading drops alpha and keeps the stored colour
        TGraphBufGR g24;
        // Only row 5 is compared between the 24-bit and 32-bit reads.
        g24.LoadFromFile24(file);
        ASSERT_TRUE(g24.Is24());
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(std::memcmp(g24.PixelPtr(x, 5), g.PixelPtr(x, 5), 3), 0) << c.name;
    }
}

TEST(GraphBuf, SaveToPNG) {
    TempDir dir;
    TGraphBufGR empty;
    // An empty picture writes no file at all, so reading gives nothing and opening fails.
    empty.SaveToPNG(dir.file("empty.png"));
    EXPECT_TRUE(TempDir::read(dir.file("empty.png")).empty());
    EXPECT_FALSE(std::ifstream(dir.file("empty.png")).good());

    TGraphBufGR g;
    // With padding 8, saving must skip the padding. The 128 bytes compared per row are 32 pixels
    // including alpha.
    fill32(g, fixtures::item(), 8);
    g.SaveToPNG(dir.file("item.png"));
    TGraphBufGR back;
    back.LoadFromFile32(dir.file("item.png"));
    ASSERT_EQ(back.Width, 32);
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(std::memcmp(back.PixelPtr(0, y), g.PixelPtr(0, y), 128), 0) << y;

    // 343 pixels at 24 bits make padded rows of 1032 bytes. The byte pattern i*31+y wraps, so it
    // varies along rows and between them.
    g.Init24(343, 394);
    for (int y = 0; y < 394; ++y)
        for (int i = 0; i < 343 * 3; ++i)
            g.PixelPtr(0, y)[i] = static_cast<uint8_t>(i * 31 + y);
    g.SaveToPNG(dir.file("wide.png"));
    back.LoadFromFile24(dir.file("wide.png"));
    ASSERT_EQ(back.Width, 343);
    for (int y = 0; y < 394; ++y)
        ASSERT_EQ(std::memcmp(back.PixelPtr(0, y), g.PixelPtr(0, y), 343 * 3), 0) << y;

    // A path under folders that do not exist fails to open, and the error names it.
    const std::string nowhere = dir.file("no/such/folder/x.png");
    EXPECT_ERROR_QX(g.SaveToPNG(nowhere), "Error save file:" + nowhere);
}

TEST(Zpgf, ReadPlacesChannelsByMask) {
    // The PNG's single colour is blue 10, green 20, red 30 and alpha 40.
    auto pic = uniform(3, 2, 10, 20, 30, 40);
    const std::string bytes = fixtures::png(pic, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    struct Case {
        uint32_t r, g, b, a;
        int bpp;
        std::vector<uint8_t> pixel;  // empty: the read fails
    };
    // Each mask selects bits of the output pixel read as a little-endian word, so 0xFF puts its
    // channel in byte 0 and 0xFF0000 in byte 2. The first case gives back 10,20,30,40, and the
    // third swaps red and blue. With bpp 4 and no alpha mask, the fourth byte is zero. The last
    // four must fail: a 16-bit mask, one mask used twice, a mask beyond a 3-byte pixel, and alpha
    // overlapping red.
    const Case cases[] = {
        {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4, {10, 20, 30, 40}},
        {0xFF0000, 0xFF00, 0xFF, 0, 3, {10, 20, 30}},
        {0xFF, 0xFF00, 0xFF0000, 0, 3, {30, 20, 10}},
        {0xFF00, 0xFF0000, 0xFF000000, 0xFF, 4, {40, 30, 20, 10}},
        {0xFF0000, 0xFF00, 0xFF, 0, 4, {10, 20, 30, 0}},
        {0xFFFF, 0xFF00, 0xFF, 0, 3, {}},
        {0xFF00, 0xFF00, 0xFF, 0, 3, {}},
        {0xFF000000, 0xFF00, 0xFF, 0, 3, {}},
        {0xFF0000, 0xFF00, 0xFF, 0xFF0000, 4, {}},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        ZPGF_Handle handle = ZPGF_ReadStart_Buf(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        // Rows are 16 bytes apart and use at most 12. 0xEE marks the bytes that are never written.
        std::vector<uint8_t> out(2 * 16, 0xEE);
        const int32_t ok = ZPGF_Read(handle, out.data(), 16, c.r, c.g, c.b, c.a, c.bpp);
        EXPECT_EQ(ok != 0, !c.pixel.empty()) << std::hex << c.r << " " << c.g << " " << c.b << " " << c.a;
        if (ok) {
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(std::vector<uint8_t>(&out[y * 16 + x * c.bpp], &out[y * 16 + (x + 1) * c.bpp]),
                              c.pixel);
            // Byte 15 lies past three 4-byte pixels in the last row.
            EXPECT_EQ(out[15], 0xEE) << "row padding untouched";
        }
    }
    int32_t w, h;
    // A handle is started and freed without reading. A read on a null handle then returns 0.
    ZPGF_ReadFree(ZPGF_ReadStart_Buf(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h));
    EXPECT_EQ(ZPGF_Read(nullptr, nullptr, 0, 0, 0, 0, 0, 3), 0);
}

// Resampling averages when shrinking and interpolates when enlarging, never picks nearest pixels,
// keeps uniform areas exact and is symmetric.
TEST(Zpgf, RescaleFilter) {
    // a checkerboard of black and white halves to grey
    std::vector<uint8_t> board(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            board[y * 64 + x] = ((x + y) & 1) ? 255 : 0;
    // Halving a one-pixel checkerboard must average each block to middle grey. The two-pixel
    // border is left out of the check so edge handling cannot disturb it.
    std::vector<uint8_t> half(32 * 32);
    ASSERT_TRUE(ZPGF_Rescale(half.data(), 32, 32, 32, board.data(), 64, 64, 64, 1, 5));
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x)
            ASSERT_NEAR(half[y * 32 + x], 128, 1) << x << "," << y;

    // two pixels, black and white, stretched to a smooth ramp
    const uint8_t two[2] = {0, 255};
    uint8_t ramp[16];
    // Stretching 2 pixels to 16 must keep the ends exact and never step down. The middle must stay
    // away from both ends, which rules out picking nearest pixels, and the ramp must mirror about
    // the centre, so ramp[7]+ramp[8] is about 255.
    ASSERT_TRUE(ZPGF_Rescale(ramp, 16, 1, 16, two, 2, 1, 2, 1, 5));
    for (int i = 1; i < 16; ++i)
        EXPECT_GE(ramp[i], ramp[i - 1]);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[15], 255);
    EXPECT_GT(ramp[7], 60);
    EXPECT_LT(ramp[7], 195);
    EXPECT_NEAR(ramp[7] + ramp[8], 255, 1) << "symmetric about the middle";

    // uniform colour stays exact whatever the sizes and row padding
    for (auto [sw, sh, dw, dh] :
         {std::array{343, 394, 176, 203}, std::array{32, 32, 25, 25}, std::array{3, 5, 100, 7},
          std::array{1, 1, 9, 9}, std::array{50, 50, 1, 1}}) {
        // Source rows carry 5 padding bytes and destination rows 2, so the routine must follow the
        // given row lengths. The sizes include shrinking, growing, 1x1 up to 9x9, and down to 1x1.
        std::vector<uint8_t> src(static_cast<size_t>(sw * 3 + 5) * sh),
            dst(static_cast<size_t>(dw * 3 + 2) * dh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                src[y * (sw * 3 + 5) + x * 3] = 12;
                src[y * (sw * 3 + 5) + x * 3 + 1] = 200;
                src[y * (sw * 3 + 5) + x * 3 + 2] = 255;
            }
        ASSERT_TRUE(ZPGF_Rescale(dst.data(), dw, dh, dw * 3 + 2, src.data(), sw, sh, sw * 3 + 5, 3, 5));
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const uint8_t* p = &dst[y * (dw * 3 + 2) + x * 3];
                ASSERT_EQ(p[0], 12);
                ASSERT_EQ(p[1], 200);
                ASSERT_EQ(p[2], 255);
            }
    }

    // a mirrored picture gives the mirrored result
    auto pic = fixtures::photo(343, 394, 2);
    // The mirror is turned by 180 degrees, with both axes reversed.
    auto mirror = pic;
    for (int y = 0; y < 394; ++y)
        for (int x = 0; x < 343; ++x)
            std::memcpy(mirror.at(x, y), pic.at(342 - x, 393 - y), 4);
    std::vector<uint8_t> a(176 * 4 * 203), b(176 * 4 * 203);
    ASSERT_TRUE(ZPGF_Rescale(a.data(), 176, 203, 176 * 4, pic.px.data(), 343, 394, 343 * 4, 4, 5));
    ASSERT_TRUE(ZPGF_Rescale(b.data(), 176, 203, 176 * 4, mirror.px.data(), 343, 394, 343 * 4, 4, 5));
    // Each output pixel must match the pixel at the opposite corner of the other result, within 1.
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 176; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(a[(y * 176 + x) * 4 + c], b[((202 - y) * 176 + 175 - x) * 4 + c], 1);

    // A zero width fails, and a 4-byte destination row cannot hold two 4-byte pixels.
    EXPECT_EQ(ZPGF_Rescale(a.data(), 0, 1, 4, pic.px.data(), 1, 1, 4, 4, 5), 0);
    EXPECT_EQ(ZPGF_Rescale(a.data(), 2, 1, 4, pic.px.data(), 1, 1, 4, 4, 5), 0) << "row too short";
}

// Pixels of 3 and 4 bytes give, channel by channel, what single-byte planes give: the vector
// path for whole pixels and the plain path agree, in every pass order and kernel width.
TEST(Zpgf, RescaleChannelsIndependently) {
    struct Size {
        int sw, sh, dw, dh;
    };
    // The sizes mix shrinking and growing on each axis, and keep one axis unchanged in two cases.
    const Size sizes[] = {{343, 394, 176, 203}, {32, 32, 25, 25}, {10, 7, 23, 31},  {100, 50, 37, 80},
                          {5, 300, 9, 2},       {1000, 3, 3, 1},  {64, 64, 64, 20}, {64, 20, 30, 20}};
    for (const Size& z : sizes) {
        const auto pic = fixtures::photo(z.sw, z.sh, 7);  // opaque: alpha plays no part
        for (int bpp : {3, 4}) {
            // Padding of 3 and 1 bytes puts rows at odd offsets.
            const int srcLine = z.sw * bpp + 3, dstLine = z.dw * bpp + 1;
            std::vector<uint8_t> src(static_cast<size_t>(srcLine) * z.sh),
                dst(static_cast<size_t>(dstLine) * z.dh);
            for (int y = 0; y < z.sh; ++y)
                for (int x = 0; x < z.sw; ++x)
                    std::memcpy(&src[y * srcLine + x * bpp], pic.at(x, y), bpp);
            ASSERT_TRUE(
                ZPGF_Rescale(dst.data(), z.dw, z.dh, dstLine, src.data(), z.sw, z.sh, srcLine, bpp, 5));
            for (int c = 0; c < bpp; ++c) {
                std::vector<uint8_t> plane(static_cast<size_t>(z.sw) * z.sh),
                    out(static_cast<size_t>(z.dw) * z.dh);
                // Each plane is taken from the packed 4-byte photo, even when bpp is 3.
                for (int i = 0; i < z.sw * z.sh; ++i)
                    plane[i] = pic.px[i * 4 + c];
                ASSERT_TRUE(ZPGF_Rescale(out.data(), z.dw, z.dh, z.dw, plane.data(), z.sw, z.sh, z.sw, 1, 5));
                // Whole-pixel and single-channel results must agree exactly, not within a
                // tolerance.
                for (int y = 0; y < z.dh; ++y)
                    for (int x = 0; x < z.dw; ++x)
                        ASSERT_EQ(dst[y * dstLine + x * bpp + c], out[y * z.dw + x])
                            << z.sw << "x" << z.sh << " to " << z.dw << "x" << z.dh << " bpp " << bpp
                            << " channel " << c << " at " << x << "," << y;
            }
        }
    }
}

// Fully transparent pixels lend no colour to the pixels they are averaged with.
TEST(Zpgf, RescaleWeightsColourByAlpha) {
    // The left 16 columns become transparent red and the right 16 stay opaque blue.
    fixtures::Bgra pic = uniform(32, 32, 255, 0, 0, 255);  // opaque blue
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = pic.at(x, y);
            p[0] = 0;
            p[2] = 255;  // red, invisible
            p[3] = 0;
        }
    std::vector<uint8_t> out(25 * 25 * 4);
    ASSERT_TRUE(ZPGF_Rescale(out.data(), 25, 25, 100, pic.px.data(), 32, 32, 128, 4, 5));
    bool sawEdge = false;
    // Row 12 of the output crosses the boundary. Fully transparent pixels are skipped; every
    // visible pixel must show no red and nearly full blue, and at least one partly transparent
    // edge pixel must appear.
    for (int x = 0; x < 25; ++x) {
        const uint8_t* p = &out[(12 * 25 + x) * 4];
        if (p[3] == 0) continue;
        EXPECT_EQ(p[2], 0) << "no red at " << x;
        EXPECT_GE(p[0], 250) << x;
        sawEdge |= p[3] > 0 && p[3] < 255;
    }
    EXPECT_TRUE(sawEdge);
}

TEST(Zpgf, LayersPartitionThePicture) {
    const fixtures::Bgra pic = fixtures::item();
    using Build = int32_t (*)(const void*, int32_t, int32_t, int32_t, void*);
    using Check = int32_t (*)(const void*, int64_t, int32_t, int32_t);
    using Draw = int32_t (*)(void*, int32_t, const void*);
    struct Layer {
        Build build;
        Check check;
        Draw draw;
    };
    // Each layer kind has a builder, a checker and a drawer. Builders take the pixels, the row
    // length, width, height and an output that may be null.
    const Layer layers[] = {
        {ZPGR_TransBuf_BuildFromRGBA_16, ZPGR_TransBuf_Check, ZPGR_TransBuf_Draw_5658},
        {ZPGR_TransAlphaBuf_BuildFromRGBA_16, ZPGR_TransAlphaBuf_Check, ZPGR_TransAlphaBuf_Draw_5658},
        {ZPGR_AlphaBuf_BuildFromRGBA, ZPGR_AlphaBuf_Check, ZPGR_AlphaBuf_Draw_5658},
    };
    std::vector<int> owner(32 * 32, -1);
    for (int k = 0; k < 3; ++k) {
        // With a null output the builder returns the size it needs. A second call fills the data
        // and must return the same size.
        const int32_t n = layers[k].build(pic.px.data(), 128, 32, 32, nullptr);
        ASSERT_GE(n, 12);
        std::vector<uint8_t> data(n);
        ASSERT_EQ(layers[k].build(pic.px.data(), 128, 32, 32, data.data()), n);
        // The checker accepts the exact size and picture size. It must reject data one byte short,
        // a height of 31 and the next kind's checker.
        EXPECT_TRUE(layers[k].check(data.data(), n, 32, 32));
        EXPECT_FALSE(layers[k].check(data.data(), n - 1, 32, 32)) << "cut short";
        EXPECT_FALSE(layers[k].check(data.data(), n, 32, 31)) << "other size";
        EXPECT_FALSE(layers[(k + 1) % 3].check(data.data(), n, 32, 32)) << "other kind";
        // draw alone onto a marked picture: which pixels does this layer own?
        std::vector<uint8_t> work(32 * 32 * 3, 0x5A);
        ASSERT_TRUE(layers[k].draw(work.data(), 96, data.data()));
        for (int i = 0; i < 32 * 32; ++i)
            if (std::memcmp(&work[i * 3], "\x5A\x5A\x5A", 3) != 0) {
                EXPECT_EQ(owner[i], -1) << "pixel " << i << " in two layers";
                owner[i] = k;
            }
    }
    // Every visible pixel must belong to exactly one layer and transparent pixels to none. Opaque
    // pixels must belong to the Trans layer.
    for (int i = 0; i < 32 * 32; ++i) {
        const uint8_t a = pic.px[i * 4 + 3];
        EXPECT_EQ(owner[i] >= 0, a != 0) << i;
        if (a == 255) {
            EXPECT_EQ(owner[i], 0);
        }
    }
    // A zero width gives 0, and a row length of 100, under 32*4 = 128, also gives 0.
    EXPECT_EQ(ZPGR_TransBuf_BuildFromRGBA_16(pic.px.data(), 128, 0, 32, nullptr), 0);
    EXPECT_EQ(ZPGR_TransBuf_BuildFromRGBA_16(pic.px.data(), 100, 32, 32, nullptr), 0) << "rows too short";
}

// A thumbnail is what decoding the whole picture and resampling gives, within a small difference
// where a JPEG is decoded at a reduced scale or with plain chroma upsampling; exactly that for a
// PNG and for a JPEG that does not shrink; and the same errors.
TEST(GraphBuf, ThumbnailsMatchTheWholePicturePath) {
    const auto photo = fixtures::photo(343, 394, 9);
    const std::string jpeg = fixtures::jpeg(photo, 85), png = fixtures::png(photo, PNG_COLOR_TYPE_RGB, 8);
    // Each case gives a target size and limits on the mean and largest difference of one colour
    // byte, measured against decoding the whole picture and calling Rescale with the same
    // arguments.
    struct Case {
        const char* what;
        const std::string& bytes;
        int w, h;
        double meanLimit;  // mean difference of a colour byte, levels of 255
        int largestLimit;
    } cases[] = {
        {"the program's strip, whole JPEG", jpeg, 176, 203, 0.5, 6},
        {"half scale covers", jpeg, 150, 180, 1.5, 12},
        {"quarter scale covers", jpeg, 80, 90, 1.5, 12},
        {"an eighth would cover: a quarter", jpeg, 40, 45, 1.5, 12},
        {"only the width shrinks", jpeg, 300, 394, 0.75, 8},
        {"no shrinking", jpeg, 343, 394, 0, 0},
        {"growing", jpeg, 400, 500, 0, 0},
        {"PNG", png, 176, 203, 0, 0},
    };
    // Strong JPEG shrinking is allowed the larger limits. No shrinking, growing and the PNG must
    // match exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto size = static_cast<int32_t>(c.bytes.size());
        TGraphBufGR thumb, whole;
        thumb.LoadThumbnail24(c.bytes.data(), size, c.w, c.h);
        whole.LoadFromBuf24(c.bytes.data(), size);
        whole.Rescale(c.w, c.h, 5);
        ASSERT_TRUE(thumb.Is24());
        ASSERT_EQ(thumb.Width, c.w);
        ASSERT_EQ(thumb.Height, c.h);
        double sum = 0;
        int largest = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w * 3; ++x) {
                // Differences are taken byte by byte within each row, because rows are padded.
                const int d = std::abs(thumb.PixelPtr(0, y)[x] - whole.PixelPtr(0, y)[x]);
                sum += d;
                largest = std::max(largest, d);
            }
        EXPECT_LE(sum / (c.w * c.h * 3.0), c.meanLimit);
        EXPECT_LE(largest, c.largestLimit);
    }

    TGraphBufGR g;
    g.Init24(2, 2);
    // Thumbnail errors match the whole-picture path: garbage and a null pointer are unrecognised,
    // and a cut JPEG fails in its scan and leaves Data null.
    EXPECT_ERROR_QX(g.LoadThumbnail24("no picture", 10, 20, 20), "1 Error load");
    EXPECT_EQ(g.Data, nullptr);
    EXPECT_ERROR_QX(g.LoadThumbnail24(nullptr, 10, 20, 20), "1 Error load");
    EXPECT_ERROR_QX(g.LoadThumbnail24(jpeg.data(), static_cast<int32_t>(jpeg.size() - 100), 40, 45),
                    "2 Error load");
    EXPECT_EQ(g.Data, nullptr);
    // A zero target width gives the whole picture, 343 pixels wide.
    g.LoadThumbnail24(jpeg.data(), static_cast<int32_t>(jpeg.size()), 0, 45);  // no size: the whole picture
    EXPECT_EQ(g.Width, 343);
}
