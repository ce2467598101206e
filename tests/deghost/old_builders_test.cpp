#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "deghost/weights_rig.h"

using dgtest::heap;
using dgtest::LOW;
using dgtest::OVER;
using dgtest::REF;
using dgtest::Rig;
using dgtest::W_LOW;
using dgtest::W_OVER;
using dgtest::W_REF;

namespace {

struct Planes {
    int w, h;
    std::vector<uint8_t> buf;
    OSKV_OFFSCREEN img{};
    Planes(int ww, int hh) : w(ww), h(hh), buf(3 * ww * hh)
    {
        img.u32PixelArrayFormat = QEV_FMT_I444;
        img.width = w;
        img.height = h;
        for (int k = 0; k < 3; ++k) {
            img.ppu8Plane[k] = buf.data() + k * w * h;
            img.pitch[k] = w;
        }
    }
    uint8_t &at(int k, int x, int y) { return buf[k * w * h + y * w + x]; }
};

} // namespace

TEST(OldBuilders, ChangeThumbShiftStaysInsideTheSourceRangeForEveryShift)
{
    /* Source values 100..200: a blend with non-negative weights cannot leave
     * that range; a negative weight (the truncating split of -5..-11) would. */
    Planes src(24, 18);
    std::mt19937 rng(3);
    for (uint8_t &v : src.buf) v = (uint8_t)(100 + rng() % 101);
    for (int sx = -20; sx <= 20; ++sx)
        for (int sy = -20; sy <= 20; sy += 5) {
            Planes p = src;
            for (int k = 0; k < 3; ++k) p.img.ppu8Plane[k] = p.buf.data() + k * 24 * 18;
            ASSERT_EQ(Change_Thumb_Shift(nullptr, &p.img, sx, sy), 0);
            for (uint8_t v : p.buf) ASSERT_TRUE(v >= 100 && v <= 200) << sx << "," << sy << " " << (int)v;
        }
}

TEST(OldBuilders, ChangeThumbShiftMovesByWholeAndPartPixels)
{
    Planes p(16, 12);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) p.at(k, x, y) = (uint8_t)(8 * x + k);
    const Planes orig = p;
    /* A shift of 4 eighths (q 1, remainder -4: weights 8 and 0) moves one
     * whole pixel right: output x takes source x - 1 inside 3..14; edges
     * repeat. */
    ASSERT_EQ(Change_Thumb_Shift(nullptr, &p.img, 4, 0), 0);
    for (int x = 3; x <= 14; ++x) EXPECT_EQ(p.at(1, x, 5), orig.buf[1 * 192 + 5 * 16 + x - 1]) << x;
    EXPECT_EQ(p.at(1, 0, 5), p.at(1, 3, 5));
    EXPECT_EQ(p.at(1, 15, 5), orig.buf[1 * 192 + 5 * 16 + 14]);
    /* -4 eighths (q 0, weights 8 and 0): unchanged inside. */
    Planes q = orig;
    for (int k = 0; k < 3; ++k) q.img.ppu8Plane[k] = q.buf.data() + k * 192;
    ASSERT_EQ(Change_Thumb_Shift(nullptr, &q.img, -4, 0), 0);
    EXPECT_EQ(q.at(0, 7, 6), orig.buf[6 * 16 + 7]);
    /* -5: q -1, remainder 3 (weights 1 and 7) = 7/8 towards x + 2. */
    Planes r = orig;
    for (int k = 0; k < 3; ++k) r.img.ppu8Plane[k] = r.buf.data() + k * 192;
    ASSERT_EQ(Change_Thumb_Shift(nullptr, &r.img, -5, 0), 0);
    EXPECT_EQ(r.at(0, 7, 6), (8 * (8 * 8 + 7 * 8 * 9)) / 64);
    /* A shift past the plane reads nothing outside it. */
    Planes far = orig;
    for (int k = 0; k < 3; ++k) far.img.ppu8Plane[k] = far.buf.data() + k * 192;
    EXPECT_EQ(Change_Thumb_Shift(nullptr, &far.img, 800, -800), 0);
    EXPECT_EQ(Change_Thumb_Shift(nullptr, &far.img, INT32_MAX, INT32_MIN), 0);
    Planes tiny(3, 8);
    EXPECT_EQ(Change_Thumb_Shift(nullptr, &tiny.img, 0, 0), 2);
}

