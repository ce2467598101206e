// Colour checks of the planar and packed families on one pixel group, the
// chroma boosts and the packed chroma and run operations.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

enum Fam { I420, I422H, YUYV };

/* One group at x = 0 of a 16 x 20 check rectangle. */
struct Check {
    QEV_EXP_HANDLE h{};
    std::vector<int16_t> mask, dRef, dU, dV;
    std::vector<uint8_t> lowY, refY, lowU, lowV, refU, refV;

    Check() : mask(16, 0), dRef(16, 64), dU(16, 64), dV(16, 64), lowY(16, 100), refY(16, 100), lowU(8, 128),
              lowV(8, 128), refU(8, 128), refV(8, 128)
    {
        const int32_t rect[4] = {0, 0, 16, 20};
        std::memcpy(h.lCheckRect, rect, sizeof rect);
        std::memcpy(h.lProcRect, rect, sizeof rect);
        mask[0] = 256;
    }
    void run(Fam f, int32_t row = 10)
    {
        if (f == YUYV) {
            std::vector<uint8_t> low(32), ref(32);
            for (int x = 0; x < 16; ++x) {
                low[2 * x] = lowY[x], ref[2 * x] = refY[x];
                low[2 * x + 1] = (x & 1) ? lowV[x / 2] : lowU[x / 2];
                ref[2 * x + 1] = (x & 1) ? refV[x / 2] : refU[x / 2];
            }
            QEV_CheckYUVTrans(&h, mask.data(), row, low.data(), ref.data(), 0, 0, dRef.data(), dU.data(), dV.data());
            return;
        }
        (f == I420 ? QEV_CheckYUVTransI420 : QEV_CheckYUVTransI422H)(
            &h, mask.data(), row, lowY.data(), refY.data(), lowU.data(), lowV.data(), refU.data(), refV.data(),
            dRef.data(), dU.data(), dV.data());
    }
};

/* The saturation rules: S1 and S2 as each family measures them, every chroma
 * delta of 64 of the group scaled alike, then by the mask. */
TEST(PlanarChecks, ChromaDeltasBySaturation)
{
    struct Case {
        const char *what;
        int s1, s2, mask;
        int16_t want[3]; /* I420, I422H, YUYV */
    };
    const Case cases[] = {
        {"S1 32, S2 40: I420 drops, the others keep", 32, 40, 256, {0, 64, 64}},
        {"S1 33 keeps 31/32", 33, 40, 256, {62, 62, 62}},
        {"S1 64 keeps none", 64, 40, 256, {0, 0, 0}},
        {"S1 65 drops", 65, 40, 256, {0, 0, 0}},
        {"grey rule: S1 7, S2 31 gives 14/16", 7, 31, 256, {56, 56, 56}},
        {"S2 32 leaves the grey rule", 0, 32, 256, {0, 64, 64}},
        {"half mask", 33, 40, 128, {31, 31, 31}},
    };
    for (const Case &c : cases)
        for (Fam f : {I420, I422H, YUYV}) {
            SCOPED_TRACE(testing::Message() << c.what << " family " << f);
            Check k;
            k.mask[0] = (int16_t)c.mask;
            /* I422H pairs V of both frames (S1) and U of both (S2) */
            if (f == I422H) {
                k.refV[0] = (uint8_t)(128 + c.s1), k.refU[0] = (uint8_t)(128 + c.s2);
            } else {
                k.refU[0] = (uint8_t)(128 + c.s1), k.lowU[0] = (uint8_t)(128 + c.s2);
            }
            k.run(f);
            for (int16_t *d : {&k.dU[0], &k.dV[0], &k.dU[2], &k.dV[2]}) EXPECT_EQ(*d, c.want[f]);
            EXPECT_EQ(k.dU[4], 64); /* the next group has no mask */
        }
}

