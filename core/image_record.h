/* Image-record helpers shared inside the engine: the plane layout of each
 * pixel-format code and the rectangle check. */
#ifndef TERVANE_CORE_IMAGE_RECORD_H
#define TERVANE_CORE_IMAGE_RECORD_H

#include "tervane_hdr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets format, width, height and the table pitches of planes 0..2 (0 for
 * planes the format lacks) and their row counts into rows; plane pointers
 * are not touched. 0; 2 for a null record, a negative size or a pitch beyond
 * 32 bits; 3 for an unsupported code. */
int32_t QEV_InitImageLayout_UKL(OSKV_OFFSCREEN *pImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                int32_t lRows[3]);

/* Plane count (1..3) and per-plane rows of the record's format and height;
 * 3 for an unsupported code (count 1, rows of plane 0 only). */
int32_t QEV_GetImagePlaneInfo_UKL(const OSKV_OFFSCREEN *pImg, int32_t lRows[3], int32_t *pCount);

/* The frames a run is given, checked before anything reads them: every
 * input record (lImgNum of them) and, when pOutImgs is given, the three
 * output records have frame 0's format, width, height and pitches; every
 * plane the format has is present; every pitch holds a row (semi-planar
 * chroma rows share the luma pitch) and pitch x rows fits in 31 bits; the
 * frame is at least lMinSide pixels on each side. 0; 2 otherwise; 3 for a
 * format code without a layout. */
int32_t tvh_CheckRunRecords(const OSKV_OFFSCREEN *pInImgs, int32_t lImgNum, const OSKV_OFFSCREEN *pOutImgs,
                            int32_t lMinSide);

/* 1 when every plane the record's format has is present and each pitch
 * holds a row of its width (an interleaved chroma row of an odd width may
 * end at its last byte, a half-width planar chroma row holds width / 2 bytes
 * as the record layout gives it); a code without a layout is judged by
 * plane 0. */
int32_t tvh_RecordUsable(const OSKV_OFFSCREEN *pImg);

/* 1 when 0 <= left <= right <= width and 0 <= top <= bottom <= height. */
int32_t QEV_IsValidRect_UKL(const QEV_RECT *pRect, int32_t lWidth, int32_t lHeight);

#ifdef __cplusplus
}
#endif

#endif
