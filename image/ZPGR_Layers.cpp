// The three layer kinds of the game image container and the 5658 work picture.
//
// Layer data: a 12-byte header (total size, kind, bytes per stored pixel, width, height), then per
// row a run count and runs of (pixels skipped, pixels stored, the stored pixels). The full layout is
// in docs/game-image-layers.md.
#include "image/QX_ZPGF.h"

#include <cstring>

namespace {

// Header layout as build writes it: total size (4 bytes), kind (1), bytes per stored pixel (1), a
// zero word (2), width (2), height (2). All values are little-endian.
constexpr int32_t HeaderSize = 12;
// Width, height, skip and run lengths are all stored in 16-bit fields.
constexpr int32_t MaxLayerSide = 65535;

enum Kind : uint8_t { KindTrans = 1, KindTransAlpha = 2, KindAlpha = 3 };

inline uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
    wr16(p, v);
    wr16(p + 2, v >> 16);
}

// 8-bit channels to the 16-bit colour word, each channel rounded to the nearest step.
inline uint16_t to565(const uint8_t* bgra) {
    // Scales each channel with rounding. A blue of 200 gives (200*31+127)/255 = 24, and a green of
    // 200 gives (200*63+127)/255 = 49.
    const uint32_t b = (bgra[0] * 31u + 127) / 255, g = (bgra[1] * 63u + 127) / 255,
                   r = (bgra[2] * 31u + 127) / 255;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

struct Trans {
    static constexpr Kind kind = KindTrans;
    static constexpr int32_t entry = 2;
    // A pixel is held by Trans when alpha is 255, by TransAlpha when alpha is partial and the
    // 16-bit colour is nonzero, and by Alpha when alpha is partial and the colour is zero. Each
    // pixel is held by at most one kind, and alpha 0 by none.
    static bool holds(const uint8_t* p) { return p[3] == 255; }
    static void store(uint8_t* out, const uint8_t* p) { wr16(out, to565(p)); }
    // Writes one 3-byte 5658 pixel: the 16-bit colour word, then alpha. Trans always draws alpha
    // 255.
    static void draw(uint8_t* dst, const uint8_t* e) {
        dst[0] = e[0];
        dst[1] = e[1];
        dst[2] = 255;
    }
};

struct TransAlpha {
    static constexpr Kind kind = KindTransAlpha;
    static constexpr int32_t entry = 3;
    static bool holds(const uint8_t* p) { return p[3] != 0 && p[3] != 255 && to565(p) != 0; }
    static void store(uint8_t* out, const uint8_t* p) {
        wr16(out, to565(p));
        out[2] = p[3];
    }
    static void draw(uint8_t* dst, const uint8_t* e) { std::memcpy(dst, e, 3); }
};

struct Alpha {
    static constexpr Kind kind = KindAlpha;
    static constexpr int32_t entry = 1;
    static bool holds(const uint8_t* p) { return p[3] != 0 && p[3] != 255 && to565(p) == 0; }
    static void store(uint8_t* out, const uint8_t* p) { out[0] = p[3]; }
    static void draw(uint8_t* dst, const uint8_t* e) {
        dst[0] = 0;
        dst[1] = 0;
        // Alpha entries carry only alpha, so the colour word is drawn as zero.
        dst[2] = e[0];
    }
};

// Measures the layer (out null) or writes it; the size in bytes, 0 when it cannot be encoded.
template <class L>
int32_t build(const void* pixels, int32_t lineLen, int32_t width, int32_t height, void* out) {
    if (!pixels || width < 1 || height < 1 || width > MaxLayerSide || height > MaxLayerSide ||
        lineLen < int64_t{width} * 4)
        return 0;
    const auto* src = static_cast<const uint8_t*>(pixels);
    auto* o = static_cast<uint8_t*>(out);
    // pos advances the same way whether or not out is null. The measuring call therefore returns
    // the exact size the writing call fills.
    int64_t pos = HeaderSize;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = src + static_cast<int64_t>(y) * lineLen;
        const int64_t countPos = pos;
        // Reserves the row's run count, which is only known after the row is scanned.
        pos += 2;
        uint32_t runs = 0;
        int32_t x = 0;
        while (x < width) {
            const int32_t skipStart = x;
            while (x < width && !L::holds(row + 4 * x))
                ++x;
            // Pixels not held after the last run are not recorded. A row of held pattern
            // no,yes,yes,no gives one run: skip 1, count 2.
            if (x == width) break;
            const int32_t runStart = x;
            while (x < width && L::holds(row + 4 * x))
                ++x;
            if (o) {
                wr16(o + pos, static_cast<uint32_t>(runStart - skipStart));
                wr16(o + pos + 2, static_cast<uint32_t>(x - runStart));
                for (int32_t i = runStart; i < x; ++i)
                    L::store(o + pos + 4 + (i - runStart) * L::entry, row + 4 * i);
            }
            // Each run costs 4 bytes plus count*entry. Three Trans pixels take 4+3*2 = 10 bytes.
            pos += 4 + int64_t{x - runStart} * L::entry;
            ++runs;
        }
        if (o) wr16(o + countPos, runs);
        // Checked after each row so the cast below and the 32-bit total field cannot overflow.
        if (pos > INT32_MAX) return 0;
    }
    if (o) {
        wr32(o, static_cast<uint32_t>(pos));
        o[4] = L::kind;
        o[5] = static_cast<uint8_t>(L::entry);
        wr16(o + 6, 0);
        wr16(o + 8, static_cast<uint32_t>(width));
        wr16(o + 10, static_cast<uint32_t>(height));
    }
    return static_cast<int32_t>(pos);
}

