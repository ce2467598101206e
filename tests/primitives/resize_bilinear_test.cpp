// Nearest-neighbour and bilinear resizers against a direct per-pixel model
// of their sampling rules, for every source layout they read, odd sizes,
// pitches wider than the rows, and up- and down-scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

// A sample position along one axis. Rounding can bring f to 128, which means the next sample
// alone, so f / 128 is a weight from 0 to 1 inclusive.
struct Pos {
    int i, f;     /* source index, Q7 fraction of the next sample */
    bool single;  /* clamped to the last column: one sample */
};

/* Half-pixel-centre position of destination index k for S -> D. */
Pos position(int S, int D, int k, bool clampX)
{
    // For 4 -> 8, k = 1 gives p = 1.5 x 0.5 - 0.5 = 0.25, so i = 0 and f = 32. The product is
    // formed in double and then narrowed to float; changing these widths can shift a fraction by
    // one step.
    const float s = (float)S / (float)D;
    const float p = (float)(((double)k + 0.5) * (double)s - 0.5);
    int i = (int)p;
    float f = p - (float)i;
    // Near the start p may be negative (-0.25 for k = 0 of 4 -> 8). The cast truncates towards
    // zero, leaving i at 0 and f negative, so the position is pinned to the first sample.
    if (f < 0) i = 0, f = 0;
    // Only columns collapse here. Rows keep their fraction, and the callers compare i with the
    // last row before touching the one after it.
    if (clampX && i >= S - 1) return {S - 1, 0, true};
    return {i, (int)(f * 128.0f + 0.5f), false};
}

/* Q7 horizontal sample at a byte offset with the next sample `next` on */
int hsample(const uint8_t *row, int off, const Pos &p, int next)
{
    // The single case keeps the same Q7 scale but never reads off + next, which would lie past the
    // last column.
    return p.single ? row[off] * 128 : (row[off + next] - row[off]) * p.f + row[off] * 128;
}

int vblendModel(int a, int b, const Pos &py, int S)
{
    // With one row the value is still Q7, so 64 rounds it; with two it becomes Q14 and 8192 rounds
    // it. For a = 1280, b = 2560 and f = 32 the blend is (1280 x 32 + 163840 + 8192) >> 14 = 13.
    const bool two = py.f != 0 && py.i < S - 1;
    return two ? ((b - a) * py.f + a * 128 + 8192) >> 14 : (a + 64) >> 7;
}

/* One plane resized by the rule, pixel by pixel. */
std::vector<uint8_t> planeModel(const std::vector<uint8_t> &src, int sw, int sh, int sp, int dw, int dh)
{
    std::vector<uint8_t> out((size_t)dw * dh);
    for (int y = 0; y < dh; ++y) {
        const Pos py = position(sh, dh, y, false);
        // Falling back to the same row when none is blended keeps the read of b inside the plane
        // on the last row.
        const int y1 = (py.f != 0 && py.i < sh - 1) ? py.i + 1 : py.i;
        for (int x = 0; x < dw; ++x) {
            const Pos px = position(sw, dw, x, true);
            const int a = hsample(&src[(size_t)py.i * sp], px.i, px, 1);
            const int b = hsample(&src[(size_t)y1 * sp], px.i, px, 1);
            out[(size_t)y * dw + x] = (uint8_t)vblendModel(a, b, py, sh);
        }
    }
    return out;
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = (uint8_t)rng();
    return v;
}

/* The destination rows without their padding bytes. */
std::vector<uint8_t> packed(const std::vector<uint8_t> &d, int rowBytes, int pitch, int rows)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y) out.insert(out.end(), d.begin() + (size_t)y * pitch, d.begin() + (size_t)y * pitch + rowBytes);
    return out;
}

// Source width and height, then destination width and height. Among them are a single pixel,
// single rows on either side, equal sizes, and 31 x 17 -> 8 x 6, where source columns are skipped
// between samples.
const int kSizes[][4] = {{4, 4, 8, 8}, {13, 7, 5, 9}, {10, 6, 7, 3}, {1, 1, 3, 2}, {6, 5, 6, 5},
                         {9, 1, 4, 3}, {2, 9, 11, 4}, {31, 17, 8, 6}, {8, 4, 16, 1}};

