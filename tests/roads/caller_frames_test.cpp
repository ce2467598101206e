/* Caller frames the way a hostile or merely unusual caller hands them over:
 * planes at odd addresses (legal for 8-bit frames). The result must equal
 * the one of the same frames at aligned addresses. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

/* Runs the bracket with every frame copied `shift` bytes into its own buffer
 * and returns the result frame's bytes. */
std::vector<uint8_t> runShifted(const tvtest::Bracket &b, size_t shift, int32_t mode, int32_t strength,
                                int32_t *status)
{
    std::vector<uint8_t> store[3];
    OSKV_OFFSCREEN in[3], out[3];
    for (int k = 0; k < 3; ++k) {
        const tvtest::Frame &f = b.frames[k];
        store[k].assign(f.data.size() + shift, 0);
        std::memcpy(store[k].data() + shift, f.data.data(), f.data.size());
        in[k] = f.rec;
        for (int p = 0; p < 4; ++p)
            if (f.rec.ppu8Plane[p]) in[k].ppu8Plane[p] = store[k].data() + shift + (f.rec.ppu8Plane[p] - f.data.data());
    }
    std::memcpy(out, in, sizeof out);
    QEV_EXP_HANDLE *h = nullptr;
    *status = QEV_EXP_Init(nullptr, 0, &h);
    if (*status == QEV_OK) {
        QEV_PARAM p = {strength, 0};
        *status = QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, mode, nullptr, nullptr);
    }
    QEV_EXP_Uninit(nullptr, h);
    return std::vector<uint8_t>(store[2].begin() + (long)shift, store[2].end());
}

} // namespace

TEST(CallerFrames, PlanesAtOddAddressesGiveTheAlignedResult)
{
    struct Case {
        uint32_t format;
        int32_t mode, strength;
    };
    const Case cases[] = {{QEV_FMT_NV12, 1, 60},  {QEV_FMT_NV12, 2, 25},    {QEV_FMT_LPI422H, 1, 60},
                          {QEV_FMT_I420, 1, 60},  {QEV_FMT_YUYV, 1, 60},    {QEV_FMT_NV21, 2, 25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format << std::dec << " mode " << c.mode);
        const tvtest::Bracket b = tvtest::makeBracket(c.format, 320, 240, 2.0);
        int32_t st0 = -1, st1 = -1;
        const std::vector<uint8_t> aligned = runShifted(b, 16, c.mode, c.strength, &st0);
        const std::vector<uint8_t> odd = runShifted(b, 1, c.mode, c.strength, &st1);
        ASSERT_EQ(st0, QEV_OK);
        EXPECT_EQ(st1, QEV_OK);
        EXPECT_TRUE(odd == aligned);
    }
}
