// Thumbnails of 176 x 203 from 300 JPEG illustrations of 343 x 394, the way the picture strips
// make them (decode into an image buffer, resample, and for the full path a display bitmap),
// against TurboJPEG decoding the same files alone. Prints the ratio at the end.
#include "Fixtures.h"
#include "image/BitmapEx.h"
#include "image/GraphBuf.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <turbojpeg.h>

namespace {

constexpr int Count = 300, Width = 343, Height = 394, ThumbWidth = 176, ThumbHeight = 203;

const std::vector<std::string>& jpegs() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> v;
        for (int i = 0; i < Count; ++i)
            v.push_back(fixtures::jpeg(fixtures::photo(Width, Height, i), 85));
        return v;
    }();
    return files;
}

void BM_BareDecode(benchmark::State& state) {
    const auto& files = jpegs();
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> out(1032 * Height);
    for (auto _ : state)
        for (const auto& f : files) {
            if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(f.data()), f.size(), out.data(),
                              Width, 1032, Height, TJPF_BGR, 0) != 0)
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    tjDestroy(tj);
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_Thumbnail(benchmark::State& state) {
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

void BM_ThumbnailBitmap(benchmark::State& state) {
    const auto& files = jpegs();
    for (auto _ : state)
        for (const auto& f : files) {
            TGraphBufGR g;
            g.LoadFromBuf24(f.data(), static_cast<int32_t>(f.size()));
            g.Rescale(ThumbWidth, ThumbHeight, 5);
            TBitmapEx b;
            b.LoadAlphaFromGBuf(g);
            benchmark::DoNotOptimize(b.Bitmap.constBits());
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_RescaleOnly(benchmark::State& state) {
    const auto& f = jpegs()[0];
    TGraphBufGR src;
    src.LoadFromBuf24(f.data(), static_cast<int32_t>(f.size()));
    for (auto _ : state)
        for (int i = 0; i < Count; ++i) {
            TGraphBufGR g;
            g.Init24(Width, Height);
            std::memcpy(g.Data, src.Data, static_cast<size_t>(src.LineLen) * Height);
            g.Rescale(ThumbWidth, ThumbHeight, 5);
            benchmark::DoNotOptimize(g.Data);
        }
    state.SetItemsProcessed(state.iterations() * Count);
}

BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescaleOnly)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's times per iteration to print the ratios after the table. CPU time
// is the steadier figure on a machine shared with other work.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto bare = times_.find("BM_BareDecode");
        if (bare == times_.end() || bare->second.first <= 0 || bare->second.second <= 0) return;
        for (const char* name : {"BM_Thumbnail", "BM_ThumbnailBitmap"}) {
            const auto t = times_.find(name);
            if (t != times_.end())
                std::printf("%s / BM_BareDecode: %.2f real, %.2f CPU (%d JPEGs of %dx%d to %dx%d)\n", name,
                            t->second.first / bare->second.first, t->second.second / bare->second.second,
                            Count, Width, Height, ThumbWidth, ThumbHeight);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    jpegs();  // made before timing starts
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
