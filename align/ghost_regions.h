/* Helpers shared by the ghost-region passes: region boxes and the
 * reference frame's block mean under a bordered map cell. */
#ifndef TERVANE_ALIGN_GHOST_REGIONS_H
#define TERVANE_ALIGN_GHOST_REGIONS_H

#include <algorithm>

#include "align/block_maps.h"

namespace tvghost {

/* The reference frame's Y block mean under bordered map cell (x, y); false
 * where the cell has no block (border, or a map larger than the planes). */
static inline bool refMean(const QEV_EXP_HANDLE *h, int32_t x, int32_t y, int32_t *m)
{
    if (!h || !h->pBlockMapStack) return false;
    const int32_t bx = x - 1, by = y - 1;
    if (bx < 0 || by < 0 || bx >= h->lStatMapW || by >= h->lStatMapH) return false;
    *m = tvBlockPlane(h, h->lImgIndex3)[(ptrdiff_t)by * h->lStatMapW + bx];
    return true;
}

/* Inclusive region box. */
struct Box {
    int32_t x0, x1, y0, y1;
};

/* A region's box clipped to the map without its border ring. */
static inline Box clipInner(int32_t w, int32_t h, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    return Box{std::max(x0, 1), std::min(x1, w - 2), std::max(y0, 1), std::min(y1, h - 2)};
}

/* A region's box clipped to the map. */
static inline Box clipMap(int32_t w, int32_t h, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    return Box{std::max(x0, 0), std::min(x1, w - 1), std::max(y0, 0), std::min(y1, h - 1)};
}

} // namespace tvghost

#endif
