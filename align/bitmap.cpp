/* Packed one-bit images for the shift search: translation, bytewise logic
 * and windowed bit counts, plus the byte-per-pixel gradient-sign family.
 * Bit 0 of a byte is its leftmost pixel; rows are rowBytes apart. */
#include <cstring>

#include "core/int_math.h"
#include "core/simd.h"
#include "tervane_hdr.h"
#include "platform/platform.h"

namespace {

/* Entries of the table over n bytes. With the engine's own bit-count
 * table, whose entries are the bytes' set bits, sixteen bytes at a time
 * are counted by halving sums on the vector. */
inline int32_t countBytes(const uint8_t *p, int32_t n, const uint8_t *tab)
{
    int32_t k = 0, total = 0;
#if TVH_SIMD
    if (tab == QEV_Bit_Table && n >= 16) {
        const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
        __m128i acc = _mm_setzero_si128();
        for (; k + 16 <= n; k += 16) {
            __m128i v = tvh_simd::load(p + k);
            v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), m1));
            v = _mm_add_epi8(_mm_and_si128(v, m2), _mm_and_si128(_mm_srli_epi16(v, 2), m2));
            v = _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi16(v, 4)), m4);
            acc = _mm_add_epi64(acc, _mm_sad_epu8(v, _mm_setzero_si128()));
        }
        total = _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
    }
#endif
    for (; k < n; ++k) total += tab[p[k]];
    return total;
}

/* Set bits of one row in pixel columns [x0, x1): whole bytes through the
 * table, the first and the last byte masked to the window. */
inline int32_t countRow(const uint8_t *row, int32_t x0, int32_t x1, const uint8_t *tab)
{
    if (x0 >= x1) return 0;
    const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    const uint32_t headMask = (0xFFu << (x0 & 7)) & 0xFFu;
    const uint32_t tailMask = 0xFFu >> (7 - ((x1 - 1) & 7));
    if (b0 == b1) return tab[row[b0] & headMask & tailMask];
    const int32_t n = tab[row[b0] & headMask] + countBytes(row + b0 + 1, b1 - b0 - 1, tab);
    return n + tab[row[b1] & tailMask];
}

int32_t countWindow(const uint8_t *bmp, int32_t rowBytes, const uint8_t *tab, int32_t x0, int32_t x1,
                    int32_t y0, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y) n += countRow(bmp + (ptrdiff_t)y * rowBytes, x0, x1, tab);
    return n;
}

int32_t countWindowGrad(const uint8_t *map, int32_t rowBytes, const uint8_t *tab, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *row = map + (ptrdiff_t)y * rowBytes;
        for (int32_t x = x0; x < x1; ++x) n += tab[row[x]];
    }
    return n;
}

/* The window keeps `margin` pixels plus the shift clear of every edge, of
 * the whole image or of each of the sixteen mosaic tiles. */
template <typename CountFn>
int32_t windowedCount(CountFn count, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t mosaic,
                      int32_t margin)
{
    const int32_t l = tvh_imax(dx, 0) + margin, r = tvh_imin(dx, 0) - margin;
    const int32_t t = tvh_imax(dy, 0) + margin, b = tvh_imin(dy, 0) - margin;
    if (mosaic <= 0) return count(l, width + r, t, height + b);
    const int32_t tw = width / 4, th = height / 4;
    int32_t n = 0;
    for (int32_t tr = 0; tr < 4; ++tr)
        for (int32_t tc = 0; tc < 4; ++tc)
            n += count(tc * tw + l, (tc + 1) * tw + r, tr * th + t, (tr + 1) * th + b);
    return n;
}

