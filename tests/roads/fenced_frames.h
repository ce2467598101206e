/* Caller frames of the device entry points and the engine API in fenced
 * buffers: a 4:2:0 frame of pitch P and height H is one buffer of exactly
 * P x H luma bytes and P x (H / 2) chroma bytes (the layout of
 * QEV_CreateImage_UKL), with inaccessible pages around it. */
#ifndef TERVANE_TESTS_ROADS_FENCED_FRAMES_H
#define TERVANE_TESTS_ROADS_FENCED_FRAMES_H

#include <cstring>
#include <memory>

#include "support/frames.h"
#include "support/guarded.h"
#include "tervane_hdr.h"

namespace tvtest {

/* Bytes of a 4:2:0 frame as callers lay it out. */
inline size_t frameBytes(int pitch, int height) { return (size_t)pitch * height + (size_t)pitch * (height / 2); }

/* Three frames of the synthetic bracket in fenced buffers of exactly
 * frameBytes() each, and a fenced result buffer. */
struct FencedFrames {
    int w, h, pitch;
    uint32_t format;
    std::unique_ptr<Guarded> buf[4];
    OSKV_OFFSCREEN rec[4];
    uint8_t *frames[3];

    FencedFrames(uint32_t fmt, int width, int height, int p = 0)
        : w(width), h(height), pitch(p ? p : width), format(fmt)
    {
        /* Rendered at an even pitch, so an odd width's last chroma pair has
         * its second byte; copied at the caller's pitch. */
        const int sp = (w + 1) & ~1;
        const int chromaBytes = sp < pitch ? sp : pitch;
        tvtest::Bracket b = tvtest::makeBracket(fmt, w, h, 2.0, nullptr, sp);
        for (int k = 0; k < 4; ++k) {
            buf[k].reset(new Guarded(frameBytes(pitch, h)));
            uint8_t *d = buf[k]->data();
            memset(d, 128, buf[k]->size());
            const OSKV_OFFSCREEN &s = b.frames[k < 3 ? k : 2].rec;
            for (int y = 0; y < h; ++y) memcpy(d + (size_t)y * pitch, s.ppu8Plane[0] + (size_t)y * s.pitch[0], w);
            for (int y = 0; y < h / 2; ++y)
                memcpy(d + (size_t)pitch * h + (size_t)y * pitch, s.ppu8Plane[1] + (size_t)y * s.pitch[1],
                       chromaBytes);
            rec[k] = OSKV_OFFSCREEN{};
            rec[k].u32PixelArrayFormat = fmt;
            rec[k].width = w;
            rec[k].height = h;
            rec[k].pitch[0] = rec[k].pitch[1] = pitch;
            rec[k].ppu8Plane[0] = d;
            rec[k].ppu8Plane[1] = d + (size_t)pitch * h;
            if (k < 3) frames[k] = d;
        }
    }
    uint8_t *out() { return buf[3]->data(); }
};

} // namespace tvtest

#endif
