// tolvarin-cli at the size of a large quest folder, run as the user runs it, in a child process:
// `list` of 5,000 quests with three 343 x 394 illustrations each (its CPU time and peak memory, and
// the same for 500 quests: ten times the quests should cost about ten times the time), and
// `connect` of all 5,000 in one command (wall time, the connection files absent at the start).
// The children are started by a process forked while this program is small, so that none inherits
// its peak memory. The peer of the listing is the check it cannot skip: inflating every picture of
// every quest (the same bytes in 64 KiB zlib blocks at the writer's level) with bare libdeflate,
// in memory, on one core.
#include "LargeGame.h"

#include "BenchReport.h"
#include "ChildRun.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

bench::ChildLauncher launcher{TOLVARIN_CLI, bench::ChildErrors::Hidden};

void BM_List(benchmark::State& state) {
    LargeGame& g = largeGame(static_cast<int>(state.range(0)));
    bench::ChildRun r;
    for (auto _ : state) {
        r = launcher.run({"list", g.dir.path()});
        state.SetIterationTime(r.cpu);
    }
    state.counters["peak_MiB"] = r.peakMiB;
    state.counters["exit_status"] = r.status;
    if (r.status != 0) state.SkipWithError("list failed");
}
BENCHMARK(BM_List)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ConnectAll(benchmark::State& state) {
    LargeGame& g = largeGame(static_cast<int>(state.range(0)));
    std::vector<std::string> args{"connect", g.dir.path()};
    args.insert(args.end(), g.names.begin(), g.names.end());
    bench::ChildRun r;
    for (auto _ : state) {
        fs::remove(g.dir.file("Tolvarin.txt"));
        fs::remove(g.dir.file("Tolvarin.hst"));
        r = launcher.run(args);
        state.SetIterationTime(r.wall);
    }
    state.counters["exit_status"] = r.status;
    if (r.status != 0) state.SkipWithError("connect failed");
}
BENCHMARK(BM_ConnectAll)->Arg(5000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Inflates the pictures of count quests, each in the package writer's 64 KiB blocks.
void BM_InflatePictures(benchmark::State& state) {
    const LargeGame& g = largeGame(static_cast<int>(state.range(0)));
    constexpr size_t kBlock = 65536;
    std::vector<std::string> blocks;
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(6);
    for (const std::string& picture : g.pictures) {
        for (size_t at = 0; at < picture.size(); at += kBlock) {
            const size_t n = std::min(kBlock, picture.size() - at);
            std::string z(libdeflate_zlib_compress_bound(deflater, n), '\0');
            z.resize(libdeflate_zlib_compress(deflater, picture.data() + at, n, z.data(), z.size()));
            blocks.push_back(std::move(z));
        }
    }
    libdeflate_free_compressor(deflater);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    std::vector<char> out(kBlock);
    for (auto _ : state) {
        for (int64_t q = 0; q < state.range(0); ++q)
            for (const std::string& z : blocks) {
                size_t made = 0;
                if (libdeflate_zlib_decompress(inflater, z.data(), z.size(), out.data(), out.size(), &made) !=
                    LIBDEFLATE_SUCCESS)
                    state.SkipWithError("inflate failed");
            }
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(inflater);
}
BENCHMARK(BM_InflatePictures)->Arg(5000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    launcher.start();
    bench::initialize(argc, argv);
    bench::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string machine = " (load average " + bench::loadAverage() + ")";
    if (reporter.has("BM_List/5000")) {
        const double cpu = reporter.times["BM_List/5000"].real / 1e3;
        const double peak = reporter.counters["BM_List/5000"]["peak_MiB"];
        bench::check("list of 5,000 quests, CPU (s)" + machine, cpu, "%.2f", cpu < 1.0, "< 1.0");
        if (reporter.has("BM_InflatePictures/5000")) {
            const double x = cpu / (reporter.times["BM_InflatePictures/5000"].cpu / 1e3);
            bench::check("list of 5,000 quests / inflating their pictures alone (CPU)", x, "%.2f", x < 1.5, "< 1.5");
        }
        bench::check("list of 5,000 quests, peak memory (MB)", peak * 1.048576, "%.1f", peak * 1.048576 < 100, "< 100");
        if (reporter.has("BM_List/500")) {
            const double x = reporter.times["BM_List/5000"].real / reporter.times["BM_List/500"].real;
            bench::check("list of 5,000 quests / list of 500 (CPU)", x, "%.1f", x <= 12, "<= 12 (linear: 10)");
        }
    }
    if (reporter.has("BM_ConnectAll/5000")) {
        const double wall = reporter.times["BM_ConnectAll/5000"].real / 1e3;
        bench::check("connect of 5,000 quests in one command, wall (s)" + machine, wall, "%.2f", wall < 2.0, "< 2.0");
    }
    benchmark::Shutdown();
    return 0;
}
