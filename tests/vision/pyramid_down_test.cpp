// Gaussian pyramid-down against a direct 5 x 5 evaluation with the mirrored
// border, on ramps and random data of even and odd sizes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

int mirrorRef(int p, int n)
{
    if (n == 1) return 0;
    while (p < 0 || p >= n) p = p < 0 ? -p : 2 * (n - 1) - p;
    return p;
}

/* Level of a w x h source, straight from the kernel and the border rule. */
std::vector<uint8_t> directLevel(const std::vector<uint8_t> &s, int w, int h)
{
    static const int k[5] = {1, 4, 6, 4, 1};
    const int dw = (w + 1) / 2, dh = (h + 1) / 2;
    std::vector<uint8_t> d((size_t)dw * dh);
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            int v = 0;
            for (int a = -2; a <= 2; ++a)
                for (int b = -2; b <= 2; ++b)
                    v += k[a + 2] * k[b + 2] * s[(size_t)mirrorRef(2 * i + a, h) * w + mirrorRef(2 * j + b, w)];
            d[(size_t)i * dw + j] = (uint8_t)((v + 128) >> 8);
        }
    return d;
}

/* The two calls a pyramid level takes, into a destination with padded rows
 * and a guard band that must stay untouched. */
std::vector<uint8_t> libraryLevel(const std::vector<uint8_t> &s, int w, int h, bool &guardKept)
{
    const int dw = (w + 1) / 2, dh = (h + 1) / 2, step = dw + 5;
    std::vector<uint8_t> dst((size_t)step * (dh + 1), 0xEE);
    int32_t bytes = 0;
    const int even = w & ~1;
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(even, h, 1, &bytes), 0);
    std::vector<int32_t> buf(bytes / 4 + 1);
    EXPECT_EQ(QEV_icmPyrDown_Gauss5x5_8u_C1R(s.data(), w, dst.data(), step, w & ~1, h & ~1, buf.data()), 0);
    EXPECT_EQ(QEV_icmPyrDownBorder_8u_C1R(s.data(), w, w, h, dst.data(), step, dw, dh, buf.data()), 0);
    guardKept = true;
    std::vector<uint8_t> out((size_t)dw * dh);
    for (int i = 0; i <= dh; ++i)
        for (int j = 0; j < step; ++j) {
            const uint8_t v = dst[(size_t)i * step + j];
            if (i < dh && j < dw)
                out[(size_t)i * dw + j] = v;
            else if (v != 0xEE)
                guardKept = false;
        }
    return out;
}

} // namespace

TEST(VisionPyramid, LevelsMatchTheDirectKernelOnEvenAndOddSizes)
{
    std::mt19937 rng(7);
    const int sizes[][2] = {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 4}, {4, 7}, {2, 9}, {9, 2}, {3, 2},
                            {16, 16}, {17, 13}, {31, 30}, {64, 33}, {1, 6}, {6, 1}, {1, 1}};
    for (const auto &sz : sizes) {
        const int w = sz[0], h = sz[1];
        std::vector<uint8_t> rnd((size_t)w * h), ramp((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                rnd[(size_t)y * w + x] = (uint8_t)rng();
                ramp[(size_t)y * w + x] = (uint8_t)(7 * x + 3 * y);
            }
        for (const auto *src : {&rnd, &ramp}) {
            bool guard = false;
            EXPECT_EQ(libraryLevel(*src, w, h, guard), directLevel(*src, w, h)) << w << " x " << h;
            EXPECT_TRUE(guard) << "wrote outside the level, " << w << " x " << h;
        }
    }
}

TEST(VisionPyramid, KnownValues)
{
    /* every row 0, 16, 32, 48 */
    std::vector<uint8_t> s(16);
    for (int i = 0; i < 16; ++i) s[i] = (uint8_t)(16 * (i % 4));
    bool guard;
    EXPECT_EQ(libraryLevel(s, 4, 4, guard), (std::vector<uint8_t>{12, 30, 12, 30}));
    /* a constant halves to itself, borders included */
    std::vector<uint8_t> c(35, 200);
    for (uint8_t v : libraryLevel(c, 7, 5, guard)) EXPECT_EQ(v, 200);
    /* two rows: one destination row of (8 (r0 + r1) + 128) >> 8 */
    std::vector<uint8_t> two = {10, 10, 10, 10, 30, 30, 30, 30};
    EXPECT_EQ(libraryLevel(two, 4, 2, guard), (std::vector<uint8_t>{20, 20}));
}

TEST(VisionPyramid, BufferSizeQuery)
{
    int32_t size = -5;
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(100, 80, 1, &size), 0);
    EXPECT_EQ(size, 4800);
    size = -5;
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(99, 80, 1, &size), QEV_CM_BADSIZE);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(-2, 80, 1, &size), QEV_CM_BADSIZE);
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(80, 100, 14, &size), 0);
    EXPECT_EQ(size, 9600);
    size = -5; /* a size beyond 32 bits is refused, not wrapped */
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(100000000, 80, 1, &size), QEV_CM_BADSIZE);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(100, 80, 4, &size), QEV_CM_BADARG);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(100, 80, 1, nullptr), QEV_CM_NULLPTR);
}
