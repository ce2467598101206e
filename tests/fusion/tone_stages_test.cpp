// Four-band tone fusion on a handle prepared up to the bands: which rows
// each band writes, bands on threads or in any order against one after
// another, the deferred bands of mode 3, cancel, missing buffers, and the
// strengths of the tone pre-stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fusion/tone_stage_fixture.h"

namespace {

using tonetest::ToneRun;

const uint32_t kFormats[] = {QEV_FMT_NV12, QEV_FMT_LPI422H};

/* Rows of the luma plane that differ between two copies of a frame. */
std::vector<bool> changedRows(const tvtest::Frame &f, const std::vector<uint8_t> &before)
{
    std::vector<bool> rows(f.height, false);
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++)
            if (f.data[(size_t)y * f.pitch + x] != before[(size_t)y * f.pitch + x]) rows[y] = true;
    return rows;
}

TEST(ToneStages, EachBandWritesItsOwnRowsOnly)
{
    /* h = 480: t1 = 120, t2 = 240, t3 = 360 */
    const int bands[5] = {0, 120, 240, 360, 480};
    for (uint32_t fmt : kFormats)
        for (int n = 1; n <= 4; n++) {
            SCOPED_TRACE(testing::Message() << "format " << fmt << " band " << n);
            ToneRun t(fmt, 256, 480);
            ASSERT_EQ(t.status, 0);
            const std::vector<uint8_t> before = t.refFrame().data;
            ASSERT_EQ(t.band(n), 0);
            const std::vector<bool> rows = changedRows(t.refFrame(), before);
            int inside = 0;
            for (int y = 0; y < 480; y++) {
                const bool in = y >= bands[n - 1] && y < bands[n];
                if (!in) {
                    ASSERT_FALSE(rows[y]) << "row " << y;
                }
                inside += in && rows[y];
            }
            EXPECT_GT(inside, 100);
        }
}

TEST(ToneStages, SmallHeightsLeaveTheFirstAndThirdBandsEmpty)
{
    /* h = 24: t1 = 0, t2 = t3 = 8; band 2 takes [0, 8), band 4 the rest */
    ToneRun t(QEV_FMT_NV12, 128, 64);
    ASSERT_EQ(t.status, 0);
    t.h->lProcRect[3] = 24;
    const std::vector<uint8_t> before = t.refFrame().data;
    EXPECT_EQ(t.band(1), 0);
    EXPECT_EQ(t.band(3), 0);
    EXPECT_EQ(t.refFrame().data, before);
    EXPECT_EQ(t.band(2), 0);
    const std::vector<bool> rows = changedRows(t.refFrame(), before);
    for (int y = 8; y < 64; y++) EXPECT_FALSE(rows[y]) << y;
    EXPECT_EQ(t.band(4), 0);
    const std::vector<bool> after = changedRows(t.refFrame(), before);
    for (int y = 24; y < 64; y++) EXPECT_FALSE(after[y]) << y;
    EXPECT_TRUE(after[8] && after[23]);
}

void *bandThread(void *p)
{
    auto *a = (std::pair<ToneRun *, int> *)p;
    a->first->band(a->second);
    return nullptr;
}

TEST(ToneStagesThreads, FourBandsAtOnceOrInAnyOrderEqualOneAfterAnother)
{
    for (uint32_t fmt : kFormats) {
        SCOPED_TRACE(fmt);
        ToneRun seq(fmt, 320, 240), par(fmt, 320, 240), mixed(fmt, 320, 240);
        ASSERT_EQ(seq.status, 0);
        for (int n = 1; n <= 4; n++) ASSERT_EQ(seq.band(n), 0);

        std::pair<ToneRun *, int> args[3] = {{&par, 1}, {&par, 2}, {&par, 3}};
        DRAVOL_MTHREAD th[3];
        for (int i = 0; i < 3; i++) th[i] = DRAVOL_MThreadCreate(bandThread, &args[i]);
        EXPECT_EQ(par.band(4), 0);
        for (int i = 0; i < 3; i++) {
            ASSERT_NE(th[i], 0u);
            DRAVOL_MWaitForSingleThread(th[i], -1);
            DRAVOL_MThreadDestory(th[i]);
        }
        EXPECT_EQ(par.refFrame().data, seq.refFrame().data);

        for (int n : {4, 2, 1, 3}) ASSERT_EQ(mixed.band(n), 0);
        EXPECT_EQ(mixed.refFrame().data, seq.refFrame().data);
    }
}

