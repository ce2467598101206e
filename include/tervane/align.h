/*
 * Bitmap and block alignment: global offsets from luma-bitmap pyramids,
 * block statistics and tile weight maps, local tile offsets and offset
 * grids, the combine-block maps and the plain road's ghost regions.
 * Internal to the engine; exported for its tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_ALIGN_H
#define TERVANE_HDR_ALIGN_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== bitmap and block alignment =========================================== */

/* Packed bitmaps: one bit a pixel, bit 0 the leftmost of a byte's eight
 * pixels, rows of rowBytes = (width + 7) / 8 bytes without gaps. A shift
 * (dx, dy) moves content right and down. Counts add pBitTable entries. */
TVH_API int32_t QEV_Translate(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t dx, int32_t dy);
TVH_API int32_t QEV_XOR(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                        int32_t rowBytes);
TVH_API int32_t QEV_OR(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                       int32_t rowBytes);
TVH_API int32_t QEV_AND(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                        int32_t rowBytes);
/* Set bits inside a window one pixel plus the shift clear of every edge
 * (of each of the 4 x 4 tiles when mosaicLevel > 0). */
TVH_API int32_t QEV_CountNonZero(const uint8_t *pBitmap, int32_t width, int32_t height, int32_t rowBytes,
                                 const uint8_t *pBitTable, int32_t dx, int32_t dy, int32_t mosaicLevel);
TVH_API int32_t QEV_CountBlockNonZero(uint16_t *pOut, int32_t blocksX, int32_t blocksY, const uint8_t *pBitmap,
                                      int32_t width, int32_t height, int32_t rowBytes, const uint8_t *pBitTable);
/* Gradient-sign maps: one byte a pixel. */
TVH_API int32_t QEV_Translate_Grad(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t rowLen,
                                   int32_t height, int32_t pitch, int32_t dx, int32_t dy);
TVH_API int32_t QEV_XOR_Grad(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                             int32_t rowBytes, int32_t dx, int32_t dy);
TVH_API int32_t QEV_CountNonZero_Grad(const uint8_t *pMap, int32_t width, int32_t height, int32_t rowBytes,
                                      const uint8_t *pBitTable, int32_t dx, int32_t dy, int32_t mosaicLevel,
                                      int32_t margin);

/* Threshold bitmaps of a frame sampled at level s (stride 2^s from the centre
 * of each cell). mode: 1 one byte a pixel, 2 two bytes with the luma first,
 * 3 three bytes with the luma in the middle (row step curPitch). The arena
 * (base, running offset), when given, supplies the scratch rows. */
TVH_API void QEV_CalHistogramChannel(uint32_t *pHist, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                     int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                     int32_t mode);
TVH_API int32_t QEV_CalBinary(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW, int32_t fullH,
                              int32_t pitch, int32_t W, int32_t H, int32_t curPitch, uint8_t *pBitmap,
                              int32_t rowBytes, int32_t threshold, int32_t mode, uint8_t *pArenaBase,
                              int32_t *pArenaOffset);
TVH_API int32_t QEV_CalBinaryInterleave(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                        int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                        uint8_t *pBitmap, int32_t outW, int32_t outH, int32_t rowBytes,
                                        int32_t threshold, int32_t mosaicLevel, int32_t mode, uint8_t *pArenaBase,
                                        int32_t *pArenaOffset);
/* *pState: 0 measure the frames, 1 use the engine's luma histograms, 2 reuse
 * lBitmapThresh; set to 2 once the thresholds are chosen. */
TVH_API int32_t QEV_ComputeBitmaps3Interleave(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                              const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                              int32_t fullW, int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                              int32_t curPitch, uint8_t *pBitmap0, uint8_t *pBitmap1,
                                              uint8_t *pBitmap2, int32_t outW, int32_t outH, int32_t rowBytes,
                                              int32_t mosaicLevel, int32_t mode, int32_t *pState);
