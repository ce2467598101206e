/* Tone fusion stages of the tone road: walk the rows of one band of the
 * processing rectangle, refresh each row's weight rows, transition lists,
 * highlight mask and delta rows (or, in block-offset mode, the reference
 * rows of the delta maps), expand the row's gain line, and hand the row to
 * the tone row worker, which writes it fused and tone-mapped straight into
 * the reference frame's planes.
 *
 * The block maps are interpolated on every fourth row (the first row of a
 * band always refreshes); the reference highlight delta, the highlight check
 * and the gain line on every row. On NV12/NV21 the check scales the chroma
 * delta rows in place, so they are interpolated afresh before it on every
 * row it runs (scaled again and again they would fade over each group of
 * four rows).
 *
 * Four bands of one run execute at the same time with their own buffer
 * sets; their borders are multiples of 8 rows from the top, so no NV chroma
 * row is shared. One template serves the four-band stages of both families
 * and the exported single-pass and two-thread members. */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/buffers.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "fusion/tone_fusion.h"
#include "platform/platform.h"
#include "tonemap/tonemap_internal.h"

#include <stddef.h>
#include <string.h>

namespace {

enum { LOW = 0, OVER = 1, REF = 2 };

/* The schedule of a member: which set it works with, which rows it refreshes
 * and how it runs the highlight check. */
enum Member { FOUR_BAND, SINGLE, TWO_THREAD };

struct Ctx {
    QEV_EXP_HANDLE *h;
    Member member;
    bool lpi, ghost;
    int32_t set; /* 0..3 */
    const uint8_t *planeY[3], *planeC[3];
    int32_t W, H, pY, pC;
    int32_t rect[4];
    int32_t left, top, right, height;
    int32_t bw, bh;
    TVF_WORKER_SET ws;
    const int32_t *gx[2], *gy[2], *sx[2], *sy[2];
    const uint16_t *lut;
    uint16_t *gain;
    int16_t *lines[9];
    int32_t tag, toneLen;
};

inline bool valid_index(int32_t i) { return i >= 0 && i <= 2; }

/* Geometry, frames and every buffer the band reads; 2 for unusable
 * arguments, 4 for a missing buffer, before any row is touched. */
int32_t prepare(Ctx &c, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t W, int32_t H, int32_t pY, uint8_t **ppPlaneC,
                int32_t pC, const int32_t *pRect)
{
    if (!h || !pRect || !ppPlaneY || !ppPlaneC) return QEV_ERR_PARAM;
    c.h = h;
    /* The warps address the chroma plane with the luma pitch. */
    if (pY <= 0 || pC != pY || W <= 0 || H <= 0) return QEV_ERR_PARAM;
    c.W = W, c.H = H, c.pY = pY, c.pC = pC;
    for (int k = 0; k < 4; k++) c.rect[k] = pRect[k];
    c.left = pRect[0], c.top = pRect[1], c.height = pRect[3];
    c.right = pRect[0] + pRect[2];
    const QEV_EXP_HANDLE &e = *h;
    /* Whole groups of four inside the frame, the run's rows and the gain
     * line; the 8-bit output rows are the reference frame's own. */
    if (c.left < 0 || c.top < 0 || pRect[2] < 0 || c.height < 0 || (c.left & 3) || (pRect[2] & 3) ||
        (int64_t)c.right > W || (int64_t)c.top + c.height > H || W > e.lLineLen ||
        (int64_t)c.right > (int64_t)e.lProcRect[0] + e.lProcRect[2] || (int64_t)W > pY)
        return QEV_ERR_PARAM;
    const int32_t idx[3] = {e.lImgIndexLow, e.lImgIndexOver, e.lImgIndex3};
    for (int f = 0; f < 3; f++) {
        if (!valid_index(idx[f]) || !ppPlaneY[idx[f]] || !ppPlaneC[idx[f]]) return QEV_ERR_PARAM;
        c.planeY[f] = ppPlaneY[idx[f]];
        c.planeC[f] = ppPlaneC[idx[f]];
    }
    c.ws = tvf_worker_set(h, c.set);
    c.ghost = c.member == FOUR_BAND ? e.GhostSmall != 0 : tvf_block_offset_ready(h, c.set);
    c.lut = c.ghost ? e.pCombineLUTNew : e.pCombineLUT;
    if (!e.pMapRefY || !e.pMapLowShadowY || !c.ws.delta || !e.pCellWeightLow || !e.pCellWeightOver ||
        !e.pCellWeightRef || !e.pCellHighlightMask)
        return QEV_ERR_NOMEM;
    for (int k = 0; k < 4; k++)
        if (!c.ws.weight[k]) return QEV_ERR_NOMEM;
    if (!c.lut || !c.ws.warp || !c.ws.runs->lowX || !e.pDegammaTable) return QEV_ERR_NOMEM;
    for (int s = 0; s < 2; s++) {
        if (!e.ppGridOffsetX[s] || !e.ppGridOffsetY[s] || !e.ppSlopeX[s] || !e.ppSlopeY[s]) return QEV_ERR_NOMEM;
        c.gx[s] = e.ppGridOffsetX[s];
        c.gy[s] = e.ppGridOffsetY[s];
        c.sx[s] = tvf_slopes(e.ppSlopeX[s]);
        c.sy[s] = tvf_slopes(e.ppSlopeY[s]);
    }
    /* tone tables, gain grid and output planes */
    if (!e.pToneGainGrid || !e.pToneGainLUT || !e.pLumaToneLUT || !e.pChromaToneLUT || e.lToneGridW < 1 ||
        e.lToneGridH < 1 || !e.pImageDataYTone || !e.pImageDataUTone)
        return QEV_ERR_NOMEM;
    if (c.ghost && !tvf_block_offset_ready(h, c.set)) return QEV_ERR_NOMEM;
    for (int j = 0; j < 9; j++) c.lines[j] = c.ghost ? (int16_t *)e.ppBlockRows[9 * c.set + j] : nullptr;
    c.bw = e.lStatMapW + 2;
    c.bh = e.lStatMapH + 2;
    return QEV_OK;
}

inline int16_t *delta_row(const Ctx &c, int j) { return tvf_delta_row(c.ws.delta, c.h->lLineLen, j); }

inline void ydata(const Ctx &c, int j, int32_t br, int32_t bf, const int16_t *map)
{
    QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(delta_row(c, j), c.left, c.right, br, map, c.bw, bf);
}

inline void mask_row(const Ctx &c, int32_t br, int32_t bf)
{
    QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(c.ws.weight[3], c.left, c.right, br,
                                                               (const int16_t *)c.h->pCellHighlightMask, c.bw, bf);
}

/* Low-frame rows moved by its global offset, and the reference rows, at
 * column 0 of image row y. */
struct CheckRows {
    const uint8_t *lowY, *refY, *lowC, *refC;
};

CheckRows check_rows(const Ctx &c, int32_t y)
{
    const int32_t dx = c.h->lGlobalOffset[0].dx, dy = c.h->lGlobalOffset[0].dy;
    const int32_t cy = c.lpi ? y : y >> 1, cdy = c.lpi ? dy : dy >> 1;
    CheckRows k;
    k.lowY = c.planeY[LOW] + ((ptrdiff_t)y - dy) * c.pY - dx;
    k.refY = c.planeY[REF] + (ptrdiff_t)y * c.pY;
    k.lowC = c.planeC[LOW] + ((ptrdiff_t)cy - cdy) * c.pC - dx;
    k.refC = c.planeC[REF] + (ptrdiff_t)cy * c.pC;
    return k;
}

/* Mask, delta rows and highlight check of row y in the plain (not
 * block-offset) mode. */
void highlight_rows(const Ctx &c, int32_t y, bool refresh, int32_t br, int32_t bf)
{
    QEV_EXP_HANDLE *h = c.h;
    int16_t *d1 = delta_row(c, 1), *d2 = delta_row(c, 2), *d3 = delta_row(c, 3);
    const CheckRows k = check_rows(c, y);
    if (c.member == SINGLE) {
        /* every refresh row: mask and all four delta rows, the check when on */
        if (!refresh) return;
        mask_row(c, br, bf);
        ydata(c, 0, br, bf, h->pMapLowShadowY);
        ydata(c, 1, br, bf, h->pMapRefHighlightY);
        ydata(c, 2, br, bf, h->pMapDeltaU);
        ydata(c, 3, br, bf, h->pMapDeltaV);
        if (!h->lHighlightCheck) return;
        if (c.lpi)
            QEV_CheckYUVTransLPI422H(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
        else
            QEV_CheckYUVTransNV21(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
        return;
    }
    if (refresh) {
        mask_row(c, br, bf);
        ydata(c, 0, br, bf, h->pMapLowShadowY);
        ydata(c, 2, br, bf, h->pMapDeltaU);
        ydata(c, 3, br, bf, h->pMapDeltaV);
        if (c.lpi)
            QEV_CheckYUVTransLPI422H(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
    }
    if (!h->lHighlightCheck) return;
    ydata(c, 1, br, bf, h->pMapRefHighlightY);
    if (c.lpi) {
        QEV_CheckYTransLPI422H(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1);
        return;
    }
    if (!refresh) {
        ydata(c, 2, br, bf, h->pMapDeltaU);
        ydata(c, 3, br, bf, h->pMapDeltaV);
    }
    QEV_CheckYUVTransNV21(h, c.ws.weight[3], y, k.lowY, k.refY, k.lowC, k.refC, c.bw, c.bh, d1, d2, d3);
}

/* Reference lines 0, 3 and 6 of the set from the reference delta maps, at
 * the map row of image row y, while that row lies inside the maps. */
void reference_lines(const Ctx &c, int32_t y)
{
    const OSKV_OFFSCREEN *s = c.h->pFusedSmallImg;
    const int32_t yy = y < 0 ? 0 : y;
    const int32_t m = (yy + 4) >> 3, f = (yy + 4) & 7, stride = s->width + 2;
    if (m > s->height) return;
    QEV_BlendingImage_Line_calc_block_Int32(c.lines[0], 0, c.W, m, c.h->ppDeltaY[0], stride, f);
    QEV_BlendingImage_Line_calc_block_Int32(c.lines[3], 0, c.W, m, c.h->ppDeltaC1[0], stride, f);
    QEV_BlendingImage_Line_calc_block_Int32(c.lines[6], 0, c.W, m, c.h->ppDeltaC2[0], stride, f);
}

/* Gain line of row y: the next grid row between grid rows (the current one
 * in the last rows of the frame and at the grid's last row). */
void gain_line(const Ctx &c, int32_t y, int32_t rowIndex)
{
    const QEV_EXP_HANDLE &e = *c.h;
    int32_t g = ((y & 7) != 0 && y < c.H - 8) ? (y >> 3) + 1 : y >> 3;
    g = tvh_clampi(g, 0, e.lToneGridH - 1);
    tvh_gain_line8(0, rowIndex, c.W, c.gain, e.pToneGainGrid + (size_t)g * (size_t)e.lToneGridW, e.lToneGridW,
                   e.pToneGainLUT);
}

void worker(const Ctx &c, int32_t y, int32_t br, int32_t bf, int32_t fL, int32_t fO)
{
    QEV_EXP_HANDLE *h = c.h;
    const int32_t lumaOff = y * c.pY + c.left;
    const int32_t cy = c.lpi ? y : y >> 1;
    const int32_t chromaOff = cy * c.pC + c.left;
    const int32_t r = y - c.top;
    uint8_t *oY = h->pImageDataYTone + (ptrdiff_t)r * c.pY;
    uint8_t *oC = h->pImageDataUTone + (ptrdiff_t)(c.lpi ? r : r >> 1) * c.pC;
    const TVF_WORKER_SET &w = c.ws;
    if (fL && fO) {
        if (c.lpi)
            QEV_CombineLPI422H_LineTone3(h, y, c.rect, c.pY, c.planeY, c.planeC, c.lut, h->lOutShift, lumaOff,
                                         chromaOff, nullptr, nullptr, w.delta, w.weight[3], c.gain, h->pLumaToneLUT,
                                         c.toneLen, h->pChromaToneLUT, oY, oC, c.lines[0], c.lines[3], c.lines[6]);
        else
            QEV_CombineNV21NV12_LineTone3(h, y, c.rect, c.pY, c.planeY, c.planeC, c.lut, h->lOutShift, lumaOff,
                                          chromaOff, nullptr, nullptr, w.delta, w.weight[3], c.tag, c.gain,
                                          h->pLumaToneLUT, c.toneLen, h->pChromaToneLUT, oY, oC, c.lines[0],
                                          c.lines[3], c.lines[6]);
        return;
    }
    const uint32_t shift = (uint32_t)h->lMotionShift & 31u;
    const int32_t ty = (y + h->lMotionBias) >> shift;
    const int32_t fy = (int32_t)((uint32_t)(y + h->lMotionBias) - ((uint32_t)ty << shift));
#define TVF_ROW_ARGS                                                                                                 \
    h, y, c.rect, ty, fy, h->lGridW, c.gx, c.gy, c.sx, c.sy, c.pY, c.planeY, c.planeC, c.lut, h->lOutShift, lumaOff, \
        chromaOff, br, c.bw, bf, nullptr, nullptr, w.warp, w.delta, w.weight[0], w.weight[1], w.weight[2], w.weight[3]
#define TVF_TONE_ARGS c.gain, h->pLumaToneLUT, c.toneLen, h->pChromaToneLUT, oY, oC
    if (!fL && !fO) {
        if (c.lpi) QEV_CombineLPI422H_LineTone(TVF_ROW_ARGS, c.set, TVF_TONE_ARGS);
        else QEV_CombineNV21NV12_LineTone(TVF_ROW_ARGS, c.set, c.tag, TVF_TONE_ARGS);
    } else {
        const int32_t selector = fL ? 0 : 1;
        if (c.lpi) QEV_CombineLPI422H_LineTone2(TVF_ROW_ARGS, selector, c.set, TVF_TONE_ARGS);
        else QEV_CombineNV21NV12_LineTone2(TVF_ROW_ARGS, selector, c.set, c.tag, TVF_TONE_ARGS);
    }
#undef TVF_ROW_ARGS
#undef TVF_TONE_ARGS
}

/* Rows [b0, b1) of the rectangle; the gain line's row index is y - rowBase. */
int32_t drive(Ctx &c, int32_t b0, int32_t b1, int32_t rowBase, QEV_PROCESSCB cb, void *user)
{
    QEV_EXP_HANDLE *h = c.h;
    QEV_RUNLIST *runs = c.ws.runs;
    const int32_t cadence = c.member == SINGLE ? 2 : 4;
    int32_t fL = 1, fO = 1;
    for (int32_t y = b0; y < b1; y++) {
        if (cb && !(y & 31) && cb(h->lProgress + (int32_t)((int64_t)25 * y / c.height), 0, user) == QEV_ERR_CANCEL)
            return QEV_ERR_CANCEL;
        const int32_t br = (y + 16) >> 5, bf = (y + 16) & 31;
        /* A band that starts between refresh rows refreshes on its first
         * row: there is nothing of this call to reuse yet. */
        const bool refresh = y == b0 || (y % cadence) == 0;
        if (refresh) {
            QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(c.ws.weight[0], c.left, c.right, br,
                                                                       h->pCellWeightRef, c.bw, bf);
            QEV_BlendingImageInterleave_Line_calc_check_combineblock(c.ws.weight[1], c.left, c.right, br,
                                                                      h->pCellWeightLow, c.bw, bf, &fL, runs->lowX,
                                                                      &runs->lowCount);
            QEV_BlendingImageInterleave_Line_calc_check_combineblock(c.ws.weight[2], c.left, c.right, br,
                                                                      h->pCellWeightOver, c.bw, bf, &fO, runs->overX,
                                                                      &runs->overCount);
        }
        if (c.ghost) {
            if (refresh) {
                mask_row(c, br, bf);
                reference_lines(c, y);
            }
        } else {
            highlight_rows(c, y, refresh, br, bf);
        }
        gain_line(c, y, y - rowBase);
        worker(c, y, br, bf, fL, fO);
    }
    return QEV_OK;
}

/* The bands of the four-band stages: [0, t1), [t1, t2), [t2, t3), [t3, h)
 * from the top, t1 = 8 (h >> 5), t2 = 8 (h >> 4), t3 = t1 + t2. */
void band(int32_t n, int32_t h, int32_t *from, int32_t *to)
{
    const int32_t t1 = 8 * (h >> 5), t2 = 8 * (h >> 4), t3 = t1 + t2;
    const int32_t starts[5] = {0, t1, t2, t3, h};
    *from = starts[n - 1];
    *to = starts[n];
}

template <bool LPI>
int32_t four_band(int32_t n, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t W, int32_t H, int32_t pY,
                  uint8_t **ppPlaneC, int32_t pC, const int32_t *pRect, QEV_PROCESSCB cb, void *user, int32_t tag,
                  int32_t toneLen)
{
    Ctx c;
    c.member = FOUR_BAND;
    c.lpi = LPI;
    c.set = n - 1;
    c.tag = tag;
    c.toneLen = toneLen;
    int32_t st = prepare(c, h, ppPlaneY, W, H, pY, ppPlaneC, pC, pRect);
    if (st != QEV_OK) return st;
    c.gain = h->ppGainRows[n - 1];
    if (!c.gain) return QEV_ERR_NOMEM;
    int32_t b0, b1;
    band(n, c.height, &b0, &b1);
    if (b0 >= b1) return QEV_OK;
    return drive(c, c.top + b0, c.top + b1, b0, cb, user);
}

/* The single pass over all rows with a gain-line buffer of its own. */
template <bool LPI>
int32_t single_pass(QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t W, int32_t H, int32_t pY, uint8_t **ppPlaneC,
                    int32_t pC, const int32_t *pRect, QEV_PROCESSCB cb, void *user, int32_t tag, int32_t toneLen)
{
    Ctx c;
    c.member = SINGLE;
    c.lpi = LPI;
    c.set = 0;
    c.tag = tag;
    c.toneLen = toneLen;
    int32_t st = prepare(c, h, ppPlaneY, W, H, pY, ppPlaneC, pC, pRect);
    if (st != QEV_OK) return st;
    c.gain = (uint16_t *)tvh_zalloc(3u * (size_t)h->lLineLen * sizeof(uint16_t));
    if (!c.gain) return QEV_ERR_NOMEM;
    st = c.height > 0 ? drive(c, c.top, c.top + c.height, 0, cb, user) : QEV_OK;
    tv_free(c.gain);
    return st;
}

/* The LPI422H two-thread stages: the top 128 (h >> 8) rows with set 2, the
 * rest with set 1. */
int32_t two_thread(bool top, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t W, int32_t H, int32_t pY,
                   uint8_t **ppPlaneC, int32_t pC, const int32_t *pRect, QEV_PROCESSCB cb, void *user,
                   int32_t toneLen)
{
    Ctx c;
    c.member = TWO_THREAD;
    c.lpi = true;
    c.set = top ? 1 : 0;
    c.tag = 0;
    c.toneLen = toneLen;
    int32_t st = prepare(c, h, ppPlaneY, W, H, pY, ppPlaneC, pC, pRect);
    if (st != QEV_OK) return st;
    c.gain = h->ppGainRows[c.set];
    if (!c.gain) return QEV_ERR_NOMEM;
    const int32_t split = c.top + 128 * (c.height >> 8);
    const int32_t b0 = top ? c.top : split, b1 = top ? split : c.top + c.height;
    if (b0 >= b1) return QEV_OK;
    return drive(c, b0, b1, top ? 0 : b0, cb, user);
}

} // namespace

int32_t tvf_snapshot_reference_rows(QEV_EXP_HANDLE *h, const uint8_t *plane, int32_t pitch, int32_t rows)
{
    tvh_release(h->pRefSnapshot);
    h->pRefSnapPlane = nullptr;
    h->lRefSnapRows = 0;
    if (!plane || pitch <= 0 || rows <= 0) return QEV_OK;
    /* the largest vertical offset in whole pixels, one more for the
     * interpolation between nodes and one for the rounding down */
    int64_t most = 0;
    const size_t nodes = (size_t)(h->lGridW > 0 ? h->lGridW : 0) * (size_t)(h->lGridH > 0 ? h->lGridH : 0);
    for (int s = 0; s < 2; s++) {
        const int32_t *g = h->ppGridOffsetY[s];
        if (!g) continue;
        for (size_t k = 0; k < nodes; k++) {
            const int64_t a = g[k] < 0 ? -(int64_t)g[k] : g[k];
            if (a > most) most = a;
        }
    }
    const int64_t want = most / 256 + 2;
    const int32_t n = (int32_t)(want < rows ? want : rows);
    uint8_t *b = (uint8_t *)tv_malloc(2u * (size_t)n * (size_t)pitch);
    if (!b) return QEV_ERR_NOMEM;
    const size_t bytes = (size_t)n * (size_t)pitch;
    memcpy(b, plane, bytes);
    memcpy(b + bytes, plane + (size_t)(rows - n) * (size_t)pitch, bytes);
    h->pRefSnapshot = b;
    h->pRefSnapPlane = plane;
    h->lRefSnapRows = n;
    h->lRefSnapPitch = pitch;
    h->lRefSnapBottom = rows - n;
    return QEV_OK;
}

extern "C" {

#define TVF_STAGE_ARGS pExpHandle, ppPlaneY, lWidth, lHeight, lPitchY, ppPlaneC, lPitchC, pRect, fnCallback, pUserData
#define TVF_UNREAD (void)hMem, (void)lImgNum, (void)pExposure, (void)pOffsets

#define TVF_FOUR_BAND(N)                                                                                          \
    TVH_API int32_t QEV_CombineNV21NV12Tone_stage##N(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL,            \
                                                     int32_t lFormatTag, int32_t lToneLength)                     \
    {                                                                                                              \
        TVF_UNREAD;                                                                                                \
        return four_band<false>(N, TVF_STAGE_ARGS, lFormatTag, lToneLength);                                       \
    }                                                                                                              \
    TVH_API int32_t QEV_CombineLPI422H4Tone_stage##N(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL,            \
                                                     int32_t lFormatTag, int32_t lToneLength)                     \
    {                                                                                                              \
        TVF_UNREAD, (void)lFormatTag;                                                                              \
        return four_band<true>(N, TVF_STAGE_ARGS, 0, lToneLength);                                                 \
    }

TVF_FOUR_BAND(1)
TVF_FOUR_BAND(2)
TVF_FOUR_BAND(3)
TVF_FOUR_BAND(4)

TVH_API int32_t QEV_CombineNV21NV12Tone(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lFormatTag,
                                        int32_t lToneLength)
{
    TVF_UNREAD;
    return single_pass<false>(TVF_STAGE_ARGS, lFormatTag, lToneLength);
}

TVH_API int32_t QEV_CombineLPI422HTone(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lToneLength)
{
    TVF_UNREAD;
    return single_pass<true>(TVF_STAGE_ARGS, 0, lToneLength);
}

TVH_API int32_t QEV_CombineLPI422HTone_stage2(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lToneLength)
{
    TVF_UNREAD;
    return two_thread(true, TVF_STAGE_ARGS, lToneLength);
}

TVH_API int32_t QEV_CombineLPI422HTone_stage1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lToneLength)
{
    TVF_UNREAD;
    return two_thread(false, TVF_STAGE_ARGS, lToneLength);
}

#undef TVF_FOUR_BAND
#undef TVF_STAGE_ARGS
#undef TVF_UNREAD

} // extern "C"
