#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "align/bitmap_test_util.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

using bmtest::bitAt;
using bmtest::bitTable;
using bmtest::noise;
using bmtest::rowBytesOf;

namespace {

/* Pixel model of an out-of-place translation: a written byte holds the
 * source pixel (x - dx, y - dy) or 0 where that lies outside the row; bytes
 * and rows that no source reaches keep the 0xFF fill. */
std::vector<uint8_t> translateModel(const std::vector<uint8_t> &src, int h, int rb, int dx, int dy)
{
    std::vector<uint8_t> out(src.size(), 0xFF);
    const int B = (dx < 0 ? -dx : dx) / 8;
    for (int y = 0; y < h; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= h) continue;
        for (int i = 0; i < rb; ++i) {
            const bool written = B < rb && (dx >= 0 ? i >= B : i <= rb - B - 1);
            if (!written) continue;
            uint8_t v = 0;
            for (int j = 0; j < 8; ++j) {
                const int sx = 8 * i + j - dx;
                if (sx >= 0 && sx < 8 * rb && bitAt(src, rb, sx, sy)) v |= (uint8_t)(1u << j);
            }
            out[(size_t)y * rb + i] = v;
        }
    }
    return out;
}

} // namespace

TEST(BitmapTranslate, MatchesPixelModelOutOfPlace)
{
    /* rows of 5 bytes, and of 38 bytes, which shift eight bytes at a time
     * with bytewise ends */
    for (const int w : {37, 301}) {
        const int h = 9, rb = rowBytesOf(w);
        const auto src = noise((size_t)h * rb, 7);
        const int shifts[][2] = {{0, 0},  {3, 0},   {9, 0},    {-2, 0},  {-10, 0}, {8, 0},  {-8, 0},
                                 {0, 2},  {0, -3},  {5, 4},    {-13, -1}, {17, 1}, {40, 0}, {-40, 0},
                                 {0, 9},  {0, -12}, {71, 0},   {-71, 0}, {64, 1},  {-64, -1}};
        for (auto &s : shifts) {
            std::vector<uint8_t> dst(src.size(), 0x5A);
            ASSERT_EQ(QEV_Translate(nullptr, src.data(), dst.data(), w, h, rb, s[0], s[1]), 0);
            const auto want = (s[0] == 0 && s[1] == 0) ? src : translateModel(src, h, rb, s[0], s[1]);
            EXPECT_EQ(dst, want) << w << " shift " << s[0] << "," << s[1];
        }
    }
}

TEST(BitmapTranslate, NamedByteCases)
{
    /* one-byte rows shifted right by 3: pixels 0..2 become 0 */
    std::vector<uint8_t> one = {0xFF, 0x81}, d(2);
    QEV_Translate(nullptr, one.data(), d.data(), 8, 2, 1, 3, 0);
    EXPECT_EQ(d[0], 0xF8);
    EXPECT_EQ(d[1], (uint8_t)(0x81 << 3));

    /* two-byte rows: (9, 0) keeps byte 0 at the fill, byte 1 = byte 0 << 1 */
    std::vector<uint8_t> two = {0xFF, 0xFF}, d2(2, 0);
    QEV_Translate(nullptr, two.data(), d2.data(), 16, 1, 2, 9, 0);
    EXPECT_EQ(d2[0], 0xFF);
    EXPECT_EQ(d2[1], 0xFE);
    /* (-2, 0): the top two bits of the last byte are 0 */
    QEV_Translate(nullptr, two.data(), d2.data(), 16, 1, 2, -2, 0);
    EXPECT_EQ(d2[1], 0x3F);
    /* (-10, 0): the last byte stays 0xFF, the one before = last >> 2 */
    std::vector<uint8_t> s3 = {0x00, 0x00, 0xF0}, d3(3, 0);
    QEV_Translate(nullptr, s3.data(), d3.data(), 24, 1, 3, -10, 0);
    EXPECT_EQ(d3[2], 0xFF);
    EXPECT_EQ(d3[1], 0x3C);
}

