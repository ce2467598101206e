/* Two exported companions of the mesh warp: the fill that completes a warped
 * image by copying everything outside a rectangle (typically the warp's
 * valid rectangle) from the unwarped source, plane by plane; and the warp of
 * a semi-planar image by one projective transform. Both work on caller
 * buffers without allocation. */
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/int_math.h"
#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

// Fills and warps images plane by plane, with destination pixels as the driving side. The fill
// entry point checks format, size and pitch, then converts the pixel rectangle into byte columns
// and rows for each plane and hands them to one shared copy routine, which steps both buffers with
// a single pitch and so needs equal pitches. The warp instead maps each destination position back
// to the source, interpolating luma and taking the nearest chroma pair. It reads the source while
// writing, so the two images must not share memory.
bool samePlanes(const OSKV_OFFSCREEN *s, const OSKV_OFFSCREEN *d, int planes)
{
    if (s->width != d->width || s->height != d->height) return false;
    for (int k = 0; k < planes; ++k)
        if (s->pitch[k] != d->pitch[k]) return false;
    return true;
}

/* Source position of destination pixel (x, y) under the transform. */
inline void project(const double *a, const double *t, const double *p, int32_t x, int32_t y, double *sx, double *sy)
{
    double d = 1.0 - p[0] * x - p[1] * y;
    // Keeps the division finite near the transform's horizon; the resulting coordinates are
    // normally so large that the range tests of the warp skip the pixel.
    if (d > -1e-10 && d < 1e-10) d = 1e-10;
    *sx = (a[0] * x + a[1] * y + t[0]) / d;
    *sy = (a[2] * x + a[3] * y + t[1]) / d;
}

} // namespace

extern "C" {

void QEV_FillPlaneOutsideRect(const uint8_t *pSrc, uint8_t *pDst, int32_t lPitch, int32_t lRowBytes, int32_t lRows,
                              int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Columns are bytes, not pixels. Each far edge is clamped against its already clamped near
    // edge, so no copy length goes negative, and an empty rectangle makes the whole plane get
    // copied.
    left = tvh_clampi(left, 0, lRowBytes);
    right = tvh_clampi(right, left, lRowBytes);
    top = tvh_clampi(top, 0, lRows);
    bottom = tvh_clampi(bottom, top, lRows);
    for (int32_t y = 0; y < lRows; ++y) {
        const uint8_t *s = pSrc + (ptrdiff_t)y * lPitch;
        uint8_t *d = pDst + (ptrdiff_t)y * lPitch;
        if (y < top || y >= bottom) {
            MMemCpy(d, s, (size_t)lRowBytes);
            continue;
        }
        if (left > 0) MMemCpy(d, s, (size_t)left);
        if (right < lRowBytes) MMemCpy(d + right, s + right, (size_t)(lRowBytes - right));
    }
}

TVH_API int32_t QEV_FillAlignedImageEdge(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_RECT *pRect)
{
    if (!pSrc || !pDst || !pRect) return QEV_ERR_PARAM;
    if (pSrc->u32PixelArrayFormat != pDst->u32PixelArrayFormat) return QEV_ERR_PARAM;
    const QEV_RECT r = *pRect;
    // The rectangle is half-open: right and bottom are the first column and row outside it.
    if (r.left >= r.right || r.top >= r.bottom || r.left < 0 || r.top < 0) return QEV_ERR_PARAM;
    if (r.bottom > pSrc->height || r.right > pSrc->width) return QEV_ERR_PARAM;
    const int32_t W = pSrc->width, H = pSrc->height;
    switch (pSrc->u32PixelArrayFormat) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        if (!samePlanes(pSrc, pDst, 2)) return QEV_ERR_PARAM;
        QEV_FillPlaneOutsideRect(pSrc->ppu8Plane[0], pDst->ppu8Plane[0], pSrc->pitch[0], W, H, r.left, r.top,
                                 r.right, r.bottom);
        // Near edges round up and far edges round down, so warped chroma is kept only where its
        // whole 2x2 luma block lies inside the rectangle. Left 3 and right 9 keep bytes 4 to 7,
        // the two pairs covering luma columns 4 to 7.
        QEV_FillPlaneOutsideRect(pSrc->ppu8Plane[1], pDst->ppu8Plane[1], pSrc->pitch[1], (W / 2) * 2, H / 2,
                                 ((r.left + 1) / 2) * 2, (r.top + 1) / 2, (r.right / 2) * 2, r.bottom / 2);
        return QEV_OK;
    case QEV_FMT_I420:
        // The single-plane check covers size and luma pitch only, so the chroma pitches are
        // compared here.
        if (!samePlanes(pSrc, pDst, 1) || pSrc->pitch[1] != pDst->pitch[1] || pSrc->pitch[2] != pDst->pitch[2] ||
            pSrc->pitch[1] != pSrc->pitch[2])
            return QEV_ERR_PARAM;
        QEV_FillPlaneOutsideRect(pSrc->ppu8Plane[0], pDst->ppu8Plane[0], pSrc->pitch[0], W, H, r.left, r.top,
                                 r.right, r.bottom);
        // Same rounding as for the semi-planar formats, but each chroma plane has one byte per
        // sample, so columns are not doubled again.
        for (int k = 1; k <= 2; ++k)
            QEV_FillPlaneOutsideRect(pSrc->ppu8Plane[k], pDst->ppu8Plane[k], pSrc->pitch[k], W / 2, H / 2,
                                     (r.left + 1) / 2, (r.top + 1) / 2, r.right / 2, r.bottom / 2);
        return QEV_OK;
    case QEV_FMT_UYVY:
    case TVV_FMT_PACKED_Y1:
        if (!samePlanes(pSrc, pDst, 1)) return QEV_ERR_PARAM;
        // Packed pixels take two bytes each, so only the horizontal values double.
        QEV_FillPlaneOutsideRect(pSrc->ppu8Plane[0], pDst->ppu8Plane[0], pSrc->pitch[0], 2 * W, H, 2 * r.left,
                                 r.top, 2 * r.right, r.bottom);
        return QEV_OK;
    default:
        return QEV_ERR_FORMAT;
    }
}