TEST(OldBuilders, LuminanceBuildersReplaceTheWeightBlock)
{
    Rig r(640, 480);
    r.fillThumb(REF, 161);
    r.fillThumb(LOW, 100);
    r.fillThumb(OVER, 100);
    ASSERT_EQ(Cal_Hard_Mask_lum(nullptr, r.h), 0);
    EXPECT_EQ(r.weight(W_LOW, 10, 8), (1 * 255) >> 5);
    EXPECT_EQ(r.weight(W_REF, 10, 8), 255 - ((1 * 255) >> 5));
    EXPECT_EQ(r.h->lKneeLow, 64);
    /* A second builder frees the first block (AddressSanitizer: no leak). */
    r.fillThumb(REF, 20);
    ASSERT_EQ(Test_Hard_Mask_lum(nullptr, r.h, nullptr, nullptr, nullptr, nullptr, nullptr, r.sw), 0);
    EXPECT_EQ(r.weight(W_OVER, 10, 8), 255);
}

TEST(OldBuilders, DensityFlagsOfA3000RowFrameReadInsideTheMasks)
{
    Rig r(4000, 3000);
    std::vector<uint8_t> a((size_t)r.sw * r.sh, 255), b((size_t)r.sw * r.sh, 0);
    uint8_t *ma = (uint8_t *)tv_malloc(a.size()), *mb = (uint8_t *)tv_malloc(b.size());
    memcpy(ma, a.data(), a.size());
    memcpy(mb, b.data(), b.size());
    ASSERT_EQ(Test_Hard_Mask_lum(nullptr, r.h, nullptr, nullptr, nullptr, ma, mb, r.sw), 0);
    const size_t n = (size_t)r.W * r.H;
    const uint8_t *flagA = (const uint8_t *)(r.h->ppThumbWeight[2] + 3 * n);
    const uint8_t *flagB = (const uint8_t *)(r.h->ppThumbWeight[2] + 4 * n);
    EXPECT_EQ(flagA[10 * (r.W - 2) + 10], 255);
    EXPECT_EQ(flagB[10 * (r.W - 2) + 10], 0);
    /* The last compact cell row samples rows 372 and 374 of 374: left out. */
    EXPECT_EQ(flagA[(r.H - 3) * (r.W - 2) + 10], 0);
    tv_free(ma);
    tv_free(mb);
}

TEST(OldBuilders, ScoreAndDeltaBuildersNeedTheirInputs)
{
    Rig r(640, 480);
    EXPECT_EQ(Cal_Hard_Mask(nullptr, r.h), 4);
    EXPECT_EQ(Cal_deletaY(nullptr, r.h), 4);
    EXPECT_EQ(r.h->ppThumbWeight[2], nullptr);

    const size_t n = (size_t)r.W * r.H;
    int32_t *tmp = heap<int32_t>(3 * n);
    for (int k = 0; k < 3; ++k) r.h->ppDeltaTmp[k] = tmp + k * n;
    /* Scores: reference wins ties, then the low frame only when above both. */
    for (size_t i = 0; i < n; ++i) {
        tmp[i] = 5;         /* low */
        tmp[n + i] = 5;     /* over */
        tmp[2 * n + i] = 4; /* reference */
    }
    ASSERT_EQ(Cal_Hard_Mask(nullptr, r.h), 0);
    EXPECT_EQ(r.weight(W_OVER, 10, 8), 255);
    EXPECT_EQ(r.weight(W_REF, 10, 8), 0);

    /* Weights in ppDeltaTmp: F between the thumbnails, deltas F - R etc.;
     * a weight sum far beyond the reciprocal table is clamped, not read. */
    r.fillThumb(REF, 100);
    r.fillThumb(LOW, 40);
    r.fillThumb(OVER, 200);
    for (size_t i = 0; i < n; ++i) {
        tmp[i] = 64;
        tmp[n + i] = 64;
        tmp[2 * n + i] = 128;
    }
    ASSERT_EQ(Cal_deletaY(nullptr, r.h), 0);
    const int F = ((100 * 128 + 40 * 64 + 200 * 64) * (32768 / 256)) >> 15;
    EXPECT_EQ(r.h->ppDeltaOut[0][8 * r.W + 10], F - 100);
    EXPECT_EQ(r.h->ppDeltaOut[1][8 * r.W + 10], F - 40);
    EXPECT_EQ(r.h->ppDeltaOut[2][8 * r.W + 10], F - 200);
    for (size_t i = 0; i < n; ++i) tmp[2 * n + i] = 30000;
    ASSERT_EQ(Cal_deletaY(nullptr, r.h), 0); /* replaces the block; no read past the table */
    for (size_t i = 0; i < n; ++i) tmp[2 * n + i] = -30000;
    ASSERT_EQ(Cal_deletaY(nullptr, r.h), 0);
    r.h->ppDeltaTmp[0] = r.h->ppDeltaTmp[1] = r.h->ppDeltaTmp[2] = nullptr;
    tv_free(tmp);
}

