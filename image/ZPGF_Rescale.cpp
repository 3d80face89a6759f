// Separable resampling. Along an axis that shrinks, each output pixel is the exact area average
// of the source pixels its footprint covers; along an axis that grows, a Catmull-Rom (bicubic,
// a = -0.5) kernel interpolates. Weights are 14-bit fixed point adding up to exactly one, computed
// once per output column and per output row.
//
// The pass along the axis that shrinks runs first, so the second pass works on fewer pixels. The
// vertical pass walks whole rows byte by byte and vectorises; the horizontal pass uses SSE2
// multiply-adds for 3- and 4-byte pixels where the processor has them.
#include "image/QX_ZPGF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HAVE_SSSE3_PATH 1
#endif

// The vertical pass is also built for AVX2, chosen at load time where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define VECTOR_CLONES
#endif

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

// For each output position the first source index and `taps` weights from there on. Every
// position has the same number of taps (zero weights fill the short ones) and its taps lie inside
// the source, so the loops below run a fixed count without bounds tests.
struct Kernel {
    int32_t taps = 0;
    std::vector<int32_t> first;
    std::vector<int16_t> weights;
    // With at most 4 taps, each position's weights as the 3-byte horizontal pass lays the channels
    // out: (w0 w1) three times and two zeros, then (w2 w3) likewise; 16 values a position.
    std::vector<int16_t> pairs;
};

Kernel makeKernel(int32_t srcSize, int32_t dstSize) {
    Kernel k;
    const double scale = static_cast<double>(srcSize) / dstSize;
    const bool shrink = scale > 1.0;
    k.taps = std::min(srcSize, shrink ? static_cast<int32_t>(std::ceil(scale)) + 1 : 5);
    k.first.resize(static_cast<size_t>(dstSize));
    k.weights.assign(static_cast<size_t>(dstSize) * static_cast<size_t>(k.taps), 0);
    std::vector<double> w(static_cast<size_t>(k.taps) + 1);
    for (int32_t i = 0; i < dstSize; ++i) {
        int32_t lo, hi;
        if (shrink) {
            // The footprint [from, to) in source pixels; each pixel weighs by how much of it lies inside.
            const double from = i * scale, to = std::min<double>(srcSize, (i + 1) * scale);
            lo = static_cast<int32_t>(from);
            hi = std::min({srcSize, static_cast<int32_t>(std::ceil(to)), lo + k.taps});
            for (int32_t j = lo; j < hi; ++j)
                w[static_cast<size_t>(j - lo)] = std::min<double>(to, j + 1) - std::max<double>(from, j);
        } else {
            const double center = (i + 0.5) * scale;
            lo = std::max(0, static_cast<int32_t>(std::floor(center - 1.5)));
            hi = std::min({srcSize, static_cast<int32_t>(std::floor(center + 2.5)), lo + k.taps});
            for (int32_t j = lo; j < hi; ++j)
                w[static_cast<size_t>(j - lo)] = catmullRom(j + 0.5 - center);
        }
        const int32_t n = hi - lo;
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j)
            sum += w[static_cast<size_t>(j)];
        if (sum == 0.0) sum = 1.0;
        const int32_t first = std::min(lo, srcSize - k.taps);
        int16_t* out = k.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(k.taps) + (lo - first);
        int32_t total = 0, largest = 0;
        for (int32_t j = 0; j < n; ++j) {
            out[j] = static_cast<int16_t>(std::lround(w[static_cast<size_t>(j)] / sum * WeightOne));
            total += out[j];
            if (std::abs(out[j]) > std::abs(out[largest])) largest = j;
        }
        out[largest] = static_cast<int16_t>(out[largest] + WeightOne - total);  // the weights add up to one
        k.first[static_cast<size_t>(i)] = first;
    }
    if (k.taps <= 4) {
        k.pairs.assign(static_cast<size_t>(dstSize) * 16, 0);
        for (int32_t i = 0; i < dstSize; ++i) {
            const int16_t* w = k.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(k.taps);
            int16_t* p = k.pairs.data() + static_cast<size_t>(i) * 16;
            for (int32_t j = 0; j < k.taps; ++j)
                for (int c = 0; c < 3; ++c)
                    p[(j / 2) * 8 + c * 2 + j % 2] = w[j];
        }
    }
    return k;
}

