#include <gtest/gtest.h>

#include <vector>

#include "align/search_align_fixture.h"
#include "platform/platform.h"

using a2test::Engine;

namespace {

typedef std::vector<int16_t> Map;

/* A 3 x 3 neighbourhood: centre c with left, up, right, down neighbours. */
Map cross(int16_t c, int16_t l, int16_t u, int16_t r, int16_t d, int16_t rest = 0)
{
    return Map{rest, u, rest, l, c, r, rest, d, rest};
}

} // namespace

TEST(WeightMaps, PasteClipsAtTheMapAndKeepsMarkers)
{
    /* 10 x 7 map (8 x 5 blocks): tile (2, 0) of 4 x 4 blocks writes only
     * the right border column and drops what lies beyond. */
    Map m(70, 0);
    std::vector<uint16_t> blk(16);
    for (int i = 0; i < 16; ++i) blk[i] = (uint16_t)(i + 1);
    blk[4] = 65535;
    QEV_SetCombineBlock(m.data(), 10, 7, blk.data(), 4, 4, 2, 0);
    EXPECT_EQ(m[1 * 10 + 9], 1);
    EXPECT_EQ(m[2 * 10 + 9], -1);
    EXPECT_EQ(m[4 * 10 + 9], 13);
    int written = 0;
    for (int16_t v : m) written += v != 0;
    EXPECT_EQ(written, 4);
    /* Tile (1, 1): the rows beyond the map are dropped. */
    QEV_SetCombineBlock(m.data(), 10, 7, blk.data(), 4, 4, 1, 1);
    EXPECT_EQ(m[5 * 10 + 5], 1);
    EXPECT_EQ(m[6 * 10 + 8], 8);
}

TEST(WeightMaps, BorderFillRepeatsTheValidWindow)
{
    {
        /* 5 x 5 map, one tile of 3 x 3 blocks, no shift: all equal the centre. */
        Map m(25);
        for (int i = 0; i < 25; ++i) m[i] = (int16_t)i;
        QEV_FillEdgeCombineBlock(m.data(), 5, 5, 3, 3, 8, 8, 0, 0);
        for (int i = 0; i < 25; ++i) EXPECT_EQ(m[i], 12) << i;
    }
    {
        /* 20 x 6 map (18 x 4 blocks) in 3 tile columns of 8: dx = 33 moves
         * the first valid column to 4, dx = -1 the last one from 17 to 16. */
        const int W = 20, H = 6;
        for (int dx : {33, -1}) {
            Map m((size_t)W * H);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) m[(size_t)y * W + x] = (int16_t)(100 * y + x);
            QEV_FillEdgeCombineBlock(m.data(), W, H, 5, 3, 8, 8, dx, 0);
            const int first = dx > 0 ? 4 : 2, last = dx > 0 ? 17 : 16;
            for (int x = 0; x < W; ++x) {
                const int want = x < first ? first : x > last ? last : x;
                EXPECT_EQ(m[2 * W + x], 200 + want) << dx << " x " << x;
                EXPECT_EQ(m[0 * W + x], 200 + want) << dx << " x " << x; /* rows 0, 1 copy row 2 */
            }
        }
    }
    {
        /* An offset beyond the map keeps the window inside it. */
        Map m(25, 3);
        QEV_FillEdgeCombineBlock(m.data(), 5, 5, 3, 3, 8, 8, 4000, -4000);
        for (int16_t v : m) EXPECT_EQ(v, 3);
    }
}

