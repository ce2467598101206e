/* The scale-crop entries on fuzzed formats, sizes, pitches, rectangles and
 * factors, over fenced buffers. */
#include <string.h>

#include "fuzz/fuzz_support.h"

namespace {
const uint32_t kFormats[] = {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H, QEV_FMT_I420, QEV_FMT_I422H,
                             QEV_FMT_YUYV, QEV_FMT_I420B, QEV_FMT_I444,   0x999};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tvfuzz::quiet();
    tvfuzz::Input in(data, size);
    const uint32_t format = kFormats[in.byte() % (sizeof kFormats / sizeof kFormats[0])];
    const int32_t w = in.range(0, 400), h = in.range(0, 300);
    // YUYV rows take two bytes per pixel, so width 100 gives a pitch around 200 instead of 100.
    const int32_t pitch = (format == QEV_FMT_YUYV ? 2 * w : w) + in.range(-3, 12);
    const int32_t scale = in.range(-1, 10);
    tvfuzz::Layout L;
    if (pitch < 0 || !tvfuzz::layoutOf(format, w, h, pitch, &L)) return 0;
    tvfuzz::Guarded a(L.bytes());
    in.fill(a.data(), a.size(), 0, 1);
    OSKV_OFFSCREEN src;
    tvfuzz::describe(&src, format, w, h, L, a.data());

    // Braced initialisers are evaluated left to right, so the same input always yields the same
    // rectangle.
    QEV_SCALERECT r = {in.range(-4, w + 4), in.range(-4, h + 4), in.range(-4, w + 4), in.range(-4, h + 4)};
    // An odd byte passes a null source rectangle to whichever entry is chosen below.
    const bool whole = in.byte() & 1;
    /* The destination: a fenced 4:4:4 frame of a fuzzed size. */
    const int32_t dw = in.range(0, 400), dh = in.range(0, 300);
    tvfuzz::Layout D;
    // The pitch equals the width, so destination rows have no padding between them.
    tvfuzz::layoutOf(QEV_FMT_I444, dw, dh, dw, &D);
    tvfuzz::Guarded b(D.bytes());
    OSKV_OFFSCREEN dst;
    tvfuzz::describe(&dst, QEV_FMT_I444, dw, dh, D, b.data());
    switch (in.byte() % 3) {
    case 0: KRD_ScaleCropImage(nullptr, &src, &dst, whole ? nullptr : &r, scale, 0); break;
    case 1: {
        OSKV_OFFSCREEN made;
        // Zeroing first makes the plane test after the call meaningful: plane 0 is non-null only
        // if the call stored a pointer there, and only then is it freed.
        memset(&made, 0, sizeof made);
        KRD_ScaleCropImage(nullptr, &src, &made, whole ? nullptr : &r, scale, 1);
        if (made.ppu8Plane[0]) MMemFree(nullptr, made.ppu8Plane[0]);
        break;
    }
    default: {
        // Drawn only in this case, against the destination's size, so the other two cases consume
        // no input for it.
        QEV_RECT dr = {in.range(-2, dw + 2), in.range(-2, dh + 2), in.range(-2, dw + 2), in.range(-2, dh + 2)};
        PELKIN_ScaleCropImage(nullptr, &src, &dst, whole ? nullptr : &r, &dr, scale, 0);
        break;
    }
    }
    return 0;
}
