#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "deghost/deghost_fixture.h"
#include "platform/platform.h"

using dgtest::Engine;
using dgtest::SmallSet;

namespace {

/* Uniform fusion weights (low, over, reference) attached as the weight
 * step leaves them. */
void setWeights(QEV_EXP_HANDLE *h, int n, int16_t low, int16_t over, int16_t ref)
{
    const int16_t v[3] = {low, over, ref};
    for (int k = 0; k < 3; ++k) {
        tv_free(h->ppSmallFuseWeight[k]);
        h->ppSmallFuseWeight[k] = (uint16_t *)tv_malloc((size_t)n * sizeof(int16_t));
        for (int i = 0; i < n; ++i) h->ppSmallFuseWeight[k][i] = (uint16_t)v[k];
    }
}

/* Frames 0 low, 1 reference, 2 over (see setRoles). */
void setLuma(SmallSet &s, uint8_t low, uint8_t ref, uint8_t over)
{
    s.fill(0, 0, low);
    s.fill(1, 0, ref);
    s.fill(2, 0, over);
}

} // namespace

TEST(SmallFusion, FusesLumaAndBiasesTheDeltas)
{
    struct Case {
        uint8_t low, ref, over;
        int16_t wl, wo, wr;
        int32_t fused;
    };
    const Case cases[] = {
        {100, 100, 100, 85, 85, 85, 99}, /* D[255] = 128: the normalisation truncates */
        {16, 100, 100, 85, 85, 85, 83},  /* the low weight halves in its own shadows */
        {50, 120, 200, 0, 0, 0, 120},    /* no weight at all: the reference */
        {50, 120, 200, 0, 255, 0, 199},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.low) << " " << int(c.ref) << " " << int(c.over) << " w " << c.wl
                                        << "," << c.wo << "," << c.wr);
        Engine e;
        dgtest::setRoles(e.h);
        SmallSet s(8, 6);
        setLuma(s, c.low, c.ref, c.over);
        setWeights(e.h, 48, c.wl, c.wo, c.wr);
        ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
        const OSKV_OFFSCREEN *f = e.h->pFusedSmallImg;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 8);
        EXPECT_EQ(f->height, 6);
        for (int i = 0; i < 48; ++i) {
            ASSERT_EQ(f->ppu8Plane[0][i], c.fused);
            ASSERT_EQ(e.h->ppDeltaY[0][i], c.fused - c.ref + 256);
            ASSERT_EQ(e.h->ppDeltaY[1][i], c.fused - c.low + 256);
            ASSERT_EQ(e.h->ppDeltaY[2][i], c.fused - c.over + 256);
            ASSERT_EQ(e.h->ppDeltaC1[0][i], 0); /* dark reference: no chroma change */
        }
        EXPECT_EQ(e.h->ppDeltaY[1], e.h->ppDeltaY[0] + 48);
        EXPECT_EQ(e.h->GhostSmall, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e.h->ppSmallFuseWeight[k], nullptr);
    }
}

TEST(SmallFusion, ChromaDeltasRampInOverTheBrightReference)
{
    /* Equal weights: Fu = (100 + 120 + 110) x 10880 >> 15 = 109, so the
     * unbiased differences are 9 (reference), -11 (low) and -1 (over). */
    struct Case {
        uint8_t ref;
        uint8_t maskLow;
        int32_t dRef, dLow, dOver;
    };
    const Case cases[] = {
        {192, 0, 0, 0, 0},       /* not bright */
        {193, 0, 0, -1, 0},      /* (d + 1) >> 5, arithmetic */
        {208, 0, 5, -5, 0},      /* half way up the ramp */
        {224, 0, 10, -10, 0},    /* the full biased difference */
        {224, 15, 10, -10, 0},   /* a difference of 15 is still trusted */
        {224, 16, 0, 0, 0},      /* the low frame disagrees: no chroma change */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.ref) << " mask " << int(c.maskLow));
        Engine e;
        dgtest::setRoles(e.h);
        SmallSet s(4, 4);
        setLuma(s, c.ref, c.ref, c.ref);
        s.fill(1, 1, 100);
        s.fill(0, 1, 120);
        s.fill(2, 1, 110);
        s.fill(1, 2, 100);
        s.fill(0, 2, 120);
        s.fill(2, 2, 110);
        setWeights(e.h, 16, 85, 85, 85);
        for (auto &m : e.h->ppDiffMask) {
            m = (uint8_t *)tv_malloc(16);
            std::memset(m, 0, 16);
        }
        e.h->ppDiffMask[0][5] = c.maskLow;
        ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
        for (int32_t *const *maps : {e.h->ppDeltaC1, e.h->ppDeltaC2}) {
            EXPECT_EQ(maps[0][5], c.dRef);
            EXPECT_EQ(maps[1][5], c.dLow);
            EXPECT_EQ(maps[2][5], c.dOver);
        }
    }
}

TEST(SmallFusion, DarkFractionIdentityTableAndTheValidityFlag)
{
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(8, 4);
    setLuma(s, 0, 0, 0);
    /* Half the pixels at 20: dark; luma 0 does not count as dark. */
    for (int i = 0; i < 16; ++i) s.img[1].ppu8Plane[0][i] = 20;
    setWeights(e.h, 32, 0, 0, 255);
    e.h->lDarkFraction = 77;
    ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
    EXPECT_EQ(e.h->lDarkFraction, 512);
    const uint32_t *lut = e.h->ppHistMatchLUT[0];
    for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(lut[v], v);
    for (int v = 256; v < 1024; ++v) ASSERT_EQ(lut[v], 0u);

    setLuma(s, 0, 0, 0);
    setWeights(e.h, 32, 0, 0, 255);
    e.h->lFusionMode = 5; /* the averaging fallback: maps built, not used */
    ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
    EXPECT_EQ(e.h->lDarkFraction, 0);
    EXPECT_EQ(e.h->GhostSmall, 0);
    EXPECT_NE(e.h->ppDeltaY[0], nullptr);
    e.h->lFusionMode = 0;
    e.h->lAlignFailed = 10;
    setWeights(e.h, 32, 0, 0, 255);
    ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
    EXPECT_EQ(e.h->GhostSmall, 0);
}