TEST(PlanarChecks, HighlightFadeMaskAndRowWindow)
{
    for (Fam f : {I420, I422H, YUYV}) {
        SCOPED_TRACE(f);
        Check k;
        k.lowY[0] = 240, k.lowY[1] = 241, k.lowY[2] = 255;
        k.lowY[4] = 255; /* masked out group */
        k.run(f);
        EXPECT_EQ(k.dRef[0], 64);
        EXPECT_EQ(k.dRef[1], 60);
        EXPECT_EQ(k.dRef[2], 4);
        EXPECT_EQ(k.dRef[4], 64);

        /* rows outside the family's window are not touched */
        k.h.lGlobalOffset[0].dy = 2;
        const int32_t outside[3][2] = {{1, 19}, {-1, 21}, {-1, 20}};
        const int32_t inside[3] = {18, 20, 19};
        for (int32_t row : outside[f]) {
            Check o = k;
            o.dRef[1] = 64;
            o.run(f, row);
            EXPECT_EQ(o.dRef[1], 64) << "row " << row;
        }
        Check in = k;
        in.dRef[1] = 64;
        in.run(f, inside[f]);
        EXPECT_EQ(in.dRef[1], 60) << "row " << inside[f];
    }
}

/* The planar boost: a level whose value >> 4 is 768 scales the chroma
 * distances by 111/256 (U) and 73/256 (V) for any shift; a shift out of
 * range is limited, and results are clamped. */
TEST(PlanarChecks, ChromaBoost)
{
    std::vector<int32_t> level(256, 768 << 4);
    level[10] = 0;
    for (int32_t shift : {0, 7, 40, -3}) {
        SCOPED_TRACE(shift);
        uint8_t luma[4] = {200, 0, 10, 0};
        uint8_t u[2] = {228, 228}, v[2] = {228, 28};
        QEV_UpgradeNormalUVDataI420(0, 4, luma, u, v, shift, level.data());
        EXPECT_EQ(u[0], 128 + (100 * 111 >> 8));
        EXPECT_EQ(v[0], 128 + (100 * 73 >> 8));
        if (shift <= 7) { /* level 0: a large gain, clamped */
            EXPECT_EQ(u[1], 255);
            EXPECT_EQ(v[1], 0);
        }
    }
    uint8_t luma[2] = {200, 0}, u[2] = {1, 2}, v[2] = {3, 4};
    QEV_UpgradeNormalUVDataI422H(4, 4, luma, u, v, 0, level.data());
    EXPECT_EQ(u[0], 1);
}

/* The packed chroma operations on 16-byte warped groups. */
TEST(PlanarChecks, PackedChromaOperations)
{
    auto group = [](uint8_t y0, uint8_t c) {
        std::vector<uint8_t> g(32, 0);
        for (int k = 0; k < 2; ++k) {
            g[16 * k] = y0;
            for (int i = 1; i < 8; i += 2) g[16 * k + i] = c;
        }
        return g;
    };
    /* Reduce: a gain above 1 saturates instead of wrapping */
    std::vector<int32_t> T(256, 256 << 4);
    std::vector<uint8_t> g = group(50, 255);
    QEV_ReduceUVDataYUYV422(0, 4, g.data(), 7, T.data());
    EXPECT_EQ(g[1], 255);
    EXPECT_EQ(g[3], 255);
    g = group(50, 0);
    QEV_ReduceUVDataYUYV422(0, 4, g.data(), 7, T.data());
    EXPECT_EQ(g[5], 0);

    /* Enhance: luma 129 leaves the group, luma 0 doubles the distances */
    g = group(129, 150);
    QEV_EnhanceUVDataYUYV422(0, 8, g.data());
    EXPECT_EQ(g[1], 150);
    g = group(0, 150);
    g[3] = 200, g[5] = 60;
    QEV_EnhanceUVDataYUYV422(0, 4, g.data());
    EXPECT_EQ(g[1], 172);
    EXPECT_EQ(g[3], 255);
    EXPECT_EQ(g[5], 0);
    EXPECT_EQ(g[17], 150); /* outside the span */

    /* Adjust: clamped, also for offsets at the ends of the integer range */
    g = group(0, 250);
    QEV_AdjustUVDataYUYV422(0, 4, g.data(), INT32_MAX, INT32_MIN);
    EXPECT_EQ(g[1], 255);
    EXPECT_EQ(g[3], 0);

    /* Upgrade on packed rows returns the position after its last group */
    std::vector<uint8_t> row(24, 128);
    EXPECT_EQ(QEV_UpgradeNormalUVData(0, 10, row.data(), 7, T.data()), 12);
    EXPECT_EQ(QEV_UpgradeNormalUVData(10, 10, row.data(), 7, T.data()), 10);
}

