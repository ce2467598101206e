// Both roads stage by stage on a synthetic NV12 bracket at 12 MP and 2 MP:
// the mean time of each stage in milliseconds, the whole run in megapixels
// per second and the run's peak extra heap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/frames.h"
#include "support/stage_runs.h"
#include "tervane_hdr.h"

namespace {

using RoadFn = int32_t (*)(OSKV_OFFSCREEN[3], int32_t, int32_t, tvtest::StageTimes *);

// Runs one road repeatedly on the same bracket and turns its per-stage times into counters; the
// two benchmarks below differ only in the road function and strength they pass. Before each run,
// with the clock paused, the pixels are restored from saved copies and the image records are
// copied afresh, so no run sees what an earlier one wrote. Times are summed over the runs, while
// the heap figure is the largest of them.
void runRoad(benchmark::State &state, RoadFn road, int32_t strength)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, w, h, 2.0);
    std::vector<uint8_t> src[3];
    for (int k = 0; k < 3; ++k) src[k] = b.frames[k].data;
    tv_log_set_sink([](int, const char *, const char *, void *) {}, nullptr);
    double sum[tvtest::kMaxStages] = {};
    tvtest::StageTimes t;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Copying into the existing buffers, not replacing them, keeps the plane pointers in b.in
        // valid.
        for (int k = 0; k < 3; ++k) std::memcpy(b.frames[k].data.data(), src[k].data(), src[k].size());
        OSKV_OFFSCREEN in[3];
        std::memcpy(in, b.in, sizeof in);
        state.ResumeTiming();
        if (road(in, strength, 0, &t) != QEV_OK) state.SkipWithError("run failed");
        for (int i = 0; i < t.count; ++i) sum[i] += t.seconds[i];
        if (t.peakExtraMiB > peak) peak = t.peakExtraMiB;
    }
    tv_log_set_sink(nullptr, nullptr);
    // Stage names and count come from the last run. kAvgIterations divides by the iterations, so
    // 0.6 s summed over 3 runs shows as 200 ms. Counters are sorted by name, and the leading index
    // keeps stages 0 to 9 in run order.
    for (int i = 0; i < t.count; ++i)
        state.counters[std::to_string(i) + " " + t.name[i] + " ms"] =
            benchmark::Counter(sum[i] * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["MPix/s"] =
        benchmark::Counter((double)w * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_extra_MiB"] = peak;
}

void BM_PlainRoadStages(benchmark::State &state) { runRoad(state, tvtest::runPlainStages, 60); }
void BM_ToneRoadStages(benchmark::State &state) { runRoad(state, tvtest::runToneStages, 25); }

} // namespace

// Wall time drives the iteration count and the rate, since the default CPU time of the main thread
// would leave out work done on other threads.
BENCHMARK(BM_PlainRoadStages)->Args({4000, 3000})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneRoadStages)->Args({4000, 3000})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
