/* Highlight colour checks of the planar and packed families, the chroma
 * boosts, and the packed chroma and run operations that callers use on
 * warped or fused rows.
 *
 * The colour check tunes a row's delta rows before the kernels read them:
 * per group of four pixels with a non-zero highlight mask, the chroma deltas
 * by the saturation of the reference and the low frame (kept near grey on
 * both sides, faded out as the reference saturates), the reference highlight
 * delta faded where the low frame is itself near white, then the chroma
 * deltas by the mask. The families differ in their row window, in what the
 * two saturations measure, and in whether a reference saturation of 32 or
 * less outside the grey rule drops the chroma deltas. */
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/combine_kernels.h"

namespace {

using namespace tvf;

inline int32_t dist(int32_t c) { return __builtin_abs(c - 128); }

/* One chroma delta by the two saturations s1 (reference side) and s2. */
template <bool KEEP_LOW> inline int32_t chroma_rule(int32_t d, int32_t s1, int32_t s2)
{
    if (s2 < 32 && s1 <= 7) return (d * (s1 + (s2 >> 2))) >> 4;
    if (s1 > 64) return 0;
    if (s1 > 32) return (d * (64 - s1)) >> 5;
    return KEEP_LOW ? d : 0;
}

/* Saturations of the group at x, by family. */
struct Sat {
    int32_t s1, s2;
};

/* Columns of the check: lCheckRect's, cut at the end of the mask row. */
inline void check_columns(const QEV_EXP_HANDLE *h, int64_t &left, int64_t &right)
{
    left = h->lCheckRect[0];
    right = left + h->lCheckRect[2];
    const int64_t maskEnd = (int64_t)h->lProcRect[0] + h->lProcRect[2];
    if (right > maskEnd) right = maskEnd;
}

template <bool KEEP_LOW, class SatFn, class LumaFn>
void check_groups(const QEV_EXP_HANDLE *h, const int16_t *mask, SatFn sat, LumaFn lowLuma, int16_t *dRef,
                  int16_t *dU, int16_t *dV)
{
    if (h->lCheckRect[2] <= 0) return;
    int64_t left, right;
    check_columns(h, left, right);
    for (int64_t gx = left; gx < right; gx += 4) {
        const int32_t x = (int32_t)gx;
        const int32_t m = mask[x];
        if (m == 0) continue;
        const Sat s = sat(x);
        int16_t *d[4] = {dU + x, dV + x, dU + x + 2, dV + x + 2};
        for (int i = 0; i < 4; i++) *d[i] = (int16_t)chroma_rule<KEEP_LOW>(*d[i], s.s1, s.s2);
        for (int i = 0; i < 4; i++) {
            const int32_t y = lowLuma(x + i);
            if (y > 240) dRef[x + i] = (int16_t)((dRef[x + i] * (256 - y)) >> 4);
        }
        for (int i = 0; i < 4; i++) *d[i] = (int16_t)((*d[i] * m) >> 8);
    }
}

/* Boost of one chroma value by the factor of its sample. */
inline uint8_t boost(int32_t c, int32_t k) { return (uint8_t)clamp8(wadd(wmul(c - 128, k) >> 8, 128)); }

/* The planar and packed boosts: g from the level of the sample's luma. */
inline void boost_gains(int32_t level, int32_t shift, int32_t &kU, int32_t &kV)
{
    const int32_t t = level >> 4;
    const int32_t g = wsub(wmul(wsub(768, t), 128) >> clamp_shift(shift), 256);
    kU = wadd(wmul(g, 578) >> 10, 256);
    kV = wadd(wmul(g, 730) >> 10, 256);
}

void upgrade_planar(int32_t x0, int32_t x1, const uint8_t *luma, uint8_t *u, uint8_t *v, int32_t shift,
                    const int32_t *table)
{
    if (x0 >= x1) return;
    const int32_t n = ((x1 - 1 - x0) >> 1) + 1;
    for (int32_t s = 0; s < n; s++) {
        int32_t kU, kV;
        boost_gains(table[luma[2 * s]], shift, kU, kV);
        u[s] = boost(u[s], kU);
        v[s] = boost(v[s], kV);
    }
}

inline uint8_t clamp_add(int32_t c, int32_t off)
{
    const int64_t v = (int64_t)c + off;
    return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int64_t imin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t imax(int64_t a, int64_t b) { return a > b ? a : b; }

} // namespace

extern "C" {

TVH_API void QEV_CheckYUVTransI420(TVH_PLANAR_CHECK_PARAMS)
{
    (void)pRefY;
    const QEV_EXP_HANDLE *h = pExpHandle;
    const int64_t top = h->lCheckRect[1], height = h->lCheckRect[3], dy = h->lGlobalOffset[0].dy;
    if (lRow < top + dy || lRow > top + height - (dy < 0 ? -dy : dy)) return;
    check_groups<false>(
        h, pMaskRow,
        [&](int32_t x) {
            const int32_t c = x >> 1;
            return Sat{dist(pRefU[c]) + dist(pRefV[c]), dist(pLowU[c]) + dist(pLowV[c])};
        },
        [&](int32_t x) { return (int32_t)pLowY[x]; }, pDeltaRefY, pDeltaU, pDeltaV);
}

/* The I422H sums pair the frames by chroma plane: V of both frames, U of
 * both. */
TVH_API void QEV_CheckYUVTransI422H(TVH_PLANAR_CHECK_PARAMS)
{
    (void)pRefY;
    const QEV_EXP_HANDLE *h = pExpHandle;
    const int64_t top = h->lCheckRect[1], height = h->lCheckRect[3];
    if (lRow < top || lRow > top + height) return;
    check_groups<true>(
        h, pMaskRow,
        [&](int32_t x) {
            const int32_t c = x >> 1;
            return Sat{dist(pLowV[c]) + dist(pRefV[c]), dist(pLowU[c]) + dist(pRefU[c])};
        },
        [&](int32_t x) { return (int32_t)pLowY[x]; }, pDeltaRefY, pDeltaU, pDeltaV);
}

TVH_API void QEV_CheckYUVTrans(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                               const uint8_t *pLowRow, const uint8_t *pRefRow, int32_t lUnused1, int32_t lUnused2,
                               int16_t *pDeltaRefY, int16_t *pDeltaU, int16_t *pDeltaV)
{
    (void)lUnused1, (void)lUnused2;
    const QEV_EXP_HANDLE *h = pExpHandle;
    const int64_t top = h->lCheckRect[1], height = h->lCheckRect[3];
    if (lRow < top || lRow >= top + height) return;
    check_groups<true>(
        h, pMaskRow,
        [&](int32_t x) {
            const uint8_t *l = pLowRow + 2 * (ptrdiff_t)x, *r = pRefRow + 2 * (ptrdiff_t)x;
            return Sat{dist(r[1]) + dist(r[3]), dist(l[1]) + dist(l[3])};
        },
        [&](int32_t x) { return (int32_t)pLowRow[2 * (ptrdiff_t)x]; }, pDeltaRefY, pDeltaU, pDeltaV);
}

TVH_API void QEV_UpgradeNormalUVDataI420(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pU,
                                         uint8_t *pV, int32_t lShift, const int32_t *pLevelTable)
{
    upgrade_planar(lStartX, lEndX, pLumaRow, pU, pV, lShift, pLevelTable);
}

TVH_API void QEV_UpgradeNormalUVDataI422H(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pU,
                                          uint8_t *pV, int32_t lShift, const int32_t *pLevelTable)
{
    upgrade_planar(lStartX, lEndX, pLumaRow, pU, pV, lShift, pLevelTable);
}

TVH_API void QEV_EnhanceUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp)
{
    for (int32_t x = lStartX; x < lEndX; x += 4, pWarp += 16) {
        const int32_t y0 = pWarp[0];
        if (y0 >= 129) continue;
        const int32_t g = 2 * (256 - y0);
        for (int i = 1; i < 8; i += 2) pWarp[i] = boost(pWarp[i], g);
    }
}

TVH_API void QEV_ReduceUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp, int32_t lShift,
                                     const int32_t *pTable)
{
    const int32_t sh = clamp_shift(lShift);
    for (int32_t x = lStartX; x < lEndX; x += 4, pWarp += 16) {
        const int32_t g = wmul(wadd(pTable[pWarp[0]] >> 4, 256), 128) >> sh;
        const int32_t kU = wsub(256, wmul(wsub(256, g), 578) >> 10);
        const int32_t kV = wsub(256, wmul(wsub(256, g), 730) >> 10);
        pWarp[1] = boost(pWarp[1], kU);
        pWarp[5] = boost(pWarp[5], kU);
        pWarp[3] = boost(pWarp[3], kV);
        pWarp[7] = boost(pWarp[7], kV);
    }
}

