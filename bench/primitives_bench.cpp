// Small-image building and small-map filters at the sizes the roads use.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/frames.h"
#include "tervane_hdr.h"

// Times the small-image builder, the box blur and a mask closing on buffers allocated once before
// each loop. The scaler writes three planes packed one after another in a single buffer. The blur
// and the closing are given one buffer for both input and output, so an iteration starts from what
// the previous one left.
static void BM_ScaleCropNV12Factor8(benchmark::State &state)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV12, 4000, 3000);
    tvtest::renderScene(f, 1.0);
    std::vector<uint8_t> buf(3 * 500 * 374);
    OSKV_OFFSCREEN dst{};
    dst.u32PixelArrayFormat = QEV_FMT_I444;
    dst.width = 500;
    // 3000 / 8 is 375, taken down to the even 374; the buffer size and the plane offsets must use
    // the same height.
    dst.height = 374;
    for (int k = 0; k < 3; ++k) {
        dst.ppu8Plane[k] = buf.data() + k * 500 * 374;
        dst.pitch[k] = 500;
    }
    for (auto _ : state) {
        KRD_ScaleCropImage(nullptr, &f.rec, &dst, nullptr, 8, 0);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_ScaleCropNV12Factor8)->Unit(benchmark::kMillisecond);

static void BM_BoxBlurSmallImage(benchmark::State &state)
{
    std::vector<int16_t> map(500 * 374);
    for (size_t i = 0; i < map.size(); ++i) map[i] = (int16_t)(i * 37 % 256);
    for (auto _ : state) {
        QEV_BoxBlur(nullptr, map.data(), 500, 374, (int32_t)state.range(0), 1);
        benchmark::DoNotOptimize(map.data());
    }
}
BENCHMARK(BM_BoxBlurSmallImage)->Arg(2)->Arg(16)->Unit(benchmark::kMicrosecond);

static void BM_MaskClosing(benchmark::State &state)
{
    std::vector<uint8_t> mask(500 * 374, 0);
    // 500 % 7 is 3, so the set pixels shift between rows: columns 0, 7, 14 in row 0, but 4, 11, 18
    // in row 1.
    for (size_t i = 0; i < mask.size(); i += 7) mask[i] = 255;
    for (auto _ : state) {
        QEV_Dilate_N(mask.data(), 500, 500, 374, 2);
        QEV_Erode_N(mask.data(), 500, 500, 374, 2);
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_MaskClosing)->Unit(benchmark::kMicrosecond);
