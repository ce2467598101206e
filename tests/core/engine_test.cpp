/*
 * Checks the life cycle of an engine handle: what QEV_EXP_Init sets up, what QEV_EXP_FreeBuffer
 * releases between runs, and what QEV_EXP_Uninit tears down at the end. The stored lookup tables
 * are compared with formulas computed here, and the divide table is refilled for several frame
 * counts. Allocation failures are forced one at a time through the platform layer. The release
 * tests first hang small blocks on the handle, so every handle that Init returned must go back
 * through Uninit or the leak checker reports it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. A
// failed Init is therefore recorded but the pointer is still returned, so a caller that
// dereferences it should check it first.
QEV_EXP_HANDLE *makeHandle()
{
    QEV_EXP_HANDLE *h = nullptr;
    EXPECT_EQ(QEV_EXP_Init(nullptr, 7, &h), 0);
    return h;
}

// Rounds halves up, so 2.5 gives 3; a plain cast would truncate to 2. The values passed in here
// are never negative.
int nearInt(double x) { return (int)std::floor(x + 0.5); }

} // namespace

TEST(EngineInit, FreshHandleHoldsDefaultsAndTables)
{
    // Must exist before the handle is made, or the line logged by Init would be missed.
    tvtest::LogCapture cap;
    QEV_EXP_HANDLE *h = makeHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(cap.has("QEV_EXP_Init\n", TV_LOG_INFO));
    EXPECT_EQ(cap.lines()[0].tag, "Tervane-HDR");

    EXPECT_EQ(h->lCameraMode, 7);
    EXPECT_EQ(h->lImgNum, 0);
    EXPECT_EQ(h->lToneLength, 25);
    EXPECT_EQ(h->lBrightness, 0);
    EXPECT_EQ(h->lContrastLevel, 30);
    EXPECT_EQ(h->lSaturationLevel, 30);
    EXPECT_EQ(h->lPyramidLevels, 3);
    EXPECT_EQ(h->lHistSubsample, 64);
    EXPECT_EQ(h->lHighlightCheck, 1);
    EXPECT_EQ(h->lRunPath, 0);
    EXPECT_EQ(h->lProgress, 0);

    EXPECT_EQ(h->pDegammaTable, QEV_Degamma_Table);
    EXPECT_EQ(h->pGammaTable8, QEV_Gamma_Table8);
    EXPECT_EQ(h->pBitCountTable, QEV_Bit_Table);
    EXPECT_EQ(h->pRatioTable, QEV_Ratio_Table);
    // The second chroma table starts 4096 entries after the first, and with default settings both
    // halves hold the same bytes.
    EXPECT_EQ(h->pChromaToneLUTArt - h->pChromaToneLUT, 4096);
    ASSERT_NE(h->pToneGainLUT, nullptr);
    ASSERT_NE(h->pMatchLowToRef, nullptr);
    ASSERT_NE(h->pMatchOverToRef, nullptr);
    ASSERT_NE(h->pMatchRefToLow, nullptr);
    EXPECT_EQ(h->pBlockMapStack, nullptr);
    EXPECT_EQ(h->pSmallImgList, nullptr);

    // Entry k holds 32768 / k rounded down, for example 32768 / 3 = 10922.67 gives 10922. Index 0
    // has no quotient and holds 0.
    EXPECT_EQ(h->pDivideTable[0], 0);
    EXPECT_EQ(h->pDivideTable[1], 32768);
    EXPECT_EQ(h->pDivideTable[3], 10922);
    EXPECT_EQ(h->pDivideTable[24575], 1);

    /* Default tables: contrast 30 over the sRGB encoding, saturation 30. */
    EXPECT_EQ(h->pLumaToneLUT[368], QEV_Gamma_Table8[313]);
    // The contrast curve darkens below the middle and brightens above it before the gamma lookup:
    // 368 moves down to 313, while 2416 moves up to 2667.
    EXPECT_EQ(h->pLumaToneLUT[2416], QEV_Gamma_Table8[2667]);
    EXPECT_EQ(h->pChromaToneLUT[2048], 128);
    EXPECT_EQ(memcmp(h->pChromaToneLUT, h->pChromaToneLUTArt, 4096), 0);
    EXPECT_EQ(QEV_EXP_Uninit(nullptr, h), 0);
}

