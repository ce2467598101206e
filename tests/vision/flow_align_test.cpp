/* Flow alignment of small images: a textured scene seen by three frames at
 * different exposures, the low frame moved by a known global shift, a zoom
 * (motion that varies over the frame) or a moving patch; the refined shift,
 * the tile offset grids, the warped small image and the difference mask are
 * checked against that motion. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

const int kW = 240, kH = 180;      /* small images */
const int kFullW = 8 * kW, kFullH = 8 * kH;

/* Linear radiance of the scene: squares on a gently varying ground, one per
 * 31 x 29 cell at a position and size hashed from the cell, so no shift of
 * the scene looks like another. */
double radiance(double x, double y)
{
    const int i = (int)std::floor(x / 31.0), j = (int)std::floor(y / 29.0);
    const uint32_t hsh = (uint32_t)(i * 73856093) ^ (uint32_t)(j * 19349663);
    const double ox = hsh % 13, oy = (hsh >> 8) % 11, sz = 7 + (hsh >> 16) % 7;
    const double gx = x - 31.0 * i - ox, gy = y - 29.0 * j - oy;
    double v = 0.12 + 0.05 * std::sin(x * 0.05) + 0.04 * std::cos(y * 0.07);
    if (gx >= 0 && gx < sz && gy >= 0 && gy < sz) v += 0.3 + 0.02 * (hsh % 5);
    /* coarse structure for the upper pyramid levels */
    const int I = (int)std::floor(x / 83.0), J = (int)std::floor(y / 71.0);
    const uint32_t H = (uint32_t)(I * 83492791) ^ (uint32_t)(J * 2654435761u);
    const double bx = x - 83.0 * I - H % 30, by = y - 71.0 * J - (H >> 8) % 25;
    if (bx >= 0 && bx < 40 && by >= 0 && by < 36) v += 0.12;
    return v;
}

uint8_t encode(double v)
{
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return (uint8_t)std::lround(255 * e);
}

/* Where frame pixel (x, y) sees the scene: (x, y) minus the frame's motion. */
using Motion = std::function<void(double x, double y, double *mx, double *my)>;

struct Fixture {
    QEV_EXP_HANDLE *h = nullptr;
    std::vector<OSKV_OFFSCREEN *> extra;

