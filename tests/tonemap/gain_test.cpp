#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tone_fixture.h"
#include "tonemap/tonemap_internal.h"

namespace {

std::vector<uint16_t> lutFor(int strength)
{
    std::vector<uint16_t> lut(65536, 0xBEEF);
    QEV_GenerateFillLighrGainLUT(lut.data(), strength, 1024);
    return lut;
}

/* The luminance grid of the fused luma: two middle columns of rows 1 and 6
 * of every 8 x 8 block. */
std::vector<int16_t> fusedLumGrid(tonetest::Fused &fx, int gw, int gh)
{
    std::vector<int16_t> lum((size_t)gw * gh);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x)
            lum[(size_t)y * gw + x] = (int16_t)((fx.luma(8 * y + 1, 8 * x + 3) + fx.luma(8 * y + 1, 8 * x + 4) +
                                                 fx.luma(8 * y + 6, 8 * x + 3) + fx.luma(8 * y + 6, 8 * x + 4) + 2) >>
                                                4);
    return lum;
}

/* The gain grid the builder should produce from the given luminance grid. */
std::vector<int16_t> expectedGain(std::vector<int16_t> lum, int w, int h)
{
    std::vector<uint8_t> work(tvh_retinex_workspace_bytes(w, h));
    std::vector<int16_t> gain((size_t)w * h);
    EXPECT_EQ(QEV_GenerateRetinexLogGain(nullptr, work.data(), lum.data(), w, h, gain.data()), 0);
    return gain;
}

} // namespace

TEST(FillLightLut, FlatWithoutStrength)
{
    for (int v : {0, -40}) {
        auto lut = lutFor(v);
        for (uint16_t e : lut) ASSERT_EQ(e, 1024);
    }
}

TEST(FillLightLut, BrightensPositiveGainsOnlyAndSaturatesBelowTheCap)
{
    auto lut = lutFor(30);
    const double s = 30 * 1.33 * 0.02;
    const uint16_t cap = (uint16_t)(std::exp(s) * 1024);
    EXPECT_EQ(lut[0], 1024);
    for (int i = 32768; i < 65536; ++i) ASSERT_EQ(lut[i], 1024) << i; /* 32768 included */
    const double a = 1.0 / (std::pow(s + 0.0625, 0.25) * 1024);
    EXPECT_EQ(lut[1000], (uint16_t)(1024 * std::exp(s * std::tanh(1000 * a)) + 0.5));
    for (int i = 1; i < 32768; ++i) {
        ASSERT_GE(lut[i], lut[i - 1]);
        ASSERT_LE(lut[i], cap);
    }
    EXPECT_EQ(lut[32767], cap);

    /* a huge strength saturates instead of overflowing */
    auto big = lutFor(1000000);
    EXPECT_EQ(big[32767], 65535);
    EXPECT_EQ(big[32768], 1024);
}

TEST(FillLightLut, SceneCodeAdjustsTheStrength)
{
    struct Case {
        int code, shadow1, strength, effective;
    } cases[] = {{0, 0, 20, 20}, {4, 0, 0, 30}, {3, 0, 20, -5}, {4, 1, 0, 0}, {3, 2, 40, 40}};
    tonetest::Fused fx(QEV_FMT_NV12, 16, 16);
    for (const Case &c : cases) {
        fx.h->lSceneCode = c.code;
        fx.h->lShadowStats[1] = c.shadow1;
        ASSERT_EQ(QEV_TonemapGainLUT(nullptr, fx.h, c.strength), 0);
        auto want = lutFor(c.effective);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainLUT)) << c.code << " " << c.strength;
    }
    QEV_EXP_HANDLE bare{};
    EXPECT_EQ(QEV_TonemapGainLUT(nullptr, &bare, 10), 4);
}

