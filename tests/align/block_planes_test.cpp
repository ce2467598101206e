/*
 * Exercises the block plane stage: gathering one 8 x 8 tile of blocks for a worker, finding tile
 * minima and maxima, and shifting and bordering planes before chroma differences are taken.
 * BlockHandle supplies the geometry and a stack of twelve planes; the tests write blocks through
 * it, call the engine and read results back from the handle. The same storage is viewed with two
 * strides, the frame's block width for unbordered planes and two cells more for bordered ones.
 * Forced allocation failures check what the handle still holds after an error return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "align/block_maps.h"
#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* A handle with the block and tile geometry of a W x H frame, zeroed
 * block planes, frame roles reference 0, low 1, over 2. */
struct BlockHandle {
    std::unique_ptr<QEV_EXP_HANDLE> h = std::make_unique<QEV_EXP_HANDLE>();
    // The first index is the worker, the second the gathered plane: reference, low and over Y,
    // then the U and V differences.
    std::vector<int16_t> tile[2][5];
    BlockHandle(int W, int H)
    {
        // Sizes round up, so a partial block or tile counts as a whole one: 300 x 200 gives 10 x 7
        // blocks and 2 x 1 tiles. Cell maps and the tile grid add a border of one on each side,
        // hence the + 2.
        h->lStatMapW = (W + 31) >> 5;
        h->lStatMapH = (H + 31) >> 5;
        h->lCellMapW = h->lStatMapW + 2;
        h->lCellMapH = h->lStatMapH + 2;
        h->lGridW = (W + 255) / 256 + 2;
        h->lGridH = (H + 255) / 256 + 2;
        h->lImgNum = 3;
        h->lImgIndex3 = 0;
        h->lImgIndexLow = 1;
        h->lImgIndexOver = 2;
        h->lHighlightCheck = 1;
        // The plane size is computed from the handle, so the geometry above has to be set first.
        const size_t n = 12 * tvBlockPlaneSize(h.get());
        h->pBlockMapStack = static_cast<int16_t *>(tv_malloc(n * sizeof(int16_t)));
        std::fill(h->pBlockMapStack, h->pBlockMapStack + n, 0);
        for (int w = 0; w < 2; ++w)
            for (int k = 0; k < 5; ++k) {
                // The fill value differs from every expected result, so an entry that the gather
                // skips shows up.
                tile[w][k].assign(64, 0x7777);
                (w == 0 ? h->ppTileBufT1 : h->ppTileBufT2)[k] = tile[w][k].data();
            }
    }
    ~BlockHandle() { QEV_EXP_FreeBuffer(nullptr, h.get()); }
    int16_t *plane(int k) const { return tvBlockPlane(h.get(), k); }
    /* unbordered plane value */
    int16_t &at(int k, int x, int y) const { return plane(k)[y * h->lStatMapW + x]; }
    // Coordinates run from -1 to the block count, because the border takes row 0 and column 0.
    // With 4 x 3 blocks the row stride is 6, so cell (0, 0) is element 7 of its plane.
    int16_t &cell(int k, int x, int y) const { return plane(k)[(y + 1) * h->lCellMapW + x + 1]; }
};

} // namespace

