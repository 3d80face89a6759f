// Picture reading (JPEG, PNG) as the program reads pictures: from memory as 24-bit with a thumbnail
// (game pictures, illustrations), and from a file as 32-bit (the reward item's PNG), which for a
// 32 x 32 picture goes on to build the item's game images. Both decodings of one file must agree
// in size and colour, and game images built from it must read back at their sizes.
#include "FuzzSupport.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "image/GraphBuf.h"
#include "image/QX_ZPGF.h"
#include "quest/ItemImage.h"

namespace {

// The size of the thumbnails in the picture strips (a 343 x 394 picture scaled to the strip).
constexpr int32_t kThumbWidth = 87, kThumbHeight = 100;

#ifdef TOLVARIN_LIBFUZZER
// While fuzzing, pictures above this many pixels are only read up to their header. The readers
// take up to 64 Mi pixels, but decoding tens of millions twice and scaling them takes seconds under
// the sanitizers and reaches no code a smaller picture does not, and mutated size bytes make such
// inputs common. The replay of kept samples decodes every picture in full.
constexpr int64_t kMaxDecodedPixels = int64_t{1} << 20;
#endif

void checkItemImage(const TBufQX& gameImage, int32_t side) {
    TGraphBufGR back;
    LoadItemImage(gameImage, back);
    FUZZ_CHECK(back.Width == side && back.Height == side, "an item game image does not read back at its size");
}

// True when every pixel of the 24-bit reading has the colour of the 32-bit one; else x, y is the
// first that differs. A picture may have tens of millions of pixels, so the rows are walked raw.
FUZZ_NO_COVERAGE bool sameColours(const TGraphBufGR& rgb, const TGraphBufGR& rgba, int32_t& x, int32_t& y) {
    for (y = 0; y < rgb.Height; ++y) {
        const uint8_t* a = rgb.PixelPtr(0, y);
        const uint8_t* b = rgba.PixelPtr(0, y);
        for (x = 0; x < rgb.Width; ++x, a += 3, b += 4)
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    static fuzz::MemFile file("picture");
    const std::string& path = file.Set(data, size);

#ifdef TOLVARIN_LIBFUZZER
    int32_t width = 0, height = 0;
    if (ZPGF_Handle header = ZPGF_ReadStart_Buf(data, static_cast<int32_t>(size), &width, &height)) {
        ZPGF_ReadFree(header);
        if (int64_t{width} * height > kMaxDecodedPixels) return 0;
    }
#endif

    TGraphBufGR rgb;
    try {
        rgb.LoadFromBuf24(data, static_cast<int32_t>(size));
    } catch (const ErrorQX&) {
        FUZZ_CHECK(rgb.Width == 0 && rgb.Data == nullptr, "a failed read leaves a picture");
    }
    TGraphBufGR rgba;
    try {
        rgba.LoadFromFile32(path);
    } catch (const ErrorQX&) {
        FUZZ_CHECK(rgba.Width == 0 && rgba.Data == nullptr, "a failed read leaves a picture");
    }
    FUZZ_CHECK((rgb.Width > 0) == (rgba.Width > 0), "the picture reads from memory or from a file, not both");
    if (rgb.Width == 0) return 0;

    FUZZ_CHECK(rgb.Is24() && rgba.Is32(), "wrong pixel sizes");
    FUZZ_CHECK(rgb.Width == rgba.Width && rgb.Height == rgba.Height, "24-bit and 32-bit readings differ in size");
    int32_t x = 0, y = 0;
    FUZZ_CHECK(sameColours(rgb, rgba, x, y),
               "24-bit and 32-bit readings differ in colour at " + std::to_string(x) + "," + std::to_string(y));

    try {
        rgb.Rescale(kThumbWidth, kThumbHeight, 5);
    } catch (const ErrorQX& e) {
        fuzz::Fail(__FILE__, __LINE__, std::string("no thumbnail: ") + e.what());
    }
    FUZZ_CHECK(rgb.Width == kThumbWidth && rgb.Height == kThumbHeight, "the thumbnail has the wrong size");

    if (rgba.Width == 32 && rgba.Height == 32) {
        TBufQX image2, image1;
        const ItemImageResult r = MakeItemImages(path, image2, image1);
        FUZZ_CHECK(r == (rgba.HasAlpha() ? ItemImageResult::Ok : ItemImageResult::NoAlpha),
                   "a readable 32 x 32 picture was refused for the wrong reason");
        if (r == ItemImageResult::Ok) {
            checkItemImage(image2, 32);
            checkItemImage(image1, 25);
        }
    }
    return 0;
}
