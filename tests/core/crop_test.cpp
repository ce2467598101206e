#include <gtest/gtest.h>

#include <vector>

#include "core/engine_handle.h"

namespace {

struct Crop {
    int32_t check[4], crop[4], proc[4], split;
};

Crop run(QEV_EXP_HANDLE *h, const int32_t off[6], int32_t slots, int32_t W, int32_t H)
{
    int32_t offsets[6];
    for (int k = 0; k < 6; k++) offsets[k] = off[k];
    Crop c{};
    EXPECT_EQ(QEV_GetCropImageAlignSize(h, offsets, slots, W, H, c.proc), 0);
    for (int k = 0; k < 4; k++) c.check[k] = h->lCheckRect[k], c.crop[k] = h->lCropRect[k];
    c.split = h->lSplitRow;
    return c;
}

struct Handle {
    QEV_EXP_HANDLE *h = nullptr;
    Handle() { EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0); }
    ~Handle() { QEV_EXP_Uninit(nullptr, h); }
};

} // namespace

TEST(CropRect, GlobalOffsetsGiveTheCommonRectangle)
{
    Handle e;
    const struct {
        int32_t off[6];
        int32_t slots, W, H;
        int32_t check[4], crop[4], proc[4], split;
    } cases[] = {
        /* no offsets: crop is the frame rounded to 16 */
        {{0, 0, 0, 0, 0, 0}, 3, 1000, 750, {0, 0, 1000, 748}, {0, 0, 736, 992}, {0, 0, 1000, 750}, 256},
        /* low frame shifted (-5, 7), over frame not shifted */
        {{-5, 7, 0, 0, 0, 0}, 3, 640, 480, {0, 8, 632, 472}, {16, 0, 480, 624}, {0, 0, 640, 480}, 128},
        /* both shifted the other way: edges meet the larger of the two */
        {{9, -3, 2, -20, 0, 0}, 2, 640, 480, {12, 0, 624, 460}, {0, 16, 448, 640}, {0, 0, 640, 480}, 128},
        /* split and processing rectangle follow H and W only */
        {{0, 0, 0, 0, 0, 0}, 3, 1001, 255, {0, 0, 1000, 252}, {0, 0, 240, 992}, {0, 0, 1000, 254}, 0},
        {{0, 0, 0, 0, 0, 0}, 3, 1001, 511, {0, 0, 1000, 508}, {0, 0, 496, 992}, {0, 0, 1000, 510}, 128},
        {{0, 0, 0, 0, 0, 0}, 3, 640, 751, {0, 0, 640, 748}, {0, 0, 736, 640}, {0, 0, 640, 750}, 256},
        /* no slots: the whole frame */
        {{50, 50, 0, 0, 0, 0}, 0, 640, 480, {0, 0, 640, 480}, {0, 0, 480, 640}, {0, 0, 640, 480}, 128},
        /* offsets beyond the frame: an empty rectangle, never a negative or huge one */
        {{700, 500, 0, 0, 0, 0}, 3, 640, 480, {700, 500, 0, 0}, {512, 704, 512, 704}, {0, 0, 640, 480}, 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "W=" << c.W << " H=" << c.H << " dx0=" << c.off[0]);
        Crop got = run(e.h, c.off, c.slots, c.W, c.H);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(got.check[k], c.check[k]) << "check " << k;
            EXPECT_EQ(got.crop[k], c.crop[k]) << "crop " << k;
            EXPECT_EQ(got.proc[k], c.proc[k]) << "proc " << k;
            EXPECT_EQ(got.crop[k] % 16, 0);
        }
        EXPECT_EQ(got.split, c.split);
    }
}

TEST(CropRect, TileOffsetsOnTheGridEdgesNarrowTheRectangle)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    /* 4 x 3 grid; only the first and last column and row matter. */
    h->lGridW = 4;
    h->lGridH = 3;
    std::vector<int32_t> gx(12, 0), gy(12, 0);
    gx[0 * 4 + 0] = 6;   /* row 0 left edge moves right */
    gx[1 * 4 + 3] = -10; /* row 1 right edge moves left */
    gx[1 * 4 + 1] = 99;  /* inner column: ignored */
    gy[0 * 4 + 2] = 3;   /* top edge of column 2 */
    gy[2 * 4 + 1] = -18; /* bottom edge of column 1 */
    h->ppGridOffsetX[1] = gx.data();
    h->ppGridOffsetY[1] = gy.data();
    const int32_t off[6] = {0, 0, -2, 0, 0, 0};
    Crop got = run(h, off, 3, 640, 480);
    /* slot 1: L = max(0, -2 + 6) = 4, R = 640 - 2 - 10 = 628, T = 3, B = 480 - 18 = 462 */
    EXPECT_EQ(got.check[0], 4);
    EXPECT_EQ(got.check[1], 4);
    EXPECT_EQ(got.check[2], 624); /* (628 & ~3) - 4 = 624 */
    EXPECT_EQ(got.check[3], 456); /* (462 & ~3) - 4 */
    EXPECT_EQ(got.crop[0], 16);
    EXPECT_EQ(got.crop[1], 16);
    EXPECT_EQ(got.crop[2], 448);
    EXPECT_EQ(got.crop[3], 624);

    /* A slot with one grid only has no local offsets. */
    h->ppGridOffsetY[1] = nullptr;
    got = run(h, off, 3, 640, 480);
    EXPECT_EQ(got.check[0], 0);
    EXPECT_EQ(got.crop[3], 624); /* 638 rounded down */
    h->ppGridOffsetX[1] = nullptr;
}
