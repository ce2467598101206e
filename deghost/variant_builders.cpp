/* Variant mask builders of the tone road's front end that the run itself
 * does not call: a luma histogram under a quarter-resolution mask, a region
 * mask from the two difference masks judged by the brightness of the
 * reference thumbnail, a warp of a planar 4:4:4 image by a displacement
 * grid, and two set-up operations. They read the same records as the front
 * end (small images, ppDiffMask, the block thumbnails). */
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/int_math.h"
#include "deghost/ghost_weights.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

using namespace tvdeghost;

extern "C" {

TVH_API int32_t Cal_HistBy_Mask(MHandle hMem, const int16_t *pMask, const OSKV_OFFSCREEN *pImg, uint32_t *pHist)
{
    (void)hMem;
    if (!pMask || !pImg || !pImg->ppu8Plane[0] || !pHist) return QEV_OK;
    const int32_t w = pImg->width, h = pImg->height, mw = w / 4, mh = h / 4;
    const uint8_t *luma = pImg->ppu8Plane[0];
    for (int32_t y = 0; y < mh; ++y)
        for (int32_t x = 0; x < mw; ++x)
            if (pMask[(ptrdiff_t)y * mw + x] > 0) ++pHist[luma[(ptrdiff_t)(4 * y) * w + 4 * x]];
    return QEV_OK;
}

TVH_API int32_t cal_premask_diff(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H, uint8_t *pOut)
{
    (void)hMem;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h || !pOut || W < 1 || H < 1) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;
    int32_t sw = 0, sh = 0;
    if (h->pSmallImgList) {
        sw = tvh_imax(h->pSmallImgList[0].width, 0);
        sh = tvh_imax(h->pSmallImgList[0].height, 0);
    }
    uint8_t *B = (uint8_t *)tvh_zalloc(2 * n);
    int16_t *thumb = B ? (int16_t *)tvh_zalloc(n * sizeof(int16_t)) : nullptr;
    uint16_t *labels = (thumb && H >= 3) ? (uint16_t *)tvh_zalloc(n * sizeof(uint16_t)) : nullptr;
    if (!thumb || (H >= 3 && !labels)) {
        tv_free(B);
        tv_free(thumb);
        return QEV_ERR_NOMEM;
    }
    uint8_t *scratch = B + n;

    /* Cells where either difference mask averages above 48; cells whose
     * samples lie beyond the small image are not read. */
    const uint8_t *dLow = h->ppDiffMask[0], *dOver = h->ppDiffMask[1];
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            if (!cellSampled(x, y, sw, sh)) continue;
            const int32_t mLow = dLow ? cellSum8(dLow, sw, x, y) >> 3 : 0;
            const int32_t mOver = dOver ? cellSum8(dOver, sw, x, y) >> 3 : 0;
            if (mLow > 48 || mOver > 48) B[(ptrdiff_t)y * W + x] = 255;
        }
    QEV_Dilate_N(B, W, W, H, 2);
    QEV_Erode_N(B, W, W, H, 2);
    QEV_RemoveIsolateBlock_MByte(B, scratch, W, H);
    memcpy(B, scratch, n);
    QEV_Dilate_N(B, W, W, H, 3);
    QEV_Erode_N(B, W, W, H, 2);

    if (H >= 3) {
        /* The reference thumbnail with its border, at the map's row length. */
        const int32_t ri = h->lImgIndex3;
        if (h->pBlockMapStack && ri >= 0 && ri <= 2 && W >= 3)
            QEV_BandSize((const uint16_t *)(h->pBlockMapStack + (size_t)ri * n), (uint16_t *)thumb, W - 2, H - 2);
        const int32_t A = (int32_t)(n / 255);
        eachRegion(B, W, H, labels, 0, [&](const Region &r) {
            if (!holeToFill(r, W, H, A)) return;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) { B[i] = 255; });
        });
        eachRegion(B, W, H, labels, 255, [&](const Region &r) {
            if (r.count <= A) return;
            int32_t dark = 0, middle = 0, bright = 0;
            eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) {
                const int32_t v = thumb[i];
                if (v < 64) ++dark;
                else if (v <= 192) ++middle;
                else ++bright;
            });
            uint8_t mark = 0;
            if (dark >= bright && dark > middle) mark = 255;
            else if (bright > dark && bright > middle) mark = 128;
            if (mark) eachCell(r, labels, W, [&](int32_t, int32_t, ptrdiff_t i) { pOut[i] = mark; });
        });
    }
    tv_free(B);
    tv_free(thumb);
    tv_free(labels);
    return QEV_OK;
}

