// Package reading and writing against zlib alone on the same 64 KiB blocks, in the same run.
// The ratios printed at the end are package time / zlib time (1.00 = no cost beyond zlib).
#include "pack/QX_HsFile.h"

#include "platform/CodePage.h"
#include "platform/Path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kEntrySize = size_t{64} << 20;
constexpr int kLevel = 6;  // the level the package writer uses

struct Fixture {
    std::string folder;
    std::string content;
    std::vector<std::string> blocks;  // the content's blocks as zlib streams
    WStr source, package, large;

    Fixture() {
        std::string templ = (std::filesystem::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        // Text-like runs that pack to about a third, with runs of random bytes (pictures) between.
        std::mt19937 g(42);
        std::vector<std::string> words;
        for (int i = 0; i < 300; ++i) {
            std::string w;
            for (int k = 0, n = 2 + static_cast<int>(g() % 8); k < n; ++k)
                w += static_cast<char>('a' + g() % 26);
            words.push_back(w);
        }
        content.reserve(kEntrySize);
        while (content.size() < kEntrySize) {
            const bool random = g() % 4 == 0;
            for (size_t end = std::min(kEntrySize, content.size() + 16384); content.size() < end;) {
                if (random)
                    content += static_cast<char>(g());
                else
                    content += words[g() % words.size()] + (g() % 12 == 0 ? "\r\n" : " ");
            }
        }
        content.resize(kEntrySize);
        std::vector<unsigned char> out(72112);
        for (size_t at = 0; at < kEntrySize; at += 65536) {
            uLongf n = out.size();
            compress2(out.data(), &n, reinterpret_cast<const Bytef*>(content.data()) + at, 65536, kLevel);
            blocks.emplace_back(reinterpret_cast<char*>(out.data()), n);
        }
        source = os::fromUtf8(folder + "/content.bin");
        std::ofstream(folder + "/content.bin", std::ios::binary) << content;
        package = os::fromUtf8(folder + "/read.pkg");
        TPackFileQX pack;
        pack.CreateNew(package);
        pack.Root->File_Add(source, u"content.bin", kHsKindPacked);
        pack.Save();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    // 50,000 small entries in 2,000 folders, made on first use.
    const WStr& largeTree() {
        if (!large.empty()) return large;
        large = os::fromUtf8(folder + "/large.pkg");
        std::ofstream(folder + "/small.txt") << "a small entry";
        const WStr small = os::fromUtf8(folder + "/small.txt");
        TPackFileQX pack;
        pack.CreateNew(large);
        for (int f = 0; f < 2000; ++f) {
            const WStr name = u"folder" + os::fromUtf8(std::to_string(f));
            pack.Root->Folder_Add(name);
            THsFolderQX* folder = pack.Root->Folder_FindPath(name);
            for (int e = 0; e < 25; ++e)
                folder->File_Add(small, u"entry" + os::fromUtf8(std::to_string(e)), 2);
        }
        pack.Save();
        pack.SaveCompact();
        return large;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ZlibInflate(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<unsigned char> out(kEntrySize);
    for (auto _ : state) {
        size_t at = 0;
        for (const std::string& b : f.blocks) {
            uLongf n = 65536;
            uncompress(out.data() + at, &n, reinterpret_cast<const Bytef*>(b.data()), b.size());
            at += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

void BM_PackRead(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<char> out(kEntrySize);
    TPackFileQX pack;
    pack.Open(f.package);
    const auto piece = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        const int32_t n = pack.File_Open(u"content.bin");
        for (int32_t at = 0; at < static_cast<int32_t>(kEntrySize); at += piece)
            if (!pack.File_Read(n, out.data() + at,
                                std::min<int32_t>(piece, static_cast<int32_t>(kEntrySize) - at)))
                state.SkipWithError("read failed");
        pack.File_Close(n);
        benchmark::DoNotOptimize(out.data());
    }
    if (std::memcmp(out.data(), f.content.data(), kEntrySize) != 0) state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

void BM_ZlibDeflate(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<unsigned char> out(72112);
    for (auto _ : state) {
        size_t total = 0;
        for (size_t at = 0; at < kEntrySize; at += 65536) {
            uLongf n = out.size();
            compress2(out.data(), &n, reinterpret_cast<const Bytef*>(f.content.data()) + at, 65536, kLevel);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

void BM_PackWrite(benchmark::State& state) {
    Fixture& f = fixture();
    const WStr path = os::fromUtf8(f.folder + "/write.pkg");
    for (auto _ : state) {
        // A fresh file each time, as a quest save makes: emptying the last run's file would make
        // the file system write it out first.
        state.PauseTiming();
        std::filesystem::remove(os::toUtf8(path));
        state.ResumeTiming();
        TPackFileQX pack;
        pack.CreateNew(path);
        pack.Root->File_Add(f.source, u"content.bin", kHsKindPacked);
        pack.Save();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

void BM_OpenLargeTree(benchmark::State& state) {
    const WStr& path = fixture().largeTree();
    for (auto _ : state) {
        TPackFileQX pack;
        pack.Open(path);
        if (!pack.Root || pack.Root->Count != 2000) state.SkipWithError("not the package expected");
    }
}

// Three repetitions each; the ratios use the medians. The machine may be shared, so the CPU-time
// ratio is printed beside the real-time one.
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(3);
BENCHMARK(BM_PackRead)
    ->Arg(kEntrySize)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1)
    ->Repetitions(3);
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(3);
BENCHMARK(BM_PackWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(3);
BENCHMARK(BM_OpenLargeTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the runs as usual and keeps each benchmark's real and CPU time per iteration: the median
// of the repetitions, or the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0, cpu = 0;
    };
    std::map<std::string, Times> times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && r.repetitions <= 1))
                times[r.run_name.function_name + "/" + r.run_name.args] = {r.GetAdjustedRealTime(),
                                                                           r.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* label, const std::string& pack, const std::string& zlib) {
        if (!reporter.times.count(pack) || !reporter.times.count(zlib)) return;
        const auto p = reporter.times[pack], z = reporter.times[zlib];
        std::printf("%-38s %6.3f %6.3f\n", label, p.real / z.real, p.cpu / z.cpu);
    };
    std::printf("\nPackage time / zlib time on the same blocks    real    CPU\n");
    ratio("read, one File_Read of 64 MiB", "BM_PackRead/" + std::to_string(kEntrySize), "BM_ZlibInflate/");
    ratio("read, File_Read in 4 KiB pieces", "BM_PackRead/4096", "BM_ZlibInflate/");
    ratio("write, File_Add and Save of 64 MiB", "BM_PackWrite/", "BM_ZlibDeflate/");
    benchmark::Shutdown();
    return 0;
}
