// One whole ORVOHDR run in the engine's default configuration (tone road:
// small copies, deghosting, four-band fusion with the tone mapping built in,
// crop rescale) on a synthetic NV12 bracket.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <malloc.h>

#include "platform/platform.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

size_t heapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t g_heapPeak;

int32_t samplePeak(int32_t, int32_t, void *)
{
    const size_t now = heapInUse();
    if (now > g_heapPeak) g_heapPeak = now;
    return 0;
}

/* The tone road reports only before its bands, so the run is made in mode 3:
 * it returns with every buffer the bands use still attached, where the heap
 * is sampled, then the four bands are fused on request. */
double peakExtraMiB(std::vector<uint8_t> *work, int w, int h)
{
    const size_t base = heapInUse();
    g_heapPeak = base;
    QEV_EXP_HANDLE *eh = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &eh) == QEV_OK) {
        OSKV_OFFSCREEN in[3];
        for (int k = 0; k < 3; ++k) {
            in[k] = OSKV_OFFSCREEN{};
            in[k].u32PixelArrayFormat = QEV_FMT_NV12;
            in[k].width = w;
            in[k].height = h;
            in[k].ppu8Plane[0] = work[k].data();
            in[k].ppu8Plane[1] = work[k].data() + (size_t)w * h;
            in[k].pitch[0] = in[k].pitch[1] = w;
        }
        OSKV_OFFSCREEN out[3];
        std::memcpy(out, in, sizeof out);
        QEV_PARAM param = {25, 0};
        if (QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, 2, &param, 3, samplePeak, nullptr) == QEV_OK) {
            samplePeak(0, 0, nullptr);
            for (int band = 0; band < 4; ++band) QEV_Processing_GetResult(nullptr, eh, in, 3, out, 2, 0, band);
        }
    }
    if (eh) QEV_EXP_Uninit(nullptr, eh);
    return (double)(g_heapPeak - base) / (1024.0 * 1024.0);
}

void BM_OrvohdrToneRoad(benchmark::State &state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, w, h, 2.0);
    const size_t bytes = (size_t)w * h * 3 / 2;
    std::vector<uint8_t> src[3], work[3], out(bytes);
    for (int k = 0; k < 3; ++k) {
        src[k] = b.frames[k].data;
        work[k] = src[k];
    }
    tv_log_set_sink([](int, const char *, const char *, void *) {}, nullptr);
    const double peakMiB = peakExtraMiB(work, w, h);
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 3; ++k) std::memcpy(work[k].data(), src[k].data(), bytes);
        state.ResumeTiming();
        ORVOHDR(w, h, w, h, work[0].data(), work[1].data(), work[2].data(), out.data(), 0, 25);
        benchmark::DoNotOptimize(out.data());
    }
    tv_log_set_sink(nullptr, nullptr);
    state.counters["MPix/s"] =
        benchmark::Counter((double)w * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_extra_MiB"] = peakMiB;
}

} // namespace

BENCHMARK(BM_OrvohdrToneRoad)->Args({4000, 3000})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
