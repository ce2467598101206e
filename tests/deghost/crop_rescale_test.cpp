/*
 * Checks ImageResizeBasedRect, which maps an inclusive rectangle of a two-plane source onto the
 * whole destination by copying picked source bytes, without blending neighbours. Expected
 * positions come from ref(), a separate evaluation of the index rule, or from literal tables,
 * while pattern() fills the source so that a wrong position shows as a wrong byte. The remaining
 * tests pin what a caller sees: the rectangle clamped in place, and status 2, 3 or 4 when the call
 * is refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "support/frames.h"
#include "tervane_hdr.h"

using tvtest::Frame;
using tvtest::makeFrame;

namespace {

/* Every luma and chroma byte distinct enough to tell positions apart. */
void pattern(Frame &f)
{
    OSKV_OFFSCREEN &r = f.rec;
    // The bytes wrap at 256, but steps of 7 per column and 13 per row still give direct neighbours
    // different values, so a result that is off by one pixel is caught.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) r.ppu8Plane[0][y * r.pitch[0] + x] = (uint8_t)(x * 7 + y * 13);
    for (int y = 0; y < r.height / 2; ++y)
        for (int x = 0; x < r.width; ++x) r.ppu8Plane[1][y * r.pitch[1] + x] = (uint8_t)(x * 5 + y * 11 + 3);
}

int ref(int i, int n, int lo, int hi)
{
    // Both ends are pinned because the formula alone stops short of hi: for n = 8 over 0 to 7 it
    // gives (4 + 49) / 8 = 6 at i = 7.
    if (i == 0) return lo;
    if (i == n - 1) return hi;
    // Adding n / 2 before the division rounds to nearest: i = 5 of 8 over 0 to 7 gives (4 + 35) /
    // 8 = 4.
    return (n / 2 + i * (hi - lo)) / n + lo;
}

} // namespace

TEST(CropRescale, MatchesADirectEvaluation)
{
    /* A strong stretch, a crop a few pixels smaller than a wide frame (long
     * runs of consecutive columns), the whole frame, and a shrink onto a
     * smaller destination (no two columns in a row). */
    struct Case {
        int sw, sh, dw, dh;
        QEV_RECT rc;
    } cases[] = {
        {64, 48, 64, 48, {6, 4, 53, 41}},
        {640, 40, 640, 40, {3, 2, 634, 37}},
        {640, 40, 640, 40, {0, 0, 639, 39}},
        {320, 40, 96, 20, {5, 1, 300, 38}},
    };
    for (const Case &k : cases)
        for (uint32_t fmt : {(uint32_t)QEV_FMT_NV12, (uint32_t)QEV_FMT_NV21}) {
            Frame src = makeFrame(fmt, k.sw, k.sh, k.sw + 8), dst = makeFrame(fmt, k.dw, k.dh, k.dw + 16);
            pattern(src);
            // The call may rewrite its rectangle while clamping, so it gets a copy and the
            // expected positions are computed from the untouched k.rc.
            QEV_RECT rc = k.rc;
            ASSERT_EQ(ImageResizeBasedRect(nullptr, &src.rec, &dst.rec, &rc), 0);
            const OSKV_OFFSCREEN &s = src.rec, &d = dst.rec;
            const int l = k.rc.left, r = k.rc.right, t = k.rc.top, b = k.rc.bottom;
            for (int j = 0; j < k.dh; ++j)
                for (int i = 0; i < k.dw; ++i) {
                    const int sx = ref(i, k.dw, l, r), sy = ref(j, k.dh, t, b);
                    ASSERT_EQ(d.ppu8Plane[0][j * d.pitch[0] + i], s.ppu8Plane[0][sy * s.pitch[0] + sx])
                        << k.sw << ": " << i << "," << j;
                }
            for (int j = 0; j < k.dh; j += 2)
                for (int i = 0; i < k.dw; i += 2) {
                    // Chroma comes in byte pairs, so the luma column is rounded up to an even one
                    // and held at the last pair: 5 becomes 6, and 639 of 640 becomes 640, then
                    // 638. The row follows the odd luma line of each pair (j + 1), halved, so the
                    // last chroma row comes from the rectangle's bottom.
                    const int c = std::min((ref(i, k.dw, l, r) + 1) & ~1, k.sw - 2), row = ref(j + 1, k.dh, t, b) / 2;
                    const uint8_t *sc = s.ppu8Plane[1] + row * s.pitch[1] + c;
                    const uint8_t *dc = d.ppu8Plane[1] + (j / 2) * d.pitch[1] + i;
                    ASSERT_EQ(dc[0], sc[0]) << k.sw << ": " << i << "," << j;
                    ASSERT_EQ(dc[1], sc[1]) << k.sw << ": " << i << "," << j;
                }
        }
}

