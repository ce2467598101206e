/* Planar and packed fusion kernels: the per-pixel core of the semi-planar
 * kernels (fuse<> of combine_kernels.h) read through the planar (separate U
 * and V rows) or the packed (Y0 U0 Y1 V0 ...) reference layout, written to
 * 16-bit planar or packed rows, or tone-mapped straight to 8-bit I422H rows.
 * The kernels never look at the vertical position of a chroma row, so each
 * I420 kernel and its I422H twin are one function under two names.
 *
 * A partial last group is computed whole but stores only the pixels below
 * the segment's end (and the chroma samples whose first pixel is below it),
 * so a segment that ends inside a group never writes past the row. */
#include "tervane_hdr.h"
#include "fusion/combine_kernels.h"

namespace {

using namespace tvf;

/* Store guard of the current group: pixels left in the segment. */
struct Remaining {
    // n drops by four per group and can reach zero or go negative. Both tests then fail for
    // indices from 0 up, so an empty or finished segment stores nothing.
    int32_t n;
    bool luma(int k) const { return k < n; }
    // i numbers the chroma samples of a group as U0, V0, U1, V1, so i >> 1 is the pixel pair and 2
    // * (i >> 1) its first pixel. With n = 3 the second pair is stored because 2 < 3, although
    // pixel 3 is not; with n = 2 it is dropped.
    bool chroma(int i) const { return 2 * (i >> 1) < n; }
};

/* 16-bit planar rows: luma per pixel, U and V per chroma sample. */
struct OutPlanar16 {
    // These address the current group rather than the start of the row. x0 is not added anywhere,
    // so the caller must pass pointers to the output of the segment's first pixel.
    uint16_t *y, *u, *v;
    // shift brings a weighted sum to the output scale; refUp and refDown do the same for a
    // reference value that has not been through the weighting.
    int32_t shift, refUp, refDown;
    Remaining rem;

    // The arguments for refUp and refDown are negatives of each other, so at most one of them asks
    // for a positive shift. An lOutShift of 0 asks for 13 on sums and 2 up on reference values; an
    // lOutShift of 3 asks for 16 and 1 down.
    OutPlanar16(uint16_t *oy, uint16_t *ou, uint16_t *ov, int32_t lOutShift, int32_t n)
        : y(oy), u(ou), v(ov), shift(clamp_shift(lOutShift + 13)), refUp(clamp_shift(2 - lOutShift)),
          refDown(clamp_shift(lOutShift - 2)), rem{n}
    {
    }
    // Even i goes to the U row and odd i to the V row, both at i >> 1, so i = 3 lands in v[1].
    void put_chroma(int i, uint16_t c)
    {
        if (!rem.chroma(i)) return;
        if (i & 1) v[i >> 1] = c;
        else u[i >> 1] = c;
    }
    // The cast keeps the low 16 bits and does not saturate, so the weighted sum must already be in
    // range after the shift.
    void luma(int k, int32_t sum)
    {
        if (rem.luma(k)) y[k] = (uint16_t)(sum >> shift);
    }
    // The shift of 9 is fixed: lOutShift changes the scale of luma but not that of chroma.
    void chroma(int i, int32_t sum) { put_chroma(i, (uint16_t)(sum >> 9)); }
    // Must match the scale of luma(), or a visible step would appear where the output switches
    // between the two. Weights that total 32768 do so: with lOutShift 0, a value of 100 gives 100
    // * 32768 >> 13 = 400 there and 100 * 4 = 400 here.
    void ref_luma(int k, int32_t val)
    {
        // The shift up is done as a multiplication by a power of two. The factor is built from an
        // unsigned 1 because shifting a signed 1 into the sign bit is not portable across language
        // versions.
        if (rem.luma(k)) y[k] = (uint16_t)(wmul(val, (int32_t)(1u << refUp)) >> refDown);
    }
    // Agrees with chroma() for weights that total 32768: a sample of 128 gives 128 * 32768 >> 9 =
    // 8192 there and 128 << 6 = 8192 here.
    void ref_chroma(int i, int32_t c) { put_chroma(i, (uint16_t)(c << 6)); }
    // Has to run once after each group of four pixels. The pointers and the count move together;
    // if one moved without the other, the store guard would no longer describe the pixels being
    // written.
    void next()
    {
        y += 4, u += 2, v += 2;
        rem.n -= 4;
    }
};

/* 16-bit packed row: Y0 U0 Y1 V0 Y2 U1 Y3 V1 per group. */
struct OutPacked16 {
    // Points at Y0 of the current group. Luma k sits at o[2 * k] and chroma i at o[2 * i + 1],
    // which puts U0, V0, U1 and V1 at 1, 3, 5 and 7.
    uint16_t *o;
    int32_t shift, refUp, refDown;
    Remaining rem;

