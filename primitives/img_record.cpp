/* The img record (an interleaved image with a row-pointer table) and its
 * utilities: creation, copies and wrappers over a caller's pixels, grey and
 * L*a*b* conversions, per-pixel differences and masks, 8/32-bit sample
 * conversions and a Q8 bilinear resize. Pixels are reached through the row
 * table only. Creation checks its sizes (in 64 bits, rejecting anything that
 * does not fit the record's 32-bit fields) and returns every block it got
 * when one is missing; the releases accept null. */
#include <cstddef>
#include <cstdint>

#include "primitives/img_internal.h"
#include "tervane_hdr.h"

namespace {

/* Record and row table over data (not owned here); null when a block is missing. */
img *newRecord(MHandle hMem, uint8_t *data, int32_t w, int32_t h, int32_t rowBytes, int32_t bitDepth,
               int32_t channels)
{
    img *r = (img *)MMemAlloc(hMem, sizeof(img));
    if (!r) return nullptr;
    uint8_t **rows = (uint8_t **)MMemAlloc(hMem, (size_t)h * sizeof(uint8_t *));
    if (!rows) {
        MMemFree(hMem, r);
        return nullptr;
    }
    *r = img{w, h, rowBytes, rowBytes * h, channels, bitDepth, data, rows};
    for (int32_t y = 0; y < h; ++y) rows[y] = data + (ptrdiff_t)y * rowBytes;
    return r;
}

/* Row bytes of a new record (multiple of 4), or -1 when the sizes are not usable. */
int32_t rowBytesFor(int32_t w, int32_t h, int32_t bitDepth, int32_t channels)
{
    if (w <= 0 || h <= 0 || bitDepth <= 0 || channels <= 0) return -1;
    /* w x channels x bitDepth overflows 64 bits for large factors: bound
     * the product by the largest row before forming it */
    const uint64_t wc = (uint64_t)w * (uint64_t)channels;
    if ((uint64_t)bitDepth > (uint64_t)INT32_MAX * 8 / wc) return -1;
    int64_t rb = (int64_t)(wc * (uint64_t)bitDepth / 8);
    rb = (rb + 3) & ~(int64_t)3;
    if (rb <= 0 || rb > INT32_MAX || rb * h > INT32_MAX || (uint64_t)(rb * h) > SIZE_MAX) return -1;
    if ((uint64_t)h > SIZE_MAX / sizeof(uint8_t *)) return -1;
    return (int32_t)rb;
}

inline int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

/* out[y][x] = f(x, y) over the first record's width and height, one byte per pixel. */
template <typename F>
void perByte(const img *first, img *out, F f)
{
    for (int32_t y = 0; y < first->height; ++y) {
        uint8_t *o = out->access[y];
        for (int32_t x = 0; x < first->width; ++x) o[x] = f(x, y);
    }
}

/* Q8 bilinear resize, clamping the right and bottom taps to the last column and row. */
void resizeQ8(const img *src, img *dst)
{
    if (!src || !dst) return;
    const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;
    const int32_t sc = src->channels, dc = dst->channels;
    const int32_t nc = sc < dc ? sc : dc; /* never read past a source pixel */
    const int64_t sx = ((int64_t)sw << 8) / dw, sy = ((int64_t)sh << 8) / dh;
    for (int32_t j = 0; j < dh; ++j) {
        const int64_t fy = j * sy;
        int32_t y = (int32_t)(fy >> 8);
        const int32_t wy = (int32_t)(fy & 255);
        int32_t y1 = y + 1;
        if (y >= sh - 1) y = y1 = sh - 1;
        const uint8_t *r0 = src->access[y], *r1 = src->access[y1];
        uint8_t *o = dst->access[j];
        for (int32_t i = 0; i < dw; ++i) {
            const int64_t fx = i * sx;
            int32_t x = (int32_t)(fx >> 8);
            const int32_t wx = (int32_t)(fx - 256 * (int64_t)x);
            int32_t x1 = x + 1;
            if (x >= sw - 1) x = x1 = sw - 1;
            for (int32_t c = 0; c < nc; ++c) {
                const int32_t p00 = r0[x * sc + c], p01 = r0[x1 * sc + c];
                const int32_t p10 = r1[x * sc + c], p11 = r1[x1 * sc + c];
                o[i * dc + c] =
                    (uint8_t)(((p10 * wy + p00 * (256 - wy)) * (256 - wx) + (p11 * wy + p01 * (256 - wy)) * wx) >> 16);
            }
        }
    }
}

} // namespace