    void render(OSKV_OFFSCREEN &img, double gain, const Motion &m)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double dx = 0, dy = 0;
                if (m) m(x, y, &dx, &dy);
                img.ppu8Plane[0][y * kW + x] = encode(gain * radiance(x - dx, y - dy));
                img.ppu8Plane[1][y * kW + x] = (uint8_t)(100 + (x & 15));
                img.ppu8Plane[2][y * kW + x] = (uint8_t)(140 - (y & 15));
            }
    }

    /* Frames: 0 low (dark, moved by `low`), 1 reference, 2 over (bright,
     * moved by `over`). */
    void setUp(const Motion &low, const Motion &over = nullptr, int ref = 1)
    {
        ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), QEV_OK);
        h->lImgIndexLow = ref == 1 ? 0 : 1;
        h->lImgIndex3 = ref;
        h->lImgIndexOver = 2;
        h->lAlignBlock = 256;
        h->lMotionShift = 8;
        h->lCheckRect[2] = kFullW;
        h->lCheckRect[3] = kFullH;
        h->pSmallImgList = (OSKV_OFFSCREEN *)tv_malloc(3 * sizeof(OSKV_OFFSCREEN));
        double gains[3] = {0.5, 1.0, 1.8};
        Motion motions[3] = {low, nullptr, over};
        if (ref == 0) {
            std::swap(gains[0], gains[1]);
            std::swap(motions[0], motions[1]);
        }
        for (int k = 0; k < 3; ++k) {
            OSKV_OFFSCREEN &r = h->pSmallImgList[k];
            std::memset(&r, 0, sizeof r);
            r.u32PixelArrayFormat = QEV_FMT_I444;
            r.width = kW;
            r.height = kH;
            uint8_t *block = (uint8_t *)tv_malloc(3 * kW * kH);
            for (int p = 0; p < 3; ++p) {
                r.ppu8Plane[p] = block + p * kW * kH;
                r.pitch[p] = kW;
            }
            render(r, gains[k], motions[k]);
            h->ppHistY[k] = (uint32_t *)tv_malloc(3 * 256 * sizeof(uint32_t));
            std::memset(h->ppHistY[k], 0, 3 * 256 * sizeof(uint32_t));
            for (int i = 0; i < kW * kH; ++i) h->ppHistY[k][r.ppu8Plane[0][i]]++;
        }
        ASSERT_EQ(QEV_CloneImage_UKL(&h->pScaleDstImg[ref], &h->pSmallImgList[ref], nullptr), QEV_OK);
        ASSERT_EQ(QEV_InitRefFrame(nullptr, h, &h->pSmallImgList[ref]), QEV_OK);
    }

    int32_t align(int f, int32_t *dx, int32_t *dy, QEV_PROCESSCB cb = nullptr)
    {
        EXPECT_EQ(QEV_CopyImage_UKL(h->pTrackImg, &h->pSmallImgList[f]), QEV_OK);
        return QEV_Alignment2ImageByOpticalFlow_Easy(nullptr, h, h->pTrackImg, QEV_FMT_NV12, kFullW, kFullH, kFullW,
                                                     dx, dy, f, cb, nullptr);
    }

    int gw() const { return (kFullW + 255) / 256 + 2; }
    int gh() const { return (kFullH + 255) / 256 + 2; }
    int32_t tileX(int slot, int c, int r) const { return h->ppGridOffsetX[slot][r * gw() + c]; }
    int32_t tileY(int slot, int c, int r) const { return h->ppGridOffsetY[slot][r * gw() + c]; }

    /* Mean absolute luma difference of the warped tone-matched frame
     * against the reference over the inner area. */
    double residual(int f) const
    {
        const uint8_t *a = h->pScaleDstImg[f]->ppu8Plane[0], *r = h->pScaleDstImg[1]->ppu8Plane[0];
        const int pa = h->pScaleDstImg[f]->pitch[0], pr = h->pScaleDstImg[1]->pitch[0];
        double s = 0;
        int n = 0;
        for (int y = 20; y < kH - 20; ++y)
            for (int x = 20; x < kW - 20; ++x, ++n) s += std::abs(a[y * pa + x] - r[y * pr + x]);
        return s / n;
    }

    ~Fixture()
    {
        if (!h) return;
        QEV_FreeOpticalFlowMemory(nullptr, h);
        for (auto &img : h->pScaleDstImg) QEV_FreeImage_UKL(&img, nullptr);
        for (auto &m : h->ppDiffMask) {
            tv_free(m);
            m = nullptr;
        }
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
};

Motion shift(double sx, double sy)
{
    return [=](double, double, double *mx, double *my) {
        *mx = sx;
        *my = sy;
    };
}

TEST(VisionFlowAlign, GlobalShiftIsRecoveredWithinOneFullFramePixel)
{
    Fixture fx;
    fx.setUp(shift(3.0, -2.0), shift(-1.0, 2.0));
    int32_t dx = 99, dy = 99;
    ASSERT_EQ(fx.align(0, &dx, &dy), QEV_OK);
    /* The frame shows reference point P at P + (3, -2): the shift that
     * carries it back is (-24, 16) full-frame pixels. */
    EXPECT_NEAR(dx, -24, 1);
    EXPECT_NEAR(dy, 16, 1);
    for (int r = 0; r < fx.gh(); ++r)
        for (int c = 0; c < fx.gw(); ++c) {
            EXPECT_NEAR(fx.tileX(0, c, r), 0, 1);
            EXPECT_NEAR(fx.tileY(0, c, r), 0, 1);
        }
    EXPECT_LT(fx.residual(0), 6.0);
    EXPECT_EQ(fx.h->lProgress, 20);

    ASSERT_EQ(fx.align(2, &dx, &dy), QEV_OK);
    EXPECT_NEAR(dx, 8, 1);
    EXPECT_NEAR(dy, -16, 1);
    ASSERT_NE(fx.h->ppGridOffsetX[1], nullptr);
    ASSERT_NE(fx.h->ppDiffMask[1], nullptr);
    EXPECT_LT(fx.residual(2), 8.0);
}

