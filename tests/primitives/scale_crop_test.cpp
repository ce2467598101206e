// The scale-crop dispatcher and its two wrappers: trimming, allocation,
// statuses, plane order per format and writes confined to the view.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "support/random_fill.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

// Three I444 planes back to back in one block, with rec pointing into it. Moving the object keeps
// those pointers good because the heap block moves along, which lets the thread test hold these in
// growing vectors; a copy's rec would still point at the original.
struct Planes {
    std::vector<uint8_t> buf;
    OSKV_OFFSCREEN rec{};
    Planes(int w, int h, int pitch, uint8_t fill = 0xAB)
    {
        buf.assign((size_t)3 * pitch * h, fill);
        rec.u32PixelArrayFormat = QEV_FMT_I444;
        rec.width = w;
        rec.height = h;
        for (int k = 0; k < 3; ++k) {
            rec.ppu8Plane[k] = buf.data() + (size_t)k * pitch * h;
            rec.pitch[k] = pitch;
        }
    }
    // Meaningful only for planes built with the default fill.
    bool untouched() const
    {
        for (uint8_t b : buf)
            if (b != 0xAB) return false;
        return true;
    }
};

} // namespace

TEST(ScaleCrop, NullRectangleTrimsTheWholeFrameAndAllocates)
{
    /* the tone road's small image: (W / 16) x 2 by (H / 16) x 2 */
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV12, 400, 300, 416);
    tvtest::fillRandom(f, 1);
    OSKV_OFFSCREEN dst{};
    // The source is trimmed to cells of 2 x factor, which makes the output sides even: height 300
    // drops to 288, giving 36 rows, while 400 is already a multiple of 16. With the last argument
    // at 1 the call fills in the empty record and allocates its planes.
    ASSERT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &dst, nullptr, 8, 1), 0);
    EXPECT_EQ(dst.u32PixelArrayFormat, (uint32_t)QEV_FMT_I444);
    EXPECT_EQ(dst.width, 50);
    EXPECT_EQ(dst.height, 36);
    EXPECT_EQ(dst.pitch[0], 50);
    ASSERT_NE(dst.ppu8Plane[0], nullptr);
    // The three planes share one allocation, so freeing plane 0 at the end releases them all.
    EXPECT_EQ(dst.ppu8Plane[1], dst.ppu8Plane[0] + 50 * 36);
    EXPECT_EQ(dst.ppu8Plane[2], dst.ppu8Plane[1] + 50 * 36);

    Planes ref(50, 36, 50);
    // Right and bottom are inclusive, so 399 and 287 describe 400 x 288.
    const QEV_SCALERECT whole = {0, 0, 399, 287};
    ResampleImage8_YCBCR420_YPUV(&f.rec, &ref.rec, &whole);
    EXPECT_EQ(std::vector<uint8_t>(dst.ppu8Plane[0], dst.ppu8Plane[0] + 3 * 50 * 36), ref.buf);
    MMemFree(nullptr, dst.ppu8Plane[0]);
}

TEST(ScaleCrop, RectangleIsTrimmedToWholeCellsAndLeftAlone)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_I420, 64, 64);
    tvtest::fillRandom(f, 2);
    const QEV_SCALERECT rect = {10, 20, 40, 45}; /* 31 x 26 -> 24 x 24 */
    const QEV_SCALERECT copy = rect;
    Planes got(6, 6, 6), want(6, 6, 6);
    ASSERT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &got.rec, &rect, 4, 0), 0);
    // Cells are 8 x 8 at factor 4: 31 and 26 both drop to 24 and the top left corner stays, so
    // right is 10 + 23 and bottom 20 + 23.
    const QEV_SCALERECT trimmed = {10, 20, 33, 43};
    ResampleImage4_YCBCR420_P(&f.rec, &want.rec, &trimmed);
    EXPECT_EQ(got.buf, want.buf);
    // Two buffers that were both left unwritten would also compare equal.
    EXPECT_FALSE(got.untouched());
    EXPECT_EQ(std::memcmp(&rect, &copy, sizeof rect), 0);
}

TEST(ScaleCrop, PlaneOrderPerFormat)
{
    /* U = 40, V = 200 everywhere: the nine-sample mean gives 39 and 199 */
    struct {
        uint32_t format;
        int n;
        int plane1, plane2;
    } rows[] = {
        {QEV_FMT_NV12, 8, 199, 39},    {QEV_FMT_LPI422H, 8, 199, 39}, {QEV_FMT_NV21, 8, 39, 199},
        {QEV_FMT_I420, 8, 39, 199},    {QEV_FMT_I422H, 8, 39, 199},   {QEV_FMT_NV12, 7, 199, 39},
        {QEV_FMT_NV12, 4, 40, 200},    {QEV_FMT_NV21, 4, 40, 200},    {QEV_FMT_LPI422H, 6, 39, 199},
        {QEV_FMT_NV21, 7, 39, 199},
    };
    // At factors 7 and 8 NV12 is expected with V in plane 1 and U in plane 2, as is LPI422H at 8;
    // NV12 at 4 and LPI422H at 6 give U first.
    for (const auto &r : rows) {
        tvtest::Frame f = tvtest::makeFrame(r.format, 4 * r.n, 4 * r.n);
        tvtest::fillFrame(f, 90, 40, 200);
        Planes d(4, 4, 4);
        ASSERT_EQ(QEV_ScaleCropImage(&f.rec, &d.rec, nullptr, r.n), 0);
        // Index 5 is row 1, column 1 of the 4 x 4 output.
        EXPECT_EQ(d.rec.ppu8Plane[1][5], r.plane1) << std::hex << r.format << " N " << std::dec << r.n;
        EXPECT_EQ(d.rec.ppu8Plane[2][5], r.plane2) << std::hex << r.format << " N " << std::dec << r.n;
    }
}

