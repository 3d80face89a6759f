// tolvarin-cli at the size of a large quest folder, run as the user runs it, in a child process:
// `list` of 5,000 quests with three 343 x 394 illustrations each (its CPU time and peak memory, and
// the same for 500 quests: ten times the quests should cost about ten times the time), and
// `connect` of all 5,000 in one command (wall time, the connection files absent at the start).
// The children are started by a process forked while this program is small, so that none inherits
// its peak memory.
#include "image/Fixtures.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"
#include "support/TempDir.h"

#include "BenchReport.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = 0;  // seconds
    double cpu = 0;   // user and system seconds of the child
    double peakMiB = 0;
    int status = -1;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs tolvarin-cli with the arguments in a child process; its output goes to /dev/null.
Run spawn(const std::vector<std::string>& args) {
    std::vector<std::string> store{TOLVARIN_CLI};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run r;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The process that starts every child; requests are argument lists, each argument followed by a
// NUL, then an empty one.
class Launcher {
public:
    void start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::abort();
        if (fork() == 0) {
            ::close(in[1]);
            ::close(out[0]);
            for (std::vector<std::string> args; readArgs(in[0], args); args.clear()) {
                const Run r = spawn(args);
                if (::write(out[1], &r, sizeof r) != sizeof r) break;
            }
            _exit(0);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    Run run(const std::vector<std::string>& args) {
        std::string request;
        for (const std::string& a : args)
            request += a + '\0';
        request += '\0';
        Run r;
        for (size_t done = 0; done < request.size();) {
            const ssize_t n = ::write(to_, request.data() + done, request.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        if (::read(from_, &r, sizeof r) != sizeof r) std::abort();
        return r;
    }

private:
    int to_ = -1, from_ = -1;
    static bool readArgs(int fd, std::vector<std::string>& args) {
        std::string arg;
        char buf[4096];
        static std::string pending;
        for (;;) {
            size_t i = 0;
            for (; i < pending.size(); ++i) {
                const char c = pending[i];
                if (c != '\0') {
                    arg += c;
                } else if (arg.empty()) {
                    pending.erase(0, i + 1);
                    return true;
                } else {
                    args.push_back(arg);
                    arg.clear();
                }
            }
            pending.clear();
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            pending.assign(buf, static_cast<size_t>(n));
        }
    }
};

Launcher launcher;

// A game folder with count copies of one quest package (logic, three own illustrations).
struct Game {
    TempDir dir;
    std::vector<std::string> names;
    explicit Game(int count) {
        os::createFolder(dir.file("PQuest"));
        std::ofstream(dir.file("zarvane.exe")) << "";
        const std::string old = os::currentFolder();
        GameDir = os::fromUtf8(dir.path());
        os::setCurrentFolder(dir.file("PQuest"));
        {
            TQuest q;
            q.PackagePath = u"model.pkg";
            q.Name = u"Квест";
            for (int i = 0; i < 2048; ++i)
                q.Logic.ByteAdd(static_cast<uint8_t>(i * 7));
            for (int i = 0; i < 3; ++i) {
                auto b = std::make_unique<TBufQX>();
                b->StrAdd(fixtures::jpeg(fixtures::photo(343, 394, i + 1), 85));
                q.Picture_Add(std::move(b), u"Ссылка\r\n", u"");
            }
            q.SaveToPack();
        }
        os::setCurrentFolder(old);
        for (int n = 0; n < count; ++n) {
            names.push_back("quest" + std::to_string(n) + ".pkg");
            fs::copy_file(dir.file("PQuest/model.pkg"), dir.file("PQuest/" + names.back()));
        }
        fs::remove(dir.file("PQuest/model.pkg"));
    }
};

Game& game(int count) {
    static std::map<int, std::unique_ptr<Game>> games;
    auto& g = games[count];
    if (!g) g = std::make_unique<Game>(count);
    return *g;
}

void BM_List(benchmark::State& state) {
    Game& g = game(static_cast<int>(state.range(0)));
    Run r;
    for (auto _ : state) {
        r = launcher.run({"list", g.dir.path()});
        state.SetIterationTime(r.cpu);
    }
    state.counters["peak_MiB"] = r.peakMiB;
    state.counters["exit_status"] = r.status;
    if (r.status != 0) state.SkipWithError("list failed");
}
BENCHMARK(BM_List)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ConnectAll(benchmark::State& state) {
    Game& g = game(static_cast<int>(state.range(0)));
    std::vector<std::string> args{"connect", g.dir.path()};
    args.insert(args.end(), g.names.begin(), g.names.end());
    Run r;
    for (auto _ : state) {
        fs::remove(g.dir.file("Tolvarin.txt"));
        fs::remove(g.dir.file("Tolvarin.hst"));
        r = launcher.run(args);
        state.SetIterationTime(r.wall);
    }
    state.counters["exit_status"] = r.status;
    if (r.status != 0) state.SkipWithError("connect failed");
}
BENCHMARK(BM_ConnectAll)->Arg(5000)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string a;
    in >> a;
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    launcher.start();
    bench::initialize(argc, argv);
    bench::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string machine = " (load average " + load() + ")";
    if (reporter.has("BM_List/5000")) {
        const double cpu = reporter.times["BM_List/5000"].real / 1e3;
        const double peak = reporter.counters["BM_List/5000"]["peak_MiB"];
        bench::check("list of 5,000 quests, CPU (s)" + machine, cpu, "%.2f", cpu < 1.0, "< 1.0");
        bench::check("list of 5,000 quests, peak memory (MB)", peak * 1.048576, "%.1f", peak * 1.048576 < 100, "< 100");
        if (reporter.has("BM_List/500")) {
            const double x = reporter.times["BM_List/5000"].real / reporter.times["BM_List/500"].real;
            bench::check("list of 5,000 quests / list of 500 (CPU)", x, "%.1f", x <= 12, "<= 12 (linear: 10)");
        }
    }
    if (reporter.has("BM_ConnectAll/5000")) {
        const double wall = reporter.times["BM_ConnectAll/5000"].real / 1e3;
        bench::check("connect of 5,000 quests in one command, wall (s)" + machine, wall, "%.2f", wall < 2.0, "< 2.0");
    }
    benchmark::Shutdown();
    return 0;
}
