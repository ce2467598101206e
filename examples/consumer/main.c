/* Fuses a small synthetic NV12 bracket through the device entry point and
 * checks that the result differs from the middle frame as it was before the
 * run (the engine works in the caller's frames, so they do not survive it).
 * Names such as `i` and `ret` stay free for the caller: the header declares
 * the entry points' exported state only on request. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tervane_hdr.h"

static int ret;

int main(void)
{
    const int w = 640, h = 480;
    const size_t bytes = (size_t)w * h * 3 / 2;
    uint8_t *frames[3], *out = malloc(bytes), *before = malloc(bytes);
    if (!out || !before) return 1;
    for (int k = 0; k < 3; ++k) {
        frames[k] = malloc(bytes);
        if (!frames[k]) return 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                /* A ramp with texture, one stop apart per frame, clipped. */
                int v = ((x + y) * 255 / (w + h) + ((x / 8 + y / 8) & 1) * 24) << k >> 1;
                frames[k][(size_t)y * w + x] = (uint8_t)(v > 255 ? 255 : v);
            }
        memset(frames[k] + (size_t)w * h, 128, bytes - (size_t)w * h);
    }
    memcpy(before, frames[1], bytes);
    const QEV_VERSION *version = QEV_GetVersion();
    printf("%s\n", version ? version->Version : "(no version)");
    ret = ORVOHDR(w, h, w, h, frames[0], frames[1], frames[2], out, 0, 25);
    long changed = 0;
    for (size_t n = 0; n < (size_t)w * h; ++n) changed += out[n] != before[n];
    printf("ORVOHDR returned %d; %ld of %d luma samples differ from the middle frame\n", ret, changed, w * h);
    for (int k = 0; k < 3; ++k) free(frames[k]);
    free(out);
    free(before);
    return ret == 0 && changed > 0 ? 0 : 1;
}
