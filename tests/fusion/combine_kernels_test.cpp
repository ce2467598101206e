// Semi-planar fusion kernels on hand-made pixel groups, the highlight colour
// checks and the chroma saturation boost.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/engine_handle.h"

namespace {

/* Combine LUT as the pre-combine stage lays it out with lOutShift 2: every
 * curve in units of 4 x the linear value, so a curve entry equals four times
 * the sRGB decoding of the luma; the reciprocal section R[k] = 32768 / k. */
std::vector<uint16_t> makeLut(bool realLumaWeights)
{
    std::vector<uint16_t> lut(6016, 0);
    for (int v = 0; v < 256; v++) {
        lut[v] = lut[256 + v] = lut[512 + v] = (uint16_t)(4 * QEV_Degamma_Table[v]);
        lut[768 + v] = realLumaWeights ? QEV_Ratio_Table[v] : 256;
    }
    for (int k = 1; k <= 768; k++) lut[1024 + k] = (uint16_t)(32768 / k);
    return lut;
}

int lin(int y) { return 4 * QEV_Degamma_Table[y]; }

/* Pixel groups of one row segment starting at column X0 (a multiple of 4, not
 * 0, so that row-relative and absolute indexing differ). */
struct Groups {
    static const int X0 = 8;
    int n;
    std::vector<uint8_t> refY, refUV, warp;                 /* from column 0 */
    std::vector<int16_t> wRef, wLow, wOver, mask, dLow, dRef, dU, dV;
    std::vector<uint16_t> outY, outUV;
    std::vector<uint16_t> lut;
    int32_t carry[3] = {0, 0, 32768};

    explicit Groups(int groups, bool realLumaWeights = false)
        : n(groups), refY(W(), 100), refUV(W(), 128), warp(4 * W(), 0), wRef(W(), 0), wLow(W(), 0), wOver(W(), 0),
          mask(W(), 0), dLow(W(), 0), dRef(W(), 0), dU(W(), 0), dV(W(), 0), outY(W(), 0xBEEF),
          outUV(W(), 0xBEEF), lut(makeLut(realLumaWeights))
    {
        for (int x = 0; x < W(); x += 4)
            for (int k = 0; k < 4; k++) {
                lowY(x, k) = 100;
                overY(x, k) = 100;
            }
        for (int x = 0; x < W(); x += 4)
            for (int i = 0; i < 4; i++) lowC(x, i) = overC(x, i) = 128;
    }
    int W() const { return X0 + 4 * n + 4; }
    int x(int g) const { return X0 + 4 * g; }
    /* warped bytes: Y0 Ca0 Y1 Cb0 Y2 Ca1 Y3 Cb1, low then over */
    uint8_t &lowY(int x, int k) { return warp[4 * x + 2 * k]; }
    uint8_t &overY(int x, int k) { return warp[4 * x + 8 + 2 * k]; }
    /* chroma byte i of a group: Ca0 Cb0 Ca1 Cb1 */
    uint8_t &lowC(int x, int i) { return warp[4 * x + 1 + 2 * i]; }
    uint8_t &overC(int x, int i) { return warp[4 * x + 9 + 2 * i]; }
    void weights(int g, int r, int l, int o)
    {
        wRef[x(g)] = (int16_t)r, wLow[x(g)] = (int16_t)l, wOver[x(g)] = (int16_t)o;
    }
    void setAll(int r, int l, int o)
    {
        for (int g = 0; g < n; g++) weights(g, r, l, o);
    }

