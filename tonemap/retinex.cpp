/* Retinex-style log-gain map: the luminance grid in the log domain, its
 * multi-scale low-pass and local contrast, and the per-cell gain
 * (contrast-normalised detail minus the cell's own log luminance). */
#include <math.h>
#include <string.h>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"

namespace {

const int32_t kLogMax = 16383;    /* highest luminance the log table covers */
const int32_t kTableSize = 65536; /* entries of the shared table */

/* The level record of the pyramid. */
struct PyrLevel {
    int16_t *data;
    int32_t width;
    int32_t height;
    int32_t channels;
    double mean;
    PyrLevel *finer;
};

/* Double to i32 by truncation, saturating instead of leaving an out-of-range
 * value (or NaN) to the conversion. */
inline int32_t trunc_sat(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return (int32_t)-2147483647 - 1;
    return (int32_t)v;
}

/* m0 / mean, with a zero mean taken as "no change": every uniform grid gets
 * there (0 / 0 in its squared-deviation pass). */
inline double mean_ratio(double m0, double mean) { return mean == 0.0 ? 1.0 : m0 / mean; }

inline int16_t low16(int32_t v) { return (int16_t)(uint16_t)(uint32_t)v; }

size_t pyramid_scratch_count(int32_t n) { return n <= 2049 ? 1024 : (size_t)(n / 2); }

/* The shared table of grids above 65535 cells lies right behind the pyramid
 * scratch, moved up to the next 4-byte address: an odd cell count (or a
 * workspace that starts 2 bytes off, as one borrowed behind a grid does)
 * would otherwise leave its 32-bit entries misaligned. The workspace size
 * allows for the 3 bytes this can take. */
const size_t kTableSlack = 3;
uint32_t *table_in(uint8_t *ws, size_t n)
{
    uintptr_t a = (uintptr_t)(ws + 5 * n);
    return (uint32_t *)(ws + 5 * n + ((4 - (a & 3)) & 3));
}

/* floor(1024 ln(x)) for x = 30..kLogMax + 30, from the literal table. */
void fill_log_table(uint32_t *t)
{
    static_assert(sizeof(tvh_kRetinexLog) / sizeof(tvh_kRetinexLog[0]) == kLogMax + 1, "one entry a luminance");
    for (int32_t i = 0; i <= kLogMax; ++i) t[i] = tvh_kRetinexLog[i];
}

void fill_sqrt_table(uint32_t *t)
{
    for (int32_t x = 0; x < kTableSize; ++x) t[x] = (uint32_t)sqrt(1024.0 * (double)x);
}

void fill_recip_table(uint32_t *t)
{
    for (int32_t i = 1; i < 6000; ++i) t[i] = (uint32_t)(524288 / i);
}

/* One vertical + horizontal [1 2 1] / 4 smoothed coarse row, stored with two
 * copies of its first value before it and two of its last after it. */
void smooth_row(const int16_t *P, int32_t cw, int32_t ch, int32_t r, int16_t *V, int16_t *out)
{
    const int16_t *a = P + (size_t)tvh_clampi(r - 1, 0, ch - 1) * cw;
    const int16_t *b = P + (size_t)tvh_clampi(r, 0, ch - 1) * cw;
    const int16_t *c = P + (size_t)tvh_clampi(r + 1, 0, ch - 1) * cw;
    for (int32_t x = 0; x < cw; ++x) V[x] = (int16_t)((a[x] + 2 * b[x] + c[x]) >> 2);
    int16_t *S = out + 2;
    for (int32_t x = 0; x < cw; ++x) {
        int32_t l = V[x > 0 ? x - 1 : 0], m = V[x], rr = V[x + 1 < cw ? x + 1 : cw - 1];
        S[x] = (int16_t)((l + 2 * m + rr) >> 2);
    }
    out[0] = out[1] = S[0];
    out[cw + 2] = out[cw + 3] = S[cw - 1];
}

/* Mean of the truncated row means, truncated; 0 for an empty or missing
 * grid. MINMAX also tracks the extremes into *mn and *mx. */
template <bool MINMAX>
int32_t mean_of_row_means(const int16_t *p, int32_t w, int32_t h, int32_t *mn, int32_t *mx)
{
    if (!p || w < 1 || h < 1) return 0;
    int32_t lo = MINMAX ? *mn : 0, hi = MINMAX ? *mx : 0;
    int64_t acc = 0;
    for (int32_t y = 0; y < h; ++y) {
        const int16_t *r = p + (size_t)y * w;
        int64_t s = 0;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t v = r[x];
            s += v;
            if (MINMAX) {
                if (v < lo) lo = v;
                if (v > hi) hi = v;
            }
        }
        acc += s / w;
    }
    if (MINMAX) {
        *mn = lo;
        *mx = hi;
    }
    return (int32_t)(acc / h);
}

} // namespace

