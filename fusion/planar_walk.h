/* Row walk of the planar and packed row workers, on the segment merge, carry
 * re-layout and tile pieces of the semi-planar walk (row_walk.h): a row
 * context R of any layout supplies the handle, the row's span and tile
 * position, the warped row, and per piece the warp of one frame
 * (warp_frame()) and the kernel of each segment state (all(), low(), over(),
 * ref()). */
#ifndef TERVANE_FUSION_PLANAR_WALK_H
#define TERVANE_FUSION_PLANAR_WALK_H

#include <stddef.h>
#include <stdint.h>

#include "core/engine_handle.h"
#include "core/int_math.h"
#include "fusion/fusion_internal.h"
#include "fusion/row_walk.h"

namespace tvw {

using tvf_walk::LOW;
using tvf_walk::OVER;
using tvf_walk::Q15_ONE;
using tvf_walk::REF;

/* Offset of a piece starting at p (1/65536 pixel) bilinear between the four
 * tile centres around it, and its change per group of four pixels. */
struct PieceWarp {
    int32_t dx, dy, stepX, stepY;
    bool whole; /* whole pixels, constant along the piece */
};

inline PieceWarp piece_warp(const QEV_EXP_HANDLE *h, int32_t ty, int32_t fyIn, int32_t gw, const int32_t *gx,
                            const int32_t *gy, const int32_t *sxT, const int32_t *syT, int32_t p)
{
    const uint32_t shift = (uint32_t)h->lMotionShift & 31u;
    const int32_t c = (int32_t)((int64_t)(p + h->lMotionBias) >> shift);
    const uint32_t fx = (uint32_t)(p + h->lMotionBias) - ((uint32_t)c << shift);
    const uint32_t fy = (uint32_t)fyIn;
    const ptrdiff_t g = (ptrdiff_t)c + (ptrdiff_t)ty * gw, g2 = g + gw;
    const int32_t *grid[2] = {gx, gy}, *slope[2] = {sxT, syT};
    uint32_t off[2], step[2];
    for (int axis = 0; axis < 2; axis++) {
        const int32_t *G = grid[axis], *S = slope[axis];
        const uint32_t s0 = (uint32_t)S[g], s1 = (uint32_t)S[g2];
        const uint32_t a0 = fx * s0 + (uint32_t)G[g];
        const uint32_t a1 = fx * s1 + (uint32_t)G[g2];
        off[axis] = (a0 << shift) + (a1 - a0) * fy;
        step[axis] = ((4u * s0) << shift) + 4u * (s1 - s0) * fy;
    }
    PieceWarp w;
    w.dx = (int32_t)off[0];
    w.dy = (int32_t)off[1];
    w.stepX = (int32_t)step[0];
    w.stepY = (int32_t)step[1];
    w.whole = w.stepX == 0 && w.stepY == 0 && ((off[0] | off[1]) & 0xFFFFu) == 0;
    return w;
}

using tvf_walk::for_each_piece;
using tvf_walk::list_count;
using tvf_walk::merge_segments;
using tvf_walk::relayout_carry;

inline QEV_RUNLIST *run_set(QEV_EXP_HANDLE *h, int32_t worker) { return worker == 0 ? &h->pRunListT1 : &h->pRunListT2; }

/* Both frames vary along the row: segment by segment, piece by piece. */
template <class R> void walk_all(const R &r, int32_t worker)
{
    QEV_RUNLIST *rl = run_set(r.h, worker);
    if (!rl->lowX || !rl->third) return;
    const int32_t n = merge_segments(r.h, rl, r.left, r.right);
    int32_t carry[3] = {0, 0, Q15_ONE};
    int32_t prev = 0;
    for (int32_t s = 0; s < n; s++) {
        const int32_t q = rl->fourth[s];
        relayout_carry(carry, s == 0 ? 0 : prev, s == 0 ? 0 : q);
        prev = q;
        for_each_piece(r.h, rl->third[s], rl->third[s + 1], [&](int32_t p, int32_t e) {
            uint8_t *wp = r.warp + tvf_warp_group(p);
            switch (q) {
            case 3:
                r.warp_frame(LOW, p, e, wp + TVF_WARP_LOW);
                r.warp_frame(OVER, p, e, wp + TVF_WARP_OVER);
                r.all(p, e, wp, carry);
                break;
            case 1:
                r.warp_frame(LOW, p, e, wp + TVF_WARP_LOW);
                r.low(p, e, wp, carry);
                break;
            case 2:
                r.warp_frame(OVER, p, e, wp + TVF_WARP_OVER);
                r.over(p, e, wp + TVF_WARP_OVER, carry);
                break;
            default: r.ref(p, e); break;
            }
        });
    }
}

/* One frame (selector 1: low, 0: over) along its own list, warped into the
 * first half of each group; every run starts from {0, 32768}. */
template <class R> void walk_one(const R &r, int32_t selector, int32_t worker)
{
    QEV_RUNLIST *rl = run_set(r.h, worker);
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
                r.ref(p, e);
                return;
            }
            uint8_t *wp = r.warp + tvf_warp_group(p);
            r.warp_frame(low ? LOW : OVER, p, e, wp);
            if (low) r.low(p, e, wp, carry);
            else r.over(p, e, wp, carry);
        });
    }
}

} // namespace tvw

#endif
