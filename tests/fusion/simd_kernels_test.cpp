// Vectorised fusion row kernels against their scalar references on random
// rows: every row start and end of a group of four, spans cut short by the
// row end, and map values of the whole 16-bit range (so that every wrap and
// truncation shows).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fusion/combine_kernels.h"
#include "fusion/simd_kernels.h"

namespace {

// Feeds random inputs to the vector row kernels and to their scalar twins and requires equal
// results, so the scalar code defines what is right and no expected value is written down. The
// map-row tests call both kernels directly on rows filled with this constant. The fusion kernels
// go through SegmentRig, which owns the random tables, and compareOne, which runs both kernels on
// them; compareLayouts repeats that per input layout and output kind. Each test seeds its own
// generator with a fixed number, so failures repeat, but adding or moving a draw changes all later
// inputs.
const int16_t kUntouched = 0x5a5a;

TEST(SimdKernels, BlockMapRowMatchesScalarOnRandomRows)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 400; trial++) {
        // S is 3..42 and rows is 2..5. Two rows are the minimum because r is drawn modulo rows -
        // 1, which must not be zero; it also means that the row after r lies inside the map.
        const int S = 3 + (int)(rng() % 40), rows = 2 + (int)(rng() % 4);
        std::vector<int16_t> map((size_t)S * rows);
        const bool full = trial & 1;
        // Odd trials draw from -32768..32767 and even ones from -512..512, ends included.
        for (auto &v : map) v = (int16_t)(full ? (int)(rng() & 0xFFFF) - 32768 : (int)(rng() % 1025) - 512);
        /* rows may run past the cells the map covers, starts need not be
         * group-aligned */
        const int x1 = (int)(rng() % (32 * S + 40)) + 1;
        /* group-aligned starts reach the runs of whole spans; a few row
         * offsets outside 0..32 as well */
        int x0 = (int)(rng() % (uint32_t)x1);
        // Clearing the two low bits turns 7 into 4. Remainders 0 and 1 hold one even and one odd
        // trial, so aligned starts meet both the small and the full-range maps.
        if (trial % 4 < 2) x0 &= ~3;
        const int r = (int)(rng() % (uint32_t)(rows - 1));
        // Trials 9, 19, 29 and so on draw from -100..99; being odd, they also have full-range
        // maps. The others stay within 0..32.
        const int fy = trial % 10 == 9 ? (int)(rng() % 200) - 100 : (int)(rng() % 33);
        // Both rows have 16 entries past x1 and the same fill, and whole vectors are compared, so
        // a vector store before x0 or past x1 that the scalar kernel does not make shows as a
        // difference.
        std::vector<int16_t> a(x1 + 16, kUntouched), b(x1 + 16, kUntouched);
        tvf_ydata_scalar(a.data(), x0, x1, r, map.data(), S, fy);
        tvf_ydata(b.data(), x0, x1, r, map.data(), S, fy);
        ASSERT_EQ(a, b) << "trial " << trial << " x0 " << x0 << " x1 " << x1 << " S " << S;

        /* the per-group form with its transition list; runs of zero cells
         * make zero spans between non-zero ones */
        if (trial % 3 == 0)
            for (auto &v : map)
                if (rng() % 3 == 0) v = 0;
        // Both rows still hold the equal results of the first pass. Without the refill, a group
        // that tvf_check_groups wrongly skips could compare equal.
        std::fill(a.begin(), a.end(), kUntouched);
        std::fill(b.begin(), b.end(), kUntouched);
        // The lists are compared over their full length, so the -7 fill also exposes entries
        // written beyond the reported count.
        std::vector<int32_t> la(x1 / 16 + 8, -7), lb(x1 / 16 + 8, -7);
        int32_t za = -1, zb = -1, na = -1, nb = -1;
        tvf_check_groups_scalar(a.data(), x0, x1, r, map.data(), S, fy, &za, la.data(), &na);
        tvf_check_groups(b.data(), x0, x1, r, map.data(), S, fy, &zb, lb.data(), &nb);
        ASSERT_EQ(a, b) << "groups, trial " << trial;
        ASSERT_EQ(za, zb) << "trial " << trial;
        ASSERT_EQ(na, nb) << "trial " << trial;
        ASSERT_EQ(la, lb) << "trial " << trial;
    }
}

/* Random inputs for one segment of groups [x0, x1): every table, weight,
 * delta and byte over its whole range. */
struct SegmentRig {
    // These vectors own the memory that s points into. The rig must outlive every Segment copied
    // from s, and a copy of the rig itself would hold an s that still points into the first one.
    std::vector<uint16_t> lut, match, gain;
    std::vector<uint8_t> refY, refUV, refV, warp, lumaLut, chromaA, chromaB;
    std::vector<int16_t> wRef, wA, wB, dLow, dRef, dU, dV, mask, off[3][3];
    int32_t carry[3];
    tvf::Segment s;