/* Run widening reads inside the rows for a run that ends at the row end,
 * and ramps a full-range weight difference without overflow. */
TEST(PlanarChecks, LowExposureNoiseRuns)
{
    const int W = 200;
    std::vector<int16_t> w0(W, 100), w1(W, 0), w2(W, 0);
    std::vector<uint16_t> o0(W, 7), o1(W, 7), o2(W, 7);
    std::vector<uint16_t> runs = {0, 40, 200, 0}, counts = {3};
    QEV_BlendingImage_LowExposureNoise(0, W, w0.data(), w1.data(), w2.data(), o0.data(), o1.data(), o2.data(), 4, 0,
                                       runs.data(), counts.data());
    EXPECT_EQ(runs[1], 0);   /* widened down to max(s - 128, 0) */
    EXPECT_EQ(runs[2], 168); /* the right bound min(e + 128, W - 32) */
    EXPECT_EQ(o0[0], 100);
    EXPECT_EQ(o0[167], 100);
    EXPECT_EQ(o0[168], 7);

    /* bounds that fail the test stay; the ramp spans -32768 .. 32767 */
    std::fill(w1.begin(), w1.end(), 300);
    w0[40] = -32768, w0[120] = 32767;
    std::fill(o0.begin(), o0.end(), 7);
    runs = {0, 40, 120, 0};
    QEV_BlendingImage_LowExposureNoise(0, W, w0.data(), w1.data(), w2.data(), o0.data(), o1.data(), o2.data(), 4, 0,
                                       runs.data(), counts.data());
    EXPECT_EQ(runs[1], 40);
    EXPECT_EQ(runs[2], 120);
    EXPECT_EQ((int16_t)o0[40], -32768);
    for (int x = 41; x < 120; ++x) ASSERT_GT((int16_t)o0[x], (int16_t)o0[x - 1]) << x;
    EXPECT_EQ(o0[120], 7);
}

/* The chroma run equaliser moves A towards B only over runs longer than
 * 128 pixels and never past the run's end. */
TEST(PlanarChecks, RemoveColorNoiseStaysInTheRun)
{
    const int W = 256;
    for (int len : {128, 130}) {
        SCOPED_TRACE(len);
        std::vector<uint16_t> A(2 * W, 1000), B(2 * W, 2000);
        const std::vector<uint16_t> before = A;
        std::vector<uint16_t> runs = {0, 40, (uint16_t)(40 + len), 0}, counts = {3};
        QEV_RemoveColorNoise(0, 0, 0, A.data(), B.data(), runs.data(), counts.data(), W, 0, 0, 4, 1);
        for (int x = 0; x < W; ++x) {
            const bool inRun = x >= 40 && x < 40 + len;
            if (!inRun || len == 128) {
                ASSERT_EQ(A[2 * x], before[2 * x]) << x;
                ASSERT_EQ(A[2 * x + 1], before[2 * x + 1]) << x;
            }
        }
        if (len == 130) {
            EXPECT_EQ(A[2 * 40 + 1], 1000);        /* the ramp starts at 0 */
            EXPECT_GT(A[2 * (40 + 64) + 1], 1900); /* the full shift */
        }
    }
}

} // namespace
