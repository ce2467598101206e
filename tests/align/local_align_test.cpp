// Post stage: grid extension, border fills, fallbacks, the safety band and
// status passing; local alignment: tile split between the workers and the
// valid region of each tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "staged_fixture.h"
#include "tervane_hdr.h"

namespace {

// The post stage variants share this signature, so a test table can name the variant to run and
// post() can call it through a pointer.
typedef int32_t (*PostFn)(MHandle, QEV_EXP_HANDLE *, uint8_t *, uint8_t *, uint8_t *, uint32_t, int32_t, int32_t,
                          int32_t, int32_t *, int32_t *, int32_t *, int32_t *);

// Takes the memory from tv_malloc because the buffers are handed to the engine handle: some tests
// release one with tv_free, and the Engine destructor runs QEV_EXP_FreeBuffer on the handle. T
// must be a plain integer type, since the fill is a memset.
template <typename T>
T *zeroed(size_t n)
{
    T *p = static_cast<T *>(tv_malloc(n * sizeof(T)));
    std::memset(p, 0, n * sizeof(T));
    return p;
}

/* An engine with the grids, combine-block maps and scratch areas that the
 * global stage leaves for a W x H frame (everything zero). */
struct Aligned {
    // Has to stay declared before h: members are initialised in declaration order, and h copies
    // the pointer that the Engine constructor obtains.
    a2test::Engine e;
    QEV_EXP_HANDLE *h;
    int W, H, gw, gh, cw, ch;
    int32_t off[4] = {0, 0, 0, 0};
    Aligned(int w, int hgt) : h(e.h), W(w), H(hgt)
    {
        h->lAlignBlock = 256;
        // One node per started 256-pixel tile plus a border node on either side. For 640 x 480
        // that is 895 / 256 = 3, plus 2 = 5 columns, and 735 / 256 = 2, plus 2 = 4 rows.
        gw = h->lGridW = (W + 255) / 256 + 2;
        gh = h->lGridH = (H + 255) / 256 + 2;
        // The same scheme with 32-pixel blocks: 640 gives 671 >> 5 = 20, plus 2 = 22 cells across.
        cw = h->lCellMapW = ((W + 31) >> 5) + 2;
        ch = h->lCellMapH = ((H + 31) >> 5) + 2;
        h->ppGridOffsetX[0] = zeroed<int32_t>((size_t)gw * gh);
        h->ppGridOffsetY[0] = zeroed<int32_t>((size_t)gw * gh);
        h->ppGridOffsetX[1] = zeroed<int32_t>((size_t)gw * gh);
        h->ppGridOffsetY[1] = zeroed<int32_t>((size_t)gw * gh);
        h->pCellWeightRef = zeroed<int16_t>((size_t)cw * ch);
        h->pCellWeightLow = zeroed<int16_t>((size_t)cw * ch);
        h->pCellWeightOver = zeroed<int16_t>((size_t)cw * ch);
        // The post stage takes these two areas away: the tests expect null pointers after a
        // successful run, and a null T1 after a run that failed on a missing offset grid.
        h->pAlignScratchT1 = zeroed<uint8_t>(5 * 256 * 256);
        h->pAlignScratchT2 = zeroed<uint8_t>(5 * 256 * 256);
        h->lHighRampLow = 200;
    }
    // Runs one post stage variant with null image planes, so the tests cover what the stage does
    // with the grids and maps in the handle. W and H are read at call time, which lets a test
    // change them after construction to make them disagree with the handle.
    int32_t post(PostFn fn = QEV_Alignment3Image_Local_Post)
    {
        return fn(nullptr, h, nullptr, nullptr, nullptr, QEV_FMT_NV12, W, H, W, &off[0], &off[1], &off[2], &off[3]);
    }
    // Index order is the same as in off: x and y of the first offset pair, then x and y of the
    // second. The table is rebuilt on each call, so it follows a pointer that a test has freed and
    // nulled.
    int32_t *grid(int k) const
    {
        int32_t *g[4] = {h->ppGridOffsetX[0], h->ppGridOffsetY[0], h->ppGridOffsetX[1], h->ppGridOffsetY[1]};
        return g[k];
    }
    // Fills the border cells too, so mapsAre() can later compare whole maps with one value each.
    void fillMaps(int16_t r, int16_t l, int16_t o)
    {
        for (int i = 0; i < cw * ch; ++i) {
            h->pCellWeightRef[i] = r;
            h->pCellWeightLow[i] = l;
            h->pCellWeightOver[i] = o;
        }
    }
    bool mapsAre(int16_t r, int16_t l, int16_t o) const
    {
        for (int i = 0; i < cw * ch; ++i)
            if (h->pCellWeightRef[i] != r || h->pCellWeightLow[i] != l || h->pCellWeightOver[i] != o) return false;
        return true;
    }
};

} // namespace