TEST(VisionFlowAlign, TileGridFollowsMotionThatVariesOverTheFrame)
{
    /* A 4 % zoom about the centre: the displacement grows from the centre
     * outwards, so the left tiles and the right tiles move apart. */
    Fixture fx;
    fx.setUp([](double x, double y, double *mx, double *my) {
        *mx = 0.04 * (x - kW / 2.0);
        *my = 0.04 * (y - kH / 2.0);
    });
    int32_t dx, dy;
    ASSERT_EQ(fx.align(0, &dx, &dy), QEV_OK);
    /* Tile column c covers full-frame x 256c .. 256c + 255; a reference
     * point at X shows in the frame 0.04 (X - W / 2) / 0.96 further out. The
     * node fit weighs far points too, so the grid follows the motion with a
     * smaller amplitude; the total offset (global shift plus tile offset)
     * must keep its sign, its order and a good part of its size. */
    const int r = 3;
    int32_t prev = INT32_MAX;
    for (int c = 0; c < 7; ++c) {
        const double x = 256.0 * c + 128, want = -0.04 * (x - kFullW / 2.0) / 0.96;
        const int32_t total = dx + fx.tileX(0, c + 1, r);
        EXPECT_LT(total, prev) << c;
        prev = total;
        if (std::fabs(want) > 15) {
            EXPECT_GT(total * want, 0) << c;
            EXPECT_GT(std::fabs(total), 0.35 * std::fabs(want)) << c;
            EXPECT_LT(std::fabs(total), 1.2 * std::fabs(want)) << c;
        }
    }
    EXPECT_LT(fx.residual(0), 10.0);
}

TEST(VisionFlowAlign, DifferenceMaskMarksAMovingPatch)
{
    /* The whole low frame moves by (2, 1); a 40 x 40 patch inside moves 12
     * pixels more: its points fail the affine check and the warped frame
     * still differs from the reference there. */
    Fixture fx;
    fx.setUp([](double x, double y, double *mx, double *my) {
        const bool patch = x >= 150 && x < 190 && y >= 100 && y < 140;
        *mx = patch ? 14.0 : 2.0;
        *my = 1.0;
    });
    int32_t dx, dy;
    ASSERT_EQ(fx.align(0, &dx, &dy), QEV_OK);
    EXPECT_NEAR(dx, -16, 1);
    EXPECT_NEAR(dy, -8, 1);
    const uint8_t *m = fx.h->ppDiffMask[0];
    ASSERT_NE(m, nullptr);
    double inPatch = 0, outside = 0;
    int nIn = 0, nOut = 0;
    for (int y = 10; y < kH - 10; ++y)
        for (int x = 10; x < kW - 10; ++x) {
            const bool patch = x >= 155 && x < 185 && y >= 105 && y < 135;
            const bool near = x >= 130 && x < 210 && y >= 85 && y < 155;
            if (patch) {
                inPatch += m[y * kW + x];
                ++nIn;
            } else if (!near) {
                outside += m[y * kW + x];
                ++nOut;
            }
        }
    EXPECT_GT(inPatch / nIn, 4 * (outside / nOut) + 10) << inPatch / nIn << " vs " << outside / nOut;
}