/* A handle left by a mode-3 run: the bands are pending. */
void defer(ToneRun &t)
{
    t.h->lDeferredResult = 1;
    t.h->lRunPath = 0;
    t.h->lDeferredBands = 0x10;
}

int32_t getResult(ToneRun &t, int band)
{
    return QEV_Processing_GetResult(nullptr, t.h, t.b.in, 3, t.out, 2, 0, band);
}

TEST(ToneStages, DeferredBandsFuseOnceEachInAnyOrderAndFinishTheRun)
{
    for (uint32_t fmt : kFormats) {
        SCOPED_TRACE(fmt);
        ToneRun inOrder(fmt, 256, 160), shuffled(fmt, 256, 160);
        ASSERT_EQ(inOrder.status, 0);
        defer(inOrder);
        defer(shuffled);
        for (int n = 0; n < 4; n++) ASSERT_EQ(getResult(inOrder, n), 0);
        for (int n : {2, 0, 0, 4, -1, 3, 2}) ASSERT_EQ(getResult(shuffled, n), 0);
        EXPECT_NE(shuffled.h->pCombineLUT, nullptr); /* band 1 still pending */
        ASSERT_EQ(getResult(shuffled, 1), 0);
        EXPECT_EQ(shuffled.refFrame().data, inOrder.refFrame().data);
        /* the fourth band finished the run: buffers released, later calls do nothing */
        EXPECT_EQ(shuffled.h->pCombineLUT, nullptr);
        EXPECT_EQ(shuffled.h->ppGainRows[0], nullptr);
        EXPECT_EQ(shuffled.h->pRefSnapshot, nullptr);
        EXPECT_EQ(getResult(shuffled, 0), 0);
    }
}

TEST(ToneStages, GetResultDoesNothingWithoutAPendingToneRun)
{
    ToneRun t(QEV_FMT_NV12, 128, 64);
    ASSERT_EQ(t.status, 0);
    const std::vector<uint8_t> before = t.refFrame().data;
    t.h->lDeferredResult = 0;
    EXPECT_EQ(getResult(t, 0), 0);
    defer(t);
    t.h->lRunPath = 10;
    EXPECT_EQ(getResult(t, 0), 0);
    EXPECT_EQ(t.refFrame().data, before);
    EXPECT_EQ(QEV_Processing_GetResult(nullptr, nullptr, t.b.in, 3, t.out, 2, 0, 0), 0);
}

struct Cancel {
    int calls = 0;
    std::vector<int32_t> seen;
};

int32_t cancelSecond(int32_t percent, int32_t, void *user)
{
    Cancel *c = (Cancel *)user;
    c->seen.push_back(percent);
    return ++c->calls == 2 ? 6 : 0;
}

TEST(ToneStages, CancelEndsTheBandWithTheRowsBeforeItFused)
{
    ToneRun t(QEV_FMT_NV12, 256, 480);
    ASSERT_EQ(t.status, 0);
    const int32_t p0 = t.h->lProgress;
    const std::vector<uint8_t> before = t.refFrame().data;
    Cancel c;
    EXPECT_EQ(t.band(1, cancelSecond, &c), 6);
    EXPECT_EQ(c.seen, (std::vector<int32_t>{p0, p0 + 25 * 32 / 480}));
    const std::vector<bool> rows = changedRows(t.refFrame(), before);
    for (int y = 32; y < 480; y++) ASSERT_FALSE(rows[y]) << y;
    int fused = 0;
    for (int y = 0; y < 32; y++) fused += rows[y];
    EXPECT_GT(fused, 24);
    EXPECT_EQ(t.h->lProgress, p0);
}

TEST(ToneStages, MissingBuffersReturn4AndWriteNothing)
{
    ToneRun t(QEV_FMT_NV12, 128, 64);
    ASSERT_EQ(t.status, 0);
    const std::vector<uint8_t> before = t.refFrame().data;
    QEV_EXP_HANDLE *h = t.h;
    struct {
        const char *what;
        void **field;
    } cases[] = {
        {"gain-line buffer", (void **)&h->ppGainRows[3]},
        {"gain grid", (void **)&h->pToneGainGrid},
        {"combine LUT", (void **)&h->pCombineLUT},
        {"warped row", (void **)&h->ppWarpRows[3]},
        {"weight row", (void **)&h->ppWeightRowsT4[2]},
        {"luma tone table", (void **)&h->pLumaToneLUT},
    };
    for (auto &c : cases) {
        void *keep = *c.field;
        *c.field = nullptr;
        EXPECT_EQ(t.band(4), 4) << c.what;
        *c.field = keep;
    }
    /* the fused small image is valid, but the front end's buffers are not there */
    h->GhostSmall = 1;
    EXPECT_EQ(t.band(4), 4);
    h->GhostSmall = 0;
    EXPECT_EQ(t.refFrame().data, before);

    /* formats without a tone fusion pass at once */
    t.b.in[0].u32PixelArrayFormat = QEV_FMT_I420;
    EXPECT_EQ(t.band(4), 0);
    EXPECT_EQ(t.refFrame().data, before);
}

