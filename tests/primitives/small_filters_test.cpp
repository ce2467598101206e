// Box means, cross minimum, [1 2 1] smoothing and grey morphology against
// brute-force models, plus the rounding factor's exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Brute-force box mean of cell (y, x) over the replicated-edge window. */
int64_t boxRef(const std::vector<int> &m, int w, int h, int r, int y, int x)
{
    // M is 65536 / (n * n) rounded to the nearest integer, so the mean needs one multiplication
    // and a division by 65536. Radius 1 gives (9 + 131072) / 18 = 7282 and radius 2 gives 2621.
    // Radius 0 gives exactly 65536, which returns the cell unchanged.
    const int64_t n = 2 * r + 1, M = (n * n + 131072) / (2 * n * n);
    int64_t s = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // Clamped coordinates repeat the edge cells, so a window sums n * n values even where
            // it is larger than the map.
            const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
            s += m[(size_t)yy * w + xx];
        }
    // The added 32768 rounds to nearest. C++ division truncates towards zero, so negative values
    // need the second branch: v = -1 must give -1, where a plain division would give 0.
    const int64_t v = s * M + 32768;
    return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); /* floor */
}

std::vector<int16_t> uniform16(int w, int h, int16_t v) { return std::vector<int16_t>((size_t)w * h, v); }

} // namespace

// Uniform maps show the error of the rounded factor alone. At radius 16, 1089 * 60 = 65340 falls
// short of 65536 and 255 drops to 254; at radius 32, 4225 * 16 = 67600 exceeds it and 255 grows to
// 263. For -32768 at radius 1 the floor is -32769, which wraps to 32767 in 16 bits.
TEST(BoxBlur, RoundingFactorOnUniformMaps)
{
    struct {
        int radius;
        int16_t in, out;
    } rows[] = {
        {0, 255, 255},  {1, 255, 255},  {2, 255, 255},   {4, 255, 255},   {8, 255, 255},
        {16, 255, 254}, {32, 255, 263}, {2, 4095, 4094}, {1, -3, -3},     {1, -32768, 32767},
    };
    for (const auto &r : rows) {
        auto m = uniform16(9, 7, r.in);
        ASSERT_EQ(QEV_BoxBlur(nullptr, m.data(), 9, 7, r.radius, 1), 0);
        for (int16_t v : m) ASSERT_EQ(v, r.out) << "radius " << r.radius << " in " << r.in;
    }
    /* 1 x 1 map, radius 2: 25 copies of the one cell */
    int16_t one = 100;
    QEV_BoxBlur(nullptr, &one, 1, 1, 2, 1);
    // 6552500 + 32768 = 6585268, which shifts down to 100, so the single cell keeps its value.
    EXPECT_EQ(one, (25 * 100 * 2621 + 32768) >> 16);
}

TEST(BoxBlur, MatchesBruteForceIncludingMarkersAndExtremes)
{
    std::mt19937 rng(7);
    // Several maps are smaller than the window: radius 16 spans 33 cells, more than the 23 rows of
    // the largest map.
    const int sizes[][2] = {{1, 1}, {5, 1}, {1, 6}, {13, 9}, {40, 23}};
    for (const auto &sz : sizes)
        for (int radius : {0, 1, 2, 5, 16})
            for (int flag : {0, 1}) {
                const int w = sz[0], h = sz[1];
                // The blur works in place, so ref keeps the input values, as wide integers, for
                // the model to read.
                std::vector<int> ref((size_t)w * h);
                std::vector<int16_t> m((size_t)w * h);
                for (size_t i = 0; i < m.size(); ++i) {
                    // About six cells in ten become weights 0..4095, two become markers -1..-3 and
                    // two take any 16-bit value.
                    const unsigned k = rng() % 10;
                    /* weights, markers and the full 16-bit range */
                    ref[i] = k < 6 ? (int)(rng() % 4096) : k < 8 ? -1 - (int)(rng() % 3)
                                                                 : (int)(int16_t)(rng() & 0xffff);
                    m[i] = (int16_t)ref[i];
                }
                ASSERT_EQ(QEV_BoxBlur(nullptr, m.data(), w, h, radius, flag), 0);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int old = ref[(size_t)y * w + x];
                        // With flag 0 a negative cell keeps its value; with flag 1 it is averaged
                        // like the others. The model's result is cut to 16 bits because extreme
                        // inputs can leave that range.
                        const int16_t want =
                            (flag == 0 && old < 0) ? (int16_t)old : (int16_t)(uint16_t)boxRef(ref, w, h, radius, y, x);
                        ASSERT_EQ(m[(size_t)y * w + x], want)
                            << w << "x" << h << " r " << radius << " flag " << flag << " at " << y << "," << x;
                    }
            }
}

