/* Plain road, alignment and fusion: the driver of stages 1 to 5 with its two
 * worker threads, and stage 1 (measuring, roles, exposure test, chroma
 * statistics, global alignment). */
#include <cmath>
#include <cstring>

#include "align/block_maps.h"
#include "core/buffers.h"
#include "core/formats.h"
#include "core/image_record.h"
#include "core/stage.h"
#include "exposure/exposure_checks.h"
#include "platform/platform.h"

namespace {

/* The smallest frame side the block grid can fuse: half a 32 x 32 block
 * (smaller frames leave the grid without a whole sample). */
const int32_t kMinFrameSide = 16;

/* Replaces a buffer the handle may still hold from an interrupted run. */
template <typename T>
bool reattach(T *&field, size_t bytes)
{
    tv_free(field);
    field = (T *)tvh_zalloc(bytes);
    return field != nullptr;
}

void joinWorker(pthread_t th) { pthread_join(th, nullptr); }

} // namespace

extern "C" {

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                      void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                      int32_t lResultIdx, int32_t lReserved,
                                                      QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved;
    (void)lResultIdx;
    (void)lReserved;
    /* The per-frame arrays of the handle have three slots. */
    if (!h || !pInImgs || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    const uint32_t F = r0.u32PixelArrayFormat;
    const int32_t W = r0.width, H = r0.height, pitch = r0.pitch[0];
    /* No exposure value exists for other layouts. */
    if (!tvh_measured_format(F)) return QEV_ERR_FORMAT;
    /* Every frame and output record must hold what the stages will read
     * and write, or nothing is touched. */
    const int32_t check = tvh_CheckRunRecords(pInImgs, lImgNum, pOutImgs, kMinFrameSide);
    if (check != QEV_OK) return check;
    if (!h->pDegammaTable) return QEV_ERR_NOMEM;

    /* Geometry and block planes. */
    h->lWidth = W;
    h->lHeight = H;
    h->lPitch = pitch;
    h->lImgNum = lImgNum;
    h->lCheckRect[2] = W;
    h->lCheckRect[3] = H;
    h->lStatBlockW = h->lStatBlockH = 32;
    h->lStatMapW = (W + 31) / 32;
    h->lStatMapH = (H + 31) / 32;
    const size_t planeElems = (size_t)(h->lStatMapW + 2) * (size_t)(h->lStatMapH + 2);
    if (!reattach(h->pBlockMapStack, 12 * planeElems * sizeof(int16_t))) return QEV_ERR_NOMEM;
    if (!reattach(h->pBlockScratch, (size_t)h->lStatMapW * h->lStatMapH * 2)) return QEV_ERR_NOMEM;
    int16_t *const plane = h->pBlockMapStack;

    /* Each frame's histogram, block means, exposure value and curve. */
    double ev[3] = {0.0, 0.0, 0.0};
    uint8_t *p0[3] = {nullptr, nullptr, nullptr}, *p1[3] = {nullptr, nullptr, nullptr},
            *p2[3] = {nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < lImgNum; ++i) {
        if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;
        if (!h->ppHistY[i]) {
            h->ppHistY[i] = (uint32_t *)tvh_zalloc(3072);
            if (!h->ppHistY[i]) return QEV_ERR_NOMEM;
        }
        h->ppHistU[i] = h->ppHistY[i] + 256;
        h->ppHistV[i] = h->ppHistY[i] + 512;
        const OSKV_OFFSCREEN &rec = pInImgs[i];
        uint16_t *map = (uint16_t *)(plane + (size_t)i * planeElems);
        if (F == QEV_FMT_YUYV || F == QEV_FMT_UYVY)
            ev[i] = QEV_CalExposureValueYUYVAndAverage(hMem, h->ppHistY[i], h->pDegammaTable,
                                                       rec.ppu8Plane[0] + (F == QEV_FMT_UYVY ? 1 : 0), W, H,
                                                       pitch, map, h->lStatMapW, h->lStatMapH);
        else
            ev[i] = QEV_CalExposureValueYPlaneAndAverage(hMem, h->ppHistY[i], h->pDegammaTable, rec.ppu8Plane[0],
                                                         W, H, pitch, map, h->lStatMapW, h->lStatMapH);
        h->lExposureQ10[i] = tvexp::toQ10(ev[i]);
        if (!h->ppExposureCurve[i]) {
            h->ppExposureCurve[i] = (uint16_t *)tv_malloc(8192);
            if (!h->ppExposureCurve[i]) return QEV_ERR_NOMEM;
        }
        const int32_t st = QEV_CalExposureCurve(hMem, ev[i] > 1.0 ? ev[i] : 1.0, h->ppExposureCurve[i]);
        if (st != QEV_OK) return st;
        p0[i] = rec.ppu8Plane[0];
        p1[i] = rec.ppu8Plane[1];
        p2[i] = rec.ppu8Plane[2];
        h->lProgress += 1;
    }

    /* Roles. */
    int32_t st = QEV_CalSelectImageByExposure(h, ev, lImgNum);
    if (st != QEV_OK) return st;

    /* Exposures too close to gain anything from fusion. */
    if (tvexp::anyPairTooClose(ev, lImgNum)) return QEV_ERR_EXPOSURE;

    /* Chroma statistics. */
    const int32_t pitch1 = r0.pitch[1], pitch2 = r0.pitch[2];
    if (lImgNum == 3)
        QEV_CalUVHist(hMem, h, h->ppHistU, h->ppHistV, p0, p1, p2, W, H, pitch, pitch1, pitch2, F);
    QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, pitch1, pitch2, F, (uint16_t *)(plane + 3 * planeElems),
                           (uint16_t *)(plane + 4 * planeElems), h->lStatMapW, h->lStatMapH, h->lImgIndex3);
    QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, pitch1, pitch2, F, (uint16_t *)(plane + 8 * planeElems),
                           (uint16_t *)(plane + 9 * planeElems), h->lStatMapW, h->lStatMapH, h->lImgIndexLow);

    /* Global alignment. */
    std::memset(h->lGlobalOffset, 0, sizeof(QEV_OFFSET) * (size_t)lImgNum);
    st = QEV_AlignmentByRef_Global(hMem, h, pInImgs, lImgNum, &h->lGlobalOffset[0].dx, fnCallback, pUserData);
    if (st != QEV_OK) return st;

    /* Where the over frame holds another colour than the reference. */
    return tvh_OverChromaChange(h, pInImgs, lImgNum);
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                               void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                               int32_t lResultIdx, void *pReserved2, int32_t lReserved,
                                               QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved2;
    if (!h) return QEV_ERR_PARAM;

    /* Stage 1. */
    h->lProgress = 0;
    int32_t st = QEV_AlignHighDynamicRangeImage_Stage1(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx,
                                                       lReserved, fnCallback, pUserData);
    if (st != QEV_OK) return st;

    /* The workers read this block; it outlives both, since every path below
     * joins a started worker before returning. */
    QEV_STAGE_ARGS blk;
    blk.hMem = hMem;
    blk.pExpHandle = h;
    blk.pInImgs = pInImgs;
    blk.pReserved = pReserved;
    blk.lImgNum = lImgNum;
    blk.pOutImgs = pOutImgs;
    blk.lResultIdx = lResultIdx;
    blk.lReserved = lReserved;
    blk.fnCallback = fnCallback;
    blk.pUserData = pUserData;

    /* Stage 2: tile halves on a worker and on this thread. */
    pthread_t worker;
    int err = tv_thread_create(&worker, QEV_ThreadAlign, &blk);
    if (err != 0) return err;
    h->lProgress += 5;
    if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) {
        joinWorker(worker);
        return QEV_ERR_CANCEL;
    }
    st = QEV_AlignHighDynamicRangeImage_Stage2_2(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx,
                                                 lReserved, fnCallback, pUserData);
    h->lProgress += 5;
    if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) {
        joinWorker(worker);
        return QEV_ERR_CANCEL;
    }
    joinWorker(worker);
    if (st != QEV_OK) return st;

    /* Stage 3. */
    st = QEV_AlignHighDynamicRangeImage_dual_Stage3(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx,
                                                    lReserved, fnCallback, pUserData);
    h->lProgress += 10;
    if (st != QEV_OK) return st;
    if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;

    /* Stage 4: rows above the split on a worker, the rest here. */
    err = tv_thread_create(&worker, QEV_ThreadProcessing, &blk);
    if (err != 0) return err;
    st = QEV_AlignHighDynamicRangeImage_Stage4_2(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx,
                                                 lReserved, fnCallback, pUserData);
    joinWorker(worker);
    if (st != QEV_OK) return st;
    h->lProgress += 10;

    /* Stage 5. */
    st = QEV_AlignHighDynamicRangeImage_Stage5(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx,
                                               lReserved, fnCallback, pUserData);
    if (st != QEV_OK) return st;

    /* The last report of the fusion half. */
    if (fnCallback) {
        h->lProgress = 49;
        if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;
    }
    return QEV_OK;
}

} // extern "C"
