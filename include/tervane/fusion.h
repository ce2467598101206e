/*
 * Fusion: the pre-combine stage (fusion tables and per-pixel weight rows),
 * the row-warp kernels, the semi-planar (NV21/NV12, LPI422H) fusion with and
 * without tone mapping, and the planar (I420, I422H) and packed (YUYV)
 * fusion. Internal to the engine; exported for its tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_FUSION_H
#define TERVANE_HDR_FUSION_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== fusion framework and semi-planar fusion ============================== */

/* Luminance-change maps on bordered i16 block maps of w x h cells (stride w).
 * pLUT is a combine LUT block whose curve sections (low 0, over 256,
 * reference 512) are still unshifted; pGamma8 the 4096-entry sRGB encoding.
 * Map values and curve values are clamped to the tables they index. 0, or 2
 * for a missing map or table. */
TVH_API int32_t QEV_LumChange(int16_t *pMap, const int16_t *pSecond, int32_t w, int32_t h, const uint16_t *pLUT,
                              const uint8_t *pGamma8, int32_t mode);
TVH_API int32_t QEV_LumOverChange(QEV_EXP_HANDLE *pExpHandle, const int16_t *pLow, int16_t *pRef, int32_t w,
                                  int32_t h, const uint16_t *pLUT, const uint8_t *pGamma8);
TVH_API int32_t QEV_LumLowChange(QEV_EXP_HANDLE *pExpHandle, const int16_t *pOther, int16_t *pRef, int32_t w,
                                 int32_t h, const uint16_t *pLUT, const uint8_t *pGamma8);
/* Copies pSrc to pDst, then marks interior cells above the threshold with
 * two or more neighbours of 9 or less as min(smallest neighbour, -10). */
TVH_API int32_t QEV_RemoveLumChangeIsolateBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h,
                                                int32_t lThreshold);
/* (value x 32, right neighbour - value) pairs, 2 x w x h entries. */
TVH_API void QEV_ChangeBlockToDelta(int16_t *pPairs, const int16_t *pMap, int32_t w, int32_t h);

/* Block-map row interpolators: row r (bordered) of a map with stride
 * lStride, vertical fraction fy, expanded over columns [x0, x1) in groups of
 * four. Per-pixel rows (ydata) write every column, per-group rows only the
 * group's first column. 32-pixel blocks give Q10 >> 10, 8-pixel cells
 * Q6 >> 6. The check forms write 0 over spans without weight, set *pAllZero
 * when the whole row has none and list the transitions
 * {x0, first column of each change, x1}. */
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                                 const int16_t *pMap, int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                        int32_t r, const int16_t *pMap,
                                                                        int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImageInterleave_Line_calc_check_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                       int32_t r, const int16_t *pMap,
                                                                       int32_t lStride, int32_t fy, int32_t *pAllZero,
                                                                       int32_t *pList, int32_t *pCount);
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_check_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                              int32_t r, const int16_t *pMap,
                                                                              int32_t lStride, int32_t fy,
                                                                              int32_t *pAllZero);
TVH_API void QEV_BlendingImage_Line_Combineblock_Int32(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                       const int32_t *pMap, int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImage_Line_calc_block_Int32(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                     const int32_t *pMap, int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImage_Line_calc_block_Int32_offset(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                            const int32_t *pMap, int32_t lStride, int32_t fy,
                                                            int32_t lOffset);
TVH_API void QEV_BlendingImage_Line_calc_block(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const uint8_t *pMap,
                                               int32_t lStride, int32_t fy);
/* Through a 1024-entry table indexed by change value + 400; the first x1
 * entries of pOut are then copied to pOut + 2 x x1. */
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_exposure(uint16_t *pOut, int32_t x0, int32_t x1,
                                                                    int32_t r, const int16_t *pPairs, int32_t lStride,
                                                                    int32_t fy, const uint16_t *pTable);
/* Edge-aware: weighted by the low frame's lumas of the warped row. */
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_ydatabylum(uint16_t *pOut, int32_t x0, int32_t x1,
                                                                     int32_t r, const int16_t *pPairs,
                                                                     const int16_t *pLumaMap, const uint8_t *pWarped,
                                                                     int32_t lStride);

/* Exposure check of image row y (no caller in the engine). ppMaps: five
 * bordered i16 block maps of stride lStride: [0] block weight (a block with
 * a value above 0 carries weight), [1] output for dark pixels o1, [2] output
 * for bright pixels o2, [3] and [4] the input range [in_lo, in_hi].
 * ppRuns[r] / pRunCounts[r]: the runs of bordered block row r as pixel
 * column pairs {start, end}. Block row r = (y + 16) >> 5; each run's
 * averages over its weighted blocks (two trimmed at each side of runs of
 * more than four blocks) are blended by fy = (y + 16) & 31 with row r + 1 at
 * the run's first block. Source lumas: one byte per pixel (lMode 1) or the
 * even bytes of two, converted through the 256-entry pTable. pOutArea
 * (2-byte aligned, 8n bytes): u16 output row [n], processed flags [n] at
 * byte 2n, saved flags [n] at byte 3n, saved u16 row [n] at byte 6n; at
 * fy 31 the row and its flags are saved. A run of a block row whose o1 or
 * o2 differs by more than 16 from the next row's fades in from the current
 * output over the first 16 rows; a flat run (|o1 - o2| <= 8) is blended
 * with the saved row as (out x fy + saved x (32 - fy)) >> 5; run ends longer
 * than 32 pixels whose 16 inner values step by more than 16 are ramped. */
TVH_API void QEV_CheckExposure(int32_t y, const uint16_t *pTable, const int16_t *const *ppMaps, int32_t lStride,
                               const int32_t *const *ppRuns, const int32_t *pRunCounts, const uint8_t *pSrc,
                               int32_t lMode, int32_t n, uint8_t *pOutArea);

/* Row warps of one frame onto the reference grid for the segment [x0, x1) of
 * row y, 8 bytes per group of four pixels written every 16 bytes of pOut.
 * dx, dy in 1/65536 pixel. _x0: whole-pixel shift (handle's lSubPixBits0);
 * _x: sub-pixel (lSubPixBits), the offset advancing by stepX, stepY per
 * group. Arguments not read are marked by their name only (pUnused*). Frames
 * need W >= 5 and H >= 2; otherwise nothing is written. */
TVH_API void QEV_BlendingImageNV21NV12Interleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                              int32_t dx, int32_t dy, int32_t lUnused1,
                                                              int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                              int32_t lPitch, const uint8_t *pY, const uint8_t *pC,
                                                              const uint8_t *pRefY, const uint8_t *pUnused,
                                                              uint8_t *pOut);
TVH_API void QEV_BlendingImageLPI422HInterleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lUnused1,
                                                             int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                             int32_t lPitch, const uint8_t *pY, const uint8_t *pC,
                                                             const uint8_t *pRefY, const uint8_t *pUnused,
                                                             uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI420PInterleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                              int32_t dx, int32_t dy, int32_t lUnused1,
                                                              int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                              int32_t lPitchY, int32_t lPitchU, int32_t lPitchV,
                                                              const uint8_t *pY, const uint8_t *pU, const uint8_t *pV,
                                                              const uint8_t *pRefY, const uint8_t *pUnused1,
                                                              const uint8_t *pUnused2, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI422HInterleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                              int32_t dx, int32_t dy, int32_t lUnused1,
                                                              int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                              int32_t lPitchY, int32_t lPitchU, int32_t lPitchV,
                                                              const uint8_t *pY, const uint8_t *pU, const uint8_t *pV,
                                                              const uint8_t *pRefY, const uint8_t *pUnused1,
                                                              const uint8_t *pUnused2, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUYV422Interleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lUnused1,
                                                             int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                             int32_t lPitch, const uint8_t *pFrame,
                                                             const uint8_t *pRefFrame, uint8_t *pOut);
