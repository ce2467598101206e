// Pre-combine preparation and its two wrappers on a handle in the state the
// alignment leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fusion/fusion_internal.h"
#include "prep_fixture.h"
#include "support/log_capture.h"

namespace {

using tvtest::PreparedHandle;

TEST(PreCombine, IdentityCurvesGiveLutSections)
{
    PreparedHandle p(640, 480);
    QEV_EXP_HANDLE *h = p.h;
    // The capture has to exist before the stage runs, because the messages checked below are
    // written during it.
    tvtest::LogCapture log;
    // Output index 2 selects the ring layout checked below. Indexes 0 and 1 lead to dedicated
    // planes, as DirectModeGetsDedicatedSixteenBitPlanes shows.
    ASSERT_EQ(p.preStage(2), 0);
    const uint16_t *lut = h->pCombineLUT, *lutNew = h->pCombineLUTNew, *deg = h->pDegammaTable;
    ASSERT_NE(lut, nullptr);
    ASSERT_NE(lutNew, nullptr);
    for (int v = 0; v < 256; v++) {
        /* low and reference x 4 (lOutShift 2), over unshifted */
        ASSERT_EQ(lut[v], (uint16_t)(deg[v] << 2)) << v;
        ASSERT_EQ(lut[256 + v], deg[v]) << v;
        ASSERT_EQ(lut[512 + v], (uint16_t)(deg[v] << 2)) << v;
        ASSERT_EQ(lut[768 + v], h->pRatioTable[v]) << v;
        ASSERT_EQ(lutNew[768 + v], h->pRatioTable[v]) << v;
        /* plain road: the second block's curve sections hold nothing */
        ASSERT_EQ(lutNew[v] | lutNew[256 + v] | lutNew[512 + v], 0) << v;
    }
    EXPECT_EQ(lut[1024], 0);
    EXPECT_EQ(lut[1025], 32768);
    // 32768 / 768 is 42.67, cut to 42. With three frames the table runs up to this sum of three
    // full weights, and the entries behind it stay zero.
    EXPECT_EQ(lut[1024 + 768], 42);
    EXPECT_EQ(lutNew[1024 + 768], 42);
    for (int k = 1024 + 769; k < TVF_LUT_ENTRIES; k++) ASSERT_EQ(lut[k] | lutNew[k], 0) << k;

    /* ring layout over output records 0 and 1, tone planes from the reference */
    for (int k = 0; k < 3; k++) {
        // Even slots point into output record 1 and odd slots into record 0, for each of the three
        // planes. planarFused relies on this pairing: it reads even rows from the odd slot and odd
        // rows from the even one.
        EXPECT_EQ((void *)h->ppFused16[2 * k], (void *)p.out[1].ppu8Plane[k]);
        EXPECT_EQ((void *)h->ppFused16[2 * k + 1], (void *)p.out[0].ppu8Plane[k]);
    }
    EXPECT_EQ(h->pImageDataYTone, p.out[1].ppu8Plane[0]);
    EXPECT_EQ(h->pImageDataUTone, p.out[1].ppu8Plane[1]);
    EXPECT_EQ(h->lLineLen, 640);
    EXPECT_TRUE(log.has("h hdr pExpHandle->lImgIndex3=1\n", TV_LOG_INFO));
    char text[80];
    // The message carries only the low 32 bits of the address, so the expected text cuts the
    // pointer in the same way.
    snprintf(text, sizeof text, "h hdr pExpHandle->pImageDataYTone=0x%x\n",
             (unsigned)(uintptr_t)p.out[1].ppu8Plane[0]);
    EXPECT_TRUE(log.has(text));

    /* worker 1's buffers: zeroed delta rows, four weight rows, run lists */
    for (int i = 0; i < 640 * 4; i++) ASSERT_EQ(h->ppDeltaRows[0][i], 0);
    for (int i = 0; i < 4; i++) ASSERT_NE(h->ppWeightRowsT1[i], nullptr);
    ASSERT_NE(h->ppWarpRows[0], nullptr);
    ASSERT_NE(h->pRunListT1.lowX, nullptr);
    // The lists lie one behind the other, one capacity apart. That capacity depends on the map
    // width with its two border columns, lStatMapW + 2.
    EXPECT_EQ(h->pRunListT1.overX, h->pRunListT1.lowX + tvf_run_capacity(h->lStatMapW + 2));
    // The pre-stage prepares worker 1 only. The buffers of further workers come from the wrappers
    // tested at the end.
    EXPECT_EQ(h->ppWeightRowsT2[0], nullptr);

    /* a highlight level above the output shift shifts the reference section
     * right instead of by a negative count */
    PreparedHandle q(640, 480);
    // The reference shift is the output shift minus this level: 2 - 3 = -1, hence one to the
    // right. With level 0 above it was two to the left.
    q.h->lHighlightLevel = 3;
    ASSERT_EQ(q.preStage(2), 0);
    for (int v = 0; v < 256; v++) ASSERT_EQ(q.h->pCombineLUT[512 + v], deg[v] >> 1) << v;
}

TEST(PreCombine, ChangeMapsReadUnshiftedCurves)
{
    /* odd block counts: 23 x 15 blocks */
    PreparedHandle p(712, 470);
    QEV_EXP_HANDLE *h = p.h;
    const int bw = h->lStatMapW + 2, bh = h->lStatMapH + 2;
    /* the expected maps: the exported steps in their order, on copies, with
     * the curve sections before they are shifted */
    std::vector<int16_t> low(h->pMapLowShadowY, h->pMapLowShadowY + p.cells);
    std::vector<int16_t> hi(h->pMapRefHighlightY, h->pMapRefHighlightY + p.cells);
    std::vector<int16_t> ref(h->pMapRefY, h->pMapRefY + p.cells), tmp(p.cells);
    std::vector<uint16_t> lut(TVF_LUT_ENTRIES, 0);
    // All three sections start as the plain curve. A stage that shifted its curves before building
    // the change maps would give other maps than these.
    for (int v = 0; v < 256; v++) lut[v] = lut[256 + v] = lut[512 + v] = h->pDegammaTable[v];
    QEV_LumOverChange(h, low.data(), hi.data(), bw, bh, lut.data(), h->pGammaTable8);
    QEV_BoxBlur(nullptr, hi.data(), bw, bh, 1, 1);
    QEV_LumChange(low.data(), ref.data(), bw, bh, lut.data(), h->pGammaTable8, 0);
    // The filtered map goes into tmp, so from here on tmp and not low is the expected shadow map.
    QEV_RemoveLumChangeIsolateBlock(low.data(), tmp.data(), bw, bh, 20);
    QEV_BoxBlur(nullptr, tmp.data(), bw, bh, 1, 1);

    ASSERT_EQ(p.preStage(2), 0);
    for (size_t k = 0; k < p.cells; k++) {
        ASSERT_EQ(h->pMapLowShadowY[k], tmp[k]) << k;
        ASSERT_EQ(h->pMapRefHighlightY[k], hi[k]) << k;
        ASSERT_EQ(h->pMapRefY[k], ref[k]) << k; /* three frames: unchanged */
    }
    ASSERT_NE(h->pCellHighlightMask, nullptr);
}

TEST(PreCombine, TwoFramesClearReferenceMapAndKeepItsCurve)
{
    // The third argument makes this a run of two frames. The highlight map is copied before the
    // stage, to show that it is left alone in this case.
    PreparedHandle p(640, 480, 2);
    QEV_EXP_HANDLE *h = p.h;
    std::vector<int16_t> hi(h->pMapRefHighlightY, h->pMapRefHighlightY + p.cells);
    ASSERT_EQ(p.preStage(2), 0);
    for (size_t k = 0; k < p.cells; k++) {
        ASSERT_EQ(h->pMapRefY[k], 0) << k;
        ASSERT_EQ(h->pMapRefHighlightY[k], hi[k]) << k;
    }
    // With two frames the reference section is the curve itself, not the curve times four as with
    // three frames.
    for (int v = 0; v < 256; v++) ASSERT_EQ(h->pCombineLUT[512 + v], h->pDegammaTable[v]) << v;
    // Two full weights add up to 512, and 32768 / 512 is 64. The table ends there, so the next
    // entry is already 0.
    EXPECT_EQ(h->pCombineLUT[1024 + 512], 64);
    EXPECT_EQ(h->pCombineLUT[1024 + 513], 0);
}

TEST(PreCombine, GridsBecomeFixedPointWithSlopes)
{
    PreparedHandle p(640, 480);
    QEV_EXP_HANDLE *h = p.h;
    const int gw = h->lGridW, gh = h->lGridH;
    // X of the first pair grows by one per column, Y falls by one per row, and X of the second
    // pair grows by three per column. Each expected slope therefore comes from a single direction.
    for (int k = 0; k < gw * gh; k++) {
        h->ppGridOffsetX[0][k] = k % gw - 2;
        h->ppGridOffsetY[0][k] = -(k / gw);
        h->ppGridOffsetX[1][k] = 3 * (k % gw);
    }
    h->lGlobalOffset[0] = {4, -6};
    h->lGlobalOffset[1] = {-2, 8};
    ASSERT_EQ(p.preStage(2), 0);
    for (int r = 0; r < gh; r++) {
        for (int c = 0; c < gw; c++) {
            const int k = r * gw + c;
            // The global offset is added first and the sum then turned into Q8: column 0 gives (0
            // - 2 + 4) * 256 = 512. The second pair's Y grid was not filled here and shows the
            // global offset alone, 8 * 256.
            ASSERT_EQ(h->ppGridOffsetX[0][k], (c - 2 + 4) * 256) << k;
            ASSERT_EQ(h->ppGridOffsetY[0][k], (-r - 6) * 256) << k;
            ASSERT_EQ(h->ppGridOffsetX[1][k], (3 * c - 2) * 256) << k;
            ASSERT_EQ(h->ppGridOffsetY[1][k], 8 * 256) << k;
            /* slopes in whole pixels per cell; the last column stays 0 */
            const bool last = c == gw - 1;
            // A slope is the difference to the next column, taken before the Q8 scaling. The last
            // column has no neighbour and stays 0. Y changes only between rows, so its slopes are
            // 0 everywhere.
            ASSERT_EQ(tvf_slopes(h->ppSlopeX[0])[k], last ? 0 : 1) << k;
            ASSERT_EQ(tvf_slopes(h->ppSlopeY[0])[k], 0) << k;
            ASSERT_EQ(tvf_slopes(h->ppSlopeX[1])[k], last ? 0 : 3) << k;
        }
    }
    /* the third slot has no grids: no slopes, nothing touched */
    EXPECT_EQ(h->ppSlopeX[2], nullptr);
    EXPECT_EQ(h->ppSlopeY[2], nullptr);

    /* a grid of width 1 has no slope entries */
    PreparedHandle q(256, 64);
    // Three rows of a single column: each cell is a last column, so the offsets are still scaled
    // (5 becomes 1280) while all slopes stay 0.
    q.h->lGridW = 1;
    q.h->lGridH = 3;
    for (int k = 0; k < 3; k++) q.h->ppGridOffsetX[0][k] = 5;
    ASSERT_EQ(q.preStage(2), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(q.h->ppGridOffsetX[0][k], 5 * 256);
        EXPECT_EQ(tvf_slopes(q.h->ppSlopeX[0])[k], 0);
    }
}

TEST(PreCombine, DirectModeGetsDedicatedSixteenBitPlanes)
{
    for (int idx : {0, 1}) {
        PreparedHandle p(640, 480);
        QEV_EXP_HANDLE *h = p.h;
        ASSERT_EQ(p.preStage(idx), 0);
        // Direct mode uses the odd slots only, a whole plane in each, and leaves the even ones
        // null. planarFused reads slots 1 and 3 in this mode.
        EXPECT_EQ(h->ppFused16[0], nullptr);
        EXPECT_EQ(h->ppFused16[2], nullptr);
        EXPECT_EQ(h->ppFused16[4], nullptr);
        EXPECT_EQ(h->ppFused16[5], nullptr); /* NV12 has no third plane */
        ASSERT_NE(h->ppFused16[1], nullptr);
        ASSERT_NE(h->ppFused16[3], nullptr);
        EXPECT_FALSE(p.insideFrames(h->ppFused16[1]));
        EXPECT_FALSE(p.insideFrames(h->ppFused16[3]));
        /* every 16-bit row fits: H rows of luma, H / 2 of chroma, pitch samples */
        const int pitch = p.in[0].pitch[0];
        std::vector<uint8_t> before(p.f[0].data);
        // Filling every sample is the size check: a plane allocated too short would be written
        // past its end, which the address checker reports.
        for (int i = 0; i < 480 * pitch; i++) h->ppFused16[1][i] = (uint16_t)i;
        for (int i = 0; i < 240 * pitch; i++) h->ppFused16[3][i] = (uint16_t)i;
        EXPECT_EQ(before, p.f[0].data) << "output record 0 is not written";
        /* a second run on the handle replaces the planes */
        ASSERT_EQ(p.preStage(idx), 0);
    }
}

TEST(PreCombine, ToneRoadCopiesDeghostWeightsAndClampsMatchTable)
{
    PreparedHandle p(640, 480);
    QEV_EXP_HANDLE *h = p.h;
    // Value 0 selects the tone road here and in ToneRoadPreparationGivesFourWorkers.
    h->lRunPath = 0;
    h->GhostSmall = 1;
    // One buffer holds the three maps. Its start sits in slot 2, while slots 0 and 1 point into
    // it, so only slot 2 is an address that was allocated.
    h->ppThumbWeight[2] = tvtest::newBuffer<uint16_t>(3 * p.cells, 0);
    h->ppThumbWeight[0] = h->ppThumbWeight[2] + p.cells;
    h->ppThumbWeight[1] = h->ppThumbWeight[2] + 2 * p.cells;
    for (size_t k = 0; k < p.cells; k++) {
        // The three weights differ, so a swapped copy shows, and they add up to 256, one in Q8.
        h->ppThumbWeight[0][k] = 10, h->ppThumbWeight[1][k] = 20, h->ppThumbWeight[2][k] = 226;
    }
    h->ppHistMatchLUT[0] = tvtest::newBuffer<uint32_t>(3 * 256, 0);
    // From 128 on the match is far outside a byte: level 200 must read the curve at entry 255, not
    // at an address derived from 0xFFFFFFF0.
    for (int v = 0; v < 256; v++) h->ppHistMatchLUT[0][v] = v < 128 ? (uint32_t)v : 0xFFFFFFF0u;
    ASSERT_EQ(p.preStage(2), 0);
    for (size_t k = 0; k < p.cells; k++) {
        ASSERT_EQ(h->pCellWeightLow[k], 10);
        ASSERT_EQ(h->pCellWeightOver[k], 20);
        ASSERT_EQ(h->pCellWeightRef[k], 226);
    }
    const uint16_t *n = h->pCombineLUTNew, *deg = h->pDegammaTable;
    for (int v = 0; v < 256; v++) {
        ASSERT_EQ(n[v], 4 * deg[v]);
        ASSERT_EQ(n[256 + v], 4 * deg[v < 128 ? v : 255]) << v; /* out-of-range matches index entry 255 */
        ASSERT_EQ(n[512 + v], 4 * deg[v]);
    }
}

// Takes one pointer field away, expects status 4 with nothing attached, and puts the pointer back
// so that the handle is whole again when the fixture releases it. The checks are of the kind that
// continue after a failure, so the restore is always reached.
template <typename T> void without(T *QEV_EXP_HANDLE::*field)
{
    PreparedHandle p(640, 480);
    T *keep = p.h->*field;
    p.h->*field = nullptr;
    EXPECT_EQ(p.preStage(2), 4);
    EXPECT_EQ(p.h->pCombineLUT, nullptr);
    EXPECT_EQ(p.h->pRunListT1.lowX, nullptr);
    p.h->*field = keep;
}

TEST(PreCombine, ErrorsLeaveNothingHalfAttached)
{
    /* each required table or map missing: 4 before anything is allocated */
    without(&QEV_EXP_HANDLE::pDivideTable);
    without(&QEV_EXP_HANDLE::pRatioTable);
    without(&QEV_EXP_HANDLE::pDegammaTable);
    without(&QEV_EXP_HANDLE::pLumaToneLUT);
    without(&QEV_EXP_HANDLE::pMapRefY);
    without(&QEV_EXP_HANDLE::pMapLowShadowY);
    without(&QEV_EXP_HANDLE::pMapRefHighlightY);
    without(&QEV_EXP_HANDLE::pCellWeightLow);
    without(&QEV_EXP_HANDLE::pCellWeightRef);
    without(&QEV_EXP_HANDLE::pCellWeightOver);
    /* rectangles that leave the frame */
    const int32_t rects[][4] = {{-4, 0, 640, 480}, {0, -2, 640, 480}, {8, 0, 640, 480},
                                {0, 2, 640, 480},  {0, 0, 648, 480}, {0, 0, 640, -2}};
    // Each rectangle breaks one bound: negative left or top, right edge 648, bottom edge 482,
    // width 648, and a negative height. All give status 2, before the tables are built.
    for (const auto &r : rects) {
        PreparedHandle p(640, 480);
        int32_t rect[4] = {r[0], r[1], r[2], r[3]};
        EXPECT_EQ(p.preStage(2, rect), 2) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
        EXPECT_EQ(p.h->pCombineLUT, nullptr);
    }
    /* every allocation of the stage may fail: 4, and nothing half-attached
     * (the sanitizer's leak check sees buffers that were dropped) */
    for (long n = 1;; n++) {
        PreparedHandle p(640, 480);
        // Armed only after the handle exists, so that the fixture's own allocations do not count,
        // and disarmed right after the stage, before the checks or the fixture allocate again.
        tv_fail_alloc_after(n);
        // Index 0 takes the direct mode, so the allocations of the dedicated planes are among
        // those made to fail.
        const int32_t st = p.preStage(0);
        tv_fail_alloc_after(0);
        if (st == 0) {
            // Guards the test itself: the first success must come only after at least five failing
            // runs, otherwise the injected failures did not reach the stage's allocations.
            EXPECT_GT(n, 5);
            break;
        }
        ASSERT_EQ(st, 4) << n;
        EXPECT_EQ(p.h->pCombineLUT, nullptr) << n;
        EXPECT_EQ(p.h->ppDeltaRows[0], nullptr) << n;
        EXPECT_EQ(p.h->ppSlopeX[0], nullptr) << n;
        // Ends the loop if no run ever succeeds.
        ASSERT_LT(n, 100);
    }
}

int32_t cancelAt(int32_t percent, int32_t, void *user)
{
    std::vector<int32_t> *seen = (std::vector<int32_t> *)user;
    seen->push_back(percent);
    // Cancels only when the very first report is 1002, which a handle starting at progress 1000
    // produces. A start at 40 reports 42 and goes on.
    return seen->size() == 1 && percent == 1002 ? 6 : 0;
}

TEST(PreCombine, PlainRoadPreparationAddsRingsAndSecondWorker)
{
    PreparedHandle p(640, 480);
    QEV_EXP_HANDLE *h = p.h;
    /* record 2 with chroma pitches over twice its luma pitch: both chroma
     * parts of the rings must still fit */
    p.out[2].pitch[1] = p.out[2].pitch[2] = 1400;
    h->lProgress = 40;
    std::vector<int32_t> seen;
    uint8_t *planes[3] = {p.in[0].ppu8Plane[0], p.in[1].ppu8Plane[0], p.in[2].ppu8Plane[0]};
    int32_t ev[3] = {0, 0, 0};
    int32_t rect[4] = {0, 0, 640, 480};
    ASSERT_EQ(QEV_BlendingImageYUYV422Interleave_dual_Stage1(nullptr, h, planes, 3, p.out, 2, 640, 480, 640, rect, 0,
                                                             ev, 0, &h->lGlobalOffset[0].dx, cancelAt, &seen),
              0);
    // Exactly one report, two above the starting progress.
    EXPECT_EQ(seen, std::vector<int32_t>({42}));
    EXPECT_EQ(h->lProgress, 42);
    for (uint16_t **ring : {h->ppRingT1, h->ppRingT2, h->ppHoldT2}) {
        ASSERT_NE(ring[0], nullptr);
        // Offsets are in bytes: the luma part takes 258 * 640 = 165120, the first chroma part 258
        // * 1400 = 361200, so the second chroma part starts at 526320. Sizing chroma from the luma
        // pitch would make the parts overlap.
        EXPECT_EQ((uint8_t *)ring[1], (uint8_t *)ring[0] + 258 * 640);
        EXPECT_EQ((uint8_t *)ring[2], (uint8_t *)ring[0] + 258 * 640 + 258 * 1400);
        for (int i = 0; i < TVF_RING_ROWS * 1400; i++) ring[1][i] = ring[2][i] = 1;
    }
    ASSERT_NE(h->pRunListT2.lowX, nullptr);
    ASSERT_NE(h->ppDeltaRows[1], nullptr);
    ASSERT_NE(h->ppWarpRows[1], nullptr);
    for (int i = 0; i < 4; i++) ASSERT_NE(h->ppWeightRowsT2[i], nullptr);
    // This road has two workers, so the third one's rows stay null.
    EXPECT_EQ(h->ppWeightRowsT3[0], nullptr);

    /* a cancel at the report ends the stage with 6 before worker 2's buffers */
    PreparedHandle q(640, 480);
    q.h->lProgress = 1000;
    seen.clear();
    EXPECT_EQ(QEV_BlendingImageYUYV422Interleave_dual_Stage1(nullptr, q.h, planes, 3, q.out, 2, 640, 480, 640, rect,
                                                             0, ev, 0, &q.h->lGlobalOffset[0].dx, cancelAt, &seen),
              6);
    // The report comes after the pre-stage and before the second worker's buffers, so a cancelled
    // run has none of them.
    EXPECT_EQ(q.h->ppWeightRowsT2[0], nullptr);

    /* the pre-stage's status comes back unchanged, without a report */
    PreparedHandle e(640, 480);
    int32_t bad[4] = {0, 0, 648, 480};
    seen.clear();
    EXPECT_EQ(QEV_BlendingImageYUYV422Interleave_dual_Stage1(nullptr, e.h, planes, 3, e.out, 2, 640, 480, 640, bad,
                                                             0, ev, 0, &e.h->lGlobalOffset[0].dx, cancelAt, &seen),
              2);
    EXPECT_TRUE(seen.empty());
}

TEST(PreCombine, ToneRoadPreparationGivesFourWorkers)
{
    PreparedHandle p(640, 480);
    QEV_EXP_HANDLE *h = p.h;
    h->lRunPath = 0;
    uint8_t *planes[3] = {p.in[0].ppu8Plane[0], p.in[1].ppu8Plane[0], p.in[2].ppu8Plane[0]};
    int32_t ev[3] = {0, 0, 0};
    int32_t rect[4] = {0, 0, 640, 480};
    ASSERT_EQ(QEV_BlendingImageYUYV422Interleave_Stage1(nullptr, h, planes, 3, p.out, 1, 640, 480, 640, rect, 0, ev,
                                                        0, &h->lGlobalOffset[0].dx, nullptr, nullptr),
              0);
    for (int k = 0; k < 4; k++) {
        // The set gathers a worker's buffers by index, so all four workers go through the same
        // checks.
        const TVF_WORKER_SET s = tvf_worker_set(h, k);
        ASSERT_NE(s.delta, nullptr) << k;
        ASSERT_NE(s.warp, nullptr) << k;
        ASSERT_NE(s.runs->lowX, nullptr) << k;
        for (int i = 0; i < 4; i++) ASSERT_NE(s.weight[i], nullptr) << k;
        /* weight rows reach the right edge of the rectangle */
        s.weight[3][639] = 1;
        /* every run list holds a full row of transitions */
        s.runs->fourth[tvf_segment_capacity(h->lStatMapW + 2) - 1] = 1;
    }
    /* no rings on this road */
    EXPECT_EQ(h->ppRingT1[0], nullptr);
    EXPECT_EQ(h->ppHoldT2[0], nullptr);
}

} // namespace
