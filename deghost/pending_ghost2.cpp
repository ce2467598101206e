/* Weak stand-ins for functions of other folders that have not landed yet;
 * the real definitions replace them at link time. */
#include "deghost/pending_ghost2.h"

extern "C" {
/* Leaves the output as it is. */
__attribute__((weak)) void guided_filter_1dI(MHandle, img *, img *, img *, int32_t) {}
}
