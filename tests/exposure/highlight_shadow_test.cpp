/* Highlight and shadow analysis on small synthetic brackets. Each frame's
 * histogram holds count / 16 samples at each of 16 listed levels, so the
 * 1/16 quantile points are those levels themselves; the expected values
 * below were traced by hand through the rules from those points (the
 * comments give the decisive numbers). */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "exposure_fixtures.h"

using namespace tvexp_test;

namespace {

using Levels = std::array<int, 16>;

Hist levelsHist(const Levels &lv, uint32_t per)
{
    Hist h = emptyHist();
    for (int v : lv) h[v] += per;
    return h;
}

struct Bracket {
    Levels low, ref, over;
    int32_t eL, eO, eR; /* exposure values x 1024 */
    int32_t count;
};

/* Roles deliberately not in frame order: low 2, reference 1, over 0. */
constexpr int kLow = 2, kRef = 1, kOver = 0;

using Variant = int32_t (*)(QEV_EXP_HANDLE *, const uint32_t *, const uint32_t *, const uint32_t *, int32_t,
                            int32_t *, int32_t *, uint16_t *, int32_t *, int32_t *, uint16_t *);

int32_t runOld(QEV_EXP_HANDLE *h, const uint32_t *low, const uint32_t *over, const uint32_t *ref, int32_t count,
               int32_t *ht, int32_t *hl, uint16_t *hs, int32_t *dt, int32_t *dh, uint16_t *ds)
{
    return QEV_GetHighlightShadowY_Old(nullptr, h, low, over, ref, count, ht, hl, hs, dt, dh, ds);
}

void analyseWith(Variant run, Handle &hd, const Bracket &b)
{
    QEV_EXP_HANDLE &h = hd.h;
    h.lImgIndexLow = kLow;
    h.lImgIndex3 = kRef;
    h.lImgIndexOver = kOver;
    h.lExposureQ10[kLow] = b.eL;
    h.lExposureQ10[kRef] = b.eR;
    h.lExposureQ10[kOver] = b.eO;
    const uint32_t per = (uint32_t)b.count / 16;
    Hist low = levelsHist(b.low, per), over = levelsHist(b.over, per), ref = levelsHist(b.ref, per);
    /* The slopes go straight into the handle's 16-bit fields, as the
     * match-table stage passes them. */
    ASSERT_EQ(run(&h, low.data(), over.data(), ref.data(), b.count, &h.lHighThresh, &h.lHighRampLow,
                  &h.wHighRampSlope, &h.lDarkThresh, &h.lDarkRampHigh, &h.wDarkRampSlope),
              0);
}

void analyse(Handle &hd, const Bracket &b) { analyseWith(runOld, hd, b); }
void analyseNew(Handle &hd, const Bracket &b) { analyseWith(QEV_GetHighlightShadowY_New, hd, b); }
void analyseDslr2(Handle &hd, const Bracket &b) { analyseWith(QEV_GetHighlightShadowY_DSLR2, hd, b); }

struct Expect {
    int32_t j, k;
    int32_t ramps[6]; /* highThresh, highRampLow, highSlope, darkThresh, darkRampHigh, darkSlope */
    int32_t scene, gamma;
    int32_t stats[6];
    int32_t scene2, extra;
    uint32_t Lm[17]; /* final target, after the half-offset */
};

void expectOutputs(const Handle &hd, const Expect &e, const char *name)
{
    SCOPED_TRACE(name);
    const QEV_EXP_HANDLE &h = hd.h;
    EXPECT_EQ(h.lHighlightResult, e.j);
    EXPECT_EQ(h.lShadowResult, e.k);
    const int32_t got[6] = {h.lHighThresh, h.lHighRampLow, h.wHighRampSlope,
                            h.lDarkThresh, h.lDarkRampHigh, h.wDarkRampSlope};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], e.ramps[i]) << "ramp value " << i;
    EXPECT_EQ(h.lSceneCode, e.scene);
    EXPECT_EQ(h.lGammaFlag, e.gamma);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.lShadowStats[i], e.stats[i]) << "shadow stat " << i;
    EXPECT_EQ(h.lSceneCode2, e.scene2);
    EXPECT_EQ(h.lAnalysisExtra, e.extra);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(h.HighlightShadowRec[3][i], e.Lm[i]) << "target point " << i;

    /* Whatever the branch. */
    EXPECT_EQ(h.lOutShift, 2);
    EXPECT_EQ(h.lHighlightLevel, 0);
    EXPECT_EQ(h.lFusionMode, 0);
    /* Each curve passes through its frame's points onto the target, the
     * over frame's two bits higher (where a point starts a segment). */
    const struct { int rec, frame, shift; } curves[] = {{0, kLow, 0}, {1, kRef, 0}, {2, kOver, 2}};
    for (const auto &c : curves) {
        const uint32_t *xs = h.HighlightShadowRec[c.rec];
        for (int i = 0; i < 16; ++i) {
            if (xs[i] >= xs[i + 1]) continue;
            if (c.rec == 1 && xs[i] >= 3844) continue; /* the reference's top may be flattened */
            EXPECT_EQ(h.ppExposureCurve[c.frame][xs[i]], (uint16_t)(e.Lm[i] << c.shift))
                << "curve of record " << c.rec << " at point " << i;
        }
    }
}