TVH_API int32_t QEV_ComputeBitmaps2Interleave(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                              const uint8_t *pSecond, int32_t level, int32_t fullW, int32_t fullH,
                                              int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                              uint8_t *pBitmap0, uint8_t *pBitmap1, int32_t outW, int32_t outH,
                                              int32_t rowBytes, int32_t mosaicLevel, int32_t mode, int32_t *pState);
TVH_API int32_t QEV_ComputeBitmaps3InterleaveLocal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                                   int32_t fullW, int32_t fullH, int32_t pitch, int32_t W,
                                                   int32_t H, int32_t curPitch, uint8_t *pBitmap0,
                                                   uint8_t *pBitmap1, uint8_t *pBitmap2, int32_t outW, int32_t outH,
                                                   int32_t rowBytes, int32_t mosaicLevel, int32_t mode,
                                                   int32_t *pState, uint8_t *pArenaBase, int32_t *pArenaOffset,
                                                   int32_t setSelector);
TVH_API int32_t QEV_CalBinary_Grad(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                   int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                   uint8_t *pMap, int32_t mapRowLen, int32_t threshold, int32_t mode);
TVH_API int32_t QEV_CalBinaryInterleave_Grad(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                             int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                             int32_t curPitch, uint8_t *pMap, int32_t outW, int32_t outH,
                                             int32_t mapRowLen, int32_t threshold, int32_t mosaicLevel,
                                             int32_t mode);
TVH_API int32_t QEV_ComputeBitmaps2Interleave_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, int32_t level, int32_t fullW,
                                                   int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                                   int32_t curPitch, uint8_t *pMap0, uint8_t *pMap1, int32_t outW,
                                                   int32_t outH, int32_t mapRowLen, int32_t mosaicLevel,
                                                   int32_t mode);
TVH_API int32_t QEV_ComputeBitmaps3Interleave_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                                   int32_t fullW, int32_t fullH, int32_t pitch, int32_t W,
                                                   int32_t H, int32_t curPitch, uint8_t *pMap0, uint8_t *pMap1,
                                                   uint8_t *pMap2, int32_t outW, int32_t outH, int32_t mapRowLen,
                                                   int32_t mosaicLevel, int32_t mode);

/* Gray crop of a luma window (x0, y0 may be negative; zeros outside the
 * frame) and the 2 x 2 mean, rounded half up, into dstWidth-pitched rows. */
TVH_API int32_t QEV_CropImageToGrayImage(const uint8_t *pSrc, int32_t srcWidth, int32_t srcHeight,
                                         int32_t srcPitch, uint8_t *pDst, int32_t cropWidth, int32_t cropHeight,
                                         int32_t dstPitch, int32_t x0, int32_t y0, uint32_t format);
TVH_API int32_t QEV_CreateDownImage(const uint8_t *pSrc, int32_t srcPitch, int32_t srcHeight, uint8_t *pDst,
                                    int32_t dstWidth, int32_t dstHeight);

/* Coarse-to-fine shift search of the low and over frames (or one frame)
 * against the reference on threshold bitmaps. A result (dx, dy) means the
 * frame's pixel (x - dx, y - dy) shows the reference's (x, y). Results are
 * written on success only; *pState is the threshold state of the bitmap
 * builders. lPyramidSampleMode 1 samples the full planes at every level;
 * 0 searches 2 x 2 mean copies, made in memory of the call. Returns 0, 4 when
 * memory runs out, 6 when the callback cancels. */
TVH_API int32_t QEV_DownSampleAlignment3Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                              uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t s,
                                              int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                                              int32_t h, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                              int32_t *pDxOver, int32_t *pDyOver, int32_t *pState,
                                              int32_t levels, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                              void *pUserData);
TVH_API int32_t QEV_DownSampleAlignment2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                              uint8_t *pOther, uint32_t format, int32_t s, int32_t fullW,
                                              int32_t fullH, int32_t fullPitch, int32_t w, int32_t h,
                                              int32_t pitch, int32_t *pDx, int32_t *pDy, int32_t *pState,
                                              int32_t levels, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                              void *pUserData);
