/* Block mesh warp: every format against a direct per-pixel evaluation of the
 * blended displacement, the valid ranges and rectangle, and the argument
 * checks. Planes are allocated tightly, so AddressSanitizer sees any read
 * past a plane. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tervane_hdr.h"
#include "vision/vision2_internal.h"
#include "vision/vision_fixtures.h"

namespace {

using tvvis::Img;
using tvvis::makeImg;

// Nodes are stored row by row, nbx + 1 to a row and nby + 1 rows, so a block's right-hand corners
// are shared with its neighbour. s is the base-two logarithm of the block side, and x and y hold
// displacements in pixels.
struct Grid {
    int s, nbx, nby;
    std::vector<float> x, y;
};

Grid makeGrid(int w, int h, int s, float value = 0.0f)
{
    Grid g;
    g.s = s;
    // Rounds up so that a partial last block still gets nodes: width 300 with s = 7 gives (300 +
    // 127) >> 7 = 3 blocks, hence four nodes per row.
    g.nbx = (w + (1 << s) - 1) >> s;
    g.nby = (h + (1 << s) - 1) >> s;
    g.x.assign((size_t)(g.nbx + 1) * (g.nby + 1), value);
    g.y = g.x;
    return g;
}

void randomGrid(Grid &g, unsigned seed, float amp)
{
    // A fixed seed makes a failing case repeatable. The x nodes are all drawn before the y nodes
    // from the same generator, so the order of the two loops is part of the sequence.
    std::mt19937 r(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    for (auto &v : g.x) v = d(r);
    for (auto &v : g.y) v = d(r);
}

// Grid values are in pixels, and the result is the negated displacement in sixteenths of a pixel,
// truncated toward zero: 0.7 becomes -11 and -0.03 becomes 0. The cast needs a finite value that
// fits 32 bits.
int32_t offsetOf(float v) { return (int32_t)(-v * 16.0f); }

// fx and fy are sixteenths from 0 to 15. The right and lower neighbours are read even when their
// weight is zero, so the caller must keep c + 1 and r + 1 inside the plane.
uint8_t bil(const uint8_t *p, int pitch, int step, int c, int r, int fx, int fy)
{
    const uint8_t *q = p + r * pitch + step * c;
    const int a = 16 * q[0] + (q[pitch] - q[0]) * fy;
    const int b = 16 * q[step] + (q[pitch + step] - q[step]) * fy;
    // a and b carry a factor of 16 from the vertical step and the horizontal step adds another, so
    // the shift by 8 truncates back to a byte. Equal rows of 10 and 20 with fx = 8 give (2560 +
    // 1280) >> 8 = 15.
    return (uint8_t)((16 * a + (b - a) * fx) >> 8);
}

/* Direct evaluation: the displacement of every pixel is the bilinear blend
 * of the four corner offsets computed from scratch; inside the middle
 * groups (four pixels for planar rows, two for packed) the odd pixel of a
 * pair uses its even neighbour's displacement one column further right. */
