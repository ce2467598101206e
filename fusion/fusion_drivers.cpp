/* Semi-planar fusion drivers of the plain road: walk the rows of the
 * processing rectangle, refresh each row's weight rows, run lists, highlight
 * mask and delta rows from the block maps, run the highlight colour check,
 * pick the row worker by which non-reference frames carry weight on the row,
 * and route its 16-bit output either straight into whole fused planes
 * (direct mode) or through a 128-row delay ring into the half planes that lie
 * over output records 0 and 1 (ring mode).
 *
 * Ring mode writes over memory that the workers may still read (the output
 * records share the input frames), so a row is moved out of its ring only
 * 128 rows after it was computed, and the second worker's first 128 rows wait
 * in the hold area until both workers are done (the post step). The half
 * plane rows a move writes cover two input rows (four for NV chroma) and the
 * sub-pixel warp reads one row below its position, so vertical offsets must
 * stay at least 4 rows short of the delay (checked in debug builds).
 * Flush and hold ranges are clamped to the rows that exist, so that ring mode
 * gives the result of direct mode for every height.
 *
 * One template for both families (NV12/NV21: chroma row y >> 1; LPI422H:
 * chroma row y, with its own refresh schedule in the two-thread drivers). */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/stage.h"
#include "fusion/fusion_internal.h"
#include "platform/platform.h"

#include <assert.h>
#include <stddef.h>
#include <string.h>

