// The game search over a home folder whose Lutris game file names one large folder again and
// again: 2,000 lines "prefix: ~/big" over a folder of 20,000 entries (the folder is looked into
// once), and the same with one line, the peer.
#include "quest/GameSearch.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

namespace {

struct Home {
    TempDir dir;
    explicit Home(int lines) {
        namespace fs = std::filesystem;
        fs::create_directories(dir.file("big"));
        for (int i = 0; i < 20000; ++i)
            std::ofstream(dir.file("big/f" + std::to_string(i)));
        fs::create_directories(dir.file(".config/lutris/games"));
        std::ofstream yml(dir.file(".config/lutris/games/z.yml"));
        yml << "game:\n";
        for (int i = 0; i < lines; ++i)
            yml << "  prefix: ~/big\n";
    }
};

void BM_LutrisLinesOverALargeFolder(benchmark::State& state) {
    static Home many(2000), one(1);
    const Home& home = state.range(0) == 1 ? one : many;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindGameFolders(home.dir.path()));
    state.counters["lines"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_LutrisLinesOverALargeFolder)->Arg(1)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
