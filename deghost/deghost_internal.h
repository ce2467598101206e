/* Shared inside the tone road's front end: the checks of frame roles and
 * small images, and the layout of the small-image buffers.
 *
 * Small images are planar 4:4:4 (0x604) of sw x sh pixels with their three
 * planes in one block, rows sw bytes apart. Per-pixel maps on them (weights,
 * masks, deltas) are row-major with row length sw and no border. */
#ifndef TERVANE_DEGHOST_INTERNAL_H
#define TERVANE_DEGHOST_INTERNAL_H

#include "core/engine_handle.h"

namespace tvdeghost {

inline bool validRole(int32_t i) { return i >= 0 && i <= 2; }

inline bool rolesValid(const QEV_EXP_HANDLE *h)
{
    return validRole(h->lImgIndex3) && validRole(h->lImgIndexLow) && validRole(h->lImgIndexOver);
}

/* A small image whose three planes can be read at sw x sh with pitch sw. */
inline bool smallUsable(const OSKV_OFFSCREEN &s, int32_t sw, int32_t sh)
{
    return s.width == sw && s.height == sh && s.ppu8Plane[0] && s.ppu8Plane[1] && s.ppu8Plane[2] &&
           s.pitch[0] >= sw && s.pitch[1] >= sw && s.pitch[2] >= sw;
}

/* The three role images of a small-image list, checked against record 0's
 * size; false when a role or an image cannot be used. */
struct RoleImages {
    const OSKV_OFFSCREEN *ref, *low, *over;
    int32_t w, h;
};

inline bool roleImages(const QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *imgs, RoleImages *r)
{
    if (!imgs || !rolesValid(h)) return false;
    r->w = imgs[0].width;
    r->h = imgs[0].height;
    if (r->w < 1 || r->h < 1) return false;
    r->ref = &imgs[h->lImgIndex3];
    r->low = &imgs[h->lImgIndexLow];
    r->over = &imgs[h->lImgIndexOver];
    return smallUsable(*r->ref, r->w, r->h) && smallUsable(*r->low, r->w, r->h) &&
           smallUsable(*r->over, r->w, r->h);
}

} // namespace tvdeghost

#endif
