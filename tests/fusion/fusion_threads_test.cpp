/* The plain road's fusion stages on handles prepared by its own stages 1-3:
 * the two-thread fusion through the delay rings and the post step gives the
 * result of the direct fusion for every height, the single pass brings its
 * own ring, stage 4 and 5 dispatch and report, and a cancelled run has
 * joined its fusion worker. */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fusion/fusion_run_fixture.h"
#include "platform/platform.h"

extern "C" int32_t QEV_AlignHighDynamicRangeImage(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, void *, int32_t,
                                                  OSKV_OFFSCREEN *, int32_t, void *, int32_t, QEV_PROCESSCB, void *);

namespace {

using fusetest::PreparedRun;

/* Stage 4 as the plain road runs it (worker thread and calling thread at
 * once), then stage 5. */
int32_t stages45(PreparedRun &run)
{
    QEV_STAGE_ARGS blk = run.args();
    void *workerStatus = nullptr;
    std::thread worker([&] { workerStatus = QEV_ThreadProcessing(&blk); });
    int32_t st = QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, run.h, run.b.in, nullptr, 3, run.out,
                                                         (int32_t)blk.lResultIdx, 0, nullptr, nullptr);
    worker.join();
    EXPECT_EQ((intptr_t)workerStatus, QEV_OK);
    if (st != QEV_OK) return st;
    return QEV_AlignHighDynamicRangeImage_Stage5(nullptr, run.h, run.b.in, nullptr, 3, run.out,
                                                 (int32_t)blk.lResultIdx, 0, nullptr, nullptr);
}

/* The direct-mode reference: NV frames by the single pass, LPI422H frames by
 * the two halves one after the other (their two-thread refresh schedule is
 * not the single pass's). */
std::vector<uint16_t> directReference(uint32_t fmt, int W, int H)
{
    PreparedRun d(fmt, W, H, 0);
    EXPECT_EQ(d.status, QEV_OK);
    EXPECT_FALSE(d.ring());
    if (d.nv()) {
        EXPECT_EQ(d.singlePass(), QEV_OK);
    } else {
        EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_1(nullptr, d.h, d.b.in, nullptr, 3, d.out, 0, 0, nullptr,
                                                          nullptr),
                  QEV_OK);
        EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, d.h, d.b.in, nullptr, 3, d.out, 0, 0, nullptr,
                                                          nullptr),
                  QEV_OK);
    }
    return d.fused();
}

struct HeightCase {
    uint32_t fmt;
    int H;
};

class FusionThreadsRingTest : public ::testing::TestWithParam<HeightCase> {};

/* 1024 rows: both workers flush during their runs and hold rows; 384: worker
 * 2 holds all its rows; 300 and 200: fewer rows than the delays need, where
 * the flush and hold ranges are clamped. */
TEST_P(FusionThreadsRingTest, TwoThreadRingEqualsDirectFusion)
{
    const HeightCase c = GetParam();
    const int W = 400;
    const std::vector<uint16_t> want = directReference(c.fmt, W, c.H);

    PreparedRun run(c.fmt, W, c.H, 2);
    ASSERT_EQ(run.status, QEV_OK);
    ASSERT_TRUE(run.ring());
    ASSERT_EQ(run.h->lSplitRow, 128 * ((c.H & ~1) >> 8));
    ASSERT_EQ(stages45(run), QEV_OK);
    const std::vector<uint16_t> got = run.fused();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);

    /* not a vacuous match: fused luma above the reference-only scale exists */
    size_t nonZero = 0;
    for (size_t i = 0; i < (size_t)W * c.H; ++i) nonZero += got[i] != 0;
    EXPECT_GT(nonZero, (size_t)W * c.H / 2);
}

INSTANTIATE_TEST_SUITE_P(Heights, FusionThreadsRingTest,
                         ::testing::Values(HeightCase{QEV_FMT_NV12, 1024}, HeightCase{QEV_FMT_NV12, 384},
                                           HeightCase{QEV_FMT_NV12, 300}, HeightCase{QEV_FMT_NV12, 200},
                                           HeightCase{QEV_FMT_NV21, 300}, HeightCase{QEV_FMT_LPI422H, 1024},
                                           HeightCase{QEV_FMT_LPI422H, 384}, HeightCase{QEV_FMT_LPI422H, 300},
                                           HeightCase{QEV_FMT_LPI422H, 200}));

/* After the one-thread pre-stage there are no rings: the single pass in ring
 * mode allocates its own and still equals the direct fusion; the caller half
 * of stage 4 finds worker 2's buffers missing and ends with 4. */
