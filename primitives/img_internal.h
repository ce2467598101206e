/* Private pieces of the img record family: the L*a*b* tables and the
 * integral-row cache the guided filters share.
 *
 * Integral-row cache: integral row y (0..height) holds width + 1 signed
 * 64-bit sums, entry x being the sum over source rows 0..y-1 and columns
 * 0..x-1. Rows are computed on demand into a fixed set of slots; the rows
 * present always form one run, grown only directly above a present row and
 * released only from the bottom, so a window sliding down the image needs
 * at most its own height plus one rows. */
#ifndef TERVANE_PRIMITIVES_IMG_INTERNAL_H
#define TERVANE_PRIMITIVES_IMG_INTERNAL_H

#include <cstdint>

#include "tervane_hdr.h"

extern "C" {
/* 256 cube-root levels (142..1024) and 1025 L* bytes. */
extern const int32_t tvi_LabCubeRoot[256];
extern const int32_t tvi_LabLightness[1025];
}

struct integral_rows {
    int32_t cols;        /* source width + 1 */
    int32_t rows;        /* source height + 1 */
    int64_t **ppAccess;  /* row y's slot, or null while absent */
    void *pCanBuf0;      /* slot buffer as allocated */
    int64_t *pCanBuf;    /* pCanBuf0 rounded up to 8 bytes */
    int32_t *pCanIndex;  /* 1 while the slot holds a row */
    int32_t slots;
};

/* New cache with row 0 (all zero) in slot 0; null when a block is missing
 * or the sizes do not fit (nothing kept). At least one slot. */
integral_rows *integral_rows_create(MHandle hMem, int32_t width, int32_t height, int32_t slots);
/* Builds row y + 1 from row y and source row y: mode 1 values, mode 2
 * squares. 0 when row y is absent (or no slot is free), 1 otherwise (also
 * when row y + 1 was already present, which stays as it was). */
int32_t integral_rows_add_u8(integral_rows *c, const img *src, int32_t y, int32_t mode);
/* The same with the products A x B of source row y over A's width. */
int32_t integral_rows_add_product(integral_rows *c, const img *a, const img *b, int32_t y);
/* The same with 32-bit values, sign-extended. */
int32_t integral_rows_add_i32(integral_rows *c, const img *src, int32_t y);
/* The same with the products of an 8-bit guide and a 32-bit map, each
 * formed in 32 bits (wrapping) and sign-extended. */
int32_t integral_rows_add_u8_i32(integral_rows *c, const img *guide, const img *map, int32_t y);
/* Releases every present row below y. */
void integral_rows_release(integral_rows *c, int32_t y);
/* Returns every block and nulls the caller's pointer; 1. */
int32_t integral_rows_free(MHandle hMem, integral_rows **pc);

/* Sum over [x0, x1) x [y0, y1); every row y0 and y1 must be present. */
static inline int64_t integral_rows_sum(const integral_rows *c, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    const int64_t *a = c->ppAccess[y0], *b = c->ppAccess[y1];
    return (int64_t)((uint64_t)b[x1] - (uint64_t)b[x0] - (uint64_t)a[x1] + (uint64_t)a[x0]);
}

/* Box mean: the sum divided by the pixel count, truncated, low 32 bits. */
static inline int32_t integral_rows_mean(const integral_rows *c, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    const int64_t n = (int64_t)(x1 - x0) * (y1 - y0);
    return (int32_t)(uint32_t)(uint64_t)(integral_rows_sum(c, x0, x1, y0, y1) / n);
}

/* A radius beyond the image's larger side reaches no pixel that side does
 * not (windows are clipped), so it is cut to that side; this also keeps row
 * counts and window ends of huge radii from overflowing. */
static inline int32_t tvi_reach(int32_t r, int32_t w, int32_t h)
{
    const int32_t m = w > h ? w : h;
    return r < m ? r : m;
}

/* Window of radius r around v, clipped to [0, n). */
static inline void tvi_window(int32_t v, int32_t r, int32_t n, int32_t *lo, int32_t *hi)
{
    *lo = v - r > 0 ? v - r : 0;
    *hi = v + r + 1 < n ? v + r + 1 : n;
}

#endif
