/*
 * Builds brackets from a fixed pseudo-random scene, so a given frame size gives the same pixels on
 * every run. A canvas of 12-bit levels, larger than the frame, is built once per size and kept in
 * a cache shared by all callers. Rendering picks a window of that canvas, moved by the frame's
 * offset, and turns levels into luma through a table made for one exposure. Frames of one bracket
 * therefore differ only in exposure and offset, and the offsets are exact because no pixel is
 * resampled.
 */
#include "support/align_scene.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tvtest {

namespace {

// Also the largest offset either way: the window starts at kMargin + offset, so -192 starts at
// column 0 and +192 ends on the canvas's last column. A larger offset would read outside the level
// array.
const int kMargin = 192; /* scene beyond every frame edge */
const int kStep = 4;     /* the noise is summed on a 4-pixel lattice, then interpolated */

// Unsigned arithmetic makes the overflow wrap by definition, so the scene does not depend on a
// seed, a library generator or the order of calls.
uint32_t hash3(int32_t x, int32_t y, uint32_t k)
{
    uint32_t h = (uint32_t)x * 0x8da6b343u ^ (uint32_t)y * 0xd8163841u ^ k * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

double lattice(int32_t x, int32_t y, uint32_t k) { return (hash3(x, y, k) & 0xFFFFu) / 65535.0; }

// The slope is 0 at both ends, so neighbouring lattice cells join without a crease; 0.25 maps to
// 0.15625 and 0.5 stays 0.5.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

/* Value noise of one octave with lattice spacing `s` pixels at (x, y). */
double octave(double x, double y, double s, uint32_t k)
{
    const double fx = x / s, fy = y / s;
    const int32_t ix = (int32_t)std::floor(fx), iy = (int32_t)std::floor(fy);
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double a = lattice(ix, iy, k), b = lattice(ix + 1, iy, k);
    const double c = lattice(ix, iy + 1, k), d = lattice(ix + 1, iy + 1, k);
    return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
}

/* The scene as 12-bit levels over the frame plus its margin. */
struct Canvas {
    int w = 0, h = 0; /* frame size */
    int cw = 0, ch = 0;
    std::vector<uint16_t> level;
};

std::shared_ptr<const Canvas> buildCanvas(int w, int h)
{
    auto cv = std::make_shared<Canvas>();
    cv->w = w;
    cv->h = h;
    cv->cw = w + 2 * kMargin;
    cv->ch = h + 2 * kMargin;
    // Interpolation reads node i + 1, hence the two extra nodes: a canvas 705 wide has 178 nodes,
    // and its last pixel 704 uses nodes 176 and 177.
    const int lw = cv->cw / kStep + 2, lh = cv->ch / kStep + 2;
    static const double kSpacing[] = {512, 256, 128, 64, 32, 16};
    static const double kWeight[] = {1.0, 0.75, 0.55, 0.4, 0.28, 0.2};
    double wsum = 0.0;
    for (double v : kWeight) wsum += v;
    std::vector<float> coarse((size_t)lw * lh);
    for (int j = 0; j < lh; ++j)
        for (int i = 0; i < lw; ++i) {
            double n = 0.0;
            for (int k = 0; k < 6; ++k)
                n += kWeight[k] * octave((double)i * kStep, (double)j * kStep, kSpacing[k], (uint32_t)k + 1);
            // Dividing by the weight sum (3.18) keeps n in 0..1 whatever the weights are; the
            // curve below then takes 0.5 to 0.5 and 0.7 to about 0.92.
            n /= wsum;
            /* Sums of octaves gather about 0.5; a steep curve spreads them
             * over 0..1 and makes the level sets edges rather than slopes,
             * so a threshold picked a few levels off hardly moves them. */
            n = 0.5 + 0.5 * std::tanh((n - 0.5) * 6.0);
            coarse[(size_t)j * lw + i] = (float)n;
        }
    cv->level.resize((size_t)cv->cw * cv->ch);
    for (int y = 0; y < cv->ch; ++y) {
        const int j = y / kStep;
        const float ty = (float)(y % kStep) / kStep;
        const float *r0 = &coarse[(size_t)j * lw], *r1 = r0 + lw;
        uint16_t *out = &cv->level[(size_t)y * cv->cw];
        for (int x = 0; x < cv->cw; ++x) {
            const int i = x / kStep;
            const float tx = (float)(x % kStep) / kStep;
            const float top = r0[i] + (r0[i + 1] - r0[i]) * tx, bot = r1[i] + (r1[i + 1] - r1[i]) * tx;
            // Adding 0.5 rounds to nearest. The blend stays within 0..1, so a level never exceeds
            // 4095, the last index of the luma table.
            out[x] = (uint16_t)((top + (bot - top) * ty) * 4095.0f + 0.5f);
        }
    }
    return cv;
}

/* Canvases are cached per frame size: tests render many brackets of one size. */
std::shared_ptr<const Canvas> canvasFor(int w, int h)
{
    static std::mutex mu;
    static std::map<std::pair<int, int>, std::shared_ptr<const Canvas>> cache;
    // The lock is held while a canvas is built, so a second thread asking for the same size waits
    // and gets the finished one. Afterwards the canvas is read without the lock, which works
    // because it is const.
    std::lock_guard<std::mutex> lock(mu);
    auto &slot = cache[{w, h}];
    if (!slot) slot = buildCanvas(w, h);
    return slot;
}

/* Level -> luma at one exposure: radiance 0.003 .. 3.07, ten stops. */
void lumaTable(double exposure, uint8_t out[4096])
{
    // At exposure 0.5, level 0 has linear value 0.0015 and level 4095 has 1.536; levels from about
    // 3842 up clip to 255.
    for (int i = 0; i < 4096; ++i) out[i] = srgbEncode(exposure * 0.003 * std::pow(2.0, 10.0 * i / 4095.0));
}

// Chroma follows the scene level and not the exposure, so a scene point has the same colour in
// each frame. U spans 96..159 and V 145..176.
inline uint8_t chromaU(uint16_t lv) { return (uint8_t)(96 + (lv >> 6)); }
inline uint8_t chromaV(uint16_t lv) { return (uint8_t)(176 - (lv >> 7)); }

} // namespace

void renderNoiseScene(Frame &f, double exposure, Offset o)
{
    const std::shared_ptr<const Canvas> cv = canvasFor(f.width, f.height);
    uint8_t lut[4096];
    lumaTable(exposure, lut);
    OSKV_OFFSCREEN &r = f.rec;
    // With dx = 5 the frame's pixel 0 reads canvas column 197, which the unshifted frame shows at
    // pixel 5.
    const int ox = kMargin + o.dx, oy = kMargin + o.dy;
    for (int y = 0; y < f.height; ++y) {
        const uint16_t *src = &cv->level[(size_t)(y + oy) * cv->cw + ox];
        uint8_t *row = r.ppu8Plane[0] + (size_t)y * r.pitch[0];
        switch (f.format) {
        case QEV_FMT_YUYV:
        case QEV_FMT_UYVY: {
            const int yo = f.format == QEV_FMT_YUYV ? 0 : 1;
            for (int x = 0; x < f.width; ++x) {
                row[2 * x + yo] = lut[src[x]];
                // The odd pixel steps back to its even neighbour, so U and V of a pair describe
                // the same scene point.
                row[2 * x + 1 - yo] = (x & 1) ? chromaV(src[x & ~1]) : chromaU(src[x]);
            }
            break;
        }
        default:
            for (int x = 0; x < f.width; ++x) row[x] = lut[src[x]];
            break;
        }
        switch (f.format) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21:
        case QEV_FMT_LPI422H: {
            // Only 4:2:2 has a chroma row for each luma row; the 4:2:0 formats take theirs from
            // the even rows, so rows 0 and 1 share chroma row 0.
            if (f.format != QEV_FMT_LPI422H && (y & 1)) break;
            const int cy = f.format == QEV_FMT_LPI422H ? y : y / 2;
            uint8_t *c = r.ppu8Plane[1] + (size_t)cy * r.pitch[1];
            const bool vu = f.format == QEV_FMT_NV21;
            for (int x = 0; x + 1 < f.width; x += 2) {
                c[x] = vu ? chromaV(src[x]) : chromaU(src[x]);
                c[x + 1] = vu ? chromaU(src[x]) : chromaV(src[x]);
            }
            break;
        }
        case QEV_FMT_I420:
        case QEV_FMT_I420B:
        case QEV_FMT_I422H: {
            if (f.format != QEV_FMT_I422H && (y & 1)) break;
            const int cy = f.format == QEV_FMT_I422H ? y : y / 2;
            for (int x = 0; x + 1 < f.width; x += 2) {
                r.ppu8Plane[1][(size_t)cy * r.pitch[1] + x / 2] = chromaU(src[x]);
                r.ppu8Plane[2][(size_t)cy * r.pitch[2] + x / 2] = chromaV(src[x]);
            }
            break;
        }
        default: break;
        }
    }
}

Bracket makeNoiseBracket(uint32_t format, int width, int height, Offset low, Offset over, double evStep)
{
    Bracket b;
    const Offset off[3] = {low, Offset(), over};
    for (int i = 0; i < 3; ++i) {
        b.frames[i] = makeFrame(format, width, height);
        // With evStep 1 the gains are 0.25, 0.5 and 1.
        renderNoiseScene(b.frames[i], 0.5 * std::pow(2.0, (i - 1) * evStep), off[i]);
        b.in[i] = b.frames[i].rec;
    }
    return b;
}

} // namespace tvtest
