// Thumbnails of 176 x 203 from 300 JPEG illustrations of 343 x 394, the way the picture strips
// make them (LoadThumbnail24, and for the full path a display bitmap), against TurboJPEG decoding
// the same files alone; beside them the way they were made before (the whole picture decoded, then
// resampled), and how far the two differ. Prints the ratio at the end.
#include "BenchReport.h"
#include "Fixtures.h"
#include "image/BitmapEx.h"
#include "image/GraphBuf.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <turbojpeg.h>

namespace {

constexpr int Count = 300, Width = 343, Height = 394, ThumbWidth = 176, ThumbHeight = 203;

// Built once in a static, and main calls it before timing, so no benchmark pays for making the 300
// files.
const std::vector<std::string>& jpegs() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> v;
        for (int i = 0; i < Count; ++i)
            v.push_back(fixtures::jpeg(fixtures::photo(Width, Height, i), 85));
        return v;
    }();
    return files;
}

// One TurboJPEG handle and one output buffer, both made outside the timed loop, so neither
// allocation is measured.
void BM_BareDecode(benchmark::State& state) {
    const auto& files = jpegs();
    tjhandle tj = tjInitDecompress();
    // Rows 1032 bytes apart, room for the 343 × 3 = 1029 bytes of a BGR row.
    std::vector<uint8_t> out(1032 * Height);
    for (auto _ : state)
        for (const auto& f : files) {
            if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(f.data()), f.size(), out.data(),
                              Width, 1032, Height, TJPF_BGR, 0) != 0)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    tjDestroy(tj);
    // Items are JPEGs, so the reported rate reads as JPEGs per second.
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_Thumbnail(benchmark::State& state) {
    const auto& files = jpegs();
    for (auto _ : state)
        for (const auto& f : files) {
            // A fresh buffer per file keeps its allocation inside the timed loop.
            TGraphBufGR g;
            g.LoadThumbnail24(f.data(), static_cast<int32_t>(f.size()), ThumbWidth, ThumbHeight);
            benchmark::DoNotOptimize(g.Data);
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

// The whole picture decoded, then resampled.
void BM_ThumbnailWhole(benchmark::State& state) {
    const auto& files = jpegs();
    for (auto _ : state)
        for (const auto& f : files) {
            TGraphBufGR g;
            g.LoadFromBuf24(f.data(), static_cast<int32_t>(f.size()));
            g.Rescale(ThumbWidth, ThumbHeight, 5);
            benchmark::DoNotOptimize(g.Data);
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Decoding alone, the first step of BM_ThumbnailWhole; together with BM_RescaleOnly it splits that
// benchmark's time.
void BM_LoadOnly(benchmark::State& state) {
    const auto& files = jpegs();
    for (auto _ : state)
        for (const auto& f : files) {
            TGraphBufGR g;
            g.LoadFromBuf24(f.data(), static_cast<int32_t>(f.size()));
            benchmark::DoNotOptimize(g.Data);
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

// BM_Thumbnail plus the display bitmap made from the thumbnail buffer.
void BM_ThumbnailBitmap(benchmark::State& state) {
    const auto& files = jpegs();
    for (auto _ : state)
        for (const auto& f : files) {
            TGraphBufGR g;
            g.LoadThumbnail24(f.data(), static_cast<int32_t>(f.size()), ThumbWidth, ThumbHeight);
            TBitmapEx b;
            b.LoadAlphaFromGBuf(g);
            benchmark::DoNotOptimize(b.Bitmap.constBits());
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Resampling alone: each pass starts from a full-size copy of one decoded picture, and the copy is
// timed too.
void BM_RescaleOnly(benchmark::State& state) {
    const auto& f = jpegs()[0];
    TGraphBufGR src;
    src.LoadFromBuf24(f.data(), static_cast<int32_t>(f.size()));
    for (auto _ : state)
        for (int i = 0; i < Count; ++i) {
            TGraphBufGR g;
            g.Init24(Width, Height);
            // Relies on Init24 giving the same LineLen as the decoded source, since LineLen ×
            // Height bytes are copied.
            std::memcpy(g.Data, src.Data, static_cast<size_t>(src.LineLen) * Height);
            g.Rescale(ThumbWidth, ThumbHeight, 5);
            benchmark::DoNotOptimize(g.Data);
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Repeated, interleaved; the ratios use the medians of CPU time.
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Five repetitions like BM_BareDecode, since both feed the checked ratio.
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ThumbnailWhole)->Unit(benchmark::kMillisecond)->Repetitions(5);
// One run: the Reporter keeps it because its repetitions are at most 1, and no ratio uses it.
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailBitmap)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_RescaleOnly)->Unit(benchmark::kMillisecond);

// How far the thumbnails differ from those of the whole picture: mean and largest difference of
// a colour byte, in levels of 255.
void printDifference() {
    double sum = 0;
    int largest = 0;
    long count = 0;
    // Each JPEG goes both ways; bytes are compared per row only up to ThumbWidth × 3, so any bytes
    // LineLen leaves past a row's pixels are not counted.
    for (const auto& f : jpegs()) {
        TGraphBufGR a, b;
        a.LoadThumbnail24(f.data(), static_cast<int32_t>(f.size()), ThumbWidth, ThumbHeight);
        b.LoadFromBuf24(f.data(), static_cast<int32_t>(f.size()));
        b.Rescale(ThumbWidth, ThumbHeight, 5);
        for (int32_t y = 0; y < ThumbHeight; ++y)
            for (int32_t x = 0; x < ThumbWidth * 3; ++x) {
                const int d = std::abs(a.Data[y * a.LineLen + x] - b.Data[y * b.LineLen + x]);
                sum += d;
                largest = std::max(largest, d);
                ++count;
            }
    }
    // count is 300 × 203 × 528 bytes, so the division never sees zero.
    std::printf("thumbnail vs whole-picture path: mean difference %.3f, largest %d (levels of 255)\n",
                sum / static_cast<double>(count), largest);
}

}  // namespace

int main(int argc, char** argv) {
    // Adds random interleaving of repetitions unless the command line sets it.
    bench::initialize(argc, argv);
    // Flags left over after the library's own parsing end the program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    jpegs();  // made before timing starts
    bench::Reporter r;
    // The Reporter records medians and single runs by name for the ratios below.
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    // Runs after timing, so the comparison's decodes do not touch the figures.
    printDifference();
    // Benchmarks without arguments are keyed with an empty args part, hence "BM_BareDecode/".
    if (r.has("BM_BareDecode/")) {
        // The median CPU time of five repetitions, per iteration of 300 decodes.
        const double bare = r.times["BM_BareDecode/"].cpu;
        for (const char* name : {"BM_Thumbnail", "BM_ThumbnailBitmap", "BM_ThumbnailWhole"}) {
            const std::string key = std::string(name) + "/";
            if (r.has(key))
                std::printf("%s / BM_BareDecode: %.2f CPU (%d JPEGs of %dx%d to %dx%d)\n", name,
                            r.times[key].cpu / bare, Count, Width, Height, ThumbWidth, ThumbHeight);
        }
        if (r.has("BM_Thumbnail/")) {
            // Example: 110 ms of CPU against 100 ms gives 1.10, within the 1.15 target.
            const double x = r.times["BM_Thumbnail/"].cpu / bare;
            bench::check("thumbnails / bare decode of the same JPEGs (CPU)", x, "%.2f", x <= 1.15, "<= 1.15");
        }
    }
    benchmark::Shutdown();
    return 0;
}
