// Planar and packed fusion drivers on handles prepared by the plain road's
// own stages 1-3: two threads through the delay rings and the post step give
// the single pass in direct mode for every height; the one-pass I422H tone
// stages give the 16-bit stages followed by the tone rows; every buffer a
// driver reads is checked before a row is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fusion/planar_fixture.h"
#include "platform/platform.h"

namespace {

using fusetest::PreparedRun;
using fusetest::planarFused;
using fusetest::planarSinglePass;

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

struct HeightCase {
    uint32_t fmt;
    int H;
};

class PlanarFusionThreadsRing : public ::testing::TestWithParam<HeightCase> {};

/* 1024 rows: both workers evict and hold rows; 384: the second holds all of
 * its rows; 300 and 200: fewer rows than the delays need. */
TEST_P(PlanarFusionThreadsRing, TwoThreadRingEqualsDirectSinglePass)
{
    const HeightCase c = GetParam();
    const int W = 400;
    PreparedRun d(c.fmt, W, c.H, 0);
    ASSERT_EQ(d.status, QEV_OK);
    ASSERT_FALSE(d.ring());
    ASSERT_EQ(planarSinglePass(d), QEV_OK);
    const std::vector<uint16_t> want = planarFused(d);

    PreparedRun run(c.fmt, W, c.H, 2);
    ASSERT_EQ(run.status, QEV_OK);
    ASSERT_TRUE(run.ring());
    ASSERT_EQ(stages45(run), QEV_OK);
    const std::vector<uint16_t> got = planarFused(run);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    size_t nonZero = 0;
    for (size_t i = 0; i < (size_t)W * c.H; ++i) nonZero += got[i] != 0;
    EXPECT_GT(nonZero, (size_t)W * c.H / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Heights, PlanarFusionThreadsRing,
    ::testing::Values(HeightCase{QEV_FMT_I420, 1024}, HeightCase{QEV_FMT_I420, 384}, HeightCase{QEV_FMT_I420, 300},
                      HeightCase{QEV_FMT_I420, 200}, HeightCase{QEV_FMT_I422H, 1024},
                      HeightCase{QEV_FMT_I422H, 384}, HeightCase{QEV_FMT_I422H, 300},
                      HeightCase{QEV_FMT_I422H, 200}, HeightCase{QEV_FMT_YUYV, 1024}, HeightCase{QEV_FMT_YUYV, 300}));

/* The packed two-thread variant (first part and second part at once, then
 * the post step) gives the single pass; a post step after the single pass
 * changes nothing, since no second part ran. */
TEST(PlanarFusionThreadsPacked, TwoPartsEqualTheSinglePassAndPostNeedsTheSecond)
{
    for (int H : {1024, 384, 200}) {
        SCOPED_TRACE(H);
        PreparedRun one(QEV_FMT_YUYV, 400, H, 2);
        ASSERT_EQ(one.status, QEV_OK);
        ASSERT_EQ(planarSinglePass(one), QEV_OK);
        const std::vector<uint16_t> want = planarFused(one);
        fusetest::Planes p = fusetest::planesOf(one);
        EXPECT_EQ(QEV_CombineYUYV422_Stage_Post(nullptr, one.h, p.y, 3, 400, H, p.py, one.h->lProcRect, nullptr,
                                                nullptr, nullptr, nullptr),
                  QEV_OK);
        EXPECT_TRUE(planarFused(one) == want);

        PreparedRun two(QEV_FMT_YUYV, 400, H, 2);
        ASSERT_EQ(two.status, QEV_OK);
        p = fusetest::planesOf(two);
        int32_t s1 = -1, s2 = -1;
        std::thread worker([&] {
            s1 = QEV_CombineYUYV422_Stage2_1(nullptr, two.h, p.y, 3, 400, H, p.py, two.h->lProcRect, nullptr,
                                             nullptr, nullptr, nullptr);
        });
        s2 = QEV_CombineYUYV422_Stage2_2(nullptr, two.h, p.y, 3, 400, H, p.py, two.h->lProcRect, nullptr, nullptr,
                                         nullptr, nullptr);
        worker.join();
        ASSERT_EQ(s1, QEV_OK);
        ASSERT_EQ(s2, QEV_OK);
        ASSERT_EQ(QEV_CombineYUYV422_Stage_Post(nullptr, two.h, p.y, 3, 400, H, p.py, two.h->lProcRect, nullptr,
                                                nullptr, nullptr, nullptr),
                  QEV_OK);
        EXPECT_TRUE(planarFused(two) == want);
    }
}

/* A gain grid, a gain table and the two gain-row buffers, as the tone
 * pre-stage and the tone road's stage 3 would leave them. */
void attachGains(PreparedRun &run)
{
    QEV_EXP_HANDLE *h = run.h;
    const int gw = (run.W + 7) / 8 + 1, gh = (run.H + 7) / 8 + 1;
    h->lToneGridW = gw;
    tv_free(h->pToneGainGrid);
    h->pToneGainGrid = (int16_t *)tv_malloc((size_t)gw * gh * sizeof(int16_t));
    for (int r = 0; r < gh; ++r)
        for (int c = 0; c < gw; ++c) h->pToneGainGrid[r * gw + c] = (int16_t)((r * 37 + c * 11) % 200);
    for (int i = 0; i < 65536; ++i) h->pToneGainLUT[i] = (uint16_t)(3000 + 13 * (i % 400));
    for (int k = 0; k < 2; ++k) {
        tv_free(h->ppGainRows[k]);
        h->ppGainRows[k] = (uint16_t *)tv_malloc((3 * (size_t)h->lLineLen + 192) * sizeof(uint16_t));
    }
}

/* The one-pass I422H stages against the 16-bit I422H single pass followed
 * by the I422H tone row, with the same gain rows and tables; the two tone
 * stages on two threads give the one-pass single pass. Odd width: the gain
 * sections are not a multiple of 8 apart. The last rows are left out: where
 * the low frame's source row falls below the frame, the whole-pixel warp
 * corrects by reference rows above, which the one-pass stages have already
 * overwritten with tone-mapped bytes. */
TEST(PlanarFusionThreadsTone, OnePassEqualsSixteenBitThenToneRows)
{
    for (int W : {400, 396}) {
        const int H = 300;
        SCOPED_TRACE(W);
        PreparedRun ref(QEV_FMT_I422H, W, H, 0);
        ASSERT_EQ(ref.status, QEV_OK);
        attachGains(ref);
        ASSERT_EQ(planarSinglePass(ref), QEV_OK);
        QEV_EXP_HANDLE *h = ref.h;
        const int w = h->lProcRect[2], rows = h->lProcRect[3];
        const int py = ref.b.in[0].pitch[0], pc = ref.b.in[0].pitch[1];
        std::vector<uint8_t> wantY((size_t)rows * py), wantU((size_t)rows * pc), wantV((size_t)rows * pc);
        std::vector<uint16_t> buf(3 * (size_t)((W + 7) & ~7) + 192);
        for (int y = 0; y < rows; ++y) {
            int g = y >> 3;
            if ((y & 7) && y < H - 8) g++;
            QEV_TonemapExposure_Line8(0, y, (W + 7) & ~7, buf.data(), nullptr, h->pToneGainGrid + g * h->lToneGridW,
                                      h->pToneGainLUT);
            QEV_TonemapI422H_Line(0, y, w, h->ppFused16[1] + (size_t)y * py, h->ppFused16[3] + (size_t)y * pc,
                                  h->ppFused16[5] + (size_t)y * pc, h->lOutShift, &wantY[(size_t)y * py],
                                  &wantU[(size_t)y * pc], &wantV[(size_t)y * pc], h->pLumaToneLUT,
                                  h->pChromaToneLUT, buf.data());
        }

        for (bool twoThreads : {false, true}) {
            SCOPED_TRACE(twoThreads ? "two stages" : "single pass");
            PreparedRun run(QEV_FMT_I422H, W, H, 0);
            ASSERT_EQ(run.status, QEV_OK);
            attachGains(run);
            fusetest::Planes p = fusetest::planesOf(run);
            QEV_EXP_HANDLE *t = run.h;
            if (twoThreads) {
                t->lSplitRow = 128;
                int32_t s1 = -1;
                std::thread worker([&] {
                    s1 = QEV_CombineI422H_StageTone2_1(nullptr, t, p.y, 3, W, H, p.py, p.u, p.pu, p.v, p.pv,
                                                       t->lProcRect);
                });
                const int32_t s2 = QEV_CombineI422H_StageTone2_2(nullptr, t, p.y, 3, W, H, p.py, p.u, p.pu, p.v,
                                                                 p.pv, t->lProcRect, nullptr, nullptr, nullptr,
                                                                 nullptr);
                worker.join();
                ASSERT_EQ(s1, QEV_OK);
                ASSERT_EQ(s2, QEV_OK);
            } else {
                ASSERT_EQ(QEV_CombineI422HTone(nullptr, t, p.y, 3, W, H, p.py, p.u, p.pu, p.v, p.pv, t->lProcRect,
                                               nullptr, nullptr, nullptr, nullptr),
                          QEV_OK);
            }
            const int rf = t->lImgIndex3;
            for (int y = 0; y < rows - 8; ++y) {
                ASSERT_EQ(std::memcmp(run.b.in[rf].ppu8Plane[0] + (size_t)y * py, &wantY[(size_t)y * py], w), 0)
                    << "luma row " << y;
                ASSERT_EQ(std::memcmp(run.b.in[rf].ppu8Plane[1] + (size_t)y * pc, &wantU[(size_t)y * pc], w / 2), 0)
                    << "U row " << y;
                ASSERT_EQ(std::memcmp(run.b.in[rf].ppu8Plane[2] + (size_t)y * pc, &wantV[(size_t)y * pc], w / 2), 0)
                    << "V row " << y;
            }
        }
    }
}

/* Every driver checks what it reads before touching a row: each missing
 * buffer gives 4 and leaves the frames (which the half planes overlay) as
 * they were. */
TEST(PlanarFusionBuffers, MissingBufferReturns4BeforeAnyRow)
{
    enum Driver { FIRST, SECOND, SINGLE, TONE2 };
    struct Case {
        const char *name;
        size_t offset; /* of the pointer field in the handle */
        Driver driver;
    };
#define FIELD(f) offsetof(QEV_EXP_HANDLE, f)
    const Case cases[] = {
        {"highlight map", FIELD(pMapRefHighlightY), FIRST},
        {"U delta map", FIELD(pMapDeltaU), SECOND},
        {"V delta map", FIELD(pMapDeltaV), SINGLE},
        {"ring 1", FIELD(ppRingT1[1]), FIRST},
        {"ring 2 V part", FIELD(ppRingT2[2]), SECOND},
        {"hold area", FIELD(ppHoldT2[0]), SECOND},
        {"over slopes", FIELD(ppSlopeY[1]), SINGLE},
        {"low grid", FIELD(ppGridOffsetX[0]), FIRST},
        {"second run lists", FIELD(pRunListT2.lowX), SECOND},
        {"fused V half plane", FIELD(ppFused16[4]), SECOND},
        {"gain grid", FIELD(pToneGainGrid), TONE2},
        {"gain rows", FIELD(ppGainRows[1]), TONE2},
    };
#undef FIELD
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H}) {
        PreparedRun run(fmt, 400, 640, 2);
        ASSERT_EQ(run.status, QEV_OK);
        attachGains(run);
        const std::vector<uint8_t> before[3] = {run.b.frames[0].data, run.b.frames[1].data, run.b.frames[2].data};
        fusetest::Planes p = fusetest::planesOf(run);
        QEV_EXP_HANDLE *h = run.h;
        const bool planar420 = fmt == QEV_FMT_I420;
        for (const Case &c : cases) {
            if (c.driver == TONE2 && planar420) continue;
            SCOPED_TRACE(testing::Message() << std::hex << fmt << " " << c.name);
            void **slot = (void **)((char *)h + c.offset);
            void *keep = *slot;
            *slot = nullptr;
            int32_t st = -1;
            switch (c.driver) {
            case FIRST:
                st = (planar420 ? QEV_CombineI420_Stage2_1 : QEV_CombineI422H_Stage2_1)(
                    nullptr, h, p.y, 3, 400, 640, p.py, p.u, p.pu, p.v, p.pv, h->lProcRect, nullptr, nullptr, nullptr,
                    nullptr);
                break;
            case SECOND:
                st = planar420 ? QEV_CombineI420_Stage2_2(nullptr, h, p.y, 3, 400, 640, p.py, p.u, p.pu, p.v, p.pv,
                                                          h->lProcRect)
                               : QEV_CombineI422H_Stage2_2(nullptr, h, p.y, 3, 400, 640, p.py, p.u, p.pu, p.v, p.pv,
                                                           h->lProcRect, nullptr, nullptr, nullptr, nullptr);
                break;
            case SINGLE: st = planarSinglePass(run); break;
            case TONE2:
                st = QEV_CombineI422H_StageTone2_2(nullptr, h, p.y, 3, 400, 640, p.py, p.u, p.pu, p.v, p.pv,
                                                   h->lProcRect, nullptr, nullptr, nullptr, nullptr);
                break;
            }
            *slot = keep;
            EXPECT_EQ(st, QEV_ERR_NOMEM);
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(run.b.frames[i].data == before[i]) << "frame " << i;
        }
    }
}

