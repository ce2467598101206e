/* Block-map row interpolators: one image row of a bordered block map (32 x 32
 * pixel blocks, or 8-pixel grid cells) expanded into a per-pixel or
 * per-group row by bilinear interpolation between cell centres. Values are
 * computed once per span (the columns between two cell centres) and then
 * stepped exactly, so the result equals the closed form at every column. */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "fusion/fusion_internal.h"
#include "fusion/simd_kernels.h"
#include "core/simd.h"

#include <string.h>

namespace {

/* Cell geometry: LOG 5 for 32-pixel blocks (Q10 values), 3 for 8-pixel cells
 * (Q6 values). */
template <int LOG> struct Cell {
    static constexpr int32_t size = 1 << LOG;
    static constexpr int32_t half = size / 2;
    static constexpr int shift = 2 * LOG;
    /* End of the span that starts at x: the next column of the form
     * size * j + half, or x1. */
    static int32_t span_end(int32_t x, int32_t x1)
    {
        const int32_t p = x + half;
        int32_t e = (p & ~(half - 1)) + ((p & half) ? 0 : half);
        return e < x1 ? e : x1;
    }
};

/* One span: value at its first column (in wrap-around 32-bit arithmetic, so
 * that i32 maps of any value stay defined) and the per-pixel step. */
struct Span {
    int32_t end;
    uint32_t v;
    uint32_t step;
};

/* Columns of the cell pair at c: a pair reaching past the map row (a row
 * longer than the cells cover) repeats the border cell, as the border itself
 * does for the cells inside. */
inline void cell_pair(int32_t c, int32_t stride, int32_t *c0, int32_t *c1)
{
    if (c > stride - 2) {
        *c0 = *c1 = stride - 1;
    } else if (c < 0) {
        *c0 = *c1 = 0;
    } else {
        *c0 = c;
        *c1 = c + 1;
    }
}

template <int LOG, typename T>
inline Span make_span(int32_t x, int32_t x1, int32_t p, const T *map, int32_t r, int32_t stride, int32_t fy)
{
    typedef Cell<LOG> C;
    Span s;
    s.end = C::span_end(x, x1);
    const int32_t q = p + C::half;
    int32_t c0, c1;
    cell_pair(q >> LOG, stride, &c0, &c1);
    const uint32_t fx = (uint32_t)(q & (C::size - 1));
    const T *row0 = map + (ptrdiff_t)r * stride;
    const T *row1 = row0 + stride;
    const uint32_t a = (uint32_t)(int32_t)row0[c0], b = (uint32_t)(int32_t)row0[c1];
    const uint32_t e = (uint32_t)(int32_t)row1[c0], g = (uint32_t)(int32_t)row1[c1];
    const uint32_t n = (uint32_t)C::size, ufy = (uint32_t)fy;
    s.v = (a * (n - fx) + b * fx) * (n - ufy) + (e * (n - fx) + g * fx) * ufy;
    s.step = (b - a) * n + ufy * ((g - e) - (b - a));
    return s;
}

template <int LOG> inline int16_t out_value(uint32_t v) { return (int16_t)((int32_t)v >> Cell<LOG>::shift); }

#if TVH_SIMD
/* First values and steps of the four whole 32-pixel spans starting at
 * column 32 (c - 1) + 16 of a 16-bit block map (fx = 0 for each): exact
 * small integers, equal to make_span's wrap-around forms (fy in 0..32). */
inline void spans4(const int16_t *map, int32_t r, int32_t stride, int32_t c, int32_t fy, tvh_simd::V *v,
                   tvh_simd::V *st)
{
    using namespace tvh_simd;
    const int16_t *row0 = map + (ptrdiff_t)r * stride, *row1 = row0 + stride;
    const V wts = _mm_set1_epi32((int32_t)(((uint32_t)(uint16_t)fy << 16) | (uint32_t)(uint16_t)(32 - fy)));
    const V pa = _mm_madd_epi16(_mm_unpacklo_epi16(load64(row0 + c), load64(row1 + c)), wts);
    const V pb = _mm_madd_epi16(_mm_unpacklo_epi16(load64(row0 + c + 1), load64(row1 + c + 1)), wts);
    *v = _mm_slli_epi32(pa, 5);
    *st = _mm_sub_epi32(pb, pa);
}

/* Whether the four spans from column x are whole, inside the map and
 * reachable by spans4. */
inline bool whole_spans4(int32_t x, int32_t x1, int32_t stride, int32_t fy)
{
    const int32_t c = (x + 16) >> 5;
    return fy >= 0 && fy <= 32 && ((x - 16) & 31) == 0 && x + 128 <= x1 && c >= 0 && c + 4 <= stride - 1;
}

/* The eight groups of each of four whole spans from column x (the group
 * values of span k are lane k of v + 4 i st, i = 0..7). */
inline void groups_of_spans4(int16_t *out, int32_t x, tvh_simd::V v, tvh_simd::V st)
{
    using namespace tvh_simd;
    const V st4 = _mm_slli_epi32(st, 2);
    for (int i = 0; i < 8; i++, v = _mm_add_epi32(v, st4)) {
        const V w = _mm_srai_epi32(_mm_slli_epi32(v, 6), 16); /* low 16 bits of v >> 10, sign-extended */
        out[x + 4 * i] = (int16_t)_mm_cvtsi128_si32(w);
        out[x + 32 + 4 * i] = (int16_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 0x55));
        out[x + 64 + 4 * i] = (int16_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 0xAA));
        out[x + 96 + 4 * i] = (int16_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 0xFF));
    }
}
#endif

