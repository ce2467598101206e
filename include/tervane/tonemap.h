/*
 * Tone mapping: the retinex log-gain map, the fill-light gain table, the
 * tone grids, and the per-format tone rows and drivers that map fused
 * 16-bit frames to 8 bits. Internal to the engine; exported for its tests
 * and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_TONEMAP_H
#define TERVANE_HDR_TONEMAP_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== tone mapping ========================================================= */

/* Log-gain map of a w x h luminance grid (w, h >= 2), which it overwrites
 * with the mean-shifted log luminance. pWork: at least
 * max(16 w h, 4 w h + 2048) bytes, not zeroed. 0, or 4 without memory. */
TVH_API int32_t QEV_GenerateRetinexLogGain(MHandle hMem, void *pWork, int16_t *pLum, int32_t lWidth,
                                           int32_t lHeight, int16_t *pGain);
/* Multi-scale low-pass of pSrc into pDst (may be pSrc); pStats gets
 * {mean, min, max} of the first level narrower than 201. */
TVH_API void QEV_PyramidFilter(MHandle hMem, int32_t *pStats, int16_t *pSrc, int32_t lSrcW, int32_t lSrcH,
                               int16_t *pDst, int32_t lDstW, int32_t lDstH, int16_t *pScratch,
                               int32_t lScratchCount);
/* Blends a smoothed 2x upsampling of the coarse level into the fine image;
 * pScratch holds 6 (cw + 4) elements. */
TVH_API void QEV_SmoothDoubleBlend(const int16_t *pCoarse, int32_t lCoarseW, int32_t lCoarseH,
                                   const int16_t *pFineSrc, int16_t *pFineDst, int32_t lFineW, int32_t lFineH,
                                   double dCoarseWeight, double dFineWeight, int16_t *pScratch);
TVH_API void QEV_Downscale2x2(const int16_t *pSrc, int32_t lSrcW, int32_t lSrcH, int16_t *pDst, int32_t lDstW,
                              int32_t lDstH, double *pMean);
TVH_API void QEV_Downscale2x2_lines(const int16_t *pRow0, const int16_t *pRow1, int32_t lCount, int16_t *pDst,
                                    int64_t *pSum);
/* Mean of the row means; min and max start at 2000000000 and -2000000000. */
TVH_API int32_t QEV_ImageMean(const int16_t *pData, int32_t lWidth, int32_t lHeight, int32_t *pMin,
                              int32_t *pMax);
