// Row warps of every format against a plain per-pixel model of the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "support/frames.h"
#include "support/random_fill.h"

namespace {

using tvtest::Frame;

/* Per-pixel view of a frame: luma and the two chroma bytes of pair k (in the
 * source's own order) of luma row r. */
struct View {
    // The view borrows the frame, so the frame must outlive it. Reads go through the frame's rec
    // descriptor, planes and pitches included, the same one the Warp wrappers pass on.
    const Frame *f;
    // Packed formats spend two bytes on a pixel, with luma on the even bytes for YUYV and on the
    // odd ones for UYVY. Column 3 is thus byte 6 or byte 7 of the row. No bounds are checked, so
    // callers clamp x and r first.
    int luma(int x, int r) const
    {
        const OSKV_OFFSCREEN &q = f->rec;
        switch (f->format) {
        case QEV_FMT_YUYV: return q.ppu8Plane[0][r * q.pitch[0] + 2 * x];
        case QEV_FMT_UYVY: return q.ppu8Plane[0][r * q.pitch[0] + 2 * x + 1];
        default: return q.ppu8Plane[0][r * q.pitch[0] + x];
        }
    }
    // The index k counts chroma pairs, so a caller holding luma column x passes x >> 1. The two
    // bytes come out as stored, without sorting U from V, which lets NV12 and NV21 share one case.
    void pair(int k, int r, int out[2]) const
    {
        const OSKV_OFFSCREEN &q = f->rec;
        switch (f->format) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21: {
            // Two luma rows share one chroma row here: rows 4 and 5 both read chroma row 2.
            const uint8_t *p = q.ppu8Plane[1] + (r >> 1) * q.pitch[1] + 2 * k;
            out[0] = p[0], out[1] = p[1];
            break;
        }
        case QEV_FMT_LPI422H: {
            // Chroma has full vertical resolution in this format, so r is used unhalved.
            const uint8_t *p = q.ppu8Plane[1] + r * q.pitch[1] + 2 * k;
            out[0] = p[0], out[1] = p[1];
            break;
        }
        case QEV_FMT_I420:
        case QEV_FMT_I422H: {
            const int cr = f->format == QEV_FMT_I420 ? r >> 1 : r;
            out[0] = q.ppu8Plane[1][cr * q.pitch[1] + k];
            out[1] = q.ppu8Plane[2][cr * q.pitch[2] + k];
            break;
        }
        case QEV_FMT_YUYV: {
            // Four bytes hold two pixels and their one chroma pair. In YUYV the chroma sits at
            // bytes 1 and 3, in UYVY at bytes 0 and 2.
            const uint8_t *p = q.ppu8Plane[0] + r * q.pitch[0] + 4 * k;
            out[0] = p[1], out[1] = p[3];
            break;
        }
        default: { /* UYVY */
            const uint8_t *p = q.ppu8Plane[0] + r * q.pitch[0] + 4 * k;
            out[0] = p[0], out[1] = p[2];
            break;
        }
        }
    }
};