// The kernels of the last few sizes, made once: a strip of thumbnails asks for the same ones again
// and again.
std::shared_ptr<const Kernel> kernelFor(int32_t srcSize, int32_t dstSize) {
    struct Entry {
        int32_t src = 0, dst = 0;
        std::shared_ptr<const Kernel> kernel;
    };
    thread_local Entry recent[4];
    thread_local size_t next = 0;
    for (const Entry& e : recent)
        if (e.kernel && e.src == srcSize && e.dst == dstSize) return e.kernel;
    Entry& e = recent[next++ % std::size(recent)];
    e = {srcSize, dstSize, std::make_shared<const Kernel>(makeKernel(srcSize, dstSize))};
    return e.kernel;
}

inline uint8_t clampByte(int32_t acc) {
    const int32_t v = (acc + (WeightOne >> 1)) >> WeightBits;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One output row from Taps source rows (Taps 0: k.taps of them, counted at run time). 16-bit
// factors with 32-bit sums: the widening multiply the vector units have.
template <int Taps>
[[gnu::always_inline]] inline void verticalRowT(uint8_t* __restrict dst, const uint8_t* const* rows,
                                                const int16_t* w, int32_t taps, int32_t n,
                                                int32_t* __restrict acc) {
    if constexpr (Taps > 0) {
        const uint8_t* __restrict r[Taps];
        for (int j = 0; j < Taps; ++j)
            r[j] = rows[j];
        for (int32_t b = 0; b < n; ++b) {
            int32_t sum = 0;
            for (int j = 0; j < Taps; ++j)
                sum += int32_t{w[j]} * int16_t{r[j][b]};
            dst[b] = clampByte(sum);
        }
    } else {
        std::fill(acc, acc + n, 0);
        for (int32_t j = 0; j < taps; ++j) {
            const uint8_t* __restrict r = rows[j];
            const int32_t wj = w[j];
            for (int32_t b = 0; b < n; ++b)
                acc[b] += wj * int16_t{r[b]};
        }
        for (int32_t b = 0; b < n; ++b)
            dst[b] = clampByte(acc[b]);
    }
}

#if defined(HAVE_SSSE3_PATH)
// One output row from up to 6 source rows through multiply-adds: the bytes of two rows interleaved
// as 16-bit pairs meet a pair of weights, so one instruction sums two taps. The same sums as
// verticalRowT, so the same bytes. Taps is the kernel's count; a lone last row pairs with zeros.
#define VERTICAL_MADD_BODY(VEC, LOAD, STORE, SET1, ZERO, UNLO, UNHI, MADD, ADD, SRAI, PACKS, PACKUS)         \
    constexpr int32_t Pairs = (Taps + 1) / 2;                                                                \
    VEC wp[Pairs];                                                                                           \
    for (int32_t j = 0; j < Taps; j += 2)                                                                    \
        wp[j / 2] = SET1(static_cast<int32_t>(static_cast<uint16_t>(w[j])) |                                 \
                         static_cast<int32_t>(static_cast<uint32_t>(j + 1 < Taps ? w[j + 1] : 0) << 16));    \
    int32_t b = 0;                                                                                           \
    for (; b + Width <= n; b += Width) {                                                                     \
        VEC a0 = SET1(WeightOne >> 1), a1 = a0, a2 = a0, a3 = a0;                                            \
        for (int32_t j = 0; j < Taps; j += 2) {                                                              \
            const VEC x = LOAD(rows[j] + b);                                                                 \
            const VEC y = j + 1 < Taps ? LOAD(rows[j + 1] + b) : ZERO;                                       \
            const VEC lo = UNLO(x, y), hi = UNHI(x, y);                                                      \
            a0 = ADD(a0, MADD(UNLO(lo, ZERO), wp[j / 2]));                                                   \
            a1 = ADD(a1, MADD(UNHI(lo, ZERO), wp[j / 2]));                                                   \
            a2 = ADD(a2, MADD(UNLO(hi, ZERO), wp[j / 2]));                                                   \
            a3 = ADD(a3, MADD(UNHI(hi, ZERO), wp[j / 2]));                                                   \
        }                                                                                                    \
        STORE(dst + b, PACKUS(PACKS(SRAI(a0, WeightBits), SRAI(a1, WeightBits)),                             \
                              PACKS(SRAI(a2, WeightBits), SRAI(a3, WeightBits))));                           \
    }                                                                                                        \
    for (; b < n; ++b) {                                                                                     \
        int32_t sum = 0;                                                                                     \
        for (int32_t j = 0; j < Taps; ++j)                                                                   \
            sum += int32_t{w[j]} * rows[j][b];                                                               \
        dst[b] = clampByte(sum);                                                                             \
    }

template <int Taps>
[[gnu::target("avx2")]] void verticalRowMaddAvx2(uint8_t* __restrict dst, const uint8_t* const* rows,
                                                 const int16_t* w, int32_t n) {
    constexpr int32_t Width = 32;
    const __m256i zero = _mm256_setzero_si256();
#define LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define STORE(p, v) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v)
    VERTICAL_MADD_BODY(__m256i, LOAD, STORE, _mm256_set1_epi32, zero, _mm256_unpacklo_epi8,
                       _mm256_unpackhi_epi8, _mm256_madd_epi16, _mm256_add_epi32, _mm256_srai_epi32,
                       _mm256_packs_epi32, _mm256_packus_epi16)
#undef LOAD
#undef STORE
}

template <int Taps>
void verticalRowMaddSse2(uint8_t* __restrict dst, const uint8_t* const* rows, const int16_t* w, int32_t n) {
    constexpr int32_t Width = 16;
    const __m128i zero = _mm_setzero_si128();
#define LOAD(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
#define STORE(p, v) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v)
    VERTICAL_MADD_BODY(__m128i, LOAD, STORE, _mm_set1_epi32, zero, _mm_unpacklo_epi8, _mm_unpackhi_epi8,
                       _mm_madd_epi16, _mm_add_epi32, _mm_srai_epi32, _mm_packs_epi32, _mm_packus_epi16)
#undef LOAD
#undef STORE
}
#undef VERTICAL_MADD_BODY

template <int Taps>
void verticalRowMadd(bool avx2, uint8_t* dst, const uint8_t* const* rows, const int16_t* w, int32_t n) {
    if (avx2)
        verticalRowMaddAvx2<Taps>(dst, rows, w, n);
    else
        verticalRowMaddSse2<Taps>(dst, rows, w, n);
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Output row y of the vertical pass over rowBytes bytes of each source row. acc: rowBytes sums,
// needed when the kernel has more than 6 taps.
VECTOR_CLONES void verticalRow(const Kernel& k, int32_t y, const uint8_t* src, int32_t srcLineLen,
                               int32_t rowBytes, uint8_t* dst, int32_t* acc) {
    const uint8_t* rows[64];
    std::vector<const uint8_t*> many;
    const uint8_t** r = rows;
    if (k.taps > 64) {
        many.resize(static_cast<size_t>(k.taps));
        r = many.data();
    }
    const int32_t first = k.first[static_cast<size_t>(y)];
    for (int32_t j = 0; j < k.taps; ++j)
        r[j] = src + static_cast<size_t>(first + j) * static_cast<size_t>(srcLineLen);
    const int16_t* w = k.weights.data() + static_cast<size_t>(y) * static_cast<size_t>(k.taps);
#if defined(HAVE_SSSE3_PATH)
    if (k.taps >= 1 && k.taps <= 6) {
        const bool avx2 = hasAvx2();
        switch (k.taps) {
        case 1:
            return verticalRowMadd<1>(avx2, dst, r, w, rowBytes);
        case 2:
            return verticalRowMadd<2>(avx2, dst, r, w, rowBytes);
        case 3:
            return verticalRowMadd<3>(avx2, dst, r, w, rowBytes);
        case 4:
            return verticalRowMadd<4>(avx2, dst, r, w, rowBytes);
        case 5:
            return verticalRowMadd<5>(avx2, dst, r, w, rowBytes);
        default:
            return verticalRowMadd<6>(avx2, dst, r, w, rowBytes);
        }
    }
#endif
    switch (k.taps) {
    case 1:
        verticalRowT<1>(dst, r, w, 1, rowBytes, acc);
        break;
    case 2:
        verticalRowT<2>(dst, r, w, 2, rowBytes, acc);
        break;
    case 3:
        verticalRowT<3>(dst, r, w, 3, rowBytes, acc);
        break;
    case 4:
        verticalRowT<4>(dst, r, w, 4, rowBytes, acc);
        break;
    case 5:
        verticalRowT<5>(dst, r, w, 5, rowBytes, acc);
        break;
    case 6:
        verticalRowT<6>(dst, r, w, 6, rowBytes, acc);
        break;
    default:
        verticalRowT<0>(dst, r, w, k.taps, rowBytes, acc);
        break;
    }
}

// One output pixel of the horizontal pass, plainly.
template <int Bpp> inline void horizontalPixel(uint8_t* d, const uint8_t* p, const int16_t* w, int32_t taps) {
    int32_t acc[Bpp] = {};
    for (int32_t j = 0; j < taps; ++j, p += Bpp)
        for (int c = 0; c < Bpp; ++c)
            acc[c] += int32_t{w[j]} * p[c];
    for (int c = 0; c < Bpp; ++c)
        d[c] = clampByte(acc[c]);
}

#if defined(__SSE2__)
inline __m128i load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// One output pixel of 3 or 4 bytes: two taps at a time, their channels interleaved as 16-bit
// lanes and summed by one multiply-add. Reads and writes 4 bytes per pixel, so for 3-byte pixels
// the caller keeps the last tap's pixel and the output pixel off the end of their rows.
template <int Bpp>
inline void horizontalPixelSse2(uint8_t* d, const uint8_t* p, const int16_t* w, int32_t taps) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = _mm_set1_epi32(WeightOne >> 1);
    int32_t j = 0;
    for (; j + 1 < taps; j += 2) {
        const __m128i ab =
            _mm_unpacklo_epi8(_mm_unpacklo_epi8(load4(p + j * Bpp), load4(p + (j + 1) * Bpp)), zero);
        const __m128i ww =
            _mm_set1_epi32(static_cast<uint16_t>(w[j]) | (static_cast<int32_t>(w[j + 1]) << 16));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, ww));
    }
    if (j < taps) {
        const __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load4(p + j * Bpp), zero), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(a, _mm_set1_epi32(static_cast<uint16_t>(w[j]))));
    }
    __m128i v = _mm_srai_epi32(acc, WeightBits);
    v = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
    const int32_t out = _mm_cvtsi128_si32(v);
    std::memcpy(d, &out, 4);
}
#endif

