// Bicubic resize: the kernel table's known rows, the resized plane against a
// direct per-pixel evaluation of the convolution, and context reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

// Builds the kernel as 1025 pairs in Q10, where 1024 is 1.0: entry 2f is the weight at distance
// f/1024 from a sample, entry 2f+1 the weight at distance 1 + f/1024.
std::vector<int32_t> table()
{
    // Row 1024 is read as well, up to index 2049, hence 2050 slots. The fill is far above a kernel
    // weight, so a slot left unwritten pushes the four-weight sum checked below past 1027.
    std::vector<int32_t> t(2050, 0x7FFF);
    InitCubicCoeffTab(t.data());
    return t;
}

TEST(BicubicResize, KernelTableRows)
{
    const auto t = table();
    const int rows[][3] = {{0, 1024, 0}, {128, 987, -48}, {256, 888, -71}, {512, 576, -63},
                           {768, 232, -23}, {1023, 1, 0}, {1024, 0, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(t[2 * r[0]], r[1]) << r[0];
        EXPECT_EQ(t[2 * r[0] + 1], r[2]) << r[0];
    }
    int lowest = 0;
    for (int f = 0; f <= 1024; ++f) {
        lowest = std::min(lowest, t[2 * f + 1]);
        // The four taps for fraction f use rows f and 1024 - f. Rounded weights need not add up to
        // exactly 1024: at f = 512 they give 576 + 576 - 63 - 63 = 1026, so a small excess is
        // accepted but no shortfall.
        const int sum = t[2 * f + 1] + t[2 * f] + t[2 * (1024 - f)] + t[2 * (1024 - f) + 1];
        EXPECT_GE(sum, 1024);
        EXPECT_LE(sum, 1027);
    }
    EXPECT_EQ(lowest, -75);
}

/* Position k x S / D: float32 index and Q10 fraction. */
void pos(int S, int D, int k, int &i, int &t)
{
    // There is no half-pixel offset: destination 0 lands exactly on source 0. The ratio is rounded
    // to float32 before the multiplication, and another order can change a fraction. For 7 -> 23
    // and k = 5, x is about 1.5217, so i = 1 and t = 534.
    const float x = (float)k * ((float)S / (float)D);
    i = (int)x;
    // Rounding can carry t up to 1024 without moving i; row 1024 of the table then puts the whole
    // weight on tap +1.
    t = (int)((x - (float)i) * 1024.0f + 0.5f);
}

std::vector<uint8_t> cubicModel(const std::vector<uint8_t> &src, int sw, int sh, int sp, int dw, int dh)
{
    const auto tab = table();
    auto w = [&](int t, int k) { /* tap weights of taps -1, 0, +1, +2 */
        return k == 0 ? tab[2 * t + 1] : k == 1 ? tab[2 * t] : k == 2 ? tab[2 * (1024 - t)] : tab[2 * (1024 - t) + 1];
    };
    std::vector<uint8_t> out((size_t)dw * dh);
    for (int r = 0; r < dh; ++r) {
        int yi, ty;
        pos(sh, dh, r, yi, ty);
        for (int c = 0; c < dw; ++c) {
            int xi, tx;
            pos(sw, dw, c, xi, tx);
            int64_t acc = 0;
            for (int ky = 0; ky < 4; ++ky) {
                // Taps beyond the border repeat the edge, so yi = 0 reads rows 0, 0, 1, 2.
                const int y = std::clamp(yi - 1 + ky, 0, sh - 1);
                int64_t h = 0;
                for (int kx = 0; kx < 4; ++kx) h += src[(size_t)y * sp + std::clamp(xi - 1 + kx, 0, sw - 1)] * w(tx, kx);
                acc += h * w(ty, ky);
            }
            // Both passes are Q10, so the sum is Q20 and 524288 is one half. The clamp matters
            // even on flat areas: 255 under weights summing to 1026 each way comes to 256 before
            // it, and the negative outer weights can drive a sum below 0.
            out[(size_t)r * dw + c] = (uint8_t)std::clamp<int64_t>((acc + 524288) >> 20, 0, 255);
        }
    }
    return out;
}

std::vector<uint8_t> randomPlane(int pitch, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v((size_t)pitch * h);
    for (auto &b : v) b = (uint8_t)rng();
    return v;
}

std::vector<uint8_t> rows(const std::vector<uint8_t> &d, int w, int pitch, int h)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) out.insert(out.end(), d.begin() + (size_t)y * pitch, d.begin() + (size_t)y * pitch + w);
    return out;
}

void release(CubicResizeState &st)
{
    // The blocks stay with the context between calls, so its owner frees them; zeroing the record
    // afterwards lets the same context be used again without stale pointers.
    MMemFree(nullptr, st.pWorkBuf);
    MMemFree(nullptr, st.pCoeffTab);
    st = CubicResizeState{};
}

