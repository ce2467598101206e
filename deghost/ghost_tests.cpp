/* Ghost tests of the tone road and the thumbnail weights they decide.
 *
 * The weights start from the luminance rule on the reference thumbnail. The
 * pixel test then compares the aligned small images with the reference and
 * marks cells where the low or the over frame disagrees (an object that
 * moved between exposures); the region test turns every marked region into
 * one decision: the region's weights come from a single frame, so a moving
 * object is never blended from two positions. A very large over-frame region
 * switches the run to the averaging fallback. The exported histogram
 * matching lives here too.
 *
 * Working memory comes from the system allocator and is released before
 * each operation returns. */
#include <math.h>
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/int_math.h"
#include "deghost/ghost_weights.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

using namespace tvdeghost;

namespace {

/* The over ghost regions paint 4 x 4 small pixels per cell; the last
 * interior row and column are left out, and pixels beyond the small image
 * are never touched. */
template <typename T, typename Fn>
void eachCellPixel(T *plane, int32_t w, int32_t h, int32_t x, int32_t y, Fn fn)
{
    const int32_t px = 4 * (x - 1), py = 4 * (y - 1);
    if (px < 0 || py < 0) return;
    for (int32_t j = py; j < py + 4 && j < h; ++j)
        for (int32_t i = px; i < px + 4 && i < w; ++i) fn(plane[(ptrdiff_t)j * w + i]);
}

/* Small-image size of the reference frame, 0 x 0 when unknown. */
void smallSize(const QEV_EXP_HANDLE *h, int32_t *w, int32_t *hh)
{
    *w = *hh = 0;
    if (!h->pSmallImgList || h->lImgIndex3 < 0 || h->lImgIndex3 > 2) return;
    *w = tvh_imax(h->pSmallImgList[h->lImgIndex3].width, 0);
    *hh = tvh_imax(h->pSmallImgList[h->lImgIndex3].height, 0);
}

/* The pixel test: per-pixel differences of the aligned low and over images
 * against the aligned reference inside the shift margins, then the 8-sample
 * means per cell into the two ghost masks, which are cleaned. The chain's
 * rules (second = false) clear saturated over pixels, quarter bright low
 * differences, keep a pixel ghost mask for the evidence flags and compare
 * the low mean with R / 16 + 16; the second rules divide saturated over
 * differences by 8, quarter the over difference where the reference and the
 * low frame's own small image are bright, and use 16 for both means.
 * A missing aligned image counts as no difference for its frame. */
int32_t pixelTest(QEV_EXP_HANDLE *h, const int16_t *thumbRef, int32_t W, int32_t H, uint8_t *maskLow,
                  uint8_t *maskOver, uint8_t *scratch, uint8_t *evidence, bool second)
{
    int32_t w, hh;
    smallSize(h, &w, &hh);
    const size_t sn = (size_t)w * (size_t)hh, n = (size_t)W * (size_t)H;
    uint8_t *pix = (uint8_t *)tvh_zalloc(3 * sn);
    uint8_t *lowMean = pix ? (uint8_t *)tvh_zalloc(n) : nullptr;
    if (!lowMean) {
        tv_free(pix);
        return QEV_ERR_NOMEM;
    }
    uint8_t *pixMask = pix, *overDiff = pix + sn, *lowDiff = pix + 2 * sn;

    const int32_t mc = tvh_imax(tvh_iabs(roundEighths(h->lDeghostShift[0])),
                                tvh_iabs(roundEighths(h->lDeghostShift[1])));
    const int32_t mr = tvh_imax(tvh_iabs(roundEighths(h->lDeghostShift[2])),
                                tvh_iabs(roundEighths(h->lDeghostShift[3])));
    int32_t pr = 0, pl = 0, po = 0, ps = 0, pq = 0;
    const uint8_t *ref = nullptr, *low = nullptr, *over = nullptr, *sOver = nullptr, *sLow = nullptr;
    if (h->lImgIndex3 >= 0 && h->lImgIndex3 <= 2) ref = lumaOf(h->pScaleDstImg[h->lImgIndex3], w, hh, &pr);
    if (h->lImgIndexLow >= 0 && h->lImgIndexLow <= 2) {
        low = lumaOf(h->pScaleDstImg[h->lImgIndexLow], w, hh, &pl);
        if (h->pSmallImgList) sLow = lumaOf(&h->pSmallImgList[h->lImgIndexLow], w, hh, &pq);
    }
    if (h->lImgIndexOver >= 0 && h->lImgIndexOver <= 2) {
        over = lumaOf(h->pScaleDstImg[h->lImgIndexOver], w, hh, &po);
        if (h->pSmallImgList) sOver = lumaOf(&h->pSmallImgList[h->lImgIndexOver], w, hh, &ps);
    }

    if (ref && mr < hh - mr && mc < w - mc) {
        for (int32_t y = mr; y < hh - mr; ++y) {
            const uint8_t *rr = ref + (ptrdiff_t)y * pr;
            for (int32_t x = mc; x < w - mc; ++x) {
                const int32_t r = rr[x];
                const ptrdiff_t i = (ptrdiff_t)y * w + x;
                int32_t dOver = 0, dLow = 0;
                if (over) {
                    dOver = tvh_iabs(r - over[(ptrdiff_t)y * po + x]);
                    /* A saturated over pixel says little about motion. */
                    if (sOver) {
                        const int32_t s = sOver[(ptrdiff_t)y * ps + x];
                        if ((r <= 192 && s > 250) || (r > 192 && s > 240)) dOver = second ? dOver / 8 : 0;
                    }
                    if (second && sLow && r > 223 && sLow[(ptrdiff_t)y * pq + x] > 160) dOver /= 4;
                }
                if (low) {
                    const int32_t l = low[(ptrdiff_t)y * pl + x];
                    dLow = tvh_iabs(r - l);
                    if (!second && r > 160 && l > 128) dLow >>= 2;
                }
                overDiff[i] = (uint8_t)dOver;
                lowDiff[i] = (uint8_t)dLow;
                if (!second && dOver > 24) pixMask[i] = 255;
            }
        }
    }
    if (!second && w > 0 && hh > 0) {
        QEV_Dilate_N(pixMask, w, w, hh, 1);
        QEV_Erode_N(pixMask, w, w, hh, 2);
    }

    if (H >= 3) {
        for (int32_t y = 1; y <= H - 2; ++y)
            for (int32_t x = 1; x <= W - 2; ++x) {
                if (!cellSampled(x, y, w, hh)) continue;
                const ptrdiff_t i = (ptrdiff_t)y * W + x;
                maskOver[i] = (uint8_t)(cellSum8(overDiff, w, x, y) >> 3);
                lowMean[i] = (uint8_t)(cellSum8(lowDiff, w, x, y) >> 3);
                if (evidence && cellSum8(pixMask, w, x, y) > 255) evidence[i] = 255;
            }
    }
    tv_free(pix);
    if (H >= 3) {
        for (int32_t y = 1; y <= H - 2; ++y)
            for (int32_t x = 1; x <= W - 2; ++x) {
                const ptrdiff_t i = (ptrdiff_t)y * W + x;
                maskOver[i] = maskOver[i] >= 16 ? 255 : 0;
                const int32_t lowLimit = second ? 15 : thumbRef[i] / 16 + 16;
                if (lowMean[i] > lowLimit) maskLow[i] = 255;
            }
        cleanCellMask(maskLow, scratch, W, H);
        cleanCellMask(maskOver, scratch, W, H);
    }
    tv_free(lowMean);
    return QEV_OK;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_test_ghost3(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow, int16_t *pThumbRef,
                                int16_t *pThumbOver, int32_t W, int32_t H, int16_t *pWeightLow,
                                int16_t *pWeightOver, int16_t *pWeightRef, uint8_t *pMaskLow, uint8_t *pMaskOver,
                                uint8_t *pUnused, uint8_t *pEvidence, int32_t *pDeltaOver,
                                const int32_t *pSmoothOver)
{
    (void)pThumbLow;
    (void)pThumbRef;
    (void)pThumbOver;
    (void)pUnused;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h || W < 1 || H < 1 || !pWeightLow || !pWeightOver || !pWeightRef) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;
    uint16_t *labels = (uint16_t *)tvh_zalloc((size_t)(W + 2) * (size_t)(H + 2) * sizeof(uint16_t));
    if (!labels) return QEV_ERR_NOMEM;

    if (H >= 3 && pMaskLow && pMaskOver) {
        const int32_t A = (int32_t)(n / 255);
        int32_t w, hh;
        smallSize(h, &w, &hh);
        auto fillHoles = [&](uint8_t *mask) {
            eachRegion(mask, W, H, labels, 0, [&](const Region &r) {
                if (!holeToFill(r, W, H, A)) return;
                eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) { mask[i] = 255; });
            });
        };

