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
    const int c = (x + half) >> LOG, c1 = c + 1 > S - 1 ? S - 1 : c + 1, c0 = c > S - 1 ? S - 1 : c;
    const int fx = (x + half) & (n - 1);
    const int64_t a = map[r * S + c0], b = map[r * S + c1], e = map[(r + 1) * S + c0], g = map[(r + 1) * S + c1];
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
    /* past the last cell centre the border cell is repeated */
    {
        const int S = 6;
        std::vector<int32_t> m((size_t)S * 3, 0);
        for (int r = 0; r < 3; r++) m[r * S + S - 1] = 640;
        std::vector<int16_t> out(64, kUntouched);
        QEV_BlendingImage_Line_calc_block_Int32(out.data(), 0, 56, 1, m.data(), S, 0);
        for (int x = 0; x < 56; x += 4) EXPECT_EQ(out[x], closed_form<3>(m.data(), S, 1, 0, x)) << x;
        EXPECT_EQ(out[52], 640);
    }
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

/* Exposure check: five uniform-weight maps over 8 blocks, one row. */
struct ExposureCheck {
    static const int kBlocks = 8, S = kBlocks + 2, n = 32 * kBlocks;
    std::vector<int16_t> maps[5];
    std::vector<uint16_t> table = std::vector<uint16_t>(256);
    std::vector<uint8_t> src = std::vector<uint8_t>(n);
    std::vector<uint8_t> area = std::vector<uint8_t>(8 * n, 0);
    std::vector<int32_t> runs[4];
    int32_t counts[4] = {0, 0, 0, 0};
    ExposureCheck()
    {
        const int16_t fill[5] = {1, 200, 1000, 50, 150};
        for (int k = 0; k < 5; k++) maps[k].assign((size_t)S * 4, fill[k]);
        for (int i = 0; i < 256; i++) table[i] = (uint16_t)i;
    }
    void set(int k, int bx, int16_t v)
    {
        for (int r = 0; r < 4; r++) maps[k][r * S + bx + 1] = v;
    }
    void run(int y)
    {
        const int16_t *m[5];
        for (int k = 0; k < 5; k++) m[k] = maps[k].data();
        const int32_t *rl[4];
        for (int r = 0; r < 4; r++) rl[r] = runs[r].data();
        QEV_CheckExposure(y, table.data(), m, S, rl, counts, src.data(), 1, n, area.data());
    }
    uint16_t out(int x) const { return (uint16_t)(area[2 * x] | area[2 * x + 1] << 8); }
    uint16_t saved(int x) const { return (uint16_t)(area[6 * n + 2 * x] | area[6 * n + 2 * x + 1] << 8); }
    uint8_t flag(int x) const { return area[2 * n + x]; }
};

TEST(CheckExposure, MapsLumaThroughInputRange)
{
    ExposureCheck e;
    for (int x = 0; x < e.n; x++) e.src[x] = (uint8_t)x;
    e.runs[1] = {0, e.n};
    e.counts[1] = 1;
    e.run(16); /* block row 1, fy 0 */
    for (int x = 0; x < e.n; x++) {
        const int slope = (200 - 1000) * 1024 / 100;
        const int want = x < 50 ? 200 : (x > 150 ? 1000 : 1000 + (((150 - x) * slope) >> 10));
        ASSERT_EQ(e.out(x), want) << x;
        ASSERT_EQ(e.flag(x), 1) << x;
    }
    EXPECT_NE(e.saved(0), 200); /* only the last row of a block row is saved */
    e.run(16 + 31);
    EXPECT_EQ(e.saved(0), 200);
    EXPECT_EQ(e.area[3 * e.n + 10], 1);

    /* an empty input range skips the run: nothing written, nothing flagged */
    ExposureCheck f;
    f.runs[1] = {0, f.n};
    f.counts[1] = 1;
    for (int bx = 0; bx < ExposureCheck::kBlocks; bx++) f.set(4, bx, 50);
    f.run(20);
    for (int x = 0; x < f.n; x++) ASSERT_EQ(f.out(x), 0) << x;
    for (int x = 0; x < f.n; x++) ASSERT_EQ(f.flag(x), 0) << x;
}

TEST(CheckExposure, TrimsLongRunsAndRampsSeams)
{
    ExposureCheck e; /* all lumas 0: every pixel takes o1 */
    /* one run of all eight blocks: its outer two on each side are left out */
    for (int bx : {0, 1, 6, 7}) e.set(1, bx, 5000);
    e.runs[1] = {0, e.n};
    e.counts[1] = 1;
    e.run(16);
    EXPECT_EQ(e.out(0), 200);
    EXPECT_EQ(e.out(e.n - 1), 200);

    /* two runs meeting at 128 with o1 100 and 300: a ramp across the seam */
    ExposureCheck g;
    for (int bx = 0; bx < 4; bx++) g.set(1, bx, 100);
    for (int bx = 4; bx < 8; bx++) g.set(1, bx, 300);
    g.runs[1] = {0, 128, 128, g.n};
    g.counts[1] = 2;
    g.run(16);
    for (int j = 0; j < 32; j++) EXPECT_EQ(g.out(112 + j), (100 * (32 - j) + 300 * j) >> 5) << j;
    EXPECT_EQ(g.out(100), 100);
    EXPECT_EQ(g.out(150), 300);
}

} // namespace
