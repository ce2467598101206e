/* Shared pieces of the thumbnail-weight builders: the cell grid of one cell
 * per 32 x 32 frame block (bordered, W = lCellMapW columns by H = lCellMapH
 * rows, interior cells 1..W-2 x 1..H-2), the 8-sample reading of a cell on
 * the 1/8-size images, the luminance rule, the mask cleaning sequence and a
 * region pass over a 0/255 cell mask.
 *
 * Cell (x, y) stands for frame block (x - 1, y - 1) and covers the small
 * pixels of columns 4(x-1)..4(x-1)+3 and rows 4(y-1)..4(y-1)+3; it samples
 * rows 4(y-1) and 4(y-1)+2 only. A cell is read only where those samples lie
 * inside the small image (4y - 2 < h and 4x - 1 < w): the block grid rounds
 * the frame up, the small image rounds it down. */
#ifndef TERVANE_DEGHOST_GHOST_WEIGHTS_H
#define TERVANE_DEGHOST_GHOST_WEIGHTS_H

#include <stdint.h>
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace tvdeghost {

/* A shift in eighths of a small pixel to whole small pixels, rounded half
 * away from zero. */
inline int32_t roundEighths(int32_t v)
{
    return v >= 0 ? (v + 4) >> 3 : -((4 - v) >> 3);
}

inline bool cellSampled(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return 4 * y - 2 < h && 4 * x - 1 < w;
}

/* Sum of the 8 samples of cell (x, y) on a plane of row pitch `pitch`. */
template <typename T>
inline int32_t cellSum8(const T *p, int32_t pitch, int32_t x, int32_t y)
{
    const T *r0 = p + (ptrdiff_t)(4 * (y - 1)) * pitch + 4 * (x - 1);
    const T *r1 = r0 + 2 * (ptrdiff_t)pitch;
    return (int32_t)r0[0] + r0[1] + r0[2] + r0[3] + r1[0] + r1[1] + r1[2] + r1[3];
}

/* Weights of one cell by the luminance of the reference thumbnail R: dark
 * cells from the over frame, bright cells from the low frame, mid-tones from
 * the reference, with ramps of 32 levels below 64 and above 160; `full` is
 * the weight of a frame alone (256, or 255 for the older builders). */
struct LumWeights {
    int32_t ref, low, over;
};

inline LumWeights lumRule(int32_t R, int32_t L, int32_t O, int32_t full)
{
    LumWeights w{full, 0, 0};
    if (R < 64) {
        w.over = R < 32 ? full : ((64 - R) * full) >> 5;
        w.ref = full - w.over;
        if (O > 192) {
            w.ref = full;
            w.over = 0;
        }
    } else if (R > 192) {
        w.ref = 0;
        w.low = full;
        if (L < 64) {
            w.ref = full;
            w.low = 0;
        }
    } else if (R > 160) {
        w.low = ((R - 160) * full) >> 5;
        w.ref = full - w.low;
    }
    return w;
}

/* The cleaning of a W x H cell mask: close small gaps, drop isolated cells
 * (through `scratch`, W x H bytes), then widen the survivors. */
inline void cleanCellMask(uint8_t *mask, uint8_t *scratch, int32_t W, int32_t H)
{
    QEV_Dilate_N(mask, W, W, H, 2);
    QEV_Erode_N(mask, W, W, H, 2);
    QEV_RemoveIsolateBlock_MByte(mask, scratch, W, H);
    memcpy(mask, scratch, (size_t)W * (size_t)H);
    QEV_Dilate_N(mask, W, W, H, 4);
    QEV_Erode_N(mask, W, W, H, 1);
}

struct Region {
    int32_t label, count, x0, x1, y0, y1;
};

/* One pass over the interior cells in row order: every cell equal to
 * `value` without a label seeds an 8-connected region of equal cells kept
 * off the outer ring, grown under a label of its own; fn(region) runs on
 * each region grown. Labels are cleared first; a region that could not be
 * grown (no memory) is skipped, and the pass stops before labels would wrap
 * to 0. The label plane holds W x H entries at pitch W. */
template <typename Fn>
inline void eachRegion(const uint8_t *mask, int32_t W, int32_t H, uint16_t *labels, uint8_t value, Fn fn)
{
    memset(labels, 0, (size_t)W * (size_t)H * sizeof(uint16_t));
    int32_t next = 1;
    for (int32_t y = 1; y <= H - 2; ++y) {
        for (int32_t x = 1; x <= W - 2; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * W + x;
            if (mask[i] != value || labels[i] != 0) continue;
            if (next > 65535) return;
            Region r{next, 0, x, x, y, y};
            r.count = QEV_SegRegionGrowLabel_MByte(nullptr, mask, W, H, W, labels, (uint16_t)next, x, y,
                                                   8, value, &r.x0, &r.x1, &r.y0, &r.y1, 2);
            ++next;
            if (r.count > 0) fn(r);
        }
    }
}

/* fn(x, y, index) on the cells of the region's box that carry its label. */
template <typename Fn>
inline void eachCell(const Region &r, const uint16_t *labels, int32_t W, Fn fn)
{
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * W + x;
            if (labels[i] == (uint16_t)r.label) fn(x, y, i);
        }
}