#if TVH_SIMD
/* Four whole 8-pixel spans of a 32-bit grid-cell map (Q6 values) from
 * column x = 8 (c - 1) + 4 (fx = 0): the first values 8 (a (8 - fy) + e fy)
 * and steps 8 (b - a) + fy ((g - e) - (b - a)) in the same wrap-around
 * arithmetic as make_span, then each span's two groups. */
inline void cells4(int16_t *out, int32_t x, const int32_t *map, int32_t r, int32_t stride, int32_t fy)
{
    using namespace tvh_simd;
    const int32_t c = (x + 4) >> 3;
    const int32_t *row0 = map + (ptrdiff_t)r * stride, *row1 = row0 + stride;
    const V A = load(row0 + c), B = load(row0 + c + 1), E = load(row1 + c), G = load(row1 + c + 1);
    const V f = splat(fy), nf = splat((int32_t)(8u - (uint32_t)fy));
    const V v = _mm_slli_epi32(_mm_add_epi32(mullo32(A, nf), mullo32(E, f)), 3);
    const V ba = _mm_sub_epi32(B, A);
    const V st = _mm_add_epi32(_mm_slli_epi32(ba, 3), mullo32(f, _mm_sub_epi32(_mm_sub_epi32(G, E), ba)));
    int32_t w0[4], w1[4];
    /* low 16 bits of v >> 6, sign-extended */
    to_array(_mm_srai_epi32(_mm_slli_epi32(v, 10), 16), w0);
    to_array(_mm_srai_epi32(_mm_slli_epi32(_mm_add_epi32(v, _mm_slli_epi32(st, 2)), 10), 16), w1);
    for (int k = 0; k < 4; k++) {
        out[x + 8 * k] = (int16_t)w0[k];
        out[x + 8 * k + 4] = (int16_t)w1[k];
    }
}
#endif

/* Four whole spans at once where the row has no offset and the map is
 * 16-bit with 32-pixel cells or 32-bit with 8-pixel ones: the same values,
 * the same zero spans (a span of value and step 0 computes 0 at every
 * group), the same transitions. Returns false when the spans at x do not
 * qualify. */