    const uint8_t *pRefY() { return refY.data() + X0; }
    const uint8_t *pRefUV() { return refUV.data() + X0; }
    const uint8_t *pWarp(int half = 0) { return warp.data() + 4 * X0 + half; }
    uint16_t *pOutY() { return outY.data() + X0; }
    uint16_t *pOutUV() { return outUV.data() + X0; }
    int end() const { return X0 + 4 * n; }
};

/* Every kernel by the frames it fuses, called through one family's names. */
enum Kernel { K3, K3Match, K2Low, K2Over, K2Match, K2Match2, K1, K1Match };

struct Family {
    const char *name;
    decltype(&QEV_CombineNV21NV12_mergecombine) k3;
    decltype(&QEV_CombineNV21NV12_mergecombine_match) k3m;
    decltype(&QEV_CombineNV21NV12_mergecombine2) k2;
    decltype(&QEV_CombineNV21NV12_mergecombine2_match) k2m;
    decltype(&QEV_CombineNV21NV12_mergecombine2_match2) k2m2;
    decltype(&QEV_CombineNV21NV12_mergecombine3) k1;
    decltype(&QEV_CombineNV21NV12_mergecombine3_match) k1m;
};
const Family kNV = {"NV21NV12",
                    QEV_CombineNV21NV12_mergecombine,
                    QEV_CombineNV21NV12_mergecombine_match,
                    QEV_CombineNV21NV12_mergecombine2,
                    QEV_CombineNV21NV12_mergecombine2_match,
                    QEV_CombineNV21NV12_mergecombine2_match2,
                    QEV_CombineNV21NV12_mergecombine3,
                    QEV_CombineNV21NV12_mergecombine3_match};
const Family kLPI = {"LPI422H",
                     QEV_CombineLPI422H_mergecombine,
                     QEV_CombineLPI422H_mergecombine_match,
                     QEV_CombineLPI422H_mergecombine2,
                     QEV_CombineLPI422H_mergecombine2_match,
                     QEV_CombineLPI422H_mergecombine2_match2,
                     QEV_CombineLPI422H_mergecombine3,
                     QEV_CombineLPI422H_mergecombine3_match};

/* Calls a kernel the way the row workers do (deltas, mask, match LUT). */
void run(const Family &f, Kernel k, Groups &g, int32_t x0, int32_t x1, int32_t outShift = 2)
{
    const uint16_t *lut = g.lut.data(), *match = QEV_Degamma_Table;
    const int off = x0 - Groups::X0;
    const uint8_t *ry = g.pRefY() + off, *rc = g.pRefUV() + off;
    uint16_t *oy = g.pOutY() + off, *oc = g.pOutUV() + off;
    const uint8_t *wp = g.pWarp() + 4 * off;
    switch (k) {
    case K3:
        f.k3(x0, 7, x1, 0, ry, rc, lut, outShift, oy, oc, wp, 0, g.wRef.data(), g.wLow.data(), g.wOver.data(),
             g.carry);
        break;
    case K3Match:
        f.k3m(x0, 7, x1, 0, ry, rc, lut, outShift, oy, oc, wp, g.dLow.data(), g.dRef.data(), g.dU.data(),
              g.dV.data(), g.wRef.data(), g.wLow.data(), g.wOver.data(), g.mask.data(), g.carry, match);
        break;
    case K2Low:
        f.k2(x0, 7, x1, ry, rc, lut, outShift, oy, oc, wp, 0, g.wRef.data(), g.wLow.data(), 0, g.carry);
        break;
    case K2Over:
        f.k2(x0, 7, x1, ry, rc, lut, outShift, oy, oc, wp + 8, 0, g.wRef.data(), g.wOver.data(), 256, g.carry);
        break;
    case K2Match:
        f.k2m(x0, 7, x1, ry, rc, lut, outShift, oy, oc, wp, g.dLow.data(), g.dRef.data(), g.dU.data(), g.dV.data(),
              g.wRef.data(), g.wLow.data(), g.mask.data(), 0, g.carry, match);
        break;
    case K2Match2:
        f.k2m2(x0, 7, x1, ry, rc, lut, outShift, oy, oc, wp + 8, g.dLow.data(), g.dRef.data(), g.dU.data(),
               g.dV.data(), g.wRef.data(), g.wOver.data(), g.mask.data(), 256, g.carry, match);
        break;
    case K1:
        f.k1(x0, 7, x1, ry, rc, lut + 512, outShift, oy, oc);
        break;
    case K1Match:
        f.k1m(x0, 7, x1, ry, rc, lut + 512, outShift, oy, oc, g.dRef.data(), g.dU.data(), g.dV.data(),
              g.mask.data(), match);
        break;
    }
}

void run(Kernel k, Groups &g, int32_t outShift = 2) { run(kNV, k, g, Groups::X0, g.end(), outShift); }

/* Distinct lumas and chroma per frame, inside 40..180 so that no
 * replacement applies. */
void distinctFrames(Groups &g)
{
    for (int i = 0; i < g.n; i++) {
        const int x = g.x(i);
        for (int k = 0; k < 4; k++) {
            g.refY[x + k] = (uint8_t)(120 + 3 * i + k);
            g.lowY(x, k) = (uint8_t)(60 + 5 * i + k);
            g.overY(x, k) = (uint8_t)(160 + 2 * i + k);
        }
        for (int c = 0; c < 4; c++) {
            g.refUV[x + c] = (uint8_t)(110 + c);
            g.lowC(x, c) = (uint8_t)(90 + 7 * c);
            g.overC(x, c) = (uint8_t)(150 + 5 * c);
        }
    }
}

enum Source { REF, LOW, OVER };

TEST(CombineKernels, OneFrameAloneReproducesItsLinearLuma)
{
    struct Case {
        Kernel k;
        Source src;
        int wr, wl, wo;
        int32_t carry[3];
    };
    const Case cases[] = {
        {K3, LOW, 0, 256, 0, {32768, 0, 0}},       {K3, OVER, 0, 0, 256, {0, 32768, 0}},
        {K3, REF, 256, 0, 0, {0, 0, 32768}},       {K3, REF, 0, 0, 0, {0, 0, 32768}}, /* R[0] = 0 */
        {K3Match, LOW, 0, 128, 0, {32768, 0, 0}},   {K3Match, OVER, 0, 0, 256, {0, 32768, 0}},
        {K3Match, REF, 200, 0, 0, {0, 0, 32768}},  {K2Low, LOW, 0, 256, 0, {32768, 0, 0}},
        {K2Low, REF, 256, 0, 0, {0, 32768, 0}},    {K2Over, OVER, 0, 0, 256, {32768, 0, 0}},
        {K2Match, LOW, 0, 256, 0, {32768, 0, 0}},  {K2Match2, OVER, 0, 0, 256, {32768, 0, 0}},
        {K2Match2, REF, 9, 0, 0, {0, 32768, 0}},   {K1, REF, 0, 0, 0, {5, 6, 7}},
        {K1Match, REF, 0, 0, 0, {5, 6, 7}},
    };
    for (const Case &c : cases) {
        for (int outShift : {0, 2}) {
            Groups g(3);
            distinctFrames(g);
            g.setAll(c.wr, c.wl, c.wo);
            if (outShift == 0) /* unshifted curves: the kernels scale by 4 themselves */
                for (int v = 0; v < 256; v++) g.lut[v] = g.lut[256 + v] = g.lut[512 + v] = QEV_Degamma_Table[v];
            std::memcpy(g.carry, c.carry, sizeof g.carry);
            run(c.k, g, outShift);
            const std::string what = "kernel " + std::to_string(c.k) + " source " + std::to_string(c.src) +
                                     " shift " + std::to_string(outShift);
            for (int i = 0; i < g.n; i++) {
                const int x = g.x(i);
                for (int k = 0; k < 4; k++) {
                    const int y = c.src == REF ? g.refY[x + k] : c.src == LOW ? g.lowY(x, k) : g.overY(x, k);
                    ASSERT_EQ(g.outY[x + k], lin(y)) << what << " x " << x + k;
                }
                for (int b = 0; b < 4; b++) {
                    const int v = c.src == REF ? g.refUV[x + b] : c.src == LOW ? g.lowC(x, b) : g.overC(x, b);
                    ASSERT_EQ(g.outUV[x + b], 64 * v) << what << " x " << x + b;
                }
            }
            if (c.k == K1 || c.k == K1Match) {
                EXPECT_EQ(g.carry[0], 5);
                EXPECT_EQ(g.carry[2], 7);
            }
        }
    }
}

TEST(CombineKernels, EqualWeightsAverage)
{
    /* two frames of weight 256 each: exactly half and half */
    for (Kernel k : {K2Low, K2Over, K2Match, K2Match2}) {
        Groups g(2);
        distinctFrames(g);
        g.setAll(256, 256, 256);
        g.carry[0] = g.carry[1] = 16384;
        run(k, g);
        const bool low = k == K2Low || k == K2Match;
        for (int i = 0; i < g.n; i++) {
            const int x = g.x(i);
            for (int j = 0; j < 4; j++) {
                const int other = low ? g.lowY(x, j) : g.overY(x, j);
                EXPECT_EQ(g.outY[x + j], (lin(g.refY[x + j]) + lin(other)) / 2) << k;
                const int oc = low ? g.lowC(x, j) : g.overC(x, j);
                EXPECT_EQ(g.outUV[x + j], 32 * (g.refUV[x + j] + oc)) << k;
            }
        }
        EXPECT_EQ(g.carry[0], 16384);
        EXPECT_EQ(g.carry[1], 16384);
    }
    /* three frames of weight 256: 32768 / 768 truncates to 42, so the low and
     * over frames get 10752 each and the reference the rest, 11264 */
    for (Kernel k : {K3, K3Match}) {
        Groups g(2);
        distinctFrames(g);
        g.setAll(256, 256, 256);
        g.carry[0] = g.carry[1] = 10752;
        run(k, g);
        for (int i = 0; i < g.n; i++) {
            const int x = g.x(i);
            for (int j = 0; j < 4; j++) {
                const int r = lin(g.refY[x + j]), l = lin(g.lowY(x, j)), o = lin(g.overY(x, j));
                EXPECT_EQ(g.outY[x + j], (11264 * r + 10752 * (l + o)) >> 15);
                EXPECT_NEAR(g.outY[x + j], (r + l + o) / 3.0, 0.01 * (r + l + o) / 3.0);
            }
            EXPECT_EQ(g.outUV[x], (11264 * g.refUV[x] + 10752 * (g.lowC(x, 0) + g.overC(x, 0))) >> 9);
        }
        EXPECT_EQ(g.carry[0], 10752);
        EXPECT_EQ(g.carry[1], 10752);
        EXPECT_EQ(g.carry[2], 11264);
    }
}

TEST(CombineKernels, SaturatedReferencePixelsTakeTheLowFrame)
{
    /* equal block weights; the luma weight table, read at each frame's last
     * pixel, nearly drops a clipped reference: 35 against 256 */
    Groups g(2, true);
    g.setAll(256, 256, 0);
    for (int k = 0; k < 4; k++) {
        g.refY[g.x(0) + k] = 255;
        g.refY[g.x(1) + k] = 100;
    }
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 4; k++) g.lowY(g.x(i), k) = 80;
    g.carry[0] = 28672, g.carry[1] = 32768 - 28672;
    run(K2Match, g);
    const int r = lin(255), l = lin(80);
    const int T = 256 * (32768 / (256 + 35)); /* 28672 */
    for (int k = 0; k < 4; k++) EXPECT_EQ(g.outY[g.x(0) + k], (T * l + (32768 - T) * r) >> 15);
    EXPECT_LT(g.outY[g.x(0)] - l, (r - l) * 13 / 100); /* an eighth of the way from the low frame */
    /* a mid-tone reference shares equally once the carry has caught up */
    EXPECT_EQ(g.outY[g.x(1) + 3], (lin(100) + l) / 2);
}

