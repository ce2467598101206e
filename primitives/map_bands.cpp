/* Border bands and size changes of the deghosting's maps: banded copies with
 * a one-cell replicated border (so 3 x 3 operators never leave the map),
 * copies padded to multiples of four and cut back, a four-times enlargement,
 * and the blend of a smoothed quarter-resolution map back into its full map
 * under the widened blend-region mask. Maps are row-major without a pitch of
 * their own unless an argument gives one. */
#include <cstddef>
#include <cstdint>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Banded copy into a dw x dh buffer (dw >= w + 1, dh >= h + 1): column 0
 * repeats column 1, columns w + 1 .. dw - 1 repeat column w, row 0 repeats
 * row 1 and rows h + 1 .. dh - 1 repeat row h. */
template <typename T>
void bandCopy(const T *src, T *dst, int32_t w, int32_t h, int32_t dw, int32_t dh)
{
    for (int32_t y = 0; y < h; ++y) {
        T *d = dst + (ptrdiff_t)(y + 1) * dw;
        MMemCpy(d + 1, src + (ptrdiff_t)y * w, (size_t)w * sizeof(T));
        d[0] = d[1];
        for (int32_t x = w + 1; x < dw; ++x) d[x] = d[w];
    }
    MMemCpy(dst, dst + dw, (size_t)dw * sizeof(T));
    for (int32_t y = h + 1; y < dh; ++y) MMemCpy(dst + (ptrdiff_t)y * dw, dst + (ptrdiff_t)h * dw, (size_t)dw * sizeof(T));
}

struct Plain {
    template <typename T>
    static T map(T v) { return v; }
};
/* Reduced contrast around 128: trunc((v - 128) / 8) + 128, 112 .. 143. */
struct Over {
    static uint8_t map(uint8_t v) { return (uint8_t)((v - 128) / 8 + 128); }
};

inline int32_t up4(int32_t v) { return 4 * ((v + 3) / 4); }

/* Copy padded to multiples of four; the added columns and rows repeat the
 * last column and row. */
template <typename Map, typename T>
void pad4(const T *src, T *dst, int32_t w, int32_t h)
{
    const int32_t w4 = up4(w), h4 = up4(h);
    for (int32_t y = 0; y < h; ++y) {
        const T *s = src + (ptrdiff_t)y * w;
        T *d = dst + (ptrdiff_t)y * w4;
        for (int32_t x = 0; x < w; ++x) d[x] = Map::map(s[x]);
        for (int32_t x = w; x < w4; ++x) d[x] = d[w - 1];
    }
    for (int32_t y = h; y < h4; ++y)
        MMemCpy(dst + (ptrdiff_t)y * w4, dst + (ptrdiff_t)(h - 1) * w4, (size_t)w4 * sizeof(T));
}

template <typename T>
void cut4(const T *src, T *dst, int32_t w, int32_t h)
{
    const int32_t w4 = up4(w);
    for (int32_t y = 0; y < h; ++y)
        MMemCpy(dst + (ptrdiff_t)y * w, src + (ptrdiff_t)y * w4, (size_t)w * sizeof(T));
}

inline bool sized(const void *a, const void *b, int32_t w, int32_t h) { return a && b && w > 0 && h > 0; }

} // namespace