TEST(BlockGather, EdgeTileOfAnOddSizedFrame)
{
    /* 300 x 200: 10 x 7 blocks, tiles 2 x 1; tile 1 holds blocks 8, 9 of rows 0..6 */
    BlockHandle b(300, 200);
    QEV_EXP_HANDLE *h = b.h.get();
    ASSERT_EQ(h->lGridW, 4);
    ASSERT_EQ(h->lGridH, 3);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            b.at(0, x, y) = (int16_t)(100 + x);
            b.at(1, x, y) = (int16_t)(10 * y + x);
            b.at(2, x, y) = (int16_t)(200 - x);
        }
    std::vector<int16_t> du(tvBlockPlaneSize(h), 0), dv(tvBlockPlaneSize(h), 0);
    h->pMapDeltaU = du.data();
    h->pMapDeltaV = dv.data();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            du[(y + 1) * h->lCellMapW + x + 1] = (int16_t)(-x);
            dv[(y + 1) * h->lCellMapW + x + 1] = (int16_t)(y);
        }
    int16_t mins[2] = {0, 0};
    h->pRefBlockMin = nullptr; /* a failed extremes step: tile minimum unknown */
    // The tile's reference blocks are 108 and 109, so none is above the ramp and the flag must be
    // cleared from 7 to 0.
    h->lHighRampLow = 250;
    uint32_t flag = 7;
    ASSERT_EQ(QEV_CalNormalBlockLum(h, 8, 8, 1, 0, &flag, 1), 0);
    EXPECT_EQ(flag, 0u);
    for (int i = 0; i < 64; ++i) {
        const int x = 8 + i % 8, y = i / 8;
        // Entries off the frame must be written as 0, not left alone: i = 2 is block (10, 0), past
        // the last column, and i = 56 starts row 7, below the last row.
        const bool in = x < 10 && y < 7;
        EXPECT_EQ(b.tile[1][0][i], in ? 100 + x : 0) << i;
        EXPECT_EQ(b.tile[1][1][i], in ? 10 * y + x : 0) << i;
        EXPECT_EQ(b.tile[1][2][i], in ? 200 - x : 0) << i;
        EXPECT_EQ(b.tile[1][3][i], in ? -x : 0) << i;
        EXPECT_EQ(b.tile[1][4][i], in ? y : 0) << i;
    }
    EXPECT_EQ(b.tile[0][0][0], 0x7777) << "worker 1's arrays untouched";
    // The largest low value in the tile is at block (9, 6): 10 * 6 + 9.
    EXPECT_EQ(h->lTileMaxLow, 69);
    EXPECT_EQ(h->lTileCounter, 0);

    /* the low maximum starts at 0 and ignores blocks outside the frame */
    for (int y = 0; y < 7; ++y)
        for (int x = 8; x < 10; ++x) b.at(1, x, y) = -5;
    h->pRefBlockMin = mins;
    QEV_CalNormalBlockLum(h, 8, 8, 1, 0, &flag, 0);
    EXPECT_EQ(h->lTileMaxLow, 0);
    EXPECT_EQ(b.tile[0][1][0], -5);
    /* the tile minimum above the ramp alone makes a bright tile */
    mins[1] = 251;
    QEV_CalNormalBlockLum(h, 8, 8, 1, 0, &flag, 0);
    EXPECT_EQ(flag, 1u);
    // The array lives on the stack, so the pointer is cleared before the destructor passes the
    // handle to QEV_EXP_FreeBuffer.
    h->pRefBlockMin = nullptr;
}

TEST(BlockGather, BrightTileNeedsSixtyOneBlocks)
{
    BlockHandle b(512, 256);
    QEV_EXP_HANDLE *h = b.h.get();
    int16_t mins[2] = {0, 0};
    h->pRefBlockMin = mins;
    h->lHighRampLow = 200;
    for (auto [bright, want] : {std::pair<int, uint32_t>{60, 0}, {61, 1}, {64, 1}, {0, 0}}) {
        // A block counts as bright only strictly above the ramp: 64 blocks at exactly 200 give
        // flag 0. The tile minimum stays 0 here, so only the count can set the flag.
        for (int i = 0; i < 64; ++i) b.at(0, i % 8, i / 8) = (int16_t)(i < bright ? 201 : 200);
        uint32_t flag = 9;
        QEV_CalNormalBlockLum(h, 8, 8, 0, 0, &flag, 0);
        EXPECT_EQ(flag, want) << bright;
    }
    h->pRefBlockMin = nullptr;
    /* missing tile arrays are reported */
    h->ppTileBufT2[3] = nullptr;
    uint32_t flag;
    EXPECT_EQ(QEV_CalNormalBlockLum(h, 8, 8, 0, 0, &flag, 1), QEV_ERR_PARAM);
}

