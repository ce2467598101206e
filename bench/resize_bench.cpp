// Resizers between a 4000 x 3000 frame and its 500 x 375 thumbnail, both ways.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/frames.h"
#include "support/random_fill.h"
#include "tervane_hdr.h"

namespace {

// Times four resizers in both directions at an exact factor of 8 (4000 / 500 and 3000 / 375). The
// benchmark argument picks the direction, sizes() turns it into source and target dimensions, and
// source and target are allocated before the loop so that only the resize calls are timed. Rows
// are packed, so each pitch is the width times the bytes per pixel.
constexpr int kBigW = 4000, kBigH = 3000, kSmallW = 500, kSmallH = 375;

std::vector<uint8_t> plane(int w, int h)
{
    std::vector<uint8_t> p((size_t)w * h);
    // Multiplicative hashing gives repeatable noise without a generator: the cast keeps bits 24 to
    // 31 of the product, so i = 1 gives 158.
    for (size_t i = 0; i < p.size(); ++i) p[i] = (uint8_t)(i * 2654435761u >> 24);
    return p;
}

/* state.range(0): 1 downscale big -> small, 0 upscale small -> big */
void sizes(const benchmark::State &state, int &sw, int &sh, int &dw, int &dh)
{
    const bool down = state.range(0) != 0;
    sw = down ? kBigW : kSmallW, sh = down ? kBigH : kSmallH;
    dw = down ? kSmallW : kBigW, dh = down ? kSmallH : kBigH;
}

void BM_ResizeNearest(benchmark::State &state)
{
    int sw, sh, dw, dh;
    sizes(state, sw, sh, dw, dh);
    auto src = plane(sw, sh);
    std::vector<uint8_t> dst((size_t)dw * dh);
    for (auto _ : state) {
        // Here the height comes after both width-sized arguments; the plane bilinear and bicubic
        // calls below put it between width and pitch.
        vboImageResize_NN(nullptr, src.data(), sw, sw, sh, dst.data(), dw, dw, dh, 1);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ResizeNearest)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ResizeBilinearPlane(benchmark::State &state)
{
    int sw, sh, dw, dh;
    sizes(state, sw, sh, dw, dh);
    auto src = plane(sw, sh);
    std::vector<uint8_t> dst((size_t)dw * dh);
    for (auto _ : state) {
        vboImageResize_BL_C1(nullptr, src.data(), sw, sh, sw, dst.data(), dw, dh, dw);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ResizeBilinearPlane)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ResizeBilinearNV21ToBGR(benchmark::State &state)
{
    int sw, sh, dw, dh;
    sizes(state, sw, sh, dw, dh);
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV21, sw, sh);
    tvtest::fillRandom(f, 1);
    std::vector<uint8_t> dst((size_t)3 * dw * dh);
    for (auto _ : state) {
        // The target is interleaved with 3 bytes per pixel, hence the pitch of 3 * dw: 1500 bytes
        // for the small image.
        vboImageResize_BL(nullptr, &f.rec, dst.data(), dw, dh, 3 * dw, 1);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ResizeBilinearNV21ToBGR)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ResizeBicubic(benchmark::State &state)
{
    int sw, sh, dw, dh;
    sizes(state, sw, sh, dw, dh);
    auto src = plane(sw, sh);
    std::vector<uint8_t> dst((size_t)dw * dh);
    // Starts zeroed and outlives the loop, so buffers the resizer leaves in it carry over from
    // call to call. The caller owns them and frees both once after the last iteration.
    CubicResizeState ctx{};
    for (auto _ : state) {
        ImageResize_Cubic_C1(nullptr, src.data(), sw, sh, sw, dst.data(), dw, dh, dw, &ctx);
        benchmark::DoNotOptimize(dst.data());
    }
    MMemFree(nullptr, ctx.pWorkBuf);
    MMemFree(nullptr, ctx.pCoeffTab);
}
BENCHMARK(BM_ResizeBicubic)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
