/* The last step of the tone road: the crop rectangle of the fused result
 * (the area valid in every aligned frame) is stretched over a whole NV12 or
 * NV21 frame by nearest-neighbour sampling. Rows and columns are taken in
 * pairs, so one chroma pair serves each 2 x 2 block of luma. The rectangle's
 * right and bottom are the last column and row sampled. */
#include <cstring>

#include "core/int_math.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Source positions of n destination positions spread over lo..hi: the ends
 * exactly, the inner ones (n / 2 + i x (hi - lo)) / n + lo. */
void fillIndex(int32_t *t, int32_t n, int32_t lo, int32_t hi)
{
    t[0] = lo;
    for (int32_t i = 1; i <= n - 2; ++i) t[i] = (int32_t)((n / 2 + (int64_t)i * (hi - lo)) / n) + lo;
    t[n - 1] = hi;
}

/* dst[d .. d + len) = src[s .. s + len) for each run. Short runs (a
 * shrink or a strong stretch) go byte by byte: a call per byte costs more
 * than the byte. */
struct Run {
    int32_t dst, src, len;
};
static_assert(sizeof(Run) == 3 * sizeof(int32_t), "runs are carved from the index block");

/* Appends len bytes from source column src to the runs: onto the last run
 * when they continue its source, as a new run otherwise (the destination
 * always continues). */
void addToRuns(Run *runs, int32_t *n, int32_t dst, int32_t src, int32_t len)
{
    Run *last = *n > 0 ? &runs[*n - 1] : nullptr;
    if (last && src == last->src + last->len)
        last->len += len;
    else
        runs[(*n)++] = Run{dst, src, len};
}

void copyRuns(uint8_t *dst, const uint8_t *src, const Run *runs, int32_t n)
{
    for (int32_t k = 0; k < n; ++k) {
        const Run &u = runs[k];
        if (u.len >= 16) {
            memmove(dst + u.dst, src + u.src, (size_t)u.len); /* planes a caller aliased stay defined */
        } else {
            for (int32_t i = 0; i < u.len; ++i) dst[u.dst + i] = src[u.src + i];
        }
    }
}

} // namespace

extern "C" TVH_API int32_t ImageResizeBasedRect(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                                QEV_RECT *pRect)
{
    (void)hMem;
    if (!pSrc || !pDst || !pRect) return QEV_ERR_PARAM;
    const uint32_t fmt = pSrc->u32PixelArrayFormat;
    if (fmt != QEV_FMT_NV12 && fmt != QEV_FMT_NV21) return QEV_ERR_FORMAT;
    const int32_t sw = pSrc->width, sh = pSrc->height, dw = pDst->width, dh = pDst->height;
    /* Pairs of rows and columns: both frames must be whole 4:2:0 frames of
     * one layout. */
    if (pDst->u32PixelArrayFormat != fmt || sw < 2 || sh < 2 || dw < 2 || dh < 2 || (dw & 1) || (dh & 1) ||
        (sw & 1) || (sh & 1))
        return QEV_ERR_PARAM;
    if (!pSrc->ppu8Plane[0] || !pSrc->ppu8Plane[1] || !pDst->ppu8Plane[0] || !pDst->ppu8Plane[1])
        return QEV_ERR_PARAM;

    /* Every edge inside the source. */
    QEV_RECT &r = *pRect;
    r.left = tvh_clampi(r.left, 0, sw - 1);
    r.right = tvh_clampi(r.right, 0, sw - 1);
    r.top = tvh_clampi(r.top, 0, sh - 1);
    r.bottom = tvh_clampi(r.bottom, 0, sh - 1);
    if (r.left > r.right || r.top > r.bottom) return QEV_ERR_PARAM;

    /* Index tables, then the runs of consecutive source columns they make:
     * luma columns one by one, chroma pairs two bytes at a time. A crop a
     * little smaller than the frame stretches into a few long runs, each
     * one copy. */
    const size_t nPairs = (size_t)dw / 2;
    int32_t *xs = (int32_t *)tv_malloc(((size_t)dw + (size_t)dh + 3u * (size_t)dw + 3u * nPairs) * sizeof(int32_t));
    if (!xs) return QEV_ERR_NOMEM;
    int32_t *ys = xs + dw;
    Run *lumaRuns = (Run *)(ys + dh), *chromaRuns = lumaRuns + dw;
    fillIndex(xs, dw, r.left, r.right);
    fillIndex(ys, dh, r.top, r.bottom);
    int32_t nLuma = 0, nChroma = 0;
    for (int32_t i = 0; i < dw; ++i) addToRuns(lumaRuns, &nLuma, i, xs[i], 1);
    /* The pair that holds column xs[i] + 1, the last pair at the edge. */
    for (int32_t i = 0; i < dw; i += 2) addToRuns(chromaRuns, &nChroma, i, tvh_imin((xs[i] + 1) & ~1, sw - 2), 2);

    const uint8_t *sY = pSrc->ppu8Plane[0], *sC = pSrc->ppu8Plane[1];
    const int32_t spY = pSrc->pitch[0], spC = pSrc->pitch[1], dpY = pDst->pitch[0], dpC = pDst->pitch[1];
    for (int32_t j = 0; j < dh; j += 2) {
        const uint8_t *s0 = sY + (ptrdiff_t)ys[j] * spY, *s1 = sY + (ptrdiff_t)ys[j + 1] * spY;
        const uint8_t *sc = sC + (ptrdiff_t)(ys[j + 1] / 2) * spC;
        uint8_t *d0 = pDst->ppu8Plane[0] + (ptrdiff_t)j * dpY, *d1 = d0 + dpY;
        uint8_t *dc = pDst->ppu8Plane[1] + (ptrdiff_t)(j / 2) * dpC;
        copyRuns(d0, s0, lumaRuns, nLuma);
        copyRuns(d1, s1, lumaRuns, nLuma);
        copyRuns(dc, sc, chromaRuns, nChroma);
    }
    tv_free(xs);
    return QEV_OK;
}