/* Ring mode moves fused rows out over the input frames 128 rows after they
 * were fused: a vertical offset that reaches that far is refused before any
 * row (the pre-combine stage gives such runs direct mode). */
TEST(PlanarFusionBuffers, RingModeRefusesOffsetsReachingTheDelay)
{
    PreparedRun run(QEV_FMT_I420, 400, 640, 2);
    ASSERT_EQ(run.status, QEV_OK);
    ASSERT_TRUE(run.ring());
    const std::vector<uint8_t> before = run.b.frames[0].data;
    run.h->ppGridOffsetY[1][0] = 125 * 256;
    EXPECT_EQ(planarSinglePass(run), QEV_ERR_PARAM);
    EXPECT_TRUE(run.b.frames[0].data == before);
}

/* The pre-combine stage gives a run whose vertical offset (global plus
 * local) reaches the ring's delay direct mode, whatever the result index. */
TEST(PlanarFusionBuffers, PreCombineTakesDirectModeForLargeOffsets)
{
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_NV12}) {
        SCOPED_TRACE(testing::Message() << std::hex << fmt);
        for (int32_t dy : {0, 125}) {
            PreparedRun run(fmt, 400, 640, 2, false);
            ASSERT_EQ(run.status, QEV_OK);
            ASSERT_TRUE(run.ring());
            /* the grids of the first call hold the offsets x 256: start over */
            const size_t n = (size_t)run.h->lGridW * run.h->lGridH;
            for (int s = 0; s < 2; ++s)
                for (size_t k = 0; k < n; ++k) run.h->ppGridOffsetX[s][k] = run.h->ppGridOffsetY[s][k] = 0;
            int32_t off[6] = {0, 0, 0, dy, 0, 0};
            uint8_t *planes[3] = {run.b.in[0].ppu8Plane[0], run.b.in[1].ppu8Plane[0], run.b.in[2].ppu8Plane[0]};
            ASSERT_EQ(QEV_BlendingImageYUYVPreStage(nullptr, run.h, planes, 3, run.out, 2, 400, 640, run.pitch(),
                                                    run.h->lProcRect, 0, run.h->lExposureQ10, 0, off),
                      QEV_OK);
            EXPECT_EQ(run.ring(), dy == 0) << "dy " << dy;
            EXPECT_NE(run.h->ppFused16[1], nullptr);
        }
    }
}

