/* Post stage of the plain road's block alignment, after both local workers
 * have joined: fills the border blocks of the combine-block maps, extends
 * the offset grids over their border and over the last tile column and row,
 * removes isolated blocks, turns ghost markers into one-frame regions, puts
 * a safety band around moving objects, smooths the weights and gives blocks
 * that no frame covers to a frame. Three variants share one body and differ
 * in the clean-up around the ghost pass. */
#include <cstring>

#include "align/block_maps.h"
#include "core/engine_handle.h"
#include "platform/platform.h"

namespace {

enum class Variant { Old, New, Dslr2 };

/* Node columns 0, gw - 2 and gw - 1 of rows 1..nTY (and rows 0, gh - 2,
 * gh - 1 of every column) carry no sample after the grid fit; they take
 * their inner neighbours. The fit writes columns 1..gw - 3 and rows
 * 1..gh - 3 only, so the node of the last tile column or row is copied from
 * its inner neighbour whether that tile is whole or cut by the frame edge.
 * Only in grids of at most four node columns, which the fit leaves as
 * sampled, does column gw - 2 hold a sample of a whole last tile; it is
 * kept there. */
void extendGrid(int32_t *g, int32_t gw, int32_t gh, bool wholeLastColumn)
{
    const int32_t nTY = gh - 2;
    const bool keepLastColumn = wholeLastColumn && gw <= 4;
    for (int32_t r = 1; r <= nTY; ++r) {
        int32_t *row = g + (size_t)r * gw;
        row[0] = row[1];
        if (keepLastColumn) {
            row[gw - 1] = row[gw - 2];
        } else {
            row[gw - 2] = row[gw - 3];
            row[gw - 1] = row[gw - 3];
        }
    }
    const size_t rowBytes = (size_t)gw * sizeof(int32_t);
    std::memcpy(g, g + gw, rowBytes);
    std::memcpy(g + (size_t)(gh - 2) * gw, g + (size_t)(gh - 3) * gw, rowBytes);
    std::memcpy(g + (size_t)(gh - 1) * gw, g + (size_t)(gh - 3) * gw, rowBytes);
}

inline void copyMap(int16_t *dst, const int16_t *src, size_t cells)
{
    std::memcpy(dst, src, cells * sizeof(int16_t));
}

/* The frame planes are not read: the stage works on the maps and grids. */
int32_t postStage(Variant v, MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *, uint8_t *, uint8_t *, uint32_t, int32_t W,
                  int32_t H, int32_t, const int32_t *pDxLow, const int32_t *pDyLow, const int32_t *pDxOver,
                  const int32_t *pDyOver)
{
    if (!h || !pDxLow || !pDyLow || !pDxOver || !pDyOver) return QEV_ERR_PARAM;

    /* The local workers are done with their scratch areas. */
    tv_free(h->pAlignScratchT1);
    tv_free(h->pAlignScratchT2);
    h->pAlignScratchT1 = nullptr;
    h->pAlignScratchT2 = nullptr;

    /* The offset grids and the three cell-weight planes must exist. */
    int32_t *grids[4] = {h->ppGridOffsetX[0], h->ppGridOffsetY[0], h->ppGridOffsetX[1], h->ppGridOffsetY[1]};
    for (int k = 0; k < 4; ++k)
        if (!grids[k]) return QEV_ERR_NOMEM;
    int16_t *ref = h->pCellWeightRef, *low = h->pCellWeightLow, *over = h->pCellWeightOver;
    if (!ref || !low || !over) return QEV_ERR_NOMEM;
    const int32_t B = h->lAlignBlock;
    if (B <= 0 || W <= 0 || H <= 0) return QEV_ERR_PARAM;
    const int32_t nTX = (W + B - 1) / B, nTY = (H + B - 1) / B, gw = nTX + 2, gh = nTY + 2;
    const int32_t cw = h->lCellMapW, ch = h->lCellMapH;
    /* The grids and maps were sized for the frame of the global stage. */
    if (gw != h->lGridW || gh != h->lGridH || cw != ((W + 31) >> 5) + 2 || ch != ((H + 31) >> 5) + 2)
        return QEV_ERR_PARAM;
    const size_t cells = (size_t)cw * (size_t)ch;
    int16_t *scratch = (int16_t *)tv_malloc(cells * sizeof(int16_t));
    if (!scratch) return QEV_ERR_NOMEM;
    uint16_t *labels = (uint16_t *)scratch;
    const int32_t dxLow = *pDxLow, dyLow = *pDyLow, dxOver = *pDxOver, dyOver = *pDyOver;

    /* Border blocks. */
    QEV_FillEdgeCombineBlock(ref, cw, ch, gw, gh, 8, 8, 0, 0);
    QEV_FillEdgeCombineBlock(low, cw, ch, gw, gh, 8, 8, dxLow, dyLow);
    QEV_FillEdgeCombineBlock(over, cw, ch, gw, gh, 8, 8, dxOver, dyOver);
    /* Over-frame blocks of another colour are ghosts, like luma ghosts. */
    tvh_MarkColourGhosts(h, ref, over, cw, ch);

    /* Offset grids over their border and the last tiles. */
    for (int k = 0; k < 4; ++k) extendGrid(grids[k], gw, gh, W % B == 0);
    h->lGridW = gw;
    h->lGridH = gh;
    h->lCellMapW = cw;
    h->lCellMapH = ch;

    /* Isolated blocks, ghost regions, safety band. */
    switch (v) {
    case Variant::Old:
        QEV_RemoveIsolateBlock_Old(low, scratch, cw, ch);
        copyMap(low, scratch, cells);
        QEV_GhostLowExposure_Old(hMem, h, low, ref, over, labels, cw, ch, cw);
        if (h->lGammaFlag != 0) QEV_FillEdgeCombineBlock(ref, cw, ch, gw, gh, 8, 8, dxOver, dyOver);
        QEV_BlurOfEdgeMoveObject(ref, low, over, scratch, cw, ch);
        break;
    case Variant::Dslr2:
        QEV_RemoveIsolateBlock_Old(low, scratch, cw, ch);
        QEV_RemoveIsolateBlock_Old(scratch, low, cw, ch);
        QEV_RemoveIsolateBlock_Old(over, scratch, cw, ch);
        copyMap(over, scratch, cells);
        QEV_CheckNormalImage(h, ref, low, over, cw, ch);
        QEV_RemoveSmallLightRegion(hMem, low, ref, labels, cw, ch, cw);
        QEV_MorphErosion(low, scratch, cw, ch, cw, 2, -1);
        copyMap(low, scratch, cells);
        QEV_GhostLowExposure(hMem, h, low, ref, over, labels, cw, ch, cw);
        if (h->lThirdFrameUsed == 0) {
            QEV_MorphErosion(over, scratch, cw, ch, cw, 1, -1);
            copyMap(over, scratch, cells);
        }
        break;
    case Variant::New:
        QEV_RemoveIsolateBlock(low, scratch, cw, ch, -2);
        copyMap(low, scratch, cells);
        if (h->lNewVariant < 3) {
            QEV_MorphErosion(low, scratch, cw, ch, cw, 1, -2);
            copyMap(low, scratch, cells);
            QEV_MorphErosion(over, scratch, cw, ch, cw, 1, -2);
            copyMap(over, scratch, cells);
        }
        QEV_GhostLowExposure(hMem, h, low, ref, over, labels, cw, ch, cw);
        QEV_MorphDilation(low, nullptr, scratch, cw, ch, cw, 1, 250, 260);
        copyMap(low, scratch, cells);
        break;
    }

    /* Smoothing keeps the markers; the borders take the smoothed
     * edges again; blocks left to no frame get one. */
    /* Unsmoothed maps would leave hard weight steps at block edges (seams),
     * so a smoothing that cannot run ends the stage. */
    if (QEV_BoxBlur(hMem, ref, cw, ch, 2, 0) != QEV_OK || QEV_BoxBlur(hMem, low, cw, ch, 2, 0) != QEV_OK ||
        QEV_BoxBlur(hMem, over, cw, ch, 2, 0) != QEV_OK) {
        tv_free(scratch);
        return QEV_ERR_NOMEM;
    }
    QEV_FillEdgeCombineBlock(low, cw, ch, gw, gh, 8, 8, dxLow, dyLow);
    QEV_FillEdgeCombineBlock(over, cw, ch, gw, gh, 8, 8, dxOver, dyOver);
    QEV_CheckZeroBlock(ref, low, over, scratch, cw, ch);

    /* Scratch released; large motion falls back to averaging. */
    tv_free(scratch);
    const bool fallback = h->lFusionMode == 5 || (v == Variant::Old && h->lFusionMode == 14);
    if (fallback) QEV_SetAverage(ref, low, over, cw, ch, 0);
    return QEV_OK;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_BlurOfEdgeMoveObject(int16_t *pRef, int16_t *pLow, int16_t *pOver, int16_t *pScratch,
                                         int32_t w, int32_t h)
{
    if (!pRef || !pLow || !pOver || !pScratch) return QEV_ERR_PARAM;
    if (w < 1 || h < 1) return QEV_OK;
    const size_t n = (size_t)w * (size_t)h;
    int16_t *maps[2] = {pLow, pOver};
    for (int16_t *m : maps) {
        /* Spread the negative markers by two blocks. */
        QEV_MorphErosion(m, pScratch, w, h, w, 2, -1);
        for (size_t i = 0; i < n; ++i) {
            if (m[i] > 0 && pScratch[i] < 0) {
                m[i] = 0;
                pRef[i] = 256;
            } else {
                m[i] = pScratch[i];
            }
        }
    }
    return QEV_OK;
}

TVH_API int32_t QEV_Alignment3Image_Local_Post_Old(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow,
                                                   uint8_t *pOver, uint32_t format, int32_t W, int32_t H,
                                                   int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver)
{
    return postStage(Variant::Old, hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow, pDxOver, pDyOver);
}

TVH_API int32_t QEV_Alignment3Image_Local_Post_New(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow,
                                                   uint8_t *pOver, uint32_t format, int32_t W, int32_t H,
                                                   int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver)
{
    return postStage(Variant::New, hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow, pDxOver, pDyOver);
}

TVH_API int32_t QEV_Alignment3Image_Local_Post_DSLR2(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef,
                                                     uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t W,
                                                     int32_t H, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                     int32_t *pDxOver, int32_t *pDyOver)
{
    return postStage(Variant::Dslr2, hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow, pDxOver, pDyOver);
}

TVH_API int32_t QEV_Alignment3Image_Local_Post(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow,
                                               uint8_t *pOver, uint32_t format, int32_t W, int32_t H, int32_t pitch,
                                               int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver, int32_t *pDyOver)
{
    if (!h) return QEV_ERR_PARAM;
    /* Sizes as on entry: the variant may store the geometry again. */
    const size_t nodes = h->lGridW > 0 && h->lGridH > 0 ? (size_t)h->lGridW * (size_t)h->lGridH : 0;
    int32_t st;
    if (h->lNewVariant != 0)
        st = QEV_Alignment3Image_Local_Post_New(hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow,
                                                pDxOver, pDyOver);
    else if (h->lDslr2Variant == 1)
        st = QEV_Alignment3Image_Local_Post_DSLR2(hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow,
                                                  pDyLow, pDxOver, pDyOver);
    else
        st = QEV_Alignment3Image_Local_Post_Old(hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow, pDyLow,
                                                pDxOver, pDyOver);

    /* The shadow analysis found the over frame alone usable. */
    if (h->lShadowResult == 16) {
        int32_t *grids[4] = {h->ppGridOffsetX[0], h->ppGridOffsetY[0], h->ppGridOffsetX[1], h->ppGridOffsetY[1]};
        for (int32_t *g : grids)
            if (g) std::memset(g, 0, nodes * sizeof(int32_t));
        if (h->pCellWeightRef && h->pCellWeightLow && h->pCellWeightOver)
            QEV_SetAverage(h->pCellWeightRef, h->pCellWeightLow, h->pCellWeightOver, h->lCellMapW, h->lCellMapH, 2);
    }
    /* A failed variant leaves raw markers and unfilled borders, which the
     * fusion must not read. */
    return st;
}

} // extern "C"
