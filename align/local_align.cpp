/* Local alignment of the plain road: for every 256 x 256 tile, the per-block
 * exposure weights of the reference, low and over frames, taken on gray
 * crops that the global offset and the tile's own local offset line up with
 * the reference, and pasted into the three combine-block maps. The tile rows
 * are split between two workers that run at the same time: the first half
 * on the pipeline's worker thread, the rest on the calling thread. Each
 * worker has its own scratch area, tile arrays, tile weight maps and valid
 * region; the maps are shared, but every cell belongs to one tile, and the
 * tile gather stores its two shared tile values atomically. */
#include "core/int_math.h"
#include "core/engine_handle.h"

namespace {

const int32_t kBlocks = 8; /* blocks per tile side */

/* Offsets come from fitted grids; keep their sums far from the int32 edge. */
inline int32_t sumOffsets(int64_t a, int64_t b)
{
    const int64_t s = a + b, lim = (int64_t)1 << 30;
    return (int32_t)(s < -lim ? -lim : (s > lim ? lim : s));
}

/* The pieces one worker owns. */
struct WorkerSet {
    uint8_t **scratch;
    uint16_t **weights;
    int16_t **tiles;
    int32_t *valid;
    int32_t index;
};

WorkerSet workerSet(QEV_EXP_HANDLE *h, int32_t worker)
{
    if (worker == 0) return {&h->pAlignScratchT1, h->ppDiffBlockT1, h->ppTileBufT1, h->lValidRectT1, 0};
    return {&h->pAlignScratchT2, h->ppDiffBlockT2, h->ppTileBufT2, h->lValidRectT2, 1};
}

/* The worker's scratch pointer sits past the carved part while it runs and
 * goes back on every way out. */
struct ScratchGuard {
    uint8_t **slot;
    uint8_t *saved;
    ~ScratchGuard() { *slot = saved; }
};

int32_t localTiles(QEV_EXP_HANDLE *h, const uint8_t *ref, const uint8_t *low, const uint8_t *over,
                   uint32_t format, int32_t W, int32_t H, int32_t pitch, const int32_t *pDxLow,
                   const int32_t *pDyLow, const int32_t *pDxOver, const int32_t *pDyOver, int32_t worker)
{
    if (!h || !ref || !low || !pDxLow || !pDyLow || !pDxOver || !pDyOver) return QEV_ERR_PARAM;
    const int32_t *gxl = h->ppGridOffsetX[0], *gyl = h->ppGridOffsetY[0];
    const int32_t *gxo = h->ppGridOffsetX[1], *gyo = h->ppGridOffsetY[1];
    int16_t *mapRef = h->pCellWeightRef, *mapLow = h->pCellWeightLow, *mapOver = h->pCellWeightOver;
    if (!gxl || !gyl || !gxo || !gyo || !mapRef || !mapLow || !mapOver) return QEV_ERR_NOMEM;
    const int32_t B = h->lAlignBlock;
    /* The carved part (4 B^2 + 1024 bytes) must fit the 5 B^2 area. */
    if (B < 32 || B % kBlocks != 0) return QEV_ERR_PARAM;
    WorkerSet set = workerSet(h, worker);
    if (!*set.scratch) return QEV_ERR_NOMEM;

    /* Scratch layout: the three crops, then the tile weight maps and the
     * tile arrays of this worker. */
    uint8_t *const area = *set.scratch;
    const size_t cropStride = (size_t)B * B + (size_t)B * B / 3, maps = (size_t)4 * B * B;
    uint8_t *cLow = area, *cOver = area + cropStride, *cRef = area + 2 * cropStride;
    for (int k = 0; k < 3; ++k) set.weights[k] = (uint16_t *)(area + maps + 128 * k);
    for (int k = 0; k < 5; ++k) set.tiles[k] = (int16_t *)(area + maps + 384 + 128 * k);
    ScratchGuard guard = {set.scratch, area};
    *set.scratch = area + maps + 1024;

    const int32_t dxLow = *pDxLow, dyLow = *pDyLow, dxOver = *pDxOver, dyOver = *pDyOver;
    const int32_t gw = h->lGridW, nTX = h->lGridW - 2, nTY = h->lGridH - 2;
    if (nTY < 1 || nTX < 1) return QEV_OK;
    const int32_t split = (nTY / 2) * nTX, total = nTY * nTX;
    const int32_t first = worker == 0 ? 0 : split, end = worker == 0 ? split : total;

    const int32_t useNew = h->lNewVariant >= 1 ? 1 : 0;
    int32_t *const valid = set.valid;

    for (int32_t k = first; k < end; ++k) {
        const int32_t tx = k % nTX, ty = k / nTX;
        uint32_t flag = 0;
        int32_t st = QEV_CalNormalBlockLum(h, kBlocks, kBlocks, tx, ty, &flag, set.index);
        if (st != QEV_OK) return st;

        const size_t node = (size_t)(ty + 1) * gw + (tx + 1);
        const int32_t lx = sumOffsets(dxLow, gxl[node]), ly = sumOffsets(dyLow, gyl[node]);
        const int32_t ox = sumOffsets(dxOver, gxo[node]), oy = sumOffsets(dyOver, gyo[node]);
        const int32_t x0 = tx * B, y0 = ty * B;
        QEV_CropImageToGrayImage(ref, W, H, pitch, cRef, B, B, B, x0, y0, format);

        /* The part of the tile that all three crops cover. */
        valid[0] = tx == 0 ? tvh_imax(tvh_imax(lx, ox), 0) : 0;
        valid[1] = (tx == nTX - 1 && tx > 0)
                       ? tvh_imin(tvh_imin(sumOffsets(W - x0, lx), sumOffsets(W - x0, ox)), B)
                       : B;
        valid[2] = ty == 0 ? tvh_imax(tvh_imax(ly, oy), 0) : 0;
        valid[3] = (ty == nTY - 1 && ty > 0)
                       ? tvh_imin(tvh_imin(sumOffsets(H - y0, ly), sumOffsets(H - y0, oy)), B)
                       : B;

        QEV_CropImageToGrayImage(low, W, H, pitch, cLow, B, B, B, sumOffsets(x0, -(int64_t)lx),
                                 sumOffsets(y0, -(int64_t)ly), format);
        if (over)
            QEV_CropImageToGrayImage(over, W, H, pitch, cOver, B, B, B, sumOffsets(x0, -(int64_t)ox),
                                     sumOffsets(y0, -(int64_t)oy), format);
        st = QEV_CalDifference(h, kBlocks, kBlocks, cRef, cLow, over ? cOver : nullptr, 0, 0, 0, B, B, B, 0, 0, 0,
                               0, set.index, useNew);
        if (st != QEV_OK) return st;

        QEV_SetCombineBlock(mapRef, h->lCellMapW, h->lCellMapH, set.weights[0], kBlocks, kBlocks, tx, ty);
        QEV_SetCombineBlock(mapLow, h->lCellMapW, h->lCellMapH, set.weights[1], kBlocks, kBlocks, tx, ty);
        QEV_SetCombineBlock(mapOver, h->lCellMapW, h->lCellMapH, set.weights[2], kBlocks, kBlocks, tx, ty);
    }
    return QEV_OK;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_Alignment3Image_Local1(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow,
                                           uint8_t *pOver, uint32_t format, int32_t W, int32_t H, int32_t pitch,
                                           int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver, int32_t *pDyOver)
{
    (void)hMem;
    return localTiles(h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow, pDxOver, pDyOver, 0);
}

TVH_API int32_t QEV_Alignment3Image_Local2(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow,
                                           uint8_t *pOver, uint32_t format, int32_t W, int32_t H, int32_t pitch,
                                           int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver, int32_t *pDyOver)
{
    (void)hMem;
    return localTiles(h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow, pDxOver, pDyOver, 1);
}

} // extern "C"
