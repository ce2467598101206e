/* Highlight and shadow analysis: from the luma histograms of the low,
 * reference and over frame it derives 17 quantile points per frame, classes
 * the scene, shapes one 17-point target curve and from it writes the three
 * exposure curves, the bright and dark luma ramps and the scene values that
 * block weighting, fusion and tone mapping read.
 *
 * Arithmetic on points and gains is unsigned 32-bit with truncating division;
 * every "x - y, at least 0" is taken as a signed difference so that it gives
 * 0 rather than a wrapped value. */
#include <math.h>
#include <string.h>

#include "core/engine_handle.h"

namespace {

inline uint32_t posDiff(uint32_t x, uint32_t y) { return x > y ? x - y : 0; }
inline uint32_t min4095(uint32_t v) { return v < 4095 ? v : 4095; }
inline uint32_t umin(uint32_t a, uint32_t b) { return a < b ? a : b; }

struct Analysis {
    QEV_EXP_HANDLE *h;
    const uint16_t *Dg;
    const uint8_t *G8T;
    uint32_t L[17], R[17], O[17], Lm[17], Rm[17], Om[17];
    int32_t count;
    int32_t j, k;
    bool kOpen;
    uint32_t limHi;
    int32_t gapR, riseL, tailR;
    bool dark, overDim, refDim, refTop, lowTopDim, darkRampOn;
    uint32_t G, H;
    int32_t eL, eO, eR;

