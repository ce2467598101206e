#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tone_fixture.h"

using tonetest::Fused;

namespace {

/* A fused NV12 frame with shadows, highlights and texture. */
void fillScene(Fused &fx)
{
    for (int y = 0; y < fx.H; ++y) {
        for (int x = 0; x < fx.W; ++x) {
            double v = 4095.0 * std::pow((double)(x + 1) / fx.W, 2.2) * (0.8 + 0.2 * std::sin(y * 0.3));
            fx.luma(y, x) = (uint16_t)(4 * (int)v);
        }
        uint16_t *c = fx.chromaRow(y, 1);
        for (int i = 0; i < fx.W; ++i) c[i] = (uint16_t)(64 * (128 + ((i + y) % 40) - 20));
    }
}

struct Reports {
    std::vector<int> seen;
    int cancelAt = -1;
    static int32_t cb(int32_t p, int32_t, void *u)
    {
        Reports *r = (Reports *)u;
        r->seen.push_back(p);
        return (int)r->seen.size() - 1 == r->cancelAt ? 6 : 0;
    }
};

std::vector<uint16_t> fillLight(int v)
{
    std::vector<uint16_t> lut(65536);
    QEV_GenerateFillLighrGainLUT(lut.data(), v, 1024);
    return lut;
}

} // namespace

TEST(ToneMapStage, StrengthsFromTheToneLength)
{
    struct Case {
        int T, A, G;
    } cases[] = {{25, 10, 35}, {40, 30, 50}, {50, 0, 80}, {75, 50, 105}};
    for (const Case &c : cases) {
        Fused fx(QEV_FMT_NV12, 64, 64);
        fillScene(fx);
        ASSERT_EQ(QEV_TonemapHighDynamicRangeImage_stage1(nullptr, fx.h, fx.out, 2, &fx.target(), c.T, 0, nullptr,
                                                          nullptr),
                  0)
            << c.T;
        EXPECT_EQ(fx.h->lContrastLevel, c.A) << c.T;
        auto want = fillLight(c.G);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), fx.h->pToneGainLUT)) << c.T;
        EXPECT_EQ(fx.h->lToneLength, c.T);
        EXPECT_EQ(fx.h->lToneDetail, c.T);
    }
    /* saturation S and the black level D reach the tables: the scene's
     * extra saturation, and a strong colour difference between the frames
     * (|lUVTable[1]| + |lUVTable[4]| above 15) taming S to T - 50 */
    struct TableCase {
        int T, B, shadow3, uv1, uv4, S, D;
    } tables[] = {{75, 0, 0, 0, 0, 100, 50}, {75, 20, 0, 10, -6, 25, 50}, {75, 0, 0, 10, -5, 100, 50},
                  {50, -30, 5, 0, 0, 55, 0}, {60, 0, 0, 30, 0, 10, 20}};
    for (const TableCase &c : tables) {
        SCOPED_TRACE(::testing::Message() << "T " << c.T << " uv " << c.uv1 << "," << c.uv4);
        Fused fx(QEV_FMT_NV12, 64, 64), ref(QEV_FMT_NV12, 16, 16);
        fillScene(fx);
        fx.h->lShadowStats[3] = c.shadow3;
        fx.h->lUVTable[1] = c.uv1;
        fx.h->lUVTable[4] = c.uv4;
        ASSERT_EQ(QEV_TonemapHighDynamicRangeImage_stage1(nullptr, fx.h, fx.out, 2, &fx.target(), c.T, c.B, nullptr,
                                                          nullptr),
                  0);
        ASSERT_EQ(QEV_InitContrastTable(ref.h, nullptr, 2 * (c.T - 50)), 0);
        ASSERT_EQ(QEV_SetTonemapDetail(nullptr, ref.h, 0, c.B, c.D), 0);
        ASSERT_EQ(QEV_InitSaturationTableArt(ref.h, nullptr, c.S), 0);
        EXPECT_EQ(0, std::memcmp(fx.h->pLumaToneLUT, ref.h->pLumaToneLUT, 4096));
        EXPECT_EQ(0, std::memcmp(fx.h->pChromaToneLUT, ref.h->pChromaToneLUT, 4096));
        EXPECT_EQ(0, std::memcmp(fx.h->pChromaToneLUTArt, ref.h->pChromaToneLUTArt, 4096));
    }

    /* below 50 the plain saturation table is built with S = 0 */
    Fused fx(QEV_FMT_NV12, 64, 64);
    fillScene(fx);
    ASSERT_EQ(QEV_TonemapHighDynamicRangeImage_stage1(nullptr, fx.h, fx.out, 2, &fx.target(), 30, 0, nullptr,
                                                      nullptr),
              0);
    EXPECT_EQ(fx.h->lSaturationLevel, 0);
}

