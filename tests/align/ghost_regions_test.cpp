#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "align/block_maps.h"
#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Three bordered combine-block maps of W x H cells with a label map, and a
 * handle whose reference Y block means (plane 0) and low-frame Y map are
 * given values. */
struct Maps {
    std::unique_ptr<QEV_EXP_HANDLE> h = std::make_unique<QEV_EXP_HANDLE>();
    int W, H;
    std::vector<int16_t> low, ref, over, lowY, planes;
    std::vector<uint16_t> labels;

    Maps(int w, int hh, int16_t lowV, int16_t refV, int16_t overV, int16_t refMean = 100)
        : W(w), H(hh), low((size_t)w * hh, lowV), ref((size_t)w * hh, refV), over((size_t)w * hh, overV),
          lowY((size_t)w * hh, 100), labels((size_t)w * hh, 0)
    {
        h->lCellMapW = w;
        h->lCellMapH = hh;
        h->lStatMapW = w - 2;
        h->lStatMapH = hh - 2;
        h->lImgIndex3 = 0;
        planes.assign(12 * (size_t)w * hh, 0);
        h->pBlockMapStack = planes.data();
        setRefMean(refMean);
        h->pMapLowShadowY = lowY.data();
        h->lHighRampLow = 200;
        h->lDarkRampHigh = 40;
        h->lHighlightResult = 15;
    }
    ~Maps() { h->pBlockMapStack = nullptr, h->pMapLowShadowY = nullptr; }
    void setRefMean(int16_t v) { std::fill(planes.begin(), planes.begin() + (W - 2) * (H - 2), v); }
    int16_t &at(std::vector<int16_t> &m, int x, int y) { return m[(size_t)y * W + x]; }
    void rect(std::vector<int16_t> &m, int x0, int x1, int y0, int y1, int16_t v)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) at(m, x, y) = v;
    }
    int32_t pass()
    {
        return QEV_GhostLowExposure_Old(nullptr, h.get(), low.data(), ref.data(), over.data(), labels.data(), W, H,
                                        W);
    }
};

} // namespace

TEST(GhostRegions, LoneLowMarkerGrowsIntoOneRegionFromTheReference)
{
    Maps m(20, 20, 128, 100, 50);
    m.at(m.low, 10, 10) = -2;
    m.at(m.over, 2, 2) = 1;
    m.at(m.low, 2, 17) = 1;
    ASSERT_EQ(m.pass(), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool ghost = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            ASSERT_EQ(m.at(m.low, x, y), ghost ? -1 : (x == 2 && y == 17 ? -1 : 128)) << x << "," << y;
            ASSERT_EQ(m.at(m.ref, x, y), ghost ? 256 : 100) << x << "," << y;
        }
    EXPECT_EQ(m.at(m.over, 2, 2), -1); /* the smallest weight of a frame that plays no part */
    EXPECT_EQ(m.at(m.over, 3, 2), 50);
    EXPECT_EQ(m.h->lFusionMode, 0);
}

TEST(GhostRegions, OverRegionWithoutOnesComesFromTheOverFrame)
{
    Maps m(20, 20, 100, 100, 100);
    m.at(m.over, 10, 10) = -3;
    ASSERT_EQ(m.pass(), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool ghost = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            ASSERT_EQ(m.at(m.over, x, y), ghost ? 256 : 100) << x << "," << y;
            ASSERT_EQ(m.at(m.low, x, y), ghost ? -1 : 100);
            ASSERT_EQ(m.at(m.ref, x, y), ghost ? -1 : 100);
        }
}

TEST(GhostRegions, DarkOverRegionIsKeptEvenWithManyOnes)
{
    /* A ring of -3 around 81 cells of 1. Over a dark reference the region
     * is mostly dark (size <= 2 D), which alone keeps it, however many ones
     * its box holds; over a mid reference it is demoted to -1. */
    struct Case {
        int16_t refMean;
        int16_t expect;
    } cases[] = {{0, 256}, {100, -1}};
    for (const Case &c : cases) {
        Maps m(30, 30, 100, 100, 100, c.refMean);
        m.h->lSceneCode = 3; /* ones limit 10 */
        m.rect(m.over, 5, 15, 5, 15, -3);
        m.rect(m.over, 6, 14, 6, 14, 1);
        ASSERT_EQ(m.pass(), 0);
        EXPECT_EQ(m.at(m.over, 5, 5), c.expect) << c.refMean;
        EXPECT_EQ(m.at(m.over, 3, 10), c.expect) << c.refMean; /* spread by two cells */
        EXPECT_EQ(m.at(m.over, 10, 10), -1);                   /* the ones stay out of the blend */
        EXPECT_EQ(m.at(m.over, 2, 10), 100);
    }
}

