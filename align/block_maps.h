/* Block-mean planes of the engine handle: twelve i16 planes of
 * lCellMapW x lCellMapH elements in one block. An unbordered plane holds
 * block (x, y) at y * lStatMapW + x; a bordered map at
 * (y + 1) * lCellMapW + x + 1. */
#ifndef TERVANE_ALIGN_BLOCK_MAPS_H
#define TERVANE_ALIGN_BLOCK_MAPS_H

#include <cstddef>

#include "core/engine_handle.h"

/* Plane roles in pBlockMapStack. Planes 0..2 are the Y means by frame index. */
enum {
    TV_PLANE_REF_U = 3,
    TV_PLANE_REF_V = 4,
    TV_PLANE_LOW_SHADOW_Y = 5,
    TV_PLANE_REF_Y = 6,
    TV_PLANE_REF_HIGHLIGHT_Y = 7,
    TV_PLANE_DELTA_U = 8,
    TV_PLANE_DELTA_V = 9,
    TV_PLANE_SCRATCH = 11,
    TV_PLANE_COUNT = 12
};

static inline size_t tvBlockPlaneSize(const QEV_EXP_HANDLE *h)
{
    return (size_t)h->lCellMapW * (size_t)h->lCellMapH;
}

static inline int16_t *tvBlockPlane(const QEV_EXP_HANDLE *h, int k)
{
    return h->pBlockMapStack + (ptrdiff_t)k * (ptrdiff_t)tvBlockPlaneSize(h);
}

/* Moves an unbordered plane by a global offset (dx, dy) in pixels, as the
 * over and low block-mean planes are moved, through the scratch plane. */
void tvh_ShiftBlockPlane(QEV_EXP_HANDLE *h, int16_t *P, int32_t dx, int32_t dy);

/* After the global alignment of three frames: builds pMapOverChromaChange
 * from the over frame's block chroma means, moved by its global offset,
 * against the reference's (see colour_ghost.cpp). 4 when out of memory. */
int32_t tvh_OverChromaChange(QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *pImgs, int32_t lImgNum);

/* Marks as ghosts the over frame's cells whose colour disagrees with the
 * reference's (see colour_ghost.cpp). */
void tvh_MarkColourGhosts(const QEV_EXP_HANDLE *h, int16_t *pRef, int16_t *pOver, int32_t cw, int32_t ch);
/* The same decision on weight maps without markers (the tone road's): the
 * over frame's weight in such a cell goes to the reference. */
void tvh_GiveColourGhostsToRef(const QEV_EXP_HANDLE *h, int16_t *pRef, int16_t *pOver, int32_t cw, int32_t ch);

#endif