namespace {

enum Pass { SINGLE, FIRST, SECOND };
enum { LOW = 0, OVER = 1, REF = 2 };
enum : int32_t { DELAY = 128, RING_REACH = DELAY - 4, NV_DISCARD_SLOT = 64, TWO_THREAD_TAG = 21 };

/* Everything a driver computes once per call. */
struct Ctx {
    QEV_EXP_HANDLE *h;
    const uint8_t *planeY[3], *planeC[3]; /* low, over, reference */
    int32_t pY, pC;
    int32_t rect[4]; /* left, top, width, height */
    int32_t left, top, right, height;
    int32_t split; /* lSplitRow limited to the rectangle */
    int32_t bw, bh;
    bool ring;
    TVF_WORKER_SET ws;
    const int32_t *gx[2], *gy[2], *sx[2], *sy[2];
    int32_t tag;
};

struct NvFamily {
    static constexpr bool nv = true;
    static int32_t chroma_row(int32_t y) { return y >> 1; }
    /* weight rows and run lists: every even row */
    static bool weight_refresh(Pass, int32_t y) { return (y & 1) == 0; }
    static void line(const Ctx &c, int32_t y, int32_t ty, int32_t fy, int32_t lumaOff, int32_t chromaOff,
                     int32_t br, int32_t bf, uint16_t *oY, uint16_t *oC, int32_t set)
    {
        QEV_CombineNV21NV12_Line(c.h, y, c.rect, ty, fy, c.h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.planeY,
                                 c.planeC, c.h->pCombineLUT, c.h->lOutShift, lumaOff, chromaOff, br, c.bw, bf, oY, oC,
                                 c.ws.warp, c.ws.delta, c.ws.weight[0], c.ws.weight[1], c.ws.weight[2],
                                 c.ws.weight[3], set, c.tag);
    }
    static void line2(const Ctx &c, int32_t y, int32_t ty, int32_t fy, int32_t lumaOff, int32_t chromaOff,
                      int32_t br, int32_t bf, uint16_t *oY, uint16_t *oC, int32_t selector, int32_t set)
    {
        QEV_CombineNV21NV12_Line2(c.h, y, c.rect, ty, fy, c.h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.planeY,
                                  c.planeC, c.h->pCombineLUT, c.h->lOutShift, lumaOff, chromaOff, br, c.bw, bf, oY,
                                  oC, c.ws.warp, c.ws.delta, c.ws.weight[0], c.ws.weight[1], c.ws.weight[2],
                                  c.ws.weight[3], selector, set, c.tag);
    }
    static void line3(const Ctx &c, int32_t y, int32_t lumaOff, int32_t chromaOff, uint16_t *oY, uint16_t *oC)
    {
        QEV_CombineNV21NV12_Line3(c.h, y, c.rect, c.pY, c.planeY, c.planeC, c.h->pCombineLUT, c.h->lOutShift,
                                  lumaOff, chromaOff, oY, oC, c.ws.delta, c.ws.weight[3], c.tag);
    }
};

struct LpiFamily {
    static constexpr bool nv = false;
    static int32_t chroma_row(int32_t y) { return y; }
    /* every fourth row in the two-thread drivers */
    static bool weight_refresh(Pass pass, int32_t y) { return pass == SINGLE ? (y & 1) == 0 : (y & 3) == 0; }
    static void line(const Ctx &c, int32_t y, int32_t ty, int32_t fy, int32_t lumaOff, int32_t chromaOff,
                     int32_t br, int32_t bf, uint16_t *oY, uint16_t *oC, int32_t set)
    {
        QEV_CombineLPI422H_Line(c.h, y, c.rect, ty, fy, c.h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.planeY,
                                c.planeC, c.h->pCombineLUT, c.h->lOutShift, lumaOff, chromaOff, br, c.bw, bf, oY, oC,
                                c.ws.warp, c.ws.delta, c.ws.weight[0], c.ws.weight[1], c.ws.weight[2],
                                c.ws.weight[3], set);
    }
    static void line2(const Ctx &c, int32_t y, int32_t ty, int32_t fy, int32_t lumaOff, int32_t chromaOff,
                      int32_t br, int32_t bf, uint16_t *oY, uint16_t *oC, int32_t selector, int32_t set)
    {
        QEV_CombineLPI422H_Line2(c.h, y, c.rect, ty, fy, c.h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.planeY,
                                 c.planeC, c.h->pCombineLUT, c.h->lOutShift, lumaOff, chromaOff, br, c.bw, bf, oY, oC,
                                 c.ws.warp, c.ws.delta, c.ws.weight[0], c.ws.weight[1], c.ws.weight[2],
                                 c.ws.weight[3], selector, set);
    }
    static void line3(const Ctx &c, int32_t y, int32_t lumaOff, int32_t chromaOff, uint16_t *oY, uint16_t *oC)
    {
        QEV_CombineLPI422H_Line3(c.h, y, c.rect, c.pY, c.planeY, c.planeC, c.h->pCombineLUT, c.h->lOutShift,
                                 lumaOff, chromaOff, oY, oC, c.ws.delta, c.ws.weight[3]);
    }
};

inline bool ring_ok(uint16_t *const ring[3]) { return ring[0] && ring[1]; }
inline bool valid_index(int32_t i) { return i >= 0 && i <= 2; }

/* The single pass brings its own ring when the two-thread preparation did
 * not run: Y part of 129 rows of pY samples, then the chroma parts. */
bool attach_single_ring(QEV_EXP_HANDLE *h, int32_t pY, int32_t pC)
{
    if (ring_ok(h->ppRingT1)) return true;
    tvf_release_ring(h->ppRingT1);
    const size_t bytes = 2u * TVF_RING_ROWS * ((size_t)pY + 2u * (size_t)pC);
    uint16_t *b = (uint16_t *)tvh_zalloc(bytes);
    if (!b) return false;
    h->ppRingT1[0] = b;
    h->ppRingT1[1] = b + (size_t)TVF_RING_ROWS * (size_t)pY;
    h->ppRingT1[2] = h->ppRingT1[1] + (size_t)TVF_RING_ROWS * (size_t)pC;
    return true;
}

/* Debug check of the documented limit: no vertical offset may reach the rows
 * that the ring has already moved out over the input frames. */
[[maybe_unused]] bool within_ring_reach(const QEV_EXP_HANDLE *h)
{
    const int32_t lim = RING_REACH;
    if (h->lGlobalOffset[0].dy > lim || h->lGlobalOffset[0].dy < -lim) return false;
    const size_t n = (size_t)(h->lGridW > 0 ? h->lGridW : 0) * (size_t)(h->lGridH > 0 ? h->lGridH : 0);
    for (int s = 0; s < 2; s++) {
        const int32_t *g = h->ppGridOffsetY[s];
        if (!g) continue;
        for (size_t k = 0; k < n; k++)
            if (g[k] > lim * 256 || g[k] < -lim * 256) return false;
    }
    return true;
}

/* Pitches and rectangle; 2 when they cannot be used. */
int32_t prepare_rect(Ctx &c, QEV_EXP_HANDLE *h, bool nv, int32_t W, int32_t H, int32_t pY, int32_t pC,
                     const int32_t *pRect)
{
    if (!h || !pRect) return QEV_ERR_PARAM;
    c.h = h;
    /* The warps address the chroma plane with the luma pitch, and the rings
     * and planes hold rows of pY samples. */
    if (pY <= 0 || pC != pY) return QEV_ERR_PARAM;
    c.pY = pY;
    c.pC = pC;
    for (int k = 0; k < 4; k++) c.rect[k] = pRect[k];
    c.left = pRect[0];
    c.top = pRect[1];
    c.height = pRect[3];
    c.right = pRect[0] + pRect[2];
    /* Rows that the kernels read and write hold whole groups of four; the
     * weight and delta rows were sized for the run's rectangle and width. */
    const QEV_EXP_HANDLE &e = *h;
    if (c.left < 0 || c.top < 0 || pRect[2] < 0 || c.height < 0 || (c.left & 3) || (pRect[2] & 3) ||
        (int64_t)c.right > W || (int64_t)c.top + c.height > H || c.right > e.lLineLen ||
        (int64_t)c.right > (int64_t)e.lProcRect[0] + e.lProcRect[2])
        return QEV_ERR_PARAM;
    c.ring = e.ppFused16[0] != nullptr;
    c.split = tvh_clampi(e.lSplitRow, 0, c.height);
    /* Each half-plane row covers two rows of the frame planes it lies over
     * (two luma rows, two chroma rows): the last one must end inside them.
     * A 4:2:0 frame has height / 2 chroma rows, as its record lays it out. */
    if (c.ring && c.height > 0) {
        const int32_t last = c.height - 1;
        const int32_t chromaRows = nv ? H / 2 : H;
        if (2 * ((last >> 1) + 1) > H || 2 * ((last >> (nv ? 2 : 1)) + 1) > chromaRows) return QEV_ERR_PARAM;
    }
    return QEV_OK;
}

/* Frames and every buffer of the pass; 2 for a missing frame plane, 4 for a
 * missing buffer, before any row is touched. */
int32_t prepare(Ctx &c, Pass pass, bool nv, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t W, int32_t H, int32_t pY,
                uint8_t **ppPlaneC, int32_t pC, const int32_t *pRect, int32_t tag)
{
    int32_t st = prepare_rect(c, h, nv, W, H, pY, pC, pRect);
    if (st != QEV_OK) return st;
    if (!ppPlaneY || !ppPlaneC) return QEV_ERR_PARAM;
    c.tag = tag;
    const int32_t idx[3] = {h->lImgIndexLow, h->lImgIndexOver, h->lImgIndex3};
    for (int f = 0; f < 3; f++) {
        if (!valid_index(idx[f]) || !ppPlaneY[idx[f]] || !ppPlaneC[idx[f]]) return QEV_ERR_PARAM;
        c.planeY[f] = ppPlaneY[idx[f]];
        c.planeC[f] = ppPlaneC[idx[f]];
    }
    const QEV_EXP_HANDLE &e = *h;
    c.ws = tvf_worker_set(h, pass == SECOND ? 1 : 0);
    if (!e.pMapRefY || !e.pMapLowShadowY || !c.ws.delta || !e.pCellWeightRef || !e.pCellWeightLow ||
        !e.pCellWeightOver || !e.pCellHighlightMask || !e.pCombineLUT || !c.ws.warp || !c.ws.runs->lowX ||
        !e.pDegammaTable)
        return QEV_ERR_NOMEM;
    for (int k = 0; k < 4; k++)
        if (!c.ws.weight[k]) return QEV_ERR_NOMEM;
    for (int s = 0; s < 2; s++) {
        if (!e.ppGridOffsetX[s] || !e.ppGridOffsetY[s] || !e.ppSlopeX[s] || !e.ppSlopeY[s]) return QEV_ERR_NOMEM;
        c.gx[s] = e.ppGridOffsetX[s];
        c.gy[s] = e.ppGridOffsetY[s];
        c.sx[s] = tvf_slopes(e.ppSlopeX[s]);
        c.sy[s] = tvf_slopes(e.ppSlopeY[s]);
    }
    if (c.ring) {
        for (int k = 0; k < 4; k++)
            if (!e.ppFused16[k]) return QEV_ERR_NOMEM;
        if (pass == SECOND && (!ring_ok(h->ppRingT2) || !ring_ok(h->ppHoldT2))) return QEV_ERR_NOMEM;
        if (pass == FIRST && !ring_ok(h->ppRingT1)) return QEV_ERR_NOMEM;
        if (pass == SINGLE && !attach_single_ring(h, pY, pC)) return QEV_ERR_NOMEM;
        assert(within_ring_reach(h));
    } else if (!e.ppFused16[1] || !e.ppFused16[3]) {
        return QEV_ERR_NOMEM;
    }
    c.bw = e.lStatMapW + 2;
    c.bh = e.lStatMapH + 2;
    return QEV_OK;
}

inline void copy_row(uint16_t *dst, const uint16_t *src, int32_t n) { MMemCpy(dst, src, (size_t)n * 2u); }

inline uint16_t *slot(uint16_t *part, int32_t row, int32_t pitch) { return part + (size_t)row * (size_t)pitch; }

/* Moves output row r (image row y) out of a ring whose slots hold it into
 * the half planes: luma by the parity of y; NV chroma at odd rows from the
 * pair's slot, by y mod 4, at row r >> 2; LPI422H chroma every row. */
template <class F> void ring_to_half(const Ctx &c, uint16_t *const ring[3], int32_t y, int32_t r)
{
    uint16_t *const *P = c.h->ppFused16;
    const int32_t s = r & (DELAY - 1);
    copy_row(slot(P[(y & 1) ? 0 : 1], r >> 1, c.pY), slot(ring[0], s, c.pY), c.pY);
    if (F::nv) {
        if (y & 1) copy_row(slot(P[(y & 3) == 1 ? 3 : 2], r >> 2, c.pC), slot(ring[1], s >> 1, c.pC), c.pC);
    } else {
        copy_row(slot(P[(y & 1) ? 2 : 3], r >> 1, c.pC), slot(ring[1], s, c.pC), c.pC);
    }
}

/* Rows [y0, y1) still in a ring go to the half planes. */
template <class F> void flush_ring(const Ctx &c, uint16_t *const ring[3], int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; y++) ring_to_half<F>(c, ring, y, y - c.top);
}

