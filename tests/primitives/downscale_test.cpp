// The down-scaler family against a plain per-pixel model written from the
// tap tables, on frames with odd origins, pitches wider than the rows and
// destinations whose pitch exceeds the output width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/random_fill.h"
#include "tervane_hdr.h"

namespace {

typedef void (*Member)(const OSKV_OFFSCREEN *, OSKV_OFFSCREEN *, const QEV_SCALERECT *);

// P keeps U and V in planes 1 and 2. The other two interleave them in plane 1, U first for YPUV
// and V first for YPVU.
enum Layout { P, YPUV, YPVU };

// One member under test with what the model needs to predict it: the factor n, the source format,
// whether chroma rows are halved too (sub420), and where U and V lie. A wrong flag here makes the
// model disagree with a correct member.
struct Case {
    const char *name;
    Member fn;
    int n;
    uint32_t format;
    bool sub420;
    Layout layout;
};

// The function name is also turned into a string, so a failure message names the member that
// broke.
#define M(fn, n, fmt, s420, lay) {#fn, fn, n, fmt, s420, lay}
const Case kCases[] = {
    M(ResampleImage1_YCBCR420_P, 1, QEV_FMT_I420, true, P),
    M(ResampleImage2_YCBCR420_P, 2, QEV_FMT_I420, true, P),
    M(ResampleImage3_YCBCR420_P, 3, QEV_FMT_I420, true, P),
    M(ResampleImage4_YCBCR420_P, 4, QEV_FMT_I420, true, P),
    M(ResampleImage5_YCBCR420_P, 5, QEV_FMT_I420, true, P),
    M(ResampleImage6_YCBCR420_P, 6, QEV_FMT_I420, true, P),
    M(ResampleImage7_YCBCR420_P, 7, QEV_FMT_I420, true, P),
    M(ResampleImage8_YCBCR420_P, 8, QEV_FMT_I420, true, P),
    M(ResampleImage9_YCBCR420_P, 9, QEV_FMT_I420, true, P),
    M(ResampleImage10_YCBCR420_P, 10, QEV_FMT_I420, true, P),
    M(ResampleImage11_YCBCR420_P, 11, QEV_FMT_I420, true, P),
    M(ResampleImage12_YCBCR420_P, 12, QEV_FMT_I420, true, P),
    M(ResampleImage13_YCBCR420_P, 13, QEV_FMT_I420, true, P),
    M(ResampleImage14_YCBCR420_P, 14, QEV_FMT_I420, true, P),
    M(ResampleImage1_YCBCR420_YPUV, 1, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage2_YCBCR420_YPUV, 2, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage3_YCBCR420_YPUV, 3, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage4_YCBCR420_YPUV, 4, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage5_YCBCR420_YPUV, 5, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage6_YCBCR420_YPUV, 6, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage7_YCBCR420_YPUV, 7, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage8_YCBCR420_YPUV, 8, QEV_FMT_NV12, true, YPUV),
    M(ResampleImage1_YCBCR420_YPVU, 1, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage2_YCBCR420_YPVU, 2, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage3_YCBCR420_YPVU, 3, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage4_YCBCR420_YPVU, 4, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage5_YCBCR420_YPVU, 5, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage6_YCBCR420_YPVU, 6, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage7_YCBCR420_YPVU, 7, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage8_YCBCR420_YPVU, 8, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage9_YCBCR420_YPVU, 9, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage10_YCBCR420_YPVU, 10, QEV_FMT_NV21, true, YPVU),
    M(ResampleImage1_YCBCR422_P, 1, QEV_FMT_I422H, false, P),
    M(ResampleImage2_YCBCR422_P, 2, QEV_FMT_I422H, false, P),
    M(ResampleImage3_YCBCR422_P, 3, QEV_FMT_I422H, false, P),
    M(ResampleImage4_YCBCR422_P, 4, QEV_FMT_I422H, false, P),
    M(ResampleImage5_YCBCR422_P, 5, QEV_FMT_I422H, false, P),
    M(ResampleImage6_YCBCR422_P, 6, QEV_FMT_I422H, false, P),
    M(ResampleImage7_YCBCR422_P, 7, QEV_FMT_I422H, false, P),
    M(ResampleImage8_YCBCR422_P, 8, QEV_FMT_I422H, false, P),
    M(ResampleImage1_YCBCR422_YPUV, 1, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage2_YCBCR422_YPUV, 2, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage3_YCBCR422_YPUV, 3, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage4_YCBCR422_YPUV, 4, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage5_YCBCR422_YPUV, 5, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage6_YCBCR422_YPUV, 6, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage7_YCBCR422_YPUV, 7, QEV_FMT_LPI422H, false, YPUV),
    M(ResampleImage8_YCBCR422_YPUV, 8, QEV_FMT_LPI422H, false, YPUV),
};
#undef M

/* Tap table: offsets D, even-pixel chroma columns E, odd-pixel O. */
struct TapRow {
    // k taps are used on both axes, so one output sample sums k * k source samples. The offsets in
    // d serve rows and columns alike, while e and o count chroma columns from the start of a pair
    // of output pixels. For factor 3 the odd pixel starts at luma column 3 and taps 3 and 5, which
    // are chroma columns 1 and 2.
    int k;
    int d[4], e[4], o[4];
};
// Indexed by the factor itself. Entries 0 to 2 stay empty because the model handles factors 1 and
// 2 in branches of their own.
const TapRow kTaps[15] = {
    {}, {}, {},
    {2, {0, 2}, {0, 1}, {1, 2}},
    {2, {0, 2}, {0, 1}, {2, 3}},
    {3, {0, 2, 4}, {0, 1, 2}, {2, 3, 4}},
    {3, {0, 2, 4}, {0, 1, 2}, {3, 4, 5}},
    {3, {0, 3, 6}, {0, 1, 3}, {3, 5, 6}},
    {3, {0, 3, 6}, {0, 1, 3}, {4, 5, 7}},
    {3, {0, 3, 6}, {0, 1, 3}, {4, 6, 7}},
    {3, {0, 4, 8}, {0, 2, 4}, {5, 7, 9}},
    {4, {0, 3, 6, 9}, {0, 1, 3, 4}, {5, 7, 8, 10}},
    {4, {0, 3, 6, 9}, {0, 1, 3, 4}, {6, 7, 8, 10}},
    {4, {0, 4, 8, 12}, {0, 2, 4, 6}, {6, 8, 10, 12}},
    {4, {0, 4, 8, 12}, {0, 2, 4, 6}, {7, 9, 11, 13}},
};

// Divides a sum of k * k samples, rounding down. Nine samples use 116508 / 2^20, slightly less
// than 1/9, so an exact multiple of 9 comes out one too low: 9 * 128 = 1152 gives 127. A plain
// division by 9 would give 128 and no longer match the members.
int norm(int k, unsigned s)
{
    if (k == 2) return (int)(s >> 2);
    if (k == 3) return (int)((s * 116508u) >> 20);
    return (int)(s >> 4);
}

/* Source accessors by format. */
struct Src {
    const OSKV_OFFSCREEN *r;
    Layout layout;
    int Y(int y, int x) const { return r->ppu8Plane[0][y * r->pitch[0] + x]; }
    // Reads a chroma sample by its position in memory, not by its meaning: plane 1 when planar,
    // otherwise the leading byte of pair c.
    int first(int row, int c) const
    {
        return layout == P ? r->ppu8Plane[1][row * r->pitch[1] + c] : r->ppu8Plane[1][row * r->pitch[1] + 2 * c];
    }
    int second(int row, int c) const
    {
        return layout == P ? r->ppu8Plane[2][row * r->pitch[2] + c]
                           : r->ppu8Plane[1][row * r->pitch[1] + 2 * c + 1];
    }
    // For YPVU the pair is stored V first, so the two positional readers trade places here and the
    // rest of the model can ask for U or V by name.
    int U(int row, int c) const { return layout == YPVU ? second(row, c) : first(row, c); }
    int V(int row, int c) const { return layout == YPVU ? first(row, c) : second(row, c); }
};

/* Expected three planes, Wo x Ho each, straight from the rules. */
std::vector<std::vector<int>> model(const Case &cs, const OSKV_OFFSCREEN &rec, int left, int top, int W, int H)
{
    const Src s{&rec, cs.layout};
    // The divisions drop partial cells, and halving an odd origin rounds down: left 3 starts at
    // chroma column 1, top 5 at chroma row 2.
    const int n = cs.n, wo = W / n, ho = H / n, cl = left / 2, ct = top / 2;
    std::vector<std::vector<int>> out(3, std::vector<int>((size_t)wo * ho));
    /* the plane that receives U; semi-planar 7 and 8 take the second byte */
    const bool secondFirst = cs.layout != P && (n == 7 || n == 8);
    for (int i = 0; i < ho; ++i)
        for (int j = 0; j < wo; ++j) {
            // y, a and b are the values expected in output planes 0, 1 and 2.
            int y = 0, a = 0, b = 0;
            if (n == 1) {
                const int row = cs.sub420 ? ct + i / 2 : top + i;
                // The left neighbour is clamped at column 0 of the plane, not at the rectangle's
                // edge, so a rectangle starting further right reads one chroma column outside
                // itself.
                const int c = cl + j / 2, p = c - 1 < 0 ? 0 : c - 1;
                y = s.Y(top + i, left + j);
                // U and V are interpolated on opposite pixels: an even output column takes U as it
                // is and averages V with its left neighbour, an odd one does the reverse.
                a = (j % 2 == 0) ? s.U(row, c) : (s.U(row, p) + s.U(row, c)) >> 1;
                b = (j % 2 == 0) ? (s.V(row, p) + s.V(row, c)) >> 1 : s.V(row, c);
            } else if (n == 2) {
                y = (s.Y(top + 2 * i, left + 2 * j) + s.Y(top + 2 * i, left + 2 * j + 1) +
                     s.Y(top + 2 * i + 1, left + 2 * j) + s.Y(top + 2 * i + 1, left + 2 * j + 1)) >> 2;
                const int c = cl + j;
                if (cs.sub420) {
                    a = s.U(ct + i, c);
                    b = s.V(ct + i, c);
                } else if (cs.layout == P) {
                    // Planar 4:2:2 averages the two chroma rows of the cell, whereas the
                    // semi-planar form below reads just the first of them.
                    a = (s.U(top + 2 * i, c) + s.U(top + 2 * i + 1, c)) >> 1;
                    b = (s.V(top + 2 * i, c) + s.V(top + 2 * i + 1, c)) >> 1;
                } else {
                    a = s.U(top + 2 * i, c);
                    b = s.V(top + 2 * i, c);
                }
            } else {
                const TapRow &t = kTaps[n];
                const int *cols = (j % 2 == 0) ? t.e : t.o;
                // A pair of output pixels covers 2n luma columns, which is n chroma columns. Both
                // pixels of the pair share this base, and cols then tells them apart.
                const int c0 = cl + n * (j / 2);
                unsigned sy = 0, su = 0, sv = 0, sf = 0, ss = 0;
                for (int p = 0; p < t.k; ++p) {
                    const int dy = t.d[p];
                    int row;
                    // In 4:2:2 the chroma row equals the luma row. For 4:2:0 the order of halving
                    // matters once n is odd: factors from 9 up halve the origin part and the cell
                    // part separately. With n = 9, top = 5, i = 1 and dy = 0 that is 2 + 4 = 6,
                    // while halving the whole sum, as the smaller odd factors do, would give 7.
                    if (!cs.sub420) row = top + n * i + dy;
                    else if (n % 2 == 0) row = (top + dy) / 2 + (n / 2) * i;
                    else if (n >= 9) row = (top + dy) / 2 + (n * i) / 2;
                    else row = (top + n * i + dy) / 2;
                    for (int q = 0; q < t.k; ++q) {
                        sy += s.Y(top + n * i + dy, left + n * j + t.d[q]);
                        su += s.U(row, c0 + cols[q]);
                        sv += s.V(row, c0 + cols[q]);
                        // The sums by byte position are kept beside those by name because
                        // semi-planar factors 7 and 8 choose by position.
                        sf += s.first(row, c0 + cols[q]);
                        ss += s.second(row, c0 + cols[q]);
                    }
                }
                y = norm(t.k, sy);
                // With secondFirst, plane 1 gets the second byte of the pair. For YPVU that byte
                // is U, so nothing changes; for YPUV it is V, so the two chroma outputs are
                // expected the other way round.
                a = secondFirst ? norm(t.k, ss) : norm(t.k, su);
                b = secondFirst ? norm(t.k, sf) : norm(t.k, sv);
            }
            out[0][(size_t)i * wo + j] = y;
            out[1][(size_t)i * wo + j] = a;
            out[2][(size_t)i * wo + j] = b;
        }
    return out;
}

/* A destination of wo x ho planes with 16 spare bytes per row. */
struct Dest {
    std::vector<uint8_t> buf;
    OSKV_OFFSCREEN rec{};
    int wo, ho, pitch;
    // The record's plane pointers refer into buf, so a Dest is passed by reference: a copy would
    // still point at the original's bytes. A height of 0 is sized as one row to keep the buffer
    // non-empty.
    Dest(int w, int h) : wo(w), ho(h), pitch(w + 16)
    {
        buf.assign((size_t)3 * pitch * (h ? h : 1), 0xAB);
        rec.u32PixelArrayFormat = QEV_FMT_I444;
        rec.width = w;
        rec.height = h;
        for (int k = 0; k < 3; ++k) {
            rec.ppu8Plane[k] = buf.data() + (size_t)k * pitch * (h ? h : 1);
            rec.pitch[k] = pitch;
        }
    }
    int at(int k, int i, int j) const { return rec.ppu8Plane[k][i * pitch + j]; }
    // Looks at the 16 bytes after the wo outputs of each row, in all three planes. One that no
    // longer holds the 0xAB fill means a row was written too far.
    bool sparesUntouched() const
    {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < ho; ++i)
                for (int j = wo; j < pitch; ++j)
                    if (at(k, i, j) != 0xAB) return false;
        return true;
    }
};

