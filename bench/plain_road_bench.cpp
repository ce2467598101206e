// One whole ORVOHDR run (plain road: measure, align, fuse, tone-map) on a
// synthetic NV12 bracket.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <sys/resource.h>

#include "platform/platform.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

long maxRssKiB()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void BM_OrvohdrPlainRoad(benchmark::State &state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, w, h, 2.0);
    const size_t bytes = (size_t)w * h * 3 / 2;
    /* ORVOHDR works in place on its inputs: each run starts from fresh copies. */
    std::vector<uint8_t> src[3], work[3], out(bytes);
    for (int k = 0; k < 3; ++k) {
        src[k] = b.frames[k].data;
        work[k] = src[k];
    }
    /* The library logs every run; keep the benchmark's output readable. */
    tv_log_set_sink([](int, const char *, const char *, void *) {}, nullptr);
    const long rssBefore = maxRssKiB();
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 3; ++k) std::memcpy(work[k].data(), src[k].data(), bytes);
        state.ResumeTiming();
        ORVOHDR(w, h, w, h, work[0].data(), work[1].data(), work[2].data(), out.data(), 0, 60);
        benchmark::DoNotOptimize(out.data());
    }
    tv_log_set_sink(nullptr, nullptr);
    state.counters["MPix/s"] =
        benchmark::Counter((double)w * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    /* Growth of the peak resident size over the inputs already in memory. */
    state.counters["peak_extra_MiB"] = (double)(maxRssKiB() - rssBefore) / 1024.0;
}

} // namespace

BENCHMARK(BM_OrvohdrPlainRoad)->Args({4000, 3000})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