TEST(WeightMaps, IsolatedCellCleanUps)
{
    struct Case {
        Map src;
        int16_t centre;
    };
    /* Four neighbours, judged on the source. */
    const Case four[] = {
        {cross(-1, 128, 64, 0, -2), 128}, /* marker among weights: largest neighbour */
        {cross(200, -1, -2, -1, -3), -1},  /* weight among markers: mildest marker */
        {cross(0, -1, -2, -1, -3), 0},     /* zero stays */
        {cross(-1, 128, -2, -3, 5), -1},   /* two markers around: stays */
        {cross(300, -20, -30, -40, -50), -10}, /* copied maxima are floored at -10 */
    };
    for (const Case &c : four) {
        Map dst(9, 99);
        QEV_RemoveIsolateBlock_Old(c.src.data(), dst.data(), 3, 3);
        EXPECT_EQ(dst[4], c.centre);
        EXPECT_EQ(dst[0], c.src[0]); /* everything else is the copy */
    }
    /* In place the cells are still judged on the source. */
    Map row = {5, 5, -2, -2, 5, -1, 7, -2, 5, 5, -3, -3};
    QEV_RemoveIsolateBlock_Old(row.data(), row.data(), 4, 3);
    EXPECT_EQ(row[5], 7);
    EXPECT_EQ(row[6], -1); /* its left neighbour was still -1 */

    /* Eight neighbours against a threshold t. */
    Map low = {50, 50, 50, 50, 10, 50, 50, 50, 40};
    Map dst(9);
    QEV_RemoveIsolateBlock(low.data(), dst.data(), 3, 3, 30);
    EXPECT_EQ(dst[4], 50);
    Map high = {10, 10, 10, 10, 200, 10, 60, 10, 5};
    QEV_RemoveIsolateBlock(high.data(), dst.data(), 3, 3, 30);
    EXPECT_EQ(dst[4], 60); /* seven at or below t */
    Map even = {10, 10, 10, 10, 30, 10, 10, 10, 10};
    QEV_RemoveIsolateBlock(even.data(), dst.data(), 3, 3, 30);
    EXPECT_EQ(dst[4], 30);

    /* Odd bright cells among dark ones are capped at their neighbours. */
    Map odd = cross(400, 10, 20, 300, 100);
    QEV_CheckOddBlock(odd.data(), dst.data(), 3, 3);
    EXPECT_EQ(dst[4], 10);
    Map twoBright = cross(400, 10, 20, 300, 301);
    QEV_CheckOddBlock(twoBright.data(), dst.data(), 3, 3);
    EXPECT_EQ(dst[4], 400);
}

TEST(WeightMaps, ZeroCellsAreFilled)
{
    /* Three maps: the empty centre goes to the reference, and the frame
     * whose neighbours carry more weight gets the largest of them. */
    Map m0(9, 256), m1 = cross(0, 40, 30, 20, 10), m2 = cross(0, 50, 100, 100, 50);
    m0[4] = 0;
    QEV_CheckZeroBlock(m0.data(), m1.data(), m2.data(), nullptr, 3, 3);
    EXPECT_EQ(m0[4], 256);
    EXPECT_EQ(m1[4], 0);
    EXPECT_EQ(m2[4], 100);
    /* Equal sums fill map 1; markers are cleared first. */
    Map e0(9, 256), e1 = cross(0, 50, 50, 0, 0), e2 = cross(-3, 50, 0, 50, 0);
    e0[4] = 0;
    QEV_CheckZeroBlock(e0.data(), e1.data(), e2.data(), nullptr, 3, 3);
    EXPECT_EQ(e1[4], 50);
    EXPECT_EQ(e2[4], 0);
    /* A cell with no weight anywhere around still gets the smallest one. */
    Map z0(9, 0), z1(9, 0), z2(9, 0);
    QEV_CheckZeroBlock(z0.data(), z1.data(), z2.data(), nullptr, 3, 3);
    EXPECT_EQ(z0[0], 256);
    EXPECT_EQ(z1[0], 1);

    /* Two maps: a negative map0 cell stays as it is. */
    Map t0 = {0, 0, 0, 0, -1, 0, 0, 0, 0}, t1(9, 0);
    t1[1] = 77;
    QEV_CheckZeroBlock(t0.data(), t1.data(), nullptr, nullptr, 3, 3);
    EXPECT_EQ(t0[4], -1);
    EXPECT_EQ(t1[4], 0);
    EXPECT_EQ(t0[0], 1);
    EXPECT_EQ(t1[0], 77);
}

