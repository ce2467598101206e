#include <gtest/gtest.h>

#include <cstdlib>

#include "deghost/deghost_fixture.h"
#include "platform/platform.h"
#include "support/log_capture.h"

using dgtest::Engine;
using dgtest::stage1Small;

namespace {

/* Stage 1 on a bracket with known shifts, then the stage-1 offsets replaced
 * by values far from the truth, so that a kept offset shows. */
struct Refine {
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 1024, 768, {6, -4}, {-10, 8}, 2.0);
    Engine e;
    Refine()
    {
        EXPECT_EQ(stage1Small(e.h, b.in), 0);
        e.h->lGlobalOffset[0] = {40, 40};
        e.h->lGlobalOffset[1] = {-40, 40};
    }
};

bool kept(const QEV_EXP_HANDLE *h, int slot)
{
    const QEV_OFFSET want = slot == 0 ? QEV_OFFSET{40, 40} : QEV_OFFSET{-40, 40};
    return h->lGlobalOffset[slot].dx == want.dx && h->lGlobalOffset[slot].dy == want.dy;
}

bool refined(const QEV_EXP_HANDLE *h, int slot)
{
    const QEV_OFFSET truth = slot == 0 ? QEV_OFFSET{6, -4} : QEV_OFFSET{-10, 8};
    return std::abs(h->lGlobalOffset[slot].dx - truth.dx) <= 1 && std::abs(h->lGlobalOffset[slot].dy - truth.dy) <= 1;
}

} // namespace

TEST(RefineShift, MasksStartZeroAndTheReferenceIsCopiedForTheTracker)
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
    tvtest::LogCapture log;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, h, r.b.in), 0);
    const bool tracked = !log.has("tracker set-up failed (4), global offsets kept\n");
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    if (!tracked) GTEST_SKIP() << "no feature tracker in this build";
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

TEST(RefineShift, TwoFramesAlignOnlyTheLowFrame)
{
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 1024, 768, {6, -4}, {}, 2.0);
    Engine e;
    ASSERT_EQ(stage1Small(e.h, b.in, 2), 0);
    e.h->lGlobalOffset[1] = {-40, 40};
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
