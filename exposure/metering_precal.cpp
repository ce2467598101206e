/* Metering of the fused result before the fusion exists: per 32 x 32 block
 * the grey level the fusion would give (each frame's samples through its
 * exposure curve, weighted by the combine-block maps of the alignment), an
 * exposure value per block, a 255-level map of them with isolated shadow
 * cells removed and the map smoothed, and a level table.
 *
 * Each frame's samples are shifted by its own global offset (the low frame
 * by slot 0, the over frame by slot 1, the reference not at all), and every
 * block, shifted or not, is kept inside the frame. */
#include <string.h>

#include "core/formats.h"
#include "core/int_math.h"
#include "exposure/metering_internal.h"
#include "platform/platform.h"

namespace {

// The count is odd so that index 127 is a true middle: the table built at the end fills 127 - k
// and 127 + k for k = 1 to 127, which covers 0 to 254 exactly.
const int32_t kLevels = 255;

// Roles index the plane and curve arrays, so they must be checked before the first lookup through
// them.
inline bool validRole(int32_t i) { return i >= 0 && i <= 2; }

// Pixels are added in pairs, and the dark or bright class of a pair comes from its first pixel
// alone. The over and low sums run over both classes, so their divisor is darkCount + brightCount.
struct Sums {
    int32_t darkSum, darkCount, brightSum, brightCount, overSum, lowSum;
};

/* Fused level of one pixel from the three converted values. */
inline int32_t fusedLevel(int64_t vl, int64_t vo, int64_t vr, const int32_t *w, int32_t s, const int32_t *div)
{
    // A zero weight sum has no mean and a negative one would index before the table, so both give
    // the top level, which counts as bright.
    if (s <= 0) return 4095;
    // The weight sum selects the multiplier, with sums from 24576 up sharing the last entry used.
    // The product is formed in 64 bits because 16-bit samples times weights times a table entry
    // can exceed 32.
    const int64_t p = (vl * w[0] + vo * w[1] + vr * w[2]) * (int64_t)div[s < 24576 ? s : 24575];
    // The bound keeps the result a valid index into the 4096-bin histogram: 2^27 >> 15 is 4096, so
    // anything below it gives at most 4095.
    if (p < 0 || p >= ((int64_t)1 << 27)) return 4095;
    return (int32_t)(p >> 15);
}

/* The shared body of the two block functions: `step` bytes per pixel, luma
 * at byte 0 of each pixel of the given row starts. */
template <int step>
void blockSums(const uint16_t *Dg, uint8_t *const *planes, int32_t bw, int32_t bh, int32_t pitch, int32_t colBytes,
               int32_t rowBytes, const uint16_t *conv, const int32_t *div, uint32_t *hist, Sums *out,
               const int32_t *w)
{
    // The sums start at zero and are written out even for an empty block, so the caller gets zeros
    // rather than stale values.
    Sums s = {0, 0, 0, 0, 0, 0};
    if (bh > 0 && bw > 0) {
        // One weight triple serves the whole block, so its sum is taken once. Weights, planes and
        // the three 256-entry sections of conv share one order: low, over, reference.
        const int32_t wsum = w[0] + w[1] + w[2];
        const uint16_t *VL = conv, *VO = conv + 256, *VR = conv + 512;
        // Only every fourth row is read, and in it two adjacent pixels out of every eight. A full
        // 32 x 32 block gives 8 rows x 4 pairs = 64 samples.
        for (int32_t y = 0; y < bh; y += 4) {
            const size_t row = (size_t)rowBytes + (size_t)y * pitch + (size_t)colBytes;
            const uint8_t *lo = planes[0] + row, *ov = planes[1] + row, *re = planes[2] + row;
            for (int32_t x = 0; x < bw; x += 8) {
                /* The pair's second pixel, or the first again at the block's
                 * (and so the frame's) last column. */
                const int32_t x1 = x + 1 < bw ? x + 1 : x;
                const size_t a = (size_t)x * step, b = (size_t)x1 * step;
                // These two sums use the degamma values directly, without curve, shift or weight,
                // so they describe the source frames and not the fused level.
                s.lowSum += Dg[lo[a]] + Dg[lo[b]];
                s.overSum += Dg[ov[a]] + Dg[ov[b]];
                const int32_t l0 = fusedLevel(VL[lo[a]], VO[ov[a]], VR[re[a]], w, wsum, div);
                const int32_t l1 = fusedLevel(VL[lo[b]], VO[ov[b]], VR[re[b]], w, wsum, div);
                hist[l0] += 1;
                hist[l1] += 1;
                // The first pixel decides for both: l0 = 2000 with l1 = 3000 adds 5000 to the dark
                // sum and 2 to the dark count.
                if (l0 > 2047) {
                    s.brightSum += l0 + l1;
                    s.brightCount += 2;
                } else {
                    s.darkSum += l0 + l1;
                    s.darkCount += 2;
                }
            }
        }
    }
    *out = s;
}

// Each output is optional; a null pointer just skips that value.
inline void writeSums(const Sums &s, int32_t *darkSum, int32_t *darkCount, int32_t *brightSum, int32_t *brightCount,
                      int32_t *overSum, int32_t *lowSum)
{
    if (darkSum) *darkSum = s.darkSum;
    if (darkCount) *darkCount = s.darkCount;
    if (brightSum) *brightSum = s.brightSum;
    if (brightCount) *brightCount = s.brightCount;
    if (overSum) *overSum = s.overSum;
    if (lowSum) *lowSum = s.lowSum;
}

/* The statistics pass of both layouts; `bpp` bytes per pixel, `lumaByte`
 * the luma's byte in a packed pixel. */
int32_t statistics(QEV_EXP_HANDLE *h, uint8_t *const *planes, int32_t W, int32_t H, int32_t pitch, int32_t *stats,
                   int32_t bw, int32_t bh, int32_t mw, int32_t mh, uint16_t *const *curves, const uint16_t *Dg,
                   const int32_t *div, uint32_t *hist, int32_t bpp, int32_t lumaByte, QEV_PROCESSCB cb, void *user)
{
    // Missing arguments give a parameter error, while absent planes, curves or weight maps, tested
    // further down, give the memory error. No output is written before these checks pass.
    if (!h || !planes || !stats || !curves || !Dg || !div || !hist) return QEV_ERR_PARAM;
    if (bw < 1 || bh < 1 || mw < 1 || mh < 1 || W < 1 || H < 1) return QEV_ERR_PARAM;
    if (!validRole(h->lImgIndexLow) || !validRole(h->lImgIndexOver) || !validRole(h->lImgIndex3))
        return QEV_ERR_PARAM;
    // From here on slot 0 is low, 1 is over and 2 is the reference. role[] translates a slot to
    // the caller's plane and curve order; the weight maps are already in slot order.
    const int32_t role[3] = {h->lImgIndexLow, h->lImgIndexOver, h->lImgIndex3};
    for (int32_t r : role)
        if (!planes[r] || !curves[r]) return QEV_ERR_NOMEM;
    const int16_t *wmap[3] = {h->pCellWeightLow, h->pCellWeightOver, h->pCellWeightRef};
    if (!wmap[0] || !wmap[1] || !wmap[2]) return QEV_ERR_NOMEM;

    // Curve, degamma and shift are folded into one lookup per slot and luma byte, so the pixel
    // loop needs a single read per sample. The buffer is owned here and must be freed on the
    // cancel path as well as at the end.
    uint16_t *conv = (uint16_t *)tv_malloc(768 * sizeof(uint16_t));
    if (!conv) return QEV_ERR_NOMEM;
    // The low frame's curve is used unshifted; the other two are brought down by shifts from the
    // handle.
    const int32_t shift[3] = {0, h->lOutShift, h->lHighlightLevel};
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) {
            const uint32_t c = curves[role[k]][Dg[v]];
            const int32_t sh = shift[k];
            // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts give 0
            // explicitly. Zero and negative shifts leave the curve value as it is.
            conv[256 * k + v] = (uint16_t)(sh <= 0 ? c : (sh >= 32 ? 0u : c >> sh));
        }

