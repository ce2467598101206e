// Banded and four-aligned copies against direct models, the gradient plane,
// the quarter-resolution round trip of a ramp, and the masked blend-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

/* dst(y, x) = src(clamp(y - 1), clamp(x - 1)) over a dw x dh buffer */
std::vector<int32_t> bandModel(const std::vector<int32_t> &s, int w, int h, int dw, int dh)
{
    std::vector<int32_t> d((size_t)dw * dh);
    // The source sits one cell in from the left and top, and clamping fills whatever remains on
    // the right and bottom. For w = 5 and dw = 7, x = 0 reads column 0 and x = 6 reads column 4.
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            d[(size_t)y * dw + x] = s[(size_t)std::clamp(y - 1, 0, h - 1) * w + std::clamp(x - 1, 0, w - 1)];
    return d;
}

// Values run from -1000 to 1000, and the same seed gives the same map. The remainder is cast to
// signed before 1000 is subtracted, since unsigned arithmetic would wrap.
std::vector<int32_t> randomMap(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> m((size_t)w * h);
    for (auto &v : m) v = (int32_t)(rng() % 2001) - 1000;
    return m;
}

TEST(MapBands, BandedCopiesRepeatTheBorderIntoBuffersOfEverySize)
{
    /* w, h, destination width, destination height; the buffers are exact so
     * the address checker sees any write past them */
    const int cases[][4] = {{1, 1, 3, 3}, {5, 3, 7, 5}, {4, 6, 5, 7}, {1, 1, 2, 2}, {3, 2, 8, 6}, {6, 1, 7, 4}};
    for (const auto &c : cases) {
        const int w = c[0], h = c[1], dw = c[2], dh = c[3];
        SCOPED_TRACE(testing::Message() << w << "x" << h << " into " << dw << "x" << dh);
        const auto src = randomMap(w, h, (unsigned)(w * 31 + h));
        // The fill, 30583, lies outside the range of randomMap, so a cell the copy fails to write
        // cannot pass for a correct one.
        std::vector<int32_t> d((size_t)dw * dh, 0x7777);
        EXPECT_EQ(QEV_BandSizesd_Int32(src.data(), d.data(), w, h, dw, dh), 0);
        EXPECT_EQ(d, bandModel(src, w, h, dw, dh));
        // The two calls below take no destination size and write a band of one cell on every side,
        // so they are compared only where the buffer is exactly w + 2 by h + 2.
        if (dw == w + 2 && dh == h + 2) {
            std::vector<int32_t> b((size_t)dw * dh);
            QEV_BandSize_Int32(src.data(), b.data(), w, h);
            EXPECT_EQ(b, d);
            std::vector<uint16_t> s16(src.size()), b16((size_t)dw * dh);
            // Adding 1000 moves the values to 0..2000, which fits 16 bits. The expected side gets
            // the same offset.
            for (size_t i = 0; i < src.size(); ++i) s16[i] = (uint16_t)(src[i] + 1000);
            QEV_BandSize(s16.data(), b16.data(), w, h);
            for (size_t i = 0; i < b16.size(); ++i) EXPECT_EQ(b16[i], (uint16_t)(d[i] + 1000));
        }
    }
    std::vector<int32_t> src(12), d(12, 5);
    // A destination no larger than the source is refused with code 2 before anything is written,
    // so the fill of 5 survives.
    EXPECT_EQ(QEV_BandSizesd_Int32(src.data(), d.data(), 4, 3, 4, 3), 2); /* no room for the band */
    EXPECT_EQ(d, std::vector<int32_t>(12, 5));
}

