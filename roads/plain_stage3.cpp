/* Plain road, stage 3 (calling thread): finishes the local alignment, sets
 * the crop and processing rectangles, and prepares the fusion for two
 * workers, or for one when memory for the second worker's rings is short. */
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "platform/platform.h"

namespace {

/* Releases the ring and reserves `bytes` in its element 0; false when that
 * memory is not available. */
bool probe(uint16_t *ring[3], size_t bytes)
{
    tvf_release_ring(ring);
    ring[0] = (uint16_t *)tv_malloc(bytes);
    return ring[0] != nullptr;
}

/* The fusion reads every frame with record 0's size and pitches, and the
 * interleaved chroma plane of the semi-planar formats with the luma pitch:
 * frames that do not match would be read outside their planes. */
bool frames_match(const OSKV_OFFSCREEN *in, int32_t n)
{
    const OSKV_OFFSCREEN &r0 = in[0];
    const uint32_t f = r0.u32PixelArrayFormat;
    if ((f == QEV_FMT_NV12 || f == QEV_FMT_NV21 || f == QEV_FMT_LPI422H) && r0.pitch[1] != r0.pitch[0]) return false;
    for (int32_t i = 1; i < n; i++) {
        const OSKV_OFFSCREEN &ri = in[i];
        if (ri.u32PixelArrayFormat != f || ri.width != r0.width || ri.height != r0.height) return false;
        for (int k = 0; k < 3; k++)
            if (ri.pitch[k] != r0.pitch[k]) return false;
    }
    return true;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_AlignHighDynamicRangeImage_dual_Stage3(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                           void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                           int32_t lResultIdx, int32_t lReserved,
                                                           QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved;
    (void)lReserved;
    if (!h || !pInImgs || lImgNum < 1 || lImgNum > 3) return QEV_ERR_PARAM;
    if (!frames_match(pInImgs, lImgNum)) return QEV_ERR_PARAM;
    int32_t *offsets = &h->lGlobalOffset[0].dx;

    int32_t st = QEV_AlignmentByRef_Local_Post(hMem, h, pInImgs, lImgNum, offsets, fnCallback, pUserData);
    if (st != QEV_OK) return st;

    const int32_t W = pInImgs[0].width, H = pInImgs[0].height, pitch = pInImgs[0].pitch[0];
    st = QEV_GetCropImageAlignSize(h, offsets, lImgNum, W, H, h->lProcRect);
    if (st != QEV_OK) return st;

    uint8_t *planes[3] = {nullptr, nullptr, nullptr};
    int32_t exposure[3] = {0, 0, 0};
    for (int32_t i = 0; i < lImgNum; i++) {
        planes[i] = pInImgs[i].ppu8Plane[0];
        exposure[i] = h->lExposureQ10[i];
    }

    /* Memory probe for the second worker's rings: all three or the
     * one-worker preparation. */
    const size_t bytes = (size_t)(W > 0 ? W : 0) * 512u;
    bool ok = probe(h->ppHoldT2, bytes);
    ok = probe(h->ppRingT2, bytes) && ok;
    ok = probe(h->ppRingT1, bytes) && ok;
    if (ok) {
        tvf_release_ring(h->ppRingT1);
        return QEV_BlendingImageYUYV422Interleave_dual_Stage1(hMem, h, planes, lImgNum, pOutImgs, lResultIdx, W, H,
                                                              pitch, h->lProcRect, 0, exposure, 0, offsets,
                                                              fnCallback, pUserData);
    }
    tvf_release_ring(h->ppHoldT2);
    tvf_release_ring(h->ppRingT2);
    tvf_release_ring(h->ppRingT1);
    tv_note_fallback();
    return QEV_BlendingImageYUYVPreStage(hMem, h, planes, lImgNum, pOutImgs, lResultIdx, W, H, pitch, h->lProcRect,
                                         0, exposure, 0, offsets);
}

} // extern "C"
