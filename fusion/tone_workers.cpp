/* Semi-planar tone row workers: one image row of NV12/NV21 or LPI422H
 * frames fused and tone-mapped in one pass into 8-bit rows, by the row walk
 * of the plain road's workers with the tone kernels as its kernel policy.
 *
 * Two additions over the plain road: the run-list and line-buffer set of
 * one of the four band workers, and the block-offset mode (the deghosting
 * front end's fused small image is valid, GhostSmall): then every piece is
 * fused by the block-offset kernels from delta-map lines, and right after a
 * frame's piece has been warped on a refresh row the worker interpolates
 * that frame's three lines over the piece. Between refresh rows the lines
 * keep their values; the caller refreshes the transition lists on the same
 * rows, so the pieces are the same. */
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "fusion/row_walk.h"
#include "fusion/tone_fusion.h"

#include <type_traits>

namespace {

using namespace tvf_walk;

/* The tone kernels of one family. */
template <bool LPI> struct ToneKernels {
    typedef decltype(&QEV_CombineNV21NV12_mergecombine_matchTone) K3;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine2_matchTone) K2;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine2_match2Tone) K2o;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine3_matchTone) K1;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine_matchnew) B3;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine2_matchnew) B2;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine2_match2new) B2o;
    typedef decltype(&QEV_CombineNV21NV12_mergecombine3_matchnew) B1;
    static constexpr K3 all =
        LPI ? QEV_CombineLPI422H_mergecombine_matchTone : QEV_CombineNV21NV12_mergecombine_matchTone;
    static constexpr K2 low =
        LPI ? QEV_CombineLPI422H_mergecombine2_matchTone : QEV_CombineNV21NV12_mergecombine2_matchTone;
    static constexpr K2o over =
        LPI ? QEV_CombineLPI422H_mergecombine2_match2Tone : QEV_CombineNV21NV12_mergecombine2_match2Tone;
    static constexpr K1 ref =
        LPI ? QEV_CombineLPI422H_mergecombine3_matchTone : QEV_CombineNV21NV12_mergecombine3_matchTone;
    static constexpr B3 all_b =
        LPI ? QEV_CombineLPI422H_mergecombine_matchnew : QEV_CombineNV21NV12_mergecombine_matchnew;
    static constexpr B2 low_b =
        LPI ? QEV_CombineLPI422H_mergecombine2_matchnew : QEV_CombineNV21NV12_mergecombine2_matchnew;
    static constexpr B2o over_b =
        LPI ? QEV_CombineLPI422H_mergecombine2_match2new : QEV_CombineNV21NV12_mergecombine2_match2new;
    static constexpr B1 ref_b =
        LPI ? QEV_CombineLPI422H_mergecombine3_matchnew : QEV_CombineNV21NV12_mergecombine3_matchnew;
};

/* Everything a tone row adds to the walk's row. */
struct ToneOut {
    const uint16_t *gain;
    const uint8_t *lumaLut, *chromaLut;
    int32_t toneLen;
    uint8_t *y, *uv; /* at column 0 */
};

/* The row's kernel policy. lines[9] are the set's line buffers (block-offset
 * mode only); `refresh` tells whether this row rewrites the low and over
 * lines, from map row m with fraction f of maps of row length `stride`. */
