// The fusion kernels' vector forms against their scalar references on one
// 4000-pixel row segment of plausible data (a smooth ramp of lumas, Q8
// weights, small deltas), so that a kernel change can be judged apart from
// the rest of a road. Run with --benchmark_repetitions and compare minima.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fusion/combine_kernels.h"

namespace {

// Owns all the buffers a kernel run reads or writes, while s only holds raw pointers into them and
// to carry. The vectors must not be resized once s is filled, and a copied Rig would still point
// into the original.
struct Rig {
    enum { kW = 4000 };
    std::vector<uint16_t> lut, match, gain;
    std::vector<uint8_t> refY, refUV, warp, lumaLut, chroma;
    std::vector<int16_t> wRef, wA, wB, dLow, dRef, dU, dV, mask, off;
    std::vector<uint16_t> outY, outUV;
    std::vector<uint8_t> toneY, toneUV;
    int32_t carry[3] = {0, 0, 32768};
    tvf::Segment s;

    Rig()
    {
        // The fixed seed gives every Rig the same data, so scalar and vector runs see equal input.
        // An added or moved draw changes all the buffers filled after it.
        std::mt19937 rng(3);
        lut.resize(TVF_LUT_ENTRIES);
        // Three ramps of 256 entries each. The largest possible value is 255 * 200 + 49 = 51049,
        // which fits 16 bits.
        for (int k = 0; k < 768; k++) lut[k] = (uint16_t)(k % 256 * 200 + rng() % 50);
        for (int k = 0; k < 256; k++) lut[TVF_LUT_WEIGHT + k] = (uint16_t)(256 - k);
        // Q15 reciprocals: entry 256 is 128 and entry 768 is 42. Entry 0 is set to 0 to avoid
        // dividing by zero.
        for (int k = 0; k <= 768; k++) lut[TVF_LUT_RECIP + k] = (uint16_t)(k ? 32768 / k : 0);
        match.resize(256);
        for (int k = 0; k < 256; k++) match[k] = (uint16_t)(k * 60);
        gain.assign(kW + 8, 1024);
        refY.resize(kW + 8);
        refUV.resize(kW + 8);
        warp.resize(4 * kW + 16);
        for (int x = 0; x < kW + 8; x++) {
            // The spare entries past kW still fit a byte: x = 4007 gives 255.
            refY[x] = (uint8_t)(x * 255 / kW);
            refUV[x] = (uint8_t)(128 + rng() % 9 - 4);
        }
        // Odd bytes are a constant 128, and the even ones follow the same ramp as refY, one step
        // per four bytes: i = 4000 gives 1000 * 255 / 4000 = 63.
        for (size_t i = 0; i < warp.size(); i++) warp[i] = (uint8_t)((i & 1) ? 128 : (i / 4) * 255 / kW);
        lumaLut.resize(4096);
        chroma.resize(4096);
        for (int k = 0; k < 4096; k++) lumaLut[k] = chroma[k] = (uint8_t)(k >> 4);
        // Both bounds are inclusive. The remainder is cast to int before lo is added, since a
        // negative lo would otherwise be converted to unsigned.
        auto fill = [&](std::vector<int16_t> &v, int lo, int hi) {
            v.resize(kW + 8);
            for (auto &e : v) e = (int16_t)(lo + (int)(rng() % (uint32_t)(hi - lo + 1)));
        };
        fill(wRef, 100, 256);
        fill(wA, 0, 256);
        fill(wB, 0, 256);
        fill(dLow, -20, 20);
        fill(dRef, -20, 20);
        fill(dU, -8, 8);
        fill(dV, -8, 8);
        fill(mask, 0, 256);
        fill(off, 240, 270);
        outY.resize(kW + 8);
        outUV.resize(kW + 8);
        toneY.resize(kW + 8);
        toneUV.resize(kW + 8);
        s = tvf::Segment();
        s.x0 = 0;
        s.x1 = kW;
        s.refY = refY.data();
        s.refUV = refUV.data();
        s.warp = warp.data();
        s.lut = lut.data();
        s.curveRef = lut.data() + TVF_LUT_REF;
        s.curveA = lut.data() + TVF_LUT_LOW;
        s.curveB = lut.data() + TVF_LUT_OVER;
        s.wRef = wRef.data();
        s.wA = wA.data();
        s.wB = wB.data();
        s.dLow = dLow.data();
        s.dRef = dRef.data();
        s.dU = dU.data();
        s.dV = dV.data();
        s.mask = mask.data();
        s.match = match.data();
        s.carry = carry;
        // All nine offset rows share one buffer.
        for (int f = 0; f < 3; f++)
            for (int k = 0; k < 3; k++) s.off[f][k] = off.data();
    }
};

// The Rig is built before the loop, so its set-up is not timed. VEC is tested with a plain if, so
// both forms must compile for each variant listed below.
template <int NF, class V, bool VEC> void BM_Fuse16(benchmark::State &state)
{
    Rig r;
    for (auto _ : state) {
        // Rebuilt on each pass, so every iteration writes to the same buffers from their start.
        tvf::Out16 out(r.outY.data(), r.outUV.data(), 0);
        if (VEC) tvf::fuse<NF, V>(r.s, out);
        else tvf::fuse_scalar<NF, V>(r.s, out);
        // Keeps the compiler from treating the output as unused.
        benchmark::DoNotOptimize(r.outY.data());
    }
}

template <int NF, class V, bool VEC> void BM_FuseTone(benchmark::State &state)
{
    Rig r;
    for (auto _ : state) {
        // The same table serves for both chroma arguments.
        tvf::OutTone out(r.toneY.data(), r.toneUV.data(), r.gain.data(), r.lumaLut.data(), r.chroma.data(),
                         r.chroma.data(), 0, true);
        if (VEC) tvf::fuse<NF, V>(r.s, out);
        else tvf::fuse_scalar<NF, V>(r.s, out);
        benchmark::DoNotOptimize(r.toneY.data());
    }
}

using namespace tvf;
// Entries come in pairs, scalar first and vector second, with the same frame count and variant, so
// neighbouring results can be compared directly.
BENCHMARK_TEMPLATE(BM_Fuse16, 2, MatchOverVariant, false);
BENCHMARK_TEMPLATE(BM_Fuse16, 2, MatchOverVariant, true);
BENCHMARK_TEMPLATE(BM_Fuse16, 2, MatchVariant, false);
BENCHMARK_TEMPLATE(BM_Fuse16, 2, MatchVariant, true);
BENCHMARK_TEMPLATE(BM_Fuse16, 3, MatchVariant, false);
BENCHMARK_TEMPLATE(BM_Fuse16, 3, MatchVariant, true);
BENCHMARK_TEMPLATE(BM_Fuse16, 1, MatchRefVariant, false);
BENCHMARK_TEMPLATE(BM_Fuse16, 1, MatchRefVariant, true);
BENCHMARK_TEMPLATE(BM_FuseTone, 2, BlockOffsetVariant<true>, false);
BENCHMARK_TEMPLATE(BM_FuseTone, 2, BlockOffsetVariant<true>, true);
BENCHMARK_TEMPLATE(BM_FuseTone, 1, BlockOffsetVariant<false>, false);
BENCHMARK_TEMPLATE(BM_FuseTone, 1, BlockOffsetVariant<false>, true);
BENCHMARK_TEMPLATE(BM_FuseTone, 2, MatchOverVariant, false);
BENCHMARK_TEMPLATE(BM_FuseTone, 2, MatchOverVariant, true);

} // namespace
