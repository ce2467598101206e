/* Semi-planar fusion kernels, highlight colour checks and the chroma
 * saturation boost.
 *
 * The kernels never look at the vertical position of a chroma row, so each
 * NV21NV12 kernel and its LPI422H twin are one function exported under two
 * names; the caller chooses the chroma row. The checks differ between the
 * families only in which parts run and where their row window starts. */
#include "tervane_hdr.h"
#include "fusion/combine_kernels.h"

namespace {

using namespace tvf;

// Starts the description that fuse() walks. refY and refUV must already point at the group of x0,
// whereas weight, delta and mask rows are indexed by absolute column. Groups are four pixels wide
// and are processed whole: x0 = 0 and x1 = 10 runs groups 0, 4 and 8 and writes 12 lumas, so rows
// need room up to the end of the last group.
Segment segment(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV)
{
    // Value-initialisation nulls every pointer, so a row that a kernel does not set stays null.
    // The variant chosen for fuse() must then be one that never indexes it.
    Segment s = Segment();
    s.x0 = x0;
    s.x1 = x1;
    s.refY = refY;
    s.refUV = refUV;
    return s;
}

/* Two- and three-frame segments: the LUT sections, weights and carry. */
Segment weighted(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
                 const uint8_t *warp, const int16_t *wRef, int32_t *carry)
{
    // The carry is both input and output: fuse() reads the previous group's weights from it before
    // the first group and stores the last group's weights after the loop. It must therefore be
    // filled before the first segment of a row, and segments have to run left to right. An empty
    // segment leaves it as it was.
    Segment s = segment(x0, x1, refY, refUV);
    s.lut = lut;
    s.curveRef = lut + TVF_LUT_REF;
    s.warp = warp;
    s.wRef = wRef;
    s.carry = carry;
    return s;
}

// Pass null only for rows the variant ignores: dLow is read with shadow replacement, dRef and
// match with highlight replacement, dU and dV with chroma correction, and mask with masked
// highlights or chroma.
void corrections(Segment &s, const int16_t *dLow, const int16_t *dRef, const int16_t *dU, const int16_t *dV,
                 const int16_t *mask, const uint16_t *match)
{
    s.dLow = dLow;
    s.dRef = dRef;
    s.dU = dU;
    s.dV = dV;
    s.mask = mask;
    s.match = match;
}

// Frame A is the low frame and frame B the over frame. The order is fixed by the warp row, which
// holds A in bytes 0..7 and B in bytes 8..15 of each 16-byte group, and by the carry {A, B,
// reference}. Swapping curves or weights alone would pair them with the wrong pixels.
void merge3(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut, int32_t outShift,
            uint16_t *outY, uint16_t *outUV, const uint8_t *warp, const int16_t *wRef, const int16_t *wLow,
            const int16_t *wOver, int32_t *carry)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + TVF_LUT_LOW;
    s.curveB = lut + TVF_LUT_OVER;
    s.wA = wLow;
    s.wB = wOver;
    fuse<3, PlainVariant>(s, Out16(outY, outUV, outShift));
}

// Works as merge3, but dark low-frame pixels and bright reference pixels go through the match
// table. Both blends meet the curve without a step: a low luma of 24 takes half table and half
// curve, as does a reference luma of 208 under a full mask of 256. A mask of 128 halves the
// highlight's share again.
void merge3_match(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
                  int32_t outShift, uint16_t *outY, uint16_t *outUV, const uint8_t *warp, const int16_t *dLow,
                  const int16_t *dRef, const int16_t *dU, const int16_t *dV, const int16_t *wRef,
                  const int16_t *wLow, const int16_t *wOver, const int16_t *mask, int32_t *carry,
                  const uint16_t *match)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + TVF_LUT_LOW;
    s.curveB = lut + TVF_LUT_OVER;
    s.wA = wLow;
    s.wB = wOver;
    corrections(s, dLow, dRef, dU, dV, mask, match);
    fuse<3, MatchVariant>(s, Out16(outY, outUV, outShift));
}

