/* Separable filter states and the streaming 3 x 3 Sobel derivative of 8-bit
 * rows into exact 16-bit rows. A state is one toolkit block: the record,
 * border room, the ring rows, the work rows, the ring's row pointers and a
 * copy of the kernel; it serves images of one row width strip by strip. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"
#include "vision/strip_stream.h"
#include "vision/vision_internal.h"

namespace {

// Creates filter states and runs a 3 x 3 Sobel over 8-bit rows. QEV_icmSobelInitAlloc chooses the
// kernel shape, gets the x and y taps with their codes from QEV_icmCalcSobelKernel, packs the
// codes into the flags and lets QEV_icmFilterInitAlloc build the state. QEV_icmSobel_8u16s_C1R
// reads those codes back to pick difference or smoothing in each direction, and passes SobelRows
// to tvv_runStrips. The ring rows belong to the state, so one state should not serve two images at
// once; QEV_icmFilterFree releases it.
int32_t elementBytes(int32_t dataType)
{
    switch (dataType) {
    case 1: return 1;
    case 4: return 2;
    case 7:
    case 9: return 4;
    default: return 0;
    }
}

// Divides rather than masks, so the alignment need not be a power of two, but it must not be 0.
// alignUp(13, 4) is 16.
inline uint64_t alignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

/* Sobel rows: 16-bit values, x code 10 is the difference -1 0 1, any other
 * code the smoothing 1 2 1; edge pixels repeat. */
struct SobelRows {
    // Row operations handed to tvv_runStrips: hrow filters source row k into a ring slot, vrow
    // combines three slots into output row k. The empty hooks show that nothing is carried here
    // from strip to strip.
    size_t rowBytes;
    const uint8_t *src;
    ptrdiff_t srcStep;
    int16_t *dst;
    ptrdiff_t dstStep;
    int32_t w;
    bool dxRow, dyCol;

    void reset() {}
    void first(uint8_t **) {}
    void hrow(int32_t k, uint8_t *slot)
    {
        const uint8_t *s = src + k * srcStep;
        int16_t *h = (int16_t *)slot;
        const int32_t n = w;
        // Both branches touch s[1] and s[n - 2], so the width must be at least 2, which
        // tvv_checkStreamState ensures. The row 10 20 40 gives 10 30 20 as difference and 50 90
        // 140 as smoothing.
        if (dxRow) {
            h[0] = (int16_t)(s[1] - s[0]);
            for (int32_t x = 1; x < n - 1; ++x) h[x] = (int16_t)(s[x + 1] - s[x - 1]);
            h[n - 1] = (int16_t)(s[n - 1] - s[n - 2]);
        } else {
            h[0] = (int16_t)(3 * s[0] + s[1]);
            for (int32_t x = 1; x < n - 1; ++x) h[x] = (int16_t)(s[x - 1] + 2 * s[x] + s[x + 1]);
            h[n - 1] = (int16_t)(3 * s[n - 1] + s[n - 2]);
        }
    }
    void vrow(uint8_t **slot, int32_t k)
    {
        const int16_t *a = (const int16_t *)slot[0], *b = (const int16_t *)slot[1], *c = (const int16_t *)slot[2];
        int16_t *d = (int16_t *)((uint8_t *)dst + k * dstStep);
        // The results fit 16 bits: smoothing both ways reaches at most 16 * 255 = 4080, and one
        // difference with one smoothing stays within 1020 either way.
        if (dyCol)
            for (int32_t x = 0; x < w; ++x) d[x] = (int16_t)(c[x] - a[x]);
        else
            for (int32_t x = 0; x < w; ++x) d[x] = (int16_t)(a[x] + 2 * b[x] + c[x]);
    }
};

} // namespace

int32_t tvv_checkStreamState(const icmFilterState *state, const cmSize *roi, int32_t pixBytes)
{
    if (!state || !roi || !state->ppRows || !state->pRing) return QEV_CM_NULLPTR;
    // A strip may be narrower than the state was made for, but not wider.
    if (roi->width < 2 || roi->width > state->roiWidth) return QEV_CM_BADSIZE;
    // A ring element must hold one intermediate value. Sobel asks for 2 bytes, so a one-channel
    // state of type 1 is refused and type 4 is accepted.
    if (elementBytes(state->dataType) * state->channels < pixBytes) return QEV_CM_BADDEPTH;
    // The vertical step reads three rows. A state made with aperture 1 and dy = 0 has a kernel one
    // row high and is turned away here.
    if (state->kernelHeight < 3) return QEV_CM_BADRANGE;
    return 0;
}