/* Tile form: bitmaps carved from pArena + *pArenaOffset (never given back);
 * the area must hold five bitmaps per level plus the builders' use. */
TVH_API int32_t QEV_DownSampleAlignment3ImageLocal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t s,
                                                   int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                                                   int32_t h, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver, int32_t *pState,
                                                   int32_t levels, int32_t lPacked, uint8_t *pArena,
                                                   int32_t *pArenaOffset, int32_t lSelector, int32_t lUnused1,
                                                   int32_t lUnused2);

/* Global alignment of both roads and its by-reference wrappers. Each wrapper
 * takes (pool, handle, three input records, frame count, the four-word
 * offset array dxLow, dyLow, dxOver, dyOver, callback, user data) and does
 * nothing (0) unless there are three frames of a format it aligns. */
TVH_API int32_t QEV_AlignmentByRef_Global(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_AlignmentByRef_Local1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_AlignmentByRef_Local2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_AlignmentByRef_Local_Post(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                              int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                              void *pUserData);
TVH_API int32_t QEV_AlignmentByRef(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                   int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData);
/* Global offsets (whole, even pixels), fallback flags, match tables, offset
 * grids with sparse tile offsets, combine-block maps and scratch areas. */
TVH_API int32_t QEV_Alignment3Image_Global(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                           uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                           int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                           int32_t *pDxOver, int32_t *pDyOver, QEV_PROCESSCB fnCallback,
                                           void *pUserData);
/* The same buffers from the offsets kept in lDeghostShift, without search. */
TVH_API int32_t QEV_Alignment3Image_SLGlobal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t width,
                                             int32_t height);
/* Stages behind the wrappers: local tile offsets of each worker, the post
 * stage, and the whole alignment on one thread. */
TVH_API int32_t QEV_Alignment3Image_Local1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                           uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                           int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                           int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                           uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                           int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                           int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local_Post(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                               uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                               int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                               int32_t *pDxOver, int32_t *pDyOver);
/* Post-stage variants behind the dispatcher (default, newer, DSLR2): 0, 2
 * when W x H is not the frame the grids and maps were made for, 4 when a
 * grid, a combine-block map or the scratch map is missing. The dispatcher
 * returns its variant's status. */
TVH_API int32_t QEV_Alignment3Image_Local_Post_Old(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                                   int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local_Post_New(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                                   int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local_Post_DSLR2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                     uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                                     int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                     int32_t *pDxOver, int32_t *pDyOver);
/* Safety band around moving objects: low- and over-map blocks within two
 * blocks of a negative marker become 0 (reference 256) when positive, else
 * take the spread marker. 0; 2 for a missing map. */
TVH_API int32_t QEV_BlurOfEdgeMoveObject(int16_t *pRef, int16_t *pLow, int16_t *pOver, int16_t *pScratch,
                                         int32_t width, int32_t height);
/* The whole alignment on one thread: global search, sparse tile offsets
 * (bright tiles skipped, dim right-hand tiles without a low offset), fit
 * with the middle samples, tile weights and the post stage; the motion
 * limit is 2^(L+1) - 10 without a cap. 0, 4, 6 or a stage's status. */
TVH_API int32_t QEV_Alignment3Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef, uint8_t *pLow,
                                    uint8_t *pOver, uint32_t format, int32_t width, int32_t height,
                                    int32_t pitch, int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver,
                                    int32_t *pDyOver, QEV_PROCESSCB fnCallback, void *pUserData);
/* One frame against the reference: slot 1 the low frame (grids of slot 0),
 * slot 2 the over frame (grids of slot 1), thresholded from its own
 * histogram; lAlignBlock must be set. 0, 2 for another slot, 4, 6. */
TVH_API int32_t QEV_Alignment2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef, uint8_t *pOther,
                                    uint32_t format, int32_t width, int32_t height, int32_t pitch, int32_t *pDx,
                                    int32_t *pDy, int32_t lSlot, QEV_PROCESSCB fnCallback, void *pUserData);

