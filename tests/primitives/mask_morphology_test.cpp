// Byte-mask erosion and dilation against an out-of-place model, isolated
// pixel removal, and the chroma blend-region mask on a hand-set handle.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* One pass decided on a copy: 255 with a 0 neighbour -> 0 (erode), 0 with a
 * 255 neighbour -> 255 (dilate); neighbours outside the mask do not count. */
std::vector<uint8_t> passModel(const std::vector<uint8_t> &m, int pitch, int w, int h, bool erode)
{
    std::vector<uint8_t> out = m;
    const uint8_t from = erode ? 255 : 0, want = erode ? 0 : 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (m[(size_t)y * pitch + x] != from) continue;
            bool hit = false;
            const int d[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto &o : d) {
                const int yy = y + o[0], xx = x + o[1];
                if (yy >= 0 && yy < h && xx >= 0 && xx < w && m[(size_t)yy * pitch + xx] == want) hit = true;
            }
            if (hit) out[(size_t)y * pitch + x] = want;
        }
    return out;
}

std::vector<uint8_t> randomMask(std::mt19937 &rng, int pitch, int h, unsigned onPercent)
{
    std::vector<uint8_t> m((size_t)pitch * h);
    for (auto &v : m) v = (rng() % 100) < onPercent ? 255 : 0;
    return m;
}

} // namespace

TEST(MaskMorphology, PassesMatchTheModelOnEverySize)
{
    std::mt19937 rng(21);
    const int sizes[][2] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {2, 3}, {3, 3}, {7, 5}, {16, 11}};
    for (const auto &sz : sizes)
        for (unsigned on : {20u, 50u, 85u})
            for (int n : {0, 1, 3}) {
                const int w = sz[0], h = sz[1], pitch = w + 3;
                auto m = randomMask(rng, pitch, h, on);
                for (int y = 0; y < h; ++y)
                    for (int x = w; x < pitch; ++x) m[(size_t)y * pitch + x] = 77; /* beyond the width */
                auto er = m, di = m, wantE = m, wantD = m;
                for (int i = 0; i < n; ++i) {
                    wantE = passModel(wantE, pitch, w, h, true);
                    wantD = passModel(wantD, pitch, w, h, false);
                }
                QEV_Erode_N(er.data(), pitch, w, h, n);
                QEV_Dilate_N(di.data(), pitch, w, h, n);
                ASSERT_EQ(er, wantE) << "erode " << w << "x" << h << " n " << n << " on " << on;
                ASSERT_EQ(di, wantD) << "dilate " << w << "x" << h << " n " << n << " on " << on;
            }
}

TEST(MaskMorphology, KnownShapes)
{
    /* a 3 x 3 of 255 with a 0 in the middle keeps only its corners */
    std::vector<uint8_t> m = {255, 255, 255, 255, 0, 255, 255, 255, 255};
    QEV_Erode_AAP(m.data(), 3, 3, 3);
    EXPECT_EQ(m, (std::vector<uint8_t>{255, 0, 255, 0, 0, 0, 255, 0, 255}));

    /* a single interior pixel: a plus of 5, then a diamond of 13 */
    std::vector<uint8_t> d(9 * 9, 0);
    d[4 * 9 + 4] = 255;
    QEV_Dilate_AAP(d.data(), 9, 9, 9);
    int count = 0;
    for (uint8_t v : d) count += v == 255;
    EXPECT_EQ(count, 5);
    QEV_Dilate_AAP(d.data(), 9, 9, 9);
    count = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool in = std::abs(y - 4) + std::abs(x - 4) <= 2;
            EXPECT_EQ(d[(size_t)y * 9 + x], in ? 255 : 0);
            count += in;
        }
    EXPECT_EQ(count, 13);

    /* only (0, 0) and (1, 0) on: one dilation sets (0, 1), (1, 1), (2, 0) */
    std::vector<uint8_t> c(4 * 4, 0);
    c[0] = c[4] = 255;
    QEV_Dilate_AAP(c.data(), 4, 4, 4);
    std::vector<uint8_t> want(16, 0);
    want[0] = want[1] = want[4] = want[5] = want[8] = 255;
    EXPECT_EQ(c, want);
}

