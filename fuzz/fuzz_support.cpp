/*
 * Prepares the image data a fuzz target hands to the engine. Input bytes become pixel content, a
 * format and pitch become plane sizes, and a record is pointed at planes lying back to back in one
 * buffer. describe relies on a Layout that layoutOf accepted, and the buffer must hold at least
 * its bytes().
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <string.h>

namespace tvfuzz {

void Input::fill(uint8_t *p, size_t n, int mode, int gain)
{
    switch (mode) {
    case 1: memset(p, 128, n); return;
    case 2: memset(p, 255, n); return;
    case 3: memset(p, 0, n); return;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            // The i >> 9 term shifts the ramp by 3 every 512 bytes, which would otherwise repeat
            // exactly. With gain 4, i = 30 gives 210 * 4 / 2 = 420, stored as 255.
            const unsigned v = (unsigned)((i * 7 + (i >> 9) * 3) & 255) * (unsigned)gain / 2;
            p[i] = (uint8_t)(v > 255 ? 255 : v);
        }
        return;
    default: {
        const size_t rest = pos_ < size_ ? size_ - pos_ : 0;
        if (!rest) {
            memset(p, 0, n);
            return;
        }
        // pos_ stays put, so successive fills repeat the same bytes; the test above keeps rest
        // from being a zero divisor.
        for (size_t i = 0; i < n; ++i) p[i] = data_[pos_ + i % rest];
        return;
    }
    }
}

bool layoutOf(uint32_t format, int32_t width, int32_t height, int32_t pitch, Layout *L)
{
    // Zero sizes pass; on rejection *L is left untouched.
    if (width < 0 || height < 0 || pitch < 0) return false;
    *L = Layout();
    const size_t h = (size_t)height;
    L->pitch[0] = pitch;
    L->rows[0] = h;
    switch (format) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        L->planes = 2;
        L->pitch[1] = pitch;
        L->rows[1] = h / 2; /* a caller's pitch x height x 3 / 2 bytes */
        return true;
    case QEV_FMT_LPI422H:
        L->planes = 2;
        L->pitch[1] = pitch;
        L->rows[1] = h;
        return true;
    case QEV_FMT_I420:
    case QEV_FMT_I420B:
        L->planes = 3;
        // Halves round up: pitch 5 gives 3.
        L->pitch[1] = L->pitch[2] = (pitch + 1) / 2;
        L->rows[1] = L->rows[2] = (h + 1) / 2;
        return true;
    case QEV_FMT_I422H:
        L->planes = 3;
        L->pitch[1] = L->pitch[2] = (pitch + 1) / 2;
        L->rows[1] = L->rows[2] = h;
        return true;
    case QEV_FMT_I444:
        L->planes = 3;
        L->pitch[1] = L->pitch[2] = pitch;
        L->rows[1] = L->rows[2] = h;
        return true;
    default: /* packed and single-plane: pitch in bytes */
        // Unlisted formats also succeed, with Layout's default single plane.
        return true;
    }
}

void describe(OSKV_OFFSCREEN *rec, uint32_t format, int32_t width, int32_t height, const Layout &L, uint8_t *buf)
{
    memset(rec, 0, sizeof *rec);
    rec->u32PixelArrayFormat = format;
    rec->width = width;
    rec->height = height;
    uint8_t *p = buf;
    for (int k = 0; k < L.planes; ++k) {
        rec->ppu8Plane[k] = p;
        rec->pitch[k] = L.pitch[k];
        p += (size_t)L.pitch[k] * L.rows[k];
    }
}

// The final 0 keeps a level already set in the environment.
void quiet() { setenv("TERVANE_LOG_LEVEL", "silent", 0); }

} // namespace tvfuzz
