/* An engine handle brought up to the tone road's band fusion: the plain
 * road's stages 1 and 2 and its post stage give the alignment and the
 * combine-block maps (standing in for the deghosting front end, so the
 * handle runs without the fused small image), then the tone road's own
 * stage 3. Output records share the input frames, as the entry points pass
 * them. */
#ifndef TERVANE_TESTS_FUSION_TONE_STAGE_FIXTURE_H
#define TERVANE_TESTS_FUSION_TONE_STAGE_FIXTURE_H

#include <cstdint>
#include <vector>

#include "core/engine_handle.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace tonetest {

struct ToneRun {
    uint32_t fmt;
    int W, H;
    tvtest::Bracket b;
    OSKV_OFFSCREEN out[3];
    QEV_EXP_HANDLE *h = nullptr;
    int32_t status = -1;

    /* stage3 false stops after the alignment */
    ToneRun(uint32_t format, int w, int hgt, int toneLength = 25, bool stage3 = true)
        : fmt(format), W(w), H(hgt), b(tvtest::makeBracket(format, w, hgt, 2.0, scene()))
    {
        for (int i = 0; i < 3; ++i) out[i] = b.in[i];
        QEV_EXP_Init(nullptr, 0, &h);
        h->lToneLength = toneLength;
        h->lBrightness = 0;
        status = QEV_AlignHighDynamicRangeImage_Stage1(nullptr, h, b.in, nullptr, 3, out, 2, 0, nullptr, nullptr);
        if (status == QEV_OK)
            status = QEV_AlignHighDynamicRangeImage_Stage2_1(nullptr, h, b.in, nullptr, 3, out, 2, 0, nullptr, nullptr);
        if (status == QEV_OK)
            status = QEV_AlignHighDynamicRangeImage_Stage2_2(nullptr, h, b.in, nullptr, 3, out, 2, 0, nullptr, nullptr);
        if (status == QEV_OK)
            status = QEV_AlignmentByRef_Local_Post(nullptr, h, b.in, 3, &h->lGlobalOffset[0].dx, nullptr, nullptr);
        if (status == QEV_OK && stage3)
            status = QEV_AlignHighDynamicRangeImage_Stage3(nullptr, h, b.in, nullptr, 3, out, 2, 0, nullptr, nullptr);
    }
    ~ToneRun()
    {
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    ToneRun(const ToneRun &) = delete;
    ToneRun &operator=(const ToneRun &) = delete;

    static const tvtest::SceneOptions *scene()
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
    int ref() const { return h->lImgIndex3; }
    tvtest::Frame &refFrame() { return b.frames[ref()]; }

    /* Band n (1..4) through its band worker, with an optional callback. */
    int32_t band(int n, QEV_PROCESSCB cb = nullptr, void *user = nullptr)
    {
        typedef int32_t (*Worker)(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, void *, int32_t, OSKV_OFFSCREEN *,
                                  int32_t, int32_t, QEV_PROCESSCB, void *);
        static const Worker w[4] = {QEV_AlignHighDynamicRangeImageTone_Stage4_1,
                                    QEV_AlignHighDynamicRangeImageTone_Stage4_2,
                                    QEV_AlignHighDynamicRangeImageTone_Stage4_3,
                                    QEV_AlignHighDynamicRangeImageTone_Stage4_4};
        return w[n - 1](nullptr, h, b.in, nullptr, 3, out, 2, 0, cb, user);
    }
};

} // namespace tonetest

#endif
