// The tone road's last step on NV12 and NV21 results: the crop rectangle
// stretched over the whole frame. When the stretch cannot run (its index
// tables are not allocated), the reference frame keeps the fused result,
// the run still finishes, and the absorbed failure is declared.
#include <gtest/gtest.h>

#include <vector>

#include "fusion/tone_stage_fixture.h"
#include "platform/platform.h"
#include "roads/tone_road.h"

namespace {

using tonetest::ToneRun;

int32_t fuseAndFinish(ToneRun &t) { return tvr_fuse_bands_and_finish(nullptr, t.h, t.b.in, 3, t.out, 2); }

TEST(ToneRoad, FailedNvRescaleKeepsTheFusedResult)
{
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_NV21}) {
        SCOPED_TRACE(testing::Message() << std::hex << fmt);
        /* the fused reference before the run's end: the four bands alone */
        ToneRun bands(fmt, 256, 160);
        ASSERT_EQ(bands.status, 0);
        for (int n = 1; n <= 4; n++) ASSERT_EQ(bands.band(n), 0);
        const std::vector<uint8_t> fused = bands.refFrame().data;

        /* A whole band section and end, counting its allocations: the
         * stretch's index tables are the last one. */
        ToneRun clean(fmt, 256, 160);
        ASSERT_EQ(clean.status, 0);
        const long armed = 1L << 30;
        tv_fail_alloc_after(armed);
        ASSERT_EQ(fuseAndFinish(clean), 0);
        const long allocations = armed - tv_fail_alloc_pending();
        tv_fail_alloc_after(0);
        ASSERT_GT(allocations, 0);
        EXPECT_NE(clean.refFrame().data, fused); /* the crop was stretched */

        ToneRun failed(fmt, 256, 160);
        ASSERT_EQ(failed.status, 0);
        const long fallbacks = tv_fallbacks_noted();
        tv_fail_alloc_after(allocations);
        const int32_t st = fuseAndFinish(failed);
        const bool fired = tv_fail_alloc_pending() == 0;
        tv_fail_alloc_after(0);
        ASSERT_TRUE(fired);
        EXPECT_EQ(st, 0);
        EXPECT_TRUE(failed.refFrame().data == fused);
        EXPECT_EQ(failed.h->pCombineLUT, nullptr); /* the run's buffers released */
        EXPECT_GT(tv_fallbacks_noted(), fallbacks);
    }
}

} // namespace
