// Planar, packed and tone-mapping fusion kernels against the semi-planar
// kernels on the same pixels (the formats differ only in where chroma sits),
// their partial last groups, and the tone step against the 16-bit result.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

/* One row of random pixel groups from column 0, the segment at [X0, end). */
struct Scene {
    // Kernel calls get reference and output pointers already moved to this column, while weight,
    // delta and mask rows are handed over from column 0. It must stay even, as the runners find
    // the chroma sample at x0 / 2. The eight columns before it hold the sentinel in each result,
    // so a store left of the segment shows.
    static const int X0 = 8;
    // n counts groups of four pixels and W is the row width with eight spare columns on either
    // side: nine groups give the segment [8, 44) in a row of 52.
    int n, W;
    // The chroma rows are allocated W long, but the runners read one sample per two columns. The
    // warp row holds four bytes per column, 16 per group.
    std::vector<uint8_t> refY, refU, refV, warp;
    std::vector<int16_t> wRef, wLow, wOver, mask, dLow, dRef, dU, dV;
    std::vector<uint16_t> lut;
    uint32_t carry[3];

    // The same seed gives the same scene on a given standard library, so a failing seed can be run
    // again. The order of the draws is part of that: a new draw in the middle changes the values
    // after it.
    Scene(int groups, unsigned seed) : n(groups), W(X0 + 4 * groups + 8)
    {
        std::mt19937 rng(seed);
        auto u8 = [&](int lo, int hi) { return (uint8_t)std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto i16 = [&](int lo, int hi) { return (int16_t)std::uniform_int_distribution<int>(lo, hi)(rng); };
        refY.resize(W), refU.resize(W), refV.resize(W), warp.resize(4 * W);
        for (auto *v : {&wRef, &wLow, &wOver, &mask, &dLow, &dRef, &dU, &dV}) v->resize(W);
        for (int x = 0; x < W; ++x) {
            refY[x] = u8(0, 255);
            refU[x] = u8(0, 255), refV[x] = u8(0, 255);
            wRef[x] = i16(0, 256), wLow[x] = i16(0, 256), wOver[x] = i16(0, 256);
            mask[x] = i16(0, 256);
            dLow[x] = i16(-60, 60), dRef[x] = i16(-60, 60), dU[x] = i16(-40, 40), dV[x] = i16(-40, 40);
        }
        for (auto &b : warp) b = u8(0, 255);
        /* zero weights and full masks show up often enough */
        for (int x = 0; x < W; x += 12) wLow[x] = 0, mask[x] = 256;
        // The three curve sections carry different factors (4, 2 and 3), so a kernel that reads
        // another frame's section gets other sums. Entries 768 to 1023 hold the ratio table.
        lut.assign(6016, 0);
        for (int v = 0; v < 256; v++) {
            lut[v] = (uint16_t)(4 * QEV_Degamma_Table[v]);
            lut[256 + v] = (uint16_t)(2 * QEV_Degamma_Table[v]);
            lut[512 + v] = (uint16_t)(3 * QEV_Degamma_Table[v]);
            lut[768 + v] = QEV_Ratio_Table[v];
        }
        // Reciprocals of a weight sum k in Q15: k = 1 gives 32768, k = 256 gives 128, k = 768
        // (three full weights of 256) gives 42. Entry 1024, for a sum of zero, stays 0.
        for (int k = 1; k <= 768; k++) lut[1024 + k] = (uint16_t)(32768 / k);
        // The carry starts from nonzero shares that add up to 32768, so a kernel that ignores or
        // resets the incoming carry can differ from one that uses it.
        carry[0] = 9000, carry[1] = 4000, carry[2] = 32768 - 13000;
    }
    int end() const { return X0 + 4 * n; }
    /* the semi-planar chroma row: U and V of a chroma sample side by side */
    std::vector<uint8_t> interleaved() const
    {
        std::vector<uint8_t> c(W);
        // Columns 8 and 9 take U[4] and V[4]. W is even for any group count, so the last pair is
        // complete.
        for (int x = 0; x + 1 < W; x += 2) c[x] = refU[x >> 1], c[x + 1] = refV[x >> 1];
        return c;
    }
    std::vector<uint8_t> packed() const
    {
        std::vector<uint8_t> p(2 * W);
        for (int x = 0; x < W; ++x) {
            p[2 * x] = refY[x];
            // Each pixel owns two bytes: pixels 8 and 9 become Y8 U4 Y9 V4 in bytes 16 to 19. Even
            // pixels carry U, odd ones V.
            p[2 * x + 1] = (x & 1) ? refV[x >> 1] : refU[x >> 1];
        }
        return p;
    }
};

// A failure trace prints the value as a number counted from 0, so "kernel 3" is K2M. A new value
// needs a case in the switches of the runners and an entry in kAll.
enum Kernel { K3, K3M, K2, K2M, K2M2, K1, K1M };

struct Result {
    std::vector<uint16_t> y, u, v; /* from column 0 */
    uint32_t carry[3];
    // The rows are compared over their whole width, sentinel columns included, so a store outside
    // the segment fails the comparison just as a wrong sum does.
    bool operator==(const Result &o) const
    {
        return y == o.y && u == o.u && v == o.v && std::memcmp(carry, o.carry, sizeof carry) == 0;
    }
};

const uint16_t kSentinel = 0xBEEF;

// Starting point of each runner: output rows full of the sentinel and the scene's carry. K1 and
// K1M are given no carry, so theirs stays at this starting value.
Result blank(const Scene &s)
{
    Result r;
    r.y.assign(s.W, kSentinel), r.u.assign(s.W / 2, kSentinel), r.v.assign(s.W / 2, kSentinel);
    std::memcpy(r.carry, s.carry, sizeof r.carry);
    return r;
}

/* The semi-planar kernel, its output split into U and V. */
Result runNV(const Scene &s, Kernel k, int x0, int x1)
{
    Result r = blank(s);
    std::vector<uint8_t> c = s.interleaved();
    // Interleaved chroma takes as many samples as luma, so both output rows are W long and both
    // pointers below move by the same x0.
    std::vector<uint16_t> oy(s.W, kSentinel), oc(s.W, kSentinel);
    // These kernels take the carry as signed words. Viewing an unsigned array through the signed
    // type of the same width is allowed, and the bits are compared unchanged.
    int32_t *cr = (int32_t *)r.carry;
    const uint8_t *ry = s.refY.data() + x0, *rc = c.data() + x0, *wp = s.warp.data() + 4 * x0;
    const uint16_t *L = s.lut.data(), *dg = QEV_Degamma_Table;
    uint16_t *py = oy.data() + x0, *pc = oc.data() + x0;
    // K2 and K2M2 pair the reference with wOver: they get the warp row 8 bytes into each 16-byte
    // group and the curve offset 256. K2M pairs it with wLow and takes the warp row from the
    // group's start. K1 and K1M take no warp or weight rows and are handed the curve section at
    // 512 directly.
    switch (k) {
    case K3: QEV_CombineNV21NV12_mergecombine(x0, 0, x1, 0, ry, rc, L, 2, py, pc, wp, 0, s.wRef.data(), s.wLow.data(), s.wOver.data(), cr); break;
    case K3M: QEV_CombineNV21NV12_mergecombine_match(x0, 0, x1, 0, ry, rc, L, 2, py, pc, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.wOver.data(), s.mask.data(), cr, dg); break;
    case K2: QEV_CombineNV21NV12_mergecombine2(x0, 0, x1, ry, rc, L, 2, py, pc, wp + 8, 0, s.wRef.data(), s.wOver.data(), 256, cr); break;
    case K2M: QEV_CombineNV21NV12_mergecombine2_match(x0, 0, x1, ry, rc, L, 2, py, pc, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.mask.data(), 0, cr, dg); break;
    case K2M2: QEV_CombineNV21NV12_mergecombine2_match2(x0, 0, x1, ry, rc, L, 2, py, pc, wp + 8, nullptr, s.dRef.data(), nullptr, nullptr, s.wRef.data(), s.wOver.data(), nullptr, 256, cr, dg); break;
    case K1: QEV_CombineNV21NV12_mergecombine3(x0, 0, x1, ry, rc, L + 512, 2, py, pc); break;
    case K1M: QEV_CombineNV21NV12_mergecombine3_match(x0, 0, x1, ry, rc, L + 512, 2, py, pc, s.dRef.data(), s.dU.data(), s.dV.data(), s.mask.data(), dg); break;
    }
    r.y = oy;
    // Chroma columns 8 and 9 go to u[4] and v[4]. Columns the kernel left alone split into
    // sentinels again, so the result still shows where it stored.
    for (int j = 0; j < s.W / 2; ++j) r.u[j] = oc[2 * j], r.v[j] = oc[2 * j + 1];
    return r;
}

// The pointer types come from the I420 kernels, and the I422H table below uses them too: it
// compiles only as long as both families keep the same parameter lists. The initialisers are
// positional and must follow the field order.
struct PlanarNames {
    decltype(&QEV_CombineI420_mergecombine) k3;
    decltype(&QEV_CombineI420_mergecombine_match) k3m;
    decltype(&QEV_CombineI420_mergecombine2) k2;
    decltype(&QEV_CombineI420_mergecombine2_match) k2m;
    decltype(&QEV_CombineI420_mergecombine2_match2) k2m2;
    decltype(&QEV_CombineI420_mergecombine3) k1;
    decltype(&QEV_CombineI420_mergecombine3_match) k1m;
};
const PlanarNames kI420 = {QEV_CombineI420_mergecombine, QEV_CombineI420_mergecombine_match,
                           QEV_CombineI420_mergecombine2, QEV_CombineI420_mergecombine2_match,
                           QEV_CombineI420_mergecombine2_match2, QEV_CombineI420_mergecombine3,
                           QEV_CombineI420_mergecombine3_match};
const PlanarNames kI422H = {QEV_CombineI422H_mergecombine, QEV_CombineI422H_mergecombine_match,
                            QEV_CombineI422H_mergecombine2, QEV_CombineI422H_mergecombine2_match,
                            QEV_CombineI422H_mergecombine2_match2, QEV_CombineI422H_mergecombine3,
                            QEV_CombineI422H_mergecombine3_match};

// The default shift of 2 is the one written into runNV and runPacked, so only results made with it
// can be compared with theirs. The tone test passes its own shift.
Result runPlanar(const PlanarNames &f, const Scene &s, Kernel k, int x0, int x1, int32_t outShift = 2)
{
    Result r = blank(s);
    // Luma moves by x0 and each chroma row by x0 / 2: column 8 starts at chroma sample 4.
    const uint8_t *ry = s.refY.data() + x0, *ru = s.refU.data() + x0 / 2, *rv = s.refV.data() + x0 / 2;
    const uint8_t *wp = s.warp.data() + 4 * x0;
    const uint16_t *L = s.lut.data(), *dg = QEV_Degamma_Table;
    uint16_t *py = r.y.data() + x0, *pu = r.u.data() + x0 / 2, *pv = r.v.data() + x0 / 2;
    uint32_t *cr = r.carry;
    switch (k) {
    case K3: f.k3(x0, x1, ry, ru, rv, L, outShift, py, pu, pv, wp, s.wRef.data(), s.wLow.data(), s.wOver.data(), cr); break;
    case K3M: f.k3m(x0, x1, ry, ru, rv, L, outShift, py, pu, pv, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.wOver.data(), s.mask.data(), cr, dg); break;
    case K2: f.k2(x0, x1, ry, ru, rv, L, outShift, py, pu, pv, wp + 8, s.wRef.data(), s.wOver.data(), 256, cr); break;
    case K2M: f.k2m(x0, x1, ry, ru, rv, L, outShift, py, pu, pv, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.mask.data(), cr, dg); break;
    case K2M2: f.k2m2(x0, x1, ry, ru, rv, L, outShift, py, pu, pv, wp + 8, s.dRef.data(), s.wRef.data(), s.wOver.data(), 256, cr, dg); break;
    case K1: f.k1(x0, x1, ry, ru, rv, L + 512, outShift, py, pu, pv); break;
    case K1M: f.k1m(x0, x1, ry, ru, rv, L + 512, outShift, py, pu, pv, s.dRef.data(), s.dU.data(), s.dV.data(), s.mask.data(), dg); break;
    }
    return r;
}

/* The packed kernel, its output split into luma, U and V. */
Result runPacked(const Scene &s, Kernel k, int x0, int x1)
{
    Result r = blank(s);
    std::vector<uint8_t> ref = s.packed();
    std::vector<uint16_t> o(2 * s.W, kSentinel);
    // Two bytes per pixel in the packed reference, but four per column in the warp row, the same
    // warp data as in the other formats.
    const uint8_t *rp = ref.data() + 2 * x0, *wp = s.warp.data() + 4 * x0;
    const uint16_t *L = s.lut.data(), *dg = QEV_Degamma_Table;
    uint16_t *po = o.data() + 2 * x0;
    uint32_t *cr = r.carry;
    switch (k) {
    case K3: QEV_CombineYUYV422_mergecombine(x0, 0, x1, 0, rp, L, 2, po, wp, 0, s.wRef.data(), s.wLow.data(), s.wOver.data(), cr); break;
    case K3M: QEV_CombineYUYV422_mergecombine_match(x0, 0, x1, 0, rp, L, 2, po, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.wOver.data(), s.mask.data(), cr, dg); break;
    case K2: QEV_CombineYUYV422_mergecombine2(x0, 0, x1, rp, L, 2, po, wp + 8, 0, s.wRef.data(), s.wOver.data(), 256, cr); break;
    case K2M: QEV_CombineYUYV422_mergecombine2_match(x0, 0, x1, rp, L, 2, po, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.mask.data(), 0, cr, dg); break;
    case K2M2: QEV_CombineYUYV422_mergecombine2_match2(x0, 0, x1, rp, L, 2, po, wp + 8, nullptr, s.dRef.data(), nullptr, nullptr, s.wRef.data(), s.wOver.data(), nullptr, 256, cr, dg); break;
    case K1: QEV_CombineYUYV422_mergecombine3(x0, 0, x1, rp, L + 512, 2, po); break;
    case K1M: QEV_CombineYUYV422_mergecombine3_match(x0, 0, x1, rp, L + 512, 2, po, s.dRef.data(), s.dU.data(), s.dV.data(), s.mask.data(), dg); break;
    }
    for (int x = 0; x < s.W; ++x) r.y[x] = o[2 * x];
    // Two pixels take four output samples, Y U Y V. Chroma pair 4 thus sits at samples 17 and 19,
    // between the luma samples of pixels 8 and 9 and behind the latter.
    for (int j = 0; j < s.W / 2; ++j) r.u[j] = o[4 * j + 1], r.v[j] = o[4 * j + 3];
    return r;
}

const Kernel kAll[] = {K3, K3M, K2, K2M, K2M2, K1, K1M};

/* The semi-planar kernels are the reference: same pixels, same sums, only
 * the chroma bytes are found elsewhere. */
TEST(PlanarKernels, EveryVariantMatchesTheSemiPlanarKernel)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const Scene s(9, seed);
        for (Kernel k : kAll) {
            SCOPED_TRACE(testing::Message() << "kernel " << k << " seed " << seed);
            // The reference runs once and three results are held against it. The check tells which
            // format differs but not at which sample.
            const Result want = runNV(s, k, Scene::X0, s.end());
            EXPECT_TRUE(runPlanar(kI420, s, k, Scene::X0, s.end()) == want);
            EXPECT_TRUE(runPlanar(kI422H, s, k, Scene::X0, s.end()) == want);
            EXPECT_TRUE(runPacked(s, k, Scene::X0, s.end()) == want);
        }
    }
}

