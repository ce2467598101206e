/* Per-pixel core of the semi-planar fusion kernels, shared by every kernel
 * family that fuses rows of NV12, NV21 and LPI422H frames: one function
 * template over the number of fused frames, the corrections of the variant
 * and an output policy (16-bit rows for the plain road, tone-mapped 8-bit
 * rows for the tone road).
 *
 * A segment is walked in groups of four pixels. Per group the Q8 weights are
 * taken at the group's first column and the luma weight of its last pixel,
 * normalised to Q15 through the reciprocal section of the combine LUT, and
 * spread over the four pixels from the previous group's weights (the carry):
 * 1/4, 1/2, 3/4 and all of the way. Chroma pair 0 takes the weights of pixel
 * 1, pair 1 those of pixel 3.
 *
 * Inputs are arbitrary 16-bit values, so products and sums are formed in
 * 32-bit wrap-around arithmetic (as the target computes them) and shifted as
 * signed values. */
#ifndef TERVANE_FUSION_COMBINE_KERNELS_H
#define TERVANE_FUSION_COMBINE_KERNELS_H

#include <stdint.h>

#include "core/int_math.h"
#include "fusion/fusion_internal.h"
#include "core/simd.h"

namespace tvf {

enum { kQ15One = 32768 };

inline int32_t wmul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t wadd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t wsub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t clamp8(int32_t v) { return tvh_clampi(v, 0, 255); }
inline int32_t clamp_shift(int32_t s) { return tvh_clampi(s, 0, 31); }

/* Q8 group weight: frame weight x luma weight, rounded up. */
inline int32_t group_weight(int32_t w, int32_t lw) { return wadd(wmul(w, lw), 255) >> 8; }

/* Per-pixel weights of a group from its own weight and the carried one. */
inline void spread_weight(int32_t cur, int32_t prev, int32_t out[4])
{
    out[0] = wadd(wadd(cur, wmul(3, prev)), 2) >> 2;
    out[1] = wadd(prev, cur) >> 1;
    out[2] = wadd(wadd(wmul(3, cur), prev), 2) >> 2;
    out[3] = cur;
}

/* Dark low-frame pixels (luma <= 32) take the match table's value of the
 * corrected luma, blended back to the curve over 16..32. */
inline int32_t shadow_value(int32_t y, int32_t d, const uint16_t *curve, const uint16_t *match)
{
    if (y > 32) return curve[y];
    const int32_t v = 4 * match[clamp8(y + d)];
    if (y < 16) return v;
    return wadd(wmul(v, 32 - y), (y - 16) * curve[y]) >> 4;
}

/* Bright reference pixels (luma >= 192): the match table's value of the
 * corrected luma, blended in from the curve over 192..224. */
inline int32_t highlight_value(int32_t y, int32_t d, const uint16_t *curve, const uint16_t *match)
{
    const int32_t v = 4 * match[clamp8(y + d)];
    if (y >= 224) return v;
    return wadd(wmul(v, y - 192), (224 - y) * curve[y]) >> 5;
}

enum Highlight { kHighlightNone, kHighlightMasked, kHighlightAlways };

struct Segment;

/* The corrections of a kernel variant: shadow replacement of the first
 * non-reference frame, highlight replacement of the reference, chroma
 * correction of the reference (masked). */
template <bool SHADOW, int HIGHLIGHT, bool CHROMA> struct Variant {
    static constexpr bool shadow = SHADOW;
    static constexpr int highlight = HIGHLIGHT;
    static constexpr bool chroma = CHROMA;
    static constexpr bool masked = HIGHLIGHT == kHighlightMasked || CHROMA;

    /* Per-group set-up and the values of the second frame and of the other
     * frames' chroma: nothing to prepare, curves and bytes as they are. */
    void begin(const Segment &, int32_t, const uint8_t *, const uint8_t *, int) {}
    static int32_t second_value(int32_t y, const uint16_t *curve) { return curve[y]; }
    static int32_t chroma_a(int32_t c, int) { return c; }
    static int32_t chroma_b(int32_t c, int) { return c; }

    /* Rows that a variant does not read may be null: they are indexed only
     * where used. */
    static int32_t ref_value(int32_t y, const int16_t *dRef, int32_t i, int32_t m, const uint16_t *curve,
                             const uint16_t *match)
    {
        if (HIGHLIGHT == kHighlightNone || y < 192) return curve[y];
        if (HIGHLIGHT == kHighlightAlways) return highlight_value(y, dRef[i], curve, match);
        if (m < 1) return curve[y];
        const int32_t v = highlight_value(y, dRef[i], curve, match);
        return wadd(wmul(256 - m, curve[y]), wmul(v, m)) >> 8;
    }

    static int32_t first_value(int32_t y, const int16_t *dLow, int32_t i, const uint16_t *curve,
                               const uint16_t *match)
    {
        return SHADOW ? shadow_value(y, dLow[i], curve, match) : curve[y];
    }

    /* Reference chroma pair (Ca, Cb) of a pair whose first pixel has luma y;
     * dU, dV read at the pair's first column i. */
    static void ref_chroma(int32_t y, int32_t m, const int16_t *dU, const int16_t *dV, int32_t i, int32_t &ca,
                           int32_t &cb)
    {
        if (!CHROMA || m < 1 || y <= 192) return;
        int32_t du = dU[i], dv = dV[i];
        if (y <= 224) {
            du = (du * (y - 192)) >> 5;
            dv = (dv * (y - 192)) >> 5;
        }
        ca = clamp8(ca + du);
        cb = clamp8(cb + dv);
    }
};

/* What the vector kernel may load as it stands: a variant whose other-frame
 * chroma is the warped byte itself, and one that leaves the reference chroma
 * unchanged. Any other policy answers no to both. */
template <class V> struct ChromaTraits {
    static constexpr bool warpedAsIs = false, refAsIs = false;
};
template <bool S, int H, bool C> struct ChromaTraits<Variant<S, H, C>> {
    static constexpr bool warpedAsIs = true, refAsIs = !C;
};

typedef Variant<false, kHighlightNone, false> PlainVariant;
typedef Variant<true, kHighlightMasked, true> MatchVariant;         /* low frame fused */
typedef Variant<false, kHighlightAlways, false> MatchOverVariant;   /* over frame fused */
typedef Variant<false, kHighlightMasked, true> MatchRefVariant;     /* reference alone */

/* One segment. Row-relative pointers are at the group of x0, the others
 * absolute. Frame A is the low frame (three frames) or the one other frame
 * (two frames), at warp bytes 0..7; frame B the over frame at 8..15. */
struct Segment {
    int32_t x0, x1;
    const uint8_t *refY, *refUV, *warp;
    const uint16_t *lut;      /* combine LUT: LW and R sections; null for the reference alone */
    const uint16_t *curveRef; /* reference curve */
    const uint16_t *curveA, *curveB;
    const int16_t *wRef, *wA, *wB;
    const int16_t *dLow, *dRef, *dU, *dV, *mask;
    const uint16_t *match;
    int32_t *carry;
    const uint8_t *refV; /* second chroma row of the planar layouts */
    /* Block-offset kernels: per-group rows of frame [0 reference, 1 A, 2 B]
     * and map [0 luma (256 = no change), 1 first chroma byte, 2 second],
     * indexed by absolute column. */
    const int16_t *off[3][3];
};

/* Three quarters of an 8-bit chroma byte's distance from 128. */
inline int32_t compress_chroma(int32_t c) { return 128 + ((3 * c - 384) >> 2); }

/* The tone road's LPI422H kernels fuse the over frame's chroma compressed
 * towards grey: bit 0 of WHICH compresses frame A, bit 1 frame B. */
template <class V, int WHICH> struct CompressedChroma : V {
    static int32_t chroma_a(int32_t c, int) { return (WHICH & 1) ? compress_chroma(c) : c; }
    static int32_t chroma_b(int32_t c, int) { return (WHICH & 2) ? compress_chroma(c) : c; }
};

/* Block-offset variant: every frame through one curve (the caller points
 * curveRef, curveA and curveB at it), each frame's luma and chroma moved by
 * its per-group offsets from the delta-map rows, the luma offsets faded out
 * where the frame runs into its clipped end. A_IS_OVER: frame A is the over
 * frame (two-frame kernel of the over frame), else the low frame. */
template <bool A_IS_OVER> struct BlockOffsetVariant {
    static constexpr bool masked = false;
    int32_t dY[3] = {0, 0, 0}, dC[3][2] = {{0, 0}, {0, 0}, {0, 0}};

    static int32_t low_offset(int32_t d, int32_t y0) { return y0 >= 224 ? wmul(255 - y0, d) >> 5 : d; }
    static int32_t over_offset(int32_t d, int32_t y0) { return y0 < 64 ? wmul(d, y0) >> 6 : d; }

    void begin(const Segment &s, int32_t x, const uint8_t *ry, const uint8_t *wp, int nf)
    {
        int32_t d = s.off[0][0][x] - 256;
        dY[0] = ry[0] < 32 ? wmul(d, ry[0]) >> 5 : d;
        dC[0][0] = s.off[0][1][x];
        dC[0][1] = s.off[0][2][x];
        for (int f = 1; f < nf; f++) {
            d = s.off[f][0][x] - 256;
            const int32_t y0 = wp[8 * (f - 1)];
            dY[f] = (f == 2 || A_IS_OVER) ? over_offset(d, y0) : low_offset(d, y0);
            dC[f][0] = s.off[f][1][x];
            dC[f][1] = s.off[f][2][x];
        }
    }
    int32_t ref_value(int32_t y, const int16_t *, int32_t, int32_t, const uint16_t *curve, const uint16_t *) const
    {
        return curve[clamp8(y + dY[0])];
    }
    int32_t first_value(int32_t y, const int16_t *, int32_t, const uint16_t *curve, const uint16_t *) const
    {
        return curve[clamp8(y + dY[1])];
    }
    int32_t second_value(int32_t y, const uint16_t *curve) const { return curve[clamp8(y + dY[2])]; }
    void ref_chroma(int32_t, int32_t, const int16_t *, const int16_t *, int32_t, int32_t &ca, int32_t &cb) const
    {
        ca = clamp8(ca + dC[0][0]);
        cb = clamp8(cb + dC[0][1]);
    }
    int32_t chroma_a(int32_t c, int ab) const { return clamp8(c + dC[1][ab]); }
    int32_t chroma_b(int32_t c, int ab) const { return clamp8(c + dC[2][ab]); }
};

/* Where the generic vector kernel pays: the weighted kernels of the match
 * variants and their chroma-compressing forms. The reference alone runs as
 * fast in the scalar loop, and the block-offset variant is slower through
 * the generic form (measured with bench/fusion_kernels_bench.cpp); its
 * semi-planar weighted kernels have a vector form of their own below. */
template <int NF, class V> struct VectorPays {
    static constexpr bool value = NF > 1;
};
template <int NF, bool O> struct VectorPays<NF, BlockOffsetVariant<O>> {
    static constexpr bool value = false;
};

/* Block-offset variants get a vector form of their own (fuse_offset). */
template <class V> struct OffsetOf {
    static constexpr bool is = false, over = false;
};
template <bool O> struct OffsetOf<BlockOffsetVariant<O>> {
    static constexpr bool is = true, over = O;
};

/* Where a group's reference luma and chroma sit. Semi-planar: luma row
 * plus an interleaved chroma row (Ca Cb Ca Cb per group). Planar: luma row
 * plus separate first and second chroma rows (two samples per group each,
 * refUV and refV). Packed: one row Y0 Ca0 Y1 Cb0 Y2 Ca1 Y3 Cb1 at refY. */
struct SemiPlanarIn {
    enum { lumaStep = 4, chromaStep = 4, secondStep = 0 };
    static int32_t y(const uint8_t *ry, int k) { return ry[k]; }
    static int32_t ca(const uint8_t *, const uint8_t *rc, const uint8_t *, int j) { return rc[2 * j]; }
    static int32_t cb(const uint8_t *, const uint8_t *rc, const uint8_t *, int j) { return rc[2 * j + 1]; }
};
struct PlanarIn {
    enum { lumaStep = 4, chromaStep = 2, secondStep = 2 };
    static int32_t y(const uint8_t *ry, int k) { return ry[k]; }
    static int32_t ca(const uint8_t *, const uint8_t *ru, const uint8_t *, int j) { return ru[j]; }
    static int32_t cb(const uint8_t *, const uint8_t *, const uint8_t *rv, int j) { return rv[j]; }
};
struct PackedIn {
    enum { lumaStep = 8, chromaStep = 0, secondStep = 0 };
    static int32_t y(const uint8_t *ry, int k) { return ry[2 * k]; }
    static int32_t ca(const uint8_t *ry, const uint8_t *, const uint8_t *, int j) { return ry[4 * j + 1]; }
    static int32_t cb(const uint8_t *ry, const uint8_t *, const uint8_t *, int j) { return ry[4 * j + 3]; }
};

/* Index of the reciprocal section for a sum of Q8 weights: three full
 * weights make 768, the largest sum the section holds; a negative weight
 * (a block-map marker) cannot move the index out of the table. */
inline int32_t recip_index(int32_t sum) { return tvh_clampi(sum, 0, 768); }

/* 16-bit fused rows: luma = sum >> (lOutShift + 13), chroma = sum >> 9;
 * the reference alone: value << (2 - lOutShift), byte << 6. */
struct Out16 {
    uint16_t *y, *uv;
    int32_t shift, refUp, refDown;

