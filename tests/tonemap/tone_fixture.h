/* A fused 16-bit frame laid over output records 0 and 1 the way the fusion
 * leaves it (half planes, or whole planes in record 0), a result record 2 and
 * an engine handle with its tone tables. */
#ifndef TERVANE_TESTS_TONEMAP_TONE_FIXTURE_H
#define TERVANE_TESTS_TONEMAP_TONE_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace tonetest {

struct Fused {
    QEV_EXP_HANDLE *h = nullptr;
    uint32_t fmt;
    int W, H, pitch;
    bool half;
    tvtest::Frame f[3];
    OSKV_OFFSCREEN out[3];

    Fused(uint32_t format, int w, int hgt, bool halfPlanes = true, int left = 0, int pitchIn = 0)
        : fmt(format), W(w), H(hgt), half(halfPlanes)
    {
        QEV_EXP_Init(nullptr, 0, &h);
        int fw = w + left;
        pitch = pitchIn ? pitchIn : (format == QEV_FMT_YUYV ? 2 * fw : fw);
        for (int i = 0; i < 3; ++i) {
            /* whole planes hold 16-bit rows over an 8-bit frame: give record 0
             * twice the height so the test stays inside its buffer */
            int fh = (!half && i == 0) ? 2 * hgt : hgt;
            f[i] = tvtest::makeFrame(format, fw, fh, pitch);
            out[i] = f[i].rec;
        }
        out[0].height = out[1].height = out[2].height = hgt;
        for (int k = 0; k < 3; ++k) {
            h->ppFused16[2 * k + 1] = (uint16_t *)out[0].ppu8Plane[k];
            h->ppFused16[2 * k] = half ? (uint16_t *)out[1].ppu8Plane[k] : nullptr;
        }
        h->lProcRect[0] = left;
        h->lProcRect[1] = 0;
        h->lProcRect[2] = w;
        h->lProcRect[3] = hgt;
        h->lSplitRow = 128 * ((hgt & ~1) >> 8);
        h->lLineLen = fw;
        bool planar = format == QEV_FMT_I420 || format == QEV_FMT_I422H;
        h->lLineLenU = h->lLineLenV = planar ? fw / 2 : fw;
    }
    ~Fused()
    {
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    Fused(const Fused &) = delete;
    Fused &operator=(const Fused &) = delete;

    int L() const { return h->lProcRect[0]; }

    uint16_t *lumaRow(int y)
    {
        bool packed = fmt == QEV_FMT_YUYV;
        int off = L() * (packed ? 2 : 1);
        if (half) return h->ppFused16[(y & 1) ? 0 : 1] + (size_t)(y >> 1) * pitch + off;
        return h->ppFused16[1] + (size_t)y * pitch;
    }
    /* luma of pixel x of row y (packed YUYV: element 2x) */
    uint16_t &luma(int y, int x) { return lumaRow(y)[fmt == QEV_FMT_YUYV ? 2 * x : x]; }

    /* chroma row of image row y: plane 1 for the first chroma, 2 for V */
    uint16_t *chromaRow(int y, int plane)
    {
        const OSKV_OFFSCREEN &r = out[0];
        int q = r.pitch[plane];
        int e = plane == 1 ? 3 : 5, o = plane == 1 ? 2 : 4;
        switch (fmt) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21:
            return half ? h->ppFused16[(y & 3) < 2 ? e : o] + (size_t)(y >> 2) * q + L()
                        : h->ppFused16[e] + (size_t)(y >> 1) * q;
        case QEV_FMT_LPI422H:
            return half ? h->ppFused16[(y & 1) ? o : e] + (size_t)(y >> 1) * q + L()
                        : h->ppFused16[e] + (size_t)y * q;
        case QEV_FMT_I420:
            return half ? h->ppFused16[(y & 3) > 1 ? o : e] + (size_t)(y >> 2) * q + L() / 2
                        : h->ppFused16[e] + (size_t)(y >> 1) * (plane == 1 ? h->lLineLenU : h->lLineLenV);
        case QEV_FMT_I422H:
            return half ? h->ppFused16[(y & 1) ? o : e] + (size_t)(y >> 1) * q + L() / 2
                        : h->ppFused16[e] + (size_t)y * (plane == 1 ? h->lLineLenU : h->lLineLenV);
        default:
            return nullptr;
        }
    }

    OSKV_OFFSCREEN &target() { return out[2]; }
};

} // namespace tonetest

#endif
