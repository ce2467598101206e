/* Which pixel formats the measuring and aligning steps take. Every step
 * that measures frames (histograms, block means, exposure values) takes the
 * packed, planar and semi-planar YUV layouts; the alignment and the
 * per-block chroma steps take the same except 0x605, which is measured and
 * fused like I420 but never aligned. */
#ifndef TERVANE_CORE_FORMATS_H
#define TERVANE_CORE_FORMATS_H

#include <stdint.h>

#include "tervane_hdr.h"

static inline bool tvh_aligned_format(uint32_t f)
{
    switch (f) {
    case QEV_FMT_YUYV:
    case QEV_FMT_UYVY:
    case QEV_FMT_I420:
    case QEV_FMT_I422H:
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
    case QEV_FMT_LPI422H: return true;
    default: return false;
    }
}

static inline bool tvh_measured_format(uint32_t f) { return f == QEV_FMT_I420B || tvh_aligned_format(f); }

#endif
