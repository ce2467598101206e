/* Denoising filters of the deghost driver's quarter-resolution guide: a
 * median over the window without its centre, and a bilateral filter whose
 * weights fall with distance and with the difference to the centre, so that
 * edges of the guide survive while flat areas lose their noise. Both write
 * into a copy and replace the plane at the end, so every output pixel sees
 * the unchanged input. */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core/simd.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

const char kTag[] = "Tervane-HDR";

#if TVH_SIMD
/* The eight neighbours of sixteen pixels sorted lane by lane: a network of
 * 19 exchanges that sorts any eight values. */
const int kSort8[19][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {1, 2}, {5, 6},
                           {0, 4}, {3, 7}, {1, 5}, {2, 6}, {1, 4}, {3, 6}, {2, 4}, {3, 5}, {3, 4}};

/* Radius-1 medians of row y at columns x .. x + 15 (all inside 1 .. w - 2):
 * the mean of the fourth and fifth smallest neighbour, rounded down. */
inline void median8x16(const uint8_t *plane, uint8_t *out, int32_t w, int32_t y, int32_t x)
{
    using tvh_simd::load;
    const uint8_t *a = plane + (ptrdiff_t)(y - 1) * w + x, *b = a + w, *c = b + w;
    __m128i v[8] = {load(a - 1), load(a), load(a + 1), load(b - 1), load(b + 1), load(c - 1), load(c), load(c + 1)};
    for (const auto &e : kSort8) {
        const __m128i lo = _mm_min_epu8(v[e[0]], v[e[1]]);
        v[e[1]] = _mm_max_epu8(v[e[0]], v[e[1]]);
        v[e[0]] = lo;
    }
    /* floor((p + q) / 2) = (p & q) + ((p ^ q) >> 1), byte by byte */
    const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(v[3], v[4]), 1), _mm_set1_epi8(0x7F));
    tvh_simd::store(out + (ptrdiff_t)y * w + x, _mm_add_epi8(_mm_and_si128(v[3], v[4]), half));
}
#endif

} // namespace

extern "C" {

TVH_API void QEV_quicksort(int32_t *pArr, int32_t lFirst, int32_t lLast)
{
    if (!pArr) return;
    /* Recurse into the shorter side, loop on the longer: the stack stays
     * logarithmic whatever the data. */
    while (lFirst < lLast) {
        const int32_t pivot = pArr[lFirst + (lLast - lFirst) / 2];
        int32_t i = lFirst, j = lLast;
        while (i <= j) {
            while (pArr[i] < pivot) ++i;
            while (pArr[j] > pivot) --j;
            if (i <= j) {
                const int32_t t = pArr[i];
                pArr[i++] = pArr[j];
                pArr[j--] = t;
            }
        }
        if (j - lFirst < lLast - i) {
            QEV_quicksort(pArr, lFirst, j);
            lFirst = i;
        } else {
            QEV_quicksort(pArr, i, lLast);
            lLast = j;
        }
    }
}

TVH_API int32_t QEV_MedianFilter(MHandle hMem, uint8_t *pPlane, int32_t lWidth, int32_t lHeight, int32_t lRadius)
{
    (void)hMem;
    const int32_t r = lRadius, w = lWidth, h = lHeight;
    if (!pPlane || r < 1 || w <= 2 * r || h <= 2 * r) return QEV_OK;
    const int32_t count = (2 * r + 1) * (2 * r + 1) - 1;
    uint8_t *out = (uint8_t *)tv_malloc((size_t)w * (size_t)h);
    int32_t *win = (int32_t *)tv_malloc((size_t)count * sizeof(int32_t));
    if (!out || !win) {
        tv_free(out);
        tv_free(win);
        return QEV_ERR_NOMEM;
    }
    memcpy(out, pPlane, (size_t)w * (size_t)h);
    for (int32_t y = r; y < h - r; ++y) {
        int32_t x = r;
#if TVH_SIMD
        /* the radius the engine uses: sixteen pixels a step, the same medians */
        if (r == 1)
            for (; x + 16 <= w - 1; x += 16) median8x16(pPlane, out, w, y, x);
#endif
        for (; x < w - r; ++x) {
            int32_t n = 0;
            for (int32_t dy = -r; dy <= r; ++dy) {
                const uint8_t *row = pPlane + (ptrdiff_t)(y + dy) * w;
                for (int32_t dx = -r; dx <= r; ++dx)
                    if (dx || dy) win[n++] = row[x + dx];
            }
            QEV_quicksort(win, 0, count - 1);
            out[(ptrdiff_t)y * w + x] = (uint8_t)((win[count / 2 - 1] + win[count / 2]) >> 1);
        }
    }
    memcpy(pPlane, out, (size_t)w * (size_t)h);
    tv_free(out);
    tv_free(win);
    return QEV_OK;
}

TVH_API int32_t QEV_Bilateral_Filter(MHandle hMem, uint8_t *pPlane, int32_t lWidth, int32_t lHeight,
                                     int32_t lRadius)
{
    (void)hMem;
    const int32_t r = lRadius, w = lWidth, h = lHeight;
    if (!pPlane || r < 0 || w < 1 || h < 1) return QEV_OK;
    const int32_t side = 2 * r + 1;
    double *spatial = (double *)tv_malloc((size_t)side * (size_t)side * sizeof(double));
    double *range = (double *)tv_malloc(256 * sizeof(double));
    uint8_t *out = (uint8_t *)tv_malloc((size_t)w * (size_t)h);
    if (!spatial || !range || !out) {
        tv_free(spatial);
        tv_free(range);
        tv_free(out);
        return QEV_ERR_NOMEM;
    }
    /* Spatial weights: the outer product of 1 4 7 4 1 (radius 2 covers it
     * exactly); range weights exp(-d^2 / 512). */
    static const int32_t kP[5] = {1, 4, 7, 4, 1};
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j) spatial[i * side + j] = (i < 5 && j < 5) ? kP[i] * kP[j] : 0;
    for (int32_t d = 0; d < 256; ++d) range[d] = exp(-(double)(d * d) / 512.0);
    tv_log(TV_LOG_INFO, kTag, "h hdr QEV_Bilateral_Filter gweight=0x%x\n", (unsigned)(uintptr_t)spatial);
    tv_log(TV_LOG_INFO, kTag, "h hdr QEV_Bilateral_Filter ltableweight=0x%x\n", (unsigned)(uintptr_t)range);
    tv_log(TV_LOG_INFO, kTag, "h hdr QEV_Bilateral_Filter pDst=0x%x\n", (unsigned)(uintptr_t)out);

    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c = pPlane[(ptrdiff_t)y * w + x];
            double sw = 0, sv = 0;
            for (int32_t dy = -r; dy <= r; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= h) continue;
                const uint8_t *row = pPlane + (ptrdiff_t)yy * w;
                const double *sp = spatial + (dy + r) * side + r;
                for (int32_t dx = -r; dx <= r; ++dx) {
                    const int32_t xx = x + dx;
                    if (xx < 0 || xx >= w) continue;
                    const int32_t v = row[xx];
                    const double wt = sp[dx] * range[v > c ? v - c : c - v];
                    sw += wt;
                    sv += wt * v;
                }
            }
            /* A window without weight (radius above 4 at a corner) keeps the
             * pixel. */
            double o = sw > 0 ? sv / sw + 0.5 : c;
            if (o > 255) o = 255;
            out[(ptrdiff_t)y * w + x] = (uint8_t)o;
        }
    memcpy(pPlane, out, (size_t)w * (size_t)h);
    tv_free(spatial);
    tv_free(range);
    tv_free(out);
    return QEV_OK;
}

} // extern "C"
