/* Whole plain-road runs on brackets as cameras deliver them: a two-stop
 * bracket with a mostly clipped bright frame, video-range frames whose dark
 * frame and bright frame are both shifted, and a coloured ball moving
 * between the frames. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "support/camera_brackets.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;
using tvtest::Frame;

/* Runs the engine API on b with a handle the caller keeps; the result lands
 * in b.frames[2]. */
int32_t run(QEV_EXP_HANDLE *h, Bracket &b, int32_t mode, int32_t strength)
{
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM param = {strength, 0};
    return QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &param, mode, nullptr, nullptr);
}

struct Handle {
    QEV_EXP_HANDLE *h = nullptr;
    Handle() { QEV_EXP_Init(nullptr, 0, &h); }
    ~Handle() { QEV_EXP_Uninit(nullptr, h); }
};

/* Mean of the chroma byte `which` (0 U, 1 V) of an NV12 frame over the
 * pixels where in(x, y) holds. */
template <typename In>
double meanChroma(const Frame &f, int which, In in)
{
    double sum = 0;
    long n = 0;
    for (int y = 0; y < f.height; y += 2)
        for (int x = 0; x < f.width; x += 2)
            if (in(x, y)) {
                sum += f.rec.ppu8Plane[1][(size_t)(y / 2) * f.rec.pitch[1] + x + which];
                ++n;
            }
    return n ? sum / n : 0;
}

} // namespace

TEST(CameraBrackets, TwoStopBracketWithAClippedBrightFrameFuses)
{
    Bracket b = tvtest::makeClippedBracket(QEV_FMT_NV12, 640, 480);
    const std::vector<uint8_t> midLuma = b.frames[1].data;
    Handle e;
    ASSERT_EQ(run(e.h, b, 1, 60), QEV_OK);
    /* The bright frame measures close to the middle one in difference, not
     * in ratio. */
    double ev[3];
    for (int i = 0; i < 3; ++i) ev[i] = e.h->lExposureQ10[i] / 1024.0;
    EXPECT_LT(ev[1] - ev[2], 0.2);
    EXPECT_GT(ev[1] / ev[2], 1.2);
    /* Shadows lifted against the middle frame (the dark corner). */
    double mid = 0, res = 0;
    for (int y = 360; y < 470; ++y)
        for (int x = 10; x < 130; ++x) {
            mid += midLuma[(size_t)y * 640 + x];
            res += b.frames[2].data[(size_t)y * 640 + x];
        }
    EXPECT_GT(res, mid * 1.2);
}

/* Normalised cross-correlation of the lumas of a and b over the pixels
 * where the reference frame `ref` is darker than 60 (away from the borders).
 * Reads the frames' own buffers: a copied frame's plane pointers still point
 * into the original. */
double shadowCorrelation(const Frame &a, const Frame &b, const Frame &ref)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    long n = 0;
    for (int y = 16; y < a.height - 16; ++y)
        for (int x = 16; x < a.width - 16; ++x) {
            if (ref.data[(size_t)y * ref.pitch + x] >= 60) continue;
            const double va = a.data[(size_t)y * a.pitch + x], vb = b.data[(size_t)y * b.pitch + x];
            sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb, ++n;
        }
    if (n < 2) return 0;
    const double ca = saa - sa * sa / n, cb = sbb - sb * sb / n, cab = sab - sa * sb / n;
    return ca > 0 && cb > 0 ? cab / std::sqrt(ca * cb) : 0;
}