TEST(GhostRegions, LargeLowRegionSwitchesToTheFallbackMode)
{
    struct Case {
        const char *what;
        int lastCol, sceneCode2, highlight, mode;
    } cases[] = {
        {"full width", 19, 0, 15, 5},
        {"highlight result 14", 19, 0, 14, 0},
        {"scene code 2 set", 19, 1, 15, 0},
        {"narrower than the frame", 13, 0, 15, 0},
    };
    for (const Case &c : cases) {
        Maps m(20, 20, 128, 100, 50);
        m.h->lSceneCode2 = c.sceneCode2;
        m.h->lHighlightResult = c.highlight;
        m.rect(m.low, 0, c.lastCol, 1, 8, -2);
        ASSERT_EQ(m.pass(), 0) << c.what;
        EXPECT_EQ(m.h->lFusionMode, c.mode) << c.what;
        /* the region itself becomes reference blocks either way */
        EXPECT_EQ(m.at(m.low, 5, 5), -1) << c.what;
        EXPECT_EQ(m.at(m.ref, 5, 5), 256) << c.what;
    }
}

TEST(GhostRegions, PassFailures)
{
    Maps m(20, 20, 128, 100, 50);
    EXPECT_EQ(QEV_GhostLowExposure_Old(nullptr, m.h.get(), m.low.data(), nullptr, m.over.data(), m.labels.data(),
                                       20, 20, 20),
              2);
    m.at(m.low, 10, 10) = -2;
    tv_fail_alloc_after(1);
    EXPECT_EQ(m.pass(), 4);
    tv_fail_alloc_after(0);
}

TEST(GhostRegions, RegionGrowingByConnectivityAndMode)
{
    /* 5 x 5: a diagonal of -2 from (0, 0) to (4, 4), a -5 at (1, 0), the
     * rest 7. */
    std::vector<int16_t> map(25, 7);
    for (int k = 0; k < 5; ++k) map[k * 5 + k] = -2;
    map[1] = -5;
    struct Case {
        int conn, mode;
        int16_t value;
        int32_t size, x1, y1;
    } cases[] = {
        {8, 1, -2, 6, 4, 4}, /* <= -2, diagonals join */
        {4, 1, -2, 3, 1, 1}, /* (1, 0) and below it (1, 1) */
        {8, 2, -2, 5, 4, 4}, /* == -2 */
        {8, 0, 8, 1, 0, 0},  /* >= 8: the seed alone, whatever its value */
        {6, 1, -2, 0, 0, 0}, /* no such connectivity */
        {8, 3, -2, 0, 0, 0}, /* no such mode: only the seed */
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> labels(25, 0);
        int32_t x0 = -1, x1 = -1, y0 = -1, y1 = -1;
        const int32_t n =
            QEV_SegRegionGrowLabel(nullptr, map.data(), 5, 5, 5, labels.data(), 2, 0, 0, c.conn, c.value, &x0, &x1,
                                   &y0, &y1, c.mode);
        EXPECT_EQ(n, c.size) << c.conn << " " << c.mode;
        int labelled = 0;
        for (uint16_t l : labels) labelled += l == 2;
        EXPECT_EQ(labelled, c.conn == 6 ? 0 : std::max(c.size, 1)) << c.conn << " " << c.mode;
        if (c.size) {
            EXPECT_EQ(x1, c.x1);
            EXPECT_EQ(y1, c.y1);
        }
    }
    std::vector<uint16_t> labels(25, 0);
    int32_t b[4];
    tv_fail_alloc_after(2);
    EXPECT_EQ(QEV_SegRegionGrowLabel(nullptr, map.data(), 5, 5, 5, labels.data(), 2, 0, 0, 8, -2, &b[0], &b[1],
                                     &b[2], &b[3], 1),
              0);
    tv_fail_alloc_after(0);
    for (uint16_t l : labels) EXPECT_EQ(l, 0);
}

TEST(GhostRegions, RowGapFillers)
{
    /* Low map: three weights between two negative cells of row 2, under
     * -2 cells: closed when the map is at least 48 cells wide. */
    for (int w : {48, 47}) {
        std::vector<int16_t> map((size_t)w * 4, 100);
        int16_t *r1 = &map[w], *r2 = &map[2 * w];
        r2[10] = -1;
        r2[14] = -1;
        for (int x = 11; x <= 13; ++x) r1[x] = -2;
        QEV_CheckLowDiff(map.data(), w, 4, w);
        for (int x = 11; x <= 13; ++x) EXPECT_EQ(r2[x], w == 48 ? -2 : 100) << w;
        EXPECT_EQ(r2[15], 100);
    }
    /* Over map: a saturated cell with ghost cells left, right and above. */
    std::vector<int16_t> map(5 * 3, 100);
    map[5 + 1] = -2, map[5 + 2] = 255, map[5 + 3] = -3, map[2] = -2;
    QEV_CheckOverDiff(map.data(), 5, 3, 5);
    EXPECT_EQ(map[5 + 2], -3);
    std::vector<int16_t> two(5 * 2, 100);
    QEV_CheckOverDiff(two.data(), 5, 2, 5); /* fewer than three rows: untouched */
    EXPECT_EQ(two, std::vector<int16_t>(10, 100));
}

