// Quarter decimators against a direct model of their sampling, and the
// small-image thread entry against a direct call of the dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/frames.h"
#include "support/random_fill.h"
#include "tervane_hdr.h"

namespace {

/* Output cell (r, c) from source rows 4r, 4r+2 and columns 4c, 4c+2 (clamped
 * to the map); the last column and row repeat their neighbour. */
template <typename T>
std::vector<T> decimateModel(const std::vector<T> &s, int w, int h, int pitch)
{
    const int wq = (w + 3) / 4, hq = (h + 3) / 4;
    std::vector<T> out((size_t)wq * hq);
    // Clamping lets cells that stick out of the map reuse its last row or column, as in the 1 x 1
    // case. Widening to 64 bits keeps the sum of four 32-bit samples from overflowing.
    auto at = [&](int y, int x) { return (int64_t)s[(size_t)std::min(y, h - 1) * pitch + std::min(x, w - 1)]; };
    for (int r = 0; r < hq; ++r)
        for (int c = 0; c < wq; ++c) {
            // The last row takes the cell before it, unless it is the only one. The next line does
            // the same for columns: for w = 9 there are three, and column 2 samples source columns
            // 4 and 6 like column 1.
            const int rr = (r == hq - 1 && hq > 1) ? r - 1 : r;
            const int cc = (c == wq - 1 && wq > 1) ? c - 1 : c;
            const int64_t sum = at(4 * rr, 4 * cc) + at(4 * rr, 4 * cc + 2) + at(4 * rr + 2, 4 * cc) +
                                at(4 * rr + 2, 4 * cc + 2);
            // The shift rounds toward minus infinity, also for negative sums. A mean of four T
            // values always fits T again.
            out[(size_t)r * wq + c] = (T)(sum >> 2);
        }
    return out;
}

TEST(QuarterDecimators, MatchTheSamplingRuleForTinyOddAndPaddedMaps)
{
    // Width, height and pitch. Where the pitch exceeds the width, the random fill covers the
    // padding as well, so a read beyond the width tends to change the result.
    const int sizes[][3] = {{8, 8, 8}, {9, 5, 9}, {13, 11, 16}, {4, 4, 4}, {1, 1, 1}, {3, 7, 5}, {5, 2, 5}, {64, 33, 70}};
    std::mt19937 rng(7);
    for (const auto &sz : sizes) {
        const int w = sz[0], h = sz[1], pitch = sz[2];
        std::vector<uint8_t> b((size_t)pitch * h);
        std::vector<int32_t> l((size_t)pitch * h);
        for (auto &v : b) v = (uint8_t)rng();
        for (auto &v : l) v = (int32_t)rng(); /* full 32-bit range: the sum must not overflow */
        const size_t n = (size_t)((w + 3) / 4) * ((h + 3) / 4);
        // Four guard elements follow the packed output and must keep their pattern.
        std::vector<uint8_t> ob(n + 4, 0xAB);
        std::vector<int32_t> ol(n + 4, 0x5A5A5A5A);
        ResampleImage4_MByte(b.data(), ob.data(), w, h, pitch, 0);
        // The two calls pass different last arguments, 0 and 12345, while the model has no such
        // input: the value must not influence the result.
        ResampleImage4_MLong(l.data(), ol.data(), w, h, pitch, 12345);
        const auto mb = decimateModel(b, w, h, pitch);
        const auto ml = decimateModel(l, w, h, pitch);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " pitch " << pitch);
        EXPECT_EQ(std::vector<uint8_t>(ob.begin(), ob.begin() + n), mb);
        EXPECT_EQ(std::vector<int32_t>(ol.begin(), ol.begin() + n), ml);
        for (int k = 0; k < 4; ++k) { /* nothing past the packed output */
            EXPECT_EQ(ob[n + k], 0xAB);
            EXPECT_EQ(ol[n + k], 0x5A5A5A5A);
        }
    }
}

TEST(QuarterDecimators, LastColumnRepeatsEvenWhenAFullCellExists)
{
    /* W = 8: source columns 4 and 6 exist, yet column 1 copies column 0 */
    std::vector<uint8_t> s(8 * 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) s[y * 8 + x] = (uint8_t)(x < 4 ? 10 : 200);
    std::vector<uint8_t> o(2 * 2);
    ResampleImage4_MByte(s.data(), o.data(), 8, 5, 8, 0);
    EXPECT_EQ(o, (std::vector<uint8_t>{10, 10, 10, 10}));

    // The sampled entries are -1 and -1 in row 0, then -1 and -2 in row 2. Their sum of -5 shifts
    // to -2, where division truncating toward zero would give -1.
    const int32_t neg[] = {-1, 0, -1, 0, 0, 0, 0, 0, -1, 0, -2, 0};
    int32_t q[4] = {};
    ResampleImage4_MLong(neg, q, 4, 3, 4, 0); /* floor(-5 / 4) */
    EXPECT_EQ(q[0], -2);
}