TEST(CameraBrackets, VideoRangeBracketAlignsTheBrightFrameToo)
{
    /* Video-range frames never go below luma 16: the analysis turns the
     * dark ramp off, yet the bright frame still gets weight in the shadows. */
    const int lowDx = 6, lowDy = -4, overDx = -10, overDy = 8;
    Bracket b = tvtest::makeVideoRangeBracket(QEV_FMT_NV12, 1280, 720, lowDx, lowDy, overDx, overDy);
    const Bracket truth = tvtest::makeVideoRangeBracket(QEV_FMT_NV12, 1280, 720, 0, 0, 0, 0, false);
    const Frame overRaw = b.frames[2];
    Handle e;
    ASSERT_EQ(run(e.h, b, 1, 30), QEV_OK);
    EXPECT_EQ(e.h->lDarkRampHigh, 0);
    /* The offsets move each frame back onto the reference. */
    EXPECT_NEAR(e.h->lGlobalOffset[0].dx, -lowDx, 1);
    EXPECT_NEAR(e.h->lGlobalOffset[0].dy, -lowDy, 1);
    EXPECT_NEAR(e.h->lGlobalOffset[1].dx, -overDx, 1);
    EXPECT_NEAR(e.h->lGlobalOffset[1].dy, -overDy, 1);
    /* The fused shadows follow the scene where the reference sees it, not
     * the bright frame's shifted copy. */
    const double aligned = shadowCorrelation(b.frames[2], truth.frames[2], truth.frames[1]);
    const double shifted = shadowCorrelation(b.frames[2], overRaw, truth.frames[1]);
    EXPECT_GT(aligned, 0.96);
    EXPECT_GT(aligned, shifted + 0.1);
}

TEST(CameraBrackets, MovingBallTakesItsColourFromOneFrame)
{
    /* Where only the bright frame saw the ball, the result must look like
     * the run without the ball: luma and colour. */
    const int W = 640, H = 480;
    const tvtest::Ball dark = tvtest::ballIn(0, W, H), mid = tvtest::ballIn(1, W, H), bright = tvtest::ballIn(2, W, H);
    auto dist2 = [](const tvtest::Ball &b, int x, int y) { return (x - b.cx) * (x - b.cx) + (y - b.cy) * (y - b.cy); };
    auto onlyBright = [&](int x, int y) {
        return dist2(bright, x, y) <= (bright.r - 2) * (bright.r - 2) && dist2(mid, x, y) > (mid.r + 2) * (mid.r + 2) &&
               dist2(dark, x, y) > (dark.r + 2) * (dark.r + 2);
    };
    /* Plain road at two strengths, tone road at its default. */
    const struct { int32_t mode, strength; } runs[] = {{1, 30}, {1, 60}, {2, 25}};
    for (const auto &rs : runs) {
        const int32_t strength = rs.strength;
        SCOPED_TRACE(testing::Message() << "mode " << rs.mode << " strength " << strength);
        Bracket ghost = tvtest::makeBallBracket(QEV_FMT_NV12, W, H, true);
        Bracket clean = tvtest::makeBallBracket(QEV_FMT_NV12, W, H, false);
        Handle e1, e2;
        ASSERT_EQ(run(e1.h, ghost, rs.mode, strength), QEV_OK);
        ASSERT_EQ(run(e2.h, clean, rs.mode, strength), QEV_OK);
        double with = 0, without = 0;
        long n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (onlyBright(x, y)) {
                    with += ghost.frames[2].data[(size_t)y * W + x];
                    without += clean.frames[2].data[(size_t)y * W + x];
                    ++n;
                }
        ASSERT_GT(n, 500);
        EXPECT_NEAR(with / n, without / n, 3.0);
        for (int c = 0; c < 2; ++c) {
            const double cw = meanChroma(ghost.frames[2], c, onlyBright), cc = meanChroma(clean.frames[2], c, onlyBright);
            EXPECT_NEAR(cw, cc, 4.0) << (c ? "V" : "U");
        }
    }
}

TEST(CameraBrackets, ToneRoadKeepsTheGlobalOffsetWhereTrackedFeaturesDisagree)
{
    /* A static VGA bracket: its small images are 80 x 60, where tracking on
     * the periodic texture locks on a match 14 rows off. The result must
     * keep the frame's geometry: no offsets, no crop to rescale. */
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    Handle e;
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM p = {25, 0};
    QEV_RECT r = {-1, -1, -1, -1};
    ASSERT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, e.h, in, 3, out, 2, &p, 2, nullptr, &r), QEV_OK);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(e.h->lGlobalOffset[s].dx, 0) << "slot " << s;
        EXPECT_EQ(e.h->lGlobalOffset[s].dy, 0) << "slot " << s;
    }
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
}
