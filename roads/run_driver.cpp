// The engine's main entry: checks the run parameters, picks the plain road or
// the tone road from the performance mode and tone strength, moves the result
// to the record the caller asked for and releases the run's buffers.
#include "roads/run_driver.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

const char kTag[] = "Tervane-HDR";

QEV_ROAD_TABLE g_roads = {nullptr, nullptr, nullptr};

QEV_PLAIN_ROAD_FN alignRoad() { return g_roads.fnAlign ? g_roads.fnAlign : QEV_AlignHighDynamicRangeImage; }
QEV_TONEMAP_FN tonemapRoad() { return g_roads.fnTonemap ? g_roads.fnTonemap : QEV_TonemapHighDynamicRangeImage; }
QEV_TONE_ROAD_FN toneRoad()
{
    return g_roads.fnToneRoad ? g_roads.fnToneRoad : QEV_AlignHighDynamicRangeImage_Tone;
}

} // namespace

extern "C" void QEV_SetRoadTable(const QEV_ROAD_TABLE *pRoads)
{
    if (pRoads)
        g_roads = *pRoads;
    else
        g_roads = QEV_ROAD_TABLE{nullptr, nullptr, nullptr};
}

namespace {

/* Copies `rows` rows of one plane: one block when both pitches agree (the
 * padding travels with the pixels, as it always has), else row by row over
 * the bytes both rows hold. */
void copyPlane(uint8_t *dst, int32_t dstPitch, const uint8_t *src, int32_t srcPitch, int64_t rows)
{
    if (!dst || !src || rows <= 0 || dstPitch <= 0 || srcPitch <= 0) return;
    if (dstPitch == srcPitch) {
        MMemCpy(dst, src, (size_t)((int64_t)dstPitch * rows));
        return;
    }
    const size_t bytes = (size_t)(dstPitch < srcPitch ? dstPitch : srcPitch);
    for (int64_t r = 0; r < rows; ++r) MMemCpy(dst + (size_t)r * dstPitch, src + (size_t)r * srcPitch, bytes);
}

} // namespace

extern "C" void QEV_CopyResultImage(const OSKV_OFFSCREEN *f, const OSKV_OFFSCREEN *src,
                                    OSKV_OFFSCREEN *dst)
{
    if (src == dst) return;
    const int64_t rows = f->height;
    if (rows <= 0) return;
    /* Chroma rows as the record layout has them: height / 2 for 4:2:0, so
     * the last row of an odd height has no chroma row of its own. */
    int64_t chromaRows;
    int planes;
    switch (f->u32PixelArrayFormat) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21: chromaRows = rows / 2, planes = 2; break;
    case QEV_FMT_LPI422H: chromaRows = rows, planes = 2; break;
    case QEV_FMT_I420:
    case QEV_FMT_I420B: chromaRows = rows / 2, planes = 3; break;
    case QEV_FMT_I422H: chromaRows = rows, planes = 3; break;
    case QEV_FMT_YUYV:
    case QEV_FMT_UYVY: chromaRows = 0, planes = 1; break;
    default: return;
    }
    copyPlane(dst->ppu8Plane[0], dst->pitch[0], src->ppu8Plane[0], src->pitch[0], rows);
    for (int k = 1; k < planes; ++k)
        copyPlane(dst->ppu8Plane[k], dst->pitch[k], src->ppu8Plane[k], src->pitch[k], chromaRows);
}