TVH_API int32_t QEV_ImageMeanNoMax(const int16_t *pData, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_LogTable_mageMean(const int16_t *pSrc, int16_t *pDst, const uint32_t *pTable,
                                      int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_LogTable_mageMean2(int16_t *pBuf, const uint32_t *pTable, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Adjust_meanLogLum(int16_t *pBuf, int32_t lShift, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Generate_Score(const int16_t *pLog, const int16_t *pLowPass, int16_t *pOut,
                                const int16_t *pStdDev, const uint32_t *pRecip, int32_t lWidth,
                                int32_t lHeight, int32_t lScale);

/* Tone grids (pToneLogGrid, pToneGainGrid, lToneGridW x lToneGridH) of the
 * tone road, from the reference frame or the fused small image. */
TVH_API int32_t QEV_GenerateTonemappingNormal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                              void *pReserved, int32_t lWidth, int32_t lHeight,
                                              int32_t lReserved);
TVH_API int32_t QEV_GenerateTonemapping4Normal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                               void *pReserved, int32_t lWidth, int32_t lHeight,
                                               int32_t lReserved);
/* Tone grids from the fused 16-bit planes; pWorkBase is the W x H output luma
 * plane, used as workspace. */
TVH_API int32_t QEV_GenerateTonemapping(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                        uint8_t *pWorkBase, int32_t lWidth, int32_t lHeight,
                                        uint32_t u32Format);
/* Fill-light gain LUT (65536 Q10 entries indexed by the gain as u16). */
TVH_API void QEV_GenerateFillLighrGainLUT(uint16_t *pLUT, int32_t lStrength, int32_t lBaseGain);
TVH_API int32_t QEV_TonemapGainLUT(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t lStrength);
TVH_API int32_t QEV_TonemapGainLUT_test(MHandle hMem, uint16_t *pLUT, int32_t lStrength);

/* Per-pixel gain line of one row; pBuf holds 3 W entries. */
TVH_API void QEV_TonemapExposure_Line8(int32_t x0, int32_t lRow, int32_t lWidth, uint16_t *pBuf,
                                       const uint16_t *pLuma, const int16_t *pGridRow, const uint16_t *pLUT);
TVH_API void QEV_TonemapExposure_Line(int32_t x0, int32_t lRow, int32_t lWidth, uint16_t *pBuf,
                                      const uint16_t *pLuma, const int16_t *pGridRow, const uint16_t *pLUT);

/* Tone rows: fused 16-bit row to the 8-bit row of the format. */
TVH_API void QEV_TonemapNV21NV12_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                      const uint16_t *pC16, int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutC,
                                      const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapNV21NV12_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                         const uint16_t *pY16, const uint16_t *pC16, int32_t lOutShift,
                                         uint8_t *pOutY, uint8_t *pOutC, const uint8_t *pLumaLUT,
                                         const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapLPI422H_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                     const uint16_t *pC16, int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutC,
                                     const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapLPI422H_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                        const uint16_t *pY16, const uint16_t *pC16, int32_t lOutShift,
                                        uint8_t *pOutY, uint8_t *pOutC, const uint8_t *pLumaLUT,
                                        const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapYUYV422_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pRow16,
                                     int32_t lOutShift, uint8_t *pOut, const uint8_t *pLumaLUT,
                                     const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapYUYV422_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                        const uint16_t *pRow16, int32_t lOutShift, uint8_t *pOut,
                                        const uint8_t *pLumaLUT, const uint8_t *pChromaLUT,
                                        const uint16_t *pGain);
TVH_API void QEV_TonemapYUYV422_Line1(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pRow16,
                                      int32_t lOutShift, uint8_t *pOut, const uint8_t *pLumaLUT,
                                      const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI420_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                  const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                  uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                  const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI420_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                     const uint16_t *pY16, const uint16_t *pU16, const uint16_t *pV16,
                                     int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutU, uint8_t *pOutV,
                                     const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI422H_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                   const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                   uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                   const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI422H_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                      const uint16_t *pY16, const uint16_t *pU16, const uint16_t *pV16,
                                      int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutU, uint8_t *pOutV,
                                      const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI422H_Line1(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                    const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                    uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                    const uint8_t *pChromaLUT, const uint16_t *pGain);

/* Two-thread tone map of the fused planes into the result planes: the set-up
 * (_Local: tables checked, gain-line buffers, gain grid and LUT), then
 * _stage1 (rows above lSplitRow, worker thread) and _stage2 (the rest,
 * calling thread) at the same time. 0, 4 or 6. */
TVH_API int32_t QEV_TonemapYUYV422_Local(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                         int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                         int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapYUYV422_stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                          int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapYUYV422_stage2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                          int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData);
#define TVH_TONE_SP_ARGS                                                                                    \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs, int32_t lWidth, int32_t lHeight,    \
        int32_t lPitch0, uint8_t *pPlane0, int32_t lPitch1, uint8_t *pPlane1
#define TVH_TONE_P_ARGS TVH_TONE_SP_ARGS, int32_t lPitch2, uint8_t *pPlane2
TVH_API int32_t QEV_TonemapNV21NV12_Local(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_TonemapNV21NV12_stage1(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                           void *pUserData);
TVH_API int32_t QEV_TonemapNV21NV12_stage2(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                           void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H_Local(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                         void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H_stage1(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H_stage2(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_TonemapI420_Local(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                      void *pUserData);
TVH_API int32_t QEV_TonemapI420_stage1(TVH_TONE_P_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                       void *pUserData);
TVH_API int32_t QEV_TonemapI420_stage2(TVH_TONE_P_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                       void *pUserData);
TVH_API int32_t QEV_TonemapI422H_Local(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                       void *pUserData);
TVH_API int32_t QEV_TonemapI422H_stage1(TVH_TONE_P_ARGS, int32_t lToneDetail, QEV_PROCESSCB fnCallback,
                                        void *pUserData);
TVH_API int32_t QEV_TonemapI422H_stage2(TVH_TONE_P_ARGS, int32_t lToneDetail, QEV_PROCESSCB fnCallback,
                                        void *pUserData);
/* Whole-image tone map on the calling thread: the same set-up with one
 * gain-line buffer, then every row. The YUYV and I422H forms end with
 * lProgress at 100 (without a report). 0, 4 or 6. */
TVH_API int32_t QEV_TonemapYUYV422(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs, int32_t lWidth,
                                   int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0, int32_t lStrength,
                                   QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapNV21NV12(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapI420(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapI422H(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
/* Reads and changes nothing. */
TVH_API int32_t QEV_SetExtendParameters(void);
/* Tone-maps an 8-bit luma plane in place from its own W/8 x H/8 luminance
 * grid. 0; 2 when the grid would be smaller than 2 x 2 (the plane is left
 * alone); 4. The grid goes to "F:/YData.raw" only when the hdr.debug
 * property has bit 2 set. */
TVH_API int32_t QEV_test_TonemapNV21NV12(MHandle hMem, void *pUnused, uint8_t *pY, int32_t lWidth, int32_t lHeight,
                                         int32_t lPitch, int32_t lStrength);
#undef TVH_TONE_P_ARGS
#undef TVH_TONE_SP_ARGS

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_TONEMAP_H */
