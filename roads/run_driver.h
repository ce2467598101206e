/* Internal view of the run driver: the road functions it calls, replaceable
 * so that tests can script a road's statuses and reports. */
#ifndef TERVANE_ROADS_RUN_DRIVER_H
#define TERVANE_ROADS_RUN_DRIVER_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*QEV_PLAIN_ROAD_FN)(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, void *, int32_t,
                                     OSKV_OFFSCREEN *, int32_t, void *, int32_t, QEV_PROCESSCB,
                                     void *);
typedef int32_t (*QEV_TONEMAP_FN)(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, int32_t,
                                  OSKV_OFFSCREEN *, int32_t, int32_t, QEV_PROCESSCB, void *);
typedef int32_t (*QEV_TONE_ROAD_FN)(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, void *, int32_t,
                                    OSKV_OFFSCREEN *, int32_t, void *, int32_t, QEV_PROCESSCB,
                                    void *, int32_t, int32_t);

typedef struct {
    QEV_PLAIN_ROAD_FN fnAlign;     /* QEV_AlignHighDynamicRangeImage */
    QEV_TONEMAP_FN fnTonemap;      /* QEV_TonemapHighDynamicRangeImage */
    QEV_TONE_ROAD_FN fnToneRoad;   /* QEV_AlignHighDynamicRangeImage_Tone */
} QEV_ROAD_TABLE;

/* Test hook: the driver calls these roads instead (null restores the
 * engine's own). Not for use while a run is in progress. */
void QEV_SetRoadTable(const QEV_ROAD_TABLE *pRoads);

/* Copies the result between two output records by the format and height of
 * pFormatRec: height luma rows, then height / 2 chroma rows for NV12/NV21 or
 * height for LPI422H, each plane at its own records' pitches. */
void QEV_CopyResultImage(const OSKV_OFFSCREEN *pFormatRec, const OSKV_OFFSCREEN *pSrc,
                         OSKV_OFFSCREEN *pDst);

#ifdef __cplusplus
}
#endif

#endif
