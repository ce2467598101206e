/* Plain road, stage 2: the local alignment of the tiles, the first half of
 * the tile rows on the worker thread and the rest on the calling thread.
 * The driver starts the worker, reports and joins it. */
#include "core/stage.h"

extern "C" {

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage2_1(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                        void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved;
    (void)pOutImgs;
    (void)lResultIdx;
    (void)lReserved;
    (void)fnCallback;
    if (!h) return QEV_ERR_PARAM;
    /* Only the calling thread reports progress. */
    return QEV_AlignmentByRef_Local1(hMem, h, pInImgs, lImgNum, &h->lGlobalOffset[0].dx, nullptr, pUserData);
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage2_2(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                                        void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved;
    (void)pOutImgs;
    (void)lResultIdx;
    (void)lReserved;
    if (!h) return QEV_ERR_PARAM;
    return QEV_AlignmentByRef_Local2(hMem, h, pInImgs, lImgNum, &h->lGlobalOffset[0].dx, fnCallback, pUserData);
}

TVH_API void *QEV_ThreadAlign(void *pStageArgs)
{
    const QEV_STAGE_ARGS *a = static_cast<const QEV_STAGE_ARGS *>(pStageArgs);
    if (!a) return (void *)(intptr_t)QEV_ERR_PARAM;
    const int32_t st = QEV_AlignHighDynamicRangeImage_Stage2_1(a->hMem, a->pExpHandle, a->pInImgs, a->pReserved,
                                                               (int32_t)a->lImgNum, a->pOutImgs,
                                                               (int32_t)a->lResultIdx, (int32_t)a->lReserved,
                                                               nullptr, a->pUserData);
    return (void *)(intptr_t)st;
}

} // extern "C"
