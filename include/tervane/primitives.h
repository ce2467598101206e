/*
 * Image primitives: integer-factor scaling and the fixed-ratio resamplers
 * of each pixel format, small-map filters and morphology, the `img` record
 * and its utilities, guided and box filters, and the bilinear,
 * nearest-neighbour and bicubic resizers. Internal to the engine; exported
 * for its tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_PRIMITIVES_H
#define TERVANE_HDR_PRIMITIVES_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== image primitives ===================================================== */

/* Scale rectangle: right and bottom are the last column and row inside. */
typedef struct {
    int32_t left;
    int32_t top;
    int32_t right;  /* inclusive */
    int32_t bottom; /* inclusive */
} QEV_SCALERECT;

/* Reduces a rectangle (null: the whole frame) of an NV12, NV21, I420, I422H
 * or LPI422H frame by lScale (1..8) into planar 4:4:4. The rectangle is
 * trimmed to whole 2N x 2N cells. With lAlloc set the destination record is
 * described (0x604, Wo x Ho) with planes from one pool block that the caller
 * frees through plane 0. Returns 2 for lScale < 1, a missing record, a
 * rectangle outside the source or a destination that cannot hold the
 * output; 4 when the planes cannot be allocated; otherwise 0, also for an
 * unsupported format or lScale > 8 (nothing written). */
TVH_API int32_t KRD_ScaleCropImage(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                   const QEV_SCALERECT *pRect, int32_t lScale, int32_t lAlloc);
/* KRD_ScaleCropImage without a pool or allocation; always returns 0. */
TVH_API int32_t QEV_ScaleCropImage(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                   const QEV_SCALERECT *pRect, int32_t lScale);
/* Writes the reduced source rectangle into pDstRect of a larger planar 4:4:4
 * image; pDstRect's left and top are rounded down to even and written back.
 * Never allocates. */
TVH_API int32_t PELKIN_ScaleCropImage(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDstImg,
                                      const QEV_SCALERECT *pSrcRect, QEV_RECT *pDstRect, int32_t lScale,
                                      int32_t lAlloc);

/* Integer-factor down-scalers: (source, destination planar 4:4:4, rectangle
 * trimmed to 2N x 2N cells). Output rows step by the destination pitches. */
TVH_API void ResampleImage1_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage9_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage10_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage11_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage12_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage13_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage14_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
/* 4:3 on I420: every 4 x 4 block gives 3 x 3 picked pixels. */
TVH_API void ResampleImage_4_3_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage9_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage10_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);

/* Small-map filters. Box means over (2r + 1)^2 windows with replicated
 * edges, in place; with lAllCells 0 the 16-bit form keeps negative cells
 * (markers). 0, 2 for a radius outside 0..127, 4 without memory. */
TVH_API int32_t QEV_BoxBlur(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight, int32_t lRadius,
                            int32_t lAllCells);
TVH_API int32_t QEV_BoxBlur_Byte(MHandle hMem, uint8_t *pMap, int32_t lWidth, int32_t lHeight, int32_t lRadius,
                                 int32_t lFlag);
/* Interior cells become the minimum over their five-cell cross. */
TVH_API int32_t QEV_LumLowExtend(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight);
/* Separable [1 2 1] smoothing, rounded half up. */
TVH_API int32_t QEV_SmoothCombine3x3(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight);
/* Grey dilation and erosion over the clipped (2r + 1)^2 window (erosion in
 * y only for YDirect); the result is taken only inside the bounds or at or
 * below the threshold. Pitches in cells; source and destination differ. */
TVH_API void QEV_MorphDilation(const int16_t *pSrc, const int16_t *pUnused, int16_t *pDst, int32_t lWidth,
                               int32_t lHeight, int32_t lPitch, int32_t lRadius, int32_t lLow, int32_t lHigh);
TVH_API void QEV_MorphErosion(const int16_t *pSrc, int16_t *pDst, int32_t lWidth, int32_t lHeight, int32_t lPitch,
                              int32_t lRadius, int32_t lThresh);
TVH_API void QEV_MorphErosionYDirect(const int16_t *pSrc, int16_t *pDst, int32_t lWidth, int32_t lHeight,
                                     int32_t lPitch, int32_t lRadius, int32_t lThresh);

