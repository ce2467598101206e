/*
 * Ghost detection and deghosting, the front end of the tone road: small
 * 4:4:4 copies of the frames, ghost tests, deghost weights, the fused small
 * image, luminance-transfer maps, and median and bilateral filters.
 * Internal to the engine; exported for its tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_DEGHOST_H
#define TERVANE_HDR_DEGHOST_H

#include "primitives.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== ghost detection and deghosting ======================================= */

/* Worker task of the small-image threads: {input frame, its small image,
 * frame index}. */
typedef QEV_DOWNSAMPLEARG QEV_DOWNSAMPLE_TASK;

/* Tone-road stage 1 (the ten stage words; 4 and 6..8 not read): geometry,
 * block planes, one worker per frame building its 1/8-size 0x604 small image
 * into pSmallImgList (always three zeroed records, planes zero-filled) while
 * the frames are measured, roles, chroma statistics, then the global
 * alignment. 0; 2 for a frame count outside 2..3, a missing record or plane
 * or an empty frame; 3 for a format without an exposure measure; 4 when a
 * buffer cannot be allocated (before any worker starts); 6 on cancel; 24
 * when every pair of exposure values lies within a ratio of 1.15; else the
 * alignment's status. Every started worker is joined before it returns. */
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1_Small(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                            OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                            int32_t lResultIdx, int32_t lReserved,
                                                            QEV_PROCESSCB fnCallback, void *pUserData);
/* Sets the seven motion-field constants and, for three frames of an aligned
 * format, runs QEV_Alignment3Image_Global into pOffsets {dxLow, dyLow,
 * dxOver, dyOver}. Otherwise it returns 0 after setting the block-map and
 * grid geometry from the first record and attaching zero offset grids (4
 * when they cannot be allocated). The small images are not read. */
TVH_API int32_t QEV_AlignmentByRef_Shift(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs,
                                         OSKV_OFFSCREEN *pSmallImgs, int32_t lImgNum, int32_t *pOffsets,
                                         QEV_PROCESSCB fnCallback, void *pUserData);
/* Alternative stage 1 from the exposure values and offsets of an earlier
 * run (frame 0 the reference): roles, chroma block means, offsets sorted
 * into role slots, then QEV_Alignment3Image_SLGlobal. 24 when a pair of the
 * stored values lies within 0.05 or frame 0 is not the reference; 4 when
 * the block planes of this geometry are missing. */
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1_Local(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                            OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                            int32_t lResultIdx, int32_t lReserved,
                                                            QEV_PROCESSCB fnCallback, void *pUserData);

/* Feature-refined shifts of the small images: zero difference masks, the
 * reference's scaled copy in pScaleDstImg, tracker set-up and the flow
 * alignment of the low (and over) frame. A failed flow alignment keeps the
 * frame's stage-1 offset. 0; 2 for a missing handle, record or small image;
 * 4 when a mask or the scaled copy cannot be allocated. */
TVH_API int32_t QEV_Warpp_And_Caldif(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs);

/* Per-pixel fusion weights of the small images (ppSmallFuseWeight: low,
 * over, reference, 0..255 box-blurred), the blend-region mask pBlendMask and
 * the maximum-gradient map (ppGradMap[2], head of a block of three maps).
 * 0; 2 for missing images or roles; 4 when memory runs out (nothing stored). */
TVH_API int32_t Cal_Pre_Mask_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
/* The reference and low frame only; keeps only the gradient map. */
TVH_API int32_t Cal_Pre_Mask_Grad_2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);

/* Fused small image, luma and chroma delta maps (luma biased by 256, chroma
 * by 1 with 0 for no change), the identity table in ppHistMatchLUT,
 * lDarkFraction and GhostSmall; releases ppSmallFuseWeight. 0; 2 for
 * missing images or roles; 4 when memory or the weights are missing. */
TVH_API int32_t Cal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
/* The three zeroed delta-map blocks and the fused small image; 0 or 4. */
TVH_API int32_t QEV_Creat_Down(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
/* lDarkFraction = 1024 x (pixels of luma 1..31) / all pixels of pHist, and
 * the identity table 0..255; pHist2 is not read. Returns 0. */
TVH_API int32_t Cal_YTable(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHist2, const uint32_t *pHist,
                           uint32_t *pTable);
/* Rewrites the fused luma from the corrected small images and the
 * thumbnail weights. 0; 4 when a map is missing (nothing written). */
TVH_API int32_t QEV_Recal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);

