/* Tone road: small copies of the frames for alignment refinement and
 * deghosting, then the full frames fused and tone-mapped in one pass, in
 * four horizontal bands at once (three worker threads and the calling
 * thread), straight into the reference's output record; finally the crop
 * rectangle of that fused frame is scaled back to the full frame.
 *
 * In mode 3 the run stops before the bands: it keeps its buffers and
 * QEV_Processing_GetResult fuses one band per call; after the fourth
 * distinct band it finishes the run as mode 2 does (rescale, luma-table
 * restore, release). A copy of the reference rows that the bands' warps may
 * read at the frame's edges is taken before the first band writes, so the
 * bands give the same bytes in any order and on any thread. */
#include <cstring>

#include "core/stage.h"
#include "fusion/tone_fusion.h"
#include "platform/platform.h"
#include "roads/tone_road.h"

namespace {

const char kTag[] = "Tervane-HDR";

/* lDeferredBands: bits 0..3 the bands fused, and the run's state. */
enum : int32_t { kBandsAll = 0xF, kDeferredPending = 0x10, kDeferredDone = 0x20 };
enum { kBands = 4, kTagNV = 21, kTagLPI = 12 };

bool nvFormat(uint32_t f) { return f == QEV_FMT_NV12 || f == QEV_FMT_NV21; }

typedef int32_t (*BandService)(MHandle, QEV_EXP_HANDLE *, uint8_t **, int32_t, int32_t, int32_t, int32_t, uint8_t **,
                               int32_t, const int32_t *, const int32_t *, const int32_t *, QEV_PROCESSCB, void *,
                               int32_t, int32_t);

const BandService kNvBands[kBands] = {QEV_CombineNV21NV12Tone_stage1, QEV_CombineNV21NV12Tone_stage2,
                                      QEV_CombineNV21NV12Tone_stage3, QEV_CombineNV21NV12Tone_stage4};
const BandService kLpiBands[kBands] = {QEV_CombineLPI422H4Tone_stage1, QEV_CombineLPI422H4Tone_stage2,
                                       QEV_CombineLPI422H4Tone_stage3, QEV_CombineLPI422H4Tone_stage4};

/* Band worker n (1..4) with the stage arguments. */
int32_t bandWorker(int n, MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pIn, int32_t lImgNum,
                   QEV_PROCESSCB cb, void *user)
{
    if (!h || !pIn || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pIn[0];
    const uint32_t F = r0.u32PixelArrayFormat;
    const bool nv = nvFormat(F);
    if (!nv && F != QEV_FMT_LPI422H) return QEV_OK;
    uint8_t *p0[3] = {nullptr, nullptr, nullptr}, *p1[3] = {nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < lImgNum; i++) {
        p0[i] = pIn[i].ppu8Plane[0];
        p1[i] = pIn[i].ppu8Plane[1];
    }
    const BandService svc = (nv ? kNvBands : kLpiBands)[n - 1];
    const int32_t st = svc(hMem, h, p0, lImgNum, r0.width, r0.height, r0.pitch[0], p1, r0.pitch[1], h->lProcRect,
                           h->lExposureQ10, &h->lGlobalOffset[0].dx, cb, user, nv ? kTagNV : kTagLPI, h->lToneLength);
    if (nv) tv_log(TV_LOG_INFO, kTag, "h hdr Combine_%d ret=%d\n", n, st);
    return st;
}

int32_t blockWorker(const QEV_TONE_WORKER_ARGS *b)
{
    const QEV_STAGE_ARGS &a = b->args;
    if (b->lWorker < 0 || b->lWorker > 3) return QEV_OK;
    return bandWorker((int)b->lWorker + 1, a.hMem, a.pExpHandle, a.pInImgs, (int32_t)a.lImgNum, nullptr, a.pUserData);
}

/* The final rescale of NV12/NV21 frames: the crop rectangle of the fused
 * frame over the whole frame, through the over frame's output planes, and
 * back. The fused frame is where the bands wrote it: the reference's output
 * planes, laid out as the reference input frame. Only output records are
 * written, so a run with output records on buffers of their own leaves the
 * input frames as they were; without output records (a band call given
 * none) the input records stand for them, as when the two are the same.
 * The reference keeps the fused frame when the rescale did not run (LPI422H
 * and other formats, or a failure). */
void finalRescale(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pIn, OSKV_OFFSCREEN *pOut)
{
    const int32_t ref = h->lImgIndex3, over = h->lImgIndexOver;
    if (ref < 0 || ref > 2 || over < 0 || over > 2 || ref == over) return;
    if (!nvFormat(pIn[ref].u32PixelArrayFormat)) return;
    OSKV_OFFSCREEN R = pIn[ref];
    if (h->pImageDataYTone && h->pImageDataUTone) {
        R.ppu8Plane[0] = h->pImageDataYTone;
        R.ppu8Plane[1] = h->pImageDataUTone;
        R.ppu8Plane[2] = h->pImageDataVTone;
    } else if (pOut) {
        R.ppu8Plane[0] = pOut[ref].ppu8Plane[0];
        R.ppu8Plane[1] = pOut[ref].ppu8Plane[1];
        R.ppu8Plane[2] = pOut[ref].ppu8Plane[2];
    }
    OSKV_OFFSCREEN &O = pOut ? pOut[over] : pIn[over];
    QEV_RECT rect = {h->lCropRect[1], h->lCropRect[0], h->lCropRect[3], h->lCropRect[2]};
    if (ImageResizeBasedRect(hMem, &R, &O, &rect) != QEV_OK) {
        /* the run still succeeds with the fused frame unstretched: an
         * absorbed failure, declared as such */
        tv_note_fallback();
        return;
    }
    const int64_t luma = (int64_t)R.pitch[0] * R.height, chroma = (int64_t)R.pitch[1] * R.height / 2;
    if (luma > 0 && R.ppu8Plane[0] && O.ppu8Plane[0]) MMemCpy(R.ppu8Plane[0], O.ppu8Plane[0], (size_t)luma);
    if (chroma > 0 && R.ppu8Plane[1] && O.ppu8Plane[1]) MMemCpy(R.ppu8Plane[1], O.ppu8Plane[1], (size_t)chroma);
}

/* Rescale, the luma tone table back to its saved form (the brightness step
 * composes onto it), release. */
void finishRun(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pIn, OSKV_OFFSCREEN *pOut)
{
    finalRescale(hMem, h, pIn, pOut);
    if (h->pLumaToneLUT) memcpy(h->pLumaToneLUT, h->pLumaToneLUT + 4352, 4096);
    QEV_EXP_FreeBuffer(hMem, h);
}

/* The four bands: three worker threads and the calling thread; a band
 * whose thread cannot start runs on the calling thread. The first failing
 * band's status. */
int32_t fuseBands(QEV_TONE_WORKER_ARGS blocks[kBands])
{
    DRAVOL_MTHREAD th[kBands - 1];
    for (int i = 0; i < kBands - 1; i++) th[i] = DRAVOL_MThreadCreate(QEV_ThreadProcessing_Four, &blocks[i]);
    int32_t status[kBands];
    status[kBands - 1] = blockWorker(&blocks[kBands - 1]);
    for (int i = 0; i < kBands - 1; i++) {
        if (th[i]) {
            DRAVOL_MWaitForSingleThread(th[i], -1);
            DRAVOL_MThreadDestory(th[i]);
            status[i] = (int32_t)blocks[i].args.lReserved; /* the worker's status */
        } else {
            status[i] = blockWorker(&blocks[i]);
        }
    }
    for (int i = 0; i < kBands; i++)
        if (status[i] != QEV_OK) return status[i];
    return QEV_OK;
}

void fillBlocks(QEV_TONE_WORKER_ARGS blocks[kBands], const QEV_STAGE_ARGS &a)
{
    for (int i = 0; i < kBands; i++) {
        blocks[i].args = a;
        blocks[i].lWorker = i;
    }
}

} // namespace

int32_t tvr_fuse_bands_and_finish(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                  OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx)
{
    if (!h || !pInImgs) return QEV_ERR_PARAM;
    QEV_TONE_WORKER_ARGS blocks[kBands];
    /* no band reports */
    fillBlocks(blocks, QEV_STAGE_ARGS{hMem, h, pInImgs, nullptr, lImgNum, pOutImgs, lResultIdx, 0, nullptr, nullptr});
    const int32_t st = fuseBands(blocks);
    if (st != QEV_OK) return st;
    finishRun(hMem, h, pInImgs, pOutImgs);
    return QEV_OK;
}

extern "C" {

TVH_API int32_t QEV_ThreadAlignGlobal(void) { return QEV_OK; }

TVH_API int32_t QEV_ThreadsoftAlign(void *pToneBlock)
{
    const QEV_TONE_WORKER_ARGS *pBlock = (const QEV_TONE_WORKER_ARGS *)pToneBlock;
    if (!pBlock || !pBlock->args.pExpHandle) return QEV_ERR_PARAM;
    const QEV_STAGE_ARGS &a = pBlock->args;
    QEV_EXP_HANDLE *h = a.pExpHandle;
    int32_t st = QEV_Warpp_And_Caldif(a.hMem, h, a.pInImgs);
    if (st != QEV_OK) return st;
    if (h->lImgNum == 2) {
        st = Cal_Pre_Mask_Grad(a.hMem, h, h->pSmallImgList);
        if (st != QEV_OK) return st;
    }
    st = Cal_Pre_Mask_Grad(a.hMem, h, h->pSmallImgList);
    if (st != QEV_OK) return st;
    return Cal_SmallImg(a.hMem, h, h->pSmallImgList);
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage3(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                      void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                      int32_t lResultIdx, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                                      void *pUserData)
{
    (void)pReserved, (void)lReserved;
    if (!h || !pInImgs || !pOutImgs || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    const int32_t W = r0.width, H = r0.height;
    int32_t st = QEV_GetCropImageAlignSize(h, &h->lGlobalOffset[0].dx, lImgNum, W, H, h->lProcRect);
    if (st != QEV_OK) return st;
    tv_free(h->ppRingT1[0]);
    h->ppRingT1[0] = nullptr;

    uint8_t *planes[3] = {nullptr, nullptr, nullptr};
    for (int32_t i = 0; i < lImgNum; i++) planes[i] = pInImgs[i].ppu8Plane[0];
    st = QEV_BlendingImageYUYV422Interleave_Stage1(hMem, h, planes, lImgNum, pOutImgs, lResultIdx, W, H,
                                                   r0.pitch[0], h->lProcRect, 0, h->lExposureQ10, 0,
                                                   &h->lGlobalOffset[0].dx, fnCallback, pUserData);
    /* Its report comes before it allocates the bands' row buffers, so a
     * cancel there leaves the bands nothing to fuse with, as a missing buffer
     * or an unusable rectangle does: every failure, the cancel too, ends the
     * road with its own status. */
    if (st != QEV_OK) return st;

    const size_t gainBytes = (3u * (size_t)(h->lLineLen > 0 ? h->lLineLen : 0) + 192u) * 2u;
    for (int k = 0; k < kBands; k++) {
        tv_free(h->ppGainRows[k]);
        h->ppGainRows[k] = (uint16_t *)tv_malloc(gainBytes);
        if (!h->ppGainRows[k]) return QEV_ERR_NOMEM;
        memset(h->ppGainRows[k], 0, gainBytes);
    }
    st = QEV_TonePreStage(hMem, h, pInImgs, lImgNum, pOutImgs);
    if (st != QEV_OK) return st;
    const int32_t ref = h->lImgIndex3;
    if (ref < 0 || ref >= lImgNum) return QEV_ERR_PARAM;
    return tvf_snapshot_reference_rows(h, pInImgs[ref].ppu8Plane[0], pInImgs[ref].pitch[0],
                                       h->lProcRect[1] + h->lProcRect[3]);
}

TVH_API void *QEV_ThreadProcessing_Four(void *pBlock)
{
    QEV_TONE_WORKER_ARGS *b = (QEV_TONE_WORKER_ARGS *)pBlock;
    if (!b) return nullptr;
    /* the status goes back through the block's reserved word */
    b->args.lReserved = blockWorker(b);
    return (void *)(intptr_t)b->args.lReserved;
}

#define TVR_BAND_WORKER(N)                                                                                       \
    TVH_API int32_t QEV_AlignHighDynamicRangeImageTone_Stage4_##N(                                                \
        MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs, void *pReserved, int32_t lImgNum,               \
        OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx, int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData) \
    {                                                                                                             \
        (void)pReserved, (void)pOutImgs, (void)lResultIdx, (void)lReserved;                                       \
        return bandWorker(N, hMem, h, pInImgs, lImgNum, fnCallback, pUserData);                                   \
    }

TVR_BAND_WORKER(1)
TVR_BAND_WORKER(2)
TVR_BAND_WORKER(3)
TVR_BAND_WORKER(4)
#undef TVR_BAND_WORKER

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Tone(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                    void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                    int32_t lResultIdx, void *pReserved2, int32_t lReserved,
                                                    QEV_PROCESSCB fnCallback, void *pUserData, int32_t lToneLen,
                                                    int32_t lBright)
{
    (void)pReserved2;
    if (!h || !pInImgs || !pOutImgs || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    /* Only the semi-planar families have four-band fusion; any other format
     * would end with the reference frame unfused, so it is refused before
     * any work. */
    const uint32_t F = pInImgs[0].u32PixelArrayFormat;
    if (!nvFormat(F) && F != QEV_FMT_LPI422H) {
        tv_log(TV_LOG_ERROR, kTag, "h hdr format 0x%x has no tone fusion\n", (unsigned)F);
        return QEV_ERR_FORMAT;
    }
    QEV_TONE_WORKER_ARGS blocks[kBands];
    fillBlocks(blocks, QEV_STAGE_ARGS{hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx, lReserved,
                                      fnCallback, pUserData});
    h->lImgNum = lImgNum;
    h->lBrightness = lBright;
    h->lToneLength = lToneLen;
    h->lDeferredBands = 0;
    tv_log(TV_LOG_INFO, kTag, "h hdr\n");

    int32_t st = QEV_AlignHighDynamicRangeImage_Stage1_Small(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs,
                                                             lResultIdx, lReserved, fnCallback, pUserData);
    if (st != QEV_OK) return st;
    /* The road goes on without the refined alignment when it fails: a
     * declared fallback. */
    if (QEV_ThreadsoftAlign(&blocks[1]) != QEV_OK) tv_note_fallback();
    st = Cal_deletaY_Down(hMem, h, h->pSmallImgList);
    /* The scaled small images serve the alignment refinement and the ghost
     * tests only; the deghost step frees them on its full path, and those a
     * shorter path leaves go here, as the per-run release keeps them. */
    for (int k = 0; k < 3; k++) QEV_FreeImage_UKL(&h->pScaleDstImg[k], hMem);
    if (st != QEV_OK) return st;
    st = QEV_AlignHighDynamicRangeImage_Stage3(hMem, h, pInImgs, pReserved, lImgNum, pOutImgs, lResultIdx, lReserved,
                                               fnCallback, pUserData);
    if (st != QEV_OK) return st;
    if (h->GhostSmall) {
        st = QEV_creat_Test_Blend(hMem, h);
        if (st != QEV_OK) return st;
    }
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->GhostSmall = %d\n", h->GhostSmall);
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->pImageDataYTone=0x%x\n", (unsigned)(uintptr_t)h->pImageDataYTone);
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->pImageDataYTone[0]=%d\n",
           h->pImageDataYTone ? h->pImageDataYTone[0] : 0);

    if (h->lDeferredResult) {
        /* mode 3: the bands come one by one through QEV_Processing_GetResult */
        h->lDeferredBands = kDeferredPending;
        return QEV_OK;
    }
    return tvr_fuse_bands_and_finish(hMem, h, pInImgs, lImgNum, pOutImgs, lResultIdx);
}

TVH_API int32_t QEV_Processing_GetResult(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                         OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx, int32_t lReserved,
                                         int32_t lBand)
{
    (void)lResultIdx, (void)lReserved;
    if (!h || !h->lDeferredResult || h->lRunPath == 10) return QEV_OK;
    if (lBand < 0 || lBand >= kBands) return QEV_OK;
    /* a finished run, or a band already fused */
    if (h->lDeferredBands & kDeferredDone) return QEV_OK;
    const int32_t bit = 1 << lBand;
    if (h->lDeferredBands & bit) return QEV_OK;
    const int32_t st = bandWorker(lBand + 1, hMem, h, pInImgs, lImgNum, nullptr, nullptr);
    if (st != QEV_OK) return st;
    h->lDeferredBands |= bit;
    if ((h->lDeferredBands & kBandsAll) == kBandsAll) {
        finishRun(hMem, h, pInImgs, pOutImgs);
        h->lDeferredBands = kDeferredDone;
    }
    return QEV_OK;
}

} // extern "C"