TEST(SmallImageThreads, ThreadEntryBuildsTheSameImageAsTheDispatcher)
{
    const int W = 200, H = 120;
    // An eighth of each side, rounded down to an even number: 200 gives 24 and 120 gives 14.
    const int w = (W / 16) * 2, h = (H / 16) * 2;
    for (uint32_t fmt : {(uint32_t)QEV_FMT_NV12, (uint32_t)QEV_FMT_NV21, (uint32_t)QEV_FMT_LPI422H}) {
        // Frames, buffers, descriptors and arguments are declared outside the thread loops because
        // the threads use them through pointers; they have to outlive the waits below.
        tvtest::Frame f[3] = {tvtest::makeFrame(fmt, W, H), tvtest::makeFrame(fmt, W, H), tvtest::makeFrame(fmt, W, H)};
        std::vector<uint8_t> got[3], want[3];
        OSKV_OFFSCREEN dst[3], ref[3];
        QEV_DOWNSAMPLEARG arg[3];
        DRAVOL_MTHREAD th[3];
        for (int i = 0; i < 3; ++i) {
            tvtest::fillRandom(f[i], 11 + i);
            got[i].assign((size_t)3 * w * h, 0);
            want[i].assign((size_t)3 * w * h, 0);
            // Both descriptors get the same layout and differ only in the buffer behind them, so
            // any difference in the bytes comes from the path taken.
            for (auto *p : {&dst[i], &ref[i]}) {
                *p = OSKV_OFFSCREEN{};
                p->u32PixelArrayFormat = QEV_FMT_I444;
                p->width = w;
                p->height = h;
                uint8_t *base = (p == &dst[i] ? got[i] : want[i]).data();
                // Three full-size planes lie back to back, 24 * 14 = 336 bytes each, with no row
                // padding.
                for (int k = 0; k < 3; ++k) {
                    p->ppu8Plane[k] = base + (size_t)k * w * h;
                    p->pitch[k] = w;
                }
            }
            arg[i] = QEV_DOWNSAMPLEARG{&f[i].rec, &dst[i], i};
            th[i] = DRAVOL_MThreadCreate(QEV_ThreadDownSamlple, &arg[i]);
            ASSERT_NE(th[i], 0u);
        }
        // Waiting happens in a second loop, so all three threads are started before the first wait
        // and may run side by side. The wait has to precede the comparison, since the thread
        // writes got[i].
        for (int i = 0; i < 3; ++i) {
            DRAVOL_MWaitForSingleThread(th[i], -1);
            DRAVOL_MThreadDestory(th[i]);
            ASSERT_EQ(KRD_ScaleCropImage(nullptr, &f[i].rec, &ref[i], nullptr, 8, 0), 0);
            EXPECT_EQ(got[i], want[i]) << "format " << std::hex << fmt << " frame " << i;
        }
    }
}

TEST(SmallImageThreads, UnhandledFormatLeavesTheImageUnwrittenAndReturnsZero)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_YUYV, 64, 32);
    tvtest::fillRandom(f, 3);
    // Three planes of 8 x 4 make 32 bytes each, which is the plane step used below.
    std::vector<uint8_t> buf(3 * 8 * 4, 0x77);
    OSKV_OFFSCREEN dst{};
    dst.u32PixelArrayFormat = QEV_FMT_I444;
    dst.width = 8;
    dst.height = 4;
    for (int k = 0; k < 3; ++k) {
        dst.ppu8Plane[k] = buf.data() + k * 32;
        dst.pitch[k] = 8;
    }
    QEV_DOWNSAMPLEARG arg{&f.rec, &dst, 0};
    // The entry is called directly on the test's own thread. It returns 0 although no pixel was
    // written, so the return value does not tell a caller that the format was skipped.
    EXPECT_EQ((intptr_t)QEV_ThreadDownSamlple(&arg), 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(3 * 8 * 4, 0x77));
}

} // namespace
