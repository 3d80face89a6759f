// Package reading and writing against zlib alone on the same 64 KiB blocks, in the same run, for
// UTF-16 text and for JPEG bytes; adding entries to one folder at two sizes.
//
// Read: an entry read in 64 KiB pieces, as pkg cat reads it. Write: a file added to a new package
// and saved compacted, as pkg create and the quest save write it (the package reaches the disk).
// The zlib peer inflates or deflates the same blocks in memory, at the same level.
#include "BenchReport.h"
#include "Fixtures.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <libdeflate.h>
#include <zlib.h>

namespace {

// 32 MiB, or 512 blocks of 64 KiB; each benchmark iteration handles all of it.
constexpr size_t kDataSize = size_t{32} << 20;
constexpr size_t kBlock = 65536;
constexpr int kLevel = 6;  // the level the package writer uses
// Index into Fixture::data and the DenseRange argument: 0 is text, 1 is jpeg.
const char* const kKinds[] = {"text", "jpeg"};

// Quest-like text: sentences of Cyrillic and Latin words, UTF-16LE, CR LF line ends.
std::string utf16Text(size_t size) {
    // A fixed seed, so every run measures the same text.
    std::mt19937 g(42);
    std::vector<std::u16string> words;
    for (int i = 0; i < 2000; ++i) {
        std::u16string w;
        // One word in five is Latin; words run 2 to 10 letters.
        const bool latin = g() % 5 == 0;
        for (int k = 0, n = 2 + static_cast<int>(g() % 9); k < n; ++k)
            w += latin ? static_cast<char16_t>(u'a' + g() % 26) : static_cast<char16_t>(u'а' + g() % 32);
        words.push_back(w);
    }
    std::u16string text;
    while (text.size() * 2 < size) {
        for (int k = 0, n = 4 + static_cast<int>(g() % 12); k < n; ++k)
            text += (k ? u" " : u"") + words[g() % 300 < 200 ? g() % 100 : g() % words.size()];
        // One sentence in three ends its line with CR LF.
        text += g() % 3 ? u". " : u".\r\n";
    }
    std::string bytes(size, '\0');
    // Little-endian, low byte first; size/2 units fill the buffer exactly because size is even
    // here.
    for (size_t i = 0; i < size / 2; ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

// JPEG files one after another, as a package of pictures holds them.
std::string jpegBytes(size_t size) {
    std::vector<std::string> files;
    // 24 pictures, 640 to 1008 wide, at qualities 85 to 94.
    for (unsigned i = 0; i < 24; ++i)
        files.push_back(fixtures::jpeg(fixtures::photo(640 + 16 * static_cast<int>(i), 480, i), 85 + i % 10));
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; ++i)
        bytes += files[i % files.size()];
    // Cut to size, so the last copy may end in the middle of a file.
    bytes.resize(size);
    return bytes;
}

struct Data {
    std::string bytes;
    // Each block is compressed on its own at kLevel, so each can be inflated independently.
    std::vector<std::string> blocks;  // the 64 KiB blocks as zlib streams
    WStr source, package;             // the bytes as a disk file, and in a package as "data.bin"
};

// 50,000 small entries in 2,000 folders.
WStr largeTree(const std::string& folder) {
    const WStr large = os::fromUtf8(folder + "/large.pkg");
    const WStr small = os::fromUtf8(folder + "/small.txt");
    TPackFileQX pack;
    pack.CreateNew(large);
    for (int f = 0; f < 2000; ++f) {
        const WStr name = u"folder" + os::fromUtf8(std::to_string(f));
        // Folder_Add takes a name; the folder pointer to fill comes from Folder_FindPath.
        pack.Root->Folder_Add(name);
        THsFolderQX* sub = pack.Root->Folder_FindPath(name);
        for (int e = 0; e < 25; ++e)
            sub->File_Add(small, u"entry" + os::fromUtf8(std::to_string(e)), kHsKindPacked);
    }
    // A package that fails to save leaves no usable fixture, so the program stops.
    if (!pack.SaveAndCompact()) std::abort();
    return large;
}

struct Fixture {
    std::string folder;
    Data data[2];
    WStr large;

    Fixture() {
        // mkdtemp replaces the XXXXXX in place, giving a unique folder that the destructor
        // removes.
        std::string templ = (std::filesystem::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        data[0].bytes = utf16Text(kDataSize);
        data[1].bytes = jpegBytes(kDataSize);
        for (int k = 0; k < 2; ++k) {
            Data& d = data[k];
            std::vector<unsigned char> out(72112);
            for (size_t at = 0; at < kDataSize; at += kBlock) {
                // n starts as the buffer's size and compress2 sets it to the stream's length.
                uLongf n = out.size();
                compress2(out.data(), &n, reinterpret_cast<const Bytef*>(d.bytes.data()) + at, kBlock,
                          kLevel);
                d.blocks.emplace_back(reinterpret_cast<char*>(out.data()), n);
            }
            const std::string name = folder + "/" + kKinds[k];
            // The plain file is the source File_Add reads, and the one BM_PackWrite packs again.
            std::ofstream(name + ".bin", std::ios::binary) << d.bytes;
            d.source = os::fromUtf8(name + ".bin");
            d.package = os::fromUtf8(name + ".pkg");
            TPackFileQX pack;
            pack.CreateNew(d.package);
            pack.Root->File_Add(d.source, u"data.bin", kHsKindPacked);
            if (!pack.SaveAndCompact()) std::abort();
        }
        // Written before largeTree, which adds this file 50,000 times.
        std::ofstream(folder + "/small.txt") << "a small entry";
        large = largeTree(folder);
    }
    // Runs at program exit, since fixture() holds the object in a static.
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
    // Made on first use; main calls fixture() before timing starts.
    static Fixture f;
    return f;
}

void BM_ZlibInflate(benchmark::State& state) {
    const Data& d = fixture().data[state.range(0)];
    std::vector<unsigned char> out(kBlock);
    for (auto _ : state)
        for (const std::string& b : d.blocks) {
            // uncompress takes n as the capacity and returns the length in it, so it is reset for
            // each block.
            uLongf n = kBlock;
            if (uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(b.data()), b.size()) != Z_OK)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    // 32 MiB per iteration, so rates read as bytes of uncompressed data.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

// The reader's own inflater on the same blocks in memory: how far above zlib it can go at all.
void BM_LibdeflateInflate(benchmark::State& state) {
    const Data& d = fixture().data[state.range(0)];
    std::vector<unsigned char> out(kBlock);
    // One decompressor for the whole benchmark, made outside the timed loop.
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    for (auto _ : state)
        for (const std::string& b : d.blocks) {
            size_t n = 0;
            if (libdeflate_zlib_decompress(inflater, b.data(), b.size(), out.data(), kBlock, &n) != LIBDEFLATE_SUCCESS)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    libdeflate_free_decompressor(inflater);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void BM_PackRead(benchmark::State& state) {
    const Data& d = fixture().data[state.range(0)];
    std::vector<char> out(kBlock);
    TPackFileQX pack;
    // Opened once outside the loop: each iteration times opening the entry and reading it, not
    // opening the package.
    pack.Open(d.package, os::Access::Read);
    for (auto _ : state) {
        const int32_t n = pack.File_Open(u"data.bin");
        for (size_t at = 0; at < kDataSize; at += kBlock) {
            if (!pack.File_Read(n, out.data(), kBlock)) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out.data());
            // A cheap check of each piece's first 16 bytes against the source bytes at the same
            // offset.
            if (std::memcmp(out.data(), d.bytes.data() + at, 16) != 0) state.SkipWithError("wrong bytes");
        }
        pack.File_Close(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void BM_ZlibDeflate(benchmark::State& state) {
    const Data& d = fixture().data[state.range(0)];
    std::vector<unsigned char> out(72112);
    for (auto _ : state) {
        // Summed so the compression results are used and not optimised away.
        size_t total = 0;
        for (size_t at = 0; at < kDataSize; at += kBlock) {
            uLongf n = out.size();
            compress2(out.data(), &n, reinterpret_cast<const Bytef*>(d.bytes.data()) + at, kBlock, kLevel);
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void BM_PackWrite(benchmark::State& state) {
    Fixture& f = fixture();
    const Data& d = f.data[state.range(0)];
    // Every iteration overwrites the same package, reading the source file from disk and saving
    // compacted.
    const WStr path = os::fromUtf8(f.folder + "/write.pkg");
    for (auto _ : state) {
        TPackFileQX pack;
        pack.CreateNew(path);
        pack.Root->File_Add(d.source, u"data.bin", kHsKindPacked);
        if (!pack.SaveAndCompact()) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

// Entries added to one folder of a new package; the package is not saved.
void BM_AddEntries(benchmark::State& state) {
    Fixture& f = fixture();
    const WStr small = os::fromUtf8(f.folder + "/small.txt");
    const auto count = static_cast<int>(state.range(0));
    std::vector<WStr> names;
    // Names are made outside the loop, so only the adding is timed.
    for (int i = 0; i < count; ++i)
        names.push_back(u"entry" + os::fromUtf8(std::to_string(i)) + u".txt");
    for (auto _ : state) {
        TPackFileQX pack;
        pack.CreateNew(os::fromUtf8(f.folder + "/add.pkg"));
        for (const WStr& n : names)
            pack.Root->File_Add(small, n, kHsKindPacked);
        // Count is read so the additions are not optimised away.
        benchmark::DoNotOptimize(pack.Root->Count);
    }
}

void BM_OpenLargeTree(benchmark::State& state) {
    const WStr& path = fixture().large;
    for (auto _ : state) {
        TPackFileQX pack;
        pack.Open(path, os::Access::Read);
        // The fixture tree has 2000 folders at the root; any other count means the wrong file was
        // opened.
        if (!pack.Root || pack.Root->Count != 2000) state.SkipWithError("not the package expected");
    }
}

// Three repetitions each; the ratios use the medians of CPU time.
BENCHMARK(BM_ZlibInflate)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_LibdeflateInflate)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_PackRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
// At least one second each, twice the minimum of the reading benchmarks.
BENCHMARK(BM_ZlibDeflate)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3);
BENCHMARK(BM_PackWrite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(3);
// Two sizes, the second double the first, for the growth check in main.
BENCHMARK(BM_AddEntries)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(3);
// A single run, shown but used by no check.
BENCHMARK(BM_OpenLargeTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Builds every fixture file before timing.
    fixture();  // made before timing starts
    bench::Reporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    // Once per data kind, with keys ending in "/0" or "/1".
    for (int k = 0; k < 2; ++k) {
        const std::string arg = std::to_string(k);
        // The ratio is zlib CPU over package CPU, so above 1 means the package is faster; if
        // either result is missing no line is printed.
        const auto speedup = [&](const char* what, const char* pack, const char* zlib, double target) {
            const std::string p = std::string(pack) + "/" + arg, z = std::string(zlib) + "/" + arg;
            if (!r.has(p) || !r.has(z)) return;
            // Example: zlib 300 ms, package 100 ms gives 3.00x, meeting the 2.5x reading target.
            const double x = r.times[z].cpu / r.times[p].cpu;
            // t holds the target text, e.g. ">= 2.5x".
            char t[32];
            std::snprintf(t, sizeof t, ">= %.1fx", target);
            bench::check(std::string("package ") + what + " " + kKinds[k] + ", times faster than zlib (CPU)",
                         x, "%.2fx", x >= target, t);
        };
        speedup("read", "BM_PackRead", "BM_ZlibInflate", 2.5);
        // The ceiling of the read: bare libdeflate on the same blocks, against zlib.
        const std::string bare = std::string("BM_LibdeflateInflate/") + arg, z = std::string("BM_ZlibInflate/") + arg;
        // Passes true as ok, so this line reports the figure and never shows MISSED.
        if (r.has(bare) && r.has(z))
            bench::check(std::string("bare libdeflate inflate ") + kKinds[k] + ", times faster than zlib (CPU)",
                         r.times[z].cpu / r.times[bare].cpu, "%.2fx", true, "(the read's ceiling)");
        // Writing is compared with deflating the same blocks, target 2.0x.
        speedup("write", "BM_PackWrite", "BM_ZlibDeflate", 2.0);
    }
    if (r.has("BM_AddEntries/10000") && r.has("BM_AddEntries/20000")) {
        // 1.0 means linear growth; time growing with the square of the count gives 4 / 2 = 2.0,
        // the limit.
        const double x = r.times["BM_AddEntries/20000"].cpu / (2 * r.times["BM_AddEntries/10000"].cpu);
        bench::check("adding 20,000 entries to one folder / 2 x 10,000 (CPU)", x, "%.2f", x <= 2.0, "<= 2");
    }
    benchmark::Shutdown();
    return 0;
}