/* The scenes. Points below are 8-bit levels (index 0 from the tails). */
const Bracket kBalanced = {
    {3, 5, 7, 9, 12, 15, 19, 24, 30, 37, 45, 55, 68, 84, 104, 130},
    {10, 20, 30, 40, 50, 62, 74, 86, 98, 112, 128, 146, 166, 190, 228, 246},
    {40, 60, 80, 100, 118, 136, 152, 168, 184, 198, 212, 224, 234, 244, 250, 254},
    2048, 512, 1024, 16000};
/* sL = 27 (L[0] = 3): not dark. R[15] = 228: reference not dim. j = 15
 * (R[16] = Dg[246] > Dg[240]). k = 2: R[2] = Dg[20] = 29 >= Dg[16] and
 * Rm[2] x 1024 / Om[2] = 29 x 1024 / 113 = 262 > 256. Om[15] = 3919 > 3838
 * and G8[Om[3]] >= 32: shadow-ratio cascade, r = 113 / 3 = 37, Rm[2] = 29 <=
 * 64, j = 15 so H = 8, Rm[2] <= 32: base rule with G = 512, b = 14,
 * H = 14 x 1024 / 114 = 125 -> (125 + 256) / 2 = 190, c = 20 - 14 = 6,
 * v = 2182 / 2 + 6 = 1097, w = 1097 - 876 = 221. G8[6] + G8[2] = 5 + 2 = 7
 * sets scene code 2 (after the ramp, which saw 0: the low top is dim, so
 * t - 32). */
const Expect kBalancedOut = {15, 2, {228, 196, 8, 20, 20, 16}, 2, 0, {0, 1, 0, 5, 25, 8}, 0, 0,
                             {0, 1, 20, 32, 49, 72, 105, 148, 200, 261, 346, 460, 612, 812, 1097, 1654, 2725}};

const Bracket kBright = {
    {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 135, 150, 170, 200, 230},
    {60, 80, 100, 120, 140, 160, 180, 200, 215, 230, 242, 250, 255, 255, 255, 255},
    {150, 170, 190, 210, 225, 240, 250, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    1800, 400, 900, 16000};
/* Clipped highlights. O[0] = 150 - 4 = 146 >= 65: bright reference, k = 0
 * and the scan rule; j = 10 (R[11] = Dg[242] = 3636 > Dg[240]). The last
 * point from j up with Rm / Lm > 2 is 13 (4095 / 1352), and 4095 / 2 > 1352:
 * G = 512, W = 2047 - 1352 = 695; points 1..13 are Rm / 2, the rest
 * min(Lm + 695, Rm). The dark ramp sits at G8[R[0]] = 0 with slope 256.
 * t = 230, t - G8[R[9]] = 15 < 16: bright ramp from 198. G8[Rm[15]] = 255 >
 * 247: second scene code 1. */
const Expect kBrightOut = {10, 0, {230, 198, 8, 0, 0, 256}, 0, 0, {0, 0, 0, 0, 0, 8}, 1, 0,
                           {0, 92, 164, 261, 384, 537, 720, 934, 1182, 1391, 1620, 1818, 1957, 2047, 2501, 3323, 4095}};

/* One scene through the sRGB curve at 1-EV steps, the brighter two frames
 * clipped. j = 9, k = 2, base rule with G = 512, b = 17, H = 17 x 1024 / 41
 * = 424: c = ((424 x 40) >> 10) - 17 = 16 - 17 is below 0 and counts as 0
 * (wrapped, every point from k up would be 4095); w = 661 - 654 = 7. */
const Bracket kClip1Ev = {
    {8, 14, 22, 32, 45, 62, 84, 112, 148, 195, 255, 255, 255, 255, 255, 255},
    {15, 23, 33, 47, 65, 87, 116, 154, 202, 255, 255, 255, 255, 255, 255, 255},
    {24, 35, 49, 68, 91, 121, 160, 210, 255, 255, 255, 255, 255, 255, 255, 255},
    2432, 608, 1216, 16000};
const Expect kClip1EvOut = {9, 2, {202, 202, 8, 0, 0, 16}, 0, 0, {0, 0, 8, 5, 25, 8}, 1, 0,
                            {0, 1, 17, 31, 58, 108, 195, 357, 661, 1211, 2235, 4095, 4095, 4095, 4095, 4095, 4095}};

const Bracket kDark = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 20},
    {2, 4, 6, 8, 10, 13, 16, 20, 25, 30, 36, 44, 54, 66, 80, 100},
    {10, 14, 18, 22, 27, 33, 40, 48, 57, 67, 78, 90, 104, 120, 140, 170},
    4000, 1000, 2000, 16000};
