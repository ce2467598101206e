#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

constexpr int kB = 256, kMargin = 8, kPitch = kB + 2 * kMargin;
constexpr uint16_t M1 = 65535, M2 = 65534, M3 = 65533;

/* One worker's tile: 8 x 8 blocks of 32 x 32 pixels. The crops sit inside
 * a margin of 8 pixels so that shifted comparisons stay in the buffers;
 * match tables are the identity. */
struct Tile {
    std::unique_ptr<QEV_EXP_HANDLE> h = std::make_unique<QEV_EXP_HANDLE>();
    std::vector<uint8_t> buf[3]; /* ref, low, over */
    std::vector<int16_t> arr[5];
    std::vector<uint16_t> wmap[3];
    uint8_t lut[2][256];

    explicit Tile(int worker = 0)
    {
        for (auto &b : buf) b.assign((size_t)kPitch * kPitch, 128);
        for (auto &a : arr) a.assign(64, 0);
        for (auto &m : wmap) m.assign(64, 0x5555);
        for (int i = 0; i < 256; ++i) lut[0][i] = lut[1][i] = (uint8_t)i;
        h->lImgNum = 3;
        h->pMatchLowToRef = lut[0];
        h->pMatchOverToRef = lut[1];
        for (int k = 0; k < 5; ++k) (worker ? h->ppTileBufT2 : h->ppTileBufT1)[k] = arr[k].data();
        for (int k = 0; k < 3; ++k) (worker ? h->ppDiffBlockT2 : h->ppDiffBlockT1)[k] = wmap[k].data();
        int32_t *v = worker ? h->lValidRectT2 : h->lValidRectT1;
        v[0] = 0, v[1] = kB, v[2] = 0, v[3] = kB;
        /* bright ramp 208..240 with slope 8, dark ramp 16..48 with slope 8 */
        h->lHighThresh = 240;
        h->lHighRampLow = 208;
        h->wHighRampSlope = 8;
        h->lDarkThresh = 16;
        h->lDarkRampHigh = 48;
        h->wDarkRampSlope = 8;
    }
    uint8_t *crop(int k) { return buf[k].data() + kMargin * kPitch + kMargin; }
    /* Paints block (bx, by) of crop k with one value. */
    void paint(int k, int bx, int by, uint8_t v)
    {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) crop(k)[(by * 32 + y) * kPitch + bx * 32 + x] = v;
    }
    int32_t run(bool withOver = true, int ldx = 0, int ldy = 0, int odx = 0, int ody = 0, int worker = 0,
                int useNew = 0)
    {
        return QEV_CalDifference(h.get(), 8, 8, crop(0), crop(1), withOver ? crop(2) : nullptr, 0, 0, 0, kB, kB,
                                 kPitch, ldx, ldy, odx, ody, worker, useNew);
    }
    std::vector<uint16_t> triple(int i) const { return {wmap[0][i], wmap[1][i], wmap[2][i]}; }
};

/* A block case: reference mean, low mean, chroma change, and the pixels of
 * the three crops over the block; the expected (Wr, Wl, Wo). */
struct BlockCase {
    const char *what;
    int16_t yr, yl, du;
    uint8_t ref, low, over;
    uint16_t wr, wl, wo;
};

void runCases(Tile &t, const std::vector<BlockCase> &cases, int useNew = 0, bool branchFirst = false)
{
    ASSERT_LE(cases.size(), 64u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const BlockCase &c = cases[i];
        t.arr[0][i] = c.yr;
        t.arr[1][i] = c.yl;
        t.arr[3][i] = c.du;
        t.paint(0, (int)i % 8, (int)i / 8, c.ref);
        t.paint(1, (int)i % 8, (int)i / 8, c.low);
        t.paint(2, (int)i % 8, (int)i / 8, c.over);
    }
    if (branchFirst)
        ASSERT_EQ(QEV_CalDifference_For_3_fast(t.h.get(), 8, 8, t.crop(0), t.crop(1), t.crop(2), 0, 0, 0, kB, kB,
                                               kPitch, 0, 0, 0, 0, 0),
                  0);
    else
        ASSERT_EQ(t.run(true, 0, 0, 0, 0, 0, useNew), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const BlockCase &c = cases[i];
        EXPECT_EQ(t.triple((int)i), (std::vector<uint16_t>{c.wr, c.wl, c.wo})) << c.what;
    }
}

} // namespace