    // Uses the same three shifts as OutPlanar16, so a given lOutShift yields the same sample
    // values in either layout.
    OutPacked16(uint16_t *out, int32_t lOutShift, int32_t n)
        : o(out), shift(clamp_shift(lOutShift + 13)), refUp(clamp_shift(2 - lOutShift)),
          refDown(clamp_shift(lOutShift - 2)), rem{n}
    {
    }
    void luma(int k, int32_t sum)
    {
        if (rem.luma(k)) o[2 * k] = (uint16_t)(sum >> shift);
    }
    // Chroma is kept or dropped by pixel pair. With one pixel left, o[0], o[1] and o[3] are
    // written but o[2] is not, so the row needs room for the whole pair even when the segment has
    // an odd length.
    void chroma(int i, int32_t sum)
    {
        if (rem.chroma(i)) o[2 * i + 1] = (uint16_t)(sum >> 9);
    }
    // Same scaling as the planar ref_luma(); only the position of the store differs.
    void ref_luma(int k, int32_t val)
    {
        if (rem.luma(k)) o[2 * k] = (uint16_t)(wmul(val, (int32_t)(1u << refUp)) >> refDown);
    }
    void ref_chroma(int i, int32_t c)
    {
        if (rem.chroma(i)) o[2 * i + 1] = (uint16_t)(c << 6);
    }
    // Eight elements hold four luma and four chroma samples, hence a step of 8 against a count of
    // 4.
    void next()
    {
        o += 8;
        rem.n -= 4;
    }
};

/* 8-bit I422H rows through the gain row and the tone tables. ART: the chroma
 * distance from neutral (14-bit, 8192) scaled by a gain that grows as the
 * output luma of the sample's first pixel falls. */
template <bool ART> struct OutPlanarTone {
    // The output is 8-bit, but the tables are looked up with 12-bit indices, so the fused values
    // keep their precision up to the lookup.
    uint8_t *y, *u, *v;
    // One gain per pixel in units of 1/4096, so 4096 leaves the luma unchanged. It advances with
    // the output, and its first entry belongs to the segment's first pixel.
    const uint16_t *gain;
    // Both tables need 4096 entries, since the indices are clamped to 0..4095 and no further.
    const uint8_t *lumaTone, *chromaTone;
    int32_t shift, refUp, refDown;
    Remaining rem;
    // Toned luma of the current group, kept for the chroma step. It is not reset between groups,
    // so with ART the luma of pixels 0 and 2 must be computed before the group's chroma, or the
    // gain would come from the previous group.
    uint8_t yo[4];

    OutPlanarTone(uint8_t *oy, uint8_t *ou, uint8_t *ov, const uint16_t *g, const uint8_t *lt, const uint8_t *ct,
            int32_t lOutShift, int32_t n)
        : y(oy), u(ou), v(ov), gain(g), lumaTone(lt), chromaTone(ct), shift(clamp_shift(lOutShift + 13)),
          refUp(clamp_shift(2 - lOutShift)), refDown(clamp_shift(lOutShift - 2)), rem{n}, yo{0, 0, 0, 0}
    {
    }
    /* The fused value times the gain in 64 bits: a 16-bit luma times a gain
     * of 32768 or more does not fit 32 bits. */
    void tone_luma(int k, int32_t fused)
    {
        // This reads gain[k] even for pixels beyond the segment's end, so the gain row must be
        // readable up to the end of the last group of four. Example: a fused value of 1000 with a
        // gain of 8192 gives 8192000 >> 12 = 2000.
        const int64_t t = ((int64_t)fused * gain[k]) >> 12;
        // The result is remembered before the store guard is checked, so yo is complete for a
        // partial group as well.
        yo[k] = lumaTone[t < 0 ? 0 : (t > 4095 ? 4095 : t)];
        if (rem.luma(k)) y[k] = yo[k];
    }
    void luma(int k, int32_t sum) { tone_luma(k, sum >> shift); }
    // Brings the value to the scale that luma() uses, so that fused and reference pixels meet the
    // same gain and the same table.
    void ref_luma(int k, int32_t val) { tone_luma(k, wmul(val, (int32_t)(1u << refUp)) >> refDown); }
    // Takes chroma on the 14-bit scale with 8192 as neutral. Both branches turn neutral into index
    // 2048, so the ART scaling cannot tint a grey pixel.
    void put(int i, int32_t c14)
    {
        uint8_t b;
        if (ART) {
            // i >> 1 selects the pair, so U and V of a pair share the luma of its first pixel. f
            // runs from 4096 at luma 0 down to 2056 at luma 255.
            const int32_t f = (768 - yo[2 * (i >> 1)]) * 8 - 2048;
            // The gain is in units of 1/1024, and U gets a larger one than V. At luma 0 it is 4448
            // for U and 3648 for V; at luma 255 it is 3252 and 2851, so the distance from neutral
            // at least doubles.
            const int32_t g = ((f * ((i & 1) ? 400 : 600)) >> 10) + 2048;
            // The product needs 64 bits: sum >> 9 can reach about four million, and times 4448
            // that exceeds 32 bits. Example: U of 8292 at luma 0 is 100 above neutral, 100 * 4448
            // >> 10 = 434, which gives 8626.
            const int64_t c = ((((int64_t)c14 - 8192) * g) >> 10) + 8192;
            // Clamping before the shift keeps the index within 0..4095; the 8626 of the example
            // reads entry 2156.
            b = chromaTone[(c < 0 ? 0 : (c > 16383 ? 16383 : c)) >> 2];
        } else {
            b = chromaTone[tvh_clampi(c14 >> 2, 0, 4095)];
        }
        if (!rem.chroma(i)) return;
        if (i & 1) v[i >> 1] = b;
        else u[i >> 1] = b;
    }
    // Both chroma paths enter put() on the same 14-bit scale: a sum is shifted down by 9, a plain
    // reference sample up by 6.
    void chroma(int i, int32_t sum) { put(i, sum >> 9); }
    void ref_chroma(int i, int32_t c) { put(i, c << 6); }
    // The gain row moves with the luma row, as it holds one entry per pixel. yo is left as it is
    // for the next group to overwrite.
    void next()
    {
        y += 4, u += 2, v += 2, gain += 4;
        rem.n -= 4;
    }
};

// Starts a segment with the pixel range and the reference rows. The value initialisation leaves
// the other pointers null, so a kernel that skips weighted() or corrected() passes null for their
// inputs instead of garbage.
Segment segment(int32_t x0, int32_t x1, const uint8_t *refY, const uint8_t *refU, const uint8_t *refV)
{
    Segment s = Segment();
    s.x0 = x0;
    s.x1 = x1;
    s.refY = refY;
    // With the planar layout this field holds the U row alone and refV the V row. The packed entry
    // points pass null for both, since their samples are all in refY.
    s.refUV = refU;
    s.refV = refV;
    return s;
}

// Adds the inputs of a weighted blend. The curves lie in one table at fixed offsets, so the
// reference curve is derived here, while each kernel sets the others it needs.
Segment weighted(Segment s, const uint16_t *lut, const uint8_t *warp, const int16_t *wRef, uint32_t *carry)
{
    s.lut = lut;
    s.curveRef = lut + TVF_LUT_REF;
    s.warp = warp;
    s.wRef = wRef;
    // The caller's buffer is used in place, not copied. Access through int32_t is allowed because
    // it is the signed counterpart of uint32_t.
    s.carry = (int32_t *)carry;
    return s;
}

// Adds the inputs of the matching kernels. It touches none of the fields that weighted() sets, so
// the two can be applied in either order. Null marks an input that the chosen variant does
// without.
Segment corrected(Segment s, const int16_t *dLow, const int16_t *dRef, const int16_t *dU, const int16_t *dV,
                  const int16_t *mask, const uint16_t *match)
{
    s.dLow = dLow;
    s.dRef = dRef;
    s.dU = dU;
    s.dV = dV;
    s.mask = mask;
    s.match = match;
    return s;
}

/* The kernel family of one reference layout and one output policy. */
template <class In, class Out> struct Kernels {
    // Blends the reference with two further curves. The first argument of fuse<> must equal the
    // number of curves set up: 3 for the reference, A and B. The output object is passed by value,
    // so the caller's pointers do not move.
    static void all_match(Segment s, const uint16_t *lut, const uint8_t *warp, const int16_t *dLow,
                          const int16_t *dRef, const int16_t *dU, const int16_t *dV, const int16_t *wRef,
                          const int16_t *wLow, const int16_t *wOver, const int16_t *mask, uint32_t *carry,
                          const uint16_t *dg, Out out)
    {
        s = corrected(weighted(s, lut, warp, wRef, carry), dLow, dRef, dU, dV, mask, dg);
        s.curveA = lut + TVF_LUT_LOW;
        s.curveB = lut + TVF_LUT_OVER;
        s.wA = wLow;
        s.wB = wOver;
        fuse<3, MatchVariant, Out, In>(s, out);
    }
    // Two-curve form with the low curve in slot A. Slot B stays null, which is why fuse<> gets 2
    // here.
    static void low_match(Segment s, const uint16_t *lut, const uint8_t *warp, const int16_t *dLow,
                          const int16_t *dRef, const int16_t *dU, const int16_t *dV, const int16_t *wRef,
                          const int16_t *wLow, const int16_t *mask, uint32_t *carry, const uint16_t *dg, Out out)
    {
        s = corrected(weighted(s, lut, warp, wRef, carry), dLow, dRef, dU, dV, mask, dg);
        s.curveA = lut + TVF_LUT_LOW;
        s.wA = wLow;
        fuse<2, MatchVariant, Out, In>(s, out);
    }
    // Only the reference delta is supplied, so dLow, dU, dV and mask are null. It therefore needs
    // its own variant; MatchVariant is used where these rows are present.
    static void over_match(Segment s, const uint16_t *lut, const uint8_t *warp, const int16_t *dRef,
                           const int16_t *wRef, const int16_t *wOver, int32_t curveOffset, uint32_t *carry,
                           const uint16_t *dg, Out out)
    {
        s = corrected(weighted(s, lut, warp, wRef, carry), nullptr, dRef, nullptr, nullptr, nullptr, dg);
        // The offset comes from the caller and counts uint16_t entries, not bytes. It must select
        // the curve that wOver belongs to.
        s.curveA = lut + curveOffset;
        s.wA = wOver;
        fuse<2, MatchOverVariant, Out, In>(s, out);
    }
    // Reference-only form. The curve arrives as a direct pointer rather than as part of the
    // combined table, and without weighted() the table, warp, weight and carry pointers stay null.
    static void ref_match(Segment s, const uint16_t *refCurve, const int16_t *dRef, const int16_t *dU,
                          const int16_t *dV, const int16_t *mask, const uint16_t *dg, Out out)
    {
        s = corrected(s, nullptr, dRef, dU, dV, mask, dg);
        s.curveRef = refCurve;
        fuse<1, MatchRefVariant, Out, In>(s, out);
    }
    // Same curves and weights as all_match(), but without corrected(), so the delta, mask and
    // match pointers stay null.
    static void all_plain(Segment s, const uint16_t *lut, const uint8_t *warp, const int16_t *wRef,
                          const int16_t *wLow, const int16_t *wOver, uint32_t *carry, Out out)
    {
        s = weighted(s, lut, warp, wRef, carry);
        s.curveA = lut + TVF_LUT_LOW;
        s.curveB = lut + TVF_LUT_OVER;
        s.wA = wLow;
        s.wB = wOver;
        fuse<3, PlainVariant, Out, In>(s, out);
    }
    // Serves whichever second curve the caller wants: curveOffset picks it inside the table and
    // wOther must hold the weights for that same curve, as nothing here checks that they agree.
    static void one_plain(Segment s, const uint16_t *lut, const uint8_t *warp, const int16_t *wRef,
                          const int16_t *wOther, int32_t curveOffset, uint32_t *carry, Out out)
    {
        s = weighted(s, lut, warp, wRef, carry);
        s.curveA = lut + curveOffset;
        s.wA = wOther;
        fuse<2, PlainVariant, Out, In>(s, out);
    }
    static void ref_plain(Segment s, const uint16_t *refCurve, Out out)
    {
        s.curveRef = refCurve;
        fuse<1, PlainVariant, Out, In>(s, out);
    }
};

// Each 16-bit family writes the layout it reads: planar to planar, packed to packed.
typedef Kernels<PlanarIn, OutPlanar16> Planar16;
typedef Kernels<PackedIn, OutPacked16> Packed16;

// x1 is exclusive, so a segment from 8 to 14 has 6 pixels: one full group and two pixels of the
// next. An empty range gives 0, which blocks the stores.
inline int32_t span(int32_t x0, int32_t x1) { return x1 - x0; }

} // namespace

