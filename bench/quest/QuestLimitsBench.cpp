// Hostile quests: loading one with 1,000, 10,000 and the most picture entries or link lines a quest
// may have, beside reading its description alone (the peer): the time per entry stays the same as
// the lists grow, so loading is linear.
#include "../../tests/quest/HostileQuest.h"

#include "base/QX_Buf.h"
#include "pack/QX_HsFile.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "quest/GameImageStore.h"
#include "quest/Quest.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

namespace {

// Images writes count picture entries all naming picture "0"; Links writes one image and count
// link lines.
enum class Kind { Images, Links };

// One temporary folder shared by every benchmark here; dir is declared before game, so its path
// exists when the game folder is built from it.
struct Folder {
    TempDir dir;
    TGameFolder game{dir.path()};
    Folder() { os::createFolder(dir.file("PQuest")); }
};

Folder& folder() {
    static Folder f;
    return f;
}

// Writes a hostile package into the shared PQuest and returns its file name, e.g. Links with 1000
// gives "links1000.pkg"; the load and parse benchmarks with equal arguments rewrite the same file.
std::string make(Kind kind, int count) {
    HostileQuest q;
    q.logic = "logic";
    q.pictures["0"] = "\xFF\xD8" + std::string(1000, 'x');
    if (kind == Kind::Images) {
        q.images.assign(static_cast<size_t>(count), "0");
    } else {
        q.images = {"0"};
        for (int i = 0; i < count; ++i)
            q.links.push_back({"0", "link line " + std::to_string(i)});
    }
    const std::string name = (kind == Kind::Images ? "images" : "links") + std::to_string(count) + ".pkg";
    WriteHostileQuest(folder().dir.file("PQuest/" + name), q);
    return name;
}

// The invariant-rate counter is entries times iterations over time, and kInvert turns it into
// seconds per entry: 10,000 entries loaded in 5 ms give 5e-7.
void perEntry(benchmark::State& state) {
    state.counters["entries"] = static_cast<double>(state.range(0));
    state.counters["seconds_per_entry"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The package is written once, outside the timed loop; each iteration loads it into a fresh quest
// record.
void loadQuest(benchmark::State& state, Kind kind) {
    const WStr name = os::fromUtf8(make(kind, static_cast<int>(state.range(0))));
    for (auto _ : state) {
        TQuest q(folder().game);
        q.LoadFromPack(name);
        // An empty PackagePath after LoadFromPack is taken as a failed load.
        if (q.PackagePath.empty()) state.SkipWithError("the quest did not load");
        benchmark::DoNotOptimize(q.Pictures.data());
    }
    perEntry(state);
}

// The peer: what any reader of the quest must do, reading and parsing its description.
void parseDescription(benchmark::State& state, Kind kind) {
    const WStr name = os::fromUtf8(make(kind, static_cast<int>(state.range(0))));
    // The package is opened once; each iteration reads only its questinfo.txt entry.
    TPackFileQX pack;
    pack.Open(name, os::Access::Read);
    for (auto _ : state) {
        TBufQX buf;
        ReadPackEntry(pack, u"questinfo.txt", buf);
        uint32_t logicCrc = 0;
        QuestInfoUnpack(buf, logicCrc);
        // Parsing starts at offset 16 of the entry buffer, wherever QuestInfoUnpack left the
        // pointer.
        buf.PointerSet(16);
        TBlockParQX tree(true);
        tree.LoadFromBuf(buf, false);
        benchmark::DoNotOptimize(tree.ElCount);
    }
    perEntry(state);
}

void BM_LoadImages(benchmark::State& state) {
    loadQuest(state, Kind::Images);
}
void BM_ParseImages(benchmark::State& state) {
    parseDescription(state, Kind::Images);
}
void BM_LoadLinks(benchmark::State& state) {
    loadQuest(state, Kind::Links);
}
void BM_ParseLinks(benchmark::State& state) {
    parseDescription(state, Kind::Links);
}
// Comparing seconds_per_entry across the three sizes shows whether loading stays linear up to the
// limit.
BENCHMARK(BM_LoadImages)->Arg(1000)->Arg(10000)->Arg(kQuestPictureLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseImages)->Arg(1000)->Arg(10000)->Arg(kQuestPictureLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLinks)->Arg(1000)->Arg(10000)->Arg(kQuestLinkLineLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLinks)->Arg(1000)->Arg(10000)->Arg(kQuestLinkLineLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