TEST(TileWeights, DefaultCascadeOnHandMadeBlocks)
{
    Tile t;
    t.lut[0][35] = 10; /* a low mean of 35 matches reference 10 */
    t.lut[1][250] = 20; /* a saturated over pixel that matches reference 20 */
    runCases(t, {
        /* middle blocks: the reference alone, the over frame fading in below 128 */
        {"mid grey", 128, 128, 0, 128, 128, 128, 256, 0, 0},
        {"mid 96 over half", 96, 96, 0, 96, 96, 96, 256, 0, 128},
        {"mid 50 over full", 50, 50, 0, 50, 50, 50, 256, 0, 256},
        {"tH-33 is a middle block", 207, 207, 0, 207, 207, 207, 256, 0, 0},
        {"mid, low disagrees", 128, 128, 0, 128, 200, 128, 256, M1, 0},
        {"mid, low disagrees but is dark", 128, 30, 0, 128, 200, 128, 256, 0, 0},
        {"mid, over disagrees", 128, 128, 0, 128, 128, 200, 256, 0, M2},
        {"mid, over disagrees and saturated", 128, 128, 0, 128, 128, 250, 256, 0, 1},
        /* bright blocks: the low frame along the ramp */
        {"tH-32 is a bright block", 208, 208, 0, 208, 208, 208, 256, 0, 0},
        {"bright ramp midpoint", 224, 224, 0, 224, 224, 224, 128, 128, 0},
        {"at tH the low frame alone", 245, 245, 0, 245, 245, 245, 0, 256, 0},
        {"bright, low disagrees", 245, 245, 0, 245, 100, 245, 256, M1, 0},
        {"bright, low disagrees with colour change", 245, 245, 30, 245, 100, 245, 256, M2, 0},
        {"bright, saturated reference keeps the low frame", 253, 253, 0, 253, 100, 253, 0, 256, 1},
        {"ramp, low disagrees", 224, 224, 0, 224, 100, 224, 128, M1, 0},
        {"bright, saturated over", 245, 245, 0, 245, 245, 251, 0, 256, 1},
        /* dark blocks: the over frame along the dark ramp */
        {"dark ramp midpoint", 32, 40, 0, 32, 32, 32, 128, 1, 128},
        {"below tD the over frame alone", 10, 10, 0, 10, 10, 10, 0, 1, 256},
        {"dark, low below reference", 10, 5, 0, 10, 10, 10, 0, 0, 256},
        {"dark, over disagrees", 10, 10, 0, 10, 10, 60, 256, 1, M2},
        {"dark ramp, over disagrees", 32, 40, 0, 32, 32, 80, 128, 1, M2},
        {"dark, low mismatched", 40, 35, 0, 40, 90, 40, 192, M1, 64},
        {"very dark middle block with saturated over", 20, 20, 0, 20, 20, 250, 0, 0, 256},
    });
}

TEST(TileWeights, SteepBrightRampStaysAWeight)
{
    /* Dark scenes: ramp from tH - 16 with slope 16, but the default member
     * ramps over tH - 32 .. tH: (tH - Yr) x 16 reaches 512 there. */
    Tile t;
    t.h->lHighRampLow = 224;
    t.h->wHighRampSlope = 16;
    runCases(t, {
        {"tH-32", 208, 208, 0, 208, 208, 208, 256, 0, 0},
        {"tH-20", 220, 220, 0, 220, 220, 220, 256, 0, 0},
        {"tH-8", 232, 232, 0, 232, 232, 232, 128, 128, 0},
    });
}

TEST(TileWeights, EmptyValidRegionGivesTheReference)
{
    for (int worker : {0, 1}) {
        Tile t(worker);
        int32_t *v = worker ? t.h->lValidRectT2 : t.h->lValidRectT1;
        v[1] = v[0]; /* right == left */
        for (auto &a : t.arr[0]) a = 250;
        ASSERT_EQ(t.run(true, 0, 0, 0, 0, worker), 0);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(t.triple(i), (std::vector<uint16_t>{256, 0, 0})) << worker;
    }
}

TEST(TileWeights, EdgeCopiesOnlyBeyondThreePixels)
{
    /* Column 0 and row 0 bright (low 256, over 0), the rest mid grey at 96
     * (low 0, over 128); uniform crops agree under any shift. */
    auto setUp = [](Tile &t) {
        for (int i = 0; i < 64; ++i) t.arr[0][i] = t.arr[1][i] = (i % 8 == 0 || i < 8) ? 245 : 96;
    };
    for (int shift : {3, -3, 4, -4}) {
        Tile t;
        setUp(t);
        ASSERT_EQ(t.run(true, shift, 0, 0, shift), 0);
        const bool copied = shift > 3 || shift < -3;
        /* low map, row 3: column 0 copies column 1 along x */
        EXPECT_EQ(t.wmap[1][24], copied ? 0 : 256) << shift;
        /* over map, column 3: row 0 copies row 1 along y */
        EXPECT_EQ(t.wmap[2][3], copied ? 128 : 0) << shift;
        /* the other axis of each map is left alone */
        EXPECT_EQ(t.wmap[1][3], 256) << shift;
        EXPECT_EQ(t.wmap[2][24], 0) << shift;
        EXPECT_EQ(t.wmap[0][24], 0) << shift;
    }
}

