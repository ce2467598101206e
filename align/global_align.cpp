/* Global alignment: the whole-frame offsets of the low and over frames from
 * the bitmap pyramid search, the fallback flags, the per-run alignment
 * buffers, and residual offsets on a sparse set of 256 x 256 tiles spread
 * over the offset grids. Also the by-reference wrappers through which the
 * pipeline reaches every alignment stage. */
#include "align/shift_search.h"
#include "core/buffers.h"
#include "core/formats.h"
#include "core/int_math.h"
#include "platform/platform.h"

namespace {

/* Tile crops and their pyramids inside the first scratch area. */
const int32_t kCropStride = 87381; /* B^2 + B^2 / 3 for B = 256 */
/* Reference block mean below which the block weights give the over frame
 * weight even when the scene has no dark ramp. */
const int32_t kOverWeightLevel = 128;

void writeConstants(QEV_EXP_HANDLE *h)
{
    h->lAlignBlock = 256;
    h->lMotionBias = 128;
    h->lMotionMask = 127;
    h->lMotionShift = 8;
    h->lSubPixBits = 12;
    h->lSubPixBits0 = 16;
    h->lCellsPerBlock = 8;
}

inline bool validRole(int32_t i) { return i >= 0 && i <= 2; }

/* Luma planes of the three roles, or false when the records cannot be used. */
bool rolePlanes(const QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *imgs, uint8_t **ref, uint8_t **low, uint8_t **over)
{
    if (!validRole(h->lImgIndex3) || !validRole(h->lImgIndexLow) || !validRole(h->lImgIndexOver)) return false;
    *ref = imgs[h->lImgIndex3].ppu8Plane[0];
    *low = imgs[h->lImgIndexLow].ppu8Plane[0];
    *over = imgs[h->lImgIndexOver].ppu8Plane[0];
    return *ref && *low;
}

/* The gate of the by-reference wrappers: three frames of an aligned format
 * with usable role planes, then the stage with the first record's geometry
 * and any trailing arguments (the local and post wrappers pass no callback). */
template <typename Stage, typename... Tail>
int32_t viaGate(Stage stage, MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImgs, int32_t lImgNum,
                int32_t *pOffsets, Tail... tail)
{
    if (!h) return QEV_ERR_PARAM;
    if (lImgNum != 3 || !pImgs || !tvh_aligned_format(pImgs[0].u32PixelArrayFormat)) return QEV_OK;
    uint8_t *ref, *low, *over;
    if (!pOffsets || !rolePlanes(h, pImgs, &ref, &low, &over)) return QEV_ERR_PARAM;
    return stage(hMem, h, ref, low, over, pImgs[0].u32PixelArrayFormat, pImgs[0].width, pImgs[0].height,
                 pImgs[0].pitch[0], &pOffsets[0], &pOffsets[1], &pOffsets[2], &pOffsets[3], tail...);
}

void geometry(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t B, int32_t *nTX, int32_t *nTY)
{
    *nTX = (W + B - 1) / B;
    *nTY = (H + B - 1) / B;
    h->lGridW = *nTX + 2;
    h->lGridH = *nTY + 2;
    h->lCellMapW = ((W + 31) >> 5) + 2;
    h->lCellMapH = ((H + 31) >> 5) + 2;
}

/* Two scratch areas of `bytes` each, old ones released first; the first is
 * laid out for the tile crops, the histogram tables and the tile arrays. */
int32_t attachScratch(QEV_EXP_HANDLE *h, size_t bytes, int32_t B)
{
    /* The tables and tile arrays point into the first area: none may be
     * left pointing into a released one. */
    for (int k = 0; k < 3; ++k) h->ppAlignHist[k] = nullptr;
    for (int k = 0; k < 5; ++k) h->ppTileBufT1[k] = nullptr;
    tv_free(h->pAlignScratchT1);
    tv_free(h->pAlignScratchT2);
    h->pAlignScratchT1 = (uint8_t *)tv_malloc(bytes);
    h->pAlignScratchT2 = (uint8_t *)tv_malloc(bytes);
    if (!h->pAlignScratchT1 || !h->pAlignScratchT2) return QEV_ERR_NOMEM;
    const int32_t base = 4 * B * B;
    uint8_t *a = h->pAlignScratchT1;
    h->ppAlignHist[0] = (int32_t *)(a + base + 1024);
    h->ppAlignHist[1] = (int32_t *)(a + base + 2048);
    h->ppAlignHist[2] = (int32_t *)(a + base);
    for (int k = 0; k < 5; ++k) h->ppTileBufT1[k] = (int16_t *)(a + base + 3072 + 128 * k);
    h->lAlignScratchSize = base + 3072 + 640;
    return QEV_OK;
}

void replaceCellMaps(QEV_EXP_HANDLE *h, int16_t *const (&m)[3])
{
    tv_free(h->pCellWeightRef);
    tv_free(h->pCellWeightLow);
    tv_free(h->pCellWeightOver);
    h->pCellWeightRef = m[0];
    h->pCellWeightLow = m[1];
    h->pCellWeightOver = m[2];
}

inline size_t cellMapBytes(const QEV_EXP_HANDLE *h)
{
    return (size_t)h->lCellMapW * (size_t)h->lCellMapH * sizeof(int16_t);
}

/* Three zeroed combine-block maps; the old ones go only once all exist. */
int32_t attachCellMaps(QEV_EXP_HANDLE *h)
{
    int16_t *m[3];
    if (!tvh_zeroed_blocks(m, cellMapBytes(h))) return QEV_ERR_NOMEM;
    replaceCellMaps(h, m);
    return QEV_OK;
}

int32_t attachGridsAndMaps(QEV_EXP_HANDLE *h)
{
    int32_t *g[4];
    if (!tvh_zeroed_blocks(g, (size_t)h->lGridW * (size_t)h->lGridH * sizeof(int32_t))) return QEV_ERR_NOMEM;
    /* Maps next, so that a failure there leaves the old grids in place. */
    int16_t *m[3];
    if (!tvh_zeroed_blocks(m, cellMapBytes(h))) {
        for (int j = 0; j < 4; ++j) tv_free(g[j]);
        return QEV_ERR_NOMEM;
    }
    for (int s = 0; s < 2; ++s) {
        tv_free(h->ppGridOffsetX[s]);
        tv_free(h->ppGridOffsetY[s]);
    }
    h->ppGridOffsetX[0] = g[0];
    h->ppGridOffsetY[0] = g[1];
    h->ppGridOffsetX[1] = g[2];
    h->ppGridOffsetY[1] = g[3];
    replaceCellMaps(h, m);
    return QEV_OK;
}

} // namespace