    /* The low frame moves by slot 0, the over frame by slot 1. */
    const int32_t sx[3] = {-tvh_imin(h->lGlobalOffset[0].dx, 96), -tvh_imin(h->lGlobalOffset[1].dx, 96), 0};
    // Only the positive side is capped here: an offset of 120 moves the block by -96, while one of
    // -200 moves it by +200 and is held back only by the clamp to the frame.
    const int32_t sy[3] = {-tvh_imin(h->lGlobalOffset[0].dy, 96), -tvh_imin(h->lGlobalOffset[1].dy, 96), 0};
    // The rectangle sums are pixel positions; dividing by 32 turns them into block indices for
    // 32-pixel blocks. A sum of 1080 gives 33, so row 32 is the last that may be shifted.
    const int32_t rowLimit = (h->lCheckRect[1] + h->lCheckRect[3]) / 32;
    const int32_t colLimit = (h->lCheckRect[0] + h->lCheckRect[2]) / 32;
    const size_t n = (size_t)mw * (size_t)mh, stride = (size_t)mw + 2;
    // Progress is reported relative to the value on entry and grows by less than 9 over the pass;
    // with mh = 34, row 19 reports p0 + 5. The handle's own progress is not changed here.
    const int32_t p0 = h->lProgress;

    for (int32_t by = 0; by < mh; ++by) {
        // The callback runs on rows 3, 7, 11 and so on. A cancel leaves the statistics partly
        // filled.
        if (cb && by % 4 == 3 && cb(p0 + (9 * by) / mh, 0, user) == QEV_ERR_CANCEL) {
            tv_free(conv);
            return QEV_ERR_CANCEL;
        }
        for (int32_t bx = 0; bx < mw; ++bx) {
            // The weight maps carry a one-cell border, hence the + 1 in both directions and the
            // stride of mw + 2. With mw = 10, block (0, 0) is at cell 13.
            const size_t cell = (size_t)(by + 1) * stride + (bx + 1);
            const int32_t w[3] = {wmap[0][cell], wmap[1][cell], wmap[2][cell]};
            // Blocks in the first four rows or columns, or at or past the limits, are read from
            // the same place in all three frames.
            const bool interior = by > 3 && bx > 3 && by < rowLimit && bx < colLimit;
            const int32_t x0 = bx * bw, y0 = by * bh;
            /* The block clipped to the frame; nothing left of it: no samples. */
            const int32_t cw = tvh_imin(bw, W - x0), chh = tvh_imin(bh, H - y0);
            Sums s = {0, 0, 0, 0, 0, 0};
            if (cw > 0 && chh > 0) {
                uint8_t *blk[3];
                for (int k = 0; k < 3; ++k) {
                    // blockSums does no bounds checks, so the shifted start is clamped by the
                    // clipped size. With W = 100 and 32-pixel blocks, block 3 starts at 96 with cw
                    // = 4, and a shift of +10 is clamped back to 96.
                    const int32_t x = tvh_clampi(x0 + (interior ? sx[k] : 0), 0, W - cw);
                    const int32_t y = tvh_clampi(y0 + (interior ? sy[k] : 0), 0, H - chh);
                    blk[k] = planes[role[k]] + (size_t)y * pitch + (size_t)x * bpp + lumaByte;
                }
                if (bpp == 1)
                    blockSums<1>(Dg, blk, cw, chh, pitch, 0, 0, conv, div, hist, &s, w);
                else
                    blockSums<2>(Dg, blk, cw, chh, pitch, 0, 0, conv, div, hist, &s, w);
            }
            const int32_t all = s.darkCount + s.brightCount;
            const size_t i = (size_t)by * mw + bx;
            // Dark samples take precedence: a single dark pair with sum 1000 gives 500, however
            // many bright pairs the block holds. The bright mean is used only when there are no
            // dark samples, and a block without samples gives 0.
            stats[i] = s.darkCount > 0     ? s.darkSum / s.darkCount
                       : s.brightCount > 0 ? s.brightSum / s.brightCount
                                           : 0;
            // stats is three maps of n cells one after another: fused level, over mean, low mean.
            // The last two divide by the samples of both classes.
            stats[n + i] = all > 0 ? s.overSum / all : 0;
            stats[2 * n + i] = all > 0 ? s.lowSum / all : 0;
        }
    }
    tv_free(conv);
    return QEV_OK;
}

} // namespace