// One row of the horizontal pass: srcWidth pixels of Bpp bytes into dstWidth pixels.
template <int Bpp>
void horizontalRowT(const Kernel& k, const uint8_t* s, int32_t srcWidth, uint8_t* d, int32_t dstWidth) {
    const int32_t taps = k.taps;
    const int16_t* w = k.weights.data();
    for (int32_t x = 0; x < dstWidth; ++x, d += Bpp, w += taps) {
        const uint8_t* p = s + static_cast<size_t>(k.first[static_cast<size_t>(x)]) * Bpp;
#if defined(__SSE2__)
        if constexpr (Bpp == 4) {
            horizontalPixelSse2<4>(d, p, w, taps);
            continue;
        } else if constexpr (Bpp == 3) {
            if (x + 1 < dstWidth && k.first[static_cast<size_t>(x)] + taps < srcWidth) {
                horizontalPixelSse2<3>(d, p, w, taps);
                continue;
            }
        }
#endif
        horizontalPixel<Bpp>(d, p, w, taps);
    }
    (void)srcWidth;
}

#if defined(HAVE_SSSE3_PATH)
// 3-byte pixels through at most 4 taps, for processors with SSSE3: one 16-byte load brings the
// pixels of all taps, a byte shuffle pairs each channel of taps 0 and 1 and of taps 2 and 3, and two
// multiply-adds give the three sums, with the weights laid out for this (Kernel::pairs). Two pixels
// at a time; the last ones, and those whose 16 bytes would pass the end of the row, the plain way.
[[gnu::target("ssse3")]] inline __m128i sums3(const uint8_t* p, const int16_t* w) {
    const __m128i order = _mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    __m128i v;
    std::memcpy(&v, p, sizeof v);
    v = _mm_shuffle_epi8(v, order);
    const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
    const __m128i acc = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w01),
                                      _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w23));
    return _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(WeightOne >> 1)), WeightBits);
}

