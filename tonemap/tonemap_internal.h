/* Internal helpers shared by the tone-mapping files. */
#ifndef TERVANE_TONEMAP_INTERNAL_H
#define TERVANE_TONEMAP_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/engine_handle.h"
#include "core/int_math.h"


/* Bytes of workspace the log-gain builder needs for a w x h grid: the two
 * planes, the pyramid scratch it is told about and, above 65535 cells, the
 * shared table at byte 5n. Never less than 16n. */
size_t tvh_retinex_workspace_bytes(int32_t w, int32_t h);

/* The gain line with the width of the grid row known: samples past the last
 * grid column repeat it instead of reading beyond the row. */
void tvh_gain_line8(int32_t x0, int32_t row, int32_t W, uint16_t *buf, const int16_t *grid,
                    int32_t gridW, const uint16_t *lut);
void tvh_gain_line4(int32_t x0, int32_t row, int32_t W, uint16_t *buf, const int16_t *grid,
                    int32_t gridW, const uint16_t *lut);

/* Fills pToneGainLUT-style tables; shared by the exported LUT builders. */
void tvh_fill_light_lut(uint16_t *lut, int32_t v, int32_t g0);

/* Builds the fused-plane luminance grid and the gain grid of the run with an
 * explicit luma pitch (in 16-bit elements) of the fused planes. */
int32_t tvh_build_fused_grid(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pWorkBase, size_t workBytes,
                             int32_t W, int32_t H, int32_t lumaPitch, uint32_t format);



/* Fused luma row y of the run, from pixel 0 of the processing rectangle:
 * half planes (element 0 set) hold even rows in element 1 and odd rows in
 * element 0, offset by the rectangle's left edge; whole planes hold every row
 * in element 1, at the pitch the fusion writes them with. q is the plane's
 * pitch in 16-bit elements; packed YUYV rows carry luma at even elements. */
static inline const uint16_t *tvh_fused_luma_row(const QEV_EXP_HANDLE *h, int32_t y, int32_t q, int packed)
{
    int32_t L = h->lProcRect[0] * (packed ? 2 : 1);
    if (h->ppFused16[0])
        return h->ppFused16[(y & 1) ? 0 : 1] + (size_t)(y >> 1) * (size_t)q + L;
    return h->ppFused16[1] + (size_t)y * (size_t)q;
}
/* Sample i of a fused 16-bit row. The fused planes lie over caller frames,
 * so with an odd pitch a row can start at an odd address: the sample is
 * read as two bytes, which compilers still turn into one plain load. */
static inline uint16_t tvh_fused_at(const uint16_t *row, int32_t i)
{
    uint16_t v;
    memcpy(&v, (const unsigned char *)row + 2 * (ptrdiff_t)i, sizeof v);
    return v;
}

namespace tvtone {

/* Formats of the tone drivers and the result planes a driver writes. */
enum Fmt { F_YUYV, F_LPI, F_NV, F_I420, F_I422H };

struct Target {
    int32_t W, H;
    uint8_t *plane[3];
    int32_t pitch[3];
};

Target target(int32_t W, int32_t H, uint8_t *p0, int32_t q0, uint8_t *p1 = nullptr, int32_t q1 = 0,
              uint8_t *p2 = nullptr, int32_t q2 = 0);

bool has_chroma(Fmt f);
bool planar(Fmt f);
bool fused_ok(const QEV_EXP_HANDLE *h, Fmt f);
bool tables_ok(const QEV_EXP_HANDLE *h);

/* Gain-line entries the set-up gives a buffer it has to allocate itself; the
 * gain line needs 3 W, which lLineLen alone does not guarantee. */
size_t gain_entries(Fmt f, int32_t W, int32_t lineLen);

/* Tone set-up: tables checked, the first `buffers` gain-line buffers of
 * ppDeltaRows attached when missing, the gain grid of the fused frame and
 * the gain LUT for the strength. 0, 2 or 4. */
int32_t local(Fmt f, MHandle hMem, QEV_EXP_HANDLE *h, const Target &t, int32_t strength, int buffers);

/* Image row y (the k-th row of its driver) through the gain-grid row that
 * the look-ahead cut selects, the gain line and the format's tone row. */
void tone_grid_row(QEV_EXP_HANDLE *h, Fmt f, int32_t y, int32_t k, int32_t cut, const Target &t, uint16_t *buf,
                   const uint16_t *lut);

} // namespace tvtone

/* floor(1024 ln(i + 30)) for i = 0..16383, the retinex log luminance
 * (tonemap/log_table.cpp, written by tools/gen_log_table.py). */
extern const uint16_t tvh_kRetinexLog[16384];

#endif
