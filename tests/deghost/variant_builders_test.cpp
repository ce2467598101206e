#include <gtest/gtest.h>

#include <vector>

#include "deghost/weights_rig.h"

using dgtest::heap;
using dgtest::REF;
using dgtest::Rig;

namespace {

/* Difference masks of value v on the small pixels of cells [x0, x0 + n) x
 * [y0, y0 + n) of the grid. */
void diffCells(Rig &r, int x0, int y0, int n, int v)
{
    for (int k = 0; k < 2; ++k)
        for (int y = 4 * (y0 - 1); y < 4 * (y0 - 1 + n) && y < r.sh; ++y)
            for (int x = 4 * (x0 - 1); x < 4 * (x0 - 1 + n) && x < r.sw; ++x) r.h->ppDiffMask[k][y * r.sw + x] = v;
}

} // namespace

TEST(VariantBuilders, HistogramUnderAQuarterMask)
{
    std::vector<uint8_t> luma(16 * 8 * 3, 0);
    for (int i = 0; i < 16 * 8; ++i) luma[i] = (uint8_t)i;
    OSKV_OFFSCREEN img{};
    img.u32PixelArrayFormat = QEV_FMT_I444;
    img.width = 16;
    img.height = 8;
    img.ppu8Plane[0] = luma.data();
    img.pitch[0] = 16;
    std::vector<int16_t> mask(4 * 2, 0);
    mask[1 * 4 + 3] = 1; /* cell (3, 1): pixel (12, 4) */
    mask[0] = -5;        /* not above 0 */
    std::vector<uint32_t> hist(256, 0);
    hist[4 * 16 + 12] = 2;
    EXPECT_EQ(Cal_HistBy_Mask(nullptr, mask.data(), &img, hist.data()), 0);
    EXPECT_EQ(hist[4 * 16 + 12], 3u);
    EXPECT_EQ(hist[0], 0u);
}

TEST(VariantBuilders, PremaskMarksDarkAndBrightRegions)
{
    struct Case {
        int thumb;
        int out;
    } cases[] = {{30, 255}, {220, 128}, {120, 7}};
    for (const Case &c : cases) {
        Rig r(640, 480);
        r.fillThumb(REF, c.thumb);
        diffCells(r, 8, 6, 5, 100);
        std::vector<uint8_t> out(r.W * r.H, 7);
        ASSERT_EQ(cal_premask_diff(nullptr, r.h, r.W, r.H, out.data()), 0);
        EXPECT_EQ(out[8 * r.W + 10], c.out) << c.thumb;
        EXPECT_EQ(out[1 * r.W + 1], 7);
    }
    /* Both masks clear: nothing marked. */
    Rig r(640, 480);
    std::vector<uint8_t> out(r.W * r.H, 7);
    ASSERT_EQ(cal_premask_diff(nullptr, r.h, r.W, r.H, out.data()), 0);
    for (uint8_t v : out) ASSERT_EQ(v, 7);
}

TEST(VariantBuilders, PremaskOfA3000RowFrameReadsInsideTheMasks)
{
    /* 4000 x 3000: 127 x 96 cells over 500 x 374 small pixels; the last cell
     * rows have no samples inside the masks. Run under AddressSanitizer. */
    Rig r(4000, 3000);
    r.fillThumb(REF, 30);
    tv_free(r.h->ppDiffMask[0]);
    tv_free(r.h->ppDiffMask[1]);
    for (int k = 0; k < 2; ++k) {
        r.h->ppDiffMask[k] = (uint8_t *)tv_malloc((size_t)r.sw * r.sh);
        memset(r.h->ppDiffMask[k], 100, (size_t)r.sw * r.sh);
    }
    std::vector<uint8_t> out(r.W * r.H, 0);
    ASSERT_EQ(cal_premask_diff(nullptr, r.h, r.W, r.H, out.data()), 0);
    EXPECT_EQ(out[40 * r.W + 60], 255);
}

