/* The engine instance record: every piece of state of one engine, in the
 * order its stages hand it on. Pointer kinds: static (library tables),
 * fixed (QEV_EXP_Init .. QEV_EXP_Uninit), per run (attached by the stage that
 * needs it, freed and nulled by QEV_EXP_FreeBuffer), inner (points into
 * another block; never freed on its own). */
#ifndef TERVANE_CORE_ENGINE_HANDLE_H
#define TERVANE_CORE_ENGINE_HANDLE_H

#include "tervane_hdr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t dx;
    int32_t dy;
} QEV_OFFSET;

/* Per-worker run lists; lowX owns the block the other lists point into. */
typedef struct {
    int32_t *lowX;
    int32_t lowCount;
    int32_t *overX;
    int32_t overCount;
    int32_t *third;
    int32_t *fourth;
} QEV_RUNLIST;

struct QEV_EXP_HANDLE {

    /* Tables, frame count and frame geometry */
    uint16_t *pDegammaTable;
    uint8_t *pGammaTable8;
    uint8_t *pBitCountTable;
    int32_t lCameraMode;
    int32_t lImgNum;
    uint16_t *pRatioTable;
    int32_t *pDivideTable;
    uint16_t *ppExposureCurve[3];
    int32_t lWidth;
    int32_t lHeight;
    int32_t lPitch;
    int32_t lStatBlockW;
    int32_t lStatBlockH;
    int32_t lStatMapW;
    int32_t lStatMapH;
    int32_t lReserved72;

    /* Alignment grids and block maps */
    int32_t lGridW;
    int32_t lGridH;
    int32_t *ppGridOffsetX[3];
    int32_t *ppGridOffsetY[3];
    int32_t lCellMapW;
    int32_t lCellMapH;
    QEV_OFFSET lGlobalOffset[3];
    int32_t lLumFlags;
    int16_t *pBlockMapStack;
    int16_t *pRefBlockMin;
    int16_t *pRefBlockMax;
    int16_t *pMapLowShadowY;
    int16_t *pMapRefY;
    int16_t *pMapRefHighlightY;
    int16_t *pMapU3;
    int16_t *pMapV4;
    int16_t *pMapDeltaU;
    int16_t *pMapDeltaV;
    /* Per block, how far the over frame's chroma (moved by its global
     * offset) is from the reference's: |dU| + |dV| of the block means, as a
     * bordered cell map. Null when not measured. */
    int16_t *pMapOverChromaChange;
    uint8_t *pBlockScratch;
    int32_t lBitmapStep;
    int32_t lBitmapThresh[3];
    int32_t lBitmapThreshLocal[3];
    uint16_t *ppDiffBlockT1[3];
    uint16_t *ppDiffBlockT2[3];
    int16_t *pCellWeightRef;
    int16_t *pCellWeightLow;
    int16_t *pCellWeightOver;
    uint16_t *pCellHighlightMask;
    uint8_t *pCellScratch;
    int32_t lPyramidSampleMode;
    int32_t lGradientBitmap;
    int32_t lPyramidLevels;

    /* Histograms, chroma statistics and tone tables */
    uint32_t *ppHistY[3];
    uint32_t *ppHistU[3];
    uint32_t *ppHistV[3];
    int32_t lHistSubsample;
    int32_t lUVTable[6];
    int32_t lThreeFrames;
    uint16_t *pWorkCurve;
    uint8_t *pChromaToneLUT;
    uint8_t *pChromaToneLUTArt;
    int32_t lContrastLevel;
    int32_t lSaturationLevel;
    uint8_t *pLumaToneLUT;
    int32_t lHighlightCheck;
    uint16_t *pChromaLine;
    uint16_t *pChromaLineBuf;

    /* Fusion buffers and frame roles */
    uint16_t *ppRingT1[3];
    uint16_t *ppRingT2[3];
    uint16_t *ppFused16[6];
    int32_t lLineLen;
    int32_t lLineLenU;
    int32_t lLineLenV;
    int32_t lTileMaxLow;
    uint16_t *ppHoldT2[3];
    int32_t lPostPending; /* a planar or packed second stage left rows for its post step */
    int32_t lImgIndexLow;
    int32_t lImgIndexOver;
    int32_t lImgIndex3;

    /* Alignment scratch, rectangles and run lists */
    uint8_t *pAlignScratchT1;
    int32_t lAlignScratchSize;
    uint8_t *pAlignScratchT2;
    int32_t lAlignScratchSize2;
    int32_t lValidRectT1[4];
    int32_t lValidRectT2[4];
    int32_t lCheckRect[4];
    int32_t lCountMargin[4];
    int32_t lCountMarginLocal[4];
    int32_t lPreStageFlag;
    QEV_RUNLIST pRunListT1;
    int32_t lRunSpareT1;
    QEV_RUNLIST pRunListT2;
    int32_t lRunSpareT2;
    QEV_RUNLIST pRunListT3;
    int32_t lRunSpareT3;
    QEV_RUNLIST pRunListT4;
    int32_t *ppAlignHist[3];
    uint8_t *pMatchLowToRef;
    uint8_t *pMatchOverToRef;
    uint8_t *pMatchRefToLow;
    int32_t lDarkScene;
    int32_t lThirdFrameUsed;
    int32_t lLowFrameTop;
    int32_t lProgress;
    int32_t lFusionMode;

