// Loading a quest folder of 500 packages, each with three own pictures (343 x 394 JPEG), one game
// picture and quest logic, as the main window does at start. Beside it, the same packages with
// every entry read and inflated through the package layer alone: the difference is what the quest
// record adds (description check, parsing, connection list lookups, game picture reads).
#include "image/Fixtures.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "quest/QuestList.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <fstream>

namespace {

constexpr int kQuests = 500;

// Builds DATA/common.pkg holding one game picture at DATA\PQI\Game.jpg, 500 quest packages under
// PQuest, and Tolvarin.txt listing every second quest.
struct Folder {
    TempDir dir;
    TGameFolder game{dir.path()};
    Folder() {
        os::createFolder(dir.file("PQuest"));
        os::createFolder(dir.file("DATA"));
        {
            TPackFileQX common;
            common.CreateNew(os::fromUtf8(dir.file("DATA/common.pkg")));
            common.Root->Folder_Add(u"DATA\\PQI");
            // The picture is first written as a plain file, whose returned path is the source
            // File_Add packs into the package.
            const std::string pic = dir.write("g.jpg", fixtures::jpeg(fixtures::photo(343, 394, 99), 85));
            common.Root->Folder_FindPath(u"DATA\\PQI")
                ->File_Add(os::fromUtf8(pic), u"Game.jpg", kHsKindPacked);
            common.Save();
            common.SaveCompact();
        }
        std::string pictures[3];
        // The three JPEGs are encoded once and shared by all 500 quests.
        for (int i = 0; i < 3; ++i)
            pictures[i] = fixtures::jpeg(fixtures::photo(343, 394, i + 1), 85);
        std::string list = "Next=10250\r\n";
        for (int n = 0; n < kQuests; ++n) {
            TQuest q(game);
            q.PackagePath = os::fromUtf8("quest" + std::to_string(n) + ".pkg");
            q.Name = u"Квест";
            for (int i = 0; i < 2048; ++i)
                q.Logic.ByteAdd(static_cast<uint8_t>(i * 7 + n));
            for (int i = 0; i < 3; ++i) {
                auto b = std::make_unique<TBufQX>();
                b->StrAdd(pictures[i]);
                q.Picture_Add(std::move(b), u"Ссылка\r\n", u"");
            }
            // An empty buffer with the name Game.jpg: the fourth picture refers to the game
            // picture by name and has no bytes of its own.
            q.Picture_Add(std::make_unique<TBufQX>(), u"", u"Game.jpg");
            q.SaveToPack();
            // Only even n are listed, 250 lines: n = 0 gives "10000=quest0.pkg", n = 498 gives
            // "10249=quest498.pkg", so Next=10250 is one past the last key.
            if (n % 2 == 0) list += std::to_string(10000 + n / 2) + "=quest" + std::to_string(n) + ".pkg\r\n";
        }
        // Binary mode writes the \r\n line ends unchanged.
        std::ofstream(dir.file("Tolvarin.txt"), std::ios::binary) << list;
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_LoadQuestList(benchmark::State& state) {
    // Building the folder here keeps its construction out of the timed loop.
    folder();
    for (auto _ : state) {
        TQuestList quests;
        LoadQuestList(folder().game, quests);
        // A count other than 500 means some package failed to load.
        if (quests.size() != kQuests) state.SkipWithError("not every quest loaded");
        benchmark::DoNotOptimize(quests.data());
    }
    state.counters["seconds_per_quest"] =
        benchmark::Counter(static_cast<double>(kQuests),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadQuestList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening every package and reading every entry through the package layer alone.
void walk(TPackFileQX& pack, THsFolderQX& f, const WStr& prefix, std::vector<uint8_t>& scratch) {
    // Visits each entry of a folder, skipping free ones, and recurses into subfolders with a
    // backslash-joined path, so every file is opened by its full path.
    for (uint32_t i = 0; i < f.Count; ++i) {
        THsEntryQX* e = f.Entry_Get(static_cast<int32_t>(i));
        if (e->Free) continue;
        const WStr path = prefix + e->Name_Get();
        if (e->Kind == kHsKindFolder) {
            walk(pack, *f.Link_Get(e), path + u"\\", scratch);
            continue;
        }
        const int32_t n = pack.File_Open(path);
        const int32_t size = pack.File_Size(n);
        // Resizing reuses scratch's capacity, so once the largest entry has been read no more
        // allocation happens.
        scratch.resize(static_cast<size_t>(size) + 1);
        pack.File_Read(n, scratch.data(), size);
        pack.File_Close(n);
    }
}

void BM_ReadPackagesOnly(benchmark::State& state) {
    folder();
    std::vector<uint8_t> scratch;
    for (auto _ : state) {
        for (const std::string& name : os::listFiles(".", "*.pkg")) {
            TPackFileQX pack;
            pack.Open(os::fromUtf8(name));
            walk(pack, *pack.Root, u"", scratch);
        }
    }
    // Same per-quest counter as the load benchmark, so the two read side by side.
    state.counters["seconds_per_quest"] =
        benchmark::Counter(static_cast<double>(kQuests),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadPackagesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