// The other frame is always frame A, whichever exposure it is; curveOffset selects its curve
// inside the LUT and must match the frame in the warp row. The carry here is {A, reference}, so
// slot 1 does not mean what it means after merge3, and a carry cannot pass unchanged between two-
// and three-frame segments.
void merge2(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut, int32_t outShift,
            uint16_t *outY, uint16_t *outUV, const uint8_t *warp, const int16_t *wRef, const int16_t *wOther,
            int32_t curveOffset, int32_t *carry)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + curveOffset;
    s.wA = wOther;
    fuse<2, PlainVariant>(s, Out16(outY, outUV, outShift));
}

// The curve is fixed to the low section, with no offset parameter, because MatchVariant applies
// the shadow replacement to frame A.
void merge2_match(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
                  int32_t outShift, uint16_t *outY, uint16_t *outUV, const uint8_t *warp, const int16_t *dLow,
                  const int16_t *dRef, const int16_t *dU, const int16_t *dV, const int16_t *wRef,
                  const int16_t *wLow, const int16_t *mask, int32_t *carry, const uint16_t *match)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + TVF_LUT_LOW;
    s.wA = wLow;
    corrections(s, dLow, dRef, dU, dV, mask, match);
    fuse<2, MatchVariant>(s, Out16(outY, outUV, outShift));
}

/* The over frame: only the reference highlight delta is read. */
void merge2_match2(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
                   int32_t outShift, uint16_t *outY, uint16_t *outUV, const uint8_t *warp, const int16_t *dRef,
                   const int16_t *wRef, const int16_t *wOver, int32_t curveOffset, int32_t *carry,
                   const uint16_t *match)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + curveOffset;
    s.wA = wOver;
    // The nulls are allowed because MatchOverVariant has neither shadow nor chroma correction and
    // applies the highlight replacement without a mask. Choosing a masked variant here would
    // dereference a null mask row.
    corrections(s, nullptr, dRef, nullptr, nullptr, nullptr, match);
    fuse<2, MatchOverVariant>(s, Out16(outY, outUV, outShift));
}

// With one frame, fuse() reads no LUT, warp row, weights or carry, so all of these stay null. The
// scale matches the weighted kernels: with lOutShift 0, a curve value of 1000 gives 1000 << 2 =
// 4000 here, and 1000 * 32768 >> 13 = 4000 there. Neighbouring segments with different frame
// counts therefore join at the same level.
void merge1(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *refCurve,
            int32_t outShift, uint16_t *outY, uint16_t *outUV)
{
    Segment s = segment(x0, x1, refY, refUV);
    s.curveRef = refCurve;
    fuse<1, PlainVariant>(s, Out16(outY, outUV, outShift));
}

// dLow is null because no low frame is fused. Highlight and chroma corrections still depend on the
// mask, and a group whose mask is below 1 gives the same output as merge1.
void merge1_match(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *refCurve,
                  int32_t outShift, uint16_t *outY, uint16_t *outUV, const int16_t *dRef, const int16_t *dU,
                  const int16_t *dV, const int16_t *mask, const uint16_t *match)
{
    Segment s = segment(x0, x1, refY, refUV);
    s.curveRef = refCurve;
    corrections(s, nullptr, dRef, dU, dV, mask, match);
    fuse<1, MatchRefVariant>(s, Out16(outY, outUV, outShift));
}

/* ---- highlight colour checks ------------------------------------------- */

enum { kCheckChroma = 1, kCheckLuma = 2 };

// Distance from neutral grey, 0 for (128, 128) up to 256 for (0, 0); (100, 150) gives 28 + 22 =
// 50. The sum is symmetric, so the order of the two chroma bytes does not matter.
inline int32_t saturation(const uint8_t *pair) { return __builtin_abs(pair[0] - 128) + __builtin_abs(pair[1] - 128); }

/* A chroma delta of a group whose mask is m, by the saturation of the
 * group's first reference and low-frame pairs: kept for grey pixels on both
 * sides, faded out over reference saturations 33..64, dropped otherwise. */