// The expected planes are packed with a row length of d.wo, so they must have been modelled for
// the same output size as d. Comparison stops after five mismatches to keep a broken member from
// flooding the log, but the spare bytes are checked regardless.
void expectModel(const Case &cs, const Dest &d, const std::vector<std::vector<int>> &want, const std::string &what)
{
    int bad = 0;
    for (int k = 0; k < 3 && bad < 5; ++k)
        for (int i = 0; i < d.ho && bad < 5; ++i)
            for (int j = 0; j < d.wo && bad < 5; ++j)
                if (d.at(k, i, j) != want[k][(size_t)i * d.wo + j]) {
                    ADD_FAILURE() << cs.name << " " << what << " plane " << k << " (" << i << "," << j
                                  << "): got " << d.at(k, i, j) << " want " << want[k][(size_t)i * d.wo + j];
                    ++bad;
                }
    EXPECT_TRUE(d.sparesUntouched()) << cs.name << " " << what;
}

} // namespace

TEST(Downscale, EveryMemberMatchesTheTapModel)
{
    /* origins even and odd; a rectangle of 3 pairs x 4 rows of cells */
    const int origins[2][2] = {{0, 0}, {3, 5}};
    for (const Case &cs : kCases)
        for (const auto &o : origins) {
            // Six output columns give three even/odd pairs, so both chroma column lists are used
            // at several bases. Four output rows include odd i, where the ways of halving an odd
            // factor's chroma row can differ.
            const int left = o[0], top = o[1], W = 6 * cs.n, H = 4 * cs.n;
            tvtest::Frame f = tvtest::makeFrame(cs.format, left + W + 7, top + H + 3, left + W + 7 + 13);
            tvtest::fillRandom(f, (unsigned)(cs.n * 131 + cs.format + left));
            // Right and bottom are inclusive, hence the - 1.
            const QEV_SCALERECT rect = {left, top, left + W - 1, top + H - 1};
            Dest d(6, 4);
            cs.fn(&f.rec, &d.rec, &rect);
            expectModel(cs, d, model(cs, f.rec, left, top, W, H), "origin " + std::to_string(left));
        }
}