template <int LOG, bool CHECK, typename T>
inline bool four_spans(int16_t *out, int32_t &x, int32_t x1, int32_t r, const T *map, int32_t stride, int32_t fy,
                       int32_t offset, bool &nonZero, int32_t *allZero, int32_t *list, int32_t &n)
{
#if TVH_SIMD
    if (LOG == 3 && sizeof(T) == 4 && !CHECK && offset == 0) {
        const int32_t c = (x + 4) >> 3;
        if (((x - 4) & 7) != 0 || x + 32 > x1 || c < 0 || c + 4 > stride - 1) return false;
        cells4(out, x, (const int32_t *)(const void *)map, r, stride, fy);
        x += 32;
        return true;
    }
    if (LOG != 5 || sizeof(T) != 2 || offset != 0 || !whole_spans4(x, x1, stride, fy)) return false;
    tvh_simd::V v, st;
    spans4((const int16_t *)(const void *)map, r, stride, (x + 16) >> 5, fy, &v, &st);
    if (CHECK) {
        const int nzMask = _mm_movemask_ps(_mm_castsi128_ps(
            _mm_xor_si128(_mm_cmpeq_epi32(_mm_or_si128(v, st), _mm_setzero_si128()), _mm_set1_epi32(-1))));
        for (int k = 0; k < 4; k++) {
            const bool nz = (nzMask >> k) & 1;
            if (nz != nonZero) {
                if (list) list[n] = x + 32 * k;
                n++;
                nonZero = nz;
            }
            if (nz && allZero) *allZero = 0;
        }
    }
    groups_of_spans4(out, x, v, st);
    x += 128;
    return true;
#else
    (void)out, (void)x, (void)x1, (void)r, (void)map, (void)stride, (void)fy, (void)offset, (void)nonZero;
    (void)allZero, (void)list, (void)n;
    return false;
#endif
}

/* Per-group rows: one value at the first column of each group of four. With
 * CHECK, spans whose value and step are both zero are written as 0 and the
 * zero/non-zero transitions are reported. */
template <int LOG, bool CHECK, typename T, bool FAST = true>
void per_group(int16_t *out, int32_t x0, int32_t x1, int32_t r, const T *map, int32_t stride, int32_t fy,
               int32_t offset, int32_t *allZero, int32_t *list, int32_t *count)
{
    bool nonZero = false;
    int32_t n = 0;
    if (CHECK) {
        if (allZero) *allZero = 1;
        if (list) list[n] = x0;
        n++;
    }
    int32_t x = x0;
    while (x < x1) {
        if (FAST && four_spans<LOG, CHECK>(out, x, x1, r, map, stride, fy, offset, nonZero, allZero, list, n))
            continue;
        Span s = make_span<LOG>(x, x1, x - offset, map, r, stride, fy);
        const uint32_t step4 = s.step * 4u;
        if (CHECK) {
            const bool nz = s.v != 0 || s.step != 0;
            if (nz != nonZero) {
                if (list) list[n] = x;
                n++;
                nonZero = nz;
            }
            if (nz) {
                if (allZero) *allZero = 0;
            } else {
                for (; x < s.end; x += 4) out[x] = 0;
                continue;
            }
        }
        for (; x < s.end; x += 4) {
            out[x] = out_value<LOG>(s.v);
            s.v += step4;
        }
    }
    if (CHECK) {
        if (list) list[n] = x1;
        n++;
        if (count) *count = n;
    }
}

/* Offset of a pixel's luma inside a warped row (low frame). */
inline ptrdiff_t warped_luma(int32_t group, int32_t i) { return tvf_warp_group(group) + 2 * i; }

/* ---- exposure check row ------------------------------------------------- */

inline uint16_t to_u16(int64_t v) { return (uint16_t)(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

/* Replaces out[p], out[p + dir], ... (16 values, p the run's boundary
 * column) by a ramp in sixteenths from out[p] to out[p + 16 dir] when two
 * neighbours among them differ by more than 16. */
void ramp_run_end(uint16_t *out, int32_t p, int32_t dir)
{
    int32_t worst = 0;
    for (int32_t j = 0; j < 16; j++) {
        const int32_t d = tvh_iabs((int32_t)out[p + (j + 1) * dir] - (int32_t)out[p + j * dir]);
        if (d > worst) worst = d;
    }
    if (worst <= 16) return;
    const int32_t a = out[p], b = out[p + 16 * dir];
    for (int32_t j = 0; j < 16; j++) out[p + j * dir] = (uint16_t)((a * (16 - j) + b * j) >> 4);
}

} // namespace

extern "C" {

void tvf_ydata_scalar(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride,
                      int32_t fy)
{
    int32_t x = x0;
    while (x < x1) {
        Span s = make_span<5>(x, x1, x, pMap, r, lStride, fy);
        for (; x < s.end; x += 4) {
            pOut[x] = out_value<5>(s.v);
            pOut[x + 1] = out_value<5>(s.v + s.step);
            pOut[x + 2] = out_value<5>(s.v + 2u * s.step);
            pOut[x + 3] = out_value<5>(s.v + 3u * s.step);
            s.v += 4u * s.step;
        }
    }
}

#if TVH_SIMD
/* Low 16 bits of v >> 10 for two vectors: bits 10..25, by << 6 and an
 * arithmetic >> 16 (the values are then inside int16, so the pack is exact). */
inline tvh_simd::V q10_pack(tvh_simd::V a, tvh_simd::V b)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 6), 16), _mm_srai_epi32(_mm_slli_epi32(b, 6), 16));
}

