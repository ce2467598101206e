// Guided filters against a direct evaluation on whole integral tables (so a
// cache fault shows), small radii the row cache must hold, a noisy step that
// must be smoothed but kept, and the integer filter's log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "primitives/img_internal.h"
#include "support/log_capture.h"
#include "tervane_hdr.h"

namespace {

/* Whole-image box means of a w x h map of values (64-bit sums). */
struct Box {
    int w, h;
    // Row 0 and column 0 stay zero, so a window touching the top or left edge needs no special
    // case.
    std::vector<int64_t> t; /* (w + 1) x (h + 1) */
    template <typename F>
    Box(int w_, int h_, F v) : w(w_), h(h_), t((size_t)(w + 1) * (h + 1), 0)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t[(size_t)(y + 1) * (w + 1) + x + 1] = v(x, y) + t[(size_t)y * (w + 1) + x + 1] +
                                                       t[(size_t)(y + 1) * (w + 1) + x] - t[(size_t)y * (w + 1) + x];
    }
    // The window is clipped to the image and the sum is divided by the clipped count: a corner
    // pixel with r = 1 averages 4 values, not 9. Division truncates toward zero, which matters for
    // negative maps. x + r + 1 is computed in int, so r must stay well below INT32_MAX.
    int32_t mean(int x, int y, int r) const
    {
        const int x0 = std::max(x - r, 0), x1 = std::min(x + r + 1, w), y0 = std::max(y - r, 0), y1 = std::min(y + r + 1, h);
        auto at = [&](int yy, int xx) { return t[(size_t)yy * (w + 1) + xx]; };
        const int64_t s = at(y1, x1) - at(y1, x0) - at(y0, x1) + at(y0, x0);
        return (int32_t)(s / ((int64_t)(x1 - x0) * (y1 - y0)));
    }
};