    SegmentRig(std::mt19937 &rng, int x0, int x1)
    {
        // The signed 16-bit rows are sized by the end column, the byte rows and the gain by the
        // segment's length. For x0 = 16 and x1 = 56, n is 64 and groups is 12, which gives refY
        // 104, warp 208 and gain 56 entries.
        const int n = x1 + 8, groups = (x1 - x0) / 4 + 2;
        auto u16 = [&](std::vector<uint16_t> &v, size_t k, uint32_t mask) {
            v.resize(k);
            for (auto &e : v) e = (uint16_t)(rng() & mask);
        };
        auto u8 = [&](std::vector<uint8_t> &v, size_t k) {
            v.resize(k);
            for (auto &e : v) e = (uint8_t)rng();
        };
        auto s16 = [&](std::vector<int16_t> &v, int lo, int hi) {
            v.resize(n);
            // Both ends can occur: for -300..300 the modulus is 601.
            for (auto &e : v) e = (int16_t)(lo + (int)(rng() % (uint32_t)(hi - lo + 1)));
        };
        /* weights of either kind: plausible Q8 ones, or any 16-bit value */
        const bool wild = rng() & 1;
        u16(lut, TVF_LUT_ENTRIES, 0xFFFF);
        // This has to follow the fill of the whole table, which would otherwise overwrite the
        // weights. It limits them to 0..256, where 256 is one in Q8.
        if (!wild)
            for (int k = 0; k < 256; k++) lut[TVF_LUT_WEIGHT + k] = (uint16_t)(rng() % 257);
        u16(match, 256, wild ? 0xFFFF : 0x3FFF);
        u16(gain, 4 * groups + 8, wild ? 0xFFFF : 0x7FF);
        u8(refY, 8 * groups + 8);
        u8(refUV, 4 * groups + 8);
        u8(refV, 2 * groups + 8);
        u8(warp, 16 * groups + 16);
        u8(lumaLut, 4096);
        u8(chromaA, 4096);
        u8(chromaB, 4096);
        const int wlo = wild ? -32768 : 0, whi = wild ? 32767 : 256;
        s16(wRef, wlo, whi);
        s16(wA, wlo, whi);
        s16(wB, wlo, whi);
        s16(dLow, -300, 300);
        s16(dRef, -300, 300);
        s16(dU, -200, 200);
        s16(dV, -200, 200);
        s16(mask, wild ? -32768 : 0, wild ? 32767 : 256);
        for (auto &f : off)
            for (int k = 0; k < 3; k++) s16(f[k], wild ? -32768 : 0, wild ? 32767 : 512);
        for (int32_t &c : carry) c = wild ? (int32_t)rng() : (int32_t)(rng() % 32769);
        s = tvf::Segment();
        s.x0 = x0;
        s.x1 = x1;
        s.refY = refY.data();
        s.refUV = refUV.data();
        s.refV = refV.data();
        s.warp = warp.data();
        s.lut = lut.data();
        // The three curves are views into the same table as s.lut, not tables of their own.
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
        // The kernels update the carry through this pointer, so a caller that runs two of them
        // must give each its own array, as compareOne does.
        s.carry = carry;
        for (int f = 0; f < 3; f++)
            for (int k = 0; k < 3; k++) s.off[f][k] = off[f][k].data();
    }
};

/* Runs the vector and the scalar kernel on copies of one rig and compares
 * every output byte and the carry. */
template <int NF, class V, class In> void compareOne(std::mt19937 &rng, int tone, const char *name)
{
    // Starts are 0, 4, 8, 12 or 16 and lengths 0 to 156 in steps of 4. A length of zero is a valid
    // draw: x1 then equals x0 and the two kernels must still agree.
    const int x0 = 4 * (int)(rng() % 5), x1 = x0 + 4 * (int)(rng() % 40);
    SegmentRig a(rng, x0, x1);
    int32_t carryA[3], carryB[3];
    for (int k = 0; k < 3; k++) carryA[k] = carryB[k] = a.carry[k];
    // The shift runs from -1 to 4, so a negative one is covered too.
    const int32_t shift = (int32_t)(rng() % 6) - 1;
    // Outputs are indexed from the segment start, hence the length and not x1. The 8 spare entries
    // keep their fill unless a kernel writes past the end.
    const size_t outN = (size_t)(x1 - x0) + 8;
    tvf::Segment sa = a.s, sb = a.s;
    sa.carry = carryA;
    sb.carry = carryB;
    if (tone) {
        const bool chroma = rng() & 1;
        std::vector<uint8_t> ya(outN, 0xEE), ua(outN, 0xEE), yb(outN, 0xEE), ub(outN, 0xEE);
        tvf::fuse<NF, V, tvf::OutTone, In>(sa, tvf::OutTone(ya.data(), ua.data(), a.gain.data(), a.lumaLut.data(),
                                                            a.chromaA.data(), a.chromaB.data(), shift, chroma));
        tvf::fuse_scalar<NF, V, tvf::OutTone, In>(sb, tvf::OutTone(yb.data(), ub.data(), a.gain.data(),
                                                                   a.lumaLut.data(), a.chromaA.data(),
                                                                   a.chromaB.data(), shift, chroma));
        ASSERT_EQ(ya, yb) << name << " tone luma, x0 " << x0 << " x1 " << x1;
        ASSERT_EQ(ua, ub) << name << " tone chroma, x0 " << x0 << " x1 " << x1;
    } else {
        std::vector<uint16_t> ya(outN, 0xEEEE), ua(outN, 0xEEEE), yb(outN, 0xEEEE), ub(outN, 0xEEEE);
        tvf::fuse<NF, V, tvf::Out16, In>(sa, tvf::Out16(ya.data(), ua.data(), shift));
        tvf::fuse_scalar<NF, V, tvf::Out16, In>(sb, tvf::Out16(yb.data(), ub.data(), shift));
        ASSERT_EQ(ya, yb) << name << " luma, x0 " << x0 << " x1 " << x1;
        ASSERT_EQ(ua, ub) << name << " chroma, x0 " << x0 << " x1 " << x1;
    }
    for (int k = 0; k < 3; k++) ASSERT_EQ(carryA[k], carryB[k]) << name << " carry " << k;
}

