#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"

namespace {

int32_t logEntry(int v) { return (int32_t)(1024.0 * std::log((double)(v + 30))); }

/* Runs the builder with a workspace of exactly the advertised size, so any
 * use beyond it shows under AddressSanitizer. */
int32_t runRetinex(std::vector<int16_t> &lum, int w, int h, std::vector<int16_t> &gain)
{
    std::vector<uint8_t> work(tvh_retinex_workspace_bytes(w, h));
    gain.assign((size_t)w * h, 0);
    return QEV_GenerateRetinexLogGain(nullptr, work.data(), lum.data(), w, h, gain.data());
}

} // namespace

TEST(Retinex, UniformGridGivesOneGainEqualToMinusTheShiftedLog)
{
    for (int v : {0, 707, 4095}) {
        const int w = 40, h = 30;
        std::vector<int16_t> lum((size_t)w * h, (int16_t)v), gain;
        ASSERT_EQ(runRetinex(lum, w, h, gain), 0);
        int32_t m = logEntry(v);
        int32_t c = m + (int32_t)((6761.438964354475 - m) * 0.5 + 512);
        int16_t l0 = (int16_t)(m - c);
        for (size_t i = 0; i < lum.size(); ++i) {
            ASSERT_EQ(lum[i], l0) << v;
            ASSERT_EQ(gain[i], (int16_t)-l0) << v;
        }
    }
}

TEST(Retinex, DarkCellsBrightenAndBrightCellsDarken)
{
    const int w = 60, h = 40;
    std::vector<int16_t> lum((size_t)w * h), gain;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) lum[(size_t)y * w + x] = (int16_t)(x < w / 2 ? 40 : 3500);
    ASSERT_EQ(runRetinex(lum, w, h, gain), 0);
    EXPECT_GT(gain[(size_t)20 * w + 5], 0);
    EXPECT_LT(gain[(size_t)20 * w + 55], gain[(size_t)20 * w + 5]);
}

TEST(Retinex, SmallAndLargeGridsStayInsideTheirWorkspace)
{
    /* 2 x 2 and 3 x 2 need more than 16 n bytes; 2049/2050 and
     * 65535/65536 cells switch the scratch size and where the table lives;
     * 391 x 169 is an odd count above 65535, whose table must still be
     * 4-byte aligned (UndefinedBehaviorSanitizer). Grids only a few cells high
     * and hundreds wide exhaust the pyramid's scratch before its output is
     * written: 4, since the gain would come from stale workspace. */
    struct Case {
        int w, h, status;
    } cases[] = {{2, 2, 0},      {3, 2, 0},     {2, 3, 0},       {3, 683, 0},     {683, 3, 4},
                 {41, 50, 0},    {1025, 2, 4},  {255, 257, 0},   {13107, 5, 4},   {256, 256, 0},
                 {391, 169, 0}};
    for (const Case &c : cases) {
        std::vector<int16_t> lum((size_t)c.w * c.h), gain;
        for (size_t i = 0; i < lum.size(); ++i) lum[i] = (int16_t)((i * 37) % 4096);
        EXPECT_EQ(runRetinex(lum, c.w, c.h, gain), c.status) << c.w << "x" << c.h;
    }
}

TEST(Retinex, OutOfMemoryChangesNothing)
{
    /* allocation 1 is the shared table: nothing is changed at all; 2 is the
     * first pyramid level record: the luminance is already in the log
     * domain, but the builder reports 4 instead of scoring against an
     * unwritten low-pass, and the gain grid stays as it was */
    for (long failAt : {1L, 2L}) {
        const int w = 8, h = 8;
        std::vector<int16_t> lum((size_t)w * h, 100), gain((size_t)w * h, 7);
        std::vector<uint8_t> work(tvh_retinex_workspace_bytes(w, h));
        tv_fail_alloc_after(failAt);
        EXPECT_EQ(QEV_GenerateRetinexLogGain(nullptr, work.data(), lum.data(), w, h, gain.data()), 4) << failAt;
        tv_fail_alloc_after(0);
        for (size_t i = 0; i < lum.size(); ++i) {
            if (failAt == 1) {
                EXPECT_EQ(lum[i], 100);
            }
            EXPECT_EQ(gain[i], 7) << failAt;
        }
    }
}

TEST(Retinex, LogTableIndexIsClampedToItsFilledRange)
{
    std::vector<uint32_t> table(65536, 0xFFFFu);
    for (int v = 0; v <= 16383; ++v) table[v] = (uint32_t)logEntry(v);
    int16_t src[4] = {-5, 0, 16383, 20000}, dst[4];
    QEV_LogTable_mageMean(src, dst, table.data(), 4, 1);
    EXPECT_EQ(dst[0], logEntry(0));
    EXPECT_EQ(dst[1], logEntry(0));
    EXPECT_EQ(dst[2], logEntry(16383));
    EXPECT_EQ(dst[3], logEntry(16383));
}