TEST(Downscale, DirectCallTrimsAnUntrimmedRectangle)
{
    /* width and height not multiples of 2N: the member keeps whole cells only */
    for (const Case &cs : kCases) {
        // The width is 6n - 1 and the height 4n - 1, each one short of another whole 2n. For n = 3
        // the 17 x 11 rectangle is trimmed to 12 x 6, which gives the 4 x 2 outputs the model is
        // asked for.
        const int W = 4 * cs.n + 2 * cs.n - 1, H = 2 * cs.n + 2 * cs.n - 1;
        tvtest::Frame f = tvtest::makeFrame(cs.format, W + 2, H + 2, W + 6);
        tvtest::fillRandom(f, (unsigned)cs.n * 7 + 1);
        const QEV_SCALERECT rect = {1, 1, W, H};
        Dest d(4, 2);
        cs.fn(&f.rec, &d.rec, &rect);
        expectModel(cs, d, model(cs, f.rec, 1, 1, 4 * cs.n, 2 * cs.n), "untrimmed");
    }
}

TEST(Downscale, RectangleOutsideTheSourceOrTooSmallDestinationWritesNothing)
{
    for (const Case &cs : kCases) {
        tvtest::Frame f = tvtest::makeFrame(cs.format, 4 * cs.n, 2 * cs.n);
        tvtest::fillRandom(f, 3);
        // Inclusive edges make 4n - 1 the last valid column, so a right edge of 4n must be refused
        // as a whole, not clipped.
        const QEV_SCALERECT outside = {0, 0, 4 * cs.n, 2 * cs.n - 1}; /* one column too far */
        Dest d(4, 2);
        cs.fn(&f.rec, &d.rec, &outside);
        Dest narrow(2, 2); /* 4 output columns do not fit */
        cs.fn(&f.rec, &narrow.rec, nullptr);
        // The whole buffer is scanned, spare bytes included, so even a partial write before the
        // refusal would show.
        for (uint8_t b : d.buf) ASSERT_EQ(b, 0xAB) << cs.name;
        for (uint8_t b : narrow.buf) ASSERT_EQ(b, 0xAB) << cs.name;
    }
}

