/*
 * Runs the tone row mappers on short hand-picked rows and compares output bytes with table lookups
 * worked out in the test. Plain luma is looked up at gain * sample >> 12 and chroma at sample >>
 * 2, both capped at 4095. One Luts object holds the tables and a handle pointing into them; runRow
 * picks the call for a layout and returns its output with guard bytes still in place. The first
 * test goes through the semi-planar and planar layouts this way. The second calls the packed rows
 * directly, then the Line1 forms, where the chroma scale follows the mapped luma.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

// The handle keeps raw pointers into this object's own chroma vector. A copy would get its own
// vector but a handle still pointing at the first one, so the object is passed by reference.
struct Luts {
    std::vector<uint8_t> luma = std::vector<uint8_t>(4096), chroma = std::vector<uint8_t>(8192);
    QEV_EXP_HANDLE h{};
    Luts()
    {
        for (int i = 0; i < 4096; ++i) {
            luma[i] = (uint8_t)(i >> 4);
            // The product goes up to 4095 * 7 >> 5 = 895, so the byte wraps and the table is not
            // monotonic. Entry 2048 holds 448 - 256 = 192, while the Art table holds 255 - 128 =
            // 127 there, so a lookup in the wrong table shows.
            chroma[i] = (uint8_t)((i * 7) >> 5);
            chroma[4096 + i] = (uint8_t)(255 - (i >> 4)); /* the Art table */
        }
        h.pChromaToneLUT = chroma.data();
        h.pChromaToneLUTArt = chroma.data() + 4096;
    }
    // The shift binds tighter than the comparison, so the shifted value is what gets capped: 16383
    // gives index 4095, and 16384 gives 4096, which is pulled back to 4095.
    uint8_t C(int c16) const { return chroma[c16 >> 2 > 4095 ? 4095 : c16 >> 2]; }
    uint8_t A(int c16) const { return chroma[4096 + (c16 >> 2 > 4095 ? 4095 : c16 >> 2)]; }
};

/* Runs one semi-planar or planar row kind over W pixels into buffers with a
 * guard byte behind every row. */
enum Kind { NV, NV_ART, LPI, LPI_ART, I420, I420_ART, I422, I422_ART };

struct RowOut {
    std::vector<uint8_t> y, c1, c2;
};

RowOut runRow(Kind k, Luts &l, int W, const std::vector<uint16_t> &Y, const std::vector<uint16_t> &C1,
              const std::vector<uint16_t> &C2, const std::vector<uint16_t> &gain)
{
    RowOut o;
    o.y.assign(W + 1, 0xEE);
    // Relies on the enum order: the four interleaved kinds come first. Their chroma row has W
    // bytes, a planar one W / 2, and the extra byte behind is the guard.
    bool semi = k <= LPI_ART;
    o.c1.assign((semi ? W : W / 2) + 1, 0xEE);
    o.c2.assign(W / 2 + 1, 0xEE);
    const uint8_t *lu = l.luma.data(), *ch = l.chroma.data();
    switch (k) {
    case NV: QEV_TonemapNV21NV12_Line(0, 0, W, Y.data(), C1.data(), 2, o.y.data(), o.c1.data(), lu, ch, gain.data()); break;
    case NV_ART: QEV_TonemapNV21NV12_LineArt(&l.h, 0, 0, W, Y.data(), C1.data(), 2, o.y.data(), o.c1.data(), lu, ch, gain.data()); break;
    case LPI: QEV_TonemapLPI422H_Line(0, 0, W, Y.data(), C1.data(), 2, o.y.data(), o.c1.data(), lu, ch, gain.data()); break;
    case LPI_ART: QEV_TonemapLPI422H_LineArt(&l.h, 0, 0, W, Y.data(), C1.data(), 2, o.y.data(), o.c1.data(), lu, ch, gain.data()); break;
    case I420: QEV_TonemapI420_Line(0, 0, W, Y.data(), C1.data(), C2.data(), 2, o.y.data(), o.c1.data(), o.c2.data(), lu, ch, gain.data()); break;
    case I420_ART: QEV_TonemapI420_LineArt(&l.h, 0, 0, W, Y.data(), C1.data(), C2.data(), 2, o.y.data(), o.c1.data(), o.c2.data(), lu, ch, gain.data()); break;
    case I422: QEV_TonemapI422H_Line(0, 0, W, Y.data(), C1.data(), C2.data(), 2, o.y.data(), o.c1.data(), o.c2.data(), lu, ch, gain.data()); break;
    case I422_ART: QEV_TonemapI422H_LineArt(&l.h, 0, 0, W, Y.data(), C1.data(), C2.data(), 2, o.y.data(), o.c1.data(), o.c2.data(), lu, ch, gain.data()); break;
    }
    return o;
}

} // namespace