extern "C" TVH_API int32_t QEV_RunAlignHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *h,
                                                             OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                                             OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                             QEV_PARAM *pParam, int32_t lPerformance,
                                                             QEV_PROCESSCB fnCallback, QEV_RECT *pResultRect)
{
    tv_log(TV_LOG_INFO, kTag, "QEV_RunAlignHighDynamicRangeImage \n");
    int32_t T = 25, B = 0;
    if (pParam) {
        if (pParam->lToneLength >= 0 && pParam->lToneLength <= 100) T = pParam->lToneLength;
        if (pParam->lBrightness >= -100 && pParam->lBrightness <= 100) B = pParam->lBrightness;
    }
    if (lPerformance < 0 || lPerformance > 3) return QEV_OK;
    /* The stages index three-entry arrays by frame and the result copy indexes
     * the three output records. */
    if (!h || !pInImgs || !pOutImgs || lImgNum < 2 || lImgNum > 3 || lResultIdx < 0 || lResultIdx > 2)
        return QEV_ERR_PARAM;

    /* A deferred run still pending on this handle gives way to this one. */
    if (h->lDeferredBands) {
        QEV_EXP_FreeBuffer(hMem, h);
        h->lDeferredBands = 0;
    }

    /* Zeroed block behind the stages' reserved pointer; no stage reads it. */
    intptr_t reserved[18] = {0};
    int32_t status;
    bool pending = false;
    if (lPerformance <= 1 || T >= 50) {
        h->lRunPath = 10;
        status = alignRoad()(hMem, h, pInImgs, reserved, lImgNum, pOutImgs, lResultIdx, nullptr, 0,
                             fnCallback, nullptr);
        if (status == QEV_OK)
            status = tonemapRoad()(hMem, h, pOutImgs, lResultIdx, &pOutImgs[2], T, B, fnCallback, nullptr);
        if (status == QEV_OK && lPerformance >= 2 && lResultIdx != 2)
            QEV_CopyResultImage(&pOutImgs[2], &pOutImgs[2], &pOutImgs[lResultIdx]);
    } else {
        /* Each road marks the handle as its own, so that nothing of an
         * earlier plain run steers this one; the roles start as "the third
         * frame is the reference" until stage 1 assigns them, so that a run
         * failing before that copies nothing. */
        h->lRunPath = 0;
        h->lDeferredResult = lPerformance == 3 ? 1 : 0;
        h->lImgIndexLow = 0;
        h->lImgIndexOver = 1;
        h->lImgIndex3 = 2;
        /* A frame without pixels, or whose rows hold none (pitch 0), has no
         * first byte to show; the records are checked only in stage 1. */
        const OSKV_OFFSCREEN &o0 = pOutImgs[0];
        const uint8_t *y0 = o0.width > 0 && o0.height > 0 && o0.pitch[0] > 0 ? o0.ppu8Plane[0] : nullptr;
        tv_log(TV_LOG_INFO, kTag, "h hdr ppu8Plane[0][0]=%d\n", y0 ? y0[0] : 0);
        status = toneRoad()(hMem, h, pInImgs, reserved, lImgNum, pOutImgs, lResultIdx, nullptr, 0,
                            fnCallback, nullptr, T, B);
        if (lPerformance == 2) {
            const int32_t ref = h->lImgIndex3;
            tv_log(TV_LOG_INFO, kTag, "h hdr lImgIndex=%d\n", ref);
            tv_log(TV_LOG_INFO, kTag, "h hdr u32PixelArrayFormat=%d\n", (int)pOutImgs[2].u32PixelArrayFormat);
            if (ref >= 0 && ref <= 2) {
                for (int k = 0; k < 3; k++)
                    tv_log(TV_LOG_INFO, kTag, "h hdr ppu8Plane[%d]=0x%x\n", k,
                           (unsigned)(uintptr_t)pOutImgs[ref].ppu8Plane[k]);
                /* a failed run leaves the caller's third frame as it was */
                if (status == QEV_OK && ref != 2) QEV_CopyResultImage(&pOutImgs[2], &pOutImgs[ref], &pOutImgs[2]);
            }
        }
        /* mode 3: the bands still need the run's buffers */
        pending = status == QEV_OK && lPerformance == 3 && h->lDeferredBands != 0;
    }

    if (!pending) QEV_EXP_FreeBuffer(hMem, h);
    if (status != QEV_OK) return status;
    if (pResultRect) {
        pResultRect->left = h->lCropRect[1];
        pResultRect->top = h->lCropRect[0];
        pResultRect->right = h->lCropRect[3];
        pResultRect->bottom = h->lCropRect[2];
    }
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_ProcessFrames(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                             int32_t lIndex, QEV_PROCESSCB fnCallback, int32_t lReserved)
{
    (void)hMem;
    (void)pExpHandle;
    (void)pImgs;
    (void)lIndex;
    (void)fnCallback;
    (void)lReserved;
    return QEV_OK;
}
