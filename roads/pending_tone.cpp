// Placeholders for the deghosting front end and the crop rescale, which the
// tone road calls before their owners land: weak, so the real definitions
// replace them at link time. Each returns "unsupported".
#include "roads/tone_pending.h"

#define TVR_PENDING extern "C" __attribute__((weak))

TVR_PENDING int32_t QEV_AlignHighDynamicRangeImage_Stage1_Small(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, void *,
                                                                int32_t, OSKV_OFFSCREEN *, int32_t, int32_t,
                                                                QEV_PROCESSCB, void *)
{
    return QEV_ERR_FORMAT;
}
TVR_PENDING int32_t QEV_Warpp_And_Caldif(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *) { return QEV_ERR_FORMAT; }
TVR_PENDING int32_t Cal_Pre_Mask_Grad(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *) { return QEV_ERR_FORMAT; }
TVR_PENDING int32_t Cal_SmallImg(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *) { return QEV_ERR_FORMAT; }
TVR_PENDING int32_t Cal_deletaY_Down(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *) { return QEV_ERR_FORMAT; }
TVR_PENDING int32_t QEV_creat_Test_Blend(MHandle, QEV_EXP_HANDLE *) { return QEV_ERR_FORMAT; }
TVR_PENDING int32_t ImageResizeBasedRect(MHandle, OSKV_OFFSCREEN *, OSKV_OFFSCREEN *, QEV_RECT *)
{
    return QEV_ERR_FORMAT;
}
