// The tone road's band section and its end on handles prepared up to the
// bands: threads, a refused thread start, the deferred bands of mode 3, the
// reference frame after the run, and stage 3 under failing allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fusion/tone_stage_fixture.h"
#include "platform/platform.h"
#include "roads/tone_road.h"

namespace {

using tonetest::ToneRun;

int32_t fuseAndFinish(ToneRun &t) { return tvr_fuse_bands_and_finish(nullptr, t.h, t.b.in, 3, t.out, 2); }

bool released(const QEV_EXP_HANDLE *h)
{
    return !h->pCombineLUT && !h->ppGainRows[0] && !h->ppGainRows[3] && !h->pRefSnapshot && !h->ppWarpRows[3];
}

TEST(ToneRoadThreads, BandsOnThreadsARefusedStartAndDeferredBandsGiveOneResult)
{
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H}) {
        SCOPED_TRACE(fmt);
        ToneRun threads(fmt, 320, 240), refused(fmt, 320, 240), deferred(fmt, 320, 240);
        ASSERT_EQ(threads.status, 0);
        ASSERT_EQ(fuseAndFinish(threads), 0);
        EXPECT_TRUE(released(threads.h));

        /* the first band's thread does not start: it runs on the calling thread */
        tv_fail_next_thread_start(11);
        ASSERT_EQ(fuseAndFinish(refused), 0);
        tv_fail_next_thread_start(0);
        EXPECT_EQ(refused.refFrame().data, threads.refFrame().data);

        deferred.h->lDeferredResult = 1;
        deferred.h->lRunPath = 0;
        deferred.h->lDeferredBands = 0x10;
        for (int band : {3, 1, 3, 0, 2})
            ASSERT_EQ(QEV_Processing_GetResult(nullptr, deferred.h, deferred.b.in, 3, deferred.out, 2, 0, band), 0);
        EXPECT_EQ(deferred.refFrame().data, threads.refFrame().data);
        EXPECT_TRUE(released(deferred.h));
    }
}

TEST(ToneRoad, LpiReferenceKeepsTheFusedResultAtTheEnd)
{
    /* the crop rescale handles NV12 and NV21 only: nothing is copied over
     * the fused LPI422H reference */
    ToneRun road(QEV_FMT_LPI422H, 256, 160), bands(QEV_FMT_LPI422H, 256, 160);
    ASSERT_EQ(road.status, 0);
    const std::vector<uint8_t> over = road.b.frames[road.h->lImgIndexOver].data;
    ASSERT_EQ(fuseAndFinish(road), 0);
    for (int n = 1; n <= 4; n++) ASSERT_EQ(bands.band(n), 0);
    EXPECT_EQ(road.refFrame().data, bands.refFrame().data);
    EXPECT_NE(road.refFrame().data, over);
}

TEST(ToneRoad, LumaToneTableIsRestoredAtTheEnd)
{
    ToneRun t(QEV_FMT_NV12, 128, 64);
    ASSERT_EQ(t.status, 0);
    t.h->lBrightness = 40;
    ASSERT_EQ(QEV_TonePreStage(nullptr, t.h, t.b.in, 3, t.out), 0);
    uint8_t *lut = t.h->pLumaToneLUT;
    ASSERT_NE(memcmp(lut, lut + 4352, 4096), 0); /* brightness composed in by the pre-stage */
    ASSERT_EQ(fuseAndFinish(t), 0);
    EXPECT_EQ(memcmp(lut, lut + 4352, 4096), 0);
}

TEST(ToneRoad, FailedBandIsReportedAndTheRunNotFinished)
{
    ToneRun t(QEV_FMT_NV12, 128, 64);
    ASSERT_EQ(t.status, 0);
    uint16_t *keep = t.h->ppGainRows[2];
    t.h->ppGainRows[2] = nullptr;
    EXPECT_EQ(fuseAndFinish(t), 4);
    EXPECT_NE(t.h->pCombineLUT, nullptr);
    t.h->ppGainRows[2] = keep;
}

/* Stage 3 of the tone road on a handle the plain stages prepared, with the
 * nth allocation failing: a status, and nothing that the release and the
 * engine's destruction leave behind (checked by the sanitizer build). */
TEST(ToneRoad, StageThreeAllocationFailuresReturnAStatus)
{
    long n = 1;
    for (; n < 200; n++) {
        ToneRun t(QEV_FMT_NV12, 128, 64, 25, false);
        ASSERT_EQ(t.status, 0);
        tv_fail_alloc_after(n);
        const int32_t st =
            QEV_AlignHighDynamicRangeImage_Stage3(nullptr, t.h, t.b.in, nullptr, 3, t.out, 2, 0, nullptr, nullptr);
        tv_fail_alloc_after(0);
        if (st == QEV_OK) break;
        EXPECT_EQ(st, 4) << "allocation " << n;
    }
    EXPECT_GT(n, 5);
    EXPECT_LT(n, 200);
}

} // namespace
