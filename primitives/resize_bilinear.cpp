/* Nearest-neighbour and bilinear resizers of 8-bit images. Every bilinear
 * form samples at half-pixel centres through per-column and per-row tables
 * (7-bit fractions), resamples each needed source row once into a Q7 row
 * buffer, and blends two such rows into bytes. The record form reads four
 * source layouts and writes grey or B, G, R; the band form keeps its tables
 * in a caller's block across the bands of one image. Sizes are checked
 * before anything is allocated: a source side below 1, an index that would
 * not fit its 16-bit entry or a band outside the destination is refused. */
#include <cstddef>
#include <cstdint>

#include "primitives/resize_internal.h"
#include "tervane_hdr.h"

using tvr::Entry;

namespace {

/* Copies rows of w bytes, each side at its own pitch. */
void copyRows(const uint8_t *src, int32_t srcPitch, uint8_t *dst, int32_t dstPitch, int32_t w, int32_t rows)
{
    if (src == dst && srcPitch == dstPitch) return;
    for (int32_t y = 0; y < rows; ++y)
        MMemMove(dst + (ptrdiff_t)y * dstPitch, src + (ptrdiff_t)y * srcPitch, (size_t)w);
}

/* One plane, destination rows [r0, r1) and columns [c0, c1) into out (row
 * r0 at out); tables already built. */
void planeRows(const uint8_t *src, int32_t srcH, int32_t srcPitch, uint8_t *out, int32_t dstPitch, int32_t r0,
               int32_t r1, int32_t c0, int32_t c1, const Entry *xt, const Entry *yt, int32_t nI, int32_t *bufA,
               int32_t *bufB, int32_t dstW)
{
    tvr::RowCache cache{bufA, bufB, (size_t)dstW * sizeof(int32_t)};
    auto resample = [&](int32_t y, int32_t *buf) {
        tvr::hpass(src + (ptrdiff_t)y * srcPitch, xt, 1, c0, c1, nI, 1, buf, 1);
    };
    for (int32_t k = r0; k < r1; ++k) {
        const Entry e = yt[k];
        const int32_t y0 = e.idx, y1 = tvr::secondRow(e, srcH);
        cache.fetch(y0, y1, e.frac, resample);
        const bool two = y1 != y0;
        const int32_t fy = e.frac;
        uint8_t *o = out + (ptrdiff_t)(k - r0) * dstPitch;
        const int32_t *A = cache.a, *B = cache.b;
        for (int32_t c = c0; c < c1; ++c) o[c] = (uint8_t)tvr::vblend(A[c], B[c], fy, two);
    }
}

/* ---- the record form ------------------------------------------------------ */

/* Byte offsets of a destination pixel's three entries for source column i. */
inline void formatOffsets(uint32_t fmt, int32_t i, int32_t off[3])
{
    switch (fmt) {
    case 0x201: off[0] = 3 * i, off[1] = 3 * i + 1, off[2] = 3 * i + 2; break;
    case QEV_FMT_YUYV:
        off[0] = 2 * i;
        off[1] = (i & 1) ? 2 * i - 1 : 2 * i + 1;
        off[2] = (i & 1) ? 2 * i + 1 : 2 * i + 3;
        break;
    case QEV_FMT_NV21:
        off[0] = i;
        off[1] = (i & 1) ? i : i + 1;
        off[2] = (i & 1) ? i - 1 : i;
        break;
    default: /* I420 */ off[0] = i, off[1] = i >> 1, off[2] = i >> 1; break;
    }
}

inline bool recordFormat(uint32_t f)
{
    return f == 0x201 || f == QEV_FMT_YUYV || f == QEV_FMT_NV21 || f == QEV_FMT_I420;
}

/* Planes of one source row y: luma row, U row, V row (chroma rows of the
 * subsampled formats are y >> 1; U and V read at their own pitches). */
struct SourceRows {
    const OSKV_OFFSCREEN *rec;
    const uint8_t *luma(int32_t y) const { return rec->ppu8Plane[0] + (ptrdiff_t)y * rec->pitch[0]; }
    const uint8_t *u(int32_t y) const
    {
        switch (rec->u32PixelArrayFormat) {
        case QEV_FMT_YUYV: return luma(y);
        default: return rec->ppu8Plane[1] + (ptrdiff_t)(y >> 1) * rec->pitch[1];
        }
    }
    const uint8_t *v(int32_t y) const
    {
        if (rec->u32PixelArrayFormat == QEV_FMT_I420) return rec->ppu8Plane[2] + (ptrdiff_t)(y >> 1) * rec->pitch[2];
        return u(y);
    }
};

inline uint8_t clampByte(int32_t v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

int32_t resizeRecord(MHandle hMem, const OSKV_OFFSCREEN *src, uint8_t *dst, int32_t dstW, int32_t dstH,
                     int32_t dstPitch, int32_t flag)
{
    if (!src || !dst) return QEV_ERR_PARAM;
    if (dstW < 1 || dstH < 1) return QEV_OK;
    const uint32_t fmt = src->u32PixelArrayFormat;
    const bool chroma = flag == 1 && (fmt == QEV_FMT_NV21 || fmt == QEV_FMT_I420);
    if (!src->ppu8Plane[0] || (chroma && !src->ppu8Plane[1]) || (chroma && fmt == QEV_FMT_I420 && !src->ppu8Plane[2]))
        return QEV_ERR_PARAM;
    const int32_t srcW = src->width, srcH = src->height;
    if (srcW < 1 || srcH < 1 || srcH - 1 > tvr::kMaxIndex) return QEV_ERR_PARAM;
    if (recordFormat(fmt)) {
        /* packed YUYV comes in pairs: an odd width has no V for its last pixel */
        if (fmt == QEV_FMT_YUYV && (srcW & 1)) return QEV_ERR_PARAM;
        int32_t hi = 0, off[3];
        for (int32_t i = srcW > 1 ? srcW - 2 : 0; i < srcW; ++i) {
            formatOffsets(fmt, i, off);
            for (int32_t v : off) hi = v > hi ? v : hi;
        }
        if ((int64_t)hi > tvr::kMaxIndex) return QEV_ERR_PARAM;
    }
    /* the row also holds the YUV pairs of an odd width; its length is
     * checked before it is formed in 32 bits */
    const uint64_t rowLen64 = 3 * (uint64_t)dstW + 1;
    if (rowLen64 > INT32_MAX) return QEV_ERR_NOMEM;
    const int32_t rowLen = (int32_t)rowLen64;
    const size_t bytes = tvr::bytesFor(rowLen64 * 2 + (uint64_t)dstH + 3 * (uint64_t)dstW, 1, 4);
    if (!bytes) return QEV_ERR_NOMEM;
    int32_t *block = (int32_t *)MMemAlloc(hMem, bytes);
    if (!block) return QEV_ERR_NOMEM;
    int32_t *bufA = block, *bufB = block + rowLen;
    Entry *xt = (Entry *)(block + 2 * rowLen); /* three per destination pixel */
    Entry *yt = xt + 3 * (ptrdiff_t)dstW;
    tvr::buildTable(srcH, dstH, yt, false);
    if (!recordFormat(fmt)) {
        MMemFree(hMem, block);
        return QEV_ERR_FORMAT;
    }
    /* column table, then the format's byte offsets (all three share f) */
    const int32_t nI = tvr::buildTable(srcW, dstW, xt + 2 * (ptrdiff_t)dstW, true);
    for (int32_t c = 0; c < dstW; ++c) {
        const Entry e = xt[2 * (ptrdiff_t)dstW + c];
        int32_t off[3];
        formatOffsets(fmt, e.idx, off);
        for (int k = 0; k < 3; ++k) xt[3 * (ptrdiff_t)c + k] = Entry{(uint16_t)off[k], e.frac};
    }

    const SourceRows rows{src};
    const bool bgr = flag == 1;
    const bool packed3 = fmt == 0x201;
    const int32_t lumaNext = fmt == QEV_FMT_YUYV ? 2 : 1;
    tvr::RowCache cache{bufA, bufB, (size_t)rowLen * sizeof(int32_t)};

    auto resample = [&](int32_t y, int32_t *buf) {
        const uint8_t *l = rows.luma(y);
        if (packed3) {
            /* every channel sample; the neighbour is the same channel of the next pixel */
            tvr::hpass(l, xt, 1, 0, 3 * dstW, 3 * nI, 3, buf, 1);
        } else if (!bgr) {
            tvr::hpass(l, xt, 3, 0, dstW, nI, lumaNext, buf, 1);
        } else {
            /* per pair: both lumas, then the U sum and the V sum of the two pixels */
            const uint8_t *u = rows.u(y), *v = rows.v(y);
            for (int32_t p = 0; p < dstW; p += 2) {
                const int32_t q = p + 1 < dstW ? p + 1 : p; /* a lone last pixel pairs with itself */
                int32_t *o = buf + 2 * (ptrdiff_t)p;
                tvr::hpass(l, xt + 3 * (ptrdiff_t)p, 0, 0, 1, p < nI ? 1 : 0, lumaNext, o, 1);
                tvr::hpass(l, xt + 3 * (ptrdiff_t)q, 0, 0, 1, q < nI ? 1 : 0, lumaNext, o + 1, 1);
                o[2] = u[xt[3 * (ptrdiff_t)p + 1].idx] + u[xt[3 * (ptrdiff_t)q + 1].idx];
                o[3] = v[xt[3 * (ptrdiff_t)p + 2].idx] + v[xt[3 * (ptrdiff_t)q + 2].idx];
            }
        }
    };

    for (int32_t k = 0; k < dstH; ++k) {
        const Entry e = yt[k];
        const int32_t y0 = e.idx, y1 = tvr::secondRow(e, srcH), fy = e.frac;
        const bool two = y1 != y0;
        cache.fetch(y0, y1, fy, resample);
        const int32_t *A = cache.a, *B = cache.b;
        uint8_t *o = dst + (ptrdiff_t)k * dstPitch;
        if (packed3 && bgr) {
            for (int32_t c = 0; c < 3 * dstW; ++c) o[c] = (uint8_t)(tvr::vblend(A[c], B[c], fy, two) & 255);
        } else if (packed3) {
            for (int32_t x = 0; x < dstW; ++x) {
                const int32_t c0 = tvr::vblend(A[3 * x], B[3 * x], fy, two) & 255;
                const int32_t c1 = tvr::vblend(A[3 * x + 1], B[3 * x + 1], fy, two) & 255;
                const int32_t c2 = tvr::vblend(A[3 * x + 2], B[3 * x + 2], fy, two) & 255;
                o[x] = (uint8_t)((13 * c0 + 83 * c1 + 32 * c2) >> 7);
            }
        } else if (!bgr) {
            for (int32_t x = 0; x < dstW; ++x) o[x] = (uint8_t)tvr::vblend(A[x], B[x], fy, two);
        } else {
            for (int32_t p = 0; p < dstW; p += 2) {
                const int32_t *a = A + 2 * (ptrdiff_t)p, *b = B + 2 * (ptrdiff_t)p;
                const int32_t uc = (two ? ((a[2] + b[2] + 2) >> 2) : ((a[2] + 1) >> 1)) % 256 - 128;
                const int32_t vc = (two ? ((a[3] + b[3] + 2) >> 2) : ((a[3] + 1) >> 1)) % 256 - 128;
                for (int32_t j = 0; j < 2 && p + j < dstW; ++j) {
                    const int32_t yq = (tvr::vblend(a[j], b[j], fy, two) & 255) * 16384;
                    uint8_t *px = o + 3 * (ptrdiff_t)(p + j);
                    px[0] = clampByte((yq + 29049 * uc + 8192) >> 14);
                    px[1] = clampByte((yq - 5636 * uc - 11698 * vc + 8192) >> 14);
                    px[2] = clampByte((yq + 22987 * vc + 8192) >> 14);
                }
            }
        }
    }
    MMemFree(hMem, block);
    return QEV_OK;
}

} // namespace

extern "C" TVH_API int32_t vboImageResize_NN(MHandle hMem, const uint8_t *pSrc, int32_t lSrcPitch, int32_t lSrcWidth,
                                             int32_t lSrcHeight, uint8_t *pDst, int32_t lDstPitch,
                                             int32_t lDstWidth, int32_t lDstHeight, int32_t lBytesPerPixel)
{
    if (lBytesPerPixel != 1 && lBytesPerPixel != 3) return QEV_OK;
    if (lDstWidth < 1 || lDstHeight < 1) return QEV_OK;
    if (!pSrc || !pDst || lSrcWidth < 1 || lSrcHeight < 1) return QEV_ERR_PARAM;
    if ((int64_t)lSrcWidth * lBytesPerPixel > INT32_MAX) return QEV_ERR_PARAM;
    const size_t bytes = tvr::bytesFor((uint64_t)lDstWidth, 1, sizeof(int32_t));
    int32_t *cols = bytes ? (int32_t *)MMemAlloc(hMem, bytes) : nullptr;
    if (!cols) return QEV_ERR_NOMEM;
    /* centre mapping in 64 bits: 2 i srcW passes 32 bits for wide images */
    auto pick = [](int64_t i, int64_t s, int64_t d) {
        return (int32_t)((2 * i * s + (s < d ? s : d) - 1) / (2 * d));
    };
    for (int32_t i = 0; i < lDstWidth; ++i) cols[i] = pick(i, lSrcWidth, lDstWidth) * lBytesPerPixel;
    for (int32_t j = 0; j < lDstHeight; ++j) {
        const uint8_t *s = pSrc + (ptrdiff_t)pick(j, lSrcHeight, lDstHeight) * lSrcPitch;
        uint8_t *d = pDst + (ptrdiff_t)j * lDstPitch;
        if (lBytesPerPixel == 1) {
            for (int32_t i = 0; i < lDstWidth; ++i) d[i] = s[cols[i]];
        } else {
            for (int32_t i = 0; i < lDstWidth; ++i) {
                d[3 * i] = s[cols[i]];
                d[3 * i + 1] = s[cols[i] + 1];
                d[3 * i + 2] = s[cols[i] + 2];
            }
        }
    }
    MMemFree(hMem, cols);
    return QEV_OK;
}

extern "C" TVH_API int32_t vboImageResize_BL_C1(MHandle hMem, const uint8_t *pSrc, int32_t lSrcWidth,
                                                int32_t lSrcHeight, int32_t lSrcPitch, uint8_t *pDst,
                                                int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch)
{
    if (lDstWidth < 1 || lDstHeight < 1) return QEV_OK;
    if (!pSrc || !pDst || lSrcWidth < 1 || lSrcHeight < 1) return QEV_ERR_PARAM;
    if (lSrcWidth - 1 > tvr::kMaxIndex || lSrcHeight - 1 > tvr::kMaxIndex) return QEV_ERR_PARAM;
    if (lSrcWidth == lDstWidth && lSrcHeight == lDstHeight) {
        copyRows(pSrc, lSrcPitch, pDst, lDstPitch, lDstWidth, lDstHeight);
        return QEV_OK;
    }
    const size_t bytes = tvr::bytesFor(3 * (uint64_t)lDstWidth + (uint64_t)lDstHeight, 1, 4);
    int32_t *block = bytes ? (int32_t *)MMemAlloc(hMem, bytes) : nullptr;
    if (!block) return QEV_ERR_NOMEM;
    int32_t *bufA = block, *bufB = block + lDstWidth;
    Entry *xt = (Entry *)(block + 2 * (ptrdiff_t)lDstWidth), *yt = xt + lDstWidth;
    tvr::buildTable(lSrcHeight, lDstHeight, yt, false);
    const int32_t nI = tvr::buildTable(lSrcWidth, lDstWidth, xt, true);
    planeRows(pSrc, lSrcHeight, lSrcPitch, pDst, lDstPitch, 0, lDstHeight, 0, lDstWidth, xt, yt, nI, bufA, bufB,
              lDstWidth);
    MMemFree(hMem, block);
    return QEV_OK;
}

extern "C" TVH_API int32_t vboImageResize_BL_Piece(uint8_t *pWork, int32_t *pTablesFlag, const uint8_t *pSrc,
                                                   int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcPitch,
                                                   uint8_t *pBand, int32_t lDstWidth, int32_t lDstHeight,
                                                   int32_t lDstPitch, int32_t lBandTop, int32_t lBandBottom,
                                                   int32_t lValidLeft, int32_t lValidTop, int32_t lValidRight,
                                                   int32_t lValidBottom)
{
    if (lDstWidth < 1 || lDstHeight < 1) return QEV_OK;
    if (!pSrc || !pBand || lSrcWidth < 1 || lSrcHeight < 1) return QEV_ERR_PARAM;
    if (lSrcWidth - 1 > tvr::kMaxIndex || lSrcHeight - 1 > tvr::kMaxIndex) return QEV_ERR_PARAM;
    if (lBandTop < 0 || lBandTop > lBandBottom || lBandBottom > lDstHeight) return QEV_ERR_PARAM;
    if (lValidLeft < 0 || lValidLeft > lValidRight || lValidRight > lDstWidth) return QEV_ERR_PARAM;
    if (lDstPitch < lDstWidth) return QEV_ERR_PARAM; /* the band is cleared pitch by pitch */
    const int32_t rows = lBandBottom - lBandTop;
    if (lSrcWidth == lDstWidth && lSrcHeight == lDstHeight) {
        copyRows(pSrc + (ptrdiff_t)lBandTop * lSrcPitch, lSrcPitch, pBand, lDstPitch, lDstWidth, rows);
        return QEV_OK;
    }
    if (!pWork) return QEV_ERR_NOMEM;
    int32_t *block = (int32_t *)(void *)pWork;
    int32_t *bufA = block, *bufB = block + lDstWidth;
    Entry *xt = (Entry *)(block + 2 * (ptrdiff_t)lDstWidth), *yt = xt + lDstWidth;
    if (!pTablesFlag || *pTablesFlag) {
        if (pTablesFlag) *pTablesFlag = 0;
        tvr::buildTable(lSrcHeight, lDstHeight, yt, false);
        tvr::buildTable(lSrcWidth, lDstWidth, xt, true);
    } else {
        /* tables of an earlier call: refuse any built for a smaller source */
        for (int32_t k = 0; k < lDstHeight; ++k)
            if (yt[k].idx >= lSrcHeight) return QEV_ERR_PARAM;
        for (int32_t c = 0; c < lDstWidth; ++c)
            if (xt[c].idx >= lSrcWidth) return QEV_ERR_PARAM;
    }
    /* clamped columns carry the last index; they take a single sample */
    int32_t nI = lDstWidth;
    for (int32_t c = 0; c < lDstWidth; ++c)
        if (xt[c].idx >= lSrcWidth - 1) {
            nI = c;
            break;
        }
    /* rows outside the valid rectangle, and every row's columns outside it, are 0 */
    const int32_t v0 = lValidTop > lBandTop ? lValidTop : lBandTop;
    const int32_t v1 = lValidBottom < lBandBottom ? lValidBottom : lBandBottom;
    MMemSet(pBand, 0, (size_t)rows * (size_t)lDstPitch);
    if (v0 < v1)
        planeRows(pSrc, lSrcHeight, lSrcPitch, pBand + (ptrdiff_t)(v0 - lBandTop) * lDstPitch, lDstPitch, v0, v1,
                  lValidLeft, lValidRight, xt, yt, nI, bufA, bufB, lDstWidth);
    return QEV_OK;
}

extern "C" TVH_API int32_t vboImageResize_BL(MHandle hMem, const OSKV_OFFSCREEN *pSrc, uint8_t *pDst,
                                             int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch,
                                             int32_t lOutBGR)
{
    return resizeRecord(hMem, pSrc, pDst, lDstWidth, lDstHeight, lDstPitch, lOutBGR);
}

extern "C" TVH_API int32_t resize_C1(MHandle hMem, const img *pSrc, img *pDst)
{
    if (!pSrc || !pDst) return QEV_ERR_PARAM;
    return vboImageResize_BL_C1(hMem, pSrc->imageData, pSrc->width, pSrc->height, pSrc->rowBytes, pDst->imageData,
                                pDst->width, pDst->height, pDst->rowBytes);
}
