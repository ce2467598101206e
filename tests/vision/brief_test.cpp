/* Binary patch descriptor: distances, the edge rule and the strict comparison. */
#include <gtest/gtest.h>

#include <vector>

#include "tervane_hdr.h"
#include "vision/vision2_internal.h"
#include "vision/vision_fixtures.h"

namespace {

// The seed fixes the bytes, because the output sequence of std::mt19937 is defined by the
// standard. Rows are packed, so callers pass the width as the pitch too.
std::vector<uint8_t> noisePlane(int w, int h, unsigned seed)
{
    std::mt19937 g(seed);
    std::vector<uint8_t> p((size_t)w * h);
    for (auto &b : p) b = (uint8_t)(g() & 255);
    return p;
}

TEST(VisionBrief, EqualPatchesAreAtDistanceZeroAndComplementAt256)
{
    const int w = 64, h = 48;
    auto a = noisePlane(w, h, 1);
    std::vector<uint8_t> b(a); /* the patch around (40, 30) is shared with a shifted copy */
    // What a holds at x = 40 lands at x = 35 in b, which is why the first check pairs (40, 30)
    // with (35, 30). The last five columns keep a's unshifted bytes, so a patch reaching x >= 59
    // would not match.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 5 < w; ++x) b[y * w + x] = a[y * w + x + 5];
    EXPECT_EQ(QEV_GetBriefDist(a.data(), w, w, h, b.data(), w, w, h, 40, 30, 35, 30), 0);
    EXPECT_GT(QEV_GetBriefDist(a.data(), w, w, h, a.data(), w, w, h, 20, 20, 40, 28), 60);

    uint8_t d[32], c[32];
    ASSERT_EQ(QEV_ExtractBriefDescriptor(a.data(), w, w, h, 30, 20, d), d);
    for (int k = 0; k < 32; ++k) c[k] = (uint8_t)~d[k];
    EXPECT_EQ(QEV_GetHammingDist(d, c), 256);
    // A null argument reports 256, the same value as a full complement, so the distance alone
    // can't tell the two apart.
    EXPECT_EQ(QEV_GetHammingDist(d, nullptr), 256);
    EXPECT_EQ(QEV_GetBriefDist(nullptr, w, w, h, a.data(), w, w, h, 1, 1, 1, 1), 256);
    EXPECT_EQ(QEV_ExtractBriefDescriptor(nullptr, w, w, h, 1, 1, d), nullptr);
}

TEST(VisionBrief, PointsNearTheEdgeSeeTheEdgePixelsRepeated)
{
    const int w = 30, h = 25, pad = 18;
    auto a = noisePlane(w, h, 2);
    const int W = w + 2 * pad, H = h + 2 * pad;
    std::vector<uint8_t> big((size_t)W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = std::min(std::max(x - pad, 0), w - 1), sy = std::min(std::max(y - pad, 0), h - 1);
            big[y * W + x] = a[sy * w + sx];
        }
    // The points include corners and one outside the image. (-3, 40) maps to (15, 58) in the
    // padded copy; samples that run past row 60 there still meet the same repeated edge pixels.
    const int pts[][2] = {{0, 0}, {w - 1, h - 1}, {5, 12}, {29, 0}, {-3, 40}};
    for (auto &p : pts) {
        uint8_t da[32], db[32];
        QEV_ExtractBriefDescriptor(a.data(), w, w, h, p[0], p[1], da);
        const int bx = std::min(std::max(p[0], -pad), w - 1 + pad) + pad;
        const int by = std::min(std::max(p[1], -pad), h - 1 + pad) + pad;
        if (p[0] != bx - pad || p[1] != by - pad) continue; /* beyond the padded copy */
        QEV_ExtractBriefDescriptor(big.data(), W, W, H, bx, by, db);
        EXPECT_EQ(QEV_GetHammingDist(da, db), 0) << p[0] << "," << p[1];
    }
    /* far outside: every sample is a corner pixel, the patch is flat */
    uint8_t d[32];
    // 2000000000 leaves room below INT32_MAX for the pattern offsets to be added before clamping.
    QEV_ExtractBriefDescriptor(a.data(), w, w, h, -1000000, 2000000000, d);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(d[k], 0);
}

TEST(VisionBrief, BitsCompareBoxSumsStrictly)
{
    const int w = 60, h = 60, x = 30, y = 30;
    // With a constant plane every 7 x 7 box sums to 49 * 77 = 3773, so a non-strict comparison
    // would set every bit.
    std::vector<uint8_t> flat((size_t)w * h, 77);
    uint8_t d[32];
    QEV_ExtractBriefDescriptor(flat.data(), w, w, h, x, y, d);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(d[k], 0) << "equal sums give 0";

    /* Brighten the 7 x 7 box of the first pair's first point only: bit 0 of
     * byte 0 becomes 1. */
    const int *p = tvv_briefPattern[0];
    std::vector<uint8_t> one(flat);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int px = x + p[0] + dx, py = y + p[1] + dy;
            const int qx = px - (x + p[2]), qy = py - (y + p[3]);
            // Pixels shared by both boxes would raise both sums. Skipping them leaves the second
            // at 3773, while each pixel written adds 200 - 77 = 123 to the first.
            if (qx >= -3 && qx <= 3 && qy >= -3 && qy <= 3) continue; /* keep the second box flat */
            one[py * w + px] = 200;
        }
    QEV_ExtractBriefDescriptor(one.data(), w, w, h, x, y, d);
    // Only bit 0 is checked, since boxes of other pairs may also cover brightened pixels.
    EXPECT_EQ(d[0] & 1, 1);
}

} // namespace
