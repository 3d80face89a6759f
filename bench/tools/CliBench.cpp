// tolvarin-cli's package commands run as the user runs them, in a child process: pkg cat of a
// 1 GiB entry (its peak memory), pkg extract of 20,000 small files in 500 folders against a peer
// that writes the same files without syncing each (both sync the disk once at the end; medians of
// alternating runs, wall time), and pkg create of the same tree.
#include "BenchReport.h"
#include "ChildRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Together 500 × 40 = 20,000 small files, each at tree/folderF/fileI.txt; the peer creates the
// same 500 folders by number.
constexpr int kFolders = 500, kFilesPerFolder = 40;
// Each block unpacks to 65,536 bytes, so 16,384 blocks make 2^30 bytes, which still fits the
// 32-bit size word written below.
constexpr uint32_t kHugeBlocks = 16384;  // 1 GiB of content

// Shared by the fixture and every benchmark; main must call start before fixture(), because the
// fixture already runs pkg create through it.
bench::ChildLauncher launcher{TOLVARIN_CLI, bench::ChildErrors::Shown};

bench::ChildRun cli(const std::vector<std::string>& args) {
    return launcher.run(args);
}

// Appends v lowest byte first: 174 (0xAE) gives AE 00 00 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A package whose one entry "huge.bin" holds 1 GiB: the same 64 KiB block of text over and over.
void writeHugePackage(const std::string& path) {
    std::string text;
    // Lines are appended until the text reaches 64 KiB, then it is cut to exactly 65,536 bytes so
    // every block unpacks to the declared block size.
    for (int i = 0; text.size() < 65536; ++i)
        text += "Строка " + std::to_string(i) + " большого текста\r\n";
    text.resize(65536);
    // compressBound leaves room for the worst case; compress2 then stores the real packed length
    // in n. The block is packed only once and reused.
    std::string z(compressBound(65536), '\0');
    uLongf n = z.size();
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(text.data()), 65536, 6);
    z.resize(n);
    // Packed size of the entry: its 4-byte total word plus, per block, a 4-byte length and n
    // bytes; with n = 1,000 it is 4 + 16,384 × 1,004 = 16,449,540.
    const uint32_t total = 4 + kHugeBlocks * (4 + static_cast<uint32_t>(n));
    std::string head;
    // Same layout as PackImage::Bytes: the word 4 points at the root table just after it, whose
    // header holds its size (12 plus one 158-byte record), the count 1 and the record size.
    put32(head, 4);
    put32(head, 12 + 158);
    put32(head, 1);
    put32(head, 158);
    std::string record;
    // Record fields as PackImage::put writes them: packed size, unpacked size, the upper-case name
    // at 8, the name as given at 71, the kind 2 (packed) at 134 and 138, zeros, and at 150 the
    // data offset 174, just past the word, table header and record.
    put32(record, total);
    put32(record, kHugeBlocks * 65536);
    // A 63-byte name field; the zeros after the 8 letters end the name.
    std::string name(63, '\0');
    std::memcpy(name.data(), "HUGE.BIN", 8);
    record += name;
    std::memcpy(name.data(), "huge.bin", 8);
    record += name;
    put32(record, 2);
    put32(record, 2);
    put32(record, 0);
    put32(record, 0);
    put32(record, 4 + 12 + 158);
    put32(record, 0);
    // One block, a length word then the packed bytes, is written 16,384 times, so only 64 KiB of
    // content is ever held in memory here.
    std::string block;
    put32(block, static_cast<uint32_t>(n));
    block += z;
    std::ofstream out(path, std::ios::binary);
    out << head << record;
    std::string word;
    // The entry's data opens with the same total word, as fileData puts it.
    put32(word, total);
    out << word;
    for (uint32_t i = 0; i < kHugeBlocks; ++i)
        out << block;
}

struct SmallFile {
    std::string path;  // relative
    std::string bytes;
};

struct Fixture {
    std::string folder;
    std::vector<SmallFile> files;

    Fixture() {
        std::string templ = (fs::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        folder = templ;
        writeHugePackage(folder + "/huge.pkg");
        // Fixed seed, so every run writes the same tree and small.pkg.
        std::mt19937 g(3);
        for (int f = 0; f < kFolders; ++f) {
            const std::string dir = "folder" + std::to_string(f);
            fs::create_directories(folder + "/tree/" + dir);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::string bytes;
                // Aims at 200 to 3,999 bytes; the last word may overshoot n. About one word in ten
                // ends with CRLF, the rest with a space.
                for (size_t n = 200 + g() % 3800; bytes.size() < n;)
                    bytes += "word" + std::to_string(g() % 500) + (g() % 10 ? " " : "\r\n");
                SmallFile s{dir + "/file" + std::to_string(i) + ".txt", bytes};
                // Written to disk so pkg create and peerWrite work from the same bytes.
                std::ofstream(folder + "/tree/" + s.path, std::ios::binary) << bytes;
                files.push_back(std::move(s));
            }
        }
        // small.pkg is made by the CLI itself from the tree; BM_ExtractVsPeer reads it.
        if (cli({"pkg", "create", folder + "/small.pkg", folder + "/tree"}).status != 0) std::abort();
    }
    // The fixture is a function-local static, so this runs at exit and removes the packages and
    // the tree.
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture() {
    // Built on first call; main calls fixture() before any benchmark so the set-up is never timed.
    static Fixture f;
    return f;
}

void BM_CatHugeEntry(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const bench::ChildRun r = cli({"pkg", "cat", f.folder + "/huge.pkg", "huge.bin"});
        if (r.status != 0) state.SkipWithError("pkg cat failed");
        // With UseManualTime this child wall time, not the loop's, is the reported time.
        state.SetIterationTime(r.wall);
        state.counters["cpu_s"] = r.cpu;
        // main checks this value against 32 MB.
        state.counters["peak_MB"] = r.peakMiB;
    }
}

