/* Motion grid from matched points: the affine check, the mean and its limit,
 * the fallback to the mean, and the node weights. */
#include <gtest/gtest.h>

#include <vector>

#include "tervane_hdr.h"

namespace {

struct Points {
    std::vector<float> rx, ry, dx, dy;
    std::vector<int32_t> flags;
    void add(float x, float y, float u, float v)
    {
        rx.push_back(x);
        ry.push_back(y);
        dx.push_back(u);
        dy.push_back(v);
        flags.push_back(0);
    }
    int n() const { return (int)rx.size(); }
};

/* n points spread over a w x h image, all displaced by (u, v). */
Points translation(int n, float u, float v, int w = 400, int h = 300)
{
    Points p;
    for (int i = 0; i < n; ++i)
        p.add((float)(17 + (i * 71) % (w - 30)), (float)(11 + (i * i * 53 + 7 * i) % (h - 20)), u, v);
    return p;
}

int32_t fit(Points &p, int w, int h, std::vector<float> &gx, std::vector<float> &gy, float &mx, float &my)
{
    const int nodes = ((w + 127) / 128 + 1) * ((h + 127) / 128 + 1);
    gx.assign(nodes, -99.0f);
    gy.assign(nodes, -99.0f);
    return QEV_CalcGridOffsetXY(p.flags.data(), p.rx.data(), p.ry.data(), p.dx.data(), p.dy.data(), p.n(), w, h, 7,
                                gx.data(), gy.data(), &mx, &my);
}

TEST(VisionMotionGrid, DegenerateSetsFailWithoutTouchingTheOutputs)
{
    std::vector<float> gx, gy;
    float mx = 5.0f, my = 6.0f;
    Points three = translation(3, 1, 1);
    three.flags = {7, 8, 9};
    EXPECT_EQ(fit(three, 400, 300, gx, gy, mx, my), QEV_ERR_FORMAT);
    EXPECT_EQ(three.flags, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(mx, 5.0f);
    EXPECT_EQ(gx[0], -99.0f);

    Points far = translation(10, 81, 0); /* beyond 80 pixels: every first weight is 0 */
    EXPECT_EQ(fit(far, 400, 300, gx, gy, mx, my), QEV_ERR_FORMAT);
    Points row;
    for (int i = 0; i < 10; ++i) row.add((float)(10 * i), 50.0f, 1, 1); /* one row: singular */
    EXPECT_EQ(fit(row, 400, 300, gx, gy, mx, my), QEV_ERR_FORMAT);
    EXPECT_EQ(gx[0], -99.0f);
}

TEST(VisionMotionGrid, TranslationFillsEveryNodeAndTheLimitIsATenth)
{
    std::vector<float> gx, gy;
    float mx, my;
    struct Case {
        int n;
        float u, v;
        int32_t status;
    } cases[] = {
        {12, 3.0f, -2.0f, QEV_OK},          /* node fit */
        {6, 3.0f, -2.0f, QEV_OK},           /* six points still fit per node */
        {5, 3.0f, -2.0f, QEV_GRID_MEAN},    /* five: the mean everywhere */
        {12, 40.0f, 30.0f, QEV_OK},         /* exactly a tenth of 400 x 300 passes */
        {12, 40.5f, 0.0f, QEV_ERR_MOTION},  /* beyond it */
        {12, 0.0f, -30.5f, QEV_ERR_MOTION},
    };
    for (const Case &c : cases) {
        Points p = translation(c.n, c.u, c.v);
        EXPECT_EQ(fit(p, 400, 300, gx, gy, mx, my), c.status) << c.n << " " << c.u << " " << c.v;
        EXPECT_FLOAT_EQ(mx, c.u);
        EXPECT_FLOAT_EQ(my, c.v);
        if (c.status == QEV_ERR_MOTION) {
            EXPECT_EQ(gx[0], -99.0f);
            continue;
        }
        for (size_t k = 0; k < gx.size(); ++k) {
            ASSERT_FLOAT_EQ(gx[k], c.u);
            ASSERT_FLOAT_EQ(gy[k], c.v);
        }
    }
}

TEST(VisionMotionGrid, PointsOffTheCommonMotionAreDropped)
{
    /* 20 points move by (2, 1); 3 points move by (30, -25): the affine fit
     * reweights them away and the grid follows the majority. */
    Points p = translation(20, 2.0f, 1.0f);
    p.add(100, 100, 30, -25);
    p.add(200, 150, 30, -25);
    p.add(300, 50, 30, -25);
    std::vector<float> gx, gy;
    float mx, my;
    EXPECT_EQ(fit(p, 400, 300, gx, gy, mx, my), QEV_OK);
    EXPECT_NEAR(mx, 2.0f, 1e-4);
    EXPECT_NEAR(my, 1.0f, 1e-4);
    for (int k = 20; k < 23; ++k) EXPECT_EQ(p.flags[k], 0);
    for (size_t k = 0; k < gx.size(); ++k) EXPECT_NEAR(gx[k], 2.0f, 1e-3);
}

TEST(VisionMotionGrid, LocalMotionShowsInTheNodesNearIt)
{
    /* A displacement field that varies smoothly (an affine motion): the
     * nodes follow it where the points are. */
    Points p;
    for (int y = 10; y < 300; y += 29)
        for (int x = 10; x < 400; x += 37) p.add((float)x, (float)y, 1.0f + 0.01f * x, -0.5f + 0.005f * y);
    std::vector<float> gx, gy;
    float mx, my;
    ASSERT_EQ(fit(p, 400, 300, gx, gy, mx, my), QEV_OK);
    const int fw = (400 + 127) / 128 + 1;
    EXPECT_NEAR(gx[1 * fw + 1], 1.0f + 0.01f * 128, 0.4f);
    EXPECT_NEAR(gx[1 * fw + 3], 1.0f + 0.01f * 384, 0.6f); /* an edge node leans to the mean */
    EXPECT_LT(gx[1 * fw + 1], gx[1 * fw + 3]);
}

TEST(VisionMotionGrid, NodeWeightsFallWithDistance)
{
    /* Node (0, 0): two points on it with displacement 0 and two 8 pixels away
     * with displacement 1 weigh 1 and 2/3, so the node holds 0.4. */
    std::vector<float> rx = {0, 0, 8, 8}, ry = {0, 0, 1, 1}, dx = {0, 0, 0, 0}, dy = {0, 0, 1, 1};
    std::vector<int32_t> flags = {1, 1, 1, 1};
    std::vector<float> gx(4), gy(4);
    EXPECT_EQ(QEV_simpleGridFitWithWeight(rx.data(), ry.data(), dx.data(), dy.data(), flags.data(), 4, 100, 100, 7,
                                          gx.data(), gy.data()),
              4);
    EXPECT_NEAR(gy[0], (2.0 / 3.0 * 2) / (2 + 2.0 / 3.0 * 2), 1e-6);
    flags[3] = 0; /* below four flagged points every node is zero */
    QEV_simpleGridFitWithWeight(rx.data(), ry.data(), dx.data(), dy.data(), flags.data(), 4, 100, 100, 7, gx.data(),
                                gy.data());
    EXPECT_EQ(gy[0], 0.0f);
}

TEST(VisionMotionGrid, ResidualThresholdBelowMinusOneCountsFromBinZero)
{
    Points p = translation(10, 1.0f, 1.0f);
    p.dx[3] = 9.0f;
    /* every point counts as an outlier, so the fit runs until it converges */
    EXPECT_EQ(QEV_affineFilter(p.rx.data(), p.ry.data(), p.dx.data(), p.dy.data(), p.flags.data(), p.n(), 0.2, -50),
              QEV_OK);
}

TEST(VisionMotionGrid, ScaledGridCarriesTheDisplacementToTheDestinationSize)
{
    Points p = translation(12, 2.0f, -1.0f, 200, 150);
    std::vector<float> gx(((400 + 127) / 128 + 1) * ((300 + 127) / 128 + 1)), gy(gx.size());
    EXPECT_EQ(QEV_CalcGridOffsetXY_Scale(p.flags.data(), p.rx.data(), p.ry.data(), p.dx.data(), p.dy.data(), p.n(),
                                         200, 150, 400, 300, 7, gx.data(), gy.data()),
              QEV_OK);
    for (size_t k = 0; k < gx.size(); ++k) {
        EXPECT_NEAR(gx[k], 4.0f, 1e-4);
        EXPECT_NEAR(gy[k], -2.0f, 1e-4);
    }
}

} // namespace