    Out16(uint16_t *outY, uint16_t *outUV, int32_t lOutShift)
        : y(outY), uv(outUV), shift(clamp_shift(lOutShift + 13)), refUp(clamp_shift(2 - lOutShift)),
          refDown(clamp_shift(lOutShift - 2))
    {
    }
    void luma(int k, int32_t sum) { y[k] = (uint16_t)(sum >> shift); }
    void chroma(int i, int32_t sum) { uv[i] = (uint16_t)(sum >> 9); }
    void ref_luma(int k, int32_t v) { y[k] = (uint16_t)(wmul(v, (int32_t)(1u << refUp)) >> refDown); }
    void ref_chroma(int i, int32_t c) { uv[i] = (uint16_t)(c << 6); }
    void next()
    {
        y += 4;
        uv += 4;
    }
};

/* Tone-mapped 8-bit rows: the fused luma of the 16-bit output (kept
 * signed) times the pixel's Q10 gain >> 12, limited to 0..4095, through the
 * luma tone table; chroma sums >> 11 (the reference alone: 16 x the byte)
 * through the chroma table of the byte (Ca: chromaA, Cb: chromaB). Chroma is
 * written only when `chroma` is set (NV rows share one chroma row). */
struct OutTone {
    uint8_t *y, *uv;
    const uint16_t *gain;
    const uint8_t *lumaLut, *chromaA, *chromaB;
    int32_t shift, refUp, refDown;
    bool chroma_on;