TEST(BilinearResize, PlaneMatchesTheRuleAndCopiesEqualSizes)
{
    for (const auto &sz : kSizes) {
        const int sw = sz[0], sh = sz[1], dw = sz[2], dh = sz[3], sp = sw + 5, dp = dw + 3;
        SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << dw << "x" << dh);
        const auto src = randomBytes((size_t)sp * sh, (unsigned)(sw * 100 + dh));
        std::vector<uint8_t> dst((size_t)dp * dh, 0xEE);
        ASSERT_EQ(vboImageResize_BL_C1(nullptr, src.data(), sw, sh, sp, dst.data(), dw, dh, dp), 0);
        EXPECT_EQ(packed(dst, dw, dp, dh), planeModel(src, sw, sh, sp, dw, dh));
        for (int y = 0; y < dh; ++y) /* padding untouched */
            for (int x = dw; x < dp; ++x) ASSERT_EQ(dst[(size_t)y * dp + x], 0xEE);

        /* the img-record face reads the same buffers */
        img s{sw, sh, sp, sp * sh, 1, 8, const_cast<uint8_t *>(src.data()), nullptr};
        std::vector<uint8_t> d2((size_t)dp * dh, 0);
        img d{dw, dh, dp, dp * dh, 1, 8, d2.data(), nullptr};
        ASSERT_EQ(resize_C1(nullptr, &s, &d), 0);
        EXPECT_EQ(packed(d2, dw, dp, dh), planeModel(src, sw, sh, sp, dw, dh));
    }
}

TEST(BilinearResize, OneRowExamples)
{
    const uint8_t ramp[] = {10, 20, 30, 40};
    uint8_t out[8];
    ASSERT_EQ(vboImageResize_BL_C1(nullptr, ramp, 4, 1, 4, out, 8, 1, 8), 0);
    // Index 1 sits at 0.25: (10 x 32 + 1280 + 64) >> 7 = 13. Index 7 sits at 3.25, on the last
    // column, and takes 40 alone.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{10, 13, 18, 23, 28, 33, 38, 40}));
    const uint8_t pairs[] = {0, 255, 0, 255, 0, 255, 0, 255};
    ASSERT_EQ(vboImageResize_BL_C1(nullptr, pairs, 8, 1, 8, out, 4, 1, 4), 0);
    // Each output lies midway between a 0 and a 255: (255 x 64 + 64) >> 7 = 128, so 127.5 rounds
    // up.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>(4, 128)));
}

TEST(BilinearResize, RefusesBadSizesBeforeAllocating)
{
    std::vector<uint8_t> src(16, 1), dst(16, 9);
    tv_fail_alloc_after(0);
    EXPECT_EQ(vboImageResize_BL_C1(nullptr, src.data(), 0, 4, 4, dst.data(), 2, 2, 2), 2);
    // An empty destination is success with nothing to do, whereas the empty source above is an
    // error.
    EXPECT_EQ(vboImageResize_BL_C1(nullptr, src.data(), 4, 4, 4, dst.data(), 0, 2, 2), 0);
    EXPECT_EQ(vboImageResize_BL_C1(nullptr, src.data(), 70000, 1, 70000, dst.data(), 2, 1, 2), 2);
    // The nearest-neighbour call takes pitch, width, height, not width, height, pitch: here the
    // source height is 0. The next call asks for 2 bytes per pixel, which returns 0 and writes
    // nothing.
    EXPECT_EQ(vboImageResize_NN(nullptr, src.data(), 4, 4, 0, dst.data(), 2, 2, 2, 1), 2);
    EXPECT_EQ(vboImageResize_NN(nullptr, src.data(), 4, 4, 4, dst.data(), 2, 2, 2, 2), 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 9));
    tv_fail_alloc_after(1);
    EXPECT_EQ(vboImageResize_BL_C1(nullptr, src.data(), 4, 4, 4, dst.data(), 2, 2, 2), 4);
    tv_fail_alloc_after(0);
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 9));
}

