/*
 * Checks the local analysis driver and the two tone-mapping stages of each output layout against a
 * synthetic fused frame whose samples follow from their position. The fixture holds the 16-bit
 * input planes, the engine handle and the 8-bit target record; helpers fill the input and pick the
 * entry point by format. The analysis has to run first, because it leaves in the handle the gain
 * grid that stage 1 applies above lSplitRow and stage 2 from there down. The tests then compare
 * target bytes, return codes and progress reports, some of them after editing the handle between
 * the calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tervane_hdr.h"
#include "tone_fixture.h"

using tonetest::Fused;

namespace {

// Samples are multiples of 4 up to 16380, so sample >> 2 is an exact table index from 0 to 4095:
// row 1, column 2 gives 4 * 27 = 108, index 27. A shift by one row or column changes the value.
uint16_t lumaAt(int y, int x) { return (uint16_t)(4 * ((y * 13 + x * 7) % 4096)); }
// Steps of 64 give table indexes 0 to 4080, 16 apart. Neighbouring samples are 3 steps apart
// (modulo 256), so the two chromas of a pair never hold the same input.
uint16_t chromaAt(int cy, int i) { return (uint16_t)(64 * ((cy * 5 + i * 3) % 256)); }

bool planarFmt(uint32_t f) { return f == QEV_FMT_I420 || f == QEV_FMT_I422H; }
bool halfHeightChroma(uint32_t f) { return f == QEV_FMT_NV12 || f == QEV_FMT_NV21 || f == QEV_FMT_I420; }

/* Writes every fused sample by the layout; chroma row cy of the format. */
void fillFused(Fused &fx)
{
    for (int y = 0; y < fx.H; ++y) {
        for (int x = 0; x < fx.W; ++x) fx.luma(y, x) = lumaAt(y, x);
        if (fx.fmt == QEV_FMT_YUYV) {
            uint16_t *r = fx.lumaRow(y);
            for (int k = 0; k < fx.W / 2; ++k) {
                r[4 * k + 1] = chromaAt(y, 2 * k);
                r[4 * k + 3] = chromaAt(y, 2 * k + 1);
            }
            // Luma sits at the even elements and chroma at the odd ones of the same row. The
            // format has no chroma planes, and chromaRow returns null for it, so the code below
            // must not run.
            continue;
        }
        // chromaRow takes the image row, not the chroma row. In a half-height format image rows 6
        // and 7 both reach chroma row 3 and write the same values there twice.
        int cy = halfHeightChroma(fx.fmt) ? y >> 1 : y;
        int n = planarFmt(fx.fmt) ? fx.W / 2 : fx.W;
        for (int p = 1; p <= (planarFmt(fx.fmt) ? 2 : 1); ++p) {
            uint16_t *c = fx.chromaRow(y, p);
            // The second plane takes the values of row cy + 1, so reading one plane in place of
            // the other gives different input.
            for (int i = 0; i < n; ++i) c[i] = chromaAt(cy + (p == 2 ? 1 : 0), i);
        }
    }
}

// Runs the analysis for the fixture's format and returns its status. On success the handle holds
// the gain grid and its size; the target's pixels are left to the stages.
int32_t local(Fused &fx, int strength)
{
    OSKV_OFFSCREEN &t = fx.target();
    int w = fx.W, h = fx.H;
    switch (fx.fmt) {
    case QEV_FMT_YUYV: return QEV_TonemapYUYV422_Local(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], strength, nullptr, nullptr);
    case QEV_FMT_NV12:
    case QEV_FMT_NV21: return QEV_TonemapNV21NV12_Local(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], strength, nullptr, nullptr);
    case QEV_FMT_LPI422H: return QEV_TonemapLPI422H_Local(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], strength, nullptr, nullptr);
    case QEV_FMT_I420: return QEV_TonemapI420_Local(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], t.pitch[2], t.ppu8Plane[2], strength, nullptr, nullptr);
    default: return QEV_TonemapI422H_Local(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], t.pitch[2], t.ppu8Plane[2], strength, nullptr, nullptr);
    }
}

