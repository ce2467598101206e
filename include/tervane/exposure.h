/*
 * Exposure analysis: frame exposure values and histograms, the choice of
 * the reference, low and over frames, chroma statistics, match tables and
 * correction curves, exposure metering, and the highlight and shadow curves
 * that alignment and fusion read. Internal to the engine; exported for its
 * tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_EXPOSURE_H
#define TERVANE_HDR_EXPOSURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== exposure analysis ==================================================== */

/* Frame measuring: every 8th pixel of every 8th row. The histogram (256 bins)
 * and the block-mean map (mapW x mapH, dense, one mean per 32 x 32 block) are
 * cleared and filled; the result is 880.64 over the mean linear luminance
 * (1.0 for a black frame). pDegamma is the 8-bit to 12-bit linear table. */
TVH_API double QEV_CalExposureValueYPlaneAndAverage(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                                    const uint8_t *pY, int32_t width, int32_t height,
                                                    int32_t pitch, uint16_t *pMap, int32_t mapW, int32_t mapH);
/* Packed 4:2:2: the luma of pixel x is byte 2x of the row start given. */
TVH_API double QEV_CalExposureValueYUYVAndAverage(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                                  const uint8_t *pRow0, int32_t width, int32_t height,
                                                  int32_t pitch, uint16_t *pMap, int32_t mapW, int32_t mapH);
TVH_API double QEV_CalExposureValueYPlane(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                          const uint8_t *pY, int32_t width, int32_t height, int32_t pitch);
TVH_API double QEV_CalExposureValueYUYV(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                        const uint8_t *pRow0, int32_t width, int32_t height, int32_t pitch);
/* 4096-entry curve: identity for r >= 1 (or NaN), else r x i joined to 4095. */
TVH_API int32_t QEV_CalExposureCurve(MHandle hMem, double r, uint16_t *pCurve);
/* Sets lImgIndexLow (largest value), lImgIndexOver (smallest), lImgIndex3.
 * Returns 2 and leaves the roles alone for a count other than 2 or 3. */
TVH_API int32_t QEV_CalSelectImageByExposure(QEV_EXP_HANDLE *pExpHandle, const double *pExposure, int32_t count);

/* U and V histograms of all three frames where the over frame's luma < 240.
 * The first byte of an interleaved chroma pair counts as U. */
TVH_API int32_t QEV_CalUVHist(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint32_t *const *ppHistU,
                              uint32_t *const *ppHistV, uint8_t *const *ppPlane0, uint8_t *const *ppPlane1,
                              uint8_t *const *ppPlane2, int32_t width, int32_t height, int32_t pitch0,
                              int32_t pitch1, int32_t pitch2, uint32_t format);
/* Chroma block means of frame `frame` (0..2; 2 is returned otherwise). */
TVH_API int32_t QEV_CalNormalUVAverage(QEV_EXP_HANDLE *pExpHandle, uint8_t *const *ppPlane0,
                                       uint8_t *const *ppPlane1, uint8_t *const *ppPlane2, int32_t width,
                                       int32_t height, int32_t pitch0, int32_t pitch1, int32_t pitch2,
                                       uint32_t format, uint16_t *pMapU, uint16_t *pMapV, int32_t mapW,
                                       int32_t mapH, int32_t frame);

/* Curve and histogram helpers. */
TVH_API int32_t QEV_ShiftSize(int32_t a, int32_t b, int32_t limit);
TVH_API int32_t QEV_ShiftBitSize(int32_t n);
TVH_API double QEV_EvaluateSplineSegment(double x, double x0, double y0, double m0, double x1, double y1,
                                         double m1);
TVH_API void QEV_GammaEncode(uint16_t *pTable, double gamma);
TVH_API void QEV_GammaEncodeCurve(uint32_t *pPoints, double gamma);
TVH_API void QEV_GetPointsFromHistogram(uint32_t *pPoints, uint32_t n, const uint32_t *pHist, uint32_t total);
TVH_API void QEV_MatchPoints(uint32_t *pOut, const uint32_t *pIn, uint32_t n, int32_t keepFirst);
TVH_API int32_t QEV_GenerateAndSetCurve(uint16_t *pCurve, const uint32_t *pXs, const uint32_t *pYs, uint32_t n,
                                        uint32_t shift);
TVH_API int32_t QEV_GetUVTable(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistA, const uint32_t *pHistB,
                               const uint32_t *pHistC, int32_t count, int32_t *pOutCA, int32_t *pOutCB,
                               int32_t *pOutZero);

/* Highlight and shadow analysis: ramps, scene values and the three curves.
 * Each returns 0; 2 for roles outside 0..2 and 4 for a handle without its
 * tables or curves (nothing is written then). */
