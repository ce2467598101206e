#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "exposure_fixtures.h"

using namespace tvexp_test;

TEST(CurveHelpers, ShiftSizeAndBitSize)
{
    EXPECT_EQ(QEV_ShiftSize(1000, 700, 64), 4); /* 1000 -> 500 -> 250 -> 125 -> 62 */
    EXPECT_EQ(QEV_ShiftSize(700, 1000, 64), 4);
    EXPECT_EQ(QEV_ShiftSize(60, 40, 64), 0);
    EXPECT_EQ(QEV_ShiftSize(64, 64, 64), 0);
    EXPECT_EQ(QEV_ShiftSize(4000, 3000, 512), 3);
    EXPECT_EQ(QEV_ShiftSize(100, 50, -1), 7); /* halves down to 0 and stops */
    EXPECT_EQ(QEV_ShiftSize(-5, -9, -20), 0);

    const int bits[][2] = {{INT_MIN, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3},
                           {8, 3}, {9, 4}, {255, 8}, {256, 8}, {257, 9}, {INT_MAX, 31}};
    for (const auto &b : bits) EXPECT_EQ(QEV_ShiftBitSize(b[0]), b[1]) << b[0];
}

TEST(CurveHelpers, HermiteSegmentMeetsItsEndsAndReproducesALine)
{
    EXPECT_DOUBLE_EQ(QEV_EvaluateSplineSegment(1.0, 1.0, 3.0, -2.0, 5.0, 7.0, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(QEV_EvaluateSplineSegment(5.0, 1.0, 3.0, -2.0, 5.0, 7.0, 4.0), 7.0);
    /* the line y = 2x + 1 on [1, 3] */
    EXPECT_NEAR(QEV_EvaluateSplineSegment(2.25, 1.0, 3.0, 2.0, 3.0, 7.0, 2.0), 5.5, 1e-12);
    /* end slopes: numeric derivative near both ends */
    const double e = 1e-6;
    EXPECT_NEAR((QEV_EvaluateSplineSegment(1.0 + e, 1.0, 3.0, -2.0, 5.0, 7.0, 4.0) - 3.0) / e, -2.0, 1e-4);
    EXPECT_NEAR((7.0 - QEV_EvaluateSplineSegment(5.0 - e, 1.0, 3.0, -2.0, 5.0, 7.0, 4.0)) / e, 4.0, 1e-4);
}

TEST(CurveHelpers, GammaEncodingFollowsThePowerCurveAboveItsToe)
{
    uint16_t t[4096];
    QEV_GammaEncode(t, 1.2);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[4095], 4095);
    /* the knee of gamma 1.2 is 2 x 32^-6, far below one step: all on x^(1/1.2) */
    for (int i : {1, 7, 100, 1024, 2000, 3000, 4094}) {
        double want = std::pow(i * 0.0002442002442002442, 1.0 / 1.2) * 4095.0 + 0.5;
        EXPECT_NEAR(t[i], std::floor(want), 1.0) << i;
    }
    for (int i = 1; i < 4096; ++i) ASSERT_LE(t[i - 1], t[i]);

    QEV_GammaEncode(t, 1.0);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(t[i], i);
    /* below 1 the toe covers everything; values are clamped, never wrapped */
    QEV_GammaEncode(t, 0.5);
    EXPECT_EQ(t[0], 0);

    uint32_t p[17] = {0, 1024, 4095, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4095};
    QEV_GammaEncodeCurve(p, 1.2);
    EXPECT_EQ(p[0], 0u);
    EXPECT_NEAR(p[1], std::floor(std::pow(1024 * 0.0002442002442002442, 1 / 1.2) * 4095 + 0.5), 1.0);
    EXPECT_EQ(p[2], 4095u);
    uint32_t q[17] = {5, 70000};
    QEV_GammaEncodeCurve(q, 1.0);
    EXPECT_EQ(q[0], 5u);
    EXPECT_EQ(q[1], 70000u & 0xFFFFu);
}

TEST(CurveHelpers, HistogramPointsMoveUpOneBinPerSharedQuantile)
{
    uint32_t pts[17];
    Hist h = histAt({0}, 1600);
    QEV_GetPointsFromHistogram(pts, 16, h.data(), 1600);
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(pts[k], (uint32_t)(k - 1));

    h = histAt({255}, 1600);
    QEV_GetPointsFromHistogram(pts, 16, h.data(), 1600);
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(pts[k], 255u);

    /* half at 10, half at 200: targets floor(12.5 k) */
    h = histAt({10, 200}, 100);
    QEV_GetPointsFromHistogram(pts, 16, h.data(), 200);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(pts[k], (uint32_t)(9 + k)) << k;
    for (int k = 9; k <= 16; ++k) EXPECT_EQ(pts[k], (uint32_t)(191 + k)) << k;

    /* a total the bins never reach ends the scan at 255 */
    h = histAt({40}, 100);
    QEV_GetPointsFromHistogram(pts, 16, h.data(), 1000);
    EXPECT_EQ(pts[1], 40u);
    for (int k = 2; k <= 16; ++k) EXPECT_EQ(pts[k], 255u) << k;
}

TEST(CurveHelpers, MatchedPointsGainFromOneToTheEndGain)
{
    uint32_t in[17], out[17];
    for (int i = 0; i < 16; ++i) in[i] = 256 * i;
    in[16] = 4095;
    QEV_MatchPoints(out, in, 17, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], in[i]) << i; /* end gain 1: unchanged */
    EXPECT_EQ(out[16], 4095u);

    for (int i = 0; i < 16; ++i) in[i] = 128 * i;
    in[16] = 2047;
    QEV_MatchPoints(out, in, 17, 0);
    const uint32_t want[17] = {0, 131, 271, 417, 572, 734, 903, 1080, 1265, 1457, 1656, 1863, 2078, 2300, 2530, 2767, 3071};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(out[i], want[i]) << i;

    in[0] = 100;
    for (int i = 1; i < 17; ++i) in[i] = 100 + 200 * i;
    QEV_MatchPoints(out, in, 17, 1);
    EXPECT_EQ(out[0], 50u);
    in[1] = 101; /* out[1] is then tiny: the first point drops to half of it */
    QEV_MatchPoints(out, in, 17, 1);
    EXPECT_EQ(out[0], out[1] / 2);

    for (uint32_t &v : in) v = 4095; /* one bin: equal ends do not divide by zero */
    QEV_MatchPoints(out, in, 17, 1);
    EXPECT_EQ(out[16], 4095u);
    EXPECT_EQ(out[5], 0u);
}