/* A segment ending inside a group stores no pixel at or past its end: five
 * pixels give five luma values and three chroma samples; the carry is that
 * of the whole last group. */
TEST(PlanarKernels, PartialLastGroupStopsAtTheSegmentEnd)
{
    const Scene s(2, 7);
    // Five pixels from column 8 end at 13, one pixel into the second group, columns 12 to 15.
    const int x0 = Scene::X0, x1 = x0 + 5;
    for (Kernel k : kAll) {
        SCOPED_TRACE(testing::Message() << "kernel " << k);
        // The reference runs both groups to their end, since the carry expected from the short
        // segment is the one after the complete second group.
        const Result whole = runNV(s, k, x0, x0 + 8);
        for (const Result &got : {runPlanar(kI420, s, k, x0, x1), runPacked(s, k, x0, x1)}) {
            for (int x = 0; x < s.W; ++x)
                EXPECT_EQ(got.y[x], x >= x0 && x < x1 ? whole.y[x] : kSentinel) << "luma " << x;
            for (int j = 0; j < s.W / 2; ++j) {
                // Pixels 8 to 12 need chroma samples 4, 5 and 6. In the packed row V[6] lies at
                // sample 27, beside the luma of pixel 13 at sample 26: the chroma must be stored
                // while that luma keeps the sentinel.
                const bool in = j >= x0 / 2 && j < x0 / 2 + 3;
                EXPECT_EQ(got.u[j], in ? whole.u[j] : kSentinel) << "U " << j;
                EXPECT_EQ(got.v[j], in ? whole.v[j] : kSentinel) << "V " << j;
            }
            EXPECT_EQ(std::memcmp(got.carry, whole.carry, sizeof got.carry), 0);
        }
    }
}