template <int NF, class V> void compareLayouts(std::mt19937 &rng, const char *name)
{
    // Each of the six calls draws a new rig from the shared generator, so layouts are not compared
    // with one another, only vector with scalar.
    for (int tone = 0; tone < 2; tone++) {
        compareOne<NF, V, tvf::SemiPlanarIn>(rng, tone, name);
        compareOne<NF, V, tvf::PlanarIn>(rng, tone, name);
        compareOne<NF, V, tvf::PackedIn>(rng, tone, name);
    }
}

TEST(SimdKernels, GridCellRowMatchesScalarOnRandomRows)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 400; trial++) {
        const int S = 3 + (int)(rng() % 120), rows = 2 + (int)(rng() % 4);
        std::vector<int32_t> map((size_t)S * rows);
        /* values of any 32-bit size wrap in the products */
        const bool full = trial & 1;
        for (auto &v : map) v = full ? (int32_t)rng() : (int32_t)(rng() % 4097) - 2048;
        const int x1 = (int)(rng() % (uint32_t)(8 * S + 40)) + 1;
        int x0 = (int)(rng() % (uint32_t)x1);
        if (trial % 4 < 2) x0 &= ~3;
        const int r = (int)(rng() % (uint32_t)(rows - 1));
        // Every tenth trial takes any 32-bit value, the others 0..8.
        const int fy = trial % 10 == 9 ? (int)rng() : (int)(rng() % 9);
        std::vector<int16_t> a(x1 + 16, kUntouched), b(x1 + 16, kUntouched);
        tvf_cell_groups_scalar(a.data(), x0, x1, r, map.data(), S, fy);
        tvf_cell_groups(b.data(), x0, x1, r, map.data(), S, fy);
        ASSERT_EQ(a, b) << "trial " << trial << " x0 " << x0 << " x1 " << x1 << " S " << S;
    }
}

TEST(SimdKernels, FusionKernelsMatchScalarOnRandomSegments)
{
    using namespace tvf;
    std::mt19937 rng(23);
    // Thirteen variants in six combinations make 78 comparisons per trial, 4680 in all.
    for (int trial = 0; trial < 60; trial++) {
        compareLayouts<1, PlainVariant>(rng, "1 plain");
        compareLayouts<1, MatchRefVariant>(rng, "1 match ref");
        compareLayouts<1, BlockOffsetVariant<false>>(rng, "1 block offset");
        compareLayouts<2, PlainVariant>(rng, "2 plain");
        compareLayouts<2, MatchVariant>(rng, "2 match");
        compareLayouts<2, MatchOverVariant>(rng, "2 match over");
        compareLayouts<2, CompressedChroma<MatchOverVariant, 1>>(rng, "2 compressed");
        compareLayouts<2, BlockOffsetVariant<false>>(rng, "2 block offset low");
        compareLayouts<2, BlockOffsetVariant<true>>(rng, "2 block offset over");
        compareLayouts<3, PlainVariant>(rng, "3 plain");
        compareLayouts<3, MatchVariant>(rng, "3 match");
        compareLayouts<3, CompressedChroma<MatchVariant, 2>>(rng, "3 compressed");
        compareLayouts<3, BlockOffsetVariant<false>>(rng, "3 block offset");
        // A failed ASSERT leaves only the helper it stands in, and the callers carry on. This
        // check stops after the trial that failed instead of repeating the failure for the
        // remaining ones.
        if (HasFatalFailure()) return;
    }
}

} // namespace
