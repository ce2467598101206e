/* Around the global search: the luma match tables and highlight/shadow
 * thresholds before it, the reference's per-tile block extremes, and after
 * it the block-mean planes moved by the global offsets into the bordered
 * planes and chroma change planes that the later stages read. */
#include <cstring>

#include "core/buffers.h"
#include "align/block_maps.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Offset d in pixels -> whole-block step c and fraction f in 1..32, so
 * that the plane is sampled at block position (r - d / 32). */
inline void splitOffset(int32_t d, int32_t *c, int32_t *f)
{
    // Both branches keep f in 1..32, so a whole-block offset gives f = 32 and the neighbour's
    // weight 32 - f is 0. For d = 40, k = 2, c = -2 and f = 8: block r takes 8/32 of block r - 2
    // and 24/32 of block r - 1, which is position r - 1.25.
    if (d >= 0) {
        const int32_t k = (d + 31) / 32;
        *c = -k;
        *f = d + 32 - 32 * k;
    } else {
        // Truncation suffices here because the second neighbour lies on the far side: d = -40
        // gives c = 1 and f = 24, so 24/32 of block r + 1 and 8/32 of block r + 2.
        const int32_t k = (-d) / 32;
        *c = k;
        *f = 32 + d + 32 * k;
    }
}

} // namespace

/* Resamples one unbordered plane (pitch lStatMapW) by (dx, dy) through the
 * scratch plane; blocks whose neighbours fall outside keep their values. */
void tvh_ShiftBlockPlane(QEV_EXP_HANDLE *h, int16_t *P, int32_t dx, int32_t dy)
{
    const int32_t W = h->lStatMapW, H = h->lStatMapH;
    if (W < 1 || H < 1) return;
    int16_t *S = tvBlockPlane(h, TV_PLANE_SCRATCH);
    const size_t n = (size_t)W * (size_t)H;
    // The scratch plane starts as a full copy, so blocks the loops skip survive the copy back. P
    // stays unmodified while it is being sampled, hence P must not be the scratch plane itself.
    std::memcpy(S, P, n * sizeof(int16_t));
    int32_t cx, fx, cy, fy;
    splitOffset(dx, &cx, &fx);
    splitOffset(dy, &cy, &fy);
    const int32_t ax = cx < 0 ? -cx : cx, ay = cy < 0 ? -cy : cy;
    // The limits keep r + cy and r + cy + 1 inside 0..H - 1 for either sign of cy; the column loop
    // does the same for x. An offset too large for the map leaves the loops empty and the plane
    // unchanged.
    for (int32_t r = ay; r <= H - 2 - ay; ++r) {
        const int16_t *p0 = P + (ptrdiff_t)(r + cy) * W + cx;
        const int16_t *p1 = p0 + W;
        int16_t *o = S + (ptrdiff_t)r * W;
        for (int32_t x = ax; x <= W - 2 - ax; ++x) {
            const int32_t lower = fx * p1[x] + (32 - fx) * p1[x + 1];
            const int32_t upper = fx * p0[x] + (32 - fx) * p0[x + 1];
            // The weights of the four neighbours sum to 32 * 32 = 1024, which the shift by 10
            // removes. A zero offset therefore reproduces the plane exactly.
            o[x] = (int16_t)(((32 - fy) * lower + fy * upper) >> 10);
        }
    }
    std::memcpy(P, S, n * sizeof(int16_t));
}

