// The main window on a large quest folder: from the start-up's first step (run guard, game folder,
// clean-up of leftovers, language table) until the window has painted itself once, with 50, 500
// and 5,000 quests of three 343 x 394 illustrations each. Wall time, in this process, on Qt's
// offscreen platform (no display server's own time is counted).
#include "LargeGame.h"

#include "BenchReport.h"
#include "app/Startup.h"
#include "ui/FormMain.h"
#include "ui/WindowStartup.h"

#include <QApplication>
#include <QEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

// Ends the event loop at the window's first paint.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QApplication::quit();
        }
        return false;
    }
};

void startUntilPainted(const TGameFolder& game) {
    CreateWindows(game);
    FirstPaint watch;
    ProgramWindows().FormMain->installEventFilter(&watch);
    ProgramWindows().FormMain->show();
    if (!watch.painted) QApplication::exec();
    DestroyWindows();
}

void BM_WindowUp(benchmark::State& state) {
    LargeGame& g = largeGame(static_cast<int>(state.range(0)));
    StartupOptions options;
    options.gameFolder.commandLine = g.dir.path();
    int status = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        status = RunStartup(startUntilPainted, options);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (status != 0) state.SkipWithError("the start was refused");
}
BENCHMARK(BM_WindowUp)->Arg(50)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TempDir data;  // the user's data folder of this run
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    QApplication app(argc, argv);
    bench::initialize(argc, argv);
    bench::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.has("BM_WindowUp/5000")) {
        const double wall = reporter.times["BM_WindowUp/5000"].real / 1e3;
        bench::check("main window up with 5,000 quests, wall (s) (load average " + bench::loadAverage() + ")", wall, "%.2f",
                     wall < 2.0, "< 2.0");
    }
    benchmark::Shutdown();
    return 0;
}