/* The fit leaves samples in columns 1..gw - 3 and rows 1..gh - 3; the post
 * stage completes the rest from the inner neighbours. The last tile column
 * and row of an exact-multiple frame would otherwise keep offset 0. */
TEST(PostStage, GridBorderAndLastTilesFollowTheirInnerNeighbours)
{
    struct Case {
        int W, H;
    } cases[] = {{4000, 3000}, {4096, 3072}, {2048, 1536}, {1000, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        Aligned a(c.W, c.H);
        // Each sample encodes its grid, row and column. Columns reach 15 at most and 30 * r + col
        // stays below 1000, so no two nodes share a value and a mismatch shows which node was
        // copied.
        for (int k = 0; k < 4; ++k)
            for (int r = 1; r <= a.gh - 3; ++r)
                for (int col = 1; col <= a.gw - 3; ++col) a.grid(k)[r * a.gw + col] = 1000 * k + 30 * r + col;
        ASSERT_EQ(a.post(), 0);
        EXPECT_EQ(a.h->pAlignScratchT1, nullptr);
        EXPECT_EQ(a.h->pAlignScratchT2, nullptr);
        for (int k = 0; k < 4; ++k) {
            const int32_t *g = a.grid(k);
            auto at = [&](int r, int col) { return g[r * a.gw + col]; };
            // The expected value is that of the nearest sampled node, found by clamping row and
            // column separately. At 4000 x 3000 the grid is 18 x 14, so corner node (13, 17) takes
            // (11, 15), which is 1000 + 330 + 15 = 1345 in grid 1.
            auto src = [&](int r, int col) {
                const int rr = r == 0 ? 1 : (r >= a.gh - 2 ? a.gh - 3 : r);
                const int cc = col == 0 ? 1 : (col >= a.gw - 2 ? a.gw - 3 : col);
                return 1000 * k + 30 * rr + cc;
            };
            for (int r = 0; r < a.gh; ++r)
                for (int col = 0; col < a.gw; ++col) ASSERT_EQ(at(r, col), src(r, col)) << k << " " << r << "," << col;
        }
    }
}

// By the general rule, columns from gw - 2 on copy column gw - 3. With gw = 4 that would replace
// the 7 in column 2 by the 3 from column 1, so this width needs its own treatment, and column 3
// has to follow column 2.
TEST(PostStage, NarrowGridKeepsTheMeasuredLastColumn)
{
    /* 512 wide: four node columns, which the fit leaves as sampled; column 2
     * holds the second tile's own measurement. */
    Aligned a(512, 600);
    int32_t *g = a.grid(0);
    // The grid has five rows here and only rows 1 and 2 are sampled. The checks below run over all
    // five, so they cover the filling of rows 0, 3 and 4 as well.
    for (int r = 1; r <= a.gh - 3; ++r) {
        g[r * a.gw + 1] = 3;
        g[r * a.gw + 2] = 7;
    }
    ASSERT_EQ(a.post(), 0);
    for (int r = 0; r < a.gh; ++r) {
        EXPECT_EQ(g[r * a.gw + 0], 3);
        EXPECT_EQ(g[r * a.gw + 2], 7);
        EXPECT_EQ(g[r * a.gw + 3], 7);
    }
}

TEST(PostStage, BorderBlocksTakeTheEdgeOfTheFrameTheyShow)
{
    Aligned a(640, 480); /* 20 x 15 blocks, map 22 x 17 */
    // The low weight varies with the column. Columns 1 and 2 start as 41 and 42, so finding them
    // equal afterwards shows that the stage rewrote an edge block and did more than fill the empty
    // border.
    for (int y = 1; y <= 15; ++y)
        for (int x = 1; x <= 20; ++x) {
            a.h->pCellWeightRef[y * a.cw + x] = 200;
            a.h->pCellWeightLow[y * a.cw + x] = (int16_t)(40 + x);
            a.h->pCellWeightOver[y * a.cw + x] = 16;
        }
    ASSERT_EQ(a.post(), 0);
    for (int y = 0; y < a.ch; ++y) {
        const int16_t *low = a.h->pCellWeightLow + y * a.cw;
        EXPECT_EQ(low[0], low[2]) << y;
        EXPECT_EQ(low[1], low[2]) << y;
        EXPECT_EQ(a.h->pCellWeightRef[y * a.cw], 200) << y;
    }
    // Compares the whole top border row, corners included, with row 2, which is the vertical
    // counterpart of the column check.
    EXPECT_EQ(std::memcmp(a.h->pCellWeightLow, a.h->pCellWeightLow + 2 * a.cw, a.cw * sizeof(int16_t)), 0);
}

// The three expected weights of a case add up to 256, so a fallback puts the full weight on one
// frame. Modes 5 and 14 choose the reference map and shadow result 16 the over map.
TEST(PostStage, FallbacksGiveEveryBlockToOneFrame)
{
    struct Case {
        const char *name;
        PostFn fn;
        int32_t fusionMode, shadowResult;
        int16_t r, l, o;
    } cases[] = {
        {"fusion mode 5", QEV_Alignment3Image_Local_Post, 5, 0, 256, 0, 0},
        {"fusion mode 14", QEV_Alignment3Image_Local_Post, 14, 0, 256, 0, 0},
        {"fusion mode 5, newer variant", QEV_Alignment3Image_Local_Post_New, 5, 0, 256, 0, 0},
        {"shadow result 16", QEV_Alignment3Image_Local_Post, 0, 16, 0, 0, 256},
        {"fusion mode 14, newer variant (not a fallback there)", QEV_Alignment3Image_Local_Post_New, 14, 0, 128,
         128, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Aligned a(640, 480);
        // An even split between two frames is a state that no fallback produces, so a fallback
        // that did not run would show up.
        a.fillMaps(128, 128, 0);
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < a.gw * a.gh; ++i) a.grid(k)[i] = 5;
        a.h->lFusionMode = c.fusionMode;
        a.h->lShadowResult = c.shadowResult;
        ASSERT_EQ(a.post(c.fn), 0);
        // Where no fallback applies, one block well inside the map is checked: row 8, column 11 of
        // the 22 x 17 map, away from the edge cells that the border fill writes.
        if (c.fn == QEV_Alignment3Image_Local_Post_New && c.fusionMode == 14) {
            const int centre = (a.ch / 2) * a.cw + a.cw / 2;
            EXPECT_EQ(a.h->pCellWeightRef[centre], 128);
            EXPECT_EQ(a.h->pCellWeightLow[centre], 128);
        } else {
            EXPECT_TRUE(a.mapsAre(c.r, c.l, c.o));
        }
        // The over-only fallback also zeroes the offset grids. In the other cases the 5s must
        // survive; the border fill cannot disturb them because every node holds the same value.
        const bool cleared = c.shadowResult == 16;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < a.gw * a.gh; ++i) ASSERT_EQ(a.grid(k)[i], cleared ? 0 : 5);
    }
}

