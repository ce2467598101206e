/* Frame measuring: luma histogram, block means and the exposure value, the
 * exposure curve and the choice of the low, over and reference frames. */
#include <math.h>
#include <string.h>

#include "core/engine_handle.h"
#include "exposure/block_means.h"

namespace {

/* Step is the byte distance between two pixels' luma (1 planar, 2 packed). */
template <int Step, bool WithMap>
double measure(uint32_t *hist, const uint16_t *degamma, const uint8_t *luma, int32_t width, int32_t height,
               int32_t pitch, uint16_t *map, int32_t mapW, int32_t mapH)
{
    // Histogram and map are cleared before the size test, so an empty frame leaves both zeroed and
    // returns 1.0.
    memset(hist, 0, 256 * sizeof(uint32_t));
    if (WithMap) tvexp::clearMap(map, mapW, mapH);
    if (width <= 0 || height <= 0) return 1.0;

    const bool haveMap = WithMap && map && mapW > 0 && mapH > 0;
    const int32_t blocks = haveMap ? tvexp::fullBlockColumns(width, mapW) : 0;
    for (int32_t y = 0; y < height; y += 8) {
        const uint8_t *row = luma + (ptrdiff_t)y * pitch;
        int32_t x = 0;
        // Rows below the map still count in the histogram: x stays 0 and the loop after this block
        // takes the whole row.
        if (haveMap && (y >> 5) < mapH) {
            uint16_t *mapRow = map + (y >> 5) * mapW;
            for (int32_t bx = 0; bx < blocks; ++bx, x += 32) {
                const uint8_t a = row[x * Step], b = row[(x + 8) * Step];
                const uint8_t c = row[(x + 16) * Step], d = row[(x + 24) * Step];
                ++hist[a]; ++hist[b]; ++hist[c]; ++hist[d];
                // At most 4 sampled rows of 4 samples reach one entry, so the sum peaks at 16 *
                // 255 = 4080 and fits 16 bits.
                mapRow[bx] = (uint16_t)(mapRow[bx] + a + b + c + d);
            }
            tvexp::repeatPartialColumn(mapRow, width, mapW);
        }
        // Continues from where the blocks stopped, so no sample is counted twice.
        for (; x < width; x += 8) ++hist[row[x * Step]];
    }
    if (haveMap) tvexp::finishBlockMap(map, height, mapW, mapH);

    uint64_t sum = 0;
    for (int v = 0; v < 256; ++v) sum += (uint64_t)degamma[v] * hist[v];
    // Each sample stands for 8 x 8 pixels, hence the 64: 640 x 480 gives 4800 samples, and 4800 *
    // 64 is the pixel count. The result is inverse to the mean, so a brighter frame gets a smaller
    // value.
    const double m = 64.0 * (double)sum / ((double)width * (double)height);
    return m > 0.0 ? 880.64 / m : 1.0;
}

} // namespace