extern "C" TVH_API img *createimg(MHandle hMem, int32_t lWidth, int32_t lHeight, int32_t lBitDepth, int32_t lChannels)
{
    const int32_t rb = rowBytesFor(lWidth, lHeight, lBitDepth, lChannels);
    if (rb < 0) return nullptr;
    const size_t bytes = (size_t)rb * (size_t)lHeight;
    uint8_t *data = (uint8_t *)MMemAlloc(hMem, bytes);
    if (!data) return nullptr;
    img *r = newRecord(hMem, data, lWidth, lHeight, rb, lBitDepth, lChannels);
    if (!r) {
        MMemFree(hMem, data);
        return nullptr;
    }
    MMemSet(data, 0, bytes);
    return r;
}

extern "C" TVH_API img *cloneimg(MHandle hMem, const img *pSrc)
{
    if (!pSrc || pSrc->height <= 0 || pSrc->dataBytes < 0 || !pSrc->imageData) return nullptr;
    uint8_t *data = (uint8_t *)MMemAlloc(hMem, (size_t)pSrc->dataBytes);
    if (!data) return nullptr;
    img *r = newRecord(hMem, data, pSrc->width, pSrc->height, pSrc->rowBytes, pSrc->bitDepth, pSrc->channels);
    if (!r) {
        MMemFree(hMem, data);
        return nullptr;
    }
    r->dataBytes = pSrc->dataBytes;
    MMemCpy(data, pSrc->imageData, (size_t)pSrc->dataBytes);
    return r;
}

extern "C" TVH_API img *createimg_pesudo(MHandle hMem, uint8_t *pData, int32_t lWidth, int32_t lHeight,
                                         int32_t lBitDepth, int32_t lChannels, int32_t lRowBytes)
{
    if (!pData || lHeight <= 0 || lRowBytes < 0 || (int64_t)lRowBytes * lHeight > INT32_MAX) return nullptr;
    if ((uint64_t)lHeight > SIZE_MAX / sizeof(uint8_t *)) return nullptr;
    return newRecord(hMem, pData, lWidth, lHeight, lRowBytes, lBitDepth, lChannels);
}

extern "C" TVH_API void release_img(MHandle hMem, img **ppImg)
{
    if (!ppImg || !*ppImg) return;
    MMemFree(hMem, (*ppImg)->imageData);
    MMemFree(hMem, (*ppImg)->access);
    MMemFree(hMem, *ppImg);
    *ppImg = nullptr;
}

extern "C" TVH_API void release_img_pesudo(MHandle hMem, img **ppImg)
{
    if (!ppImg || !*ppImg) return;
    MMemFree(hMem, (*ppImg)->access);
    MMemFree(hMem, *ppImg);
    *ppImg = nullptr;
}

extern "C" TVH_API uint8_t *clear_img(img *pImg)
{
    if (!pImg) return nullptr;
    if (pImg->imageData && pImg->dataBytes > 0) MMemSet(pImg->imageData, 0, (size_t)pImg->dataBytes);
    return pImg->imageData;
}

extern "C" TVH_API void to_gray(const img *pSrc, img *pDst)
{
    if (!pSrc || !pDst || pSrc->channels < 3) return;
    const int32_t n = pSrc->channels;
    perByte(pSrc, pDst, [&](int32_t x, int32_t y) {
        const uint8_t *p = pSrc->access[y] + (ptrdiff_t)x * n;
        return (uint8_t)((11u * p[0] + 59u * p[1] + 30u * p[2]) / 100u);
    });
}

extern "C" TVH_API void to_maxgray(const img *pSrc, img *pDst)
{
    if (!pSrc || !pDst || pSrc->channels < 3) return;
    const int32_t n = pSrc->channels;
    perByte(pSrc, pDst, [&](int32_t x, int32_t y) {
        const uint8_t *p = pSrc->access[y] + (ptrdiff_t)x * n;
        const uint8_t m = p[0] > p[1] ? p[0] : p[1];
        return m > p[2] ? m : p[2];
    });
}

extern "C" TVH_API int32_t resize_Cubic1(void) { return 0; }

extern "C" TVH_API void resize_a(const img *pSrc, img *pDst) { resizeQ8(pSrc, pDst); }