TEST(CombineKernels, WeightsRampFromTheCarryAcrossAGroup)
{
    /* a low frame that enters with weight 0 in the carry: its share over the
     * group's pixels is 1/4, 1/2, 3/4 and all; chroma pairs take pixels 1, 3 */
    for (Kernel k : {K3, K2Low}) {
        Groups g(1);
        distinctFrames(g);
        g.setAll(0, 256, 0);
        g.carry[0] = 0, g.carry[1] = 0, g.carry[2] = 32768;
        if (k == K2Low) g.carry[1] = 32768;
        run(k, g);
        const int x = g.x(0);
        const int share[4] = {8192, 16384, 24576, 32768};
        for (int j = 0; j < 4; j++) {
            const int r = lin(g.refY[x + j]), l = lin(g.lowY(x, j));
            EXPECT_EQ(g.outY[x + j], (share[j] * l + (32768 - share[j]) * r) >> 15) << k << " pixel " << j;
        }
        EXPECT_EQ(g.outUV[x], (16384 * (g.refUV[x] + g.lowC(x, 0))) >> 9);
        EXPECT_EQ(g.outUV[x + 3], 64 * g.lowC(x, 3));
        EXPECT_EQ(g.carry[0], 32768);
    }
}

TEST(CombineKernels, SegmentIsCompletedToWholeGroups)
{
    /* [x, x + 5) writes two groups and nothing beyond; an empty segment
     * writes nothing and keeps the carry */
    for (Kernel k : {K3Match, K2Match, K2Match2, K1Match}) {
        Groups g(3);
        distinctFrames(g);
        g.setAll(100, 100, 100);
        run(kNV, k, g, Groups::X0, Groups::X0 + 5);
        for (int x = Groups::X0; x < Groups::X0 + 8; x++) EXPECT_NE(g.outY[x], 0xBEEF) << k;
        for (int x = Groups::X0 + 8; x < g.W(); x++) EXPECT_EQ(g.outY[x], 0xBEEF) << k;
        for (int x = 0; x < Groups::X0; x++) EXPECT_EQ(g.outUV[x], 0xBEEF) << k;

        Groups e(1);
        e.carry[0] = 11, e.carry[1] = 22, e.carry[2] = 33;
        run(kNV, k, e, Groups::X0, Groups::X0);
        for (int x = 0; x < e.W(); x++) EXPECT_EQ(e.outY[x], 0xBEEF);
        EXPECT_EQ(e.carry[0], 11);
        EXPECT_EQ(e.carry[1], 22);
        EXPECT_EQ(e.carry[2], 33);
    }
}

