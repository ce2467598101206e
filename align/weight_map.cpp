/* Combine-block maps: pasting the per-tile weight maps into the frame-sized
 * bordered maps, and the map clean-ups of the post stage and the deghosting.
 * Cells hold Q8 weights 0..256 or the ghost markers -1, -2, -3; clean-ups
 * floor the neighbour maxima they copy at -10. */
#include <cmath>
#include <cstring>

#include "core/int_math.h"
#include "core/engine_handle.h"
#include "platform/platform.h"

namespace {

/* The valid window of one axis of the border fill: blocks that a frame shift
 * of d pixels leaves without data are outside it. */
void validRange(int32_t mapN, int32_t gridN, int32_t cells, int32_t d, int32_t *first, int32_t *last)
{
    // A shift is rounded up to whole 32-pixel steps. d = 33 gives 2 + (64 >> 5) = 4 as the first
    // valid index, and d = -1 gives (31 + 1) / 32 = 1, so the last one moves from mapN - 3 to mapN
    // - 4. The 64-bit sums keep extreme shifts from overflowing.
    if (d >= 0) {
        *first = 2 + (int32_t)(((int64_t)d + 31) >> 5);
        *last = mapN - 3;
    } else {
        *first = 2;
        *last = mapN - 3 - (int32_t)((31 - (int64_t)d) / 32);
    }
    *last = tvh_imin(*last, (gridN - 2) * cells);
    /* Keep both ends inside the map so that the cells copied from exist. */
    *first = tvh_clampi(*first, 0, mapN - 1);
    *last = tvh_clampi(*last, 0, mapN - 1);
}

// Zero, -2 and -3 do not count as marked.
inline bool marked(int16_t v) { return v > 0 || v == -1; }

/* The clean-ups judge every cell on the source alone. dst starts as a copy
 * of src; when both are one map the cells are judged on a private copy
 * (*owned, released by the caller). Null only when that copy fails. */
const int16_t *judgeOn(const int16_t *src, int16_t *dst, int32_t w, int32_t h, int16_t **owned)
{
    // The cast makes the whole product size_t. Callers must pass w and h of at least 1, which
    // cleanInterior checks beforehand.
    const size_t bytes = (size_t)w * h * sizeof(int16_t);
    *owned = nullptr;
    // Two different maps must not overlap partly, since memcpy does not allow it. The full copy
    // also gives dst its border cells, which the passes never write.
    if (src != dst) {
        std::memcpy(dst, src, bytes);
        return src;
    }
    *owned = (int16_t *)tv_malloc(bytes);
    if (*owned) std::memcpy(*owned, src, bytes);
    // The caller then reads from the copy while it overwrites the map, so a changed cell cannot
    // influence the verdict on its neighbours.
    return *owned;
}

/* One clean-up pass over the interior cells (the border keeps the source's
 * values): cell(src, i, &dst[i]) judges cell i on the source alone. */
template <typename Cell>
int32_t cleanInterior(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h, Cell cell)
{
    if (!pSrc || !pDst) return QEV_ERR_PARAM;
    // An empty map counts as success and leaves dst untouched.
    if (w < 1 || h < 1) return QEV_OK;
    int16_t *owned;
    // From here pSrc never aliases pDst. owned stays null unless both arguments were the same map.
    pSrc = judgeOn(pSrc, pDst, w, h, &owned);
    if (!pSrc) return QEV_ERR_NOMEM;
    // Only cells with all eight neighbours are visited, so the callbacks can index around i
    // without bounds checks. A 3x3 map has one such cell, and anything narrower or lower has none.
    for (int32_t y = 1; w >= 3 && y < h - 1; ++y) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const size_t i = (size_t)y * w + x;
            cell(pSrc, i, pDst + i);
        }
    }
    tv_free(owned);
    return QEV_OK;
}

} // namespace

