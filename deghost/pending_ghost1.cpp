/* Placeholders for the feature-tracking calls of the shift refinement until
 * the vision code lands: weak, so the real definitions replace them at link
 * time. Each reports the failure its caller copes with. */
#include "deghost/deghost_internal.h"

extern "C" {

__attribute__((weak)) int32_t QEV_InitRefFrame(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *) { return QEV_ERR_NOMEM; }

__attribute__((weak)) int32_t QEV_Alignment2ImageByOpticalFlow_Easy(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *,
                                                                    uint32_t, int32_t, int32_t, int32_t, int32_t *,
                                                                    int32_t *, int32_t, QEV_PROCESSCB, void *)
{
    return QEV_ERR_NOMEM;
}

__attribute__((weak)) int32_t QEV_FreeOpticalFlowMemory(MHandle, QEV_EXP_HANDLE *) { return QEV_OK; }

} // extern "C"
