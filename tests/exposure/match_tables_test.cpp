/*
 * Exercises the builders that turn a source and a reference histogram into a 256-entry match
 * table. The luma cases revolve around knots: S[k] and R[k] are the levels where the running count
 * reaches k tenths of the total, the table sends S[k] to R[k], and entries between knots are
 * interpolated. Special rules then apply at the dark and bright ends. Later cases call the knot
 * search, the knot corrections, the toe and the chroma recentring directly, on small arrays whose
 * results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "exposure/match_internal.h"
#include "exposure_fixtures.h"

using namespace tvexp_test;

namespace {

// Prefills with 0xCD so that an entry the builder fails to write shows up in the comparison. The
// status check is an EXPECT because gtest's ASSERT macros need a function returning void.
std::vector<uint8_t> tableY(const Hist &src, const Hist &ref, int32_t total, int32_t mode = 0)
{
    std::vector<uint8_t> t(256, 0xCD);
    EXPECT_EQ(QEV_GetMatchTableY(t.data(), src.data(), ref.data(), total, mode), 0);
    return t;
}

// Levels from top upwards hold top; with 255 this is the full identity.
std::vector<uint8_t> identityUpTo(int top)
{
    std::vector<uint8_t> t(256);
    for (int x = 0; x < 256; ++x) t[x] = (uint8_t)(x < top ? x : top);
    return t;
}

Hist histAtCounts(std::initializer_list<std::pair<int, uint32_t>> bins)
{
    Hist h = emptyHist();
    // Adds rather than assigns, so a level listed twice accumulates.
    for (auto &b : bins) h[b.first] += b.second;
    return h;
}

} // namespace

TEST(LumaMatchTable, EqualHistogramsGiveTheIdentityUpToTheTopLevel)
{
    // 200 levels x 5 = 1000 samples, so a tenth is 20 levels and S[k] = 20k - 1. The last knot is
    // 199, and the table stays flat above it.
    Hist h = histFlat(0, 199, 5);
    EXPECT_EQ(tableY(h, h, 1000), identityUpTo(199));
}

/* Source one stop darker than the reference (levels halved): the table
 * doubles, the first segment continues the second one downwards. */
TEST(LumaMatchTable, PureExposureChangeMapsOntoTheReference)
{
    // Both hold 1000 samples: S[k] = 24 + 10k and R[k] = 49 + 20k, which puts the knots on 2x + 1.
    Hist src = histFlat(25, 124, 10), ref = histFlat(50, 249, 5);
    std::vector<uint8_t> t = tableY(src, ref, 1000);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(t[24 + 10 * k], 49 + 20 * k) << k; /* T[S[k]] = R[k] */
    EXPECT_EQ(t[0], 1);   /* dark end: 2x + 1 below S[1] = 34 */
    EXPECT_EQ(t[24], 49);
    EXPECT_EQ(t[200], 249);
    // The tolerance absorbs the extra 1 of 2x + 1 as well as rounding between knots.
    for (int x = 25; x <= 124; ++x) EXPECT_NEAR(t[x], 2 * x, 2) << x;
    for (int x = 1; x < 256; ++x) ASSERT_LE(t[x - 1], t[x]) << x;
}

TEST(LumaMatchTable, BrightEndTakesTheMeanSlopeOfTheLastTwoSegments)
{
    Hist src = histFlat(0, 199, 5);
    Hist ref = histAtCounts({{10, 100}, {30, 100}, {50, 100}, {70, 100}, {90, 100}, {110, 100}, {130, 100},
                             {150, 100}, {160, 100}, {250, 100}});
    std::vector<uint8_t> t = tableY(src, ref, 1000);
    /* R[9] = 160 < S[9] = 179: slope (90/20 + 10/20) / 2 = 2.5 from 179 */
    EXPECT_EQ(t[179], 160);
    // Fractions are dropped: 160 + 2.5 = 162.5 gives 162, and 160 + 19 x 2.5 = 207.5 gives 207.
    EXPECT_EQ(t[180], 162);
    EXPECT_EQ(t[198], 207);
    // The last knot keeps its exact value, so the table jumps here from 207 to 250.
    EXPECT_EQ(t[199], 250);
    EXPECT_EQ(t[159], 150);
}

