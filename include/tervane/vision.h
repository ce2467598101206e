/*
 * Vision toolkit and feature tracking: matrix and image headers, pyramids,
 * filters, corners and pyramidal optical flow, the feature tracker, BRIEF
 * descriptors, the motion grid, and block-based and perspective alignment
 * to a reference image. Internal to the engine; exported for its tests and
 * tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_VISION_H
#define TERVANE_HDR_VISION_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== vision toolkit ======================================================= */

/* Toolkit statuses are 0 or negative: -1 bad size, -2 null pointer or no
 * memory for header data, -3 no memory for a state or work area, -4 box-sum
 * scale other than 1, -9 bad flags or criteria, -11 bad count, level,
 * aperture or anchor, -12 more than one channel, -14 bad argument, -102
 * channel count outside 1..4, -104 element types differ or not accepted,
 * -105 sizes differ, -108 depth codes differ or unsupported filter data. */
enum {
    QEV_CM_BADSIZE = -1,
    QEV_CM_NULLPTR = -2,
    QEV_CM_NOMEM = -3,
    QEV_CM_BADSCALE = -4,
    QEV_CM_BADFLAG = -9,
    QEV_CM_BADRANGE = -11,
    QEV_CM_NOTONECHANNEL = -12,
    QEV_CM_BADARG = -14,
    QEV_CM_BADCHANNELS = -102,
    QEV_CM_BADTYPE = -104,
    QEV_CM_BADSIZES = -105,
    QEV_CM_BADDEPTH = -108
};

/* Element-type code: depth code (0 u8, 1 s8, 2 u16, 3 s16, 4 s32, 5 32-bit
 * of an unsigned-depth image, 6 64-bit, 7 none) + 8 x (channels - 1). */
#define QEV_CM_MAGIC 0x42420000u
#define QEV_CM_CONTINUOUS 0x200u
#define QEV_CM_DEPTH_SIGN 0x80000000u

typedef struct {
    int32_t width;
    int32_t height;
} cmSize;

/* Matrix header: magic, continuous flag and element type in `type`. */
typedef struct {
    uint32_t type;
    int32_t step; /* bytes per row; 0 for one row */
    int32_t *refcount;
    uint8_t *data;
    int32_t rows;
    int32_t cols;
} cmMat;

/* Image header; headerSize 40 tells it from a matrix header. */
typedef struct {
    int32_t headerSize;
    int32_t channels;
    uint32_t depth; /* 1, 8, 16 or 32 bits, bit 31 for signed samples */
    int32_t reserved;
    int32_t width;
    int32_t height;
    int32_t dataSize;
    uint8_t *data;
    int32_t rowStep;
    uint8_t *dataBlock;
} cmImage;

/* Streaming filter state: a ring of rows carried from strip to strip. */
typedef struct {
    int32_t kernelWidth;
    int32_t kernelHeight;
    int32_t anchorX;
    int32_t anchorY;
    uint32_t flags; /* x code | y code << 8 | kind << 16 (1 separable, 2 mask) */
    void *pKernel;
    void *pKernelY;
    float scale;
    int32_t roiWidth;
    int32_t dataType; /* 1 u8, 4 s16, 7 s32, 9 f32 */
    int32_t channels;
    int32_t reserved;
    uint8_t *pRing;
    int32_t ringStep;
    int32_t phase;
    uint8_t **ppRows;
    uint8_t *pWork;
} icmFilterState;

/* Termination of the optical flow: type 1 iterations, 2 epsilon, 3 both. */
typedef struct {
    int32_t type;
    int32_t maxIter;
    float epsilon;
} cmTermCriteria;

TVH_API extern const int32_t icmPixSize[32];
TVH_API extern const int8_t icmDepthToType[18];

/* 32-byte aligned blocks; requests above 0x40000000 bytes are refused. */
TVH_API void *QEV_cmAlloc(MHandle hMem, uint32_t lSize);
TVH_API void QEV_cmFree(MHandle hMem, void **pp);
TVH_API cmMat *QEV_cmCreateMatHeader(MHandle hMem, int32_t rows, int32_t cols, uint32_t type);
TVH_API cmMat *QEV_cmInitMatHeader(cmMat *header, int32_t rows, int32_t cols, uint32_t type, void *data,
                                   int32_t step);
