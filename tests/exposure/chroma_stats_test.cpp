/*
 * Checks chroma histograms and per-block chroma means on sets of three frames alike in format and
 * size. Each test builds a Set, gives its planes known chroma, hands the library the per-plane
 * pointer arrays with frame 0's pitches, and compares exact results. The histogram call takes the
 * over frame's index from the handle, while the block-mean call gets its frame index as the last
 * argument. Formats without chroma support here must give zeros, not stale values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "exposure_fixtures.h"
#include "support/frames.h"

using namespace tvexp_test;
using tvtest::Frame;

namespace {

struct Set {
    // Owns the pixels; the pointer arrays below refer to these planes, so a Set has to outlive
    // every call that uses them.
    Frame f[3];
    uint8_t *p0[3], *p1[3], *p2[3];
    explicit Set(uint32_t fmt, int w, int h)
    {
        for (int i = 0; i < 3; ++i) {
            f[i] = tvtest::makeFrame(fmt, w, h);
            p0[i] = f[i].rec.ppu8Plane[0];
            p1[i] = f[i].rec.ppu8Plane[1];
            p2[i] = f[i].rec.ppu8Plane[2];
        }
    }
    // One set of pitches serves all three frames because the constructor makes them with the same
    // format and size.
    const int32_t *pitch() const { return f[0].rec.pitch; }
};

struct Hists {
    uint32_t u[3][256], v[3][256];
    // These point into the object's own arrays, so a copy of Hists would still point at the
    // original's counters.
    uint32_t *pu[3] = {u[0], u[1], u[2]}, *pv[3] = {v[0], v[1], v[2]};
};

} // namespace

/* Frame f has chroma (100 + f, 150 + f); the over frame (index 1) is at
 * 240 on column 8 and 239 elsewhere, so that column counts for no frame. */
TEST(ChromaHistograms, CountOnlyWhereTheOverFrameIsNotNearSaturation)
{
    const uint32_t formats[] = {QEV_FMT_YUYV, QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H, QEV_FMT_I420,
                                QEV_FMT_I420B, QEV_FMT_I422H};
    for (uint32_t fmt : formats) {
        const int W = 32, H = 16;
        Set s(fmt, W, H);
        for (int i = 0; i < 3; ++i) tvtest::fillFrame(s.f[i], 239, (uint8_t)(100 + i), (uint8_t)(150 + i));
        for (int y = 0; y < H; ++y) {
            // Packed YUYV takes two bytes per pixel with luma first, so column 8 is byte 16.
            if (fmt == QEV_FMT_YUYV) s.p0[1][y * s.pitch()[0] + 16] = 240;
            else s.p0[1][y * s.pitch()[0] + 8] = 240;
        }
        Handle h;
        h.h.lImgIndexOver = 1;
        // Left uninitialised: the exact counts below hold only if the call clears the histograms
        // itself.
        Hists hs;
        ASSERT_EQ(QEV_CalUVHist(nullptr, &h.h, hs.pu, hs.pv, s.p0, s.p1, s.p2, W, H, s.pitch()[0], s.pitch()[1],
                                s.pitch()[2], fmt), 0);
        /* NV21 keeps V in its first byte, which counts as U */
        const bool swapped = fmt == QEV_FMT_NV21;
        for (int i = 0; i < 3; ++i) {
            const int u = swapped ? 150 + i : 100 + i, v = swapped ? 100 + i : 150 + i;
            // 6 fits one sample per 8 x 8 pixels: 4 columns x 2 rows make 8, less the two in
            // column 8. Luma 239 still counts and 240 does not.
            EXPECT_EQ(hs.u[i][u], 6u) << std::hex << fmt << " frame " << i;
            EXPECT_EQ(hs.v[i][v], 6u) << std::hex << fmt << " frame " << i;
            EXPECT_EQ(histSum(Hist(hs.u[i], hs.u[i] + 256)), 6u);
            EXPECT_EQ(histSum(Hist(hs.v[i], hs.v[i] + 256)), 6u);
        }
    }
}