TEST(MapBands, FourAlignedCopiesPadAndCutBack)
{
    const int sizes[][2] = {{4, 4}, {5, 2}, {7, 3}, {1, 1}, {8, 5}, {13, 9}};
    for (const auto &sz : sizes) {
        // Sides round up to a multiple of four: 5 becomes 8, while 4 stays 4.
        const int w = sz[0], h = sz[1], w4 = (w + 3) / 4 * 4, h4 = (h + 3) / 4 * 4;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const auto src = randomMap(w, h, (unsigned)(w * 7 + h));
        std::vector<uint8_t> s8(src.size());
        for (size_t i = 0; i < src.size(); ++i) s8[i] = (uint8_t)(src[i] & 255);
        std::vector<int32_t> p32((size_t)w4 * h4);
        std::vector<uint8_t> p8((size_t)w4 * h4), po((size_t)w4 * h4);
        QEV_Band4Size_Int32(src.data(), p32.data(), w, h);
        QEV_Band4Size_Mbyte(s8.data(), p8.data(), w, h);
        QEV_Band4Size_Mbyte_over(s8.data(), po.data(), w, h);
        for (int y = 0; y < h4; ++y)
            for (int x = 0; x < w4; ++x) {
                // Padding is added only on the right and bottom by repeating the last column and
                // row. Unlike the banded copies, the source is not shifted.
                const size_t si = (size_t)std::min(y, h - 1) * w + std::min(x, w - 1), di = (size_t)y * w4 + x;
                EXPECT_EQ(p32[di], src[si]);
                EXPECT_EQ(p8[di], s8[si]);
                EXPECT_EQ(po[di], (uint8_t)((s8[si] - 128) / 8 + 128));
            }
        std::vector<int32_t> c32(src.size());
        std::vector<uint8_t> c8(src.size());
        // The cutting copies get the original size, not the padded one, and must skip the padding
        // at each row's end to restore the source.
        QEV_Naro4Size_MInt32(p32.data(), c32.data(), w, h);
        QEV_Naro4Size_Mbyte(p8.data(), c8.data(), w, h);
        EXPECT_EQ(c32, src);
        EXPECT_EQ(c8, s8);
    }
    // Distances from 128 shrink to an eighth, and the division truncates toward zero: 127 gives -1
    // / 8 = 0 and so 128, while 120 gives -1 and so 127. The extremes 0 and 255 land on 112 and
    // 143.
    const uint8_t levels[] = {128, 136, 120, 0, 255, 127};
    uint8_t out[8 * 4]; /* padded to 8 x 4 */
    QEV_Band4Size_Mbyte_over(levels, out, 6, 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{128, 129, 127, 112, 143, 128}));
}

TEST(MapBands, GradientOfABrightDotAndOfAFlatStrip)
{
    std::vector<uint8_t> p(5 * 5, 0);
    p[12] = 255;
    EXPECT_EQ(QEV_Band4Size_grad(p.data(), 5, 5), 0);
    std::vector<uint8_t> want(25, 0);
    want[12] = 255;
    // The numbers fit a quarter of the summed absolute differences to the four neighbours: 4 * 255
    // / 4 = 255 at the dot and 255 / 4 = 63 beside it. The plane is rewritten in place, so
    // differences must use the old pixels; with the upper and left neighbours already at 63 the
    // dot would drop to 223.
    want[7] = want[11] = want[13] = want[17] = 63;
    EXPECT_EQ(p, want);

    // Two rows leave no interior pixel, so the plane stays as it was and the call still succeeds.
    std::vector<uint8_t> two = {0, 255, 0, 9, 255, 3};
    const auto before = two;
    EXPECT_EQ(QEV_Band4Size_grad(two.data(), 3, 2), 0);
    EXPECT_EQ(two, before);
}

