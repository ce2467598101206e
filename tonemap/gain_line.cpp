/* Gain lines: one Q10 gain per pixel of a row, bilinear on the lattice of
 * block corners of the LUT values of the gain grid. The buffer holds three
 * W-entry segments: 0 the output, 1 the next expanded grid row, 2 the
 * current one. */
#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"

namespace {

template <int B> constexpr int kShift = B == 8 ? 3 : 2;

/* Expands one grid row: LUT values every B pixels, linear in between, the
 * last sample repeated to the end of the row. Samples past the grid's last
 * column repeat that column. */
template <int B>
void expand(int32_t x0, int32_t W, uint16_t *out, const int16_t *grid, int32_t gridW, const uint16_t *lut)
{
    const int32_t first = x0 >> kShift<B>;
    const int32_t lastCol = gridW - 1;
    const int32_t nS = (W + B - 1) / B; /* samples at 0, B, 2B, ... < W */
    auto sample = [&](int32_t k) -> uint16_t {
        int32_t c = first + k;
        if (c > lastCol) c = lastCol;
        if (c < 0) c = 0;
        return lut[(uint16_t)grid[c]];
    };
    uint16_t a = sample(0);
    for (int32_t k = 0; k < nS; ++k) {
        const int32_t base = k * B;
        out[base] = a;
        if (base + B < W) {
            const uint16_t b = sample(k + 1);
            for (int32_t j = 1; j < B; ++j) out[base + j] = (uint16_t)(((B - j) * a + j * b) >> kShift<B>);
            a = b;
        } else {
            for (int32_t x = base + 1; x < W; ++x) out[x] = a;
        }
    }
}

template <int B>
void gain_line(int32_t x0, int32_t row, int32_t W, uint16_t *buf, const int16_t *grid, int32_t gridW,
               const uint16_t *lut)
{
    if (W <= 0 || !buf) return;
    uint16_t *s0 = buf, *s1 = buf + W, *s2 = buf + 2 * (size_t)W;
    const int32_t p = row & (B - 1);
    if (row == 0) {
        expand<B>(x0, W, s0, grid, gridW, lut);
        for (int32_t i = 0; i < W; ++i) s2[i] = s0[i];
        return;
    }
    if (p == 0) {
        for (int32_t i = 0; i < W; ++i) s0[i] = s2[i] = s1[i];
        return;
    }
    if (p == 1) expand<B>(x0, W, s1, grid, gridW, lut);
    /* (B - p, p) / B in integer arithmetic; every form the blends are written
     * in truncates to the same value */
    for (int32_t i = 0; i < W; ++i) s0[i] = (uint16_t)(((B - p) * (uint32_t)s2[i] + p * (uint32_t)s1[i]) >> kShift<B>);
}

} // namespace

void tvh_gain_line8(int32_t x0, int32_t row, int32_t W, uint16_t *buf, const int16_t *grid, int32_t gridW,
                    const uint16_t *lut)
{
    gain_line<8>(x0, row, W, buf, grid, gridW, lut);
}

void tvh_gain_line4(int32_t x0, int32_t row, int32_t W, uint16_t *buf, const int16_t *grid, int32_t gridW,
                    const uint16_t *lut)
{
    gain_line<4>(x0, row, W, buf, grid, gridW, lut);
}

extern "C" {

TVH_API void QEV_TonemapExposure_Line8(int32_t x0, int32_t row, int32_t W, uint16_t *pBuf,
                                       const uint16_t *pLuma, const int16_t *pGridRow, const uint16_t *pLUT)
{
    (void)pLuma;
    /* without the grid's width every sample the row reaches is taken */
    gain_line<8>(x0, row, W, pBuf, pGridRow, (x0 >> 3) + (W + 7) / 8, pLUT);
}

TVH_API void QEV_TonemapExposure_Line(int32_t x0, int32_t row, int32_t W, uint16_t *pBuf,
                                      const uint16_t *pLuma, const int16_t *pGridRow, const uint16_t *pLUT)
{
    (void)pLuma;
    gain_line<4>(x0, row, W, pBuf, pGridRow, (x0 >> 2) + (W + 3) / 4, pLUT);
}

} // extern "C"
