// Luminance-change maps on small bordered maps with hand-made curves.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_handle.h"

namespace {

/* gamma8[i] = i / 16 and curve sections built so that the curve change of
 * section s at luma v is a chosen d_s(v): LUT[s + v] = 16 (v + d_s(v)). */
struct Curves {
    std::vector<uint16_t> lut = std::vector<uint16_t>(6016, 0);
    std::vector<uint8_t> gamma8 = std::vector<uint8_t>(4096);
    Curves()
    {
        for (int i = 0; i < 4096; i++) gamma8[i] = (uint8_t)(i / 16);
    }
    void set(int section, int v, int d) { lut[section + v] = (uint16_t)(16 * (v + d)); }
    void fill(int section, int (*d)(int))
    {
        for (int v = 0; v < 256; v++) set(section, v, d(v));
    }
};

int lowChange(int v) { return v < 64 ? 20 - v / 4 : 4; }          /* d(1..32) in 12..20, d(32) = 12 */
int refChange(int v) { return v >= 192 && v < 224 ? (v - 192) / 4 - 3 : 0; } /* -3..4 on 192..223 */

TEST(LumChange, ModesAgainstCurveChanges)
{
    Curves cv;
    cv.fill(0, lowChange);
    cv.fill(512, refChange);
    /* lo = min d(1..32) = 12, hi = max(0, max d(1..31)) = 20, d32 = 12 */
    const std::vector<int16_t> low = {0, 10, 31, 32, 100, 200, -5, 300};
    const std::vector<int16_t> ref = {0, 40, 20, 200, 220, 210, 1000, -7};
    auto run = [&](int mode) {
        std::vector<int16_t> m = low;
        EXPECT_EQ(QEV_LumChange(m.data(), ref.data(), 4, 2, cv.lut.data(), cv.gamma8.data(), mode), 0);
        return m;
    };
    std::vector<int16_t> m0 = run(0);
    for (size_t k = 0; k < low.size(); k++) {
        /* reference luma through its curve, minus the low luma, not below lo;
         * out-of-range lumas index the curve at 0 or 255 */
        const int r = ref[k] < 0 ? 0 : (ref[k] > 255 ? 255 : ref[k]);
        const int d = r + refChange(r) - low[k];
        EXPECT_EQ(m0[k], d < 12 ? 12 : d) << k;
    }
    std::vector<int16_t> m1 = run(1);
    for (size_t k = 0; k < low.size(); k++) {
        const int v = low[k] < 0 ? 0 : (low[k] > 255 ? 255 : low[k]);
        int d = v + lowChange(v) - low[k];
        d = d < 12 ? 12 : (d > 20 ? 20 : d);
        EXPECT_EQ(m1[k], d) << k;
    }
    std::vector<int16_t> m2 = run(2);
    for (size_t k = 0; k < low.size(); k++) {
        if (low[k] <= 31) {
            EXPECT_EQ(m2[k], 12) << k;
        } else {
            const int v = low[k] > 255 ? 255 : low[k];
            const int d = v + lowChange(v) - low[k];
            EXPECT_EQ(m2[k], d < 12 ? 12 : d) << k;
        }
    }
    EXPECT_EQ(run(7), low);
}

TEST(LumOverChange, RuleAClampsBelowBrightBlocksRuleBIsPlainDifference)
{
    Curves cv;
    cv.fill(0, [](int v) { return v < 200 ? 40 : 0; }); /* the low frame's curve lifts dark blocks */
    cv.fill(512, refChange);                            /* hi = 4, lo = -3 over 192..223 */
    QEV_EXP_HANDLE h{};
    const std::vector<int16_t> low = {100, 250, 250, 250, 10, 400};
    const std::vector<int16_t> ref0 = {100, 191, 192, 250, 60, 0};
    std::vector<int16_t> ref = ref0;
    h.HighlightShadowRec[3][14] = 3999;
    ASSERT_EQ(QEV_LumOverChange(&h, low.data(), ref.data(), 3, 2, cv.lut.data(), cv.gamma8.data()), 0);
    for (size_t k = 0; k < ref.size(); k++) {
        const int r = ref0[k], lv = low[k] > 255 ? 255 : low[k];
        const int a = r + refChange(r), b = lv + (lv < 200 ? 40 : 0);
        int dd = (a > b ? a : b) - r;
        if (dd > 4 && r <= 191) dd = 4;
        EXPECT_EQ(ref[k], dd < -3 ? -3 : dd) << k;
    }
    EXPECT_EQ(ref[1], 4);  /* above hi below the bright range: clamped */
    EXPECT_EQ(ref[2], 58); /* from 192 on a result above hi survives */

    ref = ref0;
    h.HighlightShadowRec[3][14] = 4000;
    ASSERT_EQ(QEV_LumOverChange(&h, low.data(), ref.data(), 3, 2, cv.lut.data(), cv.gamma8.data()), 0);
    for (size_t k = 0; k < ref.size(); k++) {
        const int lv = low[k] > 255 ? 255 : low[k];
        EXPECT_EQ(ref[k], lv + (lv < 200 ? 40 : 0) - ref0[k]) << k;
    }
}

TEST(LumLowChange, UsesOverCurveAndClampsAboveDarkBlocks)
{
    Curves cv;
    cv.fill(256, [](int) { return 30; });
    cv.fill(512, [](int v) { return v >= 16 && v < 32 ? 2 : 0; }); /* hi = 2, lo = 0 */
    QEV_EXP_HANDLE h{};
    const std::vector<int16_t> other = {50, 50};
    std::vector<int16_t> ref = {20, 40};
    ASSERT_EQ(QEV_LumLowChange(&h, other.data(), ref.data(), 2, 1, cv.lut.data(), cv.gamma8.data()), 0);
    EXPECT_EQ(ref[0], 80 - 20); /* r <= 32: above hi survives */
    EXPECT_EQ(ref[1], 2);       /* r > 32: clamped to hi */
}

TEST(RemoveLumChangeIsolateBlock, MarksBlocksWithDarkNeighbours)
{
    struct Case {
        int centre, left, up, right, down;
        int want;
    } cases[] = {
        {30, 5, 5, 50, 50, -10},  /* two dark neighbours */
        {30, -20, 9, 50, 50, -20}, /* smallest neighbour below -10 */
        {30, 5, 50, 50, 50, 30},  /* one dark neighbour stays */
        {20, 0, 0, 0, 0, 20},     /* not above the threshold */
    };
    for (const Case &c : cases) {
        std::vector<int16_t> src(9, 100), dst(9, 0);
        src[4] = (int16_t)c.centre;
        src[3] = (int16_t)c.left, src[1] = (int16_t)c.up, src[5] = (int16_t)c.right, src[7] = (int16_t)c.down;
        ASSERT_EQ(QEV_RemoveLumChangeIsolateBlock(src.data(), dst.data(), 3, 3, 20), 0);
        EXPECT_EQ(dst[4], c.want) << c.centre << " " << c.left << " " << c.up;
        for (int k = 0; k < 9; k++) {
            if (k != 4) {
                EXPECT_EQ(dst[k], src[k]);
            }
        }
    }
    /* a map of height 2 is only copied */
    std::vector<int16_t> src = {30, 0, 0, 30, 0, 0}, dst(6, 7);
    QEV_RemoveLumChangeIsolateBlock(src.data(), dst.data(), 3, 2, 20);
    EXPECT_EQ(dst, src);
}

TEST(ChangeBlockToDelta, PairsAlongRows)
{
    const std::vector<int16_t> map = {1, 4, 9, -2, 0, 5};
    std::vector<int16_t> pairs(12, 77);
    QEV_ChangeBlockToDelta(pairs.data(), map.data(), 3, 2);
    const std::vector<int16_t> want = {32, 3, 128, 5, 9, 77, -64, 2, 0, 5, 5, 77};
    EXPECT_EQ(pairs, want);
    std::vector<int16_t> one(4, 77);
    QEV_ChangeBlockToDelta(one.data(), map.data(), 1, 2);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[2], 4);
}

} // namespace
