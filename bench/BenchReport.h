#pragma once
// What the benchmark programs share: a reporter that keeps each benchmark's real and CPU time per
// iteration (the median of its repetitions, or its one run), and the summary lines that compare a
// figure with its target. scripts/bench.sh gathers every "check:" line at the end of `make bench`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The machine's one-minute load average as the system reports it, for figures that are wall times.
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a;
    in >> a;
    return a;
}

struct Times {
    double real = 0;
    double cpu = 0;
};

class Reporter : public benchmark::ConsoleReporter {
public:
    // By "function/args", e.g. "BM_PackRead/0".
    std::map<std::string, Times> times;
    std::map<std::string, std::map<std::string, double>> counters;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && !(r.run_type == Run::RT_Iteration && r.repetitions <= 1)) continue;
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            times[key] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            for (const auto& [name, c] : r.counters)
                counters[key][name] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool has(const std::string& key) const { return times.count(key) != 0; }
};

// benchmark::Initialize with the repetitions of different benchmarks run interleaved in random
// order, so that a peer and what is compared with it see the same machine (alternating runs),
// unless the command line says otherwise.
inline void initialize(int& argc, char**& argv) {
    static std::vector<char*> args;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + argc);
    bool given = false;
    for (char* a : args)
        given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!given) args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

// One summary line: what was measured, the figure, the target and whether it is met.
inline void check(const std::string& what, double value, const char* format, bool ok,
                  const std::string& target) {
    char figure[64];
    std::snprintf(figure, sizeof figure, format, value);
    std::printf("check: %-58s %10s   target %-12s %s\n", what.c_str(), figure, target.c_str(),
                ok ? "ok" : "MISSED");
}

}  // namespace bench