TVH_API void QEV_BlendingImageUYVY422Interleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lUnused1,
                                                             int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                             int32_t lPitch, const uint8_t *pFrame,
                                                             const uint8_t *pRefFrame, uint8_t *pOut);
TVH_API void QEV_BlendingImageNV21NV12Interleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                             int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                             const uint8_t *pY, const uint8_t *pC,
                                                             const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                             uint8_t *pOut);
TVH_API void QEV_BlendingImageLPI422HInterleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                            int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                            int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                            const uint8_t *pY, const uint8_t *pC,
                                                            const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                            uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI420PInterleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                             int32_t x0, int32_t y, int32_t x1, int32_t lPitchY,
                                                             int32_t lPitchU, int32_t lPitchV, const uint8_t *pY,
                                                             const uint8_t *pU, const uint8_t *pV,
                                                             const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                             const uint8_t *pUnused3, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI422HInterleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                             int32_t x0, int32_t y, int32_t x1, int32_t lPitchY,
                                                             int32_t lPitchU, int32_t lPitchV, const uint8_t *pY,
                                                             const uint8_t *pU, const uint8_t *pV,
                                                             const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                             const uint8_t *pUnused3, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUYV422Interleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                            int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                            int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                            const uint8_t *pFrame, uint8_t *pOut);
TVH_API void QEV_BlendingImageUYVY422Interleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                            int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                            int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                            const uint8_t *pFrame, uint8_t *pOut);
/* Nearest chroma byte of a half-width plane for every second pixel. */
TVH_API void ZUF_BlendingImage422_P_UV_Line_256_x(int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t lStepX,
                                                  int32_t lStepY, int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                  const uint8_t *pC, uint8_t *pOut, int32_t lShift);

/* Semi-planar fusion kernels: one row segment [lStartX, lEndX) of the three
 * aligned frames into the 16-bit fused rows, in groups of four pixels (a
 * partial last group is completed, so every row must hold it). pRefY, pRefUV,
 * pOutY, pOutUV and pWarpRow point at the group of lStartX (pWarpRow advances
 * 16 bytes per group, also when it points at the over half); weight, mask and
 * delta rows are indexed by absolute column. Luma = Q15-weighted sum of the
 * curve values >> (lOutShift + 13); chroma = 8-bit chroma x 64. pCarry holds
 * the Q15 weights of the previous group and receives those of the last one.
 * The NV21NV12 and LPI422H names of one variant are the same kernel: the
 * caller picks the chroma row. lRow and the lReserved slots are not read. */
#define TVH_MERGECOMBINE_PARAMS                                                                                     \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t lReserved0, const uint8_t *pRefY, const uint8_t *pRefUV, \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     int32_t lReserved1, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver,          \
     int32_t *pCarry)
#define TVH_MERGECOMBINE_MATCH_PARAMS                                                                               \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t lReserved, const uint8_t *pRefY, const uint8_t *pRefUV,  \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,         \
     const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver, const int16_t *pMaskRow,    \
     int32_t *pCarry, const uint16_t *pMatchLUT)
/* lCurveOffset: 0 fuses the low frame (low curve), 256 the over frame. */
#define TVH_MERGECOMBINE2_PARAMS                                                                                    \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     int32_t lReserved, const int16_t *pWeightRef, const int16_t *pWeightOther, int32_t lCurveOffset,              \
     int32_t *pCarry)
/* Reference and low frame: shadow replacement, masked highlight replacement
 * and chroma correction. */
#define TVH_MERGECOMBINE2_MATCH_PARAMS                                                                              \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,         \
     const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pMaskRow, int32_t lReserved,             \
     int32_t *pCarry, const uint16_t *pMatchLUT)
/* Reference and the frame at lCurveOffset (the over frame, 256): highlight
 * replacement without mask, no chroma correction; pDeltaLowY, pDeltaU,
 * pDeltaV and pMaskRow are not read. */
#define TVH_MERGECOMBINE2_MATCH2_PARAMS                                                                             \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,         \
     const int16_t *pWeightRef, const int16_t *pWeightOver, const int16_t *pMaskRow, int32_t lCurveOffset,         \
     int32_t *pCarry, const uint16_t *pMatchLUT)
/* Reference alone through pRefCurve (combine LUT + 512): luma = curve value
 * << (2 - lOutShift); the carry is not touched. */
#define TVH_MERGECOMBINE3_PARAMS                                                                                    \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pRefCurve, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV)
#define TVH_MERGECOMBINE3_MATCH_PARAMS                                                                              \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pRefCurve, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const int16_t *pDeltaRefY,    \
     const int16_t *pDeltaU, const int16_t *pDeltaV, const int16_t *pMaskRow, const uint16_t *pMatchLUT)
TVH_API void QEV_CombineNV21NV12_mergecombine TVH_MERGECOMBINE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine TVH_MERGECOMBINE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine_match TVH_MERGECOMBINE_MATCH_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine_match TVH_MERGECOMBINE_MATCH_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2 TVH_MERGECOMBINE2_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2 TVH_MERGECOMBINE2_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match TVH_MERGECOMBINE2_MATCH_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match TVH_MERGECOMBINE2_MATCH_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match2 TVH_MERGECOMBINE2_MATCH2_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match2 TVH_MERGECOMBINE2_MATCH2_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3 TVH_MERGECOMBINE3_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3 TVH_MERGECOMBINE3_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3_match TVH_MERGECOMBINE3_MATCH_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3_match TVH_MERGECOMBINE3_MATCH_PARAMS;

/* Semi-planar tone kernels: the match kernels above with a tone output in
 * place of the 16-bit rows (pOut16Y, pOut16UV, lToneReserved are not read).
 * Luma: t = (fused 16-bit luma x pGainRow[k]) >> 12 limited to 0..4095,
 * pOutY = pLumaToneLUT[t]; chroma: the weighted sum >> 11 (the reference
 * alone: 16 x the byte) through pChromaToneLUT (4096 entries). pGainRow,
 * pOutY and pOutUV point at the group of lStartX. NV21NV12: chroma is written
 * on even rows lRow only (the two luma rows of a chroma row would otherwise
 * map it twice); LPI422H: every row, the first byte of a pair through the
 * table behind pChromaToneLUT (its entries 4096..8191), the over frame's
 * chroma taken at three quarters of its distance from 128. */