int32_t tvh_TileResidual(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                         uint32_t format, int32_t W, int32_t H, int32_t pitch, const int32_t g[4], int32_t x,
                         int32_t y, uint8_t *crop0, uint32_t cropStride, int32_t *pState, QEV_PROCESSCB cb,
                         void *user, int32_t r[4])
{
    const int32_t B = h->lAlignBlock;
    uint8_t *cLow = crop0, *cOver = pOver ? crop0 + cropStride : nullptr, *cRef = crop0 + 2 * (size_t)cropStride;
    QEV_CropImageToGrayImage(pRef, W, H, pitch, cRef, B, B, B, x, y, format);
    QEV_CropImageToGrayImage(pLow, W, H, pitch, cLow, B, B, B, x - g[0], y - g[1], format);
    if (pOver) QEV_CropImageToGrayImage(pOver, W, H, pitch, cOver, B, B, B, x - g[2], y - g[3], format);
    for (int i = 0; i < 4; ++i) r[i] = 0;
    return tvh_ShiftSearch3(hMem, h, cRef, cLow, cOver, format, 0, B, B, B, B, B, B, &r[0], &r[1], &r[2], &r[3],
                            pState, h->lPyramidLevels, cb, user, cropStride);
}

namespace {

/* Residual offsets of the tiles of the left, right and middle columns of
 * every tile row but the last, searched on gray crops taken at the global
 * offsets (copy mode, pyramid behind each crop). */
int32_t sparseTiles(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *ref, uint8_t *low, uint8_t *over, uint32_t format,
                    int32_t W, int32_t H, int32_t pitch, const int32_t g[4], int32_t maxX, int32_t maxY,
                    int32_t nTY, int32_t *pState, QEV_PROCESSCB cb, void *user)
{
    const int32_t B = h->lAlignBlock, gw = h->lGridW;
    const int32_t winX[3] = {maxX, W - B - maxX, maxX + (gw / 2 - 1) * B};
    const int32_t col[3] = {1, gw - 3, gw / 2};
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t t = 0; t <= nTY - 2; ++t) {
            int32_t r[4];
            const int32_t st = tvh_TileResidual(hMem, h, ref, low, over, format, W, H, pitch, g, winX[pass],
                                                t * B + maxY, h->pAlignScratchT1, (uint32_t)kCropStride, pState,
                                                cb, user, r);
            if (st != QEV_OK) return st;
            const size_t node = (size_t)(t + 1) * gw + col[pass];
            h->ppGridOffsetX[0][node] = r[0];
            h->ppGridOffsetY[0][node] = r[1];
            h->ppGridOffsetX[1][node] = r[2];
            h->ppGridOffsetY[1][node] = r[3];
        }
    }
    return QEV_OK;
}