TEST(BoxBlur, MarkerStaysAndItsNeighbourAveragesIt)
{
    std::vector<int16_t> m = {256, 256, 256, 256, -1, 256, 256, 256, 256};
    QEV_BoxBlur(nullptr, m.data(), 3, 3, 1, 0);
    EXPECT_EQ(m[4], -1);
    // Cell 1 lies on the top edge, so row 0 counts twice: eight cells of 256 and the marker sum to
    // 2047, giving 227. Counting the marker as 0 would give 228, so the test sees whether -1
    // really enters the sum.
    EXPECT_EQ(m[1], (int16_t)(((8 * 256 - 1) * 7282 + 32768) >> 16));
}

TEST(BoxBlur, ByteMapClampsAndMatchesBruteForce)
{
    for (int radius : {4, 8, 16, 32}) {
        std::vector<uint8_t> m(30 * 20, 255);
        ASSERT_EQ(QEV_BoxBlur_Byte(nullptr, m.data(), 30, 20, radius, 0), 0);
        /* 263 at radius 32 saturates instead of wrapping to 7 */
        for (uint8_t v : m) ASSERT_EQ(v, radius == 16 ? 254 : 255) << radius;
    }
    std::mt19937 rng(3);
    std::vector<int> ref(17 * 11);
    std::vector<uint8_t> m(ref.size());
    for (size_t i = 0; i < m.size(); ++i) m[i] = (uint8_t)(ref[i] = (int)(rng() & 0xff));
    QEV_BoxBlur_Byte(nullptr, m.data(), 17, 11, 3, 0);
    // At radius 3 the factor is 1337 and 49 * 1337 = 65513, so a full window of 255 still gives
    // 255 and the cap in the model changes nothing.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) ASSERT_EQ(m[(size_t)y * 17 + x], std::min<int64_t>(255, boxRef(ref, 17, 11, 3, y, x)));
}

TEST(BoxBlur, FailuresLeaveTheMapAlone)
{
    auto m = uniform16(6, 6, 10);
    // A uniform map of 10 blurs to itself at radius 1, so without this odd cell an unwanted blur
    // would go unnoticed.
    m[0] = 500;
    const auto before = m;
    // The argument picks which allocation fails, counted from 1; 0 switches the failure off again.
    // Status 4 reports the failed allocation, 2 a refused radius.
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_BoxBlur(nullptr, m.data(), 6, 6, 1, 1), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(m, before);
    EXPECT_EQ(QEV_BoxBlur(nullptr, m.data(), 6, 6, -1, 1), 2);
    EXPECT_EQ(QEV_BoxBlur(nullptr, m.data(), 6, 6, 128, 1), 2);
    // An empty map is no error: the call returns 0 and touches nothing.
    EXPECT_EQ(QEV_BoxBlur(nullptr, m.data(), 0, 6, 1, 1), 0);
    EXPECT_EQ(QEV_BoxBlur(nullptr, m.data(), 6, 0, 1, 1), 0);
    EXPECT_EQ(m, before);
    std::vector<uint8_t> b(36, 9);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_BoxBlur_Byte(nullptr, b.data(), 6, 6, 1, 0), 4);
    tv_fail_alloc_after(0);
}

TEST(LumLowExtend, InteriorTakesTheCrossMinimum)
{
    std::mt19937 rng(5);
    const int w = 7, h = 5;
    std::vector<int16_t> m((size_t)w * h);
    for (auto &v : m) v = (int16_t)((int)(rng() % 600) - 100);
    // Minima must come from the untouched input. Reading cells already lowered would carry a small
    // value further than one step.
    const auto before = m;
    ASSERT_EQ(QEV_LumLowExtend(nullptr, m.data(), w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int16_t want = before[(size_t)y * w + x];
            if (y > 0 && y < h - 1 && x > 0 && x < w - 1)
                for (int d : {-w, w, -1, 1}) want = std::min(want, before[(size_t)(y * w + x + d)]);
            ASSERT_EQ(m[(size_t)y * w + x], want) << y << "," << x;
        }
    // With two rows there is no interior cell, so the map stays as it is although its middle cells
    // are below their neighbours.
    std::vector<int16_t> two = {5, 1, 5, 5, 0, 5};
    const auto twoBefore = two;
    EXPECT_EQ(QEV_LumLowExtend(nullptr, two.data(), 3, 2), 0);
    EXPECT_EQ(two, twoBefore);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_LumLowExtend(nullptr, m.data(), w, h), 4);
    tv_fail_alloc_after(0);
}