TEST(VisionFlowAlign, MotionBeyondTheLimitAppliesNoMotionAndReportsNoShift)
{
    /* 26 small pixels is beyond a tenth of 240: the grid is rejected (101),
     * so the warp applies nothing and the global shift says so. */
    Fixture fx;
    fx.setUp(shift(26.0, 0.0));
    std::vector<uint8_t> before(fx.h->pSmallImgList[0].ppu8Plane[0], fx.h->pSmallImgList[0].ppu8Plane[0] + kW * kH);
    int32_t dx = 5, dy = 5;
    ASSERT_EQ(fx.align(0, &dx, &dy), QEV_OK);
    /* The same displacements give status 101: it is the limit that
     * rejected the grid, not a failed fit. */
    const int n = fx.h->lFeatureNum;
    std::vector<int32_t> flags(n);
    std::vector<float> gx(9), gy(9);
    float mx, my;
    EXPECT_EQ(QEV_CalcGridOffsetXY(flags.data(), fx.h->ppFeatureXY[0], fx.h->ppFeatureXY[1],
                                   (float *)fx.h->ppFlowBuf[0], (float *)fx.h->ppFlowBuf[1], n, kW, kH, 7, gx.data(),
                                   gy.data(), &mx, &my),
              QEV_ERR_MOTION);
    EXPECT_LT(mx, -24.0f);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    for (int k = 0; k < fx.gw() * fx.gh(); ++k) {
        ASSERT_EQ(fx.h->ppGridOffsetX[0][k], 0);
        ASSERT_EQ(fx.h->ppGridOffsetY[0][k], 0);
    }
    /* identity warp: everything but the last column and row is kept */
    const uint8_t *after = fx.h->pSmallImgList[0].ppu8Plane[0];
    for (int y = 0; y < kH - 1; ++y)
        for (int x = 0; x < kW - 1; ++x) ASSERT_EQ(after[y * kW + x], before[y * kW + x]);
}

TEST(VisionFlowAlign, FailedMatchIsNoMotionNotThePreviousFramesPoints)
{
    Fixture fx;
    fx.setUp(shift(3.0, -2.0), shift(3.0, -2.0));
    int32_t dx, dy;
    ASSERT_EQ(fx.align(0, &dx, &dy), QEV_OK);
    EXPECT_NEAR(dx, -24, 1);
    /* The tracking call of the over frame fails (bad flags): its tracked
     * arrays still hold the low frame's consistent motion. */
    ((QEV_TRACKER *)fx.h->pTracker)->lFlags = 8;
    ASSERT_EQ(fx.align(2, &dx, &dy), QEV_OK);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    for (int k = 0; k < fx.gw() * fx.gh(); ++k) ASSERT_EQ(fx.h->ppGridOffsetX[1][k], 0);
}

TEST(VisionFlowAlign, TooFewPointsStillRewriteTheImageAndBuildTheMask)
{
    Fixture fx;
    fx.setUp(shift(1.0, 1.0));
    fx.h->lFeatureNum = 2;
    auto cb = [](int32_t pct, int32_t, void *) -> int32_t { return pct == 20 ? 6 : 0; };
    int32_t dx = 7, dy = 7;
    EXPECT_EQ(fx.align(0, &dx, &dy, cb), QEV_ERR_CANCEL); /* every output is written before the cancel */
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    ASSERT_NE(fx.h->ppDiffMask[0], nullptr);
    ASSERT_NE(fx.h->pScaleDstImg[0], nullptr);
    /* mask: |r - c| of the tone-matched low frame, a quarter where both
     * exceed 160 */
    const uint8_t *r = fx.h->pScaleDstImg[1]->ppu8Plane[0], *c = fx.h->pScaleDstImg[0]->ppu8Plane[0];
    for (int i = 0; i < kW * kH; i += 37) {
        const int d = std::abs(r[i] - c[i]);
        ASSERT_EQ(fx.h->ppDiffMask[0][i], (r[i] > 160 && c[i] > 160) ? d >> 2 : d);
    }
}