inline int16_t check_chroma_delta(int32_t d, int32_t satRef, int32_t satLow, int32_t m)
{
    // The factor is in sixteenths and reaches at most 7 + 7 = 14: satRef 4 and satLow 20 give 4 +
    // 5 = 9, turning a delta of 32 into 18. Two exactly neutral pairs give factor 0. In the fade
    // branch below, satRef 48 keeps 16/32, or half.
    if (satLow < 32 && satRef < 8)
        d = (d * (satRef + (satLow >> 2))) >> 4;
    else if (satRef <= 32 || satRef > 64)
        d = 0;
    else
        d = (d * (64 - satRef)) >> 5;
    // The mask is a Q8 factor, with 256 keeping the whole delta. The shift rounds downwards, so at
    // mask 128 a delta of 1 becomes 0 while -1 stays -1.
    return (int16_t)((m * d) >> 8);
}

/* WINDOW_FROM_RECT: the row window starts at the top of lCheckRect,
 * otherwise at the low frame's vertical global offset. The columns stop at
 * the end of the mask row, which the pre-combine stage sizes to the
 * processing rectangle: with a frame width that is not a multiple of 8 and a
 * low frame moved to the right, lCheckRect reaches up to four columns
 * further, where the row has no mask values. */
template <int PARTS, bool WINDOW_FROM_RECT>
void highlight_check(const QEV_EXP_HANDLE *h, const int16_t *mask, int32_t row, const uint8_t *lowY,
                     const uint8_t *lowUV, const uint8_t *refUV, int16_t *dRef, int16_t *dU, int16_t *dV)
{
    // The window arithmetic is 64-bit so that adding an offset and a size cannot overflow. Only
    // the top depends on the template flag; the height comes from lCheckRect in both cases.
    const int64_t top = WINDOW_FROM_RECT ? h->lCheckRect[1] : h->lGlobalOffset[0].dy;
    const int64_t height = h->lCheckRect[3];
    // Leaves out four rows at the top and three at the bottom. With top 100 and height 20, rows
    // 104..116 are checked; a height of 7 or less checks none.
    if (!(top + 3 < row && row < top + height - 3)) return;
    const int32_t left = h->lCheckRect[0];
    int64_t right = (int64_t)left + h->lCheckRect[2];
    const int64_t maskEnd = (int64_t)h->lProcRect[0] + h->lProcRect[2];
    if (right > maskEnd) right = maskEnd;
    for (int64_t gx = left; gx < right; gx += 4) {
        const int32_t x = (int32_t)gx;
        const int32_t m = mask[x];
        // Skipping leaves the deltas as they are instead of zeroing them. The masked fusion
        // variants ignore them in such a group.
        if (m == 0) continue;
        // PARTS is a compile-time constant, so the rows of a part that is switched off are never
        // touched and may be null.
        if (PARTS & kCheckChroma) {
            // Both saturations come from the group's first chroma pair and steer both pairs. Only
            // columns x and x + 2 of dU and dV are updated, since the fusion reads chroma deltas
            // at the first column of each pair.
            const int32_t satRef = saturation(refUV + x), satLow = saturation(lowUV + x);
            dU[x] = check_chroma_delta(dU[x], satRef, satLow, m);
            dU[x + 2] = check_chroma_delta(dU[x + 2], satRef, satLow, m);
            dV[x] = check_chroma_delta(dV[x], satRef, satLow, m);
            dV[x + 2] = check_chroma_delta(dV[x + 2], satRef, satLow, m);
        }
        if (PARTS & kCheckLuma) {
            for (int k = 0; k < 4; k++) {
                // Fades the reference delta as the low frame nears clipping: luma 240 gives t = 16
                // and no change, 248 keeps half and 255 one sixteenth. The mask only decides
                // whether the group is visited and does not scale this result.
                const int32_t t = 256 - lowY[x + k];
                if (t < 16) dRef[x + k] = (int16_t)((dRef[x + k] * t) >> 4);
            }
        }
    }
}

/* ---- chroma saturation boost ------------------------------------------- */

