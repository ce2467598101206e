/* The deghosting front end and the crop rescale as the tone road calls
 * them, until their own declarations land in the public header. */
#ifndef TERVANE_ROADS_TONE_PENDING_H
#define TERVANE_ROADS_TONE_PENDING_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t QEV_AlignHighDynamicRangeImage_Stage1_Small(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs,
                                                    void *pReserved, int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                    int32_t lResultIdx, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                                    void *pUserData);
int32_t QEV_Warpp_And_Caldif(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs);
int32_t Cal_Pre_Mask_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
int32_t Cal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
int32_t Cal_deletaY_Down(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
int32_t QEV_creat_Test_Blend(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
int32_t ImageResizeBasedRect(MHandle hMem, OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, QEV_RECT *pRect);

#ifdef __cplusplus
}
#endif

#endif
