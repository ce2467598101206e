/* Functions this folder calls whose owners have not landed yet, declared as
 * their owners will export them. Removed as their branches are merged. */
#ifndef TERVANE_DEGHOST_PENDING_GHOST2_H
#define TERVANE_DEGHOST_PENDING_GHOST2_H

#include "tervane_hdr.h"

extern "C" {
void guided_filter_1dI(MHandle hMem, img *pI, img *pP, img *pQ, int32_t r);
}

#endif
