/* Filters for small maps (block-resolution weights and markers, thumbnails,
 * small-image masks): box means through an integral image, a cross minimum,
 * a separable [1 2 1] smoothing and grey morphology with acceptance ranges. */
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Byte count of a products of sizes, or 0 when it does not fit size_t. */
size_t bytesFor(uint64_t a, uint64_t b, uint64_t unit, uint64_t extra = 0)
{
    const uint64_t n = a * b; /* both factors are below 2^31 */
    if (n > (UINT64_MAX - extra) / unit) return 0;
    const uint64_t total = n * unit + extra;
    return total > SIZE_MAX ? 0 : (size_t)total;
}

/* Box mean of a (2r + 1)^2 window over the map padded by replicated edges.
 * The integral image holds modular 32-bit sums: every window sum is exact as
 * long as it fits 32 bits signed, which r <= 127 guarantees for 16-bit cells.
 * The mean is (S x M + 32768) >> 16 with M = 65536 / n^2 rounded half up;
 * the product is taken in 64 bits so large sums cannot overflow. */
template <typename Cell, bool Byte>
int32_t boxMean(Cell *map, int32_t w, int32_t h, int32_t r, bool keepNegative)
{
    if (!map || w < 1 || h < 1) return QEV_OK;
    if (r < 0 || r > 127) return QEV_ERR_PARAM;
    const int32_t n = 2 * r + 1;
    const int32_t cols = w + 2 * r + 1, rows = h + 2 * r + 1;
    const size_t bytes = bytesFor((uint64_t)cols, (uint64_t)rows, sizeof(uint32_t));
    if (!bytes) return QEV_ERR_NOMEM;
    uint32_t *integral = (uint32_t *)tv_malloc(bytes);
    if (!integral) return QEV_ERR_NOMEM;
    MMemSet(integral, 0, (size_t)cols * sizeof(uint32_t)); /* row 0; the others are written whole */

    for (int32_t a = 1; a < rows; ++a) {
        int32_t sy = a - 1 - r;
        sy = sy < 0 ? 0 : (sy >= h ? h - 1 : sy);
        const Cell *row = map + (ptrdiff_t)sy * w;
        uint32_t *cur = integral + (ptrdiff_t)a * cols;
        const uint32_t *prev = cur - cols;
        uint32_t run = 0;
        int32_t b = 1;
        cur[0] = 0;
        const uint32_t first = (uint32_t)(int32_t)row[0], last = (uint32_t)(int32_t)row[w - 1];
        for (int32_t k = 0; k < r; ++k, ++b) cur[b] = prev[b] + (run += first);
        for (int32_t x = 0; x < w; ++x, ++b) cur[b] = prev[b] + (run += (uint32_t)(int32_t)row[x]);
        for (int32_t k = 0; k < r; ++k, ++b) cur[b] = prev[b] + (run += last);
    }

    const int64_t m = ((int64_t)n * n + 131072) / (2 * (int64_t)n * n);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t *top = integral + (ptrdiff_t)y * cols;
        const uint32_t *bot = top + (ptrdiff_t)n * cols;
        Cell *out = map + (ptrdiff_t)y * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t s = (int32_t)(bot[x + n] - bot[x] - top[x + n] + top[x]);
            const int64_t mean = ((int64_t)s * m + 32768) >> 16;
            if constexpr (Byte) {
                out[x] = (Cell)(mean > 255 ? 255 : (mean < 0 ? 0 : mean));
            } else {
                if (keepNegative && out[x] < 0) continue;
                out[x] = (Cell)(int16_t)(uint16_t)(uint64_t)mean;
            }
        }
    }
    tv_free(integral);
    return QEV_OK;
}

/* floor(a / b) for b > 0. */
inline int32_t floorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

/* Clipped window of the cell (y, x): rows y0..y1, columns x0..x1. */
struct Window {
    int32_t y0, y1, x0, x1;
};
inline Window windowAt(int32_t y, int32_t x, int32_t ry, int32_t rx, int32_t w, int32_t h)
{
    Window win;
    win.y0 = y - ry < 0 ? 0 : y - ry;
    win.y1 = y + ry >= h ? h - 1 : y + ry;
    win.x0 = x - rx < 0 ? 0 : x - rx;
    win.x1 = x + rx >= w ? w - 1 : x + rx;
    return win;
}

/* Grey morphology: the window's extreme (Max: maximum, else minimum) is
 * written where accept() holds, the source cell elsewhere. */
template <bool Max, typename Accept>
void morph(const int16_t *src, int16_t *dst, int32_t w, int32_t h, int32_t pitch, int32_t ry, int32_t rx,
           Accept accept)
{
    if (!src || !dst || h < 1 || w < 1) return;
    if (ry < 0) ry = 0; /* an empty window leaves the source cell */
    if (rx < 0) rx = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int16_t s = src[(ptrdiff_t)y * pitch + x];
            const Window win = windowAt(y, x, ry, rx, w, h);
            int16_t e = s;
            for (int32_t yy = win.y0; yy <= win.y1; ++yy) {
                const int16_t *row = src + (ptrdiff_t)yy * pitch;
                for (int32_t xx = win.x0; xx <= win.x1; ++xx)
                    e = Max ? (row[xx] > e ? row[xx] : e) : (row[xx] < e ? row[xx] : e);
            }
            dst[(ptrdiff_t)y * pitch + x] = accept(e) ? e : s;
        }
}

} // namespace