TEST(BlockExtremes, TileFlagsAndReplacement)
{
    /* 600 x 300: 19 x 10 blocks, 3 x 2 tiles */
    BlockHandle b(600, 300);
    QEV_EXP_HANDLE *h = b.h.get();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 19; ++x) b.at(0, x, y) = 100;
    // Block (17, 9) divided by 8 falls in tile (2, 1), which is entry 1 * 3 + 2 = 5 of the arrays.
    b.at(0, 17, 9) = 240; /* tile (2, 1) */
    b.at(0, 3, 2) = 12;   /* tile (0, 0) */
    b.at(2, 0, 0) = 255;  /* other frames do not count */
    h->lHighRampLow = 230;
    h->lDarkRampHigh = 20;
    uint32_t flags = 0;
    ASSERT_EQ(QEV_CheckNormalLumImage(nullptr, h, &flags), 0);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(h->lLumFlags, 3);
    // The lower tiles hold only block rows 8 and 9. Their minimum stays 100, so the zeros stored
    // beyond the frame are not counted.
    const int16_t wantMin[6] = {12, 100, 100, 100, 100, 100}, wantMax[6] = {100, 100, 100, 100, 100, 240};
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(h->pRefBlockMin[t], wantMin[t]) << t;
        EXPECT_EQ(h->pRefBlockMax[t], wantMax[t]) << t;
    }
    // Both arrays share one allocation, with the maxima directly after the six minima.
    EXPECT_EQ(h->pRefBlockMax, h->pRefBlockMin + 6);

    /* a second run replaces the arrays (the leak check sees the first) */
    h->lHighRampLow = 250;
    ASSERT_EQ(QEV_CheckNormalLumImage(nullptr, h, &flags), 0);
    // With the ramp at 250 the block of 240 is no longer bright, while 12 is still below 20. Bit 1
    // is therefore the bright flag and bit 2 the dark one.
    EXPECT_EQ(flags, 2u);

    /* allocation failure: 4, flags and handle untouched */
    int16_t *before = h->pRefBlockMin;
    flags = 77;
    // The argument selects which following allocation fails, counted from 1; 0 switches the
    // failure off again.
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_CheckNormalLumImage(nullptr, h, &flags), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    EXPECT_EQ(flags, 77u);
    EXPECT_EQ(h->pRefBlockMin, before);

    /* one tile for frames up to 256 x 256: the extremes of the whole plane */
    BlockHandle s(200, 96);
    s.at(0, 6, 2) = 77;
    ASSERT_EQ(QEV_CheckNormalLumImage(nullptr, s.h.get(), &flags), 0);
    EXPECT_EQ(s.h->pRefBlockMin[0], 0);
    EXPECT_EQ(s.h->pRefBlockMax[0], 77);
    /* no tile rows: flags 0 */
    s.h->lGridH = 2;
    // A minimum of 0 would now count as dark if a tile were visited, so flags 0 shows that the
    // grid height of 2, all border, leaves none.
    s.h->lDarkRampHigh = 100;
    ASSERT_EQ(QEV_CheckNormalLumImage(nullptr, s.h.get(), &flags), 0);
    EXPECT_EQ(flags, 0u);
}

TEST(BlockPlanes, ExtendSizeAndChromaWrap)
{
    const int16_t one = 42;
    int16_t out[9];
    ASSERT_EQ(QEV_ExtendSize(&one, out, 1, 1), 0);
    for (int16_t v : out) EXPECT_EQ(v, 42);

    const int16_t src[6] = {1, 2, 3, 4, 5, 6}; /* 3 x 2 */
    int16_t big[20];
    QEV_ExtendSize(src, big, 3, 2);
    // The result is 5 x 4: each edge row and column is repeated once, corners included.
    const int16_t want[20] = {1, 1, 2, 3, 3, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(big[i], want[i]) << i;
    EXPECT_EQ(QEV_ExtendSize(nullptr, big, 3, 2), QEV_ERR_PARAM);

    const int16_t a[3] = {1, -32768, 100};
    int16_t b[3] = {-32768, 1, 40};
    // The second array is replaced by itself minus the first, wrapping at 16 bits: -32768 - 1
    // becomes 32767, and 40 - 100 is -60.
    QEV_UVOverChange(a, b, 3, 1);
    EXPECT_EQ(b[0], 32767);
    EXPECT_EQ(b[1], -32767);
    EXPECT_EQ(b[2], -60);
    int16_t c[3] = {1, 1, 40};
    // Here the subtraction runs the other way, first minus second: 100 - 40 is 60, and -32768 - 1
    // wraps to 32767.
    QEV_UVLowChange(a, c, 3, 1);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 32767);
    EXPECT_EQ(c[2], 60);

    const uint16_t curve[4] = {0, 64, 128, 1020}, index[256] = {3, 2, 1};
    uint8_t lut[256], outT[256];
    for (int i = 0; i < 256; ++i) lut[i] = (uint8_t)(255 - i);
    // Each entry goes through the index, the curve, a right shift by 2 and the lookup table. Entry
    // 1 has index 2, curve value 128, shifted 32, so the result is 255 - 32.
    QEV_GetTableY(outT, curve, index, lut, 2);
    EXPECT_EQ(outT[0], 255 - 255);
    EXPECT_EQ(outT[1], 255 - 32);
    EXPECT_EQ(outT[2], 255 - 16);
    EXPECT_EQ(outT[3], 255);
}

