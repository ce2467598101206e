/* The engine API: init, a run with fuzzed formats, sizes, pitches, frame
 * counts, modes, strengths, brightness, result indices and contents, a
 * cancel at a fuzzed progress report, sometimes a second run on the same
 * handle, uninit. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_support.h"

namespace {

// State shared by the callback and the run loop. Reports count up from 0, so a g_cancelAt of -1
// never matches and the run is not cancelled.
int g_cancelAt = -1, g_reports = 0;

// Compares the count before the increment: with g_cancelAt at 0 the first report cancels, at 2 the
// third does.
int32_t progress(int32_t, int32_t, void *) { return g_reports++ == g_cancelAt ? QEV_ERR_CANCEL : 0; }

const uint32_t kFormats[] = {QEV_FMT_NV12, QEV_FMT_NV21,  QEV_FMT_LPI422H, QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV,
                             QEV_FMT_UYVY, QEV_FMT_I420B, QEV_FMT_GRAY,    QEV_FMT_I444, 0x999};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tvfuzz::quiet();
    tvfuzz::Input in(data, size);
    const uint32_t format = kFormats[in.byte() % (sizeof kFormats / sizeof kFormats[0])];
    // The loop below halves the width and takes a quarter off the height until the area fits:
    // 2048x1536 becomes 1024x1152, 512x864, then 256x648.
    int32_t w = in.range(0, 2048), h = in.range(0, 1536);
    while ((int64_t)w * h > 640 * 480) w /= 2, h = h * 3 / 4; /* bounded work per input */
    const bool packed = format == QEV_FMT_YUYV || format == QEV_FMT_UYVY;
    const int32_t row = packed ? 2 * w : w;
    const int32_t pitch = row + in.range(-4, 36);
    const int32_t frames = in.range(0, 4);
    const int32_t mode = in.range(-1, 4), strength = in.range(-10, 110), bright = in.range(-110, 110);
    const int32_t result = in.range(-1, 3);
    const int cancel = in.byte();
    const int content = in.byte() % 5;
    const bool again = in.byte() % 4 == 0;
    tvfuzz::Layout L;
    if (pitch < 0 || !tvfuzz::layoutOf(format, w, h, pitch, &L)) return 0;

    tvfuzz::Guarded *buf[3];
    OSKV_OFFSCREEN rec[4], out[4];
    for (int k = 0; k < 3; ++k) {
        buf[k] = new tvfuzz::Guarded(L.bytes());
        in.fill(buf[k]->data(), buf[k]->size(), content, 1 + k);
        tvfuzz::describe(&rec[k], format, w, h, L, buf[k]->data());
    }
    // Only three buffers exist, so a fourth frame reuses the third one's planes.
    rec[3] = rec[2];
    // This copies records, not pixels: each output points at the planes of the input with the same
    // index, and a second run starts from whatever the first one wrote there.
    memcpy(out, rec, sizeof out);

    QEV_EXP_HANDLE *handle = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &handle) == QEV_OK) {
        QEV_PARAM param = {strength, bright};
        QEV_RECT crop;
        for (int run = 0; run < (again ? 2 : 1); ++run) {
            // Restarting the count makes a second run cancel at the same report index as the
            // first.
            g_reports = 0;
            g_cancelAt = cancel < 60 ? cancel : -1;
            const int32_t st = QEV_RunAlignHighDynamicRangeImage(nullptr, handle, rec, frames, out, result, &param,
                                                                 mode, progress, run ? &crop : nullptr);
            if (getenv("TVFUZZ_VERBOSE"))
                fprintf(stderr, "format 0x%x %dx%d pitch %d frames %d mode %d strength %d: status %d\n",
                        (unsigned)format, w, h, pitch, frames, mode, strength, (int)st);
            // Five passes with band & 3 ask for 0, 1, 2, 3 and 0 again, so one band is requested
            // twice. The run's status is not consulted, so this also follows a cancelled run.
            if (mode == 3)
                for (int band = 0; band < 5; ++band)
                    QEV_Processing_GetResult(nullptr, handle, rec, frames, out, result, 0, band & 3);
        }
    }
    QEV_EXP_Uninit(nullptr, handle);
    for (int k = 0; k < 3; ++k) delete buf[k];
    return 0;
}