/* Labels one region of a byte map from a seed, breadth first (connectivity
 * 4 or 8); mode 0 joins cells >= lThreshold, 1 cells <= lThreshold, 2 cells
 * == lThreshold off the outer ring. Labels are 16-bit with the map's pitch;
 * 0 is unlabelled. Returns the cells labelled and the inclusive box; 0
 * (nothing written) for null maps, a bad connectivity, label 0, a seed
 * outside the map or no memory. */
TVH_API int32_t QEV_SegRegionGrowLabel_MByte(MHandle hMem, const uint8_t *pMap, int32_t lWidth, int32_t lHeight,
                                             int32_t lPitch, uint16_t *pLabels, uint16_t u16Label, int32_t lSeedX,
                                             int32_t lSeedY, int32_t lConnectivity, int32_t lThreshold,
                                             int32_t *pMinX, int32_t *pMaxX, int32_t *pMinY, int32_t *pMaxY,
                                             int32_t lMode);

/* ==== deghosting: ghost tests, driver, line buffers, rescale, variants ===== */

/* Thumbnail weights of the tone road on the bordered block grid (lCellMapW x
 * lCellMapH): the luminance rule, then the pixel test (QEV_test_ghost2) and
 * the region test (QEV_test_ghost3) decide every moving region for one
 * frame. The weights, the two ghost masks and a scratch plane live in one
 * block of six planes attached to ppThumbWeight (reference entry 2 first).
 * The reference and low delta maps and the record array are not read. 0, 2
 * for a missing handle or grid, 4 without memory or block means. */
TVH_API int32_t QEV_Deghost_HardMask_New(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgList,
                                         int32_t *pDeltaRef, int32_t *pDeltaLow, int32_t *pDeltaOver,
                                         int32_t *pSmoothOver);
/* Pixel test on the aligned small images (pScaleDstImg) into the two W x H
 * ghost masks (handed over zeroed), then the region test; releases
 * ppDiffMask. A missing aligned image counts as no difference. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow, int16_t *pThumbRef,
                                int16_t *pThumbOver, int32_t W, int32_t H, int16_t *pWeightLow,
                                int16_t *pWeightOver, int16_t *pWeightRef, uint8_t *pMaskLow, uint8_t *pMaskOver,
                                int32_t *pDeltaOver, const int32_t *pSmoothOver);
/* Region test: fills holes of the masks, decides every region larger than
 * (W x H) / 255 cells for one frame (lFusionMode 5 for an over region of
 * more than half the grid), then box-blurs the three weights. The
 * thumbnails and pUnused are not read. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost3(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow, int16_t *pThumbRef,
                                int16_t *pThumbOver, int32_t W, int32_t H, int16_t *pWeightLow,
                                int16_t *pWeightOver, int16_t *pWeightRef, uint8_t *pMaskLow, uint8_t *pMaskOver,
                                uint8_t *pUnused, uint8_t *pEvidence, int32_t *pDeltaOver,
                                const int32_t *pSmoothOver);
TVH_API int32_t QEV_test_ghost3_new(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow,
                                    int16_t *pThumbRef, int16_t *pThumbOver, int32_t W, int32_t H,
                                    int16_t *pWeightLow, int16_t *pWeightOver, int16_t *pWeightRef,
                                    uint8_t *pMaskLow, uint8_t *pMaskOver, uint8_t *pUnused, uint8_t *pEvidence,
                                    int32_t *pDeltaOver, const int32_t *pSmoothOver);
/* Histogram matching: pTable[b] (lBins entries) is the level of
 * histogram A whose cumulative share matches level b of histogram B, by n
 * quantile knots. Writes nothing for n outside 2..31 or fewer than 2 bins. */
TVH_API void QEV_Match_Hist(const uint32_t *pHistA, const uint32_t *pHistB, int32_t n, int32_t *pTable,
                            int32_t lBins);

/* Deghost driver of the tone road: guided smoothing of the luma delta maps
 * at quarter resolution (lQuarterW x lQuarterH), the ghost tests, the blend
 * of the smoothed deltas under the blend-region mask, a radius-2 box blur of
 * the three maps, the release of pScaleDstImg and the recomputed fused luma.
 * In the fallback mode (lFusionMode 5), and when the delta maps, the blend
 * mask, the small or the aligned images are missing or the ghost tests
 * leave no weights, every thumbnail cell goes to the reference (256, 0, 0)
 * and GhostSmall becomes 0 unless the mode was already 5. 0, 2 for a
 * missing handle, 4 without memory. */
TVH_API int32_t Cal_deletaY_Down(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs);
/* Median of the (2r + 1)^2 - 1 neighbours without the centre (mean of the
 * two middle values, rounded down) for pixels at least r from every edge.
 * 0; 4 (plane unchanged) without memory. */