TEST(GainLine, ExpandsAndInterpolatesAlongTheRow)
{
    std::vector<uint16_t> lut(65536);
    for (int i = 0; i < 65536; ++i) lut[i] = (uint16_t)(1000 + (i & 0xFF) * 8);
    /* W = 8: one sample for the whole row */
    {
        int16_t grid[1] = {5};
        std::vector<uint16_t> buf(3 * 8);
        QEV_TonemapExposure_Line8(0, 0, 8, buf.data(), nullptr, grid, lut.data());
        for (int x = 0; x < 8; ++x) EXPECT_EQ(buf[x], lut[5]);
    }
    /* W = 16: samples at 0 and 8, linear between, the second repeated */
    {
        int16_t grid[2] = {1, 9};
        std::vector<uint16_t> buf(3 * 16);
        QEV_TonemapExposure_Line8(0, 0, 16, buf.data(), nullptr, grid, lut.data());
        for (int j = 0; j < 8; ++j) EXPECT_EQ(buf[j], ((8 - j) * lut[1] + j * lut[9]) >> 3);
        for (int x = 8; x < 16; ++x) EXPECT_EQ(buf[x], lut[9]);
    }
    /* W = 1922 on a grid of 240 columns: the sample at 1920 repeats the last
     * grid column instead of reading the cell behind the row */
    {
        std::vector<int16_t> grid(241);
        for (int k = 0; k < 240; ++k) grid[k] = (int16_t)(k & 0x7F);
        grid[240] = 0x55; /* not part of the row */
        std::vector<uint16_t> buf(3 * 1922, 0xAAAA);
        tvh_gain_line8(0, 0, 1922, buf.data(), grid.data(), 240, lut.data());
        EXPECT_EQ(buf[1920], lut[grid[239]]);
        EXPECT_EQ(buf[1921], lut[grid[239]]);
        EXPECT_EQ(buf[1919], lut[grid[239]]);
    }
    /* negative gains index the upper half of the LUT: unity for fill light */
    {
        auto fl = lutFor(50);
        int16_t grid[1] = {-700};
        std::vector<uint16_t> buf(3 * 8);
        QEV_TonemapExposure_Line8(0, 0, 8, buf.data(), nullptr, grid, fl.data());
        EXPECT_EQ(buf[3], 1024);
    }
}

TEST(GainLine, BlendsVerticallyByThePhaseWithinTheBlock)
{
    std::vector<uint16_t> lut(65536);
    for (int i = 0; i < 65536; ++i) lut[i] = (uint16_t)(i * 3);
    const int W = 24;
    int16_t rowA[3] = {100, 200, 300}, rowB[3] = {1000, 50, 7};
    std::vector<uint16_t> buf(3 * W);
    std::vector<uint16_t> a(W), b(W);
    /* expansions of A and B on their own */
    QEV_TonemapExposure_Line8(0, 0, W, buf.data(), nullptr, rowA, lut.data());
    std::copy(buf.begin(), buf.begin() + W, a.begin());
    QEV_TonemapExposure_Line8(0, 0, W, buf.data(), nullptr, rowB, lut.data());
    std::copy(buf.begin(), buf.begin() + W, b.begin());

    QEV_TonemapExposure_Line8(0, 0, W, buf.data(), nullptr, rowA, lut.data());
    for (int r = 1; r <= 8; ++r) {
        /* only phase 1 reads the grid: other rows get a null row pointer */
        QEV_TonemapExposure_Line8(0, r, W, buf.data(), nullptr, r == 1 ? rowB : nullptr, lut.data());
        int p = r & 7;
        for (int x = 0; x < W; ++x) {
            uint16_t want = p == 0 ? b[x] : (uint16_t)(((8 - p) * a[x] + p * b[x]) >> 3);
            ASSERT_EQ(buf[x], want) << "row " << r << " x " << x;
        }
    }

    /* the 4 x 4 member: samples every 4 pixels, phase row & 3 */
    int16_t g4a[2] = {10, 20}, g4b[2] = {30, 40};
    std::vector<uint16_t> b4(3 * 8);
    QEV_TonemapExposure_Line(0, 0, 8, b4.data(), nullptr, g4a, lut.data());
    EXPECT_EQ(b4[2], (lut[10] + lut[20]) >> 1);
    EXPECT_EQ(b4[5], lut[20]);
    QEV_TonemapExposure_Line(0, 1, 8, b4.data(), nullptr, g4b, lut.data());
    EXPECT_EQ(b4[0], (3 * lut[10] + lut[30]) >> 2);
}

TEST(ToneGrid, FusedPlanesSampledAtTheDocumentedPositions)
{
    /* half planes with a left edge, fused luma varying with row and column */
    const int W = 64, H = 48, L = 8;
    tonetest::Fused fx(QEV_FMT_NV12, W, H, true, L);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) fx.luma(y, x) = (uint16_t)(4 * ((x * 37 + y * 91) % 4096));
    const int gw = W / 8, gh = H / 8;
    auto want = expectedGain(fusedLumGrid(fx, gw, gh), gw, gh);
    std::vector<uint8_t> plane((size_t)W * H);
    ASSERT_EQ(QEV_GenerateTonemapping(nullptr, fx.h, fx.out, plane.data(), W, H, QEV_FMT_NV12), 0);
    ASSERT_EQ(fx.h->lToneGridW, gw);
    ASSERT_EQ(fx.h->lToneGridH, gh);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainGrid));

    /* a second build in the same run replaces both grids (no leak) */
    ASSERT_EQ(QEV_GenerateTonemapping(nullptr, fx.h, fx.out, nullptr, W, H, QEV_FMT_NV12), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainGrid));
}

