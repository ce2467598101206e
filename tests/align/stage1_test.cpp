#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "align/search_align_fixture.h"
#include "core/stage.h"
#include "platform/platform.h"

using a2test::Engine;

namespace {

int32_t stage1(QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *in, int32_t n = 3, QEV_PROCESSCB cb = nullptr,
               void *user = nullptr)
{
    return QEV_AlignHighDynamicRangeImage_Stage1(nullptr, h, in, nullptr, n, nullptr, 2, 0, cb, user);
}

/* Three stops between the frames: the reference then holds both highlight
 * and shadow blocks, so both frames are searched together. */
tvtest::Bracket hdrBracket(uint32_t format, int w, int h, tvtest::Offset low, tvtest::Offset over,
                           double evStep = 2.0)
{
    return tvtest::makeNoiseBracket(format, w, h, low, over, evStep);
}

} // namespace

TEST(Stage1, RecoversEvenOffsetsIntoRoleSlots)
{
    struct Case {
        uint32_t format;
        int w, h;
        tvtest::Offset low, over;
    };
    const Case cases[] = {
        {QEV_FMT_NV12, 640, 480, {6, -4}, {-10, 8}},    {QEV_FMT_NV12, 640, 480, {-10, 8}, {6, -4}},
        {QEV_FMT_NV21, 640, 480, {6, -4}, {-10, 8}},    {QEV_FMT_LPI422H, 640, 480, {-10, 8}, {6, -4}},
        {QEV_FMT_YUYV, 640, 480, {6, -4}, {-10, 8}},    {QEV_FMT_UYVY, 640, 480, {-10, 8}, {6, -4}},
        {QEV_FMT_I420, 640, 480, {6, -4}, {-10, 8}},    {QEV_FMT_I422H, 640, 480, {-10, 8}, {6, -4}},
        {QEV_FMT_NV12, 1920, 1080, {6, -4}, {-10, 8}},  {QEV_FMT_LPI422H, 1920, 1080, {-10, 8}, {6, -4}},
        {QEV_FMT_NV12, 4000, 3000, {6, -4}, {-10, 8}},  {QEV_FMT_NV21, 4000, 3000, {-10, 8}, {6, -4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.w << "x" << c.h << " low "
                                        << c.low.dx << "," << c.low.dy);
        tvtest::Bracket b = hdrBracket(c.format, c.w, c.h, c.low, c.over);
        /* Input order over, low, reference: the slots follow the roles, not
         * the input order. */
        OSKV_OFFSCREEN in[3] = {b.in[2], b.in[0], b.in[1]};
        Engine e;
        ASSERT_EQ(stage1(e.h, in), 0);
        EXPECT_EQ(e.h->lImgIndexLow, 1);
        EXPECT_EQ(e.h->lImgIndex3, 2);
        EXPECT_EQ(e.h->lImgIndexOver, 0);
        EXPECT_EQ(e.h->lLumFlags, 3);
        EXPECT_EQ(e.h->lGlobalOffset[0].dx, c.low.dx);
        EXPECT_EQ(e.h->lGlobalOffset[0].dy, c.low.dy);
        EXPECT_EQ(e.h->lGlobalOffset[1].dx, c.over.dx);
        EXPECT_EQ(e.h->lGlobalOffset[1].dy, c.over.dy);
        EXPECT_EQ(e.h->lGlobalOffset[2].dx, 0);
        EXPECT_EQ(e.h->lGlobalOffset[2].dy, 0);
        const int32_t deghost[4] = {c.low.dx, c.over.dx, c.low.dy, c.over.dy};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.h->lDeghostShift[i], deghost[i]);
        EXPECT_EQ(e.h->lFusionMode, 0);
        EXPECT_EQ(e.h->lAlignFailed, 0);
        /* Geometry, grids, maps and the planes the tile stages read. */
        EXPECT_EQ(e.h->lGridW, (c.w + 255) / 256 + 2);
        EXPECT_EQ(e.h->lGridH, (c.h + 255) / 256 + 2);
        EXPECT_EQ(e.h->lCellMapW, (c.w + 31) / 32 + 2);
        ASSERT_NE(e.h->ppGridOffsetX[0], nullptr);
        ASSERT_NE(e.h->ppGridOffsetY[1], nullptr);
        EXPECT_EQ(e.h->ppGridOffsetX[2], nullptr);
        EXPECT_NE(e.h->pCellWeightOver, nullptr);
        EXPECT_NE(e.h->pMapDeltaV, nullptr);
        EXPECT_NE(e.h->pAlignScratchT2, nullptr);
        /* With the global offsets exact, the tiles have nothing left. */
        const int32_t nodes = e.h->lGridW * e.h->lGridH;
        int32_t residual = 0;
        for (int s = 0; s < 2; ++s)
            for (int32_t k = 0; k < nodes; ++k)
                residual += std::abs(e.h->ppGridOffsetX[s][k]) + std::abs(e.h->ppGridOffsetY[s][k]);
        EXPECT_EQ(residual, 0);
    }
}

