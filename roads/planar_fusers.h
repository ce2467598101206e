/* Single-pass fusers of the planar and packed formats, called by the
 * whole-image driver: plane arrays by frame index, the luma pitch, the
 * chroma plane arrays and pitches (planar only), the processing rectangle
 * {left, top, width, height}, the exposure values x 1024 and the global
 * offsets (both unused by the fusers), callback and user data. 0, 4 or 6. */
#ifndef TERVANE_ROADS_PLANAR_FUSERS_H
#define TERVANE_ROADS_PLANAR_FUSERS_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

TVH_API int32_t QEV_CombineI420(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY, int32_t lImgNum,
                        int32_t lWidth, int32_t lHeight, int32_t lPitchY, uint8_t **ppPlaneU, int32_t lPitchU,
                        uint8_t **ppPlaneV, int32_t lPitchV, const int32_t *pRect, const int32_t *pExposure,
                        const int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_CombineI422H(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY, int32_t lImgNum,
                         int32_t lWidth, int32_t lHeight, int32_t lPitchY, uint8_t **ppPlaneU, int32_t lPitchU,
                         uint8_t **ppPlaneV, int32_t lPitchV, const int32_t *pRect, const int32_t *pExposure,
                         const int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_CombineYUYV422(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlane, int32_t lImgNum,
                           int32_t lWidth, int32_t lHeight, int32_t lPitch, const int32_t *pRect,
                           const int32_t *pExposure, const int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                           void *pUserData);

#ifdef __cplusplus
}
#endif

#endif