TEST(Downscale, UniformAreasShowTheNineSampleBias)
{
    // A uniform frame makes every tap equal, so the result depends on the normalisation alone.
    // Factors 5 to 10 sum nine samples and lose one: 9 * 255 = 2295 comes out as 254. The row for
    // 0 lists one value and the language fills the rest with zeros.
    struct {
        uint8_t v;
        int expect[15]; /* by factor; 0 unused */
    } rows[] = {
        {128, {0, 128, 128, 128, 128, 127, 127, 127, 127, 127, 127, 128, 128, 128, 128}},
        {255, {0, 255, 255, 255, 255, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255}},
        {0, {0}},
    };
    for (const auto &r : rows)
        for (const Case &cs : kCases) {
            tvtest::Frame f = tvtest::makeFrame(cs.format, 2 * cs.n, 2 * cs.n);
            tvtest::fillFrame(f, r.v, r.v, r.v);
            Dest d(2, 2);
            cs.fn(&f.rec, &d.rec, nullptr);
            // The frame is 2n x 2n, so the output is 2 x 2; its second row is the one compared.
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 2; ++j) ASSERT_EQ(d.at(k, 1, j), r.expect[cs.n]) << cs.name << " v " << (int)r.v;
        }
}

TEST(Downscale, FourThirdsPicksRowsAndColumnsZeroTwoThree)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_I420, 16, 12, 20);
    tvtest::fillRandom(f, 11);
    const OSKV_OFFSCREEN &s = f.rec;
    // The rectangle is 14 x 11, of which only whole 4 x 4 cells count: 12 x 8 source samples
    // become 9 x 6 outputs.
    const int left = 2, top = 1, W = 12, H = 8; /* inclusive rect with a 2 x 3 slack */
    const QEV_SCALERECT rect = {left, top, left + W + 1, top + H + 2};
    Dest d(9, 6);
    ResampleImage_4_3_YCBCR420_P(&f.rec, &d.rec, &rect);
    // Luma column 1 of a cell is skipped. The chroma columns are the picked ones halved, so 2 and
    // 3 share chroma column 1.
    const int pick[3] = {0, 2, 3}, cpick[3] = {0, 1, 1};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 9; ++j) {
            // For i = 5 this is 1 + 4 + 3 = row 8, whose chroma row is 4. The top offset is added
            // before halving, so an odd top shifts which chroma rows are shared.
            const int row = top + 4 * (i / 3) + pick[i % 3];
            const int col = left + 4 * (j / 3) + pick[j % 3];
            const int ccol = left / 2 + 2 * (j / 3) + cpick[j % 3];
            EXPECT_EQ(d.at(0, i, j), s.ppu8Plane[0][row * s.pitch[0] + col]);
            EXPECT_EQ(d.at(1, i, j), s.ppu8Plane[1][(row / 2) * s.pitch[1] + ccol]);
            EXPECT_EQ(d.at(2, i, j), s.ppu8Plane[2][(row / 2) * s.pitch[2] + ccol]);
        }
    EXPECT_TRUE(d.sparesUntouched());

    // Samples are picked and not averaged, so a uniform 128 has to come back as exactly 128.
    tvtest::fillFrame(f, 128, 128, 128);
    Dest u(9, 6);
    ResampleImage_4_3_YCBCR420_P(&f.rec, &u.rec, &rect);
    EXPECT_EQ(u.at(0, 5, 8), 128);
    EXPECT_EQ(u.at(2, 5, 8), 128);
}

