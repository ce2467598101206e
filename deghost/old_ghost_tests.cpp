/* The older one-pass deghost builder and its gradient-reversal test. The
 * builder corrects the small images by their transfer maps, compares the
 * aligned low and over images with the reference, marks ghost cells by the
 * reference thumbnail's brightness, adds the cells where a thumbnail's
 * local gradient turns against the reference's, and gives every large ghost
 * region to the frame with the largest weight on it. Weights use 255 for a
 * frame alone; the cell grid is that of the chain (deghost/ghost_weights.h). */
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/int_math.h"
#include "deghost/ghost_weights.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

using namespace tvdeghost;

namespace {

/* Whether the neighbour step (dr on the reference, dO on the second
 * thumbnail) turns the gradient against the reference strongly enough. */
bool votes(int32_t dr, int32_t dO, int32_t r)
{
    // The signs must oppose, and the needed strength depends on both steps and on brightness. With
    // dr = 3 and dO = -9 the vote counts at r = 20, but at r = 10 dO would have to fall below -16.
    // The next line is the mirror image, so a change to one threshold belongs in both.
    if (dr > 0 && dO < 0) return dr > 16 || (dr > 8 && dO < -2) || (dO < -8 && ((dr > 2 && r > 16) || (dO < -16 && r > 8)));
    if (dr < 0 && dO > 0) return dr < -16 || (dr < -8 && dO > 2) || (dO > 8 && ((dr < -2 && r > 16) || (dO > 16 && r > 8)));
    // On a flat reference there is no sign to oppose, so a step of 13 or more in either direction
    // counts, except in cells of brightness 8 or less.
    if (dr == 0) return r > 8 && tvh_iabs(dO) > 12;
    return false;
}

inline uint8_t clampByte(int32_t v)
{
    return (uint8_t)tvh_clampi(v, 0, 255);
}

} // namespace

extern "C" {

// Only ever writes 255 into pOut and never clears a cell, so marks the caller already has there
// survive. The test itself reads just the reference and second thumbnails.
TVH_API int32_t QEV_test_ghost(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pThumbLow,
                               const int16_t *pThumbRef, const int16_t *pThumbSecond, int32_t W, int32_t H,
                               const int16_t *pWeight0, const int16_t *pWeight1, const int16_t *pWeight2,
                               uint8_t *pOut)
{
    (void)hMem;
    (void)pExpHandle;
    (void)pThumbLow;
    (void)pWeight0;
    (void)pWeight1;
    (void)pWeight2;
    if (!pThumbRef || !pThumbSecond || !pOut || W < 1 || H < 1) return QEV_ERR_PARAM;
    // The vote loop leaves out two cells on each side, so a map this small has nothing to test and
    // pOut stays as it is.
    if (W <= 4 || H <= 4) return QEV_OK;
    const size_t n = (size_t)W * (size_t)H;
    uint8_t *marks = (uint8_t *)tvh_zalloc(n);
    uint16_t *labels = marks ? (uint16_t *)tvh_zalloc(n * sizeof(uint16_t)) : nullptr;
    // labels is null when either allocation failed, so this one check covers both.
    if (!labels) {
        tv_free(marks);
        return QEV_ERR_NOMEM;
    }
    static const int32_t kDx[4] = {-1, 0, 1, 0}, kDy[4] = {0, -1, 0, 1};
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * W + x;
            const int32_t r = pThumbRef[i], o = pThumbSecond[i];
            int32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                const ptrdiff_t j = i + (ptrdiff_t)kDy[k] * W + kDx[k];
                // Both steps are centre minus neighbour, which makes their signs comparable.
                v += votes(r - pThumbRef[j], o - pThumbSecond[j], r);
            }
            // Two of the four neighbours are enough, but a second-thumbnail cell brighter than 224
            // needs three.
            if (v >= (o > 224 ? 3 : 2)) marks[i] = 255;
        }
    QEV_Dilate_N(marks, W, W, H, 3);
    QEV_Erode_N(marks, W, W, H, 1);

    /* Regions of more than 24 marked cells are copied; after a copy the
     * scan resumes below the region's box, right of it. */
    int32_t next = 1;
    int32_t y = 1, x = 1;
    // Labels are 16 bits wide, so the scan ends before next could wrap round to 0, the value that
    // means unlabelled.
    while (y <= H - 2 && next <= 65535) {
        const ptrdiff_t i = (ptrdiff_t)y * W + x;
        bool moved = false;
        if (marks[i] == 255 && labels[i] == 0) {
            Region r{next, 0, x, x, y, y};
            // Mode 2 with threshold 255 joins only cells equal to 255 and keeps off the outer
            // ring, matching the range of the scan.
            r.count = QEV_SegRegionGrowLabel_MByte(nullptr, marks, W, H, W, labels, (uint16_t)next, x, y, 8, 255,
                                                   &r.x0, &r.x1, &r.y0, &r.y1, 2);
            ++next;
            if (r.count > 24) {
                eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t k) { pOut[k] = 255; });
                y = r.y1 + 1;
                x = r.x1 + 1;
                moved = true;
            }
        }
        if (!moved) ++x;
        if (x > W - 2) {
            x = 1;
            ++y;
        }
    }
    tv_free(marks);
    tv_free(labels);
    return QEV_OK;
}