TVH_API int32_t QEV_MedianFilter(MHandle hMem, uint8_t *pPlane, int32_t lWidth, int32_t lHeight, int32_t lRadius);
/* Bilateral filter: spatial weights from 1 4 7 4 1, range weights
 * exp(-d^2 / 512), windows clipped to the plane. 0; 4 (plane unchanged)
 * without memory. */
TVH_API int32_t QEV_Bilateral_Filter(MHandle hMem, uint8_t *pPlane, int32_t lWidth, int32_t lHeight,
                                     int32_t lRadius);
/* In-place ascending sort of pArr[lFirst..lLast]. */
TVH_API void QEV_quicksort(int32_t *pArr, int32_t lFirst, int32_t lLast);

/* Variant builders of the front end, not used by the run. */
/* Adds to pHist the luma at (4x, 4y) of every cell of the (w/4) x (h/4)
 * mask above 0; the histogram is not cleared. Returns 0. */
TVH_API int32_t Cal_HistBy_Mask(MHandle hMem, const int16_t *pMask, const OSKV_OFFSCREEN *pImg, uint32_t *pHist);
/* Region mask of W x H cells from the two difference masks: cleaned,
 * holes filled, and each region of more than (W x H) / 255 cells marked 255
 * when mostly dark or 128 when mostly bright on the reference thumbnail.
 * Cells beyond the small image are not sampled. 0, 2, 4 (output
 * unchanged). */
TVH_API int32_t cal_premask_diff(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H, uint8_t *pOut);
/* Warps the three planes of a planar 4:4:4 record in place by grids of
 * gw x gh nodes in 1/64 pixel (node (c, r) at pixel (32c - 16, 32r - 16)),
 * after adding the global offset; the grids keep the offset and a scale of
 * 32. 0; 2 for w < 5, h < 2 or grids smaller than ((w + 15) >> 5) + 2 by
 * ((h + 15) >> 5) + 2; 4 without memory (image unchanged). */
TVH_API int32_t Warp_Image_I444(MHandle hMem, OSKV_OFFSCREEN *pImg, int32_t *pGridX, int32_t *pGridY, int32_t lDx,
                                int32_t lDy, int32_t gw, int32_t gh);
/* Changes nothing; returns 0. */
TVH_API int32_t Recal_premask(MHandle hMem, void *pUnused0, int16_t *pMap0, int16_t *pMap1, int16_t *pMap2,
                              int16_t *pMap3, void *pUnused1, int32_t lWidth, int32_t lHeight);
/* Replaces pCellWeightRef, pCellWeightLow and pCellWeightOver by zeroed maps
 * of (lStatMapW + 2) x (lStatMapH + 2). 0; 4 (maps kept) without memory. */
TVH_API int32_t Cal_LargeMask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);

/* Older and variant deghost builders, not used by the run. Their weights
 * use 255 for a frame alone; a builder that attaches a ppThumbWeight block
 * frees the block before it (reference plane first, then low, then over).
 * 0, 2 for a missing handle or an empty grid, 4 without memory or inputs. */