/* Weights far beyond Q8 (the block maps' markers) keep the reciprocal index
 * inside its table: a table that ends at the entry of 768 (read past it, the
 * address checker stops the test) gives what a table with garbage behind
 * that entry gives. */
TEST(PlanarKernels, HugeWeightSumsStayInTheReciprocalTable)
{
    Scene s(4, 11);
    // Three such weights add up to 98301 and two to 65534, both far past the last reciprocal
    // entry, 768.
    for (int x = 0; x < s.W; ++x) s.wRef[x] = s.wLow[x] = s.wOver[x] = 32767;
    // The copy has to come after the weights are set and before the table is cut, so that the two
    // scenes differ only behind entry 1792.
    Scene garbage = s;
    for (size_t k = 1024 + 769; k < garbage.lut.size(); ++k) garbage.lut[k] = 0xFFFF;
    s.lut.resize(1024 + 769);
    // Resizing alone keeps the old storage, and a read past the end would land in memory the
    // vector still owns. Giving it back lets the address checker see such a read.
    s.lut.shrink_to_fit();
    for (Kernel k : {K3M, K2M, K3}) EXPECT_TRUE(runPlanar(kI420, s, k, Scene::X0, s.end()) ==
                                                runPlanar(kI420, garbage, k, Scene::X0, garbage.end()));
}