[[gnu::target("ssse3")]] void horizontalRow3Ssse3(const Kernel& k, const uint8_t* s, int32_t srcWidth,
                                                  uint8_t* d, int32_t dstWidth) {
    // Output pixels before fast end read inside the row and leave room for an 8-byte store.
    int32_t fastEnd = dstWidth - 2;
    while (fastEnd > 0 && int64_t{k.first[static_cast<size_t>(fastEnd - 1)]} * 3 + 16 > int64_t{srcWidth} * 3)
        --fastEnd;
    const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 2 <= fastEnd; x += 2, d += 6) {
        const __m128i a = sums3(s + static_cast<size_t>(k.first[static_cast<size_t>(x)]) * 3,
                                k.pairs.data() + static_cast<size_t>(x) * 16);
        const __m128i b = sums3(s + static_cast<size_t>(k.first[static_cast<size_t>(x) + 1]) * 3,
                                k.pairs.data() + static_cast<size_t>(x) * 16 + 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(bytes, compact));  // 2 bytes spare
    }
    for (; x < dstWidth; ++x, d += 3)
        horizontalPixel<3>(d, s + static_cast<size_t>(k.first[static_cast<size_t>(x)]) * 3,
                           k.weights.data() + static_cast<size_t>(x) * static_cast<size_t>(k.taps), k.taps);
}