#define TVH_TONE_TAIL                                                                                               \
    const uint16_t *pGainRow, const uint8_t *pLumaToneLUT, int32_t lToneReserved, const uint8_t *pChromaToneLUT,    \
    uint8_t *pOutY, uint8_t *pOutUV
#define TVH_MERGECOMBINE_MATCHTONE_PARAMS                                                                           \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t lReserved, const uint8_t *pRefY, const uint8_t *pRefUV,  \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const uint8_t *pWarpRow, \
    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,           \
    const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver, const int16_t *pMaskRow,      \
    int32_t *pCarry, const uint16_t *pMatchLUT, TVH_TONE_TAIL)
#define TVH_MERGECOMBINE2_MATCHTONE_PARAMS                                                                          \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const uint8_t *pWarpRow, \
    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,           \
    const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pMaskRow, int32_t lReserved,               \
    int32_t *pCarry, const uint16_t *pMatchLUT, TVH_TONE_TAIL)
#define TVH_MERGECOMBINE2_MATCH2TONE_PARAMS                                                                         \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const uint8_t *pWarpRow, \
    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,           \
    const int16_t *pWeightRef, const int16_t *pWeightOver, const int16_t *pMaskRow, int32_t lCurveOffset,           \
    int32_t *pCarry, const uint16_t *pMatchLUT, TVH_TONE_TAIL)
#define TVH_MERGECOMBINE3_MATCHTONE_PARAMS                                                                          \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
    const uint16_t *pRefCurve, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const int16_t *pDeltaRefY, \
    const int16_t *pDeltaU, const int16_t *pDeltaV, const int16_t *pMaskRow, const uint16_t *pMatchLUT,             \
    TVH_TONE_TAIL)
TVH_API void QEV_CombineNV21NV12_mergecombine_matchTone TVH_MERGECOMBINE_MATCHTONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine_matchTone TVH_MERGECOMBINE_MATCHTONE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_matchTone TVH_MERGECOMBINE2_MATCHTONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_matchTone TVH_MERGECOMBINE2_MATCHTONE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match2Tone TVH_MERGECOMBINE2_MATCH2TONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match2Tone TVH_MERGECOMBINE2_MATCH2TONE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3_matchTone TVH_MERGECOMBINE3_MATCHTONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3_matchTone TVH_MERGECOMBINE3_MATCHTONE_PARAMS;

/* Block-offset tone kernels (the deghosting front end's delta maps are
 * valid): the weights of the tone kernels, every frame through the second
 * curve section of pCombineLUT (entries 256..511) after its luma offset
 * (pOff..Y - 256 at the group's first column, faded out for a reference luma
 * below 32, a low luma of 224 or more and an over luma below 64) and its
 * chroma offsets (pOff..Ca on the first byte of each pair, pOff..Cb on the
 * second), no shadow, highlight or chroma correction; tone output as above,
 * both chroma bytes through pChromaToneLUT. NV21NV12: luma only on odd rows
 * lRow. Slots named r.. are not read. */
#define TVH_BLOCKOFF_TAIL                                                                                           \
    const uint16_t *pGainRow, const uint8_t *pLumaToneLUT, int32_t r_tone, const uint8_t *pChromaToneLUT,           \
    uint8_t *pOutY, uint8_t *pOutUV
#define TVH_MERGECOMBINE_MATCHNEW_PARAMS                                                                            \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t r4, const uint8_t *pRefY,            \
    const uint8_t *pRefUV, const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r9, uint16_t *r10,             \
    const uint8_t *pWarpRow, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver,      \
    const int16_t *r15, int32_t *pCarry, const uint16_t *r17, TVH_BLOCKOFF_TAIL, const int16_t *pOffRefY,           \
    const int16_t *pOffLowY, const int16_t *pOffOverY, const int16_t *pOffRefCb, const int16_t *pOffLowCb,          \
    const int16_t *pOffOverCb, const int16_t *pOffRefCa, const int16_t *pOffLowCa, const int16_t *pOffOverCa)
#define TVH_MERGECOMBINE2_MATCHNEW_PARAMS                                                                           \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV, \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r8, uint16_t *r9, const uint8_t *pWarpRow,            \
    const int16_t *r11, const int16_t *r12, const int16_t *r13, const int16_t *r14, const int16_t *pWeightRef,      \
    const int16_t *pWeightLow, const int16_t *r17, int32_t r18, int32_t *pCarry, const uint16_t *r20,               \
    TVH_BLOCKOFF_TAIL, const int16_t *pOffRefY, const int16_t *pOffLowY, const int16_t *r29,                        \
    const int16_t *pOffRefCb, const int16_t *pOffLowCb, const int16_t *r32, const int16_t *pOffRefCa,               \
    const int16_t *pOffLowCa)
#define TVH_MERGECOMBINE2_MATCH2NEW_PARAMS                                                                          \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV, \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r8, uint16_t *r9, const uint8_t *pWarpRow,            \
    const int16_t *pWeightRef, const int16_t *pWeightOver, const int16_t *r13, int32_t r14, int32_t *pCarry,        \
    const uint16_t *r16, TVH_BLOCKOFF_TAIL, const int16_t *pOffRefY, const int16_t *r24, const int16_t *pOffOverY,  \
    const int16_t *pOffRefCb, const int16_t *r27, const int16_t *pOffOverCb, const int16_t *pOffRefCa,              \
    const int16_t *r30, const int16_t *pOffOverCa)
#define TVH_MERGECOMBINE3_MATCHNEW_PARAMS                                                                           \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV, \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r8, uint16_t *r9, const int16_t *r10,                 \
    const int16_t *r11, const int16_t *r12, const int16_t *r13, const uint16_t *r14, TVH_BLOCKOFF_TAIL,             \
    const int16_t *pOffRefY, const int16_t *pOffRefCb, const int16_t *pOffRefCa)
TVH_API void QEV_CombineNV21NV12_mergecombine_matchnew TVH_MERGECOMBINE_MATCHNEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine_matchnew TVH_MERGECOMBINE_MATCHNEW_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_matchnew TVH_MERGECOMBINE2_MATCHNEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_matchnew TVH_MERGECOMBINE2_MATCHNEW_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match2new TVH_MERGECOMBINE2_MATCH2NEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match2new TVH_MERGECOMBINE2_MATCH2NEW_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3_matchnew TVH_MERGECOMBINE3_MATCHNEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3_matchnew TVH_MERGECOMBINE3_MATCHNEW_PARAMS;

