/* Per-format tone rows: each fused luma sample times its pixel's gain through
 * the luma tone LUT, each chroma sample through a chroma tone LUT. Widths
 * that are not a multiple of four are finished pixel by pixel with the same
 * formulas; nothing is written past W pixels. */
#include <string.h>

#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"
#include "core/simd.h"

namespace {

// The exported functions turn one row of fused 16-bit samples and one row of gains into 8-bit
// output and keep no state between calls. The plain and Art entry points forward to a row helper
// per memory layout, and the two differ only in which table serves the first chroma component. The
// two Line1 entry points run their own loops instead, because they tone luma first and then scale
// chroma by a gain derived from that finished luma. Every path ends in a look-up whose index is
// capped at 4095, so the luma and chroma tables need 4096 entries. x0 moves only the position in
// the gain row; the sample and output pointers must already point at the first pixel to process.
inline uint16_t at(const uint16_t *row, int32_t i) { return tvh_fused_at(row, i); }

/* Q10 gain times 12-bit linear luminance x 4, back to 12 bits. The product
 * fits an unsigned 32-bit value exactly. */
inline uint8_t tone_luma(const uint8_t *lut, uint16_t gain, uint16_t y16)
{
    // The cast matters: without it both operands promote to int and a large gain times a large
    // sample overflows a signed product. At unity gain 1024 a sample of 4000 gives index 1000, at
    // gain 2048 it gives 2000. Gain 2048 with sample 8192 reaches 4096, which the cap below brings
    // back to 4095.
    uint32_t t = ((uint32_t)gain * y16) >> 12;
    return lut[t > 4095 ? 4095 : t];
}

inline uint8_t tone_chroma(const uint8_t *lut, uint32_t c16)
{
    // Dropping two bits maps the 14-bit sample range onto the table, so neutral 8192 lands on
    // entry 2048. Samples above 16383 would index past the end and are held at the last entry.
    uint32_t i = c16 >> 2;
    return lut[i > 4095 ? 4095 : i];
}

#if TVH_SIMD
/* LUT indices of eight luma samples: the 32-bit products of gain and luma
 * >> 12, limited to 4095 (the products fit 32 unsigned bits, so after the
 * shift they are positive as signed values too). Loads are unaligned. */
inline void luma_indices8(const uint16_t *g, const uint16_t *y, uint16_t idx[8])
{
    using namespace tvh_simd;
    const V a = load(g), b = load(y);
    // The low and high halves of each 16 x 16 bit product are computed separately; interleaving
    // them below rebuilds the full 32-bit products, samples 0 to 3 in p0 and 4 to 7 in p1.
    const V lo = _mm_mullo_epi16(a, b), hi = _mm_mulhi_epu16(a, b);
    V p0 = _mm_srli_epi32(_mm_unpacklo_epi16(lo, hi), 12);
    V p1 = _mm_srli_epi32(_mm_unpackhi_epi16(lo, hi), 12);
    const V top = _mm_set1_epi32(4095);
    // A compare mask and a bitwise select stand in for a 32-bit minimum, which SSE2 does not have.
    // The result must equal the cap in tone_luma, or pixels in the vector part and the tail of a
    // row would differ.
    const V m0 = _mm_cmpgt_epi32(p0, top), m1 = _mm_cmpgt_epi32(p1, top);
    p0 = _mm_or_si128(_mm_and_si128(m0, top), _mm_andnot_si128(m0, p0));
    p1 = _mm_or_si128(_mm_and_si128(m1, top), _mm_andnot_si128(m1, p1));
    // The pack saturates as signed 16-bit, which changes nothing for values up to 4095, and it
    // keeps the samples in order.
    store(idx, _mm_packs_epi32(p0, p1));
}

/* Chroma indices c >> 2, limited to 4095 (at most 16383: signed 16-bit min
 * is exact). */
inline void chroma_indices8(const uint16_t *c, uint16_t idx[8])
{
    using namespace tvh_simd;
    // The shift has to come first: a raw sample of 32768 or more would count as negative in the
    // signed minimum, while after the shift no value exceeds 16383.
    store(idx, _mm_min_epi16(_mm_srli_epi16(load(c), 2), _mm_set1_epi16(4095)));
}
#endif

/* Luma and one interleaved chroma row (NV12, NV21, LPI422H): the first byte
 * of each pair through lutA, the second through lutB. */
void row_semi(int32_t x0, int32_t W, const uint16_t *Y, const uint16_t *C, uint8_t *oY, uint8_t *oC,
              const uint8_t *lumaLut, const uint8_t *lutA, const uint8_t *lutB, const uint16_t *gain)
{
    // The gain row is indexed by absolute column, whereas Y, C and the outputs count from this
    // segment's first pixel.
    const uint16_t *g = gain + x0;
    int32_t i = 0;
#if TVH_SIMD
    /* indices eight at a time, look-ups as before */
    uint16_t idx[8];
    // A block runs only when all eight samples lie inside the row, so nothing is read or written
    // past W. With W = 11 one block covers pixels 0 to 7 and the scalar loop finishes 8 to 10.
    for (; i + 8 <= W; i += 8) {
        luma_indices8(g + i, Y + i, idx);
        for (int k = 0; k < 8; ++k) oY[i + k] = lumaLut[idx[k]];
    }
#endif
    for (; i < W; ++i) oY[i] = tone_luma(lumaLut, g[i], at(Y, i));
    // An odd width rounds down: the last pixel gets luma but no chroma pair of its own.
    const int32_t pairs = W >> 1;
    int32_t k = 0;
#if TVH_SIMD
    // One step takes four pairs, that is eight interleaved samples. With W = 11 there are five
    // pairs: four go through here and the fifth through the scalar loop.
    for (; 2 * k + 8 <= 2 * pairs; k += 4) {
        chroma_indices8(C + 2 * k, idx);
        // Even indices belong to the first component and odd ones to the second, so the two tables
        // alternate.
        for (int j = 0; j < 8; j += 2) {
            oC[2 * k + j] = lutA[idx[j]];
            oC[2 * k + j + 1] = lutB[idx[j + 1]];
        }
    }
#endif
    for (; k < pairs; ++k) {
        oC[2 * k] = tone_chroma(lutA, at(C, 2 * k));
        oC[2 * k + 1] = tone_chroma(lutB, at(C, 2 * k + 1));
    }
}

/* Luma and two half-width chroma rows (I420, I422H). */
void row_planar(int32_t x0, int32_t W, const uint16_t *Y, const uint16_t *U, const uint16_t *V, uint8_t *oY,
                uint8_t *oU, uint8_t *oV, const uint8_t *lumaLut, const uint8_t *lutU, const uint8_t *lutV,
                const uint16_t *gain)
{
    const uint16_t *g = gain + x0;
    for (int32_t i = 0; i < W; ++i) oY[i] = tone_luma(lumaLut, g[i], at(Y, i));
    // As in the semi-planar rows, an odd last pixel adds no chroma sample.
    const int32_t n = W >> 1;
    for (int32_t k = 0; k < n; ++k) {
        oU[k] = tone_chroma(lutU, at(U, k));
        oV[k] = tone_chroma(lutV, at(V, k));
    }
}

/* Packed Y0 U Y1 V, per two-pixel unit. */
void row_yuyv(int32_t x0, int32_t W, const uint16_t *P, uint8_t *o, const uint8_t *lumaLut, const uint8_t *lutU,
              const uint8_t *lutV, const uint16_t *gain)
{
    const uint16_t *g = gain + x0;
    const int32_t units = W >> 1;
    // A unit is four elements for two pixels, so the gain index advances by two while the sample
    // and output indices advance by four.
    for (int32_t k = 0; k < units; ++k) {
        uint8_t *d = o + 4 * k;
        d[0] = tone_luma(lumaLut, g[2 * k], at(P, 4 * k));
        d[1] = tone_chroma(lutU, at(P, 4 * k + 1));
        d[2] = tone_luma(lumaLut, g[2 * k + 1], at(P, 4 * k + 2));
        d[3] = tone_chroma(lutV, at(P, 4 * k + 3));
    }
    // An odd last pixel has only its luma byte written. With W = 5 there are two full units, and
    // pixel 4 takes gain g[4] and element 8; the chroma byte after it stays untouched.
    if (W & 1) o[4 * units] = tone_luma(lumaLut, g[W - 1], at(P, 4 * units));
}

/* Chroma around neutral scaled by a gain that falls with the output luma;
 * d = 4096 - 8 y8. */
inline int32_t yuyv_line1_u(int32_t d, int32_t u16)
{
    // The factor is in 1/1024 units and runs from 2624 (about 2.56) at output luma 0 down to 2337
    // (about 2.28) at 255. For luma 128, d is 3072 and the factor 2480, so a sample of 9000, 808
    // above neutral, moves to 1956 above it and returns 10148.
    int32_t v = ((((d * 9) >> 6) + 2048) * (u16 - 8192)) >> 10;
    // Clamping before the neutral offset is added back gives the range 0 to 16383. The lower bound
    // matters because callers cast to unsigned: a negative value would wrap and select the last
    // table entry instead of the first.
    return tvh_clampi(v, -8192, 8191) + 8192;
}
inline int32_t yuyv_line1_v(int32_t d, int32_t v16)
{
    // V gets a slightly stronger factor than U, 2776 down to 2413 over the luma range. Here the
    // offset is added before the clamp, which yields the same final range.
    int32_t v = (((((d * 182) >> 10) + 2048) * (v16 - 8192)) >> 10) + 8192;
    return tvh_clampi(v, 0, 16383);
}
inline int32_t i422_line1(int32_t d, int32_t c16, int32_t k)
{
    // k sets how strongly the factor depends on luma. With d = 4096 and k = 578 the factor is
    // 4360, so a sample 100 above neutral ends 425 above it.
    int32_t v = (((c16 - 8192) * (((d * k) >> 10) + 2048)) >> 10) + 8192;
    return tvh_clampi(v, 0, 16383);
}

} // namespace

