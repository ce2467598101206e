/* Small 32-bit integer helpers shared by the engine's subsystems. */
#ifndef TERVANE_CORE_INT_MATH_H
#define TERVANE_CORE_INT_MATH_H

#include <stdint.h>

/* Branch-free of shared state, these compare plain integers by value, and static inline gives each
   including source its own copy. */
static inline int32_t tvh_imin(int32_t a, int32_t b) { return a < b ? a : b; }
static inline int32_t tvh_imax(int32_t a, int32_t b) { return a > b ? a : b; }
static inline int32_t tvh_iabs(int32_t v) { return v < 0 ? -v : v; }
static inline int64_t tvh_iabs64(int64_t v) { return v < 0 ? -v : v; }
/* Tests lo first, so if lo exceeds hi, a v below lo still yields lo: (5, 8, 3) gives 8. */
static inline int32_t tvh_clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

#endif