TVH_API int32_t QEV_AlignWithRefImage_Perspective_NV21(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                                       const double a[4], const double t[2], const double p[2],
                                                       QEV_RECT *pOut)
{
    if (!pSrc || !pDst || !a || !t || !p) return QEV_ERR_PARAM;
    const uint32_t fmt = pSrc->u32PixelArrayFormat;
    if ((fmt != QEV_FMT_NV12 && fmt != QEV_FMT_NV21) || pDst->u32PixelArrayFormat != fmt) return QEV_ERR_PARAM;
    if (pSrc->width != pDst->width || pSrc->height != pDst->height) return QEV_ERR_PARAM;
    const int32_t W = pSrc->width, H = pSrc->height;
    const uint8_t *sy0 = pSrc->ppu8Plane[0], *sc0 = pSrc->ppu8Plane[1];
    const ptrdiff_t sp0 = pSrc->pitch[0], sp1 = pSrc->pitch[1];

    for (int32_t y = 0; y < H; ++y) {
        uint8_t *d = pDst->ppu8Plane[0] + (ptrdiff_t)y * pDst->pitch[0];
        for (int32_t x = 0; x < W; ++x) {
            double sx, sy;
            project(a, t, p, x, y, &sx, &sy);
            /* The range is tested in double, so only in-range values are
             * converted to integers. */
            if (!(sx >= 0.0 && sx < W - 1 && sy >= 0.0 && sy < H - 1)) continue;
            // The range test leaves c at most W - 2 and r at most H - 2, so the right and lower
            // neighbours exist. Skipped pixels keep what the destination already held.
            const int32_t c = (int32_t)sx, r = (int32_t)sy;
            // Fractions are cut to sixteenths, 0 to 15.
            const int32_t fx = (int32_t)((sx - c) * 16.0), fy = (int32_t)((sy - r) * 16.0);
            const uint8_t *q = sy0 + r * sp0 + c;
            const int32_t va = 16 * q[0] + (q[sp0] - q[0]) * fy;
            const int32_t vb = 16 * q[1] + (q[sp0 + 1] - q[1]) * fy;
            // Both passes scale by 16, hence the shift by 8. With left pixels 100, right pixels
            // 120 and fx = 8, va = 1600 and vb = 1920, giving (25600 + 2560) >> 8 = 110.
            d[x] = (uint8_t)((16 * va + (vb - va) * fx) >> 8);
        }
    }
    for (int32_t y = 0; y < H; y += 2) {
        uint8_t *d = pDst->ppu8Plane[1] + (ptrdiff_t)(y / 2) * pDst->pitch[1];
        for (int32_t x = 0; x < W; x += 2) {
            double sx, sy;
            project(a, t, p, x, y, &sx, &sy);
            // Chroma is projected in luma coordinates and rounded to the nearest pixel. Conversion
            // truncates toward zero, so values between -1 and 0 land on column or row 0.
            const double vx = sx + 0.5, vy = sy + 0.5;
            if (!(vx > -1.0 && vx < W && vy > -1.0 && vy < H)) continue;
            const int32_t cx = (int32_t)vx, cy = (int32_t)vy;
            // Clearing the low bit selects the first byte of a chroma pair: cx = 7 and cy = 5 read
            // bytes 6 and 7 of chroma row 2.
            const uint8_t *q = sc0 + (cy >> 1) * sp1 + (cx & ~1);
            d[x] = q[0];
            d[x + 1] = q[1];
        }
    }
    // Reports the full frame, whether or not pixels were skipped.
    if (pOut) *pOut = {0, 0, W, H};
    // Success is 1 here, whereas the fill returns QEV_OK.
    return 1;
}

} // extern "C"
