/*
 * Makes brackets with the traits of camera frames by reworking the synthetic scene of frames.cpp.
 * Each builder renders or takes three frames ordered dark, mid, bright and then changes bytes in
 * place: one squeezes them to video range, one paints a moving disc over them, and one just raises
 * the exposure. The byte walkers here repeat the plane layout that makeFrame sets up, so a change
 * to that layout has to be made in both places.
 */
#include "support/camera_brackets.h"

#include <algorithm>
#include <cmath>

namespace tvtest {

namespace {

// Integer rounding to nearest: 0 gives 16, 128 gives 126 and 255 gives 235.
inline uint8_t videoLuma(uint8_t y) { return (uint8_t)(16 + (y * 219 + 127) / 255); }
// Scales the distance from 128, so neutral grey stays at exactly 128 while 0 becomes 16 and 255
// becomes 240.
inline uint8_t videoChroma(uint8_t c) { return (uint8_t)(128 + (int)std::lround((c - 128) * 224.0 / 255.0)); }

/* Calls f(plane, index, isLuma) for every sample byte of the frame. */
template <typename F>
void eachSample(Frame &f, F fn)
{
    OSKV_OFFSCREEN &r = f.rec;
    const bool packed = f.format == QEV_FMT_YUYV || f.format == QEV_FMT_UYVY;
    const int lumaOdd = f.format == QEV_FMT_UYVY ? 1 : 0;
    for (int y = 0; y < f.height; ++y) {
        uint8_t *row = r.ppu8Plane[0] + (size_t)y * r.pitch[0];
        const int n = packed ? 2 * f.width : f.width;
        // The callback gets a reference to the byte and can rewrite it in place. In packed rows
        // luma sits on the even bytes of YUYV and the odd bytes of UYVY; row padding is not
        // visited.
        for (int x = 0; x < n; ++x) fn(row[x], !packed || (x & 1) == lumaOdd);
    }
    if (packed) return;
    for (int p = 1; p < 3; ++p) {
        // Semi-planar frames have no third plane, and luma-only frames have neither chroma plane.
        if (!r.ppu8Plane[p]) continue;
        int rows = f.height, cols = f.width;
        switch (f.format) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21: rows = (f.height + 1) / 2; cols = 2 * ((f.width + 1) / 2); break;
        case QEV_FMT_LPI422H: cols = 2 * ((f.width + 1) / 2); break;
        case QEV_FMT_I420:
        case QEV_FMT_I420B: rows = (f.height + 1) / 2; cols = (f.width + 1) / 2; break;
        case QEV_FMT_I422H: cols = (f.width + 1) / 2; break;
        default: break;
        }
        for (int y = 0; y < rows; ++y) {
            uint8_t *row = r.ppu8Plane[p] + (size_t)y * r.pitch[p];
            for (int x = 0; x < cols; ++x) fn(row[x], false);
        }
    }
}

/* Writes luma y and chroma (u, v) at pixel (x, y) of a semi-planar or
 * planar frame (the chroma sample covering it). */
void putPixel(Frame &f, int x, int y, uint8_t luma, uint8_t u, uint8_t v)
{
    OSKV_OFFSCREEN &r = f.rec;
    r.ppu8Plane[0][(size_t)y * r.pitch[0] + x] = luma;
    switch (f.format) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21: {
        // Clearing the low bit finds the pair that covers the pixel: pixels 6 and 7 both write
        // bytes 6 and 7. Neighbours share a chroma sample, so the last one written sets its
        // colour.
        uint8_t *c = r.ppu8Plane[1] + (size_t)(y / 2) * r.pitch[1] + (x & ~1);
        c[0] = f.format == QEV_FMT_NV12 ? u : v;
        c[1] = f.format == QEV_FMT_NV12 ? v : u;
        break;
    }
    case QEV_FMT_LPI422H: {
        uint8_t *c = r.ppu8Plane[1] + (size_t)y * r.pitch[1] + (x & ~1);
        c[0] = u;
        c[1] = v;
        break;
    }
    case QEV_FMT_I420:
    case QEV_FMT_I420B:
        r.ppu8Plane[1][(size_t)(y / 2) * r.pitch[1] + x / 2] = u;
        r.ppu8Plane[2][(size_t)(y / 2) * r.pitch[2] + x / 2] = v;
        break;
    case QEV_FMT_I422H:
        r.ppu8Plane[1][(size_t)y * r.pitch[1] + x / 2] = u;
        r.ppu8Plane[2][(size_t)y * r.pitch[2] + x / 2] = v;
        break;
    default: break;
    }
}