/* The held rows [top + split, top + split + n) go to the half planes. */
template <class F> void flush_hold(const Ctx &c, int32_t n)
{
    uint16_t *const *P = c.h->ppFused16;
    uint16_t *const *hold = c.h->ppHoldT2;
    for (int32_t k = 0; k < n; k++) {
        const int32_t r = c.split + k, y = c.top + r;
        copy_row(slot(P[(y & 1) ? 0 : 1], r >> 1, c.pY), slot(hold[0], k, c.pY), c.pY);
        if (F::nv) {
            if (y & 1) copy_row(slot(P[(y & 3) == 1 ? 3 : 2], r >> 2, c.pC), slot(hold[1], k >> 1, c.pC), c.pC);
        } else {
            copy_row(slot(P[(y & 1) ? 2 : 3], r >> 1, c.pC), slot(hold[1], k, c.pC), c.pC);
        }
    }
}

/* Rows that the second worker holds back: the first DELAY of its range. */
inline int32_t held_rows(const Ctx &c)
{
    const int32_t a = c.split + DELAY, b = c.height - DELAY;
    const int32_t n = (a < b ? a : b) - c.split;
    return n > 0 ? n : 0;
}

/* Before row r is computed into its ring slot, the row DELAY rows above it
 * leaves the slot: to the half planes, or (second worker, its first DELAY
 * rows) to the hold area. */
