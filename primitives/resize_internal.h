/* Shared pieces of the resizers: the bilinear coordinate entry and table
 * builder, the Q7 horizontal pass, the vertical blend and the two-row cache.
 * Layouts: an entry is {u16 source index or byte offset, u16 Q7 fraction of
 * the next sample}; a row buffer holds one source row resampled to the
 * destination width, in Q7. */
#ifndef TERVANE_PRIMITIVES_RESIZE_INTERNAL_H
#define TERVANE_PRIMITIVES_RESIZE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "tervane_hdr.h"

namespace tvr {

struct Entry {
    uint16_t idx;
    uint16_t frac;
};

/* Largest source index an entry can carry. */
enum { kMaxIndex = 65535 };

/* Half-pixel-centre table of S -> D (float32 scale, double position rounded
 * to float32, float32 fraction). With clampX every index at or past S - 1
 * becomes (S - 1, 0) and the first such k is returned (D when none); the y
 * table keeps its fraction at the bottom row. */
inline int32_t buildTable(int32_t S, int32_t D, Entry *t, bool clampX)
{
    const float s = (float)S / (float)D;
    int32_t nI = D;
    for (int32_t k = 0; k < D; ++k) {
        const float p = (float)(((double)k + 0.5) * (double)s - 0.5);
        int32_t i = (int32_t)p;
        float f = p - (float)i;
        if (f < 0.0f) {
            i = 0;
            f = 0.0f;
        }
        if (clampX && i >= S - 1) {
            if (nI == D) nI = k;
            t[k] = Entry{(uint16_t)(S - 1), 0};
            continue;
        }
        const float q = f * 128.0f + 0.5f;
        t[k] = Entry{(uint16_t)i, (uint16_t)(int32_t)q};
    }
    return nI;
}

/* Q7 resample of one row: out[c * ostride] from entry c (every tstride-th
 * table entry, offset scaled by 1) and the sample `next` bytes on; columns
 * from nI on take the single sample. */
inline void hpass(const uint8_t *row, const Entry *t, int32_t tstride, int32_t c0, int32_t c1, int32_t nI,
                  int32_t next, int32_t *out, int32_t ostride)
{
    const int32_t mid = nI < c1 ? (nI > c0 ? nI : c0) : c1;
    for (int32_t c = c0; c < mid; ++c) {
        const Entry e = t[(ptrdiff_t)c * tstride];
        const int32_t a = row[e.idx], b = row[e.idx + next];
        out[(ptrdiff_t)c * ostride] = (b - a) * (int32_t)e.frac + a * 128;
    }
    for (int32_t c = mid; c < c1; ++c) out[(ptrdiff_t)c * ostride] = row[t[(ptrdiff_t)c * tstride].idx] * 128;
}

/* Vertical blend of two Q7 values into 0..255 (single row when !two). */
inline int32_t vblend(int32_t a, int32_t b, int32_t fy, bool two)
{
    return two ? ((b - a) * fy + a * 128 + 8192) >> 14 : (a * 128 + 8192) >> 14;
}

/* Source row pair of a destination row: y1 = y0 + 1 when the fraction is
 * non-zero and y0 is not the last row. */
inline int32_t secondRow(const Entry &e, int32_t S) { return (e.frac != 0 && e.idx < S - 1) ? e.idx + 1 : e.idx; }

/* The two source rows the current destination row needs, resampled once for
 * every run of destination rows that share them. */
struct RowCache {
    int32_t *a;
    int32_t *b;
    size_t bytes; /* of one buffer, for the copy */
    int32_t first = -1, second = -1;

    template <typename Resample>
    void fetch(int32_t y0, int32_t y1, int32_t fy, Resample resample)
    {
        if (fy != 0 && y1 == second && y0 == first) return;
        if (fy == 0 && y0 == first && y0 == second) return;
        if (y0 == second) {
            int32_t *t = a;
            a = b;
            b = t;
        } else {
            resample(y0, a);
        }
        if (y1 == y0)
            MMemCpy(b, a, bytes);
        else
            resample(y1, b);
        first = y0;
        second = y1;
    }
};

/* Byte count a * b * unit + extra, or 0 when it does not fit. */
inline size_t bytesFor(uint64_t a, uint64_t b, uint64_t unit, uint64_t extra = 0)
{
    const uint64_t n = a * b; /* both factors below 2^32 */
    if (unit && n > (UINT64_MAX - extra) / unit) return 0;
    const uint64_t total = n * unit + extra;
    return total > SIZE_MAX ? 0 : (size_t)total;
}

} // namespace tvr

#endif
