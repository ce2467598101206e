/*
 * Checks the 4096-entry tone tables of an engine handle at chosen entries and by comparing whole
 * tables. Luma passes through pWorkCurve into pLumaToneLUT, and chroma has a plain table and an
 * Art table. The builders change these tables in place, and contrast and saturation skip a level
 * that is already recorded. The result of a call therefore depends on the calls before it, which
 * is why tests reset a level or restore a table between steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"

namespace {

struct Handle {
    QEV_EXP_HANDLE *h = nullptr;
    Handle() { EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0); }
    ~Handle() { QEV_EXP_Uninit(nullptr, h); }
};

// Copies the active table only, so the snapshot survives rebuilds. The same buffer holds a saved
// copy from offset 4352.
std::vector<uint8_t> luma(const QEV_EXP_HANDLE *h) { return {h->pLumaToneLUT, h->pLumaToneLUT + 4096}; }

} // namespace

TEST(ToneTables, ContrastCurveDipsAndBumpsAroundTheIdentity)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    h->lContrastLevel = 0; /* force the rebuild of level 30 */
    ASSERT_EQ(QEV_InitContrastTable(h, nullptr, 30), 0);
    // At level 30 the curve lies 55 below the identity at 368, meets it at 736 and lies 251 above
    // it at 2416; both ends stay fixed.
    const struct { int x, curve; } cases[] = {{0, 0}, {368, 313}, {736, 736}, {2416, 2667}, {4095, 4095}};
    for (auto c : cases) {
        EXPECT_EQ(h->pWorkCurve[c.x], c.curve) << c.x;
        // The table is the gamma table read at the curve value: entry 368 must equal gamma entry
        // 313.
        EXPECT_EQ(h->pLumaToneLUT[c.x], QEV_Gamma_Table8[c.curve]) << c.x;
    }
    EXPECT_EQ(h->lContrastLevel, 30);

    /* Outside 0..200 the curve would leave the gamma table: it is clamped. */
    for (int level : {201, 1000, -400, 2000000000}) {
        ASSERT_EQ(QEV_InitContrastTable(h, nullptr, level), 0);
        // Curve values serve as positions in the gamma table, whose last usable position here is
        // 4095.
        for (int x = 0; x < 4096; x++) ASSERT_LE(h->pWorkCurve[x], 4095) << level;
    }
    EXPECT_EQ(h->pLumaToneLUT[4095], 255);
}

TEST(ToneTables, SameContrastLevelSkipsTheRebuildEvenAfterBrightness)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    std::vector<uint8_t> before = luma(h);
    ASSERT_EQ(QEV_InitBrightnessTable(h, nullptr, 60, 0, 4096, 1.0), 0);
    std::vector<uint8_t> bright = luma(h);
    EXPECT_NE(bright, before);
    // A new handle already stands at level 30 and brightness leaves that record alone, so this
    // call returns 0 without undoing the brightness step.
    ASSERT_EQ(QEV_InitContrastTable(h, nullptr, 30), 0);
    EXPECT_EQ(luma(h), bright);
    /* The saved copy is the table before the brightness step. */
    EXPECT_EQ(memcmp(h->pLumaToneLUT + 4352, before.data(), 4096), 0);
}

TEST(ToneTables, BrightnessIdentityKeepsTheTableAndFillsTheSavedCopy)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    // Overwrites the saved copy so that the comparison below passes only if the call fills it
    // again.
    memset(h->pLumaToneLUT + 4352, 0xAB, 4096);
    std::vector<uint8_t> before = luma(h);
    ASSERT_EQ(QEV_InitBrightnessTable(h, nullptr, 0, 0, 4096, 1.0), 0);
    EXPECT_EQ(luma(h), before);
    EXPECT_EQ(memcmp(h->pLumaToneLUT + 4352, before.data(), 4096), 0);
}

TEST(ToneTables, BrightnessLiftsOrLowersAndClipsOutsideBlackAndWhite)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    std::vector<uint8_t> base = luma(h);
    ASSERT_EQ(QEV_InitBrightnessTable(h, nullptr, 50, 0, 4096, 1.0), 0);
    EXPECT_GT(h->pWorkCurve[1024], 1024); /* g > 1 lifts the mirrored curve */
    EXPECT_EQ(h->pWorkCurve[4095], 4095);

    // Brightness works on the table as it stands, so the base is put back to keep the two steps
    // from adding up.
    memcpy(h->pLumaToneLUT, base.data(), 4096);
    ASSERT_EQ(QEV_InitBrightnessTable(h, nullptr, -50, 100, 4000, 1.0), 0);
    EXPECT_LT(h->pWorkCurve[1024], 1024);
    // With black 100 and white 4000, entry 99 is the last one below black and entry 4000 the first
    // at white.
    EXPECT_EQ(h->pWorkCurve[99], 0);
    EXPECT_EQ(h->pWorkCurve[4000], 4095);
    for (int x = 1; x < 4096; x++) ASSERT_GE(h->pWorkCurve[x], h->pWorkCurve[x - 1]) << x;

    /* Detail passes black on, gamma 1.2 when the gamma flag is set. */
    memcpy(h->pLumaToneLUT, base.data(), 4096);
    h->lGammaFlag = 1;
    ASSERT_EQ(QEV_SetTonemapDetail(nullptr, h, 77, 0, 0), 0);
    std::vector<uint8_t> viaDetail = luma(h);
    // Both routes start from the same base: the detail call must match level 0 with black 0, white
    // 4096 and gamma 1.2.
    memcpy(h->pLumaToneLUT, base.data(), 4096);
    ASSERT_EQ(QEV_InitBrightnessTable(h, nullptr, 0, 0, 4096, 1.2), 0);
    EXPECT_EQ(luma(h), viaDetail);
    // Rules out that the two results agree only because neither call changed the table.
    EXPECT_NE(viaDetail, base);

    /* Black and white outside the table are refused before anything is written. */
    std::vector<uint8_t> now = luma(h);
    // White may be 4096, one past the last entry, but black must stay below it: equal and reversed
    // pairs are refused too.
    const struct { int black, white; } bad[] = {{-1, 4096}, {0, 4097}, {2000, 2000}, {3000, 100}};
    for (auto b : bad) EXPECT_EQ(QEV_InitBrightnessTable(h, nullptr, 10, b.black, b.white, 1.0), 2);
    EXPECT_EQ(luma(h), now);
}

