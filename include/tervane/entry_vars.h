/*
 * Configuration and working state of the device entry points Tervane_HDR
 * and ORVO_HDR3, exported as plain data. Their names are generic (`i`,
 * `ret`), so tervane_hdr.h declares them only for a file that asks for them:
 * by defining TVH_ENTRY_VARIABLES before including it, or by including this
 * header. The first six configure the next call: the tone strength and the
 * brightness (QEV_PARAM's ranges), the performance mode and result index
 * (QEV_RunAlignHighDynamicRangeImage's), the camera mode QEV_EXP_Init keeps,
 * and the progress callback. The rest is read by nothing (Isdump, dumppath,
 * aUserdata, lMemSize, pImageData, nWidth, nHeight, nPitch) or holds the
 * working state of the last call.
 */
#ifndef TERVANE_HDR_ENTRY_VARS_H
#define TERVANE_HDR_ENTRY_VARS_H

#include "../tervane_hdr.h"

#ifdef __cplusplus
extern "C" {
#endif

TVH_API extern int32_t lToneLength;      /* 0..100, initially 25 */
TVH_API extern int32_t lBrightness;      /* -100..100, initially 0 */
TVH_API extern int32_t lPerformace;      /* 0..3, initially 2 */
TVH_API extern int32_t lResultImgNumber; /* 0..2, initially 2 */
TVH_API extern int32_t lCameraMode;      /* initially 0 */
TVH_API extern QEV_PROCESSCB ProcessCB;  /* initially null */
TVH_API extern QEV_PARAM ApParam;
TVH_API extern int32_t Isdump;
TVH_API extern const char *dumppath;
TVH_API extern const void *aUserdata[6];
TVH_API extern int32_t lMemSize;
TVH_API extern uint8_t *pImageData[3];
TVH_API extern int32_t nWidth[3];
TVH_API extern int32_t nHeight[3];
TVH_API extern int32_t nPitch[3];
TVH_API extern MHandle memHandle;
TVH_API extern void *membuffer;
TVH_API extern QEV_EXP_HANDLE *phExpEffect;
TVH_API extern OSKV_OFFSCREEN ImgIn[3];
TVH_API extern OSKV_OFFSCREEN ImgOut[3];
TVH_API extern int32_t nWidthOut;
TVH_API extern int32_t nHeightOut;
TVH_API extern int32_t nPitchOut;
TVH_API extern int32_t i;
TVH_API extern int32_t ret;

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_ENTRY_VARS_H */