TEST(CurveHelpers, PiecewiseCurvesThroughSeventeenPoints)
{
    std::vector<uint16_t> buf(4096 + 2, 0xAAAA);
    uint16_t *c = buf.data() + 1;
    uint32_t xs[17], ys[17];
    for (int i = 0; i < 17; ++i) { xs[i] = 256 * i; ys[i] = 128 * i; }
    QEV_GenerateAndSetCurve(c, xs, ys, 17, 0);
    EXPECT_EQ(c[0], 0); EXPECT_EQ(c[300], 150); EXPECT_EQ(c[4095], 2047);
    QEV_GenerateAndSetCurve(c, xs, ys, 17, 2); /* the over frame's curve: two bits up */
    EXPECT_EQ(c[300], 600); EXPECT_EQ(c[4095], 8188);

    xs[16] = 4000;
    QEV_GenerateAndSetCurve(c, xs, ys, 17, 0);
    for (int x = 4000; x < 4096; ++x) ASSERT_EQ(c[x], c[3999]);

    /* a falling segment is a falling line */
    uint32_t fx[17] = {0, 3}, fy[17] = {30, 0};
    for (int i = 2; i < 17; ++i) { fx[i] = 3; fy[i] = 0; }
    QEV_GenerateAndSetCurve(c, fx, fy, 17, 0);
    EXPECT_EQ(c[0], 30); EXPECT_EQ(c[1], 20); EXPECT_EQ(c[2], 10);
    for (int x = 3; x < 4096; ++x) ASSERT_EQ(c[x], 10);

    /* knots beyond the curve and a head above 0 stay inside it */
    for (int i = 0; i < 17; ++i) { xs[i] = 100 + 600 * i; ys[i] = 50 * i; }
    QEV_GenerateAndSetCurve(c, xs, ys, 40, 0);
    for (int x = 0; x < 100; ++x) ASSERT_EQ(c[x], 0);
    EXPECT_EQ(c[700], 50);
    EXPECT_EQ(buf[0], 0xAAAA);
    EXPECT_EQ(buf[4097], 0xAAAA);
}

TEST(UVTable, MeansAndTheOppositeSidesRule)
{
    struct Case { int low, over, ref; int expectThree; };
    const Case cases[] = {
        {120, 135, 140, 0},  /* reference above 128, low below, 20 apart */
        {127, 120, 130, 1},  /* only 3 apart */
        {140, 120, 122, 0},  /* the other way round */
        {128, 100, 140, 1},  /* low at neutral */
    };
    for (const Case &c : cases) {
        Handle h;
        h.h.lThreeFrames = 1;
        Hist a = histAt({c.low - 1, c.low + 1}, 50), b = histAt({c.over}, 80), r = histAt({c.ref}, 30);
        int32_t ca = 99, cb = 99, z = 99;
        EXPECT_EQ(QEV_GetUVTable(&h.h, a.data(), b.data(), r.data(), 0, &ca, &cb, &z), 0);
        EXPECT_EQ(ca, c.ref - c.low);
        EXPECT_EQ(cb, c.ref - c.over);
        EXPECT_EQ(z, 0);
        EXPECT_EQ(h.h.lThreeFrames, c.expectThree) << c.low << " " << c.ref;
    }
    Handle h;
    Hist e = emptyHist(), r = histAt({140}, 3);
    int32_t ca, cb, z;
    QEV_GetUVTable(&h.h, e.data(), e.data(), r.data(), 0, &ca, &cb, &z);
    EXPECT_EQ(ca, 140); /* an empty histogram has mean 0 */
}
