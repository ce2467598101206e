/* The walk of one image row shared by the semi-planar row workers of both
 * roads: the segments of the row by which of the low and over frames carries
 * weight (the transition lists the caller refreshed for this row), each cut
 * again at the borders of the 256-pixel alignment tiles; every piece is
 * warped into the worker's warped row and fused by the kernel of its segment
 * state. The Q15 weight carry runs on from piece to piece, re-laid out where
 * the set of fused frames changes, so the kernels' weight interpolation shows
 * no seam.
 *
 * The walk is a template over a kernel policy K: K::Fam gives the warps,
 * K::warped(row, frame, p, e) runs after a frame's piece has been warped,
 * and K::all/low/over/ref fuse a piece (16-bit rows on the plain road,
 * tone-mapped 8-bit rows on the tone road). */
#ifndef TERVANE_FUSION_ROW_WALK_H
#define TERVANE_FUSION_ROW_WALK_H

#include <stddef.h>

#include "core/engine_handle.h"
#include "core/int_math.h"
#include "fusion/fusion_internal.h"
#include "tervane_hdr.h"

namespace tvf_walk {

typedef decltype(&QEV_BlendingImageNV21NV12Interleave_Line_256_x0) WholeWarp;
typedef decltype(&QEV_BlendingImageNV21NV12Interleave_Line_256_x) SubWarp;

struct Row;

/* The warps of one family; the copying warp reads the reference rows of the
 * row's snapshot where it has one. */
template <WholeWarp WW, SubWarp WS, TVF_WARP_WHOLE_ROWS WR> struct Warps {
    static void warpWhole(const Row &r, QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0,
                          int32_t y, int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC,
                          const uint8_t *pRefY, const uint8_t *pRefC, uint8_t *out);
    static void warpSub(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                        int32_t x0, int32_t y, int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC,
                        const uint8_t *pRefY, const uint8_t *pRefC, uint8_t *out)
    {
        WS(h, W, H, dx, dy, sx, sy, x0, y, x1, pitch, pY, pC, pRefY, pRefC, out);
    }
};

typedef Warps<QEV_BlendingImageNV21NV12Interleave_Line_256_x0, QEV_BlendingImageNV21NV12Interleave_Line_256_x,
              tvf_warp_whole_rows_nv>
    NvWarps;
typedef Warps<QEV_BlendingImageLPI422HInterleave_Line_256_x0, QEV_BlendingImageLPI422HInterleave_Line_256_x,
              tvf_warp_whole_rows_lpi>
    LpiWarps;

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
    const TVF_REF_ROWS *snap; /* tone road: the reference rows as they were */
};

inline Row make_row(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, int32_t ty, int32_t fy, int32_t gw,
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
    r.snap = nullptr;
    return r;
}

inline uint32_t shift_of(const QEV_EXP_HANDLE *h) { return (uint32_t)h->lMotionShift & 31u; }

/* Pieces of [x0, x1) that end where the tile column changes (columns
 * 256n + 128 with the engine's tile geometry). */
template <typename Fn> inline void for_each_piece(const QEV_EXP_HANDLE *h, int32_t x0, int32_t x1, Fn fn)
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
template <class F> inline void warp_piece(const Row &r, int f, int32_t p, int32_t e, uint8_t *dst)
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
        F::warpWhole(r, hw, r.right, r.bottom, dx, dy, p, r.y, e, r.pitch, r.planeY[f], r.planeC[f], r.planeY[REF],
                     r.planeC[REF], dst);
    else
        F::warpSub(hw, r.right, r.bottom, dx, dy, stepX, stepY, p, r.y, e, r.pitch, r.planeY[f], r.planeC[f],
                   r.planeY[REF], r.planeC[REF], dst);
}

/* Reference rows and output rows of the piece starting at p. */
inline const uint8_t *ref_y(const Row &r, int32_t p) { return r.refY + (p - r.left); }
inline const uint8_t *ref_c(const Row &r, int32_t p) { return r.refC + (p - r.left); }

/* The carry of segment state p brought back to the three-frame layout, then
 * laid out for state q; a frame that enters starts from weight 0. */