void referenceWarp(const OSKV_OFFSCREEN &src, OSKV_OFFSCREEN &dst, const Grid &g)
{
    // The four corner weights sum to B * B = 2^(2s) and the offsets are in sixteenths, so a
    // blended sum has 2s + 4 fractional bits.
    const int W = src.width, H = src.height, s = g.s, B = 1 << s, sh = 2 * s + 4;
    const uint32_t fmt = src.u32PixelArrayFormat;
    const bool packed = fmt == QEV_FMT_UYVY || fmt == 0x504;
    const int granule = packed ? 2 : 4;
    // Passed to each range call because the function takes it; the rectangle itself is compared in
    // the tests, not here.
    QEV_RECT valid = {0, 0, W, H};
    for (int by = 0; by < g.nby; ++by)
        for (int bx = 0; bx < g.nbx; ++bx) {
            const int p = g.nbx + 1;
            // Corner order is top left, top right, bottom left, bottom right, and the blend
            // weights below rely on it.
            const int idx[4] = {by * p + bx, by * p + bx + 1, (by + 1) * p + bx, (by + 1) * p + bx + 1};
            int32_t dx[4], dy[4], cx[4], cy[4], rg[4];
            for (int k = 0; k < 4; ++k) {
                dx[k] = offsetOf(g.x[idx[k]]);
                dy[k] = offsetOf(g.y[idx[k]]);
            }
            // A nonzero result means the block has no pixels to write, so the destination keeps
            // its previous contents there. Otherwise rg holds left, top, right and bottom relative
            // to the block origin, with right and bottom exclusive.
            if (QEV_GetBlockValidRange(bx, by, W, H, s, dx, dy, cx, cy, rg, &valid)) continue;
            const int ox = bx * B, oy = by * B;
            const int gx0 = ox + rg[0], gx1 = ox + rg[2];
            // The start is rounded up and the end down to whole groups. A span from 3 to 14 with
            // groups of four has its middle at 4 to 12; a span from 5 to 7 gives 8 and 4, so no
            // pixel counts as middle and each uses its own displacement.
            const int midA = (gx0 + granule - 1) / granule * granule, midB = gx1 / granule * granule;
            for (int y = oy + rg[1]; y < oy + rg[3]; ++y)
                for (int x = gx0; x < gx1; ++x) {
                    const bool mid = x >= midA && x < midB;
                    const bool odd = mid && (x & 1);
                    const int xe = odd ? x - 1 : x;
                    const int64_t u = xe - ox, v = y - oy;
                    const int64_t X = dx[0] * (B - u) * (B - v) + dx[1] * u * (B - v) + dx[2] * (B - u) * v +
                                      dx[3] * u * v;
                    const int64_t Y = dy[0] * (B - u) * (B - v) + dy[1] * u * (B - v) + dy[2] * (B - u) * v +
                                      dy[3] * u * v;
                    const int64_t mask = ((int64_t)1 << sh) - 1;
                    // The shift floors, so the remainder kept by the mask is never negative. With
                    // s = 3 and four offsets of -11 the sum is -704: the shift by 10 gives -1, the
                    // remainder 320 >> 6 gives 5, and -1 + 5/16 is -11/16.
                    int c = (int)(xe + (X >> sh));
                    const int r = (int)(y + (Y >> sh));
                    const int fx = (int)((X & mask) >> (2 * s)), fy = (int)((Y & mask) >> (2 * s));
                    // c belongs to the even neighbour, so the odd pixel samples one column
                    // further. The limit W - 2 leaves room for the right neighbour that bil reads.
                    const int cs = odd ? std::min(c + 1, W - 2) : c;
                    if (packed) {
                        // Luma sits in the odd bytes of a packed row, so both the start offset of
                        // 1 and the step of 2 are needed to skip the chroma between samples.
                        dst.ppu8Plane[0][y * dst.pitch[0] + 2 * x + 1] = bil(src.ppu8Plane[0] + 1, src.pitch[0], 2,
                                                                             cs, r, fx, fy);
                        // One chroma pair serves two pixels, and in the middle the even one
                        // supplies it. An odd pixel ahead of the middle is not marked odd and
                        // writes the pair itself, since its even partner lies outside the range.
                        if (!odd) {
                            // Chroma is copied rather than interpolated, from the nearer row: fy =
                            // 7 stays on r, fy = 8 moves to r + 1. The source pair is (c + 1) >>
                            // 1, so column 5 reads pair 3.
                            const int rr = r + ((fy + 8) >> 4);
                            const uint8_t *gp = src.ppu8Plane[0] + rr * src.pitch[0] + 4 * ((c + 1) >> 1);
                            uint8_t *o = dst.ppu8Plane[0] + y * dst.pitch[0] + 4 * (x >> 1);
                            o[0] = gp[0];
                            o[2] = gp[2];
                        }
                        continue;
                    }
                    const int planes = fmt == 0x604 ? 3 : 1;
                    for (int k = 0; k < planes; ++k)
                        dst.ppu8Plane[k][y * dst.pitch[k] + x] = bil(src.ppu8Plane[k], src.pitch[k], 1, cs, r, fx, fy);
                    // Format 0x604 is finished, its three planes being full size. For the others a
                    // chroma row is written from its odd luma row, so even rows are passed over.
                    // Outside the middle both pixels of a pair may write the same chroma sample,
                    // and the later one stands, which makes the left-to-right order matter.
                    if (fmt == 0x604 || !(y & 1) || odd) continue;
                    if (fmt == QEV_FMT_I420) {
                        const int at = (r >> 1) * src.pitch[1] + ((c + 1) >> 1);
                        dst.ppu8Plane[1][(y >> 1) * dst.pitch[1] + (x >> 1)] = src.ppu8Plane[1][at];
                        dst.ppu8Plane[2][(y >> 1) * dst.pitch[2] + (x >> 1)] = src.ppu8Plane[2][at];
                    } else {
                        // Clearing the low bit lands on the first byte of an interleaved pair: c =
                        // 5 gives byte 6, c = 4 gives byte 4. Copying both bytes in stored order
                        // lets NV12 and NV21 share this path.
                        const uint8_t *q = src.ppu8Plane[1] + (r >> 1) * src.pitch[1] + ((c + 1) & ~1);
                        std::memcpy(dst.ppu8Plane[1] + (y >> 1) * dst.pitch[1] + (x & ~1), q, 2);
                    }
                }
        }
}