template <bool LPI> struct TonePolicy {
    typedef typename std::conditional<LPI, LpiWarps, NvWarps>::type Fam;
    typedef ToneKernels<LPI> K;
    ToneOut o;
    bool ghost = false, refresh = false;
    int16_t *lines[9] = {};
    int32_t m = 0, f = 0, stride = 0;

    uint16_t *o16(uint16_t *row, int32_t p) const { return row ? row + p : nullptr; }

    void warped(const Row &r, int frame, int32_t p, int32_t e)
    {
        if (!ghost || !refresh) return;
        const QEV_EXP_HANDLE *h = r.h;
        const int slot = frame == LOW ? 1 : 2;
        QEV_BlendingImage_Line_calc_block_Int32_offset(lines[slot], p, e, m, h->ppDeltaY[slot], stride, f, 0);
        QEV_BlendingImage_Line_calc_block_Int32(lines[3 + slot], p, e, m, h->ppDeltaC1[slot], stride, f);
        QEV_BlendingImage_Line_calc_block_Int32(lines[6 + slot], p, e, m, h->ppDeltaC2[slot], stride, f);
    }
    void ref(const Row &r, int32_t p, int32_t e)
    {
        int16_t *const *L = lines;
        if (ghost)
            K::ref_b(r.h, p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p), o16(r.outC, p),
                     r.d[1], r.d[2], r.d[3], r.mask, r.h->pDegammaTable, o.gain + p, o.lumaLut, o.toneLen,
                     o.chromaLut, o.y + p, o.uv + p, L[0], L[3], L[6]);
        else
            K::ref(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut + TVF_LUT_REF, r.outShift, o16(r.outY, p),
                   o16(r.outC, p), r.d[1], r.d[2], r.d[3], r.mask, r.h->pDegammaTable, o.gain + p, o.lumaLut,
                   o.toneLen, o.chromaLut, o.y + p, o.uv + p);
    }
    void low(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
    {
        int16_t *const *L = lines;
        if (ghost)
            K::low_b(r.h, p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p), o16(r.outC, p), warp,
                     r.d[0], r.d[1], r.d[2], r.d[3], r.wRef, r.wLow, r.mask, 0, carry, r.h->pDegammaTable,
                     o.gain + p, o.lumaLut, o.toneLen, o.chromaLut, o.y + p, o.uv + p, L[0], L[1], L[2], L[3], L[4],
                     L[5], L[6], L[7]);
        else
            K::low(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p), o16(r.outC, p), warp,
                   r.d[0], r.d[1], r.d[2], r.d[3], r.wRef, r.wLow, r.mask, 0, carry, r.h->pDegammaTable, o.gain + p,
                   o.lumaLut, o.toneLen, o.chromaLut, o.y + p, o.uv + p);
    }
    void over(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
    {
        int16_t *const *L = lines;
        if (ghost)
            K::over_b(r.h, p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p), o16(r.outC, p),
                      warp, r.wRef, r.wOver, r.mask, 256, carry, r.h->pDegammaTable, o.gain + p, o.lumaLut, o.toneLen,
                      o.chromaLut, o.y + p, o.uv + p, L[0], L[1], L[2], L[3], L[4], L[5], L[6], L[7], L[8]);
        else
            K::over(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p), o16(r.outC, p), warp,
                    r.d[0], r.d[1], r.d[2], r.d[3], r.wRef, r.wOver, r.mask, TVF_LUT_OVER, carry, r.h->pDegammaTable,
                    o.gain + p, o.lumaLut, o.toneLen, o.chromaLut, o.y + p, o.uv + p);
    }
    void all(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
    {
        int16_t *const *L = lines;
        if (ghost)
            K::all_b(r.h, p, r.y, e, r.pitch, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p),
                     o16(r.outC, p), warp, r.wRef, r.wLow, r.wOver, r.mask, carry, r.h->pDegammaTable, o.gain + p,
                     o.lumaLut, o.toneLen, o.chromaLut, o.y + p, o.uv + p, L[0], L[1], L[2], L[3], L[4], L[5], L[6],
                     L[7], L[8]);
        else
            K::all(p, r.y, e, r.pitch, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, o16(r.outY, p), o16(r.outC, p),
                   warp, r.d[0], r.d[1], r.d[2], r.d[3], r.wRef, r.wLow, r.wOver, r.mask, carry, r.h->pDegammaTable,
                   o.gain + p, o.lumaLut, o.toneLen, o.chromaLut, o.y + p, o.uv + p);
    }
};

inline int32_t tone_set(int32_t set) { return set >= 0 && set <= 2 ? set : 3; }

