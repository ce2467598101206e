/* Steps shared by the luma and chroma match-table builders. */
#ifndef TERVANE_EXPOSURE_MATCH_INTERNAL_H
#define TERVANE_EXPOSURE_MATCH_INTERNAL_H

#include <stdint.h>

namespace tvexp {

/* Quantile knots of one histogram: knots[k] for k = 1..last is the level at
 * which the running count first meets (k x total) / K (c >= threshold when
 * meetGe, else c > threshold). knots[0] = 0 and knots[K] = 255 are preset.
 * The scan stops at level 255: a threshold never met gives 255 and every
 * later knot is 255 too. */
void matchKnots(const uint32_t *hist, int32_t total, int32_t K, int32_t last, bool meetGe, int32_t *knots);

/* Piecewise-linear table between the knot pairs, then the tail from S[K]
 * with R[K]. Entries are written only inside 0..255. */
void matchSegments(uint8_t *table, const int32_t *S, const int32_t *R, int32_t K);

/* The zeros at the bottom become a line of slope 1 up to the first
 * non-zero entry when that entry lies above its level. */
void matchToe(uint8_t *table);

} // namespace tvexp

#endif