/* sL = 6, sR = 20, sO = 70 (O[0] = 6): dark, scene 1; R[15] = 80 < 224
 * and a nearly black low frame: reference dim, so j = 16 (the rule that
 * compares the point above j has none and is not taken). S2 stops at
 * R[14] = Dg[66] >= Dg[64]: k = 14. Om[16] = 2870 < Dg[240]: the target
 * starts from the over frame's own points. Rm[16] = 2308 > 1599 rules out
 * halving; Rm[13] = 546 > 32 x 13: the lift rule, m = 7, b = 37,
 * G = 37 x 1536 / 104 = 546 clamped to 512 (stat 3 = 30). Dark
 * ramp from s = G8[R[14]] = 66 to 98, slope 8; the dim reference puts the
 * bright ramp at max(G8[Rm[15]], 224) = 224. */
const Expect kDarkOut = {16, 14, {224, 224, 16, 66, 98, 8}, 1, 0, {1, 1, 5, 30, 0, 8}, 0, 1,
                         {0, 1, 4, 8, 13, 21, 33, 52, 71, 99, 134, 188, 278, 424, 653, 1006, 1746}};

/* Darker over frame: sO = 62 < 64, scene 3. S1 stops at i = 7, and scene 3
 * takes one off: k = 6. Divide rule with dv = Om[6] / (Rm[6] + 1) = 2;
 * Om[6] / 2 - Lm[6] = 34 - 69 is below 0, so the points above k keep their
 * values. Scene 3 widens the dark ramp (s + 64, slope 4); the count is below
 * 200000, so scene 3 ends as 1. */
const Bracket kDark3 = {
    {1, 1, 1, 2, 2, 3, 5, 7, 11, 15, 20, 26, 32, 40, 50, 61},
    {2, 3, 4, 6, 9, 13, 18, 24, 30, 38, 46, 57, 69, 83, 99, 119},
    {8, 12, 16, 22, 28, 35, 43, 53, 64, 78, 94, 112, 133, 159, 188, 223},
    3524, 220, 881, 16000};
const Expect kDark3Out = {16, 6, {224, 224, 16, 13, 77, 4}, 1, 0, {1, 1, 5, 0, 0, 8}, 0, 0,
                          {0, 2, 5, 8, 14, 22, 34, 99, 146, 210, 312, 458, 664, 960, 1420, 2059, 3022}};

/* The low frame's lower half is black and its top clipped: Lm = L with
 * G8[Lm[6]] = G8[Dg[5]] = 5 <= 8, so the gamma flag is set: 2 at this count (and no
 * re-encoding, G8[Lm[15]] > 63), 1 above 250000 samples (re-encoded). */
const Levels kBlackLow = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 20, 40, 80, 150, 220, 255};
const Bracket kDarkGamma2 = {kBlackLow, kDark.ref, kDark.over, 4000, 1000, 2000, 16000};
/* Flag 2: the dark ramp ends at s = G8[R[7]] = 16 and is 2^3 wide
 * (bit size of 16 is 4), slope 32; the flag then goes back to 0. */
const Expect kDarkGamma2Out = {16, 7, {224, 224, 16, 8, 16, 32}, 1, 0, {1, 0, 5, 0, 0, 8}, 0, 0,
                               {0, 2, 5, 10, 15, 23, 34, 52, 121, 168, 230, 312, 419, 567, 769, 1074, 1646}};
const Bracket kDarkGamma1 = {kBlackLow, kDark.ref, kDark.over, 4000, 1000, 2000, 320000};
/* Flag 1 stays: both dark thresholds at G8[R[k - 2]] = G8[R[5]] = 10, the
 * bright ramp slope 8. */
