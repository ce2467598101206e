#include <gtest/gtest.h>

#include <cstdlib>

#include "deghost/deghost_fixture.h"
#include "platform/platform.h"
#include "support/log_capture.h"

using dgtest::Engine;
using dgtest::stage1Small;

namespace {

/* Stage 1 on a bracket with known shifts, then the stage-1 offsets moved
 * five pixels from the truth, so that a kept offset shows (a refinement
 * further than a small-image pixel from the global offset is not trusted). */
struct Refine {
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 1024, 768, {6, -4}, {-10, 8}, 2.0);
    Engine e;
    Refine()
    {
        EXPECT_EQ(stage1Small(e.h, b.in), 0);
        e.h->lGlobalOffset[0] = {11, -9};
        e.h->lGlobalOffset[1] = {-5, 3};
    }
};

bool kept(const QEV_EXP_HANDLE *h, int slot)
{
    const QEV_OFFSET want = slot == 0 ? QEV_OFFSET{11, -9} : QEV_OFFSET{-5, 3};
    return h->lGlobalOffset[slot].dx == want.dx && h->lGlobalOffset[slot].dy == want.dy;
}

bool refined(const QEV_EXP_HANDLE *h, int slot)
{
    const QEV_OFFSET truth = slot == 0 ? QEV_OFFSET{6, -4} : QEV_OFFSET{-10, 8};
    return std::abs(h->lGlobalOffset[slot].dx - truth.dx) <= 1 && std::abs(h->lGlobalOffset[slot].dy - truth.dy) <= 1;
}

} // namespace

TEST(RefineShift, TheReferenceIsCopiedForTheTrackerAndStaleEntriesAreForgotten)
{
    Refine r;
    QEV_EXP_HANDLE *h = r.e.h;
    /* Entries of an earlier run's pool are forgotten, not freed. */
    OSKV_OFFSCREEN stale{};
    h->pScaleDstImg[0] = h->pScaleDstImg[2] = &stale;
    tvtest::LogCapture log;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, h, r.b.in), 0);
    const OSKV_OFFSCREEN *s = h->pScaleDstImg[1];
    ASSERT_NE(s, nullptr);
    const OSKV_OFFSCREEN &small = h->pSmallImgList[1];
    ASSERT_EQ(s->width, small.width);
    ASSERT_EQ(s->height, small.height);
    EXPECT_EQ(s->u32PixelArrayFormat, (uint32_t)QEV_FMT_I444);
    ASSERT_NE(h->ppDiffMask[0], nullptr);
    ASSERT_NE(h->ppDiffMask[1], nullptr);
    EXPECT_TRUE(log.has("lImgIndex3 = 1\n", TV_LOG_INFO));
    EXPECT_TRUE(log.has("pExpHandle->pScaleDstImg[lImgIndex3]->width = 128\n", TV_LOG_INFO));
    /* Each slot either refined to the truth or kept its stage-1 offset;
     * never the zero pair a failed flow alignment leaves. */
    for (int slot = 0; slot < 2; ++slot) EXPECT_TRUE(kept(h, slot) || refined(h, slot)) << slot;
    for (int k = 0; k < 3; ++k) {
        if (k != 1 && h->pScaleDstImg[k] != nullptr) {
            EXPECT_NE(h->pScaleDstImg[k], &stale);
        }
    }
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
}

TEST(RefineShift, RefinedShiftLiesWithinOneFullFramePixel)
{
    Refine r;
    QEV_EXP_HANDLE *h = r.e.h;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, h, r.b.in), 0);
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    EXPECT_TRUE(refined(h, 0));
    EXPECT_TRUE(refined(h, 1));
}