TEST(FusionThreadsSingle, SinglePassBringsItsRing)
{
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_LPI422H}) {
        for (int H : {384, 200}) {
            SCOPED_TRACE(testing::Message() << std::hex << fmt << std::dec << " H=" << H);
            PreparedRun ref(fmt, 400, H, 0);
            ASSERT_EQ(ref.status, QEV_OK);
            ASSERT_EQ(ref.singlePass(), QEV_OK);

            PreparedRun run(fmt, 400, H, 2, false);
            ASSERT_EQ(run.status, QEV_OK);
            ASSERT_TRUE(run.ring());
            ASSERT_EQ(run.h->ppRingT1[0], nullptr);
            EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                              nullptr, nullptr),
                      QEV_ERR_NOMEM);
            ASSERT_EQ(run.singlePass(), QEV_OK);
            EXPECT_NE(run.h->ppRingT1[0], nullptr);
            EXPECT_TRUE(run.fused() == ref.fused());
        }
    }
}

/* Every driver checks its buffers before touching a row: each missing
 * buffer gives 4 and leaves the frames (which the half planes overlay) as
 * they were. */
TEST(FusionThreadsBuffers, MissingBufferReturns4BeforeAnyRow)
{
    enum Which { RING1, RING2, HOLD, WARP1, WARP2, MASK, LUT, RUNS2 };
    struct Case {
        const char *name;
        Which which;
        int driver; /* 0 Stage2_1, 1 Stage2_2, 2 post, 3 single pass */
    };
    const Case cases[] = {
        {"ring 1, worker 1", RING1, 0}, {"ring 2, worker 2", RING2, 1}, {"hold, worker 2", HOLD, 1},
        {"hold, post", HOLD, 2},        {"ring 1, post", RING1, 2},     {"warp, worker 1", WARP1, 0},
        {"warp, worker 2", WARP2, 1},   {"mask, single", MASK, 3},      {"LUT, worker 2", LUT, 1},
        {"run lists, worker 2", RUNS2, 1},
    };
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_LPI422H}) {
        PreparedRun run(fmt, 400, 640, 2);
        ASSERT_EQ(run.status, QEV_OK);
        const std::vector<uint8_t> before[2] = {run.b.frames[0].data, run.b.frames[1].data};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            void **slot = nullptr;
            switch (c.which) {
            case RING1: slot = (void **)&run.h->ppRingT1[0]; break;
            case RING2: slot = (void **)&run.h->ppRingT2[0]; break;
            case HOLD: slot = (void **)&run.h->ppHoldT2[0]; break;
            case WARP1: slot = (void **)&run.h->ppWarpRows[0]; break;
            case WARP2: slot = (void **)&run.h->ppWarpRows[1]; break;
            case MASK: slot = (void **)&run.h->pCellHighlightMask; break;
            case LUT: slot = (void **)&run.h->pCombineLUT; break;
            case RUNS2: slot = (void **)&run.h->pRunListT2.lowX; break;
            }
            void *keep = *slot;
            *slot = nullptr;
            uint8_t *p0[3], *p1[3];
            run.planes(p0, p1);
            const int pt = run.pitch();
            int32_t st = -1;
            const bool nv = run.nv();
            switch (c.driver) {
            case 0:
                st = nv ? QEV_CombineNV21NV12_Stage2_1(nullptr, run.h, p0, 3, 400, 640, pt, p1, pt, run.h->lProcRect,
                                                       nullptr, nullptr, nullptr, nullptr)
                        : QEV_CombineLPI422H_Stage2_1(nullptr, run.h, p0, 3, 400, 640, pt, p1, pt, run.h->lProcRect,
                                                      nullptr, nullptr, nullptr, nullptr);
                break;
            case 1:
                st = nv ? QEV_CombineNV21NV12_Stage2_2(nullptr, run.h, p0, 3, 400, 640, pt, p1, pt, run.h->lProcRect)
                        : QEV_CombineLPI422H_Stage2_2(nullptr, run.h, p0, 3, 400, 640, pt, p1, pt, run.h->lProcRect);
                break;
            case 2:
                st = nv ? QEV_CombineNV21NV12_Stage_Post(nullptr, run.h, p0, 3, 400, 640, pt, p1, pt,
                                                         run.h->lProcRect, nullptr, nullptr, nullptr, nullptr)
                        : QEV_CombineLPI422H_Stage_Post(nullptr, run.h, p0, 3, 400, 640, pt, p1, pt,
                                                        run.h->lProcRect, nullptr, nullptr, nullptr, nullptr);
                break;
            default: st = run.singlePass(); break;
            }
            *slot = keep;
            EXPECT_EQ(st, QEV_ERR_NOMEM);
            EXPECT_TRUE(run.b.frames[0].data == before[0] && run.b.frames[1].data == before[1]);
        }
    }
}