TEST(Downscale, FactorOneUsesTheClampedLeftNeighbour)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_NV12, 16, 4);
    uint8_t *c = f.rec.ppu8Plane[1];
    for (int k = 0; k < 8; ++k) {
        c[2 * k] = (uint8_t)(10 * k + 10);     /* U */
        c[2 * k + 1] = (uint8_t)(10 * k + 100); /* V */
    }
    Dest d(4, 2);
    const QEV_SCALERECT at0 = {0, 0, 3, 1};
    ResampleImage1_YCBCR420_YPUV(&f.rec, &d.rec, &at0);
    EXPECT_EQ(d.at(2, 0, 0), 100); /* V of pixel 0: (V[0] + V[0]) >> 1 */
    EXPECT_EQ(d.at(1, 0, 1), 10);  /* U of pixel 1: (U[0] + U[0]) >> 1 */
    // Starting at column 4 the first chroma column is 2, and its neighbour 1 lies left of the
    // rectangle yet is still used: V gives (110 + 120) >> 1 = 115.
    const QEV_SCALERECT at4 = {4, 0, 7, 1};
    ResampleImage1_YCBCR420_YPUV(&f.rec, &d.rec, &at4);
    EXPECT_EQ(d.at(2, 0, 0), (110 + 120) >> 1); /* chroma columns 1 and 2 */
    EXPECT_EQ(d.at(1, 0, 1), (20 + 30) >> 1);
}

