// Corner detector: checkerboard corners at their true positions, the
// picking rules (order, exclusion radius), every status path and the
// release of its blocks when an allocation fails.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

struct Gray {
    int w, h;
    std::vector<uint8_t> px;
    cmMat m;
    Gray(int w_, int h_, uint8_t v = 0) : w(w_), h(h_), px((size_t)w_ * h_, v)
    {
        QEV_cmInitMatHeader(&m, h, w, 0, px.data(), w);
    }
    uint8_t &at(int x, int y) { return px[(size_t)y * w + x]; }
};

struct Found {
    int32_t status, count;
    std::vector<float> xy;
};

Found detect(Gray &g, int32_t maxCount, float quality, int32_t dist, MHandle pool = nullptr)
{
    Found f;
    f.xy.assign((size_t)2 * maxCount + 2, -1.0f);
    f.count = maxCount;
    f.status = QEV_cmGoodFeaturesToTrack(pool, &g.m, f.xy.data(), &f.count, quality, dist);
    EXPECT_EQ(f.xy[(size_t)2 * maxCount], -1.0f) << "wrote past the caller's count";
    return f;
}

void dot(Gray &g, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) g.at(x + dx, y + dy) = 255;
}

} // namespace

TEST(VisionCorners, CheckerboardCornersAtTheirTruePositions)
{
    /* 9 x 9 squares of 12 pixels, offset so the grid does not touch the
     * strip boundaries in a regular way; tall enough for several strips */
    const int sq = 12, off = 5, n = 6;
    Gray g(off * 2 + sq * n, off * 2 + sq * n + 3, 40);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const int cx = (x - off) / sq, cy = (y - off) / sq;
            if (x >= off && y >= off && cx < n && cy < n && ((cx + cy) & 1)) g.at(x, y) = 210;
        }
    /* inner crossings lie between pixels off + k sq - 1 and off + k sq */
    std::vector<std::pair<float, float>> truth;
    for (int j = 1; j < n; ++j)
        for (int i = 1; i < n; ++i) truth.push_back({off + i * sq - 0.5f, off + j * sq - 0.5f});
    Found f = detect(g, 60, 0.01f, 5);
    ASSERT_EQ(f.status, 0);
    /* every pick lies on a grid crossing of the board (the outer ones are
     * corners of the squares against the background), within half a pixel
     * on both axes; each inner crossing is found once */
    ASSERT_GE(f.count, (int)truth.size());
    std::vector<int> hits(truth.size(), 0);
    for (int k = 0; k < f.count; ++k) {
        const float gx = (f.xy[2 * k] + 0.5f - off) / sq, gy = (f.xy[2 * k + 1] + 0.5f - off) / sq;
        EXPECT_LE(std::fabs(gx - std::round(gx)) * sq, 0.51f) << k;
        EXPECT_LE(std::fabs(gy - std::round(gy)) * sq, 0.51f) << k;
        for (size_t t = 0; t < truth.size(); ++t)
            if (std::fabs(f.xy[2 * k] - truth[t].first) <= 0.5f && std::fabs(f.xy[2 * k + 1] - truth[t].second) <= 0.5f)
                ++hits[t];
    }
    for (size_t t = 0; t < truth.size(); ++t) EXPECT_EQ(hits[t], 1) << "crossing " << t;
}