size_t tvh_retinex_workspace_bytes(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0) return 0;
    size_t n = (size_t)w * (size_t)h;
    size_t need = 4 * n + 2 * pyramid_scratch_count((int32_t)n);
    if (n > 65535) {
        size_t t = 5 * n + kTableSlack + (size_t)kTableSize * 4;
        if (t > need) need = t;
    }
    return need > 16 * n ? need : 16 * n;
}

extern "C" {

TVH_API void QEV_Downscale2x2_lines(const int16_t *pRow0, const int16_t *pRow1, int32_t n,
                                    int16_t *pDst, int64_t *pSum)
{
    int64_t s = 0;
    for (int32_t x = 0; x < n; ++x) {
        int32_t v = (pRow0[2 * x] + pRow0[2 * x + 1] + pRow1[2 * x] + pRow1[2 * x + 1]) >> 2;
        pDst[x] = (int16_t)v;
        s += v;
    }
    if (pSum) *pSum = s;
}

TVH_API void QEV_Downscale2x2(const int16_t *pSrc, int32_t sw, int32_t sh, int16_t *pDst, int32_t dw,
                              int32_t dh, double *pMean)
{
    if (!pSrc || !pDst || sw < 1 || sh < 1 || sw / 2 > dw || dh < sh / 2) return;
    int32_t f = sw / 2 < dw ? sw / 2 : dw;
    int32_t extra = f < dw ? 1 : 0;
    /* the extra column stays inside the source row when sw is even */
    int32_t e0 = tvh_clampi(2 * f - 1, 0, sw - 1), e1 = tvh_clampi(2 * f, 0, sw - 1);
    int64_t total = 0;
    for (int32_t j = 0; j < dh; ++j) {
        int32_t r0 = 2 * j < sh - 1 ? 2 * j : sh - 1;
        int32_t r1 = r0 + 1 < sh - 1 ? r0 + 1 : sh - 1;
        const int16_t *a = pSrc + (size_t)r0 * sw, *b = pSrc + (size_t)r1 * sw;
        int16_t *d = pDst + (size_t)j * dw;
        int64_t s = 0;
        QEV_Downscale2x2_lines(a, b, f, d, &s);
        if (extra) {
            int32_t v = (a[e0] + a[e1] + b[e0] + b[e1]) >> 2;
            d[f] = (int16_t)v;
            s += v;
        }
        total += s;
    }
    if (pMean) {
        int64_t cnt = (int64_t)(f + extra) * dh;
        *pMean = cnt > 0 ? (double)total / (double)cnt : 0.0;
    }
}

TVH_API int32_t QEV_ImageMean(const int16_t *pData, int32_t w, int32_t h, int32_t *pMin, int32_t *pMax)
{
    int32_t mn = 2000000000, mx = -2000000000;
    const int32_t mean = mean_of_row_means<true>(pData, w, h, &mn, &mx);
    if (pMin) *pMin = mn;
    if (pMax) *pMax = mx;
    return mean;
}

TVH_API int32_t QEV_ImageMeanNoMax(const int16_t *pData, int32_t w, int32_t h)
{
    return mean_of_row_means<false>(pData, w, h, nullptr, nullptr);
}

TVH_API int32_t QEV_LogTable_mageMean(const int16_t *pSrc, int16_t *pDst, const uint32_t *pTable, int32_t w,
                                      int32_t h)
{
    size_t n = (size_t)(w > 0 ? w : 0) * (size_t)(h > 0 ? h : 0);
    /* samples outside the table's range read its nearest end */
    for (size_t i = 0; i < n; ++i) pDst[i] = low16((int32_t)pTable[tvh_clampi(pSrc[i], 0, kLogMax)]);
    return QEV_ImageMeanNoMax(pDst, w, h);
}

TVH_API int32_t QEV_LogTable_mageMean2(int16_t *pBuf, const uint32_t *pTable, int32_t w, int32_t h)
{
    size_t n = (size_t)(w > 0 ? w : 0) * (size_t)(h > 0 ? h : 0);
    for (size_t i = 0; i < n; ++i) {
        int32_t v = pBuf[i];
        pBuf[i] = low16((int32_t)pTable[v >= 1 ? v + 64 : 64]);
    }
    return QEV_ImageMeanNoMax(pBuf, w, h);
}

TVH_API void QEV_Adjust_meanLogLum(int16_t *pBuf, int32_t c, int32_t w, int32_t h)
{
    size_t n = (size_t)(w > 0 ? w : 0) * (size_t)(h > 0 ? h : 0);
    for (size_t i = 0; i < n; ++i) pBuf[i] = low16((int32_t)((uint32_t)pBuf[i] - (uint32_t)c));
}

TVH_API void QEV_Generate_Score(const int16_t *pLog, const int16_t *pLow, int16_t *pOut, const int16_t *pStd,
                                const uint32_t *pRecip, int32_t w, int32_t h, int32_t k)
{
    size_t n = (size_t)(w > 0 ? w : 0) * (size_t)(h > 0 ? h : 0);
    for (size_t i = 0; i < n; ++i) {
        int32_t l0 = pLog[i];
        /* 32-bit wrap-around products, arithmetic shifts */
        int32_t t = (int32_t)((uint32_t)(l0 - pLow[i]) * (uint32_t)k);
        t >>= 4;
        t = (int32_t)((uint32_t)t * pRecip[(uint16_t)pStd[i]]);
        t >>= 15;
        pOut[i] = low16((int32_t)((uint32_t)t - (uint32_t)l0));
    }
}

} // extern "C"

