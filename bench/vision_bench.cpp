// Corner detection and pyramidal tracking on a 500 x 375 small image, at the
// tracker's settings: up to 160 corners, 19 x 19 windows, three levels.
#include <benchmark/benchmark.h>

#include <vector>

#include "tervane_hdr.h"

namespace {

const int kW = 500, kH = 375, kMax = 160;

/* A blocky texture of grey tiles, sharp corners everywhere, and the same
 * texture moved by (3, -2). */
uint8_t tile(int x, int y)
{
    uint32_t h = (uint32_t)(x / 11) * 73856093u ^ (uint32_t)(y / 9) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (uint8_t)(40 + (h >> 24) % 176);
}

struct Pair {
    std::vector<uint8_t> a, b;
    cmMat ma, mb;
    Pair() : a((size_t)kW * kH), b((size_t)kW * kH)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                a[(size_t)y * kW + x] = tile(x + 64, y + 64);
                b[(size_t)y * kW + x] = tile(x + 64 - 3, y + 64 + 2);
            }
        QEV_cmInitMatHeader(&ma, kH, kW, 0, a.data(), kW);
        QEV_cmInitMatHeader(&mb, kH, kW, 0, b.data(), kW);
    }
};

/* As the tracker does: the image cut into 5 x 4 cells, up to 8 corners per
 * cell at a third of the smaller cell side apart. */
int32_t corners(Pair &p, std::vector<float> &xy)
{
    const int cw = kW / 5, ch = kH / 4;
    int32_t total = 0;
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 5; ++gx) {
            cmMat cell;
            QEV_cmInitMatHeader(&cell, ch, cw, 0, p.ma.data + (ptrdiff_t)gy * ch * p.ma.step + gx * cw, p.ma.step);
            int32_t n = 8;
            QEV_cmGoodFeaturesToTrack(nullptr, &cell, xy.data() + 2 * total, &n, 0.01f, (cw < ch ? cw : ch) / 3);
            for (int k = 0; k < n; ++k) {
                xy[2 * (total + k)] += (float)(gx * cw);
                xy[2 * (total + k) + 1] += (float)(gy * ch);
            }
            total += n;
        }
    return total;
}

void track(Pair &p, const std::vector<float> &xy, int32_t n, std::vector<float> &out, std::vector<uint8_t> &st)
{
    const cmTermCriteria crit = {3, 10, 0.1f};
    QEV_cmCalcOpticalFlowPyrLK(nullptr, &p.ma, &p.mb, nullptr, nullptr, xy.data(), out.data(), n, 9, 9, 3, st.data(),
                               nullptr, crit, 0);
}

} // namespace

static void BM_VisionCorners(benchmark::State &state)
{
    Pair p;
    std::vector<float> xy(2 * kMax);
    for (auto _ : state) benchmark::DoNotOptimize(corners(p, xy));
}
BENCHMARK(BM_VisionCorners)->Unit(benchmark::kMillisecond);

static void BM_VisionTrack(benchmark::State &state)
{
    Pair p;
    std::vector<float> xy(2 * kMax), out(2 * kMax);
    std::vector<uint8_t> st(kMax);
    const int32_t n = corners(p, xy);
    for (auto _ : state) {
        track(p, xy, n, out, st);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = n;
}
BENCHMARK(BM_VisionTrack)->Unit(benchmark::kMillisecond);

static void BM_VisionCornersAndTrack(benchmark::State &state)
{
    Pair p;
    std::vector<float> xy(2 * kMax), out(2 * kMax);
    std::vector<uint8_t> st(kMax);
    for (auto _ : state) {
        track(p, xy, corners(p, xy), out, st);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_VisionCornersAndTrack)->Unit(benchmark::kMillisecond);