    OutTone(uint8_t *outY, uint8_t *outUV, const uint16_t *gainRow, const uint8_t *lumaLUT, const uint8_t *lutA,
            const uint8_t *lutB, int32_t lOutShift, bool writeChroma)
        : y(outY), uv(outUV), gain(gainRow), lumaLut(lumaLUT), chromaA(lutA), chromaB(lutB),
          shift(clamp_shift(lOutShift + 13)), refUp(clamp_shift(2 - lOutShift)), refDown(clamp_shift(lOutShift - 2)),
          chroma_on(writeChroma)
    {
    }
    void tone(int k, int32_t y16) { y[k] = lumaLut[tvh_clampi(wmul(y16, gain[k]) >> 12, 0, 4095)]; }
    void put_chroma(int i, int32_t idx)
    {
        if (chroma_on) uv[i] = ((i & 1) ? chromaB : chromaA)[tvh_clampi(idx, 0, 4095)];
    }
    void luma(int k, int32_t sum) { tone(k, sum >> shift); }
    void chroma(int i, int32_t sum) { put_chroma(i, sum >> 11); }
    void ref_luma(int k, int32_t v) { tone(k, wmul(v, (int32_t)(1u << refUp)) >> refDown); }
    void ref_chroma(int i, int32_t c) { put_chroma(i, 16 * c); }
    void next()
    {
        y += 4;
        uv += 4;
        gain += 4;
    }
};

/* The last group's weights carried into the next segment: {A, B, reference}
 * for three frames, {A, reference} for two. */
template <int NF> inline void store_carry(const Segment &s, int32_t A, int32_t B)
{
    s.carry[0] = A;
    if (NF == 3) {
        s.carry[1] = B;
        s.carry[2] = wsub(wsub(kQ15One, A), B);
    } else {
        s.carry[1] = wsub(kQ15One, A);
    }
}

/* NF frames fused: 3 (reference, low, over), 2 (reference and frame A) or 1
 * (reference alone, no weights, carry untouched). The carry is three-frame
 * {A, B, reference} for NF 3 and {A, reference} for NF 2. */
template <int NF, class V, class Out, class In = SemiPlanarIn> inline void fuse_scalar(const Segment &s, Out out)
{
    static_assert(NF >= 1 && NF <= 3, "one to three frames");
    V v;
    const uint8_t *ry = s.refY, *rc = s.refUV, *rv = s.refV, *wp = s.warp;
    const uint16_t *lw = nullptr, *recip = nullptr;
    int32_t prevA = 0, prevB = 0, A = 0, B = 0;
    if (NF > 1) {
        lw = s.lut + TVF_LUT_WEIGHT;
        recip = s.lut + TVF_LUT_RECIP;
        prevA = s.carry[0];
        if (NF == 3) prevB = s.carry[1];
    }
    int32_t x = s.x0;
    for (; x < s.x1; x += 4, ry += In::lumaStep, rc += In::chromaStep, rv += In::secondStep, wp += NF > 1 ? 16 : 0, out.next()) {
        v.begin(s, x, ry, wp, NF);
        const int32_t m = V::masked ? s.mask[x] : 0;
        int32_t refv[4];
        for (int k = 0; k < 4; k++) refv[k] = v.ref_value(In::y(ry, k), s.dRef, x + k, m, s.curveRef, s.match);
        int32_t ca[2] = {In::ca(ry, rc, rv, 0), In::ca(ry, rc, rv, 1)};
        int32_t cb[2] = {In::cb(ry, rc, rv, 0), In::cb(ry, rc, rv, 1)};
        for (int j = 0; j < 2; j++) v.ref_chroma(In::y(ry, 2 * j), m, s.dU, s.dV, x + 2 * j, ca[j], cb[j]);

        if (NF == 1) {
            for (int k = 0; k < 4; k++) out.ref_luma(k, refv[k]);
            for (int j = 0; j < 2; j++) {
                out.ref_chroma(2 * j, ca[j]);
                out.ref_chroma(2 * j + 1, cb[j]);
            }
            continue;
        }

        const int32_t wR = group_weight(s.wRef[x], lw[In::y(ry, 3)]);
        const int32_t wA = group_weight(s.wA[x], lw[wp[6]]);
        const int32_t wB = NF == 3 ? group_weight(s.wB[x], lw[wp[14]]) : 0;
        const int32_t r = recip[recip_index(wadd(wadd(wA, wB), wR))];
        A = wmul(wA, r);
        int32_t a[4], b[4] = {0, 0, 0, 0};
        spread_weight(A, prevA, a);
        if (NF == 3) {
            B = wmul(wB, r);
            spread_weight(B, prevB, b);
        }
        /* F ref + A a + B b with F = 1 - A - B, as 1 ref + A (a - ref) + B (b - ref):
         * the same 32-bit value with one product less */
        for (int k = 0; k < 4; k++) {
            const int32_t r0 = refv[k];
            const int32_t va = v.first_value(wp[2 * k], s.dLow, x + k, s.curveA, s.match);
            int32_t sum = wadd(wmul(kQ15One, r0), wmul(a[k], wsub(va, r0)));
            if (NF == 3) sum = wadd(sum, wmul(b[k], wsub(v.second_value(wp[8 + 2 * k], s.curveB), r0)));
            out.luma(k, sum);
        }
        for (int j = 0; j < 2; j++) {
            const int32_t fa = a[2 * j + 1], fb = b[2 * j + 1];
            int32_t su = wadd(wmul(kQ15One, ca[j]), wmul(fa, v.chroma_a(wp[1 + 4 * j], 0) - ca[j]));
            int32_t sv = wadd(wmul(kQ15One, cb[j]), wmul(fa, v.chroma_a(wp[3 + 4 * j], 1) - cb[j]));
            if (NF == 3) {
                su = wadd(su, wmul(fb, v.chroma_b(wp[9 + 4 * j], 0) - ca[j]));
                sv = wadd(sv, wmul(fb, v.chroma_b(wp[11 + 4 * j], 1) - cb[j]));
            }
            out.chroma(2 * j, su);
            out.chroma(2 * j + 1, sv);
        }
        prevA = A;
        prevB = B;
    }
    if (NF == 1 || x == s.x0) return;
    store_carry<NF>(s, A, B);
}

#if TVH_SIMD
/* The four luma and four chroma sums of a group to the output policy: by
 * default lane by lane through its scalar luma() and chroma(). */
template <class Out> inline void put_sums(Out &out, tvh_simd::V sumY, tvh_simd::V sumC)
{
    int32_t y[4], c[4];
    tvh_simd::to_array(sumY, y);
    tvh_simd::to_array(sumC, c);
    for (int k = 0; k < 4; k++) out.luma(k, y[k]);
    for (int i = 0; i < 4; i++) out.chroma(i, c[i]);
}

/* 16-bit rows: both shifts and the 16-bit casts on the vectors. */
inline void put_sums(Out16 &out, tvh_simd::V sumY, tvh_simd::V sumC)
{
    using namespace tvh_simd;
    const V w = pack_lo16(sra32(sumY, shift_count(out.shift)), _mm_srai_epi32(sumC, 9));
    store64(out.y, w);
    store64(out.uv, _mm_unpackhi_epi64(w, w));
}

/* Tone-mapped rows from four 12-bit lumas and, when the row carries
 * chroma, the four chroma table indices (0..4095): the gain products and
 * limits on the vectors, the table look-ups lane by lane. */
inline void put_tone(OutTone &out, tvh_simd::V y12, tvh_simd::V chromaIdx)
{
    using namespace tvh_simd;
    const V g = u16x4_to_32(load64(out.gain));
    int32_t iy[4], ic[4];
    to_array(clamp32(_mm_srai_epi32(mullo32(y12, g), 12), 0, 4095), iy);
    for (int k = 0; k < 4; k++) out.y[k] = out.lumaLut[iy[k]];
    if (!out.chroma_on) return;
    to_array(chromaIdx, ic);
    out.uv[0] = out.chromaA[ic[0]];
    out.uv[1] = out.chromaB[ic[1]];
    out.uv[2] = out.chromaA[ic[2]];
    out.uv[3] = out.chromaB[ic[3]];
}

inline void put_sums(OutTone &out, tvh_simd::V sumY, tvh_simd::V sumC)
{
    using namespace tvh_simd;
    put_tone(out, sra32(sumY, shift_count(out.shift)), clamp32(_mm_srai_epi32(sumC, 11), 0, 4095));
}

/* Q15 weights of the four pixels (spread_weight) as one vector. */
inline tvh_simd::V spread4(int32_t cur, int32_t prev)
{
    int32_t w[4];
    spread_weight(cur, prev, w);
    return tvh_simd::set4(w[0], w[1], w[2], w[3]);
}
#endif

#if TVH_SIMD
/* The reference alone: four luma values and the chroma bytes of the two
 * pairs to the output policy, by default lane by lane. */
template <class Out> inline void put_ref(Out &out, tvh_simd::V R, tvh_simd::V C)
{
    int32_t r[4], c[4];
    tvh_simd::to_array(R, r);
    tvh_simd::to_array(C, c);
    for (int k = 0; k < 4; k++) out.ref_luma(k, r[k]);
    for (int i = 0; i < 4; i++) out.ref_chroma(i, c[i]);
}

/* Tone-mapped rows: the reference scaled to 12 bits; 16 x a chroma byte is
 * inside 0..4095. */
inline void put_ref(OutTone &out, tvh_simd::V R, tvh_simd::V C)
{
    using namespace tvh_simd;
    put_tone(out, sra32(_mm_sll_epi32(R, shift_count(out.refUp)), shift_count(out.refDown)), _mm_slli_epi32(C, 4));
}

/* A luma offset limited to -255..255: clamp8(y + d) of a byte y is the same
 * with d as with its limit, and the sums then fit 16-bit lanes. */
inline int32_t limit_offset(int32_t d) { return tvh_clampi(d, -255, 255); }

/* Eight 16-bit lanes moved by eight offsets and limited to 0..255. The add
 * saturates: a byte plus any 16-bit offset that passes 32767 is above 255
 * anyway. */
inline tvh_simd::V moved16(tvh_simd::V v, tvh_simd::V off)
{
    return _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(v, off), _mm_setzero_si128()), _mm_set1_epi16(255));
}

