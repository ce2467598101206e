/*
 * Checks the luma crop and the 2 x 2 averaging on small synthetic images with known values. Crop
 * destinations are prefilled with a marker byte, so copied pixels, zero fill and bytes left alone
 * can be told apart. Each test builds its own buffers, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

struct CropCase {
    int x0, y0, cropW, cropH;
};

} // namespace

TEST(BitmapGrayCrop, WindowsAgainstFrameEdges)
{
    const int w = 40, h = 20, pitch = 48;
    std::vector<uint8_t> plane((size_t)pitch * h);
    // Values run from 1 to 105 (1 + 47 + 3 * 19), never 0 or 0xEE; the padding columns 40..47 are
    // filled too, so a read past the width shows up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < pitch; ++x) plane[y * pitch + x] = (uint8_t)(1 + x + 3 * y);
    const CropCase cases[] = {
        {0, 0, 16, 8},      /* inside */
        {-3, 2, 16, 8},     /* left edge: three leading zeros */
        {w - 10, 0, 32, 4}, /* right edge: bytes 10.. are zero */
        {-5, -2, 52, 26},   /* wider and taller than the frame on both sides */
        {w + 4, 3, 8, 2},   /* wholly right of the frame */
    };
    const int dstPitch = 64;
    for (const auto &c : cases) {
        std::vector<uint8_t> dst((size_t)dstPitch * c.cropH, 0xEE);
        ASSERT_EQ(QEV_CropImageToGrayImage(plane.data(), w, h, pitch, dst.data(), c.cropW, c.cropH, dstPitch, c.x0,
                                           c.y0, QEV_FMT_NV12),
                  0);
        for (int i = 0; i < c.cropH; ++i) {
            const int y = c.y0 + i;
            const bool rowOut = y < 0 || y >= h;
            for (int j = 0; j < dstPitch; ++j) {
                const int x = c.x0 + j;
                const uint8_t got = dst[(size_t)i * dstPitch + j];
                // Tested before cropW because an outside row is zeroed past it. In the fourth case
                // rows 0, 1 and 22..25 are all zero; the others have zeros at 0..4 and 45..51.
                if (rowOut)
                    EXPECT_EQ(got, 0) << "rows outside the frame are zero over the whole pitch";
                else if (j >= c.cropW)
                    EXPECT_EQ(got, 0xEE) << "nothing beyond cropWidth";
                else if (x < 0 || x >= w)
                    EXPECT_EQ(got, 0);
                else
                    EXPECT_EQ(got, plane[y * pitch + x]);
            }
        }
    }
}

TEST(BitmapGrayCrop, PackedAndUnsupportedFormats)
{
    const int w = 6, h = 2, pitch = 2 * w;
    std::vector<uint8_t> packed((size_t)pitch * h);
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = (uint8_t)i;
    std::vector<uint8_t> dst(8 * h, 0xEE);
    // Luma sits at the odd bytes; columns -1 and 6 are outside the frame.
    QEV_CropImageToGrayImage(packed.data(), w, h, pitch, dst.data(), 8, h, 8, -1, 0, QEV_FMT_UYVY);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 8), (std::vector<uint8_t>{0, 1, 3, 5, 7, 9, 11, 0}));
    // Row 1 starts at byte 12 with luma at even bytes, so five pixels remain from column 1.
    QEV_CropImageToGrayImage(packed.data(), w, h, pitch, dst.data(), 8, h, 8, 1, 1, QEV_FMT_YUYV);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 8),
              (std::vector<uint8_t>{14, 16, 18, 20, 22, 0, 0, 0}));

    // The window starts above the frame, yet not even the zero fill may happen.
    for (uint32_t fmt : {0x605u, 0x604u, 0x701u}) {
        std::vector<uint8_t> d(16, 0xEE);
        EXPECT_EQ(QEV_CropImageToGrayImage(packed.data(), w, h, pitch, d.data(), 4, 2, 8, -2, -1, fmt), 0);
        EXPECT_EQ(d, std::vector<uint8_t>(16, 0xEE)) << std::hex << fmt;
    }
}

TEST(BitmapDownImage, RoundedCellMeans)
{
    struct Cell {
        uint8_t a, b, c, d, want;
    } cells[] = {{1, 2, 3, 4, 3}, {1, 1, 1, 2, 1}, {255, 255, 255, 255, 255}, {0, 0, 0, 1, 0}, {0, 0, 1, 1, 1}};
    // Halves round up: 0, 0, 1, 1 gives (2 + 2) >> 2 = 1.
    for (const auto &c : cells) {
        const uint8_t src[4] = {c.a, c.b, c.c, c.d};
        uint8_t out = 0;
        QEV_CreateDownImage(src, 2, 2, &out, 1, 1);
        EXPECT_EQ(out, c.want);
    }
    /* 5 x 5 into 2 x 2: the last column and row are dropped */
    std::vector<uint8_t> src(25);
    // The 250 border would raise any mean that included it.
    for (int i = 0; i < 25; ++i) src[i] = (uint8_t)(i % 5 == 4 || i >= 20 ? 250 : 10 * (i / 5) + (i % 5));
    uint8_t out[4];
    QEV_CreateDownImage(src.data(), 5, 5, out, 2, 2);
    EXPECT_EQ(out[0], (0 + 1 + 10 + 11 + 2) >> 2);
    EXPECT_EQ(out[3], (22 + 23 + 32 + 33 + 2) >> 2);
    uint8_t none = 0x77;
    // A zero target width writes nothing.
    QEV_CreateDownImage(src.data(), 5, 5, &none, 0, 3);
    EXPECT_EQ(none, 0x77);
}