// Compares whole planes, so bytes that the warp should have left alone count as much as those it
// writes.
bool samePlanes(const Img &a, const Img &b)
{
    for (int k = 0; k < 3; ++k)
        if (a.planes[k] != b.planes[k]) return false;
    return true;
}

TEST(VisionMeshWarp, EveryFormatMatchesTheDirectEvaluation)
{
    const uint32_t fmts[] = {0x604, QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_I420, QEV_FMT_UYVY, 0x504};
    struct Case {
        int w, h, s;
        float amp;
    } cases[] = {
        {300, 200, 7, 4.0f},   /* small motion, partial last blocks */
        {257, 131, 7, 0.7f},   /* a one-column last block */
        {97, 61, 5, 12.0f},    /* displacements that push blocks off the image */
        {64, 64, 4, 40.0f},    /* folded and empty blocks */
        {45, 33, 3, 2.5f},
        {96, 40, 5, 9.0f},     /* even width for the packed formats */
        {130, 70, 6, 20.0f},
    };
    unsigned seed = 1;
    for (uint32_t fmt : fmts)
        for (const Case &c : cases) {
            auto src = makeImg(fmt, c.w, c.h), got = makeImg(fmt, c.w, c.h), want = makeImg(fmt, c.w, c.h);
            tvvis::fillNoise(*src, seed);
            // The destination starts as noise and the reference starts as its copy, so a pixel
            // wrongly written or wrongly skipped shows up as a difference.
            tvvis::fillNoise(*got, seed + 100);
            *want = *got;
            want->rec = got->rec;
            // The copied record still points at the planes of got. Without this loop the reference
            // would write into the image under test and the comparison would mean nothing.
            for (int k = 0; k < 3; ++k)
                want->rec.ppu8Plane[k] = want->planes[k].empty() ? nullptr : want->planes[k].data();
            Grid g = makeGrid(c.w, c.h, c.s);
            randomGrid(g, seed++, c.amp);
            QEV_RECT valid = {-1, -1, -1, -1};
            const bool packed = fmt == QEV_FMT_UYVY || fmt == 0x504;
            if (packed && (c.w & 1)) { /* pairs share a group: odd widths are refused */
                EXPECT_EQ(QEV_AlignImageWithBlock(&src->rec, &got->rec, g.x.data(), g.y.data(), c.s, nullptr, &valid),
                          QEV_ERR_PARAM);
                continue;
            }
            ASSERT_EQ(QEV_AlignImageWithBlock(&src->rec, &got->rec, g.x.data(), g.y.data(), c.s, nullptr, &valid),
                      QEV_OK);
            referenceWarp(src->rec, want->rec, g);
            EXPECT_TRUE(samePlanes(*got, *want)) << std::hex << fmt << std::dec << " " << c.w << "x" << c.h;
            // The rectangle computed without any image must agree with the one reported by the
            // warp.
            const QEV_RECT alone = QEV_GetAlignImageCropRect(c.w, c.h, g.x.data(), g.y.data(), c.s, nullptr);
            EXPECT_TRUE(alone.left == valid.left && alone.top == valid.top && alone.right == valid.right &&
                        alone.bottom == valid.bottom);
        }
}

