/* Chroma match tables: the luma builders' knots, segments and toe with their
 * own slope correction, and re-centring a table on neutral 128. */
#include "core/engine_handle.h"
#include "exposure/match_internal.h"

extern "C" {

TVH_API int32_t QEV_CorrectCurveUV(int32_t *S, int32_t *R)
{
    for (int i = 1; i <= 10; ++i) {
        const int32_t dS = S[i] - S[i - 1], dR = R[i] - R[i - 1];
        if (dR > 3 * dS) R[i] = R[i - 1] + ((3 * dS) >> 1);
        else if (dS > 4 * dR) S[i] = S[i - 1] + 4 * dR;
    }
    return 0;
}

TVH_API int32_t QEV_GetMatchTableUV(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                    int32_t total)
{
    int32_t S[11], R[11];
    tvexp::matchKnots(pHistSrc, total, 10, 9, false, S);
    tvexp::matchKnots(pHistRef, total, 10, 9, false, R);
    QEV_CorrectCurveUV(S, R);
    for (int x = 0; x < 256; ++x) pTable[x] = 0;
    tvexp::matchSegments(pTable, S, R, 10);
    tvexp::matchToe(pTable);
    return 0;
}

TVH_API int32_t QEV_CorrectUVTable(uint8_t *pTable)
{
    const int32_t delta = 128 - pTable[128];
    for (int i = 0; i < 256; ++i) {
        const int32_t v = pTable[i] + delta;
        pTable[i] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return 0;
}

} // extern "C"