TEST(BitmapTranslate, InPlace)
{
    const int h = 4, rb = 2;
    const auto src = noise((size_t)h * rb, 3);
    auto buf = src;
    ASSERT_EQ(QEV_Translate(nullptr, buf.data(), buf.data(), 16, h, rb, 0, 0), 0);
    EXPECT_EQ(buf, src);

    ASSERT_EQ(QEV_Translate(nullptr, buf.data(), buf.data(), 16, h, rb, 0, 1), 0);
    for (int i = 0; i < rb; ++i) EXPECT_EQ(buf[i], src[i]) << "row 0 keeps its bytes";
    for (int y = 1; y < h; ++y)
        for (int i = 0; i < rb; ++i) EXPECT_EQ(buf[y * rb + i], src[(y - 1) * rb + i]);

    /* a shift past every row: in place nothing changes, out of place all 0xFF */
    buf = src;
    QEV_Translate(nullptr, buf.data(), buf.data(), 16, h, rb, 0, h);
    EXPECT_EQ(buf, src);
    std::vector<uint8_t> out(src.size(), 0);
    QEV_Translate(nullptr, src.data(), out.data(), 16, h, rb, 0, -h);
    EXPECT_EQ(out, std::vector<uint8_t>(src.size(), 0xFF));
}

TEST(BitmapTranslate, InPlaceCopyFailureLeavesBitmap)
{
    auto buf = noise(32, 11);
    const auto before = buf;
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_Translate(nullptr, buf.data(), buf.data(), 32, 8, 4, 1, 1), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    EXPECT_EQ(buf, before);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_Translate_Grad(nullptr, buf.data(), buf.data(), 4, 8, 4, 1, 0), QEV_ERR_NOMEM);
    tv_fail_alloc_after(0);
    EXPECT_EQ(buf, before);
}

TEST(BitmapLogic, BytewiseAndAliasing)
{
    std::vector<uint8_t> a = {0xF0, 0x0F, 0xAA}, b = {0xFF, 0x00, 0x0F}, o(3);
    QEV_XOR(a.data(), b.data(), o.data(), 0, 1, 3);
    EXPECT_EQ(o, (std::vector<uint8_t>{0x0F, 0x0F, 0xA5}));
    QEV_OR(a.data(), b.data(), o.data(), 0, 1, 3);
    EXPECT_EQ(o, (std::vector<uint8_t>{0xFF, 0x0F, 0xAF}));
    QEV_AND(a.data(), b.data(), a.data(), 0, 1, 3); /* output aliases an input */
    EXPECT_EQ(a, (std::vector<uint8_t>{0xF0, 0x00, 0x0A}));
    std::vector<uint8_t> untouched = {1, 2, 3};
    QEV_XOR(b.data(), b.data(), untouched.data(), 0, 0, 3);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(BitmapCount, WindowAndTiny)
{
    std::vector<uint8_t> ones(2 * 4, 0xFF);
    EXPECT_EQ(QEV_CountNonZero(ones.data(), 16, 4, 2, bitTable(), 0, 0, 0), 28);
    /* a shift narrows the window by the shift on its side */
    EXPECT_EQ(QEV_CountNonZero(ones.data(), 16, 4, 2, bitTable(), 3, 0, 0), 2 * 11);
    EXPECT_EQ(QEV_CountNonZero(ones.data(), 16, 4, 2, bitTable(), -3, -1, 0), 1 * 11);
    std::vector<uint8_t> narrow(4, 0xFF);
    EXPECT_EQ(QEV_CountNonZero(narrow.data(), 2, 4, 1, bitTable(), 0, 0, 0), 0);
    EXPECT_EQ(QEV_CountNonZero(narrow.data(), 8, 2, 1, bitTable(), 0, 0, 0), 0);
}

TEST(BitmapCount, WideRowsCountEveryBitOfTheWindow)
{
    /* Random rows of 38 bytes: the engine's own table (counted sixteen
     * bytes at a time) and a copy of it (looked up byte by byte) give the
     * pixel count of every window. */
    const int w = 301, h = 12, rb = rowBytesOf(w);
    const auto b = noise((size_t)h * rb, 3);
    const std::vector<uint8_t> copy(QEV_Bit_Table, QEV_Bit_Table + 256);
    for (int dx : {0, 1, -1, 7, -9, 16, -130}) {
        for (int dy : {0, 2, -3}) {
            int want = 0;
            for (int y = std::max(dy, 0) + 1; y < h + std::min(dy, 0) - 1; ++y)
                for (int x = std::max(dx, 0) + 1; x < w + std::min(dx, 0) - 1; ++x) want += bitAt(b, rb, x, y);
            EXPECT_EQ(QEV_CountNonZero(b.data(), w, h, rb, QEV_Bit_Table, dx, dy, 0), want) << dx << "," << dy;
            EXPECT_EQ(QEV_CountNonZero(b.data(), w, h, rb, copy.data(), dx, dy, 0), want) << dx << "," << dy;
        }
    }
}

TEST(BitmapCount, MosaicTiles)
{
    const int w = 64, h = 64, rb = 8;
    std::vector<uint8_t> ones((size_t)h * rb, 0xFF);
    /* dx = 8: tile columns 9..14 of rows 1..14, six pixels per row in one byte */
    EXPECT_EQ(QEV_CountNonZero(ones.data(), w, h, rb, bitTable(), 8, 0, 1), 16 * 14 * 6);
    EXPECT_EQ(QEV_CountNonZero(ones.data(), w, h, rb, bitTable(), 8, 0, 3), 16 * 14 * 6);

    /* 70 x 70: tiles of 17; bits in the frame of a tile or beyond 4 x 17
     * never count, one bit inside a tile does */
    const int w2 = 70, rb2 = rowBytesOf(w2);
    std::vector<uint8_t> b((size_t)w2 * rb2, 0);
    for (int y = 0; y < w2; ++y) {
        bmtest::setBit(b, rb2, 68, y, 1);
        bmtest::setBit(b, rb2, 69, y, 1);
        bmtest::setBit(b, rb2, 17, y, 1); /* first column of tile column 1 */
        bmtest::setBit(b, rb2, 33, y, 1); /* last column of tile column 1 */
    }
    for (int x = 0; x < w2; ++x) bmtest::setBit(b, rb2, x, 69, 1);
    EXPECT_EQ(QEV_CountNonZero(b.data(), w2, w2, rb2, bitTable(), 0, 0, 1), 0);
    bmtest::setBit(b, rb2, 20, 20, 1);
    EXPECT_EQ(QEV_CountNonZero(b.data(), w2, w2, rb2, bitTable(), 0, 0, 1), 1);
    /* the whole-image window does see them */
    EXPECT_GT(QEV_CountNonZero(b.data(), w2, w2, rb2, bitTable(), 0, 0, 0), 100);
}

TEST(BitmapCount, BlockScore)
{
    /* one block of 64 x 16 pixels (8 bytes a row): 600 set bits give 0, 9 give 251 */
    const int w = 64, h = 16, rb = 8;
    for (auto [bits, want] : {std::pair<int, int>{600, 0}, {9, 251}, {0, 255}, {511, 0}, {508, 1}}) {
        std::vector<uint8_t> b((size_t)h * rb, 0);
        for (int i = 0; i < bits; ++i) bmtest::setBit(b, rb, i % w, i / w, 1);
        uint16_t out = 0;
        QEV_CountBlockNonZero(&out, 1, 1, b.data(), w, h, rb, bitTable());
        EXPECT_EQ(out, want) << bits << " bits";
    }
    /* two by two blocks: each counts its own bytes only */
    std::vector<uint8_t> b((size_t)h * rb, 0);
    for (int y = 8; y < 16; ++y) b[(size_t)y * rb + 5] = 0xFF; /* block (1, 1) */
    uint16_t out[4];
    QEV_CountBlockNonZero(out, 2, 2, b.data(), w, h, rb, bitTable());
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 255 - 32);
    /* blocks lower than one row: every entry 255 */
    QEV_CountBlockNonZero(out, 1, 4, b.data(), w, 3, rb, bitTable());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 255);
}