TEST(TileWeights, DispatchByFrameCountAndVariant)
{
    /* A block just below tHL (middle for the windowed members), a dark block
     * whose over frame disagrees, and a bright block on the ramp. */
    auto setUp = [](Tile &t) {
        const int16_t yr[3] = {200, 10, 224};
        for (int i = 0; i < 3; ++i) {
            t.arr[0][i] = t.arr[1][i] = yr[i];
            t.paint(0, i, 0, (uint8_t)yr[i]);
            t.paint(1, i, 0, (uint8_t)yr[i]);
            t.paint(2, i, 0, (uint8_t)yr[i]);
        }
        t.paint(2, 1, 0, 60);
    };
    {
        Tile t;
        setUp(t);
        t.h->lImgNum = 2;
        ASSERT_EQ(t.run(false), 0);
        EXPECT_EQ(t.triple(0), (std::vector<uint16_t>{256, 0, 0x5555})); /* over map untouched */
        EXPECT_EQ(t.triple(2), (std::vector<uint16_t>{128, 128, 0x5555}));
    }
    {
        Tile t;
        setUp(t);
        ASSERT_EQ(t.run(true, 0, 0, 0, 0, 0, 1), 0);
        EXPECT_EQ(t.triple(0), (std::vector<uint16_t>{256, 0, 0}));
        EXPECT_EQ(t.triple(1), (std::vector<uint16_t>{256, 0, M3}));
        EXPECT_EQ(t.triple(2), (std::vector<uint16_t>{128, 128, 0}));
    }
    {
        Tile t;
        setUp(t);
        t.h->lDslr2Variant = 1;
        ASSERT_EQ(t.run(), 0);
        EXPECT_EQ(t.triple(1), (std::vector<uint16_t>{256, 0, M1}));
        EXPECT_EQ(t.triple(2), (std::vector<uint16_t>{128, 128, 0}));
    }
}

TEST(TileWeights, WindowedMemberOverBrightPatch)
{
    /* The over frame is bright where it should be dim: above tHL its mean
     * lifts F off, so a dark block takes the over frame's ramp weight. */
    Tile t;
    runCases(t,
             {
                 {"dim over agrees", 160, 160, 0, 160, 160, 160, 256, 0, 0},
                 {"dim over, small gap", 160, 160, 0, 160, 160, 172, 256, 0, M1},
                 {"dim over, large gap", 160, 160, 0, 160, 160, 190, 256, 0, M2},
                 {"over above tHL", 160, 160, 0, 160, 160, 220, 256, 0, 0},
                 {"dark, bright over", 10, 10, 0, 10, 10, 220, 0, 0, 256},
                 {"dark, dim over agrees", 10, 10, 0, 10, 10, 12, 0, 0, 256},
             },
             1);
}

TEST(TileWeights, BranchFirstMember)
{
    Tile t;
    runCases(t,
             {
                 {"ramp", 224, 224, 0, 224, 224, 224, 128, 128, 0},
                 {"bright, low disagrees", 245, 245, 0, 245, 100, 245, 0, M2, 0},
                 {"bright, low disagrees with colour change", 245, 245, 30, 245, 100, 245, 256, M1, 0},
                 {"bright, saturated over", 245, 245, 0, 245, 245, 251, 0, 256, 1},
                 {"nearer the dark ramp", 100, 100, 0, 100, 100, 100, 256, 0, 0},
                 {"nearer the dark ramp, over disagrees", 100, 100, 0, 100, 100, 200, 256, 0, M2},
                 {"nearer the bright ramp, low disagrees", 180, 150, 0, 180, 200, 180, 256, M1, 0},
                 {"nearer the bright ramp, brighter low", 180, 190, 0, 180, 180, 180, 256, 1, 0},
                 {"dark", 10, 10, 0, 10, 10, 10, 0, 1, 256},
                 {"dark, over disagrees", 10, 10, 0, 10, 10, 60, 256, 1, M2},
                 {"dark ramp", 32, 40, 0, 32, 32, 32, 128, 1, 128},
             },
             0, true);
}

