/* Planar and packed row workers: one image row of I420, I422H or YUYV
 * frames cut into segments by which of the low and over frames carries
 * weight, each segment into pieces at the alignment-tile borders; every
 * piece warps its frames into the worker's warped row and runs the kernel of
 * its segment state (the shared walk of row_walk.h). The I422H tone workers
 * are the same walk with the tone kernels, writing 8-bit rows through the
 * row's gains.
 *
 * A row context per layout: the warps it calls and how a piece's reference
 * and output rows are found; the kernels by output (16-bit, Tone, Art). */
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "fusion/planar_walk.h"

#include <stddef.h>

namespace {

using tvw::LOW;
using tvw::OVER;
using tvw::REF;

// The signatures are taken from the I420 functions and used as template parameter types below, so
// the I422H warps have to match them exactly or PlanarWarps does not compile for that family.
typedef decltype(&QEV_BlendingImageYUVI420PInterleave_Line_256_x0) PlanarWhole;
typedef decltype(&QEV_BlendingImageYUVI420PInterleave_Line_256_x) PlanarSub;

/* Everything a planar row hands on to its pieces. */
struct PlanarCommon {
    QEV_EXP_HANDLE *h;
    // Half-open bounds: right is the first column past the rectangle and bottom the first row past
    // it. Pieces [p, e) follow the same convention.
    int32_t y, left, right, bottom;
    // ty picks the row of grid entries and fy weights it against the next one: piece_warp() reads
    // index c + ty * gw and the entry gw further on, so row ty + 1 of the grid must be readable
    // too.
    int32_t ty, fy, gw;
    // Indexed first by frame (LOW or OVER), then by grid entry. Just the pointers are held, so the
    // caller's arrays must outlive the row.
    const int32_t *const *gx, *const *gy, *const *sx, *const *sy;
    int32_t pY, pU, pV;
    // Indexed by frame, including REF, which supplies the reference row and is also handed to the
    // warps.
    const uint8_t *const *planeY, *const *planeU, *const *planeV;
    const uint16_t *lut;
    int32_t outShift;
    const uint8_t *refY, *refU, *refV; /* at x = left */
    // Written by the warps and read by the kernels of the same piece, each at tvf_warp_group(p).
    // It is null in a reference-only row, which warps nothing.
    uint8_t *warp;
    // The delta rows, weights and mask go to the kernels without a column offset, unlike the
    // reference and output rows; a kernel also receives p and e.
    const int16_t *d[4];
    const int16_t *wRef, *wLow, *wOver, *mask;

