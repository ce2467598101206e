/* The unnormalised 3 x 3 box sum of three interleaved 32-bit channels,
 * streamed strip by strip like the Sobel filter, and the to-zero threshold
 * of 32-bit arrays. Sums wrap modulo 2^32 like the 32-bit additions they
 * stand for, so they are taken in unsigned arithmetic. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"
#include "vision/strip_stream.h"
#include "vision/vision_internal.h"

namespace {

/* Rows of 3 x w 32-bit values; a running vertical sum in the second work
 * row carries the two rows above the next output row. */
struct BoxRows {
    size_t rowBytes;
    const uint8_t *src;
    ptrdiff_t srcStep;
    uint8_t *dst;
    ptrdiff_t dstStep;
    int32_t w;
    uint32_t *sum;
    int32_t ringStep;

    uint32_t *ring0;

    void reset()
    {
        /* the values between 3 w and the next multiple of 4 are kept zero */
        const int32_t n = 3 * w, pad = (n + 3) & ~3;
        for (int32_t i = n; i < pad; ++i) {
            for (int32_t k = 0; k < 3; ++k) ((uint32_t *)((uint8_t *)ring0 + (ptrdiff_t)k * ringStep))[i] = 0;
            sum[i] = 0;
        }
    }

    void hrow(int32_t k, uint8_t *slot)
    {
        const uint32_t *s = (const uint32_t *)(src + k * srcStep);
        uint32_t *h = (uint32_t *)slot;
        const int32_t n = w;
        for (int c = 0; c < 3; ++c) {
            h[c] = 2 * s[c] + s[3 + c];
            h[3 * (n - 1) + c] = s[3 * (n - 2) + c] + 2 * s[3 * (n - 1) + c];
        }
        for (int32_t x = 1; x < n - 1; ++x)
            for (int c = 0; c < 3; ++c) h[3 * x + c] = s[3 * x - 3 + c] + s[3 * x + c] + s[3 * x + 3 + c];
    }
    void first(uint8_t **slot)
    {
        const uint32_t *a = (const uint32_t *)slot[0], *b = (const uint32_t *)slot[1];
        for (int32_t i = 0; i < 3 * w; ++i) sum[i] = a[i] + b[i];
    }
    void vrow(uint8_t **slot, int32_t k)
    {
        const uint32_t *a = (const uint32_t *)slot[0], *c = (const uint32_t *)slot[2];
        uint32_t *d = (uint32_t *)(dst + k * dstStep);
        for (int32_t i = 0; i < 3 * w; ++i) {
            const uint32_t out = sum[i] + c[i];
            d[i] = out;
            sum[i] = out - a[i];
        }
    }
};

} // namespace

TVH_API int32_t QEV_icmBlurInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t channels,
                                     int32_t size, icmFilterState **state)
{
    const int32_t r = QEV_icmFilterInitAlloc(hMem, roiWidth, dataType, channels, size, size, size / 2, size / 2,
                                             nullptr, 1u << 16, state);
    return r ? r : 0;
}

/* The state must have rows of three 32-bit channels at least as wide as the
 * strip; otherwise the ring would overrun. Stage 3 is a middle strip. */
TVH_API int32_t QEV_icmBlur_32s_CnR(const int32_t *src, int32_t srcStep, int32_t *dst, int32_t dstStep, cmSize *roi,
                                    icmFilterState *state, int32_t stage)
{
    if (state && !(state->scale == 1.0f)) return QEV_CM_BADSCALE;
    const int32_t bad = tvv_checkStreamState(state, roi, 12);
    if (bad) return bad;
    BoxRows p;
    p.w = roi->width;
    p.rowBytes = (size_t)roi->width * 12;
    p.src = (const uint8_t *)src;
    p.srcStep = srcStep & ~3;
    p.dst = (uint8_t *)dst;
    p.dstStep = dstStep & ~3;
    p.sum = (uint32_t *)(state->pWork + state->ringStep);
    p.ringStep = state->ringStep;
    p.ring0 = (uint32_t *)state->pRing;
    return tvv_runStrips(p, state, roi, stage == 0 || stage == 1, stage == 0 || stage == 2, stage == 2, stage == 1);
}

TVH_API int32_t QEV_cmThreshold(void *src, void *dst, int32_t threshold)
{
    cmMat sv, dv;
    const cmMat *s = QEV_cmGetMat(src, &sv), *d = QEV_cmGetMat(dst, &dv);
    if (!s || !d) return QEV_CM_NULLPTR;
    if ((s->type & 7u) != (d->type & 7u)) return QEV_CM_BADDEPTH;
    if ((s->type & 24u) != (d->type & 24u)) return QEV_CM_BADTYPE;
    if (s->rows != d->rows || s->cols != d->cols) return QEV_CM_BADSIZES;
    /* every element is read and written as 32 bits: narrower arrays would be
     * run past their rows */
    const uint32_t depth = s->type & 7u;
    if (depth != 4 && depth != 5) return QEV_CM_BADTYPE;
    const int64_t n = (int64_t)s->cols * (int64_t)(((s->type >> 3) & 3u) + 1);
    int64_t rows = s->rows, len = n;
    const bool bothCont = (s->type & QEV_CM_CONTINUOUS) && (d->type & QEV_CM_CONTINUOUS);
    if (bothCont || (n == s->step / 4 && n == d->step / 4)) {
        len = n * rows;
        rows = 1;
    }
    const uint8_t *sp = s->data;
    uint8_t *dp = d->data;
    if (!sp || !dp) return QEV_CM_NULLPTR;
    for (int64_t y = 0; y < rows; ++y) {
        const int32_t *a = (const int32_t *)(sp + y * (s->step & ~3));
        int32_t *b = (int32_t *)(dp + y * (d->step & ~3));
        for (int64_t i = 0; i < len; ++i) b[i] = a[i] > threshold ? a[i] : 0;
    }
    return 0;
}
