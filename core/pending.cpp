// Placeholders for functions whose owners have not landed yet: weak, so the
// real definition replaces them at link time. Each returns "unsupported".
#include "core/engine_handle.h"

// Single-thread alignment (not yet assigned).
extern "C" __attribute__((weak)) int32_t QEV_Alignment3Image(MHandle, QEV_EXP_HANDLE *, uint8_t *, uint8_t *, uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t *, int32_t *, int32_t *, int32_t *, QEV_PROCESSCB, void *) { return 3; }
// Curve recalculation from the saved highlight/shadow knots (not yet assigned), used by the newer ghost pass.
extern "C" __attribute__((weak)) int32_t QEV_RecalHighlightShadowY_New(QEV_EXP_HANDLE *, uint32_t) { return 3; }