/* Tone kernels: the 16-bit twin's result through the gain row and the tone
 * tables. With lOutShift 0 the fused luma reaches 65535, whose product with
 * a large gain does not fit 32 signed bits. */
TEST(PlanarKernels, ToneKernelsAreTheTwinThroughTheTables)
{
    const Scene s(9, 5);
    std::vector<uint8_t> lumaTone(4096), chromaTone(4096);
    // The luma table wraps in its byte (entry 4095 is 895, stored as 127) and the chroma table
    // falls from 255 to 0, so swapping the two tables changes the output.
    for (int i = 0; i < 4096; ++i) lumaTone[i] = (uint8_t)((i * 7) >> 5), chromaTone[i] = (uint8_t)(255 - (i >> 4));
    std::vector<uint16_t> gain(s.W);
    // Every third column has the largest gain. The others grow with the column, 8816 at column 8,
    // so a gain row read at a wrong offset gives other values.
    for (int x = 0; x < s.W; ++x) gain[x] = (uint16_t)(x % 3 == 0 ? 65535 : 1000 + 977 * x);
    for (int32_t outShift : {0, 2}) {
        for (Kernel k : {K3M, K2M, K2M2, K1M}) {
            SCOPED_TRACE(testing::Message() << "kernel " << k << " shift " << outShift);
            // The twin uses the same scene and shift and supplies the 16-bit values from which the
            // expected bytes are computed below.
            const Result twin = runPlanar(kI422H, s, k, Scene::X0, s.end(), outShift);
            std::vector<uint8_t> oy(s.W, 0xAB), ou(s.W / 2, 0xAB), ov(s.W / 2, 0xAB);
            uint32_t carry[3];
            std::memcpy(carry, s.carry, sizeof carry);
            const int x0 = Scene::X0, x1 = s.end();
            const uint8_t *ry = s.refY.data() + x0, *ru = s.refU.data() + x0 / 2, *rv = s.refV.data() + x0 / 2;
            const uint8_t *wp = s.warp.data() + 4 * x0;
            const uint16_t *L = s.lut.data(), *dg = QEV_Degamma_Table, *g = gain.data() + x0;
            uint8_t *py = oy.data() + x0, *pu = ou.data() + x0 / 2, *pv = ov.data() + x0 / 2;
            const uint8_t *lt = lumaTone.data(), *ct = chromaTone.data();
            switch (k) {
            case K3M: QEV_CombineI422H_mergecombine_matchTone(x0, x1, ry, ru, rv, L, outShift, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.wOver.data(), s.mask.data(), carry, dg, g, lt, ct, py, pu, pv); break;
            case K2M: QEV_CombineI422H_mergecombine2_matchTone(x0, x1, ry, ru, rv, L, outShift, wp, s.dLow.data(), s.dRef.data(), s.dU.data(), s.dV.data(), s.wRef.data(), s.wLow.data(), s.mask.data(), carry, dg, g, lt, ct, py, pu, pv); break;
            case K2M2: QEV_CombineI422H_mergecombine2_match2Tone(x0, x1, ry, ru, rv, L, outShift, wp + 8, s.dRef.data(), s.wRef.data(), s.wOver.data(), 256, carry, dg, g, lt, ct, py, pu, pv); break;
            // K1M comes here. It takes no carry, so the local copy keeps its starting value, as
            // the twin's does, and the comparison below still holds.
            default: QEV_CombineI422H_mergecombine3_matchTone(x0, x1, ry, ru, rv, L + 512, outShift, s.dRef.data(), s.dU.data(), s.dV.data(), s.mask.data(), dg, g, lt, ct, py, pu, pv); break;
            }
            for (int x = x0; x < x1; ++x) {
                // The gain is Q12, 4096 meaning one: luma 100 with gain 8816 gives index 215. The
                // largest product, 65535 * 65535, gives 1048544 and needs the 64-bit type and the
                // clamp to the table's last entry.
                int64_t t = ((int64_t)twin.y[x] * gain[x]) >> 12;
                t = t > 4095 ? 4095 : t;
                ASSERT_EQ(oy[x], lumaTone[t]) << "luma " << x;
            }
            for (int j = x0 / 2; j < x1 / 2; ++j) {
                // Chroma takes no gain. Dividing the fused value by four maps the 14-bit range 0
                // to 16383 onto the 4096 table entries.
                ASSERT_EQ(ou[j], chromaTone[twin.u[j] >> 2]) << "U " << j;
                ASSERT_EQ(ov[j], chromaTone[twin.v[j] >> 2]) << "V " << j;
            }
            EXPECT_EQ(std::memcmp(carry, twin.carry, sizeof carry), 0);
        }
    }
}