TEST(EngineTables, StoredTablesFollowTheirRules)
{
    // sRGB to linear light, scaled to 0..4095 below. Code 3 lies on the straight segment: 3 / 255
    // / 12.92 x 4095 = 3.73, stored as 4.
    auto decode = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto encode = [](double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; };
    for (int k = 0; k < 256; k++) {
        ASSERT_EQ(QEV_Degamma_Table[k], nearInt(4095 * decode(k / 255.0))) << k;
        ASSERT_EQ(Test_Degamma_Table[k], QEV_Degamma_Table[k]) << k;
        ASSERT_EQ(QEV_Bit_Table[k], __builtin_popcount(k)) << k;
        // Flat at 256 up to 128, then an exponential fall: 129 gives 256 x exp(-1/64) = 252.03,
        // stored as 252, and 255 gives 35.
        int ratio = k <= 128 ? 256 : nearInt(256 * std::exp(-(k - 128) / 64.0));
        ASSERT_EQ(QEV_Ratio_Table[k], ratio) << k;
    }
    for (int k = 0; k < 4096; k++) ASSERT_EQ(QEV_Gamma_Table8[k], nearInt(255 * encode(k / 4095.0))) << k;

    // Literal values hold the tables down independently of the formulas above, which could
    // otherwise be changed together with the tables.
    const int deg[8] = {0, 1, 2, 4, 5, 6, 7, 9};
    for (int k = 0; k < 8; k++) EXPECT_EQ(QEV_Degamma_Table[k], deg[k]);
    EXPECT_EQ(QEV_Degamma_Table[255], 4095);
    EXPECT_EQ(QEV_Gamma_Table8[3], 2);
    EXPECT_EQ(QEV_Gamma_Table8[4095], 255);
    EXPECT_EQ(QEV_Ratio_Table[129], 252);
    EXPECT_EQ(QEV_Ratio_Table[131], 244);
    EXPECT_EQ(QEV_Ratio_Table[255], 35);
}

TEST(EngineInit, EveryFailedAllocationReturns4AndLeavesADestroyableRecord)
{
    /* Allocations of the constructor: record, luma, divide, work curve,
     * chroma, gain, three match tables. The leak checker covers the rest. */
    for (long n = 1; n <= 9; n++) {
        // A marker address that is never dereferenced; it shows whether Init wrote to the output
        // pointer.
        QEV_EXP_HANDLE *h = reinterpret_cast<QEV_EXP_HANDLE *>(uintptr_t(0x1234));
        tv_fail_alloc_after(n);
        int32_t st = QEV_EXP_Init(nullptr, 0, &h);
        // Disarmed straight away so that the later calls in this pass and the next handle are not
        // hit by the forced failure.
        tv_fail_alloc_after(0);
        EXPECT_EQ(st, 4) << n;
        // When the record itself cannot be allocated there is no handle to return. The marker must
        // be left alone, and passing it to Uninit would free a bogus address.
        if (n == 1) {
            EXPECT_EQ(h, reinterpret_cast<QEV_EXP_HANDLE *>(uintptr_t(0x1234)));
            continue;
        }
        ASSERT_NE(h, reinterpret_cast<QEV_EXP_HANDLE *>(uintptr_t(0x1234))) << n;
        // Null even when the failure came later: with n = 9 the luma table had already been
        // allocated, so Init has to release it and clear the field before returning.
        EXPECT_EQ(h->pLumaToneLUT, nullptr) << n;
        EXPECT_EQ(h->pDivideTable, nullptr) << n;
        EXPECT_EQ(h->pMatchRefToLow, nullptr) << n;
        EXPECT_EQ(QEV_EXP_Uninit(nullptr, h), 0) << n;
    }
}

TEST(EngineInit, DivideTableNeverWritesPastItsEntries)
{
    QEV_EXP_HANDLE *h = makeHandle();
    // A marker beyond the 16384 entries (8192 per frame) that a two-frame refill covers.
    h->pDivideTable[20000] = -5;
    h->lImgNum = 2; /* refills 16384 entries only */
    EXPECT_EQ(QEV_InitDivideTable(h), 0);
    EXPECT_EQ(h->pDivideTable[16383], 2);
    EXPECT_EQ(h->pDivideTable[20000], -5);
    h->lImgNum = 40; /* would be 327,680 entries: stays inside the table */
    EXPECT_EQ(QEV_InitDivideTable(h), 0);
    // 32768 / 20000 rounds down to 1, so the marker being gone proves that the refill reached this
    // entry.
    EXPECT_EQ(h->pDivideTable[20000], 1);
    EXPECT_EQ(h->pDivideTable[24575], 1);
    EXPECT_EQ(QEV_InitDivideTable(nullptr), 4);
    QEV_EXP_Uninit(nullptr, h);
}