/* The replacements change one luma of the fixture; the curves of the LUT are
 * made distinct from the match table (curve = 4 x decoding + 40) so that
 * the blend is visible. */
struct Replacement : Groups {
    Replacement() : Groups(1)
    {
        for (int v = 0; v < 256; v++) {
            lut[v] = (uint16_t)(lin(v) + 40);
            lut[512 + v] = (uint16_t)(lin(v) + 40);
        }
    }
    int curve(int y) const { return lin(y) + 40; }
};

TEST(CombineKernels, ShadowReplacementOfTheLowFrame)
{
    /* lowY 15 and 16: the match table at lowY + delta; 24: halfway back to
     * the curve; 32 and 33: the curve */
    for (int y : {15, 16, 24, 32, 33}) {
        for (Kernel k : {K3Match, K2Match, K3, K2Low}) {
            Replacement g;
            g.setAll(0, 256, 0);
            g.carry[0] = 32768, g.carry[1] = 0;
            const int x = g.x(0);
            for (int j = 0; j < 4; j++) g.lowY(x, j) = (uint8_t)y, g.dLow[x + j] = 10;
            run(k, g);
            const int v = lin(y + 10), cv = g.curve(y);
            int want = cv;
            if (k == K3Match || k == K2Match) {
                if (y < 16)
                    want = v;
                else if (y <= 32)
                    want = (v * (32 - y) + (y - 16) * cv) >> 4;
            }
            for (int j = 0; j < 4; j++) EXPECT_EQ(g.outY[x + j], want) << "lowY " << y << " kernel " << k;
        }
    }
}

