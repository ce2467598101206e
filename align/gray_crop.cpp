/* Luma windows of a frame as one-byte gray crops (zero outside the frame)
 * and the 2 x 2 mean that builds the search pyramid from them. */
#include <cstring>

#include "tervane_hdr.h"

extern "C" {

TVH_API int32_t QEV_CropImageToGrayImage(const uint8_t *pSrc, int32_t srcWidth, int32_t srcHeight,
                                         int32_t srcPitch, uint8_t *pDst, int32_t cropWidth, int32_t cropHeight,
                                         int32_t dstPitch, int32_t x0, int32_t y0, uint32_t format)
{
    int32_t step, first; /* byte step between luma samples, offset of the first one */
    switch (format) {
    case QEV_FMT_I420:
    case QEV_FMT_I422H:
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
    case QEV_FMT_LPI422H: step = 1; first = 0; break;
    case QEV_FMT_YUYV: step = 2; first = 0; break;
    case QEV_FMT_UYVY: step = 2; first = 1; break;
    default: return QEV_OK;
    }
    /* Columns of the window that lie inside the frame: [in0, in1). */
    int32_t in0 = x0 < 0 ? -x0 : 0;
    int32_t in1 = srcWidth - x0;
    if (in0 > cropWidth) in0 = cropWidth;
    if (in1 > cropWidth) in1 = cropWidth;
    if (in1 < in0) in1 = in0;
    for (int32_t i = 0; i < cropHeight; ++i) {
        uint8_t *d = pDst + (ptrdiff_t)i * dstPitch;
        const int32_t y = y0 + i;
        if (y < 0 || y >= srcHeight) {
            if (dstPitch > 0) std::memset(d, 0, (size_t)dstPitch);
            continue;
        }
        if (in0 > 0) std::memset(d, 0, (size_t)in0);
        if (in1 > in0) {
            const uint8_t *s = pSrc + (ptrdiff_t)y * srcPitch + (ptrdiff_t)(x0 + in0) * step + first;
            if (step == 1) {
                std::memcpy(d + in0, s, (size_t)(in1 - in0));
            } else {
                for (int32_t j = in0; j < in1; ++j, s += 2) d[j] = *s;
            }
        }
        if (cropWidth > in1) std::memset(d + in1, 0, (size_t)(cropWidth - in1));
    }
    return QEV_OK;
}

TVH_API int32_t QEV_CreateDownImage(const uint8_t *pSrc, int32_t srcPitch, int32_t srcHeight, uint8_t *pDst,
                                    int32_t dstWidth, int32_t dstHeight)
{
    (void)srcHeight;
    for (int32_t y = 0; y < dstHeight; ++y) {
        const uint8_t *r0 = pSrc + (ptrdiff_t)(2 * y) * srcPitch;
        const uint8_t *r1 = r0 + srcPitch;
        uint8_t *d = pDst + (ptrdiff_t)y * dstWidth;
        for (int32_t x = 0; x < dstWidth; ++x)
            d[x] = (uint8_t)(((uint32_t)r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) >> 2);
    }
    return QEV_OK;
}

} // extern "C"
