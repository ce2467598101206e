// Whole runs with the output records on buffers of their own (same format,
// size and pitches as the inputs), as a camera may hand them over, against
// the usual run whose output records are the input frames themselves: the
// result must be the same bytes, and the input frames must stay as the
// caller gave them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "support/camera_brackets.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;

enum Scene { kPlain, kBall, kShifted };

Bracket makeScene(Scene s, uint32_t fmt, int w, int h)
{
    switch (s) {
    case kBall: return tvtest::makeBallBracket(fmt, w, h, true);
    case kShifted: return tvtest::makeVideoRangeBracket(fmt, w, h, 3, -2, -4, 1);
    default: return tvtest::makeBracket(fmt, w, h, 2.0);
    }
}

struct Outcome {
    int32_t status = -1;
    std::vector<uint8_t> result; /* the bytes of the frame holding the result */
};

/* One run; mode 3 then fuses its bands one by one. The result is read from
 * output record 2, or in mode 3 of the tone road (which has no final copy)
 * from the reference's output record. */
Outcome runOnce(OSKV_OFFSCREEN in[3], OSKV_OFFSCREEN out[3], tvtest::Frame outFrames[3], int mode, int strength)
{
    Outcome o;
    QEV_EXP_HANDLE *eh = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &eh) != QEV_OK) return o;
    QEV_PARAM param = {strength, 6};
    o.status = QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, 2, &param, mode, nullptr, nullptr);
    const bool tone = mode >= 2 && strength < 50;
    int resultIdx = 2;
    if (o.status == QEV_OK && mode == 3 && tone) {
        for (int band : {1, 3, 0, 2}) {
            const int32_t st = QEV_Processing_GetResult(nullptr, eh, in, 3, out, 2, 0, band);
            if (st != QEV_OK) o.status = st;
        }
        resultIdx = eh->lImgIndex3;
    }
    QEV_EXP_Uninit(nullptr, eh);
    if (resultIdx >= 0 && resultIdx <= 2) o.result = outFrames[resultIdx].data;
    return o;
}

struct RoadCase {
    int mode, strength;
};

/* Plain road in every mode, the tone road in both of its modes. */
const RoadCase kRoads[] = {{0, 25}, {1, 25}, {2, 60}, {3, 60}, {2, 25}, {3, 25}};

const char *formatName(uint32_t f)
{
    return f == QEV_FMT_NV12 ? "NV12" : f == QEV_FMT_NV21 ? "NV21" : "LPI422H";
}

TEST(SeparateOutputs, ResultMatchesAliasedRunAndInputsStayUntouched)
{
    tv_log_set_sink([](int, const char *, const char *, void *) {}, nullptr);
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H}) {
        for (Scene s : {kPlain, kBall, kShifted}) {
            const int w = s == kBall ? 256 : 320, h = s == kBall ? 200 : 240;
            for (const RoadCase &r : kRoads) {
                SCOPED_TRACE(testing::Message() << formatName(fmt) << " scene " << s << " mode " << r.mode
                                                << " strength " << r.strength);
                /* the usual call: the output records are the input frames */
                Bracket a = makeScene(s, fmt, w, h);
                OSKV_OFFSCREEN ain[3], aout[3];
                std::memcpy(ain, a.in, sizeof ain);
                std::memcpy(aout, a.in, sizeof aout);
                const Outcome aliased = runOnce(ain, aout, a.frames, r.mode, r.strength);
                ASSERT_EQ(aliased.status, QEV_OK);

                /* the same bracket, outputs on their own buffers holding
                 * other bytes than any input */
                Bracket b = makeScene(s, fmt, w, h);
                Bracket o = makeScene(s, fmt, w, h);
                for (tvtest::Frame &f : o.frames) tvtest::fillFrame(f, 77, 99, 160);
                std::vector<uint8_t> given[3];
                for (int k = 0; k < 3; k++) given[k] = b.frames[k].data;
                OSKV_OFFSCREEN bin[3], bout[3];
                std::memcpy(bin, b.in, sizeof bin);
                std::memcpy(bout, o.in, sizeof bout);
                const Outcome separate = runOnce(bin, bout, o.frames, r.mode, r.strength);
                EXPECT_EQ(separate.status, QEV_OK);
                EXPECT_TRUE(separate.result == aliased.result) << "result differs from the aliased run";
                for (int k = 0; k < 3; k++)
                    EXPECT_TRUE(b.frames[k].data == given[k]) << "input frame " << k << " was written";
            }
        }
    }
    tv_log_set_sink(nullptr, nullptr);
}

} // namespace