    /* Tone grids, tile buffers and the highlight and shadow results */
    double dExposureLevel[3];
    int16_t *pToneLogGrid;
    int16_t *pToneGainGrid;
    uint16_t *pToneGainLUT;
    int32_t lToneGridW;
    int32_t lToneGridH;
    int32_t lProcRect[4];
    int16_t *ppTileBufT1[5];
    int16_t *ppTileBufT2[5];
    int32_t lTileCounter;
    int32_t lHighThresh;
    int32_t lHighRampLow;
    uint16_t wHighRampSlope;
    int32_t lDarkThresh;
    int32_t lDarkRampHigh;
    uint16_t wDarkRampSlope;
    int32_t lHighlightY;
    int32_t lHighlightLevel;
    int32_t lOutShift;
    int32_t lGammaFlag;
    int32_t lSceneCode;
    int32_t lSceneCode2;
    int32_t lShadowStats[6];
    int32_t lNewVariant;
    int32_t lDslr2Variant;
    uint32_t HighlightShadowRec[6][17];
    int32_t lHighlightResult;
    int32_t lShadowResult;
    int32_t lAnalysisExtra;

    /* Row split, combine tables, exposure values and per-worker rows */
    int32_t lSplitRow;
    uint16_t *pCombineLUT;
    double dExposureValue[3];
    int32_t lExposureQ10[3];
    uint32_t *ppSlopeX[3];
    uint32_t *ppSlopeY[3];
    int16_t *ppDeltaRows[4];
    uint8_t *ppWarpRows[4];
    int16_t *ppWeightRowsT1[4];
    uint8_t *pWeightScratch;
    int16_t *ppWeightRowsT2[4];
    int16_t *ppWeightRowsT3[4];
    int16_t *ppWeightRowsT4[4];

    /* Motion-field geometry, tone output and run state */
    int32_t lAlignBlock;
    int32_t lMotionBias;
    int32_t lMotionMask;
    int32_t lMotionShift;
    int32_t lSubPixBits;
    int32_t lSubPixBits0;
    int32_t lCellsPerBlock;
    uint8_t *pImageDataYTone;
    uint8_t *pImageDataUTone;
    uint8_t *pImageDataVTone;
    uint16_t *ppGainRows[4];
    int32_t lToneBrightness;
    int32_t lToneDetail;
    int32_t lToneLength;
    int32_t lBrightness;
    int32_t lCropRect[4];
    int32_t lStage1Local;
    uint8_t *pSmallMask;
    uint16_t *pCombineLUTNew;
    int32_t lKneeHigh;
    int32_t lKneeLow;
    uint16_t *ppSmallFuseWeight[3];
    int32_t *ppDeltaTmp[3];
    uint16_t *ppThumbWeight[3];
    uint16_t *pBlendMask;
    void *ppUninitFree[3];
    uint16_t *ppGradMap[3];
    int32_t *ppDeltaOut[3];
    int32_t *ppDeltaY[3];
    int32_t *ppDeltaC1[3];
    int32_t *ppDeltaC2[3];
    int32_t lQuarterW;
    int32_t lQuarterH;
    int32_t lRunPath;
    int32_t lDeferredResult;
    int32_t GhostSmall;
    int32_t lGhostSmallSet;
    int32_t lDarkFraction;
    int32_t lAlignFailed;
    int32_t lRefDarkFraction;

    /* Small images and feature tracking */
    uint32_t *ppHistMatchLUT[3];
    uint8_t *ppDiffMask[2];
    OSKV_OFFSCREEN *pScaleDstImg[3];
    OSKV_OFFSCREEN *pSmallImgList;
    OSKV_OFFSCREEN *pFusedSmallImg;
    OSKV_OFFSCREEN *pInputImgList;
    int32_t lDeghostShift[4];
    void *ppBlockRows[36];
    void *pTracker;
    OSKV_OFFSCREEN *pTrackImg;
    int32_t lFeatureNum;
    int32_t lFlowGridShift;
    float *ppFeatureXY[4];
    void *ppFlowBuf[5];

    /* Tone road: the reference luma rows that the bands' copying warps may
     * read at the frame's top and bottom, copied before the first band writes
     * (lRefSnapRows rows from the top, then as many up to lRefSnapBottom +
     * lRefSnapRows, pitch lRefSnapPitch, taken from pRefSnapPlane); and the
     * bands of a deferred run already fused (bit n - 1 for band n). */
    uint8_t *pRefSnapshot;
    const uint8_t *pRefSnapPlane;
    int32_t lRefSnapRows;
    int32_t lRefSnapPitch;
    int32_t lRefSnapBottom;
    int32_t lDeferredBands;
};

#ifdef __cplusplus
}
#endif

#endif