/* The curve at the four luma indices of lanes 0, 2, 4 and 6 (STEP 2) or 0 to
 * 3 (STEP 1) of v. */
template <int STEP> inline tvh_simd::V curve4(const uint16_t *curve, tvh_simd::V v)
{
    return tvh_simd::set4(curve[_mm_extract_epi16(v, 0)], curve[_mm_extract_epi16(v, STEP)],
                          curve[_mm_extract_epi16(v, 2 * STEP)], curve[_mm_extract_epi16(v, 3 * STEP)]);
}

/* A group's reference bytes as eight 16-bit lanes, the four lumas then the
 * two chroma pairs, moved by the luma offset dY (limited) and the chroma
 * offsets ca, cb, and limited to 0..255. */
inline tvh_simd::V moved_ref(const uint8_t *ry, const uint8_t *rc, int32_t dY, int32_t ca, int32_t cb)
{
    using namespace tvh_simd;
    const V bytes = _mm_unpacklo_epi32(load32(ry), load32(rc));
    const int16_t d = (int16_t)limit_offset(dY), a = (int16_t)ca, b = (int16_t)cb;
    return moved16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setr_epi16(d, d, d, d, a, b, a, b));
}

/* A group's eight warped bytes of one frame (Y C Y C Y C Y C) as 16-bit
 * lanes moved by the luma offset dY (limited) and the chroma offsets ca, cb,
 * and limited to 0..255. */