/* Highlight colour checks of one row, in place on its delta rows, before the
 * row worker reads them. Rows top + 3 < lRow < top + lCheckRect height - 3
 * only, columns lCheckRect left .. left + width in groups of four whose mask
 * is non-zero, and not past the end of the mask row (lProcRect left + width);
 * top is the low frame's vertical global offset, except for
 * QEV_CheckYUVTransNV21 (lCheckRect top). pLowY and pLowUV are the low
 * frame's rows moved by its global offset, pRefUV the reference chroma row,
 * all indexed by absolute column. Luma part: where the moved low luma is
 * above 240, D_ref *= (256 - luma) / 16. Chroma part: the four chroma deltas
 * of a group scaled by the saturation of its first pair, then by the mask.
 * QEV_CheckYUVTransNV21 runs both parts per group (chroma first), the
 * LPI422H chroma check the chroma part only. Argument order: the low
 * luma row, the reference luma row, the low chroma row, the reference chroma
 * row; pRefY, lMapW, lMapH (and pDeltaRefY of the LPI422H chroma check) are
 * not read. */
TVH_API void QEV_CheckYTransLPI422H(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                    const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                    const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY);
TVH_API void QEV_CheckYTransNV21(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                 const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                 const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY);
TVH_API void QEV_CheckYUVTransLPI422H(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                      const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                      const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY,
                                      int16_t *pDeltaU, int16_t *pDeltaV);
TVH_API void QEV_CheckYUVTransNV21(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                   const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                   const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY,
                                   int16_t *pDeltaU, int16_t *pDeltaV);

/* Chroma saturation boost in place, one chroma pair per two pixels of
 * [lStartX, lEndX), by pLevelTable[luma of the pair's first pixel]. The
 * first and second byte get the factors (365, 289) in the NV21 and LPI422H
 * forms, (289, 365) in the NV12 and LPI422H1 forms. lShift is limited to
 * 0..31. */
TVH_API void QEV_UpgradeNormalUVDataNV21(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                         int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataNV12(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                         int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataLPI422H(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                            int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataLPI422H1(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                             int32_t lShift, const int32_t *pLevelTable);

/* Pre-combine preparation (calling thread, once per run, before the fusion
 * workers): combine LUT blocks, grids turned into (global + local) x 256
 * with their slopes (the grids are rewritten in place, so a second call adds
 * the global offset again), change maps, fused plane set, worker 1's
 * buffers. pProcRect {left, top, width, height} must lie inside
 * lWidth x lHeight (else 2); 4 when an input map or table is missing or an
 * allocation fails (nothing half-attached). ppPlaneY, pExposure and the two
 * reserved words are not read. */
TVH_API int32_t QEV_BlendingImageYUYVPreStage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY,
                                              int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                              int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pProcRect,
                                              int32_t lReserved0, int32_t *pExposure, int32_t lReserved1,
                                              int32_t *pGlobalOffset);
/* The pre-stage, then (callback set) lProgress += 2 and a report, then the
 * plain road's second worker and delay rings, or the tone road's workers 2
 * to 4. 0, the pre-stage's status, 4 or 6. */
TVH_API int32_t QEV_BlendingImageYUYV422Interleave_dual_Stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                               uint8_t **ppPlaneY, int32_t lImgNum,
                                                               OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                               int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                                               int32_t *pProcRect, int32_t lReserved0,
                                                               int32_t *pExposure, int32_t lReserved1,
                                                               int32_t *pGlobalOffset, QEV_PROCESSCB fnCallback,
                                                               void *pUserData);
TVH_API int32_t QEV_BlendingImageYUYV422Interleave_Stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                          uint8_t **ppPlaneY, int32_t lImgNum,
                                                          OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                          int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                                          int32_t *pProcRect, int32_t lReserved0,
                                                          int32_t *pExposure, int32_t lReserved1,
                                                          int32_t *pGlobalOffset, QEV_PROCESSCB fnCallback,
                                                          void *pUserData);

/* Semi-planar row workers: one image row lRow of the processing rectangle
 * pRect {left, top, width, height} fused into the 16-bit rows pOutY and
 * pOutUV (given at column 0, written at absolute columns). The driver has
 * refreshed the row's weight rows, transition lists (run-list set 0 or 1 by
 * lSet) and delta rows. _Line fuses where the low and/or over frame carries
 * weight, _Line2 one of them (lSelector 1: low, 0: over), _Line3 the
 * reference alone. Pieces end at the 256-pixel tile borders, where the
 * offsets are interpolated from the grids (x 256) and their slopes (slot 0
 * low, 1 over). Planes in the order low, over, reference; lLumaOffset =
 * lRow x pitch + left, lChromaOffset the same for the row's chroma row.
 * lBlockRow, lMapW, lBlockFrac, the pitch of _Line3 and lFormatTag are not
 * read. */
#define TVH_LINE_PARAMS                                                                                             \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lTileRow, int32_t lTileFrac,            \
        int32_t lGridW, const int32_t *const *ppGridX, const int32_t *const *ppGridY,                                \
        const int32_t *const *ppSlopeX, const int32_t *const *ppSlopeY, int32_t lPitch,                              \
        const uint8_t *const *ppPlaneY, const uint8_t *const *ppPlaneC, const uint16_t *pCombineLUT,               \
        int32_t lOutShift, int32_t lLumaOffset, int32_t lChromaOffset, int32_t lBlockRow, int32_t lMapW,           \
        int32_t lBlockFrac, uint16_t *pOutY, uint16_t *pOutUV, uint8_t *pWarpRow, int16_t *pDeltaRows,             \
        const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver, const int16_t *pMaskRow
#define TVH_LINE3_PARAMS                                                                                            \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lPitch, const uint8_t *const *ppPlaneY, \
        const uint8_t *const *ppPlaneC, const uint16_t *pCombineLUT, int32_t lOutShift, int32_t lLumaOffset,        \
        int32_t lChromaOffset, uint16_t *pOutY, uint16_t *pOutUV, int16_t *pDeltaRows, const int16_t *pMaskRow
TVH_API void QEV_CombineNV21NV12_Line(TVH_LINE_PARAMS, int32_t lSet, int32_t lFormatTag);
TVH_API void QEV_CombineLPI422H_Line(TVH_LINE_PARAMS, int32_t lSet);
TVH_API void QEV_CombineNV21NV12_Line2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, int32_t lFormatTag);
TVH_API void QEV_CombineLPI422H_Line2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet);
TVH_API void QEV_CombineNV21NV12_Line3(TVH_LINE3_PARAMS, int32_t lFormatTag);
TVH_API void QEV_CombineLPI422H_Line3(TVH_LINE3_PARAMS);

/* Tone row workers: one row fused and tone-mapped into the 8-bit rows pToneY
 * and pToneUV (the reference frame's planes on the tone road, given at
 * column 0) with the row's gain line pGainRow (column 0), by the walk of the
 * row workers above; pOutY, pOutUV and lToneLength are handed on into kernel
 * slots that are not read. lSet 0..3 picks run-list set T1..T4 and line
 * buffers ppBlockRows[9 lSet ..] (other values: 3). With GhostSmall set the
 * block-offset kernels take the delta-map lines: the low and over frames'
 * lines are refreshed over their weighted pieces on rows divisible by 4
 * whose map row (y + 4) >> 3 lies inside the fused small image; the caller
 * refreshes the reference lines 0, 3 and 6. */
