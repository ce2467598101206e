/* Exposure metering: luminance ratios to exposure values (base-2 logarithm
 * of target over measured, limited to -4..4 and kept in steps of 0.05),
 * their range, their quantisation into 8-bit level maps, and the clean-up
 * and smoothing of those maps. The functions keep no state.
 *
 * Empty grids, a zero mean or a ratio that is not a number give the neutral
 * results named at each function instead of a division by zero or an index
 * taken from an undefined conversion. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core/engine_handle.h"
#include "platform/platform.h"

namespace {

const double kTarget = 880.0;

/* trunc(EV x 20 + 0.5) x 0.05, truncating towards zero. */
inline double round05(double ev) { return (double)(int32_t)(ev * 20.0 + 0.5) * 0.05; }

inline double meterEV(double ratio) { return round05(QEV_ConvertExposureValue(ratio)); }

// Zero stands for an empty grid. Both sides are widened before the product, so it is not formed in
// 32 bits.
inline size_t cells(int32_t W, int32_t H) { return W > 0 && H > 0 ? (size_t)W * (size_t)H : 0; }

/* First bin from 0 at which the running count exceeds t; 4095 when none. */
int32_t firstAbove(const uint32_t *hist, int64_t t)
{
    int64_t run = 0;
    for (int32_t b = 0; b < 4096; ++b) {
        run += hist[b];
        // The test is strict, so t = 0 finds the first bin that holds a sample instead of
        // returning bin 0 at once.
        if (run > t) return b;
    }
    return 4095;
}

} // namespace

