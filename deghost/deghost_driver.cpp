/* The deghost driver of the tone road. The luma delta maps of the
 * reference and low frames are smoothed at quarter resolution by a guided
 * filter that follows the edges of a denoised quarter-size reference luma;
 * the over frame's delta map is smoothed the same way, guided by its own
 * luma, for the ghost tests. The ghost tests decide the thumbnail weights,
 * the smoothed deltas are blended back where the blend-region mask is set,
 * and the fused small luma is recomputed from the final maps.
 *
 * In the averaging fallback every thumbnail cell belongs to the reference
 * frame alone; the driver also falls back when its inputs are missing or
 * the ghost tests leave no weights, rather than hand on maps nobody made. */
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

const char kTag[] = "Tervane-HDR";

/* One block of three cw x ch maps, reference first, every cell given to the
 * reference frame; it replaces the block attached before. */
int32_t averageWeights(QEV_EXP_HANDLE *h)
{
    const int32_t cw = h->lCellMapW, ch = h->lCellMapH;
    const size_t n = (size_t)(cw > 0 ? cw : 0) * (size_t)(ch > 0 ? ch : 0);
    uint16_t *block = (uint16_t *)tvh_zalloc(3 * n * sizeof(uint16_t));
    if (!block) return QEV_ERR_NOMEM;
    tv_free(h->ppThumbWeight[2]);
    h->ppThumbWeight[2] = block;
    h->ppThumbWeight[0] = block + n;
    h->ppThumbWeight[1] = block + 2 * n;
    if (n) QEV_SetAverage((int16_t *)block, (int16_t *)(block + n), (int16_t *)(block + 2 * n), cw, ch, 0);
    return QEV_OK;
}

bool validRole(int32_t k)
{
    return k >= 0 && k <= 2;
}

/* Work of the quarter-resolution pass, released as a whole. */
struct QuarterWork {
    MHandle pool;
    img *G = nullptr, *P = nullptr, *Q = nullptr;
    int32_t *refQ = nullptr, *lowQ = nullptr, *longBuf = nullptr;
    uint8_t *byteBuf = nullptr;

    bool make(int32_t qw, int32_t qh)
    {
        const size_t n = (size_t)qw * (size_t)qh;
        G = createimg(pool, qw, qh, 8, 1);
        P = createimg(pool, qw, qh, 32, 1);
        Q = createimg(pool, qw, qh, 32, 1);
        refQ = (int32_t *)tv_malloc(n * sizeof(int32_t));
        lowQ = (int32_t *)tv_malloc(n * sizeof(int32_t));
        longBuf = (int32_t *)tv_malloc(n * sizeof(int32_t) + 16);
        byteBuf = (uint8_t *)tv_malloc(n + 16);
        return G && P && Q && refQ && lowQ && longBuf && byteBuf;
    }
    void release()
    {
        release_img(pool, &G);
        release_img(pool, &P);
        release_img(pool, &Q);
        tvh_release(refQ);
        tvh_release(lowQ);
        tvh_release(longBuf);
        tvh_release(byteBuf);
    }
};

} // namespace

