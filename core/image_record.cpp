// Image records: the plane layout of each pixel-format code and the record
// functions that set, copy, crop, create, clone and free them. Sizes and
// offsets are computed in 64 bits, so no width or pitch product can wrap.
#include "core/image_record.h"

#include <stddef.h>
#include <stdint.h>

namespace {

struct PlaneLayout {
    int32_t planes;
    int64_t pitch[3];
    int64_t rows[3];
};

inline int64_t a4(int64_t x) { return (x + 3) & ~(int64_t)3; }

// Table pitches and rows of a format; false for an unsupported code.
bool formatLayout(uint32_t fmt, int64_t w, int64_t h, PlaneLayout *L)
{
    *L = PlaneLayout{1, {0, 0, 0}, {h, 0, 0}};
    uint32_t sub = fmt & 0xFF;
    switch (fmt >> 8) {
    case 3:
        if (sub < 1 || sub > 4) return false;
        L->pitch[0] = (sub == 2 || sub == 4) ? 4 * w : a4(3 * w);
        return true;
    case 4:
        if (sub < 1 || sub > 4) return false;
        L->pitch[0] = a4(3 * w);
        return true;
    case 5:
        if (sub < 1 || sub > 8) return false;
        L->pitch[0] = a4(2 * w);
        return true;
    case 6: {
        if (sub < 1 || sub > 8) return false;
        bool halfW = sub == 1 || sub == 5 || sub == 3 || sub == 7;
        bool halfH = sub == 1 || sub == 5 || sub == 2 || sub == 6;
        L->planes = 3;
        L->pitch[0] = a4(w);
        L->pitch[1] = L->pitch[2] = a4(halfW ? w / 2 : w);
        L->rows[1] = L->rows[2] = halfH ? h / 2 : h;
        return true;
    }
    case 7:
        if (sub != 1) return false;
        L->pitch[0] = a4(w);
        return true;
    case 8:
        if (sub < 1 || sub > 3) return false;
        L->planes = 2;
        L->pitch[0] = L->pitch[1] = a4(w);
        L->rows[1] = sub == 3 ? h : h / 2;
        return true;
    default:
        return false;
    }
}

/* Bytes of one row of plane p of a w-pixel-wide frame, and its rows as the
 * record layout has them (height / 2 chroma rows for 4:2:0). */
bool rowNeeds(uint32_t fmt, int64_t w, int64_t h, int64_t bytes[3], int64_t rows[3], int32_t *planes)
{
    PlaneLayout L;
    if (!formatLayout(fmt, w, h, &L)) return false;
    *planes = L.planes;
    for (int p = 0; p < 3; ++p) rows[p] = L.rows[p];
    const int64_t half = (w + 1) / 2;
    bytes[0] = bytes[1] = bytes[2] = 0;
    switch (fmt >> 8) {
    case 3: bytes[0] = ((fmt & 0xFF) == 2 || (fmt & 0xFF) == 4) ? 4 * w : 3 * w; break;
    case 4: bytes[0] = 3 * w; break;
    case 5: bytes[0] = 2 * w; break;
    case 6: {
        const uint32_t s = fmt & 0xFF;
        const bool halfW = s == 1 || s == 5 || s == 3 || s == 7;
        bytes[0] = w;
        bytes[1] = bytes[2] = halfW ? half : w;
        break;
    }
    case 7: bytes[0] = w; break;
    case 8:
        bytes[0] = w;
        bytes[1] = 2 * half;
        break;
    default: return false;
    }
    return true;
}

bool recordUsable(const OSKV_OFFSCREEN &r);

} // namespace

int32_t tvh_RecordUsable(const OSKV_OFFSCREEN *pImg) { return pImg && recordUsable(*pImg); }