TEST(OldBuilders, PreMaskRulesByDistanceFromMidGrey)
{
    struct Case {
        int ref, low, over;
        int wl, wo, wr;
    } cases[] = {
        /* do - dl = 33: the low frame alone against the reference. */
        {128, 128, 161, 128, 0, 127},
        /* dl - do = 33: the over frame alone. */
        {128, 161, 128, 0, 128, 127},
        /* both within 32: the blended rule. */
        {128, 150, 150, ((32 * 40) >> 5), ((32 * 40) >> 5), 255 - 80},
    };
    for (const Case &c : cases) {
        Rig r(640, 480);
        memset(r.small(REF), c.ref, (size_t)r.sw * r.sh);
        memset(r.small(LOW), c.low, (size_t)r.sw * r.sh);
        memset(r.small(OVER), c.over, (size_t)r.sw * r.sh);
        ASSERT_EQ(Cal_Pre_Mask(nullptr, r.h, r.h->pSmallImgList), 0);
        const size_t i = 30 * r.sw + 40;
        EXPECT_EQ(r.h->ppSmallFuseWeight[0][i], c.wl) << c.low << " " << c.over;
        EXPECT_EQ(r.h->ppSmallFuseWeight[1][i], c.wo) << c.low << " " << c.over;
        EXPECT_EQ(r.h->ppSmallFuseWeight[2][i], c.wr) << c.low << " " << c.over;
    }
    Rig r(640, 480);
    tv_fail_alloc_after(2);
    EXPECT_EQ(Cal_Pre_Mask(nullptr, r.h, r.h->pSmallImgList), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(r.h->ppSmallFuseWeight[0], nullptr);
}

TEST(OldBuilders, DeGhostMaskForcesOneMapAndCountsTheMask)
{
    const int w = 8, h = 6;
    for (int code : {1, 2, 3, 7}) {
        std::vector<uint8_t> mask(w * h, 0);
        for (int y = 2; y <= 3; ++y)
            for (int x = 2; x <= 4; ++x) mask[y * w + x] = 255;
        mask[0 * w + 7] = 255; /* isolated on the border: kept, then dilated */
        std::vector<uint16_t> m1(w * h, 9), m2(w * h, 9), m3(w * h, 9);
        int32_t c = code;
        EXPECT_EQ(QEV_DeGhost_Mask(nullptr, mask.data(), m1.data(), m2.data(), m3.data(), w, h, &c), &c);
        int set = 0;
        for (uint8_t v : mask) set += v != 0;
        EXPECT_EQ(c, code <= 3 ? set : 0);
        const int i = 3 * w + 3;
        EXPECT_EQ(m1[i], code == 1 ? 255 : (code <= 3 ? 0 : 9));
        EXPECT_EQ(m2[i], code == 2 ? 255 : (code <= 3 ? 0 : 9));
        EXPECT_EQ(m3[i], code == 3 ? 255 : (code <= 3 ? 0 : 9));
        EXPECT_EQ(m1[5 * w + 0], 9);
    }
}

TEST(OldBuilders, FlatRegionsTakeTheirMapMean)
{
    /* Left half flat, right half a strong texture: only the flat half (far
     * above w x h / 16 pixels) takes the mean of the map over its region. */
    const int w = 32, h = 24;
    std::vector<uint8_t> im(w * h);
    std::vector<int32_t> map(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            im[y * w + x] = x < 16 ? 80 : (uint8_t)((x % 3) * 100);
            map[y * w + x] = x * 10 + y;
        }
    const std::vector<int32_t> before = map;
    ASSERT_EQ(QEV_Rmap4Size_MInt32_Decuv(nullptr, map.data(), im.data(), w, h), 0);
    EXPECT_EQ(map[12 * w + 5], map[10 * w + 8]);
    EXPECT_NE(map[12 * w + 5], before[12 * w + 5]);
    EXPECT_EQ(map[12 * w + 28], before[12 * w + 28]);
}

TEST(OldBuilders, GuidedSmoothingOfTwoMapsTriplesThem)
{
    /* Constant maps under constant guides smooth to themselves, so each
     * comes back three times as large; the guide's high byte is ignored. */
    const int w = 20, h = 16;
    std::vector<int16_t> a(w * h, 10), b(w * h, -4), c(w * h, 77), ga(w * h, 0x1250), gb(w * h, 200);
    EXPECT_EQ(Test_guide_dif(nullptr, a.data(), b.data(), c.data(), ga.data(), gb.data(), w, h), 0);
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(a[i], 30) << i;
        ASSERT_EQ(b[i], -12) << i;
        ASSERT_EQ(c[i], 77) << i;
    }
}