TEST(BilinearResize, BandsMatchTheWholeImageInsideTheValidRectangle)
{
    const int sw = 23, sh = 15, sp = 27, dw = 17, dh = 21, dp = 20;
    const auto src = randomBytes((size_t)sp * sh, 5);
    const auto whole = planeModel(src, sw, sh, sp, dw, dh);
    const int vl = 3, vt = 4, vr = 15, vb = 18;
    std::vector<uint8_t> work((size_t)(3 * dw + dh) * 4);
    // The flag starts at 1 and is 0 after the first band. Later bands run with 0 on the same work
    // block, so they rely on the tables already stored there.
    int32_t flag = 1;
    const int bands[][2] = {{7, 14}, {0, 7}, {14, 21}, {0, 2}, {19, 21}, {5, 5}};
    for (const auto &b : bands) {
        std::vector<uint8_t> band((size_t)(b[1] - b[0]) * dp + 1, 0x55);
        ASSERT_EQ(vboImageResize_BL_Piece(work.data(), &flag, src.data(), sw, sh, sp, band.data(), dw, dh, dp, b[0], b[1],
                                          vl, vt, vr, vb),
                  0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(band.back(), 0x55);
        for (int y = b[0]; y < b[1]; ++y)
            for (int x = 0; x < dp; ++x) {
                // A band is indexed from its own first row, while the rectangle and the whole
                // image use destination rows. Outside the rectangle, whose right and bottom are
                // exclusive, 0 is expected, the padding columns 17 to 19 included.
                const bool in = y >= vt && y < vb && x >= vl && x < vr;
                ASSERT_EQ(band[(size_t)(y - b[0]) * dp + x], in ? whole[(size_t)y * dw + x] : 0) << y << "," << x;
            }
    }
    std::vector<uint8_t> band((size_t)dp * 4);
    EXPECT_EQ(vboImageResize_BL_Piece(work.data(), &flag, src.data(), sw, sh, sp, band.data(), dw, dh, dp, 18, 22, 0, 0,
                                      dw, dh),
              2); /* band past the destination */
    EXPECT_EQ(vboImageResize_BL_Piece(work.data(), &flag, src.data(), 10, 9, sp, band.data(), dw, dh, dp, 0, 2, 0, 0, dw, dh),
              2); /* tables of the larger source */
    EXPECT_EQ(vboImageResize_BL_Piece(work.data(), &flag, src.data(), sw, sh, sp, band.data(), dw, dh, -dp, 0, 2, 0, 0, dw, dh),
              2); /* a pitch shorter than the row */
    EXPECT_EQ(vboImageResize_BL_Piece(nullptr, &flag, src.data(), sw, sh, sp, band.data(), dw, dh, dp, 0, 2, 0, 0, dw, dh), 4);
}

TEST(BilinearResize, EqualSizeBandCopiesRowsAtEachSidesPitch)
{
    const int w = 6, h = 5, sp = 9, dp = 7;
    const auto src = randomBytes((size_t)sp * h, 8);
    std::vector<uint8_t> band((size_t)dp * 3, 0xCC);
    // At equal sizes the work block and the flag may be null, and the empty valid rectangle blanks
    // nothing. Band row 0 is source row 1, and padding keeps its 0xCC instead of being zeroed as
    // in a scaled band.
    ASSERT_EQ(vboImageResize_BL_Piece(nullptr, nullptr, src.data(), w, h, sp, band.data(), w, h, dp, 1, 4, 0, 0, 0, 0), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < dp; ++x)
            ASSERT_EQ(band[(size_t)y * dp + x], x < w ? src[(size_t)(y + 1) * sp + x] : 0xCC);
}

/* ---- the record form ------------------------------------------------------ */

struct Source {
    uint32_t fmt;
    int w, h;
    // rec points into the heap blocks of these vectors. Returning or moving a Source keeps the
    // pointers good, but a copy's rec would still refer to the original's planes, and reallocating
    // a vector would leave them dangling.
    std::vector<uint8_t> p[3];
    OSKV_OFFSCREEN rec{};
};

Source makeSource(uint32_t fmt, int w, int h, unsigned seed)
{
    Source s{fmt, w, h, {}, {}};
    // Pitch 0 marks a plane the layout does not have. The paddings differ between planes, so
    // reading one plane with another's pitch gives wrong bytes.
    int pitch[3] = {0, 0, 0}, rows[3] = {h, 0, 0};
    switch (fmt) {
    case 0x201: pitch[0] = 3 * w + 2; break;
    case QEV_FMT_YUYV: pitch[0] = 2 * w + 4; break;
    // Chroma rounds up for odd sizes: width 13 needs 7 pairs, 14 bytes, and height 7 needs 4 rows.
    case QEV_FMT_NV21: pitch[0] = w + 3, pitch[1] = (w + 1) / 2 * 2 + 5, rows[1] = (h + 1) / 2; break;
    default: pitch[0] = w + 1, pitch[1] = (w + 1) / 2 + 2, pitch[2] = (w + 1) / 2 + 7, rows[1] = rows[2] = (h + 1) / 2;
    }
    s.rec.u32PixelArrayFormat = fmt;
    s.rec.width = w;
    s.rec.height = h;
    for (int k = 0; k < 3; ++k) {
        if (!pitch[k]) continue;
        s.p[k] = randomBytes((size_t)pitch[k] * rows[k], seed + k);
        s.rec.ppu8Plane[k] = s.p[k].data();
        s.rec.pitch[k] = pitch[k];
    }
    return s;
}

/* Byte offsets of the luma, U and V samples of source column i. */
void offsets(uint32_t fmt, int i, int o[3])
{
    // Two YUYV pixels share one U and one V: columns 4 and 5 have luma at 8 and 10, and both use U
    // at 9 and V at 11. NV21 stores V first, so the same columns take V at 4 and U at 5.
    if (fmt == 0x201) o[0] = 3 * i, o[1] = 3 * i + 1, o[2] = 3 * i + 2;
    else if (fmt == QEV_FMT_YUYV) o[0] = 2 * i, o[1] = i % 2 ? 2 * i - 1 : 2 * i + 1, o[2] = i % 2 ? 2 * i + 1 : 2 * i + 3;
    else if (fmt == QEV_FMT_NV21) o[0] = i, o[1] = i % 2 ? i : i + 1, o[2] = i % 2 ? i - 1 : i;
    else o[0] = i, o[1] = o[2] = i / 2;
}

const uint8_t *row(const Source &s, int plane, int y)
{
    // Packed layouts keep their channels in one row, so the plane number does not matter. In the
    // others one chroma row serves two luma rows, and NV21 answers planes 1 and 2 from its shared
    // chroma plane.
    if (s.fmt == QEV_FMT_YUYV || s.fmt == 0x201) return s.p[0].data() + (size_t)y * s.rec.pitch[0];
    if (plane == 0) return s.p[0].data() + (size_t)y * s.rec.pitch[0];
    const int k = (s.fmt == QEV_FMT_NV21) ? 1 : plane;
    return s.p[k].data() + (size_t)(y / 2) * s.rec.pitch[k];
}

uint8_t clampByte(int v) { return (uint8_t)std::clamp(v, 0, 255); }

/* The record form's output, pixel by pixel; bpp 3 for B, G, R. */
std::vector<uint8_t> recordModel(const Source &s, int dw, int dh, bool bgr)
{
    const int bpp = bgr ? 3 : 1;
    std::vector<uint8_t> out((size_t)dw * dh * bpp);
    const int next = s.fmt == 0x201 ? 3 : (s.fmt == QEV_FMT_YUYV ? 2 : 1);
    for (int y = 0; y < dh; ++y) {
        const Pos py = position(s.h, dh, y, false);
        const int y1 = (py.f != 0 && py.i < s.h - 1) ? py.i + 1 : py.i;
        const bool two = y1 != py.i;
        for (int x = 0; x < dw; ++x) {
            uint8_t *o = &out[((size_t)y * dw + x) * bpp];
            const Pos px = position(s.w, dw, x, true);
            int off[3];
            offsets(s.fmt, px.i, off);
            auto luma = [&](int c, int k) {
                const int a = hsample(row(s, 0, py.i), off[k], c == 0 ? px : px, next);
                const int b = hsample(row(s, 0, y1), off[k], px, next);
                return vblendModel(a, b, py, s.h) & 255;
            };
            if (s.fmt == 0x201) {
                // These bytes are already in output order, so colour needs no conversion. The grey
                // weights 13 + 83 + 32 add up to 128, so the shift by 7 keeps white at 255.
                const int c0 = luma(0, 0), c1 = luma(0, 1), c2 = luma(0, 2);
                if (bgr) o[0] = (uint8_t)c0, o[1] = (uint8_t)c1, o[2] = (uint8_t)c2;
                else o[0] = (uint8_t)((13 * c0 + 83 * c1 + 32 * c2) >> 7);
                continue;
            }
            const int yv = luma(0, 0);
            if (!bgr) {
                o[0] = (uint8_t)yv;
                continue;
            }
            /* chroma: the pair's two pixels (a lone last pixel twice), summed */
            const int p0 = x & ~1, p1 = std::min(p0 + 1, dw - 1);
            // Index 0 sums the upper row, index 1 the lower. Chroma is not weighted by the
            // fraction: each pixel of the pair adds the sample at its own source column, and a
            // lone last pixel counts twice so that the divisors below still hold.
            int su[2] = {0, 0}, sv[2] = {0, 0};
            for (int q : {p0, p1}) {
                const Pos pq = position(s.w, dw, q, true);
                int oq[3];
                offsets(s.fmt, pq.i, oq);
                su[0] += row(s, 1, py.i)[oq[1]], sv[0] += row(s, 2, py.i)[oq[2]];
                su[1] += row(s, 1, y1)[oq[1]], sv[1] += row(s, 2, y1)[oq[2]];
            }
            // Four samples are averaged with two rows, two samples with one, rounded before
            // centring on 0. su[1] is summed in both cases but left out when both rows are the
            // same.
            const int uc = (two ? (su[0] + su[1] + 2) >> 2 : (su[0] + 1) >> 1) - 128;
            const int vc = (two ? (sv[0] + sv[1] + 2) >> 2 : (sv[0] + 1) >> 1) - 128;
            // The conversion is in Q14, with 8192 for rounding. With Y = 100, uc = 10 and vc = 0,
            // the first byte is (1638400 + 290490 + 8192) >> 14 = 118. Strong chroma can leave
            // 0..255, hence the clamp.
            const int yq = yv * 16384;
            o[0] = clampByte((yq + 29049 * uc + 8192) >> 14);
            o[1] = clampByte((yq - 5636 * uc - 11698 * vc + 8192) >> 14);
            o[2] = clampByte((yq + 22987 * vc + 8192) >> 14);
        }
    }
    return out;
}

TEST(BilinearResize, RecordFormsMatchTheRuleForEveryLayoutAndOutput)
{
    const uint32_t formats[] = {0x201, QEV_FMT_YUYV, QEV_FMT_NV21, QEV_FMT_I420};
    for (uint32_t fmt : formats)
        for (const auto &sz : kSizes)
            for (int bgr = 0; bgr < 2; ++bgr) {
                const int sw = sz[0], sh = sz[1], dw = sz[2], dh = sz[3];
                SCOPED_TRACE(testing::Message() << std::hex << fmt << std::dec << " " << sw << "x" << sh << " -> " << dw
                                                << "x" << dh << (bgr ? " BGR" : " grey"));
                const Source s = makeSource(fmt, sw, sh, (unsigned)(fmt + sw * 7 + dw));
                const int bpp = bgr ? 3 : 1, dp = dw * bpp + 5;
                std::vector<uint8_t> dst((size_t)dp * dh, 0xEE);
                const int32_t st = vboImageResize_BL(nullptr, &s.rec, dst.data(), dw, dh, dp, bgr);
                if (fmt == QEV_FMT_YUYV && (sw & 1)) { /* YUYV comes in pairs */
                    EXPECT_EQ(st, 2);
                    continue;
                }
                ASSERT_EQ(st, 0);
                EXPECT_EQ(packed(dst, dw * bpp, dp, dh), recordModel(s, dw, dh, bgr));
                for (int y = 0; y < dh; ++y)
                    for (int x = dw * bpp; x < dp; ++x) ASSERT_EQ(dst[(size_t)y * dp + x], 0xEE) << "past the row";
            }
}

TEST(BilinearResize, RecordFormEdgeCases)
{
    Source s = makeSource(QEV_FMT_NV21, 8, 6, 3);
    std::vector<uint8_t> dst(8 * 6 * 3);
    /* equal sizes give back the luma plane */
    ASSERT_EQ(vboImageResize_BL(nullptr, &s.rec, dst.data(), 8, 6, 8, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 48), packed(s.p[0], 8, s.rec.pitch[0], 6));
    /* neutral chroma: B = G = R = Y */
    std::fill(s.p[1].begin(), s.p[1].end(), 128);
    // The fill leaves the vector's storage in place, so rec still points at it. With uc and vc at
    // 0 the three formulas reduce to Y.
    ASSERT_EQ(vboImageResize_BL(nullptr, &s.rec, dst.data(), 5, 4, 15, 1), 0);
    const auto grey = recordModel(s, 5, 4, false);
    for (int i = 0; i < 20; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(dst[(size_t)i * 3 + k], grey[i]);
    s.rec.u32PixelArrayFormat = QEV_FMT_NV12;
    EXPECT_EQ(vboImageResize_BL(nullptr, &s.rec, dst.data(), 4, 4, 4, 0), 3);
    Source wide = makeSource(0x201, 21846, 1, 1); /* last byte offset 65537 */
    EXPECT_EQ(vboImageResize_BL(nullptr, &wide.rec, dst.data(), 4, 1, 12, 1), 2);
    /* a destination row too long for the 32-bit row buffer is refused before
     * anything is allocated or written */
    s.rec.u32PixelArrayFormat = QEV_FMT_NV21;
    EXPECT_EQ(vboImageResize_BL(nullptr, &s.rec, dst.data(), 800000000, 1, 800000000, 0), 4);
}

TEST(NearestResize, PicksPixelCentresAndCopiesThreeBytePixels)
{
    const int cases[][3] = {{4, 8, 0}, {3, 5, 1}, {8, 4, 2}, {5, 3, 3}, {3, 2, 4}};
    // The enlarging rows follow (2 x i x S + S - 1) / (2 x D): for 3 -> 5, i = 3 gives 20 / 10 =
    // 2. The shrinking rows match i x S / D rounded to nearest, a tie going down: 5 -> 3 has 0,
    // 1.67, 3.33, so 0, 2, 3, and 3 -> 2 turns 1.5 into 1.
    const std::vector<int> want[] = {{0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 2, 2}, {0, 2, 4, 6}, {0, 2, 3}, {0, 1}};
    for (const auto &c : cases) {
        std::vector<uint8_t> src(c[0]), dst(c[1]);
        for (int i = 0; i < c[0]; ++i) src[i] = (uint8_t)i;
        ASSERT_EQ(vboImageResize_NN(nullptr, src.data(), c[0], c[0], 1, dst.data(), c[1], c[1], 1, 1), 0);
        EXPECT_EQ(std::vector<int>(dst.begin(), dst.end()), want[c[2]]);
    }
    /* rows follow the same rule; 3-byte pixels keep their bytes together */
    std::vector<uint8_t> src(3 * 2 * 3), dst(3 * 14);
    for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)i;
    ASSERT_EQ(vboImageResize_NN(nullptr, src.data(), 6, 2, 3, dst.data(), 14, 4, 3, 3), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 12), (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5}));
    // Output row 2 starts at 2 x 14 = 28 and source row 2 at 2 x 6 = 12; the two bytes after each
    // 12-byte output row are padding.
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 28, dst.begin() + 40),
              (std::vector<uint8_t>{12, 13, 14, 12, 13, 14, 15, 16, 17, 15, 16, 17}));
}