namespace {

/* Whether every plane the record's format has is present and its pitch
 * holds one row of the record's width. */
bool recordUsable(const OSKV_OFFSCREEN &r)
{
    int64_t bytes[3], rows[3];
    int32_t planes = 1;
    if (r.width < 0 || r.height < 0) return false;
    /* A code without a layout copies at most its first plane's rows before
     * it is refused. */
    if (!rowNeeds(r.u32PixelArrayFormat, r.width, r.height, bytes, rows, &planes)) bytes[0] = r.width;
    /* The copies keep an odd width's last chroma byte inside the row. */
    if ((r.u32PixelArrayFormat >> 8) == 8) bytes[1] = r.width;
    /* Half-width planar chroma rows of an odd width hold width / 2 bytes in
     * the record layout, and neither the copies nor the scalers read more. */
    const uint32_t sub = r.u32PixelArrayFormat & 0xFF;
    if ((r.u32PixelArrayFormat >> 8) == 6 && (sub == 1 || sub == 5 || sub == 3 || sub == 7))
        bytes[1] = bytes[2] = r.width / 2;
    for (int32_t p = 0; p < planes; ++p)
        if (!r.ppu8Plane[p] || r.pitch[p] < bytes[p]) return false;
    return true;
}

enum CopyMode { kCopy, kInPlace, kOddRect };

// Copies n rows of `bytes` bytes. In place (a crop inside one plane), the
// destination of row 0 never lies after its source, so rows whose
// destination does lie after their source (a wider new pitch) form the
// bottom part: those are moved first, from the bottom up, then the rest top
// down, and no row is overwritten before it has been read.
void copyRows(uint8_t *d, ptrdiff_t dp, const uint8_t *s, ptrdiff_t sp, int64_t bytes, int64_t n, CopyMode mode)
{
    if (bytes <= 0 || n <= 0) return;
    if (mode != kInPlace) {
        for (int64_t r = 0; r < n; ++r) MMemCpy(d + r * dp, s + r * sp, (size_t)bytes);
        return;
    }
    int64_t r = n - 1;
    for (; r >= 0 && d + r * dp > s + r * sp; --r) MMemMove(d + r * dp, s + r * sp, (size_t)bytes);
    for (int64_t i = 0; i <= r; ++i) MMemMove(d + i * dp, s + i * sp, (size_t)bytes);
}

struct PlaneCopy {
    OSKV_OFFSCREEN *dst;
    const OSKV_OFFSCREEN *src;
    CopyMode mode;

