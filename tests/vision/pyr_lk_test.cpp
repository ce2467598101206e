// Pyramidal Lucas-Kanade and the pyramid builder: a smooth textured scene
// rendered at known sub-pixel shifts, lost points, the iteration rules,
// every status path, the pyramid-buffer size check and failed allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mem_pool.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Smooth texture: a few incommensurate waves, values well inside 0..255. */
double scene(double x, double y)
{
    return 128.0 + 40.0 * std::sin(0.21 * x + 0.07 * y) + 30.0 * std::cos(0.05 * x - 0.19 * y) +
           20.0 * std::sin(0.13 * x + 0.11 * y + 1.0) * std::cos(0.09 * y - 0.03 * x);
}

struct Gray {
    int w, h;
    std::vector<uint8_t> px;
    cmMat m;
    /* the scene moved by (dx, dy): a point at p in the unshifted copy is at
     * p + d here */
    Gray(int w_, int h_, double dx = 0, double dy = 0) : w(w_), h(h_), px((size_t)w_ * h_)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = (uint8_t)std::lround(scene(x - dx, y - dy));
        QEV_cmInitMatHeader(&m, h, w, 0, px.data(), w);
    }
};

const cmTermCriteria kTracker = {3, 10, 0.1f};

struct Track {
    int32_t status;
    std::vector<float> b;
    std::vector<uint8_t> st;
    std::vector<float> err;
};

Track track(Gray &a, Gray &b, const std::vector<float> &pa, int levels = 3, cmTermCriteria crit = kTracker,
            int32_t flags = 0, std::vector<float> guess = {}, MHandle pool = nullptr)
{
    Track t;
    const int n = (int)pa.size() / 2;
    t.b = guess.empty() ? std::vector<float>(pa.size(), -7.0f) : guess;
    t.st.assign(n, 9);
    t.err.assign(n, -1.0f);
    t.status = QEV_cmCalcOpticalFlowPyrLK(pool, &a.m, &b.m, nullptr, nullptr, pa.data(), t.b.data(), n, 9, 9, levels,
                                          t.st.data(), t.err.data(), crit, flags);
    return t;
}

std::vector<float> gridPoints(int w, int h, int margin, int stepPx)
{
    std::vector<float> p;
    for (int y = margin; y < h - margin; y += stepPx)
        for (int x = margin; x < w - margin; x += stepPx) p.insert(p.end(), {(float)x + 0.3f, (float)y + 0.6f});
    return p;
}

} // namespace

TEST(VisionPyrLK, SubPixelShiftsTrackedWithinATenthOfAPixel)
{
    const int w = 160, h = 120;
    Gray a(w, h);
    const auto pts = gridPoints(w, h, 24, 16);
    const double shifts[][2] = {{0.25, 0.0}, {1.3, -0.7}, {-2.6, 3.45}, {5.1, 4.2}, {-9.75, -6.5}};
    for (const auto &s : shifts) {
        Gray b(w, h, s[0], s[1]);
        Track t = track(a, b, pts);
        ASSERT_EQ(t.status, 0);
        for (size_t i = 0; i < pts.size() / 2; ++i) {
            ASSERT_EQ(t.st[i], 1) << "point " << i << " shift " << s[0] << ", " << s[1];
            EXPECT_NEAR(t.b[2 * i], pts[2 * i] + s[0], 0.1) << i;
            EXPECT_NEAR(t.b[2 * i + 1], pts[2 * i + 1] + s[1], 0.1) << i;
            EXPECT_GE(t.err[i], 0.0f);
        }
    }
}

TEST(VisionPyrLK, IdenticalImagesKeepEveryPointWithNoError)
{
    /* Positions whose level coordinates fall between the half window and one
     * more (9 to 10 here) are left out: there the extended patch's corner
     * truncates toward zero while the window's does not, so the two samplings
     * differ by design. These avoid that band on every level, borders
     * included. */
    Gray a(96, 80);
    const float coords[] = {4.3f, 12.6f, 25.5f, 30.25f, 45.5f, 60.75f, 85.5f};
    std::vector<float> pts;
    for (float y : coords)
        for (float x : coords)
            if (y < 80) pts.insert(pts.end(), {x, y});
    Track t = track(a, a, pts);
    ASSERT_EQ(t.status, 0);
    for (size_t i = 0; i < pts.size() / 2; ++i) {
        ASSERT_EQ(t.st[i], 1);
        EXPECT_EQ(t.b[2 * i], pts[2 * i]);
        EXPECT_EQ(t.b[2 * i + 1], pts[2 * i + 1]);
        EXPECT_EQ(t.err[i], 0.0f);
    }
}