/* A range that starts between refresh rows (odd top for NV, top not a
 * multiple of 4 for the LPI422H halves) refreshes its weight rows, run lists
 * and highlight rows on its first row. With block maps that do not change
 * over the first rows, that row then fuses exactly as it does inside a range
 * starting at 0. */
TEST(FusionDrivers, FirstRowOfARangeRefreshes)
{
    struct Case {
        uint32_t fmt;
        int top;
    };
    for (const Case c : {Case{QEV_FMT_NV12, 1}, Case{QEV_FMT_LPI422H, 2}}) {
        SCOPED_TRACE(c.top);
        std::vector<uint16_t> row[2];
        for (int t : {0, c.top}) {
            PreparedRun run(c.fmt, 400, 384, 0);
            ASSERT_EQ(run.status, QEV_OK);
            QEV_EXP_HANDLE *h = run.h;
            const int bw = h->lStatMapW + 2;
            int16_t *maps[] = {h->pCellWeightRef, h->pCellWeightLow,    h->pCellWeightOver,
                               (int16_t *)h->pCellHighlightMask, h->pMapLowShadowY, h->pMapRefHighlightY,
                               h->pMapDeltaU, h->pMapDeltaV};
            for (int16_t *m : maps) std::memcpy(m, m + bw, (size_t)bw * sizeof(int16_t));
            int32_t rect[4] = {0, t, 400, 380};
            uint8_t *p0[3], *p1[3];
            run.planes(p0, p1);
            const int pt = run.pitch();
            const int32_t st =
                c.fmt == QEV_FMT_LPI422H
                    ? QEV_CombineLPI422H_Stage2_1(nullptr, h, p0, 3, 400, 384, pt, p1, pt, rect, nullptr, nullptr,
                                                  nullptr, nullptr)
                    : QEV_CombineNV21NV12(nullptr, h, p0, 3, 400, 384, pt, p1, pt, rect, nullptr, nullptr, nullptr,
                                          nullptr, 21);
            ASSERT_EQ(st, QEV_OK);
            const uint16_t *y = h->ppFused16[1] + (size_t)(c.top - t) * pt; /* image row c.top */
            row[t == 0 ? 0 : 1].assign(y, y + 400);
        }
        EXPECT_TRUE(row[0] == row[1]);
    }
}

/* Rows that a pass never refreshes (highlight check off: the mask and the
 * delta rows) start from zero, whatever an earlier call left in them. */
TEST(FusionDrivers, UnrefreshedRowsStartAtZero)
{
    std::vector<uint16_t> result[2];
    for (int poison = 0; poison < 2; ++poison) {
        PreparedRun run(QEV_FMT_NV21, 400, 384, 0);
        ASSERT_EQ(run.status, QEV_OK);
        QEV_EXP_HANDLE *h = run.h;
        h->lHighlightCheck = 0;
        if (poison) {
            for (int x = 0; x < 400; ++x) h->ppWeightRowsT1[3][x] = (int16_t)(77 + x);
            for (int x = 0; x < 4 * 400; ++x) h->ppDeltaRows[0][x] = (int16_t)(x % 50 - 25);
        }
        ASSERT_EQ(run.singlePass(), QEV_OK);
        result[poison] = run.fused();
    }
    EXPECT_TRUE(result[0] == result[1]);
}

/* Unusable arguments give 2 before anything is read: chroma pitch unlike the
 * luma pitch, a rectangle outside the frame or the run's rectangle, a width
 * that is not a multiple of 4, half planes that would end past the frame. */
