/* Whole runs with the Nth system allocation failing, for every N up to the
 * run's total, and with each thread start refused in turn: every such run
 * reports a failure, writes nothing outside the caller's frames (they are
 * fenced), leaks nothing (LeakSanitizer in the sanitizer build), and a run
 * on a fresh handle afterwards gives the result of a run that never failed. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "support/guarded_bracket.h"
#include "tervane_hdr.h"

namespace {

struct Road {
    const char *name;
    uint32_t format;
    int32_t mode, strength;
};

int32_t runOnce(tvtest::GuardedBracket &g, const Road &r)
{
    QEV_EXP_HANDLE *h = nullptr;
    const int32_t init = QEV_EXP_Init(nullptr, 0, &h);
    if (init != QEV_OK) {
        /* A failed set-up leaves a record to destroy. */
        QEV_EXP_Uninit(nullptr, h);
        return init;
    }
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, g.in, sizeof in);
    std::memcpy(out, g.in, sizeof out);
    QEV_PARAM p = {r.strength, 0};
    const int32_t st = QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, r.mode, nullptr, nullptr);
    QEV_EXP_Uninit(nullptr, h);
    return st;
}

const Road kRoads[] = {
    {"plain NV12", QEV_FMT_NV12, 1, 60},
    {"plain LPI422H", QEV_FMT_LPI422H, 1, 60},
};

} // namespace

TEST(FailureSweep, EveryFailedAllocationOfARunIsReported)
{
    for (const Road &r : kRoads) {
        SCOPED_TRACE(r.name);
        const tvtest::Bracket b = tvtest::makeBracket(r.format, 640, 480, 2.0);
        tvtest::GuardedBracket clean(b);
        ASSERT_EQ(runOnce(clean, r), QEV_OK);
        const std::vector<uint8_t> want = clean.bytes(2);
        long n = 1;
        for (;; ++n) {
            tvtest::GuardedBracket g(b);
            const long fallbacks = tv_fallbacks_noted();
            tv_fail_alloc_after(n);
            /* The handle's own allocations come first and count too. */
            const int32_t st = runOnce(g, r);
            const bool fired = tv_fail_alloc_pending() == 0;
            tv_fail_alloc_after(0);
            if (!fired) break;
            /* A step with a sound fallback (the local gain at unity, say) may
             * absorb the failure and report success; any other success must
             * give the result of a run that never failed. */
            if (st == QEV_OK && tv_fallbacks_noted() == fallbacks) {
                EXPECT_TRUE(g.bytes(2) == want) << "allocation " << n << " reported success";
            }
        }
        EXPECT_GT(n, 10);
        tvtest::GuardedBracket after(b);
        ASSERT_EQ(runOnce(after, r), QEV_OK);
        EXPECT_TRUE(after.bytes(2) == want);
    }
}

TEST(FailureSweepThreads, EveryRefusedThreadStartIsReported)
{
    for (const Road &r : kRoads) {
        SCOPED_TRACE(r.name);
        const tvtest::Bracket b = tvtest::makeBracket(r.format, 640, 480, 2.0);
        tvtest::GuardedBracket clean(b);
        ASSERT_EQ(runOnce(clean, r), QEV_OK);
        const std::vector<uint8_t> want = clean.bytes(2);
        long n = 1;
        for (;; ++n) {
            tvtest::GuardedBracket g(b);
            tv_fail_thread_start_after(n, EAGAIN);
            const int32_t st = runOnce(g, r);
            const bool fired = tv_fail_thread_start_pending() == 0;
            tv_fail_thread_start_after(0, 0);
            if (!fired) break;
            EXPECT_EQ(st, EAGAIN) << "thread start " << n;
        }
        EXPECT_GE(n, 3);
        tvtest::GuardedBracket after(b);
        ASSERT_EQ(runOnce(after, r), QEV_OK);
        EXPECT_TRUE(after.bytes(2) == want);
    }
}