// Picks up its arguments by parameter name, so it works only inside functions that use exactly
// these names. The same holds for the other segment and output macros.
#define TVF_P16 OutPlanar16(pOutY, pOutU, pOutV, lOutShift, span(lStartX, lEndX))
#define TVF_PSEG segment(lStartX, lEndX, pRefY, pRefU, pRefV)

/* Each planar kernel under its I420 and its I422H name. */
#define TVF_PLANAR_FAMILY(FAM)                                                                                      \
    TVH_API void QEV_Combine##FAM##_mergecombine_match(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,               \
                                                       int32_t lOutShift, TVH_PLANAR_OUT16, TVH_PLANAR_MATCH_ARGS)  \
    {                                                                                                               \
        Planar16::all_match(TVF_PSEG, pCombineLUT, pWarp, pDeltaLowY, pDeltaRefY, pDeltaU, pDeltaV, pWeightRef,     \
                            pWeightLow, pWeightOver, pMaskRow, pCarry, pDegamma, TVF_P16);                          \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_mergecombine2_match(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,              \
                                                        int32_t lOutShift, TVH_PLANAR_OUT16,                       \
                                                        TVH_PLANAR_MATCH2_ARGS)                                    \
    {                                                                                                               \
        Planar16::low_match(TVF_PSEG, pCombineLUT, pWarp, pDeltaLowY, pDeltaRefY, pDeltaU, pDeltaV, pWeightRef,     \
                            pWeightLow, pMaskRow, pCarry, pDegamma, TVF_P16);                                       \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_mergecombine2_match2(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,             \
                                                         int32_t lOutShift, TVH_PLANAR_OUT16,                      \
                                                         TVH_PLANAR_MATCH2OVER_ARGS)                               \
    {                                                                                                               \
        Planar16::over_match(TVF_PSEG, pCombineLUT, pWarp, pDeltaRefY, pWeightRef, pWeightOver, lCurveOffset,      \
                             pCarry, pDegamma, TVF_P16);                                                            \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_mergecombine3_match(TVH_PLANAR_SPAN, const uint16_t *pRefCurve,                \
                                                        int32_t lOutShift, TVH_PLANAR_OUT16,                       \
                                                        TVH_PLANAR_MATCH3_ARGS)                                    \
    {                                                                                                               \
        Planar16::ref_match(TVF_PSEG, pRefCurve, pDeltaRefY, pDeltaU, pDeltaV, pMaskRow, pDegamma, TVF_P16);        \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_mergecombine(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT, int32_t lOutShift,  \
                                                 TVH_PLANAR_OUT16, const uint8_t *pWarp, const int16_t *pWeightRef,  \
                                                 const int16_t *pWeightLow, const int16_t *pWeightOver,            \
                                                 uint32_t *pCarry)                                                 \
    {                                                                                                               \
        Planar16::all_plain(TVF_PSEG, pCombineLUT, pWarp, pWeightRef, pWeightLow, pWeightOver, pCarry, TVF_P16);   \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_mergecombine2(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT, int32_t lOutShift, \
                                                  TVH_PLANAR_OUT16, const uint8_t *pWarp,                          \
                                                  const int16_t *pWeightRef, const int16_t *pWeightOther,          \
                                                  int32_t lCurveOffset, uint32_t *pCarry)                          \
    {                                                                                                               \
        Planar16::one_plain(TVF_PSEG, pCombineLUT, pWarp, pWeightRef, pWeightOther, lCurveOffset, pCarry, TVF_P16); \
    }                                                                                                               \
    TVH_API void QEV_Combine##FAM##_mergecombine3(TVH_PLANAR_SPAN, const uint16_t *pRefCurve, int32_t lOutShift,   \
                                                  TVH_PLANAR_OUT16)                                                \
    {                                                                                                               \
        Planar16::ref_plain(TVF_PSEG, pRefCurve, TVF_P16);                                                          \
    }

// Also needs pGain, pLumaTone and pChromaTone in scope. ART is a template argument and so must be
// a compile-time constant.
#define TVF_TONE(ART)                                                                                               \
    OutPlanarTone<ART>(pOutY, pOutU, pOutV, pGain, pLumaTone, pChromaTone, lOutShift, span(lStartX, lEndX))

/* Tone (SFX empty) and Art (SFX 1) kernels of the I422H family. */
#define TVF_TONE_FAMILY(SFX, ART)                                                                                   \
    TVH_API void QEV_CombineI422H_mergecombine_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,        \
                                                              int32_t lOutShift, TVH_PLANAR_MATCH_ARGS,            \
                                                              TVH_PLANAR_TONE_TAIL)                                       \
    {                                                                                                               \
        Kernels<PlanarIn, OutPlanarTone<ART>>::all_match(TVF_PSEG, pCombineLUT, pWarp, pDeltaLowY, pDeltaRefY, pDeltaU,   \
                                                   pDeltaV, pWeightRef, pWeightLow, pWeightOver, pMaskRow, pCarry,  \
                                                   pDegamma, TVF_TONE(ART));                                        \
    }                                                                                                               \
    TVH_API void QEV_CombineI422H_mergecombine2_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,       \
                                                               int32_t lOutShift, TVH_PLANAR_MATCH2_ARGS,          \
                                                               TVH_PLANAR_TONE_TAIL)                                      \
    {                                                                                                               \
        Kernels<PlanarIn, OutPlanarTone<ART>>::low_match(TVF_PSEG, pCombineLUT, pWarp, pDeltaLowY, pDeltaRefY, pDeltaU,   \
                                                   pDeltaV, pWeightRef, pWeightLow, pMaskRow, pCarry, pDegamma,     \
                                                   TVF_TONE(ART));                                                  \
    }                                                                                                               \
    TVH_API void QEV_CombineI422H_mergecombine2_match2Tone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,      \
                                                                int32_t lOutShift, TVH_PLANAR_MATCH2OVER_ARGS,     \
                                                                TVH_PLANAR_TONE_TAIL)                                     \
    {                                                                                                               \
        Kernels<PlanarIn, OutPlanarTone<ART>>::over_match(TVF_PSEG, pCombineLUT, pWarp, pDeltaRefY, pWeightRef,          \
                                                    pWeightOver, lCurveOffset, pCarry, pDegamma, TVF_TONE(ART));    \
    }                                                                                                               \
    TVH_API void QEV_CombineI422H_mergecombine3_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pRefCurve,         \
                                                               int32_t lOutShift, TVH_PLANAR_MATCH3_ARGS,          \
                                                               TVH_PLANAR_TONE_TAIL)                                      \
    {                                                                                                               \
        Kernels<PlanarIn, OutPlanarTone<ART>>::ref_match(TVF_PSEG, pRefCurve, pDeltaRefY, pDeltaU, pDeltaV, pMaskRow,     \
                                                   pDegamma, TVF_TONE(ART));                                        \
    }

