/* Private helpers of the vision toolkit: header kinds, size guards, the
 * float-to-int conversion used on tracked positions, the level geometry of
 * the Gaussian pyramid and the internal operations that other toolkit files
 * call but callers of the library do not. */
#ifndef TERVANE_VISION_INTERNAL_H
#define TERVANE_VISION_INTERNAL_H

#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"

/* Largest block the toolkit allocator hands out; every size product formed
 * from a header is checked against it in 64 bits before use. */
#define TVV_MAX_BYTES 0x40000000u

/* Positions beyond this many pixels are clamped before they are truncated to
 * integers: a window there lies wholly outside any image the toolkit sees. */
#define TVV_POS_LIMIT 1048576.0f

static inline uint32_t tvv_firstWord(const void *h)
{
    uint32_t w;
    memcpy(&w, h, sizeof w);
    return w;
}
static inline bool tvv_isMat(const void *h) { return h && (tvv_firstWord(h) & 0xFFFF0000u) == QEV_CM_MAGIC; }
static inline bool tvv_isImage(const void *h) { return h && tvv_firstWord(h) == 40u; }

/* Bytes of one row of a matrix view (a one-row matrix keeps step 0). */
static inline int64_t tvv_rowBytes(const cmMat *m)
{
    return m->step ? (int64_t)m->step : (int64_t)m->cols * icmPixSize[m->type & 31];
}

/* Truncation toward zero of a position, clamped first so that the
 * conversion is defined for any float (NaN goes to the low limit). */
static inline int32_t tvv_truncPos(float v)
{
    if (!(v > -TVV_POS_LIMIT)) v = -TVV_POS_LIMIT;
    if (v > TVV_POS_LIMIT) v = TVV_POS_LIMIT;
    return (int32_t)v;
}
static inline float tvv_clampPos(float v)
{
    if (!(v > -TVV_POS_LIMIT)) return -TVV_POS_LIMIT;
    return v > TVV_POS_LIMIT ? TVV_POS_LIMIT : v;
}

/* Bytes that pyramid levels 1..levels of a w x h image take, each level's
 * rows padded to a multiple of 8. */
static inline uint64_t tvv_pyramidBytes(int32_t w, int32_t h, int32_t levels)
{
    uint64_t total = 0;
    int32_t l = 1;
    for (; l <= levels && (w > 1 || h > 1); ++l) {
        w = (w + 1) >> 1;
        h = (h + 1) >> 1;
        total += (uint64_t)((w + 7) & ~7) * (uint64_t)h;
    }
    /* once a level is one pixel, every further one takes one padded row */
    if (l <= levels) total += (uint64_t)8 * (uint64_t)(levels - l + 1);
    return total;
}

/* Drops one reference to a matrix header's data and frees the block when it
 * was the last. */
void QEV_cmDecRefData(MHandle hMem, cmMat *header);

/* One 1-D kernel of the Sobel family into kernel[]: returns its kernel code
 * (1, 2, 5, 10, 13 or 17), or -14 for an order size 3 does not have. */
int32_t QEV_icmCalcSobelKernel(int32_t *kernel, int32_t order, int32_t size, int32_t dataType);

/* Checks that a streaming state can serve a strip of roi->width pixels with
 * rows of at least pixBytes per pixel and a ring of three rows: 0, or -2, -1,
 * -108 or -11. */
int32_t tvv_checkStreamState(const icmFilterState *state, const cmSize *roi, int32_t pixBytes);

#endif