extern "C" TVH_API int32_t QEV_BandSize(const uint16_t *pSrc, uint16_t *pDst, int32_t lWidth, int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) bandCopy(pSrc, pDst, lWidth, lHeight, lWidth + 2, lHeight + 2);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_BandSize_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) bandCopy(pSrc, pDst, lWidth, lHeight, lWidth + 2, lHeight + 2);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_BandSizesd_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight,
                                                int32_t lDstWidth, int32_t lDstHeight)
{
    /* a buffer one column or row short of the band gets no right or bottom
     * band; one shorter than the map itself is refused */
    if (!sized(pSrc, pDst, lWidth, lHeight)) return QEV_OK;
    if (lDstWidth < lWidth + 1 || lDstHeight < lHeight + 1) return QEV_ERR_PARAM;
    bandCopy(pSrc, pDst, lWidth, lHeight, lDstWidth, lDstHeight);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Band4Size_Mbyte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) pad4<Plain>(pSrc, pDst, lWidth, lHeight);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Band4Size_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) pad4<Plain>(pSrc, pDst, lWidth, lHeight);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Band4Size_Mbyte_over(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth,
                                                    int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) pad4<Over>(pSrc, pDst, lWidth, lHeight);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Band4Size_grad(uint8_t *pPlane, int32_t lWidth, int32_t lHeight)
{
    if (!pPlane || lWidth < 1 || lHeight < 1) return QEV_OK;
    const int32_t w = lWidth, h = lHeight;
    const uint64_t n = (uint64_t)w * (uint64_t)h;
    if (n > SIZE_MAX / sizeof(int32_t)) return QEV_ERR_NOMEM;
    int32_t *g = (int32_t *)tv_malloc((size_t)n * sizeof(int32_t));
    if (!g) return QEV_ERR_NOMEM; /* plane unchanged */
    if (h >= 3 && w >= 3) {
        /* every value from the plane as it was; written back afterwards */
        for (int32_t y = 1; y < h - 1; ++y) {
            const uint8_t *p = pPlane + (ptrdiff_t)y * w;
            int32_t *o = g + (ptrdiff_t)y * w;
            for (int32_t x = 1; x < w - 1; ++x) {
                const int32_t c = p[x];
                const int32_t l = p[x - 1] - c, r = p[x + 1] - c, u = p[x - w] - c, d = p[x + w] - c;
                o[x] = ((l < 0 ? -l : l) + (r < 0 ? -r : r) + (u < 0 ? -u : u) + (d < 0 ? -d : d)) / 4;
            }
        }
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) pPlane[(ptrdiff_t)y * w + x] = (uint8_t)g[(ptrdiff_t)y * w + x];
    }
    tv_free(g);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Naro4Size_Mbyte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) cut4(pSrc, pDst, lWidth, lHeight);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Naro4Size_MInt32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight)
{
    if (sized(pSrc, pDst, lWidth, lHeight)) cut4(pSrc, pDst, lWidth, lHeight);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_Rmap4Size_MInt32(const int32_t *pQuarter, int32_t *pDst, int32_t lQuarterPitch,
                                                int32_t lUnused, int32_t lWidth, int32_t lHeight)
{
    (void)lUnused;
    if (!sized(pQuarter, pDst, lWidth, lHeight)) return QEV_OK;
    for (int32_t y = 0; y < lHeight; ++y) {
        const int32_t *q = pQuarter + (ptrdiff_t)(y / 4) * lQuarterPitch;
        int32_t *d = pDst + (ptrdiff_t)y * lWidth;
        for (int32_t x = 0; x < lWidth; ++x) d[x] = q[x / 4];
    }
    return QEV_OK;
}

extern "C" TVH_API void QEV_ReCal_mask(QEV_EXP_HANDLE *pExpHandle, int32_t lWidth, int32_t lHeight)
{
    if (!pExpHandle || !pExpHandle->pBlendMask || lWidth < 1 || lHeight < 1) return;
    int16_t *m = (int16_t *)pExpHandle->pBlendMask;
    /* radius 32: a uniform 255 region comes out at 263; without memory the
     * mask is quantised unblurred */
    if (QEV_BoxBlur(nullptr, m, lWidth, lHeight, 32, 1) != QEV_OK) tv_note_fallback();
    const size_t n = (size_t)lWidth * (size_t)lHeight;
    for (size_t i = 0; i < n; ++i) {
        const int32_t half = m[i] / 2;
        m[i] = (int16_t)(half <= 127 ? 2 * half : 255);
    }
}

extern "C" TVH_API int32_t QEV_Rmap4Size_MInt32_New(QEV_EXP_HANDLE *pExpHandle, const int32_t *pQuarter,
                                                    int32_t *pFull, int32_t lQuarterPitch, int32_t lUnused,
                                                    int32_t lWidth, int32_t lHeight)
{
    (void)lUnused;
    if (!pExpHandle || !pExpHandle->pBlendMask) return QEV_OK; /* no mask: the full map stays */
    if (!sized(pQuarter, pFull, lWidth, lHeight)) return QEV_OK;
    const int16_t *mask = (const int16_t *)pExpHandle->pBlendMask;
    for (int32_t y = 0; y < lHeight; ++y) {
        const int32_t *q = pQuarter + (ptrdiff_t)(y / 4) * lQuarterPitch;
        const int16_t *mr = mask + (ptrdiff_t)y * lWidth;
        int32_t *f = pFull + (ptrdiff_t)y * lWidth;
        for (int32_t x = 0; x < lWidth; ++x) {
            const int64_t m = mr[x];
            /* 64-bit products; the low 32 bits of the shifted blend */
            const int64_t v = ((int64_t)f[x] * (256 - m) + (int64_t)q[x / 4] * m) >> 8;
            f[x] = (int32_t)(uint32_t)(uint64_t)v;
        }
    }
    return QEV_OK;
}