// On success the weights and masks stay in the block attached to the handle. pQuarterOver is
// blurred in place when it is used, and pDeltaOver is written only under large regions given to
// the over frame.
TVH_API int32_t QEV_Deghost_HardMask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgList,
                                     int32_t lUnused0, int32_t lUnused1, int32_t *pDeltaOver, int32_t *pQuarterOver)
{
    (void)lUnused0;
    (void)lUnused1;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    OSKV_OFFSCREEN *imgs = pImgList ? pImgList : h->pSmallImgList;
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    // Reference, low, over: the weight planes and the frame numbers 0, 1 and 2 further down follow
    // the same order.
    const int32_t roles[3] = {h->lImgIndex3, h->lImgIndexLow, h->lImgIndexOver};
    if (W < 1 || H < 1 || !imgs) return QEV_ERR_PARAM;
    for (int32_t k : roles)
        if (k < 0 || k > 2 || !imgs[k].ppu8Plane[0]) return QEV_ERR_NOMEM;
    const int32_t *dRef = h->ppDeltaY[0], *dLow = h->ppDeltaY[1];
    if (!dRef || !dLow) return QEV_ERR_NOMEM;
    const int32_t w = imgs[0].width, hh = imgs[0].height, qw = h->lQuarterW, qh = h->lQuarterH;
    for (int32_t k : roles)
        if (imgs[k].width < w || imgs[k].height < hh) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H, sn = (size_t)tvh_imax(w, 0) * (size_t)tvh_imax(hh, 0);
    // The quarter map must cover partial blocks too: w = 10 needs qw >= 3, because x / 4 reaches
    // 2. Without a usable map the over image gets the neutral delta 255.
    const bool quarter = pQuarterOver && qw >= (w + 3) / 4 && qh >= (hh + 3) / 4;

    int16_t *thumbs = (int16_t *)tvh_zalloc(3 * n * sizeof(int16_t));
    uint8_t *pix = thumbs ? (uint8_t *)tvh_zalloc(5 * sn) : nullptr;
    uint16_t *labels = pix ? (uint16_t *)tvh_zalloc((size_t)(W + 2) * (size_t)(H + 2) * sizeof(uint16_t)) : nullptr;
    // Each step runs only if the one before succeeded, so a null block stands for a failure
    // anywhere in the chain.
    int16_t *block = labels && padThumbnails(h, thumbs) ? attachWeightBlock(h, 6) : nullptr;
    if (!block) {
        tv_free(thumbs);
        tv_free(pix);
        tv_free(labels);
        return QEV_ERR_NOMEM;
    }
    // The thumbnails lie in the order low, reference, over, unlike the weight planes, which start
    // with the reference.
    const int16_t *L = thumbs, *R = thumbs + n, *O = thumbs + 2 * n;
    int16_t *wRef = block, *wLow = block + n, *wOver = block + 2 * n;
    // Each mask is a byte plane in the first half of a 16-bit plane of the block.
    uint8_t *maskLow = (uint8_t *)(block + 3 * n), *maskOver = (uint8_t *)(block + 4 * n);
    uint8_t *maskAll = (uint8_t *)(block + 5 * n);
    uint8_t *cRef = pix, *cLow = pix + sn, *cOver = pix + 2 * sn, *dL = pix + 3 * sn, *dO = pix + 4 * sn;

    /* The small images moved to the fused result (source + delta - 255,
     * the fused value plus one), then softened. */
    const OSKV_OFFSCREEN &iR = imgs[roles[0]], &iL = imgs[roles[1]], &iO = imgs[roles[2]];
    for (int32_t y = 0; y < hh; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = (size_t)y * w + x;
            // A delta of 255 changes nothing; a source of 100 with delta 275 gives 120.
            cRef[i] = clampByte(iR.ppu8Plane[0][(ptrdiff_t)y * iR.pitch[0] + x] + dRef[i] - 255);
            cLow[i] = clampByte(iL.ppu8Plane[0][(ptrdiff_t)y * iL.pitch[0] + x] + dLow[i] - 255);
            const int32_t q = quarter ? pQuarterOver[(ptrdiff_t)(y / 4) * qw + x / 4] : 255;
            cOver[i] = clampByte(iO.ppu8Plane[0][(ptrdiff_t)y * iO.pitch[0] + x] + q - 255);
        }
    if (sn) {
        QEV_BoxBlur_Byte(hMem, cRef, w, hh, 4, 1);
        QEV_BoxBlur_Byte(hMem, cLow, w, hh, 4, 1);
        QEV_BoxBlur_Byte(hMem, cOver, w, hh, 4, 1);
    }

    const int32_t s0 = roundEighths(h->lDeghostShift[0]), s1 = roundEighths(h->lDeghostShift[1]);
    const int32_t s2 = roundEighths(h->lDeghostShift[2]), s3 = roundEighths(h->lDeghostShift[3]);
    // The margins take the larger shift of the two frames so that both lookups stay inside the
    // planes. With s0 = 3 and s1 = -5, mc is 5, and the last column w - 6 reads over column w - 1.
    // Pixels in the margin keep difference 0 and so count as unmoved.
    const int32_t mc = tvh_imax(tvh_iabs(s0), tvh_iabs(s1)), mr = tvh_imax(tvh_iabs(s2), tvh_iabs(s3));
    for (int32_t y = mr; y < hh - mr; ++y)
        for (int32_t x = mc; x < w - mc; ++x) {
            const size_t i = (size_t)y * w + x;
            dL[i] = (uint8_t)tvh_iabs(cLow[(size_t)(y - s2) * w + (x - s0)] - cRef[i]);
            dO[i] = (uint8_t)tvh_iabs(cOver[(size_t)(y - s3) * w + (x - s1)] - cRef[i]);
        }

    h->lKneeHigh = 192;
    h->lKneeLow = 64;
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const size_t i = (size_t)y * W + x;
            const int32_t r = R[i], l = L[i], o = O[i];
            const LumWeights lw = lumRule(r, l, o, 255);
            wRef[i] = (int16_t)lw.ref;
            wLow[i] = (int16_t)lw.low;
            wOver[i] = (int16_t)lw.over;
            const bool sampled = cellSampled(x, y, w, hh);
            // Cells that cannot be sampled get sums of 0, which pass no threshold; only the
            // brightness order below can still mark them.
            const int32_t sumLow = sampled ? cellSum8(dL, w, x, y) : 0, sumOver = sampled ? cellSum8(dO, w, x, y) : 0;
            bool skipped = false;
            // A dark reference is compared only with the over frame, a bright one only with the
            // low frame and at a higher threshold, and the middle range with both.
            if (r < 64) {
                if (sumOver > 135) maskOver[i] = 255;
            } else if (r <= 160) {
                if (sumLow > 263) maskLow[i] = 255;
                // An over value above 222 on a reference above 127, such as o = 230 at r = 150, is
                // not held against the over frame.
                skipped = o > 222 && r > 127;
                if (!skipped && sumOver > 135) maskOver[i] = 255;
            } else if (sumLow > 391) {
                maskLow[i] = 255;
            }
            /* A frame on the wrong side of the reference has moved. */
            if (!skipped && o < 223 && o < r) maskOver[i] = 255;
            // The low frame should not be brighter than the reference; values up to 32 are
            // ignored.
            if (l > 32 && l > r) maskLow[i] = 255;
        }

    for (size_t i = 0; i < n; ++i) maskAll[i] = (maskLow[i] | maskOver[i]) ? 255 : 0;
    QEV_Dilate_N(maskAll, W, W, H, 2);
    QEV_Erode_N(maskAll, W, W, H, 2);
    QEV_RemoveIsolateBlock_MByte(maskAll, maskLow, W, H);
    // From here on there is one common mask; the separate marks of the low and over frames are not
    // used again.
    memcpy(maskAll, maskLow, n);
    QEV_test_ghost(hMem, h, L, R, O, W, H, wRef, wLow, wOver, maskAll);
    QEV_Dilate_N(maskAll, W, W, H, 4);
    QEV_Erode_N(maskAll, W, W, H, 2);
    // This has to wait until cOver has been built from the unblurred map; the copies into
    // pDeltaOver below read the blurred values.
    if (quarter) QEV_BoxBlur_Int32(hMem, pQuarterOver, qw, qh, 2, 1);

    int32_t largest = 0;
    if (H >= 3) {
        // The size limit scales with the grid: 102 x 80 cells give A = 32, so a region needs at
        // least 33 cells to be given to one frame.
        const int32_t A = (int32_t)(n / 255);
        // Holes are filled first so that their cells count towards the regions measured in the
        // second pass.
        eachRegion(maskAll, W, H, labels, 0, [&](const Region &r) {
            if (!holeToFill(r, W, H, A)) return;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) { maskAll[i] = 255; });
        });
        eachRegion(maskAll, W, H, labels, 255, [&](const Region &r) {
            // Taken before the size cut, so small regions count for lGhostSmallSet as well.
            largest = tvh_imax(largest, r.count);
            if (r.count <= A) return;
            int64_t sRef = 0, sLow = 0, sOver = 0;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) {
                sRef += wRef[i];
                sLow += wLow[i];
                sOver += wOver[i];
            });
            // Low wins only if it is strictly above both others. A tie with the reference goes to
            // the reference, and a tie of low and over above it goes to over: sums 500, 700, 700
            // give frame 2.
            const int frame = (sRef < sLow && sOver < sLow) ? 1 : ((sOver <= sRef || sLow > sOver) ? 0 : 2);
            eachCell(r, labels, W, [&](int32_t x, int32_t y, ptrdiff_t i) {
                wRef[i] = frame == 0 ? 255 : 0;
                wLow[i] = frame == 1 ? 255 : 0;
                wOver[i] = frame == 2 ? 255 : 0;
                if (frame != 2 || !quarter || !pDeltaOver || y >= H - 2 || x >= W - 2) return;
                if (x - 1 >= qw || y - 1 >= qh) return;
                // The cell grid has a border of one cell, hence the - 1: cell x = 3 reads quarter
                // column 2 and fills pixel columns 8 to 11.
                const int32_t v = pQuarterOver[(ptrdiff_t)(y - 1) * qw + (x - 1)];
                for (int32_t j = 4 * (y - 1); j < 4 * y && j < hh; ++j)
                    for (int32_t k = 4 * (x - 1); k < 4 * x && k < w; ++k) pDeltaOver[(ptrdiff_t)j * w + k] = v;
            });
        });
    }
    // With 6400 cells the flag is 1 while the largest region has fewer than 100 cells.
    h->lGhostSmallSet = (int32_t)(n / 64) > largest ? 1 : 0;

    // Blurring comes after the regions are assigned, so the hard steps between 0 and 255 at their
    // edges are softened.
    QEV_BoxBlur(hMem, wLow, W, H, 2, 1);
    QEV_BoxBlur(hMem, wOver, W, H, 2, 1);
    QEV_BoxBlur(hMem, wRef, W, H, 2, 1);
    QEV_CheckZeroBlock(wRef, wLow, wOver, maskAll, W, H);
    tv_free(thumbs);
    tv_free(pix);
    tv_free(labels);
    return QEV_OK;
}

} // extern "C"