/* A zero region is a hole to fill when it is enclosed by the ring of cells
 * next to the border or smaller than four times the region threshold. */
inline bool holeToFill(const Region &r, int32_t W, int32_t H, int32_t A)
{
    const bool enclosed = r.x0 > 1 && r.y0 > 1 && r.x1 < W - 2 && r.y1 < H - 2;
    return enclosed || r.count < 4 * A;
}

/* Copies the thumbnails (compact (W-2) x (H-2) block means of each frame in
 * pBlockMapStack) of the low, reference and over frame into three W x H
 * planes of `out` with a one-cell replicated border. False when a plane is
 * missing. */
inline bool padThumbnails(const QEV_EXP_HANDLE *h, int16_t *out)
{
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    const size_t n = (size_t)W * (size_t)H;
    if (!h->pBlockMapStack) return false;
    if (W < 3 || H < 3) return true; /* no interior: nothing to copy */
    const int32_t idx[3] = {h->lImgIndexLow, h->lImgIndex3, h->lImgIndexOver};
    for (int k = 0; k < 3; ++k) {
        if (idx[k] < 0 || idx[k] > 2) return false;
        QEV_BandSize((const uint16_t *)(h->pBlockMapStack + (size_t)idx[k] * n), (uint16_t *)(out + k * n), W - 2,
                     H - 2);
    }
    return true;
}

/* Luma plane of a small image record, or null when the record cannot cover
 * w x h pixels. */
inline const uint8_t *lumaOf(const OSKV_OFFSCREEN *img, int32_t w, int32_t h, int32_t *pitch)
{
    if (!img || !img->ppu8Plane[0] || img->width < w || img->height < h) return nullptr;
    *pitch = img->pitch[0] > 0 ? img->pitch[0] : img->width;
    return img->ppu8Plane[0];
}

/* A zeroed block of `planes` W x H 16-bit planes attached to ppThumbWeight
 * in place of the block before: plane 0 the reference weights (entry 2,
 * through which the block is freed), plane 1 the low and plane 2 the over
 * weights. Null (field unchanged) without memory. */
inline int16_t *attachWeightBlock(QEV_EXP_HANDLE *h, int planes)
{
    const size_t n = (size_t)h->lCellMapW * (size_t)h->lCellMapH;
    int16_t *block = (int16_t *)tvh_zalloc((size_t)planes * n * sizeof(int16_t));
    if (!block) return nullptr;
    tv_free(h->ppThumbWeight[2]);
    h->ppThumbWeight[2] = (uint16_t *)block;
    h->ppThumbWeight[0] = (uint16_t *)(block + n);
    h->ppThumbWeight[1] = (uint16_t *)(block + 2 * n);
    return block;
}

} // namespace tvdeghost

#endif
