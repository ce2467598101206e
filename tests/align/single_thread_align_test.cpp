// Alignment in one call on the calling thread, against the staged alignment
// of the plain road (global stage, two local workers, post stage) on the
// same bracket, and the one-frame alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "staged_fixture.h"
#include "tervane_hdr.h"

namespace {

using a2test::Progress;
using a2test::Staged;

tvtest::Bracket shifted(int W = 1024, int H = 768, int dxL = 6, int dyL = -4, int dxO = -10, int dyO = 8)
{
    return a2test::offsetBracket(QEV_FMT_NV12, W, H, dxL, dyL, dxO, dyO);
}

std::vector<int32_t> grid(const QEV_EXP_HANDLE *h, int k)
{
    const int32_t *g = k < 2 ? (k == 0 ? h->ppGridOffsetX[0] : h->ppGridOffsetY[0])
                             : (k == 2 ? h->ppGridOffsetX[1] : h->ppGridOffsetY[1]);
    return std::vector<int32_t>(g, g + (size_t)h->lGridW * h->lGridH);
}

int32_t byRef(Staged &s, Progress *p = nullptr)
{
    std::memset(s.h->lGlobalOffset, 0, sizeof s.h->lGlobalOffset);
    return QEV_AlignmentByRef(nullptr, s.h, s.b.in, 3, &s.h->lGlobalOffset[0].dx, p ? a2test::recordProgress : nullptr,
                              p);
}

} // namespace

TEST(SingleThreadAlign, GivesTheShiftsGridsAndMapsOfTheStagedAlignment)
{
    // Stage 1 aligned once already; the staged run aligns again, so that
    // both have run the match tables and highlight analysis twice.
    Staged staged(shifted());
    ASSERT_EQ(staged.st, 0);
    std::memset(staged.h->lGlobalOffset, 0, sizeof staged.h->lGlobalOffset);
    ASSERT_EQ(QEV_AlignmentByRef_Global(nullptr, staged.h, staged.b.in, 3, &staged.h->lGlobalOffset[0].dx, nullptr, nullptr), 0);
    ASSERT_EQ(staged.half(0), 0);
    ASSERT_EQ(staged.half(1), 0);
    QEV_EXP_HANDLE *h = staged.h;
    OSKV_OFFSCREEN *in = staged.b.in;
    int32_t *g = &h->lGlobalOffset[0].dx;
    ASSERT_EQ(QEV_Alignment3Image_Local_Post(nullptr, h, in[h->lImgIndex3].ppu8Plane[0],
                                             in[h->lImgIndexLow].ppu8Plane[0], in[h->lImgIndexOver].ppu8Plane[0],
                                             QEV_FMT_NV12, 1024, 768, 1024, &g[0], &g[1], &g[2], &g[3]),
              0);

    Staged one(shifted());
    ASSERT_EQ(one.st, 0);
    Progress p;
    ASSERT_EQ(byRef(one, &p), 0);
    const QEV_EXP_HANDLE *o = one.h;
    EXPECT_EQ(o->lGlobalOffset[0].dx, 6);
    EXPECT_EQ(o->lGlobalOffset[0].dy, -4);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(o->lGlobalOffset[s].dx, h->lGlobalOffset[s].dx);
        EXPECT_EQ(o->lGlobalOffset[s].dy, h->lGlobalOffset[s].dy);
    }
    ASSERT_EQ(o->lGridW, h->lGridW);
    ASSERT_EQ(o->lGridH, h->lGridH);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(grid(o, k), grid(h, k)) << "grid " << k;
    EXPECT_EQ(one.maps(), staged.maps());
    // The one scratch area is gone with the post stage; no tile weight maps
    // stay attached.
    EXPECT_EQ(o->pAlignScratchT1, nullptr);
    EXPECT_EQ(o->ppDiffBlockT1[0], nullptr);

    // Reports: the tile weights between the search's and 41, last 41.
    ASSERT_FALSE(p.seen.empty());
    EXPECT_EQ(p.seen.back(), 41);
    EXPECT_EQ(o->lProgress, 41);
    for (size_t i = 1; i < p.seen.size(); ++i) EXPECT_GE(p.seen[i], p.seen[i - 1]) << i;
}