TEST(NearestResize, WideRowsPickTheRightColumn)
{
    /* 2 x i x srcW passes 32 bits here */
    const int sw = 40000, dw = 60000;
    std::vector<uint8_t> src((size_t)3 * sw), dst((size_t)3 * dw);
    // Each pixel stores its own column number, low byte first, so the output tells which column
    // was picked.
    for (int i = 0; i < sw; ++i) src[3 * i] = (uint8_t)i, src[3 * i + 1] = (uint8_t)(i >> 8), src[3 * i + 2] = 0;
    ASSERT_EQ(vboImageResize_NN(nullptr, src.data(), 3 * sw, sw, 1, dst.data(), 3 * dw, dw, 1, 3), 0);
    for (int i = 0; i < dw; i += 997) {
        // The 64-bit operands are needed: at i = 59999 the product is about 4.8 billion, above the
        // unsigned 32-bit range. For i = 997 this gives 79799999 / 120000 = 664.
        const int64_t q = (2 * (int64_t)i * sw + sw - 1) / (2 * (int64_t)dw);
        ASSERT_EQ(dst[3 * i] | dst[3 * i + 1] << 8, q) << i;
    }
    // Steps of 997 stop short of the final pixel, so it is checked by itself.
    ASSERT_EQ(dst[3 * (dw - 1)] | dst[3 * (dw - 1) + 1] << 8, sw - 1);
}

} // namespace