/* Eight bytes at p as one little-endian word, and back. */
inline uint64_t load_word(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline void store_word(uint8_t *p, uint64_t w) { std::memcpy(p, &w, 8); }

/* Bit k of byte i is pixel 8 i + k, so on a little-endian machine eight
 * bytes shift as one word: the carries between them come out of the word
 * shift, the carry into its first (or out of its last) byte is added. */
constexpr bool kWordShift = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

/* Writes one shifted bitmap row; bytes whose source lies beyond the row are
 * left as they are. */
inline void shiftRow(const uint8_t *src, uint8_t *dst, int32_t rowBytes, int32_t dx)
{
    if (dx == 0) {
        std::memcpy(dst, src, (size_t)rowBytes);
        return;
    }
    const int32_t ad = dx > 0 ? dx : -dx;
    const int32_t B = ad >> 3, s = ad & 7;
    if (B >= rowBytes) return;
    if (dx > 0) {
        dst[B] = (uint8_t)((uint32_t)src[0] << s);
        int32_t i = B + 1;
        if (kWordShift)
            for (; i + 8 <= rowBytes; i += 8)
                store_word(dst + i, (load_word(src + i - B) << s) | ((uint32_t)src[i - B - 1] >> (8 - s)));
        for (; i < rowBytes; ++i)
            dst[i] = (uint8_t)(((uint32_t)src[i - B] << s) | ((uint32_t)src[i - B - 1] >> (8 - s)));
    } else {
        int32_t i = 0;
        if (kWordShift)
            for (; i + 8 < rowBytes - B; i += 8)
                store_word(dst + i, (load_word(src + i + B) >> s) |
                                        ((uint64_t)(uint8_t)((uint32_t)src[i + B + 8] << (8 - s)) << 56));
        for (; i < rowBytes - B - 1; ++i)
            dst[i] = (uint8_t)(((uint32_t)src[i + B] >> s) | ((uint32_t)src[i + B + 1] << (8 - s)));
        dst[rowBytes - B - 1] = (uint8_t)(src[rowBytes - 1] >> s);
    }
}

/* In place the rows are read from a private copy; 4 when it cannot be made. */
inline int32_t takeSource(const uint8_t *src, const uint8_t *dst, size_t bytes, const uint8_t **from,
                          uint8_t **copy)
{
    *copy = nullptr;
    *from = src;
    if (src != dst) return QEV_OK;
    *copy = static_cast<uint8_t *>(tv_malloc(bytes ? bytes : 1));
    if (!*copy) return QEV_ERR_NOMEM;
    std::memcpy(*copy, src, bytes);
    *from = *copy;
    return QEV_OK;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_Translate(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t dx, int32_t dy)
{
    (void)hMem;
    (void)width;
    const size_t bytes = height > 0 && rowBytes > 0 ? (size_t)height * (size_t)rowBytes : 0;
    if (dx == 0 && dy == 0) {
        if (pSrc != pDst && bytes) std::memcpy(pDst, pSrc, bytes);
        return QEV_OK;
    }
    const uint8_t *from;
    uint8_t *copy;
    if (takeSource(pSrc, pDst, bytes, &from, &copy) != QEV_OK) return QEV_ERR_NOMEM;
    if (!copy && bytes) std::memset(pDst, 0xFF, bytes);
    const int32_t y0 = tvh_imax(dy, 0), y1 = tvh_imin(height + dy, height);
    for (int32_t y = y0; y < y1; ++y)
        shiftRow(from + (ptrdiff_t)(y - dy) * rowBytes, pDst + (ptrdiff_t)y * rowBytes, rowBytes, dx);
    tv_free(copy);
    return QEV_OK;
}

TVH_API int32_t QEV_XOR(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                        int32_t rowBytes)
{
    (void)width;
    if (height < 1 || rowBytes < 1) return QEV_OK;
    const size_t n = (size_t)height * (size_t)rowBytes;
    for (size_t i = 0; i < n; ++i) pOut[i] = (uint8_t)(pA[i] ^ pB[i]);
    return QEV_OK;
}

TVH_API int32_t QEV_OR(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                       int32_t rowBytes)
{
    (void)width;
    if (height < 1 || rowBytes < 1) return QEV_OK;
    const size_t n = (size_t)height * (size_t)rowBytes;
    for (size_t i = 0; i < n; ++i) pOut[i] = (uint8_t)(pA[i] | pB[i]);
    return QEV_OK;
}

TVH_API int32_t QEV_AND(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                        int32_t rowBytes)
{
    (void)width;
    if (height < 1 || rowBytes < 1) return QEV_OK;
    const size_t n = (size_t)height * (size_t)rowBytes;
    for (size_t i = 0; i < n; ++i) pOut[i] = (uint8_t)(pA[i] & pB[i]);
    return QEV_OK;
}

TVH_API int32_t QEV_CountNonZero(const uint8_t *pBitmap, int32_t width, int32_t height, int32_t rowBytes,
                                 const uint8_t *pBitTable, int32_t dx, int32_t dy, int32_t mosaicLevel)
{
    auto count = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        return countWindow(pBitmap, rowBytes, pBitTable, x0, x1, y0, y1);
    };
    return windowedCount(count, width, height, dx, dy, mosaicLevel, 1);
}

TVH_API int32_t QEV_CountBlockNonZero(uint16_t *pOut, int32_t blocksX, int32_t blocksY, const uint8_t *pBitmap,
                                      int32_t width, int32_t height, int32_t rowBytes, const uint8_t *pBitTable)
{
    const int32_t bw = width / blocksX, bh = height / blocksY;
    const int32_t bytesPerBlock = bw / 8;
    for (int32_t by = 0; by < blocksY; ++by)
        for (int32_t bx = 0; bx < blocksX; ++bx) {
            int32_t n = 0;
            for (int32_t y = by * bh; y < (by + 1) * bh; ++y) {
                const uint8_t *p = pBitmap + (ptrdiff_t)y * rowBytes + (ptrdiff_t)bx * bytesPerBlock;
                for (int32_t i = 0; i < bytesPerBlock; ++i) n += pBitTable[p[i]];
            }
            pOut[by * blocksX + bx] = (uint16_t)tvh_imax(255 - n / 2, 0);
        }
    return QEV_OK;
}

TVH_API int32_t QEV_Translate_Grad(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t rowLen,
                                   int32_t height, int32_t pitch, int32_t dx, int32_t dy)
{
    (void)hMem;
    const size_t bytes = height > 0 && pitch > 0 ? (size_t)height * (size_t)pitch : 0;
    if (dx == 0 && dy == 0) {
        if (pSrc != pDst && bytes) std::memcpy(pDst, pSrc, bytes);
        return QEV_OK;
    }
    const uint8_t *from;
    uint8_t *copy;
    if (takeSource(pSrc, pDst, bytes, &from, &copy) != QEV_OK) return QEV_ERR_NOMEM;
    const int32_t y0 = tvh_imax(dy, 0), y1 = tvh_imin(height + dy, height);
    const int32_t x0 = tvh_imax(dx, 0), x1 = tvh_imin(rowLen + dx, rowLen);
    if (x1 > x0)
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(pDst + (ptrdiff_t)y * pitch + x0, from + (ptrdiff_t)(y - dy) * pitch + (x0 - dx),
                        (size_t)(x1 - x0));
    tv_free(copy);
    return QEV_OK;
}

TVH_API int32_t QEV_XOR_Grad(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                             int32_t rowBytes, int32_t dx, int32_t dy)
{
    (void)width;
    const int32_t y0 = tvh_imax(dy, 0), y1 = height + tvh_imin(dy, 0);
    const int32_t x0 = tvh_imax(dx, 0), x1 = rowBytes + tvh_imin(dx, 0);
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *a = pA + (ptrdiff_t)y * rowBytes;
        const uint8_t *b = pB + (ptrdiff_t)(y - dy) * rowBytes;
        uint8_t *o = pOut + (ptrdiff_t)y * rowBytes;
        for (int32_t x = x0; x < x1; ++x) o[x] = (uint8_t)(a[x] ^ b[x - dx]);
    }
    return QEV_OK;
}

TVH_API int32_t QEV_CountNonZero_Grad(const uint8_t *pMap, int32_t width, int32_t height, int32_t rowBytes,
                                      const uint8_t *pBitTable, int32_t dx, int32_t dy, int32_t mosaicLevel,
                                      int32_t margin)
{
    auto count = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        return countWindowGrad(pMap, rowBytes, pBitTable, x0, x1, y0, y1);
    };
    return windowedCount(count, width, height, dx, dy, mosaicLevel, margin);
}

} // extern "C"