TEST(Stage1, IdenticalAndFlatFramesStayPut)
{
    {
        Engine e;
        tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, 1920, 1080, {}, {});
        ASSERT_EQ(stage1(e.h, b.in), 0);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(e.h->lGlobalOffset[s].dx, 0);
            EXPECT_EQ(e.h->lGlobalOffset[s].dy, 0);
        }
    }
    /* Flat frames tie on every candidate of every level and tile. */
    Engine e;
    tvtest::Bracket b;
    const uint8_t levels[3] = {90, 150, 230};
    for (int i = 0; i < 3; ++i) {
        b.frames[i] = tvtest::makeFrame(QEV_FMT_NV12, 2000, 1500);
        tvtest::fillFrame(b.frames[i], levels[i]);
        b.in[i] = b.frames[i].rec;
    }
    ASSERT_EQ(stage1(e.h, b.in), 0);
    /* No highlight or shadow blocks: no global search; the first tile took
     * every frame's threshold from its histogram (one bin each). */
    EXPECT_EQ(e.h->lLumFlags, 0);
    EXPECT_EQ(e.h->lBitmapThresh[0], 149);
    EXPECT_EQ(e.h->lBitmapThresh[1], 89);
    EXPECT_EQ(e.h->lBitmapThresh[2], 229);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(e.h->lGlobalOffset[s].dx, 0);
        EXPECT_EQ(e.h->lGlobalOffset[s].dy, 0);
    }
    const int32_t nodes = e.h->lGridW * e.h->lGridH;
    for (int s = 0; s < 2; ++s)
        for (int32_t k = 0; k < nodes; ++k) {
            EXPECT_EQ(e.h->ppGridOffsetX[s][k], 0);
            EXPECT_EQ(e.h->ppGridOffsetY[s][k], 0);
        }
}

TEST(Stage1, ExposuresTooCloseEndTheStage)
{
    Engine e;
    tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, 640, 480, {}, {}, 0.1);
    EXPECT_EQ(stage1(e.h, b.in), QEV_ERR_EXPOSURE);
    EXPECT_EQ(e.h->pCellWeightRef, nullptr); /* nothing aligned */
    /* Two frames: the one pair is tested, and a pair far enough apart passes
     * without an alignment (only three frames are aligned). */
    Engine two;
    tvtest::Bracket c = hdrBracket(QEV_FMT_NV12, 640, 480, {8, 8}, {}, 1.0);
    EXPECT_EQ(stage1(two.h, c.in, 2), 0);
    EXPECT_EQ(two.h->lImgIndexOver, 1);
    EXPECT_EQ(two.h->lImgIndex3, 1);
    EXPECT_EQ(two.h->lGlobalOffset[0].dx, 0);
    EXPECT_EQ(two.h->ppGridOffsetX[0], nullptr);
}

TEST(Stage1, FramesOutsideTheAlignedFormatsAreMeasuredOnly)
{
    Engine e;
    tvtest::Bracket b = hdrBracket(QEV_FMT_I420B, 640, 480, {6, 6}, {6, 6});
    ASSERT_EQ(stage1(e.h, b.in), 0);
    EXPECT_EQ(e.h->lAlignBlock, 256); /* the constants are still written */
    EXPECT_EQ(e.h->lGlobalOffset[0].dx, 0);
    EXPECT_EQ(e.h->lGlobalOffset[1].dx, 0);
    EXPECT_EQ(e.h->ppGridOffsetX[0], nullptr);
    EXPECT_EQ(e.h->pAlignScratchT1, nullptr);
}