/* The filter evaluated directly: byteMap selects the 8-bit form. */
std::vector<int64_t> guidedModel(const std::vector<uint8_t> &I, const std::vector<int32_t> &P, int w, int h, int r,
                                 bool byteMap)
{
    // Added to the variance of the guide, which truncation cannot push below zero, so the divisor
    // is at least eps even where the guide is flat. The two filter forms use different values.
    const int64_t eps = byteMap ? 5 : 16;
    auto g = [&](int x, int y) { return (int64_t)I[(size_t)y * w + x]; };
    auto p = [&](int x, int y) { return (int64_t)P[(size_t)y * w + x]; };
    Box bI(w, h, g), bII(w, h, [&](int x, int y) { return g(x, y) * g(x, y); }), bP(w, h, p),
        bIP(w, h, [&](int x, int y) { return g(x, y) * p(x, y); });
    std::vector<int32_t> a((size_t)w * h), b((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t mI = bI.mean(x, y, r), mII = bII.mean(x, y, r), mP = bP.mean(x, y, r), mIP = bIP.mean(x, y, r);
            // The slope a is scaled by 256 and b carries the same scale, so the fraction survives
            // integer division until the final shift. b must be computed from the already
            // truncated a, or the rounding differs from the filter's.
            a[(size_t)y * w + x] = (int32_t)((mIP - mP * mI) * 256 / (mII - mI * mI + eps));
            b[(size_t)y * w + x] = (int32_t)(mP * 256 - a[(size_t)y * w + x] * mI);
        }
    Box bA(w, h, [&](int x, int y) { return (int64_t)a[(size_t)y * w + x]; }),
        bB(w, h, [&](int x, int y) { return (int64_t)b[(size_t)y * w + x]; });
    std::vector<int64_t> q((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The coefficients are averaged over the window a second time before being applied to
            // the pixel's own guide value. The shift removes the factor of 256 and rounds
            // negatives downward, unlike the division in mean. Only the byte form is clamped.
            int64_t v = ((int64_t)bA.mean(x, y, r) * g(x, y) + bB.mean(x, y, r)) >> 8;
            if (byteMap) v = std::clamp<int64_t>(v, 0, 255);
            q[(size_t)y * w + x] = v;
        }
    return q;
}

// Copies a packed w x h vector through the row pointers, so the image's own row spacing does not
// matter. The caller releases the result with release_img.
img *guide(const std::vector<uint8_t> &v, int w, int h)
{
    img *m = createimg(nullptr, w, h, 8, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m->access[y][x] = v[(size_t)y * w + x];
    return m;
}

// The row pointers address bytes, so each row is reinterpreted as 32-bit values; at32 reads
// results back the same way.
img *map32(const std::vector<int32_t> &v, int w, int h)
{
    img *m = createimg(nullptr, w, h, 32, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ((int32_t *)(void *)m->access[y])[x] = v[(size_t)y * w + x];
    return m;
}

int32_t at32(const img *m, int x, int y) { return ((const int32_t *)(const void *)m->access[y])[x]; }

TEST(GuidedFilter, MatchesTheDirectEvaluationForEveryRadiusAndSize)
{
    // Width, height, radius. Radius 0 reduces the window to the pixel itself, and the 3 x 20 and
    // 31 x 2 shapes have a side shorter than the window, so clipping happens at both ends at once.
    const int cases[][3] = {{1, 1, 4}, {9, 7, 0}, {9, 7, 1}, {12, 10, 2}, {23, 17, 4}, {3, 20, 4}, {31, 2, 3}};
    std::mt19937 rng(3);
    tvtest::LogCapture quiet;
    for (const auto &c : cases) {
        const int w = c[0], h = c[1], r = c[2];
        SCOPED_TRACE(testing::Message() << w << "x" << h << " r " << r);
        std::vector<uint8_t> I((size_t)w * h), P8((size_t)w * h);
        std::vector<int32_t> P((size_t)w * h);
        for (size_t i = 0; i < I.size(); ++i) {
            I[i] = (uint8_t)rng();
            P[i] = (int32_t)(rng() % 65536) - 32768; /* the whole supported range, negatives too */
            P8[i] = (uint8_t)rng();
        }
        img *gi = guide(I, w, h), *pi = map32(P, w, h), *qi = createimg(nullptr, w, h, 32, 1);
        guided_filter_1dI(nullptr, gi, pi, qi, r);
        const auto want = guidedModel(I, P, w, h, r, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(at32(qi, x, y), (int32_t)want[(size_t)y * w + x]) << x << "," << y;
        if (w == 1 && h == 1) {
            // With a single pixel the variance and covariance are 0, so a = 0 and b = 256 * P, and
            // the shift returns P unchanged.
            EXPECT_EQ(at32(qi, 0, 0), P[0]);
        }

        img *p8 = guide(P8, w, h), *q8 = createimg(nullptr, w, h, 8, 1);
        guided_filter_1d(nullptr, gi, p8, q8, r);
        // The model takes 32-bit input, so the byte map is widened for it.
        std::vector<int32_t> P8i(P8.begin(), P8.end());
        const auto want8 = guidedModel(I, P8i, w, h, r, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(q8->access[y][x], want8[(size_t)y * w + x]) << x << "," << y;
        for (img *m : {gi, pi, qi, p8, q8}) release_img(nullptr, &m);
    }
}

/* A radius beyond the image reaches no further pixel, so the largest radius
 * gives the result of the image's larger side (and no overflow). */
TEST(GuidedFilter, HugeRadiusFiltersAsTheWholeImage)
{
    const int w = 9, h = 7;
    std::mt19937 rng(3);
    std::vector<uint8_t> I((size_t)w * h), P8((size_t)w * h);
    std::vector<int32_t> P((size_t)w * h);
    for (size_t i = 0; i < I.size(); ++i) I[i] = (uint8_t)rng(), P8[i] = (uint8_t)rng(), P[i] = (int32_t)(rng() % 4096);
    img *gi = guide(I, w, h), *pi = map32(P, w, h), *p8 = guide(P8, w, h);
    img *q[4] = {createimg(nullptr, w, h, 32, 1), createimg(nullptr, w, h, 32, 1), createimg(nullptr, w, h, 8, 1),
                 createimg(nullptr, w, h, 8, 1)};
    tvtest::LogCapture quiet;
    // Two runs of the filter are compared here instead of using the model, whose window arithmetic
    // would overflow at this radius. From any pixel a radius of w = 9, the larger side, already
    // covers the whole image.
    guided_filter_1dI(nullptr, gi, pi, q[0], INT32_MAX);
    guided_filter_1dI(nullptr, gi, pi, q[1], w);
    guided_filter_1d(nullptr, gi, p8, q[2], INT32_MAX);
    guided_filter_1d(nullptr, gi, p8, q[3], w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(at32(q[0], x, y), at32(q[1], x, y)) << x << "," << y;
            ASSERT_EQ(q[2]->access[y][x], q[3]->access[y][x]) << x << "," << y;
        }
    for (img *m : {gi, pi, p8, q[0], q[1], q[2], q[3]}) release_img(nullptr, &m);
}

TEST(GuidedFilter, SmoothsANoisyStepAndKeepsTheStep)
{
    const int w = 48, h = 32, edge = 24;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 20.0);
    std::vector<uint8_t> I((size_t)w * h);
    std::vector<int32_t> P((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= edge;
            I[(size_t)y * w + x] = right ? 200 : 40;
            // The guide carries a clean step of 160 and the map a step of 200 with noise of
            // deviation 20. Away from the edge the flat guide gives a = 0, so the output is a
            // plain local average and the noise shrinks.
            P[(size_t)y * w + x] = (right ? 356 : 156) + (int32_t)std::lround(noise(rng));
        }
    img *gi = guide(I, w, h), *pi = map32(P, w, h), *qi = createimg(nullptr, w, h, 32, 1);
    tvtest::LogCapture quiet;
    guided_filter_1dI(nullptr, gi, pi, qi, 4);
    double dev[2] = {0, 0};
    int n[2] = {0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int side = x >= edge;
            const double e = at32(qi, x, y) - (side ? 356 : 156);
            // Squared errors are collected per side against the noise-free level, so the root
            // below is the remaining noise, with any blur at the edge counted in.
            dev[side] += e * e, ++n[side];
        }
    for (int s = 0; s < 2; ++s) EXPECT_LT(std::sqrt(dev[s] / n[s]), 8.0) << "noise of 20 is not smoothed";
    for (int y = 0; y < h; ++y) /* the two pixels beside the edge still differ by most of the step */
        EXPECT_GT(at32(qi, edge, y) - at32(qi, edge - 1, y), 150) << y;
    for (img *m : {gi, pi, qi}) release_img(nullptr, &m);
}

TEST(GuidedFilter, IntegerFilterLogsItsBuffersInOrder)
{
    std::vector<uint8_t> I(6 * 5, 9);
    std::vector<int32_t> P(6 * 5, 3);
    img *gi = guide(I, 6, 5), *pi = map32(P, 6, 5), *qi = createimg(nullptr, 6, 5, 32, 1);
    tvtest::LogCapture log;
    guided_filter_1dI(nullptr, gi, pi, qi, 4);
    const auto lines = log.lines();
    // Builds the expected names in logging order: 2 images with 5 items and 6 caches with 5 items,
    // 40 lines in all. A reordered, missing or additional line fails the test.
    std::vector<std::string> items;
    for (const char *m : {"img_a", "img_b"})
        for (const char *f : {"", "->width", "->height", "->imageData", "->access"}) items.push_back(std::string(m) + f);
    for (const char *c : {"iI", "iI2", "iP", "iIP", "iA", "iB"})
        for (const char *f : {"", "->pCanBuf", "->pCanBuf0", "->pCanIndex", "->ppAccess"}) items.push_back(std::string(c) + f);
    ASSERT_EQ(lines.size(), items.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, 4);
        EXPECT_EQ(lines[i].tag, "Tervane-HDR");
        const std::string head = "h hdr guided_filter_1dI " + items[i] + "=";
        std::string text = lines[i].text;
        // One trailing newline is dropped so that the value can be compared exactly.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
        const std::string value = text.substr(head.size());
        if (items[i].find("->width") != std::string::npos) {
            EXPECT_EQ(value, "6");
        } else if (items[i].find("->height") != std::string::npos) {
            EXPECT_EQ(value, "5");
        } else {
            // Pointer values change from run to run, so only their form is checked: 0x followed by
            // at least one lowercase hex digit.
            EXPECT_TRUE(value.size() > 2 && value.compare(0, 2, "0x") == 0 &&
                        value.find_first_not_of("0123456789abcdef", 2) == std::string::npos)
                << text;
        }
    }
    // Constant inputs make a = 0 and b = 3 * 256, so the filter must return 3.
    EXPECT_EQ(at32(qi, 2, 2), 3);
    for (img *m : {gi, pi, qi}) release_img(nullptr, &m);
}

TEST(IntegralRows, BuildsOnlyAbovePresentRowsAndReusesReleasedSlots)
{
    img *src = createimg(nullptr, 3, 4, 8, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) src->access[y][x] = (uint8_t)(y * 3 + x + 1);
    // The last argument allows two table rows at a time. Image row y is stored in ppAccess[y + 1]
    // and is built on ppAccess[y], so rows have to be added from the top down.
    integral_rows *c = integral_rows_create(nullptr, 3, 4, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(integral_rows_add_u8(c, src, 1, 1), 0); /* row 1 absent */
    EXPECT_EQ(c->ppAccess[2], nullptr);
    EXPECT_EQ(integral_rows_add_u8(c, src, 0, 1), 1);
    int64_t *first = c->ppAccess[1];
    EXPECT_EQ(integral_rows_add_u8(c, src, 0, 2), 1); /* present: kept as it was */
    EXPECT_EQ(c->ppAccess[1], first);
    // The first row sums to 1 + 2 + 3 = 6, and the repeated call with a different last argument
    // must not have changed it.
    EXPECT_EQ(first[3], 6);
    EXPECT_EQ(integral_rows_add_u8(c, src, 1, 1), 0); /* both slots taken */
    // Gives up the table row above index 1 but keeps ppAccess[1], which the next add builds on and
    // the sum below subtracts.
    integral_rows_release(c, 1);
    EXPECT_EQ(c->ppAccess[0], nullptr);
    EXPECT_EQ(integral_rows_add_u8(c, src, 1, 1), 1);
    EXPECT_EQ(integral_rows_sum(c, 0, 3, 1, 2), 4 + 5 + 6);
    integral_rows_free(nullptr, &c);
    EXPECT_EQ(c, nullptr);
    release_img(nullptr, &src);
}

} // namespace
