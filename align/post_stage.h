/* The newer ghost pass and the small-bright-region removal that the other
 * post-stage variants run, until their declarations sit in the public
 * header beside their definitions. */
#ifndef TERVANE_ALIGN_POST_STAGE_H
#define TERVANE_ALIGN_POST_STAGE_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t QEV_GhostLowExposure(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pLow, int16_t *pRef, int16_t *pOver,
                             uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
int32_t QEV_RemoveSmallLightRegion(MHandle hMem, int16_t *pMap, int16_t *pOther, uint16_t *pLabels, int32_t w,
                                   int32_t h, int32_t pitch);

#ifdef __cplusplus
}
#endif

#endif
