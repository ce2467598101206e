// The img record: creation sizes and failures, copies and wrappers, the
// per-pixel utilities on known values, and the Q8 bilinear resize.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

// Fills the pixels row by row with interleaved channels. The row is k / (w * ch) and the byte
// within it k % (w * ch), so padding at a row's end is skipped: with w = 2 and ch = 3, value 7
// lands in row 1, byte 1. The list must not hold more than w * h * ch values. The caller releases
// the image.
img *bytes(int w, int h, int ch, std::initializer_list<int> px)
{
    img *r = createimg(nullptr, w, h, 8, ch);
    int k = 0;
    for (int v : px) r->access[k / (w * ch)][k % (w * ch)] = (uint8_t)v, ++k;
    return r;
}

TEST(ImgRecord, CreationRoundsRowsAndRefusesUnusableSizes)
{
    img *a = createimg(nullptr, 5, 2, 8, 3);
    ASSERT_NE(a, nullptr);
    // 5 pixels of 3 bytes make 15, rounded up to 16, and two such rows make 32. The zero check
    // below therefore covers the padding bytes too.
    EXPECT_EQ(a->rowBytes, 16);
    EXPECT_EQ(a->dataBytes, 32);
    EXPECT_EQ(a->access[1], a->imageData + 16);
    EXPECT_EQ(std::vector<uint8_t>(a->imageData, a->imageData + 32), std::vector<uint8_t>(32, 0));
    img *b = createimg(nullptr, 7, 3, 32, 1);
    ASSERT_NE(b, nullptr);
    // 7 pixels of 4 bytes are already a multiple of four, so no padding is added.
    EXPECT_EQ(b->rowBytes, 28);
    release_img(nullptr, &a);
    release_img(nullptr, &b);
    // Release clears the caller's pointer through its address, which is what makes the second
    // release below a call on a null record.
    EXPECT_EQ(a, nullptr);
    release_img(nullptr, &a);      /* null record */
    release_img(nullptr, nullptr); /* null address */
    release_img_pesudo(nullptr, nullptr);

    // Each entry is width, height, bits and channels. Besides zero and negative values there are
    // products that leave 32 bits: 65536 x 65536 is 2^32, which would wrap to 0 and look like a
    // tiny image.
    const int bad[][4] = {{0, 4, 8, 1}, {4, -1, 8, 1}, {4, 4, 0, 1}, {4, 4, 8, 0}, {INT_MAX, 2, 32, 4}, {65536, 65536, 8, 1},
                          {INT_MAX, 1, INT_MAX, 8}, {INT_MAX, 1, 8, INT_MAX}};
    for (const auto &s : bad) EXPECT_EQ(createimg(nullptr, s[0], s[1], s[2], s[3]), nullptr) << s[0] << "x" << s[1];
    for (long n = 1; n <= 3; ++n) { /* record, data or row table missing: nothing kept */
        tv_fail_alloc_after(n);
        EXPECT_EQ(createimg(nullptr, 4, 4, 8, 1), nullptr) << n;
        // Disarms the failure counter, so that later creations are not hit by it.
        tv_fail_alloc_after(0);
    }
}

TEST(ImgRecord, CloneCopiesAndPseudoWraps)
{
    img *a = bytes(3, 2, 1, {1, 2, 3, 4, 5, 6});
    img *c = cloneimg(nullptr, a);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->imageData, a->imageData);
    EXPECT_EQ(c->rowBytes, a->rowBytes);
    EXPECT_EQ(c->access[1][1], 5);
    // 30 bytes are three rows of pitch 10. The wrapper starts 2 bytes in, so its row 2 begins at 2
    // + 2 * 10 = 22.
    std::vector<uint8_t> mine(30, 7);
    img *p = createimg_pesudo(nullptr, mine.data() + 2, 4, 3, 8, 1, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dataBytes, 30);
    EXPECT_EQ(p->access[2], mine.data() + 22);
    EXPECT_EQ(clear_img(c), c->imageData);
    EXPECT_EQ(c->access[1][1], 0);
    // Only the wrapper goes away. The pixels belong to the vector, whose byte 5 must still read 7
    // afterwards.
    release_img_pesudo(nullptr, &p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mine[5], 7);
    release_img(nullptr, &a);
    release_img(nullptr, &c);
}

