#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tervane_hdr.h"

TEST(BlockStats, IntegralWithZeroAndRepeatedBorders)
{
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6}; /* 3 x 2 */
    {
        std::vector<uint32_t> out(3 * 4, 77);
        QEV_CalIntegral(out.data(), src, 3, 2, 3, 0);
        const uint32_t expect[12] = {0, 0, 0, 0, 0, 1, 3, 6, 0, 5, 12, 21};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    }
    {
        /* r = 1: two zero rows and columns in front, one repeated behind. */
        std::vector<uint32_t> out(5 * 6, 77);
        QEV_CalIntegral(out.data(), src, 3, 2, 3, 1);
        const uint32_t expect[30] = {0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  0,  0, 0, 1,
                                     3, 6, 6, 0, 0, 5, 12, 21, 21, 0, 0, 5, 12, 21, 21};
        for (int i = 0; i < 30; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    }
}

TEST(BlockStats, AverageLumBlocksWindowAndBrightPass)
{
    /* 64 x 64 in 2 x 2 blocks: a uniform 200 block, a block with a bright
     * half, and two dark blocks. */
    const int W = 64;
    std::vector<uint8_t> img((size_t)W * W, 40);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            img[(size_t)y * W + x] = 200;
            img[(size_t)y * W + 32 + x] = x < 16 ? 100 : 250;
        }
    std::vector<uint32_t> lum(4);
    uint32_t summary = 1234;
    uint8_t flags[4] = {7, 7, 7, 7};
    ASSERT_EQ(QEV_CalAverageLum(lum.data(), &summary, 2, 2, img.data(), W, W, W, 0, 64, 0, 64, flags), 0);
    EXPECT_EQ(lum[0], 200u); /* uniform: nothing brighter, left as the mean */
    EXPECT_EQ(flags[0], 7);
    EXPECT_EQ(lum[1], 250u); /* mean 175 > 128: the samples above it */
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(lum[2], 40u);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(summary, (200u + 175u + 40u + 40u) / 4);

    /* A window one block wide that starts where its rows end: its side, taken
     * as rows end minus columns start, would be 0. */
    ASSERT_EQ(QEV_CalAverageLum(lum.data(), &summary, 2, 2, img.data(), W, W, W, 32, 64, 0, 32, flags), 0);
    EXPECT_EQ(summary, 175u);
    /* Empty windows summarise to 0. */
    ASSERT_EQ(QEV_CalAverageLum(lum.data(), &summary, 2, 2, img.data(), W, W, W, 0, 64, 32, 32, flags), 0);
    EXPECT_EQ(summary, 0u);
}

TEST(BlockStats, AverageLumSummaryOfALargeWindowDoesNotOverflow)
{
    /* One block of 4096 x 2112 white pixels: S = 2048 x 1056 x 255 samples,
     * so 4 S leaves the signed 32-bit range. */
    const int W = 4096, H = 2112;
    std::vector<uint8_t> img((size_t)W * H, 255);
    uint32_t lum = 0, summary = 0;
    uint8_t flag = 9;
    ASSERT_EQ(QEV_CalAverageLum(&lum, &summary, 1, 1, img.data(), W, H, W, 0, W, 0, H, &flag), 0);
    const uint64_t S = 2048ull * 1056ull * 255ull;
    EXPECT_EQ(summary, (uint32_t)(4 * S / 1024));
    EXPECT_EQ(lum, (uint32_t)((S + 128) >> 8));
}

TEST(BlockStats, AverageVarianceFlagsFromGivenMeans)
{
    const int W = 64;
    std::vector<uint8_t> img((size_t)W * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            img[(size_t)y * W + x] = x < 16 ? 150 : 240;      /* bright samples average 240 */
            img[(size_t)y * W + 32 + x] = x < 16 ? 130 : 180; /* they average 180 */
        }
    const int16_t means[2] = {150, 150};
    uint8_t flags[2] = {5, 5};
    QEV_CalAverageVariance(means, 2, 1, img.data(), W, 32, W, 0, 0, 0, 0, flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    /* Nothing above the mean: the flag stays; a dark mean clears it. */
    const int16_t high[2] = {250, 100};
    uint8_t keep[2] = {5, 5};
    QEV_CalAverageVariance(high, 2, 1, img.data(), W, 32, W, 0, 0, 0, 0, keep);
    EXPECT_EQ(keep[0], 5);
    EXPECT_EQ(keep[1], 0);
}

TEST(BlockStats, GrayHistogramOverARectangle)
{
    std::vector<uint8_t> img(8 * 4);
    for (int i = 0; i < 32; ++i) img[i] = (uint8_t)i;
    uint32_t hist[256];
    std::memset(hist, 0xAB, sizeof hist);
    QEV_CalGrayHistogram(img.data(), 8, 4, 8, hist, 2, 5, 1, 3);
    uint32_t total = 0;
    for (int v = 0; v < 256; ++v) total += hist[v];
    EXPECT_EQ(total, 6u);
    EXPECT_EQ(hist[10], 1u);
    EXPECT_EQ(hist[20], 1u);
    EXPECT_EQ(hist[9], 0u);
    QEV_CalGrayHistogram(img.data(), 8, 4, 8, hist, 5, 5, 0, 4);
    total = 0;
    for (int v = 0; v < 256; ++v) total += hist[v];
    EXPECT_EQ(total, 0u);
}

TEST(BlockStats, GradientStaysInsideThePlane)
{
    /* Buffers of exactly w x h: every pixel written has its four neighbours
     * in the plane, and the last row and column are neither read past nor
     * written. */
    const int w = 7, h = 5;
    std::vector<uint8_t> src((size_t)w * h, 0);
    src[2 * w + 3] = 255;
    std::vector<int8_t> dst((size_t)w * h, 55);
    QEV_cal_gradient(src.data(), dst.data(), w, h, w);
    EXPECT_EQ(dst[2 * w + 3], -1); /* 255 stored as the byte 0xFF */
    EXPECT_EQ(dst[1 * w + 3], -63);
    EXPECT_EQ(dst[3 * w + 3], -63);
    EXPECT_EQ(dst[2 * w + 2], -63);
    EXPECT_EQ(dst[2 * w + 4], -63);
    EXPECT_EQ(dst[1 * w + 1], 0);
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(dst[x], 55);
        EXPECT_EQ(dst[(size_t)(h - 1) * w + x], 55);
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(dst[(size_t)y * w], 55);
        EXPECT_EQ(dst[(size_t)y * w + w - 1], 55);
    }

    std::vector<uint8_t> flat((size_t)w * h, 90);
    QEV_cal_gradient(flat.data(), dst.data(), w, h, w);
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) EXPECT_EQ(dst[(size_t)y * w + x], 0);
}