/* The colour check reads the low frame at its global offset: rows moved
 * past the top or the bottom of the frame are read at its edge (here with a
 * check rectangle over the whole frame, wider than the frames' common
 * area). */
TEST(PlanarFusionBuffers, ColourCheckReadsTheLowFrameInsideIt)
{
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        for (int32_t dy : {-40, 40}) {
            SCOPED_TRACE(testing::Message() << std::hex << fmt << std::dec << " dy " << dy);
            PreparedRun run(fmt, 400, 300, 0);
            ASSERT_EQ(run.status, QEV_OK);
            QEV_EXP_HANDLE *h = run.h;
            const int32_t whole[4] = {0, 0, 400, 300};
            std::memcpy(h->lCheckRect, whole, sizeof whole);
            h->lGlobalOffset[0].dx = 0; /* columns stay inside: the rows are the point here */
            h->lGlobalOffset[0].dy = dy;
            const size_t cells = (size_t)(h->lStatMapW + 2) * (h->lStatMapH + 2);
            for (size_t k = 0; k < cells; ++k) ((int16_t *)h->pCellHighlightMask)[k] = 256;
            EXPECT_EQ(planarSinglePass(run), QEV_OK);
        }
    }
}

/* Progress of the planar single passes and the packed one's share. */
TEST(PlanarFusionDrivers, ProgressAndCancel)
{
    struct Rec {
        std::vector<int32_t> seen;
        int cancelAt = -1;
        static int32_t cb(int32_t pct, int32_t, void *u)
        {
            Rec *r = (Rec *)u;
            r->seen.push_back(pct);
            return (int)r->seen.size() - 1 == r->cancelAt ? QEV_ERR_CANCEL : 0;
        }
    };
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        SCOPED_TRACE(testing::Message() << std::hex << fmt);
        PreparedRun run(fmt, 400, 256, 0);
        ASSERT_EQ(run.status, QEV_OK);
        run.h->lProgress = 20;
        Rec r;
        ASSERT_EQ(planarSinglePass(run, Rec::cb, &r), QEV_OK);
        const int32_t scale = fmt == QEV_FMT_I420 ? 50 : 25;
        ASSERT_EQ(r.seen.size(), 8u);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r.seen[k], 20 + scale * 32 * k / 256);
        EXPECT_EQ(run.h->lProgress, fmt == QEV_FMT_YUYV ? 45 : 20);
        Rec c;
        c.cancelAt = 2;
        EXPECT_EQ(planarSinglePass(run, Rec::cb, &c), QEV_ERR_CANCEL);
    }
}

} // namespace
