/* Reproducible noise for the byte planes of a test frame. */
#ifndef TERVANE_TESTS_SUPPORT_RANDOM_FILL_H
#define TERVANE_TESTS_SUPPORT_RANDOM_FILL_H

#include "support/frames.h"

namespace tvtest {

/* Every byte of the frame from a Mersenne twister seeded with `seed`. */
void fillRandom(Frame &f, unsigned seed);

} // namespace tvtest

#endif
