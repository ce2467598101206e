// Q14 multiply and sub-pixel windows: exact values on ramps, the border rule
// against a per-sample model over windows leaving the image on every side,
// the truncation toward zero, and far-off centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

struct Img {
    int w, h;
    std::vector<uint8_t> px;
    int p(int y, int x) const { return px[(size_t)y * w + x]; }
};

Img randomImg(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    Img im{w, h, std::vector<uint8_t>((size_t)w * h)};
    for (auto &v : im.px) v = (uint8_t)rng();
    return im;
}

/* The window sample by sample: a sample whose column (row) lies in the
 * image's interpolable range is interpolated along that axis, any other
 * takes the nearest edge column (row) alone. */
std::vector<int32_t> model(const Img &im, int winW, int winH, float x, float y)
{
    const float cx = x - (float)((winW - 1) >> 1), cy = y - (float)((winH - 1) >> 1);
    const int ix = (int)cx, iy = (int)cy;
    const int fx = (int)((cx - ix) * 16384.0f), fy = (int)((cy - iy) * 16384.0f);
    const int fxy = (int)(((int64_t)fx * fy) >> 14);
    const int w00 = 16384 - fy - fx + fxy, w01 = fx - fxy, w10 = fy - fxy, w11 = fxy;
    std::vector<int32_t> out((size_t)winW * winH);
    for (int i = 0; i < winH; ++i)
        for (int j = 0; j < winW; ++j) {
            const int X = ix + j, Y = iy + i;
            const bool xin = X >= 0 && X < im.w - 1, yin = Y >= 0 && Y < im.h - 1;
            const int xc = std::clamp(X, 0, im.w - 1), yc = std::clamp(Y, 0, im.h - 1);
            int v;
            if (xin && yin)
                v = w00 * im.p(yc, xc) + w01 * im.p(yc, xc + 1) + w10 * im.p(yc + 1, xc) + w11 * im.p(yc + 1, xc + 1);
            else if (xin)
                v = im.p(yc, xc) * (16384 - fx) + im.p(yc, xc + 1) * fx;
            else if (yin)
                v = im.p(yc, xc) * (16384 - fy) + im.p(yc + 1, xc) * fy;
            else
                v = im.p(yc, xc) << 14;
            out[(size_t)i * winW + j] = v;
        }
    return out;
}

std::vector<int32_t> window(const Img &im, int winW, int winH, float x, float y)
{
    const int pitchVals = winW + 3; /* padded rows, the padding must stay */
    std::vector<int32_t> buf((size_t)pitchVals * winH + 1, 0x13579BDF);
    EXPECT_EQ(QEV_icmGetRectSubPix_8u32s_C1R(im.px.data(), im.w, im.w, im.h, buf.data(), pitchVals * 4 + 2, winW,
                                             winH, x, y),
              0);
    std::vector<int32_t> out((size_t)winW * winH);
    for (int i = 0; i < winH; ++i)
        for (int j = 0; j < pitchVals; ++j) {
            if (j < winW)
                out[(size_t)i * winW + j] = buf[(size_t)i * pitchVals + j];
            else
                EXPECT_EQ(buf[(size_t)i * pitchVals + j], 0x13579BDF) << "wrote past the window";
        }
    EXPECT_EQ(buf.back(), 0x13579BDF);
    return out;
}

} // namespace

TEST(VisionQ14, MultiplyMatchesTheWideProductWhereItFits)
{
    EXPECT_EQ(QEV_QJ_Mul(16384, 16384), 16384);
    EXPECT_EQ(QEV_QJ_Mul(-16384, 8192), -8192);
    EXPECT_EQ(QEV_QJ_Mul(255 << 14, -12288), -(255 * 12288));
    std::mt19937 rng(1);
    for (int k = 0; k < 2000; ++k) {
        const int32_t a = (int32_t)(rng() % 65536) - 32768, b = (int32_t)(rng() % 65536) - 32768;
        EXPECT_EQ(QEV_QJ_Mul(a, b), (int32_t)(((int64_t)a * b) >> 14)) << a << " " << b;
        const int32_t s = (int32_t)(rng() % 256) << 14;
        EXPECT_EQ(QEV_QJ_Mul(s, b), (int32_t)(((int64_t)s * b) >> 14)) << "multiples of 16384 are exact";
    }
    /* large operands wrap instead of trapping */
    (void)QEV_QJ_Mul(INT32_MAX, INT32_MAX);
    (void)QEV_QJ_Mul(INT32_MIN, INT32_MAX);
}

