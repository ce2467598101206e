// Whole runs of the tone road (the engine's default configuration) on
// synthetic brackets: what a camera app sees from its default call.
#define TVH_ENTRY_VARIABLES 1

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;
using tvtest::Frame;



struct Progress {
    std::vector<int32_t> seen;
    int cancelAt = -1; /* index of the report that answers 6 */
};
Progress *g_progress;

int32_t record(int32_t percent, int32_t, void *)
{
    Progress *p = g_progress;
    p->seen.push_back(percent);
    return (int)p->seen.size() - 1 == p->cancelAt ? 6 : 0;
}

/* One run through the engine API; the handle may be kept for more. */
int32_t run(Bracket &b, QEV_EXP_HANDLE *h, int32_t mode, int32_t strength, Progress *p = nullptr)
{
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM param = {strength, 0};
    g_progress = p;
    const int32_t st =
        QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &param, mode, p ? record : nullptr, nullptr);
    g_progress = nullptr;
    return st;
}

struct Engine {
    QEV_EXP_HANDLE *h = nullptr;
    Engine() { QEV_EXP_Init(nullptr, 0, &h); }
    ~Engine() { QEV_EXP_Uninit(nullptr, h); }
};

struct SizeCase {
    uint32_t format;
    int width, height;
};

class ToneRoadE2E : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ToneRoadE2E, DefaultRunFusesIntoRecordTwo)
{
    const SizeCase c = GetParam();
    Bracket b = tvtest::makeBracket(c.format, c.width, c.height, 2.0);
    const Frame mid = b.frames[1];
    const std::vector<uint8_t> third = b.frames[2].data;
    Engine e;
    Progress p;
    ASSERT_EQ(run(b, e.h, 2, 25, &p), QEV_OK);
    const Frame &res = b.frames[2];
    EXPECT_NE(res.data, third);
    EXPECT_NE(res.data, mid.data);
    /* shadows lifted, the bright window's texture taken from the dark frame */
    EXPECT_GT(tvtest::meanLuma(res, tvtest::kDarkCorner), tvtest::meanLuma(mid, tvtest::kDarkCorner) + 3.0);
    EXPECT_GT(tvtest::detail(res, tvtest::kBrightWindow), tvtest::detail(mid, tvtest::kBrightWindow) * 1.5 + 0.5);
    /* reports only before the bands, in order, never 100 */
    ASSERT_FALSE(p.seen.empty());
    for (size_t i = 1; i < p.seen.size(); ++i) EXPECT_GE(p.seen[i], p.seen[i - 1]);
    EXPECT_LT(p.seen.back(), 100);
    EXPECT_EQ(e.h->pCombineLUT, nullptr); /* released */
}

INSTANTIATE_TEST_SUITE_P(Sizes, ToneRoadE2E,
                         ::testing::Values(SizeCase{QEV_FMT_NV12, 640, 480}, SizeCase{QEV_FMT_NV21, 640, 480},
                                           SizeCase{QEV_FMT_LPI422H, 640, 480}, SizeCase{QEV_FMT_NV12, 1000, 750},
                                           SizeCase{QEV_FMT_NV12, 1920, 1080}));

/* Formats without a four-band family are refused before any work instead
 * of ending with status 0 and the reference left unfused. */
TEST(ToneRoadE2E, FormatsWithoutToneFusionAreRefused)
{
    for (uint32_t f : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        SCOPED_TRACE(f);
        Bracket b = tvtest::makeBracket(f, 640, 480, 2.0);
        std::vector<uint8_t> before[3];
        for (int k = 0; k < 3; ++k) before[k] = b.frames[k].data;
        Engine e;
        EXPECT_EQ(run(b, e.h, 2, 25), QEV_ERR_FORMAT);
        EXPECT_EQ(run(b, e.h, 3, 25), QEV_ERR_FORMAT);
        for (int k = 0; k < 2; ++k) EXPECT_EQ(b.frames[k].data, before[k]);
    }
}