TEST(LumaMatchTable, DarkEndOfAClippedShadowUsesTheMeanSlopeAtTheFirstKnotAboveThree)
{
    // The knots are 0, 1, 2, then 109, 119 up to 169, so S[4] is the first one above level 3.
    Hist src = histAtCounts({{0, 100}, {1, 100}, {2, 100}});
    for (int l = 100; l <= 169; ++l) src[l] = 10;
    Hist ref = histFlat(0, 199, 5);
    std::vector<uint8_t> t = tableY(src, ref, 1000);
    /* j = 4 (S[4] = 109, R[4] = 79); slope (20/107 + 20/10) / 2 = 2340 / 2140 */
    EXPECT_EQ(t[0], 0);
    // The drop from the knot is what gets truncated: 49 x 2340 / 2140 = 53.6, and 79 - 53 = 26. At
    // level 0 the drop of 119 exceeds 79, so the result is held at 0.
    EXPECT_EQ(t[60], 26);
    EXPECT_EQ(t[108], 78);
    EXPECT_EQ(t[109], 79);
    EXPECT_EQ(t[169], 199);
}

TEST(LumaMatchTable, DarkEndWithItsKnotsAtTheTopKeepsTheSegments)
{
    /* a fifth in levels 0..3, the rest clipped at 255: the mean slope has an
     * empty segment, so the straight segments stay */
    Hist src = histAtCounts({{0, 300}, {255, 700}}), ref = histFlat(0, 199, 5);
    std::vector<uint8_t> t = tableY(src, ref, 1000);
    // Level 0 satisfies three thresholds at once, and the knots spread to 0, 1 and 2, which take
    // R[1] to R[3].
    EXPECT_EQ(t[0], 19);
    EXPECT_EQ(t[1], 39);
    EXPECT_EQ(t[2], 59);
    // Interpolated from (2, 59) towards (255, 79): 59 + 252 x 20 / 253 = 78.9. Several knots share
    // level 255, where the last one, 199, wins.
    EXPECT_EQ(t[254], 78);
    EXPECT_EQ(t[255], 199);
}

TEST(LumaMatchTable, ModeTwoLowersAClippedTopBeforeCorrectingFromTheTop)
{
    Hist src = emptyHist();
    // S[k] = 245 + k: the knots lie one level apart, so reference steps of 20 or 40 are far above
    // a slope of 4.
    for (int l = 246; l <= 255; ++l) src[l] = 100;
    Hist ref = histAtCounts({{20, 100}, {40, 100}, {60, 100}, {80, 100}, {100, 100}, {120, 100}, {140, 100},
                             {160, 100}, {200, 100}, {240, 100}});
    EXPECT_EQ(tableY(src, ref, 1000, 0)[255], 240);
    std::vector<uint8_t> t = tableY(src, ref, 1000, 2);
    // The order matters, because the limit works downwards from the top knot: starting from 240 it
    // would draw R[9] up to 236 instead of leaving it at 200.
    EXPECT_EQ(t[255], 201); /* R[10] = R[9] + 1 */
    EXPECT_EQ(t[254], 200);
    EXPECT_EQ(t[250], 184); /* R[5] pulled to R[9] - 4 x 4 */
    EXPECT_EQ(t[246], 168);
    EXPECT_EQ(t[100], 68);  /* 100 x 168 / 246 */
}

TEST(MatchTableFamily, KnotSearchStopsAtTheLastLevel)
{
    /* The fixed-total builder expects 1,638,400 samples; a small histogram
     * never meets its thresholds, every knot is 255 and the table the identity. */
    Hist small = histAt({50}, 1000);
    std::vector<uint8_t> t(256);
    QEV_GetMatchTable(t.data(), small.data(), small.data());
    EXPECT_EQ(t, identityUpTo(255));
    Hist empty = emptyHist();
    QEV_GetMatchTable2(t.data(), empty.data(), empty.data(), 1000);
    EXPECT_EQ(t, identityUpTo(255));
    QEV_GetMatchTableUV(t.data(), empty.data(), empty.data(), 1000);
    EXPECT_EQ(t, identityUpTo(255));
    // Only the status is checked here: the claimed total is five times what the histogram holds,
    // so the later thresholds are never reached.
    EXPECT_EQ(QEV_GetMatchTableY(t.data(), small.data(), small.data(), 5000, 0), 0);

    // Eleven entries, since knots are indexed 1 to 10 and slot 0 is the start of the curve.
    int32_t knots[11];
    tvexp::matchKnots(small.data(), 1000, 10, 10, true, knots);
    /* all samples in one level: S[k] = b + k - 1 */
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(knots[k], 49 + k);
}

TEST(MatchTableFamily, DetailBuilderKeepsItsTopKnotAndEqualHistogramsMatch)
{
    Hist h = histFlat(0, 199, 5);
    std::vector<uint8_t> t(256);
    QEV_GetMatchTableYDetail(t.data(), h.data(), h.data(), 1000);
    // Unlike the plain luma table, which stays at 199 for this histogram, this one runs on to 255.
    EXPECT_EQ(t, identityUpTo(255));
    Hist u = histFlat(0, 255, 4);
    QEV_GetMatchTableUV(t.data(), u.data(), u.data(), 1024);
    EXPECT_EQ(t, identityUpTo(255));
}