inline tvh_simd::V moved_warp(const uint8_t *wp, int32_t dY, int32_t ca, int32_t cb)
{
    using namespace tvh_simd;
    const int16_t d = (int16_t)limit_offset(dY), a = (int16_t)ca, b = (int16_t)cb;
    return moved16(_mm_unpacklo_epi8(load64(wp), _mm_setzero_si128()), _mm_setr_epi16(d, a, d, b, d, a, d, b));
}

/* The block-offset reference alone (semi-planar rows): the reference's
 * offset luma and chroma moved and limited on 32-bit lanes (measured a
 * little faster here than the 16-bit moves of the weighted forms). */
template <class Out> inline void fuse_offset1(const Segment &s, Out out)
{
    using namespace tvh_simd;
    const uint8_t *ry = s.refY, *rc = s.refUV;
    for (int32_t x = s.x0; x < s.x1; x += 4, ry += 4, rc += 4, out.next()) {
        const int32_t d = s.off[0][0][x] - 256;
        const int32_t dY0 = ry[0] < 32 ? wmul(d, ry[0]) >> 5 : d;
        int32_t iR[4];
        to_array(clamp32(_mm_add_epi32(u8x4_to_32(load32(ry)), splat(dY0)), 0, 255), iR);
        const V R = set4(s.curveRef[iR[0]], s.curveRef[iR[1]], s.curveRef[iR[2]], s.curveRef[iR[3]]);
        const int32_t c0a = s.off[0][1][x], c0b = s.off[0][2][x];
        put_ref(out, R, clamp32(_mm_add_epi32(u8x4_to_32(load32(rc)), set4(c0a, c0b, c0a, c0b)), 0, 255));
    }
}