namespace {

/* Turns the unbordered plane at the start of a slot into a bordered one,
 * through the scratch area. */
void borderInPlace(QEV_EXP_HANDLE *h, int16_t *plane, int16_t *scratch)
{
    // The bordered layout is larger and its rows land further on, so expanding directly in the
    // slot would overwrite source rows not yet read.
    QEV_ExtendSize(plane, scratch, h->lStatMapW, h->lStatMapH);
    std::memcpy(plane, scratch, tvBlockPlaneSize(h) * sizeof(int16_t));
}

/* Histograms for the match tables; null when any of them is missing. */
bool haveHistograms(const QEV_EXP_HANDLE *h, bool chroma)
{
    // All three indices are checked even for a two-frame run, so lImgIndex3 must name an existing
    // histogram there too.
    const int32_t idx[3] = {h->lImgIndexLow, h->lImgIndexOver, h->lImgIndex3};
    for (int32_t i : idx) {
        if (i < 0 || i > 2 || !h->ppHistY[i]) return false;
        if (chroma && (!h->ppHistU[i] || !h->ppHistV[i])) return false;
    }
    return true;
}

// The product is taken in 64 bits because a 50000 x 50000 area would already exceed int32_t. A
// zero subsample yields a count of 0 instead of a division by zero.
int32_t sampleCount(const QEV_EXP_HANDLE *h)
{
    if (h->lHistSubsample == 0) return 0;
    return (int32_t)((int64_t)h->lCheckRect[2] * h->lCheckRect[3] / h->lHistSubsample);
}

// Either variant fills the same six threshold and ramp fields of the handle, so readers need not
// know which one ran.
void highlightShadow(MHandle hMem, QEV_EXP_HANDLE *h, const uint32_t *low, const uint32_t *over,
                     const uint32_t *ref, int32_t count)
{
    if (h->lNewVariant == 0)
        QEV_GetHighlightShadowY_Old(hMem, h, low, over, ref, count, &h->lHighThresh, &h->lHighRampLow,
                                    &h->wHighRampSlope, &h->lDarkThresh, &h->lDarkRampHigh, &h->wDarkRampSlope);
    else
        QEV_GetHighlightShadowY_New(h, low, over, ref, count, &h->lHighThresh, &h->lHighRampLow,
                                    &h->wHighRampSlope, &h->lDarkThresh, &h->lDarkRampHigh, &h->wDarkRampSlope);
}

} // namespace

