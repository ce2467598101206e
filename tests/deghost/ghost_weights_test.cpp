#include <gtest/gtest.h>

#include <vector>

#include "deghost/weights_rig.h"

using dgtest::LOW;
using dgtest::OVER;
using dgtest::REF;
using dgtest::Rig;

using dgtest::runChain;
using dgtest::Scene;
using dgtest::W_LOW;
using dgtest::W_OVER;
using dgtest::W_REF;

TEST(GhostWeights, LuminanceRuleOfTheReferenceThumbnail)
{
    struct Case {
        int R, L, O;
        int ref, low, over;
    } cases[] = {
        {160, 100, 100, 256, 0, 0}, {161, 100, 100, 248, 8, 0}, {192, 100, 100, 0, 256, 0},
        {193, 100, 100, 0, 256, 0}, {193, 63, 100, 256, 0, 0},  {64, 100, 100, 256, 0, 0},
        {63, 100, 100, 248, 0, 8},  {32, 100, 100, 0, 0, 256},  {31, 100, 192, 0, 0, 256},
        {31, 100, 193, 256, 0, 0},  {40, 100, 200, 256, 0, 0},
    };
    for (const Case &c : cases) {
        Scene s(c.R, c.L, c.O, 100);
        ASSERT_EQ(runChain(s.r), 0);
        /* A cell whose 5 x 5 box holds only interior cells. */
        EXPECT_EQ(s.r.weight(W_REF, 10, 8), c.ref) << "R " << c.R;
        EXPECT_EQ(s.r.weight(W_LOW, 10, 8), c.low) << "R " << c.R;
        EXPECT_EQ(s.r.weight(W_OVER, 10, 8), c.over) << "R " << c.R;
        EXPECT_EQ(s.r.h->lKneeHigh, 192);
        EXPECT_EQ(s.r.h->lKneeLow, 64);
        EXPECT_EQ(s.r.h->lFusionMode, 0);
        /* The difference masks end here. */
        EXPECT_EQ(s.r.h->ppDiffMask[0], nullptr);
        EXPECT_EQ(s.r.h->ppDiffMask[1], nullptr);
    }
}

TEST(GhostWeights, MissingInputsAndFailedAllocations)
{
    {
        /* Aligned images missing: no differences, no ghost, weights by rule. */
        Scene s(120, 120, 120, 120);
        s.r.alignedSquare(OVER, 32, 24, 16, 220);
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&s.r.h->pScaleDstImg[k], nullptr);
        ASSERT_EQ(runChain(s.r), 0);
        EXPECT_EQ(s.r.h->pBlendMask[32 * s.r.sw + 40], 0);
        EXPECT_EQ(s.r.weight(W_REF, 10, 8), 256);
    }
    {
        /* The weight block cannot be had: 4 and the field keeps its value. */
        Scene s(120, 120, 120, 120);
        tv_fail_alloc_after(2);
        EXPECT_EQ(runChain(s.r), 4);
        tv_fail_alloc_after(0);
        EXPECT_EQ(s.r.h->ppThumbWeight[2], nullptr);
    }
    {
        /* Pixel-test memory missing: masks stay clear, the chain goes on with
         * the rule's weights (every all-zero cell gets the reference). */
        Scene s(120, 120, 120, 120);
        s.r.alignedSquare(OVER, 32, 24, 16, 220);
        tv_fail_alloc_after(3);
        EXPECT_EQ(runChain(s.r), 0);
        tv_fail_alloc_after(0);
        EXPECT_EQ(s.r.h->pBlendMask[32 * s.r.sw + 40], 0);
        EXPECT_EQ(s.r.weight(W_REF, 1, 1), 256);
        EXPECT_EQ(s.r.weight(W_REF, 0, 0), 256);
    }
    {
        /* A second run replaces the block of the first (no leak under ASan). */
        Scene s(120, 120, 120, 120);
        ASSERT_EQ(runChain(s.r), 0);
        ASSERT_EQ(runChain(s.r), 0);
        EXPECT_EQ(s.r.weight(W_REF, 10, 8), 256);
    }
}

TEST(MatchHist, TablesFromQuantileKnots)
{
    std::vector<uint32_t> a(256), b(256);
    for (int i = 0; i < 256; ++i) a[i] = b[i] = 10;
    std::vector<int32_t> t(256, -1);
    QEV_Match_Hist(a.data(), b.data(), 16, t.data(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i) << i;

    /* Histogram A is B moved up by 20 levels: from the first knot (level 19 of B) the table follows up to the
     * last inner knot (level 179 of B), then runs straight to the top. */
    std::fill(a.begin(), a.end(), 0);
    std::fill(b.begin(), b.end(), 0);
    for (int i = 0; i < 200; ++i) {
        b[i] = 5;
        a[i + 20] = 5;
    }
    QEV_Match_Hist(a.data(), b.data(), 10, t.data(), 256);
    for (int i = 19; i <= 179; ++i) EXPECT_NEAR(t[i], i + 20, 1) << i;
    EXPECT_EQ(t[255], 255);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(t[i] >= 0 && t[i] <= 255) << i;
}

TEST(MatchHist, TargetsStayInsideTheTotalAndBadCountsWriteNothing)
{
    /* 25 samples in 11 quantiles: 25 / 11 x 11 rounds up past 25. The last
     * knot must still land on a bin, not run past the histogram. */
    std::vector<uint32_t> a(64, 0), b(64, 0);
    for (int i = 0; i < 25; ++i) {
        a[i] = 1;
        b[i + 5] = 1;
    }
    std::vector<int32_t> t(64, -1);
    QEV_Match_Hist(a.data(), b.data(), 11, t.data(), 64);
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(t[i] >= 0 && t[i] <= 63) << i;
    EXPECT_EQ(t[63], 63);

    for (int n : {1, 32, -3}) {
        std::vector<int32_t> u(64, -7);
        QEV_Match_Hist(a.data(), b.data(), n, u.data(), 64);
        for (int v : u) EXPECT_EQ(v, -7) << n;
    }
}