    // The reference pointers stand at column left while the outputs stand at column 0, hence the
    // subtraction here and the plain + p on the output side. With left = 64 and p = 130, luma is
    // read at refY + 66 and written at oY + 130.
    const uint8_t *ry(int32_t p) const { return refY + (p - left); }
    // Chroma has half the columns in both planar layouts. With left = 64 and p = 130 the sample is
    // refU + 33, and the output goes to oU + 65, which is column 32 of the rectangle's start plus
    // 33; the two stay in step this way when left is even.
    const uint8_t *ru(int32_t p) const { return refU + ((p - left) >> 1); }
    const uint8_t *rv(int32_t p) const { return refV + ((p - left) >> 1); }
    // Reinterprets the walk's own array without copying it, so whatever a kernel stores there is
    // seen by the next piece and by relayout_carry(). Signed and unsigned views of the same
    // integer may alias.
    uint32_t *carry(int32_t *c) const { return (uint32_t *)c; }
};

// Gathers the arguments of one row without copying any pixel or table data. Each field is set
// here, so the contexts built from the result have only their own output fields left to fill.
PlanarCommon planar_common(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, int32_t ty, int32_t fy, int32_t gw,
                           const int32_t *const *gx, const int32_t *const *gy, const int32_t *const *sx,
                           const int32_t *const *sy, int32_t pY, int32_t pU, int32_t pV,
                           const uint8_t *const *planeY, const uint8_t *const *planeU,
                           const uint8_t *const *planeV, const uint16_t *lut, int32_t outShift, int32_t lumaOff,
                           int32_t uOff, int32_t vOff, uint8_t *warp, int16_t *delta, const int16_t *wRef,
                           const int16_t *wLow, const int16_t *wOver, const int16_t *mask)
{
    PlanarCommon c;
    c.h = h;
    c.y = y;
    c.left = rect[0];
    // The rectangle is read as x, y, width, height: {64, 32, 640, 480} gives left 64, right 704
    // and bottom 512.
    c.right = rect[0] + rect[2];
    c.bottom = rect[1] + rect[3];
    c.ty = ty, c.fy = fy, c.gw = gw;
    c.gx = gx, c.gy = gy, c.sx = sx, c.sy = sy;
    c.pY = pY, c.pU = pU, c.pV = pV;
    c.planeY = planeY, c.planeU = planeU, c.planeV = planeV;
    c.lut = lut;
    c.outShift = outShift;
    // The three offsets take the reference planes directly to this row at column left; no pitch is
    // applied here. planeY, planeU and planeV must therefore hold a REF entry even for a row that
    // only runs ref().
    c.refY = planeY[REF] + lumaOff;
    c.refU = planeU[REF] + uOff;
    c.refV = planeV[REF] + vOff;
    c.warp = warp;
    // Without delta rows all four pointers are null and lLineLen is not read.
    for (int j = 0; j < 4; j++) c.d[j] = delta ? tvf_delta_row(delta, h->lLineLen, j) : nullptr;
    c.wRef = wRef, c.wLow = wLow, c.wOver = wOver, c.mask = mask;
    return c;
}

/* The warps of a planar family. */
template <PlanarWhole WW, PlanarSub WS> struct PlanarWarps {
    // Warps frame f for the columns [p, e) into dst. The caller chooses dst, so the same code
    // fills either half of a group for walk_all() and the first half for walk_one().
    static void warp(const PlanarCommon &c, int f, int32_t p, int32_t e, uint8_t *dst)
    {
        // The offset is computed afresh at the start of each piece, because the grid entries
        // around it change at tile borders. The whole-pixel function is taken only when both axes
        // have no step and no fraction: dx = 131072, dy = 65536 is a shift of 2 and 1 pixels and
        // qualifies, while dy = 32768 is half a pixel and sends both axes through the subpixel
        // function.
        const tvw::PieceWarp w = tvw::piece_warp(c.h, c.ty, c.fy, c.gw, c.gx[f], c.gy[f], c.sx[f], c.sy[f], p);
        if (w.whole)
            WW(c.h, c.right, c.bottom, w.dx, w.dy, 0, 0, p, c.y, e, c.pY, c.pU, c.pV, c.planeY[f], c.planeU[f],
               c.planeV[f], c.planeY[REF], c.planeU[REF], c.planeV[REF], dst);
        else
            WS(c.h, c.right, c.bottom, w.dx, w.dy, w.stepX, w.stepY, p, c.y, e, c.pY, c.pU, c.pV, c.planeY[f],
               c.planeU[f], c.planeV[f], c.planeY[REF], c.planeU[REF], c.planeV[REF], dst);
    }
};
typedef PlanarWarps<QEV_BlendingImageYUVI420PInterleave_Line_256_x0, QEV_BlendingImageYUVI420PInterleave_Line_256_x>
    I420Warps;
typedef PlanarWarps<QEV_BlendingImageYUVI422HInterleave_Line_256_x0,
                    QEV_BlendingImageYUVI422HInterleave_Line_256_x>
    I422HWarps;

/* The 16-bit kernels of a planar family (the I420 and I422H names are one
 * kernel each; the family's own names are called). */
struct I420Kernels {
    // The slots correspond to the segment states of the walk: all for 3 (both frames), low for 1,
    // over for 2, and ref for the rest. Row16 calls each slot with one argument list, so every
    // family's kernel in a slot must accept it.
    static constexpr auto all = QEV_CombineI420_mergecombine_match;
    static constexpr auto low = QEV_CombineI420_mergecombine2_match;
    static constexpr auto over = QEV_CombineI420_mergecombine2_match2;
    static constexpr auto ref = QEV_CombineI420_mergecombine3_match;
};
struct I422HKernels {
    static constexpr auto all = QEV_CombineI422H_mergecombine_match;
    static constexpr auto low = QEV_CombineI422H_mergecombine2_match;
    static constexpr auto over = QEV_CombineI422H_mergecombine2_match2;
    static constexpr auto ref = QEV_CombineI422H_mergecombine3_match;
};

/* A planar row into 16-bit rows (given at column 0). */
template <class Wp, class K> struct Row16 : PlanarCommon {
    // These start at column 0 of the output row, not at the rectangle, so the methods add p for
    // luma and p >> 1 for chroma.
    uint16_t *oY, *oU, *oV;

    void warp_frame(int f, int32_t p, int32_t e, uint8_t *dst) const { Wp::warp(*this, f, p, e, dst); }
    void all(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // Here wp is the start of the group, with the low and over pixels at their own offsets
        // inside it, so both warps must have run for this piece before the call.
        K::all(p, e, ry(p), ru(p), rv(p), lut, outShift, oY + p, oU + (p >> 1), oV + (p >> 1), wp, d[0], d[1], d[2],
               d[3], wRef, wLow, wOver, mask, carry(c), h->pDegammaTable);
    }
    void low(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // Takes no over weights; the over half of the group is not filled for such a piece and may
        // hold pixels of an earlier one.
        K::low(p, e, ry(p), ru(p), rv(p), lut, outShift, oY + p, oU + (p >> 1), oV + (p >> 1), wp, d[0], d[1], d[2],
               d[3], wRef, wLow, mask, carry(c), h->pDegammaTable);
    }
    void over(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // wp already points at the over pixels: walk_all() adds TVF_WARP_OVER, while walk_one()
        // passes the group start because it warped them there. The table is passed from its base
        // with TVF_LUT_OVER as a separate argument, and of the delta rows only d[1] is needed.
        K::over(p, e, ry(p), ru(p), rv(p), lut, outShift, oY + p, oU + (p >> 1), oV + (p >> 1), wp, d[1], wRef,
                wOver, TVF_LUT_OVER, carry(c), h->pDegammaTable);
    }
    void ref(int32_t p, int32_t e) const
    {
        // Uses no warped pixels, weights or carry, which is what lets _Line3 call it on a row
        // without grids or a warp buffer. The table pointer itself is advanced to the reference
        // part, in contrast to over().
        K::ref(p, e, ry(p), ru(p), rv(p), lut + TVF_LUT_REF, outShift, oY + p, oU + (p >> 1), oV + (p >> 1), d[1],
               d[2], d[3], mask, h->pDegammaTable);
    }
};

// The tone kernels fill the same four slots but take the gains, tone tables and 8-bit outputs at
// the end of their argument lists, so they fit RowTone and not Row16.
struct ToneKernels {
    static constexpr auto all = QEV_CombineI422H_mergecombine_matchTone;
    static constexpr auto low = QEV_CombineI422H_mergecombine2_matchTone;
    static constexpr auto over = QEV_CombineI422H_mergecombine2_match2Tone;
    static constexpr auto ref = QEV_CombineI422H_mergecombine3_matchTone;
};
// Shares the argument lists of ToneKernels, so switching between the two sets changes the kernels
// and leaves the walk, the warps and the row setup alone.
struct ArtKernels {
    static constexpr auto all = QEV_CombineI422H_mergecombine_matchTone1;
    static constexpr auto low = QEV_CombineI422H_mergecombine2_matchTone1;
    static constexpr auto over = QEV_CombineI422H_mergecombine2_match2Tone1;
    static constexpr auto ref = QEV_CombineI422H_mergecombine3_matchTone1;
};

/* An I422H row tone-mapped into 8-bit rows (given at column 0). */
template <class K> struct RowTone : PlanarCommon {
    // One entry per luma column, counted from column 0. The kernels receive gain + p, and no
    // separately halved pointer for chroma.
    const uint16_t *gain;
    // Passed to every piece unshifted, as tables rather than as rows.
    const uint8_t *lumaTone, *chromaTone;
    uint8_t *oY, *oU, *oV;

    // The warps are fixed to I422H, so this context cannot serve an I420 row by changing K alone.
    void warp_frame(int f, int32_t p, int32_t e, uint8_t *dst) const { I422HWarps::warp(*this, f, p, e, dst); }
    void all(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        K::all(p, e, ry(p), ru(p), rv(p), lut, outShift, wp, d[0], d[1], d[2], d[3], wRef, wLow, wOver, mask,
               carry(c), h->pDegammaTable, gain + p, lumaTone, chromaTone, oY + p, oU + (p >> 1), oV + (p >> 1));
    }
    void low(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        K::low(p, e, ry(p), ru(p), rv(p), lut, outShift, wp, d[0], d[1], d[2], d[3], wRef, wLow, mask, carry(c),
               h->pDegammaTable, gain + p, lumaTone, chromaTone, oY + p, oU + (p >> 1), oV + (p >> 1));
    }
    void over(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // As in Row16, wp is the over frame's own pixels, and TVF_LUT_OVER travels beside the
        // unshifted table.
        K::over(p, e, ry(p), ru(p), rv(p), lut, outShift, wp, d[1], wRef, wOver, TVF_LUT_OVER, carry(c),
                h->pDegammaTable, gain + p, lumaTone, chromaTone, oY + p, oU + (p >> 1), oV + (p >> 1));
    }
    void ref(int32_t p, int32_t e) const
    {
        K::ref(p, e, ry(p), ru(p), rv(p), lut + TVF_LUT_REF, outShift, d[1], d[2], d[3], mask, h->pDegammaTable,
               gain + p, lumaTone, chromaTone, oY + p, oU + (p >> 1), oV + (p >> 1));
    }
};

/* A packed row: one plane per frame, the output row at column 0 (pixel x at
 * value 2x). The warps see the frame size of the handle. */
struct RowPacked {
    QEV_EXP_HANDLE *h;
    // There is no bottom here, since the packed warps are bounded by the handle's lWidth and
    // lHeight and not by the rectangle as the planar ones are.
    int32_t y, left, right;
    int32_t ty, fy, gw;
    const int32_t *const *gx, *const *gy, *const *sx, *const *sy;
    int32_t pitch;
    const uint8_t *const *planes;
    const uint16_t *lut;
    int32_t outShift;
    const uint8_t *ref0; /* reference row at x = left */
    uint16_t *out;
    uint8_t *warp;
    const int16_t *d[4];
    const int16_t *wRef, *wLow, *wOver, *mask;

