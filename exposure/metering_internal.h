/* Internal entry of the metering pre-calculation: the exported operation
 * computes the bordered level map and the level table and has nowhere to
 * put them; this form copies them out when given room (the bordered map
 * (lStatMapW + 2) x (lStatMapH + 2) bytes, the table 255 doubles). */
#ifndef TERVANE_EXPOSURE_METERING_INTERNAL_H
#define TERVANE_EXPOSURE_METERING_INTERNAL_H

#include "core/engine_handle.h"

int32_t tvh_precal_exposure(QEV_EXP_HANDLE *h, uint8_t **planes, int32_t count, int32_t W, int32_t H, int32_t pitch,
                            int32_t strength, uint32_t format, QEV_PROCESSCB cb, void *user, uint8_t *pBordered,
                            double *pTable);

#endif