TVH_API int32_t QEV_caldif_byBlock(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Thumbnail weights by the luminance rule alone (three planes), box-blurred. */
TVH_API int32_t Cal_Hard_Mask_lum(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* As Cal_Hard_Mask_lum in a block of five planes; planes 3 and 4 (bytes,
 * compact cells) flag cells whose 8 samples of mask A or B add up to more
 * than 135, read only inside the small image. */
TVH_API int32_t Test_Hard_Mask_lum(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, void *pUnused0, void *pUnused1,
                                   void *pUnused2, const uint8_t *pMaskA, const uint8_t *pMaskB, int32_t lPitch);
/* Winner-take-all thumbnail weights from the scores in ppDeltaTmp (low,
 * over, reference; the reference wins ties), box-blurred. */
TVH_API int32_t Cal_Hard_Mask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Fused thumbnail F from the weights in ppDeltaTmp; ppDeltaOut (one block,
 * replacing the one before) receives F - R, F - L and F - O, box-blurred. */
TVH_API int32_t Cal_deletaY(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Weights on the small images by each frame's distance from mid-grey into
 * ppSmallFuseWeight (low, over, reference), box-blurred with radius 8. */
TVH_API int32_t Cal_Pre_Mask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs);
/* Shifts the three planes of an image in place by (x, y) eighths of a
 * pixel, bilinear; edges repeat the nearest shifted pixel. 0; 2 for planes
 * smaller than 4 x 4; 4 without memory. */
TVH_API int32_t Change_Thumb_Shift(MHandle hMem, OSKV_OFFSCREEN *pImg, int32_t lShiftX, int32_t lShiftY);
/* Cleans the w x h mask (isolated cells dropped, one dilation), then for
 * *pCode 1, 2 or 3 sets that map to 255 and the other two to 0 on the mask;
 * *pCode receives the count of mask pixels so set (0 for other codes).
 * Returns pCode. */
TVH_API int32_t *QEV_DeGhost_Mask(MHandle hMem, uint8_t *pMask, uint16_t *pMap1, uint16_t *pMap2, uint16_t *pMap3,
                                  int32_t w, int32_t h, int32_t *pCode);
/* A and B become three times their guided smoothing (radius 4) under the low
 * bytes of their guides. Returns 0. */
TVH_API int32_t Test_guide_dif(MHandle hMem, int16_t *pMapA, int16_t *pMapB, int16_t *pUnused,
                               const int16_t *pGuideA, const int16_t *pGuideB, int32_t w, int32_t h);
/* The map takes its mean over every flat region of the image larger than
 * (w x h) / 16 pixels. 0, 2, 4. */
TVH_API int32_t QEV_Rmap4Size_MInt32_Decuv(MHandle hMem, int32_t *pMap, const uint8_t *pImg, int32_t w, int32_t h);
/* The older one-pass thumbnail weights (block of six planes as the chain's):
 * small images corrected by the reference and low delta maps and by the
 * quarter-resolution over delta (lQuarterW x lQuarterH, box-blurred in
 * place), ghost cells by the reference thumbnail's brightness plus
 * QEV_test_ghost, every region of more than (W x H) / 255 cells given to one
 * frame; over-taken regions write the quarter values into pDeltaOver.
 * lGhostSmallSet is 1 when every region is smaller than (W x H) / 64 cells.
 * The two integers are not read. 0, 2, 4. */
TVH_API int32_t QEV_Deghost_HardMask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgList,
                                     int32_t lUnused0, int32_t lUnused1, int32_t *pDeltaOver, int32_t *pQuarterOver);
/* Gradient-reversal test: cells whose local steps on the second thumbnail
 * turn against the reference's (two votes of four, three above 224) are
 * grown, and regions of more than 24 cells are set to 255 in pOut. The
 * handle, the low thumbnail and the weights are not read. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pThumbLow,
                               const int16_t *pThumbRef, const int16_t *pThumbSecond, int32_t W, int32_t H,
                               const int16_t *pWeight0, const int16_t *pWeight1, const int16_t *pWeight2,
                               uint8_t *pOut);
/* The pixel test with the second rules (saturated over differences / 8,
 * bright reference and low frame quarter the over difference, threshold 16
 * for both means) into the two cleaned masks, without the region test;
 * releases ppDiffMask. Thumbnails and weights are not read. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost2_new(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow,
                                    int16_t *pThumbRef, int16_t *pThumbOver, int32_t W, int32_t H,
                                    int16_t *pWeightLow, int16_t *pWeightOver, int16_t *pWeightRef,
                                    uint8_t *pMaskLow, uint8_t *pMaskOver);

/* Stretches the rectangle {left, top, right, bottom} (right and bottom the
 * last column and row sampled) of an NV12 or NV21 frame over the whole
 * destination by nearest neighbour; the rectangle is clamped into the source
 * in place. 0; 2 for a missing record, a destination of another format, odd
 * or empty sizes, or an empty rectangle; 3 for another source format; 4
 * without memory. The destination is written only on success. */
TVH_API int32_t ImageResizeBasedRect(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                     QEV_RECT *pRect);

/* Gives the nine delta maps (ppDeltaY, ppDeltaC1, ppDeltaC2; the size of
 * pFusedSmallImg) a one-pixel replicated border, row length width + 2, and
 * allocates the four workers' sets of nine zeroed 16-bit lines of frame
 * width + 64 entries (ppBlockRows, set s at 9 s). 0; 2 for empty sizes; 4
 * without memory or maps (maps already bordered stay valid). */
TVH_API int32_t QEV_creat_Test_Blend(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Thread entries (argument: the engine handle) that add the interpolated
 * luma deltas to the three input frames' luma, rows [0, H/4), [H/4, H/2),
 * [H/2, H/2 + H/4) and the rest, each through its own line set. */
TVH_API void *QEV_Test_Blend_stage1(void *pExpHandle);
TVH_API void *QEV_Test_Blend_stage2(void *pExpHandle);
TVH_API void *QEV_Test_Blend_stage3(void *pExpHandle);
TVH_API void *QEV_Test_Blend_stage4(void *pExpHandle);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_DEGHOST_H */