TEST(Retinex, Downscale2x2Edges)
{
    /* 5 x 5 into 3 x 3: the third column averages columns 3 and 4, the third
     * row uses source row 4 twice */
    std::vector<int16_t> src(25);
    for (int i = 0; i < 25; ++i) src[i] = (int16_t)(i * 4);
    std::vector<int16_t> dst(9);
    double mean = -1;
    QEV_Downscale2x2(src.data(), 5, 5, dst.data(), 3, 3, &mean);
    auto s = [&](int r, int c) { return (int)src[r * 5 + c]; };
    EXPECT_EQ(dst[0], (s(0, 0) + s(0, 1) + s(1, 0) + s(1, 1)) >> 2);
    EXPECT_EQ(dst[2], (s(0, 3) + s(0, 4) + s(1, 3) + s(1, 4)) >> 2);
    EXPECT_EQ(dst[7], (s(4, 2) + s(4, 3) + s(4, 2) + s(4, 3)) >> 2);
    EXPECT_EQ(dst[8], (s(4, 3) + s(4, 4) + s(4, 3) + s(4, 4)) >> 2);
    double sum = 0;
    for (int16_t v : dst) sum += v;
    EXPECT_DOUBLE_EQ(mean, sum / 9);

    /* an even source into a wider destination: the extra column must not
     * read past the source row (exact-size buffer) */
    std::vector<int16_t> even(4 * 2, 8);
    std::vector<int16_t> wide(3 * 1, 0);
    QEV_Downscale2x2(even.data(), 4, 2, wide.data(), 3, 1, &mean);
    EXPECT_EQ(wide[2], 8);
}

TEST(Retinex, SmoothBlendOfUniformLevelsIsExact)
{
    const int cw = 3, ch = 3, fw = 6, fh = 5;
    std::vector<int16_t> coarse(cw * ch, -300), fine(fw * fh, -300), out(fw * fh, 0);
    std::vector<int16_t> scratch(6 * (cw + 4));
    QEV_SmoothDoubleBlend(coarse.data(), cw, ch, fine.data(), out.data(), fw, fh, 0.4, 0.6, scratch.data());
    for (int16_t v : out) EXPECT_EQ(v, -300);
}

/* The literal log table is floor(1024 ln x) at every entry (the generator
 * works it out in decimal; a double gives the same integers). */
TEST(Retinex, LogTableIsTheFloorOf1024LnX)
{
    for (int i = 0; i < 16384; ++i) ASSERT_EQ(tvh_kRetinexLog[i], (uint16_t)(1024.0 * std::log(i + 30.0))) << i;
}

/* The blend is linear in its two Q8 weights: a run with the coarse weight
 * alone gives the upsampled coarse rows U, and every other pair of weights
 * must give ((U Wc + fine Wf) >> 8) to 16 bits, with weights small enough
 * for 32-bit sums and large enough to need 64, at an odd width and at a
 * width past twice the coarse one (the last value repeated), in place too. */
TEST(Retinex, SmoothBlendIsTheWeightedSumOfTheUpsampledCoarseAndTheFineRows)
{
    std::mt19937 rng(11);
    const int cw = 5, ch = 4, fh = 7;
    std::vector<int16_t> coarse(cw * ch), scratch(6 * (cw + 4));
    for (int16_t &v : coarse) v = (int16_t)(rng() & 0xFFFF);
    for (int fw : {9, 13}) {
        const int xEnd = std::min(2 * cw, fw);
        std::vector<int16_t> fine(fw * fh), U(fw * fh), out(fw * fh);
        for (int16_t &v : fine) v = (int16_t)(rng() & 0xFFFF);
        QEV_SmoothDoubleBlend(coarse.data(), cw, ch, fine.data(), U.data(), fw, fh, 1.0, 0.0, scratch.data());
        const double weights[][2] = {{0.4, 0.6}, {-1.5, 2.25}, {100.0, -90.0}, {250.0, 3.0}};
        for (const auto &w : weights) {
            const int64_t Wc = (int64_t)(w[0] * 256.0 + 0.5), Wf = (int64_t)(w[1] * 256.0 + 0.5);
            QEV_SmoothDoubleBlend(coarse.data(), cw, ch, fine.data(), out.data(), fw, fh, w[0], w[1], scratch.data());
            for (int y = 0; y < fh; ++y)
                for (int x = 0; x < fw; ++x) {
                    const int i = y * fw + std::min(x, xEnd - 1);
                    const int16_t want = (int16_t)(uint16_t)((U[i] * Wc + fine[i] * Wf) >> 8);
                    ASSERT_EQ(out[y * fw + x], want) << fw << " " << w[0] << "," << w[1] << " at " << x << "," << y;
                }
            std::vector<int16_t> inPlace = fine;
            QEV_SmoothDoubleBlend(coarse.data(), cw, ch, inPlace.data(), inPlace.data(), fw, fh, w[0], w[1],
                                  scratch.data());
            EXPECT_EQ(inPlace, out);
        }
    }
}

/* The grid mean is the truncated mean of the truncated row means, with and
 * without the extremes; an empty grid gives 0 and leaves the extremes at
 * their starting values. */
TEST(Retinex, ImageMeanAveragesTruncatedRowMeans)
{
    struct Case {
        std::vector<int16_t> cells;
        int w, h;
        int32_t mean, mn, mx;
    };
    const Case cases[] = {
        {{2, 2, 1, 3, 3, 2}, 3, 2, 1, 1, 3},   /* rows 1 and 2 (the whole grid would give 2) */
        {{-2, -2, -1}, 3, 1, -1, -2, -1},      /* a negative row mean truncates towards 0 */
        {{5}, 0, 1, 0, 2000000000, -2000000000}, /* no columns */
    };
    for (const Case &c : cases) {
        int32_t mn = 0, mx = 0;
        EXPECT_EQ(QEV_ImageMean(c.cells.data(), c.w, c.h, &mn, &mx), c.mean) << c.w << "x" << c.h;
        EXPECT_EQ(mn, c.mn);
        EXPECT_EQ(mx, c.mx);
        EXPECT_EQ(QEV_ImageMeanNoMax(c.cells.data(), c.w, c.h), c.mean);
    }
    EXPECT_EQ(QEV_ImageMeanNoMax(nullptr, 3, 2), 0);
    EXPECT_EQ(QEV_ImageMean(nullptr, 3, 2, nullptr, nullptr), 0);
}