        fillHoles(pMaskLow);
        /* Low regions: a region the low frame hardly supplies loses its low
         * weights; otherwise it comes from the low frame alone. */
        eachRegion(pMaskLow, W, H, labels, 255, [&](const Region &r) {
            if (r.count <= A) return;
            int64_t S = 0;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) { S += pWeightLow[i]; });
            const bool lowWeak = 128 * (int64_t)r.count >= S;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) {
                if (lowWeak) {
                    pWeightLow[i] = 0;
                } else {
                    pWeightRef[i] = 0;
                    pWeightOver[i] = 0;
                }
            });
        });

        fillHoles(pMaskOver);
        /* Over regions: the reference keeps what it supplies at least half
         * as much as the over frame; a region the over frame takes has its
         * transfer map smoothed when the pixel test saw enough evidence. */
        eachRegion(pMaskOver, W, H, labels, 255, [&](const Region &r) {
            if (r.count > (int32_t)(n / 2)) h->lFusionMode = 5;
            if (r.count <= A) return;
            int64_t sRef = 0, sOver = 0, F = 0;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) {
                sRef += pWeightRef[i];
                sOver += pWeightOver[i];
                if (pEvidence) F += pEvidence[i];
            });
            if (sOver <= 2 * sRef) {
                eachCell(r, labels, W, [&](int32_t x, int32_t y, ptrdiff_t i) {
                    pWeightOver[i] = 0;
                    pWeightRef[i] = 256;
                    if (h->pBlendMask && y < H - 2 && x < W - 2)
                        eachCellPixel(h->pBlendMask, w, hh, x, y, [](uint16_t &v) { v = 255; });
                });
            } else {
                const bool smooth = F >= 1020 && pDeltaOver && pSmoothOver;
                eachCell(r, labels, W, [&](int32_t x, int32_t y, ptrdiff_t i) {
                    pWeightRef[i] = 0;
                    pWeightOver[i] = 256;
                    if (!smooth || y >= H - 2 || x >= W - 2) return;
                    if (x - 1 >= h->lQuarterW || y - 1 >= h->lQuarterH) return;
                    const int32_t v = pSmoothOver[(ptrdiff_t)(y - 1) * h->lQuarterW + (x - 1)];
                    eachCellPixel(pDeltaOver, w, hh, x, y, [v](int32_t &d) { d = v; });
                });
            }
        });
    }

    /* without memory a weight map stays unblurred */
    int16_t *const maps[3] = {pWeightLow, pWeightOver, pWeightRef};
    for (int16_t *m : maps)
        if (QEV_BoxBlur(hMem, m, W, H, 2, 1) != QEV_OK) tv_note_fallback();
    tv_free(labels);
    return QEV_OK;
}