TVH_API int32_t QEV_GetHighlightShadowY_Old(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistLow,
                                            const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                            int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                            int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope);
TVH_API int32_t QEV_GetHighlightShadowY_New(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistLow,
                                            const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                            int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                            int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope);
/* Variant with a dark path on the frames' own scales (lOutShift 0) and a
 * gain path whose reference curve rolls off into the identity. */
TVH_API int32_t QEV_GetHighlightShadowY_DSLR2(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistLow,
                                              const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                              int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                              int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope);

/* Curve recalculation from the knots the analysis saved. Flag 0 rebuilds
 * the three curves on the shared levels; a non-zero flag scales the over
 * frame's tail by the highlight/shadow gain. The _New form with mode 0 or 1
 * rebuilds the low curve only (levels capped by, or taken from, the matched
 * reference points) and makes the other two the identity; mode 2 or more is
 * the non-zero flag. 0; 4 when a role curve is missing. */
TVH_API int32_t QEV_RecalHighlightShadowY(QEV_EXP_HANDLE *pExpHandle, uint32_t flag);
TVH_API int32_t QEV_RecalHighlightShadowY_New(QEV_EXP_HANDLE *pExpHandle, uint32_t mode);
/* Single-side estimators on the deciles of two 256-bin histograms. The
 * slope outputs are 32-bit words, not the handle's 16-bit ramp slopes. */
TVH_API int32_t QEV_GetHighlightY(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHist1, const uint32_t *pHist2,
                                  uint32_t total, int32_t *pHigh, int32_t *pLow, uint32_t *pSlope);
TVH_API int32_t QEV_GetShadowY(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHist1, const uint32_t *pHist2,
                               uint32_t total, int32_t *pShadow, uint32_t *pSlope);

/* Exposure metering: EV = log2(target / measured) limited to -4..4; the
 * metering functions keep it in steps of 0.05 (truncating EV x 20 + 0.5).
 * QEV_EV_KERNEL[i] = log2(1 + i / 255); QEV_SELECT_KERNEL the 5-tap weights
 * 35, 155, 256, 155, 35. A ratio that is not a number gives EV 0. */
TVH_API extern const double QEV_EV_KERNEL[256];
TVH_API extern const int32_t QEV_SELECT_KERNEL[5];
TVH_API double QEV_ConvertExposureValue(double ratio);
/* EV of the brightest 0.5 % of a 4096-bin histogram. */
TVH_API int32_t QEV_CalExposureByMaxvalue(const uint32_t *pHist, double *pEV, int32_t lWidth, int32_t lHeight);
/* Block EVs from three W x H planes of block statistics (fused level, over
 * and low frame means); the global EV from the mean fused level (4.0 for
 * an empty grid). */
TVH_API int32_t QEV_CalExposure(QEV_EXP_HANDLE *pExpHandle, const int32_t *pStats, double *pEV, double *pGlobalEV,
                                int32_t W, int32_t H, int32_t lMode);
TVH_API int32_t QEV_CalMinMaxExposure(const double *pEV, int32_t n, double *pMin, double *pMax);
/* Black and white points and the mean ratio of a block histogram; the gain
 * table is read from entry 400 + index table value. */
TVH_API int32_t QEV_CalAutoBlack(QEV_EXP_HANDLE *pExpHandle, uint32_t *pHist, const uint32_t *pBlock,
                                 const uint8_t *pIndex, int32_t W, int32_t H, const int16_t *pIndexTable,
                                 const uint16_t *pGain, int32_t lMode, int32_t *pBlack, int32_t *pWhite,
                                 double *pRatio);
/* EVs into L levels around the middle (level L / 2) and the level table of
 * 2 (L / 2) + 1 EVs. 2 for fewer than two levels. */
TVH_API int32_t QEV_SelectExposure(const double *pEV, uint8_t *pMap, int32_t n, int32_t L, double dMin, double dMid,
                                   double dMax, double *pTable);
/* 5-tap separable smoothing of a level map, renormalised at the edges. 0, 4. */
TVH_API int32_t QEV_SmoothSelect(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H);
TVH_API int32_t QEV_SmoothMidSelect(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H);
/* Bright isolated cells take their darkest neighbour, when enough cells do. */
TVH_API int32_t QEV_ReduceBlock(const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H, int32_t T);
/* Values through a byte table into a (W + 2) x (H + 2) map with a copied border. */
TVH_API int32_t QEV_ConvertTo8Bit(uint8_t *pDst, const uint32_t *pSrc, int32_t W, int32_t H, const uint8_t *pTable);

