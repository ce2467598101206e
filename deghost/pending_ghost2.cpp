/* Weak stand-ins for functions of other folders that have not landed yet;
 * the real definitions replace them at link time. Each reports failure or
 * does nothing. */
#include "deghost/pending_ghost2.h"

extern "C" {
__attribute__((weak)) img *createimg(MHandle, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
__attribute__((weak)) void release_img(MHandle, img **) {}
__attribute__((weak)) void guided_filter_1dI(MHandle, img *, img *, img *, int32_t) {}
__attribute__((weak)) void QEV_Recal_SmallImg(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *) {}
}