/* 0/255 byte-mask morphology with 4-neighbours, in place. */
TVH_API void QEV_Erode_AAP(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Erode_N(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lTimes);
TVH_API void QEV_Dilate_AAP(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Dilate_N(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lTimes);
/* Copies the mask and clears interior pixels with fewer than two non-zero
 * 4-neighbours; returns 0. */
TVH_API int32_t QEV_RemoveIsolateBlock_MByte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
/* Builds pCellHighlightMask (255 where the chroma is blended from the
 * reference, dilated by one block) from pMapRefY and the handle's
 * lHighRampLow, pCellWeightLow and pMapRefHighlightY. The delta and U3/V4
 * maps are not read. 0; 2 for a missing handle or an empty map; 4 when a map
 * is missing or the mask cannot be allocated. */
TVH_API int32_t QEV_BlendingImage_UVRegion(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMapDeltaU,
                                           int16_t *pMapDeltaV, int16_t *pMapRefY, int16_t *pMapU3,
                                           int16_t *pMapV4, int32_t lMapW, int32_t lMapH);

/* Argument block of the small-image thread: source frame, prepared 0x604
 * destination, frame index (not read). */
typedef struct {
    const OSKV_OFFSCREEN *pSrc;
    OSKV_OFFSCREEN *pDst;
    int32_t lIndex;
} QEV_DOWNSAMPLEARG;

/* Thread start routine: reduces the whole source by 8 into the destination
 * (KRD_ScaleCropImage without pool or allocation); its status is the
 * thread's result, 2 for a null block. */
TVH_API void *QEV_ThreadDownSamlple(void *pArg);
/* Quarter decimators: a W x H map (rows lPitch elements apart) into a packed
 * ceil(W/4) x ceil(H/4) map; the last column and row repeat their neighbour.
 * The sixth argument is not read. */
TVH_API void ResampleImage4_MByte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                                  int32_t lPitch, int32_t lUnused);
TVH_API void ResampleImage4_MLong(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight,
                                  int32_t lPitch, int32_t lUnused);

/* Map bands and size changes; maps are row-major, rows w elements apart.
 * Banded copies give (w + 2) x (h + 2) maps with replicated borders; the
 * "4Size" copies pad w x h to multiples of four (repeating the last column
 * and row), "Naro" cuts them back. Every function returns 0 and writes
 * nothing for empty sizes or null maps, except where noted. */
TVH_API int32_t QEV_BandSize(const uint16_t *pSrc, uint16_t *pDst, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_BandSize_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight);
/* Banded copy into a lDstWidth x lDstHeight buffer, the right and bottom
 * bands widened to fill it; 2 when the buffer is narrower than w + 1 or
 * lower than h + 1. */
TVH_API int32_t QEV_BandSizesd_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight,
                                     int32_t lDstWidth, int32_t lDstHeight);