TEST(SmoothCombine3x3, WeightedMeanRoundedHalfUpWithFloorForNegatives)
{
    std::mt19937 rng(9);
    for (const auto &sz : {std::pair<int, int>{1, 1}, {1, 4}, {5, 1}, {6, 5}}) {
        const int w = sz.first, h = sz.second;
        std::vector<int16_t> m((size_t)w * h);
        for (auto &v : m) v = (int16_t)((int)(rng() % 9000) - 4500);
        const auto before = m;
        ASSERT_EQ(QEV_SmoothCombine3x3(nullptr, m.data(), w, h), 0);
        const int k[3] = {1, 2, 1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int64_t S = 0, W = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int yy = y + dy, xx = x + dx;
                        // Neighbours outside the map are dropped together with their weight, so W
                        // is 16 inside, 12 on an edge and 9 in a corner of the 6 x 5 map, and 4
                        // for a single cell.
                        if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
                        S += k[dy + 1] * k[dx + 1] * before[(size_t)yy * w + xx];
                        W += k[dy + 1] * k[dx + 1];
                    }
                // Computes floor(S / W + 1/2) in integers. With W = 16, S = -24 is -1.5 and gives
                // -1, while S = -25 gives -2.
                const int64_t num = 2 * S + W, den = 2 * W;
                const int64_t want = num >= 0 ? num / den : -((-num + den - 1) / den);
                ASSERT_EQ(m[(size_t)y * w + x], want) << w << "x" << h << " " << y << "," << x;
            }
    }
    std::vector<int16_t> m(12, 3);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_SmoothCombine3x3(nullptr, m.data(), 4, 3), 4);
    tv_fail_alloc_after(0);
}

TEST(GreyMorphology, ErosionSpreadsMarkersAtOrBelowTheThreshold)
{
    // The pitch exceeds the width by two cells, and dst starts at 999, so a write into the padding
    // shows.
    const int w = 6, h = 5, pitch = 8;
    std::vector<int16_t> src((size_t)pitch * h, 256), dst((size_t)pitch * h, 999);
    src[1 * pitch + 0] = -2; /* on the left edge */
    QEV_MorphErosion(src.data(), dst.data(), w, h, pitch, 1, -1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The marker in row 1, column 0 reaches one cell each way, clipped at the left edge.
            const bool near = y <= 2 && x <= 1;
            ASSERT_EQ(dst[(size_t)y * pitch + x], near ? -2 : 256) << y << "," << x;
        }
        for (int x = w; x < pitch; ++x) ASSERT_EQ(dst[(size_t)y * pitch + x], 999); /* padding untouched */
    }
    // The threshold is now below the marker's -2, so nothing spreads and dst becomes a copy of
    // src.
    QEV_MorphErosion(src.data(), dst.data(), w, h, pitch, 1, -3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dst[(size_t)y * pitch + x], src[(size_t)y * pitch + x]);

    /* vertical only: the marker reaches rows 0..3 of column 0 at radius 2 */
    QEV_MorphErosionYDirect(src.data(), dst.data(), w, h, pitch, 2, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dst[(size_t)y * pitch + x], (x == 0 && y <= 3) ? -2 : 256);
}

// A cell takes its 3 x 3 maximum only if that lies in 250..260, otherwise it keeps its own value.
// Row 0, column 2 touches the 256 but also the 300 diagonally below it; the maximum 300 is out of
// bounds, so the cell stays 0.
TEST(GreyMorphology, DilationAcceptsOnlyMaximaInsideTheBounds)
{
    const int w = 4, h = 3;
    std::vector<int16_t> src = {0, 256, 0, 0, /**/ 0, 0, 0, 300, /**/ 0, 0, 0, 0};
    std::vector<int16_t> dst(src.size(), 7);
    QEV_MorphDilation(src.data(), nullptr, dst.data(), w, h, w, 1, 250, 260);
    const std::vector<int16_t> want = {256, 256, 0, 0, /**/ 256, 256, 0, 300, /**/ 0, 0, 0, 0};
    EXPECT_EQ(dst, want);
}

TEST(GreyMorphology, NullOrEmptyWritesNothing)
{
    // dst differs from src, so a stray copy would show as a 1 among the 5s.
    std::vector<int16_t> src(9, 1), dst(9, 5);
    QEV_MorphErosion(nullptr, dst.data(), 3, 3, 3, 1, 0);
    QEV_MorphErosion(src.data(), dst.data(), 3, 0, 3, 1, 0);
    QEV_MorphDilation(src.data(), nullptr, nullptr, 3, 3, 3, 1, 0, 10);
    QEV_MorphErosionYDirect(src.data(), dst.data(), 0, 3, 3, 1, 0);
    for (int16_t v : dst) EXPECT_EQ(v, 5);
}