extern "C" TVH_API int32_t QEV_BoxBlur(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight,
                                       int32_t lRadius, int32_t lAllCells)
{
    (void)hMem;
    return boxMean<int16_t, false>(pMap, lWidth, lHeight, lRadius, lAllCells == 0);
}

extern "C" TVH_API int32_t QEV_BoxBlur_Byte(MHandle hMem, uint8_t *pMap, int32_t lWidth, int32_t lHeight,
                                            int32_t lRadius, int32_t lFlag)
{
    (void)hMem;
    (void)lFlag;
    return boxMean<uint8_t, true>(pMap, lWidth, lHeight, lRadius, false);
}

extern "C" TVH_API int32_t QEV_LumLowExtend(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight)
{
    (void)hMem;
    if (!pMap || lWidth < 1 || lHeight < 1) return QEV_OK;
    const int32_t w = lWidth, h = lHeight;
    const size_t bytes = bytesFor((uint64_t)w, (uint64_t)h, sizeof(int16_t));
    int16_t *scratch = bytes ? (int16_t *)tv_malloc(bytes) : nullptr;
    if (!scratch) return QEV_ERR_NOMEM;
    if (h >= 3) {
        for (int32_t y = 1; y < h - 1; ++y) {
            const int16_t *row = pMap + (ptrdiff_t)y * w;
            int16_t *s = scratch + (ptrdiff_t)y * w;
            for (int32_t x = 1; x < w - 1; ++x) {
                int16_t v = row[x - w];
                if (row[x + w] < v) v = row[x + w];
                if (row[x - 1] < v) v = row[x - 1];
                if (row[x + 1] < v) v = row[x + 1];
                s[x] = v;
            }
        }
        for (int32_t y = 1; y < h - 1; ++y) {
            int16_t *row = pMap + (ptrdiff_t)y * w;
            const int16_t *s = scratch + (ptrdiff_t)y * w;
            for (int32_t x = 1; x < w - 1; ++x)
                if (s[x] < row[x]) row[x] = s[x];
        }
    }
    tv_free(scratch);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_SmoothCombine3x3(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight)
{
    (void)hMem;
    if (!pMap || lWidth < 1 || lHeight < 1) return QEV_OK;
    const int32_t w = lWidth, h = lHeight;
    const size_t bytes = bytesFor((uint64_t)w, (uint64_t)h, 8, 12);
    uint8_t *block = bytes ? (uint8_t *)tv_malloc(bytes) : nullptr;
    if (!block) return QEV_ERR_NOMEM;
    int32_t *hsum = (int32_t *)block;
    int32_t *hwt = hsum + (ptrdiff_t)w * h;
    int32_t *kernel = hwt + (ptrdiff_t)w * h;
    kernel[0] = 1;
    kernel[1] = 2;
    kernel[2] = 1;

    for (int32_t y = 0; y < h; ++y) {
        const int16_t *m = pMap + (ptrdiff_t)y * w;
        int32_t *s = hsum + (ptrdiff_t)y * w, *wt = hwt + (ptrdiff_t)y * w;
        for (int32_t x = 0; x < w; ++x) {
            int32_t sum = kernel[1] * m[x], weight = kernel[1];
            if (x > 0) sum += kernel[0] * m[x - 1], weight += kernel[0];
            if (x < w - 1) sum += kernel[2] * m[x + 1], weight += kernel[2];
            s[x] = sum;
            wt[x] = weight;
        }
    }
    /* signed floor division keeps the half-up rounding for negative cells */
    for (int32_t y = 0; y < h; ++y) {
        const int32_t *s = hsum + (ptrdiff_t)y * w, *wt = hwt + (ptrdiff_t)y * w;
        int16_t *out = pMap + (ptrdiff_t)y * w;
        const bool up = y > 0, down = y < h - 1;
        for (int32_t x = 0; x < w; ++x) {
            int32_t S = kernel[1] * s[x], W = kernel[1] * wt[x];
            if (up) S += kernel[0] * s[x - w], W += kernel[0] * wt[x - w];
            if (down) S += kernel[2] * s[x + w], W += kernel[2] * wt[x + w];
            out[x] = (int16_t)(W == 16 ? (2 * S + 16) >> 5 : floorDiv(2 * S + W, 2 * W));
        }
    }
    tv_free(block);
    return QEV_OK;
}

extern "C" TVH_API void QEV_MorphDilation(const int16_t *pSrc, const int16_t *pUnused, int16_t *pDst,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lRadius,
                                          int32_t lLow, int32_t lHigh)
{
    (void)pUnused;
    morph<true>(pSrc, pDst, lWidth, lHeight, lPitch, lRadius, lRadius,
                [=](int32_t e) { return lLow <= e && e <= lHigh; });
}

extern "C" TVH_API void QEV_MorphErosion(const int16_t *pSrc, int16_t *pDst, int32_t lWidth, int32_t lHeight,
                                         int32_t lPitch, int32_t lRadius, int32_t lThresh)
{
    morph<false>(pSrc, pDst, lWidth, lHeight, lPitch, lRadius, lRadius,
                 [=](int32_t e) { return e <= lThresh; });
}

extern "C" TVH_API void QEV_MorphErosionYDirect(const int16_t *pSrc, int16_t *pDst, int32_t lWidth,
                                                int32_t lHeight, int32_t lPitch, int32_t lRadius,
                                                int32_t lThresh)
{
    morph<false>(pSrc, pDst, lWidth, lHeight, lPitch, lRadius, 0, [=](int32_t e) { return e <= lThresh; });
}
