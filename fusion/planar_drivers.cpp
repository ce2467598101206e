/* Planar and packed fusion drivers of the plain road: walk the rows of the
 * processing rectangle, rebuild the weight rows, run lists, highlight mask
 * and delta rows from the block maps on every second row, run the family's
 * colour check, pick the row worker by which non-reference frames carry
 * weight on the row, and route the 16-bit output straight into whole planes
 * (direct mode) or through a 128-row delay ring into the half planes over
 * output records 0 and 1 (ring mode). The second worker keeps its first 128
 * rows in the hold area until the post step, after both workers are done.
 *
 * The I422H tone stages share the row walk and write the tone-mapped bytes
 * into the reference frame's planes instead, through a gain row per image
 * row.
 *
 * One template over the family: I420 (chroma row y >> 1, chroma at odd rows
 * in the ring), I422H (chroma row y) and packed YUYV (no chroma planes). */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/stage.h"
#include "fusion/fusion_internal.h"
#include "platform/platform.h"

#include <stddef.h>

namespace {

enum Kind { I420, I422H, YUYV };
enum Pass { SINGLE, FIRST, SECOND };
enum Out { OUT16, TONE, ART };
enum { LOW = 0, OVER = 1, REF = 2 };
enum : int32_t { DELAY = 128, RING_REACH = DELAY - 4, I420_SCRATCH_ROW = 64 };

struct Ctx {
    QEV_EXP_HANDLE *h;
    Kind kind;
    Pass pass;
    Out out;
    const uint8_t *planeY[3], *planeU[3], *planeV[3]; /* low, over, reference */
    int32_t pY, pU, pV;
    int32_t W, H;
    int32_t rect[4];
    int32_t left, top, right, height, split;
    int32_t bw, bh;
    bool ring;
    TVF_WORKER_SET ws;
    const int32_t *gx[2], *gy[2], *sx[2], *sy[2];
    uint16_t *gain; /* tone stages: the stage's gain-row buffer */
};

inline int32_t chroma_row(Kind k, int32_t y) { return k == I420 ? y >> 1 : y; }
/* Chroma rows of a frame: the record layout gives 4:2:0 frames height / 2. */
inline int32_t chroma_rows(Kind k, int32_t H) { return k == I420 ? H / 2 : H; }

bool ring_ok(Kind k, uint16_t *const ring[3]) { return ring[0] && (k == YUYV || (ring[1] && ring[2])); }

/* No vertical offset may reach the rows that the ring has already moved out
 * over the input frames. */
bool within_ring_reach(const QEV_EXP_HANDLE *h)
{
    const int32_t lim = RING_REACH;
    for (int s = 0; s < 2; s++) {
        const int32_t d = h->lGlobalOffset[s].dy;
        if (d > lim || d < -lim) return false;
    }
    const size_t n = (size_t)(h->lGridW > 0 ? h->lGridW : 0) * (size_t)(h->lGridH > 0 ? h->lGridH : 0);
    for (int s = 0; s < 2; s++) {
        const int32_t *g = h->ppGridOffsetY[s];
        if (!g) continue;
        for (size_t k = 0; k < n; k++)
            if (g[k] > lim * 256 || g[k] < -lim * 256) return false;
    }
    return true;
}

/* The single pass brings its own ring when no two-worker preparation ran. */
bool attach_single_ring(QEV_EXP_HANDLE *h, const Ctx &c)
{
    if (ring_ok(c.kind, h->ppRingT1)) return true;
    tvf_release_ring(h->ppRingT1);
    const size_t y = (size_t)TVF_RING_ROWS * (size_t)c.pY, u = (size_t)TVF_RING_ROWS * (size_t)c.pU;
    const size_t v = (size_t)TVF_RING_ROWS * (size_t)c.pV;
    uint16_t *b = (uint16_t *)tvh_zalloc(2u * (y + u + v));
    if (!b) return false;
    h->ppRingT1[0] = b;
    h->ppRingT1[1] = b + y;
    h->ppRingT1[2] = b + y + u;
    return true;
}

/* Rectangle, pitches, frames and every buffer of the pass, before any row
 * is touched: 2 for unusable geometry or frames, 4 for a missing buffer. */
int32_t prepare(Ctx &c, Kind kind, Pass pass, Out out, QEV_EXP_HANDLE *h, uint8_t **pY, uint8_t **pU, uint8_t **pV,
                int32_t W, int32_t H, int32_t pitchY, int32_t pitchU, int32_t pitchV, const int32_t *pRect)
{
    if (!h || !pRect || !pY) return QEV_ERR_PARAM;
    c = Ctx();
    c.h = h;
    c.kind = kind;
    c.pass = pass;
    c.out = out;
    c.W = W;
    c.H = H;
    c.pY = pitchY;
    c.pU = kind == YUYV ? 0 : pitchU;
    c.pV = kind == YUYV ? 0 : pitchV;
    for (int k = 0; k < 4; k++) c.rect[k] = pRect[k];
    c.left = pRect[0];
    c.top = pRect[1];
    c.height = pRect[3];
    c.right = pRect[0] + pRect[2];
    const QEV_EXP_HANDLE &e = *h;
    /* Rows that the kernels read and write hold whole groups of four; the
     * weight and delta rows were sized for the run's rectangle and width. */
    const int64_t lumaBytes = kind == YUYV ? 2 * (int64_t)W : W;
    if (W <= 0 || H <= 0 || c.left < 0 || c.top < 0 || pRect[2] < 0 || c.height < 0 || (c.left & 3) ||
        (pRect[2] & 3) || c.right > W || (int64_t)c.top + c.height > H || c.right > e.lLineLen ||
        (int64_t)c.right > (int64_t)e.lProcRect[0] + e.lProcRect[2] || pitchY < lumaBytes)
        return QEV_ERR_PARAM;
    if (kind != YUYV && (!pU || !pV || pitchU < (W + 1) / 2 || pitchV < (W + 1) / 2)) return QEV_ERR_PARAM;
    const int32_t idx[3] = {e.lImgIndexLow, e.lImgIndexOver, e.lImgIndex3};
    for (int f = 0; f < 3; f++) {
        if (idx[f] < 0 || idx[f] > 2) return QEV_ERR_PARAM;
        c.planeY[f] = pY[idx[f]];
        c.planeU[f] = kind == YUYV ? nullptr : pU[idx[f]];
        c.planeV[f] = kind == YUYV ? nullptr : pV[idx[f]];
        if (!c.planeY[f] || (kind != YUYV && (!c.planeU[f] || !c.planeV[f]))) return QEV_ERR_PARAM;
    }
    c.split = tvh_clampi(e.lSplitRow, 0, c.height);

    c.ws = tvf_worker_set(h, pass == SECOND ? 1 : 0);
    if (!e.pMapRefY || !e.pMapLowShadowY || !c.ws.delta || !e.pCellWeightRef || !e.pCellWeightLow ||
        !e.pCellWeightOver || !e.pCellHighlightMask || !e.pCombineLUT || !c.ws.warp || !c.ws.runs->lowX ||
        !c.ws.runs->third || !e.pDegammaTable)
        return QEV_ERR_NOMEM;
    if (e.lHighlightCheck && (!e.pMapRefHighlightY || !e.pMapDeltaU || !e.pMapDeltaV)) return QEV_ERR_NOMEM;
    for (int k = 0; k < 4; k++)
        if (!c.ws.weight[k]) return QEV_ERR_NOMEM;
    for (int s = 0; s < 2; s++) {
        if (!e.ppGridOffsetX[s] || !e.ppGridOffsetY[s] || !e.ppSlopeX[s] || !e.ppSlopeY[s]) return QEV_ERR_NOMEM;
        c.gx[s] = e.ppGridOffsetX[s];
        c.gy[s] = e.ppGridOffsetY[s];
        c.sx[s] = tvf_slopes(e.ppSlopeX[s]);
        c.sy[s] = tvf_slopes(e.ppSlopeY[s]);
    }
    c.bw = e.lStatMapW + 2;
    c.bh = e.lStatMapH + 2;

    if (out != OUT16) {
        /* tone stages: the reference planes take the result */
        if (!e.pImageDataYTone || !e.pImageDataUTone || !e.pImageDataVTone || !e.pToneGainGrid ||
            !e.pToneGainLUT || !e.pLumaToneLUT || !e.pChromaToneLUT || e.lToneGridW <= 0)
            return QEV_ERR_NOMEM;
        return QEV_OK;
    }
    const int planes = kind == YUYV ? 1 : 3;
    c.ring = e.ppFused16[0] != nullptr;
    if (c.ring) {
        for (int k = 0; k < 2 * planes; k++)
            if (!e.ppFused16[k]) return QEV_ERR_NOMEM;
        if (pass == SECOND && (!ring_ok(kind, h->ppRingT2) || !ring_ok(kind, h->ppHoldT2))) return QEV_ERR_NOMEM;
        if (pass == FIRST && !ring_ok(kind, h->ppRingT1)) return QEV_ERR_NOMEM;
        if (!within_ring_reach(h)) return QEV_ERR_PARAM;
        /* the last half-plane rows must end inside the planes they lie over */
        if (c.height > 0) {
            const int32_t last = c.height - 1;
            if (2 * ((last >> 1) + 1) > H) return QEV_ERR_PARAM;
            if (kind != YUYV && 2 * ((last >> (kind == I420 ? 2 : 1)) + 1) > chroma_rows(kind, H))
                return QEV_ERR_PARAM;
        }
        if (pass == SINGLE && !attach_single_ring(h, c)) return QEV_ERR_NOMEM;
    } else {
        for (int k = 0; k < planes; k++)
            if (!e.ppFused16[2 * k + 1]) return QEV_ERR_NOMEM;
    }
    return QEV_OK;
}

inline void copy_row(uint16_t *dst, const uint16_t *src, int32_t n) { MMemCpy(dst, src, (size_t)n * 2u); }
inline uint16_t *slot(uint16_t *part, int32_t row, int32_t pitch) { return part + (size_t)row * (size_t)pitch; }

/* Chroma slot of row r in a ring: I420 keeps the chroma of odd rows (the
 * even rows' goes to the scratch row), I422H every row's. */
inline int32_t ring_chroma_slot(Kind k, int32_t r)
{
    const int32_t s = r & (DELAY - 1);
    if (k == I420) return (r & 1) ? s >> 1 : I420_SCRATCH_ROW;
    return s;
}

/* Row q of a ring (or the hold area, at row `from`, chroma row `fromC`) to
 * the half planes: luma by the parity of q at row q >> 1; I420 chroma of odd
 * q by q mod 4 at row q >> 2; I422H chroma by parity at row q >> 1. */
void to_half(const Ctx &c, uint16_t *const src[3], int32_t from, int32_t fromC, int32_t q)
{
    uint16_t *const *P = c.h->ppFused16;
    copy_row(slot(P[(q & 1) ? 0 : 1], q >> 1, c.pY), slot(src[0], from, c.pY), c.pY);
    if (c.kind == YUYV) return;
    if (c.kind == I420) {
        if (!(q & 1)) return;
        const bool even = (q & 3) == 1;
        copy_row(slot(P[even ? 3 : 2], q >> 2, c.pU), slot(src[1], fromC, c.pU), c.pU);
        copy_row(slot(P[even ? 5 : 4], q >> 2, c.pV), slot(src[2], fromC, c.pV), c.pV);
        return;
    }
    copy_row(slot(P[(q & 1) ? 2 : 3], q >> 1, c.pU), slot(src[1], fromC, c.pU), c.pU);
    copy_row(slot(P[(q & 1) ? 4 : 5], q >> 1, c.pV), slot(src[2], fromC, c.pV), c.pV);
}

void ring_to_half(const Ctx &c, uint16_t *const ring[3], int32_t q)
{
    to_half(c, ring, q & (DELAY - 1), c.kind == I420 ? (q & (DELAY - 1)) >> 1 : q & (DELAY - 1), q);
}

void flush_ring(const Ctx &c, uint16_t *const ring[3], int32_t q0, int32_t q1)
{
    for (int32_t q = q0; q < q1; q++) ring_to_half(c, ring, q);
}

/* Hold row k belongs to row split + k. */
inline int32_t hold_chroma(Kind kind, int32_t k) { return kind == I420 ? k >> 1 : k; }

/* Before row r is fused into its slot, row r - 128 leaves it: to the half
 * planes, or (second stage, its first 128 rows) to the hold area. */
void make_room(const Ctx &c, int32_t r)
{
    QEV_EXP_HANDLE *h = c.h;
    if (c.pass != SECOND) {
        if (r >= DELAY) ring_to_half(c, h->ppRingT1, r - DELAY);
        return;
    }
    const int32_t s = c.split;
    if (r < s + DELAY) return;
    if (r >= s + 2 * DELAY) {
        ring_to_half(c, h->ppRingT2, r - DELAY);
        return;
    }
    uint16_t *const *ring = h->ppRingT2, *const *hold = h->ppHoldT2;
    const int32_t k = r - DELAY - s, sl = r & (DELAY - 1);
    copy_row(slot(hold[0], k, c.pY), slot(ring[0], sl, c.pY), c.pY);
    if (c.kind == YUYV) return;
    /* I420: the chroma row of the pair (r - 128, r - 127) is complete */
    const int32_t cs = c.kind == I420 ? sl >> 1 : sl;
    copy_row(slot(hold[1], hold_chroma(c.kind, k), c.pU), slot(ring[1], cs, c.pU), c.pU);
    copy_row(slot(hold[2], hold_chroma(c.kind, k), c.pV), slot(ring[2], cs, c.pV), c.pV);
}

void flush_hold(const Ctx &c, int32_t n)
{
    for (int32_t k = 0; k < n; k++) to_half(c, c.h->ppHoldT2, k, hold_chroma(c.kind, k), c.split + k);
}

inline void ydata(const Ctx &c, int j, int32_t br, int32_t bf, const int16_t *map)
{
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(tvf_delta_row(c.ws.delta, c.h->lLineLen, j), c.left, c.right,
                                                        br, map, c.bw, bf);
}

/* The low frame moved by its global offset (rows clamped to the frame) and
 * the reference, at column 0 of image row y, for the colour check. */
void colour_check(const Ctx &c, int32_t y)
{
    QEV_EXP_HANDLE *h = c.h;
    const int32_t dx = h->lGlobalOffset[0].dx, dy = h->lGlobalOffset[0].dy;
    int16_t *d1 = tvf_delta_row(c.ws.delta, h->lLineLen, 1);
    int16_t *d2 = tvf_delta_row(c.ws.delta, h->lLineLen, 2);
    int16_t *d3 = tvf_delta_row(c.ws.delta, h->lLineLen, 3);
    const int32_t ly = tvh_clampi((int32_t)((int64_t)y - dy), 0, c.H - 1);
    if (c.kind == YUYV) {
        const uint8_t *low = c.planeY[LOW] + (ptrdiff_t)ly * c.pY - 2 * (ptrdiff_t)dx;
        const uint8_t *ref = c.planeY[REF] + (ptrdiff_t)y * c.pY;
        QEV_CheckYUVTrans(h, c.ws.weight[3], y, low, ref, 0, 0, d1, d2, d3);
        return;
    }
    const int32_t cy = chroma_row(c.kind, y);
    const int32_t cdy = c.kind == I420 ? (dy >> 1) : dy;
    const int32_t lc = tvh_clampi((int32_t)((int64_t)cy - cdy), 0, chroma_rows(c.kind, c.H) - 1);
    const ptrdiff_t cdx = dx >> 1;
    const uint8_t *lowY = c.planeY[LOW] + (ptrdiff_t)ly * c.pY - dx;
    const uint8_t *refY = c.planeY[REF] + (ptrdiff_t)y * c.pY;
    const uint8_t *lowU = c.planeU[LOW] + (ptrdiff_t)lc * c.pU - cdx;
    const uint8_t *lowV = c.planeV[LOW] + (ptrdiff_t)lc * c.pV - cdx;
    const uint8_t *refU = c.planeU[REF] + (ptrdiff_t)cy * c.pU;
    const uint8_t *refV = c.planeV[REF] + (ptrdiff_t)cy * c.pV;
    if (c.kind == I420)
        QEV_CheckYUVTransI420(h, c.ws.weight[3], y, lowY, refY, lowU, lowV, refU, refV, d1, d2, d3);
    else
        QEV_CheckYUVTransI422H(h, c.ws.weight[3], y, lowY, refY, lowU, lowV, refU, refV, d1, d2, d3);
}

/* Weight rows, run lists, mask and delta rows of row y, then the check. */
void rebuild(const Ctx &c, int32_t y, int32_t *fL, int32_t *fO)
{
    QEV_EXP_HANDLE *h = c.h;
    const int32_t br = (y + 16) >> 5, bf = (y + 16) & 31;
    QEV_RUNLIST *runs = c.ws.runs;
    QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(c.ws.weight[0], c.left, c.right, br,
                                                               h->pCellWeightRef, c.bw, bf);
    QEV_BlendingImageInterleave_Line_calc_check_combineblock(c.ws.weight[1], c.left, c.right, br, h->pCellWeightLow,
                                                              c.bw, bf, fL, runs->lowX, &runs->lowCount);
    QEV_BlendingImageInterleave_Line_calc_check_combineblock(c.ws.weight[2], c.left, c.right, br, h->pCellWeightOver,
                                                              c.bw, bf, fO, runs->overX, &runs->overCount);
    /* the low frame's shadow delta: I420 and the packed single pass on
     * every rebuilt row, the others only with the highlight check */
    const bool shadowAlways = c.kind == I420 || (c.kind == YUYV && c.pass == SINGLE);
    if (shadowAlways || h->lHighlightCheck) ydata(c, 0, br, bf, h->pMapLowShadowY);
    if (!h->lHighlightCheck) return;
    QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(c.ws.weight[3], c.left, c.right, br,
                                                               (const int16_t *)h->pCellHighlightMask, c.bw, bf);
    ydata(c, 1, br, bf, h->pMapRefHighlightY);
    ydata(c, 2, br, bf, h->pMapDeltaU);
    ydata(c, 3, br, bf, h->pMapDeltaV);
    colour_check(c, y);
}

/* Rows the rebuild never writes in this pass start from zero rather than
 * from whatever an earlier call left in them. */
void clear_unbuilt(const Ctx &c)
{
    QEV_EXP_HANDLE *h = c.h;
    if (h->lHighlightCheck) return;
    const size_t n = (size_t)(h->lLineLen > 0 ? h->lLineLen : 0);
    MMemSet(c.ws.delta, 0, 4 * n * sizeof(int16_t));
    MMemSet(c.ws.weight[3], 0, (size_t)c.right * sizeof(int16_t));
}

/* Output rows of row r (image row y), at column 0. */
struct Dest {
    uint16_t *y, *u, *v;
};

Dest destination(const Ctx &c, int32_t r)
{
    QEV_EXP_HANDLE *h = c.h;
    Dest d{nullptr, nullptr, nullptr};
    if (c.ring) {
        uint16_t *const *ring = c.pass == SECOND ? h->ppRingT2 : h->ppRingT1;
        d.y = slot(ring[0], r & (DELAY - 1), c.pY);
        if (c.kind != YUYV) {
            d.u = slot(ring[1], ring_chroma_slot(c.kind, r), c.pU);
            d.v = slot(ring[2], ring_chroma_slot(c.kind, r), c.pV);
        }
    } else {
        d.y = slot(h->ppFused16[1], r, c.pY);
        if (c.kind != YUYV) {
            const int32_t cr = c.kind == I420 ? r >> 1 : r;
            d.u = slot(h->ppFused16[3], cr, c.pU);
            d.v = slot(h->ppFused16[5], cr, c.pV);
        }
    }
    return d;
}

struct RowPos {
    int32_t y, ty, fy, lumaOff, uOff, vOff;
};

template <class Fn> void run_worker(const Ctx &c, int32_t fL, int32_t fO, Fn fn)
{
    /* neither flag: both frames vary; both: the reference alone; one: the
     * other frame alone */
    if (fL && fO) fn(3, 0);
    else if (!fL && !fO) fn(1, 0);
    else fn(2, fL ? 0 : 1);
    (void)c;
}

void fuse16(const Ctx &c, const RowPos &p, const Dest &d, int32_t fL, int32_t fO)
{
    QEV_EXP_HANDLE *h = c.h;
    const int32_t worker = c.pass == SECOND ? 1 : 0;
    const TVF_WORKER_SET &w = c.ws;
    run_worker(c, fL, fO, [&](int which, int32_t selector) {
        if (c.kind == YUYV) {
            const int32_t boff = p.lumaOff;
            if (which == 3)
                QEV_CombineYUYV422_Line3(h, p.y, c.rect, c.pY, c.planeY, h->pCombineLUT, h->lOutShift, boff, d.y,
                                         w.delta, w.weight[3]);
            else if (which == 1)
                QEV_CombineYUYV422_Line(h, p.y, c.rect, p.ty, p.fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY,
                                        c.planeY, h->pCombineLUT, h->lOutShift, boff, 0, 0, 0, d.y, w.warp, w.delta,
                                        w.weight[0], w.weight[1], w.weight[2], w.weight[3], worker);
            else
                QEV_CombineYUYV422_Line2(h, p.y, c.rect, p.ty, p.fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY,
                                         c.planeY, h->pCombineLUT, h->lOutShift, boff, 0, 0, 0, d.y, w.warp, w.delta,
                                         w.weight[0], w.weight[1], w.weight[2], w.weight[3], selector, worker);
            return;
        }
        const bool i420 = c.kind == I420;
        if (which == 3) {
            (i420 ? QEV_CombineI420_Line3 : QEV_CombineI422H_Line3)(h, p.y, c.rect, c.planeY, c.planeU, c.planeV,
                                                                    h->pCombineLUT, h->lOutShift, p.lumaOff, p.uOff,
                                                                    p.vOff, d.y, d.u, d.v, w.delta, w.weight[3]);
        } else if (which == 1) {
            (i420 ? QEV_CombineI420_Line : QEV_CombineI422H_Line)(
                h, p.y, c.rect, p.ty, p.fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.pU, c.pV, c.planeY, c.planeU,
                c.planeV, h->pCombineLUT, h->lOutShift, p.lumaOff, p.uOff, p.vOff, d.y, d.u, d.v, w.warp, w.delta,
                w.weight[0], w.weight[1], w.weight[2], w.weight[3], worker);
        } else {
            (i420 ? QEV_CombineI420_Line2 : QEV_CombineI422H_Line2)(
                h, p.y, c.rect, p.ty, p.fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.pU, c.pV, c.planeY, c.planeU,
                c.planeV, h->pCombineLUT, h->lOutShift, p.lumaOff, p.uOff, p.vOff, d.y, d.u, d.v, w.warp, w.delta,
                w.weight[0], w.weight[1], w.weight[2], w.weight[3], selector, worker);
        }
    });
}

void fuse_tone(const Ctx &c, const RowPos &p, int32_t fL, int32_t fO)
{
    QEV_EXP_HANDLE *h = c.h;
    const int32_t worker = c.pass == SECOND ? 1 : 0;
    const TVF_WORKER_SET &w = c.ws;
    const ptrdiff_t r = p.y - c.top;
    uint8_t *oY = h->pImageDataYTone + r * c.pY, *oU = h->pImageDataUTone + r * c.pU;
    uint8_t *oV = h->pImageDataVTone + r * c.pV;
    const uint8_t *lt = h->pLumaToneLUT, *ct = h->pChromaToneLUT;
    const bool art = c.out == ART;
    run_worker(c, fL, fO, [&](int which, int32_t selector) {
        if (which == 3) {
            (art ? QEV_CombineI422H_LineToneArt3 : QEV_CombineI422H_LineTone3)(
                h, p.y, c.rect, c.planeY, c.planeU, c.planeV, h->pCombineLUT, h->lOutShift, p.lumaOff, p.uOff, p.vOff,
                w.delta, w.weight[3], c.gain, lt, ct, oY, oU, oV);
        } else if (which == 1) {
            (art ? QEV_CombineI422H_LineToneArt : QEV_CombineI422H_LineTone)(
                h, p.y, c.rect, p.ty, p.fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.pU, c.pV, c.planeY, c.planeU,
                c.planeV, h->pCombineLUT, h->lOutShift, p.lumaOff, p.uOff, p.vOff, w.warp, w.delta, w.weight[0],
                w.weight[1], w.weight[2], w.weight[3], worker, c.gain, lt, ct, oY, oU, oV);
        } else {
            (art ? QEV_CombineI422H_LineToneArt2 : QEV_CombineI422H_LineTone2)(
                h, p.y, c.rect, p.ty, p.fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.pU, c.pV, c.planeY, c.planeU,
                c.planeV, h->pCombineLUT, h->lOutShift, p.lumaOff, p.uOff, p.vOff, w.warp, w.delta, w.weight[0],
                w.weight[1], w.weight[2], w.weight[3], selector, worker, c.gain, lt, ct, oY, oU, oV);
        }
    });
}

/* Gains of image row y, the stage's row count n = y - y0: 1/8 grid (Tone)
 * or 1/4 grid (Art). The sections of the buffer lie the width rounded up to
 * a whole gain group apart, so a section's last group stays its own. */
void gain_row(const Ctx &c, int32_t y, int32_t n)
{
    QEV_EXP_HANDLE *h = c.h;
    const bool art = c.out == ART;
    const int32_t b = art ? 4 : 8, sh = art ? 2 : 3;
    int32_t g = y >> sh;
    if ((y & (b - 1)) != 0 && y < c.H - 8) g++;
    const int16_t *grid = h->pToneGainGrid + (ptrdiff_t)g * h->lToneGridW;
    const int32_t w8 = (h->lLineLen + 7) & ~7;
    if (art) QEV_TonemapExposure_Line(0, n, w8, c.gain, nullptr, grid, h->pToneGainLUT);
    else QEV_TonemapExposure_Line8(0, n, w8, c.gain, nullptr, grid, h->pToneGainLUT);
}

/* Progress of a report row: each family and pass has its own rule. */
struct Progress {
    QEV_PROCESSCB cb;
    void *user;
    int every;
    int64_t scale, denom; /* lProgress + scale y / denom */
    bool toward99;        /* second tone stages */
    double step;
};

int32_t report_row(const Ctx &c, const Progress &pr, int32_t y)
{
    if (!pr.cb || (y % pr.every) != 0) return QEV_OK;
    QEV_EXP_HANDLE *h = c.h;
    int32_t v;
    if (pr.toward99) v = (int32_t)((double)(y - c.top - c.split) * pr.step + (double)h->lProgress);
    else v = h->lProgress + (int32_t)(pr.scale * y / (pr.denom > 0 ? pr.denom : 1));
    return pr.cb(v, 0, pr.user) == QEV_ERR_CANCEL ? QEV_ERR_CANCEL : QEV_OK;
}

int32_t drive(Ctx &c, const Progress &pr)
{
    QEV_EXP_HANDLE *h = c.h;
    int32_t y0 = c.top, y1 = c.top + c.height;
    if (c.pass == FIRST) y1 = c.top + c.split;
    if (c.pass == SECOND) y0 = c.top + c.split;
    if (y0 >= y1) return QEV_OK;
    const int32_t bias = h->lMotionBias;
    const uint32_t shift = (uint32_t)h->lMotionShift & 31u;
    int32_t fL = 1, fO = 1;
    clear_unbuilt(c);
    for (int32_t y = y0; y < y1; y++) {
        const int32_t r = y - c.top;
        if (report_row(c, pr, y) != QEV_OK) return QEV_ERR_CANCEL;
        /* rows are rebuilt on even rows of the rectangle, and on a range's
         * first row, which has nothing of this call to reuse */
        if (y == y0 || !(r & 1)) rebuild(c, y, &fL, &fO);
        RowPos p;
        p.y = y;
        p.ty = (int32_t)((int64_t)(y + bias) >> shift);
        p.fy = (int32_t)((uint32_t)(y + bias) - ((uint32_t)p.ty << shift));
        if (c.kind == YUYV) {
            p.lumaOff = y * c.pY + 2 * c.left;
            p.uOff = p.vOff = 0;
        } else {
            const int32_t cy = chroma_row(c.kind, y);
            p.lumaOff = y * c.pY + c.left;
            p.uOff = cy * c.pU + c.left / 2;
            p.vOff = cy * c.pV + c.left / 2;
        }
        if (c.out != OUT16) {
            gain_row(c, y, y - y0);
            fuse_tone(c, p, fL, fO);
            continue;
        }
        if (c.ring) make_room(c, r);
        fuse16(c, p, destination(c, r), fL, fO);
    }
    if (c.out != OUT16 || !c.ring) return QEV_OK;
    /* The single pass flushes its own ring. A first stage leaves its last
     * rows to the post step: moved out now, they would land over frame rows
     * that the second stage, running at the same time, still reads. */
    if (c.pass == SINGLE) {
        const int32_t n = y1 - y0;
        flush_ring(c, h->ppRingT1, (n > DELAY ? y1 - DELAY : y0) - c.top, y1 - c.top);
    }
    return QEV_OK;
}

int32_t post(Kind kind, QEV_EXP_HANDLE *h, uint8_t **pY, uint8_t **pU, uint8_t **pV, int32_t W, int32_t H,
             int32_t pitchY, int32_t pitchU, int32_t pitchV, const int32_t *pRect, QEV_PROCESSCB cb, void *user)
{
    if (!h) return QEV_ERR_PARAM;
    if (kind != YUYV && cb && QEV_Report(h, cb, user) != QEV_OK) return QEV_ERR_CANCEL;
    /* only rows that a second stage of this run fused are pending */
    if (!h->ppFused16[0] || !h->lPostPending) return QEV_OK;
    h->lPostPending = 0;
    Ctx c;
    int32_t st = prepare(c, kind, SECOND, OUT16, h, pY, pU, pV, W, H, pitchY, pitchU, pitchV, pRect);
    if (st != QEV_OK) return st;
    if (!ring_ok(kind, h->ppRingT1)) return QEV_ERR_NOMEM;
    const int32_t s = c.split, n = c.height;
    flush_ring(c, h->ppRingT1, s > DELAY ? s - DELAY : 0, s);
    flush_ring(c, h->ppRingT2, n - DELAY > s ? n - DELAY : s, n);
    const int32_t held = (s + DELAY < n - DELAY ? s + DELAY : n - DELAY) - s;
    flush_hold(c, held > 0 ? held : 0);
    return QEV_OK;
}

Progress no_progress() { return Progress{nullptr, nullptr, 32, 0, 1, false, 0.0}; }
Progress every32(QEV_PROCESSCB cb, void *user, int64_t scale, int64_t denom)
{
    return Progress{cb, user, 32, scale, denom, false, 0.0};
}

/* One 16-bit planar or packed pass. */
int32_t run16(Kind kind, Pass pass, QEV_EXP_HANDLE *h, uint8_t **pY, uint8_t **pU, uint8_t **pV, int32_t W, int32_t H,
              int32_t pitchY, int32_t pitchU, int32_t pitchV, const int32_t *pRect, QEV_PROCESSCB cb, void *user)
{
    Ctx c;
    const int32_t st = prepare(c, kind, pass, OUT16, h, pY, pU, pV, W, H, pitchY, pitchU, pitchV, pRect);
    if (st != QEV_OK) return st;
    Progress pr = no_progress();
    if (cb) {
        if (pass == FIRST) pr = every32(cb, user, 50, c.split);
        else if (pass == SINGLE) pr = every32(cb, user, kind == I422H || kind == YUYV ? 25 : 50, c.height);
        else if (kind == YUYV) pr = every32(cb, user, 50, c.height);
    }
    /* a second stage's rows wait for the post step from its first row on */
    if (pass == SECOND && c.ring && c.height > c.split) h->lPostPending = 1;
    return drive(c, pr);
}

/* One tone stage; the single pass brings its own gain-row buffer. */
int32_t run_tone(Out out, Pass pass, QEV_EXP_HANDLE *h, uint8_t **pY, uint8_t **pU, uint8_t **pV, int32_t W,
                 int32_t H, int32_t pitchY, int32_t pitchU, int32_t pitchV, const int32_t *pRect, QEV_PROCESSCB cb,
                 void *user)
{
    Ctx c;
    int32_t st = prepare(c, I422H, pass, out, h, pY, pU, pV, W, H, pitchY, pitchU, pitchV, pRect);
    if (st != QEV_OK) return st;
    uint16_t *own = nullptr;
    if (pass == SINGLE) {
        own = (uint16_t *)tv_malloc((3 * (size_t)h->lLineLen + 192) * sizeof(uint16_t));
        c.gain = own;
    } else {
        c.gain = h->ppGainRows[pass == SECOND ? 1 : 0];
    }
    if (!c.gain) return QEV_ERR_NOMEM;
    Progress pr = no_progress();
    if (cb && pass == SINGLE) pr = every32(cb, user, 25, c.height);
    if (cb && pass == SECOND) {
        pr = Progress{cb, user, 16, 0, 1, true, 0.0};
        const int32_t rows = c.height - c.split;
        pr.step = rows > 0 ? (99.0 - (double)h->lProgress) / (double)rows : 0.0;
    }
    st = drive(c, pr);
    tv_free(own);
    if (st != QEV_OK || pass != SECOND || !cb) return st;
    h->lProgress = 100;
    if (out == ART) return QEV_OK;
    return QEV_Report(h, cb, user);
}

inline void add_progress(QEV_EXP_HANDLE *h, int32_t n) { __atomic_fetch_add(&h->lProgress, n, __ATOMIC_RELAXED); }

} // namespace

