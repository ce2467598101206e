/* Flow alignment of one small image. On the tone road the global alignment
 * leaves every frame one whole-frame shift; this refines it on the frames'
 * 1/8-size 4:4:4 copies: the frame's luma is matched to the reference's by
 * histogram, the reference corners are tracked into it, a motion grid of
 * 128-pixel cells is fitted to the displacements, the small image is warped
 * by that grid, and the motion becomes the full-frame quantities later
 * stages read: a global shift in whole pixels, an offset grid per 256 x 256
 * tile relative to it, and a difference mask of the warped luma against the
 * reference. The reference set-up and the release of the tracking buffers
 * live here too, since they size and free the buffers the alignment uses. */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/int_math.h"
#include "platform/platform.h"
#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

const int32_t kCellsLong = 5, kCellsShort = 4, kPerCell = 8;
const int32_t kFlowShift = 7;

/* Nodes of the flow grid of a w x h small image. */
int64_t flowNodes(int32_t w, int32_t h, int32_t q)
{
    const int64_t b = (int64_t)1 << q;
    return (((int64_t)w + b - 1) / b + 1) * (((int64_t)h + b - 1) / b + 1);
}

/* Rounds half away from zero; values beyond the 32-bit range are held. */
int32_t roundAway(float v)
{
    double d = (double)v;
    if (!(d == d)) return 0;
    if (d > 2e9) d = 2e9;
    if (d < -2e9) d = -2e9;
    return d > 0.0 ? (int32_t)(d + 0.5) : -(int32_t)(-d + 0.5);
}

/* Allocates one per-handle buffer and stores it at once, so a later
 * failure leaves it for the release. */
template <typename T>
bool attach(T *&slot, size_t bytes)
{
    slot = (T *)tvh_zalloc(bytes);
    return slot != nullptr;
}

/* |r - c| of the warped tone-matched luma against the reference luma, a
 * quarter of it where both are bright (above 160). */
void diffMask(uint8_t *M, const OSKV_OFFSCREEN *ref, const OSKV_OFFSCREEN *A, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *r = ref->ppu8Plane[0] + (ptrdiff_t)y * ref->pitch[0];
        const uint8_t *c = A->ppu8Plane[0] + (ptrdiff_t)y * A->pitch[0];
        uint8_t *m = M + (ptrdiff_t)y * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t d = tvh_iabs(r[x] - c[x]);
            m[x] = (uint8_t)((r[x] > 160 && c[x] > 160) ? d >> 2 : d);
        }
    }
}

} // namespace

