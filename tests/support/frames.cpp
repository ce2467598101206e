/*
 * Supplies the synthetic frames and the measurements on them that other test helpers build on.
 * makeFrame lays out the planes in one buffer and fills the record that describes them.
 * renderScene then computes each pixel from a formula for scene radiance, multiplies it by the
 * exposure and encodes it with the sRGB curve; makeBracket does this for three exposures. The
 * scene depends only on coordinates and frame size, so repeated calls give identical frames. The
 * region functions read luma back from the buffer to compare results by brightness and local
 * contrast.
 */
#include "support/frames.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tvtest {

// The pitch is in bytes, and 0 means tightly packed rows: 2 * width for packed formats, width for
// the others. The record's plane pointers lead into f.data, so that vector must not be resized
// afterwards.
Frame makeFrame(uint32_t format, int width, int height, int pitch)
{
    Frame f;
    f.format = format;
    f.width = width;
    f.height = height;
    OSKV_OFFSCREEN &r = f.rec;
    r = OSKV_OFFSCREEN{};
    r.u32PixelArrayFormat = format;
    r.width = width;
    r.height = height;
    size_t ySize, cSize[2] = {0, 0};
    if (format == QEV_FMT_YUYV || format == QEV_FMT_UYVY) {
        f.pitch = pitch ? pitch : 2 * width;
        ySize = (size_t)f.pitch * height;
        r.pitch[0] = f.pitch;
    } else {
        f.pitch = pitch ? pitch : width;
        ySize = (size_t)f.pitch * height;
        r.pitch[0] = f.pitch;
        switch (format) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21:
            r.pitch[1] = f.pitch;
            // Rounding up gives an odd last luma row its own chroma row: height 5 needs 3.
            cSize[0] = (size_t)f.pitch * ((height + 1) / 2);
            break;
        case QEV_FMT_LPI422H:
            r.pitch[1] = f.pitch;
            cSize[0] = (size_t)f.pitch * height;
            break;
        case QEV_FMT_I420:
        case QEV_FMT_I420B:
            r.pitch[1] = r.pitch[2] = (f.pitch + 1) / 2;
            cSize[0] = cSize[1] = (size_t)r.pitch[1] * ((height + 1) / 2);
            break;
        case QEV_FMT_I422H:
            r.pitch[1] = r.pitch[2] = (f.pitch + 1) / 2;
            cSize[0] = cSize[1] = (size_t)r.pitch[1] * height;
            break;
        case QEV_FMT_I444:
            r.pitch[1] = r.pitch[2] = f.pitch;
            cSize[0] = cSize[1] = ySize;
            break;
        // Other formats get a luma plane only; their chroma pointers stay null, which other
        // helpers test for.
        default:
            break;
        }
    }
    // The buffer gets its full size before any pointer into it is taken. NV12 at 320x240 takes
    // 76800 + 38400 bytes, and I420 takes 76800 + 2 * 19200.
    f.data.assign(ySize + cSize[0] + cSize[1], 0);
    r.ppu8Plane[0] = f.data.data();
    if (cSize[0]) {
        r.ppu8Plane[1] = f.data.data() + ySize;
        std::memset(r.ppu8Plane[1], 128, cSize[0]);
    }
    if (cSize[1]) {
        r.ppu8Plane[2] = f.data.data() + ySize + cSize[0];
        std::memset(r.ppu8Plane[2], 128, cSize[1]);
    }
    // Packed chroma lies inside the first plane, so the fills above miss it. With luma 0 and
    // chroma 128 a new frame is neutral black in either layout.
    if (format == QEV_FMT_YUYV)
        for (size_t i = 1; i < ySize; i += 2) f.data[i] = 128;
    if (format == QEV_FMT_UYVY)
        for (size_t i = 0; i < ySize; i += 2) f.data[i] = 128;
    return f;
}

double sceneRadiance(int x, int y, int width, int height)
{
    // The guard avoids a division by zero for a frame one pixel wide or high. Coordinates may lie
    // outside the frame, as they do for shifted scenes; the formulas simply continue there.
    double fx = (double)x / (width > 1 ? width : 1);
    double fy = (double)y / (height > 1 ? height : 1);
    /* base: a diagonal gradient spanning ~6 stops */
    double v = 0.02 * std::pow(2.0, 6.0 * (0.6 * fx + 0.4 * fy));
    /* texture so bitmaps and blocks have structure to match */
    v *= 1.0 + 0.35 * std::sin(x * 0.21 + 0.7 * std::sin(y * 0.05)) * std::cos(y * 0.17);
    /* a bright window and a dark corner */
    if (fx > 0.62 && fx < 0.86 && fy > 0.12 && fy < 0.42) v = 2.5 + 0.8 * std::sin(x * 0.33) * std::sin(y * 0.29);
    // This radiance runs from 0.001 to 0.007, so at gain 0.5 the corner has luma of only about 2
    // to 11, while the window above, at 1.7 to 3.3, is partly clipped.
    if (fx < 0.22 && fy > 0.7) v = 0.004 + 0.003 * std::sin(x * 0.4) * std::sin(y * 0.37);
    // The texture is set in pixels, not in fractions of the frame: its horizontal wave is about 30
    // pixels long at any size.
    return v < 0 ? 0 : v;
}