// The same four pixels at a time with AVX2: each 128-bit half works on one pixel as above.
[[gnu::target("avx2")]] void horizontalRow3Avx2(const Kernel& k, const uint8_t* s, int32_t srcWidth,
                                                uint8_t* d, int32_t dstWidth) {
    int32_t fastEnd = dstWidth - 2;  // as in horizontalRow3Ssse3
    while (fastEnd > 0 && int64_t{k.first[static_cast<size_t>(fastEnd - 1)]} * 3 + 16 > int64_t{srcWidth} * 3)
        --fastEnd;
    const __m256i order = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1, 0, 3, 1, 4,
                                           2, 5, -1, -1, 6, 9, 7, 10, 8, 11, -1, -1);
    const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi32(WeightOne >> 1);
    const auto pixel = [&](int32_t x) {
        return _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(s + static_cast<size_t>(k.first[static_cast<size_t>(x)]) * 3));
    };
    const auto weights = [&](int32_t x, int half) {
        return _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(k.pairs.data() + static_cast<size_t>(x) * 16 + half * 8));
    };
    int32_t x = 0;
    for (; x + 4 <= fastEnd - 2; x += 4, d += 12) {
        __m256i acc[2];
        for (int h = 0; h < 2; ++h) {
            const int32_t a = x + 2 * h, b = a + 1;
            const __m256i v = _mm256_shuffle_epi8(_mm256_setr_m128i(pixel(a), pixel(b)), order);
            const __m256i w01 = _mm256_setr_m128i(weights(a, 0), weights(b, 0));
            const __m256i w23 = _mm256_setr_m128i(weights(a, 1), weights(b, 1));
            const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), w01),
                                                 _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), w23));
            acc[h] = _mm256_srai_epi32(_mm256_add_epi32(sum, round), WeightBits);
        }
        // Half 0 holds pixels x and x + 2, half 1 pixels x + 1 and x + 3.
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(acc[0], acc[1]), zero);
        const __m128i in =
            _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(in, compact));  // 4 bytes spare
    }
    for (; x < dstWidth; ++x, d += 3)
        horizontalPixel<3>(d, s + static_cast<size_t>(k.first[static_cast<size_t>(x)]) * 3,
                           k.weights.data() + static_cast<size_t>(x) * static_cast<size_t>(k.taps), k.taps);
}

bool hasSsse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

#endif

void horizontalRow(const Kernel& k, int32_t bpp, const uint8_t* s, int32_t srcWidth, uint8_t* d,
                   int32_t dstWidth) {
    switch (bpp) {
    case 1:
        horizontalRowT<1>(k, s, srcWidth, d, dstWidth);
        break;
    case 2:
        horizontalRowT<2>(k, s, srcWidth, d, dstWidth);
        break;
    case 3:
        horizontalRowT<3>(k, s, srcWidth, d, dstWidth);
        break;
    default:
        horizontalRowT<4>(k, s, srcWidth, d, dstWidth);
        break;
    }
}

