/* Whole-image alternative drivers on the calling thread, outside the run
 * driver: one measures, aligns (single-thread alignment) and fuses a
 * bracket into the 16-bit planes without tone mapping; the other tone-maps
 * that fused frame into an output record in one pass and releases the run's
 * buffers. Neither checks how close the exposures are. */
#include <cmath>
#include <cstring>

#include "core/buffers.h"
#include "core/formats.h"
#include "core/stage.h"
#include "exposure/exposure_checks.h"
#include "platform/platform.h"

namespace {

/* Measures every frame: histogram, block means into plane i of the block
 * stack, exposure value and curve, with a report before each frame. */
int32_t measure(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *in, int32_t n, size_t planeElems, double *ev,
                QEV_PROCESSCB cb, void *user)
{
    const OSKV_OFFSCREEN &r0 = in[0];
    const uint32_t F = r0.u32PixelArrayFormat;
    for (int32_t i = 0; i < n; ++i) {
        if (cb && QEV_Report(h, cb, user) != QEV_OK) return QEV_ERR_CANCEL;
        if (!h->ppHistY[i]) {
            h->ppHistY[i] = (uint32_t *)tvh_zalloc(3 * 256 * sizeof(uint32_t));
            if (!h->ppHistY[i]) return QEV_ERR_NOMEM;
        }
        h->ppHistU[i] = h->ppHistY[i] + 256;
        h->ppHistV[i] = h->ppHistY[i] + 512;
        uint16_t *map = (uint16_t *)(h->pBlockMapStack + (size_t)i * planeElems);
        if (F == QEV_FMT_YUYV || F == QEV_FMT_UYVY)
            ev[i] = QEV_CalExposureValueYUYVAndAverage(hMem, h->ppHistY[i], h->pDegammaTable,
                                                       in[i].ppu8Plane[0] + (F == QEV_FMT_UYVY ? 1 : 0), r0.width,
                                                       r0.height, r0.pitch[0], map, h->lStatMapW, h->lStatMapH);
        else
            ev[i] = QEV_CalExposureValueYPlaneAndAverage(hMem, h->ppHistY[i], h->pDegammaTable, in[i].ppu8Plane[0],
                                                         r0.width, r0.height, r0.pitch[0], map, h->lStatMapW,
                                                         h->lStatMapH);
        h->lExposureQ10[i] = tvexp::toQ10(ev[i]);
        if (!h->ppExposureCurve[i]) {
            h->ppExposureCurve[i] = (uint16_t *)tv_malloc(4096 * sizeof(uint16_t));
            if (!h->ppExposureCurve[i]) return QEV_ERR_NOMEM;
        }
        const int32_t st = QEV_CalExposureCurve(hMem, ev[i] > 1.0 ? ev[i] : 1.0, h->ppExposureCurve[i]);
        if (st != QEV_OK) return st;
        h->lProgress += 2;
    }
    return QEV_OK;
}

/* Size the tone map covers: the output record's, but never past the fused
 * rectangle, whose rows alone the fused planes hold. */
void toneSize(const QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *o, int32_t *w, int32_t *ht)
{
    *w = o->width;
    *ht = o->height;
    if (h->lProcRect[2] > 0 && h->lProcRect[2] < *w) *w = h->lProcRect[2];
    if (h->lProcRect[3] > 0 && h->lProcRect[3] < *ht) *ht = h->lProcRect[3];
}

} // namespace