extern "C" {

// Pastes one tile's bw x bh block into the map, one cell in from the top left to leave room for
// the border. With bw = 4, column 0 of tile 2 lands at x = 2 * 4 + 0 + 1 = 9. Cells that fall
// outside the map are skipped one by one, so a tile may hang over an edge.
TVH_API int32_t QEV_SetCombineBlock(int16_t *pMap, int32_t mapW, int32_t mapH, const uint16_t *pBlock, int32_t bw,
                                    int32_t bh, int32_t tileX, int32_t tileY)
{
    if (!pMap || !pBlock) return QEV_ERR_PARAM;
    for (int32_t r = 0; r < bh; ++r) {
        const int64_t y = (int64_t)tileY * bh + r + 1;
        if (y < 0 || y >= mapH) continue;
        for (int32_t c = 0; c < bw; ++c) {
            const int64_t x = (int64_t)tileX * bw + c + 1;
            if (x < 0 || x >= mapW) continue;
            pMap[y * mapW + x] = (int16_t)pBlock[(size_t)r * bw + c];
        }
    }
    return QEV_OK;
}

// Overwrites everything outside the valid window with the nearest valid row or column. With mapW =
// 20, gridW = 6, cellsX = 4 and dx = 33, the window is columns 4 to 16, so columns 0 to 3 repeat
// column 4 and columns 17 to 19 repeat column 16.
TVH_API int32_t QEV_FillEdgeCombineBlock(int16_t *pMap, int32_t mapW, int32_t mapH, int32_t gridW, int32_t gridH,
                                         int32_t cellsX, int32_t cellsY, int32_t dx, int32_t dy)
{
    if (!pMap) return QEV_ERR_PARAM;
    if (mapW < 1 || mapH < 1) return QEV_OK;
    int32_t xFirst, xLast, yFirst, yLast;
    validRange(mapW, gridW, cellsX, dx, &xFirst, &xLast);
    validRange(mapH, gridH, cellsY, dy, &yFirst, &yLast);
    // Sides come before top and bottom: the row copies below take whole rows, so the corners are
    // right only if the rows yFirst and yLast are already filled to both ends.
    for (int32_t y = yFirst; y <= yLast; ++y) {
        int16_t *row = pMap + (size_t)y * mapW;
        const int16_t vl = row[xFirst];
        for (int32_t x = 0; x < xFirst; ++x) row[x] = vl;
        const int16_t vr = row[xLast];
        for (int32_t x = xLast + 1; x < mapW; ++x) row[x] = vr;
    }
    const size_t rowBytes = (size_t)mapW * sizeof(int16_t);
    for (int32_t y = 0; y < yFirst; ++y) std::memcpy(pMap + (size_t)y * mapW, pMap + (size_t)yFirst * mapW, rowBytes);
    for (int32_t y = yLast + 1; y < mapH; ++y)
        std::memcpy(pMap + (size_t)y * mapW, pMap + (size_t)yLast * mapW, rowBytes);
    return QEV_OK;
}

// Judges a cell by its four direct neighbours and replaces an outlier with their maximum. A cell
// of -1 among 256, 128, 0 and -2 has three non-negative neighbours and becomes 256. A cell of 80
// among -1, -1, -3 and -2 has none and becomes -1. A zero cell is never changed.
TVH_API int32_t QEV_RemoveIsolateBlock_Old(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h)
{
    return cleanInterior(pSrc, pDst, w, h, [w](const int16_t *src, size_t i, int16_t *out) {
        const int32_t c = src[i];
        const int32_t n[4] = {src[i - 1], src[i - w], src[i + 1], src[i + w]};
        int32_t nonNeg = 0, mx = -10;
        for (int k = 0; k < 4; ++k) {
            nonNeg += n[k] >= 0;
            mx = tvh_imax(mx, n[k]);
        }
        if ((c < 0 && nonNeg >= 3) || (c > 0 && nonNeg == 0)) *out = (int16_t)mx;
    });
}

// Works with a threshold t and all eight neighbours, of which seven must lie on the other side of
// t or on it. With t = 0, a cell of -1 among seven 64s and one -2 becomes 64. The replacement is
// the neighbours' maximum in both directions.
TVH_API int32_t QEV_RemoveIsolateBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h, int32_t t)
{
    return cleanInterior(pSrc, pDst, w, h, [w, t](const int16_t *src, size_t i, int16_t *out) {
        const int32_t c = src[i];
        if (c == t) return;
        int32_t atLeast = 0, atMost = 0, mx = -10;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy) continue;
                // A negative offset wraps in size_t arithmetic and still yields the right index.
                const int32_t v = src[i + (ptrdiff_t)dy * w + dx];
                atLeast += v >= t;
                atMost += v <= t;
                mx = tvh_imax(mx, v);
            }
        }
        if ((c < t && atLeast >= 7) || (c > t && atMost >= 7)) *out = (int16_t)mx;
    });
}

// Lowers a full-weight cell to its smallest direct neighbour when at least two of them are below
// 28 and at most one is above 255. A 256 among 0, 20, 100 and 256 becomes 0. Ghost markers count
// as dark too, so a marker can be the value copied.
TVH_API int32_t QEV_CheckOddBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h)
{
    return cleanInterior(pSrc, pDst, w, h, [w](const int16_t *src, size_t i, int16_t *out) {
        if (src[i] <= 255) return;
        const int32_t n[4] = {src[i - 1], src[i - w], src[i + 1], src[i + w]};
        int32_t dark = 0, bright = 0, mn = 512;
        for (int k = 0; k < 4; ++k) {
            dark += n[k] < 28;
            bright += n[k] > 255;
            mn = tvh_imin(mn, n[k]);
        }
        if (dark >= 2 && bright <= 1) *out = (int16_t)mn;
    });
}