    // Two bytes per pixel, counted from left. With left = 64 and p = 130 this is ref0 + 132. The
    // cast widens the difference before it is doubled.
    const uint8_t *rr(int32_t p) const { return ref0 + 2 * (ptrdiff_t)(p - left); }
    // Counts 16-bit values from column 0, so p = 130 gives out + 260, which is 520 bytes into the
    // row.
    uint16_t *op(int32_t p) const { return out + 2 * (ptrdiff_t)p; }
    uint32_t *carry(int32_t *c) const { return (uint32_t *)c; }

    void warp_frame(int f, int32_t p, int32_t e, uint8_t *dst) const
    {
        // Same choice as in the planar warps, but the two functions differ in their arguments: the
        // whole-pixel one also takes the reference plane, the subpixel one does not. The calls
        // cannot be merged by swapping the function name.
        const tvw::PieceWarp w = tvw::piece_warp(h, ty, fy, gw, gx[f], gy[f], sx[f], sy[f], p);
        if (w.whole)
            QEV_BlendingImageYUYV422Interleave_Line_256_x0(h, h->lWidth, h->lHeight, w.dx, w.dy, 0, 0, p, y, e, pitch,
                                                           planes[f], planes[REF], dst);
        else
            QEV_BlendingImageYUYV422Interleave_Line_256_x(h, h->lWidth, h->lHeight, w.dx, w.dy, w.stepX, w.stepY, p,
                                                          y, e, pitch, planes[f], dst);
    }
    void all(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // Of the four packed kernels, this is the one that also takes the pitch.
        QEV_CombineYUYV422_mergecombine_match(p, y, e, pitch, rr(p), lut, outShift, op(p), wp, d[0], d[1], d[2], d[3],
                                              wRef, wLow, wOver, mask, carry(c), h->pDegammaTable);
    }
    void low(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // The literal 0 sits where over() passes TVF_LUT_OVER: the low frame uses the table from
        // its base.
        QEV_CombineYUYV422_mergecombine2_match(p, y, e, rr(p), lut, outShift, op(p), wp, d[0], d[1], d[2], d[3], wRef,
                                               wLow, mask, 0, carry(c), h->pDegammaTable);
    }
    void over(int32_t p, int32_t e, const uint8_t *wp, int32_t *c) const
    {
        // Unlike the planar over kernels, the packed one takes all four delta rows and the mask.
        QEV_CombineYUYV422_mergecombine2_match2(p, y, e, rr(p), lut, outShift, op(p), wp, d[0], d[1], d[2], d[3],
                                                wRef, wOver, mask, TVF_LUT_OVER, carry(c), h->pDegammaTable);
    }
    void ref(int32_t p, int32_t e) const
    {
        QEV_CombineYUYV422_mergecombine3_match(p, y, e, rr(p), lut + TVF_LUT_REF, outShift, op(p), d[1], d[2], d[3],
                                               mask, h->pDegammaTable);
    }
};

// Packed counterpart of planar_common(), which also takes the output row because there is only one
// packed context. Like there, only pointers are stored, and every field receives a value.
RowPacked packed_row(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, int32_t ty, int32_t fy, int32_t gw,
                     const int32_t *const *gx, const int32_t *const *gy, const int32_t *const *sx,
                     const int32_t *const *sy, int32_t pitch, const uint8_t *const *planes, const uint16_t *lut,
                     int32_t outShift, int32_t byteOff, uint16_t *out, uint8_t *warp, int16_t *delta,
                     const int16_t *wRef, const int16_t *wLow, const int16_t *wOver, const int16_t *mask)
{
    RowPacked r;
    r.h = h;
    r.y = y;
    r.left = rect[0];
    r.right = rect[0] + rect[2];
    r.ty = ty, r.fy = fy, r.gw = gw;
    r.gx = gx, r.gy = gy, r.sx = sx, r.sy = sy;
    r.pitch = pitch;
    r.planes = planes;
    r.lut = lut;
    r.outShift = outShift;
    // The offset is in bytes and must already include the two bytes per pixel of the left column,
    // as rr() adds only the distance from left.
    r.ref0 = planes[REF] + byteOff;
    r.out = out;
    r.warp = warp;
    for (int j = 0; j < 4; j++) r.d[j] = delta ? tvf_delta_row(delta, h->lLineLen, j) : nullptr;
    r.wRef = wRef, r.wLow = wLow, r.wOver = wOver, r.mask = mask;
    return r;
}

// Wp and K cannot be deduced from the arguments, so callers name them; they have to belong to the
// same layout, because nothing here checks that the warped pixels suit the kernels.
template <class Wp, class K>
Row16<Wp, K> row16(const PlanarCommon &c, uint16_t *oY, uint16_t *oU, uint16_t *oV)
{
    Row16<Wp, K> r;
    // Assigns only the base part of the context. The output pointers are still uninitialised after
    // this line and must be set before the row is used.
    static_cast<PlanarCommon &>(r) = c;
    r.oY = oY, r.oU = oU, r.oV = oV;
    return r;
}

template <class K>
RowTone<K> row_tone(const PlanarCommon &c, const uint16_t *gain, const uint8_t *lt, const uint8_t *ct, uint8_t *oY,
                    uint8_t *oU, uint8_t *oV)
{
    RowTone<K> r;
    static_cast<PlanarCommon &>(r) = c;
    r.gain = gain, r.lumaTone = lt, r.chromaTone = ct;
    r.oY = oY, r.oU = oU, r.oV = oV;
    return r;
}

/* The reference-only row of _Line3: the row's rectangle, the delta rows
 * after the shadow row, the mask. */
PlanarCommon line3_common(QEV_EXP_HANDLE *h, int32_t y, const int32_t *rect, const uint8_t *const *planeY,
                          const uint8_t *const *planeU, const uint8_t *const *planeV, const uint16_t *lut,
                          int32_t outShift, int32_t lumaOff, int32_t uOff, int32_t vOff, int16_t *delta,
                          const int16_t *mask)
{
    // The zeros and nulls stand for tile position, grids, pitches, warp buffer and weights. ref()
    // touches none of them, but a context built here must not be passed to walk_all() or
    // walk_one(), which would warp through the null grids.
    return planar_common(h, y, rect, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, planeY, planeU, planeV, lut,
                         outShift, lumaOff, uOff, vOff, nullptr, delta, nullptr, nullptr, nullptr, mask);
}

} // namespace

