/* Sub-pixel windows of 8-bit images as 32-bit Q14 samples (16384 = 1.0):
 * bilinear interpolation with Q14 weights inside the image, the edge rows
 * and columns replicated where the window leaves it. The integer corner of
 * the window is truncated toward zero, not rounded down, so a window whose
 * shifted centre is negative and not whole extrapolates from its neighbours
 * along that axis; the tracker's positions depend on exactly this. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"
#include "vision/vision_internal.h"

/* (a x b) >> 14 from the 14-bit halves of both operands, in wrapping 32-bit
 * arithmetic (unsigned here, so that the wrap is defined). */
TVH_API int32_t QEV_QJ_Mul(int32_t a, int32_t b)
{
    const int32_t ah = a >> 14, bh = b >> 14;
    const uint32_t al = (uint32_t)a & 16383u, bl = (uint32_t)b & 16383u;
    const uint32_t r = (((uint32_t)ah * (uint32_t)bh) << 14) + (uint32_t)ah * bl + al * (uint32_t)bh + ((al * bl) >> 14);
    return (int32_t)r;
}

TVH_API void QEV_icmBilinearRow_8u32s(const uint8_t *s0, const uint8_t *s1, int32_t n, int32_t *dst, int32_t w00,
                                      int32_t w01, int32_t w10, int32_t w11)
{
    for (int32_t i = 0; i < n; ++i) dst[i] = w00 * s0[i] + w01 * s0[i + 1] + w10 * s1[i] + w11 * s1[i + 1];
}

TVH_API int32_t QEV_icmGetRectSubPix_8u32s_C1R(const uint8_t *src, int32_t srcStep, int32_t srcWidth,
                                               int32_t srcHeight, int32_t *dst, int32_t dstStep, int32_t winW,
                                               int32_t winH, float centreX, float centreY)
{
    if (winH < 1 || winW < 1 || srcWidth < 1 || srcHeight < 1) return 0;
    const ptrdiff_t dstPitch = dstStep & ~3;
    /* far-off centres are clamped first: the window then lies wholly outside
     * and gets the replicated edge either way */
    const float cx = tvv_clampPos(centreX - (float)((winW - 1) >> 1));
    const float cy = tvv_clampPos(centreY - (float)((winH - 1) >> 1));
    const int32_t ix = (int32_t)cx, iy = (int32_t)cy;
    const int32_t fx = (int32_t)((cx - (float)ix) * 16384.0f), fy = (int32_t)((cy - (float)iy) * 16384.0f);
    const int32_t fxy = QEV_QJ_Mul(fx, fy);
    const int32_t w00 = (16384 - fy) - (fx - fxy), w01 = fx - fxy, w10 = fy - fxy, w11 = fxy;

    if (ix >= 0 && (int64_t)ix + winW < srcWidth && iy >= 0 && (int64_t)iy + winH < srcHeight) {
        const uint8_t *s = src + (ptrdiff_t)iy * srcStep + ix;
        for (int32_t r = 0; r < winH; ++r, s += srcStep)
            QEV_icmBilinearRow_8u32s(s, s + srcStep, winW, (int32_t *)((uint8_t *)dst + r * dstPitch), w00, w01, w10,
                                     w11);
        return 0;
    }

    /* Window columns j < L lie left of the image, L <= j < R interpolate
     * between image columns, j >= R replicate the column xr; rows T <= i < B
     * interpolate between two image rows. */
    const int32_t L = ix < 0 ? (-(int64_t)ix < winW ? -ix : winW) : 0;
    int32_t R = (int32_t)((int64_t)srcWidth - ix - 1 < winW ? (int64_t)srcWidth - ix - 1 : winW);
    int32_t xr;
    if (R < 0) {
        R = 0;
        xr = srcWidth - 1;
    } else {
        xr = (int32_t)((int64_t)ix + R);
    }
    if (R < L) R = L;
    if (xr < 0) xr = 0;
    if (xr > srcWidth - 1) xr = srcWidth - 1;
    const int32_t T = iy < 0 ? (int32_t)(-(int64_t)iy) : 0;
    int32_t B = (int32_t)((int64_t)srcHeight - iy - 1 < winH ? (int64_t)srcHeight - iy - 1 : winH);
    if (B < 0) B = 0;
    const int32_t xl = 0;

    int32_t y = iy < 0 ? 0 : (iy > srcHeight - 1 ? srcHeight - 1 : iy);
    int32_t *prev = nullptr;
    for (int32_t i = 0; i < winH; ++i) {
        int32_t *d = (int32_t *)((uint8_t *)dst + i * dstPitch);
        if (i >= T && i < B) {
            const uint8_t *s0 = src + (ptrdiff_t)y * srcStep, *s1 = s0 + srcStep;
            for (int32_t j = 0; j < L; ++j) d[j] = s0[xl] * (16384 - fy) + s1[xl] * fy;
            if (R > L) QEV_icmBilinearRow_8u32s(s0 + ix + L, s1 + ix + L, R - L, d + L, w00, w01, w10, w11);
            for (int32_t j = R; j < winW; ++j) d[j] = s0[xr] * (16384 - fy) + s1[xr] * fy;
            ++y;
        } else if (i == 0 || i == B) {
            const int32_t ys = i < T ? 0 : srcHeight - 1;
            const uint8_t *s = src + (ptrdiff_t)ys * srcStep;
            for (int32_t j = 0; j < L; ++j) d[j] = s[xl] << 14;
            for (int32_t j = L; j < R; ++j)
                d[j] = QEV_QJ_Mul(s[ix + j] << 14, w00 + w10) + QEV_QJ_Mul(s[ix + j + 1] << 14, fx);
            for (int32_t j = R; j < winW; ++j) d[j] = s[xr] << 14;
        } else {
            memcpy(d, prev, (size_t)winW * 4);
        }
        prev = d;
    }
    return 0;
}