TVH_API int32_t QEV_UpgradeNormalUVData(int32_t lStartX, int32_t lEndX, uint8_t *pRow, int32_t lShift,
                                        const int32_t *pTable)
{
    int32_t x = lStartX;
    if (x >= lEndX) return lEndX;
    for (; x < lEndX; x += 4, pRow += 8) {
        int32_t kU, kV;
        boost_gains(pTable[pRow[0]], lShift, kU, kV);
        pRow[1] = boost(pRow[1], kU);
        pRow[5] = boost(pRow[5], kU);
        pRow[3] = boost(pRow[3], kV);
        pRow[7] = boost(pRow[7], kV);
    }
    return x;
}

TVH_API void QEV_AdjustUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp, int32_t lOffsetU,
                                     int32_t lOffsetV)
{
    for (int32_t x = lStartX; x < lEndX; x += 4, pWarp += 16) {
        pWarp[1] = clamp_add(pWarp[1], lOffsetU);
        pWarp[5] = clamp_add(pWarp[5], lOffsetU);
        pWarp[3] = clamp_add(pWarp[3], lOffsetV);
        pWarp[7] = clamp_add(pWarp[7], lOffsetV);
    }
}

TVH_API void QEV_BlendingImage_LowExposureNoise(int32_t lRow, int32_t lWidth, const int16_t *pW0, const int16_t *pW1,
                                                const int16_t *pW2, uint16_t *pOut0, uint16_t *pOut1,
                                                uint16_t *pOut2, int32_t lRunPitch, int32_t lUnused,
                                                uint16_t *pRuns, const uint16_t *pCounts)
{
    (void)lUnused;
    if (lWidth <= 0 || lRunPitch <= 0) return;
    const int32_t b = (lRow + 16) >> 5;
    if (b < 0) return;
    const int32_t count = pCounts[b] < lRunPitch ? pCounts[b] : lRunPitch;
    if (count < 3) return;
    uint16_t *runs = pRuns + (ptrdiff_t)b * lRunPitch;
    const int64_t last = lWidth - 1;
    /* reads stay inside the rows, also for a run ending at the row end */
    auto at = [&](int64_t p) { return (ptrdiff_t)imax(0, imin(p, last)); };
    auto test = [&](int64_t p) {
        const ptrdiff_t q = at(p);
        return pW1[q] + pW2[q] <= 256 && pW0[q] >= 8;
    };
    const int16_t *src[3] = {pW0, pW1, pW2};
    uint16_t *dst[3] = {pOut0, pOut1, pOut2};
    for (int32_t k = 1; k < count - 1; k += 2) {
        const int64_t s = runs[k], e = runs[k + 1];
        const int64_t lo = imax(s - 128, 0), hi = imin(e + 128, (int64_t)lWidth - 32);
        int64_t start = s, end = e;
        if (test(s)) {
            int64_t p = s - 4;
            while (p >= lo && test(p)) p -= 4;
            start = p >= lo ? p : lo;
        }
        if (test(e)) {
            int64_t p = e + 4;
            while (p <= hi && test(p)) p += 4;
            end = p <= hi ? p : hi;
        }
        start = imax(start, 0);
        end = imin(end, lWidth);
        if (start < end) {
            for (int j = 0; j < 3; j++) {
                const int64_t v0 = src[j][at(start)], v1 = src[j][at(end)];
                const int64_t step = (v1 - v0) * 65536 / (end - start);
                int64_t acc = 0;
                for (int64_t x = start; x < end; x++, acc += step) dst[j][x] = (uint16_t)(v0 + (acc >> 16));
            }
        }
        runs[k] = (uint16_t)start;
        runs[k + 1] = (uint16_t)end;
    }
}

