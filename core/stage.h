/* What every stage of both roads shares: the ten-word stage argument block
 * (pointer-sized words, since it carries pointers) and the progress report. */
#ifndef TERVANE_CORE_STAGE_H
#define TERVANE_CORE_STAGE_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every stage function takes these ten arguments in this order:
 *   (MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs,
 *    void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
 *    int32_t lResultIdx, int32_t lReserved, QEV_PROCESSCB fnCallback,
 *    void *pUserData)
 * and the thread entries receive a pointer to this block. */
typedef struct {
    MHandle hMem;
    QEV_EXP_HANDLE *pExpHandle;
    OSKV_OFFSCREEN *pInImgs;
    void *pReserved;
    intptr_t lImgNum;
    OSKV_OFFSCREEN *pOutImgs;
    intptr_t lResultIdx;
    intptr_t lReserved;
    QEV_PROCESSCB fnCallback;
    void *pUserData;
} QEV_STAGE_ARGS;

/* Tone-road worker block: the ten words and the worker index. */
typedef struct {
    QEV_STAGE_ARGS args;
    intptr_t lWorker;
} QEV_TONE_WORKER_ARGS;

/* Reports h->lProgress when a callback is set; returns 6 when it cancels. */
static inline int32_t QEV_Report(QEV_EXP_HANDLE *h, QEV_PROCESSCB cb, void *user)
{
    if (cb && cb(h->lProgress, 0, user) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    return QEV_OK;
}

#ifdef __cplusplus
}
#endif

#endif