TEST(SingleThreadAlign, CancelAndFailedAllocationsLeaveTheEngineGridsAndMaps)
{
    // A cancel at the first tile-weight report (the twelfth tile's report
    // is the last before 41).
    {
        Staged s(shifted());
        Progress all;
        ASSERT_EQ(byRef(s, &all), 0);
        Staged c(shifted());
        const int32_t *gridBefore = c.h->ppGridOffsetX[0];
        const int16_t *mapBefore = c.h->pCellWeightLow;
        Progress p;
        p.cancelAt = (int)all.seen.size() - 2;
        EXPECT_EQ(byRef(c, &p), QEV_ERR_CANCEL);
        EXPECT_EQ(c.h->ppGridOffsetX[0], gridBefore);
        EXPECT_EQ(c.h->pCellWeightLow, mapBefore);
        EXPECT_EQ(c.h->ppDiffBlockT1[0], nullptr);
    }
    // Every allocation of the call in turn: 4 or success, nothing leaked
    // (AddressSanitizer) and no tile weight map left attached.
    int quiet = 0;
    for (long n = 1; n < 400 && quiet < 10; ++n) {
        Staged s(shifted(640, 512));
        ASSERT_EQ(s.st, 0);
        const int32_t *gridBefore = s.h->ppGridOffsetX[1];
        tv_fail_alloc_after(n);
        const int32_t st = byRef(s);
        tv_fail_alloc_after(0);
        SCOPED_TRACE(n);
        if (st == QEV_OK) {
            ++quiet;
            continue;
        }
        EXPECT_EQ(st, QEV_ERR_NOMEM);
        EXPECT_EQ(s.h->ppDiffBlockT1[0], nullptr);
        if (s.h->ppGridOffsetX[1] != gridBefore) {
            EXPECT_NE(s.h->ppGridOffsetX[1], nullptr);
        }
    }
}

TEST(SingleThreadAlign, OneFrameAlignmentFillsOnlyItsSlot)
{
    // Slot 1 aligns the low frame into grids of slot 0, slot 2 the over
    // frame (thresholded at its own level) into slot 1.
    for (int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        Staged s(shifted());
        ASSERT_EQ(s.st, 0);
        QEV_EXP_HANDLE *h = s.h;
        OSKV_OFFSCREEN *in = s.b.in;
        const int other = slot == 1 ? h->lImgIndexLow : h->lImgIndexOver;
        int32_t *keep[2] = {h->ppGridOffsetX[2 - slot], h->ppGridOffsetY[2 - slot]};
        int32_t *const hist0 = h->ppAlignHist[0];
        int32_t dx = 99, dy = 99;
        Progress p;
        ASSERT_EQ(QEV_Alignment2Image(nullptr, h, in[h->lImgIndex3].ppu8Plane[0], in[other].ppu8Plane[0],
                                      QEV_FMT_NV12, 1024, 768, 1024, &dx, &dy, slot, a2test::recordProgress, &p),
                  0);
        EXPECT_EQ(dx, slot == 1 ? 6 : -10);
        EXPECT_EQ(dy, slot == 1 ? -4 : 8);
        const int32_t *gx = h->ppGridOffsetX[slot - 1];
        for (int i = 0; i < h->lGridW * h->lGridH; ++i) EXPECT_EQ(gx[i], 0) << i;
        EXPECT_EQ(h->ppGridOffsetX[2 - slot], keep[0]);
        EXPECT_EQ(h->ppGridOffsetY[2 - slot], keep[1]);
        EXPECT_EQ(h->ppAlignHist[0], hist0); // its own table block is given back
        ASSERT_FALSE(p.seen.empty());
        EXPECT_EQ(p.seen.back(), 41);
        EXPECT_EQ(QEV_Alignment2Image(nullptr, h, in[0].ppu8Plane[0], in[1].ppu8Plane[0], QEV_FMT_NV12, 1024, 768,
                                      1024, &dx, &dy, 3, nullptr, nullptr),
                  QEV_ERR_PARAM);
    }
}
