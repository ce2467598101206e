// Tone kernels of the tone road against the plain road's 16-bit kernels
// followed by the tone step, the family differences, and the block-offset
// kernels' offsets.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/engine_handle.h"

namespace {

// Builds one random segment of pixel groups and runs it through kernels picked by Kernel, in three
// forms: 16-bit output, tone output and block offsets. Rows owns all inputs and outputs, and its
// run methods hide the different argument lists, so a test makes one Rows per run and compares
// their outputs and carries. The 16-bit result plus wantY and wantC gives the expected tone bytes.
// Other tests put recognisable tables in place of the random ones, so that an output byte tells
// which table entry was read. A run changes the carry, so a second run on the same Rows does not
// start afresh.
std::vector<uint16_t> makeLut()
{
    std::vector<uint16_t> lut(6016, 0);
    // The three curve slots hold the same curve, so a pixel value maps alike whichever frame it
    // comes from.
    for (int v = 0; v < 256; v++) {
        lut[v] = lut[256 + v] = lut[512 + v] = (uint16_t)(4 * QEV_Degamma_Table[v]);
        lut[768 + v] = QEV_Ratio_Table[v];
    }
    // Reciprocals in units of 1/32768: entry 3 is 10922 and entry 256 is 128. Counting starts at 1
    // because of the division; entry 0 keeps the zero from the fill.
    for (int k = 1; k <= 768; k++) lut[1024 + k] = (uint16_t)(32768 / k);
    return lut;
}

// Chooses the frames that take part: K3 is given reference, low and over weights, K2Low reference
// and low, K2Over reference and over, K1 none. Failure messages print it as 0 to 3.
enum Kernel { K3, K2Low, K2Over, K1 };

/* One segment of random groups starting at column X0, with 16-bit and 8-bit
 * outputs, a random gain line and random tone tables. */
struct Rows {
    // A start other than zero exposes a mix-up between rows passed from column 0 and rows passed
    // from the segment's first pixel.
    static const int X0 = 8;
    int n;
    std::vector<uint8_t> refY, refUV, warp;
    std::vector<int16_t> wRef, wLow, wOver, mask, dLow, dRef, dU, dV;
    std::vector<uint16_t> lut, gain, out16Y, out16UV;
    std::vector<uint8_t> lumaLut, chromaLut, outY, outUV;
    std::vector<int16_t> off[9]; /* block-offset rows: Y, Ca, Cb of ref, low, over */
    // Passed to the kernels, which update it in place, except in the K1 calls, where it keeps
    // these values.
    int32_t carry[3] = {0, 0, 32768};

    Rows(int groups, uint32_t seed) : n(groups), lut(makeLut())
    {
        // Four columns more than the segment needs: with 7 groups the segment is 8..35 and W is
        // 40, so outY[36] exists and can be checked for stray writes.
        const int W = X0 + 4 * n + 4;
        std::mt19937 rng(seed);
        auto rnd = [&](int lo, int hi) { return lo + (int)(rng() % (uint32_t)(hi - lo + 1)); };
        auto fill8 = [&](std::vector<uint8_t> &v, size_t k, int lo, int hi) {
            v.resize(k);
            for (auto &e : v) e = (uint8_t)rnd(lo, hi);
        };
        auto fill16 = [&](std::vector<int16_t> &v, int lo, int hi) {
            v.resize(W);
            for (auto &e : v) e = (int16_t)rnd(lo, hi);
        };
        fill8(refY, W, 33, 191); /* no shadow or highlight replacement */
        fill8(refUV, W, 0, 255);
        // A group of four pixels takes 16 bytes: 8 of the low frame, then 8 of the over frame,
        // with luma in the even bytes and chroma in the odd ones. The loop below narrows the luma
        // bytes only.
        fill8(warp, 4 * W + 16, 0, 255);
        for (int x = 0; x < W; x++)
            for (int k = 0; k < 4; k++) {
                warp[4 * x + 2 * k] = (uint8_t)rnd(33, 191);
                warp[4 * x + 8 + 2 * k] = (uint8_t)rnd(33, 191);
            }
        // The reference weight is at least 1, so the weights of a column never add up to zero.
        fill16(wRef, 1, 256), fill16(wLow, 0, 256), fill16(wOver, 0, 256);
        // With zero deltas and mask, runTone can be compared with runOffset, which passes null for
        // them.
        fill16(mask, 0, 0), fill16(dLow, 0, 0), fill16(dRef, 0, 0), fill16(dU, 0, 0), fill16(dV, 0, 0);
        gain.resize(W);
        for (auto &g : gain) g = (uint16_t)rnd(512, 2048);
        fill8(lumaLut, 4096, 0, 255);
        // Two tables of 4096 entries one after the other.
        fill8(chromaLut, 8192, 0, 255);
        out16Y.assign(W, 0), out16UV.assign(W, 0);
        // 7 marks a byte as not written. The random tables can also yield 7, so finding it does
        // not prove that nothing was stored there.
        outY.assign(W, 7), outUV.assign(W, 7);
        for (auto &o : off) o.assign(W, 0);
        // A luma offset row is neutral at 256, a chroma offset row at 0. A test that wants +40 on
        // luma therefore stores 296.
        for (int f = 0; f < 3; f++) off[3 * f].assign(W, 256);
    }
    int end() const { return X0 + 4 * n; }
    /* luma weights of 256: a frame alone gets exactly 32768 */
    void exactWeights()
    {
        // Entry 256 of the reciprocals is 128, and 256 * 128 is 32768 without any rounding loss.
        for (int v = 0; v < 256; v++) lut[768 + v] = 256;
    }