/* Match tables, reference highlight/shadow flags per tile, and the block
 * planes resampled by the global offsets. */
TVH_API int32_t QEV_CalMatchTable(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
TVH_API int32_t QEV_CheckNormalLumImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint32_t *pFlags);
TVH_API int32_t QEV_RefineBlockImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t dxLow, int32_t dyLow,
                                     int32_t dxOver, int32_t dyOver);
/* Outlier clean-up, line fit and fill of one lGridW x lGridH offset grid. */
TVH_API int32_t QEV_InterplateLocalOffset(int32_t *pGrid, int32_t W, int32_t H, int32_t useMiddle,
                                          double *pSlopeLeft, double *pSlopeRight);
/* Highlight/shadow thresholds only (three frames). */
TVH_API int32_t QEV_CalMatchTable_Type(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Block-mean shifts by a pixel offset: the low frame's Y, U and V planes,
 * or the over frame's Y plane; bilinear, in whole and 1/32 blocks. */
TVH_API int32_t QEV_TransformBlockLum(QEV_EXP_HANDLE *pExpHandle, int32_t dx, int32_t dy);
TVH_API int32_t QEV_TransformBlockLum_Over(QEV_EXP_HANDLE *pExpHandle, int32_t dx, int32_t dy);
/* w x h plane into a (w + 2) x (h + 2) plane with a replicated border. */
TVH_API int32_t QEV_ExtendSize(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h);
/* b = b - a and b = a - b, wrapping around in 16 bits. */
TVH_API int32_t QEV_UVOverChange(const int16_t *pA, int16_t *pB, int32_t w, int32_t h);
TVH_API int32_t QEV_UVLowChange(const int16_t *pA, int16_t *pB, int32_t w, int32_t h);
/* out[i] = lut[curve[index[i]] >> shift]. */
TVH_API int32_t QEV_GetTableY(uint8_t *pOut, const uint16_t *pCurve, const uint16_t *pIndex, const uint8_t *pLut,
                              int32_t shift);

/* Tile gather: the 8 x 8 block means of tile (tileX, tileY) into the
 * worker's five tile arrays (worker 0: ppTileBufT1, else ppTileBufT2); *pFlag
 * is 1 for a bright tile. 2 when the arrays or planes are missing. */
TVH_API int32_t QEV_CalNormalBlockLum(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh, int32_t tileX,
                                      int32_t tileY, uint32_t *pFlag, int32_t worker);
/* Integral image with r zero rows and columns in front and r repeated ones
 * behind: (h + 2r + 1) x (w + 2r + 1) entries. */
TVH_API int32_t QEV_CalIntegral(uint32_t *pOut, const uint8_t *pSrc, int32_t w, int32_t h, int32_t pitch,
                                int32_t r);
/* Block averages over an nbx x nby grid (even rows and columns), the
 * window summary and bright-block flags. 2 for blocks under one pixel. */
TVH_API int32_t QEV_CalAverageLum(uint32_t *pBlockLum, uint32_t *pSummary, int32_t nbx, int32_t nby,
                                  const uint8_t *pImg, int32_t width, int32_t height, int32_t pitch, int32_t x0,
                                  int32_t x1, int32_t y0, int32_t y1, uint8_t *pFlags);
TVH_API int32_t QEV_CalAverageVariance(const int16_t *pBlockMean, int32_t nbx, int32_t nby, const uint8_t *pImg,
                                       int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t x1,
                                       int32_t y0, int32_t y1, uint8_t *pFlags);
/* 256 bins over columns [x0, x1) and rows [y0, y1). */
TVH_API int32_t QEV_CalGrayHistogram(const uint8_t *pImg, int32_t width, int32_t height, int32_t pitch,
                                     uint32_t *pHist, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
/* (4c - four neighbours) / 4 at every pixel with all four neighbours inside. */
TVH_API int32_t QEV_cal_gradient(const uint8_t *pSrc, int8_t *pDst, int32_t w, int32_t h, int32_t pitch);

/* Combine-block maps: bordered i16 maps of lCellMapW x lCellMapH cells, Q8
 * weights 0..256 and the markers -1, -2, -3; the tile weight maps are u16. */
TVH_API int32_t QEV_SetCombineBlock(int16_t *pMap, int32_t mapW, int32_t mapH, const uint16_t *pBlock,
                                    int32_t bw, int32_t bh, int32_t tileX, int32_t tileY);
TVH_API int32_t QEV_FillEdgeCombineBlock(int16_t *pMap, int32_t mapW, int32_t mapH, int32_t gridW,
                                         int32_t gridH, int32_t cellsX, int32_t cellsY, int32_t dx, int32_t dy);
TVH_API int32_t QEV_RemoveIsolateBlock_Old(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h);
TVH_API int32_t QEV_RemoveIsolateBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h, int32_t t);
TVH_API int32_t QEV_CheckOddBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h);
TVH_API int32_t QEV_CheckNormalImage(QEV_EXP_HANDLE *pExpHandle, int16_t *pRef, int16_t *pLow, int16_t *pOver,
                                     int32_t w, int32_t h);
