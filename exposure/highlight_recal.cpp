/* Curve recalculation from the knots the highlight and shadow analysis saved
 * (the low, reference and over positions L, R, O, the shared levels Lm and
 * the matched points Rm, Om), and two single-side estimators that place a
 * highlight or shadow level from the deciles of two histograms and may
 * reshape the curves. The recalculations work on copies of the knots; the
 * handle's record is never changed.
 *
 * Knot positions are clipped to the 4096-entry curves and every table index
 * is clipped to its table, so knots or curves outside the analysis' range
 * cannot reach outside a curve. Segments are interpolated signed, so a
 * falling segment falls instead of wrapping. */
#include <string.h>

#include "core/engine_handle.h"

namespace {

const int32_t kCurveLen = 4096;

inline int64_t clipPos(int64_t x) { return x < 0 ? 0 : (x > kCurveLen ? kCurveLen : x); }
inline uint32_t clipIdx(uint32_t x) { return x < 4095 ? x : 4095; }

/* Entries x0 .. x1 - 1 from level y0 towards y1 (exclusive end), each
 * value times `scale`; nothing when x0 >= x1. */
void segment(uint16_t *c, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t scale)
{
    if (x0 >= x1) return;
    const int64_t dx = x1 - x0, dy = y1 - y0, end = clipPos(x1);
    for (int64_t x = clipPos(x0); x < end; ++x) c[x] = (uint16_t)((y0 + (x - x0) * dy / dx) * scale);
}

/* Curve from 17 knots: each segment interpolated and scaled by `post`
 * (after the division) from the levels times `pre` (before it); the entries
 * below the first knot are 0. */
void rebuild(uint16_t *c, const uint32_t *X, const uint32_t *Y, int64_t pre, int64_t post)
{
    for (int k = 0; k < 16; ++k)
        if (X[k] < X[k + 1]) segment(c, X[k], X[k + 1], pre * Y[k], pre * Y[k + 1], post);
    const int64_t head = clipPos(X[0]);
    for (int64_t x = 0; x < head; ++x) c[x] = 0;
}

void fillFrom(uint16_t *c, uint32_t from, uint32_t v)
{
    for (uint32_t x = from; x < (uint32_t)kCurveLen; ++x) c[x] = (uint16_t)v;
}

void identity(uint16_t *c)
{
    for (int32_t i = 0; i < kCurveLen; ++i) c[i] = (uint16_t)i;
}

struct Curves {
    uint16_t *low, *ref, *over;
};

inline bool validRole(int32_t i) { return i >= 0 && i <= 2; }

/* The three role curves, or false when a role or a curve is missing. */
bool roleCurves(QEV_EXP_HANDLE *h, Curves *c)
{
    if (!validRole(h->lImgIndexLow) || !validRole(h->lImgIndex3) || !validRole(h->lImgIndexOver)) return false;
    c->low = h->ppExposureCurve[h->lImgIndexLow];
    c->ref = h->ppExposureCurve[h->lImgIndex3];
    c->over = h->ppExposureCurve[h->lImgIndexOver];
    return c->low && c->ref && c->over;
}

struct Knots {
    uint32_t L[17], R[17], O[17], Lm[17], Rm[17], Om[17];
};

void loadKnots(const QEV_EXP_HANDLE *h, Knots *k)
{
    memcpy(k->L, h->HighlightShadowRec[0], sizeof k->L);
    memcpy(k->R, h->HighlightShadowRec[1], sizeof k->R);
    memcpy(k->O, h->HighlightShadowRec[2], sizeof k->O);
    memcpy(k->Lm, h->HighlightShadowRec[3], sizeof k->Lm);
    memcpy(k->Rm, h->HighlightShadowRec[4], sizeof k->Rm);
    memcpy(k->Om, h->HighlightShadowRec[5], sizeof k->Om);
}

/* The ratio recalculation: the over frame scaled by the gain between the
 * highlight and the shadow knot. An index outside the knots or a zero
 * divisor gives the neutral ratio 1024. */
void recalRatio(QEV_EXP_HANDLE *h, Knots &k, const Curves &c)
{
    const int32_t i1 = h->lHighlightResult, i2 = h->lShadowResult;
    uint32_t ratio = 1024;
    if (i1 >= 0 && i1 <= 16 && i2 >= 0 && i2 <= 16 && k.Rm[i1] != 0 && k.Om[i2] != 0)
        ratio = ((k.Lm[i1] << 10) / k.Rm[i1]) * k.Rm[i2] / k.Om[i2];
    if (k.Lm[1] == 0) {
        k.Lm[1] = 2;
        k.Lm[2] = 4;
    }
    rebuild(c.low, k.L, k.Lm, 1, 1);
    rebuild(c.ref, k.R, k.Lm, 1, 1);
    rebuild(c.over, k.O, k.Lm, 4, 1);
    if (k.L[16] < 4096) fillFrom(c.low, k.L[16], k.Lm[16]);
    if (k.R[16] < 4096) fillFrom(c.ref, k.R[16], k.Lm[16]);
    if (k.O[16] <= 4095) fillFrom(c.over, k.O[16], (ratio * k.Om[16]) >> 8);
}

/* Deciles of a 256-bin histogram: K[0] = 0, K[k] the first bin at which the
 * running count reaches k tenths of total, scanning on from the bin after
 * the previous decile; 255 once the scan runs out of bins. */
void deciles(const uint32_t *hist, uint32_t total, int32_t *K)
{
    K[0] = 0;
    uint64_t run = 0;
    int32_t b = 0;
    for (int k = 1; k <= 10; ++k) {
        const uint64_t target = (uint64_t)k * total / 10;
        if (b > 255) {
            K[k] = 255;
            continue;
        }
        int32_t at = -1;
        for (; b <= 255; ++b) {
            run += hist[b];
            if (run >= target) {
                at = b++;
                break;
            }
        }
        K[k] = at >= 0 ? at : 255;
    }
}

/* Interpolation over x0 .. x1 inclusive into a 4096-entry table. */
void segmentInclusive(uint16_t *t, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t scale)
{
    if (x0 == x1) {
        t[clipIdx((uint32_t)x0)] = (uint16_t)(y0 * scale);
        return;
    }
    for (int32_t x = x0; x <= x1 && x < kCurveLen; ++x)
        t[x] = (uint16_t)((y0 + (int64_t)(x - x0) * (y1 - y0) / (x1 - x0)) * scale);
}

} // namespace