const Expect kDarkGamma1Out = {16, 7, {224, 224, 8, 10, 10, 8}, 1, 1, {1, 0, 5, 0, 0, 8}, 0, 0,
                               {0, 2, 5, 10, 15, 23, 34, 52, 121, 168, 230, 312, 419, 567, 769, 1074, 1646}};

const Bracket kDark2 = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 17, 21, 26, 32},
    {3, 5, 7, 9, 12, 15, 19, 24, 30, 37, 45, 55, 68, 84, 104, 130},
    {12, 20, 28, 36, 45, 55, 66, 78, 92, 108, 126, 146, 168, 192, 218, 240},
    4000, 1000, 2000, 16000};
/* Fresh handle: S2 (dark, flag 0) stops at R[13] = Dg[68] >= Dg[64], k = 13;
 * divide rule with dv = 1686 / 553 = 3. */
const Expect kDark2Out = {16, 13, {224, 224, 16, 68, 100, 8}, 1, 0, {1, 1, 5, 0, 0, 8}, 0, 1,
                          {0, 1, 6, 12, 21, 33, 49, 73, 104, 148, 210, 295, 410, 562, 893, 1447, 2514}};

/* The bright scene with a gap in the reference: R[3] - R[2] = 95 - 30 >= 60
 * below level 99 sets gapR = 2, and the scan rule (G = 512) gives the
 * points up to it twice the gain: Lm[1..2] = Rm[1..2] = 29, 53, then
 * Lm[3] = Rm[3] / 2 = 234. */
const Levels kGapRef = {20, 30, 95, 120, 140, 160, 180, 200, 215, 230, 242, 250, 255, 255, 255, 255};
const Bracket kGap = {kBright.low, kGapRef, kBright.over, 1800, 400, 900, 16000};
const Expect kGapOut = {10, 0, {230, 198, 8, 0, 0, 256}, 0, 0, {0, 0, 0, 0, 0, 8}, 1, 0,
                        {0, 29, 53, 234, 384, 537, 720, 934, 1182, 1391, 1620, 1818, 1957, 2047, 2501, 3323, 4095}};
/* The same with an entirely black low frame: L = 0, 0, 1, ..., 15, so the
 * low frame counts as nearly black (extra 1) and the reference as dim
 * (j = 16; stat 0 stays 0, only the class rule sets it). The target starts
 * as Rm; no point above j, so G = 4095 x 1024 / 4096 = 1023 and the two
 * points up to gapR double: 57, 105. The bright ramp sits at
 * max(G8[Rm[15]], 224) = 255. */
const Levels kAllBlack = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bracket kBlackGap = {kAllBlack, kGapRef, kBright.over, 1800, 400, 900, 16000};
const Expect kBlackGapOut = {16, 0, {255, 255, 8, 0, 0, 256}, 0, 0, {0, 1, 0, 0, 0, 8}, 1, 1,
                             {0, 57, 105, 468, 768, 1072, 1438, 1867, 2362, 2780, 3236, 3632, 3911, 4091, 4091, 4091, 4091}};

} // namespace

TEST(HighlightShadow, HandDerivedScenesOnAFreshHandle)
{
    const struct { const char *name; const Bracket &b; const Expect &e; } cases[] = {
        {"balanced", kBalanced, kBalancedOut},      {"bright, clipped", kBright, kBrightOut},
        {"1 EV, clipped", kClip1Ev, kClip1EvOut},   {"dark", kDark, kDarkOut},
        {"dark, scene 3", kDark3, kDark3Out},       {"black low, flag 2", kDarkGamma2, kDarkGamma2Out},
        {"black low, flag 1", kDarkGamma1, kDarkGamma1Out}, {"dark 2", kDark2, kDark2Out},
        {"reference gap", kGap, kGapOut},           {"black low, reference gap", kBlackGap, kBlackGapOut},
    };
    for (const auto &c : cases) {
        Handle h;
        analyse(h, c.b);
        expectOutputs(h, c.e, c.name);
        /* The record keeps the 12-bit points of the three frames (a level
         * holding several points pushes the later ones up a level). */
        EXPECT_EQ(h.h.HighlightShadowRec[1][1], degamma()[c.b.ref[0]]) << c.name;
        if (c.b.low[15] > c.b.low[14]) {
            EXPECT_EQ(h.h.HighlightShadowRec[0][16], degamma()[c.b.low[15]]) << c.name;
        }
    }
}