// Expands to parameter names of the worker it is used in, in the order of planar_common()'s
// parameters. Many neighbours share a type (pitches, offsets, weights), so two swapped names would
// still compile and mix up the data silently.
#define TVF_PLANAR_LINE_ARGS                                                                                        \
    pExpHandle, lRow, pRect, lTileRow, lTileFrac, lGridW, ppGridX, ppGridY, ppSlopeX, ppSlopeY, lPitchY, lPitchU,  \
        lPitchV, ppPlaneY, ppPlaneU, ppPlaneV, pCombineLUT, lOutShift, lLumaOffset, lUOffset, lVOffset, pWarpRow,    \
        pDeltaRows, pWeightRef, pWeightLow, pWeightOver, pMaskRow
// Must follow the order of line3_common() in the same way.
#define TVF_LINE3_ARGS                                                                                              \
    pExpHandle, lRow, pRect, ppPlaneY, ppPlaneU, ppPlaneV, pCombineLUT, lOutShift, lLumaOffset, lUOffset, lVOffset, \
        pDeltaRows, pMaskRow

// FAM is pasted into both the exported name and the kernel set, so a family X needs a struct
// XKernels. _Line handles both frames and _Line2 the one chosen by lSelector (1 low, any other
// value over). lWorker 0 uses the handle's pRunListT1, any other value pRunListT2, so rows worked
// on at the same time need different run sets and warp rows. _Line3 skips the lists and calls
// ref() once for the whole rectangle.
#define TVF_PLANAR_WORKERS(FAM, WARPS)                                                                              \
    TVH_API void QEV_Combine##FAM##_Line(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_OUT16, TVH_PLANAR_LINE_BUFS,           \
                                         int32_t lWorker)                                                          \
    {                                                                                                               \
        tvw::walk_all(row16<WARPS, FAM##Kernels>(planar_common(TVF_PLANAR_LINE_ARGS), pOutY, pOutU, pOutV), lWorker); \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_Line2(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_OUT16, TVH_PLANAR_LINE_BUFS,          \
                                          int32_t lSelector, int32_t lWorker)                                      \
    {                                                                                                               \
        tvw::walk_one(row16<WARPS, FAM##Kernels>(planar_common(TVF_PLANAR_LINE_ARGS), pOutY, pOutU, pOutV),        \
                      lSelector, lWorker);                                                                          \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_Line3(TVH_PLANAR_LINE3_PARAMS, TVH_PLANAR_OUT16, int16_t *pDeltaRows,          \
                                          const int16_t *pMaskRow)                                                 \
    {                                                                                                               \
        const auto r = row16<WARPS, FAM##Kernels>(line3_common(TVF_LINE3_ARGS), pOutY, pOutU, pOutV);               \
        r.ref(r.left, r.right);                                                                                     \
    }

// Here pOutY, pOutU and pOutV are the 8-bit outputs of the tone workers; the same names are 16-bit
// rows in TVF_PLANAR_WORKERS.
#define TVF_TONE_ARGS pGain, pLumaTone, pChromaTone, pOutY, pOutU, pOutV

// The digit is pasted after the suffix, so an empty SFX yields LineTone, LineTone2 and LineTone3,
// and Art yields LineToneArt, LineToneArt2 and LineToneArt3. The order of the walks is that of the
// planar workers; the tone arguments come last in each signature.
#define TVF_TONE_WORKERS(SFX, KERNELS)                                                                              \
    TVH_API void QEV_CombineI422H_LineTone##SFX(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_LINE_BUFS, int32_t lWorker,     \
                                                TVH_PLANAR_TONE_TAIL)                                                     \
    {                                                                                                               \
        tvw::walk_all(row_tone<KERNELS>(planar_common(TVF_PLANAR_LINE_ARGS), TVF_TONE_ARGS), lWorker);              \
    }                                                                                                               \
    TVH_API void QEV_CombineI422H_LineTone##SFX##2(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_LINE_BUFS,                   \
                                                   int32_t lSelector, int32_t lWorker, TVH_PLANAR_TONE_TAIL)              \
    {                                                                                                               \
        tvw::walk_one(row_tone<KERNELS>(planar_common(TVF_PLANAR_LINE_ARGS), TVF_TONE_ARGS), lSelector, lWorker);   \
    }                                                                                                               \
    TVH_API void QEV_CombineI422H_LineTone##SFX##3(TVH_PLANAR_LINE3_PARAMS, int16_t *pDeltaRows,                   \
                                                   const int16_t *pMaskRow, TVH_PLANAR_TONE_TAIL)                         \
    {                                                                                                               \
        const auto r = row_tone<KERNELS>(line3_common(TVF_LINE3_ARGS), TVF_TONE_ARGS);                              \
        r.ref(r.left, r.right);                                                                                     \
    }

