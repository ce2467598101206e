/* Feature tracker: corner set-up on the grid of cells, capacity beyond 128
 * points, reallocation, failed creation, the point filter and the patch
 * error. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"
#include "vision/vision2_internal.h"
#include "vision/vision_fixtures.h"

namespace {

using tvvis::makeImg;

/* A small image dense in corners: bright squares on a noisy ground. */
std::unique_ptr<tvvis::Img> cornerScene(int w, int h, unsigned seed)
{
    // The planes have no row padding, so y * w + x addresses a pixel directly.
    auto im = makeImg(QEV_FMT_I444, w, h);
    std::mt19937 g(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Squares 10 pixels wide repeat every 31 pixels, with luma 200 to 206 on a ground of
            // 50 to 56. The noise is small beside the step of about 150, and the fixed seed makes
            // the scene repeatable.
            const bool sq = (x % 31) < 10 && (y % 31) < 10;
            im->planes[0][y * w + x] = (uint8_t)((sq ? 200 : 50) + (g() % 7));
        }
    std::fill(im->planes[1].begin(), im->planes[1].end(), 128);
    std::fill(im->planes[2].begin(), im->planes[2].end(), 128);
    return im;
}

TEST(VisionTracker, CornersFillTheCellGridBeyond128PointsAndKeepTheirDistance)
{
    const int w = 500, h = 374;
    auto ref = cornerScene(w, h, 1);
    QEV_EXP_HANDLE *eh = nullptr;
    ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &eh), QEV_OK);
    ASSERT_EQ(QEV_InitRefFrame(nullptr, eh, &ref->rec), QEV_OK);
    auto *t = (QEV_TRACKER *)eh->pTracker;
    ASSERT_NE(t, nullptr);
    // Leaving 5 pixels on either side, 490 / 5 gives cells 98 wide and 364 / 4 gives cells 91
    // high. Twenty cells of 8 points make the capacity of 160.
    EXPECT_EQ(t->lGridCols, 5);
    EXPECT_EQ(t->lGridRows, 4);
    EXPECT_EQ(t->lCapacity, 160);
    EXPECT_EQ(eh->lFeatureNum, t->lCount);
    EXPECT_GT(eh->lFeatureNum, 128) << "the scene must overflow the old 128-point arrays";
    const int d = 30; /* min(98, 91) / 3 */
    for (int i = 0; i < eh->lFeatureNum; ++i) {
        const float x = eh->ppFeatureXY[0][i], y = eh->ppFeatureXY[1][i];
        // The tracker stores x and y interleaved, while the handle keeps them in two separate
        // arrays.
        EXPECT_EQ(x, t->pPrevPts[2 * i]);
        EXPECT_GE(x, 5.0f);
        EXPECT_LT(x, 5.0f + 5 * 98);
        EXPECT_GE(y, 5.0f);
        EXPECT_LT(y, 5.0f + 4 * 91);
        for (int j = 0; j < i; ++j) {
            // The differences are truncated to whole pixels before squaring, so 29.9 counts as 29
            // and the test is stricter than the real distance.
            const int ddx = (int)(x - eh->ppFeatureXY[0][j]), ddy = (int)(y - eh->ppFeatureXY[1][j]);
            ASSERT_GE(ddx * ddx + ddy * ddy, d * d) << i << " " << j;
        }
    }
    EXPECT_EQ(QEV_FreeOpticalFlowMemory(nullptr, eh), QEV_OK);
    EXPECT_EQ(eh->pTracker, nullptr);
    EXPECT_EQ(eh->pTrackImg, nullptr);

    // The handle is used again after its tracker was freed, this time with the sides exchanged, so
    // the grid must turn from 5 by 4 into 4 by 5.
    auto portrait = cornerScene(h, w, 2);
    ASSERT_EQ(QEV_InitRefFrame(nullptr, eh, &portrait->rec), QEV_OK);
    t = (QEV_TRACKER *)eh->pTracker;
    EXPECT_EQ(t->lGridCols, 4);
    EXPECT_EQ(t->lGridRows, 5);
    QEV_FreeOpticalFlowMemory(nullptr, eh);
    QEV_EXP_Uninit(nullptr, eh);
}

TEST(VisionTracker, SecondCornerSetUpWithLargerCapacityReallocates)
{
    auto ref = cornerScene(300, 200, 3);
    QEV_TRACKER *t = QEV_CreateTracker(nullptr, 300, 200);
    ASSERT_NE(t, nullptr);
    // Four cells of one point allow at most 4, and the coordinate outputs may be null.
    const int small = QEV_CreateFeaturePoints(t, &ref->rec, 2, 2, 1, nullptr, nullptr);
    EXPECT_LE(small, 4);
    std::vector<float> x(6 * 5 * 8), y(x.size());
    // The output vectors hold 6 * 5 * 8 = 240 values, so the cap of 8 per cell also bounds what is
    // written; 12 per cell would need 360.
    const int many = QEV_CreateFeaturePoints(t, &ref->rec, 6, 5, 12, x.data(), y.data()); /* 12 counts as 8 */
    EXPECT_EQ(t->lCapacity, 240);
    EXPECT_GT(many, small);
    EXPECT_LE(many, 240);
    QEV__FreeTracker(t);
}