    void run16(Kernel k, bool lpi)
    {
        // Pixel, gain and output pointers start at the segment's first pixel, while weights,
        // deltas, mask and offsets are passed from column 0 together with the start column X0. The
        // other run methods do the same; shifting one kind to the other convention would read the
        // wrong columns.
        const uint16_t *L = lut.data(), *m = QEV_Degamma_Table;
        const uint8_t *ry = &refY[X0], *rc = &refUV[X0], *wp = &warp[4 * X0];
        uint16_t *oy = &out16Y[X0], *oc = &out16UV[X0];
        auto k3 = lpi ? QEV_CombineLPI422H_mergecombine_match : QEV_CombineNV21NV12_mergecombine_match;
        auto k2 = lpi ? QEV_CombineLPI422H_mergecombine2_match : QEV_CombineNV21NV12_mergecombine2_match;
        auto k2o = lpi ? QEV_CombineLPI422H_mergecombine2_match2 : QEV_CombineNV21NV12_mergecombine2_match2;
        // The digit in the name is not the number of frames: mergecombine3 is the one-frame
        // kernel, and the name without a digit takes all three.
        auto k1 = lpi ? QEV_CombineLPI422H_mergecombine3_match : QEV_CombineNV21NV12_mergecombine3_match;
        switch (k) {
        case K3:
            k3(X0, 0, end(), 0, ry, rc, L, 2, oy, oc, wp, dLow.data(), dRef.data(), dU.data(), dV.data(), wRef.data(),
               wLow.data(), wOver.data(), mask.data(), carry, m);
            break;
        case K2Low:
            k2(X0, 0, end(), ry, rc, L, 2, oy, oc, wp, dLow.data(), dRef.data(), dU.data(), dV.data(), wRef.data(),
               wLow.data(), mask.data(), 0, carry, m);
            break;
        case K2Over:
            // Adding 8 skips the low frame's half of the first group, so the kernel sees the over
            // frame where K2Low sees the low one.
            k2o(X0, 0, end(), ry, rc, L, 2, oy, oc, wp + 8, dLow.data(), dRef.data(), dU.data(), dV.data(),
                wRef.data(), wOver.data(), mask.data(), 256, carry, m);
            break;
        case K1:
            k1(X0, 0, end(), ry, rc, L + 512, 2, oy, oc, dRef.data(), dU.data(), dV.data(), mask.data(), m);
            break;
        }
    }

