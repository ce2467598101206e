// Half-size point sampling in its four modes and its refusals.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tervane_hdr.h"

namespace {

// Pre-fills the destination with 0xEE so that a byte the sampler leaves alone stays visible to the
// caller. A return of 0 is expected even for modes and sizes that write nothing, so the tests tell
// a refusal from a success by the bytes alone.
std::vector<uint8_t> run(int mode, const std::vector<uint8_t> &src, int srcPitch, int w, int h, int dstPitch)
{
    std::vector<uint8_t> dst((size_t)dstPitch * h, 0xEE);
    EXPECT_EQ(QEV_CreateDownImagePoint(0, src.data(), 0, 0, srcPitch, 0, 0, dst.data(), w, h, dstPitch, 0, mode), 0);
    return dst;
}

TEST(DownImagePoints, EveryModeKeepsItsBytesOfEverySecondRow)
{
    std::vector<uint8_t> src(40 * 5);
    std::iota(src.begin(), src.end(), 0); /* byte value = its offset, modulo 256 */
    /* mode, w, destination pitch, expected first two destination rows */
    struct Case {
        int mode, w, dp;
        std::vector<uint8_t> row0, row1;
    };
    // With a source pitch of 40 the second output row starts at offset 2 * 40 = 80. Mode 2 keeps
    // the middle byte of 3-byte pixels and skips every other pixel, so it steps by 6: 1, 7. Where
    // the pitch exceeds the row, the trailing 0xEE shows that padding is not written.
    const Case cases[] = {
        {1, 3, 4, {0, 2, 4, 0xEE}, {80, 82, 84, 0xEE}},
        {2, 2, 3, {1, 7, 0xEE}, {81, 87, 0xEE}},
        {3, 2, 7, {0, 1, 2, 6, 7, 8, 0xEE}, {80, 81, 82, 86, 87, 88, 0xEE}},
        {4, 5, 5, {0, 4, 8, 12, 16}, {80, 84, 88, 92, 96}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const auto d = run(c.mode, src, 40, c.w, 3, c.dp);
        EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + c.dp), c.row0);
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + c.dp, d.begin() + 2 * c.dp), c.row1);
    }
    const std::vector<uint8_t> yuyv = {10, 1, 11, 2, 12, 3, 13, 4};
    EXPECT_EQ(run(4, yuyv, 8, 2, 1, 2), (std::vector<uint8_t>{10, 12}));
}

TEST(DownImagePoints, OtherModesAndEmptySizesWriteNothing)
{
    std::vector<uint8_t> src(64, 5);
    for (int mode : {0, 5, -1}) EXPECT_EQ(run(mode, src, 16, 4, 2, 4), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(run(1, src, 16, 0, 2, 4), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(run(1, src, 16, -3, 2, 4), std::vector<uint8_t>(8, 0xEE));
}

} // namespace