/* header: a cmMat or a cmImage. */
TVH_API int32_t QEV_cmCreateData(MHandle hMem, void *header);
TVH_API cmMat *QEV_cmCreateMat(MHandle hMem, int32_t rows, int32_t cols, uint32_t type);
TVH_API void QEV_cmReleaseMat(MHandle hMem, cmMat **header);
TVH_API cmImage *QEV_cmInitImageHeader(cmImage *header, int32_t width, int32_t height, uint32_t depth,
                                       int32_t channels, int32_t reserved, int32_t align);
TVH_API cmImage *QEV_cmCreateImageHeader(MHandle hMem, int32_t width, int32_t height, uint32_t depth,
                                         int32_t channels);
TVH_API cmImage *QEV_cmCreateImage(MHandle hMem, int32_t width, int32_t height, uint32_t depth, int32_t channels);
TVH_API void QEV_cmReleaseImageHeader(MHandle hMem, cmImage **header);
TVH_API void QEV_cmReleaseImage(MHandle hMem, cmImage **header);
TVH_API void QEV_cmReleaseData(MHandle hMem, void *header);
TVH_API cmMat *QEV_cmGetMat(void *header, cmMat *view);
TVH_API cmSize QEV_cmGetSize(const void *header);

/* Separable filter states and the streaming 3 x 3 Sobel. Strip stages: 0 (or
 * 3) whole image, 1 first strip, 2 last strip, anything else a middle strip;
 * roi->height is the rows taken on entry and the rows written on return. */
TVH_API int32_t QEV_icmFilterInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t channels,
                                       int32_t kernelWidth, int32_t kernelHeight, int32_t anchorX, int32_t anchorY,
                                       const int32_t *kernel, uint32_t flags, icmFilterState **state);
TVH_API int32_t QEV_icmFilterFree(MHandle hMem, icmFilterState **state);
TVH_API int32_t QEV_icmSobelInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t aperture, int32_t dx,
                                      int32_t dy, icmFilterState **state);
TVH_API int32_t QEV_icmSobel_8u16s_C1R(const uint8_t *src, int32_t srcStep, int16_t *dst, int32_t dstStep,
                                       cmSize *roi, icmFilterState *state, int32_t stage);

/* 3 x 3 box sum of three 32-bit channels (stage 3 is a middle strip here),
 * and the to-zero threshold of 32-bit arrays. */
TVH_API int32_t QEV_icmBlurInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t channels,
                                     int32_t size, icmFilterState **state);
TVH_API int32_t QEV_icmBlur_32s_CnR(const int32_t *src, int32_t srcStep, int32_t *dst, int32_t dstStep, cmSize *roi,
                                    icmFilterState *state, int32_t stage);
TVH_API int32_t QEV_cmThreshold(void *src, void *dst, int32_t threshold);

/* 5 x 5 Gaussian pyramid-down with mirrored borders. */
TVH_API int32_t QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(int32_t width, int32_t height, int32_t dataType,
                                                      int32_t *size);
TVH_API int32_t QEV_icmPyrDown_Gauss5x5_8u_C1R(const uint8_t *src, int32_t srcStep, uint8_t *dst, int32_t dstStep,
                                               int32_t roiWidth, int32_t roiHeight, int32_t *buffer);
TVH_API int32_t QEV_icmPyrDownBorder_8u_C1R(const uint8_t *src, int32_t srcStep, int32_t srcWidth, int32_t srcHeight,
                                            uint8_t *dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                            int32_t *buffer);

/* Strongest corners of an 8-bit image; *count holds the maximum on entry and
 * the number found on return; corners receives (x, y) pairs. */
TVH_API int32_t QEV_cmGoodFeaturesToTrack(MHandle hMem, void *image, float *corners, int32_t *count, float quality,
                                          int32_t minDistance);

/* Q14 arithmetic and sub-pixel windows (samples x 16384). */
TVH_API int32_t QEV_QJ_Mul(int32_t a, int32_t b);
TVH_API void QEV_icmBilinearRow_8u32s(const uint8_t *s0, const uint8_t *s1, int32_t n, int32_t *dst, int32_t w00,
                                      int32_t w01, int32_t w10, int32_t w11);
