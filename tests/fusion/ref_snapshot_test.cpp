// The snapshot of the reference rows that the tone road's bands read where
// the copying warp clamps a source row at the frame's edges.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "fusion/tone_fusion.h"

namespace {

TEST(ReferenceSnapshot, ClampedWarpReadsTheRowsAsTheyWereBeforeTheFusion)
{
    const int W = 16, H = 16;
    std::vector<uint8_t> src(W * H, 100), srcC(W * H, 128), plane(W * H, 200), snap(2 * 6 * W, 0);
    for (int x = 0; x < W; x++) snap[2 * W + x] = 60, snap[4 * W + x] = 50;
    const TVF_REF_ROWS rows = {plane.data(), snap.data(), 6, snap.data() + 6 * W, H - 6};
    std::vector<uint8_t> out(4 * W + 16, 0);
    QEV_EXP_HANDLE h{};
    h.lSubPixBits0 = 16;
    /* row 2 seen 4 rows further down: its source row lies above the frame */
    tvf_warp_whole_rows_nv(&h, W, H, 0, 4 << 16, 0, 2, 8, W, src.data(), srcC.data(), &rows, out.data());
    /* reference row 2 (60) plus the source's difference to reference row 4 (100 - 50) */
    EXPECT_EQ(out[0], 110);
    EXPECT_EQ(out[6], 110);
    /* inside the frame the source is copied */
    tvf_warp_whole_rows_nv(&h, W, H, 0, 4 << 16, 0, 8, 8, W, src.data(), srcC.data(), &rows, out.data());
    EXPECT_EQ(out[0], 100);
}

TEST(ReferenceSnapshot, CoversTheLargestVerticalOffsetOfTheGrids)
{
    QEV_EXP_HANDLE *h = nullptr;
    ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
    int32_t gy0[6] = {0, 256, -7 * 256 - 3, 0, 0, 0}, gy1[6] = {512, 0, 0, 0, 0, 0};
    h->ppGridOffsetY[0] = gy0, h->ppGridOffsetY[1] = gy1;
    h->lGridW = 3, h->lGridH = 2;
    const int W = 8, H = 40;
    std::vector<uint8_t> plane(W * H);
    for (int i = 0; i < W * H; i++) plane[i] = (uint8_t)(i / W);
    ASSERT_EQ(tvf_snapshot_reference_rows(h, plane.data(), W, H), 0);
    EXPECT_EQ(h->lRefSnapRows, 7 + 2);
    EXPECT_EQ(h->lRefSnapBottom, H - 9);
    EXPECT_EQ(h->pRefSnapshot[8 * W], 8);       /* last top row */
    EXPECT_EQ(h->pRefSnapshot[9 * W], H - 9);   /* first bottom row */
    h->ppGridOffsetY[0] = h->ppGridOffsetY[1] = nullptr;
    QEV_EXP_FreeBuffer(nullptr, h);
    EXPECT_EQ(h->pRefSnapshot, nullptr);
    QEV_EXP_Uninit(nullptr, h);
}

} // namespace
