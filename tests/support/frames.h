/* Synthetic frames for tests and benchmarks: one scene of known linear
 * radiance photographed at several exposures through the sRGB curve, with an
 * optional whole-frame shift and a patch that moves between frames. */
#ifndef TERVANE_TESTS_SUPPORT_FRAMES_H
#define TERVANE_TESTS_SUPPORT_FRAMES_H

#include <cstdint>
#include <vector>

#include "tervane_hdr.h"

namespace tvtest {

/* A frame in one contiguous buffer: luma plane then chroma plane(s). */
struct Frame {
    uint32_t format = QEV_FMT_NV12;
    int width = 0, height = 0;
    int pitch = 0;               /* luma pitch; chroma pitches follow the format */
    std::vector<uint8_t> data;
    OSKV_OFFSCREEN rec{};        /* plane pointers into data */
};

/* Allocates a frame of the format (NV12, NV21, LPI422H, I420, I422H, YUYV,
 * I444) with the given luma pitch (0: width; for YUYV the pitch is in bytes
 * and 0 means 2 x width), zero-filled luma and chroma at 128. */
Frame makeFrame(uint32_t format, int width, int height, int pitch = 0);

struct SceneOptions {
    int shiftX = 0, shiftY = 0;          /* where this frame sees the scene moved */
    bool patch = false;                  /* draw the moving patch */
    int patchX = 0, patchY = 0, patchSize = 64;
    double patchRadiance = 0.9;          /* linear radiance of the patch */
    double chroma = 1.0;                 /* scale of the scene's colour */
};

/* Linear scene radiance (0 .. ~4) at scene point (x, y): smooth gradients,
 * texture and a few bright and dark regions. */
double sceneRadiance(int x, int y, int width, int height);

/* 8-bit sRGB encoding of linear v in 0..1 (clipped). */
uint8_t srgbEncode(double v);

/* Renders the scene at exposure gain `exposure` into f (any format above). */
void renderScene(Frame &f, double exposure, const SceneOptions &opt = SceneOptions());

/* Three frames at exposures ev0 * 2^(k * evStep), k = -1, 0, +1 in the order
 * given by `order` (indices into {dark, mid, bright}). */
struct Bracket {
    Frame frames[3];
    OSKV_OFFSCREEN in[3];
};
Bracket makeBracket(uint32_t format, int width, int height, double evStep = 2.0,
                    const SceneOptions *opts = nullptr, int pitch = 0,
                    const int order[3] = nullptr);

/* Fills a frame with one luma and chroma value. */
void fillFrame(Frame &f, uint8_t y, uint8_t u = 128, uint8_t v = 128);

/* A rectangle in fractions of the frame. */
struct Region {
    double x0, x1, y0, y1;
};
/* Where the synthetic scene is darkest and where its bright window is. */
constexpr Region kDarkCorner = {0.02, 0.2, 0.72, 0.98};
constexpr Region kBrightWindow = {0.64, 0.84, 0.14, 0.4};

/* Luma of pixel (x, y) of any format above. */
int lumaAt(const Frame &f, int x, int y);
/* Mean luma over a region. */
double meanLuma(const Frame &f, const Region &r);
/* Mean absolute step between horizontal neighbours: texture left in a region. */
double detail(const Frame &f, const Region &r);

} // namespace tvtest

#endif