template <class F> void make_room(const Ctx &c, Pass pass, int32_t y, int32_t r)
{
    if (pass != SECOND) {
        if (r >= DELAY) ring_to_half<F>(c, c.h->ppRingT1, y - DELAY, r - DELAY);
        return;
    }
    const int32_t s = c.split;
    if (r <= s + DELAY - 1) return;
    if (r > s + 2 * DELAY - 1) {
        ring_to_half<F>(c, c.h->ppRingT2, y - DELAY, r - DELAY);
        return;
    }
    uint16_t *const *ring = c.h->ppRingT2;
    uint16_t *const *hold = c.h->ppHoldT2;
    const int32_t k = r - s - DELAY, sl = r & (DELAY - 1);
    copy_row(slot(hold[0], k, c.pY), slot(ring[0], sl, c.pY), c.pY);
    if (F::nv) {
        /* the pair of rows r - 128 and r - 127 is complete in its slot */
        if (!(y & 1)) copy_row(slot(hold[1], k >> 1, c.pC), slot(ring[1], sl >> 1, c.pC), c.pC);
    } else {
        copy_row(slot(hold[1], k, c.pC), slot(ring[1], sl, c.pC), c.pC);
    }
}

/* Low frame's rows moved by its global offset, and the reference rows, at
 * column 0 of image row y (the checks index them by absolute column). */
