/* Half-size point sampling of one plane: every second row, and within it
 * every second pixel, for four byte layouts of the source row (one byte per
 * pixel; three bytes, keeping the middle byte or all three; packed YUYV,
 * keeping the luma). Nothing is filtered or rounded. */
#include <cstddef>
#include <cstdint>

#include "tervane_hdr.h"

namespace {

/* dst[x * n + k] = src[x * step + offset + k] for k < n */
template <int Step, int Offset, int N>
void pickRows(const uint8_t *src, int32_t srcPitch, uint8_t *dst, int32_t dstPitch, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *s = src + (ptrdiff_t)(2 * y) * srcPitch + Offset;
        uint8_t *d = dst + (ptrdiff_t)y * dstPitch;
        for (int32_t x = 0; x < w; ++x)
            for (int k = 0; k < N; ++k) d[(ptrdiff_t)x * N + k] = s[(ptrdiff_t)x * Step + k];
    }
}

} // namespace

extern "C" TVH_API int32_t QEV_CreateDownImagePoint(intptr_t lUnused1, const uint8_t *pSrc, intptr_t lUnused3,
                                                    intptr_t lUnused4, int32_t lSrcPitch, intptr_t lUnused6,
                                                    intptr_t lUnused7, uint8_t *pDst, int32_t lWidth,
                                                    int32_t lHeight, int32_t lDstPitch, intptr_t lUnused12,
                                                    int32_t lMode)
{
    (void)lUnused1, (void)lUnused3, (void)lUnused4, (void)lUnused6, (void)lUnused7, (void)lUnused12;
    if (!pSrc || !pDst || lWidth < 1 || lHeight < 1) return QEV_OK;
    switch (lMode) {
    case 1: pickRows<2, 0, 1>(pSrc, lSrcPitch, pDst, lDstPitch, lWidth, lHeight); break;
    case 2: pickRows<6, 1, 1>(pSrc, lSrcPitch, pDst, lDstPitch, lWidth, lHeight); break;
    case 3: pickRows<6, 0, 3>(pSrc, lSrcPitch, pDst, lDstPitch, lWidth, lHeight); break;
    case 4: pickRows<4, 0, 1>(pSrc, lSrcPitch, pDst, lDstPitch, lWidth, lHeight); break;
    default: break;
    }
    return QEV_OK;
}