TVH_API int32_t QEV_icmGetRectSubPix_8u32s_C1R(const uint8_t *src, int32_t srcStep, int32_t srcWidth,
                                               int32_t srcHeight, int32_t *dst, int32_t dstStep, int32_t winW,
                                               int32_t winH, float centreX, float centreY);

/* Pyramidal Lucas-Kanade: flags 1 / 2 = the pyramid of A / B is already in
 * its buffer, 4 = featuresB holds initial guesses. A pyramid buffer must hold
 * the levels 1..L one after another, level l taking ((w_l + 7) & ~7) x h_l
 * bytes. */
TVH_API extern const int32_t QEV_kerY[3];
TVH_API extern const int32_t QEV_kerX[3];
TVH_API int32_t QEV_cmCalcOpticalFlowPyrLK(MHandle hMem, void *imgA, void *imgB, void *pyrA, void *pyrB,
                                           const float *featuresA, float *featuresB, int32_t count, int32_t winX,
                                           int32_t winY, int32_t levels, uint8_t *status, float *error,
                                           cmTermCriteria criteria, int32_t flags);
TVH_API int32_t QEV_cmCalcPyramid(MHandle hMem, void *image, void *pyramid, int32_t levels);

/* ==== feature tracking and flow alignment ================================= */

/* Motion grid filled with the mean displacement (too few points for a fit). */
enum { QEV_GRID_MEAN = 102 };

/* Binary patch descriptor: 256 comparisons of 7 x 7 box sums in the 37 x 37
 * patch around (x, y), edge pixels repeated; 32 bytes, bit k of byte j is
 * pair 8j + k. Returns pOut, or null (nothing written) for a null plane or
 * output or an empty plane. */
TVH_API uint8_t *QEV_ExtractBriefDescriptor(const uint8_t *pPlane, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                            int32_t x, int32_t y, uint8_t *pOut);
/* Differing bits of two descriptors, 0..256; 256 when either is null. */
TVH_API int32_t QEV_GetHammingDist(const uint8_t *pDesc1, const uint8_t *pDesc2);
/* Distance of the descriptors of A at (xA, yA) and B at (xB, yB); 256 when a
 * plane is null or empty. */
TVH_API int32_t QEV_GetBriefDist(const uint8_t *pPlaneA, int32_t lPitchA, int32_t lWidthA, int32_t lHeightA,
                                 const uint8_t *pPlaneB, int32_t lPitchB, int32_t lWidthB, int32_t lHeightB,
                                 int32_t xA, int32_t yA, int32_t xB, int32_t yB);
/* The same over plane 0 of two image records; 256 for a null record. */
TVH_API int32_t QEV_GetImageBriefDist(const OSKV_OFFSCREEN *pImgA, const OSKV_OFFSCREEN *pImgB, int32_t xA,
                                      int32_t yA, int32_t xB, int32_t yB);

/* Feature tracker (fields internal). */
typedef struct QEV_TRACKER QEV_TRACKER;

/* Sets up tracking on the reference small image (0x604): point and flow
 * buffers, the work image pTrackImg, the tracker and its corners (a 5 x 4
 * grid of cells, 4 x 5 for a portrait image, up to 8 per cell). 0; 2 for a
 * null argument; 4 when a buffer, the work image or the tracker cannot be
 * made (what was attached stays for QEV_FreeOpticalFlowMemory). */
TVH_API int32_t QEV_InitRefFrame(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pRefImg);
/* Tracker with two pyramid buffers of width x (height / 2) from hMem; null
 * when anything cannot be allocated (nothing is left behind). */
TVH_API QEV_TRACKER *QEV_CreateTracker(MHandle hMem, int32_t lWidth, int32_t lHeight);
TVH_API void QEV__FreeTracker(QEV_TRACKER *pTracker);
/* Corners of plane 0 on a lCols x lRows grid of cells inside a 5-pixel
 * margin, at most min(lPerCell, 8) per cell, no two closer than a third of
 * the smaller cell side; copied to pX, pY (lCols x lRows x 8 entries) when
 * both are given. Returns the number found. */
TVH_API int32_t QEV_CreateFeaturePoints(QEV_TRACKER *pTracker, OSKV_OFFSCREEN *pRefImg, int32_t lCols, int32_t lRows,
                                        int32_t lPerCell, float *pX, float *pY);