extern "C" {

TVH_API int32_t QEV_RecalHighlightShadowY(QEV_EXP_HANDLE *h, uint32_t flag)
{
    if (!h) return QEV_ERR_PARAM;
    Curves c;
    if (!roleCurves(h, &c) || !h->pGammaTable8) return QEV_ERR_NOMEM;
    if (h->lSceneCode == 4) return QEV_OK;
    Knots k;
    loadKnots(h, &k);
    if (flag != 0) {
        recalRatio(h, k, c);
        return QEV_OK;
    }
    const uint8_t *G8 = h->pGammaTable8;
    if (h->lSceneCode == 2) {
        if (G8[clipIdx(k.R[1])] <= 8 && k.Rm[15] >= 16u * G8[clipIdx(k.Lm[15])]) {
            for (int i = 0; i < 17; ++i) k.Lm[i] = 16u * G8[clipIdx(k.Lm[i])];
        } else {
            memcpy(k.Lm, k.Rm, sizeof k.Lm);
        }
    }
    rebuild(c.low, k.L, k.Lm, 1, 1);
    rebuild(c.ref, k.R, k.Lm, 1, 1);
    rebuild(c.over, k.O, k.Lm, 1, 4);
    if (k.L[16] < 4096) fillFrom(c.low, k.L[16], k.Lm[16]);
    /* A last reference knot of 0 has no entry before it to repeat. */
    if (k.R[16] < 4096 && k.R[16] > 0) fillFrom(c.ref, k.R[16], c.ref[k.R[16] - 1]);

    /* The over frame's tail repeats the entry before its last knot inside
     * the scale, when the matched reference still rises into that knot. */
    int32_t top = 16;
    bool found = false;
    for (int32_t i = 16; i >= 1; --i)
        if (k.O[i] <= 4094) {
            top = i;
            found = true;
            break;
        }
    if (found && k.O[top] == 0) return QEV_OK;
    if (k.Rm[top - 1] >= k.Rm[top]) return QEV_OK;
    if (k.O[top] > 4095 || k.O[top] == 0) return QEV_OK;
    fillFrom(c.over, k.O[top], c.over[k.O[top] - 1]);
    return QEV_OK;
}

TVH_API int32_t QEV_RecalHighlightShadowY_New(QEV_EXP_HANDLE *h, uint32_t mode)
{
    if (!h) return QEV_ERR_PARAM;
    Curves c;
    if (!roleCurves(h, &c) || !h->pGammaTable8) return QEV_ERR_NOMEM;
    Knots k;
    loadKnots(h, &k);
    if (mode >= 2) {
        recalRatio(h, k, c);
        return QEV_OK;
    }
    const uint8_t *G8 = h->pGammaTable8;
    for (int i = 0; i < 17; ++i) {
        if (mode == 1) {
            k.Lm[i] = k.Rm[i];
        } else {
            const uint32_t v = 16u * G8[clipIdx(k.Lm[i])];
            k.Lm[i] = v < k.Rm[i] ? v : k.Rm[i];
        }
    }
    rebuild(c.low, k.L, k.Lm, 1, 1);
    if (k.L[16] < 4096) fillFrom(c.low, k.L[16], k.Lm[16]);
    identity(c.ref);
    identity(c.over);
    return QEV_OK;
}

TVH_API int32_t QEV_GetHighlightY(QEV_EXP_HANDLE *h, const uint32_t *pHist1, const uint32_t *pHist2,
                                  uint32_t total, int32_t *pHigh, int32_t *pLow, uint32_t *pSlope)
{
    if (!h || !pHist1 || !pHist2 || !pHigh || !pLow || !pSlope) return QEV_ERR_PARAM;
    Curves c;
    if (!roleCurves(h, &c) || !h->pDegammaTable) return QEV_ERR_NOMEM;
    const uint16_t *Dg = h->pDegammaTable;
    int32_t K1[11], K2[11];
    deciles(pHist1, total, K1);
    deciles(pHist2, total, K2);

    /* The highest decile up to the eighth where the two histograms still
     * agree within `limit` levels. */
    auto candidate = [&](int32_t limit) {
        if (K1[8] - K2[8] <= limit) return K1[8];
        for (int i = 7; i >= 1; --i)
            if (K1[i] - K2[i] <= limit) return K1[i];
        return K1[0];
    };
    bool finish = false;
    int32_t c1 = candidate(15);
    *pHigh = c1;
    *pLow = c1 - 32;
    *pSlope = 8;
    if (c1 - 32 > 127) {
        h->lHighlightY = 1024;
        finish = true;
    }
    if (!finish) {
        const int32_t c2 = candidate(31);
        *pHigh = c2;
        *pLow = c2 - 64;
        *pSlope = 4;
        if (c2 - 64 > 127) {
            h->lHighlightY = 1024;
            finish = true;
        }
    }
    if (!finish) {
        int32_t i;
        if (K1[7] >= 161) {
            i = 0;
            for (int j = 6; j >= 1; --j)
                if (K1[j] <= 192) {
                    i = j;
                    break;
                }
            if (K1[i] < 128 && K1[i + 1] <= 192) ++i;
        } else if (K1[7] >= 128) {
            i = 7;
        } else {
            i = 8;
            if (K1[8] < 128) i = 9;
            if (i == 9 && K1[9] < 128) i = 10;
            if (K1[i] > 192 && K1[i - 1] >= 32) --i;
        }
        const int32_t Y1 = K1[i], Y2 = K2[i];
        const int32_t s = QEV_ShiftBitSize(Y1 - Y2);
        const int32_t code = s < 3 ? 3 : (s < 6 ? s : 5);
        const int32_t step = s < 3 ? 16 : (s < 6 ? (1 << (s + 1)) : 64);
        /* A level of bin 0 has no linear value to divide by. */
        int32_t ratio = Dg[Y1] ? (int32_t)((uint32_t)Dg[Y2] * 1024u / Dg[Y1]) : 1024;
        if (s < 6 && Y1 > 254) ratio = 1024;
        *pLow = Y1;
        *pHigh = Y1 + step;
        if (s >= 6 && h->lExposureQ10[h->lImgIndex3] > 1023 && Y1 + 64 < 256) {
            *pHigh = 256;
            *pLow = 192;
        }
        *pSlope = 256u >> (code + 1);
        h->lHighlightY = ratio;
        if (ratio <= 1023) {
            int32_t dK1[11], dK2[11];
            for (int j = 0; j <= 10; ++j) {
                dK1[j] = Dg[K1[j]];
                dK2[j] = Dg[K2[j]];
            }
            const int32_t eq = h->lExposureQ10[h->lImgIndex3];
            if (ratio >= 512 && eq > 2048) {
                QEV_GammaEncode(c.low, 1.2);
            } else {
                for (int j = 0; j < 10; ++j) {
                    int32_t y0, y1;
                    if (ratio < 512) {
                        y0 = (((dK2[j] + dK1[j]) >> 1) * j + (10 - j) * dK1[j]) / 10;
                        y1 = (((dK2[j + 1] + dK1[j + 1]) >> 1) * j + (10 - j) * dK1[j + 1]) / 10;
                    } else {
                        y0 = (dK2[j] * j + (10 - j) * dK1[j]) / 10;
                        y1 = (dK2[j + 1] * (j + 1) + (9 - j) * dK1[j + 1]) / 10;
                    }
                    if (dK1[j] < dK1[j + 1]) segment(c.ref, dK1[j], dK1[j + 1], y0, y1, 1);
                    if (dK2[j] < dK2[j + 1]) segment(c.low, dK2[j], dK2[j + 1], y0, y1, 1);
                }
            }
            h->lHighlightLevel = 0;
        }
    }

    if (K1[9] >= 200 || K1[10] > 247) return QEV_OK;
    h->lHighlightLevel = 0;
    h->lHighlightY = 1024;
    identity(c.ref);
    *pHigh = 320;
    *pLow = 256;
    *pSlope = 4;
    return QEV_OK;
}

TVH_API int32_t QEV_GetShadowY(QEV_EXP_HANDLE *h, const uint32_t *pHist1, const uint32_t *pHist2, uint32_t total,
                               int32_t *pShadow, uint32_t *pSlope)
{
    if (!h || !pHist1 || !pHist2 || !pShadow || !pSlope) return QEV_ERR_PARAM;
    if (!h->pDegammaTable) return QEV_ERR_NOMEM;
    const uint16_t *Dg = h->pDegammaTable;
    int32_t K1[11], K2[11];
    deciles(pHist1, total, K1);
    deciles(pHist2, total, K2);

    *pShadow = h->lHighRampLow;
    const int32_t bits = QEV_ShiftBitSize(h->lHighRampLow);
    *pSlope = bits < 32 ? 256u >> bits : 0u;

    if (h->lImgNum == 3) {
        Curves c;
        if (!roleCurves(h, &c) || !h->pWorkCurve) return QEV_ERR_NOMEM;
        h->lOutShift = 2;
        int32_t dK1[11], dK2[11];
        for (int j = 0; j <= 10; ++j) {
            dK1[j] = Dg[K1[j]];
            dK2[j] = Dg[K2[j]];
        }
        if (K1[1] > 16) {
            /* The over frame follows the reference through the decile map. */
            for (int j = 0; j < 10; ++j) {
                if (dK2[j] >= dK2[j + 1]) continue;
                for (int32_t x = dK2[j]; x <= dK2[j + 1]; ++x) {
                    const int64_t at = dK1[j] + (int64_t)(x - dK2[j]) * (dK1[j + 1] - dK1[j]) / (dK2[j + 1] - dK2[j]);
                    c.over[x] = c.ref[clipIdx((uint32_t)(at < 0 ? 0 : at))];
                }
            }
        } else {
            /* Three quarters of the work block as scratch tables; entries no
             * segment covers keep their neutral start values. */
            uint16_t *T0 = h->pWorkCurve, *T1 = T0 + kCurveLen, *T2 = T1 + kCurveLen;
            for (int32_t i = 0; i < kCurveLen; ++i) {
                T0[i] = (uint16_t)(4 * i);
                T1[i] = (uint16_t)i;
            }
            for (int j = 0; j < 10; ++j) {
                int32_t y0, y1;
                if (j < 3) {
                    y0 = dK2[j];
                    y1 = dK2[j + 1];
                } else {
                    y0 = ((10 - j) * dK2[j] + (j - 3) * dK1[j]) / 7;
                    y1 = ((j - 2) * dK1[j + 1] + (9 - j) * dK2[j + 1]) / 7;
                }
                if (dK2[j] < dK2[j + 1]) segment(T0, dK2[j], dK2[j + 1], y0, y1, 4);
                if (dK1[j] <= dK1[j + 1]) segmentInclusive(T1, dK1[j], dK1[j + 1], y0, y1, 1);
            }
            for (int32_t i = 0; i < kCurveLen; ++i) c.over[i] = T0[clipIdx(c.ref[i])];
            memcpy(T2, c.ref, kCurveLen * sizeof(uint16_t));
            for (int32_t i = 0; i < kCurveLen; ++i) c.ref[i] = T1[clipIdx(T2[i])];
            memcpy(T2, c.low, kCurveLen * sizeof(uint16_t));
            for (int32_t i = 0; i < kCurveLen; ++i) c.low[i] = T1[clipIdx(T2[i])];
        }
    }
    if (K1[1] > 20) *pShadow = -1;
    if (K1[4] <= 7) h->lSceneCode = 1;
    return QEV_OK;
}

} // extern "C"