struct CheckRows {
    const uint8_t *lowY, *refY, *lowC, *refC;
};

template <class F> CheckRows check_rows(const Ctx &c, int32_t y)
{
    const int32_t dx = c.h->lGlobalOffset[0].dx, dy = c.h->lGlobalOffset[0].dy;
    const ptrdiff_t pY = c.pY, pC = c.pC;
    const int32_t cdy = F::nv ? (dy >> 1) : dy;
    CheckRows k;
    k.lowY = c.planeY[LOW] + ((ptrdiff_t)y - dy) * pY - dx;
    k.refY = c.planeY[REF] + (ptrdiff_t)y * pY;
    k.lowC = c.planeC[LOW] + ((ptrdiff_t)F::chroma_row(y) - cdy) * pC - dx;
    k.refC = c.planeC[REF] + (ptrdiff_t)F::chroma_row(y) * pC;
    return k;
}

inline void ydata(const Ctx &c, int j, int32_t br, int32_t bf, const int16_t *map)
{
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(tvf_delta_row(c.ws.delta, c.h->lLineLen, j), c.left, c.right,
                                                        br, map, c.bw, bf);
}

inline void mask_row(const Ctx &c, int32_t br, int32_t bf)
{
    QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(c.ws.weight[3], c.left, c.right, br,
                                                               (const int16_t *)c.h->pCellHighlightMask, c.bw, bf);
}

