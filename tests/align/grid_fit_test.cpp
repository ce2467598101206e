#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tervane_hdr.h"

namespace {

/* A W x H offset grid with the left (column 1) and right (column W - 3)
 * samples of rows 1..H - 3 set, the rest 0. */
struct Grid {
    int W, H;
    std::vector<int32_t> v;
    Grid(int w, int h) : W(w), H(h), v((size_t)w * h, 0) {}
    int32_t &at(int r, int c) { return v[(size_t)r * W + c]; }
    void column(int c, const std::vector<int32_t> &s)
    {
        for (size_t i = 0; i < s.size(); ++i) at((int)i + 1, c) = s[i];
    }
    int32_t fit(int useMiddle, double *sl = nullptr, double *sr = nullptr)
    {
        return QEV_InterplateLocalOffset(v.data(), W, H, useMiddle, sl, sr);
    }
};

} // namespace

TEST(GridFit, AffineMotionIsReproducedDespiteAnOutlier)
{
    /* Offsets of a motion 3 - 2 c + r at node (r, c), measured on the left
     * and right tile columns of a 2816 x 2304 frame; one right sample is
     * off by 20. The fit cleans it and fills every inner node. */
    const int W = 13, H = 11;
    Grid g(W, H);
    auto motion = [](int r, int c) { return 3 - 2 * c + r; };
    for (int r = 1; r <= H - 3; ++r) {
        g.at(r, 1) = motion(r, 1);
        g.at(r, W - 3) = motion(r, W - 3);
        g.at(r, W / 2) = 99; /* middle samples are ignored without the flag */
    }
    g.at(4, W - 3) += 20;
    double sl = 0, sr = 0;
    EXPECT_EQ(g.fit(0, &sl, &sr), 0);
    for (int r = 1; r <= H - 3; ++r)
        for (int c = 1; c <= W - 3; ++c) EXPECT_EQ(g.at(r, c), motion(r, c)) << r << "," << c;
    /* Border nodes stay for the post stage. */
    for (int c = 0; c < W; ++c) {
        EXPECT_EQ(g.at(0, c), 0);
        EXPECT_EQ(g.at(H - 2, c), 0);
    }
    EXPECT_DOUBLE_EQ(sl, 1.0); /* first-pass slopes, before the clean-up */
    EXPECT_NE(sr, 1.0);
}

TEST(GridFit, FilledNodesRoundHalvesAwayFromZero)
{
    /* Constant left and right lines on a six-node grid: column 2 lies
     * halfway between them. */
    struct Case {
        int32_t left, right, middle;
    };
    const Case cases[] = {{-2, -3, -3}, {2, 3, 3}, {-2, -1, -2}, {1, 2, 2}, {-1, 1, 0}};
    for (const Case &c : cases) {
        Grid g(6, 9);
        g.column(1, std::vector<int32_t>(6, c.left));
        g.column(3, std::vector<int32_t>(6, c.right));
        g.fit(0);
        for (int r = 1; r <= 6; ++r) EXPECT_EQ(g.at(r, 2), c.middle) << c.left << " " << c.right;
    }
}

TEST(GridFit, CleanUpRulesOnOneColumn)
{
    /* A 5-node-wide grid fills column 1 with the left line and column 2
     * with the right one, so both lines can be read back. */
    struct Case {
        int H;
        std::vector<int32_t> samples, fitted;
    };
    const Case cases[] = {
        /* eight rows: the fit starts at the first small sample (row 3),
         * rows 2..4 are smoothed top down: 8 5 7 8 8, line over 7 8 8 */
        {8, {8, 8, 2, 8, 8}, {6, 7, 7, 8, 8}},
        /* one outlier inside the column becomes the mean of its neighbours */
        {9, {0, 0, 0, 10, 0, 0}, {0, 0, 0, 0, 0, 0}},
        /* equal samples: no outlier, the line is the constant */
        {9, {-3, -3, -3, -3, -3, -3}, {-3, -3, -3, -3, -3, -3}},
        /* a single sample row is never fitted (the fit starts at row 2) */
        {4, {7}, {0}},
    };
    for (const Case &c : cases) {
        Grid g(5, c.H);
        g.column(1, c.samples);
        g.column(2, c.samples);
        g.fit(0);
        for (size_t i = 0; i < c.fitted.size(); ++i) {
            EXPECT_EQ(g.at((int)i + 1, 1), c.fitted[i]) << "H " << c.H << " row " << i + 1;
            EXPECT_EQ(g.at((int)i + 1, 2), c.fitted[i]) << "H " << c.H << " row " << i + 1;
        }
    }
}

TEST(GridFit, SmallGridsAreLeftOrOnlyCleaned)
{
    /* Up to three node rows (frames up to 256 high): nothing is written. */
    Grid low(6, 3);
    low.at(1, 1) = 5;
    double sl = 7, sr = 7;
    low.fit(1, &sl, &sr);
    EXPECT_EQ(low.at(1, 1), 5);
    EXPECT_EQ(sl, 0.0);
    EXPECT_EQ(sr, 0.0);

    /* Four node columns (frames up to 512 wide): the column is cleaned, no
     * row is filled, and nothing beyond the sample column changes. */
    Grid narrow(4, 9);
    narrow.column(1, {0, 0, 0, 10, 0, 0});
    narrow.fit(0);
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(narrow.at(r, 1), 0) << r;
    for (int r = 0; r < 9; ++r) EXPECT_EQ(narrow.at(r, 2), 0);

    /* Three node columns: the right samples sit on the border column 0. */
    Grid three(3, 9);
    three.column(1, {0, 0, 0, 10, 0, 0});
    three.fit(0);
    EXPECT_EQ(three.at(4, 1), 0);
}

TEST(GridFit, MiddleColumnOnFiveAndSixNodeGrids)
{
    /* On grids of five and six nodes the middle column is the right sample
     * column. When its second fit departs from the straight left-right line
     * the row is split at it; the right segment is empty and must not be
     * divided by its zero length. */
    struct Case {
        int W;
        std::vector<int32_t> left, right;
    };
    const Case cases[] = {
        {5, {-2, 0, 1, -3, 3}, {-9, 10, -7, -1, 4}},
        {6, {1, -3, 2, 2, -1}, {6, -5, 3, -10, 6}},
    };
    for (const Case &c : cases) {
        Grid straight(c.W, 8), split(c.W, 8);
        for (Grid *g : {&straight, &split}) {
            g->column(1, c.left);
            g->column(c.W - 3, c.right);
        }
        straight.fit(0);
        split.fit(1);
        bool differs = false;
        for (int r = 1; r <= 5; ++r) {
            EXPECT_EQ(split.at(r, 1), straight.at(r, 1)) << c.W << " row " << r; /* the left line */
            for (int col = 1; col <= c.W - 3; ++col) {
                EXPECT_GE(split.at(r, col), -20) << c.W << " row " << r;
                EXPECT_LE(split.at(r, col), 20) << c.W << " row " << r;
                differs |= split.at(r, col) != straight.at(r, col);
            }
        }
        EXPECT_TRUE(differs) << c.W; /* the split branch was taken */
    }
}