TVH_API int32_t QEV_icmFilterInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t channels,
                                       int32_t kernelWidth, int32_t kernelHeight, int32_t anchorX, int32_t anchorY,
                                       const int32_t *kernel, uint32_t flags, icmFilterState **state)
{
    if (!state) return QEV_CM_NULLPTR;
    if (roiWidth < 1) return QEV_CM_BADSIZE;
    const int32_t bpe = elementBytes(dataType);
    if (!bpe) return QEV_CM_BADDEPTH;
    if (channels < 1 || channels > 4) return QEV_CM_BADCHANNELS;
    if (kernelWidth < 1 || kernelHeight < 1) return QEV_CM_BADSIZE;
    // The unsigned comparison rejects a negative anchor together with one that is too large.
    if ((uint32_t)anchorX >= (uint32_t)kernelWidth || (uint32_t)anchorY >= (uint32_t)kernelHeight)
        return QEV_CM_BADRANGE;
    *state = nullptr;

    const uint32_t kind = (flags >> 16) & 15;
    const uint64_t pix = (uint64_t)bpe * (uint64_t)channels;
    // A ring row holds kernelWidth + 17 more pixels than the image row. For 640 pixels of 2 bytes
    // and a kernel width of 3 that is 660 * 2 = 1320 bytes.
    const uint64_t ringStep = alignUp(((uint64_t)kernelWidth + 17 + (uint64_t)roiWidth) * pix, 4);
    const uint64_t workRows = dataType == 1 ? 1 : 2;
    const uint64_t kw = (uint64_t)kernelWidth, kh = (uint64_t)kernelHeight;
    // Kind 1 is a separable kernel and counts kw + kh elements; the other kinds need room for the
    // full rectangle.
    const uint64_t kernelBytes = kind == 2 ? (kw + 1) * kh * 2 : kind == 1 ? (kw + kh) * bpe : kw * kh * bpe;
    const uint64_t ringAt = alignUp(sizeof(icmFilterState) + (uint64_t)anchorX * pix, 4 * (uint64_t)bpe);
    const uint64_t workAt = ringAt + kh * ringStep;
    const uint64_t rowsAt = alignUp(workAt + workRows * ringStep, sizeof(void *));
    const uint64_t kernelAt = rowsAt + kh * sizeof(void *);
    const uint64_t total = kernelAt + kernelBytes;
    // Checked in 64 bits before the values are narrowed to int32_t for ringStep and uint32_t for
    // the allocation.
    if (ringStep > 0x7FFFFFFF || total > TVV_MAX_BYTES) return QEV_CM_NOMEM;
    uint8_t *block = (uint8_t *)QEV_cmAlloc(hMem, (uint32_t)total);
    if (!block) return QEV_CM_NOMEM;

    // All pointers set below lead into this one block, so a single free releases everything, and a
    // byte copy of the record would still point at the original's rows.
    icmFilterState *st = (icmFilterState *)block;
    st->kernelWidth = kernelWidth;
    st->kernelHeight = kernelHeight;
    st->anchorX = anchorX;
    st->anchorY = anchorY;
    st->flags = flags;
    st->pKernel = nullptr;
    st->pKernelY = nullptr;
    st->scale = 1.0f;
    st->roiWidth = roiWidth;
    st->dataType = dataType;
    st->channels = channels;
    st->reserved = 0;
    st->pRing = block + ringAt;
    st->ringStep = (int32_t)ringStep;
    st->phase = 0;
    st->ppRows = (uint8_t **)(block + rowsAt);
    st->pWork = block + workAt;
    for (uint64_t k = 0; k < kh; ++k) st->ppRows[k] = st->pRing + k * ringStep;

    if (kernel) {
        uint8_t *copy = block + kernelAt;
        st->pKernel = copy;
        if (kind == 2) {
            // A mask kernel is reduced to bytes: any nonzero entry becomes 255.
            for (uint64_t i = 0; i < kw * kh; ++i) copy[i] = kernel[i] ? 255 : 0;
        } else if (kind == 1) {
            memcpy(copy, kernel, (size_t)kernelBytes);
            st->pKernelY = copy + kw * bpe;
        } else {
            memcpy(copy, kernel, (size_t)kernelBytes);
        }
    }
    *state = st;
    return 0;
}

TVH_API int32_t QEV_icmFilterFree(MHandle hMem, icmFilterState **state)
{
    if (!state) return QEV_CM_NULLPTR;
    // The free call takes the address of a void pointer, hence the local copy; the caller's
    // pointer is then cleared.
    void *p = *state;
    QEV_cmFree(hMem, &p);
    *state = nullptr;
    return 0;
}