TVH_API int32_t QEV_test_ghost3_new(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow,
                                    int16_t *pThumbRef, int16_t *pThumbOver, int32_t W, int32_t H,
                                    int16_t *pWeightLow, int16_t *pWeightOver, int16_t *pWeightRef,
                                    uint8_t *pMaskLow, uint8_t *pMaskOver, uint8_t *pUnused, uint8_t *pEvidence,
                                    int32_t *pDeltaOver, const int32_t *pSmoothOver)
{
    return QEV_test_ghost3(hMem, pExpHandle, pThumbLow, pThumbRef, pThumbOver, W, H, pWeightLow, pWeightOver,
                           pWeightRef, pMaskLow, pMaskOver, pUnused, pEvidence, pDeltaOver, pSmoothOver);
}

TVH_API int32_t QEV_test_ghost2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow, int16_t *pThumbRef,
                                int16_t *pThumbOver, int32_t W, int32_t H, int16_t *pWeightLow,
                                int16_t *pWeightOver, int16_t *pWeightRef, uint8_t *pMaskLow, uint8_t *pMaskOver,
                                int32_t *pDeltaOver, const int32_t *pSmoothOver)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h || W < 1 || H < 1 || !pThumbRef || !pMaskLow || !pMaskOver) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;
    uint8_t *cells = (uint8_t *)tvh_zalloc(2 * n);
    if (!cells) return QEV_ERR_NOMEM;
    uint8_t *scratch = cells, *evidence = cells + n;
    if (pixelTest(h, pThumbRef, W, H, pMaskLow, pMaskOver, scratch, evidence, false) != QEV_OK) {
        tv_free(cells);
        return QEV_ERR_NOMEM;
    }
    if (QEV_test_ghost3(hMem, h, pThumbLow, pThumbRef, pThumbOver, W, H, pWeightLow, pWeightOver, pWeightRef,
                        pMaskLow, pMaskOver, scratch, evidence, pDeltaOver, pSmoothOver) != QEV_OK)
        tv_note_fallback();
    tv_free(cells);
    tvh_release(h->ppDiffMask[0]);
    tvh_release(h->ppDiffMask[1]);
    return QEV_OK;
}

TVH_API int32_t QEV_test_ghost2_new(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow,
                                    int16_t *pThumbRef, int16_t *pThumbOver, int32_t W, int32_t H,
                                    int16_t *pWeightLow, int16_t *pWeightOver, int16_t *pWeightRef,
                                    uint8_t *pMaskLow, uint8_t *pMaskOver)
{
    (void)hMem;
    (void)pThumbLow;
    (void)pThumbRef;
    (void)pThumbOver;
    (void)pWeightLow;
    (void)pWeightOver;
    (void)pWeightRef;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h || W < 1 || H < 1 || !pMaskLow || !pMaskOver) return QEV_ERR_PARAM;
    uint8_t *scratch = (uint8_t *)tvh_zalloc((size_t)W * (size_t)H);
    if (!scratch) return QEV_ERR_NOMEM;
    const int32_t st = pixelTest(h, nullptr, W, H, pMaskLow, pMaskOver, scratch, nullptr, true);
    tv_free(scratch);
    if (st != QEV_OK) return st;
    tvh_release(h->ppDiffMask[0]);
    tvh_release(h->ppDiffMask[1]);
    return QEV_OK;
}

