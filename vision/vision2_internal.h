/* Feature tracking and flow alignment, internal side: the tracker record,
 * the descriptor pattern, and the steps of the motion grid and the mesh warp
 * that the exported entries share.
 *
 * Layouts:
 * - motion grid: (ceil(w / 2^s) + 1) x (ceil(h / 2^s) + 1) f32 nodes per axis,
 *   row-major, node (i, j) at pixel (i 2^s, j 2^s), holding reference position
 *   minus tracked position in pixels;
 * - tile grid of the flow alignment: (ceil(W / 256) + 2) x (ceil(H / 256) + 2)
 *   i32, tile (c, r) at (c + 1, r + 1), whole full-frame pixels relative to the
 *   frame's global shift;
 * - the point buffers of the handle (ppFeatureXY quarters, ppFlowBuf[0], [1],
 *   [4]) hold lFeatureCap points (every corner the cell grid can yield),
 *   ppFlowBuf[2] and [3] lFlowNodeCap nodes (the flow grid of the reference
 *   small image); both are set by the reference set-up. */
#ifndef TERVANE_VISION_VISION2_INTERNAL_H
#define TERVANE_VISION_VISION2_INTERNAL_H

#include <stdint.h>

#include "tervane_hdr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Feature tracker: reference corners on a grid of cells, tracked into a
 * frame by pyramidal optical flow and scored by descriptor distance. The
 * record and the point arrays come from the system allocator, the pyramid
 * buffers and temporary images from hMem. */
struct QEV_TRACKER {
    OSKV_OFFSCREEN *pRefImage; /* plane 0 holds the corners */
    OSKV_OFFSCREEN *pCurImage; /* the frame last tracked */
    cmImage *pPyrA;            /* reference pyramid, width x (height / 2) */
    cmImage *pPyrB;            /* tracked frame's pyramid, same shape */
    float *pPrevPts;           /* lCapacity (x, y) reference points; owns the point block */
    float *pNextPts;           /* lCapacity (x, y) tracked points, second half of that block */
    int32_t *pError;           /* descriptor distance (or patch error) per point */
    uint8_t *pStatus;          /* 1 tracked, 0 lost */
    int32_t lLevels;           /* pyramid levels above the base: 3 */
    int32_t lFlags;            /* bit 0: the reference pyramid is built */
    int32_t lGridCols;
    int32_t lGridRows;
    int32_t lCapacity;         /* min(points per cell, 8) x cells */
    int32_t lCount;            /* reference points held */
    MHandle hMem;
    void *pPoolBuf;            /* array form: block under the tracker's own pool */
    int32_t lOwner;
    int32_t lPoolSize;
    int32_t lMatchRadius;      /* 19: half side of the patch-error window */
    int32_t lAllocated;        /* points the arrays were allocated for */
};

/* Packed 4:2:2 with luma in the second byte, second byte order. */
#define TVV_FMT_PACKED_Y1 0x504u
/* Largest mesh block shift: the Q(2s + 4) blend must fit 32 bits. */
#define TVV_MESH_MAX_SHIFT 10

extern const int32_t tvv_briefPattern[256][4];

/* Robust affine fit of the displacements (reweighted least squares); the
 * flags end as rounded residuals. 0 accepted, 3 degenerate. */
int32_t QEV_robustAffineFit(const float *pRefX, const float *pRefY, const float *pDispX, const float *pDispY,
                            int32_t *pFlags, int32_t n, double dOutlier, int32_t lThresh, double *pABCD,
                            double *pT);

/* Range test of one mesh block: corner source positions (Q4) out, the
 * block-relative range {x0, y0, x1, y1} out (may be null), the valid
 * rectangle shrunk. 0 range found, 2 null rectangle or folded block, 3 no
 * pixel can be sampled. */
int32_t QEV_GetBlockValidRange(int32_t bx, int32_t by, int32_t W, int32_t H, int32_t s, const int32_t dx[4],
                               const int32_t dy[4], int32_t cornerX[4], int32_t cornerY[4], int32_t range[4],
                               QEV_RECT *pValid);

/* One planar row of columns [x0, x1) sampled from a source plane of
 * lSrcWidth columns; X, Y the Q(2s + 4) displacement at x0. */
void QEV_WarpPlaneRowBilinear(const uint8_t *pSrc, uint8_t *pDstRow, int32_t lPitch, int32_t lSrcWidth, int32_t y,
                              int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY, int32_t s);

int32_t QEV_AlignImageWithBlock_NV12(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                     const float *pGridY, int32_t s, const QEV_RECT *pProcRect, QEV_RECT *pValid);
int32_t QEV_AlignImageWithBlock_I420(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                     const float *pGridY, int32_t s, const QEV_RECT *pProcRect, QEV_RECT *pValid);

/* Tile offset grid (GW x GH, tile shift t) from the flow grid (FW x FH,
 * shift q) of a small image s times the frame size: bilinear at each tile
 * centre, divided by s, rounded, minus the global shift (dx, dy). 0; 2 bad
 * sizes or scale; 4 no memory. */
int32_t QEV_ResampleFlowToBlockGrid(int32_t *pTileX, int32_t *pTileY, int32_t t, int32_t GW, int32_t GH,
                                    const float *pFlowX, const float *pFlowY, int32_t FW, int32_t FH, int32_t q,
                                    int32_t dx, int32_t dy, float s);

/* Writes the warped 4:4:4 image B over the small image, replicating the
 * edges of the valid rectangle outward; an empty rectangle (after clipping
 * to the image) leaves the small image unchanged. */
void tvv_writeBackSmall(const OSKV_OFFSCREEN *B, OSKV_OFFSCREEN *small, QEV_RECT valid);

/* Copies everything of a plane outside [left, right) x [top, bottom). */
void QEV_FillPlaneOutsideRect(const uint8_t *pSrc, uint8_t *pDst, int32_t lPitch, int32_t lRowBytes, int32_t lRows,
                              int32_t left, int32_t top, int32_t right, int32_t bottom);

#ifdef __cplusplus
}
#endif

#endif
