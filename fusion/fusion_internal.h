/* Shared layouts of the fusion stages: what the pre-combine stage builds and
 * the row workers, kernels and drivers read. Everything here is internal to
 * the library; the exported operations are declared in tervane_hdr.h.
 *
 * Geometry of one run (all from the engine handle after the pre-combine
 * stage):
 *   B_w = lStatMapW + 2, B_h = lStatMapH + 2   bordered block maps, stride B_w
 *   G_w = lGridW, G_h = lGridH                  offset grids and slopes
 *   W   = lLineLen                              frame width, delta-row length
 *   rect = lProcRect {left, top, width, height}
 */
#ifndef TERVANE_FUSION_INTERNAL_H
#define TERVANE_FUSION_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "core/engine_handle.h"
#include "platform/platform.h"

/* ---- combine LUT block (pCombineLUT, pCombineLUTNew) ----------------------
 * 6016 u16 entries; entries past the reciprocal section are zero. */
enum {
    TVF_LUT_BYTES = 12032,
    TVF_LUT_ENTRIES = TVF_LUT_BYTES / 2,
    TVF_LUT_LOW = 0,       /* low-frame curve of 8-bit luma */
    TVF_LUT_OVER = 256,    /* over-frame curve */
    TVF_LUT_REF = 512,     /* reference-frame curve */
    TVF_LUT_WEIGHT = 768,  /* luma weight (ratio table) */
    TVF_LUT_RECIP = 1024   /* R[k] = 32768 / k for the Q8 weight sum k, R[0] = 0 */
};

/* ---- offset grids and slopes ---------------------------------------------
 * After the pre-combine stage, ppGridOffsetX/Y[s] (slot 0 low, 1 over) hold
 * (global + local offset) x 256 per node, and ppSlopeX/Y[s] the difference
 * to the right neighbour node in whole pixels (column G_w - 1 is 0). The
 * slope tables are declared u32 in the handle but hold signed values: read
 * them through tvf_slopes(). */
static inline const int32_t *tvf_slopes(const uint32_t *table) { return (const int32_t *)table; }

/* ---- run-list set (QEV_RUNLIST in the handle) -----------------------------
 *   lowX      transition list of the low weight row  (owns the block)
 *   lowCount  its entry count
 *   overX     transition list of the over weight row
 *   overCount its entry count
 *   third     merged segment starts
 *   fourth    merged segment states (0 ref, 1 +low, 2 +over, 3 all)
 * A transition list of a row inside the frame holds at most B_w + 1 entries;
 * each list gets room for tvf_run_capacity() entries and the two segment
 * lists for tvf_segment_capacity(). */
static inline int32_t tvf_run_capacity(int32_t bw) { return bw + 2; }
static inline int32_t tvf_segment_capacity(int32_t bw) { return 2 * bw + 4; }

/* ---- per-worker buffer set ------------------------------------------------
 * Worker k (0-based: 0 = the pre-stage's worker, 1 = the plain road's second
 * worker or the tone road's second, 2 and 3 the tone road's others):
 *   weight[0..3]  i16 rows of rect.left + rect.width entries, per group of four
 *                 pixels: [0] reference weight, [1] low, [2] over (Q8),
 *                 [3] highlight mask
 *   delta         four i16 rows of W entries back to back: low shadow luma
 *                 delta, reference highlight luma delta, first and second
 *                 chroma delta (tvf_delta_row)
 *   warp          warped row: the group of four pixels starting at column x
 *                 at byte 4x, low frame in bytes 0..7, over frame in 8..15,
 *                 each Y0 Ca0 Y1 Cb0 Y2 Ca1 Y3 Cb1
 *   runs          run lists */
typedef struct {
    int16_t **weight;
    int16_t *delta;
    uint8_t *warp;
    QEV_RUNLIST *runs;
} TVF_WORKER_SET;

