/* Block alignment in one call on the calling thread: the global search, the
 * sparse tile offsets (skipping bright tiles, and dropping the low frame's
 * offsets of dim right-hand tiles), the grid fit with the middle samples,
 * the per-tile weights and the post stage, all in one body; and the
 * alignment of one frame to the reference that fills only its offset grids.
 *
 * New grids and maps are built apart and replace the engine's only once
 * they are complete, so a failure or a cancel leaves the engine's earlier
 * ones in place and gives back everything the call took. */
#include "align/shift_search.h"
#include "core/buffers.h"
#include "core/int_math.h"
#include "platform/platform.h"

namespace {

const int32_t kBlocks = 8; /* blocks per tile side */

/* Crop stride in the one scratch area: B^2 + B^2 / 3 rounded up to 16. */
inline size_t cropStride(int32_t B) { return (((size_t)B * B + (size_t)B * B / 3) + 15) & ~(size_t)15; }

inline int32_t sat(int64_t v)
{
    const int64_t lim = (int64_t)1 << 30;
    return (int32_t)(v < -lim ? -lim : (v > lim ? lim : v));
}

/* 2^(L+1) - 10, without the staged form's cap at 128. */
inline int64_t motionLimit(int32_t L) { return L >= 40 ? INT64_MAX : ((int64_t)1 << (L + 1)) - 10; }

struct Built {
    int32_t *grid[4] = {nullptr, nullptr, nullptr, nullptr}; /* X low, Y low, X over, Y over */
    int16_t *map[3] = {nullptr, nullptr, nullptr};           /* ref, low, over */
    uint16_t *weights[3] = {nullptr, nullptr, nullptr};      /* tile weight maps */
    void release()
    {
        for (auto &g : grid) tvh_release(g);
        for (auto &m : map) tvh_release(m);
        for (auto &w : weights) tvh_release(w);
    }
};

/* Keeps the handle's tile weight maps for the call and restores them. */
struct WeightsGuard {
    QEV_EXP_HANDLE *h;
    uint16_t *saved[3];
    explicit WeightsGuard(QEV_EXP_HANDLE *hh) : h(hh)
    {
        for (int k = 0; k < 3; ++k) saved[k] = h->ppDiffBlockT1[k];
    }
    ~WeightsGuard()
    {
        for (int k = 0; k < 3; ++k) h->ppDiffBlockT1[k] = saved[k];
    }
};

/* The single scratch area, laid out for the tile searches: crops from the
 * first 16-byte boundary, the histogram tables and the five tile arrays as
 * the global stage places them. */
int32_t attachScratch(QEV_EXP_HANDLE *h, int32_t B, uint8_t **crop0)
{
    for (int k = 0; k < 3; ++k) h->ppAlignHist[k] = nullptr;
    for (int k = 0; k < 5; ++k) h->ppTileBufT1[k] = nullptr;
    tvh_release(h->pAlignScratchT1);
    h->pAlignScratchT1 = (uint8_t *)tv_malloc((size_t)5 * B * B);
    if (!h->pAlignScratchT1) return QEV_ERR_NOMEM;
    uint8_t *a = h->pAlignScratchT1;
    const size_t base = (size_t)4 * B * B;
    h->ppAlignHist[0] = (int32_t *)(a + base + 1024);
    h->ppAlignHist[1] = (int32_t *)(a + base + 2048);
    h->ppAlignHist[2] = (int32_t *)(a + base);
    for (int k = 0; k < 5; ++k) h->ppTileBufT1[k] = (int16_t *)(a + base + 3072 + 128 * k);
    h->lAlignScratchSize = (int32_t)(base + 3072 + 640);
    *crop0 = a + ((16 - ((uintptr_t)a & 15)) & 15);
    return QEV_OK;
}

/* The staged global search up to the choice of frames: geometry, match
 * tables, search set-up and the search of the frames the reference's
 * highlight and shadow flags call for. */
int32_t globalSearch(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *ref, uint8_t *low, uint8_t *over, uint32_t format,
                     int32_t W, int32_t H, int32_t pitch, int32_t g[4], int32_t *state, int32_t *L,
                     int32_t *searchSt, QEV_PROCESSCB cb, void *user)
{
    const int32_t B = h->lAlignBlock;
    const int32_t nTX = (W + B - 1) / B, nTY = (H + B - 1) / B;
    h->lGridW = nTX + 2;
    h->lGridH = nTY + 2;
    h->lCellMapW = ((W + 31) >> 5) + 2;
    h->lCellMapH = ((H + 31) >> 5) + 2;
    int32_t st = QEV_CalMatchTable(hMem, h);
    if (st != QEV_OK) return st;
    for (int i = 0; i < 4; ++i) h->lCountMargin[i] = 0;
    *state = 1;
    *L = tvh_imax(QEV_ShiftSize(W, H, 64), 5);
    h->lPyramidSampleMode = 1;
    return tvh_GlobalShiftSearch(hMem, h, ref, low, over, format, W, H, pitch, *L, g, state, searchSt, cb, user);
}

/* Sparse tile offsets into the new grids: left, right and middle columns of
 * every tile row but the last. */
int32_t sparseTiles(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *ref, uint8_t *low, uint8_t *over, uint32_t format,
                    int32_t W, int32_t H, int32_t pitch, const int32_t g[4], int32_t maxX, int32_t maxY,
                    int32_t nTX, int32_t nTY, int32_t *state, uint8_t *crop0, Built &b, QEV_PROCESSCB cb,
                    void *user)
{
    const int32_t B = h->lAlignBlock, gw = h->lGridW;
    const size_t cs = cropStride(B);
    const int32_t winX[3] = {maxX, W - B - maxX, maxX + (gw / 2 - 1) * B};
    const int32_t col[3] = {1, gw - 3, gw / 2};
    const int32_t testTile[2] = {0, nTX - 1};
    for (int pass = 0; pass < 3; ++pass) {
        for (int32_t t = 0; t <= nTY - 2; ++t) {
            const size_t node = (size_t)(t + 1) * gw + col[pass];
            if (pass < 2) {
                /* A bright reference tile gives no usable bitmap. */
                uint32_t bright = 0;
                int32_t st = QEV_CalNormalBlockLum(h, kBlocks, kBlocks, testTile[pass], t, &bright, 0);
                if (st != QEV_OK) return st;
                if (bright) continue;
            }
            int32_t r[4];
            const int32_t st = tvh_TileResidual(hMem, h, ref, low, over, format, W, H, pitch, g, winX[pass],
                                                t * B + maxY, crop0, (uint32_t)cs, state, cb, user, r);
            if (st != QEV_OK) return st;
            /* A dim right-hand tile of the low frame gives no usable shift. */
            if (pass == 1 && h->lTileMaxLow < 16) r[0] = r[1] = 0;
            b.grid[0][node] = r[0];
            b.grid[1][node] = r[1];
            b.grid[2][node] = r[2];
            b.grid[3][node] = r[3];
        }
    }
    return QEV_OK;
}

/* The per-tile weights of every tile with the first worker's set, pasted
 * into the new maps, with a report after each tile. */
int32_t tileWeights(QEV_EXP_HANDLE *h, const uint8_t *ref, const uint8_t *low, const uint8_t *over,
                    uint32_t format, int32_t W, int32_t H, int32_t pitch, const int32_t g[4], int32_t nTX,
                    int32_t nTY, uint8_t *crop0, Built &b, QEV_PROCESSCB cb, void *user)
{
    const int32_t B = h->lAlignBlock, gw = h->lGridW;
    const size_t cs = cropStride(B);
    uint8_t *cLow = crop0, *cOver = crop0 + cs, *cRef = crop0 + 2 * cs;
    const int32_t useNew = h->lNewVariant >= 1 ? 1 : 0;
    int32_t *valid = h->lValidRectT1;
    const int32_t total = nTX * nTY;
    for (int32_t k = 0; k < total; ++k) {
        const int32_t tx = k % nTX, ty = k / nTX;
        uint32_t flag = 0;
        int32_t st = QEV_CalNormalBlockLum(h, kBlocks, kBlocks, tx, ty, &flag, 0);
        if (st != QEV_OK) return st;
        const size_t node = (size_t)(ty + 1) * gw + (tx + 1);
        const int32_t lx = sat((int64_t)g[0] + b.grid[0][node]), ly = sat((int64_t)g[1] + b.grid[1][node]);
        const int32_t ox = sat((int64_t)g[2] + b.grid[2][node]), oy = sat((int64_t)g[3] + b.grid[3][node]);
        const int32_t x0 = tx * B, y0 = ty * B;
        QEV_CropImageToGrayImage(ref, W, H, pitch, cRef, B, B, B, x0, y0, format);
        valid[0] = tx == 0 ? tvh_imax(tvh_imax(lx, ox), 0) : 0;
        const bool lastX = tx == nTX - 1 && tx > 0, lastY = ty == nTY - 1 && ty > 0;
        valid[1] = lastX ? tvh_imin(tvh_imin(sat((int64_t)W - x0 + lx), sat((int64_t)W - x0 + ox)), B) : B;
        valid[2] = ty == 0 ? tvh_imax(tvh_imax(ly, oy), 0) : 0;
        valid[3] = lastY ? tvh_imin(tvh_imin(sat((int64_t)H - y0 + ly), sat((int64_t)H - y0 + oy)), B) : B;
        QEV_CropImageToGrayImage(low, W, H, pitch, cLow, B, B, B, sat((int64_t)x0 - lx), sat((int64_t)y0 - ly), format);
        if (over)
            QEV_CropImageToGrayImage(over, W, H, pitch, cOver, B, B, B, sat((int64_t)x0 - ox), sat((int64_t)y0 - oy),
                                     format);
        st = QEV_CalDifference(h, kBlocks, kBlocks, cRef, cLow, over ? cOver : nullptr, 0, 0, 0, B, B, B, 0, 0, 0, 0,
                               0, useNew);
        if (st != QEV_OK) return st;
        for (int f = 0; f < 3; ++f)
            QEV_SetCombineBlock(b.map[f], h->lCellMapW, h->lCellMapH, b.weights[f], kBlocks, kBlocks, tx, ty);
        if (cb && cb(h->lProgress + (k * 28) / total, 0, user) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    }
    return QEV_OK;
}

/* The engine's grids and maps give way to the new ones. */
void attachBuilt(QEV_EXP_HANDLE *h, Built &b)
{
    for (int s = 0; s < 2; ++s) {
        tv_free(h->ppGridOffsetX[s]);
        tv_free(h->ppGridOffsetY[s]);
    }
    h->ppGridOffsetX[0] = b.grid[0];
    h->ppGridOffsetY[0] = b.grid[1];
    h->ppGridOffsetX[1] = b.grid[2];
    h->ppGridOffsetY[1] = b.grid[3];
    tv_free(h->pCellWeightRef);
    tv_free(h->pCellWeightLow);
    tv_free(h->pCellWeightOver);
    h->pCellWeightRef = b.map[0];
    h->pCellWeightLow = b.map[1];
    h->pCellWeightOver = b.map[2];
    for (auto &w : b.weights) tvh_release(w);
    for (auto &g : b.grid) g = nullptr;
    for (auto &m : b.map) m = nullptr;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_Alignment3Image(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                                    uint32_t format, int32_t W, int32_t H, int32_t pitch, int32_t *pDxLow,
                                    int32_t *pDyLow, int32_t *pDxOver, int32_t *pDyOver, QEV_PROCESSCB fnCallback,
                                    void *pUserData)
{
    if (!h || !pRef || !pLow || !pDxLow || !pDyLow || !pDxOver || !pDyOver) return QEV_ERR_PARAM;
    const int32_t B = h->lAlignBlock;
    /* The carved part and the aligned crops must fit the 5 B^2 area. */
    if (B < 32 || B % kBlocks != 0 || W <= 0 || H <= 0) return QEV_ERR_PARAM;

    int32_t g[4], state, L, searchSt;
    int32_t st = globalSearch(hMem, h, pRef, pLow, pOver, format, W, H, pitch, g, &state, &L, &searchSt,
                              fnCallback, pUserData);
    if (st != QEV_OK) return st;
    const int32_t nTX = h->lGridW - 2, nTY = h->lGridH - 2;

    const int64_t limit = motionLimit(L);
    if (tvh_iabs64(g[0]) > limit || tvh_iabs64(g[1]) > limit || tvh_iabs64(g[2]) > limit || tvh_iabs64(g[3]) > limit)
        h->lFusionMode = 5;
    const int32_t maxX = tvh_imax(tvh_iabs(g[0]), tvh_iabs(g[2])), maxY = tvh_imax(tvh_iabs(g[1]), tvh_iabs(g[3]));

    /* The block planes resampled by the offsets; the tile gather reads them. */
    const int32_t refineSt = QEV_RefineBlockImage(hMem, h, g[0], g[1], g[2], g[3]);
    h->lPyramidSampleMode = 0;
    if (searchSt != QEV_OK) return searchSt;
    if (refineSt != QEV_OK) return refineSt;

    uint8_t *crop0 = nullptr;
    st = attachScratch(h, B, &crop0);
    if (st != QEV_OK) return st;
    *pDxLow = g[0];
    *pDyLow = g[1];
    *pDxOver = g[2];
    *pDyOver = g[3];

    Built b;
    const size_t nodes = (size_t)h->lGridW * (size_t)h->lGridH;
    const size_t cells = (size_t)h->lCellMapW * (size_t)h->lCellMapH;
    if (!tvh_zeroed_blocks(b.grid, nodes * sizeof(int32_t)) || !tvh_zeroed_blocks(b.map, cells * sizeof(int16_t)) ||
        !tvh_zeroed_blocks(b.weights, kBlocks * kBlocks * sizeof(uint16_t))) {
        b.release();
        return QEV_ERR_NOMEM;
    }
    {
        WeightsGuard guard(h);
        for (int k = 0; k < 3; ++k) h->ppDiffBlockT1[k] = b.weights[k];

        if (nTY >= 2) {
            st = sparseTiles(hMem, h, pRef, pLow, pOver, format, W, H, pitch, g, maxX, maxY, nTX, nTY, &state, crop0, b,
                             fnCallback, pUserData);
            if (st != QEV_OK) {
                b.release();
                return st;
            }
        }
        /* The middle samples take part in the fit. */
        for (int k = 0; k < 4; ++k) QEV_InterplateLocalOffset(b.grid[k], h->lGridW, h->lGridH, 1, nullptr, nullptr);

        st = tileWeights(h, pRef, pLow, pOver, format, W, H, pitch, g, nTX, nTY, crop0, b, fnCallback, pUserData);
        if (st != QEV_OK) {
            b.release();
            return st;
        }
    }
    h->lGridW = nTX + 2;
    h->lGridH = nTY + 2;
    h->lCellMapW = ((W + 31) >> 5) + 2;
    h->lCellMapH = ((H + 31) >> 5) + 2;
    h->lGradientBitmap = 0;
    h->lProgress = 41;
    attachBuilt(h, b);

    /* The variant's selection and the over-frame-only rule of the post stage
     * dispatcher; that rule also clears the offsets here. */
    const int32_t postSt = QEV_Alignment3Image_Local_Post(hMem, h, pRef, pLow, pOver, format, W, H, pitch, pDxLow,
                                                          pDyLow, pDxOver, pDyOver);
    if (h->lShadowResult == 16) *pDxLow = *pDyLow = *pDxOver = *pDyOver = 0;
    if (fnCallback && fnCallback(h->lProgress, 0, pUserData) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    return postSt;
}

TVH_API int32_t QEV_Alignment2Image(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pOther, uint32_t format,
                                    int32_t W, int32_t H, int32_t pitch, int32_t *pDx, int32_t *pDy, int32_t lSlot,
                                    QEV_PROCESSCB fnCallback, void *pUserData)
{
    if (!h || !pRef || !pOther || !pDx || !pDy || (lSlot != 1 && lSlot != 2)) return QEV_ERR_PARAM;
    const int32_t B = h->lAlignBlock;
    if (B < 32 || W <= 0 || H <= 0) return QEV_ERR_PARAM;
    const int32_t nTX = (W + B - 1) / B, nTY = (H + B - 1) / B;

    for (int i = 0; i < 4; ++i) h->lCountMargin[i] = 0;
    int32_t state = 1;
    const int32_t L = tvh_imax(QEV_ShiftSize(W, H, 64), 5);
    h->lPyramidSampleMode = 1;
    h->lGradientBitmap = 0;
    for (int i = 0; i < 3; ++i) h->lBitmapThresh[i] = 0;
    h->lBitmapThreshLocal[0] = 0;

    /* The search thresholds its second frame from the low frame's
     * histogram; the over frame is given its own by taking the low role for
     * the search. */
    const int32_t low = h->lImgIndexLow, over = h->lImgIndexOver;
    if (lSlot == 2) h->lImgIndexLow = over;
    int32_t dx = 0, dy = 0, unused0 = 0, unused1 = 0;
    int32_t st = QEV_DownSampleAlignment3Image(hMem, h, pRef, pOther, nullptr, format, 0, W, H, pitch, W, H, pitch,
                                               &dx, &dy, &unused0, &unused1, &state, L, 1, fnCallback, pUserData);
    h->lImgIndexLow = low;
    h->lImgIndexOver = over;
    if (st != QEV_OK) {
        h->lPyramidSampleMode = 0;
        return st;
    }
    const int64_t limit = motionLimit(L);
    if (tvh_iabs64(dx) > limit || tvh_iabs64(dy) > limit) h->lFusionMode = 5;
    h->lPyramidSampleMode = 0;

    /* Work area: the other frame's crop at 0, the reference's at 6 B^2; a
     * table block of its own for the bitmap builders, given back at the end. */
    const size_t area = (size_t)9 * B * B;
    uint8_t *work = (uint8_t *)tv_malloc(area);
    int32_t *tables = (int32_t *)tv_malloc(3 * 256 * sizeof(int32_t));
    int32_t *grids[2];
    const size_t nodes = (size_t)(nTX + 2) * (size_t)(nTY + 2);
    const bool haveGrids = tvh_zeroed_blocks(grids, nodes * sizeof(int32_t));
    if (!work || !tables || !haveGrids) {
        tv_free(work);
        tv_free(tables);
        if (haveGrids) tvh_release(grids[0]), tvh_release(grids[1]);
        return QEV_ERR_NOMEM;
    }
    int32_t *savedHist[3];
    for (int k = 0; k < 3; ++k) {
        savedHist[k] = h->ppAlignHist[k];
        h->ppAlignHist[k] = tables + 256 * k;
    }
    *pDx = dx;
    *pDy = dy;

    st = QEV_OK;
    if (nTY >= 2) {
        const int32_t mx = tvh_iabs(dx) + 64, my = tvh_iabs(dy) + 64, gw = nTX + 2;
        uint8_t *cOther = work, *cRef = work + (size_t)6 * B * B;
        const int32_t winX[2] = {mx, W - B - mx}, col[2] = {1, nTX - 1};
        for (int32_t t = 0; t <= nTY - 2 && st == QEV_OK; ++t) {
            for (int pass = 0; pass < 2 && st == QEV_OK; ++pass) {
                const int32_t x = winX[pass], y = t * B + my;
                QEV_CropImageToGrayImage(pRef, W, H, pitch, cRef, B, B, B, x, y, format);
                QEV_CropImageToGrayImage(pOther, W, H, pitch, cOther, B, B, B, x - dx, y - dy, format);
                int32_t r[4] = {0, 0, 0, 0};
                st = tvh_ShiftSearch3(hMem, h, cRef, cOther, nullptr, format, 0, B, B, B, B, B, B, &r[0], &r[1], &r[2],
                                      &r[3], &state, h->lPyramidLevels, fnCallback, pUserData,
                                      (uint32_t)((size_t)3 * B * B));
                const size_t node = (size_t)(t + 1) * gw + col[pass];
                grids[0][node] = r[0];
                grids[1][node] = r[1];
            }
        }
    }
    for (int k = 0; k < 3; ++k) h->ppAlignHist[k] = savedHist[k];
    tv_free(tables);
    tv_free(work);
    if (st != QEV_OK) {
        tvh_release(grids[0]);
        tvh_release(grids[1]);
        return st;
    }
    for (int k = 0; k < 2; ++k)
        QEV_InterplateLocalOffset(grids[k], nTX + 2, nTY + 2, 1, nullptr, nullptr);
    const int s = lSlot - 1;
    tv_free(h->ppGridOffsetX[s]);
    tv_free(h->ppGridOffsetY[s]);
    h->ppGridOffsetX[s] = grids[0];
    h->ppGridOffsetY[s] = grids[1];

    h->lGradientBitmap = 0;
    h->lProgress = 41;
    if (fnCallback && fnCallback(41, 0, pUserData) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    return QEV_OK;
}

} // extern "C"
