// Per-tile exposure weights of one 256 x 256 tile, and the ghost pass on the
// block maps of a 4000 x 3000 frame with a few moving patches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine_handle.h"

// Times two engine calls on their own, filling by hand the handle fields and buffers they are
// given instead of running a whole road. The handle stores raw pointers into local vectors, so
// each vector gets its final size before its address is taken and must not be resized afterwards.
// The tile benchmark repeats on the same buffers, while the ghost benchmark restores its three
// exposure maps outside the timed part before each run.
static void BM_TileWeights(benchmark::State &state)
{
    auto h = std::make_unique<QEV_EXP_HANDLE>();
    std::vector<uint8_t> crop[3];
    std::vector<int16_t> arr[5];
    std::vector<uint16_t> maps[3];
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = (uint8_t)i;
    for (int k = 0; k < 3; ++k) {
        crop[k].resize(256 * 256);
        for (int i = 0; i < 256 * 256; ++i) crop[k][i] = (uint8_t)((i * (k + 3) + (i >> 8) * 7) & 255);
        maps[k].assign(64, 0);
        h->ppDiffBlockT1[k] = maps[k].data();
    }
    for (int k = 0; k < 5; ++k) {
        arr[k].resize(64);
        for (int i = 0; i < 64; ++i) arr[k][i] = (int16_t)(k < 3 ? i * 4 : i % 9);
        h->ppTileBufT1[k] = arr[k].data();
    }
    h->lImgNum = 3;
    h->pMatchLowToRef = h->pMatchOverToRef = lut;
    h->lValidRectT1[1] = h->lValidRectT1[3] = 256;
    // Both ramps span 32 levels (240 - 208 and 48 - 16), and 32 times the slope 8 is 256. Moving a
    // limit changes that product unless the slope moves with it.
    h->lHighThresh = 240, h->lHighRampLow = 208, h->wHighRampSlope = 8;
    h->lDarkThresh = 16, h->lDarkRampHigh = 48, h->wDarkRampSlope = 8;
    for (auto _ : state) {
        QEV_CalDifference(h.get(), 8, 8, crop[0].data(), crop[1].data(), crop[2].data(), 0, 0, 0, 256, 256, 256, 0,
                          0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(maps[0].data());
    }
}
BENCHMARK(BM_TileWeights)->Unit(benchmark::kMicrosecond);

static void BM_GhostPass(benchmark::State &state)
{
    // 4000 / 32 is 125 and 3000 / 32 rounds up to 94; a border cell on each side makes 127 x 96.
    const int W = 4000 / 32 + 2, H = 3000 / 32 + 3; /* bordered block maps */
    auto h = std::make_unique<QEV_EXP_HANDLE>();
    std::vector<int16_t> planes(12 * (size_t)W * H, 100), lowY((size_t)W * H, 100);
    h->lCellMapW = W, h->lCellMapH = H, h->lStatMapW = W - 2, h->lStatMapH = H - 2;
    h->pBlockMapStack = planes.data();
    h->pMapLowShadowY = lowY.data();
    h->lHighRampLow = 200, h->lDarkRampHigh = 40;
    std::vector<int16_t> low0((size_t)W * H, 128), ref0((size_t)W * H, 100), over0((size_t)W * H, 60);
    // Six patches of 5 x 4 cells per map, going down to the right in low0 and down to the left in
    // over0. They reach row 83 and column 104 at most, inside the map, and no two overlap.
    for (int p = 0; p < 6; ++p)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                low0[(size_t)(10 + 14 * p + y) * W + 8 + 18 * p + x] = -2;
                over0[(size_t)(20 + 10 * p + y) * W + 100 - 15 * p + x] = -3;
            }
    std::vector<uint16_t> labels((size_t)W * H);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int16_t> low = low0, ref = ref0, over = over0;
        state.ResumeTiming();
        QEV_GhostLowExposure_Old(nullptr, h.get(), low.data(), ref.data(), over.data(), labels.data(), W, H, W);
        benchmark::DoNotOptimize(low.data());
    }
}
BENCHMARK(BM_GhostPass)->Unit(benchmark::kMicrosecond);