// Runs the whole chain: block statistics, exposure values, level map, shadow shrinking, smoothing,
// border, level table. Each stage reads the previous one's buffer, so the order is fixed.
// pBordered and pTable may be null, otherwise they must have room for (mw + 2) x (mh + 2) bytes
// and 255 doubles.
int32_t tvh_precal_exposure(QEV_EXP_HANDLE *h, uint8_t **planes, int32_t count, int32_t W, int32_t H, int32_t pitch,
                            int32_t s, uint32_t format, QEV_PROCESSCB cb, void *user, uint8_t *pBordered,
                            double *pTable)
{
    if (!h || !planes || count < 2 || count > 3) return QEV_ERR_PARAM;
    if (!tvh_aligned_format(format)) return QEV_ERR_FORMAT;
    // The grid comes from the handle and must fit the frame. For W = 100 and bw = 32, mw = 4
    // passes since the last block starts at 96, and mw = 5 fails at 128. The products are 64-bit
    // so that a large grid cannot wrap past the test.
    const int32_t bw = h->lStatBlockW, bh = h->lStatBlockH, mw = h->lStatMapW, mh = h->lStatMapH;
    /* Every block of the grid must start inside the frame. */
    if (bw < 1 || bh < 1 || mw < 1 || mh < 1 || W < 1 || H < 1 || (int64_t)(mw - 1) * bw >= W ||
        (int64_t)(mh - 1) * bh >= H)
        return QEV_ERR_PARAM;
    if (!h->pDegammaTable || !h->pDivideTable) return QEV_ERR_NOMEM;

    const size_t n = (size_t)mw * (size_t)mh, bn = (size_t)(mw + 2) * (size_t)(mh + 2);
    int32_t *stats = (int32_t *)tv_malloc(3 * n * sizeof(int32_t));
    double *ev = (double *)tv_malloc(n * sizeof(double));
    uint8_t *map = (uint8_t *)tv_malloc(n), *map2 = (uint8_t *)tv_malloc(n), *bordered = (uint8_t *)tv_malloc(bn);
    uint32_t *hist = (uint32_t *)tv_malloc(4096 * sizeof(uint32_t));
    double *table = (double *)tv_malloc(kLevels * sizeof(double));
    // Every return after the allocations must go through this, including the cancel at the end.
    auto release = [&]() {
        tv_free(stats);
        tv_free(ev);
        tv_free(map);
        tv_free(map2);
        tv_free(bordered);
        tv_free(hist);
        tv_free(table);
    };
    if (!stats || !ev || !map || !map2 || !bordered || !hist || !table) {
        release();
        return QEV_ERR_NOMEM;
    }
    // The block functions only add to the histogram, so it has to start cleared.
    memset(hist, 0, 4096 * sizeof(uint32_t));

    int32_t st;
    // Both packed orders use two bytes per pixel; UYVY has its luma in the second byte, which is
    // what the flag of 1 selects. Every other accepted format is read as one luma byte per pixel.
    if (format == QEV_FMT_YUYV || format == QEV_FMT_UYVY)
        st = QEV_PreCalGrayValueYUYV(nullptr, h, planes, count, W, H, pitch, stats, bw, bh, mw, mh,
                                     h->ppExposureCurve, h->pRatioTable, h->pDegammaTable, 0, h->pDivideTable, hist,
                                     format == QEV_FMT_UYVY ? 1 : 0, cb, user);
    else
        st = QEV_PreCalGrayValueYUV420P(nullptr, h, planes, count, W, H, pitch, stats, bw, bh, mw, mh,
                                        h->ppExposureCurve, h->pRatioTable, h->pDegammaTable, 0, h->pDivideTable,
                                        hist, 0, 0, cb, user);
    if (st != QEV_OK) {
        release();
        return st;
    }

    double global = 0.0, lo = 0.0, hi = 0.0;
    const double mid = 0.0;
    QEV_CalExposure(h, stats, ev, &global, mw, mh, s - 80);
    QEV_CalMinMaxExposure(ev, (int32_t)n, &lo, &hi);
    // The map from this call is kept, but the 255 table entries are all overwritten further down,
    // so the table that leaves this function comes from the formula there.
    QEV_SelectExposure(ev, map, (int32_t)n, kLevels, lo, mid, hi, table);
    QEV_ShrinkShadowRegion(map, map2, mw, mh, mw, 1, 224);
    // The shrink step needs separate source and destination, and the smoothing again reads map and
    // writes map2, so the shrunk result has to be moved back first.
    memcpy(map, map2, n);
    /* Without the smoothed map the bordered map would be built from an
     * unwritten one. */
    st = QEV_SmoothSelect(nullptr, map, map2, mw, mh);
    if (st != QEV_OK) {
        release();
        return st;
    }
    const size_t bs = (size_t)mw + 2;
    for (int32_t y = 0; y < mh; ++y) {
        // Each map row is placed one cell in and its end cells are repeated outwards: a b c
        // becomes a a b c c.
        uint8_t *row = bordered + (size_t)(y + 1) * bs;
        memcpy(row + 1, map2 + (size_t)y * mw, (size_t)mw);
        row[0] = row[1];
        row[mw + 1] = row[mw];
    }
    // The outer rows are copied after the loop, when rows 1 and mh already have their side cells,
    // so the corners are filled too.
    memcpy(bordered, bordered + bs, bs);
    memcpy(bordered + (size_t)(mh + 1) * bs, bordered + (size_t)mh * bs, bs);

    // Strength drives the two halves differently: the lower uses f1 * g, the upper f2 * s. At s =
    // 100 the lowest entry is 0.02 * 20 = 0.4 of lo, at s = 80 it is 0.001 * 80 = 0.08 of lo.
    const double f1 = s > 80 ? 0.02 : 0.001, g = s > 80 ? s - 80 : s;
    // At s = 80 the top entry is 0.8 of hi, or 1.2 of hi when the scene code is positive.
    const double f2 = h->lSceneCode > 0 ? 0.015 : 0.01;
    table[127] = mid;
    for (int k = 1; k <= 127; ++k) {
        table[127 - k] = mid - k * ((mid - lo) * f1) * g / 127;
        table[127 + k] = k * ((hi - mid) * f2) * s / 127 + mid;
    }
    // The results are copied before the last callback, so a caller that cancels there still has
    // them.
    if (pBordered) memcpy(pBordered, bordered, bn);
    if (pTable) memcpy(pTable, table, kLevels * sizeof(double));

    // A cancel at this point leaves the handle's progress at 49; only a completed run reaches 50.
    h->lProgress = 49;
    if (cb && cb(49, 0, user) == QEV_ERR_CANCEL) {
        release();
        return QEV_ERR_CANCEL;
    }
    h->lProgress = 50;
    release();
    return QEV_OK;
}

