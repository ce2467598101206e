/* Fill outside a rectangle and the projective warp of semi-planar images. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tervane_hdr.h"
#include "vision/vision_fixtures.h"

namespace {

using tvvis::makeImg;

TEST(VisionEdgeFill, CopiesOnlyOutsideTheRectangleWithChromaRoundedInward)
{
    auto src = makeImg(QEV_FMT_NV12, 16, 8), dst = makeImg(QEV_FMT_NV12, 16, 8);
    tvvis::fillNoise(*src, 1);
    // A rectangle covering the whole image leaves no edge to copy. The zero check also relies on
    // makeImg handing out zeroed planes, as do the later checks for untouched bytes.
    QEV_RECT all = {0, 0, 16, 8};
    ASSERT_EQ(QEV_FillAlignedImageEdge(&src->rec, &dst->rec, &all), QEV_OK);
    for (auto b : dst->planes[0]) ASSERT_EQ(b, 0);

    // Left and top are inclusive, right and bottom exclusive. Bottom equals the height, so there
    // is no strip below the rectangle.
    QEV_RECT r = {1, 2, 15, 8};
    ASSERT_EQ(QEV_FillAlignedImageEdge(&src->rec, &dst->rec, &r), QEV_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool outside = y < 2 || x < 1 || x >= 15;
            ASSERT_EQ(dst->planes[0][y * 16 + x], outside ? src->planes[0][y * 16 + x] : 0) << x << "," << y;
        }
    /* chroma: left (1 + 1) / 2 pairs, right 15 / 2 pairs, top row 1 */
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            // A pair takes two bytes, so pair 1 starts at byte 2 and pair 7 at byte 14. Pair 7
            // spans luma columns 14 and 15; only column 15 is outside, yet the whole pair is
            // copied.
            const bool outside = y < 1 || x < 2 || x >= 14;
            ASSERT_EQ(dst->planes[1][y * 16 + x], outside ? src->planes[1][y * 16 + x] : 0) << x << "," << y;
        }

    auto is = makeImg(QEV_FMT_I420, 16, 8), id = makeImg(QEV_FMT_I420, 16, 8);
    tvvis::fillNoise(*is, 2);
    // Top 1 rounds up to chroma row (1 + 1) / 2 = 1, so chroma row 0 is copied although luma row 1
    // lies inside the rectangle.
    QEV_RECT t1 = {0, 1, 16, 8};
    ASSERT_EQ(QEV_FillAlignedImageEdge(&is->rec, &id->rec, &t1), QEV_OK);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(id->planes[1][x], is->planes[1][x]); /* chroma row 0 whole */
    // Index 8 is the start of row 1 in the 8-byte-wide V plane, the first byte inside the
    // rectangle.
    EXPECT_EQ(id->planes[2][8], 0);

    auto ps = makeImg(QEV_FMT_UYVY, 8, 4), pd = makeImg(QEV_FMT_UYVY, 8, 4);
    tvvis::fillNoise(*ps, 3);
    // Packed 4:2:2 uses two bytes per pixel, so left = 2 puts the boundary at byte 4: byte 3 is
    // the last one copied and byte 4 the first left alone.
    QEV_RECT pr = {2, 0, 8, 4};
    ASSERT_EQ(QEV_FillAlignedImageEdge(&ps->rec, &pd->rec, &pr), QEV_OK);
    EXPECT_EQ(pd->planes[0][3], ps->planes[0][3]);
    EXPECT_EQ(pd->planes[0][4], 0);
}

