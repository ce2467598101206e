// The tone rows read 16-bit fused samples from planes that lie over caller
// frames; with an odd pitch a plane (and every row of it) can start at an
// odd address. Such rows give the same bytes as aligned ones, and the loads
// are defined (the sanitized build checks alignment).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

struct Rows {
    std::vector<uint8_t> luma = std::vector<uint8_t>(4096), chroma = std::vector<uint8_t>(8192);
    std::vector<uint16_t> gain = std::vector<uint16_t>(64);
    std::vector<uint16_t> s16 = std::vector<uint16_t>(4 * 64);
    QEV_EXP_HANDLE h{};
    Rows()
    {
        for (int i = 0; i < 4096; ++i) luma[i] = (uint8_t)(i >> 4), chroma[i] = (uint8_t)((i * 7) >> 5);
        for (int i = 4096; i < 8192; ++i) chroma[i] = (uint8_t)(i * 3);
        h.pChromaToneLUT = chroma.data();
        h.pChromaToneLUTArt = chroma.data() + 4096;
        for (size_t i = 0; i < gain.size(); ++i) gain[i] = (uint16_t)(1024 + 37 * i);
        for (size_t i = 0; i < s16.size(); ++i) s16[i] = (uint16_t)(97 * i * i + 13 * i) & 0x3FFF;
    }
};

/* The same samples at an even and at an odd address. */
struct Copies {
    enum { N = 4 * 64 };
    alignas(4) uint8_t even[2 * N + 2], odd[2 * N + 2];
    explicit Copies(const std::vector<uint16_t> &s)
    {
        memcpy(even, s.data(), 2 * N);
        memcpy(odd + 1, s.data(), 2 * N);
    }
    const uint16_t *at(bool odd_) const { return reinterpret_cast<const uint16_t *>(odd_ ? odd + 1 : even); }
};

} // namespace

TEST(ToneRowsAlignment, RowsAtOddAddressesGiveTheAlignedResult)
{
    Rows r;
    Copies y(r.s16), c(r.s16), u(r.s16), v(r.s16);
    const int W = 29;
    std::vector<uint8_t> out[2][3];
    for (int odd = 0; odd < 2; ++odd) {
        for (auto &o : out[odd]) o.assign(4 * 64, 0);
        const bool o = odd != 0;
        QEV_TonemapNV21NV12_Line(3, 0, W, y.at(o), c.at(o), 0, out[odd][0].data(), out[odd][1].data(),
                                 r.luma.data(), r.chroma.data(), r.gain.data());
        QEV_TonemapLPI422H_LineArt(&r.h, 3, 0, W, y.at(o), c.at(o), 0, out[odd][0].data() + 64,
                                   out[odd][1].data() + 64, r.luma.data(), r.chroma.data(), r.gain.data());
        QEV_TonemapI420_Line(2, 0, W, y.at(o), u.at(o), v.at(o), 0, out[odd][0].data() + 128,
                             out[odd][1].data() + 128, out[odd][2].data(), r.luma.data(), r.chroma.data(),
                             r.gain.data());
        QEV_TonemapI422H_Line1(1, 0, W, y.at(o), u.at(o), v.at(o), 0, out[odd][0].data() + 192,
                               out[odd][1].data() + 192, out[odd][2].data() + 64, r.luma.data(), r.chroma.data(),
                               r.gain.data());
        QEV_TonemapYUYV422_LineArt(&r.h, 0, 0, W, y.at(o), 0, out[odd][2].data() + 128, r.luma.data(),
                                   r.chroma.data(), r.gain.data());
        QEV_TonemapYUYV422_Line1(4, 0, W, c.at(o), 0, out[odd][1].data() + 160, r.luma.data(), r.chroma.data(),
                                 r.gain.data());
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[0][k], out[1][k]) << "plane " << k;
}