TVH_API int32_t QEV_Deghost_HardMask_New(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgList,
                                         int32_t *pDeltaRef, int32_t *pDeltaLow, int32_t *pDeltaOver,
                                         int32_t *pSmoothOver)
{
    (void)pImgList;
    (void)pDeltaRef;
    (void)pDeltaLow;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    if (W < 1 || H < 1) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;

    int16_t *thumbs = (int16_t *)tvh_zalloc(3 * n * sizeof(int16_t));
    if (!thumbs) return QEV_ERR_NOMEM;
    if (!padThumbnails(h, thumbs)) {
        tv_free(thumbs);
        return QEV_ERR_NOMEM;
    }
    /* The block replaces any block of an earlier call. */
    int16_t *block = attachWeightBlock(h, 6);
    if (!block) {
        tv_free(thumbs);
        return QEV_ERR_NOMEM;
    }
    h->lKneeHigh = 192;
    h->lKneeLow = 64;

    int16_t *tLow = thumbs, *tRef = thumbs + n, *tOver = thumbs + 2 * n;
    int16_t *wRef = block, *wLow = block + n, *wOver = block + 2 * n;
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * W + x;
            const LumWeights lw = lumRule(tRef[i], tLow[i], tOver[i], 256);
            wRef[i] = (int16_t)lw.ref;
            wLow[i] = (int16_t)lw.low;
            wOver[i] = (int16_t)lw.over;
        }

    /* the ghost tests leave the luminance weights when they run out of memory */
    if (QEV_test_ghost2(hMem, h, tLow, tRef, tOver, W, H, wLow, wOver, wRef, (uint8_t *)(block + 3 * n),
                        (uint8_t *)(block + 4 * n), pDeltaOver, pSmoothOver) != QEV_OK)
        tv_note_fallback();
    QEV_CheckZeroBlock(wRef, wLow, wOver, block + 5 * n, W, H);
    tv_free(thumbs);
    return QEV_OK;
}

TVH_API void QEV_Match_Hist(const uint32_t *pHistA, const uint32_t *pHistB, int32_t n, int32_t *pTable,
                            int32_t lBins)
{
    if (!pHistA || !pHistB || !pTable || n < 2 || n > 31 || lBins < 2) return;
    const int32_t top = lBins - 1;
    double SA = 0, SB = 0;
    for (int32_t b = 0; b < lBins; ++b) {
        SA += pHistA[b];
        SB += pHistB[b];
    }
    /* Knot k: the first bins at which the cumulative counts reach k / n of
     * each total (clamped to the total against rounding up past it). */
    int32_t qA[32] = {0}, qB[32] = {0};
    for (int32_t k = 1; k <= n; ++k) {
        const double tA = fmin(ceil(k * (SA / n)), SA), tB = fmin(ceil(k * (SB / n)), SB);
        double cA = 0, cB = 0;
        int32_t a = 0, b = 0;
        for (cA = pHistA[0]; cA < tA && a < top;) cA += pHistA[++a];
        for (cB = pHistB[0]; cB < tB && b < top;) cB += pHistB[++b];
        qA[k] = a;
        qB[k] = b;
    }

    pTable[0] = 0;
    int32_t pB = 0, pA = 0;
    for (int32_t k = 1; k < n; ++k) {
        if (pA >= top) {
            for (int32_t b = pB; b <= top; ++b) pTable[b] = top;
            pB = qB[k];
            pA = qA[k];
            break;
        }
        if (qB[k] == pB || qA[k] == pA) {
            int32_t j = k + 1;
            while (j < n && !(qB[j] > pB && qA[j] > pA)) ++j;
            k = j; /* knot n when no later knot moves both */
        }
        if (qB[k] <= pB) {
            pTable[qB[k]] = qA[k];
        } else {
            const int32_t dB = qB[k] - pB, dA = qA[k] - pA;
            for (int32_t i = 1; i < dB; ++i) pTable[pB + i] = (int32_t)(((int64_t)i * dA) / dB) + pA;
            pTable[qB[k]] = qA[k];
        }
        pB = qB[k];
        pA = qA[k];
    }
    if (pB < top)
        for (int32_t i = 1; i <= top - pB; ++i)
            pTable[pB + i] = (int32_t)(((int64_t)i * (top - pA)) / (top - pB)) + pA;
}

} // extern "C"
