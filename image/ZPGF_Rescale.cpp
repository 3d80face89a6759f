// Separable resampling with a Catmull-Rom (bicubic, a = -0.5) kernel. When shrinking, the kernel
// is stretched by the reduction factor, so every source pixel contributes; weights are 14-bit
// fixed point, computed once per output column and per output row.
//
// The pass along the axis that shrinks runs first, so the second pass works on fewer pixels. The
// vertical pass walks whole rows byte by byte and vectorises; the horizontal pass is specialised
// per pixel size.
#include "image/QX_ZPGF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int WeightBits = 14;
constexpr int32_t WeightOne = 1 << WeightBits;

double catmullRom(double x) {
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

// For each output position: the first source index and the weights of the source pixels from
// there on (count of them), stored with a fixed stride.
struct Kernel {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    std::vector<int32_t> weights;
    int32_t stride = 0;
};

Kernel makeKernel(int32_t srcSize, int32_t dstSize) {
    Kernel k;
    const double scale = static_cast<double>(srcSize) / dstSize;
    const double filterScale = std::max(scale, 1.0);
    const double support = 2.0 * filterScale;
    k.stride = static_cast<int32_t>(std::ceil(support)) * 2 + 1;
    k.first.resize(static_cast<size_t>(dstSize));
    k.count.resize(static_cast<size_t>(dstSize));
    k.weights.assign(static_cast<size_t>(dstSize) * static_cast<size_t>(k.stride), 0);
    std::vector<double> w(static_cast<size_t>(k.stride));
    for (int32_t i = 0; i < dstSize; ++i) {
        const double center = (i + 0.5) * scale;
        const int32_t lo = std::max(0, static_cast<int32_t>(center - support + 0.5));
        const int32_t hi = std::min(srcSize, static_cast<int32_t>(center + support + 0.5));
        const int32_t n = std::min(hi - lo, k.stride);
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            w[static_cast<size_t>(j)] = catmullRom((lo + j + 0.5 - center) / filterScale);
            sum += w[static_cast<size_t>(j)];
        }
        if (sum == 0.0) sum = 1.0;
        int32_t* out = k.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(k.stride);
        int32_t total = 0, largest = 0;
        for (int32_t j = 0; j < n; ++j) {
            out[j] = static_cast<int32_t>(std::lround(w[static_cast<size_t>(j)] / sum * WeightOne));
            total += out[j];
            if (std::abs(out[j]) > std::abs(out[largest])) largest = j;
        }
        out[largest] += WeightOne - total; // the weights add up to exactly one
        k.first[static_cast<size_t>(i)] = lo;
        k.count[static_cast<size_t>(i)] = n;
    }
    return k;
}

inline uint8_t clampByte(int32_t acc) {
    const int32_t v = (acc + (WeightOne >> 1)) >> WeightBits;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Resamples the height of a picture: rowBytes bytes of each row, srcRows rows into dstRows rows.
void resampleVertical(uint8_t* dst, int32_t dstLineLen, int32_t dstRows, const uint8_t* src,
                      int32_t srcLineLen, int32_t srcRows, int32_t rowBytes) {
    const Kernel k = makeKernel(srcRows, dstRows);
    std::vector<int32_t> acc(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < dstRows; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const int32_t* w = k.weights.data() + static_cast<size_t>(y) * static_cast<size_t>(k.stride);
        const int32_t first = k.first[static_cast<size_t>(y)];
        for (int32_t j = 0; j < k.count[static_cast<size_t>(y)]; ++j) {
            const uint8_t* s = src + static_cast<size_t>(first + j) * static_cast<size_t>(srcLineLen);
            const int32_t wj = w[j];
            int32_t* a = acc.data();
            for (int32_t b = 0; b < rowBytes; ++b)
                a[b] += wj * s[b];
        }
        uint8_t* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstLineLen);
        for (int32_t b = 0; b < rowBytes; ++b)
            d[b] = clampByte(acc[static_cast<size_t>(b)]);
    }
}

template <int Bpp>
void resampleHorizontalT(uint8_t* dst, int32_t dstLineLen, int32_t dstWidth, const uint8_t* src,
                         int32_t srcLineLen, int32_t srcWidth, int32_t rows) {
    const Kernel k = makeKernel(srcWidth, dstWidth);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcLineLen);
        uint8_t* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstLineLen);
        for (int32_t x = 0; x < dstWidth; ++x, d += Bpp) {
            const int32_t* w = k.weights.data() + static_cast<size_t>(x) * static_cast<size_t>(k.stride);
            const uint8_t* p = s + static_cast<size_t>(k.first[static_cast<size_t>(x)]) * Bpp;
            const int32_t n = k.count[static_cast<size_t>(x)];
            int32_t acc[Bpp] = {};
            for (int32_t j = 0; j < n; ++j, p += Bpp)
                for (int c = 0; c < Bpp; ++c)
                    acc[c] += w[j] * p[c];
            for (int c = 0; c < Bpp; ++c)
                d[c] = clampByte(acc[c]);
        }
    }
}

