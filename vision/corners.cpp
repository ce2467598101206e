/* Corner detector on 8-bit one-channel images, integer throughout: Sobel
 * derivatives, their products summed over 3 x 3 boxes, the response
 * c (a / 36720) - (Sxy / 36720) Sxy with 500 taken off both diagonal sums,
 * a to-zero threshold relative to the strongest response, then greedy
 * picking of maxima with a circular exclusion zone around each pick. Only
 * ten rows of derivatives and products are held at a time. */
#include <stddef.h>
#include <stdint.h>

#include "tervane_hdr.h"
#include "vision/vision_internal.h"

namespace {

const int32_t kStrip = 10; /* rows of each work buffer */

/* Response of one pixel from its summed products. The products are taken in
 * 64 bits and saturated, though 8-bit input keeps them below 2^31. */
inline int32_t response(int32_t sxx, int32_t sxy, int32_t syy)
{
    const int32_t a = sxx - 500, c = syy - 500;
    if (a <= 0 || c <= 0 || a <= 36720) return 0;
    const int64_t r = (int64_t)c * (a / 36720) - (int64_t)(sxy / 36720) * sxy;
    if (r <= 0) return 0;
    return r > INT32_MAX ? INT32_MAX : (int32_t)r;
}

int32_t thresholdOf(int32_t maxR, float quality)
{
    const float t = (float)maxR * quality;
    if (!(t == t)) return 0;
    if (t >= 2147483648.0f) return INT32_MAX;
    if (t < -2147483648.0f) return INT32_MIN;
    return (int32_t)t;
}

struct Work {
    icmFilterState *sx = nullptr, *sy = nullptr, *box = nullptr;
    void *block = nullptr;
};

void releaseWork(MHandle hMem, Work &w)
{
    QEV_icmFilterFree(hMem, &w.sx);
    QEV_icmFilterFree(hMem, &w.sy);
    QEV_icmFilterFree(hMem, &w.box);
    QEV_cmFree(hMem, &w.block);
}

/* Fills the response image strip by strip and returns the largest response,
 * or a negative status. */
int32_t responseMap(MHandle hMem, const cmMat &img, cmMat &resp, int32_t *maxOut)
{
    const int32_t W = img.cols, H = img.rows;
    Work w;
    int32_t r = QEV_icmSobelInitAlloc(hMem, W, 4, 3, 1, 0, &w.sx);
    if (!r) r = QEV_icmSobelInitAlloc(hMem, W, 4, 3, 0, 1, &w.sy);
    if (!r) r = QEV_icmBlurInitAlloc(hMem, W, 7, 3, 3, &w.box);
    if (r) {
        releaseWork(hMem, w);
        return r;
    }
    w.block = QEV_cmAlloc(hMem, (uint32_t)(160 * (uint64_t)W));
    if (!w.block) {
        releaseWork(hMem, w);
        return QEV_CM_NOMEM;
    }
    int16_t *ix = (int16_t *)w.block, *iy = ix + (ptrdiff_t)kStrip * W;
    int32_t *prod = (int32_t *)(iy + (ptrdiff_t)kStrip * W);

    const ptrdiff_t srcStep = img.step ? img.step : W, respStep = resp.step ? resp.step : 4 * (ptrdiff_t)W;
    const uint8_t *src = img.data;
    uint8_t *out = resp.data;
    int32_t maxR = 0;
    int32_t remaining = H;
    bool firstStrip = true;
    while (remaining > 0) {
        /* Images of up to ten rows go through in one call; taller ones take
         * a first strip of ten, middles of nine and a last one of seven or
         * fewer, so no call writes more than ten rows. */
        int32_t rows, stage;
        if (firstStrip) {
            rows = H <= kStrip ? H : kStrip;
            stage = H <= kStrip ? 0 : 1;
        } else if (remaining > 9) {
            rows = 9, stage = 4;
        } else if (remaining >= 8) {
            rows = remaining - 1, stage = 4;
        } else {
            rows = remaining, stage = 2;
        }
        firstStrip = false;
        cmSize roi = {W, rows};
        QEV_icmSobel_8u16s_C1R(src, (int32_t)srcStep, ix, 2 * W, &roi, w.sx, stage);
        roi.height = rows;
        QEV_icmSobel_8u16s_C1R(src, (int32_t)srcStep, iy, 2 * W, &roi, w.sy, stage);
        const int32_t n = roi.height;
        for (int32_t y = 0; y < n; ++y) {
            const int16_t *gx = ix + (ptrdiff_t)y * W, *gy = iy + (ptrdiff_t)y * W;
            int32_t *p = prod + (ptrdiff_t)y * 3 * W;
            for (int32_t x = 0; x < W; ++x) {
                p[3 * x] = gx[x] * gx[x];
                p[3 * x + 1] = gx[x] * gy[x];
                p[3 * x + 2] = gy[x] * gy[x];
            }
        }
        roi.height = n;
        QEV_icmBlur_32s_CnR(prod, 12 * W, prod, 12 * W, &roi, w.box, stage);
        for (int32_t y = 0; y < roi.height; ++y) {
            const int32_t *s = prod + (ptrdiff_t)y * 3 * W;
            int32_t *d = (int32_t *)out;
            for (int32_t x = 0; x < W; ++x) {
                const int32_t v = response(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
                d[x] = v;
                if (v > maxR) maxR = v;
            }
            out += respStep;
        }
        src += (ptrdiff_t)rows * srcStep;
        remaining -= rows;
    }
    releaseWork(hMem, w);
    *maxOut = maxR;
    return 0;
}

} // namespace

TVH_API int32_t QEV_cmGoodFeaturesToTrack(MHandle hMem, void *image, float *corners, int32_t *count, float quality,
                                          int32_t minDistance)
{
    cmMat iv;
    const cmMat *img = QEV_cmGetMat(image, &iv);
    if (!img) return QEV_CM_NULLPTR;
    const bool multi = ((img->type >> 3) & 3u) != 0;
    if (!count) return multi ? QEV_CM_NOTONECHANNEL : QEV_CM_NULLPTR;
    const int32_t maxCount = *count;
    *count = 0;
    if (multi) return QEV_CM_NOTONECHANNEL;
    if (!corners) return QEV_CM_NULLPTR;
    if (maxCount < 1) return QEV_CM_BADARG;
    const int32_t W = img->cols, H = img->rows;
    cmImage *respImg = QEV_cmCreateImage(hMem, W, H, 32 | QEV_CM_DEPTH_SIGN, 1);
    cmMat rv;
    const cmMat *resp = respImg ? QEV_cmGetMat(respImg, &rv) : nullptr;
    int32_t status = 0;
    if (!resp) {
        status = QEV_CM_NULLPTR;
    } else if (!img->data || !resp->data) {
        status = QEV_CM_NULLPTR;
    } else if (img->step < 0 || (H > 1 && img->step < 1)) {
        status = QEV_CM_BADSIZE;
    }
    /* With fewer than three rows or columns there is no interior pixel to
     * pick, and the streaming filters need two columns and rows to work. */
    if (status || W < 3 || H < 3) {
        QEV_cmReleaseImage(hMem, &respImg);
        return status;
    }

    int32_t maxR = 0;
    status = responseMap(hMem, *img, rv, &maxR);
    if (status) {
        QEV_cmReleaseImage(hMem, &respImg);
        return status;
    }
    status = QEV_cmThreshold(respImg, respImg, thresholdOf(maxR, quality));
    if (status) {
        QEV_cmReleaseImage(hMem, &respImg);
        return status;
    }

    const ptrdiff_t step = rv.step / 4;
    int32_t *R = (int32_t *)rv.data;
    const int64_t d = minDistance, d2 = d * d;
    int32_t k = 0;
    for (; k < maxCount; ++k) {
        int32_t best = 0, bx = 0, by = 0;
        for (int32_t y = 1; y < H - 1; ++y) {
            const int32_t *row = R + y * step;
            for (int32_t x = 1; x < W - 1; ++x)
                if (row[x] > best) best = row[x], bx = x, by = y;
        }
        if (best == 0) break;
        corners[2 * k] = (float)bx;
        corners[2 * k + 1] = (float)by;
        const int64_t x0 = bx - d < 0 ? 0 : bx - d, x1 = bx + d > W - 1 ? W - 1 : bx + d;
        const int64_t y0 = by - d < 0 ? 0 : by - d, y1 = by + d > H - 1 ? H - 1 : by + d;
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x)
                if ((x - bx) * (x - bx) + (y - by) * (y - by) < d2) R[y * step + x] = 0;
    }
    *count = k;
    QEV_cmReleaseImage(hMem, &respImg);
    return 0;
}
