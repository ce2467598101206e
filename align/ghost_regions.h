/* Helpers shared by the ghost-region passes: region boxes and the
 * reference frame's block mean under a bordered map cell. */
#ifndef TERVANE_ALIGN_GHOST_REGIONS_H
#define TERVANE_ALIGN_GHOST_REGIONS_H

#include <algorithm>

#include "align/block_maps.h"
#include "tervane_hdr.h"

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

/* Calls f(i, x, y) for every cell of box b, i the cell's index at pitch. */
template <typename F>
static inline void eachInBox(const Box &b, int32_t pitch, F f)
{
    for (int32_t y = b.y0; y <= b.y1; ++y)
        for (int32_t x = b.x0; x <= b.x1; ++x) f((ptrdiff_t)y * pitch + x, x, y);
}

/* Grows, in raster order, an 8-connected region (QEV_SegRegionGrowLabel
 * with mode and value) from every cell that seed() accepts and that has no
 * label yet, numbering the regions from 2, and hands each to
 * region(label, size, box, seed index); size 0 means the growing failed for
 * want of memory (the seed stays unlabelled). region() returns false to
 * stop; the pass also stops when the 16-bit labels run out. */
template <typename Seed, typename Region>
static inline void growRegions(MHandle hMem, const int16_t *map, uint16_t *labels, int32_t w, int32_t h,
                               int32_t pitch, int32_t mode, int16_t value, Seed seed, Region region)
{
    uint16_t label = 2;
    for (int32_t y = 0; y < h && label; ++y)
        for (int32_t x = 0; x < w && label; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * pitch + x;
            if (labels[i] != 0 || !seed(map[i])) continue;
            Box b;
            const int32_t size = QEV_SegRegionGrowLabel(hMem, map, w, h, pitch, labels, (int16_t)label, x, y, 8,
                                                        value, &b.x0, &b.x1, &b.y0, &b.y1, mode);
            if (!region(label, size, b, i)) return;
            if (size) ++label;
        }
}

} // namespace tvghost

#endif
