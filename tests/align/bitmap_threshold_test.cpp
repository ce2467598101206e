/*
 * Tests how image rows become one-bit maps for frame alignment: luma is counted into a histogram,
 * a threshold is chosen for each frame, and pixels above it are packed as set bits. Most cases
 * build small frames whose right answer follows from plain arithmetic, call the QEV functions and
 * compare bit by bit. The three-frame whole-frame call is steered by a state value: 0 measures
 * histograms, 1 takes those already in the handle, 2 reuses the cached thresholds, and success
 * from 0 or 1 leaves it at 2. Later cases cover tile-local thresholds, mosaics, translation and
 * gradient maps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "align/bitmap_test_util.h"
#include "core/engine_handle.h"
#include "platform/platform.h"
#include "support/frames.h"
#include "support/guarded.h"
#include "tervane_hdr.h"

using bmtest::bitAt;
using bmtest::bitTable;
using bmtest::noise;
using bmtest::rowBytesOf;

namespace {

// The three image indices are the ppHistY slots of the reference, low and over frames. Tests that
// fill histograms by hand set lHistSubsample to 1, so the target count follows from lCheckRect
// undivided.
std::unique_ptr<QEV_EXP_HANDLE> freshHandle()
{
    auto h = std::make_unique<QEV_EXP_HANDLE>();
    h->lHistSubsample = 64;
    h->lImgIndex3 = 0;
    h->lImgIndexLow = 1;
    h->lImgIndexOver = 2;
    return h;
}

/* Plain threshold bitmap of a one-byte plane at level 0. */
std::vector<uint8_t> binary(const std::vector<uint8_t> &img, int w, int h, int t)
{
    // The 0xCC prefill has bits set in the upper half of the byte, so padding or whole bytes that
    // the call leaves alone show up in the comparisons.
    const int rb = rowBytesOf(w);
    std::vector<uint8_t> b((size_t)h * rb, 0xCC);
    QEV_CalBinary(nullptr, img.data(), 0, w, h, w, w, h, w, b.data(), rb, t, 1, nullptr, nullptr);
    return b;
}

} // namespace

TEST(BitmapThreshold, SamplingLevelsAndLayouts)
{
    /* frame pixel (x, y) holds x + 16 y; level 1 samples (2X + 1, 2Y + 1) */
    const int w = 16, h = 16;
    std::vector<uint8_t> plane((size_t)w * h), packed((size_t)w * h * 2, 0), uyvy((size_t)w * h * 2, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each value 0 to 255 occurs exactly once, so a count of 1 in a bin identifies the
            // very pixel that was sampled.
            plane[y * w + x] = (uint8_t)(x + 16 * y);
            packed[(y * w + x) * 2] = (uint8_t)(x + 16 * y);
        }
    for (int level = 0; level <= 2; ++level) {
        const int W = w >> level, H = h >> level, q = (1 << level) / 2;
        uint32_t hp[256] = {}, hk[256] = {};
        QEV_CalHistogramChannel(hp, plane.data(), level, w, h, w, W, H, W, 1);
        QEV_CalHistogramChannel(hk, packed.data(), level, w, h, 2 * w, W, H, W, 2);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // Level 2 steps by 4 and starts at q = 2: sample (1, 0) is frame pixel (6, 2),
                // which holds 6 + 32 = 38.
                const int v = (X << level) + q + 16 * ((Y << level) + q);
                EXPECT_EQ(hp[v], 1u) << "level " << level;
                EXPECT_EQ(hk[v], 1u) << "level " << level;
            }
        // The total rules out extra counts in bins that the loop above does not visit.
        EXPECT_EQ(std::accumulate(hp, hp + 256, 0u), (unsigned)(W * H));
    }
    /* three bytes a pixel, luma in the middle, rows curPitch apart; the
     * bitmap builder adds the cell-centre offset, the histogram does not */
    std::vector<uint8_t> rgb(3 * 8 * 4, 0);
    for (int i = 0; i < 8 * 4; ++i) rgb[3 * i + 1] = (uint8_t)i;
    uint32_t h3[256] = {};
    // Level 1 is passed, yet all 32 pixels are expected once, so this layout is walked pixel by
    // pixel and not in steps of 2. The outer bytes are 0; counting them would push bin 0 above 1.
    QEV_CalHistogramChannel(h3, rgb.data(), 1, 8, 4, 8, 8, 4, 24, 3);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(h3[i], 1u);
}