TEST(CombineKernels, HighlightReplacementOfTheReference)
{
    /* refY 191 curve, 192 curve (0/32 of the replacement), 223 31/32, 224
     * and above the replacement; the masked kernels blend it by the mask */
    for (int y : {191, 192, 200, 223, 224, 250}) {
        for (int m : {0, 1, 128, 255}) {
            for (Kernel k : {K2Match2, K3Match, K2Match, K1Match, K3}) {
                Replacement g;
                g.setAll(256, 0, 0);
                g.carry[0] = 0, g.carry[1] = k == K3Match || k == K3 ? 0 : 32768, g.carry[2] = 32768;
                const int x = g.x(0);
                g.mask[x] = (int16_t)m;
                for (int j = 0; j < 4; j++) g.refY[x + j] = (uint8_t)y, g.dRef[x + j] = -20;
                run(k, g);
                const int cv = g.curve(y);
                int v = cv;
                if (y >= 192) {
                    v = lin(y - 20);
                    if (y < 224) v = (v * (y - 192) + (224 - y) * cv) >> 5;
                }
                int want = cv;
                if (k == K2Match2) want = v;
                if ((k == K3Match || k == K2Match || k == K1Match) && m >= 1 && y >= 192)
                    want = ((256 - m) * cv + v * m) >> 8;
                for (int j = 0; j < 4; j++)
                    ASSERT_EQ(g.outY[x + j], want) << "refY " << y << " mask " << m << " kernel " << k;
            }
        }
    }
}

