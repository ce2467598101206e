/* The exposure tests of the two roads' first stages: frame sets whose
 * exposure values are too close to gain anything from fusion end the run
 * with status 24. */
#ifndef TERVANE_EXPOSURE_EXPOSURE_CHECKS_H
#define TERVANE_EXPOSURE_EXPOSURE_CHECKS_H

#include <math.h>
#include <stdint.h>

namespace tvexp {

/* EV x 1024 + 0.5, truncated; a nearly black frame's value does not fit. */
static inline int32_t toQ10(double ev)
{
    const double q = ev * 1024.0 + 0.5;
    if (!(q < 2147483647.0)) return INT32_MAX;
    if (q < 0.0) return 0;
    return (int32_t)q;
}

/* An exposure value is a ratio (a fixed level over the frame's mean linear
 * luminance), so the distance between two is their ratio, not their
 * difference: a bright frame with large clipped areas cannot measure much
 * below 0.2, and a fixed difference would refuse a two-stop bracket. Two
 * values are too close when the larger is less than `ratio` times the
 * smaller; at the nominal value 1.0 that is a difference of ratio - 1.
 * A NaN or an infinite value (a black frame) never counts as close. */
static inline bool tooClose(double a, double b, double ratio)
{
    const double lo = a < b ? a : b, hi = a < b ? b : a;
    return isfinite(lo) && isfinite(hi) && hi < ratio * lo;
}

/* Plain road: the minimum ratio between any two exposure values. */
constexpr double kPlainMinRatio = 1.2;
/* Tone road: refused only when every pair is closer than this. */
constexpr double kToneMinRatio = 1.15;

/* Plain road: true when any pair is too close (pairs 0-1, 0-2, 2-1; for two
 * frames the one pair). A ratio of exactly 1.2 passes. */
static inline bool anyPairTooClose(const double *ev, int32_t count)
{
    if (count == 2) return tooClose(ev[0], ev[1], kPlainMinRatio);
    return tooClose(ev[0], ev[1], kPlainMinRatio) || tooClose(ev[0], ev[2], kPlainMinRatio) ||
           tooClose(ev[2], ev[1], kPlainMinRatio);
}

/* Tone road: true when every pair is too close (the one pair of two
 * frames). */
static inline bool allPairsTooClose(const double *ev, int32_t count = 3)
{
    if (count == 2) return tooClose(ev[0], ev[1], kToneMinRatio);
    return tooClose(ev[0], ev[1], kToneMinRatio) && tooClose(ev[0], ev[2], kToneMinRatio) &&
           tooClose(ev[2], ev[1], kToneMinRatio);
}

} // namespace tvexp

#endif