namespace {

struct FlowCall {
    int32_t ref = 0;        /* reference frame index */
    int slot = 0;           /* slot of the mask and tile grids */
    bool refine = false;    /* fuller form: work mask and tile refinement */
    uint8_t *refLuma = nullptr, *luma = nullptr;
    uint32_t format = 0;
    int32_t pitch = 0;
};

/* Fuller form: the changed pixels of the difference mask that no dilated
 * and eroded region explains are counted per tile; a tile with more than 15
 * gets a bitmap shift search on 256 x 256 luma windows of the full frames at
 * the tile's total offset. The search results are not stored: the step only
 * passes on the search's status. */
int32_t refineTiles(MHandle hMem, QEV_EXP_HANDLE *h, const FlowCall &c, const uint8_t *M, int32_t w, int32_t ht,
                    int32_t W, int32_t H, int32_t dx, int32_t dy, const int32_t *tileX, const int32_t *tileY,
                    int32_t GW, QEV_PROCESSCB cb, void *user)
{
    const int32_t B = h->lAlignBlock;
    const size_t plane = (size_t)w * (size_t)ht, win = 3 * (size_t)B * (size_t)B;
    uint8_t *work = (uint8_t *)tvh_zalloc(2 * plane);
    uint8_t *cRef = (uint8_t *)tv_malloc(win), *cFrm = (uint8_t *)tv_malloc(win);
    int32_t st = QEV_OK;
    if (!work || !cRef || !cFrm || !M) {
        st = QEV_ERR_NOMEM;
    } else {
        uint8_t *one = work, *two = work + plane;
        for (size_t k = 0; k < plane; ++k) one[k] = M[k] > 24 ? 255 : 0;
        QEV_Dilate_N(one, w, w, ht, 1);
        QEV_Erode_N(one, w, w, ht, 2);
        for (size_t k = 0; k < plane; ++k) two[k] = (!one[k] && M[k] > 24) ? 255 : 0;
        const int32_t nTX = (W + B - 1) / B, nTY = (H + B - 1) / B;
        for (int32_t ty = 0; ty <= nTY - 2 && st == QEV_OK; ++ty)
            for (int32_t tx = 0; tx <= nTX - 2 && st == QEV_OK; ++tx) {
                int32_t count = 0;
                for (int32_t y = 32 * ty; y < tvh_imin(32 * ty + 32, ht); ++y)
                    for (int32_t x = 32 * tx; x < tvh_imin(32 * tx + 32, w); ++x) count += two[(size_t)y * w + x] != 0;
                if (count <= 15) continue;
                const size_t node = (size_t)(ty + 1) * GW + (size_t)(tx + 1);
                const int32_t gx = dx + tileX[node], gy = dy + tileY[node];
                const int32_t x0 = B * tx + tvh_iabs(gx), y0 = B * ty + tvh_iabs(gy);
                QEV_CropImageToGrayImage(c.refLuma, W, H, c.pitch, cRef, B, B, B, x0, y0, c.format);
                QEV_CropImageToGrayImage(c.luma, W, H, c.pitch, cFrm, B, B, B, x0 - gx, y0 - gy, c.format);
                int32_t r[4] = {0, 0, 0, 0}, state = 0;
                st = QEV_DownSampleAlignment3Image(hMem, h, cRef, cFrm, nullptr, c.format, 0, B, B, B, B, B, B, &r[0],
                                                   &r[1], &r[2], &r[3], &state, h->lPyramidLevels, 0, cb, user);
            }
    }
    tv_free(work);
    tv_free(cRef);
    tv_free(cFrm);
    return st;
}

/* One small image aligned to the reference small image; the two exported
 * forms differ in the reference frame, the slot and the tile refinement. */
int32_t alignSmall(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pImg, int32_t lWidth, int32_t lHeight,
                   int32_t *pShiftX, int32_t *pShiftY, int32_t lFrameIdx, const FlowCall &c,
                   QEV_PROCESSCB fnCallback, void *pUserData)
{
    if (!pImg || !pShiftX || !pShiftY) return QEV_ERR_PARAM;
    *pShiftX = 0;
    *pShiftY = 0;
    float mx = 0.0f, my = 0.0f;
    const int32_t f = lFrameIdx, ref = c.ref;
    if (f < 0 || f > 2 || ref < 0 || ref > 2 || f == ref || lWidth < 1 || lHeight < 1) return QEV_ERR_PARAM;
    if (h->lMotionShift < 1 || h->lMotionShift > 16 || h->lAlignBlock < 1) return QEV_ERR_PARAM;
    const int32_t w = pImg->width, ht = pImg->height, q = h->lFlowGridShift;
    if (pImg->u32PixelArrayFormat != QEV_FMT_I444 || w < 1 || ht < 1 || q < 1 || q > TVV_MESH_MAX_SHIFT)
        return QEV_ERR_PARAM;
    const int slot = c.slot;
    float *flowX = (float *)h->ppFlowBuf[2], *flowY = (float *)h->ppFlowBuf[3];
    uint8_t *table = slot == 0 ? h->pMatchLowToRef : h->pMatchOverToRef;
    OSKV_OFFSCREEN *small = h->pSmallImgList ? &h->pSmallImgList[f] : nullptr;
    if (!flowX || !flowY || !h->ppFlowBuf[0] || !h->ppFlowBuf[1] || !h->ppFlowBuf[4] || !table || !h->ppHistY[f] ||
        !h->ppHistY[ref] || !small)
        return QEV_ERR_NOMEM;
    if (flowNodes(w, ht, q) > h->lFlowNodeCap) return QEV_ERR_PARAM; /* not the image the set-up sized */

    const int64_t blk = h->lAlignBlock;
    const int32_t GW = (int32_t)(((int64_t)lWidth + blk - 1) / blk + 2);
    const int32_t GH = (int32_t)(((int64_t)lHeight + blk - 1) / blk + 2);
    const size_t gridBytes = (size_t)GW * (size_t)GH * sizeof(int32_t);
    /* The tile grids and the difference mask are taken before anything is
     * changed, so running out of memory leaves every output as it was. */
    int32_t *tileX = (int32_t *)tvh_zalloc(gridBytes);
    int32_t *tileY = tileX ? (int32_t *)tvh_zalloc(gridBytes) : nullptr;
    uint8_t *M = tileY ? (uint8_t *)tvh_zalloc((size_t)w * (size_t)ht) : nullptr;
    auto fail = [&](int32_t st) {
        tv_free(tileX);
        tv_free(tileY);
        tv_free(M);
        return st;
    };
    if (!M) return fail(QEV_ERR_NOMEM);

    const int32_t sub = h->lHistSubsample > 0 ? h->lHistSubsample : 1;
    QEV_GetMatchTableY(table, h->ppHistY[f], h->ppHistY[ref],
                       (int32_t)(((int64_t)h->lCheckRect[2] * h->lCheckRect[3]) / sub), 0);
    QEV_AdjustOverImage(pImg, table);

    /* Motion grid. Any outcome that clears the grid applies no motion, so
     * the mean is cleared with it and the global shift stays consistent
     * with what the warps and tile grids carry. A failed tracking call is
     * no motion too: the tracked arrays would hold another frame's points. */
    bool motion = false;
    const int32_t n = tvh_imin(h->lFeatureNum, h->lFeatureCap);
    if (n > 2 && h->pTracker) {
        float *rx = h->ppFeatureXY[0], *ry = h->ppFeatureXY[1], *tx = h->ppFeatureXY[2], *ty = h->ppFeatureXY[3];
        if (QEV_GlobalMatching((QEV_TRACKER *)h->pTracker, pImg, tx, ty) > 0) {
            float *dxs = (float *)h->ppFlowBuf[0], *dys = (float *)h->ppFlowBuf[1];
            for (int32_t i = 0; i < n; ++i) {
                dxs[i] = rx[i] - tx[i];
                dys[i] = ry[i] - ty[i];
            }
            const int32_t st = QEV_CalcGridOffsetXY((int32_t *)h->ppFlowBuf[4], rx, ry, dxs, dys, n, w, ht, q, flowX,
                                                    flowY, &mx, &my);
            motion = st == QEV_OK || st == QEV_GRID_MEAN;
        }
    }
    if (!motion) {
        ClearGridOffset(flowX, flowY, w, ht, q);
        mx = my = 0.0f;
    }

    /* Warped tone-matched copy; pixels the warp cannot fill keep the copy. */
    OSKV_OFFSCREEN *A = nullptr;
    int32_t st = QEV_CreateImage_UKL(&A, w, ht, QEV_FMT_I444, hMem);
    if (st != QEV_OK || !A) return fail(st ? st : QEV_ERR_NOMEM);
    QEV_CopyImage_UKL(A, pImg);
    QEV_RECT valid;
    QEV_AlignImageWithBlock(pImg, A, flowX, flowY, q, nullptr, &valid);
    if (h->pScaleDstImg[f]) QEV_FreeImage_UKL(&h->pScaleDstImg[f], hMem);
    h->pScaleDstImg[f] = A;

    /* Warped small image, written back with its borders replicated. B starts
     * as a copy, so a block the warp skips holds the unwarped pixels. */
    OSKV_OFFSCREEN *B = nullptr;
    st = QEV_CreateImage_UKL(&B, w, ht, QEV_FMT_I444, hMem);
    if (st != QEV_OK || !B) return fail(st ? st : QEV_ERR_NOMEM);
    st = QEV_CopyImage_UKL(B, small);
    if (st == QEV_OK) st = QEV_AlignImageWithBlock(small, B, flowX, flowY, q, nullptr, &valid);
    if (st != QEV_OK) {
        QEV_FreeImage_UKL(&B, hMem);
        return fail(st);
    }
    tvv_writeBackSmall(B, small, valid);
    QEV_FreeImage_UKL(&B, hMem);

    /* Difference mask against the reference copy (zero without one). */
    const OSKV_OFFSCREEN *rimg = h->pScaleDstImg[ref];
    if (rimg && rimg->width >= w && rimg->height >= ht && rimg->ppu8Plane[0]) diffMask(M, rimg, A, w, ht);
    tv_free(h->ppDiffMask[slot]);
    h->ppDiffMask[slot] = M;
    uint8_t *const mask = M;
    M = nullptr; /* owned by the handle now */

    const float sx = mx * (float)lWidth / (float)w, sy = (float)lHeight * my / (float)ht;
    const int32_t dx = roundAway(sx), dy = roundAway(sy);
    *pShiftX = dx;
    *pShiftY = dy;

    const int32_t FW = (int32_t)(((int64_t)w + (1 << q) - 1) >> q) + 1;
    const int32_t FH = (int32_t)(((int64_t)ht + (1 << q) - 1) >> q) + 1;
    st = QEV_ResampleFlowToBlockGrid(tileX, tileY, h->lMotionShift, GW, GH, flowX, flowY, FW, FH, q, dx, dy,
                                     (float)w / (float)lWidth);
    if (st != QEV_OK) return fail(st);
    tv_free(h->ppGridOffsetX[slot]);
    tv_free(h->ppGridOffsetY[slot]);
    h->ppGridOffsetX[slot] = tileX;
    h->ppGridOffsetY[slot] = tileY;

    h->lGradientBitmap = 0;
    h->lProgress = 20;
    if (c.refine) {
        st = refineTiles(hMem, h, c, mask, w, ht, lWidth, lHeight, dx, dy, tileX, tileY, GW, fnCallback, pUserData);
        if (st != QEV_OK) return st;
        if (fnCallback && fnCallback(h->lProgress, 0, pUserData) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    } else if (fnCallback && fnCallback(20, 0, pUserData) == QEV_ERR_CANCEL) {
        return QEV_ERR_CANCEL;
    }
    return QEV_OK;
}


} // namespace

extern "C" {

/* Writes the warped small image back over the frame's small image: rows
 * and columns outside the valid rectangle repeat its nearest edge. An empty
 * rectangle leaves the small image as it was. */
void tvv_writeBackSmall(const OSKV_OFFSCREEN *B, OSKV_OFFSCREEN *small, QEV_RECT v)
{
    const int32_t w = small->width, h = small->height;
    v.left = tvh_clampi(v.left, 0, w);
    v.right = tvh_clampi(v.right, 0, w);
    v.top = tvh_clampi(v.top, 0, h);
    v.bottom = tvh_clampi(v.bottom, 0, h);
    if (v.left >= v.right || v.top >= v.bottom) return;
    for (int k = 0; k < 3; ++k) {
        const ptrdiff_t sp = B->pitch[k], dp = small->pitch[k];
        uint8_t *dst = small->ppu8Plane[k];
        for (int32_t y = v.top; y < v.bottom; ++y) {
            const uint8_t *s = B->ppu8Plane[k] + y * sp;
            uint8_t *d = dst + y * dp;
            std::memcpy(d, s, (size_t)w);
            std::memset(d, s[v.left], (size_t)v.left);
            std::memset(d + v.right, s[v.right - 1], (size_t)(w - v.right));
        }
        for (int32_t y = 0; y < v.top; ++y) std::memcpy(dst + y * dp, dst + v.top * dp, (size_t)w);
        for (int32_t y = v.bottom; y < h; ++y) std::memcpy(dst + y * dp, dst + (v.bottom - 1) * dp, (size_t)w);
    }
}

TVH_API void ClearGridOffset(float *pGridX, float *pGridY, int32_t lWidth, int32_t lHeight, int32_t s)
{
    if (!pGridX || !pGridY || s < 0 || s > 30 || lWidth < 0 || lHeight < 0) return;
    const int64_t b = (int64_t)1 << s;
    const size_t n = (size_t)((((int64_t)lWidth + b - 1) >> s) + 1) * (size_t)((((int64_t)lHeight + b - 1) >> s) + 1);
    std::memset(pGridX, 0, n * 4);
    std::memset(pGridY, 0, n * 4);
}

TVH_API int32_t QEV_AdjustOverImage(OSKV_OFFSCREEN *pImg, const uint8_t *pTable)
{
    if (!pImg || !pTable || !pImg->ppu8Plane[0]) return 1;
    for (int32_t y = 0; y < pImg->height; ++y) {
        uint8_t *p = pImg->ppu8Plane[0] + (ptrdiff_t)y * pImg->pitch[0];
        for (int32_t x = 0; x < pImg->width; ++x) p[x] = pTable[p[x]];
    }
    return 1;
}

int32_t QEV_ResampleFlowToBlockGrid(int32_t *pTileX, int32_t *pTileY, int32_t t, int32_t GW, int32_t GH,
                                    const float *pFlowX, const float *pFlowY, int32_t FW, int32_t FH, int32_t q,
                                    int32_t dx, int32_t dy, float s)
{
    if (GW < 2 || GH < 2 || FW < 1 || FH < 1 || t < 1 || t > 16 || q < 0 || q > 16 || !(s > 0.0f)) return QEV_ERR_PARAM;
    const size_t n = (size_t)GW * (size_t)GH;
    float *work = (float *)tvh_zalloc(2 * n * sizeof(float));
    if (!work) return QEV_ERR_NOMEM;
    float *wx = work, *wy = work + n;
    const float cell = (float)((int32_t)1 << q);
    for (int32_t r = 0; r <= GH - 2; ++r) {
        for (int32_t c = 0; c <= GW - 2; ++c) {
            const float X = (float)(((int64_t)c << t) + (1 << (t - 1)));
            const float Y = (float)(((int64_t)r << t) + (1 << (t - 1)));
            const float u = X * s / cell, v = Y * s / cell;
            const int32_t ix = (int32_t)u, iy = (int32_t)v;
            const float fx = u - (float)ix, fy = v - (float)iy;
            const int32_t i0 = tvh_imin(ix, FW - 1), i1 = ix < FW - 1 ? ix + 1 : FW - 1;
            const int32_t j0 = tvh_imin(iy, FH - 1), j1 = iy < FH - 1 ? iy + 1 : FH - 1;
            const double ax = 1.0 - fx, ay = 1.0 - fy;
            const float *F[2] = {pFlowX, pFlowY};
            float *out[2] = {wx, wy};
            for (int k = 0; k < 2; ++k) {
                const float *g = F[k];
                const double value = ay * (ax * g[j0 * FW + i0] + fx * (double)g[j0 * FW + i1]) +
                                     fy * (ax * g[j1 * FW + i0] + fx * (double)g[j1 * FW + i1]);
                out[k][(size_t)(r + 1) * GW + (size_t)(c + 1)] = (float)(value / s);
            }
        }
        wx[(size_t)(r + 1) * GW] = wx[(size_t)(r + 1) * GW + 1];
        wy[(size_t)(r + 1) * GW] = wy[(size_t)(r + 1) * GW + 1];
    }
    std::memcpy(wx, wx + GW, (size_t)GW * sizeof(float));
    std::memcpy(wy, wy + GW, (size_t)GW * sizeof(float));
    for (size_t k = 0; k < n; ++k) {
        pTileX[k] = roundAway(wx[k]) - dx;
        pTileY[k] = roundAway(wy[k]) - dy;
    }
    tv_free(work);
    return QEV_OK;
}

TVH_API int32_t QEV_FreeOpticalFlowMemory(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    if (!pExpHandle) return QEV_OK;
    QEV_EXP_HANDLE *h = pExpHandle;
    tv_free(h->ppFeatureXY[0]); /* one block holds the four arrays */
    for (auto &p : h->ppFeatureXY) p = nullptr;
    for (auto &p : h->ppFlowBuf) tvh_release(p);
    QEV__FreeTracker((QEV_TRACKER *)h->pTracker);
    h->pTracker = nullptr;
    QEV_FreeImage_UKL(&h->pTrackImg, hMem);
    h->lFeatureNum = 0;
    h->lFeatureCap = 0;
    h->lFlowNodeCap = 0;
    return QEV_OK;
}

TVH_API int32_t QEV_InitRefFrame(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pRefImg)
{
    if (!pExpHandle || !pRefImg || pRefImg->width < 1 || pRefImg->height < 1) return QEV_ERR_PARAM;
    QEV_EXP_HANDLE *h = pExpHandle;
    QEV_FreeOpticalFlowMemory(hMem, h); /* a second set-up replaces the first */
    const int32_t w = pRefImg->width, ht = pRefImg->height;
    h->lFlowGridShift = kFlowShift;

    /* Point arrays hold every corner the grid can yield, the flow grid
     * every node of this image size: both can exceed 128. */
    const int32_t cap = kPerCell * kCellsLong * kCellsShort;
    const int64_t nodes = flowNodes(w, ht, kFlowShift);
    if (!attach(h->ppFeatureXY[0], 4 * (size_t)cap * sizeof(float))) return QEV_ERR_NOMEM;
    for (int k = 1; k < 4; ++k) h->ppFeatureXY[k] = h->ppFeatureXY[0] + k * cap;
    if (!attach(h->ppFlowBuf[0], (size_t)cap * 4) || !attach(h->ppFlowBuf[1], (size_t)cap * 4) ||
        !attach(h->ppFlowBuf[2], (size_t)nodes * 4) || !attach(h->ppFlowBuf[3], (size_t)nodes * 4) ||
        !attach(h->ppFlowBuf[4], (size_t)cap * 4))
        return QEV_ERR_NOMEM;
    h->lFeatureCap = cap;
    h->lFlowNodeCap = (int32_t)nodes;

    if (QEV_CreateImage_UKL(&h->pTrackImg, w, ht, QEV_FMT_I444, hMem) != QEV_OK || !h->pTrackImg)
        return QEV_ERR_NOMEM;
    QEV_TRACKER *t = QEV_CreateTracker(hMem, w, ht);
    h->pTracker = t;
    if (!t) return QEV_ERR_NOMEM;
    const int32_t cols = w < ht ? kCellsShort : kCellsLong, rows = w < ht ? kCellsLong : kCellsShort;
    h->lFeatureNum = QEV_CreateFeaturePoints(t, pRefImg, cols, rows, kPerCell, h->ppFeatureXY[0], h->ppFeatureXY[1]);
    return QEV_OK;
}

TVH_API int32_t QEV_Alignment2ImageByOpticalFlow_Easy(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImg,
                                                      uint32_t u32Format, int32_t lWidth, int32_t lHeight,
                                                      int32_t lPitch, int32_t *pShiftX, int32_t *pShiftY,
                                                      int32_t lFrameIdx, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)u32Format;
    (void)lPitch;
    if (!pExpHandle) return QEV_ERR_PARAM;
    FlowCall c;
    c.ref = pExpHandle->lImgIndex3;
    c.slot = lFrameIdx == pExpHandle->lImgIndexLow ? 0 : 1;
    return alignSmall(hMem, pExpHandle, pImg, lWidth, lHeight, pShiftX, pShiftY, lFrameIdx, c, fnCallback,
                      pUserData);
}

TVH_API int32_t QEV_Alignment2ImageByOpticalFlow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImg,
                                                 uint8_t *pRefLuma, uint8_t *pLuma, uint32_t u32Format,
                                                 int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pShiftX,
                                                 int32_t *pShiftY, int32_t lFrameIdx, QEV_PROCESSCB fnCallback,
                                                 void *pUserData)
{
    if (!pExpHandle || lFrameIdx < 1 || lFrameIdx > 2 || !pRefLuma || !pLuma) return QEV_ERR_PARAM;
    FlowCall c;
    c.ref = 0;
    c.slot = lFrameIdx - 1;
    c.refine = true;
    c.refLuma = pRefLuma;
    c.luma = pLuma;
    c.format = u32Format;
    c.pitch = lPitch;
    return alignSmall(hMem, pExpHandle, pImg, lWidth, lHeight, pShiftX, pShiftY, lFrameIdx, c, fnCallback,
                      pUserData);
}

} // extern "C"