inline void relayout_carry(int32_t c[3], int32_t p, int32_t q)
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
inline int32_t merge_segments(QEV_EXP_HANDLE *h, QEV_RUNLIST *rl, int32_t left, int32_t right)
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


/* Pieces of segment [x0, x1) in state q, warped and fused by the policy. */
template <class K> inline void fuse_segment(const Row &r, K &k, int32_t q, int32_t x0, int32_t x1, int32_t *carry)
{
    typedef typename K::Fam F;
    for_each_piece(r.h, x0, x1, [&](int32_t p, int32_t e) {
        uint8_t *wp = r.warp + tvf_warp_group(p);
        switch (q) {
        case 3:
            warp_piece<F>(r, LOW, p, e, wp + TVF_WARP_LOW);
            k.warped(r, LOW, p, e);
            warp_piece<F>(r, OVER, p, e, wp + TVF_WARP_OVER);
            k.warped(r, OVER, p, e);
            k.all(r, p, e, wp, carry);
            break;
        case 1:
            warp_piece<F>(r, LOW, p, e, wp + TVF_WARP_LOW);
            k.warped(r, LOW, p, e);
            k.low(r, p, e, wp, carry);
            break;
        case 2:
            warp_piece<F>(r, OVER, p, e, wp + TVF_WARP_OVER);
            k.warped(r, OVER, p, e);
            k.over(r, p, e, wp + TVF_WARP_OVER, carry);
            break;
        default: k.ref(r, p, e); break;
        }
    });
}

/* Both non-reference frames may carry weight: the merged segments. */
template <class K> inline void walk_all(const Row &r, QEV_RUNLIST *rl, K &k)
{
    if (!rl->lowX || !rl->third) return;
    const int32_t n = merge_segments(r.h, rl, r.left, r.right);
    int32_t carry[3] = {0, 0, Q15_ONE};
    int32_t prev = 0;
    for (int32_t s = 0; s < n; s++) {
        const int32_t q = rl->fourth[s];
        relayout_carry(carry, s == 0 ? 0 : prev, s == 0 ? 0 : q);
        prev = q;
        fuse_segment(r, k, q, rl->third[s], rl->third[s + 1], carry);
    }
}

/* One non-reference frame (selector 1: low, 0: over) along its own list;
 * its warped rows go to the first half of each group. */
template <class K> inline void walk_one(const Row &r, QEV_RUNLIST *rl, int32_t selector, K &k)
{
    typedef typename K::Fam F;
    const bool low = selector == 1;
    const int32_t *list = low ? rl->lowX : rl->overX;
    const int32_t n = list_count(r.h, low ? rl->lowCount : rl->overCount);
    if (!list || n < 2) return;
    int32_t carry[3] = {0, Q15_ONE, Q15_ONE};
    for (int32_t i = 0; i + 1 < n; i++) {
        carry[0] = 0;
        carry[1] = Q15_ONE;
        const bool weighted = (i & 1) != 0;
        for_each_piece(r.h, list[i], list[i + 1], [&](int32_t p, int32_t e) {
            if (!weighted) {
                k.ref(r, p, e);
                return;
            }
            uint8_t *wp = r.warp + tvf_warp_group(p);
            warp_piece<F>(r, low ? LOW : OVER, p, e, wp);
            k.warped(r, low ? LOW : OVER, p, e);
            if (low) k.low(r, p, e, wp, carry);
            else k.over(r, p, e, wp, carry);
        });
    }
}

template <WholeWarp WW, SubWarp WS, TVF_WARP_WHOLE_ROWS WR>
inline void Warps<WW, WS, WR>::warpWhole(const Row &r, QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                         int32_t dy, int32_t x0, int32_t y, int32_t x1, int32_t pitch,
                                         const uint8_t *pY, const uint8_t *pC, const uint8_t *pRefY,
                                         const uint8_t *pRefC, uint8_t *out)
{
    if (r.snap) WR(h, W, H, dx, dy, x0, y, x1, pitch, pY, pC, r.snap, out);
    else WW(h, W, H, dx, dy, 0, 0, x0, y, x1, pitch, pY, pC, pRefY, pRefC, out);
}

} // namespace tvf_walk

#endif
