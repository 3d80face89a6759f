// Ctrl+A then Space against Подключить on the same 34 quests, half of them connected: the toggle
// (ToggleConnections, one batch that disconnects 17 and connects 17) and the connect of the whole
// selection (ConnectQuests(quests, true), which connects the other 17). Both run in one program on
// the same folder so that their ratio is meaningful. Each iteration starts from the same connection
// files (restored outside the timing) and a data folder without copies, of the benchmark's own
// (XDG_DATA_HOME), so that each keeps its dated copies as after a change of the list: a copy
// equal to the newest one would not be written again.
#include "LargeGame.h"
#include "platform/CodePage.h"
#include "quest/Connection.h"
#include "quest/GameDir.h"
#include "quest/QuestList.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kQuests = 34;

struct Folder {
    TempDir data;  // the user's data folder, where the copies of the connection files go
    LargeGame large{kQuests};
    TGameFolder game{large.dir.path()};
    TQuestList quests;
    std::vector<TQuest*> all;
    std::vector<bool> connected;  // each quest's state at the start of an iteration
    std::string list, history;    // the connection files at the start of an iteration

    Folder() {
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        LoadQuestList(game, quests);
        std::vector<TQuest*> every2nd;
        for (size_t i = 0; i < quests.size(); ++i) {
            all.push_back(quests[i].get());
            if (i % 2 == 0) every2nd.push_back(quests[i].get());
        }
        ConnectQuests(every2nd, true);
        for (TQuest* q : all)
            connected.push_back(q->Connected);
        list = TempDir::read(game.ConnectionList());
        history = TempDir::read(game.ConnectionHistory());
    }

    void reset() {
        std::ofstream(game.ConnectionList(), std::ios::binary | std::ios::trunc) << list;
        std::ofstream(game.ConnectionHistory(), std::ios::binary | std::ios::trunc) << history;
        for (size_t i = 0; i < all.size(); ++i)
            all[i]->Connected = connected[i];
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

template <typename Change> void run(benchmark::State& state, Change change) {
    Folder& f = folder();
    if (f.all.size() != kQuests) {
        state.SkipWithError("not every quest loaded");
        return;
    }
    namespace fs = std::filesystem;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<fs::path> copies;  // the folders stay, as they do after the first copy
        for (const auto& entry : fs::recursive_directory_iterator(f.data.path()))
            if (entry.is_regular_file()) copies.push_back(entry.path());
        for (const fs::path& copy : copies)
            fs::remove(copy);
        f.reset();
        state.ResumeTiming();
        change(f.all);
    }
    // The last run's copies must be in the benchmark's data folder, or their writing was not measured.
    int copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(f.data.path()))
        copies += entry.is_regular_file();
    if (copies != 2) state.SkipWithError("not one copy of each connection file");
    f.reset();
}

void BM_ToggleAll(benchmark::State& state) {
    run(state, [](const std::vector<TQuest*>& quests) { ToggleConnections(quests); });
}
void BM_ConnectAll(benchmark::State& state) {
    run(state, [](const std::vector<TQuest*>& quests) { ConnectQuests(quests, true); });
}
BENCHMARK(BM_ToggleAll)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ConnectAll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
