// Placeholders for functions whose owners have not landed yet: weak, so the
// real definition replaces them at link time. Each returns "unsupported".
#include "core/engine_handle.h"

// Tone road driver (not yet built).
extern "C" __attribute__((weak)) int32_t QEV_AlignHighDynamicRangeImage_Tone(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, void *, int32_t, OSKV_OFFSCREEN *, int32_t, void *, int32_t, QEV_PROCESSCB, void *, int32_t, int32_t) { return 3; }
// Deferred band fusion of the tone road (not yet built).
extern "C" __attribute__((weak)) int32_t QEV_Processing_GetResult(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, int32_t, OSKV_OFFSCREEN *, int32_t, int32_t, int32_t) { return 3; }
