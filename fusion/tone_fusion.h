/* Internal interface of the tone road's fusion (tone workers, band stages)
 * for the road that drives it. */
#ifndef TERVANE_FUSION_TONE_FUSION_H
#define TERVANE_FUSION_TONE_FUSION_H

#include "core/engine_handle.h"

/* The block-offset kernels can run for worker set `set` (0..3): GhostSmall
 * is set and the fused small image, the delta maps and the set's nine line
 * buffers exist. */
bool tvf_block_offset_ready(const QEV_EXP_HANDLE *h, int32_t set);

/* Copies the reference luma rows that a copying warp clamped at the top or
 * bottom edge can read (by the largest vertical offset of the prepared
 * grids), from `plane` with `pitch`, for frame rows [0, rows). Call after the
 * pre-combine stage and before the first band writes. 0, or 4 without
 * memory. */
int32_t tvf_snapshot_reference_rows(QEV_EXP_HANDLE *h, const uint8_t *plane, int32_t pitch, int32_t rows);

#endif
