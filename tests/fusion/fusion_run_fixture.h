/* An engine handle brought up to the fusion by the plain road's own stages 1
 * to 3 on a synthetic bracket whose output records share the input frames
 * (as the entry points pass them), and readers of the fused 16-bit result in
 * either plane layout. */
#ifndef TERVANE_TESTS_FUSION_RUN_FIXTURE_H
#define TERVANE_TESTS_FUSION_RUN_FIXTURE_H

#include <cstdint>
#include <vector>

#include "core/engine_handle.h"
#include "core/stage.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace fusetest {

struct PreparedRun {
    uint32_t fmt;
    int W, H;
    tvtest::Bracket b;
    OSKV_OFFSCREEN out[3];
    QEV_EXP_HANDLE *h = nullptr;
    int32_t status = -1; /* of the preparation */

    /* resultIdx 2: ring mode, else direct mode. twoThreadPrep false takes
     * the one-thread pre-stage, which leaves the rings unallocated. */
    PreparedRun(uint32_t format, int w, int hgt, int resultIdx = 2, bool twoThreadPrep = true,
                const tvtest::SceneOptions *opts = nullptr)
        : fmt(format), W(w), H(hgt), b(tvtest::makeBracket(format, w, hgt, 1.0, opts ? opts : defaultScene()))
    {
        for (int i = 0; i < 3; ++i) out[i] = b.in[i];
        QEV_EXP_Init(nullptr, 0, &h);
        status = QEV_AlignHighDynamicRangeImage_Stage1(nullptr, h, b.in, nullptr, 3, out, resultIdx, 0, nullptr,
                                                       nullptr);
        if (status == QEV_OK)
            status = QEV_AlignHighDynamicRangeImage_Stage2_1(nullptr, h, b.in, nullptr, 3, out, resultIdx, 0, nullptr,
                                                             nullptr);
        if (status == QEV_OK)
            status = QEV_AlignHighDynamicRangeImage_Stage2_2(nullptr, h, b.in, nullptr, 3, out, resultIdx, 0, nullptr,
                                                             nullptr);
        if (status != QEV_OK) return;
        if (twoThreadPrep) {
            status = QEV_AlignHighDynamicRangeImage_dual_Stage3(nullptr, h, b.in, nullptr, 3, out, resultIdx, 0,
                                                                nullptr, nullptr);
            return;
        }
        int32_t *off = &h->lGlobalOffset[0].dx;
        status = QEV_AlignmentByRef_Local_Post(nullptr, h, b.in, 3, off, nullptr, nullptr);
        if (status == QEV_OK) status = QEV_GetCropImageAlignSize(h, off, 3, W, H, h->lProcRect);
        uint8_t *planes[3] = {b.in[0].ppu8Plane[0], b.in[1].ppu8Plane[0], b.in[2].ppu8Plane[0]};
        if (status == QEV_OK)
            status = QEV_BlendingImageYUYVPreStage(nullptr, h, planes, 3, out, resultIdx, W, H, b.in[0].pitch[0],
                                                   h->lProcRect, 0, h->lExposureQ10, 0, off);
    }
    ~PreparedRun()
    {
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    PreparedRun(const PreparedRun &) = delete;
    PreparedRun &operator=(const PreparedRun &) = delete;

    static const tvtest::SceneOptions *defaultScene()
    {
        /* the low frame a few pixels off, a patch that moves in the over one */
        static tvtest::SceneOptions o[3];
        o[0].shiftX = 2;
        o[0].shiftY = -4;
        o[2].patch = true;
        o[2].patchX = 96;
        o[2].patchY = 40;
        o[2].patchSize = 48;
        return o;
    }

    bool nv() const { return fmt != QEV_FMT_LPI422H; }
    int pitch() const { return b.in[0].pitch[0]; }
    int left() const { return h->lProcRect[0]; }
    int top() const { return h->lProcRect[1]; }
    int width() const { return h->lProcRect[2]; }
    int rows() const { return h->lProcRect[3]; }
    bool ring() const { return h->ppFused16[0] != nullptr; }

    QEV_STAGE_ARGS args(QEV_PROCESSCB cb = nullptr, void *user = nullptr)
    {
        QEV_STAGE_ARGS a{};
        a.pExpHandle = h;
        a.pInImgs = b.in;
        a.lImgNum = 3;
        a.pOutImgs = out;
        a.lResultIdx = ring() ? 2 : 0;
        a.fnCallback = cb;
        a.pUserData = user;
        return a;
    }

    /* Luma rows then chroma rows of the fused result over the rectangle's
     * columns, read by the layout the fusion wrote. */
    std::vector<uint16_t> fused() const
    {
        std::vector<uint16_t> v;
        uint16_t *const *P = h->ppFused16;
        const size_t q = (size_t)b.in[0].pitch[0];
        const int L = h->lProcRect[0], R = L + h->lProcRect[2];
        for (int r = 0; r < h->lProcRect[3]; ++r) {
            const int y = h->lProcRect[1] + r;
            const uint16_t *row = ring() ? P[(y & 1) ? 0 : 1] + (size_t)(r >> 1) * q : P[1] + (size_t)r * q;
            v.insert(v.end(), row + L, row + R);
        }
        const int crows = nv() ? h->lProcRect[3] / 2 : h->lProcRect[3];
        for (int k = 0; k < crows; ++k) {
            const uint16_t *row = ring() ? P[(k & 1) ? 2 : 3] + (size_t)(k >> 1) * q : P[3] + (size_t)k * q;
            v.insert(v.end(), row + L, row + R);
        }
        return v;
    }

    /* The single pass over the rectangle (NV gets the NV12 tag). */
    int32_t singlePass(QEV_PROCESSCB cb = nullptr, void *user = nullptr)
    {
        uint8_t *p0[3], *p1[3];
        planes(p0, p1);
        const int pt = pitch();
        if (nv())
            return QEV_CombineNV21NV12(nullptr, h, p0, 3, W, H, pt, p1, pt, h->lProcRect, h->lExposureQ10,
                                       &h->lGlobalOffset[0].dx, cb, user, 12);
        return QEV_CombineLPI422H(nullptr, h, p0, 3, W, H, pt, p1, pt, h->lProcRect, h->lExposureQ10,
                                  &h->lGlobalOffset[0].dx, cb, user);
    }

    void planes(uint8_t *p0[3], uint8_t *p1[3]) const
    {
        for (int i = 0; i < 3; ++i) {
            p0[i] = b.in[i].ppu8Plane[0];
            p1[i] = b.in[i].ppu8Plane[1];
        }
    }
};

} // namespace fusetest

#endif
