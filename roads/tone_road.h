/* Internal view of the tone road: its band section, so that the bands'
 * threading and the end of a run can be driven on a handle prepared by other
 * means. */
#ifndef TERVANE_ROADS_TONE_ROAD_H
#define TERVANE_ROADS_TONE_ROAD_H

#include "core/engine_handle.h"

/* Fuses the four bands (three worker threads and the calling thread; a band
 * whose thread does not start runs on the calling thread), then finishes the
 * run: the crop rescale, the luma tone table restored, the run's buffers
 * released. The first failing band's status (the run is then not
 * finished). */
int32_t tvr_fuse_bands_and_finish(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                  OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx);

#endif