// Builds the packed output from the single pOut row, with the same pixel count as the planar form.
#define TVF_PK16 OutPacked16(pOut, lOutShift, span(lStartX, lEndX))
// A packed row carries luma and chroma together, so pRef goes in as refY and the two chroma
// pointers are null.
#define TVF_KSEG segment(lStartX, lEndX, pRef, nullptr, nullptr)

extern "C" {

// The expansions sit inside extern "C" so that the exported names are not mangled. Each planar
// expansion defines seven functions and each tone expansion four. The empty first argument below
// is intended: it yields the names without a suffix.
TVF_PLANAR_FAMILY(I420)
TVF_PLANAR_FAMILY(I422H)
TVF_TONE_FAMILY(, false)
TVF_TONE_FAMILY(1, true)

TVH_API void QEV_CombineYUYV422_mergecombine_match(TVH_YUYV_SPAN, int32_t lUnusedPitch, const uint8_t *pRef,
                                                   const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut,
                                                   TVH_PLANAR_MATCH_ARGS)
{
    (void)lRow, (void)lUnusedPitch;
    // The two three-curve packed entries take an extra lUnusedPitch ahead of pRef, which the other
    // packed entries lack, so their argument lists are not interchangeable.
    Packed16::all_match(TVF_KSEG, pCombineLUT, pWarp, pDeltaLowY, pDeltaRefY, pDeltaU, pDeltaV, pWeightRef,
                        pWeightLow, pWeightOver, pMaskRow, pCarry, pDegamma, TVF_PK16);
}

// The argument list has an ignored lUnused slot between pMaskRow and pCarry. Dropping it would
// shift the later arguments for existing callers.
TVH_API void QEV_CombineYUYV422_mergecombine2_match(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                                    int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                                    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY,
                                                    const int16_t *pDeltaU, const int16_t *pDeltaV,
                                                    const int16_t *pWeightRef, const int16_t *pWeightLow,
                                                    const int16_t *pMaskRow, int32_t lUnused, uint32_t *pCarry,
                                                    const uint16_t *pDegamma)
{
    (void)lRow, (void)lUnused;
    Packed16::low_match(TVF_KSEG, pCombineLUT, pWarp, pDeltaLowY, pDeltaRefY, pDeltaU, pDeltaV, pWeightRef,
                        pWeightLow, pMaskRow, pCarry, pDegamma, TVF_PK16);
}

// The low, U, V and mask rows are accepted but never read, so a caller may pass null for them.
// lCurveOffset and pWeightOver have to describe the same curve.
TVH_API void QEV_CombineYUYV422_mergecombine2_match2(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                                     int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                                     const int16_t *pUnusedLowY, const int16_t *pDeltaRefY,
                                                     const int16_t *pUnusedU, const int16_t *pUnusedV,
                                                     const int16_t *pWeightRef, const int16_t *pWeightOver,
                                                     const int16_t *pUnusedMask, int32_t lCurveOffset,
                                                     uint32_t *pCarry, const uint16_t *pDegamma)
{
    (void)lRow, (void)pUnusedLowY, (void)pUnusedU, (void)pUnusedV, (void)pUnusedMask;
    Packed16::over_match(TVF_KSEG, pCombineLUT, pWarp, pDeltaRefY, pWeightRef, pWeightOver, lCurveOffset, pCarry,
                         pDegamma, TVF_PK16);
}

TVH_API void QEV_CombineYUYV422_mergecombine3_match(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pRefCurve,
                                                    int32_t lOutShift, uint16_t *pOut, TVH_PLANAR_MATCH3_ARGS)
{
    (void)lRow;
    // Takes a reference curve in the place where the blending entries take the combined table, and
    // needs neither weights nor carry.
    Packed16::ref_match(TVF_KSEG, pRefCurve, pDeltaRefY, pDeltaU, pDeltaV, pMaskRow, pDegamma, TVF_PK16);
}

TVH_API void QEV_CombineYUYV422_mergecombine(TVH_YUYV_SPAN, int32_t lUnusedPitch, const uint8_t *pRef,
                                             const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut,
                                             const uint8_t *pWarp, int32_t lUnused, const int16_t *pWeightRef,
                                             const int16_t *pWeightLow, const int16_t *pWeightOver, uint32_t *pCarry)
{
    (void)lRow, (void)lUnusedPitch, (void)lUnused;
    // Without the matching arguments, the result depends on the table, warp, weight and carry rows
    // alone, besides the reference row and the output shift.
    Packed16::all_plain(TVF_KSEG, pCombineLUT, pWarp, pWeightRef, pWeightLow, pWeightOver, pCarry, TVF_PK16);
}

TVH_API void QEV_CombineYUYV422_mergecombine2(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                              int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                              int32_t lUnused, const int16_t *pWeightRef, const int16_t *pWeightOther,
                                              int32_t lCurveOffset, uint32_t *pCarry)
{
    (void)lRow, (void)lUnused;
    // lCurveOffset is passed on as given, so this one entry covers a blend of the reference with
    // either the low or the over curve.
    Packed16::one_plain(TVF_KSEG, pCombineLUT, pWarp, pWeightRef, pWeightOther, lCurveOffset, pCarry, TVF_PK16);
}

TVH_API void QEV_CombineYUYV422_mergecombine3(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pRefCurve,
                                              int32_t lOutShift, uint16_t *pOut)
{
    (void)lRow;
    // The shortest path: one curve, no weights, no matching. The pixel range, pRef, pRefCurve,
    // lOutShift and pOut are its whole input, and lRow is ignored as in the other packed entries.
    Packed16::ref_plain(TVF_KSEG, pRefCurve, TVF_PK16);
}

} // extern "C"