TEST(ToneStages, FusedBandsRecoverTheClippedWindow)
{
    /* without the deghosting front end the frames keep the reference's
     * exposure; the low frame brings back the texture the reference clipped */
    ToneRun t(QEV_FMT_NV12, 320, 240);
    ASSERT_EQ(t.status, 0);
    const tvtest::Frame &ref = t.refFrame();
    const std::vector<uint8_t> before = ref.data;
    for (int n = 1; n <= 4; n++) ASSERT_EQ(t.band(n), 0);
    auto detail = [&](const std::vector<uint8_t> &d) {
        double s = 0;
        long k = 0;
        for (int y = (int)(0.14 * ref.height); y < (int)(0.4 * ref.height); y++)
            for (int x = (int)(0.64 * ref.width) + 1; x < (int)(0.84 * ref.width); x++, k++)
                s += std::abs(d[(size_t)y * ref.pitch + x] - d[(size_t)y * ref.pitch + x - 1]);
        return s / k;
    };
    EXPECT_GT(detail(ref.data), detail(before) * 1.5);
}

TEST(TonePreStage, StrengthsFollowTheToneLengthAndTheScene)
{
    struct Case {
        int T, B, ghost, dark, s3, s4, uv1, uv4;
        int contrast, saturation;
    } cases[] = {
        {25, 10, 0, 20, 0, 0, 0, 0, 5, 0},
        {40, 0, 1, 4, 0, 0, 0, 0, 89, 35},
        {26, 0, 0, 20, 0, 0, 0, 0, 7, 2},
        {26, 0, 0, 20, 11, 3, 0, 0, 7 + 10 + 3, 13},
        {40, 0, 0, 20, 0, 0, 10, -6, 35, 0},  /* colour cast: no saturation */
        {40, 0, 0, 20, 0, 0, 10, -5, 35, 30}, /* a sum of 15 keeps it */
    };
    ToneRun t(QEV_FMT_NV12, 128, 64);
    ASSERT_EQ(t.status, 0);
    QEV_EXP_HANDLE *h = t.h;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "T " << c.T << " ghost " << c.ghost << " s3 " << c.s3);
        h->lToneLength = c.T, h->lBrightness = c.B;
        h->GhostSmall = c.ghost, h->lDarkFraction = c.dark;
        h->lShadowStats[3] = c.s3, h->lShadowStats[4] = c.s4;
        h->lUVTable[1] = c.uv1, h->lUVTable[4] = c.uv4;
        h->lContrastLevel = h->lSaturationLevel = -12345;
        /* the grid of the fused small image is not there: stop at the grid */
        EXPECT_NE(QEV_TonePreStage(nullptr, h, t.b.in, 3, t.out), -1);
        EXPECT_EQ(h->lContrastLevel, c.contrast);
        EXPECT_EQ(h->lSaturationLevel, c.saturation);
    }
    h->GhostSmall = 0;
}

} // namespace