TEST(BlockRefine, ZeroOffsetsBorderThePlanes)
{
    BlockHandle b(100, 70); /* 4 x 3 blocks, bordered 6 x 5 */
    QEV_EXP_HANDLE *h = b.h.get();
    const int W = 4, H = 3;
    for (int k = 0; k < 10; ++k)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) b.at(k, x, y) = (int16_t)(1000 * k + 10 * y + x);
    const std::vector<int16_t> p0(b.plane(0), b.plane(0) + W * H), p2(b.plane(2), b.plane(2) + W * H);
    ASSERT_EQ(QEV_RefineBlockImage(nullptr, h, 0, 0, 0, 0), 0);
    EXPECT_EQ(std::vector<int16_t>(b.plane(0), b.plane(0) + W * H), p0);
    EXPECT_EQ(std::vector<int16_t>(b.plane(2), b.plane(2) + W * H), p2);
    EXPECT_EQ(h->pMapLowShadowY, b.plane(5));
    EXPECT_EQ(h->pMapRefY, b.plane(6));
    EXPECT_EQ(h->pMapRefHighlightY, b.plane(7));
    EXPECT_EQ(h->pMapU3, b.plane(3));
    EXPECT_EQ(h->pMapDeltaV, b.plane(9));
    for (int y = -1; y <= H; ++y)
        for (int x = -1; x <= W; ++x) {
            // Clamping to the nearest block gives the value a repeated border must hold.
            const int cx = x < 0 ? 0 : (x >= W ? W - 1 : x), cy = y < 0 ? 0 : (y >= H ? H - 1 : y);
            const int v = 10 * cy + cx;
            EXPECT_EQ(b.cell(5, x, y), 1000 + v) << "bordered low Y";
            EXPECT_EQ(b.cell(6, x, y), v) << "bordered reference Y";
            EXPECT_EQ(b.cell(7, x, y), v);
            EXPECT_EQ(b.cell(3, x, y), 3000 + v);
            EXPECT_EQ(b.cell(4, x, y), 4000 + v);
            // The position term is the same in both planes and cancels, so every cell, border
            // included, is 5000.
            EXPECT_EQ(b.cell(8, x, y), 8000 - 3000) << "low minus reference U";
            EXPECT_EQ(b.cell(9, x, y), 9000 - 4000);
        }
    ASSERT_NE(h->pChromaLineBuf, nullptr);
    EXPECT_EQ(h->pChromaLine, h->pChromaLineBuf + h->lCellMapH);

    /* a second refinement in the same run replaces the chroma line buffer */
    ASSERT_EQ(QEV_RefineBlockImage(nullptr, h, 0, 0, 0, 0), 0);
    ASSERT_NE(h->pChromaLineBuf, nullptr);
}

