/* The 32 x 32 block grid seen per 256 x 256 tile (the tile gather), and
 * statistics on 8-bit planes: padded integral image, block averages with a
 * bright-block pass, grey histogram and a four-neighbour Laplacian. */
#include <cstring>

#include "core/int_math.h"
#include "align/block_maps.h"
#include "tervane_hdr.h"

namespace {

/* Sum and count of the block's samples on the even rows and columns that
 * are brighter than m. */
inline void brightSamples(const uint8_t *blk, int32_t pitch, int32_t bw, int32_t bh, int32_t m, uint32_t *sum,
                          uint32_t *count)
{
    uint32_t s = 0, n = 0;
    for (int32_t y = 0; y < bh; y += 2) {
        const uint8_t *row = blk + (ptrdiff_t)y * pitch;
        for (int32_t x = 0; x < bw; x += 2)
            if (row[x] > m) {
                s += row[x];
                ++n;
            }
    }
    *sum = s;
    *count = n;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_CalNormalBlockLum(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, int32_t tileX, int32_t tileY,
                                      uint32_t *pFlag, int32_t worker)
{
    int16_t *const *buf = worker == 0 ? h->ppTileBufT1 : h->ppTileBufT2;
    for (int k = 0; k < 5; ++k)
        if (!buf[k]) return QEV_ERR_PARAM;
    if (!h->pBlockMapStack) return QEV_ERR_PARAM;
    const size_t n = bw > 0 && bh > 0 ? (size_t)bw * (size_t)bh : 0;
    for (int k = 0; k < 5; ++k) std::memset(buf[k], 0, n * sizeof(int16_t));

    /* The per-tile minimum and the chroma change planes may be missing
     * when an earlier step failed; the tile then counts as not bright by
     * its minimum and has no chroma change. */
    const bool haveMin = h->pRefBlockMin != nullptr;
    const int32_t m = haveMin ? h->pRefBlockMin[(ptrdiff_t)(h->lGridW - 2) * tileY + tileX] : 0;
    const int16_t *ref = tvBlockPlane(h, h->lImgIndex3);
    const int16_t *low = tvBlockPlane(h, h->lImgIndexLow);
    const int16_t *over = tvBlockPlane(h, h->lImgIndexOver);
    const int16_t *du = h->pMapDeltaU, *dv = h->pMapDeltaV;
    const int32_t W = h->lStatMapW, H = h->lStatMapH, CW = h->lCellMapW, hi = h->lHighRampLow;

    int32_t bright = 0, maxLow = 0;
    for (int32_t y = tileY * bh; y < tileY * bh + bh; ++y) {
        if (y >= H) break;
        for (int32_t x = tileX * bw; x < tileX * bw + bw; ++x) {
            if (x >= W) break;
            const ptrdiff_t i = (ptrdiff_t)(y - tileY * bh) * bw + (x - tileX * bw);
            const ptrdiff_t p = (ptrdiff_t)y * W + x, c = (ptrdiff_t)(y + 1) * CW + x + 1;
            buf[0][i] = ref[p];
            buf[1][i] = low[p];
            buf[2][i] = over[p];
            buf[3][i] = du ? du[c] : 0;
            buf[4][i] = dv ? dv[c] : 0;
            if (ref[p] > hi) ++bright;
            if (low[p] > maxLow) maxLow = low[p];
        }
    }
    /* Both local workers gather at once and nothing on their road reads
     * these two; relaxed atomic stores keep the shared writes well defined. */
    __atomic_store_n(&h->lTileCounter, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&h->lTileMaxLow, maxLow, __ATOMIC_RELAXED);
    *pFlag = (bright > 60 || (haveMin && m > hi)) ? 1u : 0u;
    return QEV_OK;
}

TVH_API int32_t QEV_CalIntegral(uint32_t *pOut, const uint8_t *pSrc, int32_t w, int32_t h, int32_t pitch,
                                int32_t r)
{
    const ptrdiff_t L = (ptrdiff_t)w + 2 * r + 1;
    std::memset(pOut, 0, (size_t)(L * (r + 1)) * sizeof(uint32_t));
    uint32_t *row = pOut + L * (r + 1);
    for (int32_t y = 0; y < h; ++y, row += L) {
        const uint8_t *s = pSrc + (ptrdiff_t)y * pitch;
        const uint32_t *above = row - L;
        for (int32_t x = 0; x <= r; ++x) row[x] = 0;
        uint32_t run = 0;
        for (int32_t x = 0; x < w; ++x) {
            run += s[x];
            row[r + 1 + x] = run + above[r + 1 + x];
        }
        const uint32_t last = row[r + w];
        for (int32_t x = 0; x < r; ++x) row[r + 1 + w + x] = last;
    }
    for (int32_t k = 0; k < r; ++k, row += L) std::memcpy(row, row - L, (size_t)L * sizeof(uint32_t));
    return QEV_OK;
}

TVH_API int32_t QEV_CalAverageLum(uint32_t *pBlockLum, uint32_t *pSummary, int32_t nbx, int32_t nby,
                                  const uint8_t *pImg, int32_t width, int32_t height, int32_t pitch, int32_t x0,
                                  int32_t x1, int32_t y0, int32_t y1, uint8_t *pFlags)
{
    if (nbx < 1 || nby < 1) return QEV_ERR_PARAM;
    const int32_t bw = width / nbx, bh = height / nby;
    if (bw < 1 || bh < 1) return QEV_ERR_PARAM;
    std::memset(pBlockLum, 0, (size_t)nbx * (size_t)nby * sizeof(uint32_t));
    for (int32_t by = 0; by < nby; ++by)
        for (int32_t bx = 0; bx < nbx; ++bx) {
            const uint8_t *blk = pImg + (ptrdiff_t)by * bh * pitch + (ptrdiff_t)bx * bw;
            uint32_t s = 0;
            for (int32_t y = 0; y < bh; y += 2)
                for (int32_t x = 0; x < bw; x += 2) s += blk[(ptrdiff_t)y * pitch + x];
            pBlockLum[by * nbx + bx] = s;
        }

    /* Window summary: 4 S over 1024 per block of the window, in 64 bits
     * and by the window's own area, so wide windows cannot overflow and an
     * empty or one-sided window cannot divide by zero. For the square
     * windows it is meant for, the area is the side squared. */
    const int32_t bx0 = tvh_clampi(x0 / bw, 0, nbx), bx1 = tvh_clampi(x1 / bw, 0, nbx);
    const int32_t by0 = tvh_clampi(y0 / bh, 0, nby), by1 = tvh_clampi(y1 / bh, 0, nby);
    if (by0 >= by1 || bx0 >= bx1) {
        *pSummary = 0;
    } else {
        uint64_t S = 0;
        for (int32_t by = by0; by < by1; ++by)
            for (int32_t bx = bx0; bx < bx1; ++bx) S += pBlockLum[by * nbx + bx];
        const uint64_t area = (uint64_t)(bx1 - bx0) * (uint64_t)(by1 - by0);
        *pSummary = (uint32_t)((4 * S) / (1024 * area));
    }

    for (int32_t b = 0; b < nbx * nby; ++b) pBlockLum[b] = (pBlockLum[b] + 128) >> 8;

    for (int32_t by = 0; by < nby; ++by)
        for (int32_t bx = 0; bx < nbx; ++bx) {
            const int32_t b = by * nbx + bx;
            const int32_t m = (int32_t)pBlockLum[b];
            if (m < 129) {
                pFlags[b] = 0;
                continue;
            }
            uint32_t s, n;
            brightSamples(pImg + (ptrdiff_t)by * bh * pitch + (ptrdiff_t)bx * bw, pitch, bw, bh, m, &s, &n);
            if (n > 0) {
                pFlags[b] = 1;
                pBlockLum[b] = s / n;
            }
        }
    return QEV_OK;
}

TVH_API int32_t QEV_CalAverageVariance(const int16_t *pBlockMean, int32_t nbx, int32_t nby, const uint8_t *pImg,
                                       int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t x1,
                                       int32_t y0, int32_t y1, uint8_t *pFlags)
{
    (void)x0;
    (void)x1;
    (void)y0;
    (void)y1;
    if (nbx < 1 || nby < 1) return QEV_ERR_PARAM;
    const int32_t bw = width / nbx, bh = height / nby;
    for (int32_t by = 0; by < nby; ++by)
        for (int32_t bx = 0; bx < nbx; ++bx) {
            const int32_t b = by * nbx + bx;
            const int32_t m = pBlockMean[b];
            if (m < 129) {
                pFlags[b] = 0;
                continue;
            }
            uint32_t s, n;
            brightSamples(pImg + (ptrdiff_t)by * bh * pitch + (ptrdiff_t)bx * bw, pitch, bw, bh, m, &s, &n);
            if (n > 0) pFlags[b] = s / n >= 193 ? 1 : 0;
        }
    return QEV_OK;
}

TVH_API int32_t QEV_CalGrayHistogram(const uint8_t *pImg, int32_t width, int32_t height, int32_t pitch,
                                     uint32_t *pHist, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    (void)width;
    (void)height;
    std::memset(pHist, 0, 256 * sizeof(uint32_t));
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *row = pImg + (ptrdiff_t)y * pitch;
        for (int32_t x = x0; x < x1; ++x) ++pHist[row[x]];
    }
    return QEV_OK;
}

TVH_API int32_t QEV_cal_gradient(const uint8_t *pSrc, int8_t *pDst, int32_t w, int32_t h, int32_t pitch)
{
    /* The interior only: every pixel written has all four neighbours
     * inside the w x h plane. */
    for (int32_t y = 1; y < h - 1; ++y) {
        const uint8_t *c = pSrc + (ptrdiff_t)y * pitch;
        int8_t *d = pDst + (ptrdiff_t)y * pitch;
        for (int32_t x = 1; x < w - 1; ++x) {
            const int32_t v = 4 * c[x] - c[x - pitch] - c[x + pitch] - c[x - 1] - c[x + 1];
            d[x] = (int8_t)(uint8_t)(uint32_t)(v / 4);
        }
    }
    return QEV_OK;
}

} // extern "C"
