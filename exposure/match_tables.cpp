/* Luma match tables: a 256-entry map from a source frame's levels to a
 * reference frame's, through quantile knots of the two histograms joined by
 * straight lines, with the refits and knot corrections of each builder. */
#include <string.h>

#include "core/engine_handle.h"
#include "exposure/match_internal.h"

namespace tvexp {

void matchKnots(const uint32_t *hist, int32_t total, int32_t K, int32_t last, bool meetGe, int32_t *knots)
{
    knots[0] = 0;
    knots[K] = 255;
    int64_t c = 0;
    int32_t b = 0;
    uint32_t acc = 0; /* k x total by repeated addition, wrapping as 32 bits */
    for (int32_t k = 1; k <= last; ++k) {
        acc += (uint32_t)total;
        const int32_t threshold = (int32_t)acc / K;
        int32_t knot = 255;
        while (b < 256) {
            c += hist[b];
            if (meetGe ? c >= threshold : c > threshold) {
                knot = b++;
                break;
            }
            ++b;
        }
        knots[k] = knot;
    }
}

static inline uint8_t clampByte(int64_t v)
{
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void matchSegments(uint8_t *table, const int32_t *S, const int32_t *R, int32_t K)
{
    for (int32_t i = 0; i < K; ++i) {
        if (S[i + 1] <= S[i]) continue;
        const int64_t dS = (int64_t)S[i + 1] - S[i], dR = (int64_t)R[i + 1] - R[i];
        const int32_t from = S[i] < 0 ? 0 : S[i], to = S[i + 1] > 256 ? 256 : S[i + 1];
        for (int32_t x = from; x < to; ++x) table[x] = (uint8_t)(R[i] + (x - S[i]) * dR / dS);
    }
    if (S[K] <= 255)
        for (int32_t x = S[K] < 0 ? 0 : S[K]; x < 256; ++x) table[x] = (uint8_t)R[K];
}

void matchToe(uint8_t *table)
{
    int32_t x0 = 0;
    while (x0 < 256 && table[x0] == 0) ++x0;
    if (x0 == 256) return;
    const int32_t delta = table[x0] - x0;
    if (delta < 1) return;
    for (int32_t x = 0; x <= x0; ++x) table[x] = clampByte(x + delta);
}

/* Replaces the first segment by the second one's line extended downwards. */
static void darkRefitExtend(uint8_t *table, const int32_t *S, const int32_t *R)
{
    if (S[1] <= S[0]) return;
    const int64_t n = (int64_t)R[2] - R[1], d = (int64_t)S[2] - S[1];
    for (int32_t x = S[0] < 0 ? 0 : S[0]; x < S[1] && x < 256; ++x)
        table[x] = clampByte(R[1] - ((int64_t)S[1] - x) * n / d);
}

/* Dark end when a fifth of the source lies in levels 0..3: the mean slope of
 * the two segments meeting at the first knot above 3. */
static void darkRefitMean(uint8_t *table, const int32_t *S, const int32_t *R)
{
    int32_t j = 4;
    for (int32_t i = 1; i <= 9; ++i)
        if (S[i] > 3) {
            j = i;
            break;
        }
    const int64_t a = (int64_t)S[j] - S[j - 1], b = (int64_t)S[j + 1] - S[j];
    const int64_t n = ((int64_t)R[j + 1] - R[j]) * a + ((int64_t)R[j] - R[j - 1]) * b;
    const int64_t d = 2 * a * b;
    /* Both knots at 255 leave no slope: keep the straight segments. */
    if (d == 0) return;
    for (int32_t x = S[0] < 0 ? 0 : S[0]; x < S[j] && x < 256; ++x)
        table[x] = clampByte(R[j] - ((int64_t)S[j] - x) * n / d);
}

/* Bright end: mean slope of the last two segments from knot 9. */
static void brightRefitMean(uint8_t *table, const int32_t *S, const int32_t *R)
{
    if (!(R[9] < S[9] && S[9] > S[8] && S[10] > S[9])) return;
    const int64_t a = (int64_t)S[9] - S[8], b = (int64_t)S[10] - S[9];
    const int64_t n = ((int64_t)R[10] - R[9]) * a + ((int64_t)R[9] - R[8]) * b;
    const int64_t d = 2 * a * b;
    for (int32_t x = S[9] < 0 ? 0 : S[9]; x < S[10] && x < 256; ++x)
        table[x] = clampByte(R[9] + ((int64_t)x - S[9]) * n / d);
}

} // namespace tvexp

using namespace tvexp;

extern "C" {

TVH_API int32_t QEV_CorrectCurveY(int32_t *S, int32_t *R, int32_t mode)
{
    if (mode == 2) { /* from the top: the lower knot of each pair moves */
        for (int i = 10; i >= 1; --i) {
            const int32_t dS = S[i] - S[i - 1], dR = R[i] - R[i - 1];
            if (dR > 4 * dS) R[i - 1] = dS == 0 ? R[i] - 1 : R[i] - 4 * dS;
            else if (dS > 4 * dR) S[i - 1] = S[i] - 4 * dR;
        }
    } else { /* from the bottom: the upper knot moves */
        for (int i = 1; i <= 10; ++i) {
            const int32_t dS = S[i] - S[i - 1], dR = R[i] - R[i - 1];
            if (dR > 4 * dS) R[i] = R[i - 1] + 4 * dS;
            else if (dS > 4 * dR) S[i] = S[i - 1] + 4 * dR;
        }
    }
    return 0;
}

TVH_API int32_t QEV_CorrectCurve(int32_t *S, int32_t *R)
{
    for (int i = 1; i <= 10; ++i) {
        const int32_t dS = S[i] - S[i - 1], dR = R[i] - R[i - 1];
        if (2 * dR > 3 * dS) R[i] = R[i - 1] + ((3 * dS) >> 1);
        else if (dS > 4 * dR) S[i] = S[i - 1] + 4 * dR;
    }
    return 0;
}

TVH_API int32_t QEV_GetMatchTableY(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                   int32_t total, int32_t mode)
{
    int32_t S[11], R[11];
    matchKnots(pHistSrc, total, 10, 10, true, S);
    matchKnots(pHistRef, total, 10, 10, true, R);
    if (mode == 2) {
        if (S[9] >= 254 && R[10] >= 224) R[10] = R[9] + 1 < 255 ? R[9] + 1 : 255;
        QEV_CorrectCurveY(S, R, 2);
    } else if (mode > 0) {
        QEV_CorrectCurveY(S, R, mode);
    }
    /* A correction that raised S[0] leaves a flat start at R[0] below it. */
    memset(pTable, 0, 256);
    for (int32_t x = 0; x < S[0] && x < 256; ++x) pTable[x] = (uint8_t)R[0];
    matchSegments(pTable, S, R, 10);
    if (R[1] > S[1] && S[1] < S[2]) {
        if (S[2] > 3) darkRefitExtend(pTable, S, R);
        else darkRefitMean(pTable, S, R);
    }
    brightRefitMean(pTable, S, R);
    return 0;
}

TVH_API int32_t QEV_GetMatchTable(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef)
{
    /* Fixed for histograms of 1,638,400 samples: thresholds 163,840 x k. */
    int32_t S[11], R[11];
    matchKnots(pHistSrc, 1638400, 10, 9, false, S);
    matchKnots(pHistRef, 1638400, 10, 9, false, R);
    QEV_CorrectCurve(S, R);
    memset(pTable, 0, 256);
    matchSegments(pTable, S, R, 10);
    return 0;
}

TVH_API int32_t QEV_GetMatchTable2(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                   int32_t total)
{
    int32_t S[11], R[11];
    matchKnots(pHistSrc, total, 10, 9, false, S);
    matchKnots(pHistRef, total, 10, 9, false, R);
    memset(pTable, 0, 256);
    matchSegments(pTable, S, R, 10);
    matchToe(pTable);
    return 0;
}

TVH_API int32_t QEV_GetMatchTableYDetail(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                         int32_t total)
{
    int32_t S[41], R[41];
    matchKnots(pHistSrc, total, 40, 40, false, S);
    matchKnots(pHistRef, total, 40, 40, false, R);
    memset(pTable, 0, 256);
    matchSegments(pTable, S, R, 40);
    if (R[1] > S[1] && S[1] < S[2]) darkRefitExtend(pTable, S, R);
    if (R[39] < S[39] && S[39] > S[38] && S[40] > S[39]) {
        const int64_t n = (int64_t)R[39] - R[38], d = (int64_t)S[39] - S[38];
        for (int32_t x = S[39]; x < S[40] && x < 256; ++x)
            pTable[x] = clampByte(R[39] + ((int64_t)x - S[39]) * n / d);
    }
    return 0;
}

} // extern "C"