TEST(CombineKernels, ChromaCorrectionOfTheReference)
{
    /* pair 0 at refY of pixel 0, pair 1 at pixel 2; 192 none, 193 1/32, 224
     * and 255 the whole delta; sums clamp to 0..255; only masked groups */
    const struct {
        int y, ref, du, want;
    } rows[] = {
        {192, 100, 64, 100}, {193, 100, 64, 102}, {224, 100, 64, 164}, {255, 100, 64, 164},
        {255, 250, 64, 255}, {255, 10, -64, 0},   {208, 100, -64, 68},
    };
    for (const auto &c : rows) {
        for (Kernel k : {K3Match, K2Match, K1Match, K2Match2, K3}) {
            for (int m : {0, 200}) {
                Replacement g;
                g.setAll(256, 0, 0);
                g.carry[0] = 0, g.carry[1] = k == K3Match || k == K3 ? 0 : 32768;
                const int x = g.x(0);
                g.mask[x] = (int16_t)m;
                for (int j = 0; j < 4; j++) g.refY[x + j] = 150;
                g.refY[x] = g.refY[x + 2] = (uint8_t)c.y;
                for (int b = 0; b < 4; b++) g.refUV[x + b] = (uint8_t)c.ref;
                g.dU[x] = g.dU[x + 2] = (int16_t)c.du;
                g.dV[x] = g.dV[x + 2] = (int16_t)c.du;
                g.dU[x + 1] = g.dV[x + 1] = 99; /* odd columns are not read */
                run(k, g);
                const bool corrects = m != 0 && (k == K3Match || k == K2Match || k == K1Match);
                const int want = corrects ? c.want : c.ref;
                for (int b = 0; b < 4; b++)
                    ASSERT_EQ(g.outUV[x + b], 64 * want) << "refY " << c.y << " kernel " << k << " mask " << m;
            }
        }
    }
}

TEST(CombineKernels, NamesOfBothFamiliesAreOneKernel)
{
    /* random groups, random carries, a segment that ends inside a group */
    std::mt19937 rng(11);
    auto rnd = [&](int lo, int hi) { return lo + (int)(rng() % (uint32_t)(hi - lo + 1)); };
    for (int trial = 0; trial < 20; trial++) {
        for (Kernel k : {K3, K3Match, K2Low, K2Over, K2Match, K2Match2, K1, K1Match}) {
            Groups a(6, true);
            for (auto &v : a.refY) v = (uint8_t)rnd(0, 255);
            for (auto &v : a.refUV) v = (uint8_t)rnd(0, 255);
            for (auto &v : a.warp) v = (uint8_t)rnd(0, 255);
            for (auto *row : {&a.wRef, &a.wLow, &a.wOver}) {
                for (auto &v : *row) v = (int16_t)rnd(0, 256);
            }
            for (auto &v : a.mask) v = (int16_t)rnd(-10, 255);
            for (auto *row : {&a.dLow, &a.dRef, &a.dU, &a.dV}) {
                for (auto &v : *row) v = (int16_t)rnd(-300, 300);
            }
            a.carry[0] = rnd(0, 16384), a.carry[1] = rnd(0, 16384), a.carry[2] = rnd(0, 32768);
            Groups b = a;
            const int x1 = a.end() - rnd(0, 3);
            run(kNV, k, a, Groups::X0, x1);
            run(kLPI, k, b, Groups::X0, x1);
            ASSERT_EQ(a.outY, b.outY) << k;
            ASSERT_EQ(a.outUV, b.outUV) << k;
            ASSERT_EQ(0, std::memcmp(a.carry, b.carry, sizeof a.carry)) << k;
        }
    }
}

/* ---- highlight colour checks -------------------------------------------- */

struct CheckRow {
    QEV_EXP_HANDLE h{};
    static const int W = 16;
    std::vector<int16_t> mask, dRef, dU, dV;
    std::vector<uint8_t> lowY, lowUV, refUV;
    CheckRow() : mask(W, 0), dRef(W, 160), dU(W, 64), dV(W, -64), lowY(W, 100), lowUV(W, 128), refUV(W, 128)
    {
        h.lCheckRect[0] = 4, h.lCheckRect[1] = 0, h.lCheckRect[2] = 8, h.lCheckRect[3] = 100;
        h.lProcRect[2] = W, h.lProcRect[3] = 100;
    }
    void nv(int row)
    {
        QEV_CheckYUVTransNV21(&h, mask.data(), row, lowY.data(), nullptr, lowUV.data(), refUV.data(), 0, 0,
                              dRef.data(), dU.data(), dV.data());
    }
    void lpi(int row)
    {
        QEV_CheckYUVTransLPI422H(&h, mask.data(), row, nullptr, nullptr, lowUV.data(), refUV.data(), 0, 0, nullptr,
                                 dU.data(), dV.data());
        QEV_CheckYTransLPI422H(&h, mask.data(), row, lowY.data(), nullptr, nullptr, nullptr, 0, 0, dRef.data());
    }
};