namespace {

/* The NV highlight check scales the chroma delta rows in place on every row:
 * the rows it starts from are interpolated afresh on every row, not carried
 * over (and scaled again) from the refresh row. */
TEST(ToneStages, NvChromaDeltasAreCheckedOncePerRow)
{
    ToneRun t(QEV_FMT_NV12, 320, 240);
    ASSERT_EQ(t.status, 0);
    QEV_EXP_HANDLE *h = t.h;
    ASSERT_EQ(t.band(1), 0); /* rows [0, 56): the last, 55, is no refresh row */
    const int32_t y = 55, L = h->lProcRect[0], R = L + h->lProcRect[2], n = h->lLineLen;
    const int32_t br = (y + 16) >> 5, bf = (y + 16) & 31, bw = h->lStatMapW + 2;
    std::vector<int16_t> d(4 * (size_t)n, 0);
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(&d[n], L, R, br, h->pMapRefHighlightY, bw, bf);
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(&d[2 * n], L, R, br, h->pMapDeltaU, bw, bf);
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(&d[3 * n], L, R, br, h->pMapDeltaV, bw, bf);
    const std::vector<int16_t> plain = d;
    const int low = h->lImgIndexLow, ref = h->lImgIndex3, p = t.b.in[0].pitch[0];
    const int dx = h->lGlobalOffset[0].dx, dy = h->lGlobalOffset[0].dy;
    const uint8_t *lowY = t.b.in[low].ppu8Plane[0] + (ptrdiff_t)(y - dy) * p - dx;
    const uint8_t *lowC = t.b.in[low].ppu8Plane[1] + (ptrdiff_t)((y >> 1) - (dy >> 1)) * p - dx;
    const uint8_t *refY = t.b.in[ref].ppu8Plane[0] + (ptrdiff_t)y * p;
    const uint8_t *refC = t.b.in[ref].ppu8Plane[1] + (ptrdiff_t)(y >> 1) * p;
    QEV_CheckYUVTransNV21(h, h->ppWeightRowsT1[3], y, lowY, refY, lowC, refC, bw, h->lStatMapH + 2, &d[n], &d[2 * n],
                          &d[3 * n]);
    const int16_t *got = h->ppDeltaRows[0];
    int checked = 0;
    for (int32_t x = L; x < R; x += 2) {
        ASSERT_EQ(got[2 * n + x], d[2 * n + x]) << x;
        ASSERT_EQ(got[3 * n + x], d[3 * n + x]) << x;
        checked += d[2 * n + x] != plain[2 * n + x] || d[3 * n + x] != plain[3 * n + x];
    }
    EXPECT_GT(checked, 0); /* the row is one the check changes */
}

} // namespace

namespace {

int32_t lpiStage(ToneRun &t, bool top)
{
    uint8_t *p0[3], *p1[3];
    for (int i = 0; i < 3; i++) p0[i] = t.b.in[i].ppu8Plane[0], p1[i] = t.b.in[i].ppu8Plane[1];
    const int pt = t.b.in[0].pitch[0];
    auto f = top ? QEV_CombineLPI422HTone_stage2 : QEV_CombineLPI422HTone_stage1;
    return f(nullptr, t.h, p0, 3, t.W, t.H, pt, p1, pt, t.h->lProcRect, t.h->lExposureQ10, &t.h->lGlobalOffset[0].dx,
             nullptr, nullptr, t.h->lToneLength);
}

/* The exported members without a caller: the LPI422H two-thread stages
 * refresh on the rows the four bands do, so together they give the same
 * bytes; the single passes fuse every row with a gain line of their own. */
TEST(ToneStages, TwoThreadAndSinglePassMembers)
{
    ToneRun four(QEV_FMT_LPI422H, 256, 480), two(QEV_FMT_LPI422H, 256, 480);
    ASSERT_EQ(four.status, 0);
    for (int n = 1; n <= 4; n++) ASSERT_EQ(four.band(n), 0);
    ASSERT_EQ(lpiStage(two, false), 0); /* rows [128, 480) */
    ASSERT_EQ(lpiStage(two, true), 0);  /* rows [0, 128) */
    EXPECT_EQ(two.refFrame().data, four.refFrame().data);

    for (uint32_t fmt : kFormats) {
        ToneRun one(fmt, 256, 160);
        ASSERT_EQ(one.status, 0);
        const std::vector<uint8_t> before = one.refFrame().data;
        uint8_t *p0[3], *p1[3];
        for (int i = 0; i < 3; i++) p0[i] = one.b.in[i].ppu8Plane[0], p1[i] = one.b.in[i].ppu8Plane[1];
        const int pt = one.b.in[0].pitch[0];
        QEV_EXP_HANDLE *h = one.h;
        const int32_t st =
            fmt == QEV_FMT_LPI422H
                ? QEV_CombineLPI422HTone(nullptr, h, p0, 3, one.W, one.H, pt, p1, pt, h->lProcRect, h->lExposureQ10,
                                         &h->lGlobalOffset[0].dx, nullptr, nullptr, 25)
                : QEV_CombineNV21NV12Tone(nullptr, h, p0, 3, one.W, one.H, pt, p1, pt, h->lProcRect,
                                          h->lExposureQ10, &h->lGlobalOffset[0].dx, nullptr, nullptr, 21, 25);
        ASSERT_EQ(st, 0);
        const std::vector<bool> rows = changedRows(one.refFrame(), before);
        int changed = 0;
        for (bool r : rows) changed += r;
        EXPECT_GT(changed, 150);
    }
}

} // namespace