TEST(FusionDrivers, UnusableArgumentsReturn2)
{
    PreparedRun run(QEV_FMT_NV12, 400, 256, 0);
    ASSERT_EQ(run.status, QEV_OK);
    uint8_t *p0[3], *p1[3];
    run.planes(p0, p1);
    struct Case {
        int32_t rect[4];
        int32_t pC, H;
    };
    const Case cases[] = {
        {{0, 0, 400, 256}, 401, 256}, {{0, 0, 400, 256}, 400, 255}, {{0, 0, 404, 256}, 400, 256},
        {{0, 0, 398, 256}, 400, 256}, {{-4, 0, 400, 256}, 400, 256}, {{2, 0, 396, 256}, 400, 256},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QEV_CombineNV21NV12(nullptr, run.h, p0, 3, 400, c.H, 400, p1, c.pC, c.rect, nullptr, nullptr,
                                      nullptr, nullptr, 12),
                  QEV_ERR_PARAM);
    }
    /* ring mode: an NV frame of 4n + 2 rows has no room for the last
     * half-plane chroma row */
    PreparedRun ring(QEV_FMT_NV12, 400, 256, 2);
    ASSERT_TRUE(ring.ring());
    int32_t rect[4] = {0, 0, 400, 254};
    EXPECT_EQ(QEV_CombineNV21NV12(nullptr, ring.h, p0, 3, 400, 254, 400, p1, 400, rect, nullptr, nullptr, nullptr,
                                  nullptr, 12),
              QEV_ERR_PARAM);
    uint8_t *none[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(QEV_CombineLPI422H(nullptr, run.h, none, 3, 400, 256, 400, p1, 400, run.h->lProcRect, nullptr,
                                 nullptr, nullptr, nullptr),
              QEV_ERR_PARAM);
}

/* Debug builds stop a ring-mode run whose vertical offset would read rows
 * that the delay has already moved out over the input frames. */
TEST(FusionDriversDeathTest, VerticalOffsetReachingTheDelayIsAsserted)
{
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PreparedRun run(QEV_FMT_NV12, 400, 384, 2);
    ASSERT_EQ(run.status, QEV_OK);
    run.h->ppGridOffsetY[0][0] = 125 * 256;
    EXPECT_DEATH(QEV_AlignHighDynamicRangeImage_Stage4_1(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                         nullptr, nullptr),
                 "within_ring_reach");
#endif
}

/* Stage 4 and 5 by pixel format on a handle that has nothing to fuse with:
 * 0x503 and unknown formats are refused (3) by the calling thread's stage; the planar and packed families
 * refuse records without frames (2) where they fuse (YUYV: the worker only),
 * and their post steps find nothing pending. */
TEST(FusionThreadsDispatch, FormatsWithoutSemiPlanarFamily)
{
    struct Case {
        uint32_t fmt;
        int32_t worker, caller, post;
    };
    const Case cases[] = {
        {QEV_FMT_UYVY, 0, 3, 0}, {0x701, 0, 3, 0}, {QEV_FMT_YUYV, 2, 0, 0},
        {QEV_FMT_I420, 2, 2, 0}, {QEV_FMT_I420B, 2, 2, 0}, {QEV_FMT_I422H, 2, 2, 0},
    };
    QEV_EXP_HANDLE *h = nullptr;
    ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), QEV_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fmt);
        OSKV_OFFSCREEN in[3] = {};
        for (auto &r : in) r.u32PixelArrayFormat = c.fmt;
        h->lProgress = 30;
        EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_1(nullptr, h, in, nullptr, 3, in, 2, 0, nullptr, nullptr),
                  c.worker);
        EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, h, in, nullptr, 3, in, 2, 0, nullptr, nullptr),
                  c.caller);
        EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage5(nullptr, h, in, nullptr, 3, in, 2, 0, nullptr, nullptr),
                  c.post);
        EXPECT_EQ(h->lProgress, 30); /* no callback, no change */
    }
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, h, nullptr, nullptr, 3, nullptr, 2, 0, nullptr,
                                                      nullptr),
              QEV_ERR_PARAM);
    QEV_EXP_Uninit(nullptr, h);
}

struct Recorder {
    std::vector<int32_t> seen;
    int cancelAt = -1; /* index of the report that cancels */
    static int32_t cb(int32_t pct, int32_t, void *u)
    {
        Recorder *r = (Recorder *)u;
        r->seen.push_back(pct);
        return (int)r->seen.size() - 1 == r->cancelAt ? QEV_ERR_CANCEL : 0;
    }
};

/* Stage 5's reports: NV post +5 and a report, then +4 and a report, then +1;
 * the LPI422H post reports the value it found. A cancel at stage 5's own
 * report returns 6 although the post step succeeded; a cancel at the post
 * step's report returns 6 with the rings unflushed, and stage 5 still
 * reports. */