extern "C" TVH_API int32_t Cal_deletaY_Down(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    if (h->lFusionMode == 5) return averageWeights(h);

    OSKV_OFFSCREEN *imgs = pImgs ? pImgs : h->pSmallImgList;
    bool haveInputs = imgs && h->pSmallImgList && h->ppDeltaY[0] && h->ppDeltaY[1] && h->ppDeltaY[2] &&
                      h->pBlendMask && validRole(h->lImgIndex3) && validRole(h->lImgIndexLow) &&
                      validRole(h->lImgIndexOver) && imgs[h->lImgIndex3].ppu8Plane[0] &&
                      imgs[h->lImgIndexOver].ppu8Plane[0];
    /* Without the aligned images the ghost tests would see no motion. */
    const int32_t roles[3] = {h->lImgIndex3, h->lImgIndexLow, h->lImgIndexOver};
    for (int32_t k : roles)
        if (haveInputs && (!h->pScaleDstImg[k] || !h->pScaleDstImg[k]->ppu8Plane[0])) haveInputs = false;
    const int32_t sw = h->pSmallImgList ? h->pSmallImgList[0].width : 0;
    const int32_t sh = h->pSmallImgList ? h->pSmallImgList[0].height : 0;
    if (!haveInputs || sw < 1 || sh < 1) {
        /* Nothing to smooth: the fusion must not read the delta maps. */
        h->GhostSmall = 0;
        return averageWeights(h);
    }

    const int32_t qw0 = (sw + 3) / 4, qh0 = (sh + 3) / 4;
    const int32_t qw = 4 * ((qw0 + 3) / 4), qh = 4 * ((qh0 + 3) / 4);
    h->lQuarterW = qw;
    h->lQuarterH = qh;
    QuarterWork wk{hMem};
    if (!wk.make(qw, qh)) {
        wk.release();
        return QEV_ERR_NOMEM;
    }
    const size_t qn = (size_t)qw * (size_t)qh;
    uint8_t *guide = wk.G->imageData;
    int32_t *in = (int32_t *)wk.P->imageData, *out = (int32_t *)wk.Q->imageData;
    const OSKV_OFFSCREEN &ref = imgs[h->lImgIndex3], &over = imgs[h->lImgIndexOver];

    /* Reference guide, denoised; the filters keep it as it is when they
     * have no memory. */
    ResampleImage4_MByte(ref.ppu8Plane[0], wk.byteBuf, sw, sh, ref.pitch[0], 0);
    QEV_Band4Size_Mbyte(wk.byteBuf, guide, qw0, qh0);
    if (QEV_MedianFilter(hMem, guide, qw, qh, 1) != QEV_OK) tv_note_fallback();
    if (QEV_Bilateral_Filter(hMem, guide, qw, qh, 2) != QEV_OK) tv_note_fallback();

    /* The low and the reference deltas through the reference guide. */
    const int32_t order[2] = {1, 0};
    for (int32_t k : order) {
        ResampleImage4_MLong(h->ppDeltaY[k], wk.longBuf, sw, sh, sw, 0);
        QEV_Band4Size_Int32(wk.longBuf, in, qw0, qh0);
        guided_filter_1dI(hMem, wk.G, wk.P, wk.Q, 4);
        memcpy(k == 1 ? wk.lowQ : wk.refQ, out, qn * sizeof(int32_t));
    }

    /* The over delta through the over frame's own luma, for the ghost tests. */
    ResampleImage4_MByte(over.ppu8Plane[0], wk.byteBuf, sw, sh, over.pitch[0], 0);
    QEV_Band4Size_Mbyte(wk.byteBuf, guide, qw0, qh0);
    ResampleImage4_MLong(h->ppDeltaY[2], wk.longBuf, sw, sh, sw, 0);
    QEV_Band4Size_Int32(wk.longBuf, in, qw0, qh0);
    guided_filter_1dI(hMem, wk.G, wk.P, wk.Q, 4);

    /* Without memory the ghost tests leave the weights as they are. */
    if (QEV_Deghost_HardMask_New(hMem, h, imgs, h->ppDeltaY[0], h->ppDeltaY[1], h->ppDeltaY[2], out) != QEV_OK)
        tv_note_fallback();
    const bool haveWeights = h->ppThumbWeight[2] != nullptr;

    QEV_ReCal_mask(h, sw, sh);
    QEV_Rmap4Size_MInt32_New(h, wk.refQ, h->ppDeltaY[0], qw, qh, sw, sh);
    QEV_Rmap4Size_MInt32_New(h, wk.lowQ, h->ppDeltaY[1], qw, qh, sw, sh);
    for (int k = 0; k < 3; ++k)
        if (QEV_BoxBlur_Int32(hMem, h->ppDeltaY[k], sw, sh, 2, 1) != QEV_OK) tv_note_fallback();

    wk.release();
    tv_log(TV_LOG_INFO, kTag, "free pExpHandle->pScaleDstImg!!!!");
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], hMem);

    /* Without weights from the ghost tests the fused small luma cannot be
     * recomputed; the run goes on with plain reference weights. */
    if (!haveWeights) {
        h->GhostSmall = 0;
        return averageWeights(h);
    }
    QEV_Recal_SmallImg(hMem, h, imgs);
    if (h->lFusionMode == 5) {
        h->GhostSmall = 0;
        return averageWeights(h);
    }
    return QEV_OK;
}
