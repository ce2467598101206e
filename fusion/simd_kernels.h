/* Vectorised row kernels of the fusion and their scalar references: the
 * scalar forms define the result, the vector forms (core/simd.h) must give
 * the same bytes for every input, which the SIMD-against-scalar tests check
 * on random rows. Builds without SSE2 run the scalar forms under both
 * names. */
#ifndef TERVANE_FUSION_SIMD_KERNELS_H
#define TERVANE_FUSION_SIMD_KERNELS_H

#include <stdint.h>

extern "C" {

/* One per-pixel row of a 32-pixel block map (Q10 values), as
 * QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata writes it. */
void tvf_ydata_scalar(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride,
                      int32_t fy);
void tvf_ydata(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride, int32_t fy);

/* One per-group row of an 8-pixel grid-cell map of 32-bit values, as
 * QEV_BlendingImage_Line_calc_block_Int32 writes it. */
void tvf_cell_groups_scalar(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int32_t *pMap, int32_t lStride,
                            int32_t fy);
void tvf_cell_groups(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int32_t *pMap, int32_t lStride,
                     int32_t fy);

/* One per-group row of a 32-pixel block map with its zero/non-zero
 * transitions, as QEV_BlendingImageInterleave_Line_calc_check_combineblock
 * writes it (the fast form takes four whole spans at a time). */
void tvf_check_groups_scalar(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride,
                             int32_t fy, int32_t *pAllZero, int32_t *pList, int32_t *pCount);
void tvf_check_groups(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const int16_t *pMap, int32_t lStride,
                      int32_t fy, int32_t *pAllZero, int32_t *pList, int32_t *pCount);

} // extern "C"

#endif