static inline TVF_WORKER_SET tvf_worker_set(QEV_EXP_HANDLE *h, int k)
{
    TVF_WORKER_SET s;
    int16_t **rows[4] = {h->ppWeightRowsT1, h->ppWeightRowsT2, h->ppWeightRowsT3, h->ppWeightRowsT4};
    QEV_RUNLIST *lists[4] = {&h->pRunListT1, &h->pRunListT2, &h->pRunListT3, &h->pRunListT4};
    s.weight = rows[k];
    s.delta = h->ppDeltaRows[k];
    s.warp = h->ppWarpRows[k];
    s.runs = lists[k];
    return s;
}

static inline int16_t *tvf_delta_row(int16_t *delta, int32_t lineLen, int j)
{
    return delta + (ptrdiff_t)j * lineLen;
}

/* Byte offset of the group starting at column x in a warped row. */
static inline ptrdiff_t tvf_warp_group(int32_t x) { return (ptrdiff_t)x * 4; }
enum { TVF_WARP_LOW = 0, TVF_WARP_OVER = 8 };

/* ---- reference-row snapshot (tone road) ----------------------------------
 * The tone road writes its result over the reference frame while the
 * copying warp still reads reference rows where a source row is clamped at
 * the frame's top or bottom edge, rows that another band may be writing.
 * Before the bands start, the top and bottom rows such a read can reach are
 * copied (same pitch as the plane); the warp reads rows [0, topRows) from
 * `top`, rows [bottomFrom, H) from `bottom` and the others from the plane. */
typedef struct {
    const uint8_t *plane;
    const uint8_t *top;
    int32_t topRows;
    const uint8_t *bottom;
    int32_t bottomFrom;
} TVF_REF_ROWS;

/* The copying warp of a semi-planar family with the reference rows read
 * through a snapshot (the exported warps' arguments otherwise). */
typedef void (*TVF_WARP_WHOLE_ROWS)(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0,
                                    int32_t y, int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC,
                                    const TVF_REF_ROWS *ref, uint8_t *out);
void tvf_warp_whole_rows_nv(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0, int32_t y,
                            int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC, const TVF_REF_ROWS *ref,
                            uint8_t *out);
void tvf_warp_whole_rows_lpi(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0, int32_t y,
                             int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC, const TVF_REF_ROWS *ref,
                             uint8_t *out);

/* ---- 16-bit fused plane set (ppFused16) -----------------------------------
 * Ring mode (result index 2): [1],[3],[5] are planes 0..2 of output record 0,
 * [0],[2],[4] planes 0..2 of output record 1 (the half planes).
 * Direct mode (any other result index): [0],[2],[4] are null and [1],[3],[5]
 * point into a dedicated block owned by pWeightScratch (released by the
 * per-run release with the other buffers). Plane k of that block has
 * tvf_direct_rows() rows of P_k 16-bit samples, P_k = the output plane's pitch
 * in bytes (P_0 at least the luma pitch of the run), so every row index
 * r = y - rect.top, and every row length up to the pitch, stays inside. */
enum { TVF_DIRECT_ALIGN = 64 };

/* Rows of plane k in direct mode, for a processing rectangle reaching down
 * to row `rows` (top + height). */
static inline int32_t tvf_direct_rows(uint32_t format, int plane, int32_t rows)
{
    if (plane == 0) return rows;
    if (format == 0x801 || format == 0x802 || format == 0x601 || format == 0x605) return (rows + 1) / 2;
    return rows;
}

/* ---- delay rings (ppRingT1, ppRingT2, ppHoldT2) ---------------------------
 * One block per array, owned by element 0: Y part at 0 (129 rows of P0
 * samples), first chroma part at 258 x P0 bytes (129 rows of P1 samples),
 * second chroma part at 258 x (P0 + P1) bytes. P0 and P1 are pitch[0] and
 * pitch[1] of output record 2 (P0 at least the run's luma pitch). */
enum { TVF_RING_ROWS = 129 };

/* Frees a ring's block; no element is left pointing into it. */
inline void tvf_release_ring(uint16_t *ring[3])
{
    tv_free(ring[0]);
    ring[0] = ring[1] = ring[2] = nullptr;
}

#endif
