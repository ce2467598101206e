#include <gtest/gtest.h>

#include <vector>

#include "deghost/weights_rig.h"

using dgtest::LOW;
using dgtest::OVER;
using dgtest::REF;
using dgtest::Rig;
using dgtest::W_OVER;
using dgtest::W_REF;

TEST(OldGhostTests, GradientReversalNeedsTwoVotesOrThreeAbove224)
{
    /* A column of cells at o against 200 on both sides (on a flat
     * reference): left and right vote, up and down do not. */
    const int W = 22, H = 17, c = 10;
    for (int o : {224, 225}) {
        std::vector<int16_t> ref(W * H, 100), second(W * H, 200);
        for (int y = 0; y < H; ++y) second[y * W + c] = (int16_t)o;
        std::vector<uint8_t> out(W * H, 0);
        ASSERT_EQ(QEV_test_ghost(nullptr, nullptr, nullptr, ref.data(), second.data(), W, H, nullptr, nullptr,
                                 nullptr, out.data()),
                  0);
        EXPECT_EQ(out[8 * W + c], o == 224 ? 255 : 0) << o;
        EXPECT_EQ(out[8 * W + 2], 0);
    }
}

TEST(OldGhostTests, OnePassBuilderGivesRegionsToOneFrame)
{
    {
        /* Mid-tones: a moving over patch goes to the reference; the region is
         * small against the grid. */
        Rig r(4000, 3000);
        r.fillThumb(REF, 120);
        r.fillThumb(LOW, 120);
        r.fillThumb(OVER, 120);
        for (int k = 0; k < 3; ++k) {
            memset(r.small(k), 120, (size_t)r.sw * r.sh);
            r.fillDelta(k, 255);
        }
        for (int y = 80; y < 96; ++y) memset(r.small(OVER) + y * r.sw + 160, 220, 16);
        ASSERT_EQ(QEV_Deghost_HardMask(nullptr, r.h, r.h->pSmallImgList, 0, 0, r.h->ppDeltaY[2], nullptr), 0);
        const size_t n = (size_t)r.W * r.H;
        const uint8_t *all = (const uint8_t *)(r.h->ppThumbWeight[2] + 5 * n);
        EXPECT_EQ(all[22 * r.W + 42], 255);
        EXPECT_EQ(all[60 * r.W + 100], 0);
        EXPECT_EQ(r.weight(W_REF, 42, 22), 255);
        EXPECT_EQ(r.h->lGhostSmallSet, 1);
    }
    {
        /* In the dark the over frame takes the region, and its delta map the
         * quarter-resolution values. */
        Rig r(640, 480);
        r.fillThumb(REF, 20);
        r.fillThumb(LOW, 10);
        r.fillThumb(OVER, 100);
        for (int k = 0; k < 3; ++k) {
            memset(r.small(k), 20, (size_t)r.sw * r.sh);
            r.fillDelta(k, 255);
        }
        r.fillDelta(2, 256);
        for (int y = 24; y < 40; ++y) memset(r.small(OVER) + y * r.sw + 32, 120, 16);
        r.h->lQuarterW = 20;
        r.h->lQuarterH = 16;
        std::vector<int32_t> q(20 * 16, 255);
        ASSERT_EQ(QEV_Deghost_HardMask(nullptr, r.h, r.h->pSmallImgList, 0, 0, r.h->ppDeltaY[2], q.data()), 0);
        EXPECT_EQ(r.weight(W_OVER, 10, 8), 255);
        EXPECT_EQ(r.h->ppDeltaY[2][32 * r.sw + 40], 255);
        EXPECT_EQ(r.h->ppDeltaY[2][2 * r.sw + 2], 256);
    }
}

TEST(OldGhostTests, SecondPixelTestRules)
{
    /* Saturated over pixels keep an eighth of their difference; a bright
     * reference over a bright low frame keeps a quarter. What is kept marks
     * a ghost from 16 on; each case gives the difference kept. */
    struct Case {
        int ref, over, smallOver, smallLow;
        bool ghost;
    } cases[] = {
        {100, 250, 100, 100, true},  /* 150 */
        {100, 250, 251, 100, true},  /* 150 / 8 = 18 */
        {100, 200, 251, 100, false}, /* 100 / 8 = 12 */
        {230, 160, 100, 161, true},  /* 70 / 4 = 17 */
        {230, 170, 100, 161, false}, /* 60 / 4 = 15 */
        {230, 170, 100, 160, true},  /* 60 */
    };
    for (const Case &c : cases) {
        Rig r(640, 480);
        r.fillAligned(REF, c.ref);
        r.fillAligned(LOW, c.ref);
        r.fillAligned(OVER, c.ref);
        r.alignedSquare(OVER, 32, 24, 16, c.over);
        memset(r.small(OVER), c.smallOver, (size_t)r.sw * r.sh);
        memset(r.small(LOW), c.smallLow, (size_t)r.sw * r.sh);
        std::vector<uint8_t> mLow(r.W * r.H, 0), mOver(r.W * r.H, 0);
        ASSERT_EQ(QEV_test_ghost2_new(nullptr, r.h, nullptr, nullptr, nullptr, r.W, r.H, nullptr, nullptr, nullptr,
                                      mLow.data(), mOver.data()),
                  0);
        EXPECT_EQ(mOver[9 * r.W + 11], c.ghost ? 255 : 0) << c.ref << " " << c.over << " " << c.smallOver;
        EXPECT_EQ(mLow[9 * r.W + 11], 0);
        EXPECT_EQ(r.h->ppDiffMask[0], nullptr);
    }
}