TEST(ToneRows, LumaGainAndChromaTablesForEveryLayout)
{
    Luts l;
    const int W = 14; /* not a multiple of four: the tail is mapped too */
    /* the last two products are 2^31 and more: white, not a wrapped black */
    std::vector<uint16_t> Y = {4 * 100, 4 * 100, 16383, 4 * 4095, 0, 4 * 2000, 4 * 7,
                               4 * 3000, 4 * 1, 4 * 50, 4 * 9, 4 * 300, 65535, 40000};
    // Paired with Y by position: 1024 * 400 >> 12 = 100, while 4096 * 16383 >> 12 = 16383 is
    // capped at 4095. The last two products are about 4.29e9 and 2.4e9, which still fit in 32
    // unsigned bits.
    std::vector<uint16_t> gain = {1024, 2048, 4096, 1024, 60000, 512, 1024, 1024, 1024, 1024, 700, 1500, 65535, 60000};
    // Interleaved layouts use all 14 values as U-V pairs, planar ones only the first seven. 16383,
    // 16384 and 65535 lie on both sides of the 4095 cap.
    std::vector<uint16_t> C1 = {8192, 100, 16383, 16384, 65535, 8192, 0, 4, 12000, 3000, 9000, 7000, 20000, 8191};
    std::vector<uint16_t> C2 = {8192, 65535, 16384, 1, 500, 30000, 8100};
    for (Kind k : {NV, NV_ART, LPI, LPI_ART, I420, I420_ART, I422, I422_ART}) {
        RowOut o = runRow(k, l, W, Y, C1, C2, gain);
        for (int i = 0; i < W; ++i) {
            // The cast matters: two uint16_t values would be multiplied as int, and 65535 * 65535
            // overflows that.
            uint32_t t = ((uint32_t)gain[i] * Y[i]) >> 12;
            ASSERT_EQ(o.y[i], l.luma[t > 4095 ? 4095 : t]) << k << " px " << i;
        }
        EXPECT_EQ(o.y[0], l.luma[100]); /* unity gain: lumaLUT[v] */
        EXPECT_EQ(o.y[2], l.luma[4095]); /* saturates */
        EXPECT_EQ(o.y[12], l.luma[4095]);
        EXPECT_EQ(o.y[13], l.luma[4095]);
        bool art = k == NV_ART || k == LPI_ART || k == I420_ART || k == I422_ART;
        if (k <= LPI_ART) {
            // In interleaved rows the Art table serves the even bytes only. In planar rows it
            // serves the whole first chroma plane, and the second stays on the ordinary table.
            for (int i = 0; i < W; ++i) ASSERT_EQ(o.c1[i], (art && i % 2 == 0) ? l.A(C1[i]) : l.C(C1[i])) << k;
            EXPECT_EQ(o.c1[W], 0xEE);
        } else {
            for (int i = 0; i < W / 2; ++i) {
                ASSERT_EQ(o.c1[i], art ? l.A(C1[i]) : l.C(C1[i])) << k;
                ASSERT_EQ(o.c2[i], l.C(C2[i])) << k;
            }
            EXPECT_EQ(o.c1[W / 2], 0xEE);
            EXPECT_EQ(o.c2[W / 2], 0xEE);
        }
        EXPECT_EQ(o.y[W], 0xEE);
        if (!art) {
            EXPECT_EQ(o.c1[0], l.chroma[2048]); /* neutral */
        }
    }
}