QEV_RUNLIST *tone_runs(QEV_EXP_HANDLE *h, int32_t set)
{
    QEV_RUNLIST *lists[4] = {&h->pRunListT1, &h->pRunListT2, &h->pRunListT3, &h->pRunListT4};
    return lists[tone_set(set)];
}

/* The policy of one row: block-offset mode and its line refresh. A line
 * set or delta map that is missing leaves the row to the tone kernels,
 * which need neither. */
template <bool LPI> TonePolicy<LPI> policy(QEV_EXP_HANDLE *h, int32_t y, int32_t set, const ToneOut &o)
{
    TonePolicy<LPI> k;
    k.o = o;
    if (!tvf_block_offset_ready(h, set)) return k;
    k.ghost = true;
    for (int j = 0; j < 9; j++) k.lines[j] = (int16_t *)h->ppBlockRows[9 * tone_set(set) + j];
    const int32_t yy = y < 0 ? 0 : y;
    k.m = (yy + 4) >> 3;
    k.f = (yy + 4) & 7;
    k.stride = h->pFusedSmallImg->width + 2;
    k.refresh = (y & 3) == 0 && k.m <= h->pFusedSmallImg->height;
    return k;
}

/* The snapshot of the reference rows, when it was taken from this row's
 * reference plane with its pitch. */
bool snapshot(const QEV_EXP_HANDLE *h, const Row &r, TVF_REF_ROWS *s)
{
    if (!h->pRefSnapshot || h->pRefSnapPlane != r.planeY[REF] || h->lRefSnapPitch != r.pitch) return false;
    s->plane = r.planeY[REF];
    s->top = h->pRefSnapshot;
    s->topRows = h->lRefSnapRows;
    s->bottom = h->pRefSnapshot + (size_t)h->lRefSnapRows * (size_t)h->lRefSnapPitch;
    s->bottomFrom = h->lRefSnapBottom;
    return true;
}

template <bool LPI> void line_all(Row r, int32_t set, const ToneOut &o)
{
    TVF_REF_ROWS snap;
    if (snapshot(r.h, r, &snap)) r.snap = &snap;
    TonePolicy<LPI> k = policy<LPI>(r.h, r.y, set, o);
    walk_all(r, tone_runs(r.h, set), k);
}

template <bool LPI> void line_one(Row r, int32_t selector, int32_t set, const ToneOut &o)
{
    TVF_REF_ROWS snap;
    if (snapshot(r.h, r, &snap)) r.snap = &snap;
    TonePolicy<LPI> k = policy<LPI>(r.h, r.y, set, o);
    walk_one(r, tone_runs(r.h, set), selector, k);
}

/* The reference alone over the whole row, through the given reference lines
 * in block-offset mode. */
template <bool LPI>
void line_ref(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, const uint8_t *const *planeY,
              const uint8_t *const *planeC, const uint16_t *lut, int32_t outShift, int32_t lumaOff, int32_t chromaOff,
              uint16_t *outY, uint16_t *outC, int16_t *delta, const int16_t *mask, const ToneOut &o,
              const int16_t *lineY, const int16_t *lineC1, const int16_t *lineC2)
{
    const int32_t left = rect[0], right = rect[0] + rect[2];
    const int32_t n = h->lLineLen;
    const uint8_t *ry = planeY[REF] + lumaOff, *rc = planeC[REF] + chromaOff;
    uint16_t *oy = outY ? outY + left : nullptr, *oc = outC ? outC + left : nullptr;
    typedef ToneKernels<LPI> K;
    if (h->GhostSmall && lineY && lineC1 && lineC2)
        K::ref_b(h, left, y, right, ry, rc, lut, outShift, oy, oc, tvf_delta_row(delta, n, 1),
                 tvf_delta_row(delta, n, 2), tvf_delta_row(delta, n, 3), mask, h->pDegammaTable, o.gain + left,
                 o.lumaLut, o.toneLen, o.chromaLut, o.y + left, o.uv + left, lineY, lineC1, lineC2);
    else
        K::ref(left, y, right, ry, rc, lut + TVF_LUT_REF, outShift, oy, oc, tvf_delta_row(delta, n, 1),
               tvf_delta_row(delta, n, 2), tvf_delta_row(delta, n, 3), mask, h->pDegammaTable, o.gain + left,
               o.lumaLut, o.toneLen, o.chromaLut, o.y + left, o.uv + left);
}

} // namespace