TVH_API int32_t QEV_CheckNormalImage(QEV_EXP_HANDLE *h, int16_t *pRef, int16_t *pLow, int16_t *pOver, int32_t w,
                                     int32_t hgt)
{
    if (!h || !pRef || !pLow || !pOver) return QEV_ERR_PARAM;
    // With n = 0 the loops over the maps do nothing, but the flags in the handle are still set.
    const int64_t n = (w > 0 && hgt > 0) ? (int64_t)w * hgt : 0;

    int64_t dark = 0;
    if (h->lHighThresh > 255) {
        for (int64_t i = 0; i < n; ++i) dark += pLow[i] >= 2;
    } else {
        for (int64_t i = 0; i < n; ++i) dark += pRef[i] < 129;
    }
    // More than a tenth of the cells must qualify: of 100 cells, 10 are not enough and 11 are.
    h->lDarkScene = 10 * dark > n ? 1 : 0;

    /* 5 % quantile bin of the reference luma histogram. */
    int32_t b = 0;
    // Without a usable histogram b stays 0, which fails the b > 7 test below.
    const uint32_t *hist = (h->lImgIndex3 >= 0 && h->lImgIndex3 <= 2) ? h->ppHistY[h->lImgIndex3] : nullptr;
    if (hist) {
        // For a rectangle of 4000 by 3000 and a subsample of 4, q is 150000 samples. A subsample
        // of 0 is taken as 1.
        const double q = std::trunc((double)h->lCheckRect[2] * 0.05 * (double)h->lCheckRect[3] /
                                    (double)(h->lHistSubsample ? h->lHistSubsample : 1));
        uint64_t sum = 0;
        for (int32_t k = 0; k < 256; ++k) {
            sum += hist[k];
            if ((double)sum >= q) {
                b = k;
                break;
            }
        }
    }

    int64_t used = 0;
    for (int64_t i = 0; i < n; ++i) used += marked(pOver[i]);
    h->lThirdFrameUsed = 0;
    // Three outcomes, shown for n = 190: up to 10 marked cells are handed to the reference and the
    // flag stays 0; from 11 to 38 the flag depends on b, being 0 if b > 7; from 39 on it is 1.
    if (n > 18 * used) {
        /* The over frame covers too little to matter: its cells go to the
         * reference. */
        for (int64_t i = 0; i < n; ++i) {
            if (marked(pOver[i])) {
                pOver[i] = 0;
                pRef[i] = 256;
            }
        }
    } else if (!(b > 7 && n >= 5 * used)) {
        h->lThirdFrameUsed = 1;
    }

    // Runs last so that it overrides the edits above and gives the low map all the weight. The
    // flags already stored in the handle remain.
    if (h->lHighRampLow == 0) {
        for (int64_t i = 0; i < n; ++i) {
            pRef[i] = 0;
            pLow[i] = 256;
            pOver[i] = 0;
        }
    }
    return QEV_OK;
}

// Gives weight to cells that have none in any map. It works in place and in raster order, so a
// filled cell influences those to its right and below.
TVH_API int32_t QEV_CheckZeroBlock(int16_t *pMap0, int16_t *pMap1, int16_t *pMap2, void *pScratch, int32_t w,
                                   int32_t h)
{
    (void)pScratch;
    if (!pMap0 || !pMap1) return QEV_ERR_PARAM;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = (size_t)y * w + x;
            /* Neighbours inside the map, left and up already processed. */
            size_t nb[4];
            int cnt = 0;
            if (x > 0) nb[cnt++] = i - 1;
            if (y > 0) nb[cnt++] = i - w;
            if (x < w - 1) nb[cnt++] = i + 1;
            if (y < h - 1) nb[cnt++] = i + w;
            if (pMap2) {
                if (pMap1[i] < 0) pMap1[i] = 0;
                if (pMap2[i] < 0) pMap2[i] = 0;
                if (pMap0[i] < 0) pMap0[i] = 0;
                // Past this line all the maps given are zero at i.
                if (pMap0[i] > 0 || pMap1[i] != 0 || pMap2[i] != 0) continue;
                int32_t m1 = 0, m2 = 0, s1 = 0, s2 = 0;
                for (int k = 0; k < cnt; ++k) {
                    m1 = tvh_imax(m1, pMap1[nb[k]]);
                    m2 = tvh_imax(m2, pMap2[nb[k]]);
                    s1 += pMap1[nb[k]];
                    s2 += pMap2[nb[k]];
                }
                pMap0[i] = 256;
                // The neighbours' sums pick which map joins the reference, and a tie goes to
                // pMap1. Sums of 50 and 30 with a largest pMap1 neighbour of 40 store 40 there.
                // The floor of 1 keeps the weight from being zero.
                if (s1 < s2)
                    pMap2[i] = (int16_t)tvh_imax(m2, 1);
                else
                    pMap1[i] = (int16_t)tvh_imax(m1, 1);
            } else {
                if (pMap1[i] < 0) pMap1[i] = 0;
                // pMap0 is not clamped in this branch, so a marker in it counts as non-zero and
                // the cell is left alone.
                if (pMap0[i] != 0 || pMap1[i] != 0) continue;
                int32_t m0 = 0, m1 = 0;
                for (int k = 0; k < cnt; ++k) {
                    m0 = tvh_imax(m0, pMap0[nb[k]]);
                    m1 = tvh_imax(m1, pMap1[nb[k]]);
                }
                pMap0[i] = (int16_t)tvh_imax(1, m0);
                pMap1[i] = (int16_t)tvh_imax(1, m1);
            }
        }
    }
    return QEV_OK;
}