extern "C" {

// Each expansion defines three functions, twelve in total. They have C linkage and cannot be
// overloaded, so every family and suffix must produce distinct names.
TVF_PLANAR_WORKERS(I420, I420Warps)
TVF_PLANAR_WORKERS(I422H, I422HWarps)
TVF_TONE_WORKERS(, ToneKernels)
TVF_TONE_WORKERS(Art, ArtKernels)

#define TVF_PACKED_ARGS                                                                                             \
    pExpHandle, lRow, pRect, lTileRow, lTileFrac, lGridW, ppGridX, ppGridY, ppSlopeX, ppSlopeY, lPitch, ppPlanes,  \
        pCombineLUT, lOutShift, lByteOffset, pOut, pWarpRow, pDeltaRows, pWeightRef, pWeightLow, pWeightOver,       \
        pMaskRow

TVH_API void QEV_CombineYUYV422_Line(TVH_YUYV_LINE_PARAMS, int32_t lWorker)
{
    (void)lUnused1, (void)lUnused2, (void)lUnused3;
    // Writes nothing when the run set has no lowX or third list, so the output row then keeps its
    // earlier contents.
    tvw::walk_all(packed_row(TVF_PACKED_ARGS), lWorker);
}

TVH_API void QEV_CombineYUYV422_Line2(TVH_YUYV_LINE_PARAMS, int32_t lSelector, int32_t lWorker)
{
    (void)lUnused1, (void)lUnused2, (void)lUnused3;
    // Runs of the chosen list alternate, starting with a reference run: a list {0, 100, 200, 640}
    // gives ref() on 0..100, the frame's kernel on 100..200 and ref() on 200..640. A null list or
    // one with fewer than two entries leaves the output untouched.
    tvw::walk_one(packed_row(TVF_PACKED_ARGS), lSelector, lWorker);
}

// Needs no worker number, because it neither reads the run lists nor writes a warped row.
TVH_API void QEV_CombineYUYV422_Line3(QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lPitch,
                                      const uint8_t *const *ppPlanes, const uint16_t *pCombineLUT,
                                      int32_t lOutShift, int32_t lByteOffset, uint16_t *pOut, int16_t *pDeltaRows,
                                      const int16_t *pMaskRow)
{
    const RowPacked r = packed_row(pExpHandle, lRow, pRect, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, lPitch,
                                   ppPlanes, pCombineLUT, lOutShift, lByteOffset, pOut, nullptr, pDeltaRows, nullptr,
                                   nullptr, nullptr, pMaskRow);
    // One call covers the full width without splitting at tile borders, since pieces matter only
    // where a warp offset has to be recomputed.
    r.ref(r.left, r.right);
}

} // extern "C"