TEST(HighlightCheck, ChromaDeltasBySaturation)
{
    /* group at column 4, mask 128: satRef 7 with satLow 31 scales by 14/16,
     * satRef 20 drops, 48 scales by 16/32, 70 drops; then the mask halves */
    const struct {
        int refA, refB, lowA, lowB, want; /* for a delta of 64 */
    } rows[] = {
        {135, 128, 159, 128, (64 * 14 >> 4) * 128 >> 8},
        {148, 128, 128, 128, 0},
        {176, 128, 200, 128, (64 * 16 >> 5) * 128 >> 8},
        {198, 128, 128, 128, 0},
        {128, 128, 128, 128, (64 * 0 >> 4) * 128 >> 8}, /* grey both: satRef 0 keeps nothing */
    };
    for (const auto &c : rows) {
        CheckRow r;
        r.mask[4] = 128;
        r.refUV[4] = (uint8_t)c.refA, r.refUV[5] = (uint8_t)c.refB;
        r.lowUV[4] = (uint8_t)c.lowA, r.lowUV[5] = (uint8_t)c.lowB;
        r.nv(50);
        EXPECT_EQ(r.dU[4], c.want) << c.refA;
        EXPECT_EQ(r.dU[6], c.want);
        EXPECT_EQ(r.dV[4], -c.want);
        EXPECT_EQ(r.dV[6], -c.want);
        EXPECT_EQ(r.dU[5], 64); /* odd columns untouched */
        EXPECT_EQ(r.dU[8], 64); /* group with mask 0 untouched */
        EXPECT_EQ(r.dV[8], -64);
    }
}

TEST(HighlightCheck, ReferenceDeltaUnderBrightLowFrame)
{
    /* low luma 241 scales by 15/16, 255 by 1/16, 240 keeps; mask 0 keeps */
    CheckRow r;
    r.mask[4] = 1;
    const int lows[4] = {241, 255, 240, 100};
    for (int k = 0; k < 4; k++) r.lowY[4 + k] = (uint8_t)lows[k], r.lowY[8 + k] = 255;
    r.nv(50);
    EXPECT_EQ(r.dRef[4], 150);
    EXPECT_EQ(r.dRef[5], 10);
    EXPECT_EQ(r.dRef[6], 160);
    EXPECT_EQ(r.dRef[7], 160);
    for (int x = 8; x < 12; x++) EXPECT_EQ(r.dRef[x], 160);
    /* columns outside lCheckRect */
    r.mask[0] = r.mask[12] = 255;
    r.lowY[0] = r.lowY[12] = 255;
    r.nv(50);
    EXPECT_EQ(r.dRef[0], 160);
    EXPECT_EQ(r.dRef[12], 160);
}

TEST(HighlightCheck, RowWindowAndTheTwoFamilies)
{
    /* NV: window from the check rectangle's top; LPI422H: from the low
     * frame's vertical offset. With top 10 and dy 30: rows 14..106 for NV,
     * 34..126 for LPI422H. Inside both, the one NV pass equals the two LPI
     * passes. */
    const struct {
        int row;
        bool nv, lpi;
    } rows[] = {{13, false, false}, {14, true, false}, {33, true, false}, {34, true, true},
                {106, true, true},  {107, false, true}, {126, false, true}, {127, false, false}};
    for (const auto &c : rows) {
        CheckRow a;
        a.h.lCheckRect[1] = 10;
        a.h.lGlobalOffset[0].dy = 30;
        a.mask[4] = 200;
        a.lowY[5] = 250;
        a.refUV[4] = 176, a.lowUV[4] = 200;
        CheckRow b = a;
        a.nv(c.row);
        b.lpi(c.row);
        EXPECT_EQ(a.dRef[5] != 160, c.nv) << c.row;
        EXPECT_EQ(a.dU[4] != 64, c.nv) << c.row;
        EXPECT_EQ(b.dRef[5] != 160, c.lpi) << c.row;
        EXPECT_EQ(b.dU[4] != 64, c.lpi) << c.row;
        if (c.nv && c.lpi) {
            EXPECT_EQ(a.dRef, b.dRef);
            EXPECT_EQ(a.dU, b.dU);
            EXPECT_EQ(a.dV, b.dV);
        }
        /* the NV-named luma check keeps the LPI422H window */
        CheckRow n = a, l = a;
        QEV_CheckYTransNV21(&n.h, n.mask.data(), c.row, n.lowY.data(), nullptr, nullptr, nullptr, 0, 0,
                            n.dRef.data());
        QEV_CheckYTransLPI422H(&l.h, l.mask.data(), c.row, l.lowY.data(), nullptr, nullptr, nullptr, 0, 0,
                               l.dRef.data());
        EXPECT_EQ(n.dRef, l.dRef) << c.row;
    }
}