extern "C" {

/* The semi-planar twins share their rows: NV21/NV12 and LPI422H differ only
 * in which chroma row the caller passes. */
#define TVH_TONE_SEMI_LINES(FAMILY)                                                                            \
    TVH_API void QEV_Tonemap##FAMILY##_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,   \
                                            const uint16_t *pC16, int32_t lOutShift, uint8_t *pOutY,          \
                                            uint8_t *pOutC, const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, \
                                            const uint16_t *pGain)                                             \
    {                                                                                                          \
        (void)lRow;                                                                                            \
        (void)lOutShift;                                                                                       \
        row_semi(x0, lWidth, pY16, pC16, pOutY, pOutC, pLumaLUT, pChromaLUT, pChromaLUT, pGain);               \
    }                                                                                                          \
    TVH_API void QEV_Tonemap##FAMILY##_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow,           \
                                               int32_t lWidth, const uint16_t *pY16, const uint16_t *pC16,     \
                                               int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutC,              \
                                               const uint8_t *pLumaLUT, const uint8_t *pChromaLUT,             \
                                               const uint16_t *pGain)                                          \
    {                                                                                                          \
        (void)lRow;                                                                                            \
        (void)lOutShift;                                                                                       \
        row_semi(x0, lWidth, pY16, pC16, pOutY, pOutC, pLumaLUT, pExpHandle->pChromaToneLUTArt, pChromaLUT,    \
                 pGain);                                                                                       \
    }