TEST(VisionCorners, PickingOrderAndExclusionRadius)
{
    /* two identical dots on one row, 10 pixels apart: equal responses */
    Gray g(40, 24);
    dot(g, 10, 12);
    dot(g, 20, 12);
    Found a = detect(g, 2, 0.01f, 10);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(a.count, 2);
    EXPECT_LT(a.xy[0], 15.0f) << "of equal maxima the earlier one wins";
    EXPECT_EQ(a.xy[2] - a.xy[0], 10.0f) << "a pixel at exactly the distance keeps its response";
    EXPECT_EQ(a.xy[3], a.xy[1]);
    Found b = detect(g, 2, 0.01f, 11);
    ASSERT_EQ(b.count, 2);
    EXPECT_NE(b.xy[2] - b.xy[0], 10.0f);
    /* distance 0 clears nothing: the same maximum again and again */
    Found c = detect(g, 4, 0.01f, 0);
    ASSERT_EQ(c.count, 4);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(c.xy[2 * k], c.xy[0]);
        EXPECT_EQ(c.xy[2 * k + 1], c.xy[1]);
    }
    /* a dot on the border row has its response computed but never picked */
    Gray e(20, 20);
    for (int x = 8; x <= 10; ++x) e.at(x, 0) = e.at(x, 1) = 255;
    Found d = detect(e, 5, 0.01f, 2);
    ASSERT_EQ(d.status, 0);
    for (int k = 0; k < d.count; ++k) EXPECT_GE(d.xy[2 * k + 1], 1.0f);
}

TEST(VisionCorners, FlatAndTinyImagesYieldNothing)
{
    for (auto sz : {std::pair<int, int>{30, 30}, {2, 2}, {1, 5}, {5, 2}, {3, 3}}) {
        Gray g(sz.first, sz.second, 128);
        Found f = detect(g, 8, 0.01f, 3);
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.count, 0) << sz.first << " x " << sz.second;
    }
    /* three rows: one interior row, which the one-call path handles */
    Gray t(9, 3);
    t.at(4, 1) = 255;
    Found f = detect(t, 3, 0.01f, 1);
    EXPECT_EQ(f.status, 0);
}

TEST(VisionCorners, StatusPaths)
{
    Gray g(16, 16);
    dot(g, 8, 8);
    float xy[8];
    int32_t count = 4;
    uint32_t junk[10] = {};
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, junk, xy, &count, 0.01f, 2), QEV_CM_NULLPTR);
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &g.m, xy, nullptr, 0.01f, 2), QEV_CM_NULLPTR);
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &g.m, nullptr, &count, 0.01f, 2), QEV_CM_NULLPTR);
    EXPECT_EQ(count, 0);
    count = 0;
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &g.m, xy, &count, 0.01f, 2), QEV_CM_BADARG);
    cmMat three;
    QEV_cmInitMatHeader(&three, 4, 4, 16, g.px.data(), 0);
    count = 4;
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &three, xy, &count, 0.01f, 2), QEV_CM_NOTONECHANNEL);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &three, xy, nullptr, 0.01f, 2), QEV_CM_NOTONECHANNEL);
    cmImage hdr;
    QEV_cmInitImageHeader(&hdr, 16, 16, 8, 1, 0, 4);
    count = 4;
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &hdr, xy, &count, 0.01f, 2), QEV_CM_NULLPTR) << "no data";
    /* a quality above one thresholds every response away */
    count = 4;
    EXPECT_EQ(QEV_cmGoodFeaturesToTrack(nullptr, &g.m, xy, &count, 1.5f, 2), 0);
    EXPECT_EQ(count, 0);
}

TEST(VisionCorners, FailedAllocationsReleaseEverything)
{
    Gray g(24, 30);
    dot(g, 12, 15);
    /* the response image header and data, two Sobel states, the box state,
     * the work block */
    for (long n = 1; n <= 6; ++n) {
        float xy[8];
        int32_t count = 4;
        tv_fail_alloc_after(n);
        const int32_t r = QEV_cmGoodFeaturesToTrack(nullptr, &g.m, xy, &count, 0.01f, 2);
        tv_fail_alloc_after(0);
        EXPECT_EQ(r, n <= 2 ? QEV_CM_NULLPTR : QEV_CM_NOMEM) << n;
        EXPECT_EQ(count, 0);
    }
    std::vector<uint64_t> mem(1 << 14);
    MHandle pool = MMemMgrCreate(mem.data(), mem.size() * 8);
    const int32_t before = GetMaxAllocMemSize(pool);
    Found f = detect(g, 4, 0.01f, 2, pool);
    EXPECT_EQ(f.status, 0);
    EXPECT_GT(f.count, 0);
    EXPECT_EQ(GetMaxAllocMemSize(pool), before);
}