TEST(HighlightCheck, StopsAtTheEndOfTheMaskRow)
{
    /* width 1004 with the low frame 4 pixels to the right: lCheckRect
     * {4, .., 1000} ends at 1004, the processing rectangle and so the mask
     * row at 1000. The last group lies past the mask row and is skipped. */
    const int W = 1004, procW = W & ~7;
    QEV_EXP_HANDLE h{};
    h.lCheckRect[0] = 4, h.lCheckRect[2] = (((W & ~3) - 4) & ~7), h.lCheckRect[3] = 100;
    h.lProcRect[2] = procW, h.lProcRect[3] = 100;
    std::vector<int16_t> mask(procW, 255); /* exactly the row the pre-stage allocates */
    std::vector<int16_t> dRef(W + 64, 160), dU(W + 64, 64), dV(W + 64, 64);
    std::vector<uint8_t> lowY(W, 250), uv(W, 128);
    uv[996] = 176, uv[1000] = 176; /* saturation 48 in the last two groups */
    QEV_CheckYUVTransNV21(&h, mask.data(), 50, lowY.data(), nullptr, uv.data(), uv.data(), 0, 0, dRef.data(),
                          dU.data(), dV.data());
    QEV_CheckYTransLPI422H(&h, mask.data(), 50, lowY.data(), nullptr, nullptr, nullptr, 0, 0, dRef.data());
    QEV_CheckYUVTransLPI422H(&h, mask.data(), 50, nullptr, nullptr, uv.data(), uv.data(), 0, 0, nullptr, dU.data(),
                             dV.data());
    EXPECT_NE(dRef[999], 160);
    EXPECT_NE(dU[996], 64);
    for (int x = 1000; x < W; x++) EXPECT_EQ(dRef[x], 160) << x;
    EXPECT_EQ(dU[1000], 64);
    EXPECT_EQ(dU[1002], 64);
}

/* ---- chroma saturation boost --------------------------------------------- */

TEST(UpgradeUV, FactorsPerFormAndLimits)
{
    /* level 16 x 512, shift 1: g = 16128; the factors (365, 289) move 130
     * to 174 and 126 to 90 */
    std::vector<int32_t> level(256, 16 * 512);
    const uint8_t luma[4] = {50, 0, 60, 0};
    uint8_t a[4] = {130, 126, 130, 126}, b[4] = {126, 130, 126, 130};
    uint8_t c[4] = {130, 126, 130, 126}, d[4] = {126, 130, 126, 130};
    QEV_UpgradeNormalUVDataNV21(0, 4, luma, a, 1, level.data());
    QEV_UpgradeNormalUVDataLPI422H(0, 4, luma, c, 1, level.data());
    QEV_UpgradeNormalUVDataNV12(0, 4, luma, b, 1, level.data());
    QEV_UpgradeNormalUVDataLPI422H1(0, 4, luma, d, 1, level.data());
    const uint8_t want[4] = {174, 90, 174, 90}, swapped[4] = {90, 174, 90, 174};
    EXPECT_EQ(0, std::memcmp(a, want, 4));
    EXPECT_EQ(0, std::memcmp(c, want, 4));
    EXPECT_EQ(0, std::memcmp(b, swapped, 4));
    EXPECT_EQ(0, std::memcmp(d, swapped, 4));

    /* a level above 768 x 16 and a shift of 32 or more stay defined: the
     * shift is limited to 31 */
    std::vector<int32_t> high(256, 16 * 1000);
    uint8_t e[2] = {200, 60}, f[2] = {200, 60};
    QEV_UpgradeNormalUVDataNV21(0, 2, luma, e, 0, high.data());
    EXPECT_EQ(e[0], 0);   /* g far below -256: the chroma flips and clips */
    EXPECT_EQ(e[1], 255);
    uint8_t g1[2] = {200, 60};
    QEV_UpgradeNormalUVDataNV21(0, 2, luma, f, 40, level.data());
    QEV_UpgradeNormalUVDataNV21(0, 2, luma, g1, 31, level.data());
    EXPECT_EQ(0, std::memcmp(f, g1, 2));
}

} // namespace
