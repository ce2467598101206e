/* Luminance-change maps: per block, how far a frame's exposure curve moves
 * the block's 8-bit luma, bounded by what the curve does near the end of the
 * luma scale that matters. Maps are bordered i16 block maps; the LUT is the
 * combine LUT block with unshifted curve sections. */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"

#include <string.h>

namespace {

/* Map values index a 256-entry curve section and curve values index the
 * 4096-entry encoding table: both are clamped so that any i16 map and any
 * u16 curve stay inside the tables. */
inline int32_t luma_index(int32_t v) { return tvh_clampi(v, 0, 255); }

struct Curve {
    const uint16_t *lut;
    const uint8_t *gamma8;
    /* gamma8[LUT[section + v]] */
    int32_t encoded(int32_t section, int32_t v) const
    {
        uint32_t lin = lut[section + luma_index(v)];
        return gamma8[lin > 4095 ? 4095 : lin];
    }
    /* d(v) = encoded(v) - v */
    int32_t change(int32_t section, int32_t v) const { return encoded(section, v) - v; }
};

inline int16_t s16(int32_t v) { return (int16_t)v; }

/* Bounds of the curve change over [from, to] of a section. */
void change_bounds(const Curve &cv, int32_t section, int32_t from, int32_t to, int32_t *lo, int32_t *hi)
{
    for (int32_t v = from; v <= to; v++) {
        int32_t d = cv.change(section, v);
        if (d < *lo) *lo = d;
        if (d > *hi) *hi = d;
    }
}

/* Shared body of the over/low change maps; they differ in the bound range,
 * the section of the second frame and the luma range where hi clamps. */
int32_t over_low_change(QEV_EXP_HANDLE *h, const int16_t *other, int16_t *ref, int32_t w, int32_t hgt,
                        const uint16_t *lut, const uint8_t *gamma8, bool overRule)
{
    if (!h || !other || !ref || !lut || !gamma8) return QEV_ERR_PARAM;
    if (w <= 0 || hgt <= 0) return QEV_OK;
    const Curve cv{lut, gamma8};
    int32_t hi = -256, lo = 0;
    if (overRule)
        change_bounds(cv, TVF_LUT_REF, 192, 223, &lo, &hi);
    else
        change_bounds(cv, TVF_LUT_REF, 16, 31, &lo, &hi);
    const int32_t otherSection = overRule ? TVF_LUT_LOW : TVF_LUT_OVER;
    const bool ruleA = h->HighlightShadowRec[3][14] <= 3999u;
    const size_t n = (size_t)w * (size_t)hgt;
    for (size_t k = 0; k < n; k++) {
        const int32_t r = ref[k];
        const int32_t b = cv.encoded(otherSection, other[k]);
        if (!ruleA) {
            ref[k] = s16(b - r);
            continue;
        }
        const int32_t a = cv.encoded(TVF_LUT_REF, r);
        int32_t dd = s16((a > b ? a : b) - r);
        const bool inRange = overRule ? (r <= 191) : (r > 32);
        if (dd > hi && inRange) dd = hi;
        ref[k] = s16(dd < lo ? lo : dd);
    }
    return QEV_OK;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_LumChange(int16_t *pMap, const int16_t *pSecond, int32_t w, int32_t h, const uint16_t *pLUT,
                              const uint8_t *pGamma8, int32_t mode)
{
    if (!pMap || !pLUT || !pGamma8 || (mode == 0 && !pSecond)) return QEV_ERR_PARAM;
    if (w <= 0 || h <= 0) return QEV_OK;
    const Curve cv{pLUT, pGamma8};
    int32_t lo = 0x7fffffff, hi = 0;
    for (int32_t v = 1; v <= 32; v++) {
        const int32_t d = cv.change(TVF_LUT_LOW, v);
        if (d < lo) lo = d;
        if (v <= 31 && d > hi) hi = d;
    }
    const int32_t d32 = cv.change(TVF_LUT_LOW, 32);
    const size_t n = (size_t)w * (size_t)h;
    switch (mode) {
    case 0:
        for (size_t k = 0; k < n; k++) {
            const int32_t d = s16(cv.encoded(TVF_LUT_REF, pSecond[k]) - pMap[k]);
            pMap[k] = s16(d < lo ? lo : d);
        }
        break;
    case 1:
        for (size_t k = 0; k < n; k++) {
            int32_t d = s16(cv.encoded(TVF_LUT_LOW, pMap[k]) - pMap[k]);
            if (d < lo) d = lo;
            pMap[k] = s16(d > hi ? hi : d);
        }
        break;
    case 2:
        for (size_t k = 0; k < n; k++) {
            const int32_t v = pMap[k];
            if (v <= 31) {
                pMap[k] = s16(d32);
            } else {
                const int32_t d = s16(cv.encoded(TVF_LUT_LOW, v) - v);
                pMap[k] = s16(d < d32 ? d32 : d);
            }
        }
        break;
    default:
        break;
    }
    return QEV_OK;
}

TVH_API int32_t QEV_LumOverChange(QEV_EXP_HANDLE *h, const int16_t *pLow, int16_t *pRef, int32_t w, int32_t hgt,
                                  const uint16_t *pLUT, const uint8_t *pGamma8)
{
    return over_low_change(h, pLow, pRef, w, hgt, pLUT, pGamma8, true);
}

TVH_API int32_t QEV_LumLowChange(QEV_EXP_HANDLE *h, const int16_t *pOther, int16_t *pRef, int32_t w, int32_t hgt,
                                 const uint16_t *pLUT, const uint8_t *pGamma8)
{
    return over_low_change(h, pOther, pRef, w, hgt, pLUT, pGamma8, false);
}

TVH_API int32_t QEV_RemoveLumChangeIsolateBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h,
                                                int32_t threshold)
{
    if (!pSrc || !pDst) return QEV_ERR_PARAM;
    if (w <= 0 || h <= 0) return QEV_OK;
    memcpy(pDst, pSrc, (size_t)w * (size_t)h * sizeof(int16_t));
    if (h <= 2) return QEV_OK;
    for (int32_t y = 1; y < h - 1; y++) {
        const int16_t *s = pSrc + (ptrdiff_t)y * w;
        int16_t *d = pDst + (ptrdiff_t)y * w;
        for (int32_t x = 1; x < w - 1; x++) {
            if (s[x] <= threshold) continue;
            const int32_t nb[4] = {s[x - 1], s[x - w], s[x + 1], s[x + w]};
            int32_t dark = 0, least = nb[0];
            for (int i = 0; i < 4; i++) {
                if (nb[i] <= 9) dark++;
                if (nb[i] < least) least = nb[i];
            }
            if (dark >= 2) d[x] = s16(least < -10 ? least : -10);
        }
    }
    return QEV_OK;
}

TVH_API void QEV_ChangeBlockToDelta(int16_t *pPairs, const int16_t *pMap, int32_t w, int32_t h)
{
    if (!pPairs || !pMap || w <= 0 || h <= 0) return;
    const size_t n = (size_t)w * (size_t)h;
    for (size_t k = 0; k < n; k++) pPairs[2 * k] = pMap[k];
    for (int32_t y = 0; y < h; y++) {
        int16_t *p = pPairs + 2 * (ptrdiff_t)y * w;
        for (int32_t x = 0; x < w - 1; x++) {
            p[2 * x + 1] = s16(p[2 * (x + 1)] - p[2 * x]);
            p[2 * x] = s16(p[2 * x] * 32);
        }
    }
}

} // extern "C"