TEST(Stage1, TinyFramesAreMeasuredButNotSearched)
{
    /* One block and one tile: no level of the search is large enough. */
    Engine e;
    tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, 32, 32, {4, 2}, {-2, 2});
    ASSERT_EQ(stage1(e.h, b.in), 0);
    EXPECT_EQ(e.h->lStatMapW, 1);
    EXPECT_EQ(e.h->lGridW, 3);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(e.h->lGlobalOffset[s].dx, 0);
        EXPECT_EQ(e.h->lGlobalOffset[s].dy, 0);
    }
    ASSERT_NE(e.h->ppGridOffsetX[0], nullptr);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(e.h->ppGridOffsetX[0][k], 0);
}

TEST(Stage1, MotionLimitsSetTheFallbackFlags)
{
    struct Case {
        int w, h;
        tvtest::Offset low, over;
        int32_t fusionMode, alignFailed;
    };
    /* 640 x 480 and 1920 x 1080 search five levels: limit 54 per component. */
    const Case cases[] = {
        {640, 480, {64, 0}, {-2, 2}, 5, 10}, /* beyond the limit */
        {1920, 1080, {40, 30}, {0, 0}, 0, 10}, /* 40 + 30 > 64 */
        {1920, 1080, {30, 30}, {-2, 2}, 0, 0}, /* 30 + 30 within */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " low " << c.low.dx << "," << c.low.dy);
        Engine e;
        tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, c.w, c.h, c.low, c.over);
        ASSERT_EQ(stage1(e.h, b.in), 0); /* the run goes on with what was found */
        EXPECT_EQ(e.h->lGlobalOffset[0].dx, c.low.dx);
        EXPECT_EQ(e.h->lGlobalOffset[0].dy, c.low.dy);
        EXPECT_EQ(e.h->lFusionMode, c.fusionMode);
        EXPECT_EQ(e.h->lAlignFailed, c.alignFailed);
    }
}

TEST(Stage1, ProgressIsReportedInOrderAndCancels)
{
    /* 4000 x 3000: one report before each frame (+1 after it), then two
     * reports (+1 each) on each of the two searched levels with four or more
     * levels below the top. */
    tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, 4000, 3000, {6, -4}, {-10, 8});
    {
        Engine e;
        a2test::Progress p;
        ASSERT_EQ(stage1(e.h, b.in, 3, a2test::recordProgress, &p), 0);
        EXPECT_EQ(p.seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(e.h->lProgress, 7);
    }
    {
        /* Cancelled before the first frame is measured. */
        Engine e;
        a2test::Progress p;
        p.cancelAt = 0;
        EXPECT_EQ(stage1(e.h, b.in, 3, a2test::recordProgress, &p), QEV_ERR_CANCEL);
        EXPECT_EQ(e.h->ppHistY[0], nullptr);
    }
    {
        /* Cancelled in the global search: offsets stay 0, no grids are made. */
        Engine e;
        a2test::Progress p;
        p.cancelAt = 4;
        EXPECT_EQ(stage1(e.h, b.in, 3, a2test::recordProgress, &p), QEV_ERR_CANCEL);
        EXPECT_EQ(p.seen.size(), 5u);
        EXPECT_EQ(e.h->lGlobalOffset[0].dx, 0);
        EXPECT_EQ(e.h->lGlobalOffset[1].dx, 0);
        EXPECT_EQ(e.h->ppGridOffsetX[0], nullptr);
    }
}