namespace {

/* One fine row: the coarse row R upsampled by two (pairs of taps 9, 25, -1,
 * -1 mirrored for the odd pixel), blended with the fine source by Wc and Wf
 * in Q8, computed in Acc. */
template <typename Acc>
void blend_row(const int16_t *Rc, const int16_t *src, int16_t *dst, int32_t xEnd, int32_t Wc, int32_t Wf)
{
    auto out = [&](int32_t t, int32_t s) {
        const Acc o = ((Acc)(t >> 5) * Wc + (Acc)s * Wf) >> 8;
        return (int16_t)(uint16_t)o;
    };
    int32_t x = 0, c = 0;
    for (; x + 1 < xEnd; x += 2, ++c) {
        dst[x] = out(9 * Rc[c - 1] + 25 * Rc[c] - Rc[c + 1] - Rc[c - 2], src[x]);
        dst[x + 1] = out(9 * Rc[c + 1] + 25 * Rc[c] - Rc[c - 1] - Rc[c + 2], src[x + 1]);
    }
    if (x < xEnd) dst[x] = out(9 * Rc[c - 1] + 25 * Rc[c] - Rc[c + 1] - Rc[c - 2], src[x]);
}

} // namespace

extern "C" {

TVH_API void QEV_SmoothDoubleBlend(const int16_t *pCoarse, int32_t cw, int32_t ch, const int16_t *pFineSrc,
                                   int16_t *pFineDst, int32_t fw, int32_t fh, double dCoarseWeight,
                                   double dFineWeight, int16_t *pScratch)
{
    if (!pCoarse || !pFineSrc || !pFineDst || !pScratch || cw < 1 || ch < 1) return;
    const int32_t L = cw + 4;
    int16_t *win[4] = {pScratch, pScratch + L, pScratch + 2 * L, pScratch + 3 * L};
    int16_t *R = pScratch + 4 * L;
    int16_t *V = pScratch + 5 * L; /* vertical pass of the row being smoothed */
    int32_t Wc = tvh_clampi(trunc_sat(dCoarseWeight * 256.0 + 0.5), -65536, 65536);
    int32_t Wf = tvh_clampi(trunc_sat(dFineWeight * 256.0 + 0.5), -65536, 65536);
    /* |t >> 5| < 2^16 and |src| <= 2^15, so with weights up to 2^14 the sum
     * stays below 2^31 and 32 bits give the same value */
    const bool narrow = tvh_iabs(Wc) <= 16384 && tvh_iabs(Wf) <= 16384;

    smooth_row(pCoarse, cw, ch, 0, V, win[0]);
    memcpy(win[1], win[0], sizeof(int16_t) * L);
    memcpy(win[2], win[0], sizeof(int16_t) * L);
    smooth_row(pCoarse, cw, ch, 1, V, win[3]);

    const int32_t xEnd = 2 * cw < fw ? 2 * cw : fw;
    for (int32_t y = 0; y < fh; ++y) {
        const int16_t *B0 = win[0], *B1 = win[1], *B2 = win[2], *B3 = win[3];
        if ((y & 1) == 0) {
            for (int32_t i = 0; i < L; ++i) R[i] = (int16_t)((9 * B1[i] + 25 * B2[i] - B0[i] - B3[i]) >> 5);
            /* the oldest row buffer takes the next smoothed row */
            int16_t *old = win[0];
            win[0] = win[1];
            win[1] = win[2];
            win[2] = win[3];
            win[3] = old;
            smooth_row(pCoarse, cw, ch, y / 2 + 2, V, win[3]);
        } else {
            for (int32_t i = 0; i < L; ++i) R[i] = (int16_t)((25 * B1[i] + 9 * B2[i] - B0[i] - B3[i]) >> 5);
        }
        const int16_t *Rc = R + 2; /* Rc[-2 .. cw + 1] */
        const int16_t *src = pFineSrc + (size_t)y * fw;
        int16_t *dst = pFineDst + (size_t)y * fw;
        if (narrow)
            blend_row<int32_t>(Rc, src, dst, xEnd, Wc, Wf);
        else
            blend_row<int64_t>(Rc, src, dst, xEnd, Wc, Wf);
        const int16_t last = xEnd > 0 ? dst[xEnd - 1] : 0;
        for (int32_t x = xEnd; x < fw; ++x) dst[x] = last;
    }
}

} // extern "C"

