// Every road refuses a caller's record mistakes with status 2 at the start of
// its first stage, before reading a pixel: all three frames and all three
// output records are checked (format, size, pitch against the row, every
// plane the format has, frame 0's pitches everywhere, equal semi-planar
// pitches, 31-bit plane sizes).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "roads/fenced_frames.h"
#include "support/log_capture.h"
#include "support/guarded.h"
#include "tervane_hdr.h"

namespace {

// One broken call: apply gets two arrays of three records, copies of a sound NV12 64 x 48 bracket,
// and edits them in place just before the run.
struct Mistake {
    const char *what;
    std::function<void(OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out)> apply;
};

// Applies f to inputs and outputs alike, so a value set this way leaves the six records agreeing
// on it. The bad value itself has to be noticed, not a mismatch between records.
void all(OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out, const std::function<void(OSKV_OFFSCREEN &)> &f)
{
    for (int k = 0; k < 3; ++k) f(in[k]), f(out[k]);
}

/* The same frame described at pitch 96 over a fenced buffer of that pitch
 * (the old buffer is left alone). */
std::vector<std::unique_ptr<tvtest::FencedFrames>> g_wide;
// A new frame set is made on each call and stays in g_wide, because the record returned here
// points into it and is used after the edit has ended.
OSKV_OFFSCREEN wider(const OSKV_OFFSCREEN &r)
{
    g_wide.emplace_back(new tvtest::FencedFrames(r.u32PixelArrayFormat, r.width, r.height, 96));
    return g_wide.back()->rec[0];
}

} // namespace

TEST(RecordMistakes, EveryRoadRefusesThemBeforeReadingAPixel)
{
    const Mistake mistakes[] = {
        {"frame 2 smaller", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[2].height -= 2; }},
        {"frame 1 NV21", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[1].u32PixelArrayFormat = QEV_FMT_NV21; }},
        {"frame 2 pitch below the row", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[2].pitch[0] = in[2].pitch[1] = 60; }},
        {"frame 1 pitch 0", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[1].pitch[0] = in[1].pitch[1] = 0; }},
        {"frame 2 without chroma", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[2].ppu8Plane[1] = nullptr; }},
        {"frame 1 without luma", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[1].ppu8Plane[0] = nullptr; }},
        {"chroma pitch unlike luma", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[1].pitch[1] = 72; }},
        {"plane beyond 31 bits", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[0].pitch[0] = in[0].pitch[1] = INT32_MAX / 40; }},
        {"output record smaller", [](OSKV_OFFSCREEN *, OSKV_OFFSCREEN *out) { out[1].width -= 4; }},
        {"output record another format", [](OSKV_OFFSCREEN *, OSKV_OFFSCREEN *out) { out[0].u32PixelArrayFormat = QEV_FMT_NV21; }},
        {"output record without chroma", [](OSKV_OFFSCREEN *, OSKV_OFFSCREEN *out) { out[2].ppu8Plane[1] = nullptr; }},
        {"zero width", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) { all(in, out, [](OSKV_OFFSCREEN &r) { r.width = 0; }); }},
        {"zero height", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) { all(in, out, [](OSKV_OFFSCREEN &r) { r.height = 0; }); }},
        {"negative height", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) { all(in, out, [](OSKV_OFFSCREEN &r) { r.height = -64; }); }},
        /* every stage walks the frames with frame 0's pitches */
        {"frame 1 at a wider pitch than frame 0", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             // Input and output share one wide record, so frame 1 agrees with its own output
             // record and differs from frame 0 in pitch alone.
             in[1] = out[1] = wider(in[1]);
         }},
        {"frame 0 at a wider pitch than the others", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             in[0] = out[0] = wider(in[0]);
         }},
        {"output record 2 at a wider pitch", [](OSKV_OFFSCREEN *, OSKV_OFFSCREEN *out) { out[2] = wider(out[2]); }},
        {"every record of pitch 0 over an empty buffer", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             // Static, since the records keep pointing at this buffer after the lambda returns and
             // the engine runs.
             static tvtest::Guarded empty(0); /* any byte read from it faults */
             all(in, out, [](OSKV_OFFSCREEN &r) {
                 r.pitch[0] = r.pitch[1] = 0;
                 r.ppu8Plane[0] = r.ppu8Plane[1] = empty.data();
             });
         }},
        {"5 pixels, huge pitch", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             // With height 1, pitch times height is just 43106588, well inside 31 bits. In the
             // "plane beyond 31 bits" case INT32_MAX / 40 = 53687091, and 48 rows of that make
             // 2576980368, above 2147483647.
             all(in, out, [](OSKV_OFFSCREEN &r) { r.width = 5, r.height = 1, r.pitch[0] = r.pitch[1] = 43106588; });
         }},
    };
    struct Road {
        int mode, strength;
    };
    // Modes 2 and 3 take the tone road below strength 50, so 25 sends them there, while modes 0
    // and 1 take the plain road. The four entries thus reach both first stages.
    for (Road r : {Road{0, 25}, Road{1, 60}, Road{2, 25}, Road{3, 25}})
        for (const Mistake &m : mistakes) {
            SCOPED_TRACE(testing::Message() << m.what << ", mode " << r.mode);
            tvtest::FencedFrames f(QEV_FMT_NV12, 64, 48);
            // The full buffer length is saved, not just the visible pixels, so a write into row
            // padding would show as well.
            std::vector<uint8_t> before[3];
            for (int k = 0; k < 3; ++k) before[k].assign(f.frames[k], f.frames[k] + f.buf[k]->size());
            OSKV_OFFSCREEN in[3], out[3];
            memcpy(in, f.rec, sizeof in);
            memcpy(out, f.rec, sizeof out);
            // Edits touch only these copies; f.rec keeps the sound description, and in and out
            // start out naming the same pixels.
            m.apply(in, out);
            QEV_EXP_HANDLE *h = nullptr;
            ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
            QEV_PARAM p = {r.strength, 0};
            tvtest::LogCapture quiet;
            // Frame count 3 and result index 2 are valid, which leaves the records as the reason
            // for the status.
            EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, r.mode, nullptr, nullptr),
                      QEV_ERR_PARAM);
            QEV_EXP_Uninit(nullptr, h);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(std::equal(before[k].begin(), before[k].end(), f.frames[k])) << "frame " << k;
        }
}