TEST(SmallFusion, MissingWeightsOrMemoryEndWithFour)
{
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(8, 4);
    EXPECT_EQ(Cal_SmallImg(nullptr, e.h, s.img), QEV_ERR_NOMEM);
    EXPECT_EQ(e.h->pFusedSmallImg, nullptr);
    /* Delta blocks, the fused record and its planes, the table. */
    for (long n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        setWeights(e.h, 32, 85, 85, 85);
        tv_fail_alloc_after(n);
        EXPECT_EQ(Cal_SmallImg(nullptr, e.h, s.img), QEV_ERR_NOMEM);
        tv_fail_alloc_after(0);
    }
    /* The weights are given back by the per-run release. */
}

TEST(SmallFusion, RecalculationTakesTheCorrectedFramesByThumbnailWeight)
{
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(8, 8);
    setLuma(s, 40, 100, 200);
    setWeights(e.h, 64, 85, 85, 85);
    ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
    uint8_t *fused = e.h->pFusedSmallImg->ppu8Plane[0];
    const uint8_t before = fused[0];
    EXPECT_EQ(QEV_Recal_SmallImg(nullptr, e.h, s.img), QEV_ERR_NOMEM); /* no thumbnail weights yet */
    EXPECT_EQ(fused[0], before);

    /* Thumbnails of 4 x 4 cells (one border cell), cell (1 + (x + 2) / 4). */
    e.h->lCellMapW = 5;
    e.h->lCellMapH = 5;
    uint16_t *block = (uint16_t *)tv_malloc(3 * 25 * sizeof(uint16_t));
    std::memset(block, 0, 3 * 25 * sizeof(uint16_t));
    e.h->ppThumbWeight[2] = block;      /* reference, owns the block */
    e.h->ppThumbWeight[0] = block + 25; /* low */
    e.h->ppThumbWeight[1] = block + 50; /* over */
    for (int k = 0; k < 25; ++k) e.h->ppThumbWeight[2][k] = 256;
    e.h->ppThumbWeight[2][1] = 0; /* cell (1, 0), x 2..5 of rows 0..1: the over frame alone */
    e.h->ppThumbWeight[1][1] = 256;
    e.h->ppDeltaY[0][0] = 256 + 10;  /* reference moved up by 10 */
    e.h->ppDeltaY[2][2] = 256 - 300; /* over clamped at 0 */
    e.h->ppDeltaY[2][3] = 256 + 30;
    e.h->ppThumbWeight[2][0] = 0; /* cell (0, 0): no weight at all, the reference */
    ASSERT_EQ(QEV_Recal_SmallImg(nullptr, e.h, s.img), 0);
    EXPECT_EQ(fused[0], 110);
    EXPECT_EQ(fused[1], 112); /* the deltas of the fusion lead every frame to the fused 112 */
    EXPECT_EQ(fused[2], 0);
    EXPECT_EQ(fused[3], 230);
    EXPECT_EQ(fused[8 + 1], 112);
    EXPECT_EQ(fused[2 * 8 + 2], 112);

    /* Thumbnail maps too small for the small image. */
    e.h->lCellMapW = 2;
    EXPECT_EQ(QEV_Recal_SmallImg(nullptr, e.h, s.img), QEV_ERR_PARAM);
}

TEST(SmallFusion, StaticSceneLeavesTheDeltaMapsAtTheirBias)
{
    /* Three identical small images of a textured scene with bright areas:
     * weights, fusion and deltas in sequence. The fused value can only lose
     * the normalisation's truncation: the weights sum to S x D[S], short of
     * 32768 by less than S <= 765, at most 6 levels at 255. */
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV12, 512, 384);
    tvtest::renderNoiseScene(f, 1.0);
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(64, 48);
    OSKV_OFFSCREEN reduced{};
    ASSERT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &reduced, nullptr, 8, 1), 0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) std::memcpy(s.img[i].ppu8Plane[k], reduced.ppu8Plane[k], 64 * 48);
    MMemFree(nullptr, reduced.ppu8Plane[0]);
    ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), 0);
    ASSERT_EQ(Cal_SmallImg(nullptr, e.h, s.img), 0);
    int bright = 0;
    for (int i = 0; i < 64 * 48; ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(e.h->ppDeltaY[k][i], 256 - 6) << i;
            ASSERT_LE(e.h->ppDeltaY[k][i], 256) << i;
            ASSERT_GE(e.h->ppDeltaC1[k][i], 1 - 6) << i;
            ASSERT_LE(e.h->ppDeltaC1[k][i], 1) << i;
            ASSERT_GE(e.h->ppDeltaC2[k][i], 1 - 6) << i;
            ASSERT_LE(e.h->ppDeltaC2[k][i], 1) << i;
        }
        bright += s.img[1].ppu8Plane[0][i] > 223;
    }
    EXPECT_GT(bright, 0); /* the chroma rule was exercised */
}