// Walks the layer as draw will. It returns 1 only if every header field matches, every read stays
// inside total, and the walk ends exactly at total.
template <class L> int32_t check(const void* data, int64_t size, int32_t width, int32_t height) {
    if (!data || size < HeaderSize || width < 0 || height < 0 || width > MaxLayerSide ||
        height > MaxLayerSide)
        return 0;
    const auto* d = static_cast<const uint8_t*>(data);
    const int64_t total = rd32(d);
    // total may be less than size, but never more, so the walk stays within the given buffer.
    if (total < HeaderSize || total > size || d[4] != L::kind || d[5] != L::entry || rd16(d + 6) != 0 ||
        rd16(d + 8) != width || rd16(d + 10) != height)
        return 0;
    int64_t pos = HeaderSize;
    for (int32_t y = 0; y < height; ++y) {
        if (total - pos < 2) return 0;
        const uint32_t runs = rd16(d + pos);
        pos += 2;
        int64_t x = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            if (total - pos < 4) return 0;
            const int64_t skip = rd16(d + pos), count = rd16(d + pos + 2);
            pos += 4;
            x += skip + count;
            // x sums skips and counts, so no run may reach past width. The stored bytes
            // count*entry must also fit before total.
            if (x > width || total - pos < count * L::entry) return 0;
            pos += count * L::entry;
        }
    }
    return pos == total ? 1 : 0;
}

// Reads with no bounds checks. data must be a layer that check accepted, and dst must have height
// rows of 3-byte pixels covering every run. Skipped pixels in dst are left unchanged.
template <class L> int32_t draw(void* dst, int32_t lineLen, const void* data) {
    if (!dst || !data) return 0;
    const auto* d = static_cast<const uint8_t*>(data);
    const int32_t height = rd16(d + 10);
    int64_t pos = HeaderSize;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(dst) + static_cast<int64_t>(y) * lineLen;
        const uint32_t runs = rd16(d + pos);
        pos += 2;
        int32_t x = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            x += rd16(d + pos);
            const int32_t count = rd16(d + pos + 2);
            pos += 4;
            for (int32_t i = 0; i < count; ++i, ++x, pos += L::entry)
                L::draw(row + 3 * x, d + pos);
        }
    }
    return 1;
}

}  // namespace

int32_t ZPGR_TransBuf_BuildFromRGBA_16(const void* pixels, int32_t lineLen, int32_t width, int32_t height,
                                       void* out) {
    return build<Trans>(pixels, lineLen, width, height, out);
}
int32_t ZPGR_TransAlphaBuf_BuildFromRGBA_16(const void* pixels, int32_t lineLen, int32_t width,
                                            int32_t height, void* out) {
    return build<TransAlpha>(pixels, lineLen, width, height, out);
}
int32_t ZPGR_AlphaBuf_BuildFromRGBA(const void* pixels, int32_t lineLen, int32_t width, int32_t height,
                                    void* out) {
    return build<Alpha>(pixels, lineLen, width, height, out);
}

int32_t ZPGR_TransBuf_Check(const void* data, int64_t size, int32_t width, int32_t height) {
    return check<Trans>(data, size, width, height);
}
int32_t ZPGR_TransAlphaBuf_Check(const void* data, int64_t size, int32_t width, int32_t height) {
    return check<TransAlpha>(data, size, width, height);
}
int32_t ZPGR_AlphaBuf_Check(const void* data, int64_t size, int32_t width, int32_t height) {
    return check<Alpha>(data, size, width, height);
}

int32_t ZPGR_TransBuf_Draw_5658(void* dst, int32_t lineLen, const void* data) {
    return draw<Trans>(dst, lineLen, data);
}
int32_t ZPGR_TransAlphaBuf_Draw_5658(void* dst, int32_t lineLen, const void* data) {
    return draw<TransAlpha>(dst, lineLen, data);
}
int32_t ZPGR_AlphaBuf_Draw_5658(void* dst, int32_t lineLen, const void* data) {
    return draw<Alpha>(dst, lineLen, data);
}

int32_t ZPGF_Convert5658toBGRA(const void* src, int32_t srcLineLen, void* dst, int32_t dstLineLen,
                               int32_t width, int32_t height) {
    // A width or height of 0 passes and returns 1 without writing.
    if (!src || !dst || width < 0 || height < 0 || srcLineLen < int64_t{width} * 3 ||
        dstLineLen < int64_t{width} * 4)
        return 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(src) + static_cast<int64_t>(y) * srcLineLen;
        uint8_t* d = static_cast<uint8_t*>(dst) + static_cast<int64_t>(y) * dstLineLen;
        for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
            const uint32_t c = rd16(s);
            const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
            // Replicates the top bits into the low ones, so 31 maps to 255, 63 maps to 255, and a
            // red of 16 gives 128|4 = 132.
            d[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
            d[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            d[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
            // The third byte of a 5658 pixel is used directly as the 8-bit alpha.
            d[3] = s[2];
        }
    }
    return 1;
}