TEST(VisionEdgeFill, RefusesBadArguments)
{
    auto a = makeImg(QEV_FMT_NV12, 16, 8), b = makeImg(QEV_FMT_NV12, 16, 8), c = makeImg(QEV_FMT_NV21, 16, 8);
    auto g = makeImg(0x604, 16, 8), g2 = makeImg(0x604, 16, 8);
    const QEV_RECT ok = {0, 0, 8, 8};
    // In order: zero width, right before left, negative left, negative top, right past 16, bottom
    // past 8.
    const QEV_RECT bad[] = {{0, 0, 0, 8}, {3, 0, 2, 8}, {-1, 0, 4, 4}, {0, -1, 4, 4}, {0, 0, 17, 8}, {0, 0, 4, 9}};
    for (const QEV_RECT &r : bad) EXPECT_EQ(QEV_FillAlignedImageEdge(&a->rec, &b->rec, &r), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_FillAlignedImageEdge(nullptr, &b->rec, &ok), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_FillAlignedImageEdge(&a->rec, &c->rec, &ok), QEV_ERR_PARAM);
    // Both images share the format here, so the refusal comes from the format itself and has its
    // own code, unlike the NV12 and NV21 mismatch above.
    EXPECT_EQ(QEV_FillAlignedImageEdge(&g->rec, &g2->rec, &ok), QEV_ERR_FORMAT);
    // Only the destination's chroma pitch changes, so the two images no longer agree. This stays
    // last because b is unusable as a matching image afterwards.
    b->rec.pitch[1] = 18;
    EXPECT_EQ(QEV_FillAlignedImageEdge(&a->rec, &b->rec, &ok), QEV_ERR_PARAM);
}

TEST(VisionPerspective, IdentityCopiesAllButTheLastColumnAndRow)
{
    const int w = 20, h = 12;
    auto src = makeImg(QEV_FMT_NV21, w, h), dst = makeImg(QEV_FMT_NV21, w, h);
    tvvis::fillNoise(*src, 4);
    // a is the 2 x 2 linear part, t the translation and p the projective terms; zero p keeps the
    // mapping affine.
    const double a[4] = {1, 0, 0, 1}, t[2] = {0, 0}, p[2] = {0, 0};
    QEV_RECT out;
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(&src->rec, &dst->rec, a, t, p, &out), 1);
    // The reported rectangle is the full frame, even though the last luma column and row are not
    // written.
    EXPECT_TRUE(out.left == 0 && out.top == 0 && out.right == w && out.bottom == h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x < w - 1 && y < h - 1;
            ASSERT_EQ(dst->planes[0][y * w + x], inside ? src->planes[0][y * w + x] : 0);
        }
    // Chroma has no such gap: its last pair and last row are copied as well.
    EXPECT_EQ(dst->planes[1], src->planes[1]);
}

TEST(VisionPerspective, ChromaRoundsTheSampleWhileLumaNeedsItInside)
{
    const int w = 8, h = 4;
    auto src = makeImg(QEV_FMT_NV12, w, h), dst = makeImg(QEV_FMT_NV12, w, h);
    tvvis::fillNoise(*src, 5);
    // With this translation destination column 0 samples source x = -0.7, just left of the image.
    const double a[4] = {1, 0, 0, 1}, t[2] = {-0.7, 0}, p[2] = {0, 0};
    QEV_AlignWithRefImage_Perspective_NV21(&src->rec, &dst->rec, a, t, p, nullptr);
    EXPECT_EQ(dst->planes[0][0], 0);                 /* sx = -0.7: luma kept */
    EXPECT_EQ(dst->planes[1][0], src->planes[1][0]); /* chroma pair of column 0 */
    EXPECT_EQ(dst->planes[1][1], src->planes[1][1]);

    /* positions far outside (and a vanishing denominator) convert nothing */
    const double far[2] = {1e300, -1e300}, vanish[2] = {1.0 / 3.0, 0};
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(&src->rec, &dst->rec, a, far, p, nullptr), 1);
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(&src->rec, &dst->rec, a, t, vanish, nullptr), 1);
}

TEST(VisionPerspective, RefusesNullOtherFormatsAndUnequalSizes)
{
    // b differs from a only in width. c and c2 match each other, so their refusal is due to the
    // planar format; here that gives QEV_ERR_PARAM, not the QEV_ERR_FORMAT of the edge fill.
    auto a = makeImg(QEV_FMT_NV12, 8, 4), b = makeImg(QEV_FMT_NV12, 10, 4), c = makeImg(QEV_FMT_I420, 8, 4);
    auto c2 = makeImg(QEV_FMT_I420, 8, 4);
    const double m[4] = {1, 0, 0, 1}, t[2] = {0, 0}, p[2] = {0, 0};
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(nullptr, &a->rec, m, t, p, nullptr), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(&a->rec, &b->rec, m, t, p, nullptr), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(&c->rec, &c2->rec, m, t, p, nullptr), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignWithRefImage_Perspective_NV21(&a->rec, &c->rec, m, t, p, nullptr), QEV_ERR_PARAM);
}

} // namespace
