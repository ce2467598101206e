/* Images for the vision tests: every plane its own tightly sized block, so
 * AddressSanitizer sees any read or write past a plane's last row or column,
 * and a textured scene whose corners and descriptors are well defined. */
#ifndef TERVANE_TESTS_VISION_FIXTURES_H
#define TERVANE_TESTS_VISION_FIXTURES_H

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace tvvis {

struct Img {
    std::vector<uint8_t> planes[3];
    OSKV_OFFSCREEN rec{};
};

/* Formats 0x604, NV12/NV21, I420, 0x503/0x504; pitches equal the row bytes
 * (NV chroma rows rounded up to whole pairs). */
inline std::unique_ptr<Img> makeImg(uint32_t fmt, int w, int h)
{
    auto im = std::make_unique<Img>();
    OSKV_OFFSCREEN &r = im->rec;
    r.u32PixelArrayFormat = fmt;
    r.width = w;
    r.height = h;
    int n = 1, pitch[3] = {w, 0, 0}, rows[3] = {h, 0, 0};
    switch (fmt) {
    case 0x604:
        n = 3;
        pitch[1] = pitch[2] = w;
        rows[1] = rows[2] = h;
        break;
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        n = 2;
        pitch[1] = (w + 1) & ~1;
        rows[1] = (h + 1) / 2;
        break;
    case QEV_FMT_I420:
        n = 3;
        pitch[1] = pitch[2] = (w + 1) / 2;
        rows[1] = rows[2] = (h + 1) / 2;
        break;
    default: /* packed 4:2:2 */
        pitch[0] = 2 * w;
        break;
    }
    for (int k = 0; k < n; ++k) {
        im->planes[k].assign((size_t)pitch[k] * rows[k], 0);
        r.ppu8Plane[k] = im->planes[k].data();
        r.pitch[k] = pitch[k];
    }
    return im;
}

inline void fillNoise(Img &im, unsigned seed)
{
    std::mt19937 g(seed);
    for (auto &p : im.planes)
        for (auto &b : p) b = (uint8_t)(g() & 255);
}

/* Textured scene: overlapping blobs and stripes; (x, y) in scene units. */
inline double texture(double x, double y)
{
    double v = 0.5 + 0.2 * std::sin(x * 0.21) * std::cos(y * 0.17) + 0.15 * std::sin((x + 2 * y) * 0.09);
    const double gx = std::fmod(std::fabs(x), 23.0), gy = std::fmod(std::fabs(y), 19.0);
    if (gx < 7 && gy < 6) v += 0.25;
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace tvvis

#endif
