/* A bracket of a still scene through the tone road's front end. Feature
 * tracking on the over frame of the synthetic bracket (a clipped window, a
 * clipped corner) finds a shift far from the global one; the shift is not
 * trusted, and the frame must then be compared as it is, unwarped: a warp
 * left in its small image would show every edge of the scene as motion and
 * hand whole static regions to the reference. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/stage.h"
#include "deghost/deghost_fixture.h"
#include "deghost/ghost_weights.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

using Plane = std::vector<uint8_t>;

Plane planeOf(const OSKV_OFFSCREEN &img, int k)
{
    Plane p((size_t)img.width * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            p[(size_t)y * img.width + x] = img.ppu8Plane[k][(size_t)y * img.pitch[k] + x];
    return p;
}

/* Pixels in which two planes of one size differ (all of them when the
 * sizes differ), so a failure prints a count, not the planes. */
size_t differing(const Plane &a, const Plane &b)
{
    if (a.size() != b.size()) return a.size() > b.size() ? a.size() : b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

bool logHas(const tvtest::LogCapture &log, const std::string &part)
{
    for (const tvtest::LogLine &l : log.lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(StaticSceneWeights, AnUntrustedFlowShiftLeavesTheFrameUnwarped)
{
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    dgtest::Engine e;
    QEV_EXP_HANDLE *h = e.h;
    ASSERT_EQ(dgtest::stage1Small(h, b.in), QEV_OK);
    /* Stage-1 offsets six small pixels from the truth: whatever the
     * tracking finds, both frames keep them. */
    h->lGlobalOffset[0] = {48, 0};
    h->lGlobalOffset[1] = {48, 0};
    const int32_t frames[2] = {h->lImgIndexLow, h->lImgIndexOver};
    Plane before[2][3];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k) before[s][k] = planeOf(h->pSmallImgList[frames[s]], k);

    tvtest::LogCapture log;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, h, b.in), QEV_OK);
    /* The over frame's tracking found a shift, so a warp was made and
     * thrown away. */
    ASSERT_TRUE(logHas(log, "of frame 2 disagrees with the global offset 48 0, kept"));

    const OSKV_OFFSCREEN *ref = h->pScaleDstImg[h->lImgIndex3];
    ASSERT_NE(ref, nullptr);
    const Plane refLuma = planeOf(*ref, 0);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(h->lGlobalOffset[s].dx, 48);
        EXPECT_EQ(h->lGlobalOffset[s].dy, 0);
        /* The small image is the one stage 1 made, every plane. */
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(differing(planeOf(h->pSmallImgList[frames[s]], k), before[s][k]), 0u) << k;
        /* The compared copy is that image with its luma matched to the
         * reference, and the difference mask is taken from it. */
        const OSKV_OFFSCREEN *A = h->pScaleDstImg[frames[s]];
        ASSERT_NE(A, nullptr);
        const uint8_t *table = s == 0 ? h->pMatchLowToRef : h->pMatchOverToRef;
        const Plane a = planeOf(*A, 0);
        ASSERT_EQ(a.size(), before[s][0].size());
        int wrongCopy = 0, wrongMask = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            wrongCopy += a[i] != table[before[s][0][i]];
            const int r = refLuma[i], c = a[i], d = std::abs(r - c);
            wrongMask += h->ppDiffMask[s][i] != ((r > 160 && c > 160) ? d >> 2 : d);
        }
        EXPECT_EQ(wrongCopy, 0);
        EXPECT_EQ(wrongMask, 0);
        EXPECT_EQ(differing(planeOf(*A, 1), before[s][1]), 0u);
    }
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
}

TEST(StaticSceneWeights, AStillBracketKeepsTheLuminanceWeightsOfEveryFrame)
{
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    dgtest::Engine e;
    QEV_EXP_HANDLE *h = e.h;
    ASSERT_EQ(dgtest::stage1Small(h, b.in), QEV_OK);
    QEV_TONE_WORKER_ARGS block{};
    block.args.pExpHandle = h;
    block.args.pInImgs = b.in;
    block.args.lImgNum = 3;
    ASSERT_EQ(QEV_ThreadsoftAlign(&block), QEV_OK);
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    const size_t n = (size_t)W * H;
    std::vector<int16_t> thumbs(3 * n);
    ASSERT_TRUE(tvdeghost::padThumbnails(h, thumbs.data()));
    ASSERT_EQ(Cal_deletaY_Down(nullptr, h, h->pSmallImgList), QEV_OK);
    for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    ASSERT_EQ(h->lFusionMode, 0);
    ASSERT_EQ(h->GhostSmall, 1);

    /* Nothing moved: no cell is a ghost ... */
    const uint8_t *maskLow = (const uint8_t *)(h->ppThumbWeight[2] + 3 * n);
    const uint8_t *maskOver = (const uint8_t *)(h->ppThumbWeight[2] + 4 * n);
    int ghosts = 0;
    for (size_t i = 0; i < n; ++i) ghosts += (maskLow[i] != 0) + (maskOver[i] != 0);
    EXPECT_EQ(ghosts, 0);

    /* ... and the weights are those of the luminance rule alone, smoothed
     * as the region test smooths them. */
    std::vector<int16_t> want(3 * n, 0);
    int16_t *wRef = want.data(), *wLow = wRef + n, *wOver = wRef + 2 * n;
    const int16_t *tLow = thumbs.data(), *tRef = tLow + n, *tOver = tLow + 2 * n;
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const size_t i = (size_t)y * W + x;
            const tvdeghost::LumWeights lw = tvdeghost::lumRule(tRef[i], tLow[i], tOver[i], 256);
            wRef[i] = (int16_t)lw.ref;
            wLow[i] = (int16_t)lw.low;
            wOver[i] = (int16_t)lw.over;
        }
    for (int16_t *p : {wRef, wLow, wOver}) ASSERT_EQ(QEV_BoxBlur(nullptr, p, W, H, 2, 1), QEV_OK);
    std::vector<int16_t> scratch(n);
    QEV_CheckZeroBlock(wRef, wLow, wOver, scratch.data(), W, H);
    const uint16_t *got[3] = {h->ppThumbWeight[2], h->ppThumbWeight[0], h->ppThumbWeight[1]};
    const char *names[3] = {"reference", "low", "over"};
    for (int p = 0; p < 3; ++p) {
        int wrong = 0;
        for (size_t i = 0; i < n; ++i) wrong += got[p][i] != (uint16_t)want[p * n + i];
        EXPECT_EQ(wrong, 0) << names[p];
    }

    /* Readable figures: the dark corner is the over frame's, the bright
     * window the low frame's, the mid-tones the reference's. Cell of
     * full-frame pixel (fx, fy): blocks of 32 pixels, one border cell. */
    auto cell = [&](int fx, int fy) { return (size_t)(fy / 32 + 1) * W + (size_t)(fx / 32 + 1); };
    EXPECT_GT(h->ppThumbWeight[1][cell(80, 400)], 160);  /* dark corner, over */
    EXPECT_LT(h->ppThumbWeight[2][cell(80, 400)], 96);
    EXPECT_GT(h->ppThumbWeight[0][cell(480, 128)], 160); /* bright window, low */
    EXPECT_LT(h->ppThumbWeight[2][cell(480, 128)], 96);
    EXPECT_EQ(h->ppThumbWeight[2][cell(352, 352)], 256); /* mid-tones, reference */
}