    void runTone(Kernel k, bool lpi, int row)
    {
        const uint16_t *L = lut.data(), *m = QEV_Degamma_Table, *g = &gain[X0];
        const uint8_t *ry = &refY[X0], *rc = &refUV[X0], *wp = &warp[4 * X0];
        const uint8_t *yl = lumaLut.data(), *cl = chromaLut.data();
        uint8_t *oy = &outY[X0], *oc = &outUV[X0];
        auto k3 = lpi ? QEV_CombineLPI422H_mergecombine_matchTone : QEV_CombineNV21NV12_mergecombine_matchTone;
        auto k2 = lpi ? QEV_CombineLPI422H_mergecombine2_matchTone : QEV_CombineNV21NV12_mergecombine2_matchTone;
        auto k2o = lpi ? QEV_CombineLPI422H_mergecombine2_match2Tone : QEV_CombineNV21NV12_mergecombine2_match2Tone;
        auto k1 = lpi ? QEV_CombineLPI422H_mergecombine3_matchTone : QEV_CombineNV21NV12_mergecombine3_matchTone;
        switch (k) {
        case K3:
            // The two null pointers stand where run16 passes its 16-bit outputs; the results go to
            // outY and outUV instead.
            k3(X0, row, end(), 0, ry, rc, L, 2, nullptr, nullptr, wp, dLow.data(), dRef.data(), dU.data(), dV.data(),
               wRef.data(), wLow.data(), wOver.data(), mask.data(), carry, m, g, yl, 25, cl, oy, oc);
            break;
        case K2Low:
            k2(X0, row, end(), ry, rc, L, 2, nullptr, nullptr, wp, dLow.data(), dRef.data(), dU.data(), dV.data(),
               wRef.data(), wLow.data(), mask.data(), 0, carry, m, g, yl, 25, cl, oy, oc);
            break;
        case K2Over:
            k2o(X0, row, end(), ry, rc, L, 2, nullptr, nullptr, wp + 8, dLow.data(), dRef.data(), dU.data(),
                dV.data(), wRef.data(), wOver.data(), mask.data(), 256, carry, m, g, yl, 25, cl, oy, oc);
            break;
        case K1:
            k1(X0, row, end(), ry, rc, L + 512, 2, nullptr, nullptr, dRef.data(), dU.data(), dV.data(), mask.data(),
               m, g, yl, 25, cl, oy, oc);
            break;
        }
    }

    void runOffset(Kernel k, bool lpi, int row)
    {
        const uint16_t *L = lut.data(), *g = &gain[X0];
        const uint8_t *ry = &refY[X0], *rc = &refUV[X0], *wp = &warp[4 * X0];
        const uint8_t *yl = lumaLut.data(), *cl = chromaLut.data();
        uint8_t *oy = &outY[X0], *oc = &outUV[X0];
        const int16_t *o[9];
        for (int i = 0; i < 9; i++) o[i] = off[i].data();
        /* o[3f + a]: frame f (ref, low, over), map a (Y, Ca, Cb) */
        switch (k) {
        // After the luma rows the kernels take the Cb rows (2, 5, 8) and then the Ca rows (1, 4,
        // 7). With neutral offsets a swap would go unnoticed; the last check of this file, with
        // different Ca and Cb offsets, reveals it for K1.
        case K3:
            (lpi ? QEV_CombineLPI422H_mergecombine_matchnew : QEV_CombineNV21NV12_mergecombine_matchnew)(
                nullptr, X0, row, end(), 0, ry, rc, L, 2, nullptr, nullptr, wp, wRef.data(), wLow.data(),
                wOver.data(), nullptr, carry, nullptr, g, yl, 25, cl, oy, oc, o[0], o[3], o[6], o[2], o[5], o[8],
                o[1], o[4], o[7]);
            break;
        case K2Low:
            (lpi ? QEV_CombineLPI422H_mergecombine2_matchnew : QEV_CombineNV21NV12_mergecombine2_matchnew)(
                nullptr, X0, row, end(), ry, rc, L, 2, nullptr, nullptr, wp, nullptr, nullptr, nullptr, nullptr,
                wRef.data(), wLow.data(), nullptr, 0, carry, nullptr, g, yl, 25, cl, oy, oc, o[0], o[3], nullptr,
                o[2], o[5], nullptr, o[1], o[4]);
            break;
        case K2Over:
            (lpi ? QEV_CombineLPI422H_mergecombine2_match2new : QEV_CombineNV21NV12_mergecombine2_match2new)(
                nullptr, X0, row, end(), ry, rc, L, 2, nullptr, nullptr, wp + 8, wRef.data(), wOver.data(), nullptr,
                256, carry, nullptr, g, yl, 25, cl, oy, oc, o[0], nullptr, o[6], o[2], nullptr, o[8], o[1], nullptr,
                o[7]);
            break;
        case K1:
            (lpi ? QEV_CombineLPI422H_mergecombine3_matchnew : QEV_CombineNV21NV12_mergecombine3_matchnew)(
                nullptr, X0, row, end(), ry, rc, L, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                g, yl, 25, cl, oy, oc, o[0], o[2], o[1]);
            break;
        }
    }