#define TVH_LINETONE_TAIL                                                                                           \
    const uint16_t *pGainRow, const uint8_t *pLumaToneLUT, int32_t lToneLength, const uint8_t *pChromaToneLUT,      \
    uint8_t *pToneY, uint8_t *pToneUV
TVH_API void QEV_CombineNV21NV12_LineTone(TVH_LINE_PARAMS, int32_t lSet, int32_t lFormatTag, TVH_LINETONE_TAIL);
TVH_API void QEV_CombineLPI422H_LineTone(TVH_LINE_PARAMS, int32_t lSet, TVH_LINETONE_TAIL);
TVH_API void QEV_CombineNV21NV12_LineTone2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, int32_t lFormatTag,
                                           TVH_LINETONE_TAIL);
TVH_API void QEV_CombineLPI422H_LineTone2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, TVH_LINETONE_TAIL);
TVH_API void QEV_CombineNV21NV12_LineTone3(TVH_LINE3_PARAMS, int32_t lFormatTag, TVH_LINETONE_TAIL,
                                           const int16_t *pLineRefY, const int16_t *pLineRefC1,
                                           const int16_t *pLineRefC2);
TVH_API void QEV_CombineLPI422H_LineTone3(TVH_LINE3_PARAMS, TVH_LINETONE_TAIL, const int16_t *pLineRefY,
                                          const int16_t *pLineRefC1, const int16_t *pLineRefC2);

/* Semi-planar fusion drivers (plain road): rows [top, top + lSplitRow) with
 * worker 1's buffers (Stage2_1, worker thread), the rest with worker 2's
 * (Stage2_2, calling thread), then the post step that moves the rows still
 * held in the rings and the hold area into the half planes; or all rows on
 * one thread (QEV_CombineNV21NV12, QEV_CombineLPI422H). Planes by frame
 * index; pitches in bytes, lPitchY == lPitchC. Ring mode (fused
 * plane [0] set) writes the half planes over output records 0 and 1 with a
 * delay of 128 rows, so no vertical offset may reach 124 rows (asserted in
 * debug builds); direct mode writes whole planes. lImgNum, pExposure and
 * pOffsets are not read; lHeight bounds the rectangle and the half planes.
 * Status 0; 2 for unusable planes, pitches or rectangle (left and width
 * multiples of 4, inside the frame and the run's rectangle; in ring mode the
 * last half-plane rows inside the frame); 4 when a map, weight, delta or
 * warped row, run list, grid, combine table, ring or the hold area is
 * missing (the single pass allocates its ring); 6 on cancel.
 * Stage2_1 and the single pass report lProgress + 50 y / rows every 32 rows;
 * the NV post step adds 5 to lProgress and reports, the LPI422H one reports. */
#define TVH_FUSION_DRIVER_PARAMS                                                                                    \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY, int32_t lImgNum, int32_t lWidth, int32_t lHeight, \
        int32_t lPitchY, uint8_t **ppPlaneC, int32_t lPitchC, const int32_t *pRect
#define TVH_FUSION_DRIVER_TAIL \
    const int32_t *pExposure, const int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData
TVH_API int32_t QEV_CombineNV21NV12_Stage2_1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineLPI422H_Stage2_1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineNV21NV12_Stage2_2(TVH_FUSION_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineLPI422H_Stage2_2(TVH_FUSION_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12_Stage_Post(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineLPI422H_Stage_Post(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineNV21NV12(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lFormatTag);
TVH_API int32_t QEV_CombineLPI422H(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);

/* Tone fusion stages (tone road): fuse and tone-map the rows of one band of
 * pRect straight into the reference frame's planes (pImageDataYTone,
 * pImageDataUTone), after the four-worker preparation, the tone pre-stage
 * and the gain-line buffers (and, with GhostSmall, the deghosting front
 * end's delta maps and line buffers). Bands from the top: [0, t1), [t1, t2),
 * [t2, t3), [t3, h) with t1 = 8 (h >> 5), t2 = 8 (h >> 4), t3 = t1 + t2,
 * each with worker set n. Reports lProgress + 25 y / h every 32 rows when a
 * callback is given. 0 (also for an empty band); 2 for unusable planes,
 * pitches or rectangle; 4 when a map, row buffer, table, grid, gain-line
 * buffer or (GhostSmall) a delta map or line buffer is missing; 6 on
 * cancel. lImgNum, pExposure, pOffsets and (LPI422H) lFormatTag are not
 * read. The single passes (all rows, worker set 1, their own gain line) and
 * the LPI422H two-thread stages (_stage2 the top 128 (h >> 8) rows with set
 * 2, _stage1 the rest with set 1) have no caller in the engine; with
 * GhostSmall they take the block-offset kernels when the front end's buffers
 * exist. */
#define TVH_TONE_STAGE_PARAMS                                                                                       \
    TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lFormatTag, int32_t lToneLength
TVH_API int32_t QEV_CombineNV21NV12Tone_stage1(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone_stage2(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone_stage3(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone_stage4(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage1(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage2(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage3(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage4(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422HTone(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lToneLength);
TVH_API int32_t QEV_CombineLPI422HTone_stage2(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL,
                                              int32_t lToneLength);
TVH_API int32_t QEV_CombineLPI422HTone_stage1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL,
                                              int32_t lToneLength);

/* Tone pre-stage (tone road, stage 3): contrast, saturation and detail
 * strengths from lToneLength, lBrightness and the scene statistics, the row
 * lengths of the plane set, then the contrast, saturation and detail tables,
 * the tone grid and the gain LUT. With lImgNum 2, output record 0 takes the
 * size of lProcRect first. 0, or the first failing builder's status. */
TVH_API int32_t QEV_TonePreStage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                 OSKV_OFFSCREEN *pOutImgs);

/* ==== planar and packed fusion ============================================= */

/* Planar fusion kernels (I420, and the same kernel under its I422H name):
 * one row segment [lStartX, lEndX) of the reference and the warped low and
 * over frames into 16-bit fused rows, in groups of four pixels. Reference
 * rows and output rows are given at the segment's first pixel and chroma
 * sample; pWarp at the segment's first group (16 bytes per group, the
 * kernel's frame in its first 8: Y0 U0 Y1 V0 Y2 U1 Y3 V1); weight, mask and
 * delta rows are indexed by absolute column. A partial last group is
 * computed whole (its reference and warped bytes are read) but writes only
 * the pixels below lEndX and the chroma samples whose first pixel is below
 * it. pCarry: the Q15 weights of the group before ({low, over, ref} or
 * {other, ref}); pDegamma the replacement table (8-bit to 12-bit). */
#define TVH_PLANAR_SPAN                                                                                             \
    int32_t lStartX, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefU, const uint8_t *pRefV
#define TVH_PLANAR_OUT16 uint16_t *pOutY, uint16_t *pOutU, uint16_t *pOutV
#define TVH_PLANAR_MATCH_ARGS                                                                                       \
    const uint8_t *pWarp, const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU,           \
        const int16_t *pDeltaV, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver,   \
        const int16_t *pMaskRow, uint32_t *pCarry, const uint16_t *pDegamma
#define TVH_PLANAR_MATCH2_ARGS                                                                                      \
    const uint8_t *pWarp, const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU,           \
        const int16_t *pDeltaV, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pMaskRow,      \
        uint32_t *pCarry, const uint16_t *pDegamma
#define TVH_PLANAR_MATCH2OVER_ARGS                                                                                  \
    const uint8_t *pWarp, const int16_t *pDeltaRefY, const int16_t *pWeightRef, const int16_t *pWeightOver,        \
        int32_t lCurveOffset, uint32_t *pCarry, const uint16_t *pDegamma
#define TVH_PLANAR_MATCH3_ARGS                                                                                      \
    const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV, const int16_t *pMaskRow,            \
        const uint16_t *pDegamma
#define TVH_PLANAR_KERNELS(FAM)                                                                                     \
    TVH_API void QEV_Combine##FAM##_mergecombine_match(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,               \
                                                       int32_t lOutShift, TVH_PLANAR_OUT16, TVH_PLANAR_MATCH_ARGS); \
    TVH_API void QEV_Combine##FAM##_mergecombine2_match(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,              \
                                                        int32_t lOutShift, TVH_PLANAR_OUT16,                       \
                                                        TVH_PLANAR_MATCH2_ARGS);                                   \
    TVH_API void QEV_Combine##FAM##_mergecombine2_match2(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,             \
                                                         int32_t lOutShift, TVH_PLANAR_OUT16,                      \
                                                         TVH_PLANAR_MATCH2OVER_ARGS);                              \
    TVH_API void QEV_Combine##FAM##_mergecombine3_match(TVH_PLANAR_SPAN, const uint16_t *pRefCurve,                \
                                                        int32_t lOutShift, TVH_PLANAR_OUT16,                       \
                                                        TVH_PLANAR_MATCH3_ARGS);                                   \
    TVH_API void QEV_Combine##FAM##_mergecombine(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT, int32_t lOutShift,  \
                                                 TVH_PLANAR_OUT16, const uint8_t *pWarp, const int16_t *pWeightRef,  \
                                                 const int16_t *pWeightLow, const int16_t *pWeightOver,            \
                                                 uint32_t *pCarry);                                                \
    TVH_API void QEV_Combine##FAM##_mergecombine2(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT, int32_t lOutShift, \
                                                  TVH_PLANAR_OUT16, const uint8_t *pWarp,                          \
                                                  const int16_t *pWeightRef, const int16_t *pWeightOther,          \
                                                  int32_t lCurveOffset, uint32_t *pCarry);                         \
    TVH_API void QEV_Combine##FAM##_mergecombine3(TVH_PLANAR_SPAN, const uint16_t *pRefCurve, int32_t lOutShift,   \
                                                  TVH_PLANAR_OUT16);
TVH_PLANAR_KERNELS(I420)
TVH_PLANAR_KERNELS(I422H)

/* I422H kernels with the tone mapping built in: the fusion of their 16-bit
 * twins, then luma = pLumaTone[clamp((fused x gain) >> 12, 0, 4095)] (the
 * product in 64 bits) and chroma = pChromaTone[sum >> 11] (Tone) or, for the
 * Art kernels (suffix 1), the chroma distance from neutral scaled by a gain
 * that grows as the output luma falls. pGain, pOutY at the segment's first
 * pixel; pOutU, pOutV at its first chroma sample (8-bit rows). */
#define TVH_PLANAR_TONE_TAIL                                                                                               \
    const uint16_t *pGain, const uint8_t *pLumaTone, const uint8_t *pChromaTone, uint8_t *pOutY, uint8_t *pOutU,   \
        uint8_t *pOutV
#define TVH_TONE_KERNELS(SFX)                                                                                       \
    TVH_API void QEV_CombineI422H_mergecombine_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,        \
                                                              int32_t lOutShift, TVH_PLANAR_MATCH_ARGS,            \
                                                              TVH_PLANAR_TONE_TAIL);                                      \
    TVH_API void QEV_CombineI422H_mergecombine2_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,       \
                                                               int32_t lOutShift, TVH_PLANAR_MATCH2_ARGS,          \
                                                               TVH_PLANAR_TONE_TAIL);                                     \
    TVH_API void QEV_CombineI422H_mergecombine2_match2Tone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,      \
                                                                int32_t lOutShift, TVH_PLANAR_MATCH2OVER_ARGS,     \
                                                                TVH_PLANAR_TONE_TAIL);                                    \
    TVH_API void QEV_CombineI422H_mergecombine3_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pRefCurve,         \
                                                               int32_t lOutShift, TVH_PLANAR_MATCH3_ARGS,          \
                                                               TVH_PLANAR_TONE_TAIL);
TVH_TONE_KERNELS()
TVH_TONE_KERNELS(1)

/* Planar colour checks of image row lRow, in place on the delta rows: for
 * groups of four pixels of lCheckRect whose mask is non-zero (and not past
 * the end of the mask row), the chroma deltas by the saturation of the
 * reference and low chroma, the reference highlight delta faded where the
 * low luma is above 240, then the chroma deltas scaled by the mask. I420:
 * rows top + dy .. top + height - |dy|, chroma deltas dropped for a
 * saturation of 32 or less outside the grey rule; I422H: rows top .. top +
 * height, such deltas kept. Luma rows are read at x, chroma rows at x / 2;
 * the caller positions the low rows at the low frame's global offset. */
#define TVH_PLANAR_CHECK_PARAMS                                                                                     \
    const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow, const uint8_t *pLowY,                 \
        const uint8_t *pRefY, const uint8_t *pLowU, const uint8_t *pLowV, const uint8_t *pRefU,                    \
        const uint8_t *pRefV, int16_t *pDeltaRefY, int16_t *pDeltaU, int16_t *pDeltaV
TVH_API void QEV_CheckYUVTransI420(TVH_PLANAR_CHECK_PARAMS);
TVH_API void QEV_CheckYUVTransI422H(TVH_PLANAR_CHECK_PARAMS);

/* Chroma boost in place, one chroma sample per two pixels of [lStartX,
 * lEndX), by pLevelTable[luma of the sample's first pixel] (256 entries);
 * lShift is limited to 0..31. */