TVH_API int32_t QEV_Band4Size_Mbyte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_Band4Size_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight);
/* As QEV_Band4Size_Mbyte with every byte v mapped to (v - 128) / 8 + 128. */
TVH_API int32_t QEV_Band4Size_Mbyte_over(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
/* Interior bytes become the mean absolute difference to their four
 * neighbours, in place; 4 (plane unchanged) when the scratch plane cannot be
 * allocated. */
TVH_API int32_t QEV_Band4Size_grad(uint8_t *pPlane, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_Naro4Size_Mbyte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_Naro4Size_MInt32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight);
/* Four-times enlargement by repetition: dst(y, x) = q[(y / 4) * pitch + x / 4]. */
TVH_API int32_t QEV_Rmap4Size_MInt32(const int32_t *pQuarter, int32_t *pDst, int32_t lQuarterPitch, int32_t lUnused,
                                     int32_t lWidth, int32_t lHeight);
/* Widens the handle's blend-region mask (radius-32 box mean) and quantises
 * it to even values 0..254 or 255, in place; nothing without a mask. */
TVH_API void QEV_ReCal_mask(QEV_EXP_HANDLE *pExpHandle, int32_t lWidth, int32_t lHeight);
/* full = (full x (256 - m) + q x m) >> 8 under the blend-region mask m; the
 * full map stays as it is without a mask. */
TVH_API int32_t QEV_Rmap4Size_MInt32_New(QEV_EXP_HANDLE *pExpHandle, const int32_t *pQuarter, int32_t *pFull,
                                         int32_t lQuarterPitch, int32_t lUnused, int32_t lWidth, int32_t lHeight);

/* Small interleaved image with a row table: row y = imageData + y x rowBytes.
 * bitDepth 8 (bytes) or 32 (signed values). */
typedef struct {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t dataBytes; /* rowBytes x height */
    int32_t channels;
    int32_t bitDepth;
    uint8_t *imageData;
    uint8_t **access;
} img;

/* img records: createimg gives zeroed data with rows rounded up to 4 bytes;
 * null for sizes <= 0, sizes that do not fit, or a missing block (every
 * block obtained is returned). A pesudo record wraps the caller's pixels and
 * owns only its row table. Releases take the caller's pointer, null it, and
 * accept null. Per-pixel functions loop over the first record's size
 * (byte2int: the destination's); the others must be at least as large. */
TVH_API img *createimg(MHandle hMem, int32_t lWidth, int32_t lHeight, int32_t lBitDepth, int32_t lChannels);
TVH_API img *cloneimg(MHandle hMem, const img *pSrc);
TVH_API img *createimg_pesudo(MHandle hMem, uint8_t *pData, int32_t lWidth, int32_t lHeight, int32_t lBitDepth,
                              int32_t lChannels, int32_t lRowBytes);
TVH_API void release_img(MHandle hMem, img **ppImg);
TVH_API void release_img_pesudo(MHandle hMem, img **ppImg);
/* Zeroes dataBytes bytes; returns imageData. */
TVH_API uint8_t *clear_img(img *pImg);
/* (11 s0 + 59 s1 + 30 s2) / 100 and max(s0, s1, s2) of a 3-or-more-channel
 * source into one byte per pixel; nothing for fewer channels. */
TVH_API void to_gray(const img *pSrc, img *pDst);
TVH_API void to_maxgray(const img *pSrc, img *pDst);
/* Does nothing; returns 0. */
TVH_API int32_t resize_Cubic1(void);
/* Q8 bilinear resize of 8-bit records over the channels both have; nothing
 * for a side below 1. resize_bgr is the same function. */
TVH_API void resize_a(const img *pSrc, img *pDst);
TVH_API void resize_bgr(const img *pSrc, img *pDst);
/* |A - B|, and the largest of |A - B|, |A - G| (, |A - D|, |A - E|) per byte. */
TVH_API void img_subnorm(const img *pA, const img *pB, img *pOut);
TVH_API void img_subnorm3(const img *pA, const img *pB, const img *pG, img *pOut);
TVH_API void img_subnorm2(const img *pA, const img *pB, const img *pG, const img *pD, const img *pE, img *pOut);
/* Low 8 bits of each 32-bit sample into a packed buffer, and back zero-extended. */
TVH_API void int2byte(const img *pSrc, uint8_t *pBuf);
TVH_API void byte2int(const uint8_t *pBuf, int32_t lUnused, img *pDst);
/* L, a, b bytes (a and b centred on 128) of 3-or-more-channel records. */
TVH_API void img_lab(const img *pSrc, img *pDst);
/* 255 where A or B is non-zero, else 0. */
TVH_API void img_or(const img *pA, const img *pB, img *pOut);
/* qsort comparator of 32-bit values, ascending: -1, 0 or 1. */
TVH_API int32_t compare(const void *pA, const void *pB);

/* Guided filters: Q = mean(a) I + mean(b) over clipped (2r + 1)^2 windows,
 * with a, b fitted per pixel (a in Q8). 1dI: 32-bit P and Q, regularising
 * term 16, logs its buffers; 1d: 8-bit P and Q, term 5, result clamped.
 * P and Q have I's size; nothing is written for a negative radius, a
 * mismatched record or a missing block. */
TVH_API void guided_filter_1dI(MHandle hMem, const img *I, const img *P, img *Q, int32_t r);
TVH_API void guided_filter_1d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r);

/* Colour-guided filter (3-or-more-channel 8-bit guide, 8-bit P and Q) in
 * single precision with regularising term eps; pixels met before the first
 * invertible window use a zero model (Q = local mean of P). */
TVH_API void guided_filter_3d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r, float eps);
/* The same block by block on a mostly two-valued mask: blocks of one value 0
 * or 255 are copied, the others filtered over the block grown by r and
 * merged by maximum into a cleared Q; while eight or more blocks in ten are
 * mixed the whole image is filtered. Nothing for block counts below 1. */
TVH_API void guided_filter_bin_blocks3d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r, float eps,
                                        int32_t lBlockCols, int32_t lBlockRows);
/* Does nothing. */
TVH_API void guided_filter_bin_max3d(void);
/* Box means of I weighted by A' = 255 - A (A is inverted in place) over a
 * window of radius A' r / 255; pixels with no weight keep I. The full form
 * computes even rows and averages odd ones (a last odd row copies the row
 * above); the half form computes every row with windows half as high.
 * Return 1. */
TVH_API int32_t guided_box_alpha(MHandle hMem, const img *I, img *A, int32_t r, img *Q);
TVH_API int32_t guided_box_alpha_half(MHandle hMem, const img *I, img *A, int32_t r, img *Q);

/* Resizers. Bilinear forms sample at half-pixel centres with 7-bit
 * fractions. All return 0 and write nothing for a destination side below 1;
 * 2 for a missing buffer, a source side below 1, or a source row, column or
 * byte offset beyond 65535; 4 when the work block cannot be had. */