TEST(RemoveIsolateBlock, ClearsInteriorPixelsWithFewerThanTwoNeighbours)
{
    const int w = 5, h = 4;
    /* (1,3)-(2,3) a pair with one neighbour each; (1,1) and (2,1) in a
     * column of four with two each; (0,0) on the border */
    std::vector<uint8_t> src = {
        255, 255, 0, 0,   0,   //
        0,   255, 0, 255, 0,   //
        0,   255, 0, 255, 0,   //
        0,   255, 0, 0,   0,   //
    };
    std::vector<uint8_t> dst(src.size(), 9);
    const auto before = src;
    EXPECT_EQ(QEV_RemoveIsolateBlock_MByte(src.data(), dst.data(), w, h), 0);
    std::vector<uint8_t> want = src;
    want[1 * w + 3] = want[2 * w + 3] = 0; /* one neighbour each */
    EXPECT_EQ(dst, want);                  /* (1,1) and (2,1) each have two */
    EXPECT_EQ(src, before);

    std::vector<uint8_t> lone(3 * 3, 0), out(9, 1);
    lone[4] = 255;
    QEV_RemoveIsolateBlock_MByte(lone.data(), out.data(), 3, 3);
    EXPECT_EQ(out, std::vector<uint8_t>(9, 0));

    std::vector<uint8_t> flat = {0, 255, 0, 255, 0, 255}, copy(6, 9);
    QEV_RemoveIsolateBlock_MByte(flat.data(), copy.data(), 3, 2);
    EXPECT_EQ(copy, flat);
}

namespace {

struct UVRegionFixture : ::testing::Test {
    static constexpr int W = 6, H = 5;
    std::unique_ptr<QEV_EXP_HANDLE> h{new QEV_EXP_HANDLE()};
    std::vector<int16_t> refY = std::vector<int16_t>(W * H, 100);
    std::vector<int16_t> weightLow = std::vector<int16_t>(W * H, 128);
    std::vector<int16_t> highlight = std::vector<int16_t>(W * H, 200);
    void SetUp() override
    {
        h->lHighRampLow = 150;
        h->pCellWeightLow = weightLow.data();
        h->pMapRefHighlightY = highlight.data();
    }
    void TearDown() override { tv_free(h->pCellHighlightMask); }
    int32_t run()
    {
        return QEV_BlendingImage_UVRegion(nullptr, h.get(), nullptr, nullptr, refY.data(), nullptr, nullptr, W, H);
    }
    int16_t mask(int y, int x) const { return (int16_t)h->pCellHighlightMask[y * W + x]; }
};

} // namespace

TEST_F(UVRegionFixture, QualifyingBlockGrowsIntoAClippedSquare)
{
    refY[0 * W + 1] = 200; /* bright, low weight 0: qualifies */
    weightLow[0 * W + 1] = 0;
    refY[3 * W + 4] = 200; /* bright, low weight a marker, highlight < 16: qualifies */
    weightLow[3 * W + 4] = -1;
    highlight[3 * W + 4] = 15;
    refY[2 * W + 2] = 200; /* bright, marker, highlight 16: does not */
    weightLow[2 * W + 2] = -2;
    highlight[2 * W + 2] = 16;
    refY[4 * W + 0] = 150; /* not above the ramp start */
    weightLow[4 * W + 0] = 0;
    ASSERT_EQ(run(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool a = y <= 1 && x <= 2;
            const bool b = y >= 2 && y <= 4 && x >= 3 && x <= 5;
            EXPECT_EQ(mask(y, x), (a || b) ? 255 : 0) << y << "," << x;
        }
}

TEST_F(UVRegionFixture, NothingQualifiesGivesZerosAndARebuildReplacesTheMask)
{
    ASSERT_EQ(run(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(mask(y, x), 0);
    /* a second build in the same run: the first mask is released (ASan's
     * leak check catches a leak) and the new one attached */
    refY[2 * W + 3] = 255;
    weightLow[2 * W + 3] = 0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(mask(1, 2), 255);
    EXPECT_EQ(mask(0, 0), 0);
}

TEST_F(UVRegionFixture, MissingBuffersAndMemoryLeaveTheFieldAlone)
{
    uint16_t sentinel[1] = {7};
    h->pCellHighlightMask = sentinel;
    h->pCellWeightLow = nullptr;
    EXPECT_EQ(run(), 4);
    h->pCellWeightLow = weightLow.data();
    h->pMapRefHighlightY = nullptr;
    EXPECT_EQ(run(), 4);
    h->pMapRefHighlightY = highlight.data();
    EXPECT_EQ(QEV_BlendingImage_UVRegion(nullptr, h.get(), nullptr, nullptr, nullptr, nullptr, nullptr, W, H), 4);
    tv_fail_alloc_after(1);
    EXPECT_EQ(run(), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(QEV_BlendingImage_UVRegion(nullptr, nullptr, nullptr, nullptr, refY.data(), nullptr, nullptr, W, H), 2);
    EXPECT_EQ(h->pCellHighlightMask, sentinel);
    h->pCellHighlightMask = nullptr;
}

TEST_F(UVRegionFixture, BlurFailureStillThresholdsTheUnblurredMask)
{
    refY[2 * W + 2] = 200;
    weightLow[2 * W + 2] = 0;
    tv_fail_alloc_after(2); /* the mask succeeds, the box blur's integral image fails */
    ASSERT_EQ(run(), 0);
    tv_fail_alloc_after(0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(mask(y, x), (y == 2 && x == 2) ? 255 : 0);
}