TEST(CropRescale, IndexTablesOfSmallFrames)
{
    /* 8 x 8 with the full rectangle: 0 1 2 3 4 4 5 7 (step 7/8, last = right). */
    struct Case {
        int left, right;
        int xs[8];
    } cases[] = {{0, 7, {0, 1, 2, 3, 4, 4, 5, 7}}, {2, 5, {2, 2, 3, 3, 4, 4, 4, 5}}};
    for (const Case &c : cases) {
        Frame src = makeFrame(QEV_FMT_NV12, 8, 8), dst = makeFrame(QEV_FMT_NV12, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) src.rec.ppu8Plane[0][y * 8 + x] = (uint8_t)x;
        // Each source byte holds its own column number, so an output row reads back directly as
        // the index table.
        QEV_RECT rc{c.left, 0, c.right, 7};
        ASSERT_EQ(ImageResizeBasedRect(nullptr, &src.rec, &dst.rec, &rc), 0);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(dst.rec.ppu8Plane[0][3 * 8 + i], c.xs[i]) << c.left << " " << i;
    }
}

TEST(CropRescale, RectangleIsClampedIntoTheSource)
{
    Frame src = makeFrame(QEV_FMT_NV21, 16, 12), dst = makeFrame(QEV_FMT_NV21, 16, 12);
    pattern(src);
    QEV_RECT rc{-5, -3, 40, 30};
    ASSERT_EQ(ImageResizeBasedRect(nullptr, &src.rec, &dst.rec, &rc), 0);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 15);
    EXPECT_EQ(rc.bottom, 11);
    /* A rectangle wholly beyond the frame is clamped onto its last column;
     * the chroma pair at the edge is the row's last pair. */
    QEV_RECT far{100, 2, 120, 9};
    ASSERT_EQ(ImageResizeBasedRect(nullptr, &src.rec, &dst.rec, &far), 0);
    EXPECT_EQ(far.left, 15);
    // With left and right both at column 15, just the row still varies: (6 + 5 * 7) / 12 + 2 = 5.
    EXPECT_EQ(dst.rec.ppu8Plane[0][5 * 16 + 3], src.rec.ppu8Plane[0][ref(5, 12, 2, 9) * 16 + 15]);
    EXPECT_EQ(dst.rec.ppu8Plane[1][2 * 16 + 4], src.rec.ppu8Plane[1][(ref(5, 12, 2, 9) / 2) * 16 + 14]);
}

TEST(CropRescale, RejectedInputsLeaveTheDestinationUntouched)
{
    // Status 3 stands for a format the call does not handle, 2 for arguments that do not fit
    // together: different formats, an odd destination width or height, or left beyond right.
    struct Case {
        uint32_t srcFmt, dstFmt;
        int dw, dh;
        QEV_RECT rc;
        int status;
    } cases[] = {
        {QEV_FMT_LPI422H, QEV_FMT_LPI422H, 16, 12, {0, 0, 15, 11}, 3},
        {QEV_FMT_I420, QEV_FMT_I420, 16, 12, {0, 0, 15, 11}, 3},
        {QEV_FMT_NV12, QEV_FMT_NV21, 16, 12, {0, 0, 15, 11}, 2},
        {QEV_FMT_NV12, QEV_FMT_NV12, 15, 12, {0, 0, 14, 11}, 2},
        {QEV_FMT_NV12, QEV_FMT_NV12, 16, 11, {0, 0, 15, 10}, 2},
        {QEV_FMT_NV12, QEV_FMT_NV12, 16, 12, {9, 0, 4, 11}, 2},
    };
    for (const Case &c : cases) {
        Frame src = makeFrame(c.srcFmt, 16, 12), dst = makeFrame(c.dstFmt, c.dw, c.dh);
        std::vector<uint8_t> before = dst.data;
        QEV_RECT rc = c.rc;
        EXPECT_EQ(ImageResizeBasedRect(nullptr, &src.rec, &dst.rec, &rc), c.status) << std::hex << c.srcFmt;
        EXPECT_EQ(dst.data, before);
    }
    Frame src = makeFrame(QEV_FMT_NV12, 16, 12), dst = makeFrame(QEV_FMT_NV12, 16, 12);
    QEV_RECT rc{0, 0, 15, 11};
    // The argument selects which coming allocation fails, here the first; 0 turns this off again,
    // so the null-source check below gets its 2 from the argument test.
    tv_fail_alloc_after(1);
    EXPECT_EQ(ImageResizeBasedRect(nullptr, &src.rec, &dst.rec, &rc), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(ImageResizeBasedRect(nullptr, nullptr, &dst.rec, &rc), 2);
}