TEST(ToneGrid, FailuresLeaveUsableGrids)
{
    tonetest::Fused fx(QEV_FMT_NV12, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) fx.luma(y, x) = (uint16_t)(64 * x);
    std::vector<uint8_t> plane(64 * 64);
    /* the log-gain table cannot be allocated: grids attached, unity gain */
    tv_fail_alloc_after(3);
    ASSERT_EQ(QEV_GenerateTonemapping(nullptr, fx.h, fx.out, plane.data(), 64, 64, QEV_FMT_NV12), 0);
    tv_fail_alloc_after(0);
    ASSERT_NE(fx.h->pToneGainGrid, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(fx.h->pToneGainGrid[i], 0);
    /* a grid allocation failing: 4, nothing new attached */
    int16_t *before = fx.h->pToneGainGrid;
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_GenerateTonemapping(nullptr, fx.h, fx.out, plane.data(), 64, 64, QEV_FMT_NV12), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(fx.h->pToneGainGrid, before);
    /* frames too small for a 2 x 2 grid get one unity cell per block */
    ASSERT_EQ(QEV_GenerateTonemapping(nullptr, fx.h, fx.out, plane.data(), 8, 8, QEV_FMT_NV12), 0);
    EXPECT_EQ(fx.h->lToneGridW, 1);
    EXPECT_EQ(fx.h->pToneGainGrid[0], 0);
}

TEST(ToneGrid, ReferenceFrameAndSmallImageBuilders)
{
    tonetest::Fused fx(QEV_FMT_NV12, 64, 72);
    std::vector<uint16_t> comb(6016);
    for (int i = 0; i < 6016; ++i) comb[i] = (uint16_t)(i * 5);
    fx.h->pCombineLUT = comb.data();
    fx.h->lImgIndex3 = 1;
    tvtest::Frame ref = tvtest::makeFrame(QEV_FMT_NV12, 64, 72, 80);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 64; ++x) ref.rec.ppu8Plane[0][y * 80 + x] = (uint8_t)(x < 32 ? 250 : 40 + y);
    OSKV_OFFSCREEN imgs[3] = {fx.out[0], ref.rec, fx.out[2]};
    const int gw = 8, gh = 9;
    std::vector<int16_t> lum((size_t)gw * gh);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            const uint8_t *a = ref.rec.ppu8Plane[0] + 8 * y * 80, *b = a + 7 * 80;
            int v = (a[8 * x + 3] + a[8 * x + 4] + b[8 * x + 3] + b[8 * x + 4] + 2) >> 2;
            if (v > 192) v = ((v - 192) >> 1) + 192; /* 250 becomes 221 */
            lum[(size_t)y * gw + x] = (int16_t)(comb[512 + v] >> 2);
        }
    auto want = expectedGain(lum, gw, gh);
    ASSERT_EQ(QEV_GenerateTonemappingNormal(nullptr, fx.h, imgs, nullptr, 64, 72, 0), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainGrid));

    /* the fused small image is one row short: grid row 8 repeats its row 7 */
    OSKV_OFFSCREEN small{};
    std::vector<uint8_t> sp(8 * 8 * 3);
    for (int i = 0; i < 64; ++i) sp[i] = (uint8_t)(i * 3);
    small.u32PixelArrayFormat = QEV_FMT_I444;
    small.width = 8;
    small.height = 8;
    small.ppu8Plane[0] = sp.data();
    small.pitch[0] = 8;
    fx.h->GhostSmall = 1;
    fx.h->pFusedSmallImg = &small;
    fx.h->pCombineLUTNew = comb.data();
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) lum[(size_t)y * gw + x] = (int16_t)(comb[256 + sp[(y < 8 ? y : 7) * 8 + x]] >> 2);
    want = expectedGain(lum, gw, gh);
    ASSERT_EQ(QEV_GenerateTonemappingNormal(nullptr, fx.h, imgs, nullptr, 64, 72, 0), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainGrid));
    fx.h->pCombineLUT = fx.h->pCombineLUTNew = nullptr;
    fx.h->pFusedSmallImg = nullptr;
}

TEST(ToneGrid, OddCellCountAboveTheTableLimitInTheBorrowedPlane)
{
    /* 3128 x 1352: a 391 x 169 grid of 66079 cells keeps its shared table in
     * the scratch, which starts 2 n bytes into the output plane; the table
     * must still sit on 4-byte addresses (UndefinedBehaviorSanitizer) and the
     * result match the builder's own workspace */
    const int W = 3128, H = 1352, gw = W / 8, gh = H / 8;
    tonetest::Fused fx(QEV_FMT_NV12, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) fx.luma(y, x) = (uint16_t)(4 * ((x * 3 + y * 5) % 4096));
    auto want = expectedGain(fusedLumGrid(fx, gw, gh), gw, gh);
    std::vector<uint8_t> plane((size_t)W * H);
    ASSERT_EQ(QEV_GenerateTonemapping(nullptr, fx.h, fx.out, plane.data(), W, H, QEV_FMT_NV12), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainGrid));
}
