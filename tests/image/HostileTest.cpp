// Damaged and crafted input: every outcome is either a picture of the stated size or the load
// error with an empty buffer. Built with AddressSanitizer, so any stray access fails the test.
#include "Fixtures.h"
#include "base/QX_Buf.h"
#include "image/GraphBuf.h"
#include "image/QX_ZPGF.h"

#include "support/Expect.h"
#include "support/TempDir.h"

#include <png.h>
#include <zlib.h>

namespace {

// Decodes bytes through the image buffer (24-bit) and the library directly (32-bit); checks that
// each either succeeds with the stated size or fails cleanly. Returns whether the buffer decoded.
bool decodeEither(const std::string& bytes, int width, int height) {
    TGraphBufGR g;
    bool ok = true;
    try {
        g.LoadFromBuf24(bytes.data(), static_cast<int32_t>(bytes.size()));
    } catch (const ErrorQX& e) {
        ok = false;
        EXPECT_TRUE(e.message() == "1 Error load" || e.message() == "2 Error load") << e.message();
        EXPECT_EQ(g.Data, nullptr);
        EXPECT_EQ(g.Width, 0);
    }
    if (ok) {
        EXPECT_EQ(g.Width, width);
        EXPECT_EQ(g.Height, height);
    }
    int32_t w = 0, h = 0;
    ZPGF_Handle handle = ZPGF_ReadStart_Buf(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h);
    if (handle) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        ZPGF_Read(handle, px.data(), w * 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4);
    }
    return ok;
}

struct Sample {
    const char* name;
    std::string bytes;
    int width, height;
};

std::vector<Sample> samples() {
    const auto photo = fixtures::photo(48, 40, 9);
    const auto item = fixtures::item();
    auto few = item;
    for (auto& v : few.px)
        v = static_cast<uint8_t>(v & 0xC0);
    return {
        {"jpeg", fixtures::jpeg(photo, 85), 48, 40},
        {"png rgba", fixtures::png(item, PNG_COLOR_TYPE_RGB_ALPHA, 8), 32, 32},
        {"png interlaced 16-bit", fixtures::png(item, PNG_COLOR_TYPE_RGB, 16, true), 32, 32},
        {"png palette", fixtures::png(few, PNG_COLOR_TYPE_PALETTE, 8), 32, 32},
    };
}

uint32_t be32(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) | static_cast<uint8_t>(s[at + 3]);
}
void putBe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A PNG whose header claims another size, with a correct checksum so that only the size is wrong.
std::string pngClaiming(std::string png, uint32_t width, uint32_t height) {
    putBe32(png, 16, width);
    putBe32(png, 20, height);
    putBe32(png, 29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

// A JPEG whose frame header claims another size.
std::string jpegClaiming(std::string jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xC0) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

}  // namespace

TEST(Hostile, TruncatedPictures) {
    for (const Sample& s : samples()) {
        ASSERT_TRUE(decodeEither(s.bytes, s.width, s.height)) << s.name;
        // A JPEG that lost only its end marker (two bytes) still has every pixel, and decodes.
        const bool isJpeg = s.bytes.compare(0, 2, "\xFF\xD8") == 0;
        const size_t whole = isJpeg ? s.bytes.size() - 2 : s.bytes.size();
        int decoded = 0;
        for (size_t len = 0; len < whole; ++len)
            decoded += decodeEither(s.bytes.substr(0, len), s.width, s.height);
        EXPECT_EQ(decoded, 0) << s.name;
    }
}

TEST(Hostile, JpegFlawsThatLoseNoDataStillDecode) {
    const fixtures::Bgra photo = fixtures::photo(64, 48, 3);
    const std::string clean = fixtures::jpeg(photo);
    TGraphBufGR expected;
    expected.LoadFromBuf24(clean.data(), static_cast<int32_t>(clean.size()));
    const size_t sos = clean.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    const std::string cases[] = {
        clean.substr(0, clean.size() - 2),                      // no end marker
        clean.substr(0, sos) + "\x00\x00" + clean.substr(sos),  // two stray bytes before the scan
    };
    for (const std::string& bytes : cases) {
        TGraphBufGR picture;
        picture.LoadFromBuf24(bytes.data(), static_cast<int32_t>(bytes.size()));
        ASSERT_EQ(picture.Width, 64);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(picture.Data), picture.LineLen * 48),
                  std::string(reinterpret_cast<char*>(expected.Data), expected.LineLen * 48));
    }
    // Cut inside the scan, the end marker comes too early: still refused.
    const std::string cut = clean.substr(0, clean.size() - 40);
    TGraphBufGR picture;
    EXPECT_THROW(picture.LoadFromBuf24(cut.data(), static_cast<int32_t>(cut.size())), ErrorQX);
}