// Any value of which other than 1 runs stage 2. The argument before the callback stays 0 even
// after an analysis at strength 80, as the gains come from the grid in the handle.
int32_t stage(Fused &fx, int which, QEV_PROCESSCB cb = nullptr, void *user = nullptr)
{
    OSKV_OFFSCREEN &t = fx.target();
    int w = fx.W, h = fx.H;
    bool s1 = which == 1;
    switch (fx.fmt) {
    case QEV_FMT_YUYV:
        return s1 ? QEV_TonemapYUYV422_stage1(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], 0, cb, user)
                  : QEV_TonemapYUYV422_stage2(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], 0, cb, user);
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        return s1 ? QEV_TonemapNV21NV12_stage1(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], 0, cb, user)
                  : QEV_TonemapNV21NV12_stage2(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], 0, cb, user);
    case QEV_FMT_LPI422H:
        return s1 ? QEV_TonemapLPI422H_stage1(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], 0, cb, user)
                  : QEV_TonemapLPI422H_stage2(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], 0, cb, user);
    case QEV_FMT_I420:
        return s1 ? QEV_TonemapI420_stage1(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], t.pitch[2], t.ppu8Plane[2], 0, cb, user)
                  : QEV_TonemapI420_stage2(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], t.pitch[2], t.ppu8Plane[2], 0, cb, user);
    default:
        return s1 ? QEV_TonemapI422H_stage1(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], t.pitch[2], t.ppu8Plane[2], 0, cb, user)
                  : QEV_TonemapI422H_stage2(nullptr, fx.h, fx.out, w, h, t.pitch[0], t.ppu8Plane[0], t.pitch[1], t.ppu8Plane[1], t.pitch[2], t.ppu8Plane[2], 0, cb, user);
    }
}

// Records the progress values in call order. With cancelAt at -1 no report matches, because the
// index of the newest one is at least 0, and each is answered with 0 to go on.
struct Reports {
    std::vector<int> seen;
    int cancelAt = -1; /* index of the report to answer with 6 */
    static int32_t cb(int32_t p, int32_t, void *u)
    {
        Reports *r = (Reports *)u;
        r->seen.push_back(p);
        return (int)r->seen.size() - 1 == r->cancelAt ? 6 : 0;
    }
};

} // namespace

// Whole-plane cases keep left at 0, since the fixture adds the left offset to half-plane rows
// only.
TEST(ToneDrivers, EveryLayoutMapsEachFusedSampleToItsOutputPosition)
{
    struct Case {
        uint32_t fmt;
        bool half;
        int left;
    } cases[] = {{QEV_FMT_NV12, true, 0},    {QEV_FMT_NV21, true, 8},   {QEV_FMT_NV12, false, 0},
                 {QEV_FMT_LPI422H, true, 8}, {QEV_FMT_LPI422H, false, 0}, {QEV_FMT_I420, true, 8},
                 {QEV_FMT_I420, false, 0},  {QEV_FMT_I422H, true, 8},  {QEV_FMT_I422H, false, 0},
                 {QEV_FMT_YUYV, true, 8},   {QEV_FMT_YUYV, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.fmt << " half " << c.half << " left " << c.left);
        Fused fx(c.fmt, 32, 264, c.half, c.left); /* split at 128 */
        fillFused(fx);
        ASSERT_EQ(local(fx, 0), 0); /* strength 0: unity gain everywhere */
        ASSERT_EQ(stage(fx, 1), 0);
        ASSERT_EQ(stage(fx, 2), 0);
        const uint8_t *lumaLut = fx.h->pLumaToneLUT, *cl = fx.h->pChromaToneLUT;
        const OSKV_OFFSCREEN &t = fx.target();
        for (int y = 0; y < fx.H; ++y) {
            // Output rows start at column 0 of the target even when the fused samples are read
            // from column 8 on.
            const uint8_t *o = t.ppu8Plane[0] + (size_t)y * t.pitch[0];
            for (int x = 0; x < fx.W; ++x) {
                uint8_t want = lumaLut[lumaAt(y, x) >> 2];
                ASSERT_EQ(c.fmt == QEV_FMT_YUYV ? o[2 * x] : o[x], want) << "luma " << y << "," << x;
            }
            if (c.fmt == QEV_FMT_YUYV) {
                for (int k = 0; k < fx.W / 2; ++k) {
                    ASSERT_EQ(o[4 * k + 1], cl[chromaAt(y, 2 * k) >> 2]);
                    ASSERT_EQ(o[4 * k + 3], cl[chromaAt(y, 2 * k + 1) >> 2]);
                }
                continue;
            }
            int cy = halfHeightChroma(c.fmt) ? y >> 1 : y;
            int n = planarFmt(c.fmt) ? fx.W / 2 : fx.W;
            for (int p = 1; p <= (planarFmt(c.fmt) ? 2 : 1); ++p) {
                // The interleaved formats expect sample i at byte i, so NV12 and NV21 both keep
                // the order of the fused pair.
                const uint8_t *oc = t.ppu8Plane[p] + (size_t)cy * t.pitch[p];
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(oc[i], cl[chromaAt(cy + (p == 2 ? 1 : 0), i) >> 2]) << "chroma " << y << "," << i;
            }
        }
    }
}

