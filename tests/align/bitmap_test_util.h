/* Helpers of the bitmap tests: a bit-count table and pixel access to packed
 * bitmaps (bit 0 of a byte is its leftmost pixel). */
#ifndef TERVANE_TESTS_ALIGN_BITMAP_TEST_UTIL_H
#define TERVANE_TESTS_ALIGN_BITMAP_TEST_UTIL_H

#include <array>
#include <cstdint>
#include <vector>

namespace bmtest {

inline const uint8_t *bitTable()
{
    static const std::array<uint8_t, 256> t = [] {
        std::array<uint8_t, 256> a{};
        for (int i = 0; i < 256; ++i) a[i] = (uint8_t)__builtin_popcount((unsigned)i);
        return a;
    }();
    return t.data();
}

inline int rowBytesOf(int w) { return (w + 7) / 8; }

inline int bitAt(const std::vector<uint8_t> &b, int rowBytes, int x, int y)
{
    return (b[(size_t)y * rowBytes + x / 8] >> (x % 8)) & 1;
}

inline void setBit(std::vector<uint8_t> &b, int rowBytes, int x, int y, int v)
{
    uint8_t &byte = b[(size_t)y * rowBytes + x / 8];
    byte = (uint8_t)(v ? byte | (1u << (x % 8)) : byte & ~(1u << (x % 8)));
}

/* Deterministic pseudo-random bytes. */
inline std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t s = seed * 2654435761u + 1;
    for (auto &b : v) {
        s = s * 1664525u + 1013904223u;
        b = (uint8_t)(s >> 24);
    }
    return v;
}

} // namespace bmtest

#endif