TEST(PostStage, MissingBuffersAreReportedAndTheMapsLeftAlone)
{
    {
        SCOPED_TRACE("offset grid missing");
        Aligned a(640, 480);
        // The pointer is nulled together with the free: the stage must see a missing grid, and the
        // buffers are released again through the handle when the Engine is destroyed.
        tv_free(a.h->ppGridOffsetY[1]);
        a.h->ppGridOffsetY[1] = nullptr;
        a.fillMaps(-2, 1, 7);
        EXPECT_EQ(a.post(), QEV_ERR_NOMEM);
        EXPECT_TRUE(a.mapsAre(-2, 1, 7));
        EXPECT_EQ(a.h->pAlignScratchT1, nullptr);
    }
    {
        SCOPED_TRACE("scratch map not allocated");
        Aligned a(640, 480);
        a.fillMaps(-2, 1, 7);
        // Armed after the constructor and fillMaps, because the constructor allocates through
        // tv_malloc itself. It is switched off before the checks so that nothing later is
        // affected.
        tv_fail_alloc_after(1);
        const int32_t st = a.post();
        tv_fail_alloc_after(0);
        EXPECT_EQ(st, QEV_ERR_NOMEM);
        EXPECT_TRUE(a.mapsAre(-2, 1, 7));
    }
    {
        SCOPED_TRACE("map missing under the over-only fallback");
        Aligned a(640, 480);
        tv_free(a.h->pCellWeightLow);
        a.h->pCellWeightLow = nullptr;
        a.h->lShadowResult = 16;
        a.grid(0)[5] = 9;
        EXPECT_EQ(a.post(), QEV_ERR_NOMEM);
        // The grids are cleared even though the call fails on the missing map, so the error does
        // not mean that the handle is unchanged.
        EXPECT_EQ(a.grid(0)[5], 0);
        EXPECT_EQ(a.h->pCellWeightRef[0], 0);
    }
    {
        SCOPED_TRACE("frame size other than the maps'");
        Aligned a(640, 480);
        // The handle keeps the 22-cell map width of a 640-pixel frame, while 1280 pixels would
        // need 1311 >> 5 = 40, plus 2 = 42.
        a.W = 1280;
        EXPECT_EQ(a.post(QEV_Alignment3Image_Local_Post_DSLR2), QEV_ERR_PARAM);
    }
}

