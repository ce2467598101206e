/* Stand-in for the pyramidal optical flow until it lands: weak, so the real
 * function replaces it at link time; it reports a bad argument and tracks
 * nothing. */
#include "tervane_hdr.h"

extern "C" __attribute__((weak)) int32_t QEV_cmCalcOpticalFlowPyrLK(MHandle, void *, void *, void *, void *,
                                                                    const float *, float *, int32_t, int32_t, int32_t,
                                                                    int32_t, uint8_t *, float *, cmTermCriteria,
                                                                    int32_t)
{
    return QEV_CM_BADARG;
}