TEST(ToneTables, SaturationEdgesAndTheCopyIntoTheArtTable)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    ASSERT_EQ(QEV_InitSaturationTable(h, nullptr, 0), 0);
    uint8_t *t = h->pChromaToneLUT;
    for (int c = 0; c <= 3071; c++) ASSERT_EQ(t[c], c >> 4) << c;
    // From 3072 on the expected value is (c - 1) >> 4, so 3072 gives 3071 >> 4 = 191 and 192 is
    // reached at 3073.
    EXPECT_EQ(t[3072], 191);
    for (int c = 3073; c < 4096; c++) ASSERT_EQ(t[c], (c - 1) >> 4) << c;
    EXPECT_EQ(t[3073], 192);
    EXPECT_EQ(t[4080], 254);
    EXPECT_EQ(t[4095], 255);
    EXPECT_EQ(h->lSaturationLevel, 0);

    ASSERT_EQ(QEV_InitSaturationTable(h, nullptr, 100), 0);
    for (int c = 0; c <= 1024; c++) ASSERT_EQ(t[c], 0) << c;
    for (int c = 3072; c < 4096; c++) ASSERT_EQ(t[c], 255) << c;
    // Between the flat ends the slope is 2: (1536 - 1024) * 2 = 1024, and 1024 >> 4 = 64.
    EXPECT_EQ(t[1536], 64);
    EXPECT_EQ(t[2560], 192);
    EXPECT_EQ(memcmp(t, h->pChromaToneLUTArt, 4096), 0);

    /* Same level: no rebuild. */
    t[1536] = 7;
    ASSERT_EQ(QEV_InitSaturationTable(h, nullptr, 100), 0);
    // A rebuild would have put 64 back here.
    EXPECT_EQ(t[1536], 7);

    /* Above 100 the ends saturate. */
    ASSERT_EQ(QEV_InitSaturationTable(h, nullptr, 150), 0);
    EXPECT_EQ(t[5], 0);
    EXPECT_EQ(t[4090], 255);
    EXPECT_EQ(t[1024], 0);
    EXPECT_EQ(t[3072], 255);
    EXPECT_EQ(t[2048], 128);
    // Below the centre of 2048 chroma is pushed further down, so entry 1900 must fall under its
    // plain value of 118.
    EXPECT_LT(t[1900], 1900 >> 4);
}

TEST(ToneTables, ArtTablesFollowOneCurveThroughChroma64And192)
{
    Handle e;
    QEV_EXP_HANDLE *h = e.h;
    for (int s : {10, 25}) {
        ASSERT_EQ(QEV_InitSaturationTableArt(h, nullptr, s), 0);
        const uint8_t *p = h->pChromaToneLUT, *q = h->pChromaToneLUTArt;
        // Near 3072 the plain table is c >> 4, while near 1024 the Art table is (c - 1) >> 4, for
        // example 1007 >> 4 = 62. Neither depends on s.
        EXPECT_EQ(p[3056], 191) << s;
        EXPECT_EQ(p[3072], 192) << s;
        EXPECT_EQ(p[3088], 193) << s;
        EXPECT_EQ(q[1008], 62) << s;
        EXPECT_EQ(q[1024], 63) << s;
        EXPECT_EQ(q[1040], 64) << s;
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[2048], 128);
        EXPECT_EQ(q[2048], 128);
        /* The a(d) sides keep the specified entries. */
        int a1 = 4096 * s / 100;
        // For s = 10, a1 is 409, which gives 615 >> 4 = 38 here and 3480 >> 4 = 217 in the Art
        // table.
        EXPECT_EQ(p[1024], (1024 - a1) >> 4) << s;
        EXPECT_EQ(q[3072], (a1 + 3071) >> 4) << s;
    }
    /* A strong Art build saturates the a(d) sides. */
    ASSERT_EQ(QEV_InitSaturationTableArt(h, nullptr, 40), 0);
    // Here 4096 * 40 / 100 = 1638 exceeds 1024, so the difference is negative and clamps to 0; on
    // the other side 1638 + 3071 passes 4095 and clamps to 255.
    EXPECT_EQ(h->pChromaToneLUT[1024], 0);
    EXPECT_EQ(h->pChromaToneLUTArt[3072], 255);

    /* After an Art build a plain request is never skipped, whatever its level. */
    ASSERT_EQ(QEV_InitSaturationTableArt(h, nullptr, 10), 0);
    ASSERT_EQ(QEV_InitSaturationTable(h, nullptr, 40), 0);
    // An Art build leaves the two tables different, so equality shows that the plain build ran and
    // refreshed both.
    EXPECT_EQ(memcmp(h->pChromaToneLUT, h->pChromaToneLUTArt, 4096), 0);
    EXPECT_EQ(h->lSaturationLevel, 40);

    uint8_t *keep = h->pChromaToneLUTArt;
    h->pChromaToneLUTArt = nullptr;
    EXPECT_EQ(QEV_InitSaturationTableArt(h, nullptr, 10), 4);
    // Puts the pointer back before the destructor passes the handle to QEV_EXP_Uninit.
    h->pChromaToneLUTArt = keep;
}