TEST(VisionPyrLK, PointsThatLeaveTheImageOrSitOnFlatGroundAreLost)
{
    Gray a(96, 80), b(96, 80, 2.0, 1.0);
    /* guesses far outside: the window leaves every level */
    const std::vector<float> pa = {40.0f, 40.0f, 50.0f, 30.0f, 30.0f, 50.0f};
    const std::vector<float> guess = {40.0f + 500.0f, 40.0f, 50.0f, 30.0f - 400.0f, 1e30f, -1e30f};
    Track t = track(a, b, pa, 3, kTracker, 4, guess);
    ASSERT_EQ(t.status, 0);
    EXPECT_EQ(t.st[0], 0);
    EXPECT_EQ(t.st[1], 0);
    EXPECT_EQ(t.st[2], 0);
    EXPECT_EQ(t.b, guess) << "lost points keep their input";
    EXPECT_EQ(t.err, std::vector<float>(3, -1.0f));
    /* a point on a flat patch has no gradient matrix to invert */
    Gray flat(64, 64);
    std::fill(flat.px.begin(), flat.px.end(), 90);
    Track f = track(flat, flat, {32.0f, 32.0f});
    EXPECT_EQ(f.st[0], 0);
}

TEST(VisionPyrLK, IterationCountAndCriteria)
{
    Gray a(96, 80), b(96, 80, 1.5, -1.0);
    const std::vector<float> pa = {48.0f, 40.0f};
    /* no iterations: the copied start stays */
    Track none = track(a, b, pa, 2, {1, 0, 0.1f});
    ASSERT_EQ(none.st[0], 1);
    EXPECT_EQ(none.b, pa);
    EXPECT_GT(none.err[0], 0.0f) << "the error of the unmoved window";
    /* epsilon only: up to 100 iterations whatever maxIter holds */
    Track eps = track(a, b, pa, 2, {2, 0, 0.01f});
    ASSERT_EQ(eps.st[0], 1);
    EXPECT_NEAR(eps.b[0], 49.5f, 0.1f);
    EXPECT_NEAR(eps.b[1], 39.0f, 0.1f);
    /* one iteration per level gets only part of the way */
    Track one = track(a, b, pa, 0, {1, 1, 0.0f});
    ASSERT_EQ(one.st[0], 1);
    EXPECT_GT(std::fabs(one.b[0] - 49.5f) + std::fabs(one.b[1] - 39.0f), 0.01f);
    /* initial guesses near the answer with no pyramid */
    Track g = track(a, b, pa, 0, kTracker, 4, {49.0f, 39.5f});
    ASSERT_EQ(g.st[0], 1);
    EXPECT_NEAR(g.b[0], 49.5f, 0.1f);
    EXPECT_NEAR(g.b[1], 39.0f, 0.1f);
}

TEST(VisionPyrLK, StripedRowsDoNotWrapTheirSums)
{
    /* vertical stripes 0 0 255 255 give the largest x gradient at every
     * column, so one row of Ix x Ix over 19 pixels passes 2^32; slow
     * horizontal bands give the y gradient. The shift is a true half-pixel
     * average of neighbours. */
    const int w = 64, h = 64;
    auto stripe = [](int x, int y) { return (((x >> 1) & 1) ? 200.0 : 0.0) + 25.0 * (1 + std::sin(0.4 * y)); };
    Gray a(w, h), b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            a.px[(size_t)y * w + x] = (uint8_t)std::lround(stripe(x, y));
            b.px[(size_t)y * w + x] = (uint8_t)std::lround(0.5 * stripe(x, y) + 0.5 * stripe(x > 0 ? x - 1 : 0, y));
        }
    Track t = track(a, b, {32.0f, 32.0f}, 0, {3, 20, 0.001f});
    ASSERT_EQ(t.st[0], 1);
    EXPECT_NEAR(t.b[0], 32.5f, 0.1f);
    EXPECT_NEAR(t.b[1], 32.0f, 0.1f);
}

