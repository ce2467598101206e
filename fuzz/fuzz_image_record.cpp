/* The image-record functions on fuzzed formats, sizes, pitches and
 * rectangles: create, set, copy (whole, by rectangle, odd rectangle), crop,
 * clone, and the result copy, on records over fenced buffers. */
#include <string.h>

#include "fuzz/fuzz_support.h"

namespace {

const uint32_t kFormats[] = {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H, QEV_FMT_I420, QEV_FMT_I422H,
                             QEV_FMT_YUYV, QEV_FMT_UYVY, QEV_FMT_I420B,   QEV_FMT_GRAY, QEV_FMT_I444,
                             0x301,        0x302,        0x401,           0x502,        0x999};

// The four edges are drawn independently, up to two pixels outside the image, so the rectangle can
// be empty, inverted (left beyond right) or partly outside.
QEV_RECT rectOf(tvfuzz::Input &in, int32_t w, int32_t h)
{
    QEV_RECT r;
    r.left = in.range(-2, w + 2);
    r.top = in.range(-2, h + 2);
    r.right = in.range(-2, w + 2);
    r.bottom = in.range(-2, h + 2);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tvfuzz::quiet();
    tvfuzz::Input in(data, size);
    const uint32_t format = kFormats[in.byte() % (sizeof kFormats / sizeof kFormats[0])];
    const int32_t w = in.range(0, 300), h = in.range(0, 200);
    const int32_t w2 = in.range(0, 300), h2 = in.range(0, 200);
    // The format's high byte picks the pixel size: 5 gives 2 bytes, 3 or 4 gives 4, anything else
    // 1. So 0x502 at width 100 has 200-byte rows, and 0x301 has 400-byte rows.
    const bool packed = (format >> 8) == 5 || (format >> 8) == 3 || (format >> 8) == 4;
    const int32_t bpp = (format >> 8) == 5 ? 2 : packed ? 4 : 1;
    // The pitch may fall up to three bytes short of the row. At width 0 it can go negative, which
    // the next test rejects before any layout is computed.
    const int32_t pitch = bpp * w + in.range(-3, 12), pitch2 = bpp * w2 + in.range(-3, 12);
    tvfuzz::Layout L, L2;
    if (pitch < 0 || pitch2 < 0 || !tvfuzz::layoutOf(format, w, h, pitch, &L) ||
        !tvfuzz::layoutOf(format, w2, h2, pitch2, &L2))
        return 0;
    tvfuzz::Guarded a(L.bytes()), b(L2.bytes());
    in.fill(a.data(), a.size(), 0, 1);
    memset(b.data(), 0xEE, b.size());
    OSKV_OFFSCREEN src, dst;
    tvfuzz::describe(&src, format, w, h, L, a.data());
    tvfuzz::describe(&dst, format, w2, h2, L2, b.data());
    // One byte value in eight drops a plane pointer from the source record. The buffer itself
    // still belongs to a, so it is released as usual.
    if (in.byte() % 8 == 0) src.ppu8Plane[in.byte() % 3] = nullptr;

    const QEV_RECT sr = rectOf(in, w, h), dr = rectOf(in, w2, h2);
    // Exactly one operation runs per input; remainder 6 lands in the default case.
    switch (in.byte() % 7) {
    case 0: QEV_CopyImage_UKL(&dst, &src); break;
    case 1: QEV_CopyImageROI_UKL(&dst, &dr, &src, &sr); break;
    case 2: QEV_CopyImageROIOddRect_UKL(&dst, &dr, &src, &sr); break;
    case 3: QEV_CropImage_UKL(&src, &sr); break;
    case 4: {
        OSKV_OFFSCREEN *clone = nullptr;
        if (QEV_CloneImageROI_UKL(&clone, &src, &sr, nullptr) == QEV_OK) QEV_FreeImage_UKL(&clone, nullptr);
        break;
    }
    // The new record has the destination's size, so dr, drawn for w2 x h2, fits it as well as it
    // fits dst.
    case 5: {
        OSKV_OFFSCREEN *made = nullptr;
        if (QEV_CreateImage_UKL(&made, w2, h2, format, nullptr) == QEV_OK) {
            QEV_CopyImageROI_UKL(made, &dr, &src, &sr);
            QEV_FreeImage_UKL(&made, nullptr);
        }
        break;
    }
    default: {
        OSKV_OFFSCREEN *clone = nullptr;
        if (QEV_CloneImage_UKL(&clone, &src, nullptr) == QEV_OK) QEV_FreeImage_UKL(&clone, nullptr);
        break;
    }
    }
    return 0;
}
