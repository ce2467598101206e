/* Semi-planar tone kernels of the tone road: one row segment of NV12/NV21 or
 * LPI422H frames fused and tone-mapped in one pass into 8-bit rows.
 *
 * Both families run the shared per-pixel core with the tone output policy.
 * The Tone kernels take the corrections of the plain road's match kernels;
 * the block-offset kernels replace them by per-frame offsets from the
 * deghosting front end's delta-map rows. The twins differ in three points:
 * which chroma table a byte goes through, whether the over frame's chroma is
 * drawn towards grey (LPI422H Tone kernels) and whether an odd row writes
 * chroma (NV12/NV21 rows 2i and 2i + 1 share chroma row i, which the first
 * of them writes, so the second neither maps nor overwrites it). */
#include "tervane_hdr.h"
#include "fusion/combine_kernels.h"

namespace {

using namespace tvf;

// Counted in bytes, because the chroma table is a uint8_t pointer. The table passed to the LPI422H
// Tone kernels must therefore continue past its first 4096 entries, while the other kernels stay
// with the base pointer.
enum { kArtOffset = 4096 };

/* Family traits: NV writes chroma on even rows, LPI422H on every row. */
template <bool LPI> struct Fam {
    // The parity is that of the row number handed to the kernel, not of a row count within the
    // band. For NV, row 6 gives true and row 7 false, so chroma row 3 is written once; for LPI422H
    // both give true.
    static bool chroma_row(int32_t row) { return LPI || (row & 1) == 0; }
    /* Tone kernels: LPI422H maps the first byte through the table behind
     * the base one. */
    static OutTone tone_out(int32_t row, int32_t shift, const uint16_t *gain, const uint8_t *luma,
                            const uint8_t *chroma, uint8_t *y, uint8_t *uv)
    {
        // The two table arguments belong to the first and the second chroma byte, in that order.
        // The second is the base table in both families, so swapping them would change LPI422H
        // output and leave NV output as it was.
        return OutTone(y, uv, gain, luma, LPI ? chroma + kArtOffset : chroma, chroma, shift, chroma_row(row));
    }
    // With block offsets both chroma bytes go through the base table in either family, so LPI
    // decides nothing here but which rows write chroma.
    static OutTone offset_out(int32_t row, int32_t shift, const uint16_t *gain, const uint8_t *luma,
                              const uint8_t *chroma, uint8_t *y, uint8_t *uv)
    {
        return OutTone(y, uv, gain, luma, chroma, chroma, shift, chroma_row(row));
    }
};

Segment segment(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV)
{
    // Value-initialised, which zeroes a plain struct, because no kernel fills in every field: the
    // one-frame kernels, for instance, set no warp row, weights or carry.
    Segment s = Segment();
    s.x0 = x0;
    s.x1 = x1;
    s.refY = refY;
    s.refUV = refUV;
    return s;
}

// Common start of the kernels that blend two or three frames. Here lut is the base of the whole
// combine table, whose curve sections are reached by the TVF_LUT offsets; the callers add the
// curves and weights of the other frames afterwards.
Segment weighted(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
                 const uint8_t *warp, const int16_t *wRef, int32_t *carry)
{
    Segment s = segment(x0, x1, refY, refUV);
    s.lut = lut;
    // This is the default for the Tone kernels. The block-offset kernels replace it through
    // one_curve, which therefore has to run after this function.
    s.curveRef = lut + TVF_LUT_REF;
    s.warp = warp;
    s.wRef = wRef;
    // The caller's pointer is kept, not a copy of the value, so anything written through it is
    // still there for the caller after the segment is done.
    s.carry = carry;
    return s;
}

// A kernel passes null for the corrections it does not have: tone1 for the low delta, tone2_over
// for the low delta, both chroma deltas and the mask. A variant changed to read one of these rows
// needs its kernel, and the exported member that discards the parameter, changed with it.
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

/* Every frame of a block-offset segment reads the second curve section. */
void one_curve(Segment &s, const uint16_t *lut)
{
    // The three pointers are set whatever the frame count, so the same call serves the one-, two-
    // and three-frame kernels.
    s.curveRef = s.curveA = s.curveB = lut + TVF_LUT_OVER;
}

// Frame index f is 0 for the reference, 1 for frame A and 2 for frame B, and must follow the order
// in which wA and wB are assigned. Index 1 is thus the low frame in offset3 but the over frame
// when offset2 serves the over kernel.
void offsets(Segment &s, int f, const int16_t *y, const int16_t *ca, const int16_t *cb)
{
    s.off[f][0] = y;
    s.off[f][1] = ca;
    s.off[f][2] = cb;
}

// Reference, low frame as A and over frame as B, each with its own curve section. The row number
// stands between the two column bounds in these parameter lists; all three are int32_t, so the
// compiler does not notice a swap.
template <bool LPI>
void tone3(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
           int32_t shift, const uint8_t *warp, const int16_t *dLow, const int16_t *dRef, const int16_t *dU,
           const int16_t *dV, const int16_t *wRef, const int16_t *wLow, const int16_t *wOver, const int16_t *mask,
           int32_t *carry, const uint16_t *match, const uint16_t *gain, const uint8_t *luma, const uint8_t *chroma,
           uint8_t *outY, uint8_t *outUV)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + TVF_LUT_LOW;
    s.curveB = lut + TVF_LUT_OVER;
    s.wA = wLow;
    s.wB = wOver;
    corrections(s, dLow, dRef, dU, dV, mask, match);
    const OutTone out = Fam<LPI>::tone_out(row, shift, gain, luma, chroma, outY, outUV);
    // The 2 picks the over frame, which is frame B here. This is an ordinary if on a template
    // constant, so both branches have to compile for both families although one of them runs.
    if (LPI) fuse<3, CompressedChroma<MatchVariant, 2>>(s, out);
    else fuse<3, MatchVariant>(s, out);
}