// Gives 0.125, 0.5 and 2, the same gains as makeBracket with a step of 2. The ball is drawn over
// such frames, so the two must agree or its brightness would not fit the scene around it.
double exposureOf(int k) { return 0.5 * std::pow(2.0, (k - 1) * 2.0); }

} // namespace

void toVideoRange(Frame &f)
{
    // Apply this once per frame: a second pass squeezes the range again and takes white from 235
    // to 218.
    eachSample(f, [](uint8_t &s, bool luma) { s = luma ? videoLuma(s) : videoChroma(s); });
}

Bracket makeVideoRangeBracket(uint32_t format, int width, int height, int lowDx, int lowDy, int overDx, int overDy,
                              bool shifted)
{
    SceneOptions opts[3];
    if (shifted) {
        // A positive shift moves the scene to the right and down in the frame, the opposite sign
        // to Offset in align_scene.h.
        opts[0].shiftX = lowDx;
        opts[0].shiftY = lowDy;
        opts[2].shiftX = overDx;
        opts[2].shiftY = overDy;
    }
    Bracket b;
    for (int k = 0; k < 3; ++k) {
        b.frames[k] = makeFrame(format, width, height);
        // The gains are about 0.35, 1 and 2.83. Range conversion has to follow rendering because
        // it works on encoded bytes, not on linear light.
        renderScene(b.frames[k], std::pow(2.0, (k - 1) * 1.5), opts[k]);
        toVideoRange(b.frames[k]);
        b.in[k] = b.frames[k].rec;
    }
    return b;
}

Ball ballIn(int k, int width, int height)
{
    // At 320x240 the radius is 20 and the centres are x = 60, 120 and 180 at y = 60. The three
    // discs stay apart only while the frame is narrower than 480, since the 60-pixel step does not
    // grow with the radius.
    const int r = std::max(8, width / 16);
    return Ball{width / 8 + r + 60 * k, height / 4, r};
}

Bracket makeBallBracket(uint32_t format, int width, int height, bool withBall)
{
    Bracket b = makeBracket(format, width, height, 2.0);
    if (!withBall) return b;
    /* A dark red ball: the bright frame sees it well exposed, the others
     * dark, so the fusion takes it from the bright frame unless the ghost
     * decisions keep it out. */
    const double radiance = 0.06;
    for (int k = 0; k < 3; ++k) {
        const Ball ball = ballIn(k, width, height);
        Frame &f = b.frames[k];
        // The ball goes through the same curve as the scene and comes out at luma 21, 48 and 97
        // from dark to bright.
        const uint8_t luma = srgbEncode(radiance * exposureOf(k));
        for (int y = ball.cy - ball.r; y <= ball.cy + ball.r; ++y)
            for (int x = ball.cx - ball.r; x <= ball.cx + ball.r; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const int dx = x - ball.cx, dy = y - ball.cy;
                if (dx * dx + dy * dy > ball.r * ball.r) continue;
                putPixel(f, x, y, luma, 96, 200);
            }
    }
    return b;
}

Bracket makeClippedBracket(uint32_t format, int width, int height)
{
    Bracket b;
    for (int k = 0; k < 3; ++k) {
        b.frames[k] = makeFrame(format, width, height);
        // The gains are 0.75, 3 and 12, so in the bright frame any radiance from about 0.083 up
        // encodes to 255.
        renderScene(b.frames[k], 6.0 * exposureOf(k));
        b.in[k] = b.frames[k].rec;
    }
    return b;
}

} // namespace tvtest
