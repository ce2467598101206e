// Tone tables of the engine handle: the luma tone table (a contrast curve
// over the sRGB encoding, with a brightness curve composed onto it) and the
// two chroma saturation tables. Computed in double, in a fixed order, so
// that the tables are bit-exact on every build.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/engine_handle.h"

namespace {

/* Level recorded after an Art build: no plain request matches it, so the next
 * plain build always replaces the Art tables. */
const int32_t kArtLevel = INT32_MIN;

inline int32_t clampCurve(double v)
{
    if (!(v >= 0.0)) return 0; /* also NaN */
    if (v > 4095.0) return 4095;
    return (int32_t)v;
}

/* Truncating conversion that stays defined for any finite or infinite input. */
inline int64_t truncSat(double v)
{
    if (!(v == v)) return 0;
    if (v > 1e15) return (int64_t)1e15;
    if (v < -1e15) return -(int64_t)1e15;
    return (int64_t)v;
}

inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

inline uint8_t shr4(int64_t v) { return (uint8_t)(v >> 4); }

} // namespace

extern "C" TVH_API int32_t QEV_InitContrastTable(QEV_EXP_HANDLE *h, MHandle hMem, int32_t c)
{
    (void)hMem;
    if (c == h->lContrastLevel) return QEV_OK;
    const double k = (c * 0.005 + 1.0) - 1.0;
    uint16_t *curve = h->pWorkCurve;
    /* Levels 0..200 keep the curve in 0..4095; the clamp keeps any other level
     * from indexing outside the gamma table. */
    for (int32_t x = 0; x <= 736; x++) {
        int32_t m = x < 736 - x ? x : 736 - x;
        curve[x] = (uint16_t)clampCurve((double)x - std::trunc(k * m));
    }
    for (int32_t x = 737; x < 4096; x++) {
        int32_t d = x - 2416;
        if (d < 0) d = -d;
        curve[x] = (uint16_t)clampCurve((double)x + std::trunc(k * (1679 - d)));
    }
    for (int32_t x = 0; x < 4096; x++) h->pLumaToneLUT[x] = QEV_Gamma_Table8[curve[x]];
    h->lContrastLevel = c;
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_InitBrightnessTable(QEV_EXP_HANDLE *h, MHandle hMem, int32_t b,
                                                   int32_t black, int32_t white, double gamma)
{
    (void)hMem;
    /* The curve is written from black to white - 1 inside a 4096-entry table. */
    if (black < 0 || white > 4096 || black >= white) return QEV_ERR_PARAM;
    uint16_t *curve = h->pWorkCurve;
    if (b == 0 && black == 0 && white == 4096 && std::fabs(gamma - 1.0) < 1e-8) {
        for (int32_t x = 0; x < 4096; x++) curve[x] = (uint16_t)x;
    } else {
        for (int32_t x = 0; x < black; x++) curve[x] = 0;
        for (int32_t x = white; x < 4096; x++) curve[x] = 4095;
        const int32_t n = white - black;
        const double g = b >= 0 ? gamma * (1.0 + 0.014 * b) : gamma / (1.0 - 0.014 * b);
        const double slope = std::pow(0.018, g) / 0.018;
        for (int32_t k = 0; k < n; k++) {
            double x = (double)k / n;
            double y = x <= 0.018 ? x * slope : std::pow(x, g);
            int32_t v = clampCurve(std::trunc(4095.0 * y + 0.5));
            curve[white - 1 - k] = (uint16_t)(4095 - v);
        }
    }
    uint8_t *lut = h->pLumaToneLUT;
    uint8_t *saved = lut + 4352;
    memcpy(saved, lut, 4096);
    for (int32_t x = 0; x < 4096; x++) lut[x] = saved[curve[x]];
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_SetTonemapDetail(MHandle hMem, QEV_EXP_HANDLE *h, int32_t detail,
                                                int32_t b, int32_t black)
{
    (void)detail; /* has no effect on the table */
    return QEV_InitBrightnessTable(h, hMem, b, black, 4096, h->lGammaFlag ? 1.2 : 1.0);
}

extern "C" TVH_API int32_t QEV_InitSaturationTable(QEV_EXP_HANDLE *h, MHandle hMem, int32_t s)
{
    (void)hMem;
    if (s == h->lSaturationLevel) return QEV_OK;
    uint8_t *t = h->pChromaToneLUT;
    if (s <= 100) {
        for (int64_t d = 1; d < 1024; d++) {
            int64_t a = floorDiv((int64_t)s * d, 100);
            t[d] = shr4(d - a);
            t[2048 - d] = shr4(2048 - d - a);
            t[2048 + d] = shr4(2048 + d + a);
            t[4096 - d] = shr4(4095 - d + a);
        }
        int64_t a1 = floorDiv((int64_t)s * 1024, 100);
        t[0] = 0;
        t[2048] = 128;
        t[1024] = shr4(1024 - a1);
        t[3072] = shr4(a1 + 3071);
    } else {
        for (int64_t d = 1; d < 1024; d++) {
            int64_t a = (64 * ((int64_t)s - 96) * d) >> 8;
            int64_t lo = 2048 - d - a, hi = 2048 + d + a;
            t[d] = 0;
            t[4096 - d] = 255;
            t[2048 - d] = shr4(lo > 0 ? lo : 0);
            t[2048 + d] = shr4(hi < 4095 ? hi : 4095);
        }
        t[0] = 0;
        t[1024] = 0;
        t[2048] = 128;
        t[3072] = 255;
    }
    /* Recording the level actually built (also above 100) keeps a later
     * request for another level from being skipped. */
    h->lSaturationLevel = s;
    memcpy(h->pChromaToneLUTArt, t, 4096);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_InitSaturationTableArt(QEV_EXP_HANDLE *h, MHandle hMem, int32_t s)
{
    (void)hMem;
    uint8_t *p = h->pChromaToneLUT;
    uint8_t *q = h->pChromaToneLUTArt;
    if (!p || !q) return QEV_ERR_NOMEM;
    const int64_t s4 = 4 * (int64_t)s;
    /* e(d): the curve of the upper side of p and the lower side of q. */
    auto e = [s4](int64_t d) {
        return truncSat(((double)(d * s4) / 115.0 - 1.0) * (double)(1024 - d) * (1.0 / 1024) + 1.0);
    };
    /* The four entries at distance d from 0, 2048 and 4096: the lower side
     * moves down by lo, the upper side up by hi. */
    auto sides = [](uint8_t *t, int64_t d, int64_t lo, int64_t hi) {
        int64_t v = d - lo;
        t[d] = shr4(v > 0 ? v : 0);
        v = 2048 - d - lo;
        t[2048 - d] = shr4(v > 0 ? v : 0);
        v = 2048 + d + hi;
        t[2048 + d] = v > 4094 ? 255 : shr4(v);
        v = 4095 - d + hi;
        t[4096 - d] = v < 4095 ? shr4(v) : 255;
    };
    for (int64_t d = 1; d < 1024; d++) {
        const int64_t a = floorDiv(s4 * d, 100), ed = e(d);
        sides(p, d, a, ed);
        sides(q, d, ed, a);
    }
    const int64_t a1 = floorDiv(s4 * 1024, 100);
    const int64_t lo = 1024 - a1 > 0 ? 1024 - a1 : 0;
    const uint8_t hi = a1 < 1024 ? shr4(a1 + 3071) : 255;
    p[0] = q[0] = 0;
    p[2048] = q[2048] = 128;
    /* Entry 1024 of p and entry 3072 of q lie on the sides built from a(d);
     * the other two follow e(d) like their neighbours, so chroma 64 and 192
     * do not jump out of the curve. */
    p[1024] = shr4(lo);
    q[3072] = hi;
    {
        int64_t v = 4095 - 1024 + e(1024);
        p[3072] = v < 4095 ? shr4(v) : 255;
        v = 1024 - e(1024);
        q[1024] = shr4(v > 0 ? v : 0);
    }
    h->lSaturationLevel = kArtLevel;
    return QEV_OK;
}