TEST(HighlightShadow, ClippedReferenceCurveIsFlatFromItsLastUnclippedPoint)
{
    /* R[12] = Dg[250] = 3915 is the last point below 4095 and lies above
     * Dg[248]: the reference curve holds entry 3914 from 3915 on, below the
     * target's 1957 at that point. */
    Handle h;
    analyse(h, kBright);
    const uint16_t *ref = h.h.ppExposureCurve[kRef];
    EXPECT_EQ(ref[3914], 1956);
    for (int x = 3915; x < 4096; ++x) ASSERT_EQ(ref[x], 1956) << x;
    /* The low frame's curve keeps rising to the target's top. */
    EXPECT_EQ(h.h.ppExposureCurve[kLow][degamma()[200]], 3323);
}

TEST(HighlightShadow, ExposureAndChromaRulesOnBothSidesOfTheirLimits)
{
    /* Low frame less than 1.2 x as dark as the reference (eR >= 769): no
     * bright ramp; reference less than 1.2 x as dark as the over frame: no
     * dark ramp. */
    const struct { int32_t eL, eO, eR; int32_t high, highLow, dark, darkHigh; } ev[] = {
        {1228, 512, 1024, 256, 256, 20, 20}, {1229, 512, 1024, 228, 196, 20, 20},
        {900, 512, 769, 256, 256, 20, 20},   {900, 512, 768, 228, 196, 20, 20},
        {2048, 854, 1024, 228, 196, 0, 0},   {2048, 853, 1024, 228, 196, 20, 20},
    };
    for (const auto &c : ev) {
        Bracket b = kBalanced;
        b.eL = c.eL;
        b.eO = c.eO;
        b.eR = c.eR;
        Handle h;
        analyse(h, b);
        EXPECT_EQ(h.h.lHighThresh, c.high) << c.eL << " " << c.eO << " " << c.eR;
        EXPECT_EQ(h.h.lHighRampLow, c.highLow) << c.eL << " " << c.eO << " " << c.eR;
        EXPECT_EQ(h.h.lDarkThresh, c.dark) << c.eL << " " << c.eO << " " << c.eR;
        EXPECT_EQ(h.h.lDarkRampHigh, c.darkHigh) << c.eL << " " << c.eO << " " << c.eR;
    }

    /* Chroma offsets between reference and over frame (G8[R[1]] = 60): 16
     * or more, or 6..15, clear them; 5 keeps them; above 199999 samples the
     * rule is off. */
    const struct { int32_t u, v, count; bool cleared; } uv[] = {
        {10, -6, 16000, true}, {3, 3, 16000, true}, {2, 3, 16000, false}, {10, -6, 200000, false},
    };
    for (const auto &c : uv) {
        Bracket b = kBright;
        b.count = c.count;
        Handle h;
        h.h.lUVTable[0] = 7;
        h.h.lUVTable[1] = c.u;
        h.h.lUVTable[3] = 7;
        h.h.lUVTable[4] = c.v;
        analyse(h, b);
        EXPECT_EQ(h.h.lUVTable[1], c.cleared ? 0 : c.u) << c.u << " " << c.v << " " << c.count;
        EXPECT_EQ(h.h.lUVTable[4], c.cleared ? 0 : c.v) << c.u << " " << c.v << " " << c.count;
        EXPECT_EQ(h.h.lUVTable[0], 7);
        EXPECT_EQ(h.h.lUVTable[3], 7);
    }

    /* Below 60000 samples the bright limit of the shadow search drops from
     * Dg[192] to Dg[160]: this dark bracket's over points reach 1686 at 13
     * and 2284 at 14, its reference stays below Dg[64] up to 14. */
    const struct { int32_t count, k, dark, darkHigh; } lim[] = {{59984, 13, 58, 90}, {60000, 14, 62, 94}};
    for (const auto &c : lim) {
        Bracket d = kDark2;
        d.ref = {3, 5, 7, 9, 12, 15, 19, 24, 30, 37, 45, 52, 58, 62, 104, 130};
        d.count = c.count;
        Handle hd;
        analyse(hd, d);
        EXPECT_EQ(hd.h.lShadowResult, c.k) << c.count;
        EXPECT_EQ(hd.h.lDarkThresh, c.dark) << c.count;
        EXPECT_EQ(hd.h.lDarkRampHigh, c.darkHigh) << c.count;
    }

    /* Scene 3 turns into 1 only up to 199999 samples. */
    Bracket b = kDark3;
    b.count = 200000;
    Handle h;
    analyse(h, b);
    EXPECT_EQ(h.h.lSceneCode, 3);
    EXPECT_EQ(h.h.lShadowResult, 6);
    EXPECT_EQ(h.h.wDarkRampSlope, 4);
}