TEST(ToneDrivers, HeightsAndWidthsOffTheBlockGridStayInsideTheGainGrid)
{
    /* 1004 x 750: the gain grid is 125 x 93, the rows and columns past it
     * take its last row and column (exact-size grids under ASan); whole
     * planes, as the fusion leaves a 4:2:0 height of 4n + 2 */
    Fused fx(QEV_FMT_NV12, 1004, 750, false);
    // Luma depends on x alone and does not wrap (1003 * 4 = 4012), so two output rows can differ
    // only through their gain.
    for (int y = 0; y < fx.H; ++y)
        for (int x = 0; x < fx.W; ++x) fx.luma(y, x) = (uint16_t)(4 * ((x * 4) % 4096));
    ASSERT_EQ(local(fx, 80), 0);
    ASSERT_EQ(fx.h->lToneGridW, 125);
    ASSERT_EQ(fx.h->lToneGridH, 93);
    EXPECT_EQ(stage(fx, 1), 0);
    EXPECT_EQ(stage(fx, 2), 0);
    /* the rows below the last full block are flat at the last grid row */
    const OSKV_OFFSCREEN &t = fx.target();
    EXPECT_EQ(0, std::memcmp(t.ppu8Plane[0] + 745 * t.pitch[0], t.ppu8Plane[0] + 749 * t.pitch[0], 1004));
}

// A height of 32 puts lSplitRow at 0, so stage 2 owns the whole frame and a stray write by it
// would land in the marked plane.
TEST(ToneDrivers, MissingInputsReturn4BeforeWriting)
{
    Fused fx(QEV_FMT_NV12, 32, 32);
    fillFused(fx);
    std::memset(fx.target().ppu8Plane[0], 0x5A, 32 * 32);
    EXPECT_EQ(stage(fx, 2), 4); /* no gain grid yet */
    ASSERT_EQ(local(fx, 0), 0);
    // Slot 3 is the first chroma plane of output record 0.
    uint16_t *keep = fx.h->ppFused16[3];
    fx.h->ppFused16[3] = nullptr;
    EXPECT_EQ(stage(fx, 2), 4);
    EXPECT_EQ(local(fx, 0), 4);
    // With the plane back, the missing luma table is the one reason left for the 4 further down.
    fx.h->ppFused16[3] = keep;
    // This also covers the analysis that succeeded above: it must not touch the target luma
    // either.
    for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(fx.target().ppu8Plane[0][i], 0x5A);
    uint8_t *lut = fx.h->pLumaToneLUT;
    fx.h->pLumaToneLUT = nullptr;
    EXPECT_EQ(local(fx, 0), 4);
    fx.h->pLumaToneLUT = lut;
}

TEST(ToneDrivers, ProgressAndCancel)
{
    /* NV12 stage 2: lProgress + 1, then 51 + k 49 / rows every 128 rows */
    {
        // Height 520 puts the split at 256 and leaves 264 rows. At k = 128 the report is 51 + 6272
        // / 264 = 51 + 23 = 74, at k = 256 it is 51 + 47 = 98.
        Fused fx(QEV_FMT_NV12, 16, 520);
        fillFused(fx);
        ASSERT_EQ(local(fx, 0), 0);
        // Set after the analysis, so the stage starts from this value whatever the analysis left
        // there.
        fx.h->lProgress = 49;
        Reports r;
        EXPECT_EQ(stage(fx, 2, Reports::cb, &r), 0);
        EXPECT_EQ(r.seen, (std::vector<int>{51, 74, 98}));
    }
    /* the other report rules, every 32 (128) image rows: LPI422H stage 1
     * p0 + y 50 / H; I420 stage 2 lProgress + 1, then + k 50 / rows;
     * YUYV stage 2 p0 + k 2 (99 - p0) / H, held at 99 where its 172 rows
     * would pass 100, then 100 */
    {
        // Divisions truncate. LPI422H at y = 32 gives 10 + 1600 / 300 = 15. I420 has 264 rows and
        // at k = 128 gives 50 + 6400 / 264 = 74. YUYV at k = 160 gives 50 + 160 * 98 / 300 = 102,
        // which is held at 99.
        struct Case {
            uint32_t fmt;
            int H, which, p0;
            std::vector<int> want;
        } cases[] = {{QEV_FMT_LPI422H, 300, 1, 10, {10, 15, 20, 26}},
                     {QEV_FMT_I420, 520, 2, 49, {50, 74, 98}},
                     {QEV_FMT_YUYV, 300, 2, 50, {50, 60, 70, 81, 91, 99, 100}}};
        for (const Case &c : cases) {
            Fused fx(c.fmt, 16, c.H);
            fillFused(fx);
            ASSERT_EQ(local(fx, 0), 0);
            fx.h->lProgress = c.p0;
            Reports r;
            EXPECT_EQ(stage(fx, c.which, Reports::cb, &r), 0);
            EXPECT_EQ(r.seen, c.want) << std::hex << c.fmt;
        }
    }
    /* YUYV stage 2 ends with 100, also without rows */
    {
        Fused fx(QEV_FMT_YUYV, 16, 256);
        fillFused(fx);
        ASSERT_EQ(local(fx, 0), 0);
        // Moving the split to the frame height leaves stage 2 nothing to do, so only the closing
        // report remains.
        fx.h->lSplitRow = 256;
        Reports r;
        EXPECT_EQ(stage(fx, 2, Reports::cb, &r), 0);
        EXPECT_EQ(r.seen, (std::vector<int>{100}));
    }
    /* a cancel on the first report of stage 2 leaves its rows untouched */
    {
        Fused fx(QEV_FMT_LPI422H, 16, 300);
        fillFused(fx);
        ASSERT_EQ(local(fx, 0), 0);
        OSKV_OFFSCREEN &t = fx.target();
        std::memset(t.ppu8Plane[0], 0x5A, (size_t)t.pitch[0] * 300);
        Reports r;
        r.cancelAt = 0;
        EXPECT_EQ(stage(fx, 2, Reports::cb, &r), 6);
        // Stage 2 owns rows 128 to 299 here. The callback's 6 comes back as the stage's own
        // status.
        for (int i = 128 * t.pitch[0]; i < 300 * t.pitch[0]; ++i) ASSERT_EQ(t.ppu8Plane[0][i], 0x5A);
        // The cancel does not spoil the handle: stage 1 still runs on it and writes the top rows.
        EXPECT_EQ(stage(fx, 1), 0);
        EXPECT_NE(t.ppu8Plane[0][0], 0x5A);
    }
}

