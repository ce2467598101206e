/* Functions this folder calls whose owners have not landed yet, declared as
 * their owners will export them. Removed as their branches are merged. */
#ifndef TERVANE_DEGHOST_PENDING_GHOST2_H
#define TERVANE_DEGHOST_PENDING_GHOST2_H

#include "tervane_hdr.h"

extern "C" {
int32_t QEV_SegRegionGrowLabel_MByte(MHandle hMem, const uint8_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                     uint16_t *pLabels, int16_t label, int32_t seedX, int32_t seedY,
                                     int32_t connectivity, int32_t thresh, int32_t *pMinX, int32_t *pMaxX,
                                     int32_t *pMinY, int32_t *pMaxY, int32_t mode);
}

#endif
