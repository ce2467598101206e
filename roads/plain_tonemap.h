/* Two-thread tone map of the plain road's fused frame: the tone block the
 * stage functions take and the worker runs on. */
#ifndef TERVANE_ROADS_PLAIN_TONEMAP_H
#define TERVANE_ROADS_PLAIN_TONEMAP_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nine pointer-sized words, in the order of the stage functions' arguments. */
typedef struct {
    MHandle hMem;
    QEV_EXP_HANDLE *pExpHandle;
    OSKV_OFFSCREEN *pOutImgs;
    intptr_t lResultIdx;
    OSKV_OFFSCREEN *pTarget;
    intptr_t lToneLen;
    intptr_t lBright;
    QEV_PROCESSCB fnCallback;
    void *pUserData;
} QEV_TONE_BLOCK;

#ifdef __cplusplus
}
#endif

#endif