// Averages nothing: it gives one map the full weight of 256 and clears the other two. Modes 0 and
// 1 pick pMap0 and pMap1, and any other value picks pMap2.
TVH_API int32_t QEV_SetAverage(int16_t *pMap0, int16_t *pMap1, int16_t *pMap2, int32_t w, int32_t h, int32_t mode)
{
    if (!pMap0 || !pMap1 || !pMap2) return QEV_ERR_PARAM;
    const int16_t v0 = mode == 0 ? 256 : 0, v1 = mode == 1 ? 256 : 0, v2 = (mode != 0 && mode != 1) ? 256 : 0;
    const int64_t n = (w > 0 && h > 0) ? (int64_t)w * h : 0;
    for (int64_t i = 0; i < n; ++i) {
        pMap0[i] = v0;
        pMap1[i] = v1;
        pMap2[i] = v2;
    }
    return QEV_OK;
}

TVH_API int32_t QEV_BoxBlur_Int32(MHandle hMem, int32_t *pMap, int32_t w, int32_t h, int32_t r, int32_t flag)
{
    (void)hMem;
    if (!pMap) return QEV_ERR_PARAM;
    if (r < 0) return QEV_ERR_PARAM;
    if (w < 1 || h < 1) return QEV_OK;
    const int32_t n = 2 * r + 1;
    // One extra row and column hold the zeros that the window differences start from. For w = 4
    // and r = 1, L is 7: six extended columns plus the zero one.
    const size_t L = (size_t)w + 2 * r + 1, rows = (size_t)h + 2 * r + 1;
    /* Integral of the map extended by r replicated cells on every side; kept
     * in wrapping 32-bit arithmetic, whose window differences are exact
     * whenever the window sum itself fits. */
    uint32_t *I = (uint32_t *)tv_malloc(L * rows * sizeof(uint32_t));
    if (!I) return QEV_ERR_NOMEM;
    std::memset(I, 0, L * sizeof(uint32_t));
    for (size_t e = 0; e + 1 < rows; ++e) {
        const int32_t my = tvh_clampi((int32_t)e - r, 0, h - 1);
        const int32_t *src = pMap + (size_t)my * w;
        uint32_t *out = I + (e + 1) * L, *above = I + e * L;
        out[0] = 0;
        uint32_t run = 0;
        for (size_t k = 0; k + 1 < L; ++k) {
            run += (uint32_t)src[tvh_clampi((int32_t)k - r, 0, w - 1)];
            out[k + 1] = run + above[k + 1];
        }
    }
    const int64_t nn = (int64_t)n * n;
    // Rounded Q16 reciprocal of the window area. For r = 1 it is 131081 / 18 = 7282, and nine
    // cells of 256 sum to 2304, which scales back to 256.
    const int64_t M = (nn + 131072) / (2 * nn);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t *top = I + (size_t)y * L, *bot = I + ((size_t)y + n) * L;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t S = (int32_t)(bot[x + n] - top[x + n] - bot[x] + top[x]);
            const int32_t v = (int32_t)(((int64_t)S * M + 32768) >> 16);
            int32_t &cell = pMap[(size_t)y * w + x];
            // With flag 0 negative cells keep their value, though they still count in their
            // neighbours' sums.
            if (flag != 0 || cell >= 0) cell = v;
        }
    }
    tv_free(I);
    return QEV_OK;
}

} // extern "C"
