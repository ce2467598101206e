// Mesh warp of a small 4:4:4 image and of a full NV12 frame by a smooth
// motion grid, and descriptor distances at the tracker's point count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tervane_hdr.h"

namespace {

// Times the grid warp and the descriptor distance on noise images. Planes keeps a pixel buffer
// together with a record whose plane pointers lead into it: a move leaves them valid, but a copy's
// record would still point into the source's buffer. The warp benchmarks build source, target and
// grid once and repeat the same call.
struct Planes {
    std::vector<uint8_t> buf;
    OSKV_OFFSCREEN rec{};
};

Planes makeImage(uint32_t fmt, int w, int h)
{
    Planes p;
    const bool i444 = fmt == QEV_FMT_I444;
    // NV12 fills only w * h * 3 / 2 bytes; the two full planes reserved here leave the last
    // quarter spare.
    p.buf.resize((size_t)w * h * (i444 ? 3 : 2));
    for (size_t i = 0; i < p.buf.size(); ++i) p.buf[i] = (uint8_t)((i * 2654435761u) >> 24);
    p.rec.u32PixelArrayFormat = fmt;
    p.rec.width = w;
    p.rec.height = h;
    for (int k = 0; k < (i444 ? 3 : 2); ++k) {
        p.rec.ppu8Plane[k] = p.buf.data() + (size_t)k * w * h;
        p.rec.pitch[k] = w;
    }
    return p;
}

void warp(benchmark::State &state, uint32_t fmt, int w, int h)
{
    Planes src = makeImage(fmt, w, h), dst = makeImage(fmt, w, h);
    // One node per started 128-pixel cell plus a closing one: 500 x 375 gives 5 x 4 nodes, 4000 x
    // 3000 gives 33 x 25. The cell size goes with the 7 passed to the warp, since 1 << 7 is 128.
    const int nx = (w + 127) / 128 + 1, ny = (h + 127) / 128 + 1;
    std::vector<float> gx((size_t)nx * ny), gy(gx.size());
    for (size_t k = 0; k < gx.size(); ++k) {
        gx[k] = 2.0f + std::sin((float)k);
        gy[k] = -1.5f + std::cos((float)k);
    }
    QEV_RECT valid;
    for (auto _ : state) {
        QEV_AlignImageWithBlock(&src.rec, &dst.rec, gx.data(), gy.data(), 7, nullptr, &valid);
        benchmark::DoNotOptimize(dst.buf.data());
    }
    state.counters["MPix/s"] = benchmark::Counter((double)w * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

static void BM_MeshWarpSmall444(benchmark::State &state) { warp(state, QEV_FMT_I444, 500, 375); }
BENCHMARK(BM_MeshWarpSmall444)->Unit(benchmark::kMicrosecond);

static void BM_MeshWarpNV12(benchmark::State &state) { warp(state, QEV_FMT_NV12, 4000, 3000); }
BENCHMARK(BM_MeshWarpNV12)->Unit(benchmark::kMillisecond);

static void BM_BriefDistance160Points(benchmark::State &state)
{
    Planes a = makeImage(QEV_FMT_I444, 500, 375);
    for (auto _ : state) {
        int32_t sum = 0;
        // x stays within 20 to 480 and y within 19 to 354, so each point keeps at least 19 pixels
        // to every edge.
        for (int i = 0; i < 160; ++i)
            sum += QEV_GetBriefDist(a.rec.ppu8Plane[0], 500, 500, 375, a.rec.ppu8Plane[1], 500, 500, 375,
                                    20 + 3 * i % 460, 20 + 7 * i % 335, 21 + 3 * i % 460, 19 + 7 * i % 335);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BriefDistance160Points)->Unit(benchmark::kMicrosecond);