extern "C" TVH_API void resize_bgr(const img *pSrc, img *pDst) { resizeQ8(pSrc, pDst); }

extern "C" TVH_API void img_subnorm(const img *pA, const img *pB, img *pOut)
{
    if (!pA || !pB || !pOut) return;
    perByte(pA, pOut, [&](int32_t x, int32_t y) { return (uint8_t)absDiff(pA->access[y][x], pB->access[y][x]); });
}

extern "C" TVH_API void img_subnorm3(const img *pA, const img *pB, const img *pG, img *pOut)
{
    if (!pA || !pB || !pG || !pOut) return;
    perByte(pA, pOut, [&](int32_t x, int32_t y) {
        const int32_t a = pA->access[y][x];
        const int32_t d0 = absDiff(a, pB->access[y][x]), d1 = absDiff(a, pG->access[y][x]);
        return (uint8_t)(d0 > d1 ? d0 : d1);
    });
}

extern "C" TVH_API void img_subnorm2(const img *pA, const img *pB, const img *pG, const img *pD, const img *pE,
                                     img *pOut)
{
    if (!pA || !pB || !pG || !pD || !pE || !pOut) return;
    const img *others[4] = {pB, pG, pD, pE};
    perByte(pA, pOut, [&](int32_t x, int32_t y) {
        const int32_t a = pA->access[y][x];
        int32_t m = 0;
        for (const img *o : others) {
            const int32_t d = absDiff(a, o->access[y][x]);
            m = d > m ? d : m;
        }
        return (uint8_t)m;
    });
}

extern "C" TVH_API void int2byte(const img *pSrc, uint8_t *pBuf)
{
    if (!pSrc || !pBuf) return;
    for (int32_t y = 0; y < pSrc->height; ++y) {
        const int32_t *s = (const int32_t *)(const void *)pSrc->access[y];
        uint8_t *o = pBuf + (ptrdiff_t)y * pSrc->width;
        for (int32_t x = 0; x < pSrc->width; ++x) o[x] = (uint8_t)(uint32_t)s[x];
    }
}

extern "C" TVH_API void byte2int(const uint8_t *pBuf, int32_t lUnused, img *pDst)
{
    (void)lUnused;
    if (!pBuf || !pDst) return;
    for (int32_t y = 0; y < pDst->height; ++y) {
        int32_t *d = (int32_t *)(void *)pDst->access[y];
        const uint8_t *s = pBuf + (ptrdiff_t)y * pDst->width;
        for (int32_t x = 0; x < pDst->width; ++x) d[x] = s[x];
    }
}

extern "C" TVH_API void img_lab(const img *pSrc, img *pDst)
{
    if (!pSrc || !pDst || pSrc->channels < 3 || pDst->channels < 3) return;
    const int32_t sc = pSrc->channels, dc = pDst->channels;
    const int32_t *T1 = tvi_LabCubeRoot, *T2 = tvi_LabLightness;
    for (int32_t y = 0; y < pSrc->height; ++y) {
        const uint8_t *s = pSrc->access[y];
        uint8_t *d = pDst->access[y];
        for (int32_t x = 0; x < pSrc->width; ++x, s += sc, d += dc) {
            const int32_t fY = T1[(37 * s[0] + 366 * s[1] + 109 * s[2] + 256) >> 9];
            const int32_t fZ = T1[(447 * s[0] + 56 * s[1] + 9 * s[2] + 256) >> 9];
            const int32_t fX = T1[(194 * s[0] + 385 * s[1] + 445 * s[2] + 512) >> 10];
            d[0] = (uint8_t)T2[fY];
            d[1] = (uint8_t)(uint32_t)((((fX - fY) * 125) >> 8) - 128);
            d[2] = (uint8_t)(uint32_t)((((fY - fZ) * 25) >> 7) - 128);
        }
    }
}

extern "C" TVH_API void img_or(const img *pA, const img *pB, img *pOut)
{
    if (!pA || !pB || !pOut) return;
    perByte(pA, pOut, [&](int32_t x, int32_t y) { return (uint8_t)((pA->access[y][x] || pB->access[y][x]) ? 255 : 0); });
}

extern "C" TVH_API int32_t compare(const void *pA, const void *pB)
{
    const int32_t a = *(const int32_t *)pA, b = *(const int32_t *)pB;
    return (a > b) - (a < b); /* the difference would overflow for far-apart values */
}
