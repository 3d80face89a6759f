// The peak memory of `tolvarin-cli list` on a quest folder with three decompression bombs, beside the
// same folder without them (the peer): the bombs are refused, with exit status 1, before they are
// inflated. A program of its own, so that the child's peak is not this process's: a child started
// with the parent's memory counts the parent's peak as its own.
#include "../../tests/quest/HostileQuest.h"

#include "ChildRun.h"
#include "platform/Path.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

namespace {

struct Bombs {
    TempDir with, without;
    Bombs() {
        for (const TempDir* d : {&with, &without}) {
            os::createFolder(d->file("PQuest"));
            HostileQuest good;
            good.logic = "logic";
            good.name = "Good";
            WriteHostileQuest(d->file("PQuest/good.pkg"), good);
        }
        constexpr int64_t MiB = int64_t{1} << 20;
        HostileQuest logic;  // quest logic that inflates to 512 MiB
        logic.logicZeros = 512 * MiB;
        WriteHostileQuest(with.file("PQuest/logic.pkg"), logic);
        HostileQuest named;  // one 64 MiB picture named 24 times
        named.logic = "logic";
        named.zeroPictures["0"] = 64 * MiB;
        named.images.assign(24, "0");
        WriteHostileQuest(with.file("PQuest/named.pkg"), named);
        HostileQuest many;  // eight pictures within the entry limit, 120 MiB in all
        many.logic = "logic";
        for (int i = 0; i < 8; ++i) {
            many.zeroPictures[std::to_string(i)] = 15 * MiB;
            many.images.push_back(std::to_string(i));
        }
        WriteHostileQuest(with.file("PQuest/many.pkg"), many);
    }
};

void listPeak(benchmark::State& state, bool withBombs) {
    static Bombs bombs;
    const std::string game = withBombs ? bombs.with.path() : bombs.without.path();
    bench::ChildRun run;
    for (auto _ : state)
        run = bench::runChild(TOLVARIN_CLI, {"list", game}, bench::ChildErrors::Hidden);
    state.counters["peak_MiB"] = run.peakMiB;
    state.counters["exit_status"] = run.status;
    if (withBombs && (run.status != 1 || run.peakMiB >= 100))
        state.SkipWithError("bombs not refused within 100 MB");
}

void BM_ListThreeBombs(benchmark::State& state) {
    listPeak(state, true);
}
void BM_ListWithoutBombs(benchmark::State& state) {
    listPeak(state, false);
}
BENCHMARK(BM_ListThreeBombs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListWithoutBombs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