TEST(PostStage, SafetyBandAroundMovingObjects)
{
    const int w = 12, h = 12;
    std::vector<int16_t> ref(w * h, 50), low(w * h, 180), over(w * h, 0), scratch(w * h, 0);
    // One marker at (5, 5). Its band spans 3 to 7 in both directions, which leaves unaffected
    // cells on all sides of the 12 x 12 map.
    low[5 * w + 5] = -2;
    ASSERT_EQ(QEV_BlurOfEdgeMoveObject(ref.data(), low.data(), over.data(), scratch.data(), w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The larger of the two axis distances makes the band a 5 x 5 square: (7, 3) has
            // distance 2 and goes entirely to the reference, (8, 5) has distance 3 and keeps its
            // weights. The marker cell keeps both of its values.
            const int d = std::max(std::abs(x - 5), std::abs(y - 5));
            const int16_t l = low[y * w + x], r = ref[y * w + x];
            if (d == 0) {
                EXPECT_EQ(l, -2);
                EXPECT_EQ(r, 50);
            } else if (d <= 2) {
                EXPECT_EQ(l, 0) << x << "," << y;
                EXPECT_EQ(r, 256) << x << "," << y;
            } else {
                EXPECT_EQ(l, 180) << x << "," << y;
                EXPECT_EQ(r, 50) << x << "," << y;
            }
        }
    for (int16_t v : over) ASSERT_EQ(v, 0);
    EXPECT_EQ(QEV_BlurOfEdgeMoveObject(ref.data(), nullptr, over.data(), scratch.data(), w, h), QEV_ERR_PARAM);
}

namespace {

int16_t *mapOf(QEV_EXP_HANDLE *h, int k)
{
    int16_t *m[3] = {h->pCellWeightRef, h->pCellWeightLow, h->pCellWeightOver};
    return m[k];
}

const int16_t kUntouched = 0x5555; /* neither a weight nor a marker */

// Must run before each worker call that is checked, otherwise cells written by an earlier stage or
// by the other worker would count as written.
void markMaps(QEV_EXP_HANDLE *h)
{
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < h->lCellMapW * h->lCellMapH; ++i) mapOf(h, k)[i] = kUntouched;
}

/* Whether exactly the cells of tile rows [r0, r1) were written. */
void expectTileRowsWritten(QEV_EXP_HANDLE *h, int r0, int r1)
{
    const int nTX = h->lGridW - 2;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h->lCellMapH; ++y)
            for (int x = 0; x < h->lCellMapW; ++x) {
                // A 256-pixel tile covers 8 cells and the border shifts everything by one, so tile
                // rows [0, 2) are cell rows 1 to 16. With r0 equal to r1 the range is empty and
                // the whole map must be untouched.
                const bool inTiles = y >= 8 * r0 + 1 && y <= 8 * r1 && x >= 1 && x <= 8 * nTX;
                const bool written = mapOf(h, k)[y * h->lCellMapW + x] != kUntouched;
                ASSERT_EQ(written, inTiles) << "map " << k << " cell " << x << "," << y;
            }
}

} // namespace