TEST(ScaleCrop, Statuses)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV12, 64, 48);
    OSKV_OFFSCREEN untouched{};
    untouched.width = 77;

    /* factor below 1: 2, nothing allocated even with the flag */
    OSKV_OFFSCREEN d = untouched;
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &d, nullptr, 0, 1), 2);
    EXPECT_EQ(d.width, 77);
    EXPECT_EQ(d.ppu8Plane[0], nullptr);
    // The same factor through this entry point gives 0 instead of 2.
    EXPECT_EQ(QEV_ScaleCropImage(&f.rec, &d, nullptr, 0), 0);

    /* factor 9 with the flag: described and allocated, nothing written */
    d = untouched;
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &d, nullptr, 9, 1), 0);
    // Cells are 18 x 18 here, so 64 x 48 trims to 54 x 36.
    EXPECT_EQ(d.width, 54 / 9);
    EXPECT_EQ(d.height, 36 / 9);
    EXPECT_NE(d.ppu8Plane[0], nullptr);
    MMemFree(nullptr, d.ppu8Plane[0]);

    /* unsupported formats: 0 and nothing written */
    for (uint32_t fmt : {QEV_FMT_YUYV, QEV_FMT_UYVY, QEV_FMT_I420B}) {
        tvtest::Frame y = tvtest::makeFrame(fmt, 64, 48);
        // At this size and factor a supported format would produce 8 x 6. For these formats the
        // smaller destination does not turn the status into 2.
        Planes p(4, 3, 4);
        EXPECT_EQ(KRD_ScaleCropImage(nullptr, &y.rec, &p.rec, nullptr, 8, 0), 0);
        EXPECT_TRUE(p.untouched());
    }

    /* a rectangle outside the source, or a destination too small: 2, no write */
    Planes p(8, 6, 8);
    // Right is inclusive, so 64 is one column past the source.
    const QEV_SCALERECT outside = {0, 0, 64, 47};
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &p.rec, &outside, 8, 0), 2);
    const QEV_SCALERECT inverted = {10, 0, 5, 47};
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &p.rec, &inverted, 8, 0), 2);
    Planes small(7, 6, 8);
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &small.rec, nullptr, 8, 0), 2);
    EXPECT_TRUE(p.untouched());
    EXPECT_TRUE(small.untouched());

    /* out of memory: 4, the record stays as it was */
    d = untouched;
    tv_fail_alloc_after(1);
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &d, nullptr, 8, 1), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(d.width, 77);
    EXPECT_EQ(d.ppu8Plane[0], nullptr);

    /* an empty rectangle: 0, nothing written */
    const QEV_SCALERECT empty = {5, 5, 4, 4};
    // Right one less than left means zero width, which counts as empty and not as inverted, unlike
    // {10, 0, 5, 47} above.
    EXPECT_EQ(KRD_ScaleCropImage(nullptr, &f.rec, &p.rec, &empty, 2, 0), 0);
    EXPECT_TRUE(p.untouched());
}

TEST(ScaleCrop, WrapperWritesOnlyTheRoundedDestinationRectangle)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV21, 32, 32);
    tvtest::fillRandom(f, 3);
    Planes big(40, 30, 48);
    // The view runs from the rounded corner to the exclusive right and bottom. The output is 32 /
    // 4 = 8 on a side, so the view's ninth row and column stay untouched.
    QEV_RECT dr = {5, 7, 13, 15}; /* rounded to {4, 6}: an 9 x 9 view */
    const QEV_SCALERECT sr = {0, 0, 31, 31};
    ASSERT_EQ(PELKIN_ScaleCropImage(nullptr, &f.rec, &big.rec, &sr, &dr, 4, 1), 0);
    EXPECT_EQ(dr.left, 4);
    EXPECT_EQ(dr.top, 6);
    EXPECT_EQ(dr.right, 13);

    Planes want(8, 8, 8);
    ResampleImage4_YCBCR420_YPVU(&f.rec, &want.rec, &sr);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 48; ++x) {
                const uint8_t got = big.rec.ppu8Plane[k][y * 48 + x];
                const bool inside = y >= 6 && y < 14 && x >= 4 && x < 12;
                const uint8_t expect = inside ? want.rec.ppu8Plane[k][(y - 6) * 8 + (x - 4)] : 0xAB;
                ASSERT_EQ(got, expect) << k << " " << y << " " << x;
            }
}