TEST(VisionMeshWarp, ZeroGridsLeaveTheLastColumnAndRowAndReportThem)
{
    for (int w : {256, 257}) {
        auto src = makeImg(0x604, w, 256), dst = makeImg(0x604, w, 256);
        tvvis::fillNoise(*src, 3);
        Grid g = makeGrid(w, 256, 7, -0.03f); /* -0.03 pixel truncates to offset 0 */
        QEV_RECT v;
        ASSERT_EQ(QEV_AlignImageWithBlock(&src->rec, &dst->rec, g.x.data(), g.y.data(), 7,
                                          nullptr, &v),
                  QEV_OK);
        EXPECT_EQ(v.left, 0);
        EXPECT_EQ(v.top, 0);
        // Right and bottom are exclusive. Bilinear sampling needs a neighbour to the right and
        // below, so the last column and row of a 256 x 256 image drop out; at width 257 the
        // expected edge is also 255, leaving two columns unwritten.
        EXPECT_EQ(v.right, 255);
        EXPECT_EQ(v.bottom, 255);
        for (int y = 0; y < 255; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t want = x < 255 ? src->planes[0][y * w + x] : 0;
                ASSERT_EQ(dst->planes[0][y * w + x], want) << x << "," << y;
            }
        for (int x = 0; x < w; ++x) ASSERT_EQ(dst->planes[2][255 * w + x], 0);
    }
}

TEST(VisionMeshWarp, FoldedBlocksAreSkippedAndDoNotShrinkTheRectangle)
{
    auto src = makeImg(0x604, 64, 64), dst = makeImg(0x604, 64, 64);
    tvvis::fillNoise(*src, 4);
    Grid g = makeGrid(64, 64, 6);
    // The offset is -80 pixels, which puts the corner at 64 - 80 = -16 while the left corner stays
    // at 0. The image is a single block, so nothing at all is written.
    g.x[1] = 80.0f; /* the top-right corner lands left of the top-left one */
    QEV_RECT v;
    ASSERT_EQ(QEV_AlignImageWithBlock(&src->rec, &dst->rec, g.x.data(), g.y.data(), 6, nullptr, &v), QEV_OK);
    for (auto b : dst->planes[0]) ASSERT_EQ(b, 0);
    EXPECT_TRUE(v.left == 0 && v.top == 0 && v.right == 64 && v.bottom == 64);
}

TEST(VisionMeshWarp, ProcessingRectangleSelectsWholeBlocksAndIsClipped)
{
    const int w = 300, h = 140;
    auto src = makeImg(0x604, w, h), dst = makeImg(0x604, w, h);
    tvvis::fillNoise(*src, 5);
    Grid g = makeGrid(w, h, 7);
    // Columns 130 to 140 lie inside the second block, yet the whole block from 128 to 255 is
    // expected, with both neighbouring blocks untouched.
    const QEV_RECT proc = {130, 0, 140, h};
    ASSERT_EQ(QEV_AlignImageWithBlock(&src->rec, &dst->rec, g.x.data(), g.y.data(), 7, &proc, nullptr), QEV_OK);
    EXPECT_EQ(dst->planes[0][10 * w + 127], 0);
    EXPECT_EQ(dst->planes[0][10 * w + 128], src->planes[0][10 * w + 128]);
    EXPECT_EQ(dst->planes[0][10 * w + 255], src->planes[0][10 * w + 255]);
    EXPECT_EQ(dst->planes[0][10 * w + 256], 0);

    const QEV_RECT wild = {-1000, -1000, 100000, 100000};
    QEV_RECT v;
    EXPECT_EQ(QEV_AlignImageWithBlock(&src->rec, &dst->rec, g.x.data(), g.y.data(), 7, &wild, &v), QEV_OK);
    // This pixel was outside the first call's block, so it is the second call that has to fill it.
    EXPECT_EQ(dst->planes[0][0], src->planes[0][0]);
}

TEST(VisionMeshWarp, ShortRowSegmentIsWrittenPixelByPixel)
{
    std::vector<uint8_t> src(16 * 2), row(16, 0);
    for (int k = 0; k < 32; ++k) src[k] = (uint8_t)(10 * k);
    // Columns 5 and 6 contain no complete aligned group of four. Zero offsets reproduce the source
    // values 50 and 60, and the bytes on either side must stay 0.
    QEV_WarpPlaneRowBilinear(src.data(), row.data(), 16, 16, 0, 5, 7, 0, 0, 0, 0, 7);
    EXPECT_EQ(row[4], 0);
    EXPECT_EQ(row[5], 50);
    EXPECT_EQ(row[6], 60);
    EXPECT_EQ(row[7], 0);
}