TEST(VisionFlowAlign, RunningOutOfMemoryChangesNothing)
{
    Fixture fx;
    fx.setUp(shift(3.0, -2.0));
    std::vector<uint8_t> before(fx.h->pSmallImgList[0].ppu8Plane[0], fx.h->pSmallImgList[0].ppu8Plane[0] + kW * kH);
    for (long n : {1, 2, 3}) { /* tile grid x, tile grid y, difference mask */
        int32_t dx = 5, dy = 5;
        tv_fail_alloc_after(n);
        EXPECT_EQ(fx.align(0, &dx, &dy), QEV_ERR_NOMEM) << n;
        tv_fail_alloc_after(0);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(fx.h->ppGridOffsetX[0], nullptr);
        EXPECT_EQ(fx.h->ppDiffMask[0], nullptr);
        EXPECT_EQ(fx.h->pScaleDstImg[0], nullptr);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), fx.h->pSmallImgList[0].ppu8Plane[0]));
    }
}

TEST(VisionFlowAlign, FlowToTileGridBordersAndRounding)
{
    /* A constant flow of v small pixels at scale 1/8 is 8 v full pixels. */
    struct Case {
        float v;
        int32_t dx, want;
    } cases[] = {{0.3125f, 0, 3}, {-0.3125f, 0, -3}, {0.05f, 0, 0}, {-0.05f, 0, 0}, {1.0f, 8, 0}, {1.0f, 7, 1}};
    for (const Case &c : cases) {
        std::vector<float> fx(9, c.v), fy(9, 0.0f);
        std::vector<int32_t> tx(6 * 5), ty(6 * 5);
        ASSERT_EQ(QEV_ResampleFlowToBlockGrid(tx.data(), ty.data(), 8, 6, 5, fx.data(), fy.data(), 3, 3, 7, c.dx, 0,
                                              0.125f),
                  QEV_OK);
        for (int32_t v : tx) ASSERT_EQ(v, c.want) << c.v << " " << c.dx;
    }
    /* A flow that grows along x: row 0 repeats row 1, column 0 column 1, and
     * the last column is the border tile's own centre, clamped into the
     * flow grid. */
    std::vector<float> fx = {0, 1, 2, 0, 1, 2, 0, 1, 2}, fy(9, 0.0f);
    std::vector<int32_t> tx(6 * 5), ty(6 * 5);
    ASSERT_EQ(QEV_ResampleFlowToBlockGrid(tx.data(), ty.data(), 8, 6, 5, fx.data(), fy.data(), 3, 3, 7, 0, 0, 0.125f),
              QEV_OK);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(tx[r * 6 + 0], tx[r * 6 + 1]);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(tx[c], tx[6 + c]);
    /* tile 0 centre x = 128 full = 16 small = 0.125 flow cells: 0.125 x 8 = 1 */
    EXPECT_EQ(tx[6 + 1], 1);
    /* tile 4 (border) centre x = 1152 full = 1.125 cells: 1.125 x 8 = 9 */
    EXPECT_EQ(tx[6 + 5], 9);
}