/* Art kernels: the chroma distance from neutral grows as the output luma
 * falls (4448 / 1024 for U and 3648 / 1024 for V at luma 0), neutral stays
 * neutral, and distances past the 14-bit range clamp. */
TEST(PlanarKernels, ArtChromaGainFollowsTheOutputLuma)
{
    struct Case {
        uint8_t u, v, lumaOut;
        uint16_t wantU, wantV; /* chroma table entries (identity table) */
    };
    // In the third row U is 10 steps above neutral, 640 in 14 bits: 640 * 4448 / 1024 = 2780, a
    // quarter of it is 695, entry 2743. V is 10 below: 2280, then 570, entry 1478. In the last row
    // the sums would be 10874 and -5248, outside the table at both ends.
    const Case cases[] = {
        {128, 128, 0, 2048, 2048},   /* neutral at any luma */
        {128, 128, 255, 2048, 2048},
        {138, 118, 0, 2048 + 4448 * 640 / 1024 / 4, 2048 - 3648 * 640 / 1024 / 4},
        {255, 0, 0, 4095, 0},        /* clamped */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.u << "," << (int)c.v << " luma " << (int)c.lumaOut);
        std::vector<uint8_t> refY(8, 10), refU(4, c.u), refV(4, c.v);
        // One row of zeros serves as the three delta rows and as the mask, so the expected entries
        // depend on the input chroma and the output luma alone.
        std::vector<int16_t> zero(8, 0);
        std::vector<uint16_t> curve(256, 1000), gain(8, 4096);
        // Every entry is the same, so the output luma is the case's value whatever the fused luma
        // comes to.
        std::vector<uint8_t> lumaTone(4096, c.lumaOut);
        std::vector<uint16_t> chroma16(4096);
        /* a 16-bit identity cannot sit in bytes: read the index back through
         * two tables, its high and its low part */
        std::vector<uint8_t> hi(4096), lo(4096);
        // Entry 2743 reads back as 171 and 7, and 171 * 16 + 7 is 2743 again. The two calls must
        // agree in every other input for the parts to belong together.
        for (int i = 0; i < 4096; ++i) hi[i] = (uint8_t)(i >> 4), lo[i] = (uint8_t)(i & 15);
        uint8_t oy[8], ouH[4], ovH[4], ouL[4], ovL[4];
        QEV_CombineI422H_mergecombine3_matchTone1(0, 4, refY.data(), refU.data(), refV.data(), curve.data(), 2,
                                                  zero.data(), zero.data(), zero.data(), zero.data(),
                                                  QEV_Degamma_Table, gain.data(), lumaTone.data(), hi.data(), oy,
                                                  ouH, ovH);
        QEV_CombineI422H_mergecombine3_matchTone1(0, 4, refY.data(), refU.data(), refV.data(), curve.data(), 2,
                                                  zero.data(), zero.data(), zero.data(), zero.data(),
                                                  QEV_Degamma_Table, gain.data(), lumaTone.data(), lo.data(), oy,
                                                  ouL, ovL);
        EXPECT_EQ(ouH[0] * 16 + ouL[0], c.wantU);
        EXPECT_EQ(ovH[0] * 16 + ovL[0], c.wantV);
    }
}

} // namespace
