// Whole plain-road runs (measure, align, fuse, tone-map) through the engine
// API on synthetic planar (I420, I422H) and packed (YUYV) brackets, beside
// the NV12 run of the same size.
#include <benchmark/benchmark.h>

#include <cstring>

#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

void BM_PlainRoadByFormat(benchmark::State &state)
{
    const uint32_t fmt = (uint32_t)state.range(0);
    const int w = (int)state.range(1), h = (int)state.range(2);
    QEV_EXP_HANDLE *eh = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &eh) != QEV_OK) {
        state.SkipWithError("no engine handle");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        tvtest::Bracket b = tvtest::makeBracket(fmt, w, h, 2.0); /* the run fuses over its frames */
        OSKV_OFFSCREEN in[3], out[3];
        std::memcpy(in, b.in, sizeof in);
        std::memcpy(out, b.in, sizeof out);
        QEV_PARAM param = {60, 0};
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, 2, &param, 1, nullptr, nullptr));
    }
    QEV_EXP_Uninit(nullptr, eh);
}

BENCHMARK(BM_PlainRoadByFormat)
    ->Args({QEV_FMT_NV12, 1920, 1080})
    ->Args({QEV_FMT_I420, 1920, 1080})
    ->Args({QEV_FMT_I422H, 1920, 1080})
    ->Args({QEV_FMT_YUYV, 1920, 1080})
    ->Unit(benchmark::kMillisecond);

} // namespace