// Takes linear light where 1.0 is white. Values from 1 up clip to 255, which is how overexposure
// arises in the frames; 0.5 encodes to 188.
uint8_t srgbEncode(double v)
{
    if (v <= 0) return 0;
    if (v >= 1) return 255;
    double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    long q = std::lround(s * 255.0);
    return (uint8_t)(q < 0 ? 0 : q > 255 ? 255 : q);
}

namespace {
// One pixel's values before the format decides where they go and which chroma samples are kept.
struct Sample { uint8_t y, u, v; };

// The shift is subtracted from the coordinates, so with shiftX = 10 the frame's pixel 10 shows
// what scene column 0 holds.
Sample sampleAt(const Frame &f, int x, int y, double exposure, const SceneOptions &o)
{
    int sx = x - o.shiftX, sy = y - o.shiftY;
    double r = sceneRadiance(sx, sy, f.width, f.height);
    // The patch is tested against frame coordinates, so it stays in place when the scene shifts.
    // It replaces the radiance alone and keeps the chroma of the scene behind it.
    if (o.patch && x >= o.patchX && x < o.patchX + o.patchSize && y >= o.patchY &&
        y < o.patchY + o.patchSize)
        r = o.patchRadiance;
    double fx = (double)sx / (f.width > 1 ? f.width : 1);
    // Exposure plays no part in chroma. The swing is 30 * chroma about 128, so a chroma option
    // above about 4.2 would leave the byte range and wrap in the cast below.
    int u = 128 + (int)std::lround(o.chroma * 30.0 * std::sin(fx * 6.0));
    int v = 128 + (int)std::lround(o.chroma * 30.0 * std::cos(fx * 5.0 + sy * 0.01));
    return Sample{srgbEncode(r * exposure), (uint8_t)u, (uint8_t)v};
}
} // namespace

void renderScene(Frame &f, double exposure, const SceneOptions &o)
{
    OSKV_OFFSCREEN &r = f.rec;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            Sample s = sampleAt(f, x, y, exposure, o);
            switch (f.format) {
            case QEV_FMT_YUYV:
                r.ppu8Plane[0][y * r.pitch[0] + 2 * x] = s.y;
                // Even pixels supply U and odd pixels V, so the two halves of a pair come from
                // neighbouring scene points.
                r.ppu8Plane[0][y * r.pitch[0] + 2 * x + 1] = (x & 1) ? s.v : s.u;
                break;
            case QEV_FMT_UYVY:
                r.ppu8Plane[0][y * r.pitch[0] + 2 * x + 1] = s.y;
                r.ppu8Plane[0][y * r.pitch[0] + 2 * x] = (x & 1) ? s.v : s.u;
                break;
            default:
                r.ppu8Plane[0][y * r.pitch[0] + x] = s.y;
                break;
            }
            switch (f.format) {
            case QEV_FMT_NV12:
            case QEV_FMT_NV21:
                // Chroma is taken from the top-left pixel of each 2x2 block, not averaged over it.
                if (!(x & 1) && !(y & 1)) {
                    uint8_t *c = r.ppu8Plane[1] + (y / 2) * r.pitch[1] + x;
                    c[0] = f.format == QEV_FMT_NV12 ? s.u : s.v;
                    c[1] = f.format == QEV_FMT_NV12 ? s.v : s.u;
                }
                break;
            case QEV_FMT_LPI422H:
                if (!(x & 1)) {
                    uint8_t *c = r.ppu8Plane[1] + y * r.pitch[1] + x;
                    c[0] = s.u;
                    c[1] = s.v;
                }
                break;
            case QEV_FMT_I420:
            case QEV_FMT_I420B:
                if (!(x & 1) && !(y & 1)) {
                    r.ppu8Plane[1][(y / 2) * r.pitch[1] + x / 2] = s.u;
                    r.ppu8Plane[2][(y / 2) * r.pitch[2] + x / 2] = s.v;
                }
                break;
            case QEV_FMT_I422H:
                if (!(x & 1)) {
                    r.ppu8Plane[1][y * r.pitch[1] + x / 2] = s.u;
                    r.ppu8Plane[2][y * r.pitch[2] + x / 2] = s.v;
                }
                break;
            case QEV_FMT_I444:
                r.ppu8Plane[1][y * r.pitch[1] + x] = s.u;
                r.ppu8Plane[2][y * r.pitch[2] + x] = s.v;
                break;
            default:
                break;
            }
        }
    }
}

