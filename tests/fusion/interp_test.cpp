// Block-map row interpolators against the closed-form bilinear value.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

const int16_t kUntouched = 0x5a5a;

/* Closed form at column x: cells of 2^LOG pixels, value at each centre. */
template <int LOG, typename T> int32_t closed_form(const T *map, int S, int r, int fy, int x)
{
    const int n = 1 << LOG, half = n / 2;
    int c = (x + half) >> LOG;
    if (c > S - 2) c = S - 2;
    const int fx = (x + half) & (n - 1);
    const int64_t a = map[r * S + c], b = map[r * S + c + 1], e = map[(r + 1) * S + c], g = map[(r + 1) * S + c + 1];
    const int64_t v = (a * (n - fx) + b * fx) * (n - fy) + (e * (n - fx) + g * fx) * fy;
    return (int32_t)(v >> (2 * LOG));
}

/* Bordered block map for a frame of W x H pixels. */
struct BlockMap {
    int S, Hb;
    std::vector<int16_t> v;
    BlockMap(int W, int H) : S((W + 31) / 32 + 2), Hb((H + 31) / 32 + 2), v((size_t)S * Hb, 0) {}
    int16_t &at(int c, int r) { return v[(size_t)r * S + c]; }
};

TEST(RowInterp, RandomMapsMatchClosedForm)
{
    /* odd block counts in both directions: 23 x 15 blocks */
    const int W = 720, H = 464;
    BlockMap m(W, H);
    std::mt19937 rng(7);
    for (auto &x : m.v) x = (int16_t)((int)(rng() % 1025) - 512);
    std::vector<int16_t> out(W + 8);
    for (int y : {0, 15, 16, 17, 300, H - 1}) {
        const int r = (y + 16) >> 5, fy = (y + 16) & 31;
        std::fill(out.begin(), out.end(), kUntouched);
        QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(out.data(), 0, W, r, m.v.data(), m.S, fy);
        for (int x = 0; x < W; x++) ASSERT_EQ(out[x], closed_form<5>(m.v.data(), m.S, r, fy, x)) << x << "," << y;

        std::fill(out.begin(), out.end(), kUntouched);
        QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(out.data(), 64, W - 8, r, m.v.data(), m.S, fy);
        for (int x = 0; x < W; x++) {
            const bool group = x >= 64 && x < W - 8 && (x & 3) == 0;
            ASSERT_EQ(out[x], group ? closed_form<5>(m.v.data(), m.S, r, fy, x) : kUntouched) << x << "," << y;
        }
    }
}

TEST(RowInterp, Int32AndByteMapsMatchClosedForm)
{
    /* grid-cell maps: 1/8-size cells, stride = cells + 2 */
    const int W = 640, cells = W / 8 + 2, rows = 12;
    std::vector<int32_t> m32((size_t)cells * rows);
    std::vector<uint8_t> m8((size_t)cells * rows);
    std::mt19937 rng(11);
    for (size_t i = 0; i < m32.size(); i++) {
        m32[i] = (int32_t)(rng() % 200001) - 100000;
        m8[i] = (uint8_t)rng();
    }
    std::vector<int16_t> out(W + 8);
    for (int y : {0, 3, 4, 40}) {
        const int r = (y + 4) >> 3, fy = (y + 4) & 7;
        QEV_BlendingImage_Line_calc_block(out.data(), 0, W, r, m8.data(), cells, fy);
        for (int x = 0; x < W; x += 4) ASSERT_EQ(out[x], closed_form<3>(m8.data(), cells, r, fy, x)) << x;
        /* i32 blocks of 32 pixels, values wrapped to 16 bits when stored */
        const int S = W / 32 + 2;
        QEV_BlendingImage_Line_Combineblock_Int32(out.data(), 0, W, 1, m32.data(), S, 9);
        for (int x = 0; x < W; x += 4) ASSERT_EQ(out[x], (int16_t)closed_form<5>(m32.data(), S, 1, 9, x)) << x;
    }
    /* small values so that the Q6 result fits 16 bits */
    for (auto &v : m32) v %= 500;
    QEV_BlendingImage_Line_calc_block_Int32(out.data(), 0, W, 2, m32.data(), cells, 5);
    for (int x = 0; x < W; x += 4) ASSERT_EQ(out[x], closed_form<3>(m32.data(), cells, 2, 5, x)) << x;
}