TVH_API int32_t Warp_Image_I444(MHandle hMem, OSKV_OFFSCREEN *pImg, int32_t *pGridX, int32_t *pGridY, int32_t lDx,
                                int32_t lDy, int32_t gw, int32_t gh)
{
    (void)hMem;
    if (!pImg || !pGridX || !pGridY) return QEV_ERR_PARAM;
    const int32_t w = pImg->width, h = pImg->height;
    /* Sources are clamped to 0..w-5 and 0..h-2, and segments read grid
     * columns up to ((w + 15) >> 5) + 1 and rows up to ((h + 15) >> 5) + 1. */
    if (w < 5 || h < 2 || gw < ((w + 15) >> 5) + 2 || gh < ((h + 15) >> 5) + 2) return QEV_ERR_PARAM;
    for (int k = 0; k < 3; ++k)
        if (!pImg->ppu8Plane[k]) return QEV_ERR_PARAM;
    const size_t gn = (size_t)gw * (size_t)gh, pn = (size_t)w * (size_t)h;
    int32_t *slopes = (int32_t *)tvh_zalloc(2 * gn * sizeof(int32_t));
    uint8_t *out = slopes ? (uint8_t *)tv_malloc(3 * pn) : nullptr;
    if (!out) {
        tv_free(slopes);
        return QEV_ERR_NOMEM;
    }
    int32_t *sx = slopes, *sy = slopes + gn;
    /* The grids take the global offset, their slopes, then the scale of
     * 32, in place: a second call starts from the changed grids. */
    /* Caller values wrap rather than overflow. */
    for (size_t i = 0; i < gn; ++i) {
        pGridX[i] = (int32_t)((uint32_t)pGridX[i] + (uint32_t)lDx);
        pGridY[i] = (int32_t)((uint32_t)pGridY[i] + (uint32_t)lDy);
    }
    for (int32_t r = 0; r < gh; ++r)
        for (int32_t c = 0; c + 1 < gw; ++c) {
            const size_t i = (size_t)r * gw + c;
            sx[i] = (int32_t)((uint32_t)pGridX[i + 1] - (uint32_t)pGridX[i]);
            sy[i] = (int32_t)((uint32_t)pGridY[i + 1] - (uint32_t)pGridY[i]);
        }
    for (size_t i = 0; i < gn; ++i) {
        pGridX[i] = (int32_t)((uint32_t)pGridX[i] * 32u);
        pGridY[i] = (int32_t)((uint32_t)pGridY[i] * 32u);
    }

    const uint8_t *p0 = pImg->ppu8Plane[0], *p1 = pImg->ppu8Plane[1], *p2 = pImg->ppu8Plane[2];
    const int32_t pitch0 = pImg->pitch[0], pitch1 = pImg->pitch[1], pitch2 = pImg->pitch[2];
    for (int32_t y = 0; y < h; ++y) {
        const int32_t r = (y + 16) >> 5, fy = (y + 16) & 31;
        uint8_t *o0 = out + (size_t)y * w, *o1 = o0 + pn, *o2 = o1 + pn;
        for (int32_t x0 = 0; x0 < w;) {
            const int32_t x1 = x0 == 0 ? tvh_imin(16, w) : tvh_imin(x0 + 32, w);
            const int32_t c = (x0 + 16) >> 5, fx = (x0 + 16) & 31;
            const size_t top = (size_t)r * gw + c, bot = top + gw;
            /* Displacement of the segment in sixteenths of a pixel. */
            const int64_t tX = (int64_t)sx[top] * fx + pGridX[top], bX = (int64_t)sx[bot] * fx + pGridX[bot];
            const int64_t tY = (int64_t)sy[top] * fx + pGridY[top], bY = (int64_t)sy[bot] * fx + pGridY[bot];
            const int64_t DX = ((bX - tX) * fy + tX * 32) >> 12;
            const int64_t DY = ((bY - tY) * fy + tY * 32) >> 12;
            for (int32_t x = x0; x < x1; ++x) {
                const int64_t X = 16 * (int64_t)x - DX, Y = 16 * (int64_t)y - DY;
                const int32_t ix = (int32_t)(X >> 4 < 0 ? 0 : (X >> 4 > w - 5 ? w - 5 : X >> 4));
                const int32_t iy = (int32_t)(Y >> 4 < 0 ? 0 : (Y >> 4 > h - 2 ? h - 2 : Y >> 4));
                const int32_t ax = (int32_t)(X & 15), ay = (int32_t)(Y & 15);
                const uint8_t *a = p0 + (ptrdiff_t)iy * pitch0 + ix, *b = a + pitch0;
                const int32_t t = 16 * a[0] + (a[1] - a[0]) * ax, u = 16 * b[0] + (b[1] - b[0]) * ax;
                o0[x] = (uint8_t)((16 * t + (u - t) * ay) >> 8);
                const uint8_t *c1 = p1 + (ptrdiff_t)iy * pitch1 + ix, *c2 = p2 + (ptrdiff_t)iy * pitch2 + ix;
                o1[x] = (uint8_t)((16 * c1[0] + (c1[1] - c1[0]) * ax) >> 4);
                o2[x] = (uint8_t)((16 * c2[0] + (c2[1] - c2[0]) * ax) >> 4);
            }
            x0 = x1;
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        memcpy(pImg->ppu8Plane[0] + (ptrdiff_t)y * pitch0, out + (size_t)y * w, (size_t)w);
        memcpy(pImg->ppu8Plane[1] + (ptrdiff_t)y * pitch1, out + pn + (size_t)y * w, (size_t)w);
        memcpy(pImg->ppu8Plane[2] + (ptrdiff_t)y * pitch2, out + 2 * pn + (size_t)y * w, (size_t)w);
    }
    tv_free(slopes);
    tv_free(out);
    return QEV_OK;
}

TVH_API int32_t Recal_premask(MHandle hMem, void *pUnused0, int16_t *pMap0, int16_t *pMap1, int16_t *pMap2,
                              int16_t *pMap3, void *pUnused1, int32_t lWidth, int32_t lHeight)
{
    (void)hMem;
    (void)pUnused0;
    (void)pMap0;
    (void)pMap1;
    (void)pMap2;
    (void)pMap3;
    (void)pUnused1;
    (void)lWidth;
    (void)lHeight;
    return QEV_OK;
}

TVH_API int32_t Cal_LargeMask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    (void)hMem;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    /* Zeroed maps of the bordered block size the fusion stages read, in
     * place of the previous maps. */
    const size_t n = (size_t)tvh_imax(h->lStatMapW + 2, 0) * (size_t)tvh_imax(h->lStatMapH + 2, 0);
    int16_t *maps[3];
    if (!tvh_zeroed_blocks(maps, n * sizeof(int16_t))) return QEV_ERR_NOMEM;
    tv_free(h->pCellWeightRef);
    tv_free(h->pCellWeightLow);
    tv_free(h->pCellWeightOver);
    h->pCellWeightRef = maps[0];
    h->pCellWeightLow = maps[1];
    h->pCellWeightOver = maps[2];
    return QEV_OK;
}

} // extern "C"