TEST(VisionFlowAlign, FullerFormAlignsToFrameZeroAndSearchesChangedTiles)
{
    /* Frame 0 is the reference; frame 1 moves by (2, 1) with a patch moving
     * further, so some tiles gather isolated changed pixels and get their
     * shift search on the full-size luma. */
    Fixture fx;
    fx.setUp(
        [](double x, double y, double *mx, double *my) {
            const bool patch = x >= 40 && x < 90 && y >= 30 && y < 80;
            *mx = patch ? 10.0 : 2.0;
            *my = 1.0;
        },
        nullptr, 0);
    std::vector<uint8_t> full[2];
    for (int k = 0; k < 2; ++k) {
        full[k].resize((size_t)kFullW * kFullH);
        for (int y = 0; y < kFullH; ++y)
            for (int x = 0; x < kFullW; ++x)
                full[k][(size_t)y * kFullW + x] = fx.h->pSmallImgList[k].ppu8Plane[0][(y / 8) * kW + x / 8];
    }
    int32_t dx = 0, dy = 0;
    ASSERT_EQ(QEV_CopyImage_UKL(fx.h->pTrackImg, &fx.h->pSmallImgList[1]), QEV_OK);
    int calls = 0;
    auto cb = [](int32_t, int32_t, void *u) -> int32_t {
        ++*(int *)u;
        return 0;
    };
    EXPECT_EQ(QEV_Alignment2ImageByOpticalFlow(nullptr, fx.h, fx.h->pTrackImg, full[0].data(), full[1].data(),
                                               QEV_FMT_NV12, kFullW, kFullH, kFullW, &dx, &dy, 1, cb, &calls),
              QEV_OK);
    EXPECT_NEAR(dx, -16, 1);
    EXPECT_NEAR(dy, -8, 1);
    EXPECT_GE(calls, 1);
    ASSERT_NE(fx.h->ppGridOffsetX[0], nullptr);
    ASSERT_NE(fx.h->ppDiffMask[0], nullptr);
    /* a second call replaces the slot's grids and mask (no leak) */
    ASSERT_EQ(QEV_CopyImage_UKL(fx.h->pTrackImg, &fx.h->pSmallImgList[1]), QEV_OK);
    EXPECT_EQ(QEV_Alignment2ImageByOpticalFlow(nullptr, fx.h, fx.h->pTrackImg, full[0].data(), full[1].data(),
                                               QEV_FMT_NV12, kFullW, kFullH, kFullW, &dx, &dy, 1, nullptr, nullptr),
              QEV_OK);
    EXPECT_EQ(QEV_Alignment2ImageByOpticalFlow(nullptr, fx.h, fx.h->pTrackImg, full[0].data(), full[1].data(),
                                               QEV_FMT_NV12, kFullW, kFullH, kFullW, &dx, &dy, 0, nullptr, nullptr),
              QEV_ERR_PARAM);
    EXPECT_EQ(QEV_Alignment2ImageByOpticalFlow(nullptr, fx.h, fx.h->pTrackImg, full[0].data(), full[1].data(),
                                               QEV_FMT_NV12, kFullW, kFullH, kFullW, &dx, &dy, 3, nullptr, nullptr),
              QEV_ERR_PARAM);
}

} // namespace

namespace {

TEST(VisionFlowAlign, WriteBackReplicatesTheValidRectangleAndSkipsAnEmptyOne)
{
    const int w = 6, h = 5;
    std::vector<uint8_t> bb(3 * w * h), sb(3 * w * h, 9);
    OSKV_OFFSCREEN B{}, S{};
    B.u32PixelArrayFormat = S.u32PixelArrayFormat = QEV_FMT_I444;
    B.width = S.width = w;
    B.height = S.height = h;
    for (int k = 0; k < 3; ++k) {
        B.ppu8Plane[k] = bb.data() + k * w * h;
        S.ppu8Plane[k] = sb.data() + k * w * h;
        B.pitch[k] = S.pitch[k] = w;
    }
    for (int i = 0; i < 3 * w * h; ++i) bb[i] = (uint8_t)i;
    const QEV_RECT empty[] = {{0, 0, 0, h}, {w, 0, w, h}, {0, 3, w, 3}, {-5, -5, -1, -1}};
    for (const QEV_RECT &r : empty) {
        tvv_writeBackSmall(&B, &S, r);
        for (uint8_t v : sb) ASSERT_EQ(v, 9);
    }
    tvv_writeBackSmall(&B, &S, QEV_RECT{3, 1, w, h - 2});
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sy = std::min(std::max(y, 1), h - 3), sx = std::max(x, 3);
                ASSERT_EQ(S.ppu8Plane[k][y * w + x], B.ppu8Plane[k][sy * w + sx]) << k << " " << x << "," << y;
            }
}

} // namespace
