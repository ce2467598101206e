#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/engine_handle.h"
#include "exposure/metering_internal.h"
#include "exposure_fixtures.h"
#include "tervane_hdr.h"

using namespace tvexp_test;

TEST(Metering, RatiosToExposureValues)
{
    const struct {
        double ratio, ev;
    } cases[] = {{1, 0}, {2, 1}, {0.5, -1}, {3, 1.586847}, {100, 4}, {0.01, -4}, {16, 4}, {1.0 / 16, -4}};
    for (const auto &c : cases) EXPECT_NEAR(QEV_ConvertExposureValue(c.ratio), c.ev, 1e-9) << c.ratio;
    EXPECT_EQ(QEV_ConvertExposureValue(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(QEV_EV_KERNEL[128], 0.586847);
    EXPECT_EQ(QEV_EV_KERNEL[255], 1.0);
    EXPECT_EQ((std::vector<int32_t>(QEV_SELECT_KERNEL, QEV_SELECT_KERNEL + 5)), (std::vector<int32_t>{35, 155, 256, 155, 35}));

    // The brightest 0.5 %: all at the top bin gives 28665 / 32768, kept in
    // steps of 0.05 towards zero (-0.19 becomes -0.15); an empty histogram
    // never reaches its share.
    std::vector<uint32_t> hist(4096, 0);
    hist[4095] = 2000;
    double ev = 0;
    ASSERT_EQ(QEV_CalExposureByMaxvalue(hist.data(), &ev, 640, 480), 0);
    EXPECT_NEAR(ev, -0.15, 1e-12);
    hist[4095] = 0;
    ASSERT_EQ(QEV_CalExposureByMaxvalue(hist.data(), &ev, 640, 480), 0);
    EXPECT_NEAR(ev, 4.0, 1e-12);
}

TEST(Metering, BlockExposureOfUniformAndGradedScenes)
{
    Handle hx;
    const int W = 4, H = 2, n = W * H;
    // Uniform: a block mean of 879 is on target; a quarter of it two stops
    // under; twice it one stop over (-1 kept as -0.95).
    for (const auto &c : std::vector<std::pair<int32_t, double>>{{879, 0.0}, {219, 2.0}, {1759, -0.95}}) {
        std::vector<int32_t> stats(3 * n, 0);
        for (int i = 0; i < n; ++i) stats[i] = c.first;
        std::vector<double> ev(n);
        double global = 9;
        ASSERT_EQ(QEV_CalExposure(&hx.h, stats.data(), ev.data(), &global, W, H, 1), 0);
        for (double e : ev) EXPECT_NEAR(e, c.second, 1e-12) << c.first;
        EXPECT_NEAR(global, c.second, 1e-12);
    }
    // Graded: darker blocks meter higher, in steps of 0.05.
    std::vector<int32_t> stats(3 * n, 0);
    for (int i = 0; i < n; ++i) stats[i] = 100 * (i + 1);
    std::vector<double> ev(n);
    double global = 0, lo = 0, hi = 0;
    ASSERT_EQ(QEV_CalExposure(&hx.h, stats.data(), ev.data(), &global, W, H, 1), 0);
    for (int i = 1; i < n; ++i) EXPECT_LT(ev[i], ev[i - 1]);
    for (double e : ev) EXPECT_NEAR(e * 20, std::round(e * 20), 1e-9);
    ASSERT_EQ(QEV_CalMinMaxExposure(ev.data(), n, &lo, &hi), 0);
    EXPECT_EQ(lo, ev[n - 1]);
    EXPECT_EQ(hi, ev[0]);
    // Global EV from the mean level 450.
    EXPECT_NEAR(global, std::trunc(std::log2(880.0 / 451.0) * 20 + 0.5) * 0.05, 0.03);

    // Mode 0 or less: a dim over frame lowers the target (scene code 0), and
    // a block above the target meters against the low frame.
    std::vector<int32_t> s2 = {400, 900, /*over*/ 200, 880, /*low*/ 0, 1800};
    std::vector<double> e2(2);
    ASSERT_EQ(QEV_CalExposure(&hx.h, s2.data(), e2.data(), &global, 2, 1, 0), 0);
    EXPECT_NEAR(e2[0], -1.0 + 0.05, 1e-9); // 200 / 401
    EXPECT_NEAR(e2[1], 1.0, 1e-9);         // 1800 / 901
    // No blocks: no block EVs and the global EV of level 0.
    ASSERT_EQ(QEV_CalExposure(&hx.h, s2.data(), e2.data(), &global, 0, 0, 1), 0);
    EXPECT_EQ(global, 4.0);
    ASSERT_EQ(QEV_CalMinMaxExposure(ev.data(), 0, &lo, &hi), 0);
    EXPECT_EQ(lo, 4.0);
    EXPECT_EQ(hi, -4.0);
}

TEST(Metering, LevelSelectionAndTable)
{
    const std::vector<double> ev = {0.0, 2.0, -1.5, 1.0, -0.75};
    std::vector<uint8_t> map(ev.size());
    std::vector<double> table(255);
    ASSERT_EQ(QEV_SelectExposure(ev.data(), map.data(), (int32_t)ev.size(), 255, -1.5, 0.0, 2.0, table.data()), 0);
    EXPECT_EQ(map, (std::vector<uint8_t>{127, 254, 0, 191, 63})); // -64.004 steps: 63
    EXPECT_EQ(table[127], 0.0);
    EXPECT_NEAR(table[254], 2.0, 1e-12);
    EXPECT_NEAR(table[0], -1.5, 1e-12);
    // A single level has no step.
    EXPECT_EQ(QEV_SelectExposure(ev.data(), map.data(), 5, 1, -1.5, 0.0, 2.0, table.data()), QEV_ERR_PARAM);
}

TEST(Metering, SmoothingReductionAndBorderedMaps)
{
    // A constant map stays, edges included; a lone spike spreads by the
    // 5-tap weights (255 x 256 x 256 / 636^2, rounded).
    const int W = 7, H = 6;
    std::vector<uint8_t> flat(W * H, 90), out(W * H, 0);
    ASSERT_EQ(QEV_SmoothSelect(nullptr, flat.data(), out.data(), W, H), 0);
    EXPECT_EQ(out, flat);
    std::vector<uint8_t> spike(W * H, 0);
    spike[3 * W + 3] = 255;
    ASSERT_EQ(QEV_SmoothMidSelect(nullptr, spike.data(), out.data(), W, H), 0);
    EXPECT_EQ(out[3 * W + 3], 41);
    EXPECT_EQ(out[3 * W + 4], 25); // 255 x 155 x 256 / 636^2
    EXPECT_EQ(QEV_SmoothSelect(nullptr, spike.data(), out.data(), 0, H), 0);

    // A bright cell whose neighbours spread by more than 100 takes the
    // darkest, but only when one cell in 50 changes.
    const int M = 10;
    auto bright = [&](std::vector<uint8_t> &m, int x, int y) {
        m[y * M + x] = 250;
        m[(y + 1) * M + x] = 10;
    };
    std::vector<uint8_t> one(M * M, 120), two, red(M * M);
    bright(one, 4, 4);
    two = one;
    bright(two, 6, 2);
    ASSERT_EQ(QEV_ReduceBlock(one.data(), red.data(), M, M, 100), 0);
    EXPECT_EQ(red, one); // one change in 100 cells: reverted
    ASSERT_EQ(QEV_ReduceBlock(two.data(), red.data(), M, M, 100), 0);
    EXPECT_EQ(red[4 * M + 4], 10);
    EXPECT_EQ(red[2 * M + 6], 10);

    std::vector<uint32_t> vals = {1, 2, 3, 4};
    uint8_t lut[8] = {0, 10, 20, 30, 40, 50, 60, 70};
    std::vector<uint8_t> b(16, 0);
    ASSERT_EQ(QEV_ConvertTo8Bit(b.data(), vals.data(), 2, 2, lut), 0);
    EXPECT_EQ(b, (std::vector<uint8_t>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}));
}

TEST(Metering, ShadowCellsAndAutoBlack)
{
    // An isolated dark cell (high level) takes its neighbour nearest the
    // middle level while that neighbour lies in 161..255; with seven cells
    // of its window close to it, it stays.
    std::vector<uint8_t> m(9, 170), out(9);
    m[4] = 240;
    QEV_ShrinkShadowRegion(m.data(), out.data(), 3, 3, 3, 1, 224);
    EXPECT_EQ(out[4], 170);
    std::vector<uint8_t> crowd = {200, 200, 200, 200, 230, 200, 200, 150, 150};
    QEV_ShrinkShadowRegion(crowd.data(), out.data(), 3, 3, 3, 1, 224);
    EXPECT_EQ(out[4], 230);
    std::vector<uint8_t> mild(9, 150);
    mild[4] = 230;
    QEV_ShrinkShadowRegion(mild.data(), out.data(), 3, 3, 3, 1, 224);
    EXPECT_EQ(out[4], 230); // 150 is too close to the middle

    // Auto black on an all-black block map: black 0, no white point, and
    // the mean ratio without a division by zero.
    Handle hx;
    hx.h.lCheckRect[2] = 64;
    hx.h.lCheckRect[3] = 64;
    hx.h.lHistSubsample = 64;
    std::vector<uint32_t> hist(4096, 0), blocks(16, 0);
    hist[10] = 100;
    std::vector<uint8_t> index(16, 0);
    std::vector<int16_t> itab(256, 0);
    std::vector<uint16_t> gain(1024, 1024);
    int32_t black = -1, white = -1;
    double ratio = 0;
    ASSERT_EQ(QEV_CalAutoBlack(&hx.h, hist.data(), blocks.data(), index.data(), 4, 4, itab.data(), gain.data(), 1,
                               &black, &white, &ratio),
              0);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(white, 0);
    EXPECT_EQ(ratio, (double)degamma()[127]);
    EXPECT_EQ(hist[0], 16u); // rebuilt from the blocks
}

namespace {

/* A handle in the state the alignment leaves, for frames of W x H with 32 x
 * 32 blocks: identity curves, combine-block maps giving every block to one
 * role, roles low 2, over 0, reference 1. */
struct Precal : Handle {
    int W, H, mw, mh;
    std::vector<int16_t> maps[3]; /* low, over, reference */
    std::vector<int32_t> divide = std::vector<int32_t>(24576, 0);
    std::vector<uint8_t> frames[3];
    uint8_t *planes[3];
    Precal(int w, int hh, int weighted) : W(w), H(hh), mw((w + 31) / 32), mh((hh + 31) / 32)
    {
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 4096; ++i) curves[f][i] = (uint16_t)i;
        h.lImgIndexLow = 2;
        h.lImgIndexOver = 0;
        h.lImgIndex3 = 1;
        h.lStatBlockW = h.lStatBlockH = 32;
        h.lStatMapW = mw;
        h.lStatMapH = mh;
        h.lCheckRect[2] = w;
        h.lCheckRect[3] = hh;
        for (int i = 1; i < 24576; ++i) divide[i] = 32768 / i;
        h.pDivideTable = divide.data();
        for (int k = 0; k < 3; ++k) maps[k].assign((size_t)(mw + 2) * (mh + 2), k == weighted ? 256 : 0);
        h.pCellWeightLow = maps[0].data();
        h.pCellWeightOver = maps[1].data();
        h.pCellWeightRef = maps[2].data();
        for (int f = 0; f < 3; ++f) {
            frames[f].assign((size_t)w * hh, 0);
            planes[f] = frames[f].data();
        }
    }
    void fill(int frame, uint8_t v) { std::fill(frames[frame].begin(), frames[frame].end(), v); }
};

int32_t recordAnd(int32_t p, int32_t, void *u)
{
    auto *seen = static_cast<std::vector<int32_t> *>(u);
    seen->push_back(p);
    return seen->size() == 1000 || (p == 49 && seen->at(0) == -1) ? QEV_ERR_CANCEL : 0;
}

} // namespace

