/* The integral-row cache of the guided filters: rows of 64-bit running sums
 * built on demand into a few slots and released once the sliding window has
 * passed them. Each builder adds one source row to the row above it; what a
 * row sums (values, squares, products, 32-bit values) is the builder's only
 * difference. */
#include <cstddef>
#include <cstdint>

#include "primitives/img_internal.h"

namespace {

template <typename Value>
int32_t addRow(integral_rows *c, int32_t y, int32_t width, Value value)
{
    if (!c || y < 0 || y + 1 >= c->rows || !c->ppAccess[y]) return 0;
    if (c->ppAccess[y + 1]) return 1;
    int32_t s = 0;
    while (s < c->slots && c->pCanIndex[s]) ++s;
    if (s == c->slots) return 0;
    c->pCanIndex[s] = 1;
    int64_t *row = c->pCanBuf + (ptrdiff_t)s * c->cols;
    c->ppAccess[y + 1] = row;
    const int64_t *above = c->ppAccess[y];
    const int32_t w = width < c->cols - 1 ? width : c->cols - 1;
    int64_t run = 0;
    row[0] = 0;
    for (int32_t x = 0; x < w; ++x) {
        run += value(x);
        row[x + 1] = run + above[x + 1];
    }
    for (int32_t x = w + 1; x < c->cols; ++x) row[x] = run + above[x];
    return 1;
}

} // namespace

integral_rows *integral_rows_create(MHandle hMem, int32_t width, int32_t height, int32_t slots)
{
    if (width < 0 || height < 0 || slots < 1) return nullptr;
    const uint64_t cols = (uint64_t)width + 1, rows = (uint64_t)height + 1;
    const uint64_t slotBytes = cols * (uint64_t)slots * 8 + 16;
    if (slotBytes > SIZE_MAX || rows * sizeof(int64_t *) > SIZE_MAX) return nullptr;
    integral_rows *c = (integral_rows *)MMemAlloc(hMem, sizeof(integral_rows));
    if (!c) return nullptr;
    *c = integral_rows{(int32_t)cols, (int32_t)rows, nullptr, nullptr, nullptr, nullptr, slots};
    c->ppAccess = (int64_t **)MMemAlloc(hMem, (size_t)rows * sizeof(int64_t *));
    c->pCanBuf0 = MMemAlloc(hMem, (size_t)slotBytes);
    c->pCanIndex = (int32_t *)MMemAlloc(hMem, (size_t)slots * sizeof(int32_t));
    if (!c->ppAccess || !c->pCanBuf0 || !c->pCanIndex) {
        integral_rows_free(hMem, &c);
        return nullptr;
    }
    c->pCanBuf = (int64_t *)(((uintptr_t)c->pCanBuf0 + 7) & ~(uintptr_t)7);
    MMemSet(c->ppAccess, 0, (size_t)rows * sizeof(int64_t *));
    MMemSet(c->pCanIndex, 0, (size_t)slots * sizeof(int32_t));
    MMemSet(c->pCanBuf, 0, (size_t)cols * sizeof(int64_t));
    c->pCanIndex[0] = 1;
    c->ppAccess[0] = c->pCanBuf;
    return c;
}

int32_t integral_rows_add_u8(integral_rows *c, const img *src, int32_t y, int32_t mode)
{
    if (!src || y >= src->height) return 0;
    const uint8_t *r = src->access[y];
    if (mode == 2) return addRow(c, y, src->width, [r](int32_t x) { return (int64_t)r[x] * r[x]; });
    return addRow(c, y, src->width, [r](int32_t x) { return (int64_t)r[x]; });
}

int32_t integral_rows_add_product(integral_rows *c, const img *a, const img *b, int32_t y)
{
    if (!a || !b || y >= a->height) return 0;
    const uint8_t *ra = a->access[y], *rb = b->access[y];
    return addRow(c, y, a->width, [ra, rb](int32_t x) { return (int64_t)ra[x] * rb[x]; });
}

int32_t integral_rows_add_i32(integral_rows *c, const img *src, int32_t y)
{
    if (!src || y >= src->height) return 0;
    const int32_t *r = (const int32_t *)(const void *)src->access[y];
    return addRow(c, y, src->width, [r](int32_t x) { return (int64_t)r[x]; });
}

int32_t integral_rows_add_u8_i32(integral_rows *c, const img *guide, const img *map, int32_t y)
{
    if (!guide || !map || y >= guide->height) return 0;
    const uint8_t *g = guide->access[y];
    const int32_t *m = (const int32_t *)(const void *)map->access[y];
    /* the product wraps in 32 bits before it joins the 64-bit sum */
    return addRow(c, y, guide->width,
                  [g, m](int32_t x) { return (int64_t)(int32_t)((uint32_t)g[x] * (uint32_t)m[x]); });
}

void integral_rows_release(integral_rows *c, int32_t y)
{
    if (!c) return;
    for (int32_t row = (y < c->rows ? y : c->rows) - 1; row >= 0 && c->ppAccess[row]; --row) {
        const ptrdiff_t s = (c->ppAccess[row] - c->pCanBuf) / c->cols;
        c->pCanIndex[s] = 0;
        c->ppAccess[row] = nullptr;
    }
}

int32_t integral_rows_free(MHandle hMem, integral_rows **pc)
{
    if (!pc || !*pc) return 1;
    integral_rows *c = *pc;
    MMemFree(hMem, c->pCanIndex);
    MMemFree(hMem, c->pCanBuf0);
    MMemFree(hMem, c->ppAccess);
    MMemFree(hMem, c);
    *pc = nullptr;
    return 1;
}