// The three-frame form without frame B. With no over frame there is no chroma to compress, so both
// families run the same variant and differ just in their output policy.
template <bool LPI>
void tone2_low(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
               int32_t shift, const uint8_t *warp, const int16_t *dLow, const int16_t *dRef, const int16_t *dU,
               const int16_t *dV, const int16_t *wRef, const int16_t *wLow, const int16_t *mask, int32_t *carry,
               const uint16_t *match, const uint16_t *gain, const uint8_t *luma, const uint8_t *chroma, uint8_t *outY,
               uint8_t *outUV)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    s.curveA = lut + TVF_LUT_LOW;
    s.wA = wLow;
    corrections(s, dLow, dRef, dU, dV, mask, match);
    fuse<2, MatchVariant>(s, Fam<LPI>::tone_out(row, shift, gain, luma, chroma, outY, outUV));
}

// The over frame takes the place of frame A, and its curve section is chosen by the caller instead
// of being fixed. A curveOffset equal to TVF_LUT_OVER gives the curve that tone3 uses for its over
// frame.
template <bool LPI>
void tone2_over(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
                int32_t shift, const uint8_t *warp, const int16_t *dRef, const int16_t *wRef, const int16_t *wOver,
                int32_t curveOffset, int32_t *carry, const uint16_t *match, const uint16_t *gain,
                const uint8_t *luma, const uint8_t *chroma, uint8_t *outY, uint8_t *outUV)
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    // The offset counts 16-bit table entries from the base of the table, not bytes.
    s.curveA = lut + curveOffset;
    s.wA = wOver;
    // Of the corrections, the reference luma delta and the match table remain.
    corrections(s, nullptr, dRef, nullptr, nullptr, nullptr, match);
    const OutTone out = Fam<LPI>::tone_out(row, shift, gain, luma, chroma, outY, outUV);
    // The frame index is 1, not the 2 of tone3, because the over frame is frame A in this kernel.
    if (LPI) fuse<2, CompressedChroma<MatchOverVariant, 1>>(s, out);
    else fuse<2, MatchOverVariant>(s, out);
}

// The reference frame alone. Unlike the other kernels it receives the curve itself and not the
// table base, so no section offset may be added to it.
template <bool LPI>
void tone1(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *curve,
           int32_t shift, const int16_t *dRef, const int16_t *dU, const int16_t *dV, const int16_t *mask,
           const uint16_t *match, const uint16_t *gain, const uint8_t *luma, const uint8_t *chroma, uint8_t *outY,
           uint8_t *outUV)
{
    Segment s = segment(x0, x1, refY, refUV);
    s.curveRef = curve;
    // There is no low frame to correct, hence the null, but the chroma deltas and the mask still
    // apply to the reference.
    corrections(s, nullptr, dRef, dU, dV, mask, match);
    fuse<1, MatchRefVariant>(s, Fam<LPI>::tone_out(row, shift, gain, luma, chroma, outY, outUV));
}

/* Block-offset members: frame A is the low frame of the three-frame and the
 * low kernels, the over frame of the over kernel. */