TEST(VisionTracker, FailedCreationLeavesNothingBehind)
{
    /* A pool with room for one pyramid buffer only. */
    std::vector<uint8_t> block(300 * 100 + 4096);
    MHandle pool = MMemMgrCreate(block.data(), block.size());
    const int32_t before = GetMaxAllocMemSize(pool);
    EXPECT_EQ(QEV_CreateTracker(pool, 300, 200), nullptr);
    EXPECT_EQ(GetMaxAllocMemSize(pool), before);
    MMemMgrDestroy(pool);

    // The entries start as non-null junk, so the nulls found later must have been written by the
    // call.
    QEV_TRACKER *arr[3] = {(QEV_TRACKER *)1, (QEV_TRACKER *)1, (QEV_TRACKER *)1};
    tv_fail_alloc_after(3); /* pool block and record of the first, then the second pool block */
    EXPECT_EQ(QEV_CreateTrackerArray(7, 64, 48, arr, 3), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    // A failed array creation keeps the trackers already made, so the caller still has to free the
    // array, null entries included.
    EXPECT_NE(arr[0], nullptr);
    EXPECT_EQ(arr[1], nullptr);
    EXPECT_EQ(arr[2], nullptr);
    QEV_FreeTrackerArray(arr, 3);
    EXPECT_EQ(arr[0], nullptr);
}

TEST(VisionTracker, ArrayFormSharesOneCornerSet)
{
    auto ref = cornerScene(160, 120, 4);
    QEV_TRACKER *arr[2] = {nullptr, nullptr};
    ASSERT_EQ(QEV_CreateTrackerArray(9, 160, 120, arr, 2), QEV_OK);
    EXPECT_EQ(arr[1]->lOwner, 9);
    EXPECT_EQ(arr[1]->lPoolSize, 6 * 160 * 120);
    const int n = QEV_CreateFeaturePointsArray(arr, 2, &ref->rec, 3, 2, 4, nullptr, nullptr);
    EXPECT_GT(n, 0);
    EXPECT_EQ(arr[1]->lCount, n);
    // Corners are found once for the array, and the second tracker must hold identical
    // coordinates.
    for (int i = 0; i < 2 * n; ++i) EXPECT_EQ(arr[1]->pPrevPts[i], arr[0]->pPrevPts[i]);
    QEV_FreeTrackerArray(arr, 2);
}

TEST(VisionTracker, PointFilterDropsLostPointsAndErrorsFrom500)
{
    const float pts[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t status[] = {1, 0, 1, 1};
    const float err[] = {10.0f, 1.0f, 500.0f, 499.9f};
    float x[4], y[4];
    // Point 1 is lost and point 2 sits exactly on the limit of 500, which is excluded. Points 0
    // and 3 are packed to the front, so y[1] comes from point 3.
    EXPECT_EQ(QEV_ExtractFeaturePoints(pts, status, err, 4, x, y), 2);
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(y[1], 8.0f);
    // A null status or error array switches that test off, and the four points pass.
    EXPECT_EQ(QEV_ExtractFeaturePoints(pts, nullptr, nullptr, 4, x, y), 4);
}

TEST(VisionTracker, PatchErrorOfTrackedPairs)
{
    const int w = 80, h = 60;
    auto a = makeImg(QEV_FMT_I444, w, h), b = makeImg(QEV_FMT_I444, w, h);
    tvvis::fillNoise(*a, 5);
    // Clamping the source column at 0 repeats the first column in the 3 pixels uncovered on the
    // left.
    for (int k = 0; k < 3; ++k) /* b is a moved 3 pixels right */
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b->planes[k][y * w + x] = a->planes[k][y * w + std::max(x - 3, 0)];
    QEV_TRACKER *t = QEV_CreateTracker(nullptr, w, h);
    ASSERT_NE(t, nullptr);
    t->lCapacity = 4;
    // One block of 64 bytes holds 8 previous and 8 next coordinates, so pNextPts points into it
    // and must not be freed separately.
    t->pPrevPts = (float *)tv_malloc(64);
    t->pNextPts = t->pPrevPts + 8;
    t->pStatus = (uint8_t *)tv_malloc(4);
    t->pError = (int32_t *)tv_malloc(16);
    t->lAllocated = 4;
    t->lCount = 4;
    // Pair 0 follows the true shift of 3 and pair 1 overshoots to 6. Pair 2 is also a true match
    // but its status is 0, and pair 3 lies far outside the image.
    const float prev[8] = {30, 30, 30, 30, 40, 20, -100, -100};
    const float next[8] = {33, 30, 36, 30, 43, 20, -100, -100};
    std::copy(prev, prev + 8, t->pPrevPts);
    std::copy(next, next + 8, t->pNextPts);
    const uint8_t st[4] = {1, 1, 0, 1};
    std::copy(st, st + 4, t->pStatus);
    int32_t out[4];
    // The result counts the pairs with a non-zero status, including pair 3, whose error is still
    // the 10000 placeholder.
    EXPECT_EQ(QEV_CalcMatchError(t, &a->rec, &b->rec, out), 3);
    EXPECT_EQ(out[0], 0);     /* the true match */
    EXPECT_GT(out[1], 20);    /* a wrong match */
    EXPECT_EQ(out[2], 10000); /* lost */
    EXPECT_EQ(out[3], 10000); /* window shrinks to nothing */
    QEV__FreeTracker(t);
}

} // namespace
