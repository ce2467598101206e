#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exposure_fixtures.h"
#include "tervane_hdr.h"

using namespace tvexp_test;

namespace {

/* A three-frame handle (low 0, reference 1, over 2) with a work block and
 * knots on a straight line: positions and levels 0, 256, ..., 4096, matched
 * reference points rising by 250 per knot. */
struct Recal : Handle {
    std::vector<uint16_t> work = std::vector<uint16_t>(16384, 0x5A5A);
    Recal()
    {
        h.lImgIndexLow = 0;
        h.lImgIndex3 = 1;
        h.lImgIndexOver = 2;
        h.lImgNum = 3;
        h.pWorkCurve = work.data();
        for (int k = 0; k < 17; ++k) {
            for (int a = 0; a < 4; ++a) h.HighlightShadowRec[a][k] = 256u * k;
            h.HighlightShadowRec[4][k] = 250u * k;
            h.HighlightShadowRec[5][k] = 250u * k;
        }
        for (auto &c : curves)
            for (int i = 0; i < 4096; ++i) c[i] = 7;
    }
    uint16_t low(int i) const { return curves[0][i]; }
    uint16_t ref(int i) const { return curves[1][i]; }
    uint16_t over(int i) const { return curves[2][i]; }
};

} // namespace

TEST(HighlightRecal, SharedLevelsRebuildTheCurvesAndTheOverTailRepeatsItsLastEntry)
{
    Recal r;
    ASSERT_EQ(QEV_RecalHighlightShadowY(&r.h, 0), 0);
    for (int i : {0, 1, 255, 256, 2000, 3839, 4095}) {
        EXPECT_EQ(r.low(i), i);
        EXPECT_EQ(r.ref(i), i);
    }
    EXPECT_EQ(r.over(1000), 4000);
    EXPECT_EQ(r.over(3839), 15356);
    // O[16] = 4096 is past the scale: the tail starts at O[15] = 3840.
    for (int i : {3840, 4000, 4095}) EXPECT_EQ(r.over(i), 15356) << i;

    // Scene code 4 leaves every curve alone; the record is never changed.
    Recal s;
    s.h.lSceneCode = 4;
    ASSERT_EQ(QEV_RecalHighlightShadowY(&s.h, 0), 0);
    EXPECT_EQ(s.low(100), 7);
    EXPECT_EQ(s.over(100), 7);
    EXPECT_EQ(r.h.HighlightShadowRec[3][5], 256u * 5);
}

TEST(HighlightRecal, NewerFormRebuildsOnlyTheLowCurveInModesZeroAndOne)
{
    // Mode 1 takes the matched reference levels; mode 0 caps the encoded
    // levels (16 x 8-bit value of each) by them.
    for (uint32_t mode : {0u, 1u}) {
        Recal r;
        ASSERT_EQ(QEV_RecalHighlightShadowY_New(&r.h, mode), 0);
        for (int i : {0, 17, 2048, 4095}) {
            EXPECT_EQ(r.ref(i), i);
            EXPECT_EQ(r.over(i), i);
        }
        const uint32_t lvl8 = (uint32_t)16 * gamma8()[256 * 8];
        const uint32_t want = mode == 1 ? 2000u : (lvl8 < 2000u ? lvl8 : 2000u);
        EXPECT_EQ(r.low(256 * 8), want) << mode;
    }
}

TEST(HighlightRecal, RatioFormWithAnEmptyFirstLevelAndIndicesOutsideTheKnots)
{
    Recal r;
    r.h.HighlightShadowRec[3][1] = 0; // Lm[1] = 0: segments 0 and 1 run through 2 and 4
    r.h.HighlightShadowRec[2][16] = 4000; // the over tail starts inside the scale
    r.h.lHighlightResult = 8;
    r.h.lShadowResult = -1; // outside the knots: the neutral ratio
    ASSERT_EQ(QEV_RecalHighlightShadowY_New(&r.h, 2), 0);
    EXPECT_EQ(r.low(0), 0);
    EXPECT_EQ(r.low(128), 1);
    EXPECT_EQ(r.low(256), 2);
    EXPECT_EQ(r.low(384), 3);
    EXPECT_EQ(r.low(512), 4); // Lm[2] becomes 4 as well
    // Over levels are 4 x Lm before the division.
    EXPECT_EQ(r.over(128), 4);
    EXPECT_EQ(r.over(1000), 4000);
    // Tail: (1024 x Om[16]) >> 8 = 4 x 4000.
    EXPECT_EQ(r.over(4000), 16000);
    EXPECT_EQ(r.over(4095), 16000);

    // A handle that never ran the analysis (all knots 0) divides by nothing.
    Recal z;
    for (auto &a : z.h.HighlightShadowRec)
        for (auto &v : a) v = 0;
    EXPECT_EQ(QEV_RecalHighlightShadowY(&z.h, 1), 0);
    EXPECT_EQ(z.over(4095), 0);

    Handle none;
    EXPECT_EQ(QEV_RecalHighlightShadowY_New(&none.h, 0), 0); // roles 0, curves present
    none.h.ppExposureCurve[0] = nullptr;
    EXPECT_EQ(QEV_RecalHighlightShadowY_New(&none.h, 0), QEV_ERR_NOMEM);
}

