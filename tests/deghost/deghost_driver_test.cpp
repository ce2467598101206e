#include <gtest/gtest.h>

#include "deghost/weights_rig.h"

using dgtest::Rig;
using dgtest::W_LOW;
using dgtest::W_OVER;
using dgtest::W_REF;

namespace {

void expectReferenceOnly(Rig &r)
{
    ASSERT_NE(r.h->ppThumbWeight[2], nullptr);
    for (int y = 0; y < r.H; ++y)
        for (int x = 0; x < r.W; ++x) {
            ASSERT_EQ(r.weight(W_REF, x, y), 256) << x << "," << y;
            ASSERT_EQ(r.weight(W_LOW, x, y), 0);
            ASSERT_EQ(r.weight(W_OVER, x, y), 0);
        }
    EXPECT_EQ(r.h->ppThumbWeight[0], r.h->ppThumbWeight[2] + r.W * r.H);
    EXPECT_EQ(r.h->ppThumbWeight[1], r.h->ppThumbWeight[2] + 2 * r.W * r.H);
}

} // namespace

TEST(DeghostDriver, FallbackModeGivesEveryCellToTheReference)
{
    Rig r(640, 480);
    r.h->lFusionMode = 5;
    r.h->GhostSmall = 0;
    r.h->ppDeltaY[0][7] = 300;
    ASSERT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 0);
    expectReferenceOnly(r);
    EXPECT_EQ(r.h->ppDeltaY[0][7], 300); /* maps untouched */
    EXPECT_EQ(r.h->GhostSmall, 0);
    EXPECT_NE(r.h->pScaleDstImg[1], nullptr); /* kept for the pool's end */
    /* A second call replaces the block (no leak under ASan). */
    ASSERT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 0);
    expectReferenceOnly(r);
    tv_fail_alloc_after(1);
    EXPECT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 4);
    tv_fail_alloc_after(0);
    expectReferenceOnly(r);
}

TEST(DeghostDriver, MissingDeltaMapsMaskOrImagesTakeTheFallbackInsteadOfBeingRead)
{
    for (int missing = 0; missing < 4; ++missing) {
        Rig r(640, 480);
        r.h->GhostSmall = 1;
        if (missing == 0) {
            tv_free(r.h->ppDeltaY[0]);
            for (int k = 0; k < 3; ++k) r.h->ppDeltaY[k] = nullptr;
        } else if (missing == 1) {
            tv_free(r.h->pBlendMask);
            r.h->pBlendMask = nullptr;
        }
        if (missing == 3) QEV_FreeImage_UKL(&r.h->pScaleDstImg[dgtest::OVER], nullptr);
        uint8_t *refLuma = r.h->pSmallImgList[1].ppu8Plane[0];
        if (missing == 2) r.h->pSmallImgList[1].ppu8Plane[0] = nullptr;
        ASSERT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 0) << missing;
        r.h->pSmallImgList[1].ppu8Plane[0] = refLuma;
        expectReferenceOnly(r);
        EXPECT_EQ(r.h->GhostSmall, 0) << missing;
    }
}

TEST(DeghostDriver, FullPassSizesTheQuarterMapsAndRecomputesTheFusedLuma)
{
    /* 296 x 240 frames: small images 36 x 30, quarter maps ceil(36 / 4) = 9
     * wide padded to 12, 8 high. No ghost, unit deltas: the fused luma is the
     * reference's. */
    Rig r(296, 240);
    r.fillThumb(dgtest::REF, 120);
    r.fillThumb(dgtest::LOW, 120);
    r.fillThumb(dgtest::OVER, 120);
    for (int k = 0; k < 3; ++k) {
        r.fillAligned(k, 100);
        r.fillDelta(k, 256);
        memset(r.small(k), 90, (size_t)r.sw * r.sh);
    }
    r.h->GhostSmall = 1;
    ASSERT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 0);
    EXPECT_EQ(r.h->lQuarterW, 12);
    EXPECT_EQ(r.h->lQuarterH, 8);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.h->pScaleDstImg[k], nullptr);
    EXPECT_EQ(r.weight(W_REF, 5, 4), 256);
    EXPECT_EQ(r.h->GhostSmall, 1);
    EXPECT_EQ(r.h->ppDeltaY[1][10 * r.sw + 10], 256);
    EXPECT_EQ(r.fused()[10 * r.sw + 10], 90);
}

