/* The strip protocol shared by the streaming 3 x 3 filters: three ring
 * slots of horizontally filtered rows (above, at, below the output row)
 * carried from one call to the next in the filter state. A first or whole
 * call resets the ring and repeats the top row; a last or whole call repeats
 * the bottom row once the source runs out; any other call stops when it
 * runs out and keeps its place. A first strip writes one row fewer than it
 * takes, a last strip one more; strips of one row or none are streamed like
 * any other, so any split of an image gives the whole image's rows. */
#ifndef TERVANE_VISION_STRIP_STREAM_H
#define TERVANE_VISION_STRIP_STREAM_H

#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"

/* P supplies: rowBytes (bytes of one ring row's values), hrow(k, slot) to
 * filter source row k of this call into a slot, reset() when the ring
 * restarts, first(slots) after the top row has been repeated, and
 * vrow(slots, k) to write output row k of this call. */
template <class P>
int32_t tvv_runStrips(P &p, icmFilterState *st, cmSize *roi, bool reset, bool repeatBottom, bool lastStrip,
                      bool firstStrip)
{
    uint8_t **slot = st->ppRows;
    const int32_t R = roi->height > 0 ? roi->height : 0;
    int32_t phase, planned;
    bool first = false;
    if (reset) {
        for (int k = 0; k < 3; ++k) slot[k] = st->pRing + (ptrdiff_t)k * st->ringStep;
        p.reset();
        first = true;
        phase = 1;
        planned = firstStrip ? R - 1 : R;
        if (R < 1) { /* nothing to take: nothing to write */
            roi->height = 0;
            st->phase = 1;
            return 0;
        }
    } else {
        phase = st->phase;
        /* A first strip that took no row left the ring just restarted: this
         * call repeats the top row and writes one row fewer than it takes. */
        first = phase == 1;
        planned = (lastStrip ? R + 1 : R) - (first ? 1 : 0);
    }
    int32_t taken = 0, produced = 0;
    for (;;) {
        for (; phase < 3; ++phase) {
            if (taken < R) {
                p.hrow(taken++, slot[phase]);
            } else if (repeatBottom) {
                memcpy(slot[phase], slot[phase - 1], p.rowBytes);
            } else {
                if (first && phase == 2) {
                    /* One row since the ring restarted: the row above it is
                     * set up now, as a longer strip would, since the next
                     * call starts at the row below. */
                    memcpy(slot[0], slot[1], p.rowBytes);
                    p.first(slot);
                }
                roi->height = produced;
                st->phase = phase;
                return 0;
            }
        }
        if (first) {
            memcpy(slot[0], slot[1], p.rowBytes);
            p.first(slot);
            first = false;
        }
        p.vrow(slot, produced++);
        uint8_t *t = slot[0];
        slot[0] = slot[1];
        slot[1] = slot[2];
        slot[2] = t;
        phase = 2;
        if (produced >= planned) {
            roi->height = produced;
            st->phase = 2;
            return 0;
        }
    }
}

#endif