/* 32 values of one whole span from its first value v and step s (lanes
 * broadcast). */
inline void span32(int16_t *out, tvh_simd::V v, tvh_simd::V s)
{
    using namespace tvh_simd;
    const V ramp = _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(s, 4), _mm_slli_si128(s, 8)), _mm_slli_si128(s, 12));
    V v0 = _mm_add_epi32(v, ramp);
    const V s4 = _mm_slli_epi32(s, 2), s8 = _mm_slli_epi32(s, 3);
    V v1 = _mm_add_epi32(v0, s4);
    for (int k = 0; k < 4; k++) {
        store(out + 8 * k, q10_pack(v0, v1));
        v0 = _mm_add_epi32(v0, s8);
        v1 = _mm_add_epi32(v1, s8);
    }
}
#endif

/* The same groups of four, two groups a store where the span holds both;
 * runs of four whole spans (a span starting at 32j + 16 has fx = 0) take
 * their first values and steps four at a time: with fx = 0 they are
 * 32 (a (32 - fy) + e fy) and (b (32 - fy) + g fy) - (a (32 - fy) + e fy),
 * small exact integers equal to the wrap-around forms of make_span. */
void tvf_ydata(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride, int32_t fy)
{
#if TVH_SIMD
    using namespace tvh_simd;
    const int16_t *row0 = pMap + (ptrdiff_t)r * lStride, *row1 = row0 + lStride;
    const bool fyInside = fy >= 0 && fy <= 32; /* the 16-bit weights are exact */
    const V wts = _mm_set1_epi32((int32_t)(((uint32_t)(uint16_t)fy << 16) | (uint32_t)(uint16_t)(32 - fy)));
    int32_t x = x0;
    while (x < x1) {
        const int32_t c = (x + 16) >> 5;
        if (fyInside && ((x - 16) & 31) == 0 && x + 128 <= x1 && c >= 0 && c + 4 <= lStride - 1) {
            const V A = load64(row0 + c), B = load64(row0 + c + 1);
            const V E = load64(row1 + c), G = load64(row1 + c + 1);
            const V pa = _mm_madd_epi16(_mm_unpacklo_epi16(A, E), wts);
            const V pb = _mm_madd_epi16(_mm_unpacklo_epi16(B, G), wts);
            const V v = _mm_slli_epi32(pa, 5), st = _mm_sub_epi32(pb, pa);
            span32(pOut + x, _mm_shuffle_epi32(v, 0x00), _mm_shuffle_epi32(st, 0x00));
            span32(pOut + x + 32, _mm_shuffle_epi32(v, 0x55), _mm_shuffle_epi32(st, 0x55));
            span32(pOut + x + 64, _mm_shuffle_epi32(v, 0xAA), _mm_shuffle_epi32(st, 0xAA));
            span32(pOut + x + 96, _mm_shuffle_epi32(v, 0xFF), _mm_shuffle_epi32(st, 0xFF));
            x += 128;
            continue;
        }
        const Span s = make_span<5>(x, x1, x, pMap, r, lStride, fy);
        const uint32_t st = s.step;
        V v0 = set4((int32_t)s.v, (int32_t)(s.v + st), (int32_t)(s.v + 2u * st), (int32_t)(s.v + 3u * st));
        const V step4 = splat((int32_t)(4u * st)), step8 = splat((int32_t)(8u * st));
        V v1 = _mm_add_epi32(v0, step4);
        for (; x + 4 < s.end; x += 8) {
            store(pOut + x, q10_pack(v0, v1));
            v0 = _mm_add_epi32(v0, step8);
            v1 = _mm_add_epi32(v1, step8);
        }
        if (x < s.end) {
            store64(pOut + x, q10_pack(v0, v0));
            x += 4;
        }
    }
#else
    tvf_ydata_scalar(pOut, x0, x1, r, pMap, lStride, fy);
#endif
}

