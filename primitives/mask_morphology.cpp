/* Morphology on 0/255 byte masks and the chroma blend-region mask.
 *
 * A pass works in place without scratch: a pixel that is to change is first
 * marked with a value that still reads as its old state (254 still on, 1
 * still off), so every decision sees the mask as it was before the pass, and
 * a final sweep turns the marks into their new values. With such marks a
 * pixel of k in-mask 4-neighbours has an off neighbour exactly when their sum
 * is at most 254k - 1, and an on neighbour exactly when it is at least k + 1. */
#include <cstddef>
#include <cstdint>

#include "core/engine_handle.h"
#include "platform/platform.h"

namespace {

/* Erode decides on pixels that are 255, dilate on pixels that are 0. */
template <bool Erode> inline bool changes(int32_t sum, int32_t k)
{
    return Erode ? sum <= 254 * k - 1 : sum >= k + 1;
}

/* Corners test their two neighbours directly. */
template <bool Erode> inline bool cornerChanges(uint8_t a, uint8_t b)
{
    return Erode ? (a == 0 || b == 0) : (a == 255 || b == 255);
}

template <bool Erode> void maskPass(uint8_t *mask, int32_t pitch, int32_t w, int32_t h)
{
    if (!mask || w < 1 || h < 1) return;
    const uint8_t from = Erode ? 255 : 0, mark = Erode ? 254 : 1;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = mask + (ptrdiff_t)y * pitch;
        const uint8_t *up = y > 0 ? row - pitch : nullptr;
        const uint8_t *down = y < h - 1 ? row + pitch : nullptr;
        /* any pixel with fewer than four neighbours inside the mask */
        auto border = [&](int32_t x) {
            if (row[x] != from) return;
            if ((!up || !down) && (x == 0 || x == w - 1) && w >= 2 && h >= 2) {
                const uint8_t a = up ? up[x] : down[x];
                const uint8_t b = x == 0 ? row[1] : row[x - 1];
                if (cornerChanges<Erode>(a, b)) row[x] = mark;
                return;
            }
            int32_t sum = 0, k = 0;
            if (up) sum += up[x], ++k;
            if (down) sum += down[x], ++k;
            if (x > 0) sum += row[x - 1], ++k;
            if (x < w - 1) sum += row[x + 1], ++k;
            if (k && changes<Erode>(sum, k)) row[x] = mark;
        };
        if (up && down && w >= 3) {
            border(0);
            for (int32_t x = 1; x < w - 1; ++x)
                if (row[x] == from && changes<Erode>(up[x] + down[x] + row[x - 1] + row[x + 1], 4))
                    row[x] = mark;
            border(w - 1);
        } else {
            for (int32_t x = 0; x < w; ++x) border(x);
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = mask + (ptrdiff_t)y * pitch;
        for (int32_t x = 0; x < w; ++x) {
            if (Erode) row[x] = row[x] == 254 ? 0 : row[x];
            else row[x] = row[x] ? 255 : 0;
        }
    }
}

} // namespace

extern "C" TVH_API void QEV_Erode_AAP(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight)
{
    maskPass<true>(pMask, lPitch, lWidth, lHeight);
}

extern "C" TVH_API void QEV_Erode_N(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                    int32_t lTimes)
{
    for (int32_t i = 0; i < lTimes; ++i) maskPass<true>(pMask, lPitch, lWidth, lHeight);
}

extern "C" TVH_API void QEV_Dilate_AAP(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight)
{
    maskPass<false>(pMask, lPitch, lWidth, lHeight);
}

extern "C" TVH_API void QEV_Dilate_N(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                     int32_t lTimes)
{
    for (int32_t i = 0; i < lTimes; ++i) maskPass<false>(pMask, lPitch, lWidth, lHeight);
}

extern "C" TVH_API int32_t QEV_RemoveIsolateBlock_MByte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth,
                                                        int32_t lHeight)
{
    if (!pSrc || !pDst || lWidth < 1 || lHeight < 1) return QEV_OK;
    const int32_t w = lWidth, h = lHeight;
    MMemCpy(pDst, pSrc, (size_t)w * (size_t)h);
    if (h < 3) return QEV_OK;
    for (int32_t y = 1; y < h - 1; ++y) {
        const uint8_t *s = pSrc + (ptrdiff_t)y * w;
        uint8_t *d = pDst + (ptrdiff_t)y * w;
        for (int32_t x = 1; x < w - 1; ++x) {
            if (!s[x]) continue;
            const int32_t n = (s[x - w] != 0) + (s[x + w] != 0) + (s[x - 1] != 0) + (s[x + 1] != 0);
            if (n < 2) d[x] = 0;
        }
    }
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_BlendingImage_UVRegion(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                      int16_t *pMapDeltaU, int16_t *pMapDeltaV,
                                                      int16_t *pMapRefY, int16_t *pMapU3, int16_t *pMapV4,
                                                      int32_t lMapW, int32_t lMapH)
{
    (void)pMapDeltaU, (void)pMapDeltaV, (void)pMapU3, (void)pMapV4;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h || lMapW < 1 || lMapH < 1) return QEV_ERR_PARAM;
    const int16_t *weightLow = h->pCellWeightLow, *refHighlight = h->pMapRefHighlightY;
    if (!pMapRefY || !weightLow || !refHighlight) return QEV_ERR_NOMEM;
    const uint64_t cells64 = (uint64_t)lMapW * (uint64_t)lMapH;
    if (cells64 > SIZE_MAX / sizeof(int16_t)) return QEV_ERR_NOMEM;
    const size_t cells = (size_t)cells64;
    int16_t *mask = (int16_t *)tv_malloc(cells * sizeof(int16_t));
    if (!mask) return QEV_ERR_NOMEM;

    const int32_t rampLow = h->lHighRampLow;
    for (size_t i = 0; i < cells; ++i)
        mask[i] = (pMapRefY[i] > rampLow && (weightLow[i] == 0 || refHighlight[i] < 16)) ? 255 : 0;
    /* a radius-1 mean followed by "any > 0" grows every block by one in all
     * eight directions; without memory the unblurred mask is kept */
    if (QEV_BoxBlur(hMem, mask, lMapW, lMapH, 1, 1) != QEV_OK) tv_note_fallback();
    for (size_t i = 0; i < cells; ++i) mask[i] = mask[i] > 0 ? 255 : 0;

    /* a second build in one run must not leak the first */
    tv_free(h->pCellHighlightMask);
    h->pCellHighlightMask = (uint16_t *)mask;
    return QEV_OK;
}
