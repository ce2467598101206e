/* Quarter-resolution maps for the tone road's deghosting, and the thread
 * entry that builds each frame's 1/8-size small image. A decimator keeps one
 * 2 x 2 subsample (offsets 0 and 2) of every 4 x 4 cell; the last output
 * column and row repeat their neighbour, so the output is ceil(W/4) x
 * ceil(H/4). Sample positions are clamped to the map, which changes nothing
 * for maps wider and taller than four and keeps tiny maps inside bounds. */
#include <cstddef>
#include <cstdint>

#include "tervane_hdr.h"

namespace {

template <typename T, typename Sum>
void decimate4(const T *src, T *dst, int32_t w, int32_t h, int32_t pitch)
{
    if (!src || !dst || w < 1 || h < 1) return;
    const int32_t wq = (w + 3) / 4, hq = (h + 3) / 4;
    /* cells computed in full; the rest repeat their neighbour */
    const int32_t wc = wq > 1 ? wq - 1 : 1, hc = hq > 1 ? hq - 1 : 1;
    for (int32_t r = 0; r < hc; ++r) {
        const int32_t y1 = 4 * r + 2 < h ? 4 * r + 2 : h - 1;
        const T *s0 = src + (ptrdiff_t)(4 * r) * pitch;
        const T *s1 = src + (ptrdiff_t)y1 * pitch;
        T *o = dst + (ptrdiff_t)r * wq;
        for (int32_t c = 0; c < wc; ++c) {
            const int32_t x0 = 4 * c, x1 = 4 * c + 2 < w ? 4 * c + 2 : w - 1;
            const Sum s = (Sum)s0[x0] + (Sum)s0[x1] + (Sum)s1[x0] + (Sum)s1[x1];
            o[c] = (T)(s >> 2); /* arithmetic shift: the floor of the mean */
        }
        if (wq > 1) o[wq - 1] = o[wq - 2];
    }
    if (hq > 1) MMemCpy(dst + (ptrdiff_t)(hq - 1) * wq, dst + (ptrdiff_t)(hq - 2) * wq, (size_t)wq * sizeof(T));
}

} // namespace

extern "C" TVH_API void *QEV_ThreadDownSamlple(void *pArg)
{
    const QEV_DOWNSAMPLEARG *a = (const QEV_DOWNSAMPLEARG *)pArg;
    if (!a) return (void *)(intptr_t)QEV_ERR_PARAM;
    const int32_t st = KRD_ScaleCropImage(nullptr, a->pSrc, a->pDst, nullptr, 8, 0);
    return (void *)(intptr_t)st;
}

extern "C" TVH_API void ResampleImage4_MByte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                                             int32_t lPitch, int32_t lUnused)
{
    (void)lUnused;
    decimate4<uint8_t, uint32_t>(pSrc, pDst, lWidth, lHeight, lPitch);
}

extern "C" TVH_API void ResampleImage4_MLong(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight,
                                             int32_t lPitch, int32_t lUnused)
{
    (void)lUnused;
    /* four 32-bit values summed in 64 bits: the mean of extreme values stays exact */
    decimate4<int32_t, int64_t>(pSrc, pDst, lWidth, lHeight, lPitch);
}