// Both passes; src and dst in the same layout. An axis whose size stays is not resampled.
void resample(uint8_t* dst, int32_t dw, int32_t dh, int32_t dstLineLen, const uint8_t* src, int32_t sw,
              int32_t sh, int32_t srcLineLen, int32_t bpp) {
    const bool widthChanges = sw != dw, heightChanges = sh != dh;
    const std::shared_ptr<const Kernel> hk =
        widthChanges ? kernelFor(sw, dw) : std::make_shared<const Kernel>();
    const std::shared_ptr<const Kernel> vk =
        heightChanges ? kernelFor(sh, dh) : std::make_shared<const Kernel>();
    const Kernel& kh = *hk;
    const Kernel& kv = *vk;
    const int32_t srcRowBytes = sw * bpp, dstRowBytes = dw * bpp;
    if (dh <= sh) {
        // Each output row is made from source rows, then narrowed or widened through one row buffer.
        std::vector<uint8_t> row(widthChanges && heightChanges ? static_cast<size_t>(srcRowBytes) : 0);
        std::vector<int32_t> acc(kv.taps > 6 ? static_cast<size_t>(srcRowBytes) : 0);
#if defined(HAVE_SSSE3_PATH)
        const bool fast3 = widthChanges && bpp == 3 && kh.taps <= 4 && hasSsse3();
#endif
        for (int32_t y = 0; y < dh; ++y) {
            uint8_t* d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstLineLen);
            const uint8_t* r = src + static_cast<size_t>(y) * static_cast<size_t>(srcLineLen);
            if (heightChanges) {
                uint8_t* out = widthChanges ? row.data() : d;
                verticalRow(kv, y, src, srcLineLen, srcRowBytes, out, acc.data());
                r = out;
            }
#if defined(HAVE_SSSE3_PATH)
            if (fast3) {
                if (hasAvx2())
                    horizontalRow3Avx2(kh, r, sw, d, dw);
                else
                    horizontalRow3Ssse3(kh, r, sw, d, dw);
                continue;
            }
#endif
            if (widthChanges)
                horizontalRow(kh, bpp, r, sw, d, dw);
            else if (r != d)
                std::memcpy(d, r, static_cast<size_t>(srcRowBytes));
        }
        return;
    }
    // Growing in height: the rows change width first, so the taller pass handles fewer columns.
    std::vector<uint8_t> tmp;
    const uint8_t* rows = src;
    int32_t rowsLineLen = srcLineLen;
    if (widthChanges) {
        tmp.resize(static_cast<size_t>(dstRowBytes) * static_cast<size_t>(sh));
        for (int32_t y = 0; y < sh; ++y)
            horizontalRow(kh, bpp, src + static_cast<size_t>(y) * static_cast<size_t>(srcLineLen), sw,
                          tmp.data() + static_cast<size_t>(y) * static_cast<size_t>(dstRowBytes), dw);
        rows = tmp.data();
        rowsLineLen = dstRowBytes;
    }
    std::vector<int32_t> acc(kv.taps > 6 ? static_cast<size_t>(dstRowBytes) : 0);
    for (int32_t y = 0; y < dh; ++y)
        verticalRow(kv, y, rows, rowsLineLen, dstRowBytes,
                    dst + static_cast<size_t>(y) * static_cast<size_t>(dstLineLen), acc.data());
}

bool anyTranslucent(const uint8_t* src, int32_t w, int32_t h, int32_t lineLen) {
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = src + static_cast<size_t>(y) * static_cast<size_t>(lineLen);
        for (int32_t x = 0; x < w; ++x)
            if (p[4 * x + 3] != 255) return true;
    }
    return false;
}

}  // namespace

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
        const auto pm = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(pmLineLen) * srcHeight);
        for (int32_t y = 0; y < srcHeight; ++y) {
            const uint8_t* s = in + static_cast<size_t>(y) * static_cast<size_t>(srcLineLen);
            uint8_t* d = pm.get() + static_cast<size_t>(y) * static_cast<size_t>(pmLineLen);
            for (int32_t x = 0; x < srcWidth; ++x, s += 4, d += 4) {
                const uint32_t a = s[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>((s[c] * a + 127) / 255);
                d[3] = static_cast<uint8_t>(a);
            }
        }
        resample(out, dstWidth, dstHeight, dstLineLen, pm.get(), srcWidth, srcHeight, pmLineLen, 4);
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