TVH_API void QEV_RemoveColorNoise(int32_t lUnused1, int32_t lUnused2, int32_t lRow, uint16_t *pA, const uint16_t *pB,
                                  const uint16_t *pRuns, const uint16_t *pCounts, int32_t lPitchPixels,
                                  int32_t lUnused3, int32_t lUnused4, int32_t lRunPitch, int32_t lRows)
{
    (void)lUnused1, (void)lUnused2, (void)lUnused3, (void)lUnused4;
    if (lRows < 1 || lRunPitch <= 0 || lPitchPixels <= 0) return;
    const int32_t b = (lRow + 16) >> 5;
    if (b < 0) return;
    const int32_t count = pCounts[b] < lRunPitch ? pCounts[b] : lRunPitch;
    const uint16_t *runs = pRuns + (ptrdiff_t)b * lRunPitch;
    const ptrdiff_t stride = 2 * (ptrdiff_t)lPitchPixels;
    for (int32_t k = 1; k < count - 1; k += 2) {
        const int64_t s = runs[k], e = runs[k + 1];
        if (e - s <= 128) continue;
        int64_t sum[2][2] = {{0, 0}, {0, 0}}; /* [A, B][U, V] */
        for (int32_t r = 0; r < lRows; r++) {
            const uint16_t *rows[2] = {pA + r * stride, pB + r * stride};
            /* a last group that reaches past the row counts what lies in it */
            for (int64_t x = s; x < e && x < lPitchPixels; x += 4)
                for (int f = 0; f < 2; f++) {
                    const uint16_t *g = rows[f] + 2 * x;
                    sum[f][0] += g[1] + (x + 2 < lPitchPixels ? g[5] : 0);
                    sum[f][1] += g[3] + (x + 3 < lPitchPixels ? g[7] : 0);
                }
        }
        const int64_t d = (e - s) * lRows;
        const int64_t dU = 2 * sum[1][0] / d - 2 * sum[0][0] / d;
        const int64_t dV = 2 * sum[1][1] / d - 2 * sum[0][1] / d;
        const int64_t full = ((e - 129 - s) >> 2) + 1;
        /* value i of the group at x belongs to pixel x + (i >> 1): nothing
         * at or past the run's end is written */
        auto put = [e](uint16_t *g, int64_t x, int i, int64_t add) {
            if (x + (i >> 1) >= e) return;
            const int64_t v = g[i] + add;
            g[i] = (uint16_t)(v < 0 ? 0 : (v > 32767 ? 32767 : v));
        };
        for (int32_t r = 0; r < lRows; r++) {
            uint16_t *row = pA + r * stride;
            int64_t g = 0;
            /* ramp-in, full shift, ramp-out; never past the run's end */
            for (int64_t aU = 0, aV = 0, i = 0; i < 16; i++, g++, aU += 4 * dU, aV += 4 * dV) {
                const int64_t x = s + 4 * g;
                if (x >= e) break;
                uint16_t *p = row + 2 * x;
                put(p, x, 1, aU >> 6), put(p, x, 5, aU >> 6), put(p, x, 3, aV >> 6), put(p, x, 7, aV >> 6);
            }
            for (int64_t i = 0; i < full; i++, g++) {
                const int64_t x = s + 4 * g;
                if (x >= e) break;
                uint16_t *p = row + 2 * x;
                put(p, x, 1, dU), put(p, x, 5, dU), put(p, x, 3, dV), put(p, x, 7, dV);
            }
            for (int64_t aU = dU * 64, aV = dV * 64, i = 0; i < 16; i++, g++, aU -= 4 * dU, aV -= 4 * dV) {
                const int64_t x = s + 4 * g;
                if (x >= e) break;
                uint16_t *p = row + 2 * x;
                put(p, x, 1, aU >> 6), put(p, x, 5, (aU - 2 * dU) >> 6);
                put(p, x, 3, aV >> 6), put(p, x, 7, (aV - 2 * dV) >> 6);
            }
        }
    }
}

} // extern "C"
