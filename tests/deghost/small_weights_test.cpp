#include <gtest/gtest.h>

#include "deghost/deghost_fixture.h"
#include "platform/platform.h"

using dgtest::Engine;
using dgtest::SmallSet;

namespace {

/* A 64 x 64 set whose centre is far enough from the border that the blurs
 * see interior pixels only. */
const int kSize = 64, kC = 32;

int16_t weightAt(const QEV_EXP_HANDLE *h, int k, int x = kC, int y = kC)
{
    return (int16_t)h->ppSmallFuseWeight[k][(size_t)y * kSize + x];
}

/* Luma in columns of period 4 (a, a, b, b): every interior pixel then has a
 * horizontal gradient of |a - b| / 2 and no vertical one. */
void stripes(SmallSet &s, int frame, uint8_t a, uint8_t b)
{
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) s.at(frame, 0, x, y) = (x & 2) ? b : a;
}

} // namespace

TEST(SmallWeights, FlatPixelsWeighByExposureAndHighlightsMoveToTheLowFrame)
{
    struct Case {
        uint8_t level;
        int16_t low, over, ref;
    };
    const Case cases[] = {
        {128, 84, 84, 84}, /* every e = 129, D[387] = 84 */
        {200, 89, 82, 82}, /* t = 164, e = 93 -> 84; k = 4 */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.level));
        Engine e;
        dgtest::setRoles(e.h);
        SmallSet s(kSize, kSize);
        for (int f = 0; f < 3; ++f) s.fill(f, 0, c.level);
        ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), 0);
        EXPECT_EQ(weightAt(e.h, 0), c.low);
        EXPECT_EQ(weightAt(e.h, 1), c.over);
        EXPECT_EQ(weightAt(e.h, 2), c.ref);
        EXPECT_EQ(e.h->pBlendMask[kC * kSize + kC], 0);
        /* The border pixels had weight 0 before the blur. */
        EXPECT_LT(weightAt(e.h, 2, 0, 0), c.ref);
    }
}

TEST(SmallWeights, TextureWeighsByContrastAndSetsTheMaskRamp)
{
    struct Case {
        int g; /* maximum gradient of every interior pixel */
        uint16_t mask;
    };
    const Case cases[] = {{4, 0}, {5, 63}, {8, 252}, {9, 255}, {20, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.g);
        Engine e;
        dgtest::setRoles(e.h);
        SmallSet s(kSize, kSize);
        s.fill(1, 0, 100);
        s.fill(2, 0, 100);
        stripes(s, 0, 100, (uint8_t)(100 + 2 * c.g));
        ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), 0);
        EXPECT_EQ(e.h->pBlendMask[kC * kSize + kC], c.mask);
        EXPECT_EQ(e.h->ppGradMap[2][kC * kSize + kC], c.g);
        if (c.g > 8) {
            /* Only the low frame has contrast: it takes the whole weight. */
            EXPECT_GE(weightAt(e.h, 0), 253);
            EXPECT_EQ(weightAt(e.h, 1), 0);
            EXPECT_EQ(weightAt(e.h, 2), 0);
        }
    }
}

TEST(SmallWeights, ReplacesEarlierMapsAndStoresNothingWhenMemoryRunsOut)
{
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(16, 12);
    ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), 0);
    uint16_t *first = e.h->pBlendMask;
    ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), 0); /* the first maps are released (ASan) */
    for (long n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        uint16_t *kept = e.h->pBlendMask, *w0 = e.h->ppSmallFuseWeight[0];
        tv_fail_alloc_after(n);
        EXPECT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), QEV_ERR_NOMEM);
        tv_fail_alloc_after(0);
        EXPECT_EQ(e.h->pBlendMask, kept);
        EXPECT_EQ(e.h->ppSmallFuseWeight[0], w0);
    }
    (void)first;
    /* Too few rows for an interior: zero weights and mask. */
    SmallSet thin(16, 2);
    ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, thin.img), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(e.h->ppSmallFuseWeight[2][i], 0);
}

TEST(SmallWeights, TwoImageFormKeepsOnlyTheGradientMap)
{
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(kSize, kSize);
    s.fill(1, 0, 100);
    stripes(s, 0, 100, 110);
    stripes(s, 2, 100, 140); /* the over frame is not looked at */
    ASSERT_EQ(Cal_Pre_Mask_Grad_2Image(nullptr, e.h, s.img), 0);
    EXPECT_EQ(e.h->ppGradMap[2][kC * kSize + kC], 5);
    EXPECT_EQ(e.h->ppGradMap[0], e.h->ppGradMap[2] + kSize * kSize);
    EXPECT_EQ(e.h->ppSmallFuseWeight[0], nullptr);
    EXPECT_EQ(e.h->pBlendMask, nullptr);
}

TEST(SmallWeights, RejectsMissingImagesAndRoles)
{
    Engine e;
    dgtest::setRoles(e.h);
    SmallSet s(16, 16);
    EXPECT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, nullptr), QEV_ERR_PARAM);
    s.img[2].ppu8Plane[0] = nullptr;
    EXPECT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, s.img), QEV_ERR_PARAM);
    SmallSet t(16, 16);
    e.h->lImgIndexLow = 3;
    EXPECT_EQ(Cal_Pre_Mask_Grad(nullptr, e.h, t.img), QEV_ERR_PARAM);
}