TEST(HighlightShadow, FieldsCarryOverBetweenRunsOnOneHandle)
{
    Handle h;
    /* Run 1 leaves gamma flag 1 and scene code 1. */
    analyse(h, kDarkGamma1);
    expectOutputs(h, kDarkGamma1Out, "run 1");

    /* Run 2 does not write the flag (G8[Lm[6]] > 8), so it still reads 1:
     * the shadow search takes S1 instead of S2 and stops at i = 11 (Rm[11] x
     * 1024 / Om[11] = 227 x 1024 / 885 = 262 > 256) rather than 13, and both
     * dark thresholds sit at G8[R[k - 2]] = G8[R[9]] = 30. */
    analyse(h, kDark2);
    const Expect run2 = {16, 11, {224, 224, 8, 30, 30, 8}, 1, 1, {1, 1, 5, 0, 0, 8}, 0, 1,
                         {0, 1, 6, 12, 21, 33, 49, 73, 104, 148, 210, 295, 415, 620, 951, 1505, 2572}};
    expectOutputs(h, run2, "run 2");

    /* Run 3, not dark, writes no scene code before its ramps: the 1 from
     * run 2 widens the bright ramp to t - 128 with slope 2 (a fresh handle
     * gives t - 32 and 8). Stat 0 keeps its 1 although the reference is not
     * dim here, stat 2 the 5 of run 2's dark branch; the flag stays 1. */
    analyse(h, kBalanced);
    Expect run3 = kBalancedOut;
    run3.ramps[1] = 228 - 128;
    run3.ramps[2] = 2;
    run3.gamma = 1;
    run3.stats[0] = 1;
    run3.stats[2] = 5;
    expectOutputs(h, run3, "run 3");
}

/* The newer analysis, on the same kind of brackets. */

TEST(HighlightShadowNew, IndicesRampsAndSceneCodes)
{
    /* A reference entirely above Dg[224] whose low-to-reference ratios all
     * exceed 512 has no highlight candidate: j = 8; its R[1] = Dg[225] is
     * above Dg[16]: k = 1, and G8[R[1]] > 32 switches the dark ramp off. */
    const Bracket brightRef = {
        {200, 205, 210, 214, 218, 222, 226, 229, 232, 235, 238, 241, 244, 247, 250, 253},
        {225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240},
        {240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255},
        0, 0, 0, 16000};
    const struct { const char *name; const Bracket &b; int32_t j, k; int32_t ramps[6]; int32_t scene; } cases[] = {
        /* R[15] = Dg[228] lies above Dg[224] but below Dg[240] with a
         * low-to-reference ratio of 446 <= 512: candidate 15, and 446 > 256
         * makes it j. k = 2, the first R[i] >= Dg[16]. t = 228, s = 20.
         * G8[446 x 12 >> 10] + G8[262 x 15 >> 10] = 4 + 3 <= 7: scene 2. */
        {"balanced", kBalanced, 15, 2, {228, 164, 4, 20, 84, 4}, 2},
        {"bright reference", brightRef, 8, 1, {232, 168, 4, 0, 0, 8}, 0},
        /* Scene class 1 first (sL = 6, sO = 70, sR + sL = 26), then 2 from
         * the mid-tone test. R[15] = Dg[80] <= Dg[224] with ratio 1021:
         * j = 15; R[7] = Dg[16]: k = 7. */
        {"dark", kDark, 15, 7, {80, 16, 4, 16, 80, 4}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Handle h;
        /* fields this analysis never writes */
        h.h.lGammaFlag = 7;
        h.h.lShadowStats[2] = 9;
        h.h.lFusionMode = 5;
        h.h.lAnalysisExtra = 3;
        analyseNew(h, c.b);
        EXPECT_EQ(h.h.lHighlightResult, c.j);
        EXPECT_EQ(h.h.lShadowResult, c.k);
        const int32_t got[6] = {h.h.lHighThresh, h.h.lHighRampLow, h.h.wHighRampSlope,
                                h.h.lDarkThresh, h.h.lDarkRampHigh, h.h.wDarkRampSlope};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.ramps[i]) << "ramp value " << i;
        EXPECT_EQ(h.h.lSceneCode, c.scene);
        EXPECT_EQ(h.h.lOutShift, 2);
        EXPECT_EQ(h.h.lHighlightLevel, 0);
        EXPECT_EQ(h.h.lGammaFlag, 7);
        EXPECT_EQ(h.h.lShadowStats[2], 9);
        EXPECT_EQ(h.h.lFusionMode, 5);
        EXPECT_EQ(h.h.lAnalysisExtra, 3);
    }
}

