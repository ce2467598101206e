/* Semi-planar row workers of the plain road: one image row of NV12/NV21 or
 * LPI422H frames into the 16-bit fused rows, by the shared row walk with the
 * 16-bit kernels as its kernel policy.
 *
 * The two families differ only in the warps and kernels they call (the
 * chroma row of a luma row reaches the worker through the offsets its caller
 * computes). */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "fusion/row_walk.h"

#include <stddef.h>

namespace {

using namespace tvf_walk;

// The four signatures are taken from the NV kernels but serve both families, so the LPI422H
// kernels must keep exactly the same parameter lists or the Family typedefs below stop compiling.
typedef decltype(&QEV_CombineNV21NV12_mergecombine_match) AllKernel;
typedef decltype(&QEV_CombineNV21NV12_mergecombine2_match) LowKernel;
typedef decltype(&QEV_CombineNV21NV12_mergecombine2_match2) OverKernel;
typedef decltype(&QEV_CombineNV21NV12_mergecombine3_match) RefKernel;

/* The warps and 16-bit kernels of one family, as a kernel policy of the
 * row walk. */
template <class W, AllKernel A, LowKernel L, OverKernel O, RefKernel R> struct Family {
    typedef W Fam;
    // Lets line_ref call the reference kernel directly, without building a Row.
    static constexpr RefKernel refKernel = R;
    // This policy has no work to do on a warped segment, so the hook is empty.
    void warped(const Row &, int, int32_t, int32_t) {}
    // Each method handles the pixels from p to e. The output pointers are advanced to p here,
    // while the difference rows and the mask are passed from their start together with p. The
    // reference-only kernel gets difference rows 1 to 3 and neither weights nor carry.
    void ref(const Row &r, int32_t p, int32_t e)
    {
        R(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut + TVF_LUT_REF, r.outShift, r.outY + p, r.outC + p, r.d[1], r.d[2],
          r.d[3], r.mask, r.h->pDegammaTable);
    }
    // The low and over kernels take the same argument list. This one passes table offset 0 and the
    // low weights; over() passes TVF_LUT_OVER and the over weights. Mixing the two would fuse a
    // frame with the other one's curve.
    void low(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
    {
        L(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, r.outY + p, r.outC + p, warp, r.d[0], r.d[1],
          r.d[2], r.d[3], r.wRef, r.wLow, r.mask, 0, carry, r.h->pDegammaTable);
    }
    void over(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
    {
        O(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, r.outY + p, r.outC + p, warp, r.d[0], r.d[1],
          r.d[2], r.d[3], r.wRef, r.wOver, r.mask, TVF_LUT_OVER, carry, r.h->pDegammaTable);
    }
    // Takes both weight rows and the unshifted table pointer, as all three frames are fused in one
    // call.
    void all(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
    {
        A(p, r.y, e, r.pitch, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, r.outY + p, r.outC + p, warp, r.d[0],
          r.d[1], r.d[2], r.d[3], r.wRef, r.wLow, r.wOver, r.mask, carry, r.h->pDegammaTable);
    }
};

typedef Family<NvWarps, QEV_CombineNV21NV12_mergecombine_match, QEV_CombineNV21NV12_mergecombine2_match,
               QEV_CombineNV21NV12_mergecombine2_match2, QEV_CombineNV21NV12_mergecombine3_match>
    NvFamily;
typedef Family<LpiWarps, QEV_CombineLPI422H_mergecombine_match, QEV_CombineLPI422H_mergecombine2_match,
               QEV_CombineLPI422H_mergecombine2_match2, QEV_CombineLPI422H_mergecombine3_match>
    LpiFamily;

// Set 0 selects the first run list and any other value the second. The result points into the
// handle, so it must not be freed or used after the handle is gone.
QEV_RUNLIST *run_set(QEV_EXP_HANDLE *h, int32_t set) { return set == 0 ? &h->pRunListT1 : &h->pRunListT2; }

template <class F> void line_all(QEV_EXP_HANDLE *h, const Row &r, int32_t set)
{
    // The policy has no data members, so a fresh one per row costs nothing and carries no state
    // from one row to the next.
    F k;
    walk_all(r, run_set(h, set), k);
}

template <class F> void line_one(QEV_EXP_HANDLE *h, const Row &r, int32_t selector, int32_t set)
{
    F k;
    walk_one(r, run_set(h, set), selector, k);
}

template <class F>
void line_ref(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, const uint8_t *const *planeY,
              const uint8_t *const *planeC, const uint16_t *lut, int32_t outShift, int32_t lumaOff, int32_t chromaOff,
              uint16_t *outY, uint16_t *outC, int16_t *delta, const int16_t *mask)
{
    // rect[0] is the left column and rect[2] the width, so {64, 0, 256, ...} covers columns 64 to
    // 320. The whole span goes to the kernel in one call, with no run list or warp.
    const int32_t left = rect[0], right = rect[0] + rect[2];
    const int32_t n = h->lLineLen;
    // h is read without a test and must not be null. The difference rows are the same 1 to 3 that
    // Family::ref passes, found from the line length in the handle.
    F::refKernel(left, y, right, planeY[REF] + lumaOff, planeC[REF] + chromaOff, lut + TVF_LUT_REF, outShift,
                 outY + left, outC + left, tvf_delta_row(delta, n, 1), tvf_delta_row(delta, n, 2),
                 tvf_delta_row(delta, n, 3), mask, h->pDegammaTable);
}

} // namespace

extern "C" {

// Forwards the parameters declared by TVH_LINE_PARAMS under those exact names. The order must
// match make_row, because many neighbouring arguments share a type and a swap could compile
// unnoticed.
#define TVF_LINE_ARGS                                                                                                 \
    pExpHandle, lRow, pRect, lTileRow, lTileFrac, lGridW, ppGridX, ppGridY, ppSlopeX, ppSlopeY, lPitch, ppPlaneY,   \
        ppPlaneC, pCombineLUT, lOutShift, lLumaOffset, lChromaOffset, pOutY, pOutUV, pWarpRow, pDeltaRows,           \
        pWeightRef, pWeightLow, pWeightOver, pMaskRow
// Same idea for line_ref, whose parameter order this list must follow.
#define TVF_LINE3_ARGS                                                                                                \
    pExpHandle, lRow, pRect, ppPlaneY, ppPlaneC, pCombineLUT, lOutShift, lLumaOffset, lChromaOffset, pOutY, pOutUV, \
        pDeltaRows, pMaskRow

// The format tag is ignored: NV21 and NV12 take the same path through the same kernels.
TVH_API void QEV_CombineNV21NV12_Line(TVH_LINE_PARAMS, int32_t lSet, int32_t lFormatTag)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac, (void)lFormatTag;
    line_all<NvFamily>(pExpHandle, make_row(TVF_LINE_ARGS), lSet);
}

TVH_API void QEV_CombineLPI422H_Line(TVH_LINE_PARAMS, int32_t lSet)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac;
    line_all<LpiFamily>(pExpHandle, make_row(TVF_LINE_ARGS), lSet);
}

TVH_API void QEV_CombineNV21NV12_Line2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, int32_t lFormatTag)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac, (void)lFormatTag;
    // lSelector is passed on to walk_one, and lSet picks the run list as in the full worker.
    line_one<NvFamily>(pExpHandle, make_row(TVF_LINE_ARGS), lSelector, lSet);
}

TVH_API void QEV_CombineLPI422H_Line2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet)
{
    (void)lBlockRow, (void)lMapW, (void)lBlockFrac;
    line_one<LpiFamily>(pExpHandle, make_row(TVF_LINE_ARGS), lSelector, lSet);
}

TVH_API void QEV_CombineNV21NV12_Line3(TVH_LINE3_PARAMS, int32_t lFormatTag)
{
    (void)lPitch, (void)lFormatTag;
    // The reference-only worker needs neither grid, weights nor warped row, which is why its
    // parameter list is shorter.
    line_ref<NvFamily>(TVF_LINE3_ARGS);
}

TVH_API void QEV_CombineLPI422H_Line3(TVH_LINE3_PARAMS)
{
    (void)lPitch;
    line_ref<LpiFamily>(TVF_LINE3_ARGS);
}

#undef TVF_LINE_ARGS
#undef TVF_LINE3_ARGS

} // extern "C"