TEST(BicubicResize, MatchesTheDirectConvolutionUpAndDown)
{
    const int sizes[][4] = {{20, 12, 10, 6}, {7, 9, 23, 5}, {13, 13, 5, 29}, {40, 30, 17, 11}, {5, 5, 6, 6}, {64, 8, 9, 31}};
    for (const auto &s : sizes) {
        const int sw = s[0], sh = s[1], dw = s[2], dh = s[3], sp = sw + 3, dp = dw + 2;
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << dw << "x" << dh);
        const auto src = randomPlane(sp, sh, (unsigned)(sw * 11 + dh));
        std::vector<uint8_t> dst((size_t)dp * dh, 0xEE);
        CubicResizeState st{};
        ASSERT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), sw, sh, sp, dst.data(), dw, dh, dp, &st), 0);
        const auto want = cubicModel(src, sw, sh, sp, dw, dh);
        EXPECT_EQ(rows(dst, dw, dp, dh), want);
        for (int y = 0; y < dh; ++y) ASSERT_EQ(dst[(size_t)y * dp + dw], 0xEE);
        /* the second call reuses both blocks and gives the same image */
        std::vector<uint8_t> again((size_t)dp * dh, 0);
        void *work = st.pWorkBuf, *coef = st.pCoeffTab;
        ASSERT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), sw, sh, sp, again.data(), dw, dh, dp, &st), 0);
        EXPECT_EQ(st.pWorkBuf, work);
        EXPECT_EQ(st.pCoeffTab, coef);
        EXPECT_EQ(rows(again, dw, dp, dh), want);
        release(st);
    }
}

TEST(BicubicResize, HalvingPicksEvenPixelsAndEqualSizesCopy)
{
    const int sw = 16, sh = 10, sp = 19;
    const auto src = randomPlane(sp, sh, 4);
    std::vector<uint8_t> dst(8 * 5);
    CubicResizeState st{};
    ASSERT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), sw, sh, sp, dst.data(), 8, 5, 8, &st), 0);
    // At a ratio of exactly 2 each fraction is 0, the weights are 0, 1024, 0, 0, and pixel p comes
    // back as (p x 1048576 + 524288) >> 20 = p.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(dst[r * 8 + c], src[(size_t)(2 * r) * sp + 2 * c]);
    release(st);

    std::vector<uint8_t> copy((size_t)4 * 3, 0xAA); /* 3 x 3, pitch 4: sizes below 5 still copy */
    ASSERT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), 3, 3, sp, copy.data(), 3, 3, 4, &st), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(copy[y * 4 + x], x < 3 ? src[(size_t)y * sp + x] : 0xAA);
    // release cleared the context, so a null block here shows that the copy allocates nothing.
    EXPECT_EQ(st.pWorkBuf, nullptr);
}

TEST(BicubicResize, RefusesSmallSidesNullContextAndReportsMemory)
{
    const auto src = randomPlane(20, 20, 1);
    std::vector<uint8_t> dst(20 * 20, 0x33);
    CubicResizeState st{};
    // Destination width 4, then source height 4: a side below 5 on either image is refused once
    // the sizes differ.
    EXPECT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), 20, 20, 20, dst.data(), 4, 10, 20, &st), 2);
    EXPECT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), 20, 4, 20, dst.data(), 10, 10, 20, &st), 2);
    EXPECT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), 20, 20, 20, dst.data(), 10, 10, 20, nullptr), 2);
    EXPECT_EQ(st.pWorkBuf, nullptr);
    tv_fail_alloc_after(2); /* the work block comes, the table does not */
    EXPECT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), 20, 20, 20, dst.data(), 10, 10, 20, &st), 4);
    tv_fail_alloc_after(0);
    // The work block stays in the context after the failure, and the call below completes from
    // that half-filled state.
    EXPECT_NE(st.pWorkBuf, nullptr);
    EXPECT_EQ(st.pCoeffTab, nullptr);
    EXPECT_EQ(dst, std::vector<uint8_t>(20 * 20, 0x33));
    EXPECT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), 20, 20, 20, dst.data(), 10, 10, 20, &st), 0);
    release(st);
}

TEST(BicubicResize, ContextRebuildsForOtherWidths)
{
    /* one context through three width pairs: each result equals a fresh
     * context's, and the wider destination gets room for its slots */
    const int calls[][4] = {{12, 9, 6, 6}, {30, 9, 47, 7}, {17, 9, 47, 7}, {30, 9, 8, 12}};
    const auto src = randomPlane(32, 9, 9);
    CubicResizeState st{};
    // The third call keeps destination width 47 but narrows the source from 30 to 17, so column
    // positions kept from the second call would be wrong for it.
    for (const auto &c : calls) {
        const int sw = c[0], sh = c[1], dw = c[2], dh = c[3];
        SCOPED_TRACE(testing::Message() << sw << " -> " << dw);
        std::vector<uint8_t> dst((size_t)dw * dh);
        ASSERT_EQ(ImageResize_Cubic_C1(nullptr, src.data(), sw, sh, 32, dst.data(), dw, dh, dw, &st), 0);
        EXPECT_EQ(dst, cubicModel(src, sw, sh, 32, dw, dh));
    }
    release(st);
}

} // namespace