/* Highlight mask, delta rows and the colour checks of row y. */
template <class F> void highlight_rows(const Ctx &c, Pass pass, int32_t y, bool first, int32_t br, int32_t bf)
{
    QEV_EXP_HANDLE *h = c.h;
    int16_t *d1 = tvf_delta_row(c.ws.delta, h->lLineLen, 1);
    int16_t *d2 = tvf_delta_row(c.ws.delta, h->lLineLen, 2);
    int16_t *d3 = tvf_delta_row(c.ws.delta, h->lLineLen, 3);
    if (F::nv) {
        if (!h->lHighlightCheck) {
            if (pass == SECOND && (first || !(y & 1))) ydata(c, 0, br, bf, h->pMapLowShadowY);
            return;
        }
        mask_row(c, br, bf);
        ydata(c, 0, br, bf, h->pMapLowShadowY);
        ydata(c, 1, br, bf, h->pMapRefHighlightY);
        ydata(c, 2, br, bf, h->pMapDeltaU);
        ydata(c, 3, br, bf, h->pMapDeltaV);
        const CheckRows k = check_rows<F>(c, y);
        QEV_CheckYUVTransNV21(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
        return;
    }
    const CheckRows k = check_rows<F>(c, y);
    if (pass == SINGLE) {
        mask_row(c, br, bf);
        ydata(c, 0, br, bf, h->pMapLowShadowY);
        ydata(c, 1, br, bf, h->pMapRefHighlightY);
        ydata(c, 2, br, bf, h->pMapDeltaU);
        ydata(c, 3, br, bf, h->pMapDeltaV);
        QEV_CheckYUVTransLPI422H(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
        return;
    }
    if (first || !(y & 3)) {
        mask_row(c, br, bf);
        ydata(c, 0, br, bf, h->pMapLowShadowY);
        ydata(c, 2, br, bf, h->pMapDeltaU);
        ydata(c, 3, br, bf, h->pMapDeltaV);
        QEV_CheckYUVTransLPI422H(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
    }
    ydata(c, 1, br, bf, h->pMapRefHighlightY);
    QEV_CheckYTransLPI422H(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1);
}

/* Rows the refresh schedule never writes in this pass start from zero
 * rather than from whatever an earlier call left in them. */
template <class F> void clear_unrefreshed(const Ctx &c, Pass pass)
{
    QEV_EXP_HANDLE *h = c.h;
    if (!F::nv || h->lHighlightCheck) return;
    const size_t n = (size_t)(h->lLineLen > 0 ? h->lLineLen : 0);
    const int first = pass == SECOND ? 1 : 0;
    MMemSet(tvf_delta_row(c.ws.delta, h->lLineLen, first), 0, (4 - first) * n * sizeof(int16_t));
    MMemSet(c.ws.weight[3], 0, (size_t)c.right * sizeof(int16_t));
}

template <class F>
int32_t drive(Pass pass, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t W, int32_t H, int32_t pY, uint8_t **ppPlaneC,
              int32_t pC, const int32_t *pRect, QEV_PROCESSCB cb, void *user, int32_t tag)
{
    Ctx c;
    int32_t st = prepare(c, pass, F::nv, h, ppPlaneY, W, H, pY, ppPlaneC, pC, pRect, tag);
    if (st != QEV_OK) return st;
    int32_t y0 = c.top, y1 = c.top + c.height;
    if (pass == FIRST) y1 = c.top + c.split;
    if (pass == SECOND) y0 = c.top + c.split;
    if (y0 >= y1) return QEV_OK;

    const int32_t set = pass == SECOND ? 1 : 0;
    const int32_t D = pass == SINGLE ? c.height : c.split;
    const bool reports = cb && pass != SECOND;
    const int32_t bias = h->lMotionBias;
    const uint32_t shift = (uint32_t)h->lMotionShift & 31u;
    uint16_t *const *ringRows = pass == SECOND ? h->ppRingT2 : h->ppRingT1;
    QEV_RUNLIST *runs = c.ws.runs;
    int32_t fL = 1, fO = 1;
    clear_unrefreshed<F>(c, pass);

    for (int32_t y = y0; y < y1; y++) {
        const int32_t r = y - c.top;
        if (reports && !(y & 31) && cb(h->lProgress + (int32_t)((int64_t)50 * y / D), 0, user) == QEV_ERR_CANCEL)
            return QEV_ERR_CANCEL;
        const bool first = y == y0;
        const int32_t br = (y + 16) >> 5, bf = (y + 16) & 31;
        /* A range that starts between refresh rows refreshes on its first
         * row: there is nothing of this call to reuse yet. */
        if (first || F::weight_refresh(pass, y)) {
            QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(c.ws.weight[0], c.left, c.right, br,
                                                                       h->pCellWeightRef, c.bw, bf);
            QEV_BlendingImageInterleave_Line_calc_check_combineblock(c.ws.weight[1], c.left, c.right, br,
                                                                      h->pCellWeightLow, c.bw, bf, &fL, runs->lowX,
                                                                      &runs->lowCount);
            QEV_BlendingImageInterleave_Line_calc_check_combineblock(c.ws.weight[2], c.left, c.right, br,
                                                                      h->pCellWeightOver, c.bw, bf, &fO,
                                                                      runs->overX, &runs->overCount);
        }
        highlight_rows<F>(c, pass, y, first, br, bf);

        uint16_t *oY, *oC;
        if (c.ring) {
            make_room<F>(c, pass, y, r);
            const int32_t s = r & (DELAY - 1);
            oY = slot(ringRows[0], s, c.pY);
            if (F::nv) oC = slot(ringRows[1], (y & 1) ? s >> 1 : NV_DISCARD_SLOT, c.pC);
            else oC = slot(ringRows[1], s, c.pC);
        } else {
            oY = slot(h->ppFused16[1], r, c.pY);
            oC = slot(h->ppFused16[3], F::nv ? r >> 1 : r, c.pC);
        }

        const int32_t lumaOff = y * c.pY + c.left;
        const int32_t chromaOff = F::chroma_row(y) * c.pC + c.left;
        if (fL && fO) {
            F::line3(c, y, lumaOff, chromaOff, oY, oC);
        } else {
            const int32_t ty = (y + bias) >> shift;
            const int32_t fy = (int32_t)((uint32_t)(y + bias) - ((uint32_t)ty << shift));
            if (!fL && !fO) F::line(c, y, ty, fy, lumaOff, chromaOff, br, bf, oY, oC, set);
            else F::line2(c, y, ty, fy, lumaOff, chromaOff, br, bf, oY, oC, fL ? 0 : 1, set);
        }
    }

    if (c.ring && pass == SINGLE) {
        const int32_t from = c.height > DELAY ? c.top + c.height - DELAY : c.top;
        flush_ring<F>(c, h->ppRingT1, from, c.top + c.height);
    }
    return QEV_OK;
}

template <class F>
int32_t post(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t pY, int32_t pC, const int32_t *pRect, QEV_PROCESSCB cb,
             void *user)
{
    if (!h) return QEV_ERR_PARAM;
    if (cb) {
        if (F::nv) h->lProgress += 5;
        if (QEV_Report(h, cb, user) != QEV_OK) return QEV_ERR_CANCEL;
    }
    if (!h->ppFused16[0]) return QEV_OK;
    Ctx c;
    int32_t st = prepare_rect(c, h, F::nv, W, H, pY, pC, pRect);
    if (st != QEV_OK) return st;
    for (int k = 0; k < 4; k++)
        if (!h->ppFused16[k]) return QEV_ERR_NOMEM;
    if (!ring_ok(h->ppRingT1) || !ring_ok(h->ppRingT2) || !ring_ok(h->ppHoldT2)) return QEV_ERR_NOMEM;
    const int32_t s = c.split, n = c.height;
    /* the first worker's last rows, the second's last rows, the held rows */
    flush_ring<F>(c, h->ppRingT1, c.top + (s > DELAY ? s - DELAY : 0), c.top + s);
    flush_ring<F>(c, h->ppRingT2, c.top + (n - DELAY > s ? n - DELAY : s), c.top + n);
    flush_hold<F>(c, held_rows(c));
    return QEV_OK;
}

} // namespace

extern "C" {

/* Every driver shares the first ten arguments; the two-thread NV drivers
 * tag their rows 21, the single pass with its caller's tag. */
#define TVF_DRIVER_ARGS pExpHandle, ppPlaneY, lWidth, lHeight, lPitchY, ppPlaneC, lPitchC, pRect
#define TVF_UNREAD (void)hMem, (void)lImgNum, (void)pExposure, (void)pOffsets

TVH_API int32_t QEV_CombineNV21NV12_Stage2_1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return drive<NvFamily>(FIRST, TVF_DRIVER_ARGS, fnCallback, pUserData, TWO_THREAD_TAG);
}

TVH_API int32_t QEV_CombineLPI422H_Stage2_1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return drive<LpiFamily>(FIRST, TVF_DRIVER_ARGS, fnCallback, pUserData, 0);
}

TVH_API int32_t QEV_CombineNV21NV12_Stage2_2(TVH_FUSION_DRIVER_PARAMS)
{
    (void)hMem, (void)lImgNum;
    return drive<NvFamily>(SECOND, TVF_DRIVER_ARGS, nullptr, nullptr, TWO_THREAD_TAG);
}

TVH_API int32_t QEV_CombineLPI422H_Stage2_2(TVH_FUSION_DRIVER_PARAMS)
{
    (void)hMem, (void)lImgNum;
    return drive<LpiFamily>(SECOND, TVF_DRIVER_ARGS, nullptr, nullptr, 0);
}

TVH_API int32_t QEV_CombineNV21NV12_Stage_Post(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD, (void)ppPlaneY, (void)ppPlaneC;
    return post<NvFamily>(pExpHandle, lWidth, lHeight, lPitchY, lPitchC, pRect, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineLPI422H_Stage_Post(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD, (void)ppPlaneY, (void)ppPlaneC;
    return post<LpiFamily>(pExpHandle, lWidth, lHeight, lPitchY, lPitchC, pRect, fnCallback, pUserData);
}

TVH_API int32_t QEV_CombineNV21NV12(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lFormatTag)
{
    TVF_UNREAD;
    return drive<NvFamily>(SINGLE, TVF_DRIVER_ARGS, fnCallback, pUserData, lFormatTag);
}

TVH_API int32_t QEV_CombineLPI422H(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL)
{
    TVF_UNREAD;
    return drive<LpiFamily>(SINGLE, TVF_DRIVER_ARGS, fnCallback, pUserData, 0);
}

#undef TVF_DRIVER_ARGS
#undef TVF_UNREAD

} // extern "C"