TEST(ToneDrivers, LookAheadCutOfEachFormat)
{
    /* Luma the same everywhere and a gain grid that rises row by row: an
     * output row shows which grid rows its gain came from. Split at 128,
     * H = 272 (34 grid rows). YUYV and LPI422H stop looking ahead 8 rows
     * before the split, so rows 120..127 keep grid row 15; the others blend
     * on towards row 16. At the bottom the cut is H - 8 (the last block is
     * flat), for I420 H - 16 (rows 256..263 flat, and the last block starts
     * from that same grid row and blends towards the last). */
    for (uint32_t fmt : {QEV_FMT_YUYV, QEV_FMT_LPI422H, QEV_FMT_NV12, QEV_FMT_I420, QEV_FMT_I422H}) {
        SCOPED_TRACE(::testing::Message() << std::hex << fmt);
        Fused fx(fmt, 32, 272);
        fillFused(fx);
        for (int y = 0; y < fx.H; ++y)
            for (int x = 0; x < fx.W; ++x) fx.luma(y, x) = 4 * 600;
        ASSERT_EQ(local(fx, 80), 0);
        ASSERT_EQ(fx.h->lToneGridH, 34);
        // Overwrites the analysed gains with 0, 40, 80 and so on up to 1320 in row 33. They are
        // equal across a row, so column blending has no effect. This must come after the analysis
        // and before the stages.
        for (int r = 0; r < fx.h->lToneGridH; ++r)
            for (int c = 0; c < fx.h->lToneGridW; ++c) fx.h->pToneGainGrid[r * fx.h->lToneGridW + c] = (int16_t)(40 * r);
        ASSERT_EQ(stage(fx, 1), 0);
        ASSERT_EQ(stage(fx, 2), 0);
        const OSKV_OFFSCREEN &t = fx.target();
        auto row = [&](int y) {
            std::vector<uint8_t> v;
            for (int x = 0; x < fx.W; ++x) v.push_back(t.ppu8Plane[0][(size_t)y * t.pitch[0] + (fmt == QEV_FMT_YUYV ? 2 * x : x)]);
            return v;
        };
        const bool stepsAtSplit = fmt == QEV_FMT_YUYV || fmt == QEV_FMT_LPI422H;
        // Rows 120 to 127 are the block of grid row 15, gain 600; blending on would move them
        // towards 640.
        for (int y = 121; y < 128; ++y) {
            if (stepsAtSplit) {
                EXPECT_EQ(row(y), row(120)) << y;
            }
        }
        if (!stepsAtSplit) {
            EXPECT_NE(row(127), row(120));
        }
        EXPECT_NE(row(128), row(127));
        if (fmt == QEV_FMT_I420) {
            // Row 264 is included on purpose: it opens the last block but still has the gain of
            // grid row 32, and only the rows after it move towards row 33.
            for (int y = 257; y < 265; ++y) EXPECT_EQ(row(y), row(256)) << y;
            EXPECT_NE(row(271), row(264));
        } else {
            for (int y = 265; y < 272; ++y) EXPECT_EQ(row(y), row(264)) << y;
            // The block before the last, rows 256 to 263, must still blend from grid row 32
            // towards 33.
            EXPECT_NE(row(263), row(257));
        }
    }
}