// Picks the row function that fits the frame's format, so that the tests can be written once for
// all of them. The handle is zeroed apart from the two shifts set in the constructor.
struct Warp {
    QEV_EXP_HANDLE h{};
    Warp()
    {
        // These shifts match the units of the tests: offsets come in 1/65536 pixel, and a shift by
        // 12 leaves 1/16 pixel, which is the precision expect_sub_group models with its own >> 12.
        // Changing either value here means changing the model too.
        h.lSubPixBits0 = 16;
        h.lSubPixBits = 12;
    }
    // Each group of four columns yields eight bytes, luma and chroma alternating, at a stride of
    // sixteen. The reference is passed along because groups that fall outside the source are built
    // from its luma.
    void whole(const Frame &src, const Frame &ref, int dx, int dy, int x0, int y, int x1, uint8_t *out)
    {
        const OSKV_OFFSCREEN &s = src.rec, &r = ref.rec;
        const int W = s.width, H = s.height;
        switch (src.format) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21:
            // One pitch goes in for both planes and for the reference, so the frames handed over
            // must share it.
            QEV_BlendingImageNV21NV12Interleave_Line_256_x0(&h, W, H, dx, dy, 0, 0, x0, y, x1, s.pitch[0],
                                                            s.ppu8Plane[0], s.ppu8Plane[1], r.ppu8Plane[0],
                                                            r.ppu8Plane[1], out);
            break;
        case QEV_FMT_LPI422H:
            QEV_BlendingImageLPI422HInterleave_Line_256_x0(&h, W, H, dx, dy, 0, 0, x0, y, x1, s.pitch[0],
                                                           s.ppu8Plane[0], s.ppu8Plane[1], r.ppu8Plane[0],
                                                           r.ppu8Plane[1], out);
            break;
        case QEV_FMT_I420:
            QEV_BlendingImageYUVI420PInterleave_Line_256_x0(&h, W, H, dx, dy, 0, 0, x0, y, x1, s.pitch[0], s.pitch[1],
                                                            s.pitch[2], s.ppu8Plane[0], s.ppu8Plane[1],
                                                            s.ppu8Plane[2], r.ppu8Plane[0], r.ppu8Plane[1],
                                                            r.ppu8Plane[2], out);
            break;
        case QEV_FMT_I422H:
            QEV_BlendingImageYUVI422HInterleave_Line_256_x0(&h, W, H, dx, dy, 0, 0, x0, y, x1, s.pitch[0], s.pitch[1],
                                                            s.pitch[2], s.ppu8Plane[0], s.ppu8Plane[1],
                                                            s.ppu8Plane[2], r.ppu8Plane[0], r.ppu8Plane[1],
                                                            r.ppu8Plane[2], out);
            break;
        case QEV_FMT_YUYV:
            QEV_BlendingImageYUYV422Interleave_Line_256_x0(&h, W, H, dx, dy, 0, 0, x0, y, x1, s.pitch[0],
                                                           s.ppu8Plane[0], r.ppu8Plane[0], out);
            break;
        default:
            QEV_BlendingImageUYVY422Interleave_Line_256_x0(&h, W, H, dx, dy, 0, 0, x0, y, x1, s.pitch[0],
                                                           s.ppu8Plane[0], r.ppu8Plane[0], out);
            break;
        }
    }
    // Unlike whole, this takes no reference: the pointers for it are null where the signature has
    // them. sx and sy are added to the offset after each group of four columns, not after each
    // pixel.
    void sub(const Frame &src, int dx, int dy, int sx, int sy, int x0, int y, int x1, uint8_t *out)
    {
        const OSKV_OFFSCREEN &s = src.rec;
        const int W = s.width, H = s.height;
        switch (src.format) {
        case QEV_FMT_NV12:
        case QEV_FMT_NV21:
            QEV_BlendingImageNV21NV12Interleave_Line_256_x(&h, W, H, dx, dy, sx, sy, x0, y, x1, s.pitch[0],
                                                           s.ppu8Plane[0], s.ppu8Plane[1], nullptr, nullptr, out);
            break;
        case QEV_FMT_LPI422H:
            QEV_BlendingImageLPI422HInterleave_Line_256_x(&h, W, H, dx, dy, sx, sy, x0, y, x1, s.pitch[0],
                                                          s.ppu8Plane[0], s.ppu8Plane[1], nullptr, nullptr, out);
            break;
        case QEV_FMT_I420:
            QEV_BlendingImageYUVI420PInterleave_Line_256_x(&h, W, H, dx, dy, sx, sy, x0, y, x1, s.pitch[0],
                                                           s.pitch[1], s.pitch[2], s.ppu8Plane[0], s.ppu8Plane[1],
                                                           s.ppu8Plane[2], nullptr, nullptr, nullptr, out);
            break;
        case QEV_FMT_I422H:
            QEV_BlendingImageYUVI422HInterleave_Line_256_x(&h, W, H, dx, dy, sx, sy, x0, y, x1, s.pitch[0],
                                                           s.pitch[1], s.pitch[2], s.ppu8Plane[0], s.ppu8Plane[1],
                                                           s.ppu8Plane[2], nullptr, nullptr, nullptr, out);
            break;
        case QEV_FMT_YUYV:
            QEV_BlendingImageYUYV422Interleave_Line_256_x(&h, W, H, dx, dy, sx, sy, x0, y, x1, s.pitch[0],
                                                          s.ppu8Plane[0], out);
            break;
        default:
            QEV_BlendingImageUYVY422Interleave_Line_256_x(&h, W, H, dx, dy, sx, sy, x0, y, x1, s.pitch[0],
                                                          s.ppu8Plane[0], out);
            break;
        }
    }
};

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool planar(uint32_t f) { return f == QEV_FMT_I420 || f == QEV_FMT_I422H; }
bool packed(uint32_t f) { return f == QEV_FMT_YUYV || f == QEV_FMT_UYVY; }

