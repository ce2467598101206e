/* Binary patch descriptor and its distance. A descriptor is 256 comparisons
 * of 7 x 7 box sums at fixed point pairs of the 37 x 37 patch around a point,
 * read from an integral table built on the stack; two descriptors are
 * compared by the number of bits in which they differ. The tracker scores
 * every matched pair this way. */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

const int kPatch = 37, kHalf = 18, kTable = kPatch + 1;

/* v clamped to 0..hi, for any 32-bit position the caller passes. */
int32_t clampIndex(int64_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : (int32_t)v); }

/* Integral table of the patch: T[r][c] is the sum of the patch pixels above
 * row r and left of column c. Edge pixels repeat outside the plane. */
void buildIntegral(const uint8_t *plane, int32_t pitch, int32_t w, int32_t h, int32_t x, int32_t y,
                   int32_t T[kTable][kTable])
{
    for (int c = 0; c < kTable; ++c) T[0][c] = 0;
    const bool inside = x >= kHalf && (int64_t)x + kHalf < w && y >= kHalf && (int64_t)y + kHalf < h;
    int32_t cols[kPatch];
    for (int c = 0; c < kPatch; ++c) cols[c] = inside ? x - kHalf + c : clampIndex((int64_t)x - kHalf + c, w - 1);
    for (int r = 0; r < kPatch; ++r) {
        const int32_t sy = inside ? y - kHalf + r : clampIndex((int64_t)y - kHalf + r, h - 1);
        const uint8_t *row = plane + (ptrdiff_t)sy * pitch;
        int32_t run = 0;
        T[r + 1][0] = 0;
        for (int c = 0; c < kPatch; ++c) {
            run += row[cols[c]];
            T[r + 1][c + 1] = T[r][c + 1] + run;
        }
    }
}

inline int32_t boxAt(const int32_t T[kTable][kTable], int32_t x, int32_t y)
{
    return T[y + 22][x + 22] + T[y + 15][x + 15] - T[y + 15][x + 22] - T[y + 22][x + 15];
}

} // namespace

extern "C" {

TVH_API uint8_t *QEV_ExtractBriefDescriptor(const uint8_t *pPlane, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                            int32_t x, int32_t y, uint8_t *pOut)
{
    if (!pPlane || !pOut || lWidth < 1 || lHeight < 1) return nullptr;
    int32_t T[kTable][kTable];
    buildIntegral(pPlane, lPitch, lWidth, lHeight, x, y, T);
    for (int j = 0; j < 32; ++j) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
            const int32_t *p = tvv_briefPattern[8 * j + k];
            if (boxAt(T, p[0], p[1]) > boxAt(T, p[2], p[3])) byte |= (uint8_t)(1u << k);
        }
        pOut[j] = byte;
    }
    return pOut;
}

TVH_API int32_t QEV_GetHammingDist(const uint8_t *pDesc1, const uint8_t *pDesc2)
{
    if (!pDesc1 || !pDesc2) return 256;
    int32_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t a, b;
        std::memcpy(&a, pDesc1 + 8 * k, 8);
        std::memcpy(&b, pDesc2 + 8 * k, 8);
        bits += __builtin_popcountll(a ^ b);
    }
    return bits;
}

TVH_API int32_t QEV_GetBriefDist(const uint8_t *pPlaneA, int32_t lPitchA, int32_t lWidthA, int32_t lHeightA,
                                 const uint8_t *pPlaneB, int32_t lPitchB, int32_t lWidthB, int32_t lHeightB,
                                 int32_t xA, int32_t yA, int32_t xB, int32_t yB)
{
    uint8_t da[32], db[32];
    return QEV_GetHammingDist(QEV_ExtractBriefDescriptor(pPlaneA, lPitchA, lWidthA, lHeightA, xA, yA, da),
                              QEV_ExtractBriefDescriptor(pPlaneB, lPitchB, lWidthB, lHeightB, xB, yB, db));
}

TVH_API int32_t QEV_GetImageBriefDist(const OSKV_OFFSCREEN *pImgA, const OSKV_OFFSCREEN *pImgB, int32_t xA,
                                      int32_t yA, int32_t xB, int32_t yB)
{
    if (!pImgA || !pImgB) return 256;
    return QEV_GetBriefDist(pImgA->ppu8Plane[0], pImgA->pitch[0], pImgA->width, pImgA->height, pImgB->ppu8Plane[0],
                            pImgB->pitch[0], pImgB->width, pImgB->height, xA, yA, xB, yB);
}

} // extern "C"