    /* The tone step applied to the 16-bit result (chroma table base: the
     * table of each byte). */
    uint8_t wantY(int x) const
    {
        // The product is taken in 64 bits because two full 16-bit factors overflow int. A gain of
        // 1024 divides by 4: 1000 gives index 250.
        int t = (int)(((int64_t)out16Y[x] * gain[x]) >> 12);
        t = t < 0 ? 0 : t > 4095 ? 4095 : t;
        return lumaLut[t];
    }
    uint8_t wantC(int x, int base) const { return chromaLut[base + (out16UV[x] >> 2)]; }
};

const Kernel kAll[] = {K3, K2Low, K2Over, K1};

TEST(ToneKernels, EqualTheSixteenBitKernelsFollowedByTheToneStep)
{
    for (uint32_t seed = 1; seed <= 6; seed++)
        for (Kernel k : kAll) {
            Rows a(7, seed);
            // Copied before either run, so both start from the same pixels, tables and carry.
            Rows b = a;
            a.run16(k, false);
            // An even row, as the NV kernels leave chroma unwritten on odd ones.
            b.runTone(k, false, 4);
            for (int x = Rows::X0; x < a.end(); x++) {
                ASSERT_EQ(b.outY[x], a.wantY(x)) << "kernel " << k << " x " << x;
                ASSERT_EQ(b.outUV[x], a.wantC(x, 0)) << "kernel " << k << " x " << x;
            }
            if (k != K1) {
                for (int i = 0; i < 3; i++) EXPECT_EQ(a.carry[i], b.carry[i]);
            }
            EXPECT_EQ(b.outY[a.end()], 7); /* nothing past the segment */
        }
}

TEST(ToneKernels, GainScalesTheLumaIndexAndIsLimitedToTheTable)
{
    Rows r(2, 3);
    // Each table byte is its index divided by 16, so the output shows which entry was read.
    for (int x = 0; x < (int)r.lumaLut.size(); x++) r.lumaLut[x] = (uint8_t)(x >> 4);
    for (auto &v : r.refY) v = 100;
    const int v16 = 4 * QEV_Degamma_Table[100];
    // A gain of 1024 gives v16 / 4 as the index and 512 half of that; 65535 is almost 16 times v16
    // and must stop at entry 4095, which holds 255.
    struct { uint16_t g; int want; } cases[] = {
        {1024, v16 >> 2 >> 4}, {0, 0}, {65535, 4095 >> 4}, {512, (v16 * 512 >> 12) >> 4}};
    for (auto c : cases) {
        for (auto &g : r.gain) g = c.g;
        r.gain[Rows::X0 + 2] = 1024; /* each pixel its own gain */
        r.runTone(K1, false, 0);
        EXPECT_EQ(r.outY[Rows::X0], c.want) << c.g;
        EXPECT_EQ(r.outY[Rows::X0 + 2], (v16 >> 2) >> 4);
    }
}

TEST(ToneKernels, NvOddRowsKeepTheSharedChromaRowLpiWritesEveryRow)
{
    for (Kernel k : kAll) {
        Rows a(4, 9);
        a.runTone(k, false, 5);
        for (int x = Rows::X0; x < a.end(); x++) ASSERT_EQ(a.outUV[x], 7);
        Rows b(4, 9);
        b.runOffset(k, false, 5);
        for (int x = Rows::X0; x < b.end(); x++) ASSERT_EQ(b.outUV[x], 7);
        /* the carry is the one an even row leaves */
        Rows c(4, 9), d(4, 9);
        c.runTone(k, false, 5);
        d.runTone(k, false, 6);
        for (int i = 0; i < 3; i++) EXPECT_EQ(c.carry[i], d.carry[i]);
        Rows e(4, 9);
        e.runTone(k, true, 5);
        // Only some change is required, not one at every byte, since the random table may itself
        // return 7.
        int written = 0;
        for (int x = Rows::X0; x < e.end(); x++) written += e.outUV[x] != 7;
        EXPECT_GT(written, 0);
    }
}

TEST(ToneKernels, LpiMapsTheFirstChromaByteThroughTheSecondTableAndDrawsOverChromaToGrey)
{
    /* over frame alone at full weight: its compressed chroma is the result */
    Rows r(2, 4);
    r.exactWeights();
    for (auto &w : r.wRef) w = 0;
    for (auto &w : r.wOver) w = 256;
    // Both tables return the index divided by 16, the second with the top bit flipped, so a byte
    // shows its value and the table it came through.
    for (int x = 0; x < (int)r.chromaLut.size(); x++)
        r.chromaLut[x] = (uint8_t)(((x & 4095) >> 4) ^ (x >= 4096 ? 0x80 : 0));
    const uint8_t bytes[4] = {0, 255, 128, 200};
    const int x = Rows::X0 + 4;
    // Odd bytes of the over half of the second group: for x = 12 these are 57, 59, 61 and 63.
    for (int i = 0; i < 4; i++) r.warp[4 * x + 8 + 1 + 2 * i] = bytes[i];
    r.runTone(K2Over, true, 1);
    /* 0 counts as 32, 255 as 223, 128 as 128; Ca (even bytes) through the second table */
    const int want[4] = {32, 223, 128, 128 + ((3 * 200 - 384) >> 2)};
    for (int i = 0; i < 4; i++) {
        const int c = want[i] ^ ((i & 1) ? 0 : 0x80);
        EXPECT_EQ(r.outUV[x + i], c) << i;
    }
    // The same seed and tables through the NV kernel, where the bytes must come out uncompressed
    // and through the first table.
    Rows n(2, 4);
    n.wRef = r.wRef, n.wOver = r.wOver, n.chromaLut = r.chromaLut, n.warp = r.warp;
    n.exactWeights();
    n.runTone(K2Over, false, 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(n.outUV[x + i], bytes[i]) << i;
}

TEST(ToneKernels, BlockOffsetsWithoutChangeEqualTheToneKernels)
{
    for (Kernel k : kAll)
        for (bool lpi : {false, true}) {
            Rows a(6, 21), b(6, 21);
            a.runTone(k, lpi, 2);
            b.runOffset(k, lpi, 2);
            for (int x = Rows::X0; x < a.end(); x++) ASSERT_EQ(a.outY[x], b.outY[x]) << k << " " << x;
            // For LPI only luma is held to be equal here.
            if (!lpi) {
                for (int x = Rows::X0; x < a.end(); x++) ASSERT_EQ(a.outUV[x], b.outUV[x]) << k << " " << x;
            }
        }
}

TEST(ToneKernels, BlockOffsetsFadeAtTheClippedEndsAndClampTheBytes)
{
    /* one frame alone carries the group: its value is curve[luma + offset] */
    struct Case { Kernel k; int frameLuma, lumaOff, want; } cases[] = {
        {K1, 0, 40, 0},         {K1, 16, 40, 16 + 20},  {K1, 32, 40, 72},
        {K2Low, 255, 40, 255},  {K2Low, 224, -64, 224 - 62}, {K2Low, 100, 40, 140},
        {K2Over, 0, 40, 0},     {K2Over, 32, 40, 52},   {K2Over, 64, 40, 104},
    };
    // The offset fades in with the frame's own luma. The reference gets half of 40 at luma 16 and
    // all of it from 32; the over frame needs 64 for the full offset. The low frame fades towards
    // 255: at 224 it keeps 31/32 of -64, which is -62.
    for (auto c : cases) {
        Rows r(2, 5);
        r.exactWeights();
        for (int x = 0; x < (int)r.lumaLut.size(); x++) r.lumaLut[x] = 0;
        for (auto &w : r.wRef) w = c.k == K1 ? 256 : 0;
        for (auto &w : r.wLow) w = 256;
        for (auto &w : r.wOver) w = 256;
        for (auto &g : r.gain) g = 1024;
        const int x = Rows::X0;
        // Index of the frame in the offset rows; less one, it also picks the low or over half of
        // the warped group.
        const int f = c.k == K1 ? 0 : c.k == K2Low ? 1 : 2;
        if (f == 0)
            for (int k = 0; k < 4; k++) r.refY[x + k] = (uint8_t)c.frameLuma;
        else
            for (int k = 0; k < 4; k++) r.warp[4 * x + 8 * (f - 1) + 2 * k] = (uint8_t)c.frameLuma;
        // Only the entry of the group's first column is changed, yet the check reads the group's
        // last pixel: one offset serves all four.
        r.off[3 * f][x] = (int16_t)(256 + c.lumaOff);
        /* the luma table marks the index of the expected value */
        const int idx = QEV_Degamma_Table[c.want];
        // With a gain of 1024 the factor 4 in the curve cancels out, so the index is the plain
        // curve value. All other entries are 0, so 200 appears only if the index is right.
        r.lumaLut[idx] = 200;
        r.runOffset(c.k, true, 0);
        EXPECT_EQ(r.outY[x + 3], 200) << "kernel " << c.k << " luma " << c.frameLuma;
    }
    /* chroma: 250 + 10 gives 255, 5 - 10 gives 0 */
    Rows r(2, 6);
    for (auto &w : r.wRef) w = 256;
    for (auto &w : r.wLow) w = 0;
    // The cast drops the ninth bit, so both tables return the same bytes and it does not matter
    // which one a chroma byte goes through.
    for (int x = 0; x < (int)r.chromaLut.size(); x++) r.chromaLut[x] = (uint8_t)(x >> 4);
    const int x = Rows::X0;
    r.refUV[x] = 250, r.refUV[x + 1] = 5;
    r.off[1][x] = 10, r.off[2][x] = -10;
    r.runOffset(K1, true, 0);
    EXPECT_EQ(r.outUV[x], 255);
    EXPECT_EQ(r.outUV[x + 1], 0);
}

} // namespace