/* The whole-pixel warp of one group as the frame model says it should be. */
void expect_whole_group(const View &src, const View &ref, int W, int H, int ix, int iy, int x, int y, const uint8_t *g)
{
    const uint32_t fmt = src.f->format;
    // A positive shift moves the picture right and down, so the source is read at the output
    // position minus the shift.
    int sy = y - iy;
    // This must be noted before the clamp below, which would make a row outside the frame look
    // like a valid one.
    const bool rowOut = sy < 0 || sy >= H;
    sy = clampi(sy, 0, H - 1);
    const int s = x - ix;
    int yv[4], ch[4];
    // The plain copy needs all four columns inside. With W = 640 the last usable start is 636,
    // reading columns 636 to 639.
    if (!rowOut && s >= 0 && s <= W - 4) {
        for (int i = 0; i < 4; i++) yv[i] = src.luma(s + i, sy);
        // An odd start rounds down to its pair: s = 3 takes luma 3 to 6 but pairs 1 and 2, which
        // belong to columns 2 to 5.
        src.pair(s >> 1, sy, ch);
        src.pair((s >> 1) + 1, sy, ch + 2);
    } else {
        // Fallback for a group not fully inside: reference luma is kept and its brightness is
        // shifted by the mean difference between the nearest inside source group and the reference
        // group it maps to. For a shift of 17 at x = 0, s is -17 and c is 0, so source columns 0
        // to 3 are compared with reference columns 17 to 20, and the difference is added to
        // reference columns 0 to 3.
        const int c = clampi(s, 0, W - 4);
        // Packed pixels come in twos, so the luma sum starts on an even column there. The
        // reference column below is still derived from the unrounded c.
        const int base = packed(fmt) ? (c & ~1) : c;
        // For a row inside the frame ry equals y. For a row outside it is the clamped counterpart:
        // y = 0 with iy = 530 gives sy = 0 and ry = 479.
        const int rx = clampi(c + ix, 0, W - 4), ry = clampi(sy + iy, 0, H - 1);
        int sum = 0;
        for (int i = 0; i < 4; i++) sum += src.luma(base + i, sy) - ref.luma(rx + i, ry);
        // The shift rounds towards minus infinity, where a division would round towards zero: a
        // sum of -5 gives -2, not -1.
        const int diff = sum >> 2;
        for (int i = 0; i < 4; i++) yv[i] = clampi(ref.luma(clampi(x + i, 0, W - 1), y) + diff, 0, 255);
        src.pair(c >> 1, sy, ch);
        // Planar formats repeat one pair for the whole group in this fallback, while the others
        // read the following pair. As c is at most W - 4, that next pair is still inside the row.
        if (planar(fmt))
            src.pair(c >> 1, sy, ch + 2);
        else
            src.pair((c >> 1) + 1, sy, ch + 2);
    }
    const int want[8] = {yv[0], ch[0], yv[1], ch[1], yv[2], ch[2], yv[3], ch[3]};
    // ASSERT_EQ leaves just this helper, so a calling loop has to test HasFatalFailure to stop.
    for (int i = 0; i < 8; i++) ASSERT_EQ(g[i], want[i]) << "x=" << x << " y=" << y << " byte " << i;
}