TEST(ChromaHistograms, OtherFormatsLeaveThemEmpty)
{
    for (uint32_t fmt : {(uint32_t)QEV_FMT_UYVY, (uint32_t)QEV_FMT_I444, 0x1234u}) {
        Set s(QEV_FMT_I444, 32, 16); /* three planes, so any reading would be valid memory */
        Handle h;
        h.h.lImgIndexOver = 0;
        Hists hs;
        // Stale counts that have to be gone afterwards, even though no chroma is read.
        for (auto &a : hs.u) for (auto &b : a) b = 5;
        QEV_CalUVHist(nullptr, &h.h, hs.pu, hs.pv, s.p0, s.p1, s.p2, 32, 16, 32, 32, 32, fmt);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(histSum(Hist(hs.u[i], hs.u[i] + 256)), 0u);
            EXPECT_EQ(histSum(Hist(hs.v[i], hs.v[i] + 256)), 0u);
        }
    }
}

TEST(ChromaBlockMeans, FullHeightChromaRowsOfI422H)
{
    /* U = chroma row, V = 255 - chroma row: block row 1 averages rows 32..56. */
    Set s(QEV_FMT_I422H, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            // Only frame 2 gets the ramp, matching the frame index passed last.
            s.p1[2][y * s.pitch()[1] + x] = (uint8_t)y;
            s.p2[2][y * s.pitch()[2] + x] = (uint8_t)(255 - y);
        }
    std::vector<uint16_t> mu(4), mv(4);
    ASSERT_EQ(QEV_CalNormalUVAverage(nullptr, s.p0, s.p1, s.p2, 64, 64, s.pitch()[0], s.pitch()[1], s.pitch()[2],
                                     QEV_FMT_I422H, mu.data(), mv.data(), 2, 2, 2), 0);
    EXPECT_EQ(mu, (std::vector<uint16_t>{12, 12, 44, 44}));   /* (4 x 48 + 8) >> 4, (4 x 176 + 8) >> 4 */
    // V sums to 16 x 255 - 192 = 3888 in block row 0, and (3888 + 8) >> 4 = 243.
    EXPECT_EQ(mv, (std::vector<uint16_t>{243, 243, 211, 211}));
}

TEST(ChromaBlockMeans, CutColumnsAndRowsRepeatAndOnlyTheNamedFrameCounts)
{
    const uint32_t formats[] = {QEV_FMT_YUYV, QEV_FMT_NV12, QEV_FMT_LPI422H, QEV_FMT_I420};
    for (uint32_t fmt : formats) {
        // 48 x 40 holds one full 32 x 32 block, so the other three entries of the 2 x 2 map have
        // to be filled from it.
        Set s(fmt, 48, 40);
        for (int i = 0; i < 3; ++i) tvtest::fillFrame(s.f[i], 50, (uint8_t)(60 + i), (uint8_t)(200 - i));
        std::vector<uint16_t> mu(4, 7), mv(4, 7);
        QEV_CalNormalUVAverage(nullptr, s.p0, s.p1, s.p2, 48, 40, s.pitch()[0], s.pitch()[1], s.pitch()[2], fmt,
                               mu.data(), mv.data(), 2, 2, 1);
        // Frame 1 holds U 60 + 1 and V 200 - 1; a mix with the neighbouring frames' different
        // chroma would not go unnoticed in a block's mean if weighted unevenly, and the preset 7
        // shows that each entry is written.
        EXPECT_EQ(mu, (std::vector<uint16_t>(4, 61))) << std::hex << fmt;
        EXPECT_EQ(mv, (std::vector<uint16_t>(4, 199))) << std::hex << fmt;
    }
    Set s(QEV_FMT_UYVY, 48, 40);
    std::vector<uint16_t> mu(4, 7), mv(4, 7);
    QEV_CalNormalUVAverage(nullptr, s.p0, s.p1, s.p2, 48, 40, 96, 0, 0, QEV_FMT_UYVY, mu.data(), mv.data(), 2, 2, 0);
    EXPECT_EQ(mu, (std::vector<uint16_t>(4, 0)));
    EXPECT_EQ(mv, (std::vector<uint16_t>(4, 0)));
    // YUYV is accepted in the loop above, so the error comes from index 3, one past the last
    // frame.
    EXPECT_EQ(QEV_CalNormalUVAverage(nullptr, s.p0, s.p1, s.p2, 48, 40, 96, 0, 0, QEV_FMT_YUYV, mu.data(),
                                     mv.data(), 2, 2, 3), QEV_ERR_PARAM);
}