TEST(HighlightShadowNew, SceneCodeZeroDampsTheLiftAndCapsByTheReference)
{
    /* Balanced bracket: the matched low points average 381 (gamma = log2
     * (4096 / 381) = 3.356). Scene code 0 lifts them by 1 + 0.2 x 2.356 and
     * caps them by the reference's matched points; a scene code left at 1
     * lifts by the full 3.356 and caps by the over frame's. */
    const uint32_t damped[17] = {0, 12, 29, 53, 87, 117, 151, 194, 250, 331, 438, 570, 762, 1045, 1440, 2010, 2931};
    const uint32_t full[17] = {0, 15, 113, 258, 437, 610, 821, 1040, 1202, 1359, 1538, 1725, 1959, 2250, 2590,
                               2997, 3537};
    for (int32_t scene : {0, 1}) {
        Handle h;
        h.h.lSceneCode = scene;
        h.h.lSceneCode2 = 1; /* never cleared by this analysis */
        analyseNew(h, kBalanced);
        const uint32_t *want = scene ? full : damped;
        const uint32_t *cap = h.h.HighlightShadowRec[scene ? 5 : 4];
        for (int i = 0; i < 17; ++i) {
            EXPECT_EQ(h.h.HighlightShadowRec[3][i], want[i]) << scene << " point " << i;
            if (i) {
                EXPECT_LE(h.h.HighlightShadowRec[3][i], cap[i]) << scene << " point " << i;
            }
        }
        EXPECT_EQ(h.h.lSceneCode2, 1);
    }
}

TEST(HighlightShadowNew, CurvesAndTheirEnds)
{
    Handle h;
    analyseNew(h, kBalanced);
    const QEV_EXP_HANDLE &e = h.h;
    const uint32_t *L = e.HighlightShadowRec[0], *R = e.HighlightShadowRec[1], *O = e.HighlightShadowRec[2];
    const uint32_t *Lm = e.HighlightShadowRec[3];
    const uint16_t *low = e.ppExposureCurve[kLow], *ref = e.ppExposureCurve[kRef], *over = e.ppExposureCurve[kOver];
    /* The over frame maps onto itself in steps of 4, flat from its last
     * point below 4095 (O[16] = Dg[254] = 4059). */
    for (int i = 0; i < 16; ++i) EXPECT_EQ(over[O[i]], (O[i] >> 2) << 2) << i;
    for (int x = 0; x < (int)O[0]; ++x) ASSERT_EQ(over[x], 0) << x;
    for (int x = 4059; x < 4096; ++x) ASSERT_EQ(over[x], over[4058]) << x;
    /* The low frame reaches the target's last point at L[16] and stays. */
    for (int i = 0; i < 16; ++i) {
        if (L[i] < L[i + 1]) {
            EXPECT_EQ(low[L[i]], Lm[i]) << i;
        }
    }
    for (int x = (int)L[16]; x < 4096; ++x) ASSERT_EQ(low[x], Lm[16]) << x;
    /* The reference is flat from R[16] = Dg[246] on, one entry short of the
     * target's top. */
    for (int i = 0; i < 16; ++i) {
        if (R[i] < R[i + 1]) {
            EXPECT_EQ(ref[R[i]], Lm[i]) << i;
        }
    }
    for (int x = (int)R[16]; x < 4096; ++x) ASSERT_EQ(ref[x], ref[R[16] - 1]) << x;
    EXPECT_LT(ref[R[16]], Lm[16]);
}

/* The third variant. */