void expect_sub_group(const View &src, int W, int H, int dx, int dy, int x, int y, const uint8_t *g)
{
    // Positions are in 1/16 pixel. With dx = 32768 the shift gives 8, so column 8 lands on 128 - 8
    // = 120, which is source column 7 and fraction 8, or 7.5.
    const int px = 16 * x - (dx >> 12), py = 16 * y - (dy >> 12);
    const int fx = px & 15, fy = py & 15;
    // The position is clamped but the fraction is not. For px = -5 the column is -1 and the
    // fraction 11; the column becomes 0, and the result still blends columns 0 and 1 with weight
    // 11.
    int ix = px >> 4 < 0 ? 0 : px >> 4, iy = py >> 4 < 0 ? 0 : py >> 4;
    // Interpolating four pixels reads up to column ix + 4, hence the limit W - 5. At W = 640 an
    // unshifted group at 636 is therefore read from 635.
    if (ix >= W - 4) ix = W - 5;
    // Row iy + 1 is read as well, so the last row is taken from the one above it.
    if (iy >= H - 1) iy = H - 2;
    int want[8], ch[4];
    // Chroma is not interpolated: the pairs come straight from the upper row at the rounded-down
    // column.
    src.pair(ix >> 1, iy, ch);
    src.pair((ix >> 1) + 1, iy, ch + 2);
    for (int i = 0; i < 4; i++) {
        // t and b carry a factor of 16 and the vertical blend adds another, so the >> 8 removes
        // both in one truncating step. Rounding earlier would give different bytes.
        const int t = 16 * src.luma(ix + i, iy) + fx * (src.luma(ix + i + 1, iy) - src.luma(ix + i, iy));
        const int b = 16 * src.luma(ix + i, iy + 1) + fx * (src.luma(ix + i + 1, iy + 1) - src.luma(ix + i, iy + 1));
        want[2 * i] = (16 * t + fy * (b - t)) >> 8;
        want[2 * i + 1] = ch[i];
    }
    for (int i = 0; i < 8; i++) ASSERT_EQ(g[i], want[i]) << "x=" << x << " y=" << y << " byte " << i;
}

class WarpFormats : public ::testing::TestWithParam<uint32_t> {};

// The width is a multiple of four, so full-width rows end on a complete group.
const int kW = 640, kH = 480;

/* Whole-pixel warps of a random frame by shifts inside, across and far
 * beyond the frame, on rows that cover the top, middle and bottom. */
TEST_P(WarpFormats, WholePixelMatchesFrameModel)
{
    Frame src = tvtest::makeFrame(GetParam(), kW, kH), ref = tvtest::makeFrame(GetParam(), kW, kH);
    tvtest::fillRandom(src, 1);
    tvtest::fillRandom(ref, 2);
    const View vs{&src}, vr{&ref};
    // The small shifts mix copied groups with edge fallbacks, and the odd ones split chroma pairs.
    // The shifts beyond the frame size send each group through the fallback.
    const int shifts[][2] = {{0, 0}, {3, -2}, {-7, 5}, {17, 1}, {-1, -1}, {kW + 900, 0}, {-3 * kW, 0},
                             {0, kH + 50}, {0, -3 * kH}, {5 * kW, -5 * kH}};
    Warp w;
    std::vector<uint8_t> row(4 * kW + 64);
    for (auto &sh : shifts) {
        for (int y : {0, 1, 5, 240, kH - 2, kH - 1}) {
            // Refilled before each warp, so that a stray write into the other half shows up for
            // the row that made it.
            std::fill(row.begin(), row.end(), 0xEE);
            w.whole(src, ref, sh[0] * 65536, sh[1] * 65536, 0, y, kW, row.data());
            for (int x = 0; x < kW; x += 4) {
                expect_whole_group(vs, vr, kW, kH, sh[0], sh[1], x, y, row.data() + 4 * x);
                if (HasFatalFailure()) return;
                for (int i = 8; i < 16; i++) ASSERT_EQ(row[4 * x + i], 0xEE) << "the other frame's half is kept";
            }
        }
    }
}