extern "C" {

TVH_API double QEV_ConvertExposureValue(double r)
{
    // Must come before the limits: each comparison with NaN is false, so NaN would pass them and
    // reach the integer conversion below.
    if (r != r) return 0.0;
    if (r > 16.0) r = 16.0;
    if (r < 1.0 / 16.0) r = 1.0 / 16.0;
    // Ratios below 1 are inverted so that one table serves both signs: 0.25 becomes 4, and the
    // sign returns at the end.
    const bool below = r < 1.0;
    if (below) r = 1.0 / r;
    int n = 0;
    // Splits r into a whole power of two and a remainder in 1..2. For 3.0, n = 1 and r = 1.5,
    // which gives index 128. The limit 16 keeps n = 3 with r = 2, the last entry.
    if (r >= 8.0) n = 3, r /= 8.0;
    else if (r >= 4.0) n = 2, r /= 4.0;
    else if (r >= 2.0) n = 1, r /= 2.0;
    int32_t i = (int32_t)((r - 1.0) * 255.0 + 0.5);
    if (i > 255) i = 255; /* r is at most 2 here */
    const double ev = n + QEV_EV_KERNEL[i];
    return below ? -ev : ev;
}

// Walks down from the brightest bin until 1/200 of the pixels is counted, 10368 for 1920 x 1080,
// and meters from that bin's level.
TVH_API int32_t QEV_CalExposureByMaxvalue(const uint32_t *pHist, double *pEV, int32_t lWidth, int32_t lHeight)
{
    if (!pHist || !pEV) return QEV_OK;
    const int64_t t = ((int64_t)lWidth * lHeight) / 200;
    int64_t sum = 0;
    // Equals the ratio of bin 0 (28665 / 8), so a count that never reaches t meters like the
    // darkest bin, at the upper limit.
    double ratio = 3583.125;
    for (int32_t b = 4095; b >= 0; --b) {
        sum += pHist[b];
        if (sum >= t) {
            ratio = 28665.0 / (8.0 * (b + 1));
            break;
        }
    }
    *pEV = meterEV(ratio);
    return QEV_OK;
}

// pStats holds three planes of W x H values, one after the other. Plane 0 is the measured value;
// planes 1 and 2 supply alternative targets when lMode <= 0. The global value always uses kTarget.
TVH_API int32_t QEV_CalExposure(QEV_EXP_HANDLE *pExpHandle, const int32_t *pStats, double *pEV, double *pGlobalEV,
                                int32_t W, int32_t H, int32_t lMode)
{
    const size_t n = cells(W, H);
    int64_t sum = 0;
    if (n && pStats && pEV) {
        const int32_t *S0 = pStats, *S1 = pStats + n, *S2 = pStats + 2 * n;
        const bool sceneZero = !pExpHandle || pExpHandle->lSceneCode == 0;
        for (size_t i = 0; i < n; ++i) {
            double target = kTarget;
            if (lMode <= 0) {
                if (sceneZero && S1[i] < 880) target = S1[i];
                // Tested last, so a bright cell takes plane 2 whatever plane 1 chose. A cell of
                // 1759 with 880 in plane 2 gives 880 / 1760 = 0.5.
                if (S0[i] > 879) target = S2[i];
            }
            pEV[i] = meterEV(target / ((double)S0[i] + 1.0));
            sum += S0[i];
        }
    }
    // sum is gathered only in the loop above, so an empty grid or a null pStats or pEV gives q =
    // 0: the ratio 880 is then cut to 16.
    const int64_t q = n ? sum / (int64_t)n : 0;
    if (pGlobalEV) *pGlobalEV = meterEV(kTarget / ((double)q + 1.0));
    return QEV_OK;
}

TVH_API int32_t QEV_CalMinMaxExposure(const double *pEV, int32_t n, double *pMin, double *pMax)
{
    // Starts inverted, so the first value in range replaces both. With no values the result stays
    // at min 4, max -4.
    double lo = 4.0, hi = -4.0;
    for (int32_t i = 0; pEV && i < n; ++i) {
        if (pEV[i] < lo) lo = pEV[i];
        if (pEV[i] > hi) hi = pEV[i];
    }
    if (pMin) *pMin = lo;
    if (pMax) *pMax = hi;
    return QEV_OK;
}

// pHist is both input and output: its first contents yield the black reference, then it is cleared
// and refilled from the blocks. The reference must therefore be taken before the memset.
TVH_API int32_t QEV_CalAutoBlack(QEV_EXP_HANDLE *h, uint32_t *pHist, const uint32_t *pBlock, const uint8_t *pIndex,
                                 int32_t W, int32_t H, const int16_t *pIndexTable, const uint16_t *pGain,
                                 int32_t lMode, int32_t *pBlack, int32_t *pWhite, double *pRatio)
{
    if (!h || !pHist || !h->pDegammaTable) return QEV_OK;
    const uint16_t *Dg = h->pDegammaTable;
    const size_t n = cells(W, H);

    /* Black reference: 5 % of the histogram's samples. */
    const int32_t sub = h->lHistSubsample > 0 ? h->lHistSubsample : 1;
    const int64_t t1 = (int64_t)((double)h->lCheckRect[2] * 0.05 * (double)h->lCheckRect[3] / sub);
    const int32_t b = firstAbove(pHist, t1);
    const int32_t ref = (int32_t)Dg[b + 1 < 255 ? b + 1 : 255] - 1;

    /* The histogram again, from the gained block values. */
    memset(pHist, 0, 4096 * sizeof(uint32_t));
    for (size_t i = 0; pBlock && pIndex && pIndexTable && pGain && i < n; ++i) {
        int32_t gi = 400 + pIndexTable[pIndex[i]];
        if (gi < 0) gi = 0;
        const uint32_t g = pGain[gi];
        uint64_t v = pBlock[i];
        // Gain is fixed point with 1024 as 1.0: 1000 with gain 1536 becomes 1500. When lMode > 0,
        // gains up to 1024 are skipped, so no value is lowered.
        if (lMode <= 0 || g > 1024) v = (v * g) >> 10;
        pHist[v < 4095 ? v : 4095] += 1;
    }

    const int64_t t2 = (int64_t)(n / 20);
    const int32_t b2 = firstAbove(pHist, t2);
    const int32_t black = (b2 >> 1) - ref;
    int32_t white = 0;
    int64_t run = 0;
    for (int32_t k = 4095; k >= 0; --k) {
        run += pHist[k];
        if (run > t2) {
            // White is twice the bin, held at 4096: bin 1500 gives 3000, and bins from 2048 up
            // give 4096.
            white = 2 * k < 4096 ? 2 * k : 4096;
            break;
        }
    }
    uint64_t moment = 0;
    for (int32_t k = 0; k < 4096; ++k) moment += (uint64_t)k * pHist[k];
    const uint64_t mean = n ? moment / n : 0;
    if (pBlack) *pBlack = black > 0 ? black : 0;
    if (pWhite) *pWhite = white;
    if (pRatio) *pRatio = (double)Dg[127] / (double)(mean > 0 ? mean : 1);
    return QEV_OK;
}

// Level L / 2 stands for dMid, and each side has its own step, in 16.16 fixed point. pTable
// receives the value of each level.
TVH_API int32_t QEV_SelectExposure(const double *pEV, uint8_t *pMap, int32_t n, int32_t L, double dMin, double dMid,
                                   double dMax, double *pTable)
{
    /* Fewer than two levels have no step to divide by. */
    if (L < 2) return QEV_ERR_PARAM;
    const int32_t h = L / 2;
    const int64_t sL = (int64_t)((dMid - dMin) / h * 65536.0);
    const int64_t sH = (int64_t)((dMax - dMid) / h * 65536.0);
    const int64_t mQ = (int64_t)(dMid * 65536.0);
    for (int32_t i = 0; pEV && pMap && i < n; ++i) {
        const int64_t d = (int64_t)(pEV[i] * 65536.0) - mQ;
        int64_t level;
        if (d >= 0) {
            level = sH <= 0 ? h : (2 * d + sH) / (2 * sH) + h;
            // For even L the top step lands on L itself: with L = 8, level 8 is stored as 7.
            if (level >= L) level = L - 1;
        } else {
            // sL is subtracted because division truncates towards zero; this mirrors the upper
            // side. At d = -1.5 steps the result is h - 2.
            level = sL <= 0 ? h : (2 * d - sL) / (2 * sL) + h;
            if (level < 0) level = 0;
        }
        pMap[i] = (uint8_t)level;
    }
    if (pTable) {
        // Entries 0..2h are written, so an even L needs room for L + 1 values.
        pTable[h] = dMid;
        for (int32_t m = 1; m <= h; ++m) {
            pTable[h + m] = dMid + m * (dMax - dMid) / h;
            pTable[h - m] = dMid - m * (dMid - dMin) / h;
        }
    }
    return QEV_OK;
}

TVH_API int32_t QEV_SmoothSelect(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H)
{
    (void)hMem;
    if (!pSrc || !pDst || W < 1 || H < 1) return QEV_OK;
    const size_t n = (size_t)W * (size_t)H;
    // Keeps 8 x n + 20, two int32 planes plus five weights, from wrapping in size_t.
    if (n > (SIZE_MAX - 20) / 8) return QEV_ERR_NOMEM;
    uint8_t *block = (uint8_t *)tv_malloc(8 * n + 20);
    if (!block) return QEV_ERR_NOMEM;
    int32_t *P = (int32_t *)block, *Q = P + n, *wt = Q + n;
    memcpy(wt, QEV_SELECT_KERNEL, 5 * sizeof(int32_t));

    /* Rows: the taps inside each row and the sum of their weights. */
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *s = pSrc + (size_t)y * W;
        for (int32_t x = 0; x < W; ++x) {
            int32_t p = 0, q = 0;
            for (int k = -2; k <= 2; ++k) {
                const int32_t xx = x + k;
                if (xx < 0 || xx >= W) continue;
                p += wt[k + 2] * s[xx];
                q += wt[k + 2];
            }
            P[(size_t)y * W + x] = p;
            Q[(size_t)y * W + x] = q;
        }
    }
    /* Columns, renormalised by the weights that took part, rounded half up. */
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            int64_t num = 0, den = 0;
            for (int k = -2; k <= 2; ++k) {
                const int32_t yy = y + k;
                if (yy < 0 || yy >= H) continue;
                num += (int64_t)wt[k + 2] * P[(size_t)yy * W + x];
                den += (int64_t)wt[k + 2] * Q[(size_t)yy * W + x];
            }
            const size_t i = (size_t)y * W + x;
            // Source pixels are read here only at the index being written, and the row pass is
            // already complete, so pDst may be the same buffer as pSrc.
            pDst[i] = den ? (uint8_t)((2 * num + den) / (2 * den)) : pSrc[i];
        }
    }
    tv_free(block);
    return QEV_OK;
}