extern "C" {

#define TVF_PLANAR_ARGS pExpHandle, ppPlaneY, ppPlaneU, ppPlaneV, lWidth, lHeight, lPitchY, lPitchU, lPitchV, pRect
#define TVF_UNREAD (void)hMem, (void)lImgNum, (void)pExposure, (void)pOffsets

TVH_API int32_t QEV_CombineI420(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run16(I420, SINGLE, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI420_Stage2_1(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run16(I420, FIRST, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI420_Stage2_2(TVH_PLANAR_DRIVER_PARAMS)
{
    (void)hMem, (void)lImgNum;
    return run16(I420, SECOND, TVF_PLANAR_ARGS, nullptr, nullptr);
}

TVH_API int32_t QEV_CombineI420_Stage_Post(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return post(I420, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI422H(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run16(I422H, SINGLE, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI422H_Stage2_1(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run16(I422H, FIRST, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

/* Ends with one report of lProgress, then adds 10 to it. */
TVH_API int32_t QEV_CombineI422H_Stage2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    const int32_t st = run16(I422H, SECOND, TVF_PLANAR_ARGS, fnCallback, pUserData);
    if (st != QEV_OK || !fnCallback) return st;
    if (QEV_Report(pExpHandle, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;
    add_progress(pExpHandle, 10);
    return QEV_OK;
}

TVH_API int32_t QEV_CombineI422H_Stage_Post(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return post(I422H, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI422H_StageTone2_1(TVH_PLANAR_STAGE1_PARAMS)
{
    (void)hMem, (void)lImgNum;
    return run_tone(TONE, FIRST, TVF_PLANAR_ARGS, nullptr, nullptr);
}

TVH_API int32_t QEV_CombineI422H_StageTone2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run_tone(TONE, SECOND, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI422H_StageToneArt2_1(TVH_PLANAR_STAGE1_PARAMS)
{
    (void)hMem, (void)lImgNum;
    return run_tone(ART, FIRST, TVF_PLANAR_ARGS, nullptr, nullptr);
}

TVH_API int32_t QEV_CombineI422H_StageToneArt2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run_tone(ART, SECOND, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineI422HTone(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return run_tone(TONE, SINGLE, TVF_PLANAR_ARGS, fnCallback, pUserData);
}

#define TVF_PACKED_ARGS pExpHandle, ppPlanes, nullptr, nullptr, lWidth, lHeight, lPitch, 0, 0, pRect
#define TVF_PACKED_UNREAD (void)hMem, (void)lImgNum, (void)pExposure, (void)pOffsets

/* The plain road runs it on its worker; the 25 it adds may meet the calling
 * thread's own progress additions. */
TVH_API int32_t QEV_CombineYUYV422(TVH_YUYV_DRIVER_PARAMS)
{
    TVF_PACKED_UNREAD;
    const int32_t st = run16(YUYV, SINGLE, TVF_PACKED_ARGS, fnCallback, pUserData);
    if (st == QEV_OK) add_progress(pExpHandle, 25);
    return st;
}

TVH_API int32_t QEV_CombineYUYV422_Stage2_1(TVH_YUYV_DRIVER_PARAMS)
{
    TVF_PACKED_UNREAD;
    return run16(YUYV, FIRST, TVF_PACKED_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineYUYV422_Stage2_2(TVH_YUYV_DRIVER_PARAMS)
{
    TVF_PACKED_UNREAD;
    return run16(YUYV, SECOND, TVF_PACKED_ARGS, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineYUYV422_Stage_Post(TVH_YUYV_DRIVER_PARAMS)
{
    TVF_PACKED_UNREAD;
    return post(YUYV, pExpHandle, ppPlanes, nullptr, nullptr, lWidth, lHeight, lPitch, 0, 0, pRect, fnCallback,
                pUserData);
}

#undef TVF_PLANAR_ARGS
#undef TVF_UNREAD
#undef TVF_PACKED_ARGS
#undef TVF_PACKED_UNREAD

} // extern "C"
