/*
 * Takes the low eight bits of one generator draw per byte.
 */
#include "support/random_fill.h"

#include <random>

namespace tvtest {

void fillRandom(Frame &f, unsigned seed)
{
    std::mt19937 rng(seed);
    for (auto &b : f.data) b = (uint8_t)(rng() & 0xff);
}

} // namespace tvtest