TEST(BlockRefine, AllocationFailures)
{
    BlockHandle b(64, 64);
    QEV_EXP_HANDLE *h = b.h.get();
    for (int k = 0; k < 10; ++k) b.at(k, 1, 1) = (int16_t)(k + 1);
    // One copy from plane 0 covers all twelve planes because they lie back to back in the stack.
    const std::vector<int16_t> before(b.plane(0), b.plane(0) + 12 * tvBlockPlaneSize(h));
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_RefineBlockImage(nullptr, h, 2, 0, 0, 0), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    EXPECT_EQ(std::vector<int16_t>(b.plane(0), b.plane(0) + before.size()), before) << "no plane changed";
    // The reference Y pointer is already set when the first allocation fails, while the U pointer
    // is still null.
    EXPECT_EQ(h->pMapRefY, b.plane(6));
    EXPECT_EQ(h->pMapU3, nullptr);

    /* the chroma line buffer fails: planes refined, buffer null */
    tv_fail_alloc_after(2);
    EXPECT_EQ(QEV_RefineBlockImage(nullptr, h, 0, 0, 0, 0), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    EXPECT_EQ(h->pChromaLineBuf, nullptr);
    EXPECT_EQ(h->pChromaLine, nullptr);
    EXPECT_EQ(b.cell(8, 1, 1), 9 - 4);
}

TEST(BlockRefine, GlobalOffsetsResampleLowAndOverPlanes)
{
    /* a linear ramp is reproduced exactly by the bilinear shift, so every
     * moved block must hold the ramp at (x - dx / 32, y - dy / 32) */
    const int W = 12, H = 9;
    auto ramp = [](double x, double y) { return 10.0 * x + 100.0 * y + 7.0; };
    // Gives the whole-block part of -d / 32, rounded down: d = 40 is -1.25 blocks, so c = -2 with
    // 0.75 left for the blend, and d = -5 gives 0.
    auto split = [](int d, int *c) {
        if (d >= 0) *c = -((d + 31) / 32);
        else *c = (-d) / 32;
    };
    const int offsets[][2] = {{0, 0}, {32, 0}, {-32, 64}, {40, 0}, {-5, 0}, {6, -38}, {-70, 2}, {64, 96}};
    for (auto &o : offsets) {
        BlockHandle b(W * 32, H * 32);
        QEV_EXP_HANDLE *h = b.h.get();
        // Planes 3 and 4, the reference chroma, stay zero, so the later difference is the moved
        // low chroma itself.
        for (int k : {0, 1, 2, 8, 9})
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) b.at(k, x, y) = (int16_t)ramp(x, y);
        ASSERT_EQ(QEV_RefineBlockImage(nullptr, h, o[0], o[1], -o[0], -o[1]), 0);
        int cx, cy, ox, oy;
        split(o[0], &cx);
        split(o[1], &cy);
        split(-o[0], &ox);
        split(-o[1], &oy);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double unshifted = ramp(x, y);
                // Blocks near the edge keep their old value, as the blend also needs the next
                // block. For dx = 40, c = -2 and only columns 2 to 8 of 12 move.
                const bool movedLow = y >= std::abs(cy) && y <= H - 2 - std::abs(cy) && x >= std::abs(cx) &&
                                      x <= W - 2 - std::abs(cx);
                const bool movedOver = y >= std::abs(oy) && y <= H - 2 - std::abs(oy) && x >= std::abs(ox) &&
                                       x <= W - 2 - std::abs(ox);
                // The blend rounds down: for dx = 40, block (5, 5) samples the ramp at x = 3.75,
                // which is 544.5, and stores 544.
                const double low = movedLow ? std::floor(ramp(x - o[0] / 32.0, y - o[1] / 32.0)) : unshifted;
                const double over = movedOver ? std::floor(ramp(x + o[0] / 32.0, y + o[1] / 32.0)) : unshifted;
                EXPECT_EQ(b.at(0, x, y), unshifted) << "the reference never moves";
                EXPECT_EQ(b.at(1, x, y), low) << o[0] << "," << o[1] << " at " << x << "," << y;
                EXPECT_EQ(b.at(2, x, y), over) << o[0] << "," << o[1] << " at " << x << "," << y;
                EXPECT_EQ(b.cell(5, x, y), low) << "bordered copy of the moved low plane";
                /* the low chroma moves with the low frame before the difference */
                EXPECT_EQ(b.cell(8, x, y), low) << "reference U is 0 here";
            }
    }
}