namespace {

void *blk(size_t n = 16) { return tv_malloc(n); }

/* Attaches a block to every per-run field that owns one, as the stages do. */
void attachRunBuffers(QEV_EXP_HANDLE *h)
{
    for (int k = 0; k < 3; k++) {
        h->ppExposureCurve[k] = (uint16_t *)blk();
        h->ppGridOffsetX[k] = (int32_t *)blk();
        h->ppGridOffsetY[k] = (int32_t *)blk();
        // One block for three histograms of 256 four-byte bins, 3 x 256 x 4 = 3072 bytes. Only the
        // Y pointer owns it; freeing U or V would hit the middle of the block.
        h->ppHistY[k] = (uint32_t *)blk(3072);
        h->ppHistU[k] = h->ppHistY[k] + 256;
        h->ppHistV[k] = h->ppHistY[k] + 512;
        h->ppSlopeX[k] = (uint32_t *)blk();
        h->ppSlopeY[k] = (uint32_t *)blk();
    }
    h->pBlockMapStack = (int16_t *)blk();
    h->pRefBlockMin = (int16_t *)blk(64);
    h->pRefBlockMax = h->pRefBlockMin + 16;
    h->pBlockScratch = (uint8_t *)blk();
    h->pCellWeightRef = (int16_t *)blk();
    h->pCellWeightLow = (int16_t *)blk();
    h->pCellWeightOver = (int16_t *)blk();
    h->pCellHighlightMask = (uint16_t *)blk();
    h->pCellScratch = (uint8_t *)blk();
    h->pChromaLineBuf = (uint16_t *)blk();
    h->ppRingT1[0] = (uint16_t *)blk();
    h->ppRingT2[0] = (uint16_t *)blk();
    h->ppHoldT2[0] = (uint16_t *)blk();
    h->pAlignScratchT1 = (uint8_t *)blk();
    h->pAlignScratchT2 = (uint8_t *)blk();
    h->pRunListT1.lowX = (int32_t *)blk();
    h->pRunListT2.lowX = (int32_t *)blk();
    h->pRunListT3.lowX = (int32_t *)blk();
    h->pRunListT4.lowX = (int32_t *)blk();
    h->pToneLogGrid = (int16_t *)blk();
    h->pToneGainGrid = (int16_t *)blk();
    h->pCombineLUT = (uint16_t *)blk();
    for (int k = 0; k < 4; k++) {
        h->ppDeltaRows[k] = (int16_t *)blk();
        h->ppWarpRows[k] = (uint8_t *)blk();
        h->ppWeightRowsT1[k] = (int16_t *)blk();
        h->ppWeightRowsT2[k] = (int16_t *)blk();
        h->ppWeightRowsT3[k] = (int16_t *)blk();
        h->ppWeightRowsT4[k] = (int16_t *)blk();
        h->ppGainRows[k] = (uint16_t *)blk();
    }
    h->pWeightScratch = (uint8_t *)blk();
    h->pSmallMask = (uint8_t *)blk();
    h->pCombineLUTNew = (uint16_t *)blk();
    // Here slot 2 owns the block and slot 0 points 8 entries into it, so ownership does not follow
    // index order.
    h->ppThumbWeight[2] = (uint16_t *)blk(48);
    h->ppThumbWeight[0] = h->ppThumbWeight[2] + 8;
    h->pBlendMask = (uint16_t *)blk();
    h->ppGradMap[2] = (uint16_t *)blk();
    h->ppDeltaY[0] = (int32_t *)blk(48);
    h->ppDeltaY[1] = h->ppDeltaY[0] + 4;
    h->ppDeltaC1[0] = (int32_t *)blk();
    h->ppDeltaC2[0] = (int32_t *)blk();
    h->ppHistMatchLUT[0] = (uint32_t *)blk();
    /* A two-frame list: the third record stays zeroed. */
    h->pSmallImgList = (OSKV_OFFSCREEN *)tv_malloc(3 * sizeof(OSKV_OFFSCREEN));
    // tv_malloc leaves the memory unset; without this the unused plane pointers would hold garbage
    // that a release could try to free.
    memset(h->pSmallImgList, 0, 3 * sizeof(OSKV_OFFSCREEN));
    h->pSmallImgList[0].ppu8Plane[0] = (uint8_t *)blk();
    h->pSmallImgList[1].ppu8Plane[0] = (uint8_t *)blk();
    h->pFusedSmallImg = (OSKV_OFFSCREEN *)tv_malloc(sizeof(OSKV_OFFSCREEN));
    memset(h->pFusedSmallImg, 0, sizeof(OSKV_OFFSCREEN));
    h->pFusedSmallImg->ppu8Plane[0] = (uint8_t *)blk();
    // Slots 0, 9, 18 and 27 each own a block.
    for (int k = 0; k < 36; k += 9) h->ppBlockRows[k] = blk();
}

} // namespace

