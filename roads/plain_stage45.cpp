/* Plain road, stages 4 and 5: the fusion of the aligned frames into the
 * 16-bit fused planes, the rows above lSplitRow on the worker thread and the
 * rest on the calling thread, then the post step that writes the rows the
 * two halves leave pending. The stages only choose the fusion family by
 * pixel format and hand it the frames' planes.
 *
 * I420 (0x601, 0x605) and I422H (0x603) take the same split with the
 * planar families; I422H is fused to 16-bit planes like the others, since
 * the gains and tone tables its one-pass fusion with tone mapping reads are
 * built only by the tone mapping after the fusion. Packed YUYV (0x501) is
 * fused whole on the worker. 0x503 and every other format have no fusion
 * family: the calling thread's fusion stage refuses them with status 3
 * rather than hand the frames back unfused as a success. */
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "core/stage.h"

namespace {

/* The frames' planes and pitches as the fusion services take them. */
struct Frames {
    uint32_t format;
    int32_t W, H, pitch[3];
    uint8_t *plane[3][3]; /* [plane][frame] */
    int32_t exposure[3];
};

int32_t gather(const QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *pInImgs, int32_t lImgNum, Frames &f)
{
    if (!h || !pInImgs || lImgNum < 1 || lImgNum > 3) return QEV_ERR_PARAM;
    f = Frames{};
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    f.format = r0.u32PixelArrayFormat;
    f.W = r0.width;
    f.H = r0.height;
    for (int k = 0; k < 3; k++) f.pitch[k] = r0.pitch[k];
    for (int32_t i = 0; i < lImgNum; i++) {
        for (int k = 0; k < 3; k++) f.plane[k][i] = pInImgs[i].ppu8Plane[k];
        f.exposure[i] = h->lExposureQ10[i];
    }
    return QEV_OK;
}

enum Family { NONE, NV, LPI, I420, I422H, YUYV };

Family family(uint32_t format)
{
    switch (format) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21: return NV;
    case QEV_FMT_LPI422H: return LPI;
    case QEV_FMT_YUYV: return YUYV;
    case QEV_FMT_I420:
    case QEV_FMT_I420B: return I420;
    case QEV_FMT_I422H: return I422H;
    default: return NONE;
    }
}

} // namespace

/* The semi-planar services' leading arguments, from the gathered frames. */
#define SEMI_PLANAR_ARGS hMem, h, f.plane[0], lImgNum, f.W, f.H, f.pitch[0], f.plane[1], f.pitch[1], h->lProcRect
#define SEMI_PLANAR_TAIL f.exposure, &h->lGlobalOffset[0].dx, fnCallback, pUserData
#define PLANAR_ARGS                                                                                                \
    hMem, h, f.plane[0], lImgNum, f.W, f.H, f.pitch[0], f.plane[1], f.pitch[1], f.plane[2], f.pitch[2], h->lProcRect
#define PACKED_ARGS hMem, h, f.plane[0], lImgNum, f.W, f.H, f.pitch[0], h->lProcRect, SEMI_PLANAR_TAIL

extern "C" {

TVH_API void *QEV_ThreadProcessing(void *pStageArgs)
{
    const QEV_STAGE_ARGS *a = (const QEV_STAGE_ARGS *)pStageArgs;
    if (!a) return (void *)(intptr_t)QEV_ERR_PARAM;
    const int32_t st = QEV_AlignHighDynamicRangeImage_Stage4_1(a->hMem, a->pExpHandle, a->pInImgs, a->pReserved,
                                                               (int32_t)a->lImgNum, a->pOutImgs,
                                                               (int32_t)a->lResultIdx, (int32_t)a->lReserved,
                                                               nullptr, a->pUserData);
    return (void *)(intptr_t)st;
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage4_1(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                        void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved, (void)pOutImgs, (void)lResultIdx, (void)lReserved;
    Frames f;
    const int32_t st = gather(h, pInImgs, lImgNum, f);
    if (st != QEV_OK) return st;
    switch (family(f.format)) {
    case NV:
        return QEV_CombineNV21NV12_Stage2_1(SEMI_PLANAR_ARGS, SEMI_PLANAR_TAIL);
    case LPI:
        return QEV_CombineLPI422H_Stage2_1(SEMI_PLANAR_ARGS, SEMI_PLANAR_TAIL);
    case I420: return QEV_CombineI420_Stage2_1(PLANAR_ARGS, SEMI_PLANAR_TAIL);
    case I422H: return QEV_CombineI422H_Stage2_1(PLANAR_ARGS, SEMI_PLANAR_TAIL);
    case YUYV: return QEV_CombineYUYV422(PACKED_ARGS);
    default: return QEV_OK;
    }
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage4_2(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                        void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved, (void)pOutImgs, (void)lResultIdx, (void)lReserved;
    Frames f;
    const int32_t st = gather(h, pInImgs, lImgNum, f);
    if (st != QEV_OK) return st;
    switch (family(f.format)) {
    case NV:
        return QEV_CombineNV21NV12_Stage2_2(SEMI_PLANAR_ARGS);
    case LPI:
        return QEV_CombineLPI422H_Stage2_2(SEMI_PLANAR_ARGS);
    /* without the second worker's buffers (the one-worker preparation) the
     * rows below the split would stay unfused: the stage returns 4 */
    case I420: return QEV_CombineI420_Stage2_2(PLANAR_ARGS);
    case I422H: return QEV_CombineI422H_Stage2_2(PLANAR_ARGS, SEMI_PLANAR_TAIL);
    case YUYV: return QEV_OK; /* fused whole on the worker */
    default: return QEV_ERR_FORMAT; /* the worker's status is not read: refuse here */
    }
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage5(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                      void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                      int32_t lResultIdx, int32_t lReserved,
                                                      QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved, (void)pOutImgs, (void)lResultIdx, (void)lReserved;
    Frames f;
    int32_t st = gather(h, pInImgs, lImgNum, f);
    if (st != QEV_OK) return st;
    switch (family(f.format)) {
    case NV:
        st = QEV_CombineNV21NV12_Stage_Post(SEMI_PLANAR_ARGS, SEMI_PLANAR_TAIL);
        break;
    case LPI:
        st = QEV_CombineLPI422H_Stage_Post(SEMI_PLANAR_ARGS, SEMI_PLANAR_TAIL);
        break;
    case I420: st = QEV_CombineI420_Stage_Post(PLANAR_ARGS, SEMI_PLANAR_TAIL); break;
    case I422H: st = QEV_CombineI422H_Stage_Post(PLANAR_ARGS, SEMI_PLANAR_TAIL); break;
    case YUYV: st = QEV_CombineYUYV422_Stage_Post(PACKED_ARGS); break;
    default: st = QEV_OK; break;
    }
    /* The report runs whatever the post step returned. */
    if (fnCallback) {
        h->lProgress += 4;
        if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;
        h->lProgress += 1;
    }
    return st;
}

} // extern "C"

#undef SEMI_PLANAR_ARGS
#undef SEMI_PLANAR_TAIL
#undef PLANAR_ARGS
#undef PACKED_ARGS