TEST(MeteringPrecal, UniformFramesMeterTheirFusedLevel)
{
    // The reference (frame 1) alone has weight: every block fuses to the
    // reference's linear level, which meters two stops under the target.
    Precal p(128, 96, 2);
    const uint16_t *Dg = degamma();
    int v = 0;
    while (Dg[v] < 219) ++v;
    p.fill(0, 250);
    p.fill(1, (uint8_t)v);
    p.fill(2, 5);
    std::vector<int32_t> stats(3 * p.mw * p.mh);
    std::vector<uint32_t> hist(4096, 0);
    ASSERT_EQ(QEV_PreCalGrayValueYUV420P(nullptr, &p.h, p.planes, 3, p.W, p.H, p.W, stats.data(), 32, 32, p.mw, p.mh,
                                         p.h.ppExposureCurve, nullptr, Dg, 0, p.divide.data(), hist.data(), 0, 0,
                                         nullptr, nullptr),
              0);
    const size_t n = (size_t)p.mw * p.mh;
    EXPECT_EQ(stats[0], Dg[v]);
    EXPECT_EQ(stats[n], Dg[250]);   // the over frame's mean
    EXPECT_EQ(stats[2 * n], Dg[5]); // the low frame's
    EXPECT_EQ(hist[Dg[v]], 2u * 8 * 4 * n);

    std::vector<uint8_t> bordered((size_t)(p.mw + 2) * (p.mh + 2));
    std::vector<double> table(255);
    std::vector<int32_t> seen;
    ASSERT_EQ(tvh_precal_exposure(&p.h, p.planes, 3, p.W, p.H, p.W, 90, QEV_FMT_NV12, recordAnd, &seen,
                                  bordered.data(), table.data()),
              0);
    EXPECT_EQ(p.h.lProgress, 50);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 49);
    // Every block the same EV (about 2): the highest level everywhere.
    for (uint8_t c : bordered) EXPECT_EQ(c, 254);
    // s = 90: the high side spans 0.9 of the range above the middle.
    const double ev = std::trunc(QEV_ConvertExposureValue(880.0 / (Dg[v] + 1)) * 20 + 0.5) * 0.05;
    EXPECT_NEAR(table[254], 0.9 * ev, 1e-12);
    EXPECT_EQ(table[127], 0.0);
}

