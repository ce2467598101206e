#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exposure/exposure_checks.h"
#include "exposure_fixtures.h"
#include "support/frames.h"

using namespace tvexp_test;

namespace {

double measurePlane(const std::vector<uint8_t> &y, int w, int h, int pitch, uint32_t *hist, uint16_t *map = nullptr,
                    int mapW = 0, int mapH = 0)
{
    if (map) return QEV_CalExposureValueYPlaneAndAverage(nullptr, hist, degamma(), y.data(), w, h, pitch, map, mapW, mapH);
    return QEV_CalExposureValueYPlane(nullptr, hist, degamma(), y.data(), w, h, pitch);
}

} // namespace

TEST(ExposureValue, UniformFramesGiveReferenceOverMeanLinearLuminance)
{
    ASSERT_EQ(degamma()[128], 884);
    struct Case { int level; int w, h; double expected; };
    const Case cases[] = {
        {0, 64, 64, 1.0},                              /* black: no mean */
        {128, 64, 64, 880.64 / 884.0},
        {255, 64, 48, 880.64 / 4095.0},
        /* 25 samples over 36 x 36 pixels: 64 x sum / (w x h), not the sample mean */
        {128, 36, 36, 880.64 / (64.0 * 25 * 884 / 1296.0)},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> y((size_t)c.w * c.h, (uint8_t)c.level);
        uint32_t hist[256];
        double ev = measurePlane(y, c.w, c.h, c.w, hist);
        EXPECT_NEAR(ev, c.expected, 1e-12) << c.level << " " << c.w << "x" << c.h;
        uint32_t samples = ((c.w + 7) / 8) * ((c.h + 7) / 8);
        EXPECT_EQ(hist[c.level], samples);
    }
    EXPECT_NEAR(measurePlane(std::vector<uint8_t>(36 * 36, 128), 36, 36, 36, std::vector<uint32_t>(256).data()),
                0.8069, 1e-4);
}

/* A scene without clipped or black parts at known EV steps: the values
 * keep the ratio of the exposures (up to the 8-bit quantisation), the
 * darker frame the larger value. Sides are not multiples of 8 or 32. */
TEST(ExposureValue, KnownStepsOfAnUnclippedSceneKeepTheirRatio)
{
    const int W = 100, H = 70;
    for (double step : {1.0, 2.0}) {
        double ev[3];
        for (int k = 0; k < 3; ++k) {
            const double gain = std::pow(2.0, (k - 1) * step);
            std::vector<uint8_t> y((size_t)W * H);
            for (int r = 0; r < H; ++r)
                for (int x = 0; x < W; ++x) y[(size_t)r * W + x] = tvtest::srgbEncode(gain * (0.05 + 0.0015 * x));
            uint32_t hist[256];
            std::vector<uint16_t> map(4 * 3);
            ev[k] = QEV_CalExposureValueYPlaneAndAverage(nullptr, hist, degamma(), y.data(), W, H, W, map.data(), 4, 3);
        }
        const double want = std::pow(2.0, step);
        EXPECT_NEAR(ev[0] / ev[1], want, 0.02 * want) << step;
        EXPECT_NEAR(ev[1] / ev[2], want, 0.02 * want) << step;
    }
}

/* 72 x 40 frame, each 32 x 32 block one value: 10 + 20 bx + 50 by. */
static uint8_t blockValue(int x, int y) { return (uint8_t)(10 + 20 * (x / 32) + 50 * (y / 32)); }

TEST(ExposureValue, BlockMeansOfCutFramesRepeatTheirNeighbours)
{
    const int W = 72, H = 40;
    for (int packed = 0; packed < 2; ++packed) {
        const int pitch = packed ? 2 * W + 6 : W + 5;
        std::vector<uint8_t> frame((size_t)pitch * H, 77);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (packed) {
                    frame[y * pitch + 2 * x] = blockValue(x, y);
                    frame[y * pitch + 2 * x + 1] = 200; /* chroma, never luma */
                } else {
                    frame[y * pitch + x] = blockValue(x, y);
                }
            }
        uint32_t hist[256];
        std::vector<uint16_t> map(6, 999);
        double ev = packed ? QEV_CalExposureValueYUYVAndAverage(nullptr, hist, degamma(), frame.data(), W, H, pitch,
                                                                map.data(), 3, 2)
                           : QEV_CalExposureValueYPlaneAndAverage(nullptr, hist, degamma(), frame.data(), W, H,
                                                                  pitch, map.data(), 3, 2);
        /* column 2 repeats column 1; row 1 (cut) repeats row 0 */
        EXPECT_EQ(map, (std::vector<uint16_t>{10, 30, 30, 10, 30, 30})) << "packed " << packed;
        /* samples at x = 64 count in the histogram only; row 32 is counted too */
        uint32_t expect[256] = {};
        expect[10] = 16; expect[30] = 16; expect[50] = 4; expect[60] = 4; expect[80] = 4; expect[100] = 1;
        for (int v = 0; v < 256; ++v) EXPECT_EQ(hist[v], expect[v]) << "level " << v;
        double sum = 16.0 * degamma()[10] + 16.0 * degamma()[30] + 4.0 * degamma()[50] + 4.0 * degamma()[60] +
                     4.0 * degamma()[80] + degamma()[100];
        EXPECT_DOUBLE_EQ(ev, 880.64 / (64.0 * sum / (W * H)));
    }
}

