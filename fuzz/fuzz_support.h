/* What the fuzz targets share: caller buffers fenced by inaccessible pages,
 * so that any read or write outside a caller's frame faults, and a reader of
 * the parameters at the front of a fuzz input. */
#ifndef TERVANE_FUZZ_SUPPORT_H
#define TERVANE_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include "support/guarded.h"
#include "tervane_hdr.h"

namespace tvfuzz {

using tvtest::Guarded;

/* Takes parameters from the front of the input, then gives the rest as
 * pixel bytes (repeated; zeros when the input is used up). */
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u16() { return (uint32_t)byte() | (uint32_t)byte() << 8; }
    /* A value in lo..hi. */
    int32_t range(int32_t lo, int32_t hi) { return lo + (int32_t)(u16() % (uint32_t)(hi - lo + 1)); }
    /* Fills n bytes: 0 random (the input's rest), 1 flat mid-grey, 2 all 255, 3 all 0, 4 a ramp. */
    void fill(uint8_t *p, size_t n, int mode, int gain);

  private:
    const uint8_t *data_;
    size_t size_, pos_ = 0;
};

/* Plane sizes of a caller's frame of the format: luma pitch `pitch` (bytes),
 * chroma pitches as a camera lays them out, rows as the layout's own. The
 * frame is one contiguous buffer, planes in order. */
struct Layout {
    int planes = 1;
    int32_t pitch[3] = {0, 0, 0};
    size_t rows[3] = {0, 0, 0};
    size_t bytes() const { return (size_t)pitch[0] * rows[0] + (size_t)pitch[1] * rows[1] + (size_t)pitch[2] * rows[2]; }
};
bool layoutOf(uint32_t format, int32_t width, int32_t height, int32_t pitch, Layout *out);

/* Describes a frame of the layout in buf. */
void describe(OSKV_OFFSCREEN *rec, uint32_t format, int32_t width, int32_t height, const Layout &L, uint8_t *buf);

/* Quiets the engine's host log for the fuzz runs. */
void quiet();

} // namespace tvfuzz

#endif