TEST(ToneMapThreads, TwoThreadsGiveTheOneThreadResult)
{
    /* 1000 x 750 through a 1001 x 751 result record: the record takes the
     * processing size; the split row is 256. Half planes of a 4:2:0 height
     * of 4n + 2 would end past the chroma plane, so the fusion leaves such
     * frames in whole planes. */
    Fused a(QEV_FMT_NV12, 1000, 750, false), b(QEV_FMT_NV12, 1000, 750, false);
    for (Fused *f : {&a, &b}) {
        fillScene(*f);
        f->target().width = 1001;
        f->target().height = 751;
    }
    Reports r;
    ASSERT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, a.h, a.out, 2, &a.target(), 75, 20, Reports::cb, &r), 0);
    EXPECT_EQ(a.target().width, 1000);
    EXPECT_EQ(a.target().height, 750);
    EXPECT_EQ(a.h->lProgress, 100);
    ASSERT_FALSE(r.seen.empty());
    EXPECT_EQ(r.seen.back(), 100);

    ASSERT_EQ(QEV_TonemapHighDynamicRangeImage_stage1(nullptr, b.h, b.out, 2, &b.target(), 75, 20, nullptr, nullptr), 0);
    QEV_TonemapHighDynamicRangeImage2_1(nullptr, b.h, b.out, 2, &b.target(), 75, 20, nullptr, nullptr);
    QEV_TonemapHighDynamicRangeImage2_2(nullptr, b.h, b.out, 2, &b.target(), 75, 20, nullptr, nullptr);
    EXPECT_EQ(a.f[2].data, b.f[2].data);

    /* the luma table is back to its state before the brightness step */
    EXPECT_EQ(0, std::memcmp(a.h->pLumaToneLUT, a.h->pLumaToneLUT + 4352, 4096));
}

TEST(ToneMapThreads, RefusedThreadStartAndCancel)
{
    Fused fx(QEV_FMT_NV12, 64, 512);
    fillScene(fx);
    tv_fail_next_thread_start(11);
    EXPECT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, fx.h, fx.out, 2, &fx.target(), 60, 40, nullptr, nullptr), 11);
    EXPECT_EQ(0, std::memcmp(fx.h->pLumaToneLUT, fx.h->pLumaToneLUT + 4352, 4096));

    /* no callback: 0 and progress 100 */
    EXPECT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, fx.h, fx.out, 2, &fx.target(), 60, 40, nullptr, nullptr), 0);
    EXPECT_EQ(fx.h->lProgress, 100);

    /* cancelled in the caller's half, or at the final report */
    for (int at : {0, 2}) {
        Reports r;
        r.cancelAt = at;
        fx.h->lProgress = 49;
        EXPECT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, fx.h, fx.out, 2, &fx.target(), 60, 40, Reports::cb, &r), 6);
        EXPECT_EQ((int)r.seen.size(), at + 1);
        EXPECT_EQ(0, std::memcmp(fx.h->pLumaToneLUT, fx.h->pLumaToneLUT + 4352, 4096));
    }

    /* out of memory for the gain grid: the rows cannot be mapped, 4 */
    QEV_EXP_FreeBuffer(nullptr, fx.h);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, fx.h, fx.out, 2, &fx.target(), 60, 40, nullptr, nullptr), 4);
    tv_fail_alloc_after(0);
}

TEST(ToneMapThreads, PixelsOutsideTheFusedRectangleKeepTheRecordsBytes)
{
    /* With a result index other than 2 (whole planes) the record keeps the
     * frame's 64 x 48 while the fusion covered 56 x 40 of it; with index 2 a
     * padded pitch leaves bytes behind every row. Neither the tone rows nor
     * the gain grid's scratch, which borrows the output plane, may touch
     * those bytes. */
    struct Case {
        bool half;
        int idx, rectW, rectH, pitch;
    } cases[] = {{false, 0, 56, 40, 64}, {true, 2, 64, 48, 72}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.idx << " pitch " << c.pitch);
        Fused fx(QEV_FMT_NV12, 64, 48, c.half, 0, c.pitch);
        fillScene(fx);
        fx.h->lProcRect[2] = c.rectW;
        fx.h->lProcRect[3] = c.rectH;
        OSKV_OFFSCREEN &t = fx.target();
        std::memset(t.ppu8Plane[0], 0x5A, (size_t)t.pitch[0] * 48);
        std::memset(t.ppu8Plane[1], 0x5A, (size_t)t.pitch[1] * 24);
        ASSERT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, fx.h, fx.out, c.idx, &t, 60, 0, nullptr, nullptr), 0);
        EXPECT_EQ(t.width, c.idx == 2 ? c.rectW : 64);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < c.pitch; ++x) {
                if (x < c.rectW && y < c.rectH) continue;
                ASSERT_EQ(t.ppu8Plane[0][(size_t)y * t.pitch[0] + x], 0x5A) << y << "," << x;
                ASSERT_EQ(t.ppu8Plane[1][(size_t)(y >> 1) * t.pitch[1] + x], 0x5A) << "chroma " << y << "," << x;
            }
        EXPECT_NE(t.ppu8Plane[0][(size_t)(c.rectH - 1) * t.pitch[0] + c.rectW - 1], 0x5A);
    }
}

TEST(ToneMapStage, RefusedBrightnessStepLeavesTheLumaTable)
{
    /* called directly with a tone length far out of range: the brightness
     * step refuses its black level (2) and saved no copy, so the table must
     * not be "restored" from whatever the copy area held */
    Fused fx(QEV_FMT_NV12, 64, 64);
    fillScene(fx);
    std::memset(fx.h->pLumaToneLUT + 4352, 0x77, 4096);
    EXPECT_EQ(QEV_TonemapHighDynamicRangeImage(nullptr, fx.h, fx.out, 2, &fx.target(), 5000, 0, nullptr, nullptr), 2);
    Fused ref(QEV_FMT_NV12, 16, 16);
    ASSERT_EQ(QEV_InitContrastTable(ref.h, nullptr, 2 * (5000 - 50)), 0);
    EXPECT_EQ(0, std::memcmp(fx.h->pLumaToneLUT, ref.h->pLumaToneLUT, 4096));
}
