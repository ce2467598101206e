/* Bicubic resize of one 8-bit plane: separable cubic convolution (a = -0.5)
 * with Q10 weights from a 1025-step table, source position k x S / D (no
 * half-pixel offset), edge pixels repeated. A window of four horizontally
 * filtered rows slides down the source, so each source row is filtered once
 * per run of destination rows that share it. The driver keeps its blocks in
 * the caller's context; a small header at the start of the work block
 * records the widths its column table was built for, so a call with other
 * widths rebuilds the table (and grows the block) instead of reusing it. */
#include <cstddef>
#include <cstdint>

#include "primitives/resize_internal.h"
#include "tervane_hdr.h"

namespace {

struct Coef {
    int32_t w0, w1;
};
struct Col {
    int32_t idx, frac;
};

/* Work block: header, four row slots of `cap` values, then the column table. */
struct WorkHeader {
    int32_t srcW, dstW; /* the column table was built for these widths (0: none yet) */
    int32_t cap;        /* destination width the slots are laid out for */
    int32_t left, right;
    int32_t pad[3];
};
enum { kCoefBytes = 1025 * sizeof(Coef) };

inline int32_t clampIndex(int32_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

/* One source row through the column table; only columns whose four taps may
 * leave the row pay for the limits. */
void filterRow(const uint8_t *r, int32_t srcW, const Col *cols, int32_t dstW, int32_t left, int32_t right,
               const Coef *tab, int32_t *out)
{
    /* the direct range holds only columns whose taps all lie inside */
    int32_t lo = left < 0 ? 0 : (left > dstW ? dstW : left);
    int32_t hi = right > dstW ? dstW : right;
    while (lo < hi && cols[lo].idx < 1) ++lo;
    while (hi > lo && cols[hi - 1].idx + 2 >= srcW) --hi;
    if (hi < lo) hi = lo;
    auto limited = [&](int32_t c) {
        const int32_t x = cols[c].idx, t = cols[c].frac;
        out[c] = r[clampIndex(x - 1, srcW)] * tab[t].w1 + r[clampIndex(x, srcW)] * tab[t].w0 +
                 r[clampIndex(x + 1, srcW)] * tab[1024 - t].w0 + r[clampIndex(x + 2, srcW)] * tab[1024 - t].w1;
    };
    for (int32_t c = 0; c < lo; ++c) limited(c);
    for (int32_t c = lo; c < hi; ++c) {
        const int32_t x = cols[c].idx, t = cols[c].frac;
        out[c] = r[x - 1] * tab[t].w1 + r[x] * tab[t].w0 + r[x + 1] * tab[1024 - t].w0 + r[x + 2] * tab[1024 - t].w1;
    }
    for (int32_t c = hi; c < dstW; ++c) limited(c);
}

/* Column table of srcW -> dstW; returns the left count and right limit. */
void buildColumns(int32_t srcW, int32_t dstW, Col *cols, int32_t *left, int32_t *right)
{
    const float s = (float)srcW / (float)dstW;
    *left = dstW;
    *right = -1;
    for (int32_t c = 0; c < dstW; ++c) {
        const float x = (float)c * s;
        int32_t i = (int32_t)x;
        const int32_t t = (int32_t)((x - (float)i) * 1024.0f + 0.5f);
        i = i < -2 ? -2 : (i > srcW ? srcW : i);
        cols[c] = Col{i, t};
        if (i > 0 && *left == dstW) *left = c;
        if (i + 2 < srcW) *right = c + 1;
    }
}

} // namespace

extern "C" TVH_API void InitCubicCoeffTab(int32_t *pTab)
{
    if (!pTab) return;
    Coef *tab = (Coef *)(void *)pTab;
    for (int32_t i = 0; i < 1024; ++i) {
        const float t = (float)i * 0.0009765625f;
        const float w0 = ((1.5f * t - 2.5f) * t * t + 1.0f) * 1024.0f + 0.5f;
        const float u = t + 1.0f;
        const float w1 = (((-0.5f * u + 2.5f) * u - 4.0f) * u + 2.0f) * 1024.0f + 0.5f;
        tab[i] = Coef{(int32_t)w0, (int32_t)w1};
    }
    tab[1024] = Coef{0, 0};
}

extern "C" TVH_API void Resize_Bicubic_8u_C1(const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight,
                                             int32_t lSrcPitch, uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight,
                                             int32_t lDstPitch, int32_t lLeftCount, int32_t lRightLimit,
                                             const int32_t *pColTab, const int32_t *pCoefTab, int32_t **ppSlots)
{
    if (lDstHeight < 1 || lDstWidth < 1 || lSrcWidth < 1 || lSrcHeight < 1) return;
    if (!pSrc || !pDst || !pColTab || !pCoefTab || !ppSlots) return;
    const Col *cols = (const Col *)(const void *)pColTab;
    const Coef *tab = (const Coef *)(const void *)pCoefTab;
    const size_t rowBytes = (size_t)lDstWidth * sizeof(int32_t);
    int32_t **slot = ppSlots;
    const float s = (float)lSrcHeight / (float)lDstHeight;
    int32_t lastEnd = -2;
    for (int32_t r = 0; r < lDstHeight; ++r) {
        const float y = (float)r * s;
        const int32_t yi = (int32_t)y;
        const int32_t ty = (int32_t)((y - (float)yi) * 1024.0f + 0.5f);
        if (yi + 2 > lastEnd) {
            /* keep the rows the new window shares with the last one */
            const int32_t n = lastEnd - yi + 2;
            int32_t k0 = 0;
            if (n > 0) {
                for (int32_t k = 0; k < n; ++k) {
                    int32_t *t = slot[k];
                    slot[k] = slot[k + 4 - n];
                    slot[k + 4 - n] = t;
                }
                k0 = n;
            }
            for (int32_t k = k0; k < 4; ++k) {
                const int32_t q = yi - 1 + k;
                if (q >= 0 && q < lSrcHeight) {
                    filterRow(pSrc + (ptrdiff_t)q * lSrcPitch, lSrcWidth, cols, lDstWidth, lLeftCount, lRightLimit,
                              tab, slot[k]);
                    if (q == 0) /* rows above the image repeat row 0 */
                        for (int32_t j = 0; j < k; ++j) MMemCpy(slot[j], slot[k], rowBytes);
                } else if (q >= lSrcHeight && k > 0) {
                    MMemCpy(slot[k], slot[k - 1], rowBytes); /* rows below repeat the last */
                }
            }
            lastEnd = yi + 2;
        }
        const int32_t a = tab[ty].w1, b = tab[ty].w0, c = tab[1024 - ty].w0, d = tab[1024 - ty].w1;
        const int32_t *s0 = slot[0], *s1 = slot[1], *s2 = slot[2], *s3 = slot[3];
        uint8_t *o = pDst + (ptrdiff_t)r * lDstPitch;
        for (int32_t x = 0; x < lDstWidth; ++x) {
            const int32_t v = (s0[x] * a + s1[x] * b + s2[x] * c + s3[x] * d + 524288) >> 20;
            o[x] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

extern "C" TVH_API int32_t ImageResize_Cubic_C1(MHandle hMem, const uint8_t *pSrc, int32_t lSrcWidth,
                                                int32_t lSrcHeight, int32_t lSrcPitch, uint8_t *pDst,
                                                int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch,
                                                CubicResizeState *pState)
{
    if (!pState || !pSrc || !pDst) return QEV_ERR_PARAM;
    if (lSrcWidth == lDstWidth && lSrcHeight == lDstHeight) {
        if (lDstWidth < 1 || lDstHeight < 1) return QEV_OK;
        for (int32_t y = 0; y < lDstHeight; ++y)
            MMemMove(pDst + (ptrdiff_t)y * lDstPitch, pSrc + (ptrdiff_t)y * lSrcPitch, (size_t)lDstWidth);
        return QEV_OK;
    }
    const int32_t minW = lSrcWidth < lDstWidth ? lSrcWidth : lDstWidth;
    const int32_t minH = lSrcHeight < lDstHeight ? lSrcHeight : lDstHeight;
    if (minW <= 4 || minH <= 4) return QEV_ERR_PARAM;

    WorkHeader *hdr = (WorkHeader *)pState->pWorkBuf;
    if (hdr && hdr->cap < lDstWidth) {
        /* slots laid out for a narrower destination: replace the block */
        MMemFree(hMem, pState->pWorkBuf);
        pState->pWorkBuf = nullptr;
        hdr = nullptr;
    }
    if (!hdr) {
        const size_t bytes = tvr::bytesFor((uint64_t)lDstWidth, 24, 1, sizeof(WorkHeader));
        hdr = bytes ? (WorkHeader *)MMemAlloc(hMem, bytes) : nullptr;
        if (!hdr) return QEV_ERR_NOMEM;
        *hdr = WorkHeader{0, 0, lDstWidth, 0, 0, {0, 0, 0}}; /* no column table yet */
        pState->pWorkBuf = hdr;
    }
    if (!pState->pCoeffTab) {
        int32_t *tab = (int32_t *)MMemAlloc(hMem, kCoefBytes);
        if (!tab) return QEV_ERR_NOMEM;
        InitCubicCoeffTab(tab);
        pState->pCoeffTab = tab;
    }
    int32_t *base = (int32_t *)(void *)(hdr + 1);
    const ptrdiff_t cap = hdr->cap;
    Col *cols = (Col *)(void *)(base + 4 * cap);
    if (hdr->srcW != lSrcWidth || hdr->dstW != lDstWidth) {
        buildColumns(lSrcWidth, lDstWidth, cols, &hdr->left, &hdr->right);
        hdr->srcW = lSrcWidth;
        hdr->dstW = lDstWidth;
    }
    int32_t *slots[4];
    for (int k = 0; k < 4; ++k) slots[k] = base + k * cap;
    Resize_Bicubic_8u_C1(pSrc, lSrcWidth, lSrcHeight, lSrcPitch, pDst, lDstWidth, lDstHeight, lDstPitch, hdr->left,
                         hdr->right, (const int32_t *)(const void *)cols, (const int32_t *)pState->pCoeffTab, slots);
    return QEV_OK;
}