TEST(HighlightShadowDslr2, DarkPathKeepsTheFramesScalesAndTheGainPathShiftsTwoBits)
{
    const struct {
        const char *name;
        const Bracket &b;
        int32_t outShift;
        int32_t ramps[6];
        int32_t scene, scene2;
    } cases[] = {
        /* dark (sL = 6, sR + sL = 26, sO = 70, O[0] = 6): scene 1, dark
         * path. j = 16 (R[16] = Dg[100] <= Dg[224], ratio 914); k = 11, the
         * first R[i] >= Dg[32] with Rm / Om = 231 / 453 above 1/4; s = 36,
         * ramp 2^5 wide. */
        {"dark", kDark, 0, {100, 68, 8, 4, 36, 8}, 1, 0},
        {"dark, scene 3", kDark3, 0, {119, 87, 8, 6, 38, 8}, 3, 0},
        /* balanced: gain path. j = 15, k = 7 (R[7] = Dg[86] >= Dg[64]),
         * s = 74 gives a ramp 2^6 wide; G8[445 x 12 >> 10] + G8[103 x 15
         * >> 10] = 4 + 1 <= 7 sets scene 2, and G8[O[0]] = 36 > 15 keeps
         * the dark ramp. */
        {"balanced", kBalanced, 2, {228, 196, 8, 10, 74, 4}, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Handle h;
        h.h.lHighlightResult = -7; /* this variant keeps no indices or points */
        h.h.lHighlightLevel = 9;
        analyseDslr2(h, c.b);
        EXPECT_EQ(h.h.lOutShift, c.outShift);
        EXPECT_EQ(h.h.lHighlightLevel, 0);
        const int32_t got[6] = {h.h.lHighThresh, h.h.lHighRampLow, h.h.wHighRampSlope,
                                h.h.lDarkThresh, h.h.lDarkRampHigh, h.h.wDarkRampSlope};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.ramps[i]) << "ramp value " << i;
        EXPECT_EQ(h.h.lSceneCode, c.scene);
        EXPECT_EQ(h.h.lSceneCode2, c.scene2);
        EXPECT_EQ(h.h.lHighlightResult, -7);
        EXPECT_EQ(h.h.HighlightShadowRec[3][16], 0u);
    }
}

TEST(HighlightShadowDslr2, DarkPathCurvesEndOnTheirLastPoints)
{
    /* Over frame: its matched points, halved (not in scene 3), and the last
     * one from O[16] up to 4095, so no entry keeps an earlier run's value. */
    const uint16_t stale = 0xAAAA;
    const struct { const Bracket &b; uint32_t div; uint32_t O16, Om16; } cases[] = {
        {kDark, 2, 1646, 2870},  /* O[16] = Dg[170] */
        {kDark3, 1, 3022, 3558}, /* O[16] = Dg[223] */
    };
    for (const auto &c : cases) {
        Handle h;
        for (auto &curve : h.curves)
            for (uint16_t &v : curve) v = stale;
        analyseDslr2(h, c.b);
        const uint16_t *over = h.h.ppExposureCurve[kOver];
        for (int x = (int)c.O16; x < 4096; ++x) ASSERT_EQ(over[x], c.Om16 / c.div) << x;
        for (int f = 0; f < 3; ++f)
            for (int x = 0; x < 4096; ++x) ASSERT_NE(h.h.ppExposureCurve[f][x], stale) << f << " " << x;
    }
    /* Reference on its own matched points: 2308 from R[16] = Dg[100] = 522. */
    Handle h;
    analyseDslr2(h, kDark);
    const uint16_t *ref = h.h.ppExposureCurve[kRef];
    EXPECT_EQ(ref[degamma()[16]], 50); /* R[7] -> Rm[7] */
    for (int x = 522; x < 4096; ++x) ASSERT_EQ(ref[x], 2308) << x;
}

TEST(HighlightShadowDslr2, GainPathBlendsTheLowTargetAndRollsTheReferenceOff)
{
    Handle h;
    analyseDslr2(h, kBalanced);
    /* f = g = Lm[15] x 1024 / Rm[15] = 445 < 512: below j the low frame's
     * knots blend the reference's points at gain f into its own, e.g. at
     * L[8] = Dg[24]: (60 x 8 + (388 x 445 >> 10) x 7) / 15 = 110. */
    EXPECT_EQ(h.h.ppExposureCurve[kLow][degamma()[24]], 110);
    /* Over frame at the Q8 gain h = 284 x 445 / 1225 = 103: at O[8]
     * (Dg[168] = 1603), 1547 x 103 >> 8 = 622. */
    EXPECT_EQ(h.h.ppExposureCurve[kOver][1603], 622);
    /* Reference: (Rm x g) >> 10 below c = R[13] = Dg[166] = 1562, then
     * blended into the identity: it keeps rising and ends near 4095. */
    const uint16_t *ref = h.h.ppExposureCurve[kRef];
    EXPECT_EQ(ref[degamma()[86]], 388 * 445 >> 10); /* R[8] */
    for (int x = 1563; x < 4096; ++x) ASSERT_GE(ref[x], ref[x - 1]) << x;
    EXPECT_EQ(ref[4000], 3896);
    EXPECT_EQ(ref[4095], 4076);
}