template <bool LPI>
void offset3(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
             int32_t shift, const uint8_t *warp, const int16_t *wRef, const int16_t *wLow, const int16_t *wOver,
             int32_t *carry, const uint16_t *gain, const uint8_t *luma, const uint8_t *chroma, uint8_t *outY,
             uint8_t *outUV, const int16_t *const off[3][3])
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    // Must follow weighted, which has just pointed the reference curve at its own section.
    one_curve(s, lut);
    s.wA = wLow;
    s.wB = wOver;
    // The rows of off are reference, low, over, matching indices 0, 1 and 2; the columns are luma
    // and the two chroma offsets.
    for (int f = 0; f < 3; f++) offsets(s, f, off[f][0], off[f][1], off[f][2]);
    fuse<3, BlockOffsetVariant<false>>(s, Fam<LPI>::offset_out(row, shift, gain, luma, chroma, outY, outUV));
}

// OVER selects the variant and nothing else. The weight row and the offset rows arrive already
// chosen, so the caller has to keep them in step: true goes with pWeightOver and the pOffOver
// rows, false with the low ones.
template <bool LPI, bool OVER>
void offset2(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
             int32_t shift, const uint8_t *warp, const int16_t *wRef, const int16_t *wOther, int32_t *carry,
             const uint16_t *gain, const uint8_t *luma, const uint8_t *chroma, uint8_t *outY, uint8_t *outUV,
             const int16_t *const off[2][3])
{
    Segment s = weighted(x0, x1, refY, refUV, lut, warp, wRef, carry);
    one_curve(s, lut);
    s.wA = wOther;
    for (int f = 0; f < 2; f++) offsets(s, f, off[f][0], off[f][1], off[f][2]);
    fuse<2, BlockOffsetVariant<OVER>>(s, Fam<LPI>::offset_out(row, shift, gain, luma, chroma, outY, outUV));
}

// Takes the table base, where tone1 takes a finished curve, and finds the section through
// one_curve.
template <bool LPI>
void offset1(int32_t x0, int32_t row, int32_t x1, const uint8_t *refY, const uint8_t *refUV, const uint16_t *lut,
             int32_t shift, const uint16_t *gain, const uint8_t *luma, const uint8_t *chroma, uint8_t *outY,
             uint8_t *outUV, const int16_t *offY, const int16_t *offCa, const int16_t *offCb)
{
    Segment s = segment(x0, x1, refY, refUV);
    // Needed here, because segment alone leaves the reference curve unset.
    one_curve(s, lut);
    offsets(s, 0, offY, offCa, offCb);
    // The false form is used because no over frame takes part.
    fuse<1, BlockOffsetVariant<false>>(s, Fam<LPI>::offset_out(row, shift, gain, luma, chroma, outY, outUV));
}

} // namespace

/* Both family names of a kernel from one template, with the parameter list
 * of its declaration (FAM is the template argument, true for LPI422H). */
#define TVF_TONE_TWIN(SUFFIX, PARAMS, ...)                                                                    \
    TVH_API void QEV_CombineNV21NV12_##SUFFIX PARAMS                                                             \
    {                                                                                                            \
        constexpr bool FAM = false;                                                                              \
        __VA_ARGS__;                                                                                                 \
    }                                                                                                            \
    TVH_API void QEV_CombineLPI422H_##SUFFIX PARAMS                                                              \
    {                                                                                                            \
        constexpr bool FAM = true;                                                                               \
        __VA_ARGS__;                                                                                                 \
    }

// For the two members that leave exactly these parameters unread; the others list their own. The
// casts generate no code and just mark the parameters as deliberately unused.
#define TVF_TONE_UNREAD (void)lReserved, (void)pOut16Y, (void)pOut16UV, (void)lToneReserved

extern "C" {

// The body text is compiled twice, once with FAM false and once with FAM true. It travels as
// variadic arguments because its commas, also those inside braces and template argument lists,
// would otherwise split it. The last statement carries no semicolon, since the macro adds one.
TVF_TONE_TWIN(mergecombine_matchTone, TVH_MERGECOMBINE_MATCHTONE_PARAMS,
              TVF_TONE_UNREAD;
              tone3<FAM>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pWarpRow, pDeltaLowY,
                         pDeltaRefY, pDeltaU, pDeltaV, pWeightRef, pWeightLow, pWeightOver, pMaskRow, pCarry,
                         pMatchLUT, pGainRow, pLumaToneLUT, pChromaToneLUT, pOutY, pOutUV))