TEST(VisionPyrLK, StatusPaths)
{
    Gray a(32, 32), b(32, 32);
    Gray odd(33, 32), small(32, 16);
    float fa[2] = {16, 16}, fb[2];
    uint8_t st[1];
    const cmTermCriteria c = kTracker;
    uint32_t junk[10] = {};
    cmMat m3, pyrSmall, pyrOk;
    std::vector<uint8_t> pix(64 * 64 * 3), pyrBuf(2048);
    QEV_cmInitMatHeader(&m3, 32, 32, 16, pix.data(), 0);
    QEV_cmInitMatHeader(&pyrSmall, 1, 100, 0, pyrBuf.data(), 0); /* the old third-of-the-image rule passed this */
    QEV_cmInitMatHeader(&pyrOk, 16, 32, 0, pyrBuf.data(), 0);    /* W x H / 2 */
    cmImage noData;
    QEV_cmInitImageHeader(&noData, 32, 32, 8, 1, 0, 4);
    Gray s16(16, 16);
    auto run = [&](void *A, void *B, void *PA, void *PB, float *FA, float *FB, int n, int wx, int wy, int L,
                   uint8_t *S, cmTermCriteria cr, int fl) {
        return QEV_cmCalcOpticalFlowPyrLK(nullptr, A, B, PA, PB, FA, FB, n, wx, wy, L, S, nullptr, cr, fl);
    };
    EXPECT_EQ(run(junk, &b.m, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_NULLPTR);
    EXPECT_EQ(run(&m3, &m3, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_BADTYPE);
    EXPECT_EQ(run(&a.m, &odd.m, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_BADSIZES);
    EXPECT_EQ(run(&a.m, &small.m, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_BADSIZES);
    EXPECT_EQ(run(&a.m, &b.m, junk, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_NULLPTR);
    EXPECT_EQ(run(&s16.m, &s16.m, &pyrSmall, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_BADARG);
    EXPECT_EQ(run(&s16.m, &s16.m, 0, &pyrSmall, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_BADARG);
    EXPECT_EQ(run(&a.m, &b.m, &pyrOk, &pyrOk, fa, fb, 1, 9, 9, 3, st, c, 0), 0) << "W x H / 2 is enough here";
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, nullptr, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_NULLPTR);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, nullptr, 1, 9, 9, 3, st, c, 0), QEV_CM_NULLPTR);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 9, 3, nullptr, c, 0), QEV_CM_NULLPTR);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 1, 9, 3, st, c, 0), QEV_CM_BADSIZE);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 1, 3, st, c, 0), QEV_CM_BADSIZE);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 8), QEV_CM_BADFLAG);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 0, 9, 9, 3, st, c, 0), QEV_CM_BADRANGE);
    EXPECT_EQ(run(&noData, &noData, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 0), QEV_CM_NULLPTR);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 9, 3, st, c, 1), QEV_CM_BADFLAG);
    EXPECT_EQ(run(&a.m, &b.m, &pyrOk, 0, fa, fb, 1, 9, 9, 3, st, c, 2), QEV_CM_BADFLAG);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 9, -1, st, c, 0), QEV_CM_BADRANGE);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 9, 3, st, {0, 10, 0.1f}, 0), QEV_CM_BADFLAG);
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 9, 9, 3, st, {4, 10, 0.1f}, 0), QEV_CM_BADFLAG);
    /* an odd level-0 width cannot be halved */
    Gray o2(33, 32);
    EXPECT_EQ(run(&o2.m, &o2.m, 0, 0, fa, fb, 1, 9, 9, 2, st, c, 0), QEV_CM_BADSIZE);
    EXPECT_EQ(run(&o2.m, &o2.m, 0, 0, fa, fb, 1, 9, 9, 0, st, c, 0), 0);
    /* huge half windows are refused as too large, not wrapped */
    EXPECT_EQ(run(&a.m, &b.m, 0, 0, fa, fb, 1, 0x40000000, 9, 0, st, c, 0), QEV_CM_NOMEM);
}

TEST(VisionPyrLK, FailedAllocationsReturnNoMemoryAndReleaseEverything)
{
    Gray a(64, 48), b(64, 48, 1.0, 0.5);
    const std::vector<float> pa = {32.0f, 24.0f};
    /* the level table, the patch block, the pyramid work buffer */
    for (long n = 1; n <= 3; ++n) {
        tv_fail_alloc_after(n);
        Track t = track(a, b, pa);
        tv_fail_alloc_after(0);
        EXPECT_EQ(t.status, QEV_CM_NOMEM) << n;
        EXPECT_EQ(t.st[0], 9) << "no output on failure";
    }
    std::vector<uint64_t> mem(1 << 14);
    MHandle pool = MMemMgrCreate(mem.data(), mem.size() * 8);
    const int32_t before = GetMaxAllocMemSize(pool);
    Track t = track(a, b, pa, 3, kTracker, 0, {}, pool);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.st[0], 1);
    EXPECT_EQ(GetMaxAllocMemSize(pool), before);
}