extern "C" {

TVH_API int32_t QEV_PreCalExposure(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum,
                                   int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lReserved0,
                                   int32_t lReserved1, int32_t lStrength, int32_t lReserved2, uint32_t u32Format,
                                   QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)hMem, (void)lReserved0, (void)lReserved1, (void)lReserved2;
    return tvh_precal_exposure(pExpHandle, ppPlanes, lImgNum, lWidth, lHeight, lPitch, lStrength, u32Format,
                               fnCallback, pUserData, nullptr, nullptr);
}

// ppPlanes holds one luma pointer per frame, not one per colour component. lImgNum is not
// consulted: the handle's three roles decide which entries are read.
TVH_API int32_t QEV_PreCalGrayValueYUV420P(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes,
                                           int32_t lImgNum, int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                           int32_t *pStats, int32_t lBlockW, int32_t lBlockH, int32_t lMapW,
                                           int32_t lMapH, uint16_t *const *ppCurves, const uint16_t *pRatio,
                                           const uint16_t *pDegamma, int32_t lReserved0, const int32_t *pDivide,
                                           uint32_t *pHist, int32_t lReserved1, int32_t lReserved2,
                                           QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)hMem, (void)lImgNum, (void)pRatio, (void)lReserved0, (void)lReserved1, (void)lReserved2;
    return statistics(pExpHandle, ppPlanes, lWidth, lHeight, lPitch, pStats, lBlockW, lBlockH, lMapW, lMapH,
                      ppCurves, pDegamma, pDivide, pHist, 1, 0, fnCallback, pUserData);
}

