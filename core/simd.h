/* The few SSE2 operations the vectorised kernels share. Every 32-bit
 * operation wraps around as the scalar kernels' unsigned arithmetic does,
 * and the 32-to-16-bit packs keep the low 16 bits (a cast), never saturate.
 *
 * TVH_SIMD is 1 where SSE2 is there (x86-64, and the 32-bit build with
 * -msse2); elsewhere it is 0 and the kernels keep their scalar loops. Set
 * TVH_NO_SIMD to build the scalar loops alone. */
#ifndef TERVANE_CORE_SIMD_H
#define TERVANE_CORE_SIMD_H

#include <stdint.h>
#include <string.h>

#if defined(__SSE2__) && !defined(TVH_NO_SIMD)
#define TVH_SIMD 1
#include <emmintrin.h>

namespace tvh_simd {

typedef __m128i V;

inline V load(const void *p) { return _mm_loadu_si128((const __m128i *)p); }
inline void store(void *p, V v) { _mm_storeu_si128((__m128i *)p, v); }
inline V load64(const void *p) { return _mm_loadl_epi64((const __m128i *)p); }
inline void store64(void *p, V v) { _mm_storel_epi64((__m128i *)p, v); }
/* Four bytes at p, by memcpy so that any alignment is fine. */
inline V load32(const void *p)
{
    int32_t w;
    memcpy(&w, p, 4);
    return _mm_cvtsi32_si128(w);
}

/* Low 32 bits of the four products (SSE2 has only the 2-lane unsigned
 * widening multiply; the low half of a product is the same for signed and
 * unsigned operands). */
inline V mullo32(V a, V b)
{
    const V even = _mm_mul_epu32(a, b);
    const V odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

/* Low 16 bits of each 32-bit lane of a and b, a's four first. */
inline V pack_lo16(V a, V b)
{
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    return _mm_packs_epi32(a, b);
}

/* Arithmetic right shift of every 32-bit lane by a count held in the low
 * lane of n (0..31). */
inline V sra32(V a, V n) { return _mm_sra_epi32(a, n); }
inline V shift_count(int32_t s) { return _mm_cvtsi32_si128(s); }

/* Zero-extension of the low 4 bytes / low 4 words to 32-bit lanes. */
inline V u8x4_to_32(V b)
{
    const V z = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(b, z), z);
}
inline V u16x4_to_32(V w) { return _mm_unpacklo_epi16(w, _mm_setzero_si128()); }
inline V s16x4_to_32(V w) { return _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16); }

inline V set4(int32_t a, int32_t b, int32_t c, int32_t d) { return _mm_setr_epi32(a, b, c, d); }
inline V splat(int32_t a) { return _mm_set1_epi32(a); }

inline void to_array(V v, int32_t out[4]) { _mm_storeu_si128((__m128i *)out, v); }

/* Signed 32-bit lanes limited to lo..hi (SSE2 has no 32-bit min/max). */
inline V clamp32(V v, int32_t lo, int32_t hi)
{
    const V L = _mm_set1_epi32(lo), H = _mm_set1_epi32(hi);
    const V below = _mm_cmpgt_epi32(L, v), above = _mm_cmpgt_epi32(v, H);
    v = _mm_or_si128(_mm_and_si128(below, L), _mm_andnot_si128(below, v));
    return _mm_or_si128(_mm_and_si128(above, H), _mm_andnot_si128(above, v));
}

} // namespace tvh_simd

#else
#define TVH_SIMD 0
#endif

#endif