TVH_API int32_t QEV_CheckZeroBlock(int16_t *pMap0, int16_t *pMap1, int16_t *pMap2, void *pScratch, int32_t w,
                                   int32_t h);
TVH_API int32_t QEV_SetAverage(int16_t *pMap0, int16_t *pMap1, int16_t *pMap2, int32_t w, int32_t h,
                               int32_t mode);
TVH_API int32_t QEV_BoxBlur_Int32(MHandle hMem, int32_t *pMap, int32_t w, int32_t h, int32_t r, int32_t flag);

/* Per-tile exposure weights into the worker's tile weight maps (worker 0:
 * ppDiffBlockT1, else ppDiffBlockT2) from its tile arrays and valid region
 * and the three grey crops (over may be null). a6..a8 are reserved. The
 * comparisons read the crops without bounds tests: the caller keeps every
 * sampled position, shifted by (dx, dy), inside them. 0; 2 when the handle,
 * the worker's buffers, a crop or a match table is missing. */
TVH_API int32_t QEV_CalDifference(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh, const uint8_t *pRef,
                                  const uint8_t *pLow, const uint8_t *pOver, int32_t a6, int32_t a7, int32_t a8,
                                  int32_t width, int32_t height, int32_t pitch, int32_t lowDx, int32_t lowDy,
                                  int32_t overDx, int32_t overDy, int32_t worker, int32_t useNew);