// A nonzero lLumaSecond means luma is the second byte of each two-byte pixel.
TVH_API int32_t QEV_PreCalGrayValueYUYV(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum,
                                        int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pStats,
                                        int32_t lBlockW, int32_t lBlockH, int32_t lMapW, int32_t lMapH,
                                        uint16_t *const *ppCurves, const uint16_t *pRatio, const uint16_t *pDegamma,
                                        int32_t lReserved0, const int32_t *pDivide, uint32_t *pHist,
                                        int32_t lLumaSecond, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)hMem, (void)lImgNum, (void)pRatio, (void)lReserved0;
    return statistics(pExpHandle, ppPlanes, lWidth, lHeight, lPitch, pStats, lBlockW, lBlockH, lMapW, lMapH,
                      ppCurves, pDegamma, pDivide, pHist, 2, lLumaSecond ? 1 : 0, fnCallback, pUserData);
}

// Both offsets are in bytes, so a row offset is the row times the pitch. The planes must be in the
// order low, over, reference, since no role lookup happens here, and pConv needs 3 x 256 entries.
// pHist is added to, not cleared.
TVH_API int32_t QEV_PreCalGrayValueYUV420PBlock(const uint16_t *pDegamma, uint8_t **ppPlanes, int32_t lReserved0,
                                                int32_t lBlockW, int32_t lBlockH, int32_t lPitch, int32_t lColOffset,
                                                int32_t lRowOffset, const uint16_t *pConv, int32_t lReserved1,
                                                int32_t lReserved2, const int32_t *pDivide, uint32_t *pHist,
                                                int32_t *pDarkSum, int32_t *pDarkCount, int32_t *pBrightSum,
                                                int32_t *pBrightCount, int32_t *pOverSum, int32_t *pLowSum,
                                                const int32_t *pWeights)
{
    (void)lReserved0, (void)lReserved1, (void)lReserved2;
    Sums s = {0, 0, 0, 0, 0, 0};
    // With a missing input the outputs are still written, as zeros, and the call returns success.
    if (pDegamma && ppPlanes && pConv && pDivide && pHist && pWeights)
        blockSums<1>(pDegamma, ppPlanes, lBlockW, lBlockH, lPitch, lColOffset, lRowOffset, pConv, pDivide, pHist, &s,
                     pWeights);
    writeSums(s, pDarkSum, pDarkCount, pBrightSum, pBrightCount, pOverSum, pLowSum);
    return QEV_OK;
}