bool tvf_block_offset_ready(const QEV_EXP_HANDLE *h, int32_t set)
{
    if (!h->GhostSmall || !h->pFusedSmallImg) return false;
    const int32_t s = tone_set(set);
    for (int j = 0; j < 9; j++)
        if (!h->ppBlockRows[9 * s + j]) return false;
    for (int f = 0; f < 3; f++)
        if (!h->ppDeltaY[f] || !h->ppDeltaC1[f] || !h->ppDeltaC2[f]) return false;
    return true;
}

extern "C" {

#define TVF_LINE_ARGS                                                                                                 \
    pExpHandle, lRow, pRect, lTileRow, lTileFrac, lGridW, ppGridX, ppGridY, ppSlopeX, ppSlopeY, lPitch, ppPlaneY,   \
        ppPlaneC, pCombineLUT, lOutShift, lLumaOffset, lChromaOffset, pOutY, pOutUV, pWarpRow, pDeltaRows,           \
        pWeightRef, pWeightLow, pWeightOver, pMaskRow
#define TVF_LINE3_ARGS                                                                                                \
    pExpHandle, lRow, pRect, ppPlaneY, ppPlaneC, pCombineLUT, lOutShift, lLumaOffset, lChromaOffset, pOutY, pOutUV, \
        pDeltaRows, pMaskRow
#define TVF_TONE_OUT ToneOut{pGainRow, pLumaToneLUT, pChromaToneLUT, lToneLength, pToneY, pToneUV}

TVH_API void QEV_CombineNV21NV12_LineTone(TVH_LINE_PARAMS, int32_t lSet, int32_t lFormatTag, TVH_LINETONE_TAIL)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac, (void)lFormatTag;
    line_all<false>(make_row(TVF_LINE_ARGS), lSet, TVF_TONE_OUT);
}

TVH_API void QEV_CombineLPI422H_LineTone(TVH_LINE_PARAMS, int32_t lSet, TVH_LINETONE_TAIL)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac;
    line_all<true>(make_row(TVF_LINE_ARGS), lSet, TVF_TONE_OUT);
}

TVH_API void QEV_CombineNV21NV12_LineTone2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, int32_t lFormatTag,
                                           TVH_LINETONE_TAIL)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac, (void)lFormatTag;
    line_one<false>(make_row(TVF_LINE_ARGS), lSelector, lSet, TVF_TONE_OUT);
}

TVH_API void QEV_CombineLPI422H_LineTone2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, TVH_LINETONE_TAIL)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac;
    line_one<true>(make_row(TVF_LINE_ARGS), lSelector, lSet, TVF_TONE_OUT);
}

TVH_API void QEV_CombineNV21NV12_LineTone3(TVH_LINE3_PARAMS, int32_t lFormatTag, TVH_LINETONE_TAIL,
                                           const int16_t *pLineRefY, const int16_t *pLineRefC1,
                                           const int16_t *pLineRefC2)
{
    (void)lPitch, (void)lFormatTag;
    line_ref<false>(TVF_LINE3_ARGS, TVF_TONE_OUT, pLineRefY, pLineRefC1, pLineRefC2);
}

TVH_API void QEV_CombineLPI422H_LineTone3(TVH_LINE3_PARAMS, TVH_LINETONE_TAIL, const int16_t *pLineRefY,
                                          const int16_t *pLineRefC1, const int16_t *pLineRefC2)
{
    (void)lPitch;
    line_ref<true>(TVF_LINE3_ARGS, TVF_TONE_OUT, pLineRefY, pLineRefC1, pLineRefC2);
}

#undef TVF_LINE_ARGS
#undef TVF_LINE3_ARGS
#undef TVF_TONE_OUT

} // extern "C"
