// The semi-planar tone rows (vectorised index computation) against the
// per-pixel rule on random 16-bit rows of every width up to 70 and every
// start column parity: luma = LUT[min(gain * y >> 12, 4095)], chroma =
// LUT[min(c >> 2, 4095)], both bytes of a pair through the chroma LUT of the
// call, except the first byte in the art form (the handle's art LUT).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

TEST(ToneRowsSimd, SemiPlanarRowsMatchThePerPixelRule)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> lumaLut(4096), lutA(4096), lutB(4096);
    for (auto &v : lumaLut) v = (uint8_t)rng();
    for (auto &v : lutA) v = (uint8_t)rng();
    for (auto &v : lutB) v = (uint8_t)rng();
    QEV_EXP_HANDLE h{};
    h.pChromaToneLUTArt = lutB.data();
    for (int W = 1; W <= 70; W++) {
        for (int x0 : {0, 3}) {
            std::vector<uint16_t> Y(W + 8), C(W + 8), gain(x0 + W + 8);
            /* small values too, so that the 4095 limit is crossed both ways */
            for (auto &v : Y) v = (uint16_t)(rng() & ((rng() & 1) ? 0xFFFF : 0x3FFF));
            for (auto &v : C) v = (uint16_t)rng();
            for (auto &v : gain) v = (uint16_t)(rng() & ((rng() & 1) ? 0xFFFF : 0x7FF));
            for (int art = 0; art < 2; art++) {
                std::vector<uint8_t> oY(W + 8, 0xEE), oC(W + 8, 0xEE);
                if (art)
                    QEV_TonemapNV21NV12_LineArt(&h, x0, 0, W, Y.data(), C.data(), 0, oY.data(), oC.data(),
                                                lumaLut.data(), lutA.data(), gain.data());
                else
                    QEV_TonemapNV21NV12_Line(x0, 0, W, Y.data(), C.data(), 0, oY.data(), oC.data(), lumaLut.data(),
                                             lutA.data(), gain.data());
                for (int i = 0; i < W; i++) {
                    uint32_t t = ((uint32_t)gain[x0 + i] * Y[i]) >> 12;
                    ASSERT_EQ(oY[i], lumaLut[t > 4095 ? 4095 : t]) << W << ' ' << x0 << ' ' << i;
                }
                for (int i = 0; i < W + 8; i++) {
                    if (i >= (W & ~1)) {
                        ASSERT_EQ(oC[i], 0xEE) << "chroma written past the pairs, width " << W;
                        continue;
                    }
                    uint32_t t = C[i] >> 2;
                    const uint8_t *lut = (art && !(i & 1)) ? lutB.data() : lutA.data();
                    ASSERT_EQ(oC[i], lut[t > 4095 ? 4095 : t]) << W << ' ' << i << " art " << art;
                }
                ASSERT_EQ(oY[W], 0xEE);
            }
        }
    }
}

} // namespace