TEST(ScaleCrop, WrapperEarlyReturnsAndRejections)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV12, 32, 32);
    Planes big(40, 30, 48);
    QEV_RECT dr = {3, 5, 20, 20};
    const QEV_SCALERECT column = {4, 0, 4, 31}; /* one inclusive column */
    EXPECT_EQ(PELKIN_ScaleCropImage(nullptr, &f.rec, &big.rec, &column, &dr, 2, 0), 0);
    // The corner is rounded in the caller's rectangle even though the call returns without writing
    // pixels.
    EXPECT_EQ(dr.left, 2);
    EXPECT_EQ(dr.top, 4);
    EXPECT_TRUE(big.untouched());

    EXPECT_EQ(PELKIN_ScaleCropImage(nullptr, &f.rec, &big.rec, nullptr, nullptr, 2, 0), 2);
    QEV_RECT beyond = {30, 0, 50, 20}; /* past the destination's width */
    EXPECT_EQ(PELKIN_ScaleCropImage(nullptr, &f.rec, &big.rec, nullptr, &beyond, 2, 0), 2);
    QEV_RECT tooSmall = {0, 0, 8, 8}; /* 16 x 16 output does not fit */
    EXPECT_EQ(PELKIN_ScaleCropImage(nullptr, &f.rec, &big.rec, nullptr, &tooSmall, 2, 0), 2);
    EXPECT_TRUE(big.untouched());
}

TEST(ScaleCropThreads, ThreeDispatchersAtOnceMatchSerialRuns)
{
    /* the tone road's stage 1: one dispatcher per frame, pool 0, no allocation */
    const uint32_t formats[3] = {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_I420};
    std::vector<tvtest::Frame> frames;
    std::vector<Planes> serial, parallel;
    for (int k = 0; k < 3; ++k) {
        frames.push_back(tvtest::makeFrame(formats[k], 320, 240));
        tvtest::fillRandom(frames.back(), 40 + k);
        // 320 x 240 is already whole cells of 16, so the output is 40 x 30.
        serial.emplace_back(40, 30, 40);
        parallel.emplace_back(40, 30, 40);
    }
    for (int k = 0; k < 3; ++k) KRD_ScaleCropImage(nullptr, &frames[k].rec, &serial[k].rec, nullptr, 8, 0);
    std::vector<std::thread> workers;
    // Each worker reads its own frame and writes its own planes; k is captured by value because
    // the loop changes it while the threads run. Joining has to come before the comparison and
    // before the vectors go away.
    for (int k = 0; k < 3; ++k)
        workers.emplace_back([&, k] { KRD_ScaleCropImage(nullptr, &frames[k].rec, &parallel[k].rec, nullptr, 8, 0); });
    for (auto &t : workers) t.join();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(parallel[k].buf, serial[k].buf) << k;
}

TEST(ScaleCrop, SourcesWithoutPlanesOrWithShortPitchesAreRefused)
{
    tvtest::Frame src = tvtest::makeFrame(QEV_FMT_NV12, 62, 17);
    tvtest::Frame dst = tvtest::makeFrame(QEV_FMT_I444, 31, 8);
    tvtest::fillFrame(dst, 0xEE, 0xEE, 0xEE);
    const std::vector<uint8_t> before = dst.data;
    OSKV_OFFSCREEN shortPitch = src.rec;
    // 14 bytes cannot hold a row of 62 pixels.
    shortPitch.pitch[0] = shortPitch.pitch[1] = 14;
    OSKV_OFFSCREEN noChroma = src.rec;
    noChroma.ppu8Plane[1] = nullptr;
    for (const OSKV_OFFSCREEN *bad : {&shortPitch, &noChroma}) {
        EXPECT_EQ(KRD_ScaleCropImage(nullptr, bad, &dst.rec, nullptr, 2, 0), QEV_ERR_PARAM);
        // Rebuilt for each source, since the wrapper can round the corner in place.
        QEV_RECT r = {0, 0, 31, 8};
        EXPECT_EQ(PELKIN_ScaleCropImage(nullptr, bad, &dst.rec, nullptr, &r, 2, 0), QEV_ERR_PARAM);
    }
    OSKV_OFFSCREEN hugeWidth = src.rec;
    // Subtracting from the most negative width would overflow a signed int, so this value has to
    // end in a plain refusal.
    hugeWidth.width = INT32_MIN;
    QEV_RECT r = {0, 0, 31, 8};
    EXPECT_EQ(PELKIN_ScaleCropImage(nullptr, &hugeWidth, &dst.rec, nullptr, &r, 2, 0), QEV_ERR_PARAM);
    // One comparison at the end covers the refused calls above together.
    EXPECT_TRUE(dst.data == before);
}
