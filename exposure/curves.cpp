/* Small numeric helpers of the exposure analysis: quantile points of a
 * histogram, their matching onto the 12-bit scale, piecewise-linear curves,
 * gamma encoding with a spline toe, bit lengths and the chroma-mean table. */
#include <math.h>

#include "core/engine_handle.h"

namespace {

/* 1/4095 as the double the encoders multiply by. */
const double kInv4095 = 0.0002442002442002442;

struct GammaShape {
    double g, knee, y1, m1;
};

GammaShape gammaShape(double gamma)
{
    GammaShape s;
    s.g = 1.0 / gamma;
    const double k = pow(32.0, 1.0 / (s.g - 1.0));
    s.knee = 2.0 * k;
    s.y1 = pow(s.knee, s.g);
    s.m1 = s.g * pow(s.knee, s.g - 1.0);
    return s;
}

/* Encoded value x 4095 + 0.5 of a linear value in 0..1. */
double encode(const GammaShape &s, double x)
{
    const double v = x <= s.knee ? QEV_EvaluateSplineSegment(x, 0.0, 0.0, 32.0, s.knee, s.y1, s.m1) : pow(x, s.g);
    return v * 4095.0 + 0.5;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_ShiftSize(int32_t a, int32_t b, int32_t limit)
{
    int32_t m = a >= b ? a : b;
    int32_t n = 0;
    /* Stops at 0 too, so a negative limit cannot loop forever. */
    while (m > limit && m > 0) {
        m >>= 1;
        ++n;
    }
    return n;
}

TVH_API int32_t QEV_ShiftBitSize(int32_t n)
{
    if (n <= 1) return 0;
    int32_t d = n - 1, bits = 0;
    while (d > 0) {
        d >>= 1;
        ++bits;
    }
    return bits;
}

TVH_API double QEV_EvaluateSplineSegment(double x, double x0, double y0, double m0, double x1, double y1, double m1)
{
    const double h = x1 - x0;
    const double a = (x1 - x) / h;
    const double t = (x - x0) / h;
    return a * a * ((2.0 - a + t) * y0 + h * m0 * t) + t * t * ((2.0 - t + a) * y1 - h * m1 * a);
}

TVH_API void QEV_GammaEncode(uint16_t *pTable, double gamma)
{
    if (gamma == 1.0) { /* the knee formula divides by g - 1 = 0 */
        for (int i = 0; i < 4096; ++i) pTable[i] = (uint16_t)i;
        return;
    }
    const GammaShape s = gammaShape(gamma);
    for (int i = 0; i < 4096; ++i) {
        const double v = encode(s, i * kInv4095);
        pTable[i] = !(v >= 0.0) ? 0 : v >= 65535.0 ? 65535 : (uint16_t)v;
    }
}

TVH_API void QEV_GammaEncodeCurve(uint32_t *pPoints, double gamma)
{
    if (gamma == 1.0) {
        for (int i = 0; i < 17; ++i) pPoints[i] &= 0xFFFFu;
        return;
    }
    const GammaShape s = gammaShape(gamma);
    for (int i = 0; i < 17; ++i) {
        const double v = encode(s, pPoints[i] * kInv4095);
        pPoints[i] = !(v >= 0.0) ? 0u : v >= 4294967296.0 ? 0xFFFFu : ((uint32_t)v & 0xFFFFu);
    }
}

TVH_API void QEV_GetPointsFromHistogram(uint32_t *pPoints, uint32_t n, const uint32_t *pHist, uint32_t total)
{
    if (n == 0) return;
    uint32_t sum = 0, pos = 0;
    for (uint32_t k = 1; k <= n; ++k) {
        const uint32_t target = (uint32_t)((uint64_t)k * total / n);
        uint32_t point = 255;
        /* At least one bin is added per point; a target that the bins never
         * reach ends the scan, and every later point is 255. */
        while (pos < 256) {
            sum += pHist[pos];
            if (sum >= target) {
                point = pos++;
                break;
            }
            ++pos;
        }
        pPoints[k] = point;
    }
}

TVH_API void QEV_MatchPoints(uint32_t *pOut, const uint32_t *pIn, uint32_t n, int32_t keepFirst)
{
    if (n < 2) return;
    pOut[0] = keepFirst ? pIn[0] / 2 : 0;
    pOut[n - 1] = (pIn[n - 1] + 4095) / 2;
    /* Equal end points leave every inner distance 0, so any gain will do. */
    const uint32_t span = pIn[n - 1] - pIn[0];
    const uint32_t gq = span ? (pOut[n - 1] * 65536u) / span : 0;
    for (uint32_t i = 1; i + 1 < n; ++i)
        pOut[i] = ((((n - i) * 65536u + i * gq) / n) * (pIn[i] - pIn[0])) >> 16;
    if (pOut[0] > pOut[1]) pOut[0] = pOut[1] / 2;
}

TVH_API int32_t QEV_GenerateAndSetCurve(uint16_t *pCurve, const uint32_t *pXs, const uint32_t *pYs, uint32_t n,
                                        uint32_t shift)
{
    if (n > 17) n = 17;
    for (uint32_t s = 0; s + 1 < n; ++s) {
        const int64_t x0 = pXs[s], x1 = pXs[s + 1];
        if (x0 >= x1 || x0 >= 4096) continue;
        const int64_t y0 = pYs[s], dy = (int64_t)pYs[s + 1] - y0, dx = x1 - x0;
        const int64_t end = x1 < 4096 ? x1 : 4096;
        /* Signed, so a falling segment is a falling line rather than a wrap. */
        for (int64_t x = x0; x < end; ++x) {
            const uint32_t v = (uint32_t)(y0 + (x - x0) * dy / dx);
            pCurve[x] = (uint16_t)(shift < 32 ? v << shift : 0u);
        }
    }
    const uint32_t head = pXs[0] < 4096 ? pXs[0] : 4096;
    for (uint32_t x = 0; x < head; ++x) pCurve[x] = 0;
    const uint32_t tail = pXs[16];
    if (tail == 0) {
        for (int x = 0; x < 4096; ++x) pCurve[x] = 0;
    } else if (tail <= 4095) {
        const uint16_t last = pCurve[tail - 1];
        for (uint32_t x = tail; x < 4096; ++x) pCurve[x] = last;
    }
    return 0;
}

TVH_API int32_t QEV_GetUVTable(QEV_EXP_HANDLE *h, const uint32_t *pHistA, const uint32_t *pHistB,
                               const uint32_t *pHistC, int32_t, int32_t *pOutCA, int32_t *pOutCB, int32_t *pOutZero)
{
    const uint32_t *hists[3] = {pHistA, pHistB, pHistC};
    int32_t mean[3];
    for (int k = 0; k < 3; ++k) {
        uint32_t sum = 0, moment = 0;
        for (uint32_t i = 0; i < 256; ++i) {
            sum += hists[k][i];
            moment += i * hists[k][i];
        }
        mean[k] = sum ? (int32_t)(moment / sum) : 0;
    }
    const int32_t mA = mean[0], mB = mean[1], mC = mean[2];
    *pOutCA = mC - mA;
    *pOutCB = mC - mB;
    *pOutZero = 0;
    /* Reference and low frame on opposite sides of neutral 128 by 5 or more. */
    if ((mC >= 129 && mA <= 127 && mC - mA >= 5) || (mC <= 127 && mA >= 129 && mA - mC >= 5)) h->lThreeFrames = 0;
    return 0;
}

} // extern "C"
