/* Whole runs with the Nth system allocation failing, for every N up to the
 * run's total, and with each thread start refused in turn, on the plain road
 * in every fused format and on the tone road: every such run reports a
 * failure (or a declared fallback), writes nothing outside the caller's
 * frames (they are fenced), leaks nothing (LeakSanitizer in the sanitizer
 * builds), and a run on a fresh handle right after it gives the result of a
 * run that never failed.
 * TERVANE_SWEEP_STRIDE=N fails only every Nth allocation (1, the default,
 * sweeps them all). */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/guarded_bracket.h"
#include "tervane_hdr.h"

namespace {

struct Road {
    const char *name;
    uint32_t format;
    int32_t mode, strength;
    /* The tone road runs the work of a thread that cannot start on the
     * calling thread (the same result); the plain road reports the error. */
    bool threadsInline;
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

long sweepStride()
{
    const char *s = std::getenv("TERVANE_SWEEP_STRIDE");
    const long n = s ? std::atol(s) : 1;
    return n > 0 ? n : 1;
}

/* Mode 1 is the plain road at any strength; mode 2 below strength 50 the
 * tone road, whose four bands run on worker threads. */
const Road kRoads[] = {
    {"plain NV12", QEV_FMT_NV12, 1, 60, false},  {"tone NV12", QEV_FMT_NV12, 2, 25, true},
    {"plain NV21", QEV_FMT_NV21, 1, 60, false},  {"plain LPI422H", QEV_FMT_LPI422H, 1, 60, false},
    {"plain I420", QEV_FMT_I420, 1, 60, false},  {"plain I422H", QEV_FMT_I422H, 1, 60, false},
    {"plain YUYV", QEV_FMT_YUYV, 1, 60, false},
};

void PrintTo(const Road &r, std::ostream *os) { *os << r.name; }

/* After a failed run: a fresh handle's run succeeds with the clean result. */
void expectCleanRunAfter(const tvtest::Bracket &b, const Road &r, const std::vector<uint8_t> &want, const char *what,
                         long n)
{
    tvtest::GuardedBracket after(b);
    ASSERT_EQ(runOnce(after, r), QEV_OK) << "run after " << what << " " << n;
    EXPECT_TRUE(after.bytes(2) == want) << "run after " << what << " " << n;
}

/* One test per road, so that the roads sweep in parallel. */
class FailureSweep : public testing::TestWithParam<Road> {};
class FailureSweepThreads : public testing::TestWithParam<Road> {};

std::string roadName(const testing::TestParamInfo<Road> &i)
{
    std::string n = i.param.name;
    for (char &c : n)
        if (c == ' ') c = '_';
    return n;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Roads, FailureSweep, testing::ValuesIn(kRoads), roadName);
INSTANTIATE_TEST_SUITE_P(Roads, FailureSweepThreads, testing::ValuesIn(kRoads), roadName);

TEST_P(FailureSweep, EveryFailedAllocationOfARunIsReported)
{
    const long stride = sweepStride();
    {
        const Road &r = GetParam();
        const tvtest::Bracket b = tvtest::makeBracket(r.format, 640, 480, 2.0);
        tvtest::GuardedBracket clean(b);
        ASSERT_EQ(runOnce(clean, r), QEV_OK);
        const std::vector<uint8_t> want = clean.bytes(2);
        long n = 1, failed = 0, absorbed = 0;
        for (;; n += stride) {
            tvtest::GuardedBracket g(b);
            const long fallbacks = tv_fallbacks_noted();
            tv_fail_alloc_after(n);
            /* The handle's own allocations come first and count too. */
            const int32_t st = runOnce(g, r);
            const bool fired = tv_fail_alloc_pending() == 0;
            tv_fail_alloc_after(0);
            if (!fired) break;
            /* A step with a sound fallback (the local gain at unity, say) may
             * absorb the failure and report success; no other may. */
            if (st == QEV_OK) {
                EXPECT_NE(tv_fallbacks_noted(), fallbacks) << "allocation " << n << " failed, run reported success";
                ++absorbed;
            } else {
                ++failed;
            }
            expectCleanRunAfter(b, r, want, "failed allocation", n);
            if (testing::Test::HasFatalFailure()) return;
        }
        EXPECT_GT(n, 10 * stride);
        std::printf("%s: %ld allocations swept (stride %ld), %ld failed, %ld absorbed by a fallback\n", r.name,
                    failed + absorbed, stride, failed, absorbed);
    }
}

TEST_P(FailureSweepThreads, EveryRefusedThreadStartIsReported)
{
    {
        const Road &r = GetParam();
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
            if (r.threadsInline) {
                EXPECT_EQ(st, QEV_OK) << "thread start " << n;
                EXPECT_TRUE(g.bytes(2) == want) << "thread start " << n;
            } else {
                EXPECT_EQ(st, EAGAIN) << "thread start " << n;
            }
            expectCleanRunAfter(b, r, want, "refused thread start", n);
            if (testing::Test::HasFatalFailure()) return;
        }
        EXPECT_GE(n, 3);
        std::printf("%s: %ld thread starts refused in turn\n", r.name, n - 1);
    }
}