/* Whether the block weights can give the over frame weight somewhere. The
 * luminance check marks the over frame for the search only where a tile
 * reaches below the dark ramp's top, but without a dark ramp (video-range
 * frames never go below 16) the weights still give the over frame up to the
 * full weight in every block darker than 128; fusing a frame there that was
 * never aligned doubles the shadows. So with three frames the over frame is
 * searched whenever any reference tile reaches below 128 or the ramp's top. */
bool overCanWeigh(const QEV_EXP_HANDLE *h)
{
    if (h->lImgNum != 3 || !h->pRefBlockMin) return false;
    const int32_t tx = h->lGridW - 2 > 0 ? h->lGridW - 2 : 0;
    const int32_t ty = h->lGridH - 2 > 0 ? h->lGridH - 2 : 0;
    const int32_t level = tvh_imax(h->lDarkRampHigh, kOverWeightLevel);
    for (size_t t = 0, n = (size_t)tx * (size_t)ty; t < n; ++t)
        if (h->pRefBlockMin[t] < level) return true;
    return false;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_Alignment3Image_Global(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow,
                                           uint8_t *pOver, uint32_t format, int32_t W, int32_t H, int32_t pitch,
                                           int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver, int32_t *pDyOver,
                                           QEV_PROCESSCB fnCallback, void *pUserData)
{
    if (!h || !pRef || !pLow || !pDxLow || !pDyLow || !pDxOver || !pDyOver) return QEV_ERR_PARAM;
    const int32_t B = h->lAlignBlock;
    if (B <= 0 || W <= 0 || H <= 0) return QEV_ERR_PARAM;

    /* Geometry and match tables. */
    int32_t nTX, nTY;
    geometry(h, W, H, B, &nTX, &nTY);
    int32_t st = QEV_CalMatchTable(hMem, h);
    if (st != QEV_OK) return st;

    /* Search set-up: one threshold state for the global and tile searches. */
    for (int i = 0; i < 4; ++i) h->lCountMargin[i] = 0;
    int32_t state = 1;
    const int32_t L = tvh_imax(QEV_ShiftSize(W, H, 64), 5);
    h->lPyramidSampleMode = 1;

    /* Which frames need aligning, and their search. Without the per-tile
     * extremes the tile gather of the local stages would read a missing
     * array, so a failed check ends the stage. */
    int32_t g[4]; /* dxLow, dyLow, dxOver, dyOver */
    int32_t searchSt = QEV_OK;
    st = tvh_GlobalShiftSearch(hMem, h, pRef, pLow, pOver, format, W, H, pitch, L, g, &state, &searchSt, fnCallback,
                               pUserData);
    if (st != QEV_OK) return st;

    /* Motion limits. */
    const int32_t maxX = tvh_imax(tvh_iabs(g[0]), tvh_iabs(g[2])), maxY = tvh_imax(tvh_iabs(g[1]), tvh_iabs(g[3]));
    const int32_t limit = L >= 7 ? 128 : (1 << (L + 1)) - 10;
    if (tvh_iabs(g[0]) > limit || tvh_iabs(g[1]) > limit || tvh_iabs(g[2]) > limit || tvh_iabs(g[3]) > limit ||
        maxX + maxY > 128)
        h->lFusionMode = 5;
    if (maxX + maxY > 64) h->lAlignFailed = 10;

    /* Offsets for the deghosting, block planes resampled. The local
     * stages read the planes the refinement makes, so its failure ends the
     * stage as well (after a cancel, which comes first). */
    h->lDeghostShift[0] = g[0];
    h->lDeghostShift[1] = g[2];
    h->lDeghostShift[2] = g[1];
    h->lDeghostShift[3] = g[3];
    const int32_t refineSt = QEV_RefineBlockImage(hMem, h, g[0], g[1], g[2], g[3]);
    h->lPyramidSampleMode = 0;
    if (searchSt != QEV_OK) return searchSt;
    if (refineSt != QEV_OK) return refineSt;

    /* Scratch areas of the two local workers. */
    st = attachScratch(h, (size_t)5 * B * B, B);
    if (st != QEV_OK) return st;

    /* Results. */
    *pDxLow = g[0];
    *pDyLow = g[1];
    *pDxOver = g[2];
    *pDyOver = g[3];

    /* Grids and maps. */
    st = attachGridsAndMaps(h);
    if (st != QEV_OK) return st;

    /* Sparse local offsets. */
    if (nTY >= 2) {
        st = sparseTiles(hMem, h, pRef, pLow, pOver, format, W, H, pitch, g, maxX, maxY, nTY, &state,
                         fnCallback, pUserData);
        if (st != QEV_OK) return st;
    }

    /* Grid fit from the left and right columns. */
    double slopeL = 0.0, slopeR = 0.0;
    QEV_InterplateLocalOffset(h->ppGridOffsetX[0], h->lGridW, h->lGridH, 0, &slopeL, &slopeR);
    QEV_InterplateLocalOffset(h->ppGridOffsetY[0], h->lGridW, h->lGridH, 0, nullptr, nullptr);
    QEV_InterplateLocalOffset(h->ppGridOffsetX[1], h->lGridW, h->lGridH, 0, &slopeL, &slopeR);
    QEV_InterplateLocalOffset(h->ppGridOffsetY[1], h->lGridW, h->lGridH, 0, nullptr, nullptr);
    return QEV_OK;
}

int32_t tvh_GlobalShiftSearch(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                              uint32_t format, int32_t W, int32_t H, int32_t pitch, int32_t L, int32_t g[4],
                              int32_t *pState, int32_t *pSearchSt, QEV_PROCESSCB cb, void *user)
{
    for (int i = 0; i < 4; ++i) g[i] = 0;
    *pSearchSt = QEV_OK;
    uint32_t flags = 0;
    const int32_t st = QEV_CheckNormalLumImage(hMem, h, &flags);
    if (st != QEV_OK) {
        h->lPyramidSampleMode = 0;
        return st;
    }
    if (pOver && overCanWeigh(h)) {
        flags |= 2u;
        h->lLumFlags = (int32_t)flags;
    }
    h->lGradientBitmap = 0;
    switch (flags & 3u) {
    case 1:
        *pSearchSt = QEV_DownSampleAlignment2Image(hMem, h, pRef, pLow, format, 0, W, H, pitch, W, H, pitch, &g[0],
                                                   &g[1], pState, L, 1, cb, user);
        break;
    case 2:
        if (pOver)
            *pSearchSt = QEV_DownSampleAlignment2Image(hMem, h, pRef, pOver, format, 0, W, H, pitch, W, H, pitch,
                                                       &g[2], &g[3], pState, L, 1, cb, user);
        break;
    case 3:
        *pSearchSt = QEV_DownSampleAlignment3Image(hMem, h, pRef, pLow, pOver, format, 0, W, H, pitch, W, H, pitch,
                                                   &g[0], &g[1], &g[2], &g[3], pState, L, 1, cb, user);
        break;
    default: break;
    }
    /* A two-frame search fills only the reference's and its frame's
     * thresholds; let the tile searches derive every frame's own. */
    if ((flags & 3u) == 1 || (flags & 3u) == 2) *pState = 1;
    return QEV_OK;
}

TVH_API int32_t QEV_Alignment3Image_SLGlobal(MHandle hMem, QEV_EXP_HANDLE *h, int32_t W, int32_t H)
{
    if (!h) return QEV_ERR_PARAM;
    const int32_t B = h->lAlignBlock;
    if (B <= 0 || W <= 0 || H <= 0) return QEV_ERR_PARAM;
    int32_t nTX, nTY;
    geometry(h, W, H, B, &nTX, &nTY);
    int32_t st = QEV_CalMatchTable(hMem, h);
    if (st != QEV_OK) return st;

    h->lPyramidSampleMode = 1;
    uint32_t flags = 0;
    st = QEV_CheckNormalLumImage(hMem, h, &flags);
    h->lGradientBitmap = 0;
    if (st == QEV_OK)
        st = QEV_RefineBlockImage(hMem, h, h->lDeghostShift[0], h->lDeghostShift[2], h->lDeghostShift[1],
                                  h->lDeghostShift[3]);
    h->lPyramidSampleMode = 0;
    if (st != QEV_OK) return st;

    st = attachScratch(h, (size_t)8 * B * B, B);
    if (st != QEV_OK) return st;
    return attachCellMaps(h);
}

TVH_API int32_t QEV_AlignmentByRef_Global(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImgs, int32_t lImgNum,
                                          int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData)
{
    if (!h) return QEV_ERR_PARAM;
    writeConstants(h);
    return viaGate(QEV_Alignment3Image_Global, hMem, h, pImgs, lImgNum, pOffsets, fnCallback, pUserData);
}

TVH_API int32_t QEV_AlignmentByRef(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImgs, int32_t lImgNum,
                                   int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData)
{
    if (!h) return QEV_ERR_PARAM;
    writeConstants(h);
    return viaGate(QEV_Alignment3Image, hMem, h, pImgs, lImgNum, pOffsets, fnCallback, pUserData);
}

TVH_API int32_t QEV_AlignmentByRef_Local1(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImgs, int32_t lImgNum,
                                          int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)fnCallback;
    (void)pUserData;
    return viaGate(QEV_Alignment3Image_Local1, hMem, h, pImgs, lImgNum, pOffsets);
}

TVH_API int32_t QEV_AlignmentByRef_Local2(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImgs, int32_t lImgNum,
                                          int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)fnCallback;
    (void)pUserData;
    return viaGate(QEV_Alignment3Image_Local2, hMem, h, pImgs, lImgNum, pOffsets);
}

TVH_API int32_t QEV_AlignmentByRef_Local_Post(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImgs,
                                              int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                              void *pUserData)
{
    (void)fnCallback;
    (void)pUserData;
    return viaGate(QEV_Alignment3Image_Local_Post, hMem, h, pImgs, lImgNum, pOffsets);
}

} // extern "C"