TVH_API int32_t QEV_SmoothMidSelect(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H)
{
    return QEV_SmoothSelect(hMem, pSrc, pDst, W, H);
}

// Replaces bright pixels that stand out from their surroundings by their darkest neighbour.
// Decisions read pSrc only, so one replacement does not influence the next; the two buffers must
// not overlap.
TVH_API int32_t QEV_ReduceBlock(const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H, int32_t T)
{
    const size_t n = cells(W, H);
    if (!pSrc || !pDst || !n) return QEV_OK;
    memcpy(pDst, pSrc, n);
    if (H <= 4) return QEV_OK;
    /* Neighbours: up-left, up-right, down-left, down-right, left, right, up, down. */
    const ptrdiff_t w = W;
    const ptrdiff_t off[8] = {-w - 1, -w + 1, w - 1, w + 1, -1, 1, -w, w};
    size_t changes = 0;
    for (int32_t y = 2; y <= H - 3; ++y) {
        for (int32_t x = 2; x <= W - 3; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * w + x;
            const int32_t c = pSrc[i];
            if (c < T + 40) continue;
            int32_t m = 256, M = -1, k = 0;
            for (ptrdiff_t o : off) {
                const int32_t v = pSrc[i + o];
                if (v < m) m = v;
                if (v > M) M = v;
                if (v < c - 80) ++k;
            }
            // A pixel with 7 or 8 much darker neighbours is not caught by the count alone: 200
            // amid eight values of 100 stays. The last test catches spreads of 100 or less, such
            // as 191 to 250.
            if ((k >= 2 && k <= 6) || M - m > 100 || (m <= 191 && M >= 250)) {
                pDst[i] = (uint8_t)m;
                ++changes;
            }
        }
    }
    /* Scattered changes are noise: they stand only at one pixel in 50. */
    if (50 * changes < n) memcpy(pDst, pSrc, n);
    return QEV_OK;
}

// pDst needs (W + 2) x (H + 2) bytes: the mapped image with a border one pixel wide that repeats
// its edge. Source values index pTable directly, so it must cover the largest of them.
TVH_API int32_t QEV_ConvertTo8Bit(uint8_t *pDst, const uint32_t *pSrc, int32_t W, int32_t H, const uint8_t *pTable)
{
    if (!pDst || !pSrc || !pTable || W < 1 || H < 1) return QEV_OK;
    const size_t bw = (size_t)W + 2;
    for (int32_t y = 0; y < H; ++y) {
        uint8_t *row = pDst + (size_t)(y + 1) * bw;
        for (int32_t x = 0; x < W; ++x) row[x + 1] = pTable[pSrc[(size_t)y * W + x]];
        row[0] = row[1];
        row[W + 1] = row[W];
    }
    // Runs after the side columns are filled, so copying whole rows also sets the four corners.
    memcpy(pDst, pDst + bw, bw);
    memcpy(pDst + (size_t)(H + 1) * bw, pDst + (size_t)H * bw, bw);
    return QEV_OK;
}

} // extern "C"