// A picture decodes the same whatever was decoded before it: a JPEG lacking its quantisation
// tables is refused on its own, and still refused after a whole JPEG left its tables behind.
TEST(Hostile, JpegTablesOfTheLastPictureNeverServeTheNext) {
    const std::string whole = fixtures::jpeg(fixtures::photo(48, 40, 9), 85);
    std::string noTables = whole;
    for (size_t at; (at = noTables.find("\xFF\xDB")) != std::string::npos;) {
        const size_t length =
            (static_cast<uint8_t>(noTables[at + 2]) << 8) | static_cast<uint8_t>(noTables[at + 3]);
        noTables.erase(at, 2 + length);
    }
    ASSERT_LT(noTables.size(), whole.size());
    for (const int bytesPerPixel : {3, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        auto load = [&](const std::string& bytes) {
            int32_t w = 0, h = 0;
            ZPGF_Handle handle = ZPGF_ReadStart_Buf(bytes.data(), static_cast<int32_t>(bytes.size()), &w, &h);
            if (!handle) return false;
            std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
            return ZPGF_Read(handle, px.data(), w * bytesPerPixel, 0xFF0000, 0xFF00, 0xFF,
                             bytesPerPixel == 4 ? 0xFF000000 : 0, bytesPerPixel) != 0;
        };
        EXPECT_FALSE(load(noTables));
        EXPECT_TRUE(load(whole));
        EXPECT_FALSE(load(noTables));
    }
}

TEST(Hostile, BitFlippedPictures) {
    for (const Sample& s : samples()) {
        for (size_t i = 0; i < s.bytes.size(); ++i) {
            std::string bad = s.bytes;
            bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
            decodeEither(bad, s.width, s.height);
            bad[i] = static_cast<char>(0xFF);
            decodeEither(bad, s.width, s.height);
        }
    }
}

TEST(Hostile, FilesCutShortRaiseTheFileMessage) {
    TempDir dir;
    for (const Sample& s : samples()) {
        const std::string file = dir.write("cut", s.bytes.substr(0, s.bytes.size() * 2 / 3));
        TGraphBufGR g;
        EXPECT_ERROR_QX(g.LoadFromFile32(file), "2 Error load file:" + file);
        EXPECT_EQ(g.Data, nullptr);
    }
}

// Sizes beyond the limit are refused from the header, before pixel memory is allocated.
TEST(Hostile, HugePicturesAreRefused) {
    const std::string png = fixtures::png(fixtures::item(), PNG_COLOR_TYPE_RGB_ALPHA, 8);
    const std::string jpeg = fixtures::jpeg(fixtures::photo(48, 40, 1));
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"png 40000 wide", pngClaiming(png, 40000, 10), "1 Error load"},
        {"png 30000 x 30000", pngClaiming(png, 30000, 30000), "1 Error load"},
        {"png 2^31 high", pngClaiming(png, 10, 0x80000000u), "1 Error load"},
        {"png 0 wide", pngClaiming(png, 0, 10), "1 Error load"},
        {"jpeg 60000 x 60000", jpegClaiming(jpeg, 60000, 60000), "1 Error load"},
        {"jpeg 20000 x 20000", jpegClaiming(jpeg, 20000, 20000), "1 Error load"},
        {"png 3000 x 3000 without the data", pngClaiming(png, 3000, 3000), "2 Error load"},
        {"jpeg 3000 x 3000 without the data", jpegClaiming(jpeg, 3000, 3000), "2 Error load"},
    };
    for (const Case& c : cases) {
        TGraphBufGR g;
        EXPECT_ERROR_QX(g.LoadFromBuf24(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.message);
        EXPECT_EQ(g.Data, nullptr) << c.name;
    }
    EXPECT_EQ(be32(pngClaiming(png, 7, 9), 16), 7u);
}

// Damaged game images: either a picture inside the limits or no change at all.
TEST(Hostile, DamagedGameImages) {
    TGraphBufGR src;
    const auto item = fixtures::item();
    src.Init32(32, 32);
    std::memcpy(src.Data, item.px.data(), item.px.size());
    TBufQX good;
    src.SaveToGI(good);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int pictures = 0;
    for (int round = 0; round < 4000; ++round) {
        TBufQX bad;
        bad.BufAdd(good.Data, good.Len);
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const uint32_t r = next();
            const int32_t at = static_cast<int32_t>(r % static_cast<uint32_t>(bad.Len));
            switch ((r >> 24) % 4) {
            case 0:
                bad.Data[at] ^= static_cast<uint8_t>(1 << (r >> 8) % 8);
                break;
            case 1:
                bad.Data[at] = static_cast<uint8_t>(r >> 16);
                break;
            case 2:
                bad.LenSet(std::max(1, at));
                break;
            default:  // a record or header field set to a small or extreme value
                if (bad.Len >= 4)
                    bad.DwordSet(std::min<int32_t>(bad.Len - 4, (at % 40) * 4), (r & 256) ? r >> 20 : r);
                break;
            }
        }
        TGraphBufGR g;
        g.Init24(2, 2);
        uint8_t* before = g.Data;
        g.LoadFromGI(bad);
        if (g.Data == before) {
            EXPECT_TRUE(g.Is24());
        } else {
            EXPECT_TRUE(g.Is32());
            EXPECT_LE(int64_t{g.Width} * g.Height, ZPGF_MaxPixels);
            ++pictures;
        }
    }
    // Damage to pixel values alone still gives pictures, so the drawing code ran on damaged data.
    EXPECT_GT(pictures, 100);
}