TVH_API void QEV_UpgradeNormalUVDataI420(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pU,
                                         uint8_t *pV, int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataI422H(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pU,
                                          uint8_t *pV, int32_t lShift, const int32_t *pLevelTable);

/* Planar row workers: image row lRow of pRect {left, top, width, height}
 * fused into the 16-bit rows pOutY, pOutU, pOutV (given at column 0 of the
 * row, written at x and x / 2). _Line: both frames vary along the row; _Line2
 * one (lSelector 1 low, 0 over); _Line3 the reference alone. Grids {low,
 * over} x 256 with their slopes; planes {low, over, reference}; row offsets
 * address the reference rows at x = left. lWorker picks run-list set 0 or 1.
 * The Tone workers call the I422H tone kernels and write the 8-bit rows
 * (given at column 0) instead; pGain holds the row's gains from column 0. */
#define TVH_PLANAR_LINE_PARAMS                                                                                      \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lTileRow, int32_t lTileFrac,            \
        int32_t lGridW, const int32_t *const *ppGridX, const int32_t *const *ppGridY,                                \
        const int32_t *const *ppSlopeX, const int32_t *const *ppSlopeY, int32_t lPitchY, int32_t lPitchU,            \
        int32_t lPitchV, const uint8_t *const *ppPlaneY, const uint8_t *const *ppPlaneU,                             \
        const uint8_t *const *ppPlaneV, const uint16_t *pCombineLUT, int32_t lOutShift, int32_t lLumaOffset,       \
        int32_t lUOffset, int32_t lVOffset
#define TVH_PLANAR_LINE_BUFS                                                                                        \
    uint8_t *pWarpRow, int16_t *pDeltaRows, const int16_t *pWeightRef, const int16_t *pWeightLow,                  \
        const int16_t *pWeightOver, const int16_t *pMaskRow
#define TVH_PLANAR_LINE3_PARAMS                                                                                     \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, const uint8_t *const *ppPlaneY,                 \
        const uint8_t *const *ppPlaneU, const uint8_t *const *ppPlaneV, const uint16_t *pCombineLUT,               \
        int32_t lOutShift, int32_t lLumaOffset, int32_t lUOffset, int32_t lVOffset
#define TVH_PLANAR_WORKERS(FAM)                                                                                     \
    TVH_API void QEV_Combine##FAM##_Line(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_OUT16, TVH_PLANAR_LINE_BUFS,           \
                                         int32_t lWorker);                                                         \
    TVH_API void QEV_Combine##FAM##_Line2(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_OUT16, TVH_PLANAR_LINE_BUFS,          \
                                          int32_t lSelector, int32_t lWorker);                                     \
    TVH_API void QEV_Combine##FAM##_Line3(TVH_PLANAR_LINE3_PARAMS, TVH_PLANAR_OUT16, int16_t *pDeltaRows,          \
                                          const int16_t *pMaskRow);
TVH_PLANAR_WORKERS(I420)
TVH_PLANAR_WORKERS(I422H)
#define TVH_TONE_WORKERS(SFX)                                                                                       \
    TVH_API void QEV_CombineI422H_LineTone##SFX(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_LINE_BUFS, int32_t lWorker,     \
                                                TVH_PLANAR_TONE_TAIL);                                                    \
    TVH_API void QEV_CombineI422H_LineTone##SFX##2(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_LINE_BUFS,                   \
                                                   int32_t lSelector, int32_t lWorker, TVH_PLANAR_TONE_TAIL);             \
    TVH_API void QEV_CombineI422H_LineTone##SFX##3(TVH_PLANAR_LINE3_PARAMS, int16_t *pDeltaRows,                   \
                                                   const int16_t *pMaskRow, TVH_PLANAR_TONE_TAIL);
TVH_TONE_WORKERS()
TVH_TONE_WORKERS(Art)

/* Planar fusion drivers (plain road): rows [top, top + lSplitRow) with
 * worker 1's buffers (Stage2_1, worker thread), the rest with worker 2's
 * (Stage2_2, calling thread), then the post step; or every row in one pass
 * (QEV_CombineI420, QEV_CombineI422H). Planes by frame index, pitches in
 * bytes. Ring mode (fused plane [0] set) writes the half planes over output
 * records 0 and 1 with a delay of 128 rows and needs every vertical offset
 * below 124 rows (else 2: the pre-combine stage picks direct mode for such
 * runs); direct mode writes whole planes. lImgNum, pExposure and pOffsets
 * are not read. Status 0; 2 for an unusable rectangle or pitches; 4 when a
 * map, row, run list, grid, table, ring or the hold area is missing; 6 on
 * cancel. Progress every 32 rows: lProgress + 50 y / height (I420 single
 * pass), 25 y / height (I422H single pass), 50 y / lSplitRow (first
 * stages); QEV_CombineI422H_Stage2_2 reports once at its end and adds 10. */
#define TVH_PLANAR_DRIVER_PARAMS                                                                                    \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY, int32_t lImgNum, int32_t lWidth, int32_t lHeight, \
        int32_t lPitchY, uint8_t **ppPlaneU, int32_t lPitchU, uint8_t **ppPlaneV, int32_t lPitchV,                \
        const int32_t *pRect