TVH_API int32_t QEV_CalDifference_For_3_Old(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                            const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                            int32_t a6, int32_t a7, int32_t a8, int32_t width, int32_t height,
                                            int32_t pitch, int32_t lowDx, int32_t lowDy, int32_t overDx,
                                            int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_3_fast(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                             const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                             int32_t a6, int32_t a7, int32_t a8, int32_t width, int32_t height,
                                             int32_t pitch, int32_t lowDx, int32_t lowDy, int32_t overDx,
                                             int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_3_New(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                            const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                            int32_t width, int32_t height, int32_t pitch, int32_t lowDx,
                                            int32_t lowDy, int32_t overDx, int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_3_DSLR2(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                              const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                              int32_t width, int32_t height, int32_t pitch, int32_t lowDx,
                                              int32_t lowDy, int32_t overDx, int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_2(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh, const uint8_t *pRef,
                                        const uint8_t *pLow, int32_t width, int32_t height, int32_t pitch,
                                        int32_t lowDx, int32_t lowDy, int32_t worker);
/* Block comparisons of the reference crop with a matched frame (lut) over
 * rows rowPx, rowPx + 2 .. rowPx + r and every second column of block col
 * (x0 = col * blockW); the other frame is read at (x - dx, y - dy). The over
 * forms keep its columns inside 0..width - 1; the fastcv forms take each
 * row's samples in groups of four, at most 256. */
TVH_API int32_t QEV_CalDifference_low(const uint8_t *pRef, int32_t lUnused, int32_t pitch, int32_t r, int32_t col,
                                      int32_t rowPx, int32_t blockW, const uint8_t *pOther, const uint8_t *pLut,
                                      int32_t lUnused2, int32_t lUnused3, int32_t dx, int32_t dy, uint32_t *pN,
                                      uint32_t *pS, uint32_t *pB, uint32_t *pUnused, uint32_t *pUnused2,
                                      uint32_t *pSat);
TVH_API int32_t QEV_CalDifference_over_Old(const uint8_t *pRef, int32_t width, int32_t pitch, int32_t r,
                                           int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOver,
                                           const uint8_t *pLut, int32_t dx, int32_t dy, uint32_t *pN, uint32_t *pS,
                                           uint32_t *pSat, uint32_t *pB);
TVH_API int32_t QEV_CalDifference_over(const uint8_t *pRef, int32_t width, int32_t pitch, int32_t r, int32_t col,
                                       int32_t rowPx, int32_t blockW, const uint8_t *pOver, const uint8_t *pLut,
                                       int32_t dx, int32_t dy, uint32_t *pN, uint32_t *pS, uint32_t *pSumOver);
TVH_API int32_t QEV_CalDifference_lowfastcv(const uint8_t *pRef, int32_t lUnused, int32_t pitch, int32_t r,
                                            int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOther,
                                            const uint8_t *pLut, int32_t lUnused2, int32_t lUnused3, int32_t dx,
                                            int32_t dy, uint32_t *pN, uint32_t *pS, uint32_t *pB);
TVH_API int32_t QEV_CalDifference_overfastcv(const uint8_t *pRef, int32_t lUnused, int32_t pitch, int32_t r,
                                             int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOver,
                                             const uint8_t *pLut, int32_t dx, int32_t dy, uint32_t *pN,
                                             uint32_t *pS, uint32_t *pSat, uint32_t *pB);

/* Ghost regions on the combine-block maps (w x h cells, row pitch in
 * cells; label maps u16, 0 = not visited). Region growing from a seed,
 * breadth first (connectivity 4 or 8; mode 0 joins cells >= value, 1 cells
 * <= value, 2 cells == value); returns the region's size and its inclusive
 * box, 0 on failure. */
TVH_API int32_t QEV_SegRegionGrowLabel(MHandle hMem, const int16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                       uint16_t *pLabels, int16_t label, int32_t seedX, int32_t seedY,
                                       int32_t connectivity, int16_t value, int32_t *pX0, int32_t *pX1,
                                       int32_t *pY0, int32_t *pY1, int32_t mode);
/* Negative cells of the box (border excluded) over a bright reference;
 * *pEnclosed = 1 when the box is ringed by cells >= 1. 2 for a null map. */
TVH_API int32_t QEV_SetRegionGhostLight(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pMap, int32_t w,
                                        int32_t h, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                        uint32_t *pEnclosed);
/* Mode 0: the region's cells over a dark reference (the result), the other
 * box cells over a dark reference, and the box cells equal to 1 and -2;
 * mode 1: the cells equal to 1. 2 for a null map. */
TVH_API int32_t QEV_GetRegionGhostShadow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint16_t *pMap,
                                         int32_t w, int32_t h, int32_t pitch, const uint16_t *pLabels,
                                         uint16_t label, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                         uint32_t *pOnes, uint32_t *pMinusTwo, uint32_t *pDarkOutside,
                                         int32_t mode);
/* Region writers: the marker into the labelled cells of the box (the old
 * form only for a region holding a ghost cell, and with marker 65533 also
 * into the box's other negative cells, which take the label); the newer
 * form can extend the marker along the box's columns. 0, 2, 4. */
TVH_API int32_t QEV_SetRegionGhostLabel_Old(MHandle hMem, int16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                            uint16_t *pLabels, uint16_t label, uint16_t marker, int32_t x0,
                                            int32_t x1, int32_t y0, int32_t y1);
TVH_API int32_t QEV_SetRegionGhostLabel(MHandle hMem, uint16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                        int16_t *pLabels, uint16_t label, int16_t marker, int32_t x0, int32_t x1,
                                        int32_t y0, int32_t y1, int32_t extend);
/* Marker-preserving copies src -> dst. */
TVH_API void QEV_CopyLowGhostBlock(int16_t *pDst, const int16_t *pSrc, int32_t w, int32_t h, int32_t pitch);
TVH_API void QEV_CopyGhostBlock(uint16_t *pDst, const uint16_t *pSrc, int16_t *pRef, int32_t w, int32_t h,
                                int32_t pitch, int32_t mode, uint32_t *pCounter);
/* Close short gaps of a row between ghost cells, under ghost cells. */
TVH_API void QEV_CheckLowDiff(int16_t *pMap, int32_t w, int32_t h, int32_t pitch);
TVH_API void QEV_CheckOverDiff(int16_t *pMap, int32_t w, int32_t h, int32_t pitch);
/* The ghost pass on the three maps with a label map for scratch; may set
 * lFusionMode 5. 0; 2 for a missing map; 4 without memory. */
TVH_API int32_t QEV_GhostLowExposure_Old(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pLow, int16_t *pRef,
                                         int16_t *pOver, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
/* The newer ghost pass (behaviour by lNewVariant); fills the dark mask in
 * pBlockScratch when there is one. 0; 2 for a missing map. */
TVH_API int32_t QEV_GhostLowExposure(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pLow, int16_t *pRef,
                                     int16_t *pOver, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
/* Regions of cells >= 64 smaller than the size limit become 64 (192 in
 * pOther); non-positive regions over 300 cells are spread and given to
 * pOther (0 in the map, 256 in pOther). 0; 2 for a null map. */
TVH_API int32_t QEV_RemoveSmallLightRegion(MHandle hMem, int16_t *pMap, int16_t *pOther, uint16_t *pLabels,
                                           int32_t w, int32_t h, int32_t pitch);
TVH_API int32_t QEV_ErosionLargeShdowRegion(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMap,
                                            int16_t *pOther, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
/* Region utilities over the labelled cells of a box: write a value (mode
 * 0: 256 - value into pOther too), their minimum and maximum (256 and 0
 * when none), and the count below a level (border ring excluded). */
TVH_API int32_t QEV_SetRegionGrowLabel(MHandle hMem, uint16_t *pMap, int16_t *pOther, int32_t w, int32_t h,
                                       int32_t pitch, uint16_t value, const uint16_t *pLabels, uint16_t label,
                                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t mode);
TVH_API int32_t QEV_SetRegionGrowLabelMinMax(MHandle hMem, const int16_t *pMap, int32_t w, int32_t h,
                                             int32_t pitch, const uint16_t *pLabels, uint16_t label, int32_t x0,
                                             int32_t x1, int32_t y0, int32_t y1, int32_t *pMin, int32_t *pMax);
TVH_API int32_t QEV_GetRegionGhostLight(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pMap, int32_t w,
                                        int32_t h, int32_t pitch, const uint16_t *pLabels, uint16_t label,
                                        int16_t level, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
/* Pixel run lists of a w x h block mask (32 pixels a block): per row
 * (w + 2 entries a list) and per column (h + 2), 0 first, then the edges
 * where set runs start and end, then the line end less 4; counts per list. */
TVH_API void QEV_BlendingImage_LowExposureRegion(const uint16_t *pMask, int32_t w, int32_t h, int32_t pixelW,
                                                 int32_t pixelH, uint16_t *pRowRuns, uint16_t *pRowCounts,
                                                 uint16_t *pColRuns, uint16_t *pColCounts);
/* Does nothing: 0 for a map, 2 without. */
TVH_API int32_t QEV_SetRegionGhostLow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMap);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_ALIGN_H */
