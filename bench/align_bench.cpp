// Stage 1 of the plain road (measuring, roles, chroma statistics, global and
// sparse tile alignment) on a three-stop NV12 bracket with shifted frames.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/engine_handle.h"
#include "support/align_scene.h"

static void BM_PlainStage1(benchmark::State &state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, w, h, {6, -4}, {-10, 8}, 2.0);
    QEV_EXP_HANDLE *e = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &e) != 0) {
        state.SkipWithError("engine");
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t st =
            QEV_AlignHighDynamicRangeImage_Stage1(nullptr, e, b.in, nullptr, 3, nullptr, 2, 0, nullptr, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (st != 0 || e->lGlobalOffset[0].dx != 6) {
            state.SkipWithError("stage 1 failed");
            break;
        }
        state.PauseTiming();
        QEV_EXP_FreeBuffer(nullptr, e); /* the run's release, as the driver does */
        state.ResumeTiming();
    }
    const double n = (double)state.iterations();
    const double mp = (double)w * h / 1e6;
    state.counters["ms"] = n > 0 ? 1e3 * seconds / n : 0.0;
    state.counters["MP/s"] = seconds > 0 ? mp * n / seconds : 0.0;
    QEV_EXP_FreeBuffer(nullptr, e);
    QEV_EXP_Uninit(nullptr, e);
}
BENCHMARK(BM_PlainStage1)->Args({4000, 3000})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