TEST(MeteringPrecal, EachFrameIsShiftedByItsOwnRoleOffset)
{
    // The low frame (frame 2) is dark left of x = 128 and bright right of
    // it; its global offset (slot 0) moves the interior samples 32 pixels
    // left, so the block at x = 128 reads the dark side.
    Precal p(256, 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) p.frames[2][(size_t)y * 256 + x] = x < 128 ? 40 : 200;
    p.h.lGlobalOffset[0].dx = 32;
    std::vector<int32_t> stats(3 * 64);
    std::vector<uint32_t> hist(4096, 0);
    const uint16_t *Dg = degamma();
    ASSERT_EQ(QEV_PreCalGrayValueYUV420P(nullptr, &p.h, p.planes, 3, 256, 256, 256, stats.data(), 32, 32, 8, 8,
                                         p.h.ppExposureCurve, nullptr, Dg, 0, p.divide.data(), hist.data(), 0, 0,
                                         nullptr, nullptr),
              0);
    EXPECT_EQ(stats[4 * 8 + 4], Dg[40]);  // interior: shifted
    EXPECT_EQ(stats[2 * 8 + 4], Dg[200]); // border blocks are not shifted
}

TEST(MeteringPrecal, StatusesAndCancel)
{
    Precal p(128, 96, 2);
    p.fill(1, 120);
    EXPECT_EQ(QEV_PreCalExposure(nullptr, &p.h, p.planes, 4, 128, 96, 128, 0, 0, 90, 0, QEV_FMT_NV12, nullptr, nullptr),
              QEV_ERR_PARAM);
    EXPECT_EQ(QEV_PreCalExposure(nullptr, &p.h, p.planes, 3, 128, 96, 128, 0, 0, 90, 0, QEV_FMT_GRAY, nullptr, nullptr),
              QEV_ERR_FORMAT);
    // A grid larger than the frame is refused instead of read outside it.
    EXPECT_EQ(QEV_PreCalExposure(nullptr, &p.h, p.planes, 3, 64, 96, 128, 0, 0, 90, 0, QEV_FMT_NV12, nullptr, nullptr),
              QEV_ERR_PARAM);
    // A cancel at the last report leaves lProgress at 49.
    std::vector<int32_t> seen = {-1};
    EXPECT_EQ(QEV_PreCalExposure(nullptr, &p.h, p.planes, 3, 128, 96, 128, 0, 0, 90, 0, QEV_FMT_NV12, recordAnd, &seen),
              QEV_ERR_CANCEL);
    EXPECT_EQ(p.h.lProgress, 49);
    // A block whose weights sum to 0 counts every sample as 4095, bright.
    Precal z(64, 64, -1);
    z.fill(1, 120);
    std::vector<int32_t> stats(3 * 4);
    std::vector<uint32_t> hist(4096, 0);
    ASSERT_EQ(QEV_PreCalGrayValueYUV420P(nullptr, &z.h, z.planes, 3, 64, 64, 64, stats.data(), 32, 32, 2, 2,
                                         z.h.ppExposureCurve, nullptr, degamma(), 0, z.divide.data(), hist.data(), 0,
                                         0, nullptr, nullptr),
              0);
    EXPECT_EQ(stats[0], 4095);
    EXPECT_EQ(hist[4095], 4u * 2 * 8 * 4);
    z.h.pCellWeightOver = nullptr;
    EXPECT_EQ(QEV_PreCalExposure(nullptr, &z.h, z.planes, 3, 64, 64, 64, 0, 0, 90, 0, QEV_FMT_NV12, nullptr, nullptr),
              QEV_ERR_NOMEM);
}