TEST(ToneRoadE2E, Mode3BandByBandEqualsMode2)
{
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_LPI422H}) {
        SCOPED_TRACE(fmt);
        Bracket two = tvtest::makeBracket(fmt, 640, 480, 2.0);
        Bracket three = tvtest::makeBracket(fmt, 640, 480, 2.0);
        Engine e2, e3;
        ASSERT_EQ(run(two, e2.h, 2, 25), QEV_OK);
        ASSERT_EQ(run(three, e3.h, 3, 25), QEV_OK);
        EXPECT_NE(e3.h->pCombineLUT, nullptr); /* the bands still need the run's buffers */
        const int ref = e3.h->lImgIndex3;
        OSKV_OFFSCREEN out[3];
        std::memcpy(out, three.in, sizeof out);
        for (int band : {2, 0, 3, 3, 1, 0})
            ASSERT_EQ(QEV_Processing_GetResult(nullptr, e3.h, three.in, 3, out, 2, 0, band), QEV_OK);
        EXPECT_EQ(e3.h->pCombineLUT, nullptr);
        EXPECT_EQ(three.frames[ref].data, two.frames[2].data);
    }
}

/* A mode-3 run whose bands are never fetched keeps its buffers until the
 * next run or the handle's release takes them back (LeakSanitizer checks
 * the release); the next run is not disturbed by it. */
TEST(ToneRoadE2E, PendingMode3RunIsReleasedByTheNextRunOrByUninit)
{
    Bracket fresh = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Engine alone;
    ASSERT_EQ(run(fresh, alone.h, 2, 25), QEV_OK);

    Bracket pending = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Bracket next = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Engine e;
    ASSERT_EQ(run(pending, e.h, 3, 25), QEV_OK);
    ASSERT_NE(e.h->pCombineLUT, nullptr);
    ASSERT_EQ(run(next, e.h, 2, 25), QEV_OK);
    EXPECT_EQ(e.h->pCombineLUT, nullptr);
    EXPECT_EQ(next.frames[2].data, fresh.frames[2].data);

    Engine left;
    ASSERT_EQ(run(pending, left.h, 3, 25), QEV_OK);
    ASSERT_NE(left.h->pCombineLUT, nullptr); /* released by the handle's Uninit */
}

TEST(ToneRoadE2E, PlainRunThenToneRunOnOneHandle)
{
    Bracket plain = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Bracket tone = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Bracket fresh = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Engine reused, other;
    ASSERT_EQ(run(plain, reused.h, 1, 60), QEV_OK);
    ASSERT_EQ(run(tone, reused.h, 2, 25), QEV_OK);
    ASSERT_EQ(run(fresh, other.h, 2, 25), QEV_OK);
    EXPECT_EQ(tone.frames[2].data, fresh.frames[2].data);
    /* and the deferred bands work after a plain run too */
    Bracket deferred = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    ASSERT_EQ(run(deferred, reused.h, 3, 25), QEV_OK);
    const int ref = reused.h->lImgIndex3;
    for (int band = 0; band < 4; ++band)
        ASSERT_EQ(QEV_Processing_GetResult(nullptr, reused.h, deferred.in, 3, deferred.in, 2, 0, band), QEV_OK);
    EXPECT_EQ(deferred.frames[ref].data, fresh.frames[2].data);
}

/* A cancel at a report of stage 1 ends the run with 6; the report of the
 * fusion preparation cannot stop the road. The caller's third frame is left
 * as it was by a cancelled run. */