extern "C" {

// Histograms are checked before anything is written, so a failure leaves the handle's tables as
// they were. Frame counts other than 2 and 3 write nothing and still return QEV_OK.
TVH_API int32_t QEV_CalMatchTable(MHandle hMem, QEV_EXP_HANDLE *h)
{
    const int32_t count = sampleCount(h);
    const uint32_t *low = nullptr, *over = nullptr, *ref = nullptr;
    if (h->lImgNum == 3 || h->lImgNum == 2) {
        /* Every table below reads these histograms. */
        if (!haveHistograms(h, h->lImgNum == 3)) return QEV_ERR_NOMEM;
        low = h->ppHistY[h->lImgIndexLow];
        over = h->ppHistY[h->lImgIndexOver];
        ref = h->ppHistY[h->lImgIndex3];
    }
    if (h->lImgNum == 3) {
        const int32_t L = h->lImgIndexLow, O = h->lImgIndexOver, R = h->lImgIndex3;
        h->lThreeFrames = 1;
        QEV_GetUVTable(h, h->ppHistU[L], h->ppHistU[O], h->ppHistU[R], count, &h->lUVTable[0], &h->lUVTable[1],
                       &h->lUVTable[2]);
        QEV_GetUVTable(h, h->ppHistV[L], h->ppHistV[O], h->ppHistV[R], count, &h->lUVTable[3], &h->lUVTable[4],
                       &h->lUVTable[5]);
        QEV_GetMatchTableY(h->pMatchLowToRef, low, ref, count, 0);
        QEV_GetMatchTableY(h->pMatchOverToRef, over, ref, count, 0);
        QEV_GetMatchTableY(h->pMatchRefToLow, ref, low, count, 0);
        highlightShadow(hMem, h, low, over, ref, count);
    } else if (h->lImgNum == 2) {
        // With two frames the over frame stands in for the reference, both in this table and as
        // the last histogram of the threshold call.
        QEV_GetMatchTableY(h->pMatchLowToRef, low, over, count, 0);
        QEV_GetHighlightShadowY_Old(hMem, h, low, over, over, count, &h->lHighThresh, &h->lHighRampLow,
                                    &h->wHighRampSlope, &h->lDarkThresh, &h->lDarkRampHigh, &h->wDarkRampSlope);
        // Must follow the threshold call, which writes these fields. At 0, no non-negative block
        // mean falls below lDarkRampHigh, so QEV_CheckNormalLumImage cannot raise its dark bit.
        h->lDarkThresh = 0;
        h->lDarkRampHigh = 0;
    }
    return QEV_OK;
}

// Refreshes only the thresholds and ramps, leaving the match tables alone, and so needs no chroma
// histograms.
TVH_API int32_t QEV_CalMatchTable_Type(MHandle hMem, QEV_EXP_HANDLE *h)
{
    if (h->lImgNum != 3) return QEV_OK;
    if (!haveHistograms(h, false)) return QEV_ERR_NOMEM;
    highlightShadow(hMem, h, h->ppHistY[h->lImgIndexLow], h->ppHistY[h->lImgIndexOver],
                    h->ppHistY[h->lImgIndex3], sampleCount(h));
    return QEV_OK;
}

// Scans the reference luma in tiles of 8 x 8 blocks, storing each tile's extremes and collecting
// over all tiles bit 0 for highlights and bit 1 for shadows.
TVH_API int32_t QEV_CheckNormalLumImage(MHandle hMem, QEV_EXP_HANDLE *h, uint32_t *pFlags)
{
    (void)hMem;
    if (!h->pBlockMapStack) return QEV_ERR_PARAM;
    const int32_t tx = h->lGridW - 2 > 0 ? h->lGridW - 2 : 0;
    const int32_t ty = h->lGridH - 2 > 0 ? h->lGridH - 2 : 0;
    const size_t tiles = (size_t)tx * (size_t)ty;
    int16_t *arr = static_cast<int16_t *>(tv_malloc(tiles ? tiles * 2 * sizeof(int16_t) : sizeof(int16_t) * 2));
    // The former arrays are released only after this check, so running out of memory leaves the
    // handle's old pointers valid.
    if (!arr) return QEV_ERR_NOMEM;
    std::memset(arr, 0, tiles * 2 * sizeof(int16_t));
    /* A second run of this step in one run replaces the arrays. */
    tv_free(h->pRefBlockMin);
    // Both arrays share one allocation owned through pRefBlockMin; pRefBlockMax must not be freed
    // separately. With 6 tiles the maxima start at element 6 of 12.
    int16_t *mins = arr, *maxs = arr + tiles;

    const int16_t *ref = tvBlockPlane(h, h->lImgIndex3);
    const int32_t W = h->lStatMapW, H = h->lStatMapH;
    uint32_t flags = 0;
    *pFlags = 0;
    for (int32_t t = 0; t < ty; ++t)
        for (int32_t s = 0; s < tx; ++s) {
            int32_t mn = 255, mx = 0;
            bool any = false;
            for (int32_t y = 8 * t; y < 8 * t + 8 && y < H; ++y)
                for (int32_t x = 8 * s; x < 8 * s + 8 && x < W; ++x) {
                    const int32_t v = ref[(ptrdiff_t)y * W + x];
                    if (v < mn) mn = v;
                    if (v > mx) mx = v;
                    any = true;
                }
            // A tile wholly beyond the map would otherwise store the start values, a minimum of
            // 255 above a maximum of 0.
            if (!any) mn = mx = 0;
            mins[t * tx + s] = (int16_t)mn;
            maxs[t * tx + s] = (int16_t)mx;
            // With lHighRampLow 200 and lDarkRampHigh 30, a single tile spanning 25 to 210 sets
            // both bits, giving 3.
            if (mx > h->lHighRampLow) flags |= 1u;
            if (mn < h->lDarkRampHigh) flags |= 2u;
        }
    h->pRefBlockMin = mins;
    h->pRefBlockMax = maxs;
    h->lLumFlags = (int32_t)flags;
    *pFlags = flags;
    return QEV_OK;
}

// The two delta planes move together with the low luma. They must still be unbordered here, and
// since the move is in place, a repeated call adds a further shift.
TVH_API int32_t QEV_TransformBlockLum(QEV_EXP_HANDLE *h, int32_t dx, int32_t dy)
{
    if (!h->pBlockMapStack) return QEV_ERR_PARAM;
    tvh_ShiftBlockPlane(h, tvBlockPlane(h, h->lImgIndexLow), dx, dy);
    tvh_ShiftBlockPlane(h, tvBlockPlane(h, TV_PLANE_DELTA_U), dx, dy);
    tvh_ShiftBlockPlane(h, tvBlockPlane(h, TV_PLANE_DELTA_V), dx, dy);
    return QEV_OK;
}

TVH_API int32_t QEV_TransformBlockLum_Over(QEV_EXP_HANDLE *h, int32_t dx, int32_t dy)
{
    if (!h->pBlockMapStack) return QEV_ERR_PARAM;
    tvh_ShiftBlockPlane(h, tvBlockPlane(h, h->lImgIndexOver), dx, dy);
    return QEV_OK;
}

// pDst needs (w + 2) * (h + 2) elements and must not overlap pSrc. Its pitch is w + 2, so for the
// handle's planes lCellMapW has to equal lStatMapW + 2.
TVH_API int32_t QEV_ExtendSize(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h)
{
    if (!pSrc || !pDst) return QEV_ERR_PARAM;
    if (w < 1 || h < 1) return QEV_OK;
    const ptrdiff_t dw = (ptrdiff_t)w + 2;
    for (int32_t r = 0; r < h; ++r) {
        int16_t *d = pDst + (r + 1) * dw;
        std::memcpy(d + 1, pSrc + (ptrdiff_t)r * w, (size_t)w * sizeof(int16_t));
        d[0] = d[1];
        d[w + 1] = d[w];
    }
    // Side cells are filled first, so copying whole rows also sets the corners: rows 1 2 and 3 4
    // become 1 1 2 2 twice, then 3 3 4 4 twice.
    std::memcpy(pDst, pDst + dw, (size_t)dw * sizeof(int16_t));
    std::memcpy(pDst + (h + 1) * dw, pDst + h * dw, (size_t)dw * sizeof(int16_t));
    return QEV_OK;
}

/* Chroma differences wrap around in 16 bits. */
TVH_API int32_t QEV_UVOverChange(const int16_t *pA, int16_t *pB, int32_t w, int32_t h)
{
    if (!pA || !pB) return QEV_ERR_PARAM;
    const ptrdiff_t n = w > 0 && h > 0 ? (ptrdiff_t)w * h : 0;
    for (ptrdiff_t i = 0; i < n; ++i) pB[i] = (int16_t)(uint16_t)((uint16_t)pB[i] - (uint16_t)pA[i]);
    return QEV_OK;
}

TVH_API int32_t QEV_UVLowChange(const int16_t *pA, int16_t *pB, int32_t w, int32_t h)
{
    if (!pA || !pB) return QEV_ERR_PARAM;
    const ptrdiff_t n = w > 0 && h > 0 ? (ptrdiff_t)w * h : 0;
    // Opposite sign to QEV_UVOverChange: with pA = 10 and pB = -5 this stores 15, the other -15.
    for (ptrdiff_t i = 0; i < n; ++i) pB[i] = (int16_t)(uint16_t)((uint16_t)pA[i] - (uint16_t)pB[i]);
    return QEV_OK;
}

// Works in place on the block planes, so each run expects them freshly filled, unmoved and
// unbordered. The pMap pointers it sets lead into pBlockMapStack and own nothing.
TVH_API int32_t QEV_RefineBlockImage(MHandle hMem, QEV_EXP_HANDLE *h, int32_t dxLow, int32_t dyLow,
                                     int32_t dxOver, int32_t dyOver)
{
    (void)hMem;
    if (!h->pBlockMapStack) return QEV_ERR_PARAM;
    h->pMapLowShadowY = tvBlockPlane(h, TV_PLANE_LOW_SHADOW_Y);
    h->pMapRefY = tvBlockPlane(h, TV_PLANE_REF_Y);
    h->pMapRefHighlightY = tvBlockPlane(h, TV_PLANE_REF_HIGHLIGHT_Y);

    const size_t plane = tvBlockPlaneSize(h);
    int16_t *scratch = static_cast<int16_t *>(tv_malloc(plane ? plane * sizeof(int16_t) : sizeof(int16_t)));
    if (!scratch) return QEV_ERR_NOMEM;

    // Moving comes before bordering because the shift reads rows at pitch lStatMapW. The results
    // can be ignored: a missing stack, their one error, was ruled out above.
    QEV_TransformBlockLum(h, dxLow, dyLow);
    QEV_TransformBlockLum_Over(h, dxOver, dyOver);

    const int32_t W = h->lStatMapW, H = h->lStatMapH;
    QEV_ExtendSize(tvBlockPlane(h, h->lImgIndexLow), h->pMapLowShadowY, W, H);
    QEV_ExtendSize(tvBlockPlane(h, h->lImgIndex3), h->pMapRefY, W, H);
    std::memcpy(h->pMapRefHighlightY, h->pMapRefY, plane * sizeof(int16_t));

    h->pMapU3 = tvBlockPlane(h, TV_PLANE_REF_U);
    h->pMapV4 = tvBlockPlane(h, TV_PLANE_REF_V);
    h->pMapDeltaU = tvBlockPlane(h, TV_PLANE_DELTA_U);
    h->pMapDeltaV = tvBlockPlane(h, TV_PLANE_DELTA_V);
    borderInPlace(h, h->pMapU3, scratch);
    borderInPlace(h, h->pMapV4, scratch);
    borderInPlace(h, h->pMapDeltaU, scratch);
    borderInPlace(h, h->pMapDeltaV, scratch);

    int32_t status = QEV_OK;
    if (h->lHighlightCheck) {
        const int32_t CW = h->lCellMapW, CH = h->lCellMapH;
        // Runs on bordered planes, so border cells get differences as well. Without
        // lHighlightCheck the delta planes keep the moved values, not differences.
        QEV_UVOverChange(h->pMapU3, h->pMapDeltaU, CW, CH);
        QEV_UVOverChange(h->pMapV4, h->pMapDeltaV, CW, CH);
        /* A second run of this step replaces the buffer. */
        tv_free(h->pChromaLineBuf);
        // This pointer leads into the buffer just freed, so it is cleared in case the new
        // allocation fails.
        h->pChromaLine = nullptr;
        // Room for CH leading elements plus a CW x CH plane: CW = 10 and CH = 6 give 66, with
        // pChromaLine starting at element 6.
        const size_t n = CH > 0 && CW >= 0 ? (size_t)CH * ((size_t)CW + 1) : 0;
        h->pChromaLineBuf = static_cast<uint16_t *>(tvh_zalloc(n * sizeof(uint16_t)));
        if (h->pChromaLineBuf) {
            h->pChromaLine = h->pChromaLineBuf + CH;
        } else {
            // Only the chroma line buffer is lost; the planes are already complete and scratch is
            // still freed below.
            status = QEV_ERR_NOMEM;
        }
    }
    tv_free(scratch);
    return status;
}

TVH_API int32_t QEV_GetTableY(uint8_t *pOut, const uint16_t *pCurve, const uint16_t *pIndex, const uint8_t *pLut,
                              int32_t shift)
{
    // Chained lookup: if pIndex[i] is 40, pCurve[40] is 1000 and shift is 2, the output is
    // pLut[250]. Nothing is clamped, so the caller must keep each index inside its table.
    for (int i = 0; i < 256; ++i) pOut[i] = pLut[pCurve[pIndex[i]] >> shift];
    return QEV_OK;
}

} // extern "C"