template <int F1, int F2>
void upgrade_uv(int32_t x0, int32_t x1, const uint8_t *luma, uint8_t *uv, int32_t shift, const int32_t *level)
{
    // A shift count outside 0..31 would be undefined for a 32-bit value.
    const int32_t sh = clamp_shift(shift);
    for (int32_t x = x0; x < x1; x += 2, luma += 2, uv += 2) {
        // One chroma pair serves two luma columns, and the left one alone picks the level. luma
        // and uv point at column x0 already; x only counts.
        const int32_t t = level[luma[0]] >> 4;
        // g = 0 is the neutral point, leaving both gains at 256, or 1.0 in Q8. With shift 8, a
        // level of 4096 gives t = 256 and g = 0, while level 0 gives g = 384 - 256 = 128 and, for
        // a factor of 365, a gain of 45 + 256 = 301. A negative g lowers the saturation.
        const int32_t g = wsub(wmul(wsub(768, t), 128) >> sh, 256);
        const int32_t ga = wadd(wmul(g, F1) >> 10, 256), gb = wadd(wmul(g, F2) >> 10, 256);
        // Scales the distance from 128 in place, so grey stays grey at any gain. With gain 301,
        // byte 168 becomes 128 + (40 * 301 >> 8) = 175. As the row is overwritten, a second pass
        // would boost it again.
        uv[0] = (uint8_t)clamp8(wadd(wmul(uv[0] - 128, ga) >> 8, 128));
        uv[1] = (uint8_t)clamp8(wadd(wmul(uv[1] - 128, gb) >> 8, 128));
    }
}

} // namespace

/* Each kernel under both family names, with the parameter list of its
 * declaration. */
#define TVF_TWIN_KERNEL(SUFFIX, PARAMS, ...)                                                                    \
    TVH_API void QEV_CombineNV21NV12_##SUFFIX PARAMS { __VA_ARGS__; }                                            \
    TVH_API void QEV_CombineLPI422H_##SUFFIX PARAMS { __VA_ARGS__; }