TEST(WeightMaps, ConstantWeightsAndBoxMean)
{
    Map a(6, 5), b(6, 5), c(6, 5);
    QEV_SetAverage(a.data(), b.data(), c.data(), 3, 2, 1);
    EXPECT_EQ(a[5], 0);
    EXPECT_EQ(b[5], 256);
    EXPECT_EQ(c[0], 0);
    QEV_SetAverage(a.data(), b.data(), c.data(), 3, 2, 7);
    EXPECT_EQ(c[3], 256);

    /* r = 2 on a constant 256 map stays 256; with flag 0 a marker stays. */
    std::vector<int32_t> m(7 * 6, 256);
    m[2 * 7 + 3] = -1;
    ASSERT_EQ(QEV_BoxBlur_Int32(nullptr, m.data(), 7, 6, 2, 0), 0);
    EXPECT_EQ(m[2 * 7 + 3], -1);
    EXPECT_EQ(m[0], 256);
    EXPECT_EQ(m[2 * 7 + 4], 246); /* (25 x 256 - 257) x 2621 / 65536, rounded */
    std::vector<int32_t> f(7 * 6, 256);
    ASSERT_EQ(QEV_BoxBlur_Int32(nullptr, f.data(), 7, 6, 2, 1), 0);
    for (int32_t v : f) EXPECT_EQ(v, 256);

    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_BoxBlur_Int32(nullptr, m.data(), 7, 6, 1, 1), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    EXPECT_EQ(m[2 * 7 + 3], -1);
}

TEST(WeightMaps, SceneCheckOfTheThreeMaps)
{
    Engine e;
    QEV_EXP_HANDLE *h = e.h;
    std::vector<uint32_t> hist(256, 0);
    hist[20] = 100; /* the 5 % bin of the reference */
    h->ppHistY[0] = hist.data();
    h->lImgIndex3 = 0;
    h->lCheckRect[2] = 64;
    h->lCheckRect[3] = 100; /* q = 64 x 0.05 x 100 / 64 = 5 */
    h->lHighThresh = 200;
    h->lHighRampLow = 180;

    /* 40 cells, the over map covers two: below one in 18, so they go to
     * the reference; 5 of 40 reference cells are dark. */
    Map ref(40, 200), low(40, 0), over(40, 0);
    for (int i = 0; i < 5; ++i) ref[i] = 100;
    over[10] = 50;
    over[11] = -1;
    over[12] = -2;
    QEV_CheckNormalImage(h, ref.data(), low.data(), over.data(), 8, 5);
    EXPECT_EQ(h->lDarkScene, 1);
    EXPECT_EQ(h->lThirdFrameUsed, 0);
    EXPECT_EQ(over[10], 0);
    EXPECT_EQ(over[11], 0);
    EXPECT_EQ(over[12], -2);
    EXPECT_EQ(ref[10], 256);
    EXPECT_EQ(ref[12], 200);

    /* Covering a third of the cells the over frame is needed. */
    for (int i = 0; i < 14; ++i) over[i] = 10;
    ref.assign(40, 200);
    QEV_CheckNormalImage(h, ref.data(), low.data(), over.data(), 8, 5);
    EXPECT_EQ(h->lDarkScene, 0);
    EXPECT_EQ(h->lThirdFrameUsed, 1);

    /* No bright ramp: every cell goes to the low frame. */
    h->lHighRampLow = 0;
    QEV_CheckNormalImage(h, ref.data(), low.data(), over.data(), 8, 5);
    EXPECT_EQ(ref[3], 0);
    EXPECT_EQ(low[3], 256);
    EXPECT_EQ(over[3], 0);
    h->ppHistY[0] = nullptr;
}