TEST(FusionThreadsProgress, Stage5Reports)
{
    struct Case {
        uint32_t fmt;
        int cancelAt;
        std::vector<int32_t> seen;
        int32_t progress, status;
    };
    const Case cases[] = {
        {QEV_FMT_NV12, -1, {45, 49}, 50, QEV_OK},        {QEV_FMT_LPI422H, -1, {40, 44}, 45, QEV_OK},
        {QEV_FMT_NV12, 1, {45, 49}, 49, QEV_ERR_CANCEL}, {QEV_FMT_NV12, 0, {45, 49}, 50, QEV_ERR_CANCEL},
        {QEV_FMT_LPI422H, 0, {40, 44}, 45, QEV_ERR_CANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fmt << std::dec << " cancel at " << c.cancelAt);
        PreparedRun run(c.fmt, 400, 300, 2);
        ASSERT_EQ(run.status, QEV_OK);
        QEV_STAGE_ARGS blk = run.args();
        ASSERT_EQ((intptr_t)QEV_ThreadProcessing(&blk), QEV_OK);
        ASSERT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                          nullptr, nullptr),
                  QEV_OK);
        const std::vector<uint8_t> before[2] = {run.b.frames[0].data, run.b.frames[1].data};
        Recorder rec;
        rec.cancelAt = c.cancelAt;
        run.h->lProgress = 40;
        EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage5(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                        Recorder::cb, &rec),
                  c.status);
        EXPECT_EQ(rec.seen, c.seen);
        EXPECT_EQ(run.h->lProgress, c.progress);
        const bool flushed = run.b.frames[0].data != before[0] || run.b.frames[1].data != before[1];
        EXPECT_EQ(flushed, c.cancelAt != 0);
    }
}

/* The worker half reports lProgress + 50 y / lSplitRow every 32 rows when
 * given a callback and stops at a cancel; the caller half never reports. */
TEST(FusionThreadsProgress, WorkerHalfReportsEvery32Rows)
{
    PreparedRun run(QEV_FMT_NV12, 400, 1024, 2);
    ASSERT_EQ(run.status, QEV_OK);
    ASSERT_EQ(run.h->lSplitRow, 512);
    run.h->lProgress = 30;
    Recorder rec;
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_1(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                      Recorder::cb, &rec),
              QEV_OK);
    ASSERT_EQ(rec.seen.size(), 16u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(rec.seen[k], 30 + 50 * 32 * k / 512);
    EXPECT_EQ(rec.seen[8], 55); /* y = 256 */
    EXPECT_EQ(run.h->lProgress, 30);

    Recorder stop;
    stop.cancelAt = 2;
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_1(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                      Recorder::cb, &stop),
              QEV_ERR_CANCEL);
    EXPECT_EQ(stop.seen.size(), 3u);

    Recorder none;
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, run.h, run.b.in, nullptr, 3, run.out, 2, 0,
                                                      Recorder::cb, &none),
              QEV_OK);
    EXPECT_TRUE(none.seen.empty());
}

/* The whole plain road up to stage 5: its fused result is the direct one;
 * and a run cancelled at the post step's report has joined its fusion
 * worker: every row that either half moved out during its run is in place
 * when the driver returns. */
TEST(FusionThreadsRoad, PlainRoadFusesAndJoinsOnCancel)
{
    const int W = 400, H = 1024;
    const std::vector<uint16_t> want = directReference(QEV_FMT_NV12, W, H);
    Recorder full;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, W, H, 1.0, PreparedRun::defaultScene());
        OSKV_OFFSCREEN out[3] = {b.in[0], b.in[1], b.in[2]};
        QEV_EXP_HANDLE *h = nullptr;
        ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), QEV_OK);
        Recorder rec;
        /* the post step's report is the third last: post, stage 5, the end */
        if (pass == 1) rec.cancelAt = (int)full.seen.size() - 3;
        const int32_t st = QEV_AlignHighDynamicRangeImage(nullptr, h, b.in, nullptr, 3, out, 2, nullptr, 0,
                                                          Recorder::cb, pass == 0 ? &full : &rec);
        ASSERT_EQ(st, pass == 0 ? QEV_OK : QEV_ERR_CANCEL);
        ASSERT_EQ(h->lSplitRow, 512);
        for (int y = 0; y < H; ++y) {
            if (pass == 1 && !(y < 384 || (y >= 640 && y < 896))) continue;
            const uint16_t *row = h->ppFused16[(y & 1) ? 0 : 1] + (size_t)(y >> 1) * W;
            ASSERT_EQ(std::memcmp(row, want.data() + (size_t)y * W, (size_t)W * 2), 0) << "row " << y;
        }
        if (pass == 0) {
            ASSERT_GE(full.seen.size(), 3u);
            EXPECT_EQ(full.seen.back(), 49);
        }
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
}

} // namespace