/* Tracks the reference points into pImg (same size as the reference) and
 * scores each pair by descriptor distance; tracked positions (lost points
 * keep their reference position) go to pX, pY when both are given. Returns
 * the point count, or 0 when the tracking call fails. */
TVH_API int32_t QEV_GlobalMatching(QEV_TRACKER *pTracker, OSKV_OFFSCREEN *pImg, float *pX, float *pY);
/* n trackers, each on a pool of its own (6 x width x height bytes); 0, or 4
 * on the first failure (entries not made are null). */
TVH_API int32_t QEV_CreateTrackerArray(int32_t lOwner, int32_t lWidth, int32_t lHeight, QEV_TRACKER **ppTrackers,
                                       int32_t n);
TVH_API void QEV_FreeTrackerArray(QEV_TRACKER **ppTrackers, int32_t n);
/* Corners detected once (tracker 0) and shared by all n trackers. */
TVH_API int32_t QEV_CreateFeaturePointsArray(QEV_TRACKER **ppTrackers, int32_t n, OSKV_OFFSCREEN *pRefImg,
                                             int32_t lCols, int32_t lRows, int32_t lPerCell, float *pX, float *pY);
/* Keeps the points with a non-zero status and an error below 500 (either
 * array may be null); returns the number kept. */
TVH_API int32_t QEV_ExtractFeaturePoints(const float *pPts, const uint8_t *pStatus, const float *pError,
                                         int32_t lCount, float *pX, float *pY);
/* Mean absolute difference of the (2r + 1)^2 windows of each tracked pair
 * (NV12, NV21: luma and both chroma bytes; 0x604: three planes), 10000 for a
 * lost point or an empty window; returns the number of tracked points, 0 for
 * unequal images. */
TVH_API int32_t QEV_CalcMatchError(QEV_TRACKER *pTracker, const OSKV_OFFSCREEN *pImgA, const OSKV_OFFSCREEN *pImgB,
                                   int32_t *pOut);

/* Refines the alignment of frame lFrameIdx on its small image pImg (the
 * frame's 0x604 copy in pTrackImg): luma matched to the reference, corners
 * tracked, motion grid fitted, pSmallImgList[f] and a new pScaleDstImg[f]
 * warped by it; writes the slot's difference mask and tile offset grids and
 * the new global shift (whole full-frame pixels of the lWidth x lHeight
 * frame) through pShiftX, pShiftY. u32Format and lPitch are not read. A
 * motion the grid rejects, or a failed tracking call, applies no motion and
 * gives shift (0, 0). 0; 2 bad argument; 4 a buffer missing, or the tile
 * grids or mask not allocated (nothing is changed then); the image creation
 * status; 6 cancelled. */
TVH_API int32_t QEV_Alignment2ImageByOpticalFlow_Easy(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImg,
                                                      uint32_t u32Format, int32_t lWidth, int32_t lHeight,
                                                      int32_t lPitch, int32_t *pShiftX, int32_t *pShiftY,
                                                      int32_t lFrameIdx, QEV_PROCESSCB fnCallback, void *pUserData);
/* Fuller form, not used by the run: reference frame 0 (its histogram and
 * pScaleDstImg[0]), lFrameIdx 1 or 2 (slot lFrameIdx - 1, else 2), then a
 * per-tile shift search on the full frames' luma (pRefLuma, pLuma of
 * u32Format at lPitch) where isolated changed pixels gather; that search's
 * status is passed on, its shifts are not kept. */
TVH_API int32_t QEV_Alignment2ImageByOpticalFlow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImg,
                                                 uint8_t *pRefLuma, uint8_t *pLuma, uint32_t u32Format,
                                                 int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pShiftX,
                                                 int32_t *pShiftY, int32_t lFrameIdx, QEV_PROCESSCB fnCallback,
                                                 void *pUserData);
