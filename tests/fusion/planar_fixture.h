/* Readers and drivers of the planar and packed fusion on handles prepared by
 * the plain road's own stages 1 to 3 (fusetest::PreparedRun). */
#ifndef TERVANE_TESTS_FUSION_PLANAR_FIXTURE_H
#define TERVANE_TESTS_FUSION_PLANAR_FIXTURE_H

#include <cstdint>
#include <vector>

#include "fusion/fusion_run_fixture.h"

namespace fusetest {

inline bool packed(uint32_t fmt) { return fmt == QEV_FMT_YUYV; }
inline bool i420(uint32_t fmt) { return fmt == QEV_FMT_I420 || fmt == QEV_FMT_I420B; }

/* The fused result in row order: luma rows (packed rows for YUYV), then U
 * rows, then V rows, over the rectangle's columns, read by the layout the
 * fusion wrote (half planes in ring mode, whole planes in direct mode). */
inline std::vector<uint16_t> planarFused(const PreparedRun &run)
{
    std::vector<uint16_t> v;
    const QEV_EXP_HANDLE *h = run.h;
    uint16_t *const *P = h->ppFused16;
    const bool ring = run.ring();
    const int L = h->lProcRect[0], R = L + h->lProcRect[2], rows = h->lProcRect[3];
    const size_t q = (size_t)run.b.in[0].pitch[0];
    const int unit = packed(run.fmt) ? 2 : 1;
    for (int r = 0; r < rows; ++r) {
        const uint16_t *row = ring ? P[(r & 1) ? 0 : 1] + (size_t)(r >> 1) * q : P[1] + (size_t)r * q;
        v.insert(v.end(), row + unit * L, row + unit * R);
    }
    if (packed(run.fmt)) return v;
    const size_t qc = (size_t)run.b.in[0].pitch[1];
    const int crows = i420(run.fmt) ? rows / 2 : rows;
    for (int plane = 0; plane < 2; ++plane)
        for (int k = 0; k < crows; ++k) {
            /* chroma row k by its parity at half row k >> 1 */
            const uint16_t *row = ring ? P[2 + 2 * plane + ((k & 1) ? 0 : 1)] + (size_t)(k >> 1) * qc
                                       : P[3 + 2 * plane] + (size_t)k * qc;
            v.insert(v.end(), row + L / 2, row + R / 2);
        }
    return v;
}

/* Plane arrays by frame index. */
struct Planes {
    uint8_t *y[3], *u[3], *v[3];
    int32_t py, pu, pv;
};

inline Planes planesOf(const PreparedRun &run)
{
    Planes p;
    for (int i = 0; i < 3; ++i) {
        p.y[i] = run.b.in[i].ppu8Plane[0];
        p.u[i] = run.b.in[i].ppu8Plane[1];
        p.v[i] = run.b.in[i].ppu8Plane[2];
    }
    p.py = run.b.in[0].pitch[0];
    p.pu = run.b.in[0].pitch[1];
    p.pv = run.b.in[0].pitch[2];
    return p;
}

/* The single pass of the run's format. */
inline int32_t planarSinglePass(PreparedRun &run, QEV_PROCESSCB cb = nullptr, void *user = nullptr)
{
    Planes p = planesOf(run);
    QEV_EXP_HANDLE *h = run.h;
    const int32_t *off = &h->lGlobalOffset[0].dx;
    if (packed(run.fmt))
        return QEV_CombineYUYV422(nullptr, h, p.y, 3, run.W, run.H, p.py, h->lProcRect, h->lExposureQ10, off, cb,
                                  user);
    if (i420(run.fmt))
        return QEV_CombineI420(nullptr, h, p.y, 3, run.W, run.H, p.py, p.u, p.pu, p.v, p.pv, h->lProcRect,
                               h->lExposureQ10, off, cb, user);
    return QEV_CombineI422H(nullptr, h, p.y, 3, run.W, run.H, p.py, p.u, p.pu, p.v, p.pv, h->lProcRect,
                            h->lExposureQ10, off, cb, user);
}

} // namespace fusetest

#endif