TEST(ExposureValue, BlockMeanWritesStayInsideTheMap)
{
    const uint16_t guard = 0xBEEF;
    /* A frame narrower and lower than one block: no full block, nothing to repeat. */
    {
        std::vector<uint8_t> y(24 * 20, 100);
        std::vector<uint16_t> buf(3, guard);
        uint32_t hist[256];
        measurePlane(y, 24, 20, 24, hist, buf.data() + 1, 1, 1);
        EXPECT_EQ(buf, (std::vector<uint16_t>{guard, 0, guard}));
        EXPECT_EQ(hist[100], 9u);
    }
    /* A map smaller than the frame's blocks only takes the blocks it has. */
    {
        const int W = 72, H = 72;
        std::vector<uint8_t> y(W * H);
        for (int r = 0; r < H; ++r)
            for (int x = 0; x < W; ++x) y[r * W + x] = blockValue(x, r);
        std::vector<uint16_t> buf(6, guard);
        uint32_t hist[256];
        measurePlane(y, W, H, W, hist, buf.data() + 1, 2, 2);
        EXPECT_EQ(buf, (std::vector<uint16_t>{guard, 10, 30, 60, 80, guard}));
    }
}

TEST(ExposureCurve, GainBelowOneJoinsTheLineToFullScale)
{
    uint16_t c[4096];
    ASSERT_EQ(QEV_CalExposureCurve(nullptr, 0.5, c), 0);
    EXPECT_EQ(c[0], 0); EXPECT_EQ(c[1], 1); EXPECT_EQ(c[2], 1); EXPECT_EQ(c[3], 2);
    EXPECT_EQ(c[1000], 500);
    EXPECT_EQ(c[1023], 512);
    EXPECT_EQ(c[1024], 512);
    EXPECT_EQ(c[4095], 4095);
    for (int i = 1; i < 4096; ++i) ASSERT_LE(c[i - 1], c[i]) << i;
}

TEST(ExposureCurve, IdentityAtOrAboveOneAndNoWrapBelowZero)
{
    uint16_t c[4096];
    for (double r : {1.0, 3.7, std::nan("")}) {
        QEV_CalExposureCurve(nullptr, r, c);
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(c[i], i) << r;
    }
    /* A negative gain is taken as 0: flat 0 to 1024, then up to 4095. */
    uint16_t z[4096];
    QEV_CalExposureCurve(nullptr, 0.0, z);
    QEV_CalExposureCurve(nullptr, -0.5, c);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(c[i], z[i]) << i;
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(c[i], 0) << i;
    for (int i = 1; i < 4096; ++i) ASSERT_LE(c[i - 1], c[i]) << i;
    EXPECT_EQ(c[4095], 4095);
}

TEST(FrameRoles, ThreeAndTwoValues)
{
    struct Case { double e[3]; int count; int low, over, ref; };
    const Case cases[] = {
        {{1.0, 2.0, 4.0}, 3, 2, 0, 1},
        {{1.0, 4.0, 2.0}, 3, 1, 0, 2},
        {{2.0, 1.0, 4.0}, 3, 2, 1, 0},
        {{2.0, 4.0, 1.0}, 3, 1, 2, 0},
        {{4.0, 1.0, 2.0}, 3, 0, 1, 2},
        {{4.0, 2.0, 1.0}, 3, 0, 2, 1},
        {{1.0, 2.0, 0.5}, 3, 1, 2, 0},
        {{1.0, 1.0, 1.0}, 3, 0, 1, 2},
        {{1.0, 2.0, 2.0}, 3, 1, 0, 2}, /* e1 > e0, e2 <= e1, e0 < e2 */
        {{2.0, 2.0, 1.0}, 3, 0, 2, 1},
        {{3.0, 1.0, 0}, 2, 0, 1, 1},   /* two frames: the reference is the over frame */
        {{1.0, 3.0, 0}, 2, 1, 0, 0},
        {{1.0, 1.0, 0}, 2, 1, 0, 0},
    };
    for (const Case &c : cases) {
        Handle h;
        EXPECT_EQ(QEV_CalSelectImageByExposure(&h.h, c.e, c.count), 0);
        EXPECT_EQ(h.h.lImgIndexLow, c.low) << c.e[0] << " " << c.e[1] << " " << c.e[2];
        EXPECT_EQ(h.h.lImgIndexOver, c.over) << c.e[0] << " " << c.e[1] << " " << c.e[2];
        EXPECT_EQ(h.h.lImgIndex3, c.ref) << c.e[0] << " " << c.e[1] << " " << c.e[2];
    }
}