TVH_API int32_t QEV_CombineI420(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI420_Stage2_1(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI420_Stage2_2(TVH_PLANAR_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineI420_Stage_Post(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_Stage2_1(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_Stage2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_Stage_Post(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);

/* I422H fusion with the tone mapping built in, straight into the reference
 * frame's planes (pImageDataYTone, ...): rows [top, top + lSplitRow) on the
 * worker (StageTone2_1), the rest on the calling thread (StageTone2_2), or
 * all rows (QEV_CombineI422HTone, with its own gain-row buffer). Gains come
 * from pToneGainGrid (one entry per 8 x 8 pixels; per 4 x 4 for the Art
 * stages) through pToneGainLUT into ppGainRows[0] / [1]. Status 0; 2 for an
 * unusable rectangle; 4 when a map, row, grid, table, gain-row buffer or tone
 * plane is missing; 6 on cancel. The second Tone stage ends with lProgress
 * 100 and one report, the second Art stage with lProgress 100. */
#define TVH_PLANAR_STAGE1_PARAMS TVH_PLANAR_DRIVER_PARAMS
TVH_API int32_t QEV_CombineI422H_StageTone2_1(TVH_PLANAR_STAGE1_PARAMS);
TVH_API int32_t QEV_CombineI422H_StageTone2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_StageToneArt2_1(TVH_PLANAR_STAGE1_PARAMS);
TVH_API int32_t QEV_CombineI422H_StageToneArt2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422HTone(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);

/* Packed YUYV fusion kernels: the planar arithmetic on packed rows. pRef is
 * the reference row at the segment's first pixel (8 bytes per group), pOut
 * the 16-bit packed output row there (8 values per group, chroma x 64),
 * pWarp the segment's first warped group. Unread slots are named lUnused*
 * or pUnused*. Writes stop at lEndX as in the planar kernels. */
#define TVH_YUYV_SPAN int32_t lStartX, int32_t lRow, int32_t lEndX
TVH_API void QEV_CombineYUYV422_mergecombine_match(TVH_YUYV_SPAN, int32_t lUnusedPitch, const uint8_t *pRef,
                                                   const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut,
                                                   TVH_PLANAR_MATCH_ARGS);
TVH_API void QEV_CombineYUYV422_mergecombine2_match(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                                    int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                                    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY,
                                                    const int16_t *pDeltaU, const int16_t *pDeltaV,
                                                    const int16_t *pWeightRef, const int16_t *pWeightLow,
                                                    const int16_t *pMaskRow, int32_t lUnused, uint32_t *pCarry,
                                                    const uint16_t *pDegamma);
TVH_API void QEV_CombineYUYV422_mergecombine2_match2(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                                     int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                                     const int16_t *pUnusedLowY, const int16_t *pDeltaRefY,
                                                     const int16_t *pUnusedU, const int16_t *pUnusedV,
                                                     const int16_t *pWeightRef, const int16_t *pWeightOver,
                                                     const int16_t *pUnusedMask, int32_t lCurveOffset,
                                                     uint32_t *pCarry, const uint16_t *pDegamma);
TVH_API void QEV_CombineYUYV422_mergecombine3_match(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pRefCurve,
                                                    int32_t lOutShift, uint16_t *pOut, TVH_PLANAR_MATCH3_ARGS);
TVH_API void QEV_CombineYUYV422_mergecombine(TVH_YUYV_SPAN, int32_t lUnusedPitch, const uint8_t *pRef,
                                             const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut,
                                             const uint8_t *pWarp, int32_t lUnused, const int16_t *pWeightRef,
                                             const int16_t *pWeightLow, const int16_t *pWeightOver,
                                             uint32_t *pCarry);
TVH_API void QEV_CombineYUYV422_mergecombine2(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                              int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                              int32_t lUnused, const int16_t *pWeightRef,
                                              const int16_t *pWeightOther, int32_t lCurveOffset, uint32_t *pCarry);
TVH_API void QEV_CombineYUYV422_mergecombine3(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pRefCurve,
                                              int32_t lOutShift, uint16_t *pOut);

/* Packed colour check of row lRow (rows top .. top + height - 1 of
 * lCheckRect): the planar rules with chroma deltas kept for a reference
 * saturation of 32 or less outside the grey rule; pLowRow and pRefRow are
 * packed rows at column 0 (the low one moved by its global offset). */
TVH_API void QEV_CheckYUVTrans(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                               const uint8_t *pLowRow, const uint8_t *pRefRow, int32_t lUnused1, int32_t lUnused2,
                               int16_t *pDeltaRefY, int16_t *pDeltaU, int16_t *pDeltaV);

/* Packed chroma operations on groups of four pixels from lStartX while
 * x < lEndX (warped groups: 16 bytes apart; packed rows: 8). Results are
 * clamped to 0..255; shifts are limited to 0..31; tables hold 256 entries.
 * QEV_UpgradeNormalUVData returns the x after the last group (lEndX for an
 * empty span). */
TVH_API void QEV_EnhanceUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp);
TVH_API void QEV_ReduceUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp, int32_t lShift,
                                     const int32_t *pTable);
TVH_API int32_t QEV_UpgradeNormalUVData(int32_t lStartX, int32_t lEndX, uint8_t *pRow, int32_t lShift,
                                        const int32_t *pTable);
TVH_API void QEV_AdjustUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp, int32_t lOffsetU,
                                     int32_t lOffsetV);
/* Widens the run pairs of block row (lRow + 16) >> 5 of pRuns (pitch lRunPitch
 * entries, counts in pCounts) while the weights say "low frame dark", and
 * ramps the three weight rows over each widened run into the output rows;
 * reads stay inside the lWidth-entry rows. */
TVH_API void QEV_BlendingImage_LowExposureNoise(int32_t lRow, int32_t lWidth, const int16_t *pW0, const int16_t *pW1,
                                                const int16_t *pW2, uint16_t *pOut0, uint16_t *pOut1,
                                                uint16_t *pOut2, int32_t lRunPitch, int32_t lUnused,
                                                uint16_t *pRuns, const uint16_t *pCounts);
/* Moves the chroma of each run longer than 128 pixels of n rows of packed
 * 16-bit block A towards the mean of block B, ramped in and out over 64
 * pixels; never writes past the run's end. */
TVH_API void QEV_RemoveColorNoise(int32_t lUnused1, int32_t lUnused2, int32_t lRow, uint16_t *pA, const uint16_t *pB,
                                  const uint16_t *pRuns, const uint16_t *pCounts, int32_t lPitchPixels,
                                  int32_t lUnused3, int32_t lUnused4, int32_t lRunPitch, int32_t lRows);

/* Packed row workers: row lRow of the packed frames (planes {low, over,
 * reference}, pitch lPitch bytes) into the 16-bit packed row pOut (given at
 * column 0, pixel x at value 2x); lByteOffset = lRow x pitch + 2 left. */
#define TVH_YUYV_LINE_PARAMS                                                                                        \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lTileRow, int32_t lTileFrac,            \
        int32_t lGridW, const int32_t *const *ppGridX, const int32_t *const *ppGridY,                                \
        const int32_t *const *ppSlopeX, const int32_t *const *ppSlopeY, int32_t lPitch,                              \
        const uint8_t *const *ppPlanes, const uint16_t *pCombineLUT, int32_t lOutShift, int32_t lByteOffset,       \
        int32_t lUnused1, int32_t lUnused2, int32_t lUnused3, uint16_t *pOut, TVH_PLANAR_LINE_BUFS
TVH_API void QEV_CombineYUYV422_Line(TVH_YUYV_LINE_PARAMS, int32_t lWorker);
TVH_API void QEV_CombineYUYV422_Line2(TVH_YUYV_LINE_PARAMS, int32_t lSelector, int32_t lWorker);
TVH_API void QEV_CombineYUYV422_Line3(QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lPitch,
                                      const uint8_t *const *ppPlanes, const uint16_t *pCombineLUT,
                                      int32_t lOutShift, int32_t lByteOffset, uint16_t *pOut, int16_t *pDeltaRows,
                                      const int16_t *pMaskRow);

/* Packed fusion drivers: every row on one thread (QEV_CombineYUYV422, the
 * plain road's worker; adds 25 to lProgress atomically at its end), or the
 * two-thread variant completed by the post step, which moves only rows that
 * Stage2_2 fused in the same run (the last rows of both parts and the held
 * ones: Stage2_1 does not flush while Stage2_2 reads the frames). Progress every 32 rows: lProgress + 25 y /
 * height (single pass), 50 y / lSplitRow (Stage2_1), 50 y / height
 * (Stage2_2). Statuses as for the planar drivers; the post step returns 0
 * (4 for missing rings). */
#define TVH_YUYV_DRIVER_PARAMS                                                                                      \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum, int32_t lWidth, int32_t lHeight, \
        int32_t lPitch, const int32_t *pRect, const int32_t *pExposure, const int32_t *pOffsets,                    \
        QEV_PROCESSCB fnCallback, void *pUserData
TVH_API int32_t QEV_CombineYUYV422(TVH_YUYV_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineYUYV422_Stage2_1(TVH_YUYV_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineYUYV422_Stage2_2(TVH_YUYV_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineYUYV422_Stage_Post(TVH_YUYV_DRIVER_PARAMS);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_FUSION_H */