TEST(RowInterp, SingleBlockGivesBilinearProfileAndRunList)
{
    const int W = 640, H = 480;
    BlockMap m(W, H);
    const int c = 6, r = 4; /* bordered column and row of the block */
    m.at(c, r) = 256;
    std::vector<int16_t> out(W, kUntouched);
    std::vector<int32_t> list(m.S + 2);
    int32_t allZero = -1, count = -1;
    /* image row at the block's centre: fy = 0 on row r */
    const int y = 32 * (r - 1) + 16;
    QEV_BlendingImageInterleave_Line_calc_check_combineblock(out.data(), 0, W, (y + 16) >> 5, m.v.data(), m.S,
                                                             (y + 16) & 31, &allZero, list.data(), &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 32 * c - 48);
    EXPECT_EQ(list[2], 32 * c + 16);
    EXPECT_EQ(list[3], W);
    EXPECT_EQ(allZero, 0);
    for (int x = 0; x < W; x += 4) {
        /* Q10 profile: 256 x 32 x (32 - |x - centre|) >> 10 */
        const int centre = 32 * (c - 1) + 16, d = x > centre ? x - centre : centre - x;
        const int want = d < 32 ? (256 * 32 * (32 - d)) >> 10 : 0;
        ASSERT_EQ(out[x], want) << x;
    }
    /* the same row through the flag-only form, and a row far away */
    allZero = -1;
    QEV_BlendingImageYUYVOptInterleave_Line_calc_check_combineblock(out.data(), 0, W, 1, m.v.data(), m.S, 0,
                                                                    &allZero);
    EXPECT_EQ(allZero, 1);
    QEV_BlendingImageInterleave_Line_calc_check_combineblock(out.data(), 0, W, 1, m.v.data(), m.S, 0, &allZero,
                                                             list.data(), &count);
    EXPECT_EQ(allZero, 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], W);
    for (int x = 0; x < W; x += 4) ASSERT_EQ(out[x], 0);
}

TEST(RowInterp, WeightFromFirstColumnStartsWithEmptySegment)
{
    BlockMap m(256, 64);
    for (auto &v : m.v) v = 100;
    std::vector<int16_t> out(256);
    std::vector<int32_t> list(m.S + 2);
    int32_t allZero, count;
    QEV_BlendingImageInterleave_Line_calc_check_combineblock(out.data(), 0, 256, 1, m.v.data(), m.S, 0, &allZero,
                                                             list.data(), &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(list[2], 256);
    for (int x = 0; x < 256; x += 4) EXPECT_EQ(out[x], 100);
}

TEST(RowInterp, NegativeValuesShiftArithmetically)
{
    BlockMap m(128, 64);
    for (auto &v : m.v) v = -1;
    std::vector<int16_t> out(128);
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(out.data(), 0, 128, 1, m.v.data(), m.S, 7);
    for (int x = 0; x < 128; x++) EXPECT_EQ(out[x], -1);
}

TEST(RowInterp, OffsetCellsFollowShiftedColumns)
{
    const int cells = 20;
    std::vector<int32_t> m((size_t)cells * 4);
    for (int i = 0; i < cells; i++) m[cells + i] = m[2 * cells + i] = 64 * i;
    std::vector<int16_t> a(160), b(160);
    /* a ramp of 64 per cell is 8 per pixel: an offset of 8 pixels moves the
     * row by one cell */
    QEV_BlendingImage_Line_calc_block_Int32(a.data(), 8, 144, 1, m.data(), cells, 0);
    QEV_BlendingImage_Line_calc_block_Int32_offset(b.data(), 16, 152, 1, m.data(), cells, 0, 8);
    for (int x = 8; x < 144; x += 4) EXPECT_EQ(b[x + 8], a[x]) << x;
}

TEST(RowInterp, CellColumnsStayInsideNarrowGrids)
{
    /* a 1000-pixel row over a 126-column grid (124 cells + border): the last
     * groups lie beyond the last cell centre and repeat the border */
    const int S = 126;
    std::vector<int32_t> m((size_t)S * 3, 50);
    std::vector<int16_t> out(1000);
    QEV_BlendingImage_Line_calc_block_Int32(out.data(), 0, 1000, 1, m.data(), S, 0);
    for (int x = 0; x < 1000; x += 4) EXPECT_EQ(out[x], 50) << x;
}

TEST(RowInterp, ExposurePairsThroughTable)
{
    const int S = 8;
    std::vector<int16_t> map((size_t)S * 3), pairs(2 * map.size());
    for (size_t i = 0; i < map.size(); i++) map[i] = (int16_t)(10 * (int)(i % S) - 20);
    QEV_ChangeBlockToDelta(pairs.data(), map.data(), S, 3);
    std::vector<uint16_t> table(1024);
    for (int i = 0; i < 1024; i++) table[i] = (uint16_t)i;
    const int x1 = 160;
    std::vector<uint16_t> out(3 * x1, 0);
    QEV_BlendingImageYUYVOptInterleave_Line_calc_exposure(out.data(), 0, x1, 0, pairs.data(), S, 0, table.data());
    for (int x = 0; x < x1; x += 4) {
        const int c = (x + 16) >> 5, fx = (x + 16) & 31;
        /* value + 400, rounded to the nearest */
        const double v = (10 * c - 20) + 10.0 * fx / 32;
        EXPECT_EQ(out[x], (int)(v + 400.5)) << x;
        EXPECT_EQ(out[2 * x1 + x], out[x]);
    }
}

} // namespace