/* Nearest neighbour of 1 or 3 bytes per pixel (other values: 0, nothing). */
TVH_API int32_t vboImageResize_NN(MHandle hMem, const uint8_t *pSrc, int32_t lSrcPitch, int32_t lSrcWidth,
                                  int32_t lSrcHeight, uint8_t *pDst, int32_t lDstPitch, int32_t lDstWidth,
                                  int32_t lDstHeight, int32_t lBytesPerPixel);
/* One 8-bit plane; equal sizes copy row by row. */
TVH_API int32_t vboImageResize_BL_C1(MHandle hMem, const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight,
                                     int32_t lSrcPitch, uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight,
                                     int32_t lDstPitch);
/* Rows [lBandTop, lBandBottom) of the resized plane into pBand; everything
 * outside the valid rectangle (right and bottom exclusive) is 0. pWork holds
 * (3 x dstW + dstH) x 4 bytes and keeps the tables, built when *pTablesFlag
 * is non-zero (which is then cleared). Equal sizes copy the band's rows. 2
 * also for a band or valid columns outside the destination, a destination
 * pitch below its width or tables built for a smaller source; 4 for a null
 * work block. */
TVH_API int32_t vboImageResize_BL_Piece(uint8_t *pWork, int32_t *pTablesFlag, const uint8_t *pSrc,
                                        int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcPitch, uint8_t *pBand,
                                        int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch, int32_t lBandTop,
                                        int32_t lBandBottom, int32_t lValidLeft, int32_t lValidTop,
                                        int32_t lValidRight, int32_t lValidBottom);
/* A 0x201 (3 bytes per pixel), YUYV (even width), NV21 or I420 record into
 * one plane: B, G, R with lOutBGR 1 (0x201: its own channel order), grey
 * otherwise. 3 for any other format. */
TVH_API int32_t vboImageResize_BL(MHandle hMem, const OSKV_OFFSCREEN *pSrc, uint8_t *pDst, int32_t lDstWidth,
                                  int32_t lDstHeight, int32_t lDstPitch, int32_t lOutBGR);
/* vboImageResize_BL_C1 between two one-channel 8-bit records. */
TVH_API int32_t resize_C1(MHandle hMem, const img *pSrc, img *pDst);

/* Bicubic resize of one plane (cubic convolution, a = -0.5, Q10 weights,
 * source position k x S / D). The context's two pool blocks are made on
 * first use and freed by its owner with MMemFree; a later call with other
 * widths rebuilds the column table and, for a wider destination, replaces
 * the work block. */
typedef struct {
    void *pWorkBuf;
    void *pCoeffTab;
} CubicResizeState;
/* 0; 2 for a null context or buffer, or a side of 4 or less on either image
 * unless the sizes are equal (then the rows are copied); 4 without memory. */
TVH_API int32_t ImageResize_Cubic_C1(MHandle hMem, const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight,
                                     int32_t lSrcPitch, uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight,
                                     int32_t lDstPitch, CubicResizeState *pState);
/* The resampler: column table of {index, Q10 fraction} pairs, coefficient
 * table of 1025 {w0, w1} pairs, four row slots of dstW values (rotated in
 * place). Columns before lLeftCount and from lRightLimit on limit their taps. */
TVH_API void Resize_Bicubic_8u_C1(const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcPitch,
                                  uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch,
                                  int32_t lLeftCount, int32_t lRightLimit, const int32_t *pColTab,
                                  const int32_t *pCoefTab, int32_t **ppSlots);
/* Fills the 1025 x {w0, w1} Q10 kernel table (8200 bytes). */
TVH_API void InitCubicCoeffTab(int32_t *pTab);

/* Half-size point sampling of rows 0, 2, 4 ... into w x h output pixels:
 * mode 1 one byte per pixel (byte 2x), 2 three bytes (byte 6x + 1), 3 three
 * bytes kept (6x .. 6x + 2), 4 YUYV luma (byte 4x). Other modes and empty
 * sizes write nothing. The unnamed words are not read. Returns 0. */
TVH_API int32_t QEV_CreateDownImagePoint(intptr_t lUnused1, const uint8_t *pSrc, intptr_t lUnused3, intptr_t lUnused4,
                                         int32_t lSrcPitch, intptr_t lUnused6, intptr_t lUnused7, uint8_t *pDst,
                                         int32_t lWidth, int32_t lHeight, int32_t lDstPitch, intptr_t lUnused12,
                                         int32_t lMode);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_PRIMITIVES_H */
