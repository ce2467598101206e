/* Gaussian pyramid-down of 8-bit one-channel images: the 5 x 5 kernel
 * (1 4 6 4 1)^2 / 256 centred on every second pixel of every second row,
 * with indices outside the source mirrored about the edge pixel. The even
 * part of a source is halved through a six-row ring of horizontal sums, each
 * source row filtered once; the border operation then recomputes the last
 * columns and rows of an odd-sized source with the mirror taken about the
 * real last column or row. */
#include <stdint.h>

#include "tervane_hdr.h"
#include "vision/vision_internal.h"

namespace {

const int32_t kTap[5] = {1, 4, 6, 4, 1};

/* Mirror about the edge pixel without repeating it, again until inside;
 * a one-pixel extent has only index 0. */
inline int32_t mirror(int32_t p, int32_t n)
{
    if (n <= 1) return 0;
    while (p < 0 || p > n - 1) p = p < 0 ? -p : 2 * (n - 1) - p;
    return p;
}

/* Horizontal sum centred on source column x of a row of width w. */
inline int32_t hsumAt(const uint8_t *s, int32_t x, int32_t w)
{
    if (x >= 2 && x + 2 < w) return s[x - 2] + 4 * s[x - 1] + 6 * s[x] + 4 * s[x + 1] + s[x + 2];
    int32_t v = 0;
    for (int32_t b = -2; b <= 2; ++b) v += kTap[b + 2] * s[mirror(x + b, w)];
    return v;
}

/* h sums of one source row of (even) width w into out. */
void hpass(const uint8_t *s, int32_t w, int32_t *out)
{
    const int32_t h = w >> 1;
    if (h <= 0) return;
    out[0] = hsumAt(s, 0, w);
    for (int32_t c = 1; c < h - 1; ++c) {
        const uint8_t *p = s + 2 * c;
        out[c] = p[-2] + 4 * p[-1] + 6 * p[0] + 4 * p[1] + p[2];
    }
    if (h > 1) out[h - 1] = hsumAt(s, 2 * (h - 1), w);
}

} // namespace

TVH_API int32_t QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(int32_t width, int32_t height, int32_t dataType,
                                                      int32_t *size)
{
    if (!size) return QEV_CM_NULLPTR;
    if (width < 0 || (width & 1)) return QEV_CM_BADSIZE;
    const int64_t m = width > height ? width : height;
    int64_t need;
    if (dataType == 1 || dataType == 2 || dataType == 9) {
        need = 48 * m;
    } else if (dataType == 14) {
        need = 96 * m;
    } else {
        *size = 0;
        return QEV_CM_BADARG;
    }
    /* a size the 32-bit answer cannot hold is refused, not wrapped */
    if (need > INT32_MAX) {
        *size = 0;
        return QEV_CM_BADSIZE;
    }
    *size = (int32_t)need;
    return 0;
}

TVH_API int32_t QEV_icmPyrDown_Gauss5x5_8u_C1R(const uint8_t *src, int32_t srcStep, uint8_t *dst, int32_t dstStep,
                                               int32_t roiWidth, int32_t roiHeight, int32_t *buffer)
{
    if (roiHeight < 1) return 0;
    const int32_t W = roiWidth, H = roiHeight, h = W >> 1;
    if (h < 1) return 0;
    int32_t *ring[6];
    for (int k = 0; k < 6; ++k) ring[k] = buffer + (ptrdiff_t)k * h;
    int32_t done = 0; /* source rows filtered so far */
    for (int32_t i = 0; i < H / 2; ++i) {
        const int32_t c = 2 * i, need = c + 2 < H ? c + 2 : H - 1;
        for (; done <= need; ++done) hpass(src + (ptrdiff_t)done * srcStep, W, ring[done % 6]);
        const int32_t *r0 = ring[mirror(c - 2, H) % 6], *r1 = ring[mirror(c - 1, H) % 6], *r2 = ring[c % 6],
                      *r3 = ring[mirror(c + 1, H) % 6], *r4 = ring[mirror(c + 2, H) % 6];
        uint8_t *d = dst + (ptrdiff_t)i * dstStep;
        for (int32_t x = 0; x < h; ++x) d[x] = (uint8_t)((r0[x] + 4 * r1[x] + 6 * r2[x] + 4 * r3[x] + r4[x] + 128) >> 8);
    }
    return 0;
}

TVH_API int32_t QEV_icmPyrDownBorder_8u_C1R(const uint8_t *src, int32_t srcStep, int32_t srcWidth, int32_t srcHeight,
                                            uint8_t *dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                            int32_t *buffer)
{
    const int32_t W = srcWidth, H = srcHeight, dW = dstWidth, dH = dstHeight;
    if (W < 1 || H < 1 || dW < 1 || dH < 1) return 0;
    const int32_t cols = (W & 1) + (2 * dW > W ? 1 : 0), rows = (H & 1) + (2 * dH > H ? 1 : 0);

    /* Column stage: horizontal sums down each recomputed column, then the
     * vertical combination into every destination row. */
    for (int32_t j = dW - cols < 0 ? 0 : dW - cols; j < dW && cols > 0; ++j) {
        int32_t *col = buffer;
        for (int32_t y = 0; y < H; ++y) col[y] = hsumAt(src + (ptrdiff_t)y * srcStep, 2 * j, W);
        for (int32_t i = 0; i < dH; ++i) {
            int32_t v = 128;
            for (int32_t a = -2; a <= 2; ++a) v += kTap[a + 2] * col[mirror(2 * i + a, H)];
            dst[(ptrdiff_t)i * dstStep + j] = (uint8_t)(v >> 8);
        }
    }

    /* Row stage: vertical sums along each recomputed row, then the
     * horizontal combination into every destination column. */
    for (int32_t i = dH - rows < 0 ? 0 : dH - rows; i < dH && rows > 0; ++i) {
        int32_t *row = buffer;
        const uint8_t *s[5];
        for (int32_t a = -2; a <= 2; ++a) s[a + 2] = src + (ptrdiff_t)mirror(2 * i + a, H) * srcStep;
        for (int32_t x = 0; x < W; ++x) row[x] = s[0][x] + 4 * s[1][x] + 6 * s[2][x] + 4 * s[3][x] + s[4][x];
        uint8_t *d = dst + (ptrdiff_t)i * dstStep;
        for (int32_t j = 0; j < dW; ++j) {
            int32_t v = 128;
            for (int32_t b = -2; b <= 2; ++b) v += kTap[b + 2] * row[mirror(2 * j + b, W)];
            d[j] = (uint8_t)(v >> 8);
        }
    }
    return 0;
}