TEST(HighlightRecal, ShadowEstimatorLevelsSceneCodeAndCurves)
{
    // Two frames: no curve changes, the shift stays; the first decile above
    // 20 gives -1 and a fourth decile at 7 or below scene code 1.
    Recal r;
    r.h.lImgNum = 2;
    r.h.lOutShift = 0;
    r.h.lHighRampLow = 200;
    Hist dark = histFlat(0, 40, 10), bright = histFlat(30, 250, 10);
    int32_t level = 0;
    uint32_t slope = 0;
    ASSERT_EQ(QEV_GetShadowY(&r.h, bright.data(), dark.data(), 2210, &level, &slope), 0);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(slope, 1u); // 256 >> bit length of 199
    EXPECT_EQ(r.h.lOutShift, 0);
    EXPECT_EQ(r.low(100), 7);
    EXPECT_EQ(r.h.lSceneCode, 0);
    Hist vdark = histFlat(0, 15, 10);
    ASSERT_EQ(QEV_GetShadowY(&r.h, vdark.data(), vdark.data(), 160, &level, &slope), 0);
    EXPECT_EQ(level, 200);
    EXPECT_EQ(r.h.lSceneCode, 1);

    // Three frames, dark first decile: the curves go through the scratch
    // tables. Curve values beyond the 12-bit scale must not index past
    // them (AddressSanitizer watches the work block's end).
    Recal t;
    for (int i = 0; i < 4096; ++i) t.curves[1][i] = (uint16_t)(i < 2048 ? i : 65535);
    for (int i = 0; i < 4096; ++i) t.curves[0][i] = (uint16_t)i;
    ASSERT_EQ(QEV_GetShadowY(&t.h, vdark.data(), vdark.data(), 160, &level, &slope), 0);
    EXPECT_EQ(t.h.lOutShift, 2);
    // Equal histograms: every segment maps a level onto itself (x 4 for
    // the over frame), and entries no segment covers stay neutral.
    EXPECT_EQ(t.ref(1000), 1000);
    EXPECT_EQ(t.low(4095), 4095);
    EXPECT_EQ(t.over(1000), 4000);
    EXPECT_EQ(t.over(3000), 4 * 4095);
}

TEST(HighlightRecal, HighlightEstimatorPicksAKnotAndReshapesOrResets)
{
    // H1 flat over 110..219 (deciles 109 + 11 k), H2 flat over 0..109
    // (11 k - 1): every decile pair differs by 110, so both candidates fall
    // back to level 0 and the knot rule takes the sixth decile, 175 and 65.
    Recal r;
    Hist h1 = histFlat(110, 219, 100), h2 = histFlat(0, 109, 100);
    for (int i = 0; i < 4096; ++i) r.curves[1][i] = r.curves[0][i] = (uint16_t)i;
    int32_t high = 0, low = 0;
    uint32_t slope = 0;
    r.h.lHighlightLevel = 3;
    ASSERT_EQ(QEV_GetHighlightY(&r.h, h1.data(), h2.data(), 11000, &high, &low, &slope), 0);
    const uint16_t *Dg = degamma();
    EXPECT_EQ(low, 175);
    EXPECT_EQ(high, 175 + 64); // a gap of 7 bits or more adds 64
    EXPECT_EQ(slope, 4u);
    const int32_t ratio = Dg[65] * 1024 / Dg[175];
    ASSERT_LT(ratio, 512);
    EXPECT_EQ(r.h.lHighlightY, ratio);
    EXPECT_EQ(r.h.lHighlightLevel, 0);
    // Segment 0 of the low curve starts at the reference's first knot level.
    EXPECT_EQ(r.low(Dg[10]), (((Dg[10] + Dg[120]) >> 1) * 1 + 9 * Dg[120]) / 10);
    EXPECT_EQ(r.ref(Dg[120]), (((Dg[10] + Dg[120]) >> 1) * 1 + 9 * Dg[120]) / 10);

    // A first histogram whose top deciles stay low resets to 320 / 256.
    Recal s;
    Hist mid = histFlat(0, 127, 10);
    for (int i = 0; i < 4096; ++i) s.curves[1][i] = 9;
    ASSERT_EQ(QEV_GetHighlightY(&s.h, mid.data(), mid.data(), 1280, &high, &low, &slope), 0);
    EXPECT_EQ(high, 320);
    EXPECT_EQ(low, 256);
    EXPECT_EQ(slope, 4u);
    EXPECT_EQ(s.h.lHighlightY, 1024);
    EXPECT_EQ(s.ref(3000), 3000);
}