extern "C" {

// Each PARAMS macro supplies the parenthesised parameter list, so the names used in these bodies
// must match it. The void casts and the call form one comma expression; the casts only mark
// parameters that the kernel does not use.
TVF_TWIN_KERNEL(mergecombine, TVH_MERGECOMBINE_PARAMS,
                (void)lRow, (void)lReserved0, (void)lReserved1,
                merge3(lStartX, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pOutY, pOutUV, pWarpRow, pWeightRef,
                       pWeightLow, pWeightOver, pCarry))

TVF_TWIN_KERNEL(mergecombine_match, TVH_MERGECOMBINE_MATCH_PARAMS,
                (void)lRow, (void)lReserved,
                merge3_match(lStartX, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pOutY, pOutUV, pWarpRow,
                             pDeltaLowY, pDeltaRefY, pDeltaU, pDeltaV, pWeightRef, pWeightLow, pWeightOver, pMaskRow,
                             pCarry, pMatchLUT))

TVF_TWIN_KERNEL(mergecombine2, TVH_MERGECOMBINE2_PARAMS,
                (void)lRow, (void)lReserved,
                merge2(lStartX, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pOutY, pOutUV, pWarpRow, pWeightRef,
                       pWeightOther, lCurveOffset, pCarry))

TVF_TWIN_KERNEL(mergecombine2_match, TVH_MERGECOMBINE2_MATCH_PARAMS,
                (void)lRow, (void)lReserved,
                merge2_match(lStartX, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pOutY, pOutUV, pWarpRow,
                             pDeltaLowY, pDeltaRefY, pDeltaU, pDeltaV, pWeightRef, pWeightLow, pMaskRow, pCarry,
                             pMatchLUT))

TVF_TWIN_KERNEL(mergecombine2_match2, TVH_MERGECOMBINE2_MATCH2_PARAMS,
                (void)lRow, (void)pDeltaLowY, (void)pDeltaU, (void)pDeltaV, (void)pMaskRow,
                merge2_match2(lStartX, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pOutY, pOutUV, pWarpRow,
                              pDeltaRefY, pWeightRef, pWeightOver, lCurveOffset, pCarry, pMatchLUT))

TVF_TWIN_KERNEL(mergecombine3, TVH_MERGECOMBINE3_PARAMS,
                (void)lRow,
                merge1(lStartX, lEndX, pRefY, pRefUV, pRefCurve, lOutShift, pOutY, pOutUV))

TVF_TWIN_KERNEL(mergecombine3_match, TVH_MERGECOMBINE3_MATCH_PARAMS,
                (void)lRow,
                merge1_match(lStartX, lEndX, pRefY, pRefUV, pRefCurve, lOutShift, pOutY, pOutUV, pDeltaRefY, pDeltaU,
                             pDeltaV, pMaskRow, pMatchLUT))

/* The luma check under both names keeps the low-frame row window. */
TVH_API void QEV_CheckYTransLPI422H(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                    const uint8_t *pLowY, const uint8_t *, const uint8_t *, const uint8_t *, int32_t,
                                    int32_t, int16_t *pDeltaRefY)
{
    highlight_check<kCheckLuma, false>(pExpHandle, pMaskRow, lRow, pLowY, nullptr, nullptr, pDeltaRefY, nullptr,
                                       nullptr);
}

// Forwards everything unchanged, so a change to the LPI422H luma check also changes this one.
TVH_API void QEV_CheckYTransNV21(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                 const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                 const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY)
{
    QEV_CheckYTransLPI422H(pExpHandle, pMaskRow, lRow, pLowY, pRefY, pLowUV, pRefUV, lMapW, lMapH, pDeltaRefY);
}

// The luma delta parameter is unnamed and that row stays untouched. QEV_CheckYTransLPI422H covers
// luma for the same row window, and the two can run in either order because they write different
// rows.
TVH_API void QEV_CheckYUVTransLPI422H(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                      const uint8_t *, const uint8_t *, const uint8_t *pLowUV, const uint8_t *pRefUV,
                                      int32_t, int32_t, int16_t *, int16_t *pDeltaU, int16_t *pDeltaV)
{
    highlight_check<kCheckChroma, false>(pExpHandle, pMaskRow, lRow, nullptr, pLowUV, pRefUV, nullptr, pDeltaU,
                                         pDeltaV);
}

// Handles chroma and luma in one pass, with the row window taken from lCheckRect. Adding a
// separate luma check on the same row would fade pDeltaRefY twice where the windows overlap: at
// low luma 248, a quarter would remain instead of half.
TVH_API void QEV_CheckYUVTransNV21(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                   const uint8_t *pLowY, const uint8_t *, const uint8_t *pLowUV,
                                   const uint8_t *pRefUV, int32_t, int32_t, int16_t *pDeltaRefY, int16_t *pDeltaU,
                                   int16_t *pDeltaV)
{
    highlight_check<kCheckChroma | kCheckLuma, true>(pExpHandle, pMaskRow, lRow, pLowY, pLowUV, pRefUV, pDeltaRefY,
                                                     pDeltaU, pDeltaV);
}

/* The first and second chroma byte of a pair take (365, 289) in the NV21
 * and LPI422H forms, the other way round in the NV12 and LPI422H1 forms. */
#define TVF_UPGRADE_UV(NAME, F1, F2)                                                                            \
    TVH_API void NAME(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV, int32_t lShift,     \
                      const int32_t *pLevelTable)                                                                \
    {                                                                                                            \
        upgrade_uv<F1, F2>(lStartX, lEndX, pLumaRow, pUV, lShift, pLevelTable);                                  \
    }

// The factors are swapped with the byte order so that a component keeps its own: NV21 stores V
// first and NV12 stores U first, so V takes 365 in both.
TVF_UPGRADE_UV(QEV_UpgradeNormalUVDataNV21, 365, 289)
TVF_UPGRADE_UV(QEV_UpgradeNormalUVDataLPI422H, 365, 289)
TVF_UPGRADE_UV(QEV_UpgradeNormalUVDataNV12, 289, 365)
TVF_UPGRADE_UV(QEV_UpgradeNormalUVDataLPI422H1, 289, 365)

} // extern "C"