    // Copies `bytes` x n from byte column dx of row dy to dst, from sx, sy of src.
    void operator()(int p, int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t bytes, int64_t n) const
    {
        if (bytes <= 0 || n <= 0) return;
        copyRows(dst->ppu8Plane[p] + dy * dst->pitch[p] + dx, dst->pitch[p],
                 src->ppu8Plane[p] + sy * src->pitch[p] + sx, src->pitch[p], bytes, n, mode);
    }
};

// Interleaved chroma rows written with each pair's two bytes swapped, so a
// copy from an even to an odd column keeps U on U and V on V. srcAvail is
// the number of source bytes from the copy's start to the row's end: the
// trailing odd byte's partner is read only when it lies inside the row.
void copySwappedPairs(uint8_t *d, ptrdiff_t dp, const uint8_t *s, ptrdiff_t sp, int64_t bytes, int64_t n,
                      int64_t srcAvail)
{
    for (int64_t r = 0; r < n; ++r, d += dp, s += sp) {
        int64_t k = 0;
        for (; k + 1 < bytes; k += 2) {
            d[k] = s[k + 1];
            d[k + 1] = s[k];
        }
        if (k < bytes) d[k] = s[k + 1 < srcAvail ? k + 1 : srcAvail - 1];
    }
}

// Packed 4:2:2 rows re-packed two pixels at a time when the destination and
// source columns differ in parity. s points at the rectangle's first source
// pixel; srcPixelsLeft counts the pixels from there to the row's end and
// sxAbs is that pixel's column, so every read stays inside the source row.
void repackPacked422(uint8_t *d, ptrdiff_t dp, const uint8_t *s, ptrdiff_t sp, int64_t w, int64_t n,
                     bool uyvy, bool dstOdd, int64_t srcPixelsLeft, int64_t sxAbs)
{
    for (int64_t r = 0; r < n; ++r, d += dp, s += sp) {
        int64_t k = 0;
        for (; k + 1 < w; k += 2) {
            const uint8_t *in = s + 2 * k;
            uint8_t *out = d + 2 * k;
            if (!uyvy && dstOdd) { out[0] = in[0]; out[1] = in[3]; out[2] = in[2]; out[3] = in[1]; }
            else if (!uyvy) { out[0] = in[0]; out[1] = in[-1]; out[2] = in[2]; out[3] = in[1]; }
            else if (dstOdd) { out[0] = in[2]; out[1] = in[1]; out[2] = in[0]; out[3] = in[3]; }
            else { out[0] = in[-2]; out[1] = in[1]; out[2] = in[0]; out[3] = in[3]; }
        }
        if (k >= w) continue;
        // Trailing odd pixel: the first two bytes of the pattern. Its chroma
        // partner belongs to the next source pixel; past the row's end the
        // same kind of byte is taken from the pixel pair before.
        const uint8_t *in = s + 2 * k;
        uint8_t *out = d + 2 * k;
        bool nextInRow = k + 1 < srcPixelsLeft;
        bool prevInRow = sxAbs + k >= 2;
        if (!uyvy && dstOdd) { out[0] = in[0]; out[1] = nextInRow ? in[3] : prevInRow ? in[-1] : in[1]; }
        else if (!uyvy) { out[0] = in[0]; out[1] = in[-1]; }
        else if (dstOdd) { out[0] = nextInRow ? in[2] : prevInRow ? in[-2] : in[0]; out[1] = in[1]; }
        else { out[0] = in[-2]; out[1] = in[1]; }
    }
}

inline QEV_RECT wholeRect(const OSKV_OFFSCREEN *img) { return QEV_RECT{0, 0, img->width, img->height}; }

int32_t copyImageRect(OSKV_OFFSCREEN *dst, const QEV_RECT *pDstRect, const OSKV_OFFSCREEN *src,
                      const QEV_RECT *pSrcRect, CopyMode mode)
{
    if (!dst || !src || dst->u32PixelArrayFormat != src->u32PixelArrayFormat) return QEV_ERR_PARAM;
    QEV_RECT dr = pDstRect ? *pDstRect : wholeRect(dst);
    QEV_RECT sr = pSrcRect ? *pSrcRect : wholeRect(src);
    if (!QEV_IsValidRect_UKL(&dr, dst->width, dst->height) || !QEV_IsValidRect_UKL(&sr, src->width, src->height))
        return QEV_ERR_PARAM;
    const int64_t W = (int64_t)dr.right - dr.left, H = (int64_t)dr.bottom - dr.top;
    if (W != (int64_t)sr.right - sr.left || H != (int64_t)sr.bottom - sr.top) return QEV_ERR_PARAM;
    /* Nothing is copied from or into a record without its planes or with a
     * pitch shorter than its rows. */
    if ((W > 0 && H > 0) && (!recordUsable(*dst) || !recordUsable(*src))) return QEV_ERR_PARAM;

    const int64_t dx = dr.left, dy = dr.top, sx = sr.left, sy = sr.top;
    const uint32_t fmt = dst->u32PixelArrayFormat, sub = fmt & 0xFF;
    const bool odd = mode == kOddRect;
    const PlaneCopy plane{dst, src, mode};

    switch (fmt >> 8) {
    case 6: {
        plane(0, dx, dy, sx, sy, W, H);
        if (sub < 1 || sub > 8) return QEV_ERR_FORMAT;
        bool halfW = sub == 1 || sub == 5 || sub == 3 || sub == 7;
        bool halfH = sub == 1 || sub == 5 || sub == 2 || sub == 6;
        int64_t dcx = dx, scx = sx, cw = W, dcy = dy, scy = sy, ch = H;
        if (halfW) {
            dcx = dx / 2, scx = sx / 2, cw = W >> 1;
            // An odd destination left starts at the next chroma column; the
            // source moves by the same pixel, so both chroma grids stay aligned.
            if (odd && (dx & 1)) dcx = (dx + 1) / 2, scx = (sx + 1) / 2, cw = (W - 1) / 2;
        }
        if (halfH) {
            dcy = dy / 2, scy = sy / 2, ch = H >> 1;
            if (odd && (dy & 1)) dcy = (dy + 1) / 2, scy = (sy + 1) / 2, ch = (H - 1) / 2;
        }
        plane(1, dcx, dcy, scx, scy, cw, ch);
        plane(2, dcx, dcy, scx, scy, cw, ch);
        return QEV_OK;
    }
    case 5: {
        if (sub < 1 || sub > 8) return QEV_ERR_FORMAT;
        if (!odd) {
            plane(0, 2 * dx, dy, 2 * sx, sy, 2 * W, H);
            return QEV_OK;
        }
        if (sub > 4) return QEV_ERR_FORMAT;
        if (((dx ^ sx) & 1) == 0) {
            plane(0, 2 * dx, dy, 2 * sx, sy, 2 * W, H);
            return QEV_OK;
        }
        if (W > 0 && H > 0)
            repackPacked422(dst->ppu8Plane[0] + dy * dst->pitch[0] + 2 * dx, dst->pitch[0],
                            src->ppu8Plane[0] + sy * src->pitch[0] + 2 * sx, src->pitch[0], W, H,
                            sub >= 3, (dx & 1) != 0, (int64_t)src->width - sx, sx);
        return QEV_OK;
    }
    case 8: {
        plane(0, dx, dy, sx, sy, W, H);
        if (sub < 1 || sub > 3) return QEV_ERR_FORMAT;
        int64_t dcy = dy, scy = sy, ch = H;
        if (sub != 3) {
            dcy = dy / 2, scy = sy / 2, ch = H >> 1;
            if (odd && (dy & 1)) dcy = (dy + 1) / 2, scy = (sy + 1) / 2, ch = (H - 1) / 2;
        }
        if (!odd || ((dx ^ sx) & 1) == 0) {
            plane(1, dx, dcy, sx, scy, W, ch);
        } else if ((dx & 1) == 0) {
            // Even destination, odd source: start at the source's pair.
            plane(1, dx, dcy, sx - 1, scy, W, ch);
        } else if (W > 0 && ch > 0) {
            copySwappedPairs(dst->ppu8Plane[1] + dcy * dst->pitch[1] + dx, dst->pitch[1],
                             src->ppu8Plane[1] + scy * src->pitch[1] + sx, src->pitch[1], W, ch,
                             (int64_t)src->width - sx);
        }
        return QEV_OK;
    }
    case 7:
        if (sub != 1) return QEV_ERR_FORMAT;
        plane(0, dx, dy, sx, sy, W, H);
        return QEV_OK;
    case 4:
        if (sub < 1 || sub > 4) return QEV_ERR_FORMAT;
        plane(0, 3 * dx, dy, 3 * sx, sy, 3 * W, H);
        return QEV_OK;
    case 3: {
        if (sub < 1 || sub > 4) return QEV_ERR_FORMAT;
        int64_t bpp = (sub == 2 || sub == 4) ? 4 : 3;
        plane(0, bpp * dx, dy, bpp * sx, sy, bpp * W, H);
        return QEV_OK;
    }
    default:
        return QEV_ERR_FORMAT;
    }
}

} // namespace