TEST(BitmapGrad, XorCountAndTranslate)
{
    const int w = 12, h = 10;
    const auto a = noise((size_t)w * h, 5), b = noise((size_t)w * h, 6);
    std::vector<uint8_t> o((size_t)w * h, 0xEE);
    QEV_XOR_Grad(a.data(), b.data(), o.data(), 0, h, w, 2, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t got = o[(size_t)y * w + x];
            if (y < h - 1 && x >= 2)
                EXPECT_EQ(got, a[(size_t)y * w + x] ^ b[(size_t)(y + 1) * w + x - 2]);
            else
                EXPECT_EQ(got, 0xEE) << "outside the overlap nothing is written";
        }

    std::vector<uint8_t> m((size_t)w * h, 3); /* two sign bits a pixel */
    /* margin 2, window (1, 0): columns 3..9, rows 2..7 */
    EXPECT_EQ(QEV_CountNonZero_Grad(m.data(), w, h, w, bitTable(), 1, 0, 0, 2), 7 * 6 * 2);

    std::vector<uint8_t> t((size_t)w * h, 0x77);
    QEV_Translate_Grad(nullptr, a.data(), t.data(), w, h, w, -3, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t got = t[(size_t)y * w + x];
            if (y >= 2 && x < w - 3)
                EXPECT_EQ(got, a[(size_t)(y - 2) * w + x + 3]);
            else
                EXPECT_EQ(got, 0x77);
        }
}