/* Metering of the fused result before the fusion, on a handle in the state
 * the alignment leaves: per block the fused grey level from the frames'
 * curves and the combine-block maps, block EVs, a smoothed 255-level map and
 * a level table (strength s). 0; 2 for a frame count outside 2..3 or a
 * block grid that does not fit the frame; 3 for another format; 4 when a
 * buffer is missing or cannot be allocated; 6 on cancel. lProgress ends at
 * 50 (49 after a cancel at the last report). */
TVH_API int32_t QEV_PreCalExposure(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum,
                                   int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lReserved0,
                                   int32_t lReserved1, int32_t lStrength, int32_t lReserved2, uint32_t u32Format,
                                   QEV_PROCESSCB fnCallback, void *pUserData);
/* Statistics pass: planes 0..2 of pStats (n = mapW x mapH each) get the
 * fused level, the over and the low frame's mean linear luma of each
 * block; the histogram counts are added. Curves in frame order. */
TVH_API int32_t QEV_PreCalGrayValueYUV420P(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes,
                                           int32_t lImgNum, int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                           int32_t *pStats, int32_t lBlockW, int32_t lBlockH, int32_t lMapW,
                                           int32_t lMapH, uint16_t *const *ppCurves, const uint16_t *pRatio,
                                           const uint16_t *pDegamma, int32_t lReserved0, const int32_t *pDivide,
                                           uint32_t *pHist, int32_t lReserved1, int32_t lReserved2,
                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_PreCalGrayValueYUYV(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum,
                                        int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pStats,
                                        int32_t lBlockW, int32_t lBlockH, int32_t lMapW, int32_t lMapH,
                                        uint16_t *const *ppCurves, const uint16_t *pRatio, const uint16_t *pDegamma,
                                        int32_t lReserved0, const int32_t *pDivide, uint32_t *pHist,
                                        int32_t lLumaSecond, QEV_PROCESSCB fnCallback, void *pUserData);
/* One block: planes low, over, reference at the block's origin plus the
 * byte offsets; pConv the 768-entry conversion table (low, over, reference
 * parts); pWeights the three Q8 weights. The packed form reads luma at
 * bytes 0 and 2 of each 16-byte step. Writes the six sums; 0. */
TVH_API int32_t QEV_PreCalGrayValueYUV420PBlock(const uint16_t *pDegamma, uint8_t **ppPlanes, int32_t lReserved0,
                                                int32_t lBlockW, int32_t lBlockH, int32_t lPitch, int32_t lColOffset,
                                                int32_t lRowOffset, const uint16_t *pConv, int32_t lReserved1,
                                                int32_t lReserved2, const int32_t *pDivide, uint32_t *pHist,
                                                int32_t *pDarkSum, int32_t *pDarkCount, int32_t *pBrightSum,
                                                int32_t *pBrightCount, int32_t *pOverSum, int32_t *pLowSum,
                                                const int32_t *pWeights);
TVH_API int32_t QEV_PreCalGrayValueYUYVBlock(const uint16_t *pDegamma, uint8_t **ppPlanes, int32_t lReserved0,
                                             int32_t lBlockW, int32_t lBlockH, int32_t lPitch, int32_t lColOffset,
                                             int32_t lRowOffset, const uint16_t *pConv, int32_t lReserved1,
                                             int32_t lReserved2, const int32_t *pDivide, uint32_t *pHist,
                                             int32_t *pDarkSum, int32_t *pDarkCount, int32_t *pBrightSum,
                                             int32_t *pBrightCount, int32_t *pOverSum, int32_t *pLowSum,
                                             const int32_t *pWeights);
/* Cells of level T or more take the window's cell nearest to the middle
 * level when it lies in 161..255 and at most six cells are near c. */
TVH_API void QEV_ShrinkShadowRegion(const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H, int32_t lPitch,
                                    int32_t r, int32_t T);

/* 256-entry luma match tables (source level -> reference level). */
TVH_API int32_t QEV_GetMatchTableY(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                   int32_t total, int32_t mode);
TVH_API int32_t QEV_GetMatchTable(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef);
TVH_API int32_t QEV_GetMatchTable2(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                   int32_t total);
TVH_API int32_t QEV_GetMatchTableYDetail(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                         int32_t total);
TVH_API int32_t QEV_CorrectCurveY(int32_t *pSrcKnots, int32_t *pRefKnots, int32_t mode);
TVH_API int32_t QEV_CorrectCurve(int32_t *pSrcKnots, int32_t *pRefKnots);

/* Chroma match tables. */
TVH_API int32_t QEV_GetMatchTableUV(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                    int32_t total);
TVH_API int32_t QEV_CorrectCurveUV(int32_t *pSrcKnots, int32_t *pRefKnots);
TVH_API int32_t QEV_CorrectUVTable(uint8_t *pTable);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_EXPOSURE_H */