    /* Points above the 12-bit scale read the table's last entry. */
    int32_t G8(uint64_t x) const { return G8T[x < 4095 ? x : 4095]; }
    void copy(uint32_t *dst, const uint32_t *src) { MMemCpy(dst, src, 17 * sizeof(uint32_t)); }
};

inline void copyPoints(uint32_t *dst, const uint32_t *src) { MMemCpy(dst, src, 17 * sizeof(uint32_t)); }

/* The over frame's dark tail: 4 levels below the first bin (up to 254) at
 * which the running count passes `tail`; 0 when that bin is 4 or lower. */
uint32_t overDarkTail(const uint32_t *histOver, int64_t tail)
{
    int64_t run = 0;
    for (int b = 0; b <= 254; ++b) {
        run += histOver[b];
        if (run > tail) return b > 4 ? (uint32_t)(b - 4) : 0;
    }
    return 0;
}

/* The 1/16 quantile points of the three frames (8-bit levels): index 0 at
 * 0, index 16 at 255 unless the histogram's points reach it. */
void quantilePoints(uint32_t *L, uint32_t *R, uint32_t *O, const uint32_t *histLow, const uint32_t *histOver,
                    const uint32_t *histRef, int32_t count)
{
    L[0] = R[0] = O[0] = 0;
    L[16] = R[16] = O[16] = 255;
    QEV_GetPointsFromHistogram(L, 16, histLow, (uint32_t)count);
    QEV_GetPointsFromHistogram(O, 16, histOver, (uint32_t)count);
    QEV_GetPointsFromHistogram(R, 16, histRef, (uint32_t)count);
}

/* The darkest occupied level; `keep` for an empty histogram. */
uint32_t lowestBin(const uint32_t *hist, uint32_t keep)
{
    for (int b = 0; b < 256; ++b)
        if (hist[b] > 0) return (uint32_t)b;
    return keep;
}

inline uint32_t sumFirst5(const uint32_t *X) { return X[0] + X[1] + X[2] + X[3] + X[4]; }

/* 8-bit points to 12-bit linear luminance. */
void toLinear(const uint16_t *Dg, uint32_t *L, uint32_t *R, uint32_t *O)
{
    for (int i = 0; i < 17; ++i) {
        L[i] = Dg[L[i]];
        R[i] = Dg[R[i]];
        O[i] = Dg[O[i]];
    }
}

/* The six point arrays and the two indices that the recalculations start
 * from. */
void storeRecord(QEV_EXP_HANDLE *h, const uint32_t *L, const uint32_t *R, const uint32_t *O, const uint32_t *Lm,
                 const uint32_t *Rm, const uint32_t *Om, int32_t j, int32_t k)
{
    copyPoints(h->HighlightShadowRec[0], L);
    copyPoints(h->HighlightShadowRec[1], R);
    copyPoints(h->HighlightShadowRec[2], O);
    copyPoints(h->HighlightShadowRec[3], Lm);
    copyPoints(h->HighlightShadowRec[4], Rm);
    copyPoints(h->HighlightShadowRec[5], Om);
    h->lHighlightResult = j;
    h->lShadowResult = k;
}

/* Matched points of the three frames; a frame whose points already span
 * 0..4095 keeps them. Only the over frame keeps half its first point. */
void matchFrames(const uint32_t *L, const uint32_t *R, const uint32_t *O, uint32_t *Lm, uint32_t *Rm, uint32_t *Om)
{
    if (L[16] > 4094 && L[0] == 0) copyPoints(Lm, L);
    else QEV_MatchPoints(Lm, L, 17, 0);
    if (R[16] > 4094 && R[0] == 0) copyPoints(Rm, R);
    else QEV_MatchPoints(Rm, R, 17, 0);
    if (O[16] > 4094 && O[0] == 0) copyPoints(Om, O);
    else QEV_MatchPoints(Om, O, 17, 1);
}

/* Classification on the 8-bit points: limits, tails, scene class and the
 * dim-reference, dim-low and rise flags. */
void classify(Analysis &a, const uint32_t *histLow, const uint32_t *histOver, const uint32_t *histRef)
{
    QEV_EXP_HANDLE *h = a.h;
    const uint16_t *Dg = a.Dg;
    a.limHi = a.count < 60000 ? Dg[160] : Dg[192];
    h->lShadowStats[5] = 8;

    uint32_t *L = a.L, *R = a.R, *O = a.O;
    quantilePoints(L, R, O, histLow, histOver, histRef, a.count);

    a.gapR = 0;
    for (int i = 0; i <= 14; ++i)
        if ((int64_t)R[i + 1] - R[i] >= 60 && R[i] < 99) {
            a.gapR = i;
            break;
        }

    /* Tails: the darkest occupied low level, the over frame's first level
     * past a thousandth of the samples, the reference's last one. */
    const int64_t tail = a.count / 1000;
    L[0] = lowestBin(histLow, L[0]);
    O[0] = overDarkTail(histOver, tail);
    a.tailR = 0;
    int64_t run = 0;
    for (int b = 255; b >= 0; --b) {
        run += histRef[b];
        if (run > tail) {
            a.tailR = b;
            break;
        }
    }

    const uint32_t sL = sumFirst5(L), sR = sumFirst5(R), sO = sumFirst5(O);
    const uint32_t sOtop = O[13] + O[14] + O[15] + O[16];
    a.overDim = sOtop <= 999 && sO < 256 && O[12] < 200;
    a.dark = sL < 25 && sR < 55 && sO < 240;

    bool refDimRule = true;
    if (a.dark) {
        if (sO < 64) {
            h->lSceneCode = 3;
        } else if (O[0] < 9) {
            if (R[15] >= 251 && O[12] >= 250 && O[11] <= 250) {
                h->lSceneCode = 2;
                a.refDim = false;
                refDimRule = false;
            } else {
                h->lSceneCode = 1;
            }
        } else {
            h->lSceneCode = 4;
        }
    }
    if (refDimRule) {
        a.refDim = R[15] < 224 && !(a.tailR > 251 && sR + sL >= 32 && R[15] >= 192);
        if (a.refDim) h->lShadowStats[0] = 1;
    }

    a.lowTopDim = L[16] < 224;
    h->lShadowStats[1] = a.lowTopDim ? 1 : 0;

    bool nearlyBlack = L[0] == 0;
    for (int i = 1; i <= 12 && nearlyBlack; ++i) nearlyBlack = L[i] <= (uint32_t)i;
    if (nearlyBlack) {
        h->lAnalysisExtra = 1;
        if (L[13] <= 13 && L[14] <= 14 && L[15] <= 31) a.refDim = true;
    } else {
        h->lAnalysisExtra = 0;
    }

    a.riseL = 0;
    for (int i = 0; i <= 15; ++i)
        if (L[i] > 16 && (int64_t)L[i + 1] - L[i] > 4) {
            a.riseL = i;
            if (i == 14 || i == 15) h->lAnalysisExtra = 1;
            break;
        }
}

/* Linear points, matched points, gamma re-encoding, the
 * highlight and shadow indices and the bright-reference test. */
void choosePoints(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    const uint16_t *Dg = a.Dg;
    uint32_t *L = a.L, *R = a.R, *O = a.O, *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    toLinear(Dg, L, R, O);

    matchFrames(L, R, O, Lm, Rm, Om);

    bool reencode = false;
    if (h->lSceneCode == 4) {
        if (Rm[15] < Dg[224]) a.copy(Lm, Rm);
    } else if (a.G8(Lm[6]) <= 8) {
        if (h->lSceneCode == 3) {
            reencode = a.G8(Lm[15]) <= 223;
        } else if (a.count <= 250000) {
            h->lGammaFlag = 2;
            reencode = a.G8(Lm[15]) <= 63;
        } else {
            h->lGammaFlag = 1;
            reencode = true;
        }
    }
    if (reencode) {
        for (int i = 0; i < 17; ++i) Lm[i] = (uint32_t)a.G8(Lm[i]) * 16;
        for (int i = 1; i < 17; ++i) Lm[i] = umin(Lm[i], Rm[i]);
    }

    a.j = 8;
    for (int i = 16; i >= 1; --i)
        if (R[i] <= Dg[240]) {
            a.j = i;
            break;
        }

    const bool ruleS2 = a.dark && h->lGammaFlag == 0 && h->lSceneCode != 3;
    int found = -1;
    for (int i = 1; i < a.j; ++i) {
        bool stop;
        if (ruleS2) stop = R[i] >= Dg[64] || Om[i] >= a.limHi;
        else stop = Om[i] >= a.limHi || (R[i] >= Dg[16] && (Om[i] == 0 || Rm[i] * 1024 / Om[i] > 256));
        if (stop) {
            found = i;
            break;
        }
    }
    a.kOpen = false;
    if (found >= 0) a.k = Om[found] >= 4095 ? found - 1 : found;
    else if (!a.refDim) a.k = a.j - 1 < 12 ? a.j - 1 : 12;
    else a.kOpen = true;

    if (a.refDim) {
        const bool keep = Rm[15] >= Dg[192] && R[16] >= Dg[248] && Lm[15] >= Dg[192] && Lm[16] >= Dg[248];
        if (!keep) a.copy(Lm, Rm);
        a.overDim = false;
        a.j = 16;
        if (a.kOpen) a.k = 12;
    }

    if (a.G8(O[0]) >= 65 || (a.G8(R[1]) >= 33 && a.eR <= 639)) {
        a.k = 0;
        if (R[15] < Dg[192]) a.j = 16;
    }
    if (Om[16] < Dg[240]) a.copy(Lm, O);
    a.refTop = a.eR >= 840 || R[16] <= Dg[250];
}

/* Dark scenes. */
void darkBranch(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    uint32_t *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    const int j = a.j;
    h->lShadowStats[2] = 5;
    if (h->lSceneCode == 3 && a.k > 0) a.k -= 1;
    const int k = a.k;

    /* No point above the last one: the j = 16 case never takes this rule. */
    if (j < 16 && Lm[j + 1] > 1920 && Lm[j] <= 127) {
        a.copy(Lm, Rm);
        h->lFusionMode = 14;
        h->lShadowStats[3] = 10;
        return;
    }
    if (Om[j] <= 3199 && Rm[j] <= 1599) {
        const uint32_t add = posDiff(Om[j] / 2, Lm[j]);
        for (int i = 0; i < 17; ++i) Lm[i] = i < j ? Om[i] / 2 : min4095(Lm[i] + add);
        return;
    }
    const uint32_t k1 = (uint32_t)(k - 1);
    if (k >= 1 && (Rm[k - 1] > 32 * k1 || (Lm[k - 1] < 3 * k1 && Rm[k - 1] > 8 * k1))) {
        /* Lift: the shadows follow the over frame with gain G. */
        const int m = (k + 1) / 2;
        const uint32_t b = (Rm[m] * 768) >> 10;
        uint32_t G;
        if (Om[m] == 0) {
            G = 513; /* no over level to divide by: taken as too steep, limited below */
        } else {
            G = b * 1536 / Om[m];
            if (G >= 1 && G <= 383) G = (G + 384) / 2;
        }
        if (G > 512) {
            G = 512;
            h->lShadowStats[3] = 30;
        }
        const uint32_t u = posDiff((Om[m] * G) >> 10, b);
        const uint32_t v = min4095(((Rm[j] * 768) >> 10) + u);
        const uint32_t w = posDiff(v, Lm[j]);
        for (int i = 0; i < 17; ++i) {
            uint32_t val;
            if (i < m) val = (posDiff(Om[i], Om[0]) * G) >> 10;
            else if (i < j) val = ((Rm[i] * 768) >> 10) + u;
            else val = Lm[i] + w;
            Lm[i] = min4095(val);
        }
        a.G = G;
        return;
    }
    /* Divide: the shadows are the over frame's points divided by 1..3. */
    uint32_t dv = Om[k] / (Rm[k] + 1);
    dv = dv < 1 ? 1 : dv > 3 ? 3 : dv;
    const uint32_t add = posDiff(Om[k] / dv, Lm[k]);
    for (int i = 0; i < 17; ++i) Lm[i] = i <= k ? Om[i] / dv : min4095(Lm[i] + add);
    if (dv == 1) {
        if (a.G8(Lm[k + 1]) - a.G8(Lm[k]) < 4) a.copy(Lm, Rm);
        else h->lShadowStats[2] = -5;
    }
}

/* Division rule: the over frame's points divided by d up to the highlight
 * index. */
void divisionRule(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    uint32_t *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    const int j = a.j;
    uint32_t d;
    bool U = false;
    int64_t W = 0;
    enum { kA, kB, kC, kD } next = kA;
    if (Lm[j] == 0) {
        d = 4;
        next = kB;
    } else {
        const uint32_t q = Om[j] / (Lm[j] + 1);
        if (q <= 1) {
            if (Lm[j] >= 1025) {
                d = 5;
                U = true;
                h->lThreeFrames = 0;
            } else {
                d = 2;
            }
        } else if (q <= 4) {
            d = q;
        } else if (q <= 8) {
            d = 4;
            h->lShadowStats[3] = 0;
        } else if (q <= 16) {
            d = q;
            h->lShadowStats[3] = -2 - 3 * (int32_t)q;
        } else {
            d = 8;
            h->lShadowStats[3] = -26;
        }
    }
    if (next == kA) {
        next = kB;
        if (Om[j] / d < Lm[j]) {
            d -= 1;
            if (Om[j] / d < Lm[j]) {
                if (d > 1) {
                    d -= 1;
                    next = kC;
                } else {
                    W = U ? (int64_t)Lm[j] - Om[j] : 0;
                    next = kD;
                }
            }
        }
    }
    if (next == kB) {
        const int64_t gap = (int64_t)(Om[j] / d) - Lm[j];
        if (d >= 2 && gap >= 0 && gap < 16) d -= 1;
        next = kC;
    }
    if (next == kC) {
        const uint32_t v = Om[j] / d;
        W = v >= Lm[j] ? (int64_t)v - Lm[j] : U ? (int64_t)Lm[j] - v : 0;
    }
    for (int i = 0; i < 17; ++i) {
        if (i <= j) {
            Lm[i] = Om[i] / d;
            continue;
        }
        const int64_t v = U ? (int64_t)Lm[i] - W : (int64_t)Lm[i] + W;
        if (Om[i] <= 4095 && v < (int64_t)(Om[i] / d)) Lm[i] = Om[i] / d;
        else Lm[i] = v > 4095 ? 4095 : (uint32_t)v;
    }
    if (U) {
        a.copy(Rm, Lm);
        QEV_MatchPoints(Lm, Rm, 17, 0);
    }
    if (j == 15) {
        a.copy(Lm, Rm);
        h->lShadowStats[2] = -5;
    }
    a.G = d;
}

/* Ramp rule: the over frame scaled by 1/H up to a knee, then a ramp onto the
 * target up to the highlight index. */
void rampRule(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    uint32_t *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    const int j = a.j, k = a.k;
    uint32_t H = a.H;
    if (H > 160) {
        a.copy(Lm, Rm);
        H = Om[k] / (Lm[k] + 1);
        if (H == 0) H = 1;
    } else if (H >= 9) {
        H = H < 49 ? 4 : 6;
    } else if (H >= 3) {
        h->lShadowStats[2] = (25 * (int32_t)H - 50) / 6;
    }
    int p;
    uint32_t c;
    if (k < a.riseL && a.riseL < j - 1 && Om[a.riseL] < a.Dg[240]) {
        p = a.riseL;
        c = Om[a.riseL];
    } else if (a.riseL < j) {
        p = k;
        c = Om[k];
    } else {
        p = j;
        c = Om[j];
    }
    const uint32_t lift = posDiff(c / H, Lm[p]);
    uint32_t e = lift;
    if (a.G < 512) {
        a.G = 1024 / a.G;
        e = posDiff(Rm[p] / a.G, Lm[p]);
        if (e < lift) e = lift;
    }
    for (int i = 0; i < 17; ++i) {
        if (i <= p && (a.gapR == 0 || i < a.gapR)) {
            Lm[i] = Om[i] / H;
            continue;
        }
        /* lift at p rising to e at j; points at or below p (past a gap)
         * take the lift itself */
        uint32_t t;
        if (i <= p) t = lift;
        else if (i <= j) t = (lift * (uint32_t)(j - i) + e * (uint32_t)(i - p)) / (uint32_t)(j - p);
        else t = e;
        Lm[i] = min4095(Lm[i] + t);
    }
    a.H = H;
}

/* The last point from 16 down to `stop` where X is more than twice the
 * target Lm, or `stop` when there is none. */
int lastAboveTwice(const uint32_t *Lm, const uint32_t *X, int stop)
{
    for (int i = 16; i >= stop; --i)
        if (Lm[i] != 0 && X[i] / Lm[i] > 2) return i;
    return stop;
}

/* Over-scale rule: gain onto the over frame up to its last point twice the
 * target. */
void overScaleRule(Analysis &a)
{
    uint32_t *Lm = a.Lm, *Om = a.Om;
    const int is = lastAboveTwice(Lm, Om, a.k);
    const uint32_t c = Om[is], l = Lm[is];
    uint32_t G, add;
    if (c == 0) { /* every over point up to is is 0 as well */
        G = 1024;
        add = 0;
    } else if (c / 2 <= l) {
        G = l * 1024 / c;
        add = 0;
    } else {
        G = 512;
        add = c / 2 - l;
    }
    for (int i = 0; i < 17; ++i) Lm[i] = i <= is ? (G * Om[i]) >> 10 : umin(Om[i], Lm[i] + add);
    a.G = G;
}

/* Over-third rule: a third of the over frame where it is three times the
 * target. */
void overThirdRule(Analysis &a)
{
    uint32_t *Lm = a.Lm, *Om = a.Om;
    const int k = a.k;
    int is = -1;
    for (int i = a.j - 1; i >= 1; --i)
        if (Lm[i] != 0 && Om[i] / Lm[i] > 3) {
            is = i;
            break;
        }
    uint32_t G, n;
    if (is >= 0) {
        G = 341;
        n = 3;
    } else {
        is = k;
        const uint32_t q = Om[k] / (Lm[k] ? Lm[k] : 1);
        G = q ? 1024 / q : 1024;
        n = q ? q : 1;
    }
    const uint32_t add = posDiff(Om[is] / n, Lm[is]);
    const int top = is > 1 ? is : 1;
    for (int i = 0; i < 17; ++i) Lm[i] = i <= top ? (Om[i] * G) >> 10 : umin(Om[i], Lm[i] + add);
    a.h->lShadowStats[2] = 5;
    a.G = G;
}

void copyRule(Analysis &a)
{
    uint32_t *Lm = a.Lm, *Rm = a.Rm;
    const int j = a.j;
    const uint32_t add = posDiff(Rm[j], Lm[j]);
    for (int i = 0; i < 17; ++i) Lm[i] = i < j ? Rm[i] : min4095(Lm[i] + add);
    a.G = 1024;
}

void rule768(Analysis &a)
{
    uint32_t *Lm = a.Lm, *Rm = a.Rm;
    const int j = a.j;
    const uint32_t add = posDiff((Rm[j] * 768) >> 10, Lm[j]);
    for (int i = 0; i < 17; ++i) Lm[i] = i < j ? min4095((Rm[i] * 768) >> 10) : min4095(Lm[i] + add);
    a.G = 768;
}

/* Base rule: shadows from the over frame with gain H, mid-tones from the
 * reference with gain G, the rest lifted to meet them. */
void baseRule(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    uint32_t *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    const int j = a.j, k = a.k, jm = j - 1;
    const uint32_t G = (Rm[4] < 32 && Rm[jm] < 2048) ? 896 : 512;
    const uint32_t b = (G * Rm[k]) >> 10;
    uint32_t H = b * 1024 / (Om[k] + 1);
    if (H >= 1 && H <= 255) H = (H + 256) / 2;
    const uint32_t c = posDiff((H * Om[k]) >> 10, b);
    const uint32_t v = min4095(((G * Rm[jm]) >> 10) + c);
    const uint32_t w = posDiff(v, Lm[jm]);
    for (int i = 0; i < 17; ++i) {
        uint32_t val;
        if (i < k) val = (posDiff(Om[i], Om[0]) * H) >> 10;
        else if (i < jm) val = ((G * Rm[i]) >> 10) + c;
        else val = Lm[i] + w;
        Lm[i] = min4095(val);
    }
    h->lShadowStats[4] = 25;
    h->lShadowStats[3] = 5;
    a.G = G;
    a.H = H;
}

/* Shadow-ratio cascade: chooses among the copy, 768 and base rules by the
 * shadow ratio; `step` walks its stages in order. */
void shadowRatioCascade(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    uint32_t *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    const int k = a.k;
    uint32_t H;
    int step;
    if (Lm[k] == 0) {
        H = 4;
        step = 4;
    } else {
        uint32_t r = Om[k] / (Lm[k] + 1);
        if (r < 3) return baseRule(a);
        if (Om[k] / r < Lm[k]) r -= 1;
        H = r;
        if (H == 2) return baseRule(a);
        step = H <= 8 ? 4 : 3;
    }
    a.H = H;
    if (step == 3) {
        if (!(Rm[3] <= 32 || Rm[k] <= 32 * (uint32_t)k)) return copyRule(a);
        step = 5;
    }
    if (step == 4) {
        h->lShadowStats[2] = (25 * (int32_t)H - 50) / 6;
        step = 6;
    }
    if (step == 5) {
        if (H > 160) {
            a.copy(Lm, Rm);
            H = Om[k] / (Lm[k] ? Lm[k] : 1);
            step = 6;
        } else if (H < 49 && a.j < 15) {
            a.H = H;
            return baseRule(a);
        } else {
            H = 8;
            step = 7;
        }
    }
    a.H = H;
    if (step == 6 && H < 8) return baseRule(a);
    if (Rm[k] > 16 * (uint32_t)k && Rm[3] >= 25) rule768(a);
    else baseRule(a);
}

/* Scan rule: the reference's points with a gain that brings its last point
 * twice the target down onto the target. */
void scanRule(Analysis &a)
{
    uint32_t *Lm = a.Lm, *Rm = a.Rm;
    const int is = lastAboveTwice(Lm, Rm, a.j);
    const uint32_t r = Rm[is], l = Lm[is];
    uint32_t G, W;
    if (r / 2 <= l) {
        G = l * 1024 / (r + 1);
        W = 0;
    } else {
        G = 512;
        W = r / 2 - l;
    }
    for (int i = 0; i < 17; ++i) {
        if (i <= a.gapR) Lm[i] = (4 * G * Rm[i]) >> 11;
        else if (i <= is) Lm[i] = (G * Rm[i]) >> 10;
        else Lm[i] = umin(Lm[i] + W, Rm[i]);
    }
    a.G = G;
}

/* Main branch: every scene that is not dark, and dark scenes of class 4. */
void mainBranch(Analysis &a)
{
    uint32_t *Lm = a.Lm, *Rm = a.Rm, *Om = a.Om;
    const int j = a.j, k = a.k;
    a.G = Rm[j] == 0 ? 1024 : Lm[j] * 1024 / (Rm[j] + 1);
    a.H = Om[k] == 0 ? 1024 : a.G * Rm[k] / (Om[k] + 1);
    const uint32_t X = Lm[j] == 0 ? 1024 : Om[j] * 1024 / (Lm[j] + 1);
    if (a.G == 0) a.G = 1;
    if (a.H == 0) a.H = 1;
    a.darkRampOn = !(k <= 2 && Om[k] != 0 && Rm[k] * 1024 / (Om[k] + 1) > 400);

    if (k == 0 || (!a.refTop && k < 8)) scanRule(a);
    else if (Om[j] > 3838 || (X <= 2048 && j >= 13)) {
        if (a.refDim) rampRule(a);
        else if (a.overDim) overScaleRule(a);
        else if (a.G8(Om[3]) < 32) overThirdRule(a);
        else shadowRatioCascade(a);
    } else {
        divisionRule(a);
    }
}

/* The target's offset and the three curves. Returns t. */
int32_t buildCurves(Analysis &a)
{
    QEV_EXP_HANDLE *h = a.h;
    uint32_t *Lm = a.Lm;
    const uint32_t half = Lm[0] / 2;
    for (int i = 1; i < 17; ++i) Lm[i] = posDiff(Lm[i], half);
    Lm[0] = half;
    QEV_GenerateAndSetCurve(h->ppExposureCurve[h->lImgIndexLow], a.L, Lm, 17, 0);
    QEV_GenerateAndSetCurve(h->ppExposureCurve[h->lImgIndex3], a.R, Lm, 17, 0);
    QEV_GenerateAndSetCurve(h->ppExposureCurve[h->lImgIndexOver], a.O, Lm, 17, 2);
    h->lHighlightLevel = 0;
    h->lOutShift = 2;
    return a.G8(a.R[a.j]);
}

struct Ramps {
    int32_t highThresh, highRampLow, darkThresh, darkRampHigh;
    uint32_t highSlope, darkSlope;
};

/* Ramp exponent of a level: a ramp of width 2^b and step 256 >> b. Levels
 * of 0 and 1 use b = 0, which keeps width x step = 256. */
int32_t rampBits(int32_t s)
{
    const int32_t b = QEV_ShiftBitSize(s) - 1;
    return b > 0 ? b : 0;
}

void darkRamps(Analysis &a, Ramps &r, int32_t t)
{
    QEV_EXP_HANDLE *h = a.h;
    r.highThresh = t;
    r.highRampLow = t - 16;
    r.highSlope = 16;
    const int32_t s = a.G8(a.R[a.k]);
    if (h->lGammaFlag != 2) {
        r.darkThresh = s;
        if (h->lSceneCode == 3) {
            r.darkRampHigh = s + 64;
            r.darkSlope = 4;
        } else {
            r.darkRampHigh = s + 32;
            r.darkSlope = 8;
        }
        if (h->lGammaFlag != 0 && h->lSceneCode != 0) {
            r.highRampLow = t - 32;
            r.highSlope = 8;
            r.darkThresh = r.darkRampHigh = a.G8(a.R[a.k >= 2 ? a.k - 2 : 0]);
        }
    } else {
        const int32_t b = rampBits(s);
        r.darkRampHigh = s;
        r.darkThresh = s - (1 << b);
        r.darkSlope = 256u >> b;
        h->lGammaFlag = 0;
    }
}

void mainRamps(Analysis &a, Ramps &r, int32_t t)
{
    QEV_EXP_HANDLE *h = a.h;
    r.highThresh = t;
    if (h->lSceneCode != 0) {
        r.highRampLow = t - 128;
        r.highSlope = 2;
    } else {
        const bool soft = a.lowTopDim || (a.j >= 2 && t >= 220 && t - a.G8(a.R[a.j - 1]) < 16);
        r.highRampLow = soft ? t - 32 : t;
        r.highSlope = 8;
    }
    const int32_t s = a.G8(a.R[a.k]);
    r.darkThresh = r.darkRampHigh = s;
    r.darkSlope = 256u >> rampBits(s);
    if (h->lSceneCode != 4 &&
        a.G8((uint64_t)a.G * a.Rm[1] >> 10) + a.G8((uint64_t)a.H * a.Om[1] >> 10) <= 7)
        h->lSceneCode = 2;
    h->lSceneCode2 = a.G8(a.Rm[15]) > 247 ? 1 : 0;
    if (!a.darkRampOn) r.darkThresh = r.darkRampHigh = 0;
}

/* Common end: the reference's flat top and the exposure and chroma limits
 * of both ramps. */
void commonEnd(Analysis &a, Ramps &r)
{
    QEV_EXP_HANDLE *h = a.h;
    const uint16_t *Dg = a.Dg;
    const uint32_t *R = a.R;

    int m = 16;
    for (int i = 16; i >= 1; --i)
        if (R[i] < 4095) {
            m = i;
            break;
        }
    uint32_t c = 0;
    bool extend = true;
    if (R[m - 1] > Dg[248]) c = R[m - 1];
    else if (R[m] <= Dg[248] && (a.Lm[m] >= Dg[160] || a.tailR > 247)) extend = false;
    else c = R[m];
    if (extend && c >= 1 && c < 4096) {
        uint16_t *curve = h->ppExposureCurve[h->lImgIndex3];
        const uint16_t flat = curve[c - 1];
        for (uint32_t x = c; x < 4096; ++x) curve[x] = flat;
    }

    if (a.refDim) {
        const int32_t v = a.G8(a.Rm[15]);
        r.highThresh = r.highRampLow = v > 224 ? v : 224;
    }
    if ((int64_t)a.eR * 12 > (int64_t)a.eL * 10 && a.eR >= 769) r.highThresh = r.highRampLow = 256;
    if ((int64_t)a.eR * 10 < (int64_t)a.eO * 12) r.darkThresh = r.darkRampHigh = 0;
    if (a.count <= 199999) {
        const int64_t uv1 = h->lUVTable[1], uv4 = h->lUVTable[4];
        const int64_t cc = (uv1 < 0 ? -uv1 : uv1) + (uv4 < 0 ? -uv4 : uv4);
        const int32_t r1 = a.G8(R[1]);
        if ((cc >= 16 && r1 > 16) || (cc >= 6 && cc <= 15 && r1 > 24)) {
            r.darkThresh = r.darkRampHigh = 0;
            h->lUVTable[1] = h->lUVTable[4] = 0;
        }
        if (h->lSceneCode == 3) h->lSceneCode = 1;
    }
}

/* Ratios of the newer analysis, Q10; a zero divisor counts as 1. */
inline uint32_t ratioQ10(uint32_t num, uint32_t den) { return (uint32_t)((uint64_t)num * 1024u / (den ? den : 1u)); }

/* Entries from c on repeat entry c - 1 (nothing for c outside 1..4095). */
void flatFrom(uint16_t *curve, uint32_t c)
{
    if (c < 1 || c > 4095) return;
    const uint16_t v = curve[c - 1];
    for (uint32_t x = c; x < 4096; ++x) curve[x] = v;
}

/* Entries from `from` to 4095 take v (nothing when from > 4095). */
void fillFrom(uint16_t *curve, uint32_t from, uint32_t v)
{
    for (uint32_t x = from; x < 4096; ++x) curve[x] = (uint16_t)v;
}

/* The low frame's upper tail: the highest bin at which the count from the
 * top passes `tail`; `keep` when no bin does. */
uint32_t lowUpperTail(const uint32_t *histLow, int64_t tail, uint32_t keep)
{
    int64_t run = 0;
    for (int b = 255; b >= 0; --b) {
        run += histLow[b];
        if (run > tail) return (uint32_t)b;
    }
    return keep;
}

/* The largest point below 4095, or 0 when there is none. */
uint32_t lastBelowTop(const uint32_t *X)
{
    for (int i = 16; i >= 0; --i)
        if (X[i] < 4095) return X[i];
    return 0;
}

/* Highlight candidate search shared by the newer analyses: the highest c
 * in first..1 with R[c] <= Dg[224], or with a low-to-reference ratio of at
 * most 512 and R[c] < Dg[240]; j = c when its ratio exceeds 256, else the
 * first index above c (up to 15) whose ratio does, else 16; 8 when there is
 * no candidate. *q receives the last ratio computed. */
int32_t highlightIndex(const uint16_t *Dg, const uint32_t *R, const uint32_t *Lm, const uint32_t *Rm, int first,
                       uint32_t *q)
{
    int32_t cand = 0;
    uint32_t r = 0;
    for (int c = first; c >= 1; --c) {
        r = ratioQ10(Lm[c], Rm[c]);
        if (R[c] <= Dg[224] || (r <= 512 && R[c] < Dg[240])) {
            cand = c;
            break;
        }
    }
    int32_t j = 8;
    if (cand) {
        if (r > 256) {
            j = cand;
        } else {
            j = 16;
            for (int i = cand + 1; i <= 15; ++i) {
                r = ratioQ10(Lm[i], Rm[i]);
                if (r > 256) {
                    j = i;
                    break;
                }
            }
        }
    }
    *q = r;
    return j;
}

/* Newer analysis: ratio-smoothed low points, a gamma-lifted target and
 * fixed-width ramps. */
void analyseNew(QEV_EXP_HANDLE *h, const uint32_t *histLow, const uint32_t *histOver, const uint32_t *histRef,
                int32_t count, Ramps &out)
{
    const uint16_t *Dg = h->pDegammaTable;
    const uint8_t *G8T = h->pGammaTable8;
    auto G8 = [G8T](uint64_t x) -> int32_t { return G8T[x < 4095 ? x : 4095]; };
    uint32_t L[17], R[17], O[17], Lm[17], Rm[17], Om[17];

    /* 1/16 points; the low frame's last point is its upper tail. */
    quantilePoints(L, R, O, histLow, histOver, histRef, count);
    const int64_t tail = count / 1000;
    L[16] = lowUpperTail(histLow, tail, L[16]);
    O[0] = overDarkTail(histOver, tail);

    /* scene class */
    const uint32_t sL = sumFirst5(L), sR = sumFirst5(R), sO = sumFirst5(O);
    if (sL <= 16 && sO <= 255 && sR + sL < 64) h->lSceneCode = sO < 64 ? 3 : 1;

    /* Linear points; the low-to-reference ratio is smoothed where a
     * point stands out from both neighbours. */
    toLinear(Dg, L, R, O);
    uint32_t r[17] = {0};
    for (int i = 1; i <= 16; ++i) r[i] = ratioQ10(L[i], R[i]);
    auto apart = [](uint64_t x, uint64_t y) { return 3 * x > 4 * y || 4 * x < 3 * y; };
    for (int i = 2; i <= 14; ++i)
        if (apart(r[i], r[i - 1]) && apart(r[i], r[i + 1])) r[i] = (uint32_t)(((uint64_t)r[i - 1] + r[i + 1] + 1) / 2);
    for (int i = 2; i <= 14; ++i) L[i] = (uint32_t)(((uint64_t)r[i] * R[i] + 512) >> 10);

    /* matched points and the lift exponent from their mean */
    matchFrames(L, R, O, Lm, Rm, Om);
    uint32_t sum = 8;
    for (int i = 1; i <= 16; ++i) sum += Lm[i];
    const uint32_t mean = sum >> 4;
    const double gamma = log(4096.0 / (mean ? mean : 1)) / 0.6931471805599453;

    /* Highlight index; q is the last ratio the search computed. */
    uint32_t q;
    const int32_t j = highlightIndex(Dg, R, Lm, Rm, 15, &q);

    /* shadow index: the first reference point above Dg[16] */
    int32_t k = j - 1;
    for (int i = 1; i < j; ++i)
        if (R[i] >= Dg[16]) {
            k = i;
            break;
        }
    const uint32_t rRO = ratioQ10(Rm[k], Om[k]);

    /* The target, gamma-lifted (damped for scene 0) and capped by the
     * over frame's points, or by the reference's for scene 0. */
    if (h->lSceneCode != 0) {
        if (gamma > 1.0) QEV_GammaEncodeCurve(Lm, gamma);
        for (int i = 1; i <= 16; ++i) Lm[i] = umin(Lm[i], Om[i]);
    } else {
        const double damped = 1.0 + 0.2 * (gamma - 1.0);
        if (damped > 1.0) QEV_GammaEncodeCurve(Lm, damped);
        for (int i = 1; i <= 16; ++i) Lm[i] = umin(Lm[i], Rm[i]);
    }

    /* Curves. The over frame's curve maps its points onto themselves in
     * steps of 4. */
    uint16_t *low = h->ppExposureCurve[h->lImgIndexLow];
    uint16_t *ref = h->ppExposureCurve[h->lImgIndex3];
    uint16_t *over = h->ppExposureCurve[h->lImgIndexOver];
    QEV_GenerateAndSetCurve(low, L, Lm, 17, 0);
    fillFrom(low, L[16], Lm[16]);
    QEV_GenerateAndSetCurve(ref, R, Lm, 17, 0);
    flatFrom(ref, lastBelowTop(R));
    uint32_t quarter[17];
    for (int i = 0; i < 17; ++i) quarter[i] = O[i] >> 2;
    QEV_GenerateAndSetCurve(over, O, quarter, 17, 2);
    flatFrom(over, lastBelowTop(O));

    /* ramps 64 levels wide, scene codes */
    const int32_t t = G8(R[j]), s = G8(R[k]);
    out.highThresh = t;
    out.highRampLow = t - 64;
    out.highSlope = 4;
    out.darkThresh = s;
    out.darkRampHigh = s + 64;
    out.darkSlope = 4;
    h->lHighlightLevel = 0;
    h->lOutShift = 2;
    if (G8(R[1]) > 32) {
        out.darkThresh = out.darkRampHigh = 0;
        out.darkSlope = 8;
    }
    if (G8((uint64_t)q * Rm[1] >> 10) + G8((uint64_t)rRO * Om[1] >> 10) <= 7) h->lSceneCode = 2;
    if (G8(R[15]) > 248) h->lSceneCode2 = 1;
    storeRecord(h, L, R, O, Lm, Rm, Om, j, k);
}

/* The third analysis: a dark path that leaves the frames at their own
 * scale, and a gain path with a blended low target and a reference that
 * rolls off into the identity at the top. */
void analyseDslr2(QEV_EXP_HANDLE *h, const uint32_t *histLow, const uint32_t *histOver, const uint32_t *histRef,
                  int32_t count, Ramps &out)
{
    const uint16_t *Dg = h->pDegammaTable;
    const uint8_t *G8T = h->pGammaTable8;
    auto G8 = [G8T](uint64_t x) -> int32_t { return G8T[x < 4095 ? x : 4095]; };
    uint32_t L[17], R[17], O[17], Lm[17], Rm[17], Om[17];

    /* points, tails, dark class */
    quantilePoints(L, R, O, histLow, histOver, histRef, count);
    L[0] = lowestBin(histLow, L[0]);
    const int64_t tail = count / 1000;
    L[16] = lowUpperTail(histLow, tail, L[16]);
    O[0] = overDarkTail(histOver, tail);
    const uint32_t sL = sumFirst5(L), sR = sumFirst5(R), sO = sumFirst5(O);
    const bool dark = sL <= 15 && sR + sL <= 63 && sO <= 255;
    if (dark) h->lSceneCode = sO <= 63 ? 3 : O[0] < 9 ? 1 : 4;

    /* linear and matched points; scene 4 re-encodes the target */
    toLinear(Dg, L, R, O);
    matchFrames(L, R, O, Lm, Rm, Om);
    if (h->lSceneCode == 4)
        for (int i = 0; i < 17; ++i) Lm[i] = (uint32_t)G8(Lm[i]) * 16;

    /* highlight and shadow indices */
    uint32_t unused;
    const int32_t j = highlightIndex(Dg, R, Lm, Rm, 16, &unused);
    int32_t k = j - 1;
    for (int i = 1; i < j; ++i) {
        const uint32_t ro = ratioQ10(Rm[i], Om[i]);
        const bool hit = dark ? ro > 256 && R[i] >= Dg[32] : (ro >= 257 && R[i] >= Dg[32]) || R[i] >= Dg[64];
        if (hit) {
            k = i;
            break;
        }
    }
    const int32_t s = G8(R[k]);
    const int32_t b = rampBits(s);

    uint16_t *low = h->ppExposureCurve[h->lImgIndexLow];
    uint16_t *ref = h->ppExposureCurve[h->lImgIndex3];
    uint16_t *over = h->ppExposureCurve[h->lImgIndexOver];
    uint32_t ys[17];
    h->lHighlightLevel = 0;

    if (dark && h->lSceneCode != 4) {
        /* Dark path: every frame on its own scale, the over frame halved except in
         * scene 3. Its tail keeps the end value from O[16] on, so no entry
         * is left from an earlier run. */
        QEV_GenerateAndSetCurve(low, L, Lm, 17, 0);
        fillFrom(low, L[16], Lm[16]);
        QEV_GenerateAndSetCurve(ref, R, Rm, 17, 0);
        fillFrom(ref, R[16], Rm[16]);
        const uint32_t div = h->lSceneCode == 3 ? 1 : 2;
        for (int i = 0; i < 17; ++i) ys[i] = Om[i] / div;
        QEV_GenerateAndSetCurve(over, O, ys, 17, 0);
        if (O[16] <= 4095) fillFrom(over, O[16], ys[16]);
        h->lOutShift = 0;
        const int32_t t = G8(R[j]);
        out.highThresh = t;
        out.highRampLow = t - 32;
        out.highSlope = 8;
        out.darkRampHigh = s;
        out.darkThresh = s - (1 << b);
        out.darkSlope = 256u >> b;
        return;
    }

    /* gains of the low, reference and over frame */
    const uint32_t g = (!dark && h->lSceneCode != 4 && j <= 14) ? ratioQ10(Lm[j + 1], Rm[j + 1]) : ratioQ10(Lm[j], Rm[j]);
    const uint32_t f = ratioQ10(Lm[j], Rm[j]);
    const uint32_t hg = (uint32_t)((uint64_t)Rm[k] * g / (Om[k] ? Om[k] : 1));

    /* Below j the low target blends from the reference's points at
     * gain f into its own. */
    for (int i = 0; i < 17; ++i) {
        if (i < j && g < 512) {
            const uint64_t fromRef = ((uint64_t)Rm[i] * f) >> 10;
            ys[i] = (uint32_t)(((uint64_t)Lm[i] * i + fromRef * (uint64_t)(j - i)) / (uint64_t)j);
        } else {
            ys[i] = Lm[i];
        }
    }
    QEV_GenerateAndSetCurve(low, L, ys, 17, 0);
    fillFrom(low, L[16], Lm[16]);
    for (int i = 0; i < 17; ++i) ys[i] = (uint32_t)(((uint64_t)Rm[i] * g) >> 10);
    QEV_GenerateAndSetCurve(ref, R, ys, 17, 0);
    fillFrom(ref, R[16], ys[16]);
    for (int i = 0; i < 17; ++i) ys[i] = (uint32_t)(((uint64_t)Om[i] * hg) >> 8);
    QEV_GenerateAndSetCurve(over, O, ys, 17, 0);
    fillFrom(over, O[16], ys[16]);

    /* The reference blends into the identity above R[j - 2], unless
     * that point is already high. */
    if (j >= 2) {
        const uint32_t c = R[j - 2];
        const bool high = c >= Dg[232] && (g <= 512 || c >= Dg[240]);
        if (!high && c <= 4095) {
            const uint64_t F = 262144u / (4096u - c);
            for (uint32_t x = c; x < 4096; ++x)
                ref[x] = (uint16_t)(((((uint64_t)(x - c) * x + (uint64_t)ref[x] * (4096u - x)) * F) >> 18));
        }
    }

    /* ramps and scene codes */
    h->lOutShift = 2;
    const int32_t t = G8(R[j]);
    out.highThresh = t;
    if (h->lSceneCode != 0) {
        out.highRampLow = t - 128;
        out.highSlope = 2;
    } else {
        out.highRampLow = t - 32;
        out.highSlope = 8;
    }
    out.darkRampHigh = s;
    out.darkThresh = s - (1 << b);
    out.darkSlope = 256u >> b;
    if (h->lSceneCode != 4 && G8((uint64_t)g * Rm[1] >> 10) + G8((uint64_t)hg * Om[1] >> 10) <= 7) h->lSceneCode = 2;
    h->lSceneCode2 = G8(Rm[15]) > 247 ? 1 : 0;
    if (h->lSceneCode == 2 && h->lSceneCode2 == 0 && G8(O[0]) <= 15) {
        out.darkThresh = s;
        out.darkRampHigh = s + 32;
        out.darkSlope = 8;
    }
}

/* Roles index the curves and exposure values; a handle without its tables
 * or curves has nothing to work on. */
int32_t checkHandle(const QEV_EXP_HANDLE *h)
{
    if (h->lImgIndexLow < 0 || h->lImgIndexLow > 2 || h->lImgIndexOver < 0 || h->lImgIndexOver > 2 ||
        h->lImgIndex3 < 0 || h->lImgIndex3 > 2)
        return QEV_ERR_PARAM;
    if (!h->pDegammaTable || !h->pGammaTable8 || !h->ppExposureCurve[h->lImgIndexLow] ||
        !h->ppExposureCurve[h->lImgIndexOver] || !h->ppExposureCurve[h->lImgIndex3])
        return QEV_ERR_NOMEM;
    return 0;
}

void storeRamps(const Ramps &r, int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope)
{
    *pHighThresh = r.highThresh;
    *pHighRampLow = r.highRampLow;
    *pHighSlope = (uint16_t)r.highSlope;
    *pDarkThresh = r.darkThresh;
    *pDarkRampHigh = r.darkRampHigh;
    *pDarkSlope = (uint16_t)r.darkSlope;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_GetHighlightShadowY_New(QEV_EXP_HANDLE *h, const uint32_t *pHistLow, const uint32_t *pHistOver,
                                            const uint32_t *pHistRef, int32_t count, int32_t *pHighThresh,
                                            int32_t *pHighRampLow, uint16_t *pHighSlope, int32_t *pDarkThresh,
                                            int32_t *pDarkRampHigh, uint16_t *pDarkSlope)
{
    const int32_t st = checkHandle(h);
    if (st) return st;
    Ramps r;
    analyseNew(h, pHistLow, pHistOver, pHistRef, count, r);
    storeRamps(r, pHighThresh, pHighRampLow, pHighSlope, pDarkThresh, pDarkRampHigh, pDarkSlope);
    return 0;
}

TVH_API int32_t QEV_GetHighlightShadowY_DSLR2(QEV_EXP_HANDLE *h, const uint32_t *pHistLow,
                                              const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                              int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                              int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope)
{
    const int32_t st = checkHandle(h);
    if (st) return st;
    Ramps r;
    analyseDslr2(h, pHistLow, pHistOver, pHistRef, count, r);
    storeRamps(r, pHighThresh, pHighRampLow, pHighSlope, pDarkThresh, pDarkRampHigh, pDarkSlope);
    return 0;
}

TVH_API int32_t QEV_GetHighlightShadowY_Old(MHandle, QEV_EXP_HANDLE *h, const uint32_t *pHistLow,
                                            const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                            int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                            int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope)
{
    const int32_t st = checkHandle(h);
    if (st) return st;
    Analysis a;
    memset(&a, 0, sizeof a);
    a.h = h;
    a.Dg = h->pDegammaTable;
    a.G8T = h->pGammaTable8;
    a.count = count;
    a.eL = h->lExposureQ10[h->lImgIndexLow];
    a.eO = h->lExposureQ10[h->lImgIndexOver];
    a.eR = h->lExposureQ10[h->lImgIndex3];

    classify(a, pHistLow, pHistOver, pHistRef);
    choosePoints(a);
    Ramps r;
    if (a.dark && h->lSceneCode != 4) {
        darkBranch(a);
        darkRamps(a, r, buildCurves(a));
    } else {
        mainBranch(a);
        mainRamps(a, r, buildCurves(a));
    }
    commonEnd(a, r);

    storeRecord(h, a.L, a.R, a.O, a.Lm, a.Rm, a.Om, a.j, a.k);

    storeRamps(r, pHighThresh, pHighRampLow, pHighSlope, pDarkThresh, pDarkRampHigh, pDarkSlope);
    return 0;
}

} // extern "C"