/* The block-offset variants (two or three frames, semi-planar rows) with
 * the offsets of BlockOffsetVariant::begin worked out per group as there,
 * the offset lumas and chroma bytes moved and limited to 0..255 on vectors,
 * and the sums of fuse: the same values as fuse_scalar. A_IS_OVER as in
 * BlockOffsetVariant. */
template <int NF, bool A_IS_OVER, class Out> inline void fuse_offset(const Segment &s, Out out)
{
    using namespace tvh_simd;
    typedef BlockOffsetVariant<A_IS_OVER> BO;
    const uint8_t *ry = s.refY, *rc = s.refUV, *wp = s.warp;
    const uint16_t *lw = s.lut + TVF_LUT_WEIGHT, *recip = s.lut + TVF_LUT_RECIP;
    int32_t prevA = s.carry[0], prevB = NF == 3 ? s.carry[1] : 0, A = 0, B = 0;
    const V z = _mm_setzero_si128();
    int32_t x = s.x0;
    for (; x < s.x1; x += 4, ry += 4, rc += 4, wp += 16, out.next()) {
        int32_t d = s.off[0][0][x] - 256;
        const int32_t dY0 = ry[0] < 32 ? wmul(d, ry[0]) >> 5 : d;
        d = s.off[1][0][x] - 256;
        const int32_t dY1 = A_IS_OVER ? BO::over_offset(d, wp[0]) : BO::low_offset(d, wp[0]);
        const V mr = moved_ref(ry, rc, dY0, s.off[0][1][x], s.off[0][2][x]);
        const V ma = moved_warp(wp, dY1, s.off[1][1][x], s.off[1][2][x]);
        const V R = curve4<1>(s.curveRef, mr), va = curve4<2>(s.curveA, ma);
        const V C = _mm_unpackhi_epi16(mr, z), ua = _mm_srli_epi32(ma, 16);

        const int32_t wR = group_weight(s.wRef[x], lw[ry[3]]);
        const int32_t wA = group_weight(s.wA[x], lw[wp[6]]);
        const int32_t wB = NF == 3 ? group_weight(s.wB[x], lw[wp[14]]) : 0;
        const int32_t r = recip[recip_index(wadd(wadd(wA, wB), wR))];
        A = wmul(wA, r);
        const V a = spread4(A, prevA);
        const V fa = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 1, 1));
        V sumY = _mm_add_epi32(_mm_slli_epi32(R, 15), mullo32(a, _mm_sub_epi32(va, R)));
        V sumC = _mm_add_epi32(_mm_slli_epi32(C, 15), mullo32(fa, _mm_sub_epi32(ua, C)));
        if (NF == 3) {
            d = s.off[2][0][x] - 256;
            const int32_t dY2 = BO::over_offset(d, wp[8]);
            const V mb = moved_warp(wp + 8, dY2, s.off[2][1][x], s.off[2][2][x]);
            const V vb = curve4<2>(s.curveB, mb), ub = _mm_srli_epi32(mb, 16);
            B = wmul(wB, r);
            const V b = spread4(B, prevB);
            const V fb = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 3, 1, 1));
            sumY = _mm_add_epi32(sumY, mullo32(b, _mm_sub_epi32(vb, R)));
            sumC = _mm_add_epi32(sumC, mullo32(fb, _mm_sub_epi32(ub, C)));
        }
        put_sums(out, sumY, sumC);
        prevA = A;
        prevB = B;
    }
    if (x == s.x0) return;
    store_carry<NF>(s, A, B);
}
#endif