extern "C" {

TVH_API int32_t QEV_AlignMultiExposureImage(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                            int32_t lReserved, QEV_RECT *pProcRect, QEV_PROCESSCB fnCallback,
                                            void *pUserData)
{
    (void)lReserved;
    /* The per-frame fields and offsets of the handle have three slots. */
    if (!h || !pInImgs || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    const uint32_t F = r0.u32PixelArrayFormat;
    const int32_t W = r0.width, H = r0.height, pitch = r0.pitch[0];
    /* No exposure value exists for other layouts. */
    if (!tvh_measured_format(F)) return QEV_ERR_FORMAT;
    if (W < 1 || H < 1) return QEV_ERR_PARAM;
    for (int32_t i = 0; i < lImgNum; ++i)
        if (!pInImgs[i].ppu8Plane[0]) return QEV_ERR_PARAM;
    if (!h->pDegammaTable) return QEV_ERR_NOMEM;

    /* Geometry and a block stack of 16 planes of this frame size; one left
     * by an earlier run is replaced. */
    h->lImgNum = lImgNum;
    h->lWidth = W;
    h->lHeight = H;
    h->lPitch = pitch;
    h->lCheckRect[2] = W;
    h->lCheckRect[3] = H;
    h->lStatBlockW = h->lStatBlockH = 32;
    h->lStatMapW = (W + 31) / 32;
    h->lStatMapH = (H + 31) / 32;
    const size_t planeElems = (size_t)(h->lStatMapW + 2) * (size_t)(h->lStatMapH + 2);
    tvh_release(h->pBlockMapStack);
    h->pBlockMapStack = (int16_t *)tvh_zalloc(16 * planeElems * sizeof(int16_t));
    if (!h->pBlockMapStack) return QEV_ERR_NOMEM;

    double ev[3] = {0.0, 0.0, 0.0};
    int32_t st = measure(hMem, h, pInImgs, lImgNum, planeElems, ev, fnCallback, pUserData);
    if (st != QEV_OK) return st;
    st = QEV_CalSelectImageByExposure(h, ev, lImgNum);
    if (st != QEV_OK) return st;

    uint8_t *p0[3] = {nullptr, nullptr, nullptr}, *p1[3] = {nullptr, nullptr, nullptr},
            *p2[3] = {nullptr, nullptr, nullptr};
    int32_t exposure[3] = {0, 0, 0};
    for (int32_t i = 0; i < lImgNum; ++i) {
        p0[i] = pInImgs[i].ppu8Plane[0];
        p1[i] = pInImgs[i].ppu8Plane[1];
        p2[i] = pInImgs[i].ppu8Plane[2];
        exposure[i] = h->lExposureQ10[i];
    }
    const int32_t pitch1 = r0.pitch[1], pitch2 = r0.pitch[2];
    if (lImgNum == 3) QEV_CalUVHist(hMem, h, h->ppHistU, h->ppHistV, p0, p1, p2, W, H, pitch, pitch1, pitch2, F);
    int16_t *const plane = h->pBlockMapStack;
    const struct {
        int32_t frame, u, v;
    } chroma[3] = {{h->lImgIndex3, 3, 4}, {h->lImgIndexLow, 8, 9}, {h->lImgIndexOver, 14, 15}};
    for (const auto &c : chroma)
        QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, pitch1, pitch2, F, (uint16_t *)(plane + c.u * planeElems),
                               (uint16_t *)(plane + c.v * planeElems), h->lStatMapW, h->lStatMapH, c.frame);
    if (fnCallback) {
        if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;
        h->lProgress += 1;
    }

    int32_t *offsets = &h->lGlobalOffset[0].dx;
    std::memset(h->lGlobalOffset, 0, sizeof(QEV_OFFSET) * (size_t)lImgNum);
    st = QEV_AlignmentByRef(hMem, h, pInImgs, lImgNum, offsets, fnCallback, pUserData);
    if (st != QEV_OK) return st;
    st = QEV_GetCropImageAlignSize(h, offsets, lImgNum, W, H, h->lProcRect);
    if (st != QEV_OK) return st;
    /* {left, top, width, height} with left = top = 0: also right and bottom. */
    if (pProcRect) {
        pProcRect->left = h->lProcRect[0];
        pProcRect->top = h->lProcRect[1];
        pProcRect->right = h->lProcRect[2];
        pProcRect->bottom = h->lProcRect[3];
    }

    /* Without its tables and weight rows the fusion would read missing
     * buffers: a failed pre-stage ends the driver. */
    st = QEV_BlendingImageYUYVPreStage(hMem, h, p0, lImgNum, pOutImgs, lResultIdx, W, H, pitch, h->lProcRect, 0,
                                       exposure, 0, offsets);
    if (st != QEV_OK) return st;

    switch (F) {
    case QEV_FMT_YUYV:
        return QEV_CombineYUYV422(hMem, h, p0, lImgNum, W, H, pitch, h->lProcRect, exposure, offsets, fnCallback,
                                  pUserData);
    case QEV_FMT_LPI422H:
        return QEV_CombineLPI422H(hMem, h, p0, lImgNum, W, H, pitch, p1, pitch1, h->lProcRect, exposure, offsets,
                                  fnCallback, pUserData);
    case QEV_FMT_NV21:
    case QEV_FMT_NV12:
        return QEV_CombineNV21NV12(hMem, h, p0, lImgNum, W, H, pitch, p1, pitch1, h->lProcRect, exposure, offsets,
                                   fnCallback, pUserData, F == QEV_FMT_NV21 ? 21 : 12);
    case QEV_FMT_I422H:
        return QEV_CombineI422H(hMem, h, p0, lImgNum, W, H, pitch, p1, pitch1, p2, pitch2, h->lProcRect, exposure,
                                offsets, fnCallback, pUserData);
    case QEV_FMT_I420:
    case QEV_FMT_I420B:
        return QEV_CombineI420(hMem, h, p0, lImgNum, W, H, pitch, p1, pitch1, p2, pitch2, h->lProcRect, exposure,
                               offsets, fnCallback, pUserData);
    default: return QEV_OK; /* 0x503 is measured and aligned, not fused */
    }
}

TVH_API int32_t QEV_RunHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pFused,
                                             int32_t lImgNum, int32_t lReserved, OSKV_OFFSCREEN *pOut,
                                             const QEV_TONEPARAM *pParam, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)lReserved;
    if (!h || !pFused || !pOut || !pParam || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    h->lImgNum = lImgNum;
    h->lPitch = pFused->pitch[0];
    h->lCheckRect[2] = pFused->width;
    h->lCheckRect[3] = pFused->height;
    h->lProgress = 0;

    int32_t st = QEV_InitContrastTable(h, hMem, pParam->lContrast);
    if (st == QEV_OK) st = QEV_InitSaturationTable(h, hMem, pParam->lSaturation);
    if (st == QEV_OK) st = QEV_SetTonemapDetail(hMem, h, 0, pParam->lBrightness, 0);
    if (st != QEV_OK) return st;

    int32_t w, ht;
    toneSize(h, pOut, &w, &ht);
    const int32_t G = pParam->lGainStrength;
    uint8_t *o0 = pOut->ppu8Plane[0], *o1 = pOut->ppu8Plane[1], *o2 = pOut->ppu8Plane[2];
    const int32_t q0 = pOut->pitch[0], q1 = pOut->pitch[1], q2 = pOut->pitch[2];
    int32_t toneSt = QEV_OK;
    switch (pOut->u32PixelArrayFormat) {
    case QEV_FMT_YUYV:
        toneSt = QEV_TonemapYUYV422(hMem, h, pFused, w, ht, q0, o0, G, fnCallback, pUserData);
        break;
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        toneSt = QEV_TonemapNV21NV12(hMem, h, pFused, w, ht, q0, o0, q1, o1, G, fnCallback, pUserData);
        break;
    case QEV_FMT_I420:
    case QEV_FMT_I420B:
        toneSt = QEV_TonemapI420(hMem, h, pFused, w, ht, q0, o0, q1, o1, q2, o2, G, fnCallback, pUserData);
        break;
    default: break; /* other formats are not mapped */
    }
    /* The brightness composed into the luma table belongs to this call: put
     * back the copy it saved, so a reused handle does not apply it twice. */
    if (h->pLumaToneLUT) std::memcpy(h->pLumaToneLUT, h->pLumaToneLUT + 4352, 4096);

    st = QEV_EXP_FreeBuffer(hMem, h);
    /* A missing buffer leaves the output unwritten: not a success. */
    if (toneSt != QEV_OK) return toneSt;
    if (fnCallback) {
        h->lProgress = 100;
        if (fnCallback(100, 0, pUserData) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    }
    return st;
}

} // extern "C"
