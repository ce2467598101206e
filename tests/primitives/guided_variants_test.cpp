// Colour-guided filter, its block-wise form and the alpha-weighted box
// means, on small synthetic masks and images.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

img *plane(int w, int h, int ch = 1) { return createimg(nullptr, w, h, 8, ch); }

void release(std::initializer_list<img *> l)
{
    for (img *m : l) release_img(nullptr, &m);
}

/* A colour guide with a vertical edge at `edge` and a map following it. */
void edgeScene(img *I, img *P, int edge, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, noise);
    for (int y = 0; y < I->height; ++y)
        for (int x = 0; x < I->width; ++x) {
            const bool right = x >= edge;
            uint8_t *px = I->access[y] + 3 * x;
            px[0] = right ? 30 : 200, px[1] = right ? 180 : 60, px[2] = right ? 90 : 20;
            if (P) P->access[y][x] = (uint8_t)std::clamp<long>(std::lround((right ? 190 : 60) + n(rng)), 0, 255);
        }
}

TEST(ColourGuidedFilter, KeepsAConstantMapAndSmoothsNoiseWithoutLosingTheEdge)
{
    const int w = 40, h = 24, edge = 17;
    img *I = plane(w, h, 3), *P = plane(w, h), *Q = plane(w, h);
    edgeScene(I, nullptr, edge, 0, 1);
    for (int y = 0; y < h; ++y) MMemSet(P->access[y], 77, (size_t)w);
    guided_filter_3d(nullptr, I, P, Q, 3, 40.0f);
    for (int y = 0; y < h; ++y) /* float fits truncated to Q10 may lose one step */
        for (int x = 0; x < w; ++x) ASSERT_NEAR(Q->access[y][x], 77, 1) << x << "," << y;

    edgeScene(I, P, edge, 15, 2);
    guided_filter_3d(nullptr, I, P, Q, 3, 40.0f);
    double dev = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double e = Q->access[y][x] - (x >= edge ? 190 : 60);
            dev += e * e;
        }
    EXPECT_LT(std::sqrt(dev / (w * h)), 7.0);
    for (int y = 0; y < h; ++y) EXPECT_GT(Q->access[y][edge] - Q->access[y][edge - 1], 100) << y;

    /* a radius beyond the image filters as the image's larger side does */
    img *Q2 = plane(w, h);
    guided_filter_3d(nullptr, I, P, Q, INT32_MAX, 40.0f);
    guided_filter_3d(nullptr, I, P, Q2, w, 40.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Q->access[y][x], Q2->access[y][x]) << x << "," << y;
    release({I, P, Q, Q2});
}

TEST(ColourGuidedFilter, BlocksOfZeroAnd255AreCopied)
{
    const int w = 12, h = 8;
    img *I = plane(w, h, 3), *P = plane(w, h), *Q = plane(w, h);
    edgeScene(I, nullptr, 6, 0, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) P->access[y][x] = (x < 6) == (y < 4) ? 255 : 0;
    for (int y = 0; y < h; ++y) MMemSet(Q->access[y], 9, (size_t)w);
    guided_filter_bin_blocks3d(nullptr, I, P, Q, 2, 10.0f, 2, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Q->access[y][x], P->access[y][x]);

    for (int y = 0; y < h; ++y) MMemSet(Q->access[y], 9, (size_t)w);
    guided_filter_bin_blocks3d(nullptr, I, P, Q, 2, 10.0f, 0, 2); /* no blocks: nothing */
    EXPECT_EQ(Q->access[3][3], 9);
    release({I, P, Q});
}

TEST(ColourGuidedFilter, BlockPathHoldsAWideLastBlockAndIgnoresTheOldOutput)
{
    /* 100 columns in 60 blocks: 1 wide, the last 41 wide; one mixed block
     * there and a uniform grey one elsewhere */
    const int w = 100, h = 6;
    img *I = plane(w, h, 3), *P = plane(w, h), *Q = plane(w, h), *Q2 = plane(w, h);
    edgeScene(I, nullptr, 80, 0, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) P->access[y][x] = x >= 80 ? 255 : (x == 10 ? 128 : 0);
    for (int y = 0; y < h; ++y) MMemSet(Q->access[y], 250, (size_t)w), MMemSet(Q2->access[y], 3, (size_t)w);
    guided_filter_bin_blocks3d(nullptr, I, P, Q, 4, 10.0f, 60, 1);
    guided_filter_bin_blocks3d(nullptr, I, P, Q2, 4, 10.0f, 60, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Q->access[y][x], Q2->access[y][x]) << x << "," << y;
    EXPECT_EQ(Q->access[2][30], 0); /* a black block far from the others is copied */
    release({I, P, Q, Q2});
}