// User plus system CPU time of this process so far; peerWrite takes a difference, as the peer runs
// in-process rather than in a child.
double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return bench::seconds(u.ru_utime) + bench::seconds(u.ru_stime);
}

// The peer: the same folders and files written plainly, then one sync of the file system. Its wall
// time; cpu gets its CPU time.
double peerWrite(const std::string& out, const std::vector<SmallFile>& files, double& cpu) {
    const double cpuStart = processCpu();
    // The clock starts before any folder is made, so folder creation counts as part of the peer's
    // work.
    const auto start = std::chrono::steady_clock::now();
    fs::create_directories(out);
    for (int f = 0; f < kFolders; ++f)
        ::mkdir((out + "/folder" + std::to_string(f)).c_str(), 0777);
    for (const SmallFile& s : files) {
        // No fsync per file: the only flush is the syncfs below.
        const int fd = ::open((out + "/" + s.path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, s.bytes.data(), s.bytes.size()) != static_cast<ssize_t>(s.bytes.size()))
            std::abort();
        ::close(fd);
    }
    // syncfs flushes the whole file system holding out, once, at the end.
    const int fd = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
    cpu = processCpu() - cpuStart;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy so sorting leaves the caller's vector in round order; with three values it returns
// the middle one, index 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Three rounds, each extracting and then letting the peer write; the figures are the medians.
void BM_ExtractVsPeer(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string out = f.folder + "/out";
    for (auto _ : state) {
        std::vector<double> ours, ourCpu, peer, peerCpu;
        for (int round = 0; round < 3; ++round) {
            // Each run, ours and the peer's, starts from an absent out folder, and the two
            // alternate so slow drift in disk state affects both alike.
            fs::remove_all(out);
            const bench::ChildRun r = cli({"pkg", "extract", f.folder + "/small.pkg", out});
            if (r.status != 0) state.SkipWithError("pkg extract failed");
            ours.push_back(r.wall);
            ourCpu.push_back(r.cpu);
            fs::remove_all(out);
            double cpu = 0;
            peer.push_back(peerWrite(out, f.files, cpu));
            peerCpu.push_back(cpu);
        }
        fs::remove_all(out);
        state.SetIterationTime(median(ours));
        state.counters["cpu_s"] = median(ourCpu);
        state.counters["peer_s"] = median(peer);
        state.counters["peer_cpu_s"] = median(peerCpu);
        // Ratio of medians, checked in main against 1.5: 0.9 s against 0.75 s gives 1.2 and
        // passes.
        state.counters["ratio"] = median(ours) / median(peer);
    }
}

void BM_CreateSmallFiles(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Removed first so every run creates made.pkg afresh.
        fs::remove(f.folder + "/made.pkg");
        const bench::ChildRun r = cli({"pkg", "create", f.folder + "/made.pkg", f.folder + "/tree"});
        if (r.status != 0) state.SkipWithError("pkg create failed");
        state.SetIterationTime(r.wall);
        state.counters["cpu_s"] = r.cpu;
    }
}

BENCHMARK(BM_CatHugeEntry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractVsPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateSmallFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(argc, argv);
    // Any argument left over after bench::initialize and the library's own flags ends the program
    // with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Must precede fixture(), which runs pkg create through the launcher.
    launcher.start();
    fixture();  // made before timing starts
    bench::Reporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    // Keys carry the benchmark's name plus '/'; a check runs only when a filter let that benchmark
    // run.
    if (r.counters.count("BM_CatHugeEntry/")) {
        const double mb = r.counters["BM_CatHugeEntry/"]["peak_MB"];
        bench::check("pkg cat of a 1 GiB entry, peak memory (MB)", mb, "%.1f", mb < 32, "< 32");
    }
    if (r.counters.count("BM_ExtractVsPeer/")) {
        const double x = r.counters["BM_ExtractVsPeer/"]["ratio"];
        bench::check("pkg extract of 20,000 small files / peer (wall)", x, "%.2f", x <= 1.5, "<= 1.5");
    }
    benchmark::Shutdown();
    return 0;
}
