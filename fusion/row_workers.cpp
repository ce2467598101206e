/* Semi-planar row workers of the plain road: one image row of NV12/NV21 or
 * LPI422H frames into the 16-bit fused rows. The row is cut into segments by
 * which of the low and over frames carries weight (the transition lists the
 * driver refreshed for this row), each segment again at the borders of the
 * 256-pixel alignment tiles; every piece is warped into the worker's warped
 * row and fused by the kernel of its segment state. The Q15 weight carry runs
 * on from piece to piece, re-laid out where the set of fused frames changes,
 * so the kernels' weight interpolation shows no seam.
 *
 * One template per worker; the two families differ only in the warps and
 * kernels they call (the chroma row of a luma row reaches the worker through
 * the offsets its caller computes). */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"

#include <stddef.h>

namespace {

typedef decltype(&QEV_BlendingImageNV21NV12Interleave_Line_256_x0) WholeWarp;
typedef decltype(&QEV_BlendingImageNV21NV12Interleave_Line_256_x) SubWarp;
typedef decltype(&QEV_CombineNV21NV12_mergecombine_match) AllKernel;
typedef decltype(&QEV_CombineNV21NV12_mergecombine2_match) LowKernel;
typedef decltype(&QEV_CombineNV21NV12_mergecombine2_match2) OverKernel;
typedef decltype(&QEV_CombineNV21NV12_mergecombine3_match) RefKernel;

/* The warps and kernels of one family. */
template <WholeWarp WW, SubWarp WS, AllKernel A, LowKernel L, OverKernel O, RefKernel R> struct Family {
    static void warpWhole(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0, int32_t y,
                          int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC, const uint8_t *pRefY,
                          const uint8_t *pRefC, uint8_t *out)
    {
        WW(h, W, H, dx, dy, 0, 0, x0, y, x1, pitch, pY, pC, pRefY, pRefC, out);
    }
    static void warpSub(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                        int32_t x0, int32_t y, int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC,
                        const uint8_t *pRefY, const uint8_t *pRefC, uint8_t *out)
    {
        WS(h, W, H, dx, dy, sx, sy, x0, y, x1, pitch, pY, pC, pRefY, pRefC, out);
    }
    static constexpr AllKernel all = A;
    static constexpr LowKernel low = L;
    static constexpr OverKernel over = O;
    static constexpr RefKernel ref = R;
};

typedef Family<QEV_BlendingImageNV21NV12Interleave_Line_256_x0, QEV_BlendingImageNV21NV12Interleave_Line_256_x,
               QEV_CombineNV21NV12_mergecombine_match, QEV_CombineNV21NV12_mergecombine2_match,
               QEV_CombineNV21NV12_mergecombine2_match2, QEV_CombineNV21NV12_mergecombine3_match>
    NvFamily;
typedef Family<QEV_BlendingImageLPI422HInterleave_Line_256_x0, QEV_BlendingImageLPI422HInterleave_Line_256_x,
               QEV_CombineLPI422H_mergecombine_match, QEV_CombineLPI422H_mergecombine2_match,
               QEV_CombineLPI422H_mergecombine2_match2, QEV_CombineLPI422H_mergecombine3_match>
    LpiFamily;

enum { LOW = 0, OVER = 1, REF = 2 };
enum : int32_t { Q15_ONE = 32768 };

/* Everything one row call hands on to its pieces. */
struct Row {
    QEV_EXP_HANDLE *h;
    int32_t y, left, right, bottom;
    int32_t ty, fy, gw;
    const int32_t *const *gx, *const *gy, *const *sx, *const *sy;
    int32_t pitch;
    const uint8_t *const *planeY, *const *planeC;
    const uint16_t *lut;
    int32_t outShift;
    const uint8_t *refY, *refC; /* reference rows at column `left` */
    uint16_t *outY, *outC;      /* output rows at column 0 */
    uint8_t *warp;
    const int16_t *d[4];
    const int16_t *wRef, *wLow, *wOver, *mask;
};

Row make_row(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, int32_t ty, int32_t fy, int32_t gw,
             const int32_t *const *gx, const int32_t *const *gy, const int32_t *const *sx, const int32_t *const *sy,
             int32_t pitch, const uint8_t *const *planeY, const uint8_t *const *planeC, const uint16_t *lut,
             int32_t outShift, int32_t lumaOff, int32_t chromaOff, uint16_t *outY, uint16_t *outC, uint8_t *warp,
             int16_t *delta, const int16_t *wRef, const int16_t *wLow, const int16_t *wOver, const int16_t *mask)
{
    Row r;
    r.h = h;
    r.y = y;
    r.left = rect[0];
    r.right = rect[0] + rect[2];
    r.bottom = rect[1] + rect[3];
    r.ty = ty;
    r.fy = fy;
    r.gw = gw;
    r.gx = gx;
    r.gy = gy;
    r.sx = sx;
    r.sy = sy;
    r.pitch = pitch;
    r.planeY = planeY;
    r.planeC = planeC;
    r.lut = lut;
    r.outShift = outShift;
    r.refY = planeY[REF] + lumaOff;
    r.refC = planeC[REF] + chromaOff;
    r.outY = outY;
    r.outC = outC;
    r.warp = warp;
    for (int j = 0; j < 4; j++) r.d[j] = tvf_delta_row(delta, h->lLineLen, j);
    r.wRef = wRef;
    r.wLow = wLow;
    r.wOver = wOver;
    r.mask = mask;
    return r;
}

inline uint32_t shift_of(const QEV_EXP_HANDLE *h) { return (uint32_t)h->lMotionShift & 31u; }

/* Pieces of [x0, x1) that end where the tile column changes (columns
 * 256n + 128 with the engine's tile geometry). */
template <typename Fn> void for_each_piece(const QEV_EXP_HANDLE *h, int32_t x0, int32_t x1, Fn fn)
{
    const int32_t bias = h->lMotionBias, mask = h->lMotionMask;
    int32_t p = x0;
    while (p < x1) {
        int32_t m = (p + bias) & ~mask;
        if (!(m & bias)) m += bias;
        if (m <= p) m = x1; /* a tile geometry without a bias cannot cut the row */
        const int32_t e = m < x1 ? m : x1;
        fn(p, e);
        p = e;
    }
}

/* Warps frame f for the piece [p, e) into dst: the offset of the piece's
 * first pixel bilinear between the four tile centres around it (1/65536
 * pixel) and its change per group of four; whole-pixel offsets that do not
 * change along the piece take the copying warp. */
template <class F> void warp_piece(const Row &r, int f, int32_t p, int32_t e, uint8_t *dst)
{
    const QEV_EXP_HANDLE *h = r.h;
    const uint32_t shift = shift_of(h);
    const int32_t c = (p + h->lMotionBias) >> shift;
    const uint32_t fx = (uint32_t)(p + h->lMotionBias) - ((uint32_t)c << shift);
    const uint32_t fy = (uint32_t)r.fy;
    const ptrdiff_t g = (ptrdiff_t)c + (ptrdiff_t)r.ty * r.gw, g2 = g + r.gw;
    uint32_t off[2], step[2];
    const int32_t *const *grid[2] = {r.gx, r.gy};
    const int32_t *const *slope[2] = {r.sx, r.sy};
    for (int axis = 0; axis < 2; axis++) {
        const int32_t *G = grid[axis][f], *S = slope[axis][f];
        const uint32_t s0 = (uint32_t)S[g], s1 = (uint32_t)S[g2];
        const uint32_t a0 = fx * s0 + (uint32_t)G[g];
        const uint32_t a1 = fx * s1 + (uint32_t)G[g2];
        off[axis] = (a0 << shift) + (a1 - a0) * fy;
        step[axis] = ((4u * s0) << shift) + 4u * (s1 - s0) * fy;
    }
    const int32_t dx = (int32_t)off[0], dy = (int32_t)off[1];
    const int32_t stepX = (int32_t)step[0], stepY = (int32_t)step[1];
    QEV_EXP_HANDLE *hw = r.h;
    if (stepX == 0 && stepY == 0 && ((off[0] | off[1]) & 0xFFFFu) == 0)
        F::warpWhole(hw, r.right, r.bottom, dx, dy, p, r.y, e, r.pitch, r.planeY[f], r.planeC[f], r.planeY[REF],
                     r.planeC[REF], dst);
    else
        F::warpSub(hw, r.right, r.bottom, dx, dy, stepX, stepY, p, r.y, e, r.pitch, r.planeY[f], r.planeC[f],
                   r.planeY[REF], r.planeC[REF], dst);
}

/* Reference rows and output rows of the piece starting at p. */
inline const uint8_t *ref_y(const Row &r, int32_t p) { return r.refY + (p - r.left); }
inline const uint8_t *ref_c(const Row &r, int32_t p) { return r.refC + (p - r.left); }

template <class F> void fuse_ref(const Row &r, int32_t p, int32_t e)
{
    F::ref(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut + TVF_LUT_REF, r.outShift, r.outY + p, r.outC + p, r.d[1],
           r.d[2], r.d[3], r.mask, r.h->pDegammaTable);
}

template <class F> void fuse_low(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
{
    F::low(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, r.outY + p, r.outC + p, warp, r.d[0], r.d[1],
           r.d[2], r.d[3], r.wRef, r.wLow, r.mask, 0, carry, r.h->pDegammaTable);
}

template <class F> void fuse_over(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
{
    F::over(p, r.y, e, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, r.outY + p, r.outC + p, warp, r.d[0], r.d[1],
            r.d[2], r.d[3], r.wRef, r.wOver, r.mask, TVF_LUT_OVER, carry, r.h->pDegammaTable);
}

template <class F> void fuse_all(const Row &r, int32_t p, int32_t e, const uint8_t *warp, int32_t *carry)
{
    F::all(p, r.y, e, r.pitch, ref_y(r, p), ref_c(r, p), r.lut, r.outShift, r.outY + p, r.outC + p, warp, r.d[0],
           r.d[1], r.d[2], r.d[3], r.wRef, r.wLow, r.wOver, r.mask, carry, r.h->pDegammaTable);
}

/* The carry of segment state p brought back to the three-frame layout, then
 * laid out for state q; a frame that enters starts from weight 0. */
void relayout_carry(int32_t c[3], int32_t p, int32_t q)
{
    switch (p) {
    case 0: c[0] = 0, c[1] = 0, c[2] = Q15_ONE; break;
    case 1: c[2] = c[1], c[1] = 0; break;
    case 2: c[2] = c[1], c[1] = c[0], c[0] = 0; break;
    default: break;
    }
    switch (q) {
    case 0: c[0] = 0, c[1] = 0, c[2] = Q15_ONE; break;
    case 1: c[1] = c[2]; break;
    case 2: c[0] = c[1], c[1] = c[2]; break;
    default: break;
    }
}

QEV_RUNLIST *run_set(QEV_EXP_HANDLE *h, int32_t set) { return set == 0 ? &h->pRunListT1 : &h->pRunListT2; }

/* A list count beyond the list's room (a driver that never refreshed the
 * lists) is cut to it, so the walk cannot leave the run-list block. */
inline int32_t list_count(const QEV_EXP_HANDLE *h, int32_t n)
{
    const int32_t cap = tvf_run_capacity(h->lStatMapW + 2);
    return tvh_clampi(n, 0, cap);
}

/* Merges the two transition lists of the row into segments with their
 * states (bit 0: low frame has weight, bit 1: over frame); equal entries take
 * the low list's first. Returns the segment count. */
int32_t merge_segments(QEV_EXP_HANDLE *h, QEV_RUNLIST *rl, int32_t left, int32_t right)
{
    const int32_t nl = list_count(h, rl->lowCount), no = list_count(h, rl->overCount);
    int32_t *start = rl->third, *state = rl->fourth;
    start[0] = left;
    state[0] = 0;
    if (nl < 2 || no < 2) { /* no usable lists: the reference alone */
        start[1] = right;
        return 1;
    }
    int32_t i = 1, j = 1, k = 1;
    while (i < nl - 1 || j < no - 1) {
        /* A used-up list stands at its last entry, the row end. */
        const int32_t a = rl->lowX[i < nl ? i : nl - 1], b = rl->overX[j < no ? j : no - 1];
        if (a <= b) {
            start[k] = a;
            state[k] = ((i & 1) ? 1 : 0) + ((j & 1) ? 0 : 2);
            i++;
        } else {
            start[k] = b;
            state[k] = ((j & 1) ? 2 : 0) + ((i & 1) ? 0 : 1);
            j++;
        }
        k++;
    }
    start[k] = right;
    return k;
}

template <class F>
void line_all(QEV_EXP_HANDLE *h, const Row &r, int32_t set)
{
    QEV_RUNLIST *rl = run_set(h, set);
    if (!rl->lowX || !rl->third) return;
    const int32_t n = merge_segments(h, rl, r.left, r.right);
    int32_t carry[3] = {0, 0, Q15_ONE};
    int32_t prev = 0;
    for (int32_t s = 0; s < n; s++) {
        const int32_t q = rl->fourth[s];
        relayout_carry(carry, s == 0 ? 0 : prev, s == 0 ? 0 : q);
        prev = q;
        for_each_piece(h, rl->third[s], rl->third[s + 1], [&](int32_t p, int32_t e) {
            uint8_t *wp = r.warp + tvf_warp_group(p);
            switch (q) {
            case 3:
                warp_piece<F>(r, LOW, p, e, wp + TVF_WARP_LOW);
                warp_piece<F>(r, OVER, p, e, wp + TVF_WARP_OVER);
                fuse_all<F>(r, p, e, wp, carry);
                break;
            case 1:
                warp_piece<F>(r, LOW, p, e, wp + TVF_WARP_LOW);
                fuse_low<F>(r, p, e, wp, carry);
                break;
            case 2:
                warp_piece<F>(r, OVER, p, e, wp + TVF_WARP_OVER);
                fuse_over<F>(r, p, e, wp + TVF_WARP_OVER, carry);
                break;
            default: fuse_ref<F>(r, p, e); break;
            }
        });
    }
}

/* One non-reference frame (selector 1: low, 0: over) along its own list;
 * its warped rows go to the first half of each group. */
template <class F>
void line_one(QEV_EXP_HANDLE *h, const Row &r, int32_t selector, int32_t set)
{
    QEV_RUNLIST *rl = run_set(h, set);
    const bool low = selector == 1;
    const int32_t *list = low ? rl->lowX : rl->overX;
    const int32_t n = list_count(h, low ? rl->lowCount : rl->overCount);
    if (!list || n < 2) return;
    int32_t carry[3] = {0, Q15_ONE, Q15_ONE};
    for (int32_t i = 0; i + 1 < n; i++) {
        carry[0] = 0;
        carry[1] = Q15_ONE;
        const bool weighted = (i & 1) != 0;
        for_each_piece(h, list[i], list[i + 1], [&](int32_t p, int32_t e) {
            if (!weighted) {
                fuse_ref<F>(r, p, e);
                return;
            }
            uint8_t *wp = r.warp + tvf_warp_group(p);
            warp_piece<F>(r, low ? LOW : OVER, p, e, wp);
            if (low) fuse_low<F>(r, p, e, wp, carry);
            else fuse_over<F>(r, p, e, wp, carry);
        });
    }
}

template <class F>
void line_ref(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, const uint8_t *const *planeY,
              const uint8_t *const *planeC, const uint16_t *lut, int32_t outShift, int32_t lumaOff, int32_t chromaOff,
              uint16_t *outY, uint16_t *outC, int16_t *delta, const int16_t *mask)
{
    const int32_t left = rect[0], right = rect[0] + rect[2];
    const int32_t n = h->lLineLen;
    F::ref(left, y, right, planeY[REF] + lumaOff, planeC[REF] + chromaOff, lut + TVF_LUT_REF, outShift, outY + left,
           outC + left, tvf_delta_row(delta, n, 1), tvf_delta_row(delta, n, 2), tvf_delta_row(delta, n, 3), mask,
           h->pDegammaTable);
}

} // namespace

extern "C" {

#define TVF_LINE_ARGS                                                                                                 \
    pExpHandle, lRow, pRect, lTileRow, lTileFrac, lGridW, ppGridX, ppGridY, ppSlopeX, ppSlopeY, lPitch, ppPlaneY,   \
        ppPlaneC, pCombineLUT, lOutShift, lLumaOffset, lChromaOffset, pOutY, pOutUV, pWarpRow, pDeltaRows,           \
        pWeightRef, pWeightLow, pWeightOver, pMaskRow
#define TVF_LINE3_ARGS                                                                                                \
    pExpHandle, lRow, pRect, ppPlaneY, ppPlaneC, pCombineLUT, lOutShift, lLumaOffset, lChromaOffset, pOutY, pOutUV, \
        pDeltaRows, pMaskRow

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