TEST(VisionPyramidBuilder, LevelsAreReusableAndTheBufferIsChecked)
{
    const int w = 40, h = 30;
    Gray a(w, h), b(w, h, 1.25, -0.5);
    /* levels 20 x 15, 10 x 8, 5 x 4 with rows of 24, 16, 8 bytes */
    const int need = 24 * 15 + 16 * 8 + 8 * 4;
    std::vector<uint8_t> pa(need + 16, 0xCC), pb(need + 16, 0xCC);
    cmMat ma, mb, tooSmall;
    QEV_cmInitMatHeader(&ma, 1, need, 0, pa.data(), 0);
    QEV_cmInitMatHeader(&mb, 1, need, 0, pb.data(), 0);
    QEV_cmInitMatHeader(&tooSmall, 1, need - 1, 0, pa.data(), 0);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &tooSmall, 3), QEV_CM_BADARG);
    ASSERT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &ma, 3), 0);
    ASSERT_EQ(QEV_cmCalcPyramid(nullptr, &b.m, &mb, 3), 0);
    for (int i = need; i < need + 16; ++i) EXPECT_EQ(pa[i], 0xCC) << "wrote past the levels";

    /* level 1 equals the two pyramid-down calls */
    std::vector<uint8_t> l1(24 * 15);
    std::vector<int32_t> buf(48 * 40 / 4);
    QEV_icmPyrDown_Gauss5x5_8u_C1R(a.px.data(), w, l1.data(), 24, w, h, buf.data());
    QEV_icmPyrDownBorder_8u_C1R(a.px.data(), w, w, h, l1.data(), 24, 20, 15, buf.data());
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(pa[(size_t)y * 24 + x], l1[(size_t)y * 24 + x]);

    /* tracking with the prepared levels equals tracking that builds them */
    const std::vector<float> pts = {20.0f, 15.0f, 12.5f, 10.0f};
    Track built = track(a, b, pts);
    std::vector<float> fb(4);
    std::vector<uint8_t> st(2);
    std::vector<float> err(2);
    ASSERT_EQ(QEV_cmCalcOpticalFlowPyrLK(nullptr, &a.m, &b.m, &ma, &mb, pts.data(), fb.data(), 2, 9, 9, 3, st.data(),
                                         err.data(), kTracker, 1 | 2),
              0);
    EXPECT_EQ(fb, built.b);
    EXPECT_EQ(st, built.st);
    EXPECT_EQ(err, built.err);

    /* refusals */
    uint32_t junk[10] = {};
    cmMat empty;
    QEV_cmInitMatHeader(&empty, 1, need, 0, nullptr, 0);
    cmImage noData;
    QEV_cmInitImageHeader(&noData, w, h, 8, 1, 0, 4);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, junk, &ma, 3), QEV_CM_NULLPTR);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, junk, 3), QEV_CM_NULLPTR);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &noData, &ma, 3), QEV_CM_NULLPTR);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &empty, 3), QEV_CM_NULLPTR);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &ma, -1), QEV_CM_BADRANGE);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &ma, 0), 0);
    /* levels below one pixel keep one padded row each */
    Gray tiny(2, 2);
    cmMat four, three;
    QEV_cmInitMatHeader(&four, 1, 32, 0, pa.data(), 0);
    QEV_cmInitMatHeader(&three, 1, 31, 0, pa.data(), 0);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &tiny.m, &three, 4), QEV_CM_BADARG);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &tiny.m, &four, 4), 0);
    EXPECT_EQ(pa[8], pa[0]) << "a one-pixel level halves to itself";
    Gray o(41, 30);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &o.m, &ma, 1), QEV_CM_BADSIZE);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &ma, 3), QEV_CM_NOMEM);
    tv_fail_alloc_after(2);
    EXPECT_EQ(QEV_cmCalcPyramid(nullptr, &a.m, &ma, 3), QEV_CM_NOMEM);
    tv_fail_alloc_after(0);
}
