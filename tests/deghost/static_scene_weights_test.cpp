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

/* Stage 1 on the still bracket, with stage-1 offsets six small pixels from
 * the truth: whatever the tracking finds, both frames keep them. The small
 * images stage 1 made are kept for the comparison. */
/* Rendered once: the steps below only read their frames. */
const tvtest::Bracket &stillBracket()
{
    static const tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 2.0);
    return b;
}

struct StillRefine {
    OSKV_OFFSCREEN in[3] = {stillBracket().in[0], stillBracket().in[1], stillBracket().in[2]};
    dgtest::Engine e;
    int32_t frames[2] = {0, 0};
    Plane before[2][3];

    StillRefine()
    {
        QEV_EXP_HANDLE *h = e.h;
        EXPECT_EQ(dgtest::stage1Small(h, in), QEV_OK);
        h->lGlobalOffset[0] = {48, 0};
        h->lGlobalOffset[1] = {48, 0};
        frames[0] = h->lImgIndexLow;
        frames[1] = h->lImgIndexOver;
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 3; ++k) before[s][k] = planeOf(h->pSmallImgList[frames[s]], k);
    }
    ~StillRefine()
    {
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&e.h->pScaleDstImg[k], nullptr);
    }

    /* The frame of slot s kept its offset and is compared as stage 1 made
     * it: its small image unchanged in every plane, its compared copy (when
     * made) that image with the luma matched to the reference, and the
     * slot's difference mask taken from that copy. */
    void expectUnwarped(int s) const
    {
        SCOPED_TRACE(s);
        const QEV_EXP_HANDLE *h = e.h;
        EXPECT_EQ(h->lGlobalOffset[s].dx, 48);
        EXPECT_EQ(h->lGlobalOffset[s].dy, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(differing(planeOf(h->pSmallImgList[frames[s]], k), before[s][k]), 0u) << k;
        const OSKV_OFFSCREEN *A = h->pScaleDstImg[frames[s]], *ref = h->pScaleDstImg[h->lImgIndex3];
        if (!A) return;
        ASSERT_NE(ref, nullptr);
        const uint8_t *table = s == 0 ? h->pMatchLowToRef : h->pMatchOverToRef;
        const Plane a = planeOf(*A, 0), r = planeOf(*ref, 0);
        ASSERT_EQ(a.size(), before[s][0].size());
        ASSERT_EQ(r.size(), a.size());
        ASSERT_NE(h->ppDiffMask[s], nullptr);
        int wrongCopy = 0, wrongMask = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            wrongCopy += a[i] != table[before[s][0][i]];
            const int d = std::abs(r[i] - a[i]);
            wrongMask += h->ppDiffMask[s][i] != ((r[i] > 160 && a[i] > 160) ? d >> 2 : d);
        }
        EXPECT_EQ(wrongCopy, 0);
        EXPECT_EQ(wrongMask, 0);
        EXPECT_EQ(differing(planeOf(*A, 1), before[s][1]), 0u);
    }
};

} // namespace

TEST(StaticSceneWeights, AnUntrustedFlowShiftLeavesTheFrameUnwarped)
{
    StillRefine r;
    tvtest::LogCapture log;
    ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, r.e.h, r.in), QEV_OK);
    /* The over frame's tracking found a shift, so a warp was made and
     * thrown away. */
    ASSERT_TRUE(logHas(log, "of frame 2 disagrees with the global offset 48 0, kept"));
    ASSERT_NE(r.e.h->pScaleDstImg[r.frames[1]], nullptr);
    r.expectUnwarped(0);
    r.expectUnwarped(1);
}

TEST(StaticSceneWeights, AFailedFlowAlignmentLeavesTheFrameUnwarped)
{
    /* The over frame is aligned last: the allocations at the end of the
     * step fail each in turn, and whenever the over frame's flow alignment
     * fails, after its warp or before, the frame is compared as stage 1
     * made it. */
    long used = 0;
    {
        StillRefine r;
        const long armed = 1000000;
        tv_fail_alloc_after(armed);
        ASSERT_EQ(QEV_Warpp_And_Caldif(nullptr, r.e.h, r.in), QEV_OK);
        used = armed - tv_fail_alloc_pending();
        tv_fail_alloc_after(0);
    }
    int failures = 0, afterWarp = 0;
    for (long n = used > 40 ? used - 40 : 1; n <= used; ++n) {
        SCOPED_TRACE(n);
        StillRefine r;
        tvtest::LogCapture log;
        tv_fail_alloc_after(n);
        const int32_t st = QEV_Warpp_And_Caldif(nullptr, r.e.h, r.in);
        tv_fail_alloc_after(0);
        EXPECT_TRUE(st == QEV_OK || st == QEV_ERR_NOMEM) << st;
        if (!logHas(log, "flow alignment of frame 2 failed")) continue;
        ++failures;
        r.expectUnwarped(1);
        afterWarp += r.e.h->pScaleDstImg[r.frames[1]] != nullptr;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(afterWarp, 0);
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