TEST(MapBands, RampSurvivesDecimationPaddingAndEnlargement)
{
    // Here the quarter map is 10 x 6 and its padded form 12 x 8.
    const int W = 37, H = 22, wq = (W + 3) / 4, hq = (H + 3) / 4, qw = (wq + 3) / 4 * 4, qh = (hq + 3) / 4 * 4;
    std::vector<int32_t> ramp((size_t)W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ramp[(size_t)y * W + x] = 3 * x + 40 * y - 300;
    std::vector<int32_t> q((size_t)wq * hq), q4((size_t)qw * qh), big((size_t)W * H);
    ResampleImage4_MLong(ramp.data(), q.data(), W, H, W, 0);
    QEV_Band4Size_Int32(q.data(), q4.data(), wq, hq);
    // The enlargement reads the padded map, so its pitch is qw, not wq.
    QEV_Rmap4Size_MInt32(q4.data(), big.data(), qw, 0, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            /* the cell's subsample mean sits at offset +1; the last cell
             * column and row repeat the one before */
            const int c = std::min(x / 4, wq - 2), r = std::min(y / 4, hq - 2);
            // Samples at offsets 0 and 2 average to offset 1, exactly, because the ramp is linear.
            // The top left cell is 3 * 1 + 40 * 1 - 300 = -257 for all its 4 x 4 pixels.
            ASSERT_EQ(big[(size_t)y * W + x], 3 * (4 * c + 1) + 40 * (4 * r + 1) - 300) << y << "," << x;
        }
}

struct MapBlend : ::testing::Test {
    std::unique_ptr<QEV_EXP_HANDLE> h{new QEV_EXP_HANDLE()};
    std::vector<uint16_t> mask;
    // The handle only borrows the vector's storage. Assigning may move that storage, so the
    // pointer is set again each time.
    void useMask(int w, int hh, uint16_t v)
    {
        mask.assign((size_t)w * hh, v);
        h->pBlendMask = mask.data();
    }
};

TEST_F(MapBlend, MaskWideningClampsQuantisesAndDropsLoneElements)
{
    useMask(70, 70, 0);
    QEV_ReCal_mask(h.get(), 70, 70);
    EXPECT_EQ(mask, std::vector<uint16_t>(70 * 70, 0));

    useMask(70, 70, 255); /* blurs to 263, clamped */
    // The clamped 255 stays odd, whereas the 103 further down is rounded to 102.
    QEV_ReCal_mask(h.get(), 70, 70);
    EXPECT_EQ(mask, std::vector<uint16_t>(70 * 70, 255));

    useMask(80, 80, 0);
    // A single element spread over the blur window becomes too weak to survive, so even its own
    // position ends at 0.
    mask[40 * 80 + 40] = 255;
    QEV_ReCal_mask(h.get(), 80, 80);
    EXPECT_EQ(mask, std::vector<uint16_t>(80 * 80, 0));

    useMask(3, 1, 100); /* blurs to 103, which rounds down to even */
    QEV_ReCal_mask(h.get(), 3, 1);
    EXPECT_EQ(mask, (std::vector<uint16_t>{102, 102, 102}));

    h->pBlendMask = nullptr;
    QEV_ReCal_mask(h.get(), 70, 70); /* nothing to widen */
}

TEST_F(MapBlend, BlendKeepsTakesOrHalvesAndStaysWithoutAMask)
{
    const int W = 9, H = 6;
    const auto full0 = randomMap(W, H, 5);
    // The large entry needs 64-bit products: 2000000000 * 255 is far beyond 32 bits. With H = 6
    // only the first two rows of three are read.
    const std::vector<int32_t> q = {1000, -1000, 7, 2000000000, -5, 3, 11, 0, 9};
    const uint16_t levels[] = {0, 128, 255};
    for (uint16_t m : levels) {
        useMask(W, H, m);
        auto full = full0;
        EXPECT_EQ(QEV_Rmap4Size_MInt32_New(h.get(), q.data(), full.data(), 3, 0, W, H), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int64_t f = full0[(size_t)y * W + x], qq = q[(size_t)(y / 4) * 3 + x / 4];
                // Weights add up to 256. With f = 100 and q = 1000, level 128 gives 550, and level
                // 255 gives 255100 >> 8 = 996, so a trace of the full map remains. The shift
                // rounds negative sums down.
                const int64_t want = (f * (256 - m) + qq * m) >> 8;
                ASSERT_EQ(full[(size_t)y * W + x], (int32_t)want) << "m " << m << " at " << y << "," << x;
            }
        if (m == 0) {
            EXPECT_EQ(full, full0);
        }
    }
    // Without a mask the call reports success and leaves the full map as it was.
    h->pBlendMask = nullptr;
    auto full = full0;
    EXPECT_EQ(QEV_Rmap4Size_MInt32_New(h.get(), q.data(), full.data(), 3, 0, W, H), 0);
    EXPECT_EQ(full, full0);
}

} // namespace