/* fuse_scalar with the weighted sums of each group formed four lanes at a
 * time: the same 32-bit wrap-around products and sums, the same per-pixel
 * values and group weights (those stay scalar: they are table look-ups). */
template <int NF, class V, class Out, class In = SemiPlanarIn> inline void fuse(const Segment &s, Out out)
{
#if TVH_SIMD
    using namespace tvh_simd;
    typedef tvh_simd::V Vec;
    if (OffsetOf<V>::is && In::lumaStep == 4 && In::chromaStep == 4) {
        if (NF == 1) fuse_offset1(s, out);
        else fuse_offset<NF, OffsetOf<V>::over>(s, out);
        return;
    }
    if (!VectorPays<NF, V>::value) {
        fuse_scalar<NF, V, Out, In>(s, out);
        return;
    }
    V v;
    const uint8_t *ry = s.refY, *rc = s.refUV, *rv = s.refV, *wp = s.warp;
    const uint16_t *lw = s.lut + TVF_LUT_WEIGHT, *recip = s.lut + TVF_LUT_RECIP;
    int32_t prevA = s.carry[0], prevB = NF == 3 ? s.carry[1] : 0, A = 0, B = 0;
    int32_t x = s.x0;
    for (; x < s.x1; x += 4, ry += In::lumaStep, rc += In::chromaStep, rv += In::secondStep, wp += 16, out.next()) {
        v.begin(s, x, ry, wp, NF);
        const int32_t m = V::masked ? s.mask[x] : 0;
        int32_t refv[4];
        for (int k = 0; k < 4; k++) refv[k] = v.ref_value(In::y(ry, k), s.dRef, x + k, m, s.curveRef, s.match);
        int32_t ca[2] = {In::ca(ry, rc, rv, 0), In::ca(ry, rc, rv, 1)};
        int32_t cb[2] = {In::cb(ry, rc, rv, 0), In::cb(ry, rc, rv, 1)};
        for (int j = 0; j < 2; j++) v.ref_chroma(In::y(ry, 2 * j), m, s.dU, s.dV, x + 2 * j, ca[j], cb[j]);

        const int32_t wR = group_weight(s.wRef[x], lw[In::y(ry, 3)]);
        const int32_t wA = group_weight(s.wA[x], lw[wp[6]]);
        const int32_t wB = NF == 3 ? group_weight(s.wB[x], lw[wp[14]]) : 0;
        const int32_t r = recip[recip_index(wadd(wadd(wA, wB), wR))];
        A = wmul(wA, r);
        const Vec a = spread4(A, prevA);
        const Vec R = set4(refv[0], refv[1], refv[2], refv[3]);
        /* semi-planar rows hold the pairs as Ca Cb Ca Cb, the warped groups
         * as Y C Y C Y C Y C */
        const bool semi = In::chromaStep == 4 && In::lumaStep == 4;
        const Vec C = semi && ChromaTraits<V>::refAsIs ? u8x4_to_32(load32(rc)) : set4(ca[0], cb[0], ca[1], cb[1]);
        const Vec wpA = ChromaTraits<V>::warpedAsIs ? _mm_unpacklo_epi8(load64(wp), _mm_setzero_si128()) : Vec();
        const Vec fa = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 1, 1));
        Vec va = set4(v.first_value(wp[0], s.dLow, x, s.curveA, s.match),
                    v.first_value(wp[2], s.dLow, x + 1, s.curveA, s.match),
                    v.first_value(wp[4], s.dLow, x + 2, s.curveA, s.match),
                    v.first_value(wp[6], s.dLow, x + 3, s.curveA, s.match));
        Vec sumY = _mm_add_epi32(_mm_slli_epi32(R, 15), mullo32(a, _mm_sub_epi32(va, R)));
        const Vec ua = ChromaTraits<V>::warpedAsIs
                           ? _mm_srli_epi32(wpA, 16)
                           : set4(v.chroma_a(wp[1], 0), v.chroma_a(wp[3], 1), v.chroma_a(wp[5], 0), v.chroma_a(wp[7], 1));
        Vec sumC = _mm_add_epi32(_mm_slli_epi32(C, 15), mullo32(fa, _mm_sub_epi32(ua, C)));
        if (NF == 3) {
            B = wmul(wB, r);
            const Vec b = spread4(B, prevB);
            const Vec fb = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 3, 1, 1));
            const Vec vb = set4(v.second_value(wp[8], s.curveB), v.second_value(wp[10], s.curveB),
                              v.second_value(wp[12], s.curveB), v.second_value(wp[14], s.curveB));
            sumY = _mm_add_epi32(sumY, mullo32(b, _mm_sub_epi32(vb, R)));
            const Vec ub = ChromaTraits<V>::warpedAsIs
                               ? _mm_srli_epi32(_mm_unpacklo_epi8(load64(wp + 8), _mm_setzero_si128()), 16)
                               : set4(v.chroma_b(wp[9], 0), v.chroma_b(wp[11], 1), v.chroma_b(wp[13], 0),
                                      v.chroma_b(wp[15], 1));
            sumC = _mm_add_epi32(sumC, mullo32(fb, _mm_sub_epi32(ub, C)));
        }
        put_sums(out, sumY, sumC);
        prevA = A;
        prevB = B;
    }
    if (x == s.x0) return;
    store_carry<NF>(s, A, B);
#else
    fuse_scalar<NF, V, Out, In>(s, out);
#endif
}

} // namespace tvf

#endif
