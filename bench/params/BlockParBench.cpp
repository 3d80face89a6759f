// Reading and writing 5 MB of parameter text, against splitting the same buffer into lines alone.
#include "params/QX_BlockPar.h"

#include "BenchReport.h"
#include "base/QX_Buf.h"
#include "platform/CodePage.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int64_t TextSize = 5 << 20;  // 8-bit; the UTF-16 text is twice as long

// A language-table-like tree: blocks of about 40 parameters with Russian texts, some comments.
const TBlockParQX& sampleTree() {
    static TBlockParQX tree(true);
    static const bool built = [] {
        TBlockParQX* rus = tree.Block_Add(u"Rus");
        int64_t bytes = 0;
        for (int form = 0; bytes < TextSize; ++form) {
            TBlockParQX* b = rus->Block_Add(u"Form" + os::fromUtf8(std::to_string(form)));
            for (int i = 0; i < 40; ++i) {
                TBlockParElQX* el = b->Par_Add(u"Control" + os::fromUtf8(std::to_string(i * 37 % 40)),
                                               u"Текст надписи номер " + os::fromUtf8(std::to_string(i)));
                if (i % 10 == 0) el->ElComment = u" // примечание";
                bytes += 8 + el->ElName.size() + 1 + el->ElValue.size() + el->ElComment.size() + 2;
            }
            b->El_Add()->ElComment = u"// конец формы";
        }
        return true;
    }();
    (void)built;
    return tree;
}

const TBufQX& sampleText(bool ansi) {
    static TBufQX text[2];
    TBufQX& b = text[ansi];
    if (b.Len == 0) sampleTree().SaveToBuf(b, ansi);
    return b;
}

void copy(const TBufQX& from, TBufQX& to) {
    to.Clear();
    to.BufAdd(from.Data, from.Len);
    to.PointerSet(0);
}

void BM_Read(benchmark::State& state) {
    const bool ansi = state.range(0), keepComments = state.range(1);
    TBufQX buf;
    copy(sampleText(ansi), buf);
    for (auto _ : state) {
        buf.PointerSet(0);
        TBlockParQX t(!keepComments);  // sorted like the language table, unsorted like a connection list
        t.LoadFromBuf(buf, keepComments);
        benchmark::DoNotOptimize(t.ElCount);
    }
    state.SetBytesProcessed(state.iterations() * buf.Len);
    state.counters["MB"] = buf.Len / 1048576.0;
}
BENCHMARK(BM_Read)
    ->ArgNames({"ansi", "comments"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// The floor: the same lines read and converted, nothing parsed.
void BM_LinesOnly(benchmark::State& state) {
    const bool ansi = state.range(0);
    TBufQX buf;
    copy(sampleText(ansi), buf);
    for (auto _ : state) {
        buf.PointerSet(ansi ? 0 : 2);
        size_t n = 0;
        while (!buf.IsEnd())
            n += (ansi ? os::fromCodePage(buf.LineGet()) : buf.WLineGet()).size();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * buf.Len);
}
BENCHMARK(BM_LinesOnly)->ArgName("ansi")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Write(benchmark::State& state) {
    const bool ansi = state.range(0);
    int64_t bytes = 0;
    for (auto _ : state) {
        TBufQX buf;
        sampleTree().SaveToBuf(buf, ansi);
        bytes += buf.Len;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Write)->ArgName("ansi")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One sorted block whose names come in reverse order: the worst case for an index kept sorted by
// insertion. Reading indexes a block at once; Par_Add shifts the index for every element.
std::string reverseText(int n) {
    std::string text;
    for (int i = n; i > 0; --i)
        text += "k" + std::to_string(1000000 + i) + "=v\r\n";
    return text;
}

void BM_ReadReverseSorted(benchmark::State& state) {
    const std::string text = reverseText(static_cast<int>(state.range(0)));
    TBufQX buf;
    buf.BufAdd(text.data(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        buf.PointerSet(0);
        TBlockParQX t(true);
        t.LoadFromBuf(buf, false);
        benchmark::DoNotOptimize(t.SortCount);
    }
    state.SetBytesProcessed(state.iterations() * buf.Len);
}
BENCHMARK(BM_ReadReverseSorted)->Arg(20000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_ParAddReverseSorted(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TBlockParQX t(true);
        for (int i = n; i > 0; --i)
            t.Par_Add(u"k" + os::fromUtf8(std::to_string(1000000 + i)), u"v");
        benchmark::DoNotOptimize(t.SortCount);
    }
}
BENCHMARK(BM_ParAddReverseSorted)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Not interleaved: a tree's first reading after other work fills the pool's cache of chunks,
    // which short interleaved runs would count again and again.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    sampleText(true);  // made before timing starts
    sampleText(false);
    bench::Reporter r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\n");
    const auto ratio = [&](const char* what, const std::string& read, const std::string& lines) {
        if (!r.has(read) || !r.has(lines)) return;
        const double x = r.times[read].cpu / r.times[lines].cpu;
        bench::check(std::string("parameter text read / line splitting, ") + what + " (CPU)", x, "%.2f",
                     x <= 2.5, "<= 2.5");
    };
    ratio("8-bit", "BM_Read/ansi:1/comments:0", "BM_LinesOnly/ansi:1");
    ratio("UTF-16", "BM_Read/ansi:0/comments:0", "BM_LinesOnly/ansi:0");
    ratio("8-bit, comments kept", "BM_Read/ansi:1/comments:1", "BM_LinesOnly/ansi:1");
    benchmark::Shutdown();
    return 0;
}
