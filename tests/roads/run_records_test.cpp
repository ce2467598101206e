/* The frames and output records a run is given are checked before anything
 * reads them: a caller's mistake gets status 2 and leaves every frame as it
 * was. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/image_record.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

// One way to spoil a valid set of records. The function edits only the descriptors it is handed,
// so the pixel buffers behind them keep their full 640x480 size.
struct Mistake {
    const char *what;
    std::function<void(OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out)> apply;
};

} // namespace

// Each mistake gets a new bracket and a new engine handle, so no case can inherit state from the
// one before it.
TEST(RunRecords, CallerMistakesAreRefusedBeforeAnythingIsRead)
{
    // The first nine entries break a single record, or its two pitches, while the rest stays
    // valid. The last four change all three input and output records alike, so the records still
    // agree and the refusal must come from the geometry itself. The huge pitch times 480 rows is
    // 20691162240 bytes, more than 32 bits hold.
    const Mistake mistakes[] = {
        {"frame 2 smaller", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[2].width -= 8; }},
        {"frame 1 another format", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[1].u32PixelArrayFormat = QEV_FMT_NV21; }},
        {"pitch below the row", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[1].pitch[0] = in[1].pitch[1] = 100; }},
        {"pitch 0", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[0].pitch[0] = in[0].pitch[1] = 0; }},
        {"null chroma plane", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[2].ppu8Plane[1] = nullptr; }},
        {"chroma pitch unlike luma", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[0].pitch[1] = 656; }},
        {"huge pitch", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *) { in[0].pitch[0] = in[0].pitch[1] = 43106588; }},
        {"output record smaller", [](OSKV_OFFSCREEN *, OSKV_OFFSCREEN *out) { out[0].height -= 2; }},
        {"output record without chroma", [](OSKV_OFFSCREEN *, OSKV_OFFSCREEN *out) { out[1].ppu8Plane[1] = nullptr; }},
        {"zero width", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             for (int k = 0; k < 3; ++k) in[k].width = out[k].width = 0;
         }},
        {"one row", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             for (int k = 0; k < 3; ++k) in[k].height = out[k].height = 1;
         }},
        {"below one block", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             for (int k = 0; k < 3; ++k) in[k].width = out[k].width = in[k].height = out[k].height = 8;
         }},
        {"odd width with the pitch of the row", [](OSKV_OFFSCREEN *in, OSKV_OFFSCREEN *out) {
             // An odd NV12 row of 639 pixels needs 320 chroma pairs, which is 640 bytes, so a
             // pitch of 639 covers the luma row but leaves the chroma row one byte short.
             for (int k = 0; k < 3; ++k) {
                 in[k].width = out[k].width = 639;
                 in[k].pitch[0] = in[k].pitch[1] = out[k].pitch[0] = out[k].pitch[1] = 639;
             }
         }},
    };
    for (int mode : {1}) {
        for (const Mistake &m : mistakes) {
            SCOPED_TRACE(testing::Message() << m.what << ", mode " << mode);
            tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
            std::vector<uint8_t> before[3];
            for (int k = 0; k < 3; ++k) before[k] = b.frames[k].data;
            OSKV_OFFSCREEN in[3], out[3];
            std::memcpy(in, b.in, sizeof in);
            // The output records start as the input frames themselves, so a write through either
            // set would show in the comparison with the saved bytes.
            std::memcpy(out, b.in, sizeof out);
            m.apply(in, out);
            QEV_EXP_HANDLE *h = nullptr;
            ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
            QEV_PARAM p = {mode == 1 ? 60 : 25, 0};
            // A failed expectation does not leave the test here, so the handle is still released
            // below.
            EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, mode, nullptr, nullptr),
                      QEV_ERR_PARAM);
            QEV_EXP_Uninit(nullptr, h);
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(b.frames[k].data == before[k]) << "frame " << k;
        }
    }
}

TEST(RunRecords, TheCheckAcceptsEveryLayoutAtItsTightestPitch)
{
    struct Case { uint32_t format; int w, h; };
    // Every side is at least 32, the minimum passed to the accepting check; the odd sizes make the
    // halved chroma dimensions round.
    const Case cases[] = {
        {QEV_FMT_NV12, 64, 33}, {QEV_FMT_NV21, 32, 32},  {QEV_FMT_LPI422H, 96, 35}, {QEV_FMT_I420, 65, 33},
        {QEV_FMT_I422H, 33, 40}, {QEV_FMT_YUYV, 33, 32}, {QEV_FMT_UYVY, 40, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.w << "x" << c.h);
        tvtest::Frame f[3];
        OSKV_OFFSCREEN in[3];
        // The frames stay in this array because the copied records point into their buffers.
        for (int k = 0; k < 3; ++k) {
            f[k] = tvtest::makeFrame(c.format, c.w, c.h);
            in[k] = f[k].rec;
        }
        EXPECT_EQ(tvh_CheckRunRecords(in, 3, in, 32), QEV_OK);
        // A minimum one above the width must be refused: 33x40 fails against 34 by its width
        // alone.
        EXPECT_EQ(tvh_CheckRunRecords(in, 3, nullptr, c.w + 1), QEV_ERR_PARAM);
        // All three formats change together, since a single differing one would count as a
        // mismatch and give the parameter error instead.
        in[0].u32PixelArrayFormat = in[1].u32PixelArrayFormat = in[2].u32PixelArrayFormat = 0x999;
        EXPECT_EQ(tvh_CheckRunRecords(in, 3, nullptr, 32), QEV_ERR_FORMAT);
    }
}