TEST(EngineRelease, FreeBufferReleasesEveryPerRunBlockAndKeepsTheRest)
{
    QEV_EXP_HANDLE *h = makeHandle();
    attachRunBuffers(h);
    uint8_t *luma = h->pLumaToneLUT;
    h->lImgIndex3 = 1;
    h->lRunPath = 10;

    EXPECT_EQ(QEV_EXP_FreeBuffer(nullptr, h), 0);

    /* Every owning pointer is null, and so is every pointer into a released
     * block (an exported step reading one later would touch freed memory);
     * values stay. */
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(h->ppExposureCurve[k], nullptr);
        EXPECT_EQ(h->ppGridOffsetX[k], nullptr);
        EXPECT_EQ(h->ppGridOffsetY[k], nullptr);
        EXPECT_EQ(h->ppHistY[k], nullptr);
        EXPECT_EQ(h->ppSlopeX[k], nullptr);
        EXPECT_EQ(h->ppSlopeY[k], nullptr);
    }
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(h->ppDeltaRows[k], nullptr);
        EXPECT_EQ(h->ppWeightRowsT4[k], nullptr);
        EXPECT_EQ(h->ppGainRows[k], nullptr);
    }
    EXPECT_EQ(h->pRefBlockMin, nullptr);
    EXPECT_EQ(h->pRefBlockMax, nullptr);
    EXPECT_EQ(h->pRunListT4.lowX, nullptr);
    EXPECT_EQ(h->ppThumbWeight[2], nullptr);
    EXPECT_EQ(h->ppDeltaY[0], nullptr);
    EXPECT_EQ(h->pSmallImgList, nullptr);
    EXPECT_EQ(h->pFusedSmallImg, nullptr);
    EXPECT_EQ(h->ppBlockRows[27], nullptr);
    EXPECT_EQ(h->pCellScratch, nullptr);
    // From here on, pointers into a shared block are checked too: they own nothing but would
    // dangle if left set.
    EXPECT_EQ(h->ppHistU[1], nullptr);
    EXPECT_EQ(h->ppDeltaY[1], nullptr);
    EXPECT_EQ(h->pLumaToneLUT, luma);
    EXPECT_EQ(h->lImgIndex3, 1);
    EXPECT_EQ(h->lRunPath, 10);

    /* A second release finds nothing to free. */
    EXPECT_EQ(QEV_EXP_FreeBuffer(nullptr, h), 0);
    EXPECT_EQ(QEV_EXP_FreeBuffer(nullptr, nullptr), 4);
    EXPECT_EQ(QEV_EXP_Uninit(nullptr, h), 0);
}

TEST(EngineRelease, UninitLogsItsStepsAndReleasesLeftoverRunBuffers)
{
    // Made before the log capture starts, so that Init's own line is not counted among the five
    // expected below.
    QEV_EXP_HANDLE *h = makeHandle();
    attachRunBuffers(h); /* a run that never released: the leak checker watches */
    h->GhostSmall = 1;
    tvtest::LogCapture cap;
    EXPECT_EQ(QEV_EXP_Uninit(nullptr, h), 0);
    std::vector<tvtest::LogLine> lines = cap.lines();
    ASSERT_EQ(lines.size(), 5u);
    char first[64];
    // The cast keeps the low 32 bits of the address, which is what the log line prints on a 64-bit
    // platform.
    snprintf(first, sizeof first, "h uninit 0x%x\n", (unsigned)(uintptr_t)h);
    EXPECT_EQ(lines[0].text, first);
    EXPECT_EQ(lines[1].text, "h uninit 1\n");
    EXPECT_EQ(lines[2].text, "h uninit 2\n");
    EXPECT_EQ(lines[3].text, "h uninit 3\n");
    EXPECT_EQ(lines[4].text, "h uninit 4\n");
    for (const auto &l : lines) {
        EXPECT_EQ(l.level, TV_LOG_INFO);
        EXPECT_EQ(l.tag, "Tervane-HDR");
    }

    cap.clear();
    // A null handle is logged as 0x0 and refused with 4 before any of the numbered steps, hence
    // the single line.
    EXPECT_EQ(QEV_EXP_Uninit(nullptr, nullptr), 4);
    EXPECT_TRUE(cap.has("h uninit 0x0\n", TV_LOG_INFO));
    EXPECT_EQ(cap.lines().size(), 1u);
}