TEST(RefineShift, AnyFailureKeepsTheStageOneOffsets)
{
    /* Every allocation of the step in turn fails: the status is 0 or 4,
     * and an offset is either refined or the stage-1 one. */
    int keptRuns = 0;
    for (long n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        Refine r;
        QEV_EXP_HANDLE *h = r.e.h;
        tv_fail_alloc_after(n);
        const int32_t st = QEV_Warpp_And_Caldif(nullptr, h, r.b.in);
        tv_fail_alloc_after(0);
        EXPECT_TRUE(st == 0 || st == QEV_ERR_NOMEM) << st;
        for (int slot = 0; slot < 2; ++slot) {
            EXPECT_TRUE(kept(h, slot) || refined(h, slot)) << slot;
            keptRuns += st == 0 && kept(h, slot);
        }
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    }
    EXPECT_GT(keptRuns, 0);
}

TEST(RefineShift, AFailedFlowAlignmentKeepsTheStageOneOffset)
{
    /* The scaled images come from the run's pool: pools of growing size
     * reach one where the tracker is set up but the low frame's warped copy
     * no longer fits. */
    int flowFailures = 0;
    for (size_t kb = 64; kb <= 512 && !flowFailures; kb += 4) {
        SCOPED_TRACE(kb);
        Refine r;
        QEV_EXP_HANDLE *h = r.e.h;
        std::vector<uint8_t> block(kb * 1024);
        MHandle pool = MMemMgrCreate(block.data(), block.size());
        tvtest::LogCapture log;
        const int32_t st = QEV_Warpp_And_Caldif(pool, h, r.b.in);
        EXPECT_TRUE(st == 0 || st == QEV_ERR_NOMEM) << st;
        if (log.has("flow alignment of frame 0 failed (4), global offset 11 -9 kept\n")) {
            ++flowFailures;
            EXPECT_TRUE(kept(h, 0));
        }
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], pool);
        MMemMgrDestroy(pool);
    }
    EXPECT_EQ(flowFailures, 1);
}

TEST(RefineShift, AFrameWithoutFeaturesKeepsItsStageOneOffset)
{
    const uint8_t levels[3] = {40, 100, 200};
    dgtest::FlatBracket b(QEV_FMT_NV12, 1024, 768, levels);
    Engine e;
    ASSERT_EQ(stage1Small(e.h, b.in), 0);
    e.h->lGlobalOffset[0] = {11, -9};
    e.h->lGlobalOffset[1] = {-5, 3};
    tvtest::LogCapture log;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, e.h, b.in), 0);
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&e.h->pScaleDstImg[k], nullptr);
    EXPECT_TRUE(kept(e.h, 0));
    EXPECT_TRUE(kept(e.h, 1));
    EXPECT_TRUE(log.has("no features to track in frame 0, global offset 11 -9 kept\n"));
}

TEST(RefineShift, TwoFramesAlignOnlyTheLowFrame)
{
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 1024, 768, {6, -4}, {}, 2.0);
    Engine e;
    ASSERT_EQ(stage1Small(e.h, b.in, 2), 0);
    e.h->lGlobalOffset[1] = {-5, 3};
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, e.h, b.in), 0);
    EXPECT_TRUE(kept(e.h, 1));
    const int n = e.h->pSmallImgList[0].width * e.h->pSmallImgList[0].height;
    for (int i = 0; i < n; ++i) ASSERT_EQ(e.h->ppDiffMask[1][i], 0);
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&e.h->pScaleDstImg[k], nullptr);
}

TEST(RefineShift, RejectsARunWithoutSmallImages)
{
    Engine e;
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 256, 256, {}, {}, 2.0);
    EXPECT_EQ(QEV_Warpp_And_Caldif(nullptr, e.h, b.in), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_Warpp_And_Caldif(nullptr, nullptr, b.in), QEV_ERR_PARAM);
}

