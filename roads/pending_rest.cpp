// Placeholders for the planar and packed single-pass fusers until their
// family lands: weak, so the real definitions replace them at link time.
// Each reports a missing buffer, which the whole-image driver passes on.
#include "roads/planar_fusers.h"

extern "C" {

TVH_API __attribute__((weak)) int32_t QEV_CombineI420(MHandle, QEV_EXP_HANDLE *, uint8_t **, int32_t, int32_t, int32_t,
                                              int32_t, uint8_t **, int32_t, uint8_t **, int32_t, const int32_t *,
                                              const int32_t *, const int32_t *, QEV_PROCESSCB, void *)
{
    return QEV_ERR_NOMEM;
}
TVH_API __attribute__((weak)) int32_t QEV_CombineI422H(MHandle, QEV_EXP_HANDLE *, uint8_t **, int32_t, int32_t, int32_t,
                                               int32_t, uint8_t **, int32_t, uint8_t **, int32_t, const int32_t *,
                                               const int32_t *, const int32_t *, QEV_PROCESSCB, void *)
{
    return QEV_ERR_NOMEM;
}
TVH_API __attribute__((weak)) int32_t QEV_CombineYUYV422(MHandle, QEV_EXP_HANDLE *, uint8_t **, int32_t, int32_t, int32_t,
                                                 int32_t, const int32_t *, const int32_t *, const int32_t *,
                                                 QEV_PROCESSCB, void *)
{
    return QEV_ERR_NOMEM;
}

} // extern "C"