TEST(VisionSubPix, RampsInterpolateAndExtrapolateExactly)
{
    Img ramp{24, 20, std::vector<uint8_t>(480)};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) ramp.px[(size_t)y * 24 + x] = (uint8_t)(5 * x + 7 * y);
    /* whole-pixel centre: the pixels times 16384 */
    auto w = window(ramp, 5, 3, 10.0f, 8.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(w[(size_t)i * 5 + j], ramp.p(7 + i, 8 + j) << 14);
    /* quarter and half pixels on the ramp */
    w = window(ramp, 5, 5, 9.25f, 6.5f);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(w[(size_t)i * 5 + j], (5 * (7 + j) * 4 + 5 + 7 * (4 + i) * 4 + 14) * 4096);
    /* x = 0.25, width 3: cx = -0.75 truncates to 0 with fx = -12288, so the
     * first column extrapolates from columns 0 and 1 */
    w = window(ramp, 3, 1, 0.25f, 2.0f);
    EXPECT_EQ(w[0], ramp.p(2, 0) * (16384 + 12288) - ramp.p(2, 1) * 12288);
    EXPECT_EQ(w[0], (14 << 14) - 5 * 12288);
}

TEST(VisionSubPix, BorderRuleOnEverySide)
{
    const Img im = randomImg(17, 13, 9);
    /* touching the right and bottom edges takes the border path */
    EXPECT_EQ(window(im, 5, 5, 14.0f, 10.0f), model(im, 5, 5, 14.0f, 10.0f));
    /* a window wholly left of the image repeats the first column */
    const auto left = window(im, 4, 3, -20.3f, 5.6f);
    EXPECT_EQ(left, model(im, 4, 3, -20.3f, 5.6f));
    for (int i = 0; i < 3; ++i)
        for (int j = 1; j < 4; ++j) EXPECT_EQ(left[(size_t)i * 4 + j], left[(size_t)i * 4]);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-25.0f, 45.0f);
    for (int k = 0; k < 3000; ++k) {
        const int winW = 1 + (int)(rng() % 23), winH = 1 + (int)(rng() % 23);
        const float x = pos(rng), y = pos(rng);
        ASSERT_EQ(window(im, winW, winH, x, y), model(im, winW, winH, x, y))
            << winW << " x " << winH << " at " << x << ", " << y;
    }
    /* one-pixel-wide and one-row images */
    const Img col = randomImg(1, 6, 2), row = randomImg(6, 1, 3);
    EXPECT_EQ(window(col, 3, 3, 0.3f, 2.7f), model(col, 3, 3, 0.3f, 2.7f));
    EXPECT_EQ(window(row, 3, 3, 2.3f, 0.4f), model(row, 3, 3, 2.3f, 0.4f));
}

TEST(VisionSubPix, FarOffCentresGiveTheReplicatedEdge)
{
    const Img im = randomImg(9, 7, 4);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float x, y;
        int px, py; /* the corner every sample repeats */
    } far[] = {{1e30f, 1e30f, 8, 6}, {-1e30f, -1e30f, 0, 0}, {inf, -inf, 8, 0}, {-3e9f, 2e9f, 0, 6}, {nan, nan, 0, 0}};
    for (const auto &c : far)
        for (int32_t v : window(im, 3, 3, c.x, c.y)) EXPECT_EQ(v, im.p(c.py, c.px) << 14) << c.x << " " << c.y;
    /* far below: every row repeats the last image row, interpolated along x */
    const auto below = window(im, 4, 3, 3.5f, 1e9f);
    EXPECT_EQ(below[0], (im.p(6, 2) + im.p(6, 3)) * 8192);
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(below[(size_t)i * 4 + j], below[j]);
    /* a window height or width below one writes nothing */
    int32_t keep = 42;
    EXPECT_EQ(QEV_icmGetRectSubPix_8u32s_C1R(im.px.data(), 9, 9, 7, &keep, 4, 3, 0, 2.0f, 2.0f), 0);
    EXPECT_EQ(keep, 42);
}