extern "C" {

int32_t QEV_InitImageLayout_UKL(OSKV_OFFSCREEN *pImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                int32_t lRows[3])
{
    if (!pImg || lWidth < 0 || lHeight < 0) return QEV_ERR_PARAM;
    PlaneLayout L;
    if (!formatLayout(u32Format, lWidth, lHeight, &L)) return QEV_ERR_FORMAT;
    for (int p = 0; p < 3; ++p)
        if (L.pitch[p] > INT32_MAX) return QEV_ERR_PARAM;
    pImg->u32PixelArrayFormat = u32Format;
    pImg->width = lWidth;
    pImg->height = lHeight;
    for (int p = 0; p < 3; ++p) {
        pImg->pitch[p] = (int32_t)L.pitch[p];
        if (lRows) lRows[p] = (int32_t)L.rows[p];
    }
    return QEV_OK;
}

int32_t QEV_GetImagePlaneInfo_UKL(const OSKV_OFFSCREEN *pImg, int32_t lRows[3], int32_t *pCount)
{
    if (!pImg) return QEV_ERR_PARAM;
    PlaneLayout L;
    bool ok = formatLayout(pImg->u32PixelArrayFormat, 0, pImg->height, &L);
    if (!ok) L = PlaneLayout{1, {0, 0, 0}, {pImg->height, 0, 0}};
    if (pCount) *pCount = L.planes;
    if (lRows)
        for (int p = 0; p < 3; ++p) lRows[p] = (int32_t)L.rows[p];
    return ok ? QEV_OK : QEV_ERR_FORMAT;
}

namespace {

bool recordFits(const OSKV_OFFSCREEN &r, const OSKV_OFFSCREEN &r0, const int64_t bytes[3], const int64_t rows[3],
                int32_t planes)
{
    const uint32_t fmt = r0.u32PixelArrayFormat;
    if (r.u32PixelArrayFormat != fmt || r.width != r0.width || r.height != r0.height) return false;
    for (int32_t p = 0; p < planes; ++p) {
        /* The stages walk every frame and output record with frame 0's
         * pitches. */
        if (!r.ppu8Plane[p] || r.pitch[p] < bytes[p] || r.pitch[p] != r0.pitch[p]) return false;
        if ((int64_t)r.pitch[p] * rows[p] > INT32_MAX) return false;
    }
    /* The semi-planar kernels walk luma and chroma rows with one pitch. */
    if ((fmt >> 8) == 8 && r.pitch[1] != r.pitch[0]) return false;
    return true;
}

} // namespace

int32_t tvh_CheckRunRecords(const OSKV_OFFSCREEN *pInImgs, int32_t lImgNum, const OSKV_OFFSCREEN *pOutImgs,
                            int32_t lMinSide)
{
    if (!pInImgs || lImgNum < 1 || lImgNum > 3) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    const uint32_t fmt = r0.u32PixelArrayFormat;
    const int32_t w = r0.width, h = r0.height;
    if (w < lMinSide || h < lMinSide || w < 1 || h < 1) return QEV_ERR_PARAM;
    int64_t bytes[3], rows[3];
    int32_t planes = 1;
    if (!rowNeeds(fmt, w, h, bytes, rows, &planes)) return QEV_ERR_FORMAT;
    for (int32_t i = 0; i < lImgNum; ++i)
        if (!recordFits(pInImgs[i], r0, bytes, rows, planes)) return QEV_ERR_PARAM;
    if (pOutImgs)
        for (int32_t i = 0; i < 3; ++i)
            if (!recordFits(pOutImgs[i], r0, bytes, rows, planes)) return QEV_ERR_PARAM;
    return QEV_OK;
}

int32_t QEV_IsValidRect_UKL(const QEV_RECT *pRect, int32_t lWidth, int32_t lHeight)
{
    if (!pRect) return 0;
    return 0 <= pRect->left && pRect->left <= pRect->right && pRect->right <= lWidth && 0 <= pRect->top &&
           pRect->top <= pRect->bottom && pRect->bottom <= lHeight;
}

TVH_API int32_t QEV_SetImage_UKL(OSKV_OFFSCREEN *pImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                 uint8_t *ppu8Plane[4], int32_t lPitch[4])
{
    if (!pImg || !ppu8Plane || !lPitch) return QEV_ERR_PARAM;
    PlaneLayout L;
    int32_t planes = formatLayout(u32Format, 0, 0, &L) ? L.planes : 1;
    pImg->u32PixelArrayFormat = u32Format;
    pImg->width = lWidth;
    pImg->height = lHeight;
    for (int32_t p = 0; p < planes; ++p) {
        pImg->ppu8Plane[p] = ppu8Plane[p];
        pImg->pitch[p] = lPitch[p];
    }
    return QEV_OK;
}

TVH_API int32_t QEV_CopyImageROI_UKL(OSKV_OFFSCREEN *pDst, const QEV_RECT *pDstRect, const OSKV_OFFSCREEN *pSrc,
                                     const QEV_RECT *pSrcRect)
{
    return copyImageRect(pDst, pDstRect, pSrc, pSrcRect, kCopy);
}

TVH_API int32_t QEV_CopyImage_UKL(OSKV_OFFSCREEN *pDst, const OSKV_OFFSCREEN *pSrc)
{
    return copyImageRect(pDst, nullptr, pSrc, nullptr, kCopy);
}

TVH_API int32_t QEV_CopyImageROIOddRect_UKL(OSKV_OFFSCREEN *pDst, const QEV_RECT *pDstRect,
                                            const OSKV_OFFSCREEN *pSrc, const QEV_RECT *pSrcRect)
{
    return copyImageRect(pDst, pDstRect, pSrc, pSrcRect, kOddRect);
}

TVH_API int32_t QEV_CropImage_UKL(OSKV_OFFSCREEN *pImg, const QEV_RECT *pRect)
{
    if (!pImg || !pRect || !QEV_IsValidRect_UKL(pRect, pImg->width, pImg->height)) return QEV_ERR_PARAM;
    OSKV_OFFSCREEN cropped = *pImg;
    int32_t newRows[3], oldRows[3], planes = 1;
    int32_t st = QEV_InitImageLayout_UKL(&cropped, pRect->right - pRect->left, pRect->bottom - pRect->top,
                                         pImg->u32PixelArrayFormat, newRows);
    if (st != QEV_OK) return st;
    QEV_GetImagePlaneInfo_UKL(pImg, oldRows, &planes);
    for (int32_t p = 0; p < planes; ++p)
        if ((int64_t)cropped.pitch[p] * newRows[p] > (int64_t)pImg->pitch[p] * oldRows[p]) return QEV_ERR_PARAM;
    st = copyImageRect(&cropped, nullptr, pImg, pRect, kInPlace);
    if (st != QEV_OK) return st;
    *pImg = cropped;
    return QEV_OK;
}

TVH_API int32_t QEV_CreateImage_UKL(OSKV_OFFSCREEN **ppImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                    MHandle hMem)
{
    if (!ppImg) return QEV_ERR_PARAM;
    *ppImg = nullptr;
    if (lWidth <= 0 || lHeight <= 0) return QEV_ERR_PARAM;
    PlaneLayout L;
    if (!formatLayout(u32Format, lWidth, lHeight, &L)) return QEV_ERR_FORMAT;
    // One block for all planes; plane offsets are 32-bit elsewhere, so a
    // block beyond that range is refused like any failed allocation.
    int64_t total = 0;
    for (int p = 0; p < 3; ++p) total += L.pitch[p] * L.rows[p];
    if (total > INT32_MAX) return QEV_ERR_NOMEM;

    auto *img = (OSKV_OFFSCREEN *)MMemAlloc(hMem, sizeof(OSKV_OFFSCREEN));
    if (!img) return QEV_ERR_NOMEM;
    MMemSet(img, 0, sizeof(OSKV_OFFSCREEN));
    int32_t rows[3];
    QEV_InitImageLayout_UKL(img, lWidth, lHeight, u32Format, rows);
    auto *block = (uint8_t *)MMemAlloc(hMem, (size_t)total);
    if (!block) {
        MMemFree(hMem, img);
        return QEV_ERR_NOMEM;
    }
    img->ppu8Plane[0] = block;
    if (img->pitch[1]) img->ppu8Plane[1] = block + (ptrdiff_t)img->pitch[0] * rows[0];
    if (img->pitch[2]) img->ppu8Plane[2] = img->ppu8Plane[1] + (ptrdiff_t)img->pitch[1] * rows[1];
    *ppImg = img;
    return QEV_OK;
}

TVH_API void QEV_FreeImage_UKL(OSKV_OFFSCREEN **ppImg, MHandle hMem)
{
    if (!ppImg || !*ppImg) return;
    if ((*ppImg)->ppu8Plane[0]) MMemFree(hMem, (*ppImg)->ppu8Plane[0]);
    MMemFree(hMem, *ppImg);
    *ppImg = nullptr;
}

TVH_API void QEV_FreeImageData_UKL(OSKV_OFFSCREEN *pImg, MHandle hMem)
{
    if (!pImg) return;
    if (pImg->ppu8Plane[0]) MMemFree(hMem, pImg->ppu8Plane[0]);
    pImg->ppu8Plane[0] = nullptr;
}

TVH_API int32_t QEV_CloneImage_UKL(OSKV_OFFSCREEN **ppImg, const OSKV_OFFSCREEN *pSrc, MHandle hMem)
{
    if (!ppImg) return QEV_ERR_PARAM;
    if (!pSrc) {
        *ppImg = nullptr;
        return QEV_ERR_PARAM;
    }
    int32_t st = QEV_CreateImage_UKL(ppImg, pSrc->width, pSrc->height, pSrc->u32PixelArrayFormat, hMem);
    if (st != QEV_OK) return st;
    st = QEV_CopyImage_UKL(*ppImg, pSrc);
    if (st != QEV_OK) QEV_FreeImage_UKL(ppImg, hMem); // no half-made clone left behind
    return st;
}

TVH_API int32_t QEV_CloneImageROI_UKL(OSKV_OFFSCREEN **ppImg, const OSKV_OFFSCREEN *pSrc, const QEV_RECT *pRect,
                                      MHandle hMem)
{
    if (!ppImg) return QEV_ERR_PARAM;
    *ppImg = nullptr;
    if (!pSrc || !pRect || !QEV_IsValidRect_UKL(pRect, pSrc->width, pSrc->height)) return QEV_ERR_PARAM;
    int32_t st = QEV_CreateImage_UKL(ppImg, pRect->right - pRect->left, pRect->bottom - pRect->top,
                                     pSrc->u32PixelArrayFormat, hMem);
    if (st != QEV_OK) return st;
    st = QEV_CopyImageROI_UKL(*ppImg, nullptr, pSrc, pRect);
    if (st != QEV_OK) QEV_FreeImage_UKL(ppImg, hMem);
    return st;
}

} // extern "C"
