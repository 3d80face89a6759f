// Hostile quests: loading one with 1,000, 10,000 and the most picture entries or link lines a quest
// may have, beside reading its description alone (the peer): the time per entry stays the same as
// the lists grow, so loading is linear. And the peak memory of `tolvarin-cli list` on a quest folder
// with three decompression bombs, beside the same folder without them: the bombs are refused before
// they are inflated.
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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

enum class Kind { Images, Links };

struct Folder {
    TempDir dir;
    Folder() {
        os::createFolder(dir.file("PQuest"));
        GameDir = os::fromUtf8(dir.path());
        os::setCurrentFolder(dir.file("PQuest"));
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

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

void perEntry(benchmark::State& state) {
    state.counters["entries"] = static_cast<double>(state.range(0));
    state.counters["seconds_per_entry"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void loadQuest(benchmark::State& state, Kind kind) {
    const WStr name = os::fromUtf8(make(kind, static_cast<int>(state.range(0))));
    for (auto _ : state) {
        TQuest q;
        q.LoadFromPack(name);
        if (q.PackagePath.empty()) state.SkipWithError("the quest did not load");
        benchmark::DoNotOptimize(q.Pictures.data());
    }
    perEntry(state);
}

// The peer: what any reader of the quest must do, reading and parsing its description.
void parseDescription(benchmark::State& state, Kind kind) {
    const WStr name = os::fromUtf8(make(kind, static_cast<int>(state.range(0))));
    TPackFileQX pack;
    pack.Open(name, os::Access::Read);
    for (auto _ : state) {
        TBufQX buf;
        ReadPackEntry(pack, u"questinfo.txt", buf);
        uint32_t logicCrc = 0;
        QuestInfoUnpack(buf, logicCrc);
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
BENCHMARK(BM_LoadImages)->Arg(1000)->Arg(10000)->Arg(kQuestPictureLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseImages)->Arg(1000)->Arg(10000)->Arg(kQuestPictureLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLinks)->Arg(1000)->Arg(10000)->Arg(kQuestLinkLineLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLinks)->Arg(1000)->Arg(10000)->Arg(kQuestLinkLineLimit)->Unit(benchmark::kMillisecond);

// `tolvarin-cli list` of a game folder as a child process: its exit status and peak memory (MiB).
struct ListRun {
    int status = -1;
    double peakMiB = 0;
};

ListRun listFolder(const std::string& game) {
    std::vector<std::string> store{TOLVARIN_CLI, "list", game};
    std::vector<char*> argv;
    for (std::string& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ListRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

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
    ListRun run;
    for (auto _ : state)
        run = listFolder(game);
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