// In the Art variants the handle's table serves the first byte of each chroma pair and the
// caller's table the second, so pExpHandle must not be null there.
TVH_TONE_SEMI_LINES(NV21NV12)
TVH_TONE_SEMI_LINES(LPI422H)

TVH_API void QEV_TonemapYUYV422_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pRow16,
                                     int32_t lOutShift, uint8_t *pOut, const uint8_t *pLumaLUT,
                                     const uint8_t *pChromaLUT, const uint16_t *pGain)
{
    (void)lRow;
    (void)lOutShift;
    row_yuyv(x0, lWidth, pRow16, pOut, pLumaLUT, pChromaLUT, pChromaLUT, pGain);
}

TVH_API void QEV_TonemapYUYV422_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                        const uint16_t *pRow16, int32_t lOutShift, uint8_t *pOut,
                                        const uint8_t *pLumaLUT, const uint8_t *pChromaLUT,
                                        const uint16_t *pGain)
{
    (void)lRow;
    (void)lOutShift;
    // The handle's table applies to U only; V keeps the caller's table.
    row_yuyv(x0, lWidth, pRow16, pOut, pLumaLUT, pExpHandle->pChromaToneLUTArt, pChromaLUT, pGain);
}

TVH_API void QEV_TonemapYUYV422_Line1(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pRow16,
                                      int32_t lOutShift, uint8_t *pOut, const uint8_t *pLumaLUT,
                                      const uint8_t *pChromaLUT, const uint16_t *pGain)
{
    (void)lRow;
    (void)lOutShift;
    const uint16_t *g = pGain + x0;
    const int32_t units = lWidth >> 1;
    for (int32_t k = 0; k < units; ++k) {
        uint8_t *d = pOut + 4 * k;
        d[0] = tone_luma(pLumaLUT, g[2 * k], at(pRow16, 4 * k));
        d[2] = tone_luma(pLumaLUT, g[2 * k + 1], at(pRow16, 4 * k + 2));
        // This uses the toned output byte, not the fused input, so d[0] must be written first. The
        // first pixel's luma drives both chroma samples of the unit, and dd stays between 2056 and
        // 4096.
        const int32_t dd = 4096 - 8 * d[0];
        d[1] = tone_chroma(pChromaLUT, (uint32_t)yuyv_line1_u(dd, at(pRow16, 4 * k + 1)));
        d[3] = tone_chroma(pChromaLUT, (uint32_t)yuyv_line1_v(dd, at(pRow16, 4 * k + 3)));
    }
    if (lWidth & 1) pOut[4 * units] = tone_luma(pLumaLUT, g[lWidth - 1], at(pRow16, 4 * units));
}