void tvf_cell_groups_scalar(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int32_t *pMap, int32_t lStride,
                            int32_t fy)
{
    per_group<3, false, int32_t, false>(pOut, x0, x1, r, pMap, lStride, fy, 0, nullptr, nullptr, nullptr);
}

void tvf_cell_groups(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int32_t *pMap, int32_t lStride,
                     int32_t fy)
{
    per_group<3, false, int32_t, true>(pOut, x0, x1, r, pMap, lStride, fy, 0, nullptr, nullptr, nullptr);
}

void tvf_check_groups_scalar(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride,
                             int32_t fy, int32_t *pAllZero, int32_t *pList, int32_t *pCount)
{
    per_group<5, true, int16_t, false>(pOut, x0, x1, r, pMap, lStride, fy, 0, pAllZero, pList, pCount);
}

void tvf_check_groups(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride,
                      int32_t fy, int32_t *pAllZero, int32_t *pList, int32_t *pCount)
{
    per_group<5, true, int16_t, true>(pOut, x0, x1, r, pMap, lStride, fy, 0, pAllZero, pList, pCount);
}

TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                                 const int16_t *pMap, int32_t lStride, int32_t fy)
{
    if (!pOut || !pMap) return;
    tvf_ydata(pOut, x0, x1, r, pMap, lStride, fy);
}

TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                        int32_t r, const int16_t *pMap,
                                                                        int32_t lStride, int32_t fy)
{
    if (!pOut || !pMap) return;
    per_group<5, false>(pOut, x0, x1, r, pMap, lStride, fy, 0, nullptr, nullptr, nullptr);
}

TVH_API void QEV_BlendingImageInterleave_Line_calc_check_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                       int32_t r, const int16_t *pMap,
                                                                       int32_t lStride, int32_t fy, int32_t *pAllZero,
                                                                       int32_t *pList, int32_t *pCount)
{
    if (!pOut || !pMap) return;
    per_group<5, true>(pOut, x0, x1, r, pMap, lStride, fy, 0, pAllZero, pList, pCount);
}

TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_check_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                              int32_t r, const int16_t *pMap,
                                                                              int32_t lStride, int32_t fy,
                                                                              int32_t *pAllZero)
{
    if (!pOut || !pMap) return;
    per_group<5, true>(pOut, x0, x1, r, pMap, lStride, fy, 0, pAllZero, nullptr, nullptr);
}

TVH_API void QEV_BlendingImage_Line_Combineblock_Int32(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                       const int32_t *pMap, int32_t lStride, int32_t fy)
{
    if (!pOut || !pMap) return;
    per_group<5, false>(pOut, x0, x1, r, pMap, lStride, fy, 0, nullptr, nullptr, nullptr);
}

TVH_API void QEV_BlendingImage_Line_calc_block_Int32(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                     const int32_t *pMap, int32_t lStride, int32_t fy)
{
    if (!pOut || !pMap) return;
    per_group<3, false>(pOut, x0, x1, r, pMap, lStride, fy, 0, nullptr, nullptr, nullptr);
}

TVH_API void QEV_BlendingImage_Line_calc_block_Int32_offset(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                            const int32_t *pMap, int32_t lStride, int32_t fy,
                                                            int32_t lOffset)
{
    if (!pOut || !pMap) return;
    per_group<3, false>(pOut, x0, x1, r, pMap, lStride, fy, lOffset, nullptr, nullptr, nullptr);
}

TVH_API void QEV_BlendingImage_Line_calc_block(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const uint8_t *pMap,
                                               int32_t lStride, int32_t fy)
{
    if (!pOut || !pMap) return;
    per_group<3, false>(pOut, x0, x1, r, pMap, lStride, fy, 0, nullptr, nullptr, nullptr);
}

TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_exposure(uint16_t *pOut, int32_t x0, int32_t x1,
                                                                    int32_t r, const int16_t *pPairs, int32_t lStride,
                                                                    int32_t fy, const uint16_t *pTable)
{
    if (!pOut || !pPairs || !pTable) return;
    int32_t x = x0;
    while (x < x1) {
        const int32_t end = Cell<5>::span_end(x, x1);
        /* Past the last pair of the row the value of the last column is
         * the last pair's value stepped a whole block: that column itself
         * keeps an unscaled value and no difference. */
        int32_t c = (x + 16) >> 5;
        const bool past = c > lStride - 2;
        if (past) c = lStride - 2;
        if (c < 0) c = 0;
        const int16_t *t = pPairs + 2 * ((ptrdiff_t)r * lStride + c);
        const int16_t *b = t + 2 * (ptrdiff_t)lStride;
        for (; x < end; x += 4) {
            const int32_t fx = past ? 32 : (x + 16) & 31;
            const int32_t top = t[0] + t[1] * fx;
            const int32_t bottom = b[0] + b[1] * fx;
            /* + 400.5 in Q10: the table is indexed from -400, rounded */
            int32_t idx = (top * 32 + (bottom - top) * fy + 410112) >> 10;
            /* the table covers change values -400..623 */
            idx = tvh_clampi(idx, 0, 1023);
            pOut[x] = pTable[idx];
        }
    }
    if (x1 > 0) memmove(pOut + 2 * (ptrdiff_t)x1, pOut, (size_t)x1 * sizeof(uint16_t));
}

TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_ydatabylum(uint16_t *pOut, int32_t x0, int32_t x1,
                                                                     int32_t r, const int16_t *pPairs,
                                                                     const int16_t *pLumaMap, const uint8_t *pWarped,
                                                                     int32_t lStride)
{
    if (!pOut || !pPairs || !pLumaMap || !pWarped) return;
    int32_t x = x0;
    while (x < x1) {
        const int32_t end = Cell<5>::span_end(x, x1);
        int32_t c, c1;
        cell_pair((x + 16) >> 5, lStride, &c, &c1);
        const ptrdiff_t k0 = (ptrdiff_t)r * lStride, k1 = k0 + lStride;
        const ptrdiff_t cells[4] = {k0 + c, k0 + c1, k1 + c, k1 + c1};
        int64_t q[4];
        int32_t L[4];
        int32_t lo = 0x7fffffff, hi = -0x7fffffff;
        for (int i = 0; i < 4; i++) {
            q[i] = pPairs[2 * cells[i]];
            L[i] = pLumaMap[cells[i]];
            if (L[i] < lo) lo = L[i];
            if (L[i] > hi) hi = L[i];
        }
        const int64_t range = (int64_t)hi - lo;
        for (; x < end; x += 4) {
            for (int32_t i = 0; i < 4; i++) {
                int32_t y = pWarped[warped_luma(x, i)];
                y = tvh_clampi(y, lo, hi);
                int64_t num = 0, den = 4 * range;
                for (int j = 0; j < 4; j++) {
                    const int64_t d = y > L[j] ? (int64_t)y - L[j] : (int64_t)L[j] - y;
                    num += (range - d) * q[j];
                    den -= d;
                }
                const int32_t v = den != 0 ? (int32_t)(num / den) : (int32_t)q[0];
                pOut[x + i] = (uint16_t)(v >> 5);
            }
        }
    }
}

/* Exposure check of one image row against per-block input ranges; see the
 * header for the layout of the maps, run lists and output area. */