namespace {

/* The multi-scale low-pass; false when it had to stop before writing dst
 * (a level record or the scratch ran out), so dst holds no result. */
bool pyramid_filter(int32_t *pStats, int16_t *pSrc, int32_t srcW, int32_t srcH, int16_t *pDst, int32_t dstW,
                    int32_t dstH, int16_t *pScratch, int32_t lScratch)
{
    if (!pSrc || !pDst || srcW < 1 || srcH < 1) return false;
    const double m0 = QEV_ImageMeanNoMax(pSrc, srcW, srcH);
    size_t used = 0, avail = (pScratch && lScratch > 0) ? (size_t)lScratch : 0;
    int32_t stats[3] = {0, 0, 0};
    bool statsSet = false, ok = true;
    PyrLevel *coarsest = nullptr;

    int32_t w = srcW, hgt = srcH;
    const int16_t *prev = pSrc;
    while (w > 1 && hgt > 1) {
        int32_t nw = (w + 1) >> 1, nh = (hgt + 1) >> 1;
        size_t cnt = (size_t)nw * nh;
        PyrLevel *lv = nullptr;
        if (avail - used < cnt || !(lv = (PyrLevel *)tv_malloc(sizeof(PyrLevel)))) {
            ok = false;
            break;
        }
        lv->data = pScratch + used;
        lv->width = nw;
        lv->height = nh;
        lv->channels = 1;
        lv->mean = 0.0;
        lv->finer = coarsest;
        used += cnt;
        QEV_Downscale2x2(prev, w, hgt, lv->data, nw, nh, &lv->mean);
        coarsest = lv;
        if (!statsSet && nw < 201) {
            stats[0] = QEV_ImageMean(lv->data, nw, nh, &stats[1], &stats[2]);
            statsSet = true;
        }
        prev = lv->data;
        w = nw;
        hgt = nh;
    }

    const bool built = coarsest != nullptr; /* a 1-pixel-high or -wide source has no level */
    if (ok && coarsest) {
        double r = mean_ratio(m0, coarsest->mean);
        size_t cnt = (size_t)coarsest->width * coarsest->height;
        for (size_t i = 0; i < cnt; ++i) {
            double v = (double)coarsest->data[i] * r + 0.5;
            coarsest->data[i] = (int16_t)tvh_clampi(trunc_sat(v), -32768, 32767);
        }
        double wi = 0.9;
        while (coarsest) {
            PyrLevel *lv = coarsest;
            size_t need = 2 * (3 * (size_t)lv->width + 12);
            if (avail - used < need) {
                ok = false;
                break;
            }
            int16_t *blendScratch = pScratch + used;
            if (lv->finer) {
                PyrLevel *F = lv->finer;
                QEV_SmoothDoubleBlend(lv->data, lv->width, lv->height, F->data, F->data, F->width, F->height,
                                      1.0 - wi, wi * mean_ratio(m0, F->mean), blendScratch);
            } else {
                QEV_SmoothDoubleBlend(lv->data, lv->width, lv->height, pSrc, pDst, dstW, dstH, 1.0 - wi, wi,
                                      blendScratch);
            }
            used -= (size_t)lv->width * lv->height;
            coarsest = lv->finer;
            tv_free(lv);
            wi *= 0.65;
        }
    }
    while (coarsest) {
        PyrLevel *f = coarsest->finer;
        tv_free(coarsest);
        coarsest = f;
    }
    if (ok && pStats) {
        pStats[0] = stats[0];
        pStats[1] = stats[1];
        pStats[2] = stats[2];
    }
    return ok && built;
}

} // namespace