TEST(ImgRecord, PixelUtilitiesOnKnownValues)
{
    // One pixel has 255 in byte 0, the other in byte 2. Grey values of 28 and 76 show that byte 0
    // carries the small blue weight and byte 2 the larger red one.
    img *rgb = bytes(2, 1, 3, {255, 0, 0, 0, 0, 255});
    img *g = createimg(nullptr, 2, 1, 8, 1), *m = createimg(nullptr, 2, 1, 8, 1);
    to_gray(rgb, g);
    to_maxgray(rgb, m);
    EXPECT_EQ(g->access[0][0], 28);
    EXPECT_EQ(g->access[0][1], 76);
    EXPECT_EQ(m->access[0][1], 255);
    to_gray(g, m); /* one channel: nothing read or written */
    EXPECT_EQ(m->access[0][0], 255);

    img *A = bytes(2, 1, 1, {10, 0}), *B = bytes(2, 1, 1, {250, 0}), *G = bytes(2, 1, 1, {0, 9}),
        *D = bytes(2, 1, 1, {5, 200}), *E = bytes(2, 1, 1, {6, 3});
    // 10 - 250 is negative, and the expected 240 is its magnitude, not a clamped 0 or a wrapped
    // byte.
    img_subnorm(A, B, g);
    EXPECT_EQ(g->access[0][0], 240);
    img_subnorm3(A, G, D, g);
    EXPECT_EQ(g->access[0][0], 10);
    EXPECT_EQ(g->access[0][1], 200);
    img_subnorm2(A, G, E, G, E, g);
    EXPECT_EQ(g->access[0][0], 10);
    EXPECT_EQ(g->access[0][1], 9);
    // A logical or: 10 with 0 gives 255, where a bitwise or would give 10.
    img_or(A, G, g);
    EXPECT_EQ(g->access[0][0], 255);
    img_or(B, B, g);
    EXPECT_EQ(g->access[0][1], 0);

    img *wide = createimg(nullptr, 3, 1, 32, 1);
    int32_t *w = (int32_t *)(void *)wide->access[0];
    // Narrowing keeps the low byte: 300 - 256 = 44, and -1 becomes 255. Widening back does not
    // restore the sign, so w[1] ends as 255.
    w[0] = 300, w[1] = -1, w[2] = 7;
    uint8_t buf[3];
    int2byte(wide, buf);
    EXPECT_EQ(buf[0], 44);
    EXPECT_EQ(buf[1], 255);
    byte2int(buf, 99, wide);
    EXPECT_EQ(w[1], 255);

    // Black and white have no colour, so both chroma bytes sit at the neutral 128 while lightness
    // spans 0 to 255.
    img *lab = createimg(nullptr, 2, 1, 8, 3), *src = bytes(2, 1, 3, {0, 0, 0, 255, 255, 255});
    img_lab(src, lab);
    EXPECT_EQ(std::vector<uint8_t>(lab->imageData, lab->imageData + 6), (std::vector<uint8_t>{0, 128, 128, 255, 128, 128}));

    int32_t vals[] = {5, INT_MIN, 1, INT_MAX, -3, 0};
    qsort(vals, 6, sizeof(int32_t), [](const void *a, const void *b) { return (int)compare(a, b); });
    EXPECT_EQ(std::vector<int32_t>(vals, vals + 6), (std::vector<int32_t>{INT_MIN, -3, 0, 1, 5, INT_MAX}));
    // Plain 32-bit subtraction would wrap INT_MIN - 1 to a positive number and reverse the order.
    const int32_t lo = INT_MIN, one = 1;
    EXPECT_LT(compare(&lo, &one), 0);
    EXPECT_GT(compare(&one, &lo), 0);

    for (img *r : {rgb, g, m, A, B, G, D, E, wide, lab, src}) release_img(nullptr, &r);
}

TEST(ImgRecord, Q8ResizeCopiesPicksAndStaysInsideTheSource)
{
    img *s = createimg(nullptr, 4, 4, 8, 1);
    // Each value encodes its position, so s[2][2] is 34 and a wrong row or column shows in the
    // result.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s->access[y][x] = (uint8_t)(16 * y + x);
    img *same = createimg(nullptr, 4, 4, 8, 1), *half = createimg(nullptr, 2, 2, 8, 1);
    resize_a(s, same);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(same->access[y][x], s->access[y][x]);
    resize_bgr(s, half);
    EXPECT_EQ(half->access[1][1], s->access[2][2]);

    /* up by 2 along a row: taps mix with weight 128, the right edge repeats */
    img *row = bytes(2, 1, 1, {10, 30}), *up = createimg(nullptr, 4, 1, 8, 1);
    // Output 1 falls at source 0.5: (10 * 128 + 30 * 128) >> 8 = 20. Output 3 falls at 1.5, where
    // the missing right tap is replaced by the last pixel.
    resize_a(row, up);
    EXPECT_EQ(std::vector<uint8_t>(up->imageData, up->imageData + 4), (std::vector<uint8_t>{10, 20, 30, 30}));

    /* a 3-channel destination from a 1-channel source writes only channel 0 */
    img *three = createimg(nullptr, 2, 2, 8, 3);
    MMemSet(three->imageData, 0x5A, (size_t)three->dataBytes);
    resize_a(s, three);
    EXPECT_EQ(three->access[1][0], s->access[2][0]);
    EXPECT_EQ(three->access[1][1], 0x5A);

    img *empty = createimg(nullptr, 1, 1, 8, 1);
    // The record is created as 1 x 1 and then altered, because creation refuses a zero width.
    empty->width = 0; /* a side below 1: nothing written, no division */
    resize_a(s, empty);
    resize_a(empty, half);
    // Still the 34 from the earlier halving, so the empty source left the destination alone.
    EXPECT_EQ(half->access[1][1], s->access[2][2]);
    empty->width = 1;
    EXPECT_EQ(resize_Cubic1(), 0);
    for (img *r : {s, same, half, row, up, three, empty}) release_img(nullptr, &r);
}

} // namespace
