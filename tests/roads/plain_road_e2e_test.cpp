// Whole runs of the plain road on synthetic brackets: what a camera app sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;
using tvtest::Frame;

using tvtest::detail;
using tvtest::kBrightWindow;
using tvtest::kDarkCorner;
using tvtest::meanLuma;
using tvtest::Region;

struct RunResult {
    int32_t status = -1;
    std::vector<int32_t> progress;
};

struct CancelAt {
    int32_t percent;
    std::vector<int32_t> *seen;
};

int32_t recordProgress(int32_t percent, int32_t, void *user)
{
    auto *c = static_cast<CancelAt *>(user);
    c->seen->push_back(percent);
    return c->percent >= 0 && percent >= c->percent ? 6 : 0; /* 6 asks the engine to stop */
}

/* Runs the engine API on b; the result lands in b.frames[2]. A cancel point
 * of -1 never cancels. */
RunResult runEngine(Bracket &b, int32_t mode, int32_t strength, int32_t cancelAt = -1, QEV_EXP_HANDLE *reuse = nullptr)
{
    RunResult r;
    QEV_EXP_HANDLE *h = reuse;
    if (!h && QEV_EXP_Init(nullptr, 0, &h) != QEV_OK) return r;
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM param = {strength, 0};
    CancelAt c = {cancelAt, &r.progress};
    /* The callback has no user pointer of its own: the engine passes none, so
     * keep the state reachable through a static for the duration. */
    static CancelAt *current;
    current = &c;
    r.status = QEV_RunAlignHighDynamicRangeImage(
        nullptr, h, in, 3, out, 2, &param, mode,
        [](int32_t p, int32_t res, void *) { return recordProgress(p, res, current); }, nullptr);
    if (!reuse) QEV_EXP_Uninit(nullptr, h);
    return r;
}

struct SizeCase {
    uint32_t format;
    int width, height;
};

class PlainRoadE2E : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PlainRoadE2E, LiftsShadowsAndKeepsHighlights)
{
    const SizeCase c = GetParam();
    Bracket b = tvtest::makeBracket(c.format, c.width, c.height, 2.0);
    const Frame mid = b.frames[1];
    RunResult r = runEngine(b, 1, 60);
    ASSERT_EQ(r.status, QEV_OK);
    const Frame &res = b.frames[2];
    EXPECT_GT(meanLuma(res, kDarkCorner), meanLuma(mid, kDarkCorner) + 3.0);
    /* The middle frame's bright window is mostly clipped; the result takes
     * its texture from the dark frame. */
    EXPECT_GT(detail(res, kBrightWindow), detail(mid, kBrightWindow) * 1.5 + 0.5);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), 100);
    for (size_t i = 1; i < r.progress.size(); ++i) EXPECT_GE(r.progress[i], r.progress[i - 1]);
    EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), 49), r.progress.end());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlainRoadE2E,
                         ::testing::Values(SizeCase{QEV_FMT_NV12, 640, 480}, SizeCase{QEV_FMT_NV12, 1920, 1080},
                                           SizeCase{QEV_FMT_NV12, 1000, 750}, SizeCase{QEV_FMT_NV21, 640, 480},
                                           SizeCase{QEV_FMT_LPI422H, 640, 480}));

TEST(PlainRoadE2E, ExposuresTooCloseGive24)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 0.1);
    EXPECT_EQ(runEngine(b, 1, 60).status, QEV_ERR_EXPOSURE);
}

/* A patch that only the bright frame sees must not show in the result. */
TEST(PlainRoadE2E, MovingPatchIsTakenFromOneFrame)
{
    tvtest::SceneOptions opts[3];
    opts[2].patch = true;
    opts[2].patchX = 224;
    opts[2].patchY = 208;
    opts[2].patchSize = 64;
    Bracket clean = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Bracket ghost = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0, opts);
    ASSERT_EQ(runEngine(clean, 1, 60).status, QEV_OK);
    ASSERT_EQ(runEngine(ghost, 1, 60).status, QEV_OK);
    const Region patch = {224.0 / 640, 288.0 / 640, 208.0 / 480, 272.0 / 480};
    const double with = meanLuma(ghost.frames[2], patch), without = meanLuma(clean.frames[2], patch);
    EXPECT_LT(std::fabs(with - without), 12.0) << "with patch " << with << ", without " << without;
}

/* A cancel at any point ends the run with 6, releases the run's buffers (the
 * leak checker sees the rest) and leaves the handle fit for the next run. */
TEST(PlainRoadE2E, CancelAtEachStageReleasesTheRun)
{
    QEV_EXP_HANDLE *h = nullptr;
    ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), QEV_OK);
    for (int32_t at : {0, 5, 12, 30, 49, 60, 90}) {
        Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
        RunResult r = runEngine(b, 1, 60, at, h);
        EXPECT_EQ(r.status, QEV_ERR_CANCEL) << "cancel at " << at;
    }
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    EXPECT_EQ(runEngine(b, 1, 60, -1, h).status, QEV_OK);
    /* Nothing the run set up points into released memory or into the frames. */
    for (int k = 0; k < 6; ++k) EXPECT_EQ(h->ppFused16[k], nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(h->ppRingT1[k], nullptr);
        EXPECT_EQ(h->ppHoldT2[k], nullptr);
        EXPECT_EQ(h->ppAlignHist[k], nullptr);
    }
    EXPECT_EQ(h->ppTileBufT1[0], nullptr);
    QEV_EXP_Uninit(nullptr, h);
}

/* The device entry points: real HDR frames from ORVOHDR and Tervane_HDR. */
TEST(PlainRoadE2E, DeviceEntryPointsFuse)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    const Frame mid = b.frames[1];
    Frame out = tvtest::makeFrame(QEV_FMT_NV12, 640, 480);
    ORVOHDR(640, 480, 640, 480, b.frames[0].data.data(), b.frames[1].data.data(), b.frames[2].data.data(),
            out.data.data(), 0, 60);
    EXPECT_GT(meanLuma(out, kDarkCorner), meanLuma(mid, kDarkCorner) + 3.0);
    EXPECT_GT(detail(out, kBrightWindow), detail(mid, kBrightWindow) * 1.5 + 0.5);
}

/* The same run on the threaded path, small enough for ThreadSanitizer. */
TEST(PlainRoadThreads, WholeRunIsRaceFree)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    EXPECT_EQ(runEngine(b, 1, 60).status, QEV_OK);
}

} // namespace