// The first worker takes half of the tile rows, rounded down, and the second the rest: 1100 high
// has 5 rows, split 2 and 3; 700 has 3, split 1 and 2; 256 has a single row, which goes to the
// second worker.
TEST(LocalAlign, WorkersSplitTheTileRows)
{
    struct Case {
        int H, workerRows; /* tile rows of the first worker */
    } cases[] = {{256, 0}, {1100, 2}, {700, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.H);
        a2test::Staged s(tvtest::makeBracket(QEV_FMT_NV12, 512, c.H, 1.0));
        ASSERT_EQ(s.st, 0);
        const int nTY = s.h->lGridH - 2;
        markMaps(s.h);
        ASSERT_EQ(s.half(0), 0);
        expectTileRowsWritten(s.h, 0, c.workerRows);
        markMaps(s.h);
        ASSERT_EQ(s.half(1), 0);
        expectTileRowsWritten(s.h, c.workerRows, nTY);
    }
}

TEST(LocalAlign, MissingGridOrMapWritesNothing)
{
    a2test::Staged s(tvtest::makeBracket(QEV_FMT_NV12, 512, 512, 1.0));
    ASSERT_EQ(s.st, 0);
    // Marked before the grid is removed, so the empty range checked at the end proves that neither
    // half wrote a cell before reporting the error.
    markMaps(s.h);
    tv_free(s.h->ppGridOffsetY[1]);
    s.h->ppGridOffsetY[1] = nullptr;
    EXPECT_EQ(s.half(0), QEV_ERR_NOMEM);
    EXPECT_EQ(s.half(1), QEV_ERR_NOMEM);
    expectTileRowsWritten(s.h, 0, 0);
}

/* The valid region of the last tile a worker handled stays in its record. */
TEST(LocalAlign, ValidRegionOfEdgeTiles)
{
    // The frame offset and the node offset add up: 4 + 2 = 6 moves the left edge of the first case
    // to 6. In the last case the tile has 256 columns and 600 - 512 = 88 rows inside the frame,
    // and the -4 offsets cut these to 252 and 84. A width of 4000 leaves 4000 - 15 * 256 = 160
    // columns.
    struct Case {
        const char *name;
        int W, H;
        int32_t off[4];  /* dxLow, dyLow, dxOver, dyOver */
        int32_t node[4]; /* the last tile's local offsets, same order */
        int32_t rect[4]; /* left, right, top, bottom */
    } cases[] = {
        {"first tile, offsets 6 and -4", 256, 256, {4, 0, -4, -2}, {2, 0, 0, 0}, {6, 256, 0, 256}},
        {"first tile, both offsets negative", 256, 256, {-2, 3, -4, 1}, {0, 0, 0, 0}, {0, 256, 3, 256}},
        {"last column of a 4000-wide frame", 4000, 256, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 160, 0, 256}},
        {"last column and row of a 512 x 600 frame", 512, 600, {2, 2, -4, -4}, {0, 0, 0, 0}, {0, 252, 0, 84}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        a2test::Staged s(tvtest::makeBracket(QEV_FMT_NV12, c.W, c.H, 1.0));
        ASSERT_EQ(s.st, 0);
        QEV_EXP_HANDLE *h = s.h;
        int32_t *g[4] = {h->ppGridOffsetX[0], h->ppGridOffsetY[0], h->ppGridOffsetX[1], h->ppGridOffsetY[1]};
        const int gw = h->lGridW, gh = h->lGridH;
        for (int k = 0; k < 4; ++k) {
            // Clears what the earlier stages left in the grids, so the result depends on the case
            // table alone. Node (gh - 2, gw - 2) belongs to the last tile, as the outermost row
            // and column are border.
            std::memset(g[k], 0, (size_t)gw * gh * sizeof(int32_t));
            g[k][(gh - 2) * gw + (gw - 2)] = c.node[k];
        }
        int32_t off[4] = {c.off[0], c.off[1], c.off[2], c.off[3]};
        OSKV_OFFSCREEN *in = s.b.in;
        // The second worker is the one to run here: it owns the bottom tile row, even when there
        // is just one, so its record ends with the last tile of the frame. The planes are picked
        // through the handle's indices, which say which input plays which role.
        ASSERT_EQ(QEV_Alignment3Image_Local2(nullptr, h, in[h->lImgIndex3].ppu8Plane[0],
                                             in[h->lImgIndexLow].ppu8Plane[0], in[h->lImgIndexOver].ppu8Plane[0],
                                             QEV_FMT_NV12, c.W, c.H, c.W, &off[0], &off[1], &off[2], &off[3]),
                  0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(h->lValidRectT2[i], c.rect[i]) << i;
    }
}
