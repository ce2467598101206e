// Engine handle: creation with its fixed buffers and default tables, the
// per-run release and destruction.
#include <cstdint>
#include <cstring>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "platform/platform.h"

namespace {

const char kTag[] = "Tervane-HDR";

enum : size_t {
    kLumaToneBytes = 8448,
    kDivideEntries = 24576,
    kWorkCurveBytes = 32768,
    kChromaToneBytes = 8192,
    kGainEntries = 65536,
    kMatchBytes = 256,
};

/* Entries that point into a block released through another entry, or into
 * the caller's frames, must not outlive the run. */
template <typename T, size_t N> void forget(T *(&arr)[N])
{
    for (size_t k = 0; k < N; k++) arr[k] = nullptr;
}

template <typename T, size_t N> void releaseAll(T *(&arr)[N])
{
    for (size_t k = 0; k < N; k++) tvh_release(arr[k]);
}

/* Frees a record whose plane 0 owns its planes, then the record array. */
void releaseImages(OSKV_OFFSCREEN *&imgs, int count)
{
    if (!imgs) return;
    for (int k = 0; k < count; k++) tvh_release(imgs[k].ppu8Plane[0]);
    tvh_release(imgs);
}

} // namespace

extern "C" TVH_API int32_t QEV_InitDivideTable(QEV_EXP_HANDLE *h)
{
    if (!h || !h->pDivideTable) return QEV_ERR_NOMEM;
    /* The table holds 8192 entries per frame for up to three frames; a larger
     * frame count must not write past it. */
    int32_t n = kDivideEntries;
    if (h->lImgNum >= 1 && h->lImgNum < 3) n = h->lImgNum * 8192;
    int32_t *t = h->pDivideTable;
    t[0] = 0;
    for (int32_t k = 1; k < n; k++) t[k] = 32768 / k;
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_EXP_Init(MHandle hMem, int32_t lMode, QEV_EXP_HANDLE **ppExpHandle)
{
    tv_log(TV_LOG_INFO, kTag, "QEV_EXP_Init\n");
    if (!ppExpHandle) return QEV_ERR_PARAM;

    QEV_EXP_HANDLE *h = static_cast<QEV_EXP_HANDLE *>(tv_malloc(sizeof(QEV_EXP_HANDLE)));
    if (!h) return QEV_ERR_NOMEM;
    memset(h, 0, sizeof *h);
    *ppExpHandle = h;

    /* Nothing is attached before every buffer exists, so a failure leaves a
     * record with null fixed pointers; what was allocated is given back. */
    uint8_t *luma = static_cast<uint8_t *>(tv_malloc(kLumaToneBytes));
    int32_t *divide = static_cast<int32_t *>(tv_malloc(kDivideEntries * sizeof(int32_t)));
    uint16_t *work = nullptr, *gain = nullptr;
    uint8_t *chroma = nullptr, *m1 = nullptr, *m2 = nullptr, *m3 = nullptr;
    bool ok = luma && divide;
    if (ok) ok = (work = static_cast<uint16_t *>(tv_malloc(kWorkCurveBytes))) != nullptr;
    if (ok) ok = (chroma = static_cast<uint8_t *>(tv_malloc(kChromaToneBytes))) != nullptr;
    if (ok) ok = (gain = static_cast<uint16_t *>(tv_malloc(kGainEntries * sizeof(uint16_t)))) != nullptr;
    if (ok) {
        m1 = static_cast<uint8_t *>(tv_malloc(kMatchBytes));
        m2 = static_cast<uint8_t *>(tv_malloc(kMatchBytes));
        m3 = static_cast<uint8_t *>(tv_malloc(kMatchBytes));
        ok = m1 && m2 && m3;
    }
    if (!ok) {
        tv_free(luma);
        tv_free(divide);
        tv_free(work);
        tv_free(chroma);
        tv_free(gain);
        tv_free(m1);
        tv_free(m2);
        tv_free(m3);
        return QEV_ERR_NOMEM;
    }

    h->pDegammaTable = const_cast<uint16_t *>(QEV_Degamma_Table);
    h->pGammaTable8 = const_cast<uint8_t *>(QEV_Gamma_Table8);
    h->pBitCountTable = const_cast<uint8_t *>(QEV_Bit_Table);
    h->pRatioTable = const_cast<uint16_t *>(QEV_Ratio_Table);
    h->pLumaToneLUT = luma;
    h->pDivideTable = divide;
    h->pWorkCurve = work;
    h->pChromaToneLUT = chroma;
    h->pChromaToneLUTArt = chroma + 4096;
    h->pToneGainLUT = gain;
    h->pMatchLowToRef = m1;
    h->pMatchOverToRef = m2;
    h->pMatchRefToLow = m3;

    /* Both levels are still 0, so both builders fill their tables. */
    QEV_InitDivideTable(h);
    QEV_InitContrastTable(h, hMem, 30);
    QEV_InitSaturationTable(h, hMem, 30);

    h->lContrastLevel = 30;
    h->lSaturationLevel = 30;
    h->lPyramidLevels = 3;
    h->lHistSubsample = 64;
    h->lHighlightCheck = 1;
    h->lToneLength = 25;
    h->lBrightness = 0;
    h->lCameraMode = lMode;
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_EXP_FreeBuffer(MHandle hMem, QEV_EXP_HANDLE *h)
{
    (void)hMem;
    if (!h) return QEV_ERR_NOMEM;

    releaseAll(h->ppExposureCurve);
    releaseAll(h->ppGridOffsetX);
    releaseAll(h->ppGridOffsetY);
    tvh_release(h->pBlockMapStack);
    tvh_release(h->pMapOverChromaChange);
    if (h->pRefBlockMin) {
        tvh_release(h->pRefBlockMin);
        h->pRefBlockMax = nullptr; /* same block */
    }
    tvh_release(h->pBlockScratch);
    tvh_release(h->pCellWeightRef);
    tvh_release(h->pCellWeightLow);
    tvh_release(h->pCellWeightOver);
    tvh_release(h->pCellHighlightMask);
    tvh_release(h->pCellScratch);

    releaseAll(h->ppHistY); /* the U and V histograms share these blocks */
    tvh_release(h->pChromaLineBuf);

    tvh_release(h->ppRingT1[0]);
    tvh_release(h->ppRingT2[0]);
    tvh_release(h->ppHoldT2[0]);
    h->lPostPending = 0;
    tvh_release(h->pAlignScratchT1);
    tvh_release(h->pAlignScratchT2);

    tvh_release(h->pRunListT1.lowX);
    tvh_release(h->pRunListT2.lowX);
    tvh_release(h->pRunListT3.lowX);
    tvh_release(h->pRunListT4.lowX);

    tvh_release(h->pToneLogGrid);
    tvh_release(h->pToneGainGrid);
    tvh_release(h->pCombineLUT);

    releaseAll(h->ppSlopeX);
    releaseAll(h->ppSlopeY);
    releaseAll(h->ppDeltaRows);
    releaseAll(h->ppWarpRows);
    releaseAll(h->ppWeightRowsT1);
    releaseAll(h->ppWeightRowsT2);
    releaseAll(h->ppWeightRowsT3);
    releaseAll(h->ppWeightRowsT4);
    tvh_release(h->pWeightScratch);
    releaseAll(h->ppGainRows);
    tvh_release(h->pRefSnapshot);
    h->pRefSnapPlane = nullptr;
    h->lRefSnapRows = 0;

    tvh_release(h->pSmallMask);
    tvh_release(h->pCombineLUTNew);
    tvh_release(h->ppThumbWeight[2]); /* owns all three */
    tvh_release(h->pBlendMask);
    tvh_release(h->ppGradMap[2]); /* owns all three */
    tvh_release(h->ppDeltaY[0]);
    tvh_release(h->ppDeltaC1[0]);
    tvh_release(h->ppDeltaC2[0]);
    tvh_release(h->ppDeltaOut[0]); /* owns all three */
    tvh_release(h->ppHistMatchLUT[0]);
    /* Normally released by the small-image fusion and the ghost tests; a
     * run that stops before them must not leak them. */
    releaseAll(h->ppSmallFuseWeight);
    releaseAll(h->ppDiffMask);

    /* Small-image lists always hold three records, zeroed where unused. */
    releaseImages(h->pSmallImgList, 3);
    releaseImages(h->pFusedSmallImg, 1);

    for (int k = 0; k < 36; k += 9) tvh_release(h->ppBlockRows[k]);

    forget(h->ppHistU); /* inside the ppHistY blocks */
    forget(h->ppHistV);
    forget(h->ppRingT1);
    forget(h->ppRingT2);
    forget(h->ppHoldT2);
    forget(h->ppFused16);
    forget(h->ppAlignHist); /* inside the alignment scratch areas */
    forget(h->ppTileBufT1);
    forget(h->ppTileBufT2);
    forget(h->ppThumbWeight);
    forget(h->ppGradMap);
    forget(h->ppDeltaY);
    forget(h->ppDeltaC1);
    forget(h->ppDeltaC2);
    forget(h->ppDeltaOut);
    forget(h->ppHistMatchLUT);
    forget(h->ppBlockRows);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_EXP_Uninit(MHandle hMem, QEV_EXP_HANDLE *h)
{
    tv_log(TV_LOG_INFO, kTag, "h uninit 0x%x\n", (unsigned)(uintptr_t)h);
    if (!h) return QEV_ERR_NOMEM;

    /* A run that ended without its release (or a caller that skipped it)
     * must not leak its buffers; a second release is harmless. */
    QEV_EXP_FreeBuffer(hMem, h);
    if (h->GhostSmall) tvh_release(h->ppDeltaY[0]);

    tv_log(TV_LOG_INFO, kTag, "h uninit 1\n");
    tvh_release(h->pLumaToneLUT);
    tvh_release(h->pWorkCurve);
    h->pChromaToneLUTArt = nullptr; /* inside pChromaToneLUT */
    tvh_release(h->pChromaToneLUT);

    tv_log(TV_LOG_INFO, kTag, "h uninit 2\n");
    tvh_release(h->pDivideTable);
    tvh_release(h->pMatchLowToRef);
    tvh_release(h->pMatchOverToRef);
    tvh_release(h->pMatchRefToLow);
    tvh_release(h->pToneGainLUT);

    tv_log(TV_LOG_INFO, kTag, "h uninit 3\n");
    tv_log(TV_LOG_INFO, kTag, "h uninit 4\n");
    releaseAll(h->ppUninitFree);

    tv_free(h);
    return QEV_OK;
}
