/* Tervane_HDR and ORVO_HDR3 through their exported configuration: fuzzed
 * strength, brightness, mode, result index and camera mode, sizes from tiny
 * (ORVO_HDR3's resampled path) to VGA and beyond. */
#define TVH_ENTRY_VARIABLES 1
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tvfuzz::quiet();
    tvfuzz::Input in(data, size);
    const bool hdr3 = in.byte() & 1;
    int32_t w = in.range(-2, 1280), h = in.range(-2, 960);
    while ((int64_t)w * h > 640 * 480) w /= 2, h = h * 3 / 4;
    const int32_t pitch = w + in.range(-2, 40);
    lToneLength = in.range(-10, 110);
    lBrightness = in.range(-120, 120);
    lPerformace = in.range(-1, 4);
    lResultImgNumber = in.range(-1, 3);
    lCameraMode = in.range(-1, 2);
    ProcessCB = nullptr;
    const int content = in.byte() % 5;
    const int64_t bytes = pitch > 0 && h > 0 ? (int64_t)pitch * h * 3 / 2 : 0;
    if (bytes > (int64_t)64 << 20) return 0;
    tvfuzz::Guarded f0((size_t)bytes), f1((size_t)bytes), f2((size_t)bytes), out((size_t)bytes);
    in.fill(f0.data(), f0.size(), content, 1);
    in.fill(f1.data(), f1.size(), content, 2);
    in.fill(f2.data(), f2.size(), content, 4);
    uint8_t *frames[3] = {f0.data(), f1.data(), f2.data()};
    if (hdr3)
        ORVO_HDR3(w, h, pitch, 0, frames, out.data());
    else
        Tervane_HDR(w, h, pitch, 0, frames, out.data());
    return 0;
}