void resampleHorizontal(uint8_t* dst, int32_t dstLineLen, int32_t dstWidth, const uint8_t* src,
                        int32_t srcLineLen, int32_t srcWidth, int32_t rows, int32_t bpp) {
    switch (bpp) {
    case 1:
        resampleHorizontalT<1>(dst, dstLineLen, dstWidth, src, srcLineLen, srcWidth, rows);
        break;
    case 2:
        resampleHorizontalT<2>(dst, dstLineLen, dstWidth, src, srcLineLen, srcWidth, rows);
        break;
    case 3:
        resampleHorizontalT<3>(dst, dstLineLen, dstWidth, src, srcLineLen, srcWidth, rows);
        break;
    default:
        resampleHorizontalT<4>(dst, dstLineLen, dstWidth, src, srcLineLen, srcWidth, rows);
        break;
    }
}

void copyRows(uint8_t* dst, int32_t dstLineLen, const uint8_t* src, int32_t srcLineLen, int32_t rows,
              int32_t rowBytes) {
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * static_cast<size_t>(dstLineLen),
                    src + static_cast<size_t>(y) * static_cast<size_t>(srcLineLen),
                    static_cast<size_t>(rowBytes));
}

// Both passes; src and dst in the same layout.
void resample(uint8_t* dst, int32_t dw, int32_t dh, int32_t dstLineLen, const uint8_t* src, int32_t sw,
              int32_t sh, int32_t srcLineLen, int32_t bpp) {
    if (sw == dw) {
        if (sh == dh)
            copyRows(dst, dstLineLen, src, srcLineLen, sh, sw * bpp);
        else
            resampleVertical(dst, dstLineLen, dh, src, srcLineLen, sh, sw * bpp);
        return;
    }
    if (sh == dh) {
        resampleHorizontal(dst, dstLineLen, dw, src, srcLineLen, sw, sh, bpp);
        return;
    }
    if (dh <= sh) {
        const int32_t tmpLineLen = sw * bpp;
        std::vector<uint8_t> tmp(static_cast<size_t>(tmpLineLen) * static_cast<size_t>(dh));
        resampleVertical(tmp.data(), tmpLineLen, dh, src, srcLineLen, sh, tmpLineLen);
        resampleHorizontal(dst, dstLineLen, dw, tmp.data(), tmpLineLen, sw, dh, bpp);
    } else {
        const int32_t tmpLineLen = dw * bpp;
        std::vector<uint8_t> tmp(static_cast<size_t>(tmpLineLen) * static_cast<size_t>(sh));
        resampleHorizontal(tmp.data(), tmpLineLen, dw, src, srcLineLen, sw, sh, bpp);
        resampleVertical(dst, dstLineLen, dh, tmp.data(), tmpLineLen, sh, tmpLineLen);
    }
}

bool anyTranslucent(const uint8_t* src, int32_t w, int32_t h, int32_t lineLen) {
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = src + static_cast<size_t>(y) * static_cast<size_t>(lineLen);
        for (int32_t x = 0; x < w; ++x)
            if (p[4 * x + 3] != 255) return true;
    }
    return false;
}

} // namespace

int32_t ZPGF_Rescale(void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstLineLen, const void* src,
                     int32_t srcWidth, int32_t srcHeight, int32_t srcLineLen, int32_t bytesPerPixel,
                     int32_t mode) {
    (void)mode;
    const int32_t bpp = bytesPerPixel;
    if (!dst || !src || bpp < 1 || bpp > 4 || dstWidth < 1 || dstHeight < 1 || srcWidth < 1 ||
        srcHeight < 1 || dstLineLen < int64_t{dstWidth} * bpp || srcLineLen < int64_t{srcWidth} * bpp)
        return 0;
    auto* out = static_cast<uint8_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    try {
        if (bpp != 4 || !anyTranslucent(in, srcWidth, srcHeight, srcLineLen)) {
            resample(out, dstWidth, dstHeight, dstLineLen, in, srcWidth, srcHeight, srcLineLen, bpp);
            return 1;
        }
        // Colour weighted by alpha: resample premultiplied pixels, then divide by the new alpha.
        const int32_t pmLineLen = srcWidth * 4;
        std::vector<uint8_t> pm(static_cast<size_t>(pmLineLen) * static_cast<size_t>(srcHeight));
        for (int32_t y = 0; y < srcHeight; ++y) {
            const uint8_t* s = in + static_cast<size_t>(y) * static_cast<size_t>(srcLineLen);
            uint8_t* d = pm.data() + static_cast<size_t>(y) * static_cast<size_t>(pmLineLen);
            for (int32_t x = 0; x < srcWidth; ++x, s += 4, d += 4) {
                const uint32_t a = s[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>((s[c] * a + 127) / 255);
                d[3] = static_cast<uint8_t>(a);
            }
        }
        resample(out, dstWidth, dstHeight, dstLineLen, pm.data(), srcWidth, srcHeight, pmLineLen, 4);
        for (int32_t y = 0; y < dstHeight; ++y) {
            uint8_t* d = out + static_cast<size_t>(y) * static_cast<size_t>(dstLineLen);
            for (int32_t x = 0; x < dstWidth; ++x, d += 4) {
                const uint32_t a = d[3];
                for (int c = 0; c < 3; ++c)
                    d[c] =
                        a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (d[c] * 255 + a / 2) / a));
            }
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