TEST(DeghostDriver, GhostTestsSwitchingToTheFallbackStillRecomputeTheFusedLuma)
{
    Rig r(640, 480);
    r.fillThumb(dgtest::REF, 120);
    r.fillThumb(dgtest::LOW, 120);
    r.fillThumb(dgtest::OVER, 120);
    for (int k = 0; k < 3; ++k) {
        r.fillAligned(k, 120);
        r.fillDelta(k, 256);
    }
    r.fillAligned(dgtest::OVER, 220); /* the whole over frame moved */
    memset(r.small(dgtest::REF), 90, (size_t)r.sw * r.sh);
    memset(r.fused(), 7, (size_t)r.sw * r.sh);
    r.h->GhostSmall = 1;
    ASSERT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 0);
    EXPECT_EQ(r.h->lFusionMode, 5);
    EXPECT_EQ(r.h->GhostSmall, 0);
    expectReferenceOnly(r);
    /* Recomputed with the ghost tests' weights (the reference everywhere). */
    EXPECT_EQ(r.fused()[20 * r.sw + 20], 90);
}

TEST(DeghostDriver, EveryFailedAllocationEndsCleanly)
{
    /* Each allocation of the pass in turn: 4 (work memory released, under
     * AddressSanitizer no leak) or a pass that went on without it. */
    for (int n = 1; n <= 150; ++n) {
        Rig r(296, 240);
        r.fillThumb(dgtest::REF, 120);
        for (int k = 0; k < 3; ++k) r.fillDelta(k, 256);
        tv_fail_alloc_after(n);
        const int32_t st = Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList);
        tv_fail_alloc_after(0);
        EXPECT_TRUE(st == 0 || st == 4) << n;
        if (st == 0) {
            EXPECT_NE(r.h->ppThumbWeight[2], nullptr) << n;
        }
    }
}

TEST(DeghostDriver, SmoothingOfADeltaStepFollowsTheReferenceEdge)
{
    /* A step of the reference delta map (+30 | -30 around the bias) on the
     * same columns as a luma edge of the reference: guided by that edge the
     * smoothed map keeps the step; guided by a flat reference it spreads. */
    int32_t edgeGuided[80], flatGuided[80];
    for (int edge = 1; edge >= 0; --edge) {
        Rig r(640, 480);
        r.fillThumb(dgtest::REF, 120);
        r.fillThumb(dgtest::LOW, 120);
        r.fillThumb(dgtest::OVER, 120);
        for (int k = 0; k < 3; ++k) {
            r.fillAligned(k, 100);
            r.fillDelta(k, 256);
        }
        for (int y = 0; y < r.sh; ++y)
            for (int x = 0; x < r.sw; ++x) {
                r.small(dgtest::REF)[y * r.sw + x] = (uint8_t)(edge ? (x < 40 ? 60 : 180) : 120);
                r.h->ppDeltaY[0][y * r.sw + x] = x < 40 ? 286 : 226;
            }
        for (int i = 0; i < r.sw * r.sh; ++i) r.h->pBlendMask[i] = 255;
        ASSERT_EQ(Cal_deletaY_Down(nullptr, r.h, r.h->pSmallImgList), 0);
        for (int x = 0; x < 80; ++x) (edge ? edgeGuided : flatGuided)[x] = r.h->ppDeltaY[0][30 * r.sw + x];
    }
    for (int x = 0; x < 80; ++x) {
        /* The box blur of radius 2 after the blend leaves a short ramp. */
        if (x <= 35) {
            EXPECT_GE(edgeGuided[x], 281) << x;
        }
        if (x >= 43) {
            EXPECT_LE(edgeGuided[x], 228) << x;
        }
        if (x > 0) {
            EXPECT_LE(edgeGuided[x], edgeGuided[x - 1]) << x;
            EXPECT_LE(flatGuided[x], flatGuided[x - 1]) << x;
        }
    }
    EXPECT_LT(flatGuided[32], 272);
    EXPECT_GT(flatGuided[48], 236);
    EXPECT_EQ(edgeGuided[0], 286);
    EXPECT_EQ(edgeGuided[79], 226);
}