TEST(MatchTableFamily, ToeTurnsTheZeroRunIntoASlopeOfOne)
{
    std::vector<uint8_t> t(256, 60);
    for (int x = 0; x < 20; ++x) t[x] = 0;
    t[20] = 50;
    tvexp::matchToe(t.data());
    // Walks down from the first nonzero entry by one per level: 50 at 20, 49 at 19, and 30 at 0.
    for (int x = 0; x <= 20; ++x) EXPECT_EQ(t[x], 30 + x);
    EXPECT_EQ(t[21], 60);
    std::vector<uint8_t> flat(256, 0);
    // A slope of one from here would reach 30 - 40 = -10 at level 0.
    flat[40] = 30; /* below its own level: unchanged */
    tvexp::matchToe(flat.data());
    EXPECT_EQ(flat[0], 0);
    EXPECT_EQ(flat[40], 30);
}

TEST(KnotCorrection, EachRuleMovesTheKnotItNames)
{
    {
        // Slopes are held between 1/4 and 4. From the bottom, the first segment rises 50 over 10,
        // so R[1] drops to 40; the last rises 10 over 110, so S[10] comes in to 90 + 4 x 10 = 130.
        int32_t S[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 200};
        int32_t R[11] = {0, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140};
        QEV_CorrectCurveY(S, R, 0); /* from the bottom */
        EXPECT_EQ(R[1], 40);
        EXPECT_EQ(S[10], 130);
        EXPECT_EQ(R[2], 60);
    }
    {
        int32_t S[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 200};
        int32_t R[11] = {0, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140};
        QEV_CorrectCurveY(S, R, 2); /* from the top */
        // From the top, the upper knot is fixed and the lower one moves: S[9] = 200 - 40 = 160,
        // S[8] = 120, S[7] = 80. The gap from there to 60 is within 40, so the pull ends. At the
        // bottom R[0] rises to 50 - 40 = 10.
        const int32_t wantS[11] = {0, 10, 20, 30, 40, 50, 60, 80, 120, 160, 200};
        for (int i = 0; i < 11; ++i) EXPECT_EQ(S[i], wantS[i]) << i;
        EXPECT_EQ(R[0], 10);
        EXPECT_EQ(R[10], 140);
    }
    {
        int32_t S[11] = {0, 0, 20, 30, 40, 50, 60, 70, 80, 90, 100};
        int32_t R[11] = {0, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140};
        QEV_CorrectCurveY(S, R, 2);
        EXPECT_EQ(R[0], 49); /* an empty source segment: one below */
    }
    {
        int32_t S[11] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
        int32_t R[11] = {0, 16, 31, 46, 61, 76, 91, 106, 121, 136, 151};
        QEV_CorrectCurve(S, R); /* 1.5 times */
        EXPECT_EQ(R[1], 15);
        EXPECT_EQ(R[2], 30);   /* sees the lowered R[1]: 31 - 15 = 16 is still too steep */
    }
    {
        int32_t S[11] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40};
        int32_t R[11] = {0, 13, 25, 37, 49, 61, 73, 85, 97, 109, 121};
        QEV_CorrectCurveUV(S, R); /* triggers above 3 times, limits to 1.5 times */
        EXPECT_EQ(R[1], 6);
        EXPECT_EQ(R[2], 12);   /* 25 - 6 = 19 > 12: 6 + 6 */
        int32_t S2[11] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40};
        // Each step is exactly 3 times (12 over 4), which does not trigger the limit, so the knots
        // stay as they are.
        int32_t R2[11] = {0, 12, 24, 36, 48, 60, 72, 84, 96, 108, 120};
        QEV_CorrectCurveUV(S2, R2);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(R2[i], 12 * i);
    }
}

TEST(ChromaMatchTable, RecentringOnNeutral)
{
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = (uint8_t)i;
    // The whole table shifts by 128 - t[128], here -12, and is clamped to 0..255: entry 5 would be
    // -7 and becomes 0.
    t[128] = 140;
    QEV_CorrectUVTable(t.data());
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[5], 0);
    EXPECT_EQ(t[200], 188);
    for (int i = 0; i < 256; ++i) t[i] = (uint8_t)i;
    // The shift is now +28, so entry 230 would be 258 and saturates at 255.
    t[128] = 100;
    QEV_CorrectUVTable(t.data());
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[10], 38);
    EXPECT_EQ(t[230], 255);
}
