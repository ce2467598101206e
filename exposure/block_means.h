/* Block-mean maps shared by the luma and chroma measuring: one mean of 16
 * samples (every 8th pixel of every 8th row) per 32 x 32 block, dense rows of
 * mapW entries. Writes stay inside mapW x mapH whatever the frame size. */
#ifndef TERVANE_EXPOSURE_BLOCK_MEANS_H
#define TERVANE_EXPOSURE_BLOCK_MEANS_H

#include <stdint.h>

namespace tvexp {

/* Block columns a sampled row adds into: the full blocks, bounded by the map. */
static inline int32_t fullBlockColumns(int32_t width, int32_t mapW)
{
    int32_t n = width / 32;
    return n < mapW ? n : mapW;
}

/* The partial last column repeats its left neighbour's running sum. */
static inline void repeatPartialColumn(uint16_t *mapRow, int32_t width, int32_t mapW)
{
    int32_t n = width / 32;
    if (mapW > n && n > 0) mapRow[n] = mapRow[n - 1];
}

/* Rounds every sum of 16 samples to its mean; a cut last row repeats the row
 * above it. */
static inline void finishBlockMap(uint16_t *map, int32_t height, int32_t mapW, int32_t mapH)
{
    if (!map || mapW <= 0 || mapH <= 0) return;
    const int32_t count = mapW * mapH;
    for (int32_t i = 0; i < count; ++i) map[i] = (uint16_t)((map[i] + 8u) >> 4);
    if (mapH > height / 32 && mapH >= 2) {
        uint16_t *last = map + (mapH - 1) * mapW;
        const uint16_t *above = last - mapW;
        for (int32_t i = 0; i < mapW; ++i) last[i] = above[i];
    }
}

static inline void clearMap(uint16_t *map, int32_t mapW, int32_t mapH)
{
    if (!map || mapW <= 0 || mapH <= 0) return;
    const int32_t count = mapW * mapH;
    for (int32_t i = 0; i < count; ++i) map[i] = 0;
}

} // namespace tvexp

#endif
