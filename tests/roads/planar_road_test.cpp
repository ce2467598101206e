// Whole plain-road runs of planar (I420, I422H) and packed (YUYV) brackets:
// the qualities of the semi-planar runs, and the same luma as NV12 frames of
// the same scene.
#include <gtest/gtest.h>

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
using tvtest::lumaAt;
using tvtest::meanLuma;
using tvtest::Region;

std::vector<int32_t> *gProgress;

int32_t runEngine(Bracket &b, int32_t mode = 1, int32_t strength = 60, int32_t resultIdx = 2)
{
    QEV_EXP_HANDLE *h = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &h) != QEV_OK) return -1;
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM param = {strength, 0};
    const int32_t st = QEV_RunAlignHighDynamicRangeImage(
        nullptr, h, in, 3, out, resultIdx, &param, mode,
        [](int32_t p, int32_t, void *) {
            if (gProgress) gProgress->push_back(p);
            return 0;
        },
        nullptr);
    QEV_EXP_Uninit(nullptr, h);
    return st;
}

struct SizeCase {
    uint32_t format;
    int width, height;
};

class PlanarRoad : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PlanarRoad, LiftsShadowsAndKeepsHighlights)
{
    const SizeCase c = GetParam();
    Bracket b = tvtest::makeBracket(c.format, c.width, c.height, 2.0);
    const Frame mid = b.frames[1];
    std::vector<int32_t> progress;
    gProgress = &progress;
    const int32_t st = runEngine(b);
    gProgress = nullptr;
    ASSERT_EQ(st, QEV_OK);
    const Frame &res = b.frames[2];
    EXPECT_GT(meanLuma(res, kDarkCorner), meanLuma(mid, kDarkCorner) + 3.0);
    EXPECT_GT(detail(res, kBrightWindow), detail(mid, kBrightWindow) * 1.5 + 0.5);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlanarRoad,
    ::testing::Values(SizeCase{QEV_FMT_I420, 640, 480}, SizeCase{QEV_FMT_I420, 1000, 750},
                      SizeCase{QEV_FMT_I420, 1920, 1080},
                      SizeCase{QEV_FMT_I422H, 640, 480}, SizeCase{QEV_FMT_I422H, 1000, 750},
                      SizeCase{QEV_FMT_I422H, 1920, 1080}, SizeCase{QEV_FMT_YUYV, 640, 480},
                      SizeCase{QEV_FMT_YUYV, 1000, 750}, SizeCase{QEV_FMT_YUYV, 1920, 1080}));

/* The formats differ in their chroma layout, not in the luma rules. The I420
 * tone rows stop looking ahead to the next gain-grid row 16 rows above the
 * bottom (the others 8), so the last 16 rows are left out of the bound. */
TEST(PlanarRoad, LumaAgreesWithNV12)
{
    Bracket nv = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    ASSERT_EQ(runEngine(nv), QEV_OK);
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        SCOPED_TRACE(testing::Message() << std::hex << fmt);
        Bracket b = tvtest::makeBracket(fmt, 640, 480, 2.0);
        ASSERT_EQ(runEngine(b), QEV_OK);
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < 480 - 16; ++y)
            for (int x = 0; x < 640; ++x) {
                const int d = std::abs(lumaAt(b.frames[2], x, y) - lumaAt(nv.frames[2], x, y));
                sum += d;
                worst = std::max(worst, d);
            }
        EXPECT_LT(sum / (640.0 * 464.0), 1.0);
        EXPECT_LE(worst, 6);
    }
}

/* A patch that only the bright frame sees must not show in the result. */
TEST(PlanarRoad, MovingPatchIsTakenFromOneFrame)
{
    tvtest::SceneOptions opts[3];
    opts[2].patch = true;
    opts[2].patchX = 224;
    opts[2].patchY = 208;
    opts[2].patchSize = 64;
    const Region patch = {224.0 / 640, 288.0 / 640, 208.0 / 480, 272.0 / 480};
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        SCOPED_TRACE(testing::Message() << std::hex << fmt);
        Bracket clean = tvtest::makeBracket(fmt, 640, 480, 2.0);
        Bracket ghost = tvtest::makeBracket(fmt, 640, 480, 2.0, opts);
        ASSERT_EQ(runEngine(clean), QEV_OK);
        ASSERT_EQ(runEngine(ghost), QEV_OK);
        const double with = meanLuma(ghost.frames[2], patch), without = meanLuma(clean.frames[2], patch);
        EXPECT_LT(std::fabs(with - without), 12.0) << "with patch " << with << ", without " << without;
    }
}

/* Odd widths and heights of the form 4n + 2 (direct mode for I420). */
/* Packed 4:2:2 with luma second (0x503) is measured but has no fusion
 * family: the run ends with status 3 instead of handing back the frames
 * unfused as a success. */
/* In modes 2 and 3 the plain road copies its result from record 2 to the
 * record the caller asked for, in every format it fuses. */
TEST(PlanarRoad, ResultIsCopiedToTheRequestedRecord)
{
    for (uint32_t f : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        SCOPED_TRACE(f);
        Bracket b = tvtest::makeBracket(f, 320, 240, 2.0);
        ASSERT_EQ(runEngine(b, 2, 60, 0), QEV_OK);
        EXPECT_TRUE(b.frames[0].data == b.frames[2].data);
    }
}

TEST(PlanarRoad, FormatWithoutFusionIsRefused)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_YUYV, 320, 240, 2.0);
    for (int k = 0; k < 3; ++k) { /* YUYV to UYVY: swap each byte pair */
        std::vector<uint8_t> &d = b.frames[k].data;
        for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
        b.frames[k].rec.u32PixelArrayFormat = b.in[k].u32PixelArrayFormat = QEV_FMT_UYVY;
    }
    EXPECT_EQ(runEngine(b), QEV_ERR_FORMAT);
}

TEST(PlanarRoad, OddSizesStayInTheirFrames)
{
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        for (SizeCase c : {SizeCase{fmt, 642, 482}, SizeCase{fmt, 645, 486}}) {
            SCOPED_TRACE(testing::Message() << std::hex << fmt << std::dec << " " << c.width << "x" << c.height);
            Bracket b = tvtest::makeBracket(fmt, c.width, c.height, 2.0);
            const Frame mid = b.frames[1];
            ASSERT_EQ(runEngine(b), QEV_OK);
            EXPECT_GT(meanLuma(b.frames[2], kDarkCorner), meanLuma(mid, kDarkCorner) + 3.0);
        }
    }
}

/* Every format's whole run on the threaded path, under ThreadSanitizer. */
TEST(PlanarRoadThreads, WholeRunsAreRaceFree)
{
    for (uint32_t fmt : {QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV}) {
        Bracket b = tvtest::makeBracket(fmt, 640, 480, 2.0);
        EXPECT_EQ(runEngine(b), QEV_OK) << std::hex << fmt;
    }
}

} // namespace