TEST(GhostRegions, ColumnExtensionOfARegion)
{
    /* A labelled column 3, rows 10..15, of a 10 x 30 map; marker -3. */
    for (bool ghostAbove : {false, true}) {
        std::vector<uint16_t> map(300, 100);
        std::vector<int16_t> labels(300, 0);
        for (int y = 10; y <= 15; ++y) labels[y * 10 + 3] = 5;
        if (ghostAbove) map[5 * 10 + 3] = 65535;
        ASSERT_EQ(QEV_SetRegionGhostLabel(nullptr, map.data(), 10, 30, 10, labels.data(), 5, -3, 0, 9, 10, 15, 1), 0);
        for (int y = 0; y < 30; ++y) {
            /* down rows 16..21; up rows 4..9, and on to 0..3 only past a negative cell */
            const bool marked = (y >= 4 && y <= 21) || (ghostAbove && y < 4);
            EXPECT_EQ(map[y * 10 + 3], marked ? 65533 : 100) << y << " " << ghostAbove;
            EXPECT_EQ(labels[y * 10 + 3], marked ? 5 : 0);
        }
        EXPECT_EQ(map[12 * 10 + 4], 100);
    }
    /* Without extension only the labelled cells change. */
    std::vector<uint16_t> map(300, 100);
    std::vector<int16_t> labels(300, 0);
    labels[12 * 10 + 3] = 5;
    ASSERT_EQ(QEV_SetRegionGhostLabel(nullptr, map.data(), 10, 30, 10, labels.data(), 5, -1, 0, 9, 10, 15, 0), 0);
    EXPECT_EQ(map[12 * 10 + 3], 65535);
    EXPECT_EQ(map[13 * 10 + 3], 100);
}

TEST(GhostRegionsNewer, DarkMaskOnlyWithABuffer)
{
    /* A 3 x 3 ghost of the low map (-3) over a dark reference: spread by
     * three cells to 9 x 9, then given to the low frame alone. */
    for (bool withBuffer : {true, false}) {
        Maps m(20, 20, 128, 100, 100, 0);
        m.rect(m.low, 9, 11, 9, 11, -3);
        m.h->lUVTable[1] = 7;
        std::vector<uint16_t> mask(18 * 18, 9);
        m.h->pBlockScratch = withBuffer ? reinterpret_cast<uint8_t *>(mask.data()) : nullptr;
        ASSERT_EQ(QEV_GhostLowExposure(nullptr, m.h.get(), m.low.data(), m.ref.data(), m.over.data(),
                                       m.labels.data(), 20, 20, 20),
                  0);
        m.h->pBlockScratch = nullptr;
        for (int y = 1; y < 19; ++y)
            for (int x = 1; x < 19; ++x) {
                const bool ghost = x >= 6 && x <= 14 && y >= 6 && y <= 14;
                ASSERT_EQ(m.at(m.low, x, y), ghost ? 256 : 128) << x << "," << y;
                ASSERT_EQ(m.at(m.ref, x, y), ghost ? 0 : 100);
                ASSERT_EQ(m.at(m.over, x, y), 0); /* the low frame is present everywhere */
                if (withBuffer) {
                    ASSERT_EQ(mask[(y - 1) * 18 + x - 1], ghost ? 255 : 0) << x << "," << y;
                }
            }
        EXPECT_EQ(m.h->lUVTable[1], 0);
    }
}