int32_t QEV_icmCalcSobelKernel(int32_t *kernel, int32_t order, int32_t size, int32_t dataType)
{
    int32_t code, n;
    if (size == -1) {
        static const int32_t d[3] = {-1, 0, 1}, s[3] = {3, 10, 3};
        memcpy(kernel, order == 1 ? d : s, sizeof d);
        code = order == 1 ? 10 : 17;
        n = 3;
    } else if (size == 3) {
        static const int32_t k[3][3] = {{1, 2, 1}, {-1, 0, 1}, {1, -2, 1}};
        static const int32_t codes[3] = {5, 10, 13};
        if (order < 0 || order > 2) return QEV_CM_BADARG;
        memcpy(kernel, k[order], sizeof k[order]);
        code = codes[order];
        n = 3;
    } else {
        // Clears indices 1 to size, one past the taps, so the array needs size + 1 entries.
        for (int32_t j = 1; j <= size; ++j) kernel[j] = 0;
        kernel[0] = 1;
        // Each pass adds the left neighbour, running downward so that kernel[j - 1] is still the
        // old value. Size 5 and order 1 give 1 3 3 1 0 after three passes, and the difference pass
        // below turns that into -1 -2 0 2 1.
        for (int32_t pass = 0; pass < size - order - 1; ++pass)
            for (int32_t j = size - 1; j >= 1; --j) kernel[j] += kernel[j - 1];
        for (int32_t pass = 0; pass < order; ++pass) {
            for (int32_t j = size - 1; j >= 1; --j) kernel[j] = kernel[j - 1] - kernel[j];
            kernel[0] = -kernel[0];
        }
        code = (order & 1) ? 2 : 1;
        n = size;
    }
    if (dataType == 9)
        for (int32_t j = 0; j < n; ++j) {
            // The float bits replace the integer in the same 4-byte slot, so the array then has to
            // be read as floats.
            const float f = (float)kernel[j];
            memcpy(&kernel[j], &f, sizeof f);
        }
    return code;
}

TVH_API int32_t QEV_icmSobelInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t aperture, int32_t dx,
                                      int32_t dy, icmFilterState **state)
{
    if (!state) return QEV_CM_NULLPTR;
    int32_t taps[16];
    int32_t xSize, ySize, ax, ay, xCode, yCode;
    if (aperture == -1) {
        if (dx + dy != 1) return QEV_CM_BADRANGE;
        xSize = ySize = 3;
        ax = ay = 1;
        xCode = QEV_icmCalcSobelKernel(taps, dx, -1, dataType);
        yCode = QEV_icmCalcSobelKernel(taps + 3, dy, -1, dataType);
    } else {
        if (aperture < 1 || aperture > 7 || !(aperture & 1) || (uint32_t)dx > 2 || (uint32_t)dy > 2)
            return QEV_CM_BADRANGE;
        // Three taps along one axis and a single tap across, so a derivative in both directions is
        // refused.
        if (aperture == 1) {
            if (dy == 0) {
                xSize = 3, ySize = 1, ax = 1, ay = 0;
                xCode = QEV_icmCalcSobelKernel(taps, dx, 3, dataType);
                yCode = QEV_icmCalcSobelKernel(taps + 3, 0, 1, dataType);
            } else {
                if (dx != 0) return QEV_CM_BADARG;
                xSize = 1, ySize = 3, ax = 0, ay = 1;
                // The x taps must come first: this call also clears taps[1], which the y call then
                // fills. The same order matters for the larger apertures.
                xCode = QEV_icmCalcSobelKernel(taps, 0, 1, dataType);
                yCode = QEV_icmCalcSobelKernel(taps + 1, dy, 3, dataType);
            }
        } else {
            xSize = ySize = aperture;
            ax = ay = aperture / 2;
            xCode = QEV_icmCalcSobelKernel(taps, dx, aperture, dataType);
            yCode = QEV_icmCalcSobelKernel(taps + aperture, dy, aperture, dataType);
        }
    }
    // Bits 16 and up hold the separable kind 1, bits 8 to 15 the y code, bits 0 to 7 the x code.
    // Aperture 3 with dx = 1 and dy = 0 has codes 10 and 5, giving 0x1050A.
    const uint32_t flags = (1u << 16) | ((uint32_t)yCode & 255u) << 8 | ((uint32_t)xCode & 255u);
    const int32_t r = QEV_icmFilterInitAlloc(hMem, roiWidth, dataType, 1, xSize, ySize, ax, ay, taps, flags, state);
    return r < 0 ? r : 0;
}

/* Checks the strip against the state (a wider strip would overrun the ring)
 * before it runs; stage 3 is a whole image here. */
TVH_API int32_t QEV_icmSobel_8u16s_C1R(const uint8_t *src, int32_t srcStep, int16_t *dst, int32_t dstStep,
                                       cmSize *roi, icmFilterState *state, int32_t stage)
{
    const int32_t bad = tvv_checkStreamState(state, roi, 2);
    if (bad) return bad;
    if (stage == 3) stage = 0;
    SobelRows p;
    p.rowBytes = (size_t)roi->width * 2;
    p.src = src;
    p.srcStep = srcStep;
    p.dst = dst;
    // Clearing the lowest bit keeps the step a whole number of 16-bit values.
    p.dstStep = dstStep & ~1;
    p.w = roi->width;
    p.dxRow = (state->flags & 255u) == 10;
    p.dyCol = ((state->flags >> 8) & 255u) == 10;
    // Stage 0 meets the tests for both stage 1 and stage 2 in the first two flags, while the last
    // two single out stage 2 and stage 1 by themselves.
    return tvv_runStrips(p, state, roi, stage == 0 || stage == 1, stage == 0 || stage == 2, stage == 2, stage == 1);
}
