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

TEST(GhostWeights, MovingPatchInMidTonesIsTakenByTheReference)
{
    /* The over frame sees a patch of 16 x 16 small pixels (4 x 4 cells) that
     * the reference does not: the region goes to the reference and its
     * pixels join the blend-region mask. */
    Scene s(120, 120, 120, 120);
    s.r.alignedSquare(OVER, 32, 24, 16, 220);
    ASSERT_EQ(runChain(s.r), 0);
    const uint16_t *m = s.r.h->pBlendMask;
    EXPECT_EQ(m[32 * s.r.sw + 40], 255);
    EXPECT_EQ(m[24 * s.r.sw + 32], 255);
    EXPECT_EQ(m[2 * s.r.sw + 2], 0);
    EXPECT_EQ(m[56 * s.r.sw + 76], 0);
    EXPECT_EQ(s.r.weight(W_REF, 10, 8), 256);
    EXPECT_EQ(s.r.weight(W_OVER, 10, 8), 0);
    EXPECT_EQ(s.r.h->lFusionMode, 0);
}

TEST(GhostWeights, PixelTestThresholds)
{
    /* Mid-tone weights; whether the over patch is a ghost shows in the
     * blend-region mask at the patch centre. */
    struct Case {
        int ref, over, smallOver;
        bool ghost;
    } cases[] = {
        {100, 115, 100, false}, /* over mean 15 */
        {100, 116, 100, true},  /* over mean 16 */
        {192, 100, 250, true},  /* saturation needs more than 250 at 192 */
        {192, 100, 251, false},
        {193, 100, 240, true},  /* and more than 240 above 192 */
        {193, 100, 241, false},
    };
    for (const Case &c : cases) {
        Scene s(120, 120, 120, c.ref);
        s.r.alignedSquare(OVER, 32, 24, 16, c.over);
        memset(s.r.small(OVER), c.smallOver, (size_t)s.r.sw * s.r.sh);
        ASSERT_EQ(runChain(s.r), 0);
        EXPECT_EQ(s.r.h->pBlendMask[32 * s.r.sw + 40], c.ghost ? 255 : 0)
            << c.ref << " " << c.over << " " << c.smallOver;
    }
}

TEST(GhostWeights, DarkPatchIsTakenByTheOverFrameWithItsTransferMapSmoothed)
{
    /* In the dark the over frame supplies the region; with enough dense
     * pixel evidence (differences above 24) its delta map takes the smoothed
     * quarter values, else it stays. */
    for (int diff : {24, 25}) {
        Scene s(20, 20, 100, 20);
        s.r.alignedSquare(OVER, 32, 24, 16, 20 + diff);
        memset(s.r.small(OVER), 60, (size_t)s.r.sw * s.r.sh);
        for (int i = 0; i < s.r.sw * s.r.sh; ++i) s.r.h->ppDeltaY[2][i] = 256;
        s.r.h->lQuarterW = 20;
        s.r.h->lQuarterH = 16;
        std::vector<int32_t> smooth(20 * 16);
        for (int i = 0; i < 20 * 16; ++i) smooth[i] = 1000 + i;
        ASSERT_EQ(runChain(s.r, &smooth), 0);
        EXPECT_EQ(s.r.weight(W_OVER, 10, 8), 256);
        EXPECT_EQ(s.r.weight(W_REF, 10, 8), 0);
        EXPECT_EQ(s.r.h->pBlendMask[32 * s.r.sw + 40], 0);
        /* Pixel (40, 32) lies in cell (11, 9): block (10, 8). */
        EXPECT_EQ(s.r.h->ppDeltaY[2][32 * s.r.sw + 40], diff == 25 ? 1000 + 8 * 20 + 10 : 256) << diff;
        EXPECT_EQ(s.r.h->ppDeltaY[2][2 * s.r.sw + 2], 256);
    }
}

TEST(GhostWeights, LowRegionKeepsTheLowFrameOnlyAboveHalfWeight)
{
    /* A low-frame ghost at reference thumbnail 176 (low weight 128, the
     * limit) loses its low weight; at 177 (low 136) the low frame takes it. */
    for (int R : {176, 177}) {
        Scene s(R, 120, 120, 100);
        s.r.alignedSquare(LOW, 32, 24, 16, 200);
        ASSERT_EQ(runChain(s.r), 0);
        if (R == 176) {
            EXPECT_EQ(s.r.weight(W_LOW, 10, 8), 0);
            EXPECT_EQ(s.r.weight(W_REF, 10, 8), 128);
        } else {
            EXPECT_EQ(s.r.weight(W_LOW, 10, 8), 136);
            EXPECT_EQ(s.r.weight(W_REF, 10, 8), 0);
        }
        EXPECT_EQ(s.r.weight(W_OVER, 10, 8), 0);
    }
}

TEST(GhostWeights, LargeMotionSwitchesToTheAveragingFallback)
{
    Scene s(120, 120, 120, 120);
    s.r.fillAligned(OVER, 200);
    ASSERT_EQ(runChain(s.r), 0);
    EXPECT_EQ(s.r.h->lFusionMode, 5);
}