TVF_TONE_TWIN(mergecombine2_matchTone, TVH_MERGECOMBINE2_MATCHTONE_PARAMS,
              TVF_TONE_UNREAD;
              tone2_low<FAM>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pWarpRow, pDeltaLowY,
                             pDeltaRefY, pDeltaU, pDeltaV, pWeightRef, pWeightLow, pMaskRow, pCarry, pMatchLUT,
                             pGainRow, pLumaToneLUT, pChromaToneLUT, pOutY, pOutUV))

TVF_TONE_TWIN(mergecombine2_match2Tone, TVH_MERGECOMBINE2_MATCH2TONE_PARAMS,
              (void)pOut16Y, (void)pOut16UV, (void)lToneReserved, (void)pDeltaLowY, (void)pDeltaU, (void)pDeltaV,
              (void)pMaskRow;
              tone2_over<FAM>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pWarpRow, pDeltaRefY,
                              pWeightRef, pWeightOver, lCurveOffset, pCarry, pMatchLUT, pGainRow, pLumaToneLUT,
                              pChromaToneLUT, pOutY, pOutUV))

TVF_TONE_TWIN(mergecombine3_matchTone, TVH_MERGECOMBINE3_MATCHTONE_PARAMS,
              (void)pOut16Y, (void)pOut16UV, (void)lToneReserved;
              tone1<FAM>(lStartX, lRow, lEndX, pRefY, pRefUV, pRefCurve, lOutShift, pDeltaRefY, pDeltaU, pDeltaV,
                         pMaskRow, pMatchLUT, pGainRow, pLumaToneLUT, pChromaToneLUT, pOutY, pOutUV))

TVF_TONE_TWIN(mergecombine_matchnew, TVH_MERGECOMBINE_MATCHNEW_PARAMS,
              (void)r0, (void)r4, (void)r9, (void)r10, (void)r15, (void)r17, (void)r_tone;
              const int16_t *const off[3][3] = {{pOffRefY, pOffRefCa, pOffRefCb},
                                                {pOffLowY, pOffLowCa, pOffLowCb},
                                                {pOffOverY, pOffOverCa, pOffOverCb}};
              offset3<FAM>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pWarpRow, pWeightRef,
                           pWeightLow, pWeightOver, pCarry, pGainRow, pLumaToneLUT, pChromaToneLUT, pOutY, pOutUV,
                           off))

TVF_TONE_TWIN(mergecombine2_matchnew, TVH_MERGECOMBINE2_MATCHNEW_PARAMS,
              (void)r0, (void)r8, (void)r9, (void)r11, (void)r12, (void)r13, (void)r14, (void)r17, (void)r18,
              (void)r20, (void)r_tone, (void)r29, (void)r32;
              const int16_t *const off[2][3] = {{pOffRefY, pOffRefCa, pOffRefCb}, {pOffLowY, pOffLowCa, pOffLowCb}};
              offset2<FAM, false>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pWarpRow, pWeightRef,
                                  pWeightLow, pCarry, pGainRow, pLumaToneLUT, pChromaToneLUT, pOutY, pOutUV, off))

TVF_TONE_TWIN(mergecombine2_match2new, TVH_MERGECOMBINE2_MATCH2NEW_PARAMS,
              (void)r0, (void)r8, (void)r9, (void)r13, (void)r14, (void)r16, (void)r_tone, (void)r24, (void)r27,
              (void)r30;
              const int16_t *const off[2][3] = {{pOffRefY, pOffRefCa, pOffRefCb},
                                                {pOffOverY, pOffOverCa, pOffOverCb}};
              offset2<FAM, true>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pWarpRow, pWeightRef,
                                 pWeightOver, pCarry, pGainRow, pLumaToneLUT, pChromaToneLUT, pOutY, pOutUV, off))

TVF_TONE_TWIN(mergecombine3_matchnew, TVH_MERGECOMBINE3_MATCHNEW_PARAMS,
              (void)r0, (void)r8, (void)r9, (void)r10, (void)r11, (void)r12, (void)r13, (void)r14, (void)r_tone;
              offset1<FAM>(lStartX, lRow, lEndX, pRefY, pRefUV, pCombineLUT, lOutShift, pGainRow, pLumaToneLUT,
                           pChromaToneLUT, pOutY, pOutUV, pOffRefY, pOffRefCa, pOffRefCb))

} // extern "C"