TEST(Stage1, TileSearchesAfterAOneFrameSearchUseEveryFrameOwnThreshold)
{
    /* A bright scene one stop apart: the reference has highlights and no
     * block dark enough for the over frame to get weight, so only the low
     * frame is searched globally; that search caches the low frame's
     * threshold where the over frame's belongs. */
    Engine e;
    tvtest::Bracket b;
    const tvtest::Offset off[3] = {{6, -4}, {}, {}};
    const int base[3] = {90, 150, 200}; /* luma 90..190, 150..250, 200..255 */
    for (int i = 0; i < 3; ++i) {
        b.frames[i] = tvtest::makeFrame(QEV_FMT_NV12, 1920, 1080);
        tvtest::renderNoiseScene(b.frames[i], 0.5, off[i]);
        OSKV_OFFSCREEN &r = b.frames[i].rec;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                uint8_t &v = r.ppu8Plane[0][(size_t)y * r.pitch[0] + x];
                v = (uint8_t)std::min(255, base[i] + v * 100 / 255);
            }
        b.in[i] = r;
    }
    ASSERT_EQ(stage1(e.h, b.in), 0);
    ASSERT_EQ(e.h->lLumFlags, 1);
    EXPECT_EQ(e.h->lGlobalOffset[0].dx, 6);
    EXPECT_EQ(e.h->lGlobalOffset[0].dy, -4);
    /* The tiles thresholded each frame at its own level: darker frame,
     * lower threshold. */
    EXPECT_LT(e.h->lBitmapThresh[1], e.h->lBitmapThresh[0]);
    EXPECT_GT(e.h->lBitmapThresh[2], e.h->lBitmapThresh[0]);
}

TEST(Stage1, EveryAllocationFailureIsReported)
{
    /* Whichever allocation fails, the stage either reports 4 or has every
     * buffer the later stages read. A failure of the tile extremes or of
     * the plane refinement once passed as success with those missing. */
    tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, 640, 480, {6, -4}, {-10, 8});
    int quiet = 0;
    for (long n = 1; n < 1000 && quiet < 20; ++n) {
        Engine e;
        tv_fail_alloc_after(n);
        const int32_t st = stage1(e.h, b.in);
        tv_fail_alloc_after(0);
        SCOPED_TRACE(n);
        if (st == QEV_OK) {
            ++quiet;
            EXPECT_NE(e.h->pRefBlockMin, nullptr);
            EXPECT_NE(e.h->pMapDeltaU, nullptr);
            EXPECT_NE(e.h->pMapU3, nullptr);
            EXPECT_NE(e.h->pChromaLineBuf, nullptr);
            EXPECT_NE(e.h->pAlignScratchT1, nullptr);
            EXPECT_NE(e.h->pAlignScratchT2, nullptr);
            for (int s = 0; s < 2; ++s) {
                EXPECT_NE(e.h->ppGridOffsetX[s], nullptr);
                EXPECT_NE(e.h->ppGridOffsetY[s], nullptr);
            }
            EXPECT_NE(e.h->pCellWeightLow, nullptr);
        } else {
            quiet = 0;
            EXPECT_EQ(st, QEV_ERR_NOMEM);
        }
    }
    EXPECT_EQ(quiet, 20);
}

TEST(Stage1, RunningAgainReplacesTheBuffersOfTheFirstRun)
{
    /* A second stage 1 on the same handle, and the set-up from stored
     * offsets after it, take new extremes, chroma line, scratch areas, grids
     * and maps; the old ones are released (the leak check sees any left). */
    Engine e;
    tvtest::Bracket a = hdrBracket(QEV_FMT_NV12, 640, 480, {6, -4}, {-10, 8});
    tvtest::Bracket b = hdrBracket(QEV_FMT_NV12, 640, 480, {-2, 4}, {8, 0});
    ASSERT_EQ(stage1(e.h, a.in), 0);
    ASSERT_EQ(stage1(e.h, b.in), 0);
    EXPECT_EQ(e.h->lGlobalOffset[0].dx, -2);
    EXPECT_EQ(e.h->lGlobalOffset[0].dy, 4);
    EXPECT_EQ(e.h->lGlobalOffset[1].dx, 8);
    EXPECT_EQ(e.h->lGlobalOffset[1].dy, 0);
    ASSERT_EQ(QEV_Alignment3Image_SLGlobal(nullptr, e.h, 640, 480), 0);
    EXPECT_NE(e.h->pRefBlockMin, nullptr);
    EXPECT_NE(e.h->pChromaLineBuf, nullptr);
    ASSERT_NE(e.h->pAlignScratchT1, nullptr);
    EXPECT_EQ((uint8_t *)e.h->ppAlignHist[2], e.h->pAlignScratchT1 + 4 * 256 * 256);
    EXPECT_NE(e.h->pCellWeightRef, nullptr);
}
