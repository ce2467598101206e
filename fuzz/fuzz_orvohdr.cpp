/* ORVOHDR with fuzzed sizes, aligned sizes, brightness, tone strength and
 * contents: three NV12 frames of aligned width x height x 3 / 2 bytes and an
 * output buffer of the same size (or the third frame itself). */
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tvfuzz::quiet();
    tvfuzz::Input in(data, size);
    int32_t w = in.range(-2, 1280), h = in.range(-2, 960);
    while ((int64_t)w * h > 640 * 480) w /= 2, h = h * 3 / 4;
    const int32_t pitch = w + in.range(-2, 40), alignedH = h + in.range(-2, 16);
    const int32_t bright = in.range(-120, 120), tone = in.range(-10, 110);
    const int content = in.byte() % 5;
    const bool inPlace = in.byte() % 4 == 0;
    const int64_t bytes = pitch > 0 && h > 0 ? (int64_t)pitch * h * 3 / 2 : 0;
    if (bytes > (int64_t)64 << 20) return 0;
    tvfuzz::Guarded f0((size_t)bytes), f1((size_t)bytes), f2((size_t)bytes), out((size_t)bytes);
    in.fill(f0.data(), f0.size(), content, 1);
    in.fill(f1.data(), f1.size(), content, 2);
    in.fill(f2.data(), f2.size(), content, 4);
    ORVOHDR(w, h, pitch, alignedH, f0.data(), f1.data(), f2.data(), inPlace ? f2.data() : out.data(), bright, tone);
    return 0;
}