TEST(TileWeights, MissingBuffersAreRefused)
{
    Tile t;
    t.h->ppDiffBlockT1[2] = nullptr;
    EXPECT_EQ(t.run(), 2);
    Tile u;
    u.h->ppTileBufT1[3] = nullptr;
    EXPECT_EQ(u.run(), 2);
    Tile v;
    EXPECT_EQ(QEV_CalDifference(v.h.get(), 8, 8, nullptr, v.crop(1), v.crop(2), 0, 0, 0, kB, kB, kPitch, 0, 0, 0,
                                0, 0, 0),
              2);
    EXPECT_EQ(v.wmap[0][0], 0x5555);
}

TEST(TileComparisons, LowClipsAndCountsLargeDifferences)
{
    /* One 8-pixel row block: 4 samples per row, rows 0 and 2 (r = 2). */
    std::vector<uint8_t> ref(16 * 8, 100), low(16 * 8, 100);
    uint8_t id[256];
    for (int i = 0; i < 256; ++i) id[i] = (uint8_t)i;
    low[0] = 200;  /* |d| = 100: clipped to 64, counted large */
    low[2] = 130;  /* 30 */
    ref[16 * 2 + 4] = 255; /* a saturated reference sample, d = -155 */
    uint32_t N, S, B, Sat, u;
    QEV_CalDifference_low(ref.data(), 0, 16, 2, 0, 0, 8, low.data(), id, 0, 0, 0, 0, &N, &S, &B, &u, &u, &Sat);
    EXPECT_EQ(N, 8u);
    EXPECT_EQ(S, 64u + 30u + 64u);
    EXPECT_EQ(B, 2u);
    EXPECT_EQ(Sat, 1u);
    QEV_CalDifference_low(ref.data(), 0, 16, -1, 0, 0, 8, low.data(), id, 0, 0, 0, 0, &N, &S, &B, &u, &u, nullptr);
    EXPECT_EQ(N + S + B, 0u);

    /* The gather form drops a row's remainder past a group of four. */
    QEV_CalDifference_lowfastcv(ref.data(), 0, 16, 2, 0, 0, 8, low.data(), id, 0, 0, 0, 0, &N, &S, &B);
    EXPECT_EQ(N, 8u);
    EXPECT_EQ(S, 64u + 30u + 64u);
    QEV_CalDifference_lowfastcv(ref.data(), 0, 16, 2, 0, 0, 10, low.data(), id, 0, 0, 0, 0, &N, &S, &B);
    EXPECT_EQ(N, 8u); /* 5 samples a row, 4 kept */
}

TEST(TileComparisons, OverWindowKeepsColumnsInsideTheCrop)
{
    /* 16 x 4 crops; over frame shifted by dx: columns outside 0..15 are skipped. */
    std::vector<uint8_t> ref(16 * 4, 50), over(16 * 4, 60);
    uint8_t id[256];
    for (int i = 0; i < 256; ++i) id[i] = (uint8_t)i;
    over[0] = 250;
    struct Case {
        int col, blockW, dx;
        uint32_t n;
    } cases[] = {
        {0, 16, 0, 8},  /* k = 0..14 */
        {0, 16, 5, 5},  /* xs = -5: k = 6..14 */
        {0, 16, -4, 6}, /* xs = 4: k <= 10 */
        {3, 1, 0, 1},   /* one pixel wide: one column */
        {7, 2, 0, 1},   /* two pixels wide: one column */
        {0, 16, 20, 0}, /* nothing inside */
    };
    for (const Case &c : cases) {
        uint32_t N, S, Sat, B, sum;
        QEV_CalDifference_over_Old(ref.data(), 16, 16, 2, c.col, 0, c.blockW, over.data(), id, c.dx, 0, &N, &S,
                                   &Sat, &B);
        EXPECT_EQ(N, 2 * c.n) << c.col << " " << c.blockW << " " << c.dx;
        QEV_CalDifference_over(ref.data(), 16, 16, 2, c.col, 0, c.blockW, over.data(), id, c.dx, 0, &N, &S, &sum);
        EXPECT_EQ(N, 2 * c.n);
    }
    uint32_t N, S, Sat, B;
    QEV_CalDifference_over_Old(ref.data(), 16, 16, 2, 0, 0, 16, over.data(), id, 0, 0, &N, &S, &Sat, &B);
    EXPECT_EQ(S, 15u * 10 + 200u); /* unclipped */
    EXPECT_EQ(B, 1u);
    EXPECT_EQ(Sat, 1u);
}