TEST(VariantBuilders, WarpByGridsAndItsChecks)
{
    const int w = 40, h = 20, gw = ((w + 15) >> 5) + 2, gh = ((h + 15) >> 5) + 2;
    auto image = [&](std::vector<uint8_t> &buf, OSKV_OFFSCREEN &img) {
        buf.resize(3 * w * h);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) buf[p * w * h + y * w + x] = (uint8_t)(x * 5 + y * 3 + p * 40);
        img = OSKV_OFFSCREEN{};
        img.u32PixelArrayFormat = QEV_FMT_I444;
        img.width = w;
        img.height = h;
        for (int p = 0; p < 3; ++p) {
            img.ppu8Plane[p] = buf.data() + p * w * h;
            img.pitch[p] = w;
        }
    };
    std::vector<uint8_t> buf;
    OSKV_OFFSCREEN img;
    image(buf, img);
    const std::vector<uint8_t> orig = buf;

    /* No displacement: a copy, but for the last four columns (column w - 5)
     * and the last row (row h - 2). */
    std::vector<int32_t> gx(gw * gh, 0), gy(gw * gh, 0);
    ASSERT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), 0, 0, gw, gh), 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = x < w - 4 ? x : w - 5, sy = y < h - 1 ? y : h - 2;
                ASSERT_EQ(buf[p * w * h + y * w + x], orig[p * w * h + sy * w + sx]) << p << " " << x << "," << y;
            }

    /* A global shift of one pixel right and half a pixel down (64 and 32 in
     * 1/64): luma bilinear between rows, chroma horizontal only. The grids
     * keep offset and scale. */
    image(buf, img);
    std::fill(gx.begin(), gx.end(), 0);
    std::fill(gy.begin(), gy.end(), 0);
    ASSERT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), 64, 32, gw, gh), 0);
    EXPECT_EQ(gx[0], 64 * 32);
    EXPECT_EQ(gy[gw * gh - 1], 32 * 32);
    const int x = 10, y = 7;
    const int a = orig[(y - 1) * w + x - 1], b = orig[y * w + x - 1];
    EXPECT_EQ(buf[y * w + x], (16 * (16 * a) + (16 * b - 16 * a) * 8) >> 8);
    EXPECT_EQ(buf[w * h + y * w + x], orig[w * h + (y - 1) * w + x - 1]);

    /* Extreme grid values clamp to the plane (no overflow under UBSan). */
    std::fill(gx.begin(), gx.end(), INT32_MAX);
    std::fill(gy.begin(), gy.end(), INT32_MIN);
    EXPECT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), INT32_MAX, 5, gw, gh), 0);

    /* Sizes the clamps and the grid cannot serve. */
    EXPECT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), 0, 0, gw - 1, gh), 2);
    EXPECT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), 0, 0, gw, gh - 1), 2);
    img.width = 4;
    EXPECT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), 0, 0, gw, gh), 2);
    img.width = w;
    img.height = 1;
    EXPECT_EQ(Warp_Image_I444(nullptr, &img, gx.data(), gy.data(), 0, 0, gw, gh), 2);
}

TEST(VariantBuilders, LargeMaskAttachesZeroedBorderedMaps)
{
    Rig r(640, 480);
    r.h->pCellWeightRef = heap<int16_t>(4, 1);
    r.h->pCellWeightLow = heap<int16_t>(4, 1);
    r.h->pCellWeightOver = heap<int16_t>(4, 1);
    ASSERT_EQ(Cal_LargeMask(nullptr, r.h), 0);
    const int n = (r.h->lStatMapW + 2) * (r.h->lStatMapH + 2);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(r.h->pCellWeightRef[i], 0);
        ASSERT_EQ(r.h->pCellWeightLow[i], 0);
        ASSERT_EQ(r.h->pCellWeightOver[i], 0);
    }
    std::vector<int16_t> m(4, 3);
    EXPECT_EQ(Recal_premask(nullptr, nullptr, m.data(), m.data(), m.data(), m.data(), nullptr, 2, 2), 0);
    EXPECT_EQ(m, std::vector<int16_t>(4, 3));
}
