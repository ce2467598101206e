/* Rectangle trimming and output-fit checks shared by the scale-crop
 * dispatcher and the integer-factor down-scalers. */
#ifndef TERVANE_PRIMITIVES_SCALE_GEOMETRY_H
#define TERVANE_PRIMITIVES_SCALE_GEOMETRY_H

#include "tervane_hdr.h"

/* A rectangle trimmed to whole cells, with its output size. */
struct TvScaleGeometry {
    int32_t left, top; /* first source column and row */
    int32_t w, h;      /* trimmed source size */
    int32_t wo, ho;    /* output size */
};

/* Takes the rectangle (null: the whole source), checks that it lies inside
 * the source (it may be empty) and trims it to multiples of `cell` in both
 * directions. The output is `num` / `den` of the trimmed size. Returns false
 * for a rectangle outside the source. */
bool tvScaleTrim(const OSKV_OFFSCREEN *pSrc, const QEV_SCALERECT *pRect, int32_t cell,
                 int32_t num, int32_t den, TvScaleGeometry *g);

/* True when planes 0..2 of the destination exist and hold wo x ho pixels. */
bool tvScaleDestFits(const OSKV_OFFSCREEN *pDst, int32_t wo, int32_t ho);

#endif