TEST(GhostRegionsNewer, SmallBrightAndLargeDarkRegions)
{
    /* 100 x 100 cells: size limit 33. */
    std::vector<int16_t> map(10000, 0), other(10000, 7);
    std::vector<uint16_t> labels(10000);
    for (int x = 0; x < 33; ++x) map[10 * 100 + x] = 200;
    for (int x = 0; x < 32; ++x) map[50 * 100 + x] = 200;
    ASSERT_EQ(QEV_RemoveSmallLightRegion(nullptr, map.data(), other.data(), labels.data(), 100, 100, 100), 0);
    EXPECT_EQ(map[10 * 100 + 32], 200);
    EXPECT_EQ(other[10 * 100 + 32], 7);
    EXPECT_EQ(map[50 * 100 + 31], 64);
    EXPECT_EQ(other[50 * 100 + 31], 192);
    EXPECT_EQ(map[51 * 100 + 31], 0);

    /* 50 x 50: one non-positive region of 301 cells and one of a cell. */
    std::vector<int16_t> m2(2500, 100), o2(2500, 5);
    std::vector<uint16_t> l2(2500);
    for (int y = 10; y <= 16; ++y)
        for (int x = 3; x <= 45; ++x) m2[y * 50 + x] = 0;
    m2[40 * 50 + 25] = -1;
    ASSERT_EQ(QEV_ErosionLargeShdowRegion(nullptr, nullptr, m2.data(), o2.data(), l2.data(), 50, 50, 50), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool spread = x >= 2 && x <= 46 && y >= 9 && y <= 17;
            if (y == 40 && x == 25) continue;
            ASSERT_EQ(m2[y * 50 + x], spread ? 0 : 100) << x << "," << y;
            ASSERT_EQ(o2[y * 50 + x], spread ? 256 : 5) << x << "," << y;
        }
    EXPECT_EQ(m2[40 * 50 + 25], -1);
    EXPECT_EQ(o2[40 * 50 + 25], 5);
}

TEST(GhostRegionsNewer, RunListsOfABlockMask)
{
    /* 4 x 2 mask: row 0 = 0 1 1 0, row 1 = 1 0 0 1. */
    const uint16_t mask[8] = {0, 1, 1, 0, 1, 0, 0, 1};
    std::vector<uint16_t> rows(2 * 6, 0xffff), cols(4 * 4, 0xffff), rc(2), cc(4);
    QEV_BlendingImage_LowExposureRegion(mask, 4, 2, 128, 64, rows.data(), rc.data(), cols.data(), cc.data());
    EXPECT_EQ(rc[0], 4);
    EXPECT_EQ(std::vector<uint16_t>(rows.begin(), rows.begin() + 4), (std::vector<uint16_t>{0, 16, 80, 124}));
    EXPECT_EQ(rc[1], 5);
    EXPECT_EQ(std::vector<uint16_t>(rows.begin() + 6, rows.begin() + 11), (std::vector<uint16_t>{0, 16, 16, 80, 124}));
    EXPECT_EQ(cc[1], 4); /* column 1: set, then clear */
    EXPECT_EQ(std::vector<uint16_t>(cols.begin() + 4, cols.begin() + 8), (std::vector<uint16_t>{0, 16, 16, 60}));
    /* A line end at or before the last edge replaces it. */
    QEV_BlendingImage_LowExposureRegion(mask, 4, 1, 40, 64, rows.data(), rc.data(), nullptr, nullptr);
    EXPECT_EQ(rc[0], 3);
    EXPECT_EQ(rows[2], 36);
}

TEST(GhostRegionsNewer, GhostAreaDecidesTheRule)
{
    /* 20 x 20 cells (N = 400): a full-width band of k rows of -3, spread by
     * three rows, gives K = 20 (k + 3) ghost cells. */
    struct Case {
        int rows, sceneCode2;
        std::vector<int16_t> ghost, other; /* (low, ref, over) at (5, 1) and (5, 18) */
    } cases[] = {
        {1, 0, {256, 0, 0}, {128, 100, 0}}, /* K = 80: the low frame takes its ghosts */
        {3, 0, {0, 256, 0}, {0, 100, 0}},   /* K = 120 > 7N/24: the low frame drops out */
        {3, 1, {0, 256, 0}, {128, 100, 0}}, /* ... only at its ghosts for a second scene code */
        {8, 0, {0, 256, 0}, {128, 256, 0}}, /* K = 220 > N/2: the reference everywhere */
    };
    for (const Case &c : cases) {
        Maps m(20, 20, 128, 100, 100);
        m.h->lSceneCode2 = c.sceneCode2;
        m.rect(m.low, 0, 19, 0, c.rows - 1, -3);
        ASSERT_EQ(QEV_GhostLowExposure(nullptr, m.h.get(), m.low.data(), m.ref.data(), m.over.data(),
                                       m.labels.data(), 20, 20, 20),
                  0);
        EXPECT_EQ((std::vector<int16_t>{m.at(m.low, 5, 1), m.at(m.ref, 5, 1), m.at(m.over, 5, 1)}), c.ghost)
            << c.rows << " " << c.sceneCode2;
        EXPECT_EQ((std::vector<int16_t>{m.at(m.low, 5, 18), m.at(m.ref, 5, 18), m.at(m.over, 5, 18)}), c.other)
            << c.rows << " " << c.sceneCode2;
    }
}