TEST(FrameRoles, OtherCountsAreRejectedAndChangeNothing)
{
    const double e[4] = {1, 2, 3, 4};
    for (int count : {0, 1, 4, -3}) {
        Handle h;
        h.h.lImgIndexLow = 7; h.h.lImgIndexOver = 8; h.h.lImgIndex3 = 9;
        EXPECT_EQ(QEV_CalSelectImageByExposure(&h.h, e, count), QEV_ERR_PARAM);
        EXPECT_EQ(h.h.lImgIndexLow, 7); EXPECT_EQ(h.h.lImgIndexOver, 8); EXPECT_EQ(h.h.lImgIndex3, 9);
    }
}

/* Measured brackets: the darkest frame becomes low, the brightest over,
 * whatever order the frames come in. */
TEST(FrameRoles, MeasuredBracketsInEveryOrder)
{
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto &order : orders) {
        tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 96, 64, 1.0, nullptr, 0, order);
        double ev[3];
        uint32_t hist[256];
        std::vector<uint16_t> map(3 * 2);
        for (int i = 0; i < 3; ++i)
            ev[i] = QEV_CalExposureValueYPlaneAndAverage(nullptr, hist, degamma(), b.in[i].ppu8Plane[0], 96, 64,
                                                         b.in[i].pitch[0], map.data(), 3, 2);
        Handle h;
        ASSERT_EQ(QEV_CalSelectImageByExposure(&h.h, ev, 3), 0);
        for (int i = 0; i < 3; ++i) {
            const int role = order[i] == 0 ? h.h.lImgIndexLow : order[i] == 1 ? h.h.lImgIndex3 : h.h.lImgIndexOver;
            EXPECT_EQ(role, i) << "frame " << i << " exposure rank " << order[i];
        }
        EXPECT_FALSE(tvexp::anyPairTooClose(ev, 3));
    }
}

TEST(ExposureChecks, PlainRoadRefusesAnyPairWithinOnePointTwoTimes)
{
    struct Case { double e[3]; int count; bool close; };
    const Case cases[] = {
        {{1.0, 1.5, 1.65}, 3, true},     /* the 1.5 and 1.65 frames are under a factor of 1.2 apart */
        {{1.0, 1.25, 1.5}, 3, false},
        {{0.457, 0.655, 1.481}, 3, false}, /* two stops, the bright frame mostly clipped */
        {{0.25, 0.3, 0.9}, 3, false},    /* exactly 1.2 passes */
        {{0.25, 0.2999, 0.9}, 3, true},
        {{1.0, 2.0, 1.9}, 3, true},      /* the 2-1 pair alone */
        {{0.25, 0.45, 0}, 2, false},
        {{0.25, 0.29, 0}, 2, true},
        {{std::nan(""), 1.0, 2.0}, 3, false},
        {{HUGE_VAL, 1.0, 2.0}, 3, false}, /* a black frame */
    };
    for (const Case &c : cases)
        EXPECT_EQ(tvexp::anyPairTooClose(c.e, c.count), c.close) << c.e[0] << " " << c.e[1] << " " << c.e[2];
}

TEST(ExposureChecks, ToneRoadRefusesOnlyWhenEveryPairIsWithinOnePointOneFiveTimes)
{
    struct Case { double e[3]; bool close; };
    const Case cases[] = {
        {{1.00, 1.10, 1.20}, false}, /* pair 0-2 is 1.2 apart */
        {{1.00, 1.10, 1.14}, true},
        {{1.00, 1.00, 1.00}, true},
        {{0.5, 0.56, 0.6}, false},   /* the outer pair is a factor of 1.2 apart, so not every pair is close */
        {{1.0, 1.1, std::nan("")}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tvexp::allPairsTooClose(c.e), c.close) << c.e[0] << " " << c.e[1] << " " << c.e[2];
}