// Samples are read at byte 0 of each two-byte pixel, so for a layout with luma second the caller
// must add 1 to the plane pointers or the column offset. A column offset of 32 pixels is 64 bytes.
TVH_API int32_t QEV_PreCalGrayValueYUYVBlock(const uint16_t *pDegamma, uint8_t **ppPlanes, int32_t lReserved0,
                                             int32_t lBlockW, int32_t lBlockH, int32_t lPitch, int32_t lColOffset,
                                             int32_t lRowOffset, const uint16_t *pConv, int32_t lReserved1,
                                             int32_t lReserved2, const int32_t *pDivide, uint32_t *pHist,
                                             int32_t *pDarkSum, int32_t *pDarkCount, int32_t *pBrightSum,
                                             int32_t *pBrightCount, int32_t *pOverSum, int32_t *pLowSum,
                                             const int32_t *pWeights)
{
    (void)lReserved0, (void)lReserved1, (void)lReserved2;
    Sums s = {0, 0, 0, 0, 0, 0};
    if (pDegamma && ppPlanes && pConv && pDivide && pHist && pWeights)
        blockSums<2>(pDegamma, ppPlanes, lBlockW, lBlockH, lPitch, lColOffset, lRowOffset, pConv, pDivide, pHist, &s,
                     pWeights);
    writeSums(s, pDarkSum, pDarkCount, pBrightSum, pBrightCount, pOverSum, pLowSum);
    return QEV_OK;
}

// Lowers a cell of at least T to a nearby value when few cells around it are about as high. The
// window is read from pSrc while pDst is written, so the two must not overlap; otherwise later
// cells would see earlier replacements.
TVH_API void QEV_ShrinkShadowRegion(const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H, int32_t lPitch,
                                    int32_t r, int32_t T)
{
    if (!pSrc || !pDst || H < 1 || W < 1) return;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const size_t i = (size_t)y * lPitch + x;
            const int32_t c = pSrc[i];
            int32_t out = c;
            if (c >= T && r >= 0) {
                // best starts at 128, so a value of 0, at distance 128, can never become the
                // candidate. Equal distances keep the first cell scanned.
                int32_t best = 128, cand = -1, k = 0;
                for (int32_t yy = y - r; yy <= y + r; ++yy) {
                    // Cells outside the map are skipped, not repeated, so at a corner with r = 1
                    // the window has at most 4 cells and the limit of 6 cannot reject.
                    if (yy < 0 || yy >= H) continue;
                    for (int32_t xx = x - r; xx <= x + r; ++xx) {
                        if (xx < 0 || xx >= W) continue;
                        const int32_t v = pSrc[(size_t)yy * lPitch + xx];
                        const int32_t d = v > 128 ? v - 128 : 128 - v;
                        if (d < best) {
                            best = d;
                            cand = v;
                        }
                        // The centre counts itself, so k is at least 1.
                        if (v >= c - 31) ++k;
                    }
                }
                // The value nearest 128 must lie above it by 33 or more. For c = 240 with five
                // neighbours at 230 and three at 170, k is 6 and the cell becomes 170; a single
                // neighbour at 140 has distance 12 and leaves it at 240.
                if (cand >= 129 && best >= 33 && best <= 127 && k <= 6) out = cand;
            }
            pDst[i] = (uint8_t)out;
        }
    }
}

} // extern "C"