/* Box mean of I over a (2 rx + 1) x (2 ry + 1) window clipped to the image. */
int boxMean(const img *I, int x, int y, int rx, int ry)
{
    int64_t s = 0, n = 0;
    for (int yy = std::max(y - ry, 0); yy < std::min(y + ry + 1, I->height); ++yy)
        for (int xx = std::max(x - rx, 0); xx < std::min(x + rx + 1, I->width); ++xx) s += I->access[yy][xx], ++n;
    return (int)(s / n);
}

TEST(AlphaBoxMeans, OpaqueAlphaKeepsTheImageAndAveragesOddRows)
{
    for (int h : {6, 7, 2, 1}) {
        const int w = 9;
        SCOPED_TRACE(h);
        img *I = plane(w, h), *A = plane(w, h), *Q = plane(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) I->access[y][x] = (uint8_t)(y * 37 + x * 11), A->access[y][x] = 255;
        for (int y = 0; y < h; ++y) MMemSet(Q->access[y], 1, (size_t)w);
        EXPECT_EQ(guided_box_alpha(nullptr, I, A, 3, Q), 1);
        EXPECT_EQ(A->access[0][0], 0); /* inverted in place */
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int want = I->access[y][x];
                if (y % 2 && y < h - 1) want = (I->access[y - 1][x] + I->access[y + 1][x]) >> 1;
                if (y % 2 && y == h - 1) want = I->access[y - 1][x]; /* no row below: the row above */
                ASSERT_EQ(Q->access[y][x], want) << x << "," << y;
            }
        release({I, A, Q});
    }
}

/* Per-level radii v x r / 255 are formed in 64 bits and cut to the image:
 * the largest radius equals any radius whose levels all reach past it. */
TEST(AlphaBoxMeans, HugeRadiusEqualsARadiusBeyondTheImage)
{
    const int w = 13, h = 11;
    std::mt19937 rng(9);
    img *I = plane(w, h), *A = plane(w, h), *Q = plane(w, h), *A2 = plane(w, h), *Q2 = plane(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) I->access[y][x] = (uint8_t)rng(), A->access[y][x] = A2->access[y][x] = (uint8_t)rng();
    guided_box_alpha(nullptr, I, A, INT32_MAX, Q);
    guided_box_alpha(nullptr, I, A2, 255 * w, Q2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Q->access[y][x], Q2->access[y][x]) << x << "," << y;
    release({I, A, Q, A2, Q2});
}

TEST(AlphaBoxMeans, TransparentAlphaGivesThePlainBoxMean)
{
    const int w = 13, h = 11, r = 3;
    std::mt19937 rng(5);
    img *I = plane(w, h), *A = plane(w, h), *Q = plane(w, h), *A2 = plane(w, h), *Q2 = plane(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) I->access[y][x] = (uint8_t)rng(), A->access[y][x] = A2->access[y][x] = 0;
    guided_box_alpha(nullptr, I, A, r, Q);
    EXPECT_EQ(guided_box_alpha_half(nullptr, I, A2, r, Q2), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y % 2 == 0) {
                ASSERT_EQ(Q->access[y][x], boxMean(I, x, y, r, r)) << x << "," << y;
            }
            ASSERT_EQ(Q2->access[y][x], boxMean(I, x, y, r, r / 2)) << x << "," << y;
        }
    release({I, A, Q, A2, Q2});
}

TEST(AlphaBoxMeans, RadiusFollowsEachPixelsAlpha)
{
    /* A' = 255 everywhere (radius 4) but one pixel of A' = 128 (radius 2),
     * which also weighs less in its neighbours' windows */
    const int w = 11, h = 9, r = 4;
    img *I = plane(w, h), *A = plane(w, h), *Q = plane(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) I->access[y][x] = (uint8_t)((x * 7 + y * 13) % 256), A->access[y][x] = 0;
    A->access[4][5] = 127;
    auto weighted = [&](int x, int y, int rx, int ry) {
        int64_t num = 0, den = 0;
        for (int yy = std::max(y - ry, 0); yy < std::min(y + ry + 1, h); ++yy)
            for (int xx = std::max(x - rx, 0); xx < std::min(x + rx + 1, w); ++xx) {
                const int a = (yy == 4 && xx == 5) ? 128 : 255;
                num += I->access[yy][xx] * a, den += a;
            }
        return (int)(num / den);
    };
    guided_box_alpha_half(nullptr, I, A, r, Q);
    EXPECT_EQ(Q->access[4][5], weighted(5, 4, 2, 1));
    EXPECT_EQ(Q->access[4][6], weighted(6, 4, 4, 2));
    EXPECT_EQ(Q->access[0][0], weighted(0, 0, 4, 2));
    release({I, A, Q});
}

} // namespace