/* Releases the tracker, the work image and the point and flow buffers. */
TVH_API int32_t QEV_FreeOpticalFlowMemory(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Zeroes both grids of a w x h image with 2^s-pixel cells. */
TVH_API void ClearGridOffset(float *pGridX, float *pGridY, int32_t lWidth, int32_t lHeight, int32_t s);
/* Plane 0 through the 256-byte table; returns 1. */
TVH_API int32_t QEV_AdjustOverImage(OSKV_OFFSCREEN *pImg, const uint8_t *pTable);

/* Motion grid from n matched points (displacement = reference - tracked
 * position): an affine check (outliers 0.2, residual 2 pixels), the mean of
 * the points within 2 pixels of it (limit: a tenth of w and h), outlier
 * removal, then per node of (ceil(w / 2^s) + 1) x (ceil(h / 2^s) + 1) a
 * distance-weighted mean. Returns 0 fitted, QEV_GRID_MEAN every node the
 * mean, 101 mean beyond the limit (grid not written), 3 degenerate (grid not
 * written), 2 null outputs or s outside 0..30. Flags end as 1 used, 0 not. */
TVH_API int32_t QEV_CalcGridOffsetXY(int32_t *pFlags, const float *pRefX, const float *pRefY, const float *pDispX,
                                     const float *pDispY, int32_t n, int32_t w, int32_t h, int32_t s, float *pGridX,
                                     float *pGridY, float *pMeanX, float *pMeanY);
/* Affine check alone: 0 accepted (flags hold rounded residuals) or 3. */
TVH_API int32_t QEV_affineFilter(const float *pRefX, const float *pRefY, const float *pDispX, const float *pDispY,
                                 int32_t *pFlags, int32_t n, double dOutlier, int32_t lThresh);
/* Node fit of the flagged points (a flag is the point's weight factor);
 * returns the number of flagged points. */
TVH_API int32_t QEV_simpleGridFitWithWeight(const float *pRefX, const float *pRefY, const float *pDispX,
                                            const float *pDispY, const int32_t *pFlags, int32_t n, int32_t w,
                                            int32_t h, int32_t s, float *pGridX, float *pGridY);
/* Grid for a destination of another size (no mean, limit or outlier
 * removal); 0, 2 when no point was flagged, or the affine check's 3. */
TVH_API int32_t QEV_CalcGridOffsetXY_Scale(int32_t *pFlags, const float *pRefX, const float *pRefY,
                                           const float *pDispX, const float *pDispY, int32_t n, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH, int32_t s, float *pGridX,
                                           float *pGridY);

/* Block mesh warp by a motion grid of 2^s-pixel blocks (s 1..10): each
 * output pixel samples the source at its position minus the bilinearly
 * blended node displacement. Only block parts whose samples lie inside the
 * source are written; pValidRect receives the area so filled. The processing
 * rectangle (null: whole image; clipped to it) selects whole blocks. Formats
 * 0x604, NV12, NV21, I420, 0x503, 0x504 (packed: even widths). Returns 0; 2 for a null image or
 * grid, unequal sizes, s out of range or unequal I420 source chroma pitches;
 * 3 for unequal or other formats. */
TVH_API int32_t QEV_AlignImageWithBlock(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                        const float *pGridY, int32_t s, const QEV_RECT *pProcRect,
                                        QEV_RECT *pValidRect);
/* The valid rectangle of that warp alone. */
TVH_API QEV_RECT QEV_GetAlignImageCropRect(int32_t lWidth, int32_t lHeight, const float *pGridX,
                                           const float *pGridY, int32_t s, QEV_RECT *pOut);

/* Copies every pixel outside the rectangle from pSrc to pDst, plane by plane
 * (chroma rectangles rounded inward). 0; 2 for a null image, unequal formats,
 * sizes or pitches, or a rectangle that is empty or leaves the image; 3 for a
 * format other than NV12, NV21, I420, 0x503, 0x504. */
TVH_API int32_t QEV_FillAlignedImageEdge(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_RECT *pRect);
/* Warps an NV21 or NV12 image by one projective transform: destination
 * (x, y) samples the source at ((a0 x + a1 y + t0) / d, (a2 x + a3 y + t1) / d),
 * d = 1 - p0 x - p1 y; pixels mapped outside keep their values. pOut (may be
 * null) receives {0, 0, W, H}. Returns 1; 2 for null images or transform,
 * other formats, unequal formats or sizes. */
TVH_API int32_t QEV_AlignWithRefImage_Perspective_NV21(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                                       const double a[4], const double t[2], const double p[2],
                                                       QEV_RECT *pOut);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_VISION_H */