TEST(RefineShift, AMovingPatchIsMarkedInTheLowFramesMask)
{
    /* The patch sits at x = 128 in the low frame and at x = 448 in the
     * reference and the over frame. */
    tvtest::SceneOptions opts[3];
    for (auto &o : opts) {
        o.patch = true;
        o.patchY = 192;
        o.patchSize = 96;
        o.patchRadiance = 0.02;
    }
    opts[0].patchX = 128;
    opts[1].patchX = opts[2].patchX = 448;
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 1024, 768, 1.0, opts);
    Engine e;
    ASSERT_EQ(stage1Small(e.h, b.in), 0);
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, e.h, b.in), 0);
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&e.h->pScaleDstImg[k], nullptr);
    const int sw = e.h->pSmallImgList[0].width;
    auto mask = [&](int slot, int fx, int fy) { return e.h->ppDiffMask[slot][(fy / 8) * sw + fx / 8]; };
    /* Centres of the two patch positions, in full-frame pixels. */
    EXPECT_GT(mask(0, 176, 240), 15);
    EXPECT_GT(mask(0, 496, 240), 15);
    EXPECT_LE(mask(1, 176, 240), 15);
    EXPECT_LE(mask(1, 496, 240), 15);
}

TEST(RefineShift, TheSoftAlignChainRunsForTheSemiPlanarFormats)
{
    const uint32_t formats[] = {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H};
    for (uint32_t f : formats) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        tvtest::Bracket b = tvtest::makeNoiseBracket(f, 1024, 768, {6, -4}, {-10, 8}, 2.0);
        Engine e;
        QEV_EXP_HANDLE *h = e.h;
        ASSERT_EQ(stage1Small(h, b.in), 0);
        ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, h, b.in), 0);
        EXPECT_TRUE(refined(h, 0));
        EXPECT_TRUE(refined(h, 1));
        ASSERT_EQ(Cal_Pre_Mask_Grad(nullptr, h, h->pSmallImgList), 0);
        ASSERT_EQ(Cal_SmallImg(nullptr, h, h->pSmallImgList), 0);
        EXPECT_EQ(h->GhostSmall, 1);
        /* With the frames aligned, the fused luma lies between the darkest
         * and the brightest frame almost everywhere. */
        const int n = 128 * 96;
        int inside = 0;
        for (int i = 0; i < n; ++i) {
            const int F = h->pFusedSmallImg->ppu8Plane[0][i];
            const int lo = h->pSmallImgList[h->lImgIndexLow].ppu8Plane[0][i];
            const int hi = h->pSmallImgList[h->lImgIndexOver].ppu8Plane[0][i];
            inside += F >= lo - 2 && F <= hi + 2;
        }
        EXPECT_GT(inside, n * 95 / 100);
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    }
}

TEST(RefineShift, ATrackedShiftFarFromTheGlobalOneIsNotTrusted)
{
    /* Stage-1 offsets 40 pixels from the truth: the tracked shifts (near the
     * truth) lie five small-image pixels away and are taken for a false
     * match, so both frames keep their global offsets and no tile offsets. */
    Refine r;
    QEV_EXP_HANDLE *h = r.e.h;
    h->lGlobalOffset[0] = {46, 36};
    h->lGlobalOffset[1] = {30, 48};
    tvtest::LogCapture log;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, h, r.b.in), 0);
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    EXPECT_EQ(h->lGlobalOffset[0].dx, 46);
    EXPECT_EQ(h->lGlobalOffset[0].dy, 36);
    EXPECT_EQ(h->lGlobalOffset[1].dx, 30);
    EXPECT_EQ(h->lGlobalOffset[1].dy, 48);
    bool logged = false;
    for (const tvtest::LogLine &l : log.lines())
        logged = logged || l.text.find("of frame 0 disagrees with the global offset 46 36, kept") != std::string::npos;
    EXPECT_TRUE(logged);
    const size_t n = (size_t)h->lGridW * h->lGridH;
    for (int slot = 0; slot < 2; ++slot)
        for (size_t i = 0; i < n && h->ppGridOffsetX[slot]; ++i) {
            ASSERT_EQ(h->ppGridOffsetX[slot][i], 0);
            ASSERT_EQ(h->ppGridOffsetY[slot][i], 0);
        }
}
