/* A bracket for the alignment tests and benchmarks: one non-periodic scene
 * (value noise over octaves from 512 down to 16 pixels) through the sRGB
 * curve at three exposures, each frame at a known whole-pixel offset.
 *
 * The shift search samples whole frames at strides up to 64 pixels; a scene
 * with a repeating texture aliases there and has false minima one period
 * off, so the offsets it recovers say more about the scene than the search.
 * This scene keeps its large structure at every stride. */
#ifndef TERVANE_TESTS_SUPPORT_ALIGN_SCENE_H
#define TERVANE_TESTS_SUPPORT_ALIGN_SCENE_H

#include "support/frames.h"

namespace tvtest {

/* Offset (dx, dy) of a frame in the sense of the alignment: the frame's
 * pixel (x - dx, y - dy) shows what the unshifted frame shows at (x, y). */
struct Offset {
    int dx = 0, dy = 0;
};

/* Renders the scene at `exposure` (linear gain) into f, offset by o. Offsets
 * up to 192 pixels stay inside the scene. */
void renderNoiseScene(Frame &f, double exposure, Offset o = Offset());

/* Frames in input order low (darkest), reference, over (brightest) at
 * exposures 0.5 x 2^(-evStep), 0.5, 0.5 x 2^evStep, with the low and over
 * frames at their offsets. */
Bracket makeNoiseBracket(uint32_t format, int width, int height, Offset low, Offset over, double evStep = 1.0);

} // namespace tvtest

#endif
