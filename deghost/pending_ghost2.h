/* Functions this folder calls whose owners have not landed yet, declared as
 * their owners will export them. Removed as their branches are merged. */
#ifndef TERVANE_DEGHOST_PENDING_GHOST2_H
#define TERVANE_DEGHOST_PENDING_GHOST2_H

#include "tervane_hdr.h"

extern "C" {
typedef struct {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t dataBytes;
    int32_t channels;
    int32_t bitDepth;
    uint8_t *imageData;
    uint8_t **access;
} img;
img *createimg(MHandle hMem, int32_t width, int32_t height, int32_t bitDepth, int32_t channels);
void release_img(MHandle hMem, img **ppImg);
void guided_filter_1dI(MHandle hMem, img *pI, img *pP, img *pQ, int32_t r);
void QEV_Recal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs);
}

#endif