TEST(ToneRows, PackedRowsAndTheLumaDependentChroma)
{
    Luts l;
    const int W = 6;
    std::vector<uint16_t> P = {4 * 100, 8192, 4 * 200, 20000, 16383, 100, 0, 8192, 0, 12000, 16383, 16384};
    // Gain 1024 turns gain * v >> 12 into v >> 2, so the luma checks below can index the table
    // without the gain.
    std::vector<uint16_t> gain(W, 1024);
    std::vector<uint8_t> out(2 * W + 1, 0xEE);
    QEV_TonemapYUYV422_Line(0, 0, W, P.data(), 2, out.data(), l.luma.data(), l.chroma.data(), gain.data());
    for (int u = 0; u < W / 2; ++u) {
        EXPECT_EQ(out[4 * u], l.luma[P[4 * u] >> 2 > 4095 ? 4095 : P[4 * u] >> 2]);
        EXPECT_EQ(out[4 * u + 1], l.C(P[4 * u + 1]));
        EXPECT_EQ(out[4 * u + 3], l.C(P[4 * u + 3]));
    }
    EXPECT_EQ(out[2 * W], 0xEE);
    QEV_TonemapYUYV422_LineArt(&l.h, 0, 0, W, P.data(), 2, out.data(), l.luma.data(), l.chroma.data(), gain.data());
    EXPECT_EQ(out[1], l.A(P[1]));
    EXPECT_EQ(out[3], l.C(P[3]));

    /* Line1 at output luma 0 scales U by 2624/1024 and V by 2776/1024, at
     * 255 by 2337/1024 and 2413/1024 (identity chroma table) */
    std::vector<uint8_t> lumaFlat0(4096, 0), lumaFlat255(4096, 255), ident(4096);
    for (int i = 0; i < 4096; ++i) ident[i] = (uint8_t)(i >> 4);
    // One packed pair: luma at 0 and 2, U 400 above the neutral 8192 at 1, V 400 below it at 3.
    std::vector<uint16_t> Q = {0, 8192 + 400, 0, 8192 - 400};
    std::vector<uint8_t> o2(4);
    QEV_TonemapYUYV422_Line1(0, 0, 2, Q.data(), 2, o2.data(), lumaFlat0.data(), ident.data(), gain.data());
    EXPECT_EQ(o2[1], ident[(8192 + ((2624 * 400) >> 10)) >> 2]);
    // The right shift of a negative product rounds down: 2776 * -400 >> 10 is -1085, not -1084.
    // That gives 7107 >> 2 = 1776 and byte 111.
    EXPECT_EQ(o2[3], ident[(8192 + ((2776 * -400) >> 10)) >> 2]);
    QEV_TonemapYUYV422_Line1(0, 0, 2, Q.data(), 2, o2.data(), lumaFlat255.data(), ident.data(), gain.data());
    EXPECT_EQ(o2[1], ident[(8192 + ((2337 * 400) >> 10)) >> 2]);
    EXPECT_EQ(o2[3], ident[(8192 + ((2413 * -400) >> 10)) >> 2]);

    /* I422H Line1: the group's first U and V serve both chroma positions */
    std::vector<uint16_t> Y(4, 0), U = {8192 + 800, 1}, V = {8192 - 800, 2};
    std::vector<uint8_t> oy(4), ou(2), ov(2);
    QEV_TonemapI422H_Line1(0, 0, 4, Y.data(), U.data(), V.data(), 2, oy.data(), ou.data(), ov.data(),
                           lumaFlat0.data(), ident.data(), gain.data());
    // Here ku = 2312 + 2048 = 4360 and kv = 2920 + 2048 = 4968. U becomes (3406 + 8192) >> 2 =
    // 2899, byte 181; V becomes (-3882 + 8192) >> 2 = 1077, byte 67.
    const int d = 4096, ku = ((d * 578) >> 10) + 2048, kv = ((d * 730) >> 10) + 2048;
    EXPECT_EQ(ou[0], ident[(((800 * ku) >> 10) + 8192) >> 2]);
    EXPECT_EQ(ou[1], ou[0]);
    EXPECT_EQ(ov[0], ident[(((-800 * kv) >> 10) + 8192) >> 2]);
    EXPECT_EQ(ov[1], ov[0]);
}