TEST(Downscale, FactorTwoSemiPlanar422IgnoresOddChromaRows)
{
    tvtest::Frame f = tvtest::makeFrame(QEV_FMT_LPI422H, 8, 4);
    tvtest::fillRandom(f, 5);
    Dest a(4, 2), b(4, 2);
    ResampleImage2_YCBCR422_YPUV(&f.rec, &a.rec, nullptr);
    // Overwrites chroma rows 1 and 3, all 8 bytes of each. If the member averaged rows as the
    // planar form does, the second run would differ from the first.
    for (int row = 1; row < 4; row += 2) std::memset(f.rec.ppu8Plane[1] + row * f.rec.pitch[1], 7, 8);
    ResampleImage2_YCBCR422_YPUV(&f.rec, &b.rec, nullptr);
    EXPECT_EQ(a.buf, b.buf);
}

TEST(Downscale, OddTopOnAnOddHeightFrameReadsTheLastChromaRowNotPastIt)
{
    /* Records laid out by the engine hold height / 2 chroma rows; with an odd
     * top the odd factors and the 4:3 picker address chroma row
     * (height - 1) / 2, one past the plane, which is read as the last row. */
    struct {
        Member fn;
        uint32_t format;
        int w, h;
        QEV_SCALERECT rect;
        int wo, ho;
        // For the 12 x 7 frame the three chroma rows hold 20, 40 and 60. Output row 0 taps luma
        // rows 1 and 3, chroma 0 and 1, giving 30; row 1 taps luma 4 and 6, chroma 2 and 3, and
        // with 3 read as 2 gives 60. The 4:3 case picks luma rows 1, 3 and 4, so chroma 0, 1 and
        // 2, the last read as 1.
        std::vector<int> uByRow; /* expected U output of each output row */
    } cases[] = {
        {ResampleImage3_YCBCR420_P, QEV_FMT_I420, 12, 7, {0, 1, 11, 6}, 4, 2, {30, 60}},
        {ResampleImage3_YCBCR420_YPUV, QEV_FMT_NV12, 12, 7, {0, 1, 11, 6}, 4, 2, {30, 60}},
        {ResampleImage_4_3_YCBCR420_P, QEV_FMT_I420, 8, 5, {0, 1, 7, 4}, 6, 3, {20, 40, 40}},
    };
    for (const auto &c : cases) {
        OSKV_OFFSCREEN *img = nullptr;
        ASSERT_EQ(QEV_CreateImage_UKL(&img, c.w, c.h, c.format, nullptr), 0);
        const bool planar = c.format == QEV_FMT_I420;
        memset(img->ppu8Plane[0], 100, (size_t)img->pitch[0] * c.h);
        for (int r = 0; r < c.h / 2; ++r) /* U row r = 20 (r + 1), V = 200 */
            for (int x = 0; x < img->pitch[1]; ++x) {
                if (planar) {
                    img->ppu8Plane[1][r * img->pitch[1] + x] = (uint8_t)(20 * (r + 1));
                    img->ppu8Plane[2][r * img->pitch[2] + x] = 200;
                } else {
                    // The loop runs over the whole pitch, so in NV12 even bytes are U and odd
                    // bytes V.
                    img->ppu8Plane[1][r * img->pitch[1] + x] = (x % 2 == 0) ? (uint8_t)(20 * (r + 1)) : 200;
                }
            }
        Dest d(c.wo, c.ho);
        c.fn(img, &d.rec, &c.rect);
        for (int i = 0; i < c.ho; ++i)
            for (int j = 0; j < c.wo; ++j) {
                EXPECT_EQ(d.at(1, i, j), c.uByRow[i]) << c.format << " row " << i;
                EXPECT_EQ(d.at(2, i, j), 200) << c.format << " row " << i;
            }
        QEV_FreeImage_UKL(&img, nullptr);
    }
}