Bracket makeBracket(uint32_t format, int width, int height, double evStep,
                    const SceneOptions *opts, int pitch, const int order[3])
{
    static const int kOrder[3] = {0, 1, 2};
    // Without an order the frames are dark, mid, bright; {2, 0, 1} puts the bright one first.
    if (!order) order = kOrder;
    Bracket b;
    for (int i = 0; i < 3; ++i) {
        int k = order[i]; /* 0 dark, 1 mid, 2 bright */
        // With evStep 2 the gains are 0.125, 0.5 and 2.
        double exposure = std::pow(2.0, (k - 1) * evStep) * 0.5;
        b.frames[i] = makeFrame(format, width, height, pitch);
        // Options go by position in the bracket, not by exposure: with order {2, 0, 1}, opts[0]
        // applies to the bright frame.
        renderScene(b.frames[i], exposure, opts ? opts[i] : SceneOptions());
        // The copied record still points at the pixels of frames[i], so what a run writes through
        // it shows up in that frame.
        b.in[i] = b.frames[i].rec;
    }
    return b;
}

// Writes the visible samples and leaves row padding as it was.
void fillFrame(Frame &f, uint8_t y, uint8_t u, uint8_t v)
{
    OSKV_OFFSCREEN &r = f.rec;
    for (int row = 0; row < f.height; ++row)
        for (int x = 0; x < f.width; ++x) {
            switch (f.format) {
            case QEV_FMT_YUYV:
                r.ppu8Plane[0][row * r.pitch[0] + 2 * x] = y;
                r.ppu8Plane[0][row * r.pitch[0] + 2 * x + 1] = (x & 1) ? v : u;
                break;
            default:
                r.ppu8Plane[0][row * r.pitch[0] + x] = y;
            }
        }
    int rows = f.height;
    if (f.format == QEV_FMT_NV12 || f.format == QEV_FMT_NV21 || f.format == QEV_FMT_I420 ||
        f.format == QEV_FMT_I420B)
        rows = (f.height + 1) / 2;
    if (f.format == QEV_FMT_NV12 || f.format == QEV_FMT_NV21 || f.format == QEV_FMT_LPI422H) {
        for (int row = 0; row < rows; ++row)
            for (int x = 0; x + 1 < f.width + 1 && x < r.pitch[1]; x += 2) {
                uint8_t *c = r.ppu8Plane[1] + row * r.pitch[1] + x;
                bool vu = f.format == QEV_FMT_NV21;
                c[0] = vu ? v : u;
                // When the pitch is odd the last pair has room for one byte only: at pitch 5, x =
                // 4 writes c[0] and skips c[1].
                if (x + 1 < r.pitch[1]) c[1] = vu ? u : v;
            }
    } else if (r.ppu8Plane[1] && r.ppu8Plane[2]) {
        int cw = f.format == QEV_FMT_I444 ? f.width : (f.width + 1) / 2;
        for (int row = 0; row < rows; ++row)
            for (int x = 0; x < cw; ++x) {
                r.ppu8Plane[1][row * r.pitch[1] + x] = u;
                r.ppu8Plane[2][row * r.pitch[2] + x] = v;
            }
    }
}

int lumaAt(const Frame &f, int x, int y)
{
    // Luma starts at the front of the buffer, so the row offset needs no plane pointer.
    const size_t row = (size_t)y * f.pitch;
    return f.format == QEV_FMT_YUYV ? f.data[row + 2 * x] : f.data[row + x];
}

// The region is given in fractions of the frame and is half open: 0.5 to 1 on 640 columns covers
// 320..639, and adjoining regions share no pixel. An empty region gives 0.
double meanLuma(const Frame &f, const Region &r)
{
    double sum = 0;
    long n = 0;
    for (int y = (int)(r.y0 * f.height); y < (int)(r.y1 * f.height); ++y)
        for (int x = (int)(r.x0 * f.width); x < (int)(r.x1 * f.width); ++x, ++n) sum += lumaAt(f, x, y);
    return n ? sum / n : 0;
}

// Averages the luma step between horizontal neighbours: a flat area gives 0, and columns
// alternating between 10 and 20 give 10. Counting starts one column in so that the left neighbour
// also belongs to the region; a region one column wide gives 0.
double detail(const Frame &f, const Region &r)
{
    double sum = 0;
    long n = 0;
    for (int y = (int)(r.y0 * f.height); y < (int)(r.y1 * f.height); ++y)
        for (int x = (int)(r.x0 * f.width) + 1; x < (int)(r.x1 * f.width); ++x, ++n)
            sum += std::abs(lumaAt(f, x, y) - lumaAt(f, x - 1, y));
    return n ? sum / n : 0;
}

} // namespace tvtest