extern "C" {

TVH_API void QEV_PyramidFilter(MHandle hMem, int32_t *pStats, int16_t *pSrc, int32_t srcW, int32_t srcH,
                               int16_t *pDst, int32_t dstW, int32_t dstH, int16_t *pScratch, int32_t lScratch)
{
    (void)hMem;
    pyramid_filter(pStats, pSrc, srcW, srcH, pDst, dstW, dstH, pScratch, lScratch);
}

TVH_API int32_t QEV_GenerateRetinexLogGain(MHandle hMem, void *pWork, int16_t *pLum, int32_t w, int32_t h,
                                           int16_t *pGain)
{
    /* the cell count and the workspace offsets (up to 5n + 256 KB) stay in range */
    if (!pWork || !pLum || !pGain || w < 2 || h < 2 || (int64_t)w * h > 0x7FFFFFFF / 8) return QEV_ERR_PARAM;
    const int32_t n = w * h;
    uint8_t *ws = (uint8_t *)pWork;
    int16_t *Lp = (int16_t *)ws;
    int16_t *Dv = (int16_t *)(ws + 2 * (size_t)n);
    int16_t *scratch = (int16_t *)(ws + 4 * (size_t)n);
    const int32_t S = (int32_t)pyramid_scratch_count(n);
    uint32_t *table = nullptr;
    bool own = false;
    if (n > 65535) {
        table = table_in(ws, (size_t)n);
    } else {
        table = (uint32_t *)tv_malloc((size_t)kTableSize * sizeof(uint32_t));
        if (!table) return QEV_ERR_NOMEM;
        own = true;
    }

    fill_log_table(table);
    int32_t m = QEV_LogTable_mageMean(pLum, pLum, table, w, h);
    int32_t c = m + trunc_sat((6761.438964354475 - m) * 0.5 + 512);
    QEV_Adjust_meanLogLum(pLum, c, w, h);

    (void)hMem;
    int32_t stats[3];
    /* a low-pass that stopped early leaves its output unwritten: the gain
     * would come from whatever the workspace held, so report the failure */
    if (!pyramid_filter(stats, pLum, w, h, Lp, w, h, scratch, S)) {
        if (own) tv_free(table);
        return QEV_ERR_NOMEM;
    }

    for (int32_t i = 0; i < n; ++i) {
        int32_t d = pLum[i] - Lp[i];
        /* as 32-bit: a square of 2^31 or more counts as no deviation */
        int32_t v = (int32_t)((uint32_t)d * (uint32_t)d) >> 10;
        if (v > 32767) v = 32767;
        if (v < 0) v = 0;
        Dv[i] = (int16_t)v;
    }
    if (!pyramid_filter(stats, Dv, w, h, Dv, w, h, scratch, S)) {
        if (own) tv_free(table);
        return QEV_ERR_NOMEM;
    }
    fill_sqrt_table(table);
    int32_t m2 = QEV_LogTable_mageMean2(Dv, table, w, h);

    fill_recip_table(table);
    int32_t k = trunc_sat(pow((double)m2 * 0.0009765625, 0.5) * 1024.0);
    QEV_Generate_Score(pLum, Lp, pGain, Dv, table, w, h, k);

    if (own) tv_free(table);
    return QEV_OK;
}

} // extern "C"