TEST(ToneRoadE2E, CancelAtEachReport)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 320, 240, 2.0);
    Engine e;
    Progress all;
    ASSERT_EQ(run(b, e.h, 2, 25, &all), QEV_OK);
    ASSERT_GE(all.seen.size(), 3u);
    for (size_t k = 0; k < all.seen.size(); ++k) {
        Bracket c = tvtest::makeBracket(QEV_FMT_NV12, 320, 240, 2.0);
        const std::vector<uint8_t> third = c.frames[2].data;
        Engine f;
        Progress p;
        p.cancelAt = (int)k;
        const int32_t st = run(c, f.h, 2, 25, &p);
        /* every report stops the run, the last one (before the bands) too */
        EXPECT_EQ(st, QEV_ERR_CANCEL) << "report " << k;
        EXPECT_EQ(p.seen.size(), k + 1) << "report " << k;
        EXPECT_EQ(c.frames[2].data, third);
        EXPECT_EQ(f.h->pCombineLUT, nullptr);
        EXPECT_EQ(f.h->pSmallImgList, nullptr);
    }
}

/* Every allocation of a run failing in turn: a status, the caller's third
 * frame as it was, nothing left behind (the sanitizer build checks leaks). */
TEST(ToneRoadE2E, AllocationFailuresAtEveryStepReturnAStatus)
{
    long n = 1;
    for (; n < 2000; ++n) {
        Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 256, 192, 2.0);
        const std::vector<uint8_t> third = b.frames[2].data;
        Engine e;
        tv_fail_alloc_after(n);
        const int32_t st = run(b, e.h, 2, 25);
        tv_fail_alloc_after(0);
        if (st == QEV_OK) break;
        EXPECT_EQ(b.frames[2].data, third) << "allocation " << n << " status " << st;
    }
    EXPECT_LT(n, 2000);
    EXPECT_GT(n, 10);
}

/* The first thread start of the run refused: a status, and nothing left
 * behind. */
TEST(ToneRoadE2E, RefusedThreadStartReturnsAStatus)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 256, 192, 2.0);
    const std::vector<uint8_t> third = b.frames[2].data;
    Engine e;
    tv_fail_next_thread_start(11);
    const int32_t st = run(b, e.h, 2, 25);
    tv_fail_next_thread_start(0);
    if (st != QEV_OK) {
        EXPECT_EQ(b.frames[2].data, third);
    }
    EXPECT_EQ(e.h->pCombineLUT, nullptr);
    EXPECT_EQ(e.h->pSmallImgList, nullptr);
}

/* Both device entry points run the default configuration: the engine's
 * mode-2 result at strength 25 in the caller's output buffer. */
TEST(ToneRoadE2E, DeviceEntryPointsRunTheDefaultConfiguration)
{
    Bracket api = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Engine e;
    ASSERT_EQ(run(api, e.h, 2, 25), QEV_OK);

    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Frame out = tvtest::makeFrame(QEV_FMT_NV12, 640, 480);
    ORVOHDR(640, 480, 640, 480, b.frames[0].data.data(), b.frames[1].data.data(), b.frames[2].data.data(),
            out.data.data(), 0, 25);
    EXPECT_EQ(out.data, api.frames[2].data);

    Bracket c = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Frame res = tvtest::makeFrame(QEV_FMT_NV12, 640, 480);
    uint8_t *p[3] = {c.frames[0].data.data(), c.frames[1].data.data(), c.frames[2].data.data()};
    ASSERT_EQ(lToneLength, 25);
    ASSERT_EQ(lPerformace, 2);
    Tervane_HDR(640, 480, 640, 0, p, res.data.data());
    EXPECT_EQ(res.data, api.frames[2].data);

    /* mode 3 defers the bands; the entry point, which hands back one frame,
     * fuses them itself and gives the same result */
    Bracket d = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Frame deferred = tvtest::makeFrame(QEV_FMT_NV12, 640, 480);
    uint8_t *q[3] = {d.frames[0].data.data(), d.frames[1].data.data(), d.frames[2].data.data()};
    lPerformace = 3;
    Tervane_HDR(640, 480, 640, 0, q, deferred.data.data());
    lPerformace = 2;
    EXPECT_EQ(deferred.data, api.frames[2].data);
}

TEST(ToneRoadThreads, WholeRunIsRaceFree)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Engine e;
    EXPECT_EQ(run(b, e.h, 2, 25), QEV_OK);
}

} // namespace
