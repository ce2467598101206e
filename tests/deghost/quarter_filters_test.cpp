#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

TEST(QuarterFilters, QuicksortSortsAscendingInPlace)
{
    std::mt19937 rng(7);
    for (int n : {1, 2, 8, 33, 1000}) {
        std::vector<int32_t> v(n);
        for (int32_t &x : v) x = (int32_t)(rng() % 50) - 25;
        std::vector<int32_t> want = v;
        std::sort(want.begin(), want.end());
        QEV_quicksort(v.data(), 0, n - 1);
        EXPECT_EQ(v, want) << n;
    }
    /* A sub-range only. */
    std::vector<int32_t> v{9, 5, 4, 3, 1, 0};
    QEV_quicksort(v.data(), 1, 4);
    EXPECT_EQ(v, (std::vector<int32_t>{9, 1, 3, 4, 5, 0}));
}

TEST(QuarterFilters, MedianOfTheNeighboursWithoutTheCentre)
{
    /* Neighbours 1..8 around a centre of 200: (4 + 5) >> 1. */
    std::vector<uint8_t> p{1, 2, 3, 4, 200, 5, 6, 7, 8};
    ASSERT_EQ(QEV_MedianFilter(nullptr, p.data(), 3, 3, 1), 0);
    EXPECT_EQ(p, (std::vector<uint8_t>{1, 2, 3, 4, 4, 5, 6, 7, 8}));

    /* Each output sees the unchanged input; edges keep their values. */
    std::vector<uint8_t> q(5 * 4, 10);
    q[1 * 5 + 1] = 250;
    q[1 * 5 + 2] = 250;
    q[0] = 99;
    ASSERT_EQ(QEV_MedianFilter(nullptr, q.data(), 5, 4, 1), 0);
    EXPECT_EQ(q[1 * 5 + 1], 10);
    EXPECT_EQ(q[1 * 5 + 2], 10);
    EXPECT_EQ(q[0], 99);

    /* Planes no larger than the window are left alone, also on failure. */
    std::vector<uint8_t> s{1, 9, 1, 9, 1, 9};
    EXPECT_EQ(QEV_MedianFilter(nullptr, s.data(), 2, 3, 1), 0);
    EXPECT_EQ(s, (std::vector<uint8_t>{1, 9, 1, 9, 1, 9}));
    std::vector<uint8_t> f = p;
    f[4] = 200;
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_MedianFilter(nullptr, f.data(), 3, 3, 1), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(f[4], 200);
}

/* Wide planes (sixteen pixels a step inside, the row ends pixel by pixel)
 * give the sorted neighbours' middle mean everywhere, bright values and
 * ties included, at radius 1 and 2. */
TEST(QuarterFilters, WidePlanesMatchTheSortedNeighbours)
{
    std::mt19937 rng(5);
    for (const int r : {1, 2})
        for (const int w : {21, 77}) {
            const int h = 9;
            std::vector<uint8_t> p((size_t)w * h);
            for (uint8_t &v : p) v = (uint8_t)(rng() % 3 == 0 ? 250 + rng() % 6 : rng() % 256);
            std::vector<uint8_t> got = p;
            ASSERT_EQ(QEV_MedianFilter(nullptr, got.data(), w, h, r), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t want = p[(size_t)y * w + x];
                    if (y >= r && y < h - r && x >= r && x < w - r) {
                        std::vector<int> n;
                        for (int dy = -r; dy <= r; ++dy)
                            for (int dx = -r; dx <= r; ++dx)
                                if (dx || dy) n.push_back(p[(size_t)(y + dy) * w + x + dx]);
                        std::sort(n.begin(), n.end());
                        want = (uint8_t)((n[n.size() / 2 - 1] + n[n.size() / 2]) >> 1);
                    }
                    ASSERT_EQ(got[(size_t)y * w + x], want) << "r " << r << " w " << w << " at " << x << "," << y;
                }
        }
}

TEST(QuarterFilters, BilateralKeepsEdgesAndSmoothsSmallNoise)
{
    const int w = 12, h = 9;
    std::vector<uint8_t> flat(w * h, 77);
    ASSERT_EQ(QEV_Bilateral_Filter(nullptr, flat.data(), w, h, 2), 0);
    for (uint8_t v : flat) EXPECT_EQ(v, 77);

    /* A step of 100 levels: the range weight exp(-10000 / 512) keeps the
     * sides apart. */
    std::vector<uint8_t> step(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) step[y * w + x] = x < 6 ? 50 : 150;
    ASSERT_EQ(QEV_Bilateral_Filter(nullptr, step.data(), w, h, 2), 0);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(step[y * w + 5], 50);
        EXPECT_EQ(step[y * w + 6], 150);
    }

    /* A spike of 10 on 0 in the middle: 49 x 10 / (49 + 207 x exp(-100 / 512)),
     * plus 0.5, truncated = 2. */
    std::vector<uint8_t> spike(w * h, 0);
    spike[4 * w + 6] = 10;
    ASSERT_EQ(QEV_Bilateral_Filter(nullptr, spike.data(), w, h, 2), 0);
    EXPECT_EQ(spike[4 * w + 6], 2);

    std::vector<uint8_t> keep(w * h, 0);
    keep[4 * w + 6] = 10;
    tv_fail_alloc_after(3);
    EXPECT_EQ(QEV_Bilateral_Filter(nullptr, keep.data(), w, h, 2), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(keep[4 * w + 6], 10);
}