TEST(VisionMeshWarp, NV12ChromaRowsFollowTheirOddLumaRow)
{
    /* Source chroma row k holds value 10 + k; a motion of +1 row in block
     * rows starting on an odd row still writes destination chroma row
     * (first row) / 2 from that first odd row. */
    const int w = 32, h = 32;
    auto src = makeImg(QEV_FMT_NV12, w, h), dst = makeImg(QEV_FMT_NV12, w, h);
    for (int r = 0; r < h / 2; ++r) std::memset(&src->planes[1][r * w], 10 + r, w);
    Grid g = makeGrid(w, h, 3, 0.0f);
    for (auto &v : g.y) v = -2.0f; /* sample two rows further down */
    QEV_RECT v;
    ASSERT_EQ(QEV_AlignImageWithBlock(&src->rec, &dst->rec, g.x.data(), g.y.data(), 3, nullptr, &v), QEV_OK);
    // Row y reads rows y + 2 and y + 3, so the last usable one is 28 and the exclusive bottom is
    // 29.
    EXPECT_EQ(v.bottom, h - 3);
    // Chroma row r is written from luma row 2r + 1, which samples row 2r + 3 and hence source
    // chroma row r + 1.
    for (int r = 0; r < (h - 3) / 2; ++r) EXPECT_EQ(dst->planes[1][r * w + 4], 10 + r + 1) << r;
}

TEST(VisionMeshWarp, ArgumentChecks)
{
    auto a = makeImg(0x604, 40, 40), b = makeImg(0x604, 40, 40), c = makeImg(0x604, 41, 40);
    auto n = makeImg(QEV_FMT_NV12, 40, 40), i4 = makeImg(QEV_FMT_I420, 40, 40), i4d = makeImg(QEV_FMT_I420, 40, 40);
    Grid g = makeGrid(41, 40, 7);
    // Sentinel values: the check on v.left further down shows that refused calls leave the
    // rectangle alone.
    QEV_RECT v = {7, 7, 7, 7};
    EXPECT_EQ(QEV_AlignImageWithBlock(nullptr, &b->rec, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignImageWithBlock(&a->rec, nullptr, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignImageWithBlock(&a->rec, &b->rec, nullptr, g.y.data(), 7, nullptr, &v), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignImageWithBlock(&a->rec, &n->rec, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_ERR_FORMAT);
    EXPECT_EQ(QEV_AlignImageWithBlock(&a->rec, &c->rec, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_AlignImageWithBlock(&a->rec, &b->rec, g.x.data(), g.y.data(), 0, nullptr, &v), QEV_ERR_PARAM);
    i4->rec.pitch[2] += 1;
    EXPECT_EQ(QEV_AlignImageWithBlock(&i4->rec, &i4d->rec, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_ERR_PARAM);
    EXPECT_EQ(v.left, 7);
    // These records share the planes of a and b. Both are changed to gray so that the formats
    // agree and the refusal comes from the format itself, not from a mismatch.
    OSKV_OFFSCREEN gray = a->rec, gray2 = b->rec;
    gray.u32PixelArrayFormat = gray2.u32PixelArrayFormat = QEV_FMT_GRAY;
    EXPECT_EQ(QEV_AlignImageWithBlock(&gray, &gray2, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_ERR_FORMAT);
}

TEST(VisionMeshWarp, HugeAndNonFiniteDisplacementsStayDefined)
{
    auto src = makeImg(0x604, 100, 90), dst = makeImg(0x604, 100, 90);
    Grid g = makeGrid(100, 90, 7);
    // A 100 x 90 image with s = 7 is one block, so these four nodes are its four corners. The
    // status alone is checked, because offsetOf has no defined result for such values and the
    // reference cannot be used.
    g.x[0] = 1e30f;
    g.y[1] = -1e30f;
    g.x[2] = NAN;
    g.y[3] = INFINITY;
    QEV_RECT v;
    EXPECT_EQ(QEV_AlignImageWithBlock(&src->rec, &dst->rec, g.x.data(), g.y.data(), 7, nullptr, &v), QEV_OK);
}

} // namespace