/* I420 and I422H rows are the same per row; the row count differs only in
 * the caller. */
#define TVH_TONE_PLANAR_LINES(FAMILY)                                                                          \
    TVH_API void QEV_Tonemap##FAMILY##_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,   \
                                            const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift,    \
                                            uint8_t *pOutY, uint8_t *pOutU, uint8_t *pOutV,                    \
                                            const uint8_t *pLumaLUT, const uint8_t *pChromaLUT,                \
                                            const uint16_t *pGain)                                             \
    {                                                                                                          \
        (void)lRow;                                                                                            \
        (void)lOutShift;                                                                                       \
        row_planar(x0, lWidth, pY16, pU16, pV16, pOutY, pOutU, pOutV, pLumaLUT, pChromaLUT, pChromaLUT,       \
                   pGain);                                                                                     \
    }                                                                                                          \
    TVH_API void QEV_Tonemap##FAMILY##_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow,           \
                                               int32_t lWidth, const uint16_t *pY16, const uint16_t *pU16,     \
                                               const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,        \
                                               uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,        \
                                               const uint8_t *pChromaLUT, const uint16_t *pGain)               \
    {                                                                                                          \
        (void)lRow;                                                                                            \
        (void)lOutShift;                                                                                       \
        row_planar(x0, lWidth, pY16, pU16, pV16, pOutY, pOutU, pOutV, pLumaLUT,                                \
                   pExpHandle->pChromaToneLUTArt, pChromaLUT, pGain);                                          \
    }

TVH_TONE_PLANAR_LINES(I420)
TVH_TONE_PLANAR_LINES(I422H)

TVH_API void QEV_TonemapI422H_Line1(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                    const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                    uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                    const uint8_t *pChromaLUT, const uint16_t *pGain)
{
    (void)lRow;
    (void)lOutShift;
    const uint16_t *g = pGain + x0;
    // The whole luma row has to be finished before the chroma loop, which reads its results back
    // from pOutY.
    for (int32_t i = 0; i < lWidth; ++i) pOutY[i] = tone_luma(pLumaLUT, g[i], at(pY16, i));
    /* one chroma value per four-pixel group (the group's first U and V),
     * written to both of its chroma positions */
    const int32_t n = lWidth >> 1;
    for (int32_t k = 0; k < n; k += 2) {
        // Chroma position k belongs to pixel 2k, so the group's first output luma sets the factor
        // for both components.
        const int32_t d = 4096 - 8 * pOutY[2 * k];
        const uint8_t u = tone_chroma(pChromaLUT, (uint32_t)i422_line1(d, at(pU16, k), 578));
        const uint8_t v = tone_chroma(pChromaLUT, (uint32_t)i422_line1(d, at(pV16, k), 730));
        pOutU[k] = u;
        pOutV[k] = v;
        // The last group can be half a group: with lWidth = 6 there are three chroma positions,
        // and k = 2 has no partner to fill.
        if (k + 1 < n) {
            pOutU[k + 1] = u;
            pOutV[k + 1] = v;
        }
    }
}

} // extern "C"