extern "C" {

TVH_API double QEV_CalExposureValueYPlaneAndAverage(MHandle, uint32_t *pHist, const uint16_t *pDegamma,
                                                    const uint8_t *pY, int32_t width, int32_t height,
                                                    int32_t pitch, uint16_t *pMap, int32_t mapW, int32_t mapH)
{
    return measure<1, true>(pHist, pDegamma, pY, width, height, pitch, pMap, mapW, mapH);
}

// Luma is the first byte of every two, so pixel x is read at byte 2 * x.
TVH_API double QEV_CalExposureValueYUYVAndAverage(MHandle, uint32_t *pHist, const uint16_t *pDegamma,
                                                  const uint8_t *pRow0, int32_t width, int32_t height,
                                                  int32_t pitch, uint16_t *pMap, int32_t mapW, int32_t mapH)
{
    return measure<2, true>(pHist, pDegamma, pRow0, width, height, pitch, pMap, mapW, mapH);
}

TVH_API double QEV_CalExposureValueYPlane(MHandle, uint32_t *pHist, const uint16_t *pDegamma, const uint8_t *pY,
                                          int32_t width, int32_t height, int32_t pitch)
{
    return measure<1, false>(pHist, pDegamma, pY, width, height, pitch, nullptr, 0, 0);
}

TVH_API double QEV_CalExposureValueYUYV(MHandle, uint32_t *pHist, const uint16_t *pDegamma,
                                        const uint8_t *pRow0, int32_t width, int32_t height, int32_t pitch)
{
    return measure<2, false>(pHist, pDegamma, pRow0, width, height, pitch, nullptr, 0, 0);
}

// Fills 4096 entries with a curve that has gain r in the lowest quarter, then bends up to reach
// 4095 at input 4095, so highlights are not cut off.
TVH_API int32_t QEV_CalExposureCurve(MHandle, double r, uint16_t *pCurve)
{
    if (!(r < 1.0)) { /* also a ratio that is not a number */
        for (int32_t i = 0; i < 4096; ++i) pCurve[i] = (uint16_t)i;
        return 0;
    }
    if (r < 0.0) r = 0.0; /* a negative gain would wrap in the u16 curve */

    // Fixed point with 29 fraction bits; adding 2^28 rounds to nearest. With r = 0.5, entry 1023
    // becomes 512.
    const int64_t R = (int64_t)(r * 536870912.0); /* 2^29 */
    for (int64_t i = 0; i < 1024; ++i) pCurve[i] = (uint16_t)(((int64_t)268435456 + i * R) >> 29);

    const double two46 = 70368744177664.0, two45 = 35184372088832.0;
    // Coefficients of a parabola scaled by 2^46, with one half added in Qc for rounding. It meets
    // the linear part at a quarter of 4095 with equal value and slope r. With r = 0.5, entry 1024
    // is 512 and entry 2048 is 1252, where the plain gain would give 1024.
    const int64_t Qa = (int64_t)(two46 * (1.0 + (r - 1.0) * 1.8888888888888888));
    const int64_t Qb = (int64_t)(two46 * 1.7777777777777777 * (1.0 - r) / 4095.0);
    const int64_t Qc = (int64_t)(two46 * 4095.0 * (1.0 - r) * 0.1111111111111111 + two45);
    for (int64_t i = 1024; i < 4096; ++i) {
        int64_t v = (Qb * i * i + Qa * i + Qc) >> 46;
        pCurve[i] = (uint16_t)(v < 0 ? 0 : v);
    }
    return 0;
}

// The largest value marks the darkest frame (low), the smallest the brightest (over), and the
// middle one is the reference: {1.0, 4.0, 0.25} gives low 1, over 2, ref 0. Ties still yield three
// different indices. QEV_CalUVHist reads the over index, so this has to run first.
TVH_API int32_t QEV_CalSelectImageByExposure(QEV_EXP_HANDLE *h, const double *e, int32_t count)
{
    int32_t low, over, ref;
    if (count == 3) {
        if (e[1] > e[0]) {
            if (e[2] > e[1]) { low = 2; over = 0; ref = 1; }
            else if (e[0] >= e[2]) { low = 1; over = 2; ref = 0; }
            else { low = 1; over = 0; ref = 2; }
        } else if (e[2] > e[0]) {
            low = 2; over = 1; ref = 0;
        } else if (e[1] > e[2]) {
            low = 0; over = 2; ref = 1;
        } else {
            low = 0; over = 1; ref = 2;
        }
    } else if (count == 2) {
        /* The reference is the brighter frame, the same as the over frame. */
        if (e[0] > e[1]) { low = 0; over = 1; ref = 1; }
        else { low = 1; over = 0; ref = 0; }
    } else {
        // Returns before the handle is written, so the earlier indices stay in place.
        return QEV_ERR_PARAM;
    }
    h->lImgIndexLow = low;
    h->lImgIndexOver = over;
    h->lImgIndex3 = ref;
    return 0;
}

} // extern "C"
