/* Weak stand-ins for functions of other folders that have not landed yet;
 * the real definitions replace them at link time. Each reports failure. */
#include "deghost/pending_ghost2.h"

extern "C" {
__attribute__((weak)) int32_t QEV_SegRegionGrowLabel_MByte(MHandle, const uint8_t *, int32_t, int32_t, int32_t,
                                                           uint16_t *, int16_t, int32_t, int32_t, int32_t, int32_t,
                                                           int32_t *, int32_t *, int32_t *, int32_t *, int32_t)
{
    return 0;
}
}
