/* The exposure tests of the two roads' first stages: frame sets whose
 * exposure values are too close to gain anything from fusion end the run
 * with status 24. */
#ifndef TERVANE_EXPOSURE_EXPOSURE_CHECKS_H
#define TERVANE_EXPOSURE_EXPOSURE_CHECKS_H

#include <math.h>
#include <stdint.h>

namespace tvexp {

/* Plain road: true when any pair differs by less than 0.2 (pairs 0-1, 0-2,
 * 2-1; for two frames the one pair). Exactly 0.2 passes, as does a NaN. */
static inline bool anyPairCloserThan02(const double *ev, int32_t count)
{
    if (count == 2) return fabs(ev[0] - ev[1]) < 0.2;
    return fabs(ev[0] - ev[1]) < 0.2 || fabs(ev[0] - ev[2]) < 0.2 || fabs(ev[2] - ev[1]) < 0.2;
}

/* Tone road: true when all three pairwise differences lie strictly inside
 * (-0.15, 0.15). A NaN difference counts as not close. */
static inline bool allPairsWithin015(const double *ev)
{
    const double d[3] = {ev[0] - ev[1], ev[0] - ev[2], ev[2] - ev[1]};
    for (double v : d)
        if (!(v > -0.15 && v < 0.15)) return false;
    return true;
}

} // namespace tvexp

#endif