TEST_P(WarpFormats, SubPixelMatchesBilinearModel)
{
    Frame src = tvtest::makeFrame(GetParam(), kW, kH);
    tvtest::fillRandom(src, 3);
    const View vs{&src};
    /* (dx, dy, stepX, stepY) in 1/65536 pixel: whole, half, fractional,
     * stepped, and offsets that push samples past every edge */
    const int cases[][4] = {{0, 0, 0, 0},           {65536 * 2, -65536, 0, 0},   {32768, 0, 0, 0},
                            {98304, 40000, 0, 0},   {-20000, 7000, 300, -200},   {-65536 * 9, 65536 * 700, 0, 0},
                            {65536 * 700, -65536 * 9, 0, 0}, {5000, 5000, 65536, 65536}};
    Warp w;
    std::vector<uint8_t> row(4 * kW + 64);
    for (auto &c : cases) {
        for (int y : {0, 3, 200, kH - 1}) {
            // Starts at column 8 and eight bytes into its group, which is the second frame's half:
            // the caller chooses the half by the output pointer alone.
            w.sub(src, c[0], c[1], c[2], c[3], 8, y, kW, row.data() + 4 * 8 + 8);
            int dx = c[0], dy = c[1];
            for (int x = 8; x < kW; x += 4) {
                expect_sub_group(vs, kW, kH, dx, dy, x, y, row.data() + 4 * x + 8);
                if (HasFatalFailure()) return;
                // Mirrors the stepping of the warp. In the last case dx is 5000 at column 8 and
                // 70536 at column 12, so the source advances three columns per group instead of
                // four.
                dx += c[2];
                dy += c[3];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, WarpFormats,
                         ::testing::Values(QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H, QEV_FMT_I420, QEV_FMT_I422H,
                                           QEV_FMT_YUYV, QEV_FMT_UYVY));

TEST(Warp, ZeroOffsetIsIdentity)
{
    Frame f = tvtest::makeFrame(QEV_FMT_NV12, kW, kH);
    tvtest::fillRandom(f, 4);
    Warp w;
    std::vector<uint8_t> row(4 * kW);
    for (int y : {0, 101, kH - 1}) {
        w.whole(f, f, 0, 0, 0, y, kW, row.data());
        // Both NV12 planes are addressed with kW as their pitch. A chroma row has as many bytes as
        // a luma row, so C[x] at an even x is the first byte of that pixel's pair.
        const uint8_t *Y = f.rec.ppu8Plane[0] + y * kW, *C = f.rec.ppu8Plane[1] + (y / 2) * kW;
        for (int x = 0; x < kW; x += 4) {
            const uint8_t *g = row.data() + 4 * x;
            const uint8_t want[8] = {Y[x], C[x], Y[x + 1], C[x + 1], Y[x + 2], C[x + 2], Y[x + 3], C[x + 3]};
            ASSERT_EQ(0, memcmp(g, want, 8)) << "x=" << x;
        }
        /* the sub-pixel kind agrees away from the right border and the last row */
        w.sub(f, 0, 0, 0, 0, 0, y, kW, row.data());
        // On the last row the sub-pixel warp reads from row kH - 2, so it cannot match Y.
        if (y == kH - 1) continue;
        // Column x lies in the group starting at byte 4 * (x & ~3), with its luma on every second
        // byte: x = 6 is byte 16 + 4 = 20.
        for (int x = 0; x < kW - 4; x++) ASSERT_EQ(row[4 * (x & ~3) + 2 * (x & 3)], Y[x]) << "x=" << x;
    }
}

TEST(Warp, HalfPixelAveragesAlternatingRow)
{
    Frame f = tvtest::makeFrame(QEV_FMT_NV12, 64, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 64; x++) f.rec.ppu8Plane[0][y * 64 + x] = (x & 1) ? 32 : 0;
    Warp w;
    std::vector<uint8_t> row(4 * 64);
    // Each sample falls midway between a 0 and a 32: 8 * 32 = 256 after the horizontal step, and
    // 16 * 256 >> 8 = 16. Column 0 agrees, since its clamped position keeps the fraction of 8.
    // Ending at 56 stays clear of the right-hand clamp.
    w.sub(f, 32768, 0, 0, 0, 0, 2, 56, row.data());
    for (int x = 0; x < 56; x++) EXPECT_EQ(row[4 * (x & ~3) + 2 * (x & 3)], 16) << "x=" << x;
}

TEST(Warp, SegmentNotMultipleOfFourWritesWholeLastGroup)
{
    Frame f = tvtest::makeFrame(QEV_FMT_LPI422H, 64, 8);
    tvtest::fillRandom(f, 5);
    Warp w;
    std::vector<uint8_t> row(4 * 64, 0xEE);
    w.whole(f, f, 0, 0, 4, 3, 10, row.data() + 16);
    /* groups at columns 4 and 8; the second covers columns 8..11 */
    const uint8_t *Y = f.rec.ppu8Plane[0] + 3 * 64;
    // Columns 10 and 11 lie past the requested end of 10 but are written all the same, so output
    // buffers need room for a whole last group.
    for (int i = 0; i < 4; i++) EXPECT_EQ(row[4 * 8 + 2 * i], Y[8 + i]);
    // Byte 48 opens the group at column 12, which must stay untouched. The next check covers byte
    // 24, the other frame's half of the group at column 4.
    EXPECT_EQ(row[4 * 12], 0xEE);
    EXPECT_EQ(row[4 * 4 + 8], 0xEE);
}

TEST(Warp, PlanarChromaLineHalfWidthSampling)
{
    const int W = 64, H = 8;
    // The 256 samples take the values 0 to 255 once each, so an output byte tells exactly which
    // sample it came from.
    std::vector<uint8_t> plane(32 * H);
    for (int y = 0; y < H; y++)
        for (int k = 0; k < 32; k++) plane[y * 32 + k] = (uint8_t)(y * 32 + k);
    std::vector<uint8_t> out(32);
    /* whole-pixel shift of 4 pixels right and one row down */
    ZUF_BlendingImage422_P_UV_Line_256_x(W, H, 4 << 16, 1 << 16, 0, 0, 0, 3, W, 32, plane.data(), out.data(), 12);
    for (int i = 0; i < 32; i++) {
        // Offsets are in luma pixels even for this half-width plane, so the index is doubled,
        // shifted and halved again. For i = 5 that is 10 - 4 = 6, chroma column 3, and row 3 - 1 =
        // 2, giving the value 67.
        int sx = 2 * i - 4 < 0 ? 0 : 2 * i - 4;
        if (sx >= W - 1) sx = W - 2;
        EXPECT_EQ(out[i], plane[2 * 32 + sx / 2]) << i;
    }
}

/* A frame that sees the reference moved by a known offset is warped back
 * onto the reference: whole pixels exactly (inside the frame), and a
 * sub-pixel offset exactly on a linear ramp. */
TEST(Warp, KnownShiftRecoversReference)
{
    const int dxs[][2] = {{6, -4}, {-10, 2}}; /* even rows: chroma moves by whole rows */
    for (const auto &d : dxs) {
        Frame ref = tvtest::makeFrame(QEV_FMT_NV21, kW, kH), src = tvtest::makeFrame(QEV_FMT_NV21, kW, kH);
        tvtest::fillRandom(ref, 9);
        /* src(u, v) = ref(u + dx, v + dy); chroma moves by whole pairs */
        for (int v = 0; v < kH; v++)
            for (int u = 0; u < kW; u++) {
                // Clamping repeats border pixels where the moved view leaves the reference. The
                // checks below keep at least 16 columns and 20 rows from the edges, more than
                // either shift, and so never meet them.
                const int x = clampi(u + d[0], 0, kW - 1), y = clampi(v + d[1], 0, kH - 1);
                src.rec.ppu8Plane[0][v * kW + u] = ref.rec.ppu8Plane[0][y * kW + x];
                // Each chroma row is written twice with the same bytes, once per luma row. The
                // luma column x serves as the byte index, which keeps U and V in place because the
                // horizontal shifts are even.
                src.rec.ppu8Plane[1][(v / 2) * kW + u] =
                    ref.rec.ppu8Plane[1][clampi(v / 2 + d[1] / 2, 0, kH / 2 - 1) * kW + x];
            }
        Warp w;
        std::vector<uint8_t> row(4 * kW);
        for (int y : {20, 201, kH - 20}) {
            w.whole(src, ref, d[0] * 65536, d[1] * 65536, 0, y, kW, row.data());
            for (int x = 16; x < kW - 16; x += 4) {
                for (int i = 0; i < 4; i++) ASSERT_EQ(row[4 * x + 2 * i], ref.rec.ppu8Plane[0][y * kW + x + i]);
                const uint8_t *c = ref.rec.ppu8Plane[1] + (y / 2) * kW + x;
                for (int i = 0; i < 4; i++) ASSERT_EQ(row[4 * x + 2 * i + 1], c[i]) << x;
            }
        }
    }
    /* ramp L(x) = 4x seen 1.5 pixels to the left and half a row up */
    Frame ramp = tvtest::makeFrame(QEV_FMT_NV12, 64, 8);
    // The 6 makes up for the 1.5 pixel shift at a slope of 4. Column 63 would be 258 and wraps to
    // 2, but the warp below stops at column 56 and does not read that far.
    for (int v = 0; v < 8; v++)
        for (int u = 0; u < 64; u++) ramp.rec.ppu8Plane[0][v * 64 + u] = (uint8_t)(4 * u + 6);
    Warp w;
    std::vector<uint8_t> row(4 * 64);
    // Column 4 samples 2.5, between 14 and 18, and gives 16 = 4 * 4. Rows are identical, so the
    // half-row offset has to leave the result unchanged.
    w.sub(ramp, 98304, 32768, 0, 0, 4, 3, 56, row.data() + 16);
    for (int x = 4; x < 56; x++) EXPECT_EQ(row[4 * (x & ~3) + 2 * (x & 3)], 4 * x) << x;
}

} // namespace
