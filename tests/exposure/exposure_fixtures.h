/* Fixtures of the exposure tests: the sRGB tables built from their defining
 * rule (so the tests do not lean on the library's own copies), a zeroed
 * engine handle pointing at them, and small histogram makers. */
#ifndef TERVANE_TESTS_EXPOSURE_FIXTURES_H
#define TERVANE_TESTS_EXPOSURE_FIXTURES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/engine_handle.h"

namespace tvexp_test {

inline double nearest(double x) { return std::floor(x + 0.5); }

/* 8-bit level to 12-bit linear (sRGB decoding x 4095). */
inline const uint16_t *degamma()
{
    static uint16_t t[256];
    static bool done = false;
    if (!done) {
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            double d = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            t[i] = (uint16_t)nearest(4095.0 * d);
        }
        done = true;
    }
    return t;
}

/* 12-bit linear to 8-bit level (sRGB encoding). */
inline const uint8_t *gamma8()
{
    static uint8_t t[4096];
    static bool done = false;
    if (!done) {
        for (int i = 0; i < 4096; ++i) {
            double l = i / 4095.0;
            double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            t[i] = (uint8_t)nearest(255.0 * e);
        }
        done = true;
    }
    return t;
}

/* A zeroed handle with the tables and three exposure curves attached. */
struct Handle {
    QEV_EXP_HANDLE h;
    uint16_t curves[3][4096];
    Handle()
    {
        std::memset(&h, 0, sizeof h);
        std::memset(curves, 0, sizeof curves);
        h.pDegammaTable = const_cast<uint16_t *>(degamma());
        h.pGammaTable8 = const_cast<uint8_t *>(gamma8());
        for (int i = 0; i < 3; ++i) h.ppExposureCurve[i] = curves[i];
    }
};

using Hist = std::vector<uint32_t>;

inline Hist emptyHist() { return Hist(256, 0); }

/* Histogram with `count` samples in each listed level. */
inline Hist histAt(std::initializer_list<int> levels, uint32_t count)
{
    Hist h = emptyHist();
    for (int l : levels) h[l] += count;
    return h;
}

/* `per` samples in every level lo..hi. */
inline Hist histFlat(int lo, int hi, uint32_t per)
{
    Hist h = emptyHist();
    for (int l = lo; l <= hi; ++l) h[l] = per;
    return h;
}

inline uint32_t histSum(const Hist &h)
{
    uint32_t s = 0;
    for (uint32_t v : h) s += v;
    return s;
}

} // namespace tvexp_test

#endif