TVH_API void QEV_CheckExposure(int32_t y, const uint16_t *pTable, const int16_t *const *ppMaps, int32_t lStride,
                               const int32_t *const *ppRuns, const int32_t *pRunCounts, const uint8_t *pSrc,
                               int32_t lMode, int32_t n, uint8_t *pOutArea)
{
    if (!pTable || !ppMaps || !ppRuns || !pRunCounts || !pSrc || !pOutArea || n <= 0 || lStride < 2 || y < 0)
        return;
    for (int k = 0; k < 5; k++)
        if (!ppMaps[k]) return;
    uint16_t *out = (uint16_t *)pOutArea;
    uint8_t *done = pOutArea + 2 * (ptrdiff_t)n;
    uint8_t *doneSaved = done + n;
    uint16_t *saved = (uint16_t *)(pOutArea + 6 * (ptrdiff_t)n);
    const int32_t R = (y + 16) >> 5, fy = (y + 16) & 31;
    const int32_t step = lMode == 1 ? 1 : 2;
    memset(done, 0, (size_t)n);
    const int32_t *runs = ppRuns[R];
    const int32_t count = runs ? pRunCounts[R] : 0;
    const ptrdiff_t row = (ptrdiff_t)R * lStride, next = row + lStride;
    int32_t prevEnd = -1;
    for (int32_t i = 0; i < count; i++) {
        const int32_t start = runs[2 * i] < 0 ? 0 : runs[2 * i];
        const int32_t end = runs[2 * i + 1] > n ? n : runs[2 * i + 1];
        if (end <= start) continue;
        /* averages over the run's weighted blocks, the outer two on each
         * side left out of long runs */
        int32_t b0 = start >> 5, b1 = (end - 1) >> 5;
        if (b1 - b0 + 1 > 4) b0 += 2, b1 -= 2;
        if (b1 > lStride - 2) b1 = lStride - 2;
        int64_t sum[5] = {0, 0, 0, 0, 0};
        int32_t weighted = 0;
        for (int32_t bx = b0; bx <= b1; bx++) {
            if (ppMaps[0][row + bx + 1] <= 0) continue;
            for (int k = 1; k < 5; k++) sum[k] += ppMaps[k][row + bx + 1];
            weighted++;
        }
        if (weighted == 0) continue;
        /* blended towards the next block row at the run's first block */
        int32_t fb = (start >> 5) + 1;
        if (fb > lStride - 1) fb = lStride - 1;
        const bool nextWeighted = ppMaps[0][next + fb] > 0;
        int32_t avg[5], v[5];
        for (int k = 1; k < 5; k++) {
            avg[k] = (int32_t)(sum[k] / weighted);
            v[k] = nextWeighted ? (int32_t)(((int64_t)avg[k] * (32 - fy) + (int64_t)ppMaps[k][next + fb] * fy) >> 5)
                                : avg[k];
        }
        const int32_t o1 = v[1], o2 = v[2], inLo = v[3], inHi = v[4];
        if (inHi <= inLo) continue;
        const int64_t slope = (int64_t)(o1 - o2) * 1024 / (inHi - inLo);
        /* a block row whose own exposure differs from the next one's: fade
         * in from the output of the rows above; a flat run continues the
         * saved row of the last block row */
        const bool differs = nextWeighted && (tvh_iabs(avg[1] - ppMaps[1][next + fb]) > 16 ||
                                              tvh_iabs(avg[2] - ppMaps[2][next + fb]) > 16);
        const bool flat = tvh_iabs(o1 - o2) <= 8;
        for (int32_t x = start; x < end; x++) {
            const int32_t Y = pTable[pSrc[(ptrdiff_t)x * step]];
            int64_t o = Y < inLo ? o1 : (Y > inHi ? o2 : o2 + (((int64_t)(inHi - Y) * slope) >> 10));
            if (doneSaved[x]) {
                if (differs && fy < 16) o = (o * fy + (int64_t)out[x] * (16 - fy)) >> 4;
                if (flat) o = (o * fy + (int64_t)saved[x] * (32 - fy)) >> 5;
            }
            out[x] = to_u16(o);
            done[x] = 1;
        }
        if (end - start > 32) {
            if (start > 16 && start >= prevEnd) ramp_run_end(out, start, 1);
            ramp_run_end(out, end - 1, -1);
        }
        prevEnd = end;
    }
    /* seams between consecutive runs: a ramp in thirty-seconds across them */
    for (int32_t i = 0; i + 1 < count; i++) {
        const int32_t p = runs[2 * i + 1];
        if (p != runs[2 * i + 2] || p <= 16 || p + 16 >= n) continue;
        const int32_t a = out[p - 16], b = out[p + 16];
        for (int32_t j = 0; j < 32; j++) out[p - 16 + j] = (uint16_t)((a * (32 - j) + b * j) >> 5);
    }
    if (fy == 31) {
        memcpy(saved, out, (size_t)n * sizeof(uint16_t));
        memcpy(doneSaved, done, (size_t)n);
    }
}

} // extern "C"