TEST(BitmapThreshold, PlainBitmapPackingAndPadding)
{
    const int w = 13, h = 3;
    const auto img = noise((size_t)w * h, 9);
    const auto b = binary(img, w, h, 127);
    ASSERT_EQ(b.size(), 6u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) EXPECT_EQ(bitAt(b, 2, x, y), img[y * w + x] > 127 ? 1 : 0);
        // Width 13 puts pixels 8 to 12 in bits 0 to 4 of the second byte; 0xE0 covers the unused
        // bits 5 to 7.
        EXPECT_EQ(b[y * 2 + 1] & 0xE0, 0) << "padding bits are 0";
    }
    /* T = 254 keeps only 255; T = -1 sets every bit */
    std::vector<uint8_t> grad(16);
    for (int i = 0; i < 16; ++i) grad[i] = (uint8_t)(240 + i);
    // Only pixel 15 exceeds 254, and it is bit 7 of the second byte, hence 0x80.
    EXPECT_EQ(binary(grad, 16, 1, 254), (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(binary(grad, 16, 1, -1), (std::vector<uint8_t>{0xFF, 0xFF}));

    /* packed layouts give the same bitmap as the luma plane they carry */
    std::vector<uint8_t> yuyv((size_t)w * h * 2, 0x80), uyvy((size_t)w * h * 2, 0x80);
    // The filler 0x80 is 128, above the threshold of 127, so a chroma byte taken for luma would
    // set bits where the image is dark.
    for (int i = 0; i < w * h; ++i) {
        yuyv[2 * i] = img[i];
        uyvy[2 * i + 1] = img[i];
    }
    std::vector<uint8_t> b2(6, 0xCC), b3(6, 0xCC);
    QEV_CalBinary(nullptr, yuyv.data(), 0, w, h, 2 * w, w, h, w, b2.data(), 2, 127, 2, nullptr, nullptr);
    // Moving the pointer to the first luma byte lets one layout code, 2, serve both byte orders.
    // The last sample then lies in the final byte of the buffer.
    QEV_CalBinary(nullptr, uyvy.data() + 1, 0, w, h, 2 * w, w, h, w, b3.data(), 2, 127, 2, nullptr, nullptr);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(b3, b);
}

TEST(BitmapThreshold, SelectionRules)
{
    /* m = 10 x 0.5 x 10 / 1 = 50 */
    auto h = freshHandle();
    h->lCheckRect[2] = 10;
    h->lCheckRect[3] = 10;
    h->lHistSubsample = 1;
    uint32_t ref[256] = {}, low[256] = {}, over[256] = {};
    // Both candidates miss m by 10. The tie goes to the lower bin, so the reference threshold is
    // 99 and K, the count at or below it, is 40. The other frames are then split as near to K as
    // their bins allow, not to m.
    ref[99] = 40; /* cumulative 40 through 99, 60 through 100 */
    ref[100] = 20;
    ref[200] = 40;
    low[10] = 45; /* reaches 50 at bin 11; 45 is nearer K = 40 than 55 */
    low[11] = 10;
    low[12] = 45;
    // The expected threshold is 254 although a count of 60 is nearer K = 40 than the 0 below it:
    // pixels must exceed the threshold, so 255 would clear the whole bitmap.
    over[255] = 60; /* median bin 255 */
    h->ppHistY[0] = ref;
    h->ppHistY[1] = low;
    h->ppHistY[2] = over;
    const int w = 8, hh = 2;
    std::vector<uint8_t> f((size_t)w * hh, 0), b0(2, 0xCC), b1(2, 0xCC), b2(2, 0xCC);
    int32_t state = 1;
    ASSERT_EQ(QEV_ComputeBitmaps3Interleave(nullptr, h.get(), f.data(), f.data(), f.data(), 0, w, hh, w, w, hh, w,
                                            b0.data(), b1.data(), b2.data(), w, hh, 1, 0, 1, &state),
              0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(h->lBitmapThresh[0], 99);
    EXPECT_EQ(h->lBitmapThresh[1], 10);
    EXPECT_EQ(h->lBitmapThresh[2], 254);

    /* bin 0 holding 2 m or more: reference threshold -1, K = 0 */
    uint32_t dark[256] = {};
    // m is still 50, so 100 is exactly 2 m, the smallest count this rule accepts. The frame is all
    // zeros, and its bits are set because 0 > -1.
    dark[0] = 100;
    h->ppHistY[0] = dark;
    state = 1;
    QEV_ComputeBitmaps3Interleave(nullptr, h.get(), f.data(), f.data(), f.data(), 0, w, hh, w, w, hh, w, b0.data(),
                                  b1.data(), b2.data(), w, hh, 1, 0, 1, &state);
    EXPECT_EQ(h->lBitmapThresh[0], -1);
    EXPECT_EQ(b0, (std::vector<uint8_t>{0xFF, 0xFF})) << "every bit set";
    // m still places the crossing at bin 11; K only decides between the counts 45 and 55, and 45
    // is nearer 0.
    EXPECT_EQ(h->lBitmapThresh[1], 10) << "with K = 0 the bin below always wins";

    /* state 2 reads no histogram and reuses the cache */
    h->ppHistY[0] = h->ppHistY[1] = h->ppHistY[2] = nullptr;
    // None of the selections above gives 5, so the bitmaps show that the cache was used. Row 0
    // holds 0 to 7, where only pixels 6 and 7 pass, giving 0xC0; row 1 holds 8 to 15 and is all
    // set.
    h->lBitmapThresh[0] = h->lBitmapThresh[1] = h->lBitmapThresh[2] = 5;
    std::vector<uint8_t> g(w * hh);
    for (int i = 0; i < w * hh; ++i) g[i] = (uint8_t)i;
    state = 2;
    ASSERT_EQ(QEV_ComputeBitmaps3Interleave(nullptr, h.get(), g.data(), g.data(), g.data(), 0, w, hh, w, w, hh, w,
                                            b0.data(), b1.data(), b2.data(), w, hh, 1, 0, 1, &state),
              0);
    EXPECT_EQ(b0, (std::vector<uint8_t>{0xC0, 0xFF}));
    EXPECT_EQ(b2, b0);

    /* state 1 with a missing histogram: 4, nothing written, state kept */
    h->lBitmapThresh[0] = 77;
    b0.assign(2, 0xCC);
    state = 1;
    EXPECT_EQ(QEV_ComputeBitmaps3Interleave(nullptr, h.get(), g.data(), g.data(), g.data(), 0, w, hh, w, w, hh, w,
                                            b0.data(), b1.data(), b2.data(), w, hh, 1, 0, 1, &state),
              QEV_ERR_NOMEM);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(h->lBitmapThresh[0], 77);
    EXPECT_EQ(b0, (std::vector<uint8_t>(2, 0xCC)));
}

TEST(BitmapThreshold, MeasuredMedianAndNullThird)
{
    /* rows of 0..255: the median of a 256 x 64 frame lies between 127 and 128 */
    const int w = 256, h = 64;
    std::vector<uint8_t> f((size_t)w * h), dim((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            f[y * w + x] = (uint8_t)x;
            // Each value 0 to 127 fills two columns, so a threshold of 63 splits this frame at
            // column 128, just as 127 splits f.
            dim[y * w + x] = (uint8_t)(x / 2);
        }
    auto hd = freshHandle();
    const int rb = w / 8;
    std::vector<uint8_t> b0((size_t)h * rb), b1((size_t)h * rb), b2((size_t)h * rb, 0xCC);
    int32_t state = 0;
    ASSERT_EQ(QEV_ComputeBitmaps3Interleave(nullptr, hd.get(), f.data(), dim.data(), nullptr, 0, w, h, w, w, h, w,
                                            b0.data(), b1.data(), b2.data(), w, h, rb, 0, 1, &state),
              0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(hd->lBitmapThresh[0], 127);
    EXPECT_EQ(hd->lBitmapThresh[1], 63) << "the dim frame splits in the same proportion";
    EXPECT_EQ(hd->lBitmapThresh[2], 0) << "empty third histogram";
    EXPECT_EQ(b2, (std::vector<uint8_t>((size_t)h * rb, 0xCC))) << "no third bitmap";
    /* half of every bitmap is set */
    EXPECT_EQ(QEV_CountNonZero(b0.data(), w, h, rb, bitTable(), 0, 0, 0), 127 * (h - 2));
    EXPECT_EQ(QEV_CountNonZero(b1.data(), w, h, rb, bitTable(), 0, 0, 0), 127 * (h - 2));

    /* a failed histogram allocation: 4 with state and cache unchanged */
    state = 0;
    // A fresh measurement would store 127 here, so a cache written before the allocation fails
    // would no longer hold 1.
    hd->lBitmapThresh[0] = 1;
    tv_fail_alloc_after(2);
    EXPECT_EQ(QEV_ComputeBitmaps3Interleave(nullptr, hd.get(), f.data(), dim.data(), nullptr, 0, w, h, w, w, h, w,
                                            b0.data(), b1.data(), b2.data(), w, h, rb, 0, 1, &state),
              QEV_ERR_NOMEM);
    // Reset at once, so that the injected failure does not carry over into later allocations.
    tv_fail_alloc_after(0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(hd->lBitmapThresh[0], 1);
}

TEST(BitmapThreshold, LargeImagesCountOneSampleInSixteen)
{
    const int w = 2048, h = 2048;
    std::vector<uint8_t> f((size_t)w * h);
    // Each value fills eight rows, so 0 to 127 cover exactly the upper half of the frame at either
    // width.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[(size_t)y * w + x] = (uint8_t)(y / 8);
    uint32_t hist[256] = {};
    // 2048 x 2048 is 4194304 pixels, and one in sixteen gives 262144. The 1024-wide region below
    // has 2097152 and is counted in full, so the switch to sparse sampling lies between these two
    // sizes.
    QEV_CalHistogramChannel(hist, f.data(), 0, w, h, w, w, h, w, 1);
    EXPECT_EQ(std::accumulate(hist, hist + 256, 0u), 262144u);
    uint32_t hist2[256] = {};
    QEV_CalHistogramChannel(hist2, f.data(), 0, 1024, h, w, 1024, h, w, 1);
    EXPECT_EQ(std::accumulate(hist2, hist2 + 256, 0u), 2097152u);
    /* the target count follows the sampling: a median near 127 either way */
    auto hd = freshHandle();
    const int rb = w / 8;
    std::vector<uint8_t> b0((size_t)h * rb), b1((size_t)h * rb);
    int32_t state = 0;
    QEV_ComputeBitmaps3Interleave(nullptr, hd.get(), f.data(), f.data(), nullptr, 0, w, h, w, w, h, w, b0.data(),
                                  b1.data(), nullptr, w, h, rb, 0, 1, &state);
    // Half of the full pixel count, 2097152, is more than the 262144 samples in the histogram, so
    // a target that ignored the sampling could not settle on 127.
    EXPECT_EQ(hd->lBitmapThresh[0], 127);
    state = 0;
    QEV_ComputeBitmaps3Interleave(nullptr, hd.get(), f.data(), f.data(), nullptr, 0, w, h, w, 1024, h, w,
                                  b0.data(), b1.data(), nullptr, 1024, h, 128, 0, 1, &state);
    EXPECT_EQ(hd->lBitmapThresh[0], 127);
}

TEST(BitmapThreshold, TwoFrameAndTileLocalCaches)
{
    auto h = freshHandle();
    h->lCheckRect[2] = 10;
    h->lCheckRect[3] = 10;
    h->lHistSubsample = 1;
    uint32_t ref[256] = {}, low[256] = {}, over[256] = {};
    /* ref: bin 100 is nearer m = 50 than bin 99, so T0 = 100 and K = 50 */
    ref[0] = low[0] = over[0] = 45;
    // The added 5 brings each count from 45 to exactly 50, so the crossing bin wins here: 100 for
    // the reference, then 20 for low and 200 for over with K = 50.
    ref[100] = low[20] = over[200] = 5;
    ref[200] = low[255] = over[255] = 50;
    h->ppHistY[0] = ref;
    h->ppHistY[1] = low;
    h->ppHistY[2] = over;
    h->lBitmapThresh[1] = 42;
    std::vector<uint8_t> f(16, 0), b0(2), b1(2);
    // lLumFlags picks the second frame's histogram: 1 takes the low slot, 2 and 3 the over slot.
    // Either way the threshold is stored in slot 2 of the cache.
    for (auto [flags, want] : {std::pair<int, int>{1, 20}, {2, 200}, {3, 200}}) {
        h->lLumFlags = flags;
        int32_t state = 1;
        ASSERT_EQ(QEV_ComputeBitmaps2Interleave(nullptr, h.get(), f.data(), f.data(), 0, 8, 2, 8, 8, 2, 8,
                                                b0.data(), b1.data(), 8, 2, 1, 0, 1, &state),
                  0);
        EXPECT_EQ(h->lBitmapThresh[0], 100);
        EXPECT_EQ(h->lBitmapThresh[2], want) << "lLumFlags " << flags;
        EXPECT_EQ(h->lBitmapThresh[1], 42) << "slot 1 is left alone";
    }
    /* measuring needs the alignment histograms */
    int32_t state = 0;
    EXPECT_EQ(QEV_ComputeBitmaps2Interleave(nullptr, h.get(), f.data(), f.data(), 0, 8, 2, 8, 8, 2, 8, b0.data(),
                                            b1.data(), 8, 2, 1, 0, 1, &state),
              QEV_ERR_NOMEM);
    // The arrays are left uninitialised. The exact 16 expected below, one for each zero pixel of
    // the 8 x 2 frame, therefore also requires the call to start the bins from 0.
    int32_t ah[2][256];
    h->ppAlignHist[1] = ah[0];
    h->ppAlignHist[2] = ah[1];
    EXPECT_EQ(QEV_ComputeBitmaps2Interleave(nullptr, h.get(), f.data(), f.data(), 0, 8, 2, 8, 8, 2, 8, b0.data(),
                                            b1.data(), 8, 2, 1, 0, 1, &state),
              0);
    EXPECT_EQ(ah[1][0], 16) << "reference histogram in slot 2";

    /* tile-local: histograms and scratch rows from the arena */
    std::vector<uint8_t> arena(8192);
    // Starting at 16 and not 0 shows that the call takes its storage after the part already in
    // use.
    int32_t off = 16;
    const int32_t wholeFrameT0 = h->lBitmapThresh[0];
    state = 0;
    std::vector<uint8_t> g(64);
    for (int i = 0; i < 64; ++i) g[i] = (uint8_t)(4 * i);
    std::vector<uint8_t> c0(8), c1(8), c2(8);
    ASSERT_EQ(QEV_ComputeBitmaps3InterleaveLocal(nullptr, h.get(), g.data(), g.data(), g.data(), 0, 8, 8, 8, 8, 8,
                                                 8, c0.data(), c1.data(), c2.data(), 8, 8, 1, 0, 1, &state,
                                                 arena.data(), &off, 1),
              0);
    // The tile-local state ends at 1, where the whole-frame call ends at 2.
    EXPECT_EQ(state, 1);
    // Three histograms of 256 four-byte counts take 3072 bytes, and three scratch rows of 8 bytes
    // take 24.
    EXPECT_EQ(off, 16 + 3072 + 3 * 8);
    // The pixels are 0, 4, 8 and so on to 252; the 32 values from 0 to 124 are half of the 64.
    EXPECT_EQ(h->lBitmapThreshLocal[0], 124);
    EXPECT_EQ(h->lBitmapThresh[0], wholeFrameT0) << "the whole-frame set is untouched";
    uint32_t refHist[256];
    // The reference histogram is the last of the three, behind two blocks of 1024 bytes.
    std::memcpy(refHist, arena.data() + 16 + 2048, sizeof refHist);
    EXPECT_EQ(refHist[124], 1u);
    /* a non-zero state reuses the selected set */
    h->lBitmapThreshLocal[0] = h->lBitmapThreshLocal[1] = h->lBitmapThreshLocal[2] = -1;
    // The arena and its offset may be null here because nothing is measured. A threshold of -1
    // sets every bit, which the measured 124 would not, so 0xFF proves that the stored set was
    // used.
    ASSERT_EQ(QEV_ComputeBitmaps3InterleaveLocal(nullptr, h.get(), g.data(), g.data(), nullptr, 0, 8, 8, 8, 8, 8, 8,
                                                 c0.data(), c1.data(), c2.data(), 8, 8, 1, 0, 1, &state, nullptr,
                                                 nullptr, 1),
              0);
    EXPECT_EQ(c0, std::vector<uint8_t>(8, 0xFF));
}

TEST(BitmapThreshold, MosaicTilesCropTheirCentres)
{
    /* sampled image 100 x 60 (level 1 of 200 x 120), mosaic 50 x 30 */
    const int fw = 200, fh = 120, W = 100, H = 60, outW = 50, outH = 30, rb = rowBytesOf(outW);
    const auto img = noise((size_t)fw * fh, 21);
    std::vector<uint8_t> packed((size_t)fw * fh * 2);
    for (size_t i = 0; i < img.size(); ++i) packed[2 * i] = img[i];
    // Output tiles are 12 x 7 and source tiles 25 x 15. The divisions leave two columns and two
    // rows of the mosaic over, and these extend the last tile.
    const int oW = outW / 4, oH = outH / 4, tileW = W / 4, tileH = H / 4;
    for (int k = 1; k <= 3; ++k)
        for (int mode = 1; mode <= 2; ++mode) {
            std::vector<uint8_t> b((size_t)outH * rb, 0xCC);
            const uint8_t *src = mode == 1 ? img.data() : packed.data();
            const int pitch = mode == 1 ? fw : 2 * fw;
            QEV_CalBinaryInterleave(nullptr, src, 1, fw, fh, pitch, W, H, W, b.data(), outW, outH, rb, 127, k, mode,
                                    nullptr, nullptr);
            // The crop keeps 1 / 2^k of a tile's side, and the offset is half of the rest. For k =
            // 2 that is 3/8: 75 / 8 = 9 across and 45 / 8 = 5 down.
            const int num[] = {0, 1, 3, 7}, den[] = {1, 4, 8, 16};
            const int cx = num[k] * tileW / den[k], cy = num[k] * tileH / den[k];
            for (int yo = 0; yo < outH; ++yo)
                for (int xo = 0; xo < outW; ++xo) {
                    const int r = yo / oH > 3 ? 3 : yo / oH, c = xo / oW > 3 ? 3 : xo / oW;
                    // For k = 2 and xo = 49, c is held at 3 and sx = 75 + 9 + 49 - 36 = 97, which
                    // is frame column 195 at level 1.
                    const int sx = c * tileW + cx + xo - c * oW, sy = r * tileH + cy + yo - r * oH;
                    const int v = img[(size_t)(2 * sy + 1) * fw + 2 * sx + 1];
                    ASSERT_EQ(bitAt(b, rb, xo, yo), v > 127 ? 1 : 0)
                        << "k " << k << " mode " << mode << " at " << xo << "," << yo;
                }
            // The seventh byte holds only pixels 48 and 49; 0xFC covers its six padding bits.
            for (int yo = 0; yo < outH; ++yo) EXPECT_EQ(b[(size_t)yo * rb + rb - 1] & 0xFC, 0);
        }
}

TEST(BitmapThreshold, WideRowsAtEverySamplingStepMatchTheRule)
{
    /* Rows long enough for the packers' sixteen-sample groups, at sampling
     * steps 1 to 16 bytes (levels 0 to 3 of a plane and of two-byte pixels),
     * odd widths whose last bits part-fill a byte, and thresholds across the
     * whole range (outside 0..254 too). Mosaics of a quarter crop, as the
     * search sizes them and wider; at 12 samples a side the last tile runs
     * past the image and repeats its edge. Each frame ends at a fenced
     * page: a read past its last byte faults. */
    struct Size {
        int fw, fh;
    } sizes[] = {{1037, 24}, {48, 48}};
    for (const Size &z : sizes)
        for (int mode = 1; mode <= 2; ++mode) {
            const int fw = z.fw, fh = z.fh;
            const auto img = noise((size_t)fw * fh, 5);
            tvtest::Guarded frame((size_t)fw * fh * mode);
            for (size_t i = 0; i < img.size(); ++i) {
                frame.data()[i * mode] = img[i];
                // 0xEE is 238, so a second byte taken for luma would set bits at every threshold
                // up to 200.
                if (mode == 2) frame.data()[2 * i + 1] = 0xEE;
            }
            const int pitch = fw * mode;
            for (int level = 0; level <= 3; ++level)
                for (int T : {-5, -1, 0, 99, 200, 254, 255, 300}) {
                    const int step = 1 << level, q = step / 2, W = fw >> level, H = fh >> level;
                    auto pixel = [&](int X, int Y) {
                        // The clamp repeats the last row and column. Only the mosaics need it, as
                        // the plain bitmap loop stays below W and H.
                        return (int)img[(size_t)(std::min(Y, H - 1) * step + q) * fw + std::min(X, W - 1) * step + q];
                    };
                    // One byte a row more than the pixels need, so the padding check also covers a
                    // whole byte behind the last pixel.
                    const int rb = rowBytesOf(W) + 1;
                    std::vector<uint8_t> b((size_t)H * rb, 0xCC);
                    QEV_CalBinary(nullptr, frame.data(), level, fw, fh, pitch, W, H, W, b.data(), rb, T, mode,
                                  nullptr, nullptr);
                    for (int Y = 0; Y < H; ++Y) {
                        for (int X = 0; X < W; ++X)
                            ASSERT_EQ(bitAt(b, rb, X, Y), pixel(X, Y) > T ? 1 : 0)
                                << fw << " mode " << mode << " level " << level << " T " << T << " at " << X << ","
                                << Y;
                        for (int X = W; X < 8 * rb; ++X) ASSERT_EQ(bitAt(b, rb, X, Y), 0) << "padding";
                    }
                    for (int outW : {W >> 2, W / 2 + 3}) {
                        const int outH = H >> 2, orb = rowBytesOf(outW);
                        // The extra byte at the end is a marker that must still be 0xCC after the
                        // call.
                        std::vector<uint8_t> m((size_t)outH * orb + 1, 0xCC);
                        QEV_CalBinaryInterleave(nullptr, frame.data(), level, fw, fh, pitch, W, H, W, m.data(), outW,
                                                outH, orb, T, 2, mode, nullptr, nullptr);
                        const int oW = outW / 4, oH = outH / 4, tileW = W / 4, tileH = H / 4;
                        const int cx = 3 * tileW / 8, cy = 3 * tileH / 8;
                        for (int yo = 0; yo < outH; ++yo)
                            for (int xo = 0; xo < outW; ++xo) {
                                // With 12 samples a side, outW is 3 and oW is 0. There is nothing
                                // to divide by then, and every output pixel belongs to tile 3.
                                const int r = oH > 0 ? std::min(yo / oH, 3) : 3, c = oW > 0 ? std::min(xo / oW, 3) : 3;
                                // In that case tileW is 3 and cx is 1, so xo = 2 asks for sample 9
                                // + 1 + 2 = 12, one past the end, and pixel() returns sample 11.
                                const int sx = c * tileW + cx + xo - c * oW, sy = r * tileH + cy + yo - r * oH;
                                ASSERT_EQ(bitAt(m, orb, xo, yo), pixel(sx, sy) > T ? 1 : 0)
                                    << fw << " mosaic mode " << mode << " level " << level << " T " << T << " at "
                                    << xo << "," << yo;
                            }
                        EXPECT_EQ(m.back(), 0xCC) << "nothing written past the bitmap";
                    }
                }
        }
}

TEST(BitmapThreshold, TranslatedBitmapsCancelAtTheTrueShift)
{
    /* the over frame sees the scene moved by (dx, dy); shifting its bitmap
     * back onto the reference leaves no differing pixel inside the window */
    const int w = 96, h = 64, rb = rowBytesOf(w);
    // The search below spans 9 columns and 6 rows either way, so it has to contain every shift
    // listed here.
    for (auto [dx, dy] : {std::pair<int, int>{3, -2}, {-5, 4}, {8, 1}, {0, -3}}) {
        tvtest::SceneOptions so;
        so.shiftX = dx;
        so.shiftY = dy;
        tvtest::Frame ref = tvtest::makeFrame(QEV_FMT_NV12, w, h), mov = tvtest::makeFrame(QEV_FMT_NV12, w, h);
        tvtest::renderScene(ref, 0.5);
        tvtest::renderScene(mov, 0.5, so);
        // Copies one run of w * h bytes and later reads it with a pitch of w, so the plane's rows
        // must lie exactly w bytes apart.
        std::vector<uint8_t> rl(ref.rec.ppu8Plane[0], ref.rec.ppu8Plane[0] + w * h);
        std::vector<uint8_t> ml(mov.rec.ppu8Plane[0], mov.rec.ppu8Plane[0] + w * h);
        std::vector<uint8_t> sorted = rl;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const int thr = sorted[sorted.size() / 2];
        // Both frames are rendered at 0.5 and cut at the reference median, so their bitmaps differ
        // by the shift alone.
        const auto br = binary(rl, w, h, thr), bm = binary(ml, w, h, thr);
        std::vector<uint8_t> t(br.size()), x(br.size());
        int best = -1, bestDx = 0, bestDy = 0;
        for (int ty = -6; ty <= 6; ++ty)
            for (int tx = -9; tx <= 9; ++tx) {
                QEV_Translate(nullptr, bm.data(), t.data(), w, h, rb, -tx, -ty);
                QEV_XOR(br.data(), t.data(), x.data(), w, h, rb);
                // The count gets the same shift as the translation, which keeps the strips without
                // moved pixels out of the window.
                const int n = QEV_CountNonZero(x.data(), w, h, rb, bitTable(), -tx, -ty, 0);
                // Only a strictly smaller count replaces the best, so the first of equal shifts
                // wins. The checks after the loops thus also fail if an earlier wrong shift
                // reaches 0.
                if (best < 0 || n < best) {
                    best = n;
                    bestDx = tx;
                    bestDy = ty;
                }
                if (tx == dx && ty == dy) {
                    EXPECT_EQ(n, 0);
                }
            }
        EXPECT_EQ(bestDx, dx);
        EXPECT_EQ(bestDy, dy);
    }
}

TEST(BitmapThreshold, GradientSigns)
{
    /* a vertical step: columns 0..3 bright, 4.. dark */
    const int w = 8, h = 5;
    std::vector<uint8_t> img((size_t)w * h);
    // The dark side rises by 10 a row. The expected map stays 0 in columns 5 to 7, so this ramp
    // must leave no mark.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img[y * w + x] = (uint8_t)(x < 4 ? 200 : 20 + 10 * y);
    std::vector<uint8_t> map((size_t)w * h, 0xEE);
    ASSERT_EQ(QEV_CalBinary_Grad(nullptr, img.data(), 0, w, h, w, w, h, w, map.data(), w, 0, 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Border columns take the result of their inner neighbour. Inside, a column compares
            // its left and right neighbours, so the step between columns 3 and 4 shows at both:
            // column 2 against 4, and column 3 against 5.
            const int ix = x == 0 ? 1 : (x == w - 1 ? w - 2 : x);
            const int want = ix == 3 || ix == 4 ? 2 : 0; /* left brighter than right */
            EXPECT_EQ(map[y * w + x], want) << x << "," << y;
        }
    /* unsupported layouts and tiny images write nothing */
    std::vector<uint8_t> m2((size_t)w * h, 0xEE);
    QEV_CalBinary_Grad(nullptr, img.data(), 0, w, h, w, w, h, w, m2.data(), w, 0, 3);
    // A width of 2 has no column with a neighbour on both sides.
    QEV_CalBinary_Grad(nullptr, img.data(), 0, w, h, w, 2, h, w, m2.data(), w, 0, 1);
    EXPECT_EQ(m2, std::vector<uint8_t>((size_t)w * h, 0xEE));

    /* mosaic maps stay inside the frame even without a crop offset */
    std::vector<uint8_t> mm(64 * 64, 0xEE);
    const auto big = noise(64 * 64, 4);
    // Both maps come from the same image and share one buffer, so their order does not matter. The
    // prefill 0xEE is above 3, so a byte left unwritten fails the check as well.
    ASSERT_EQ(QEV_ComputeBitmaps3Interleave_Grad(nullptr, nullptr, big.data(), big.data(), nullptr, 0, 64, 64, 64,
                                                 64, 64, 64, mm.data(), mm.data(), nullptr, 64, 64, 64, 5, 1),
              0);
    for (uint8_t v : mm) EXPECT_LE(v, 3);
}
