/*
 * Roads: the whole-image drivers, the plain road (stages 1 to 5 and its
 * two-thread tone map) and the tone road (small-image deghosting, four-band
 * fusion with tone mapping) with their stages and thread entries. The run
 * driver that picks a road, QEV_RunAlignHighDynamicRangeImage, and the
 * deferred bands of mode 3, QEV_Processing_GetResult, are in tervane_hdr.h.
 * Internal to the engine; exported for its tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_ROADS_H
#define TERVANE_HDR_ROADS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== run drivers and roads =============================================== */

/* Whole-image drivers on the calling thread. The first measures, aligns on
 * one thread and fuses the frames into the 16-bit planes (no exposure test,
 * no tone map, the run's buffers kept): 0, 2 for a frame count outside 2..3,
 * 3 for a format without an exposure value, 4, 6, or a stage's status; the
 * rectangle receives {0, 0, width, height} of the fused part. The second
 * tone-maps that fused frame into the output record and releases the run's
 * buffers: the release status, 6 when the final report cancels, or the
 * first failing status of the tables or of the tone map. */
typedef struct {
    int32_t lBrightness;   /* -100 .. 100 */
    int32_t lGainStrength; /* strength of the local gain */
    int32_t lReserved;
    int32_t lSaturation;
    int32_t lContrast;
} QEV_TONEPARAM;
TVH_API int32_t QEV_AlignMultiExposureImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs,
                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                            int32_t lReserved, QEV_RECT *pProcRect, QEV_PROCESSCB fnCallback,
                                            void *pUserData);
TVH_API int32_t QEV_RunHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pFused,
                                             int32_t lImgNum, int32_t lReserved, OSKV_OFFSCREEN *pOut,
                                             const QEV_TONEPARAM *pParam, QEV_PROCESSCB fnCallback,
                                             void *pUserData);

/* Plain road: stages 1 to 5 (alignment and fusion into 16-bit planes). */
TVH_API int32_t QEV_AlignHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                               OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                               int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                               int32_t lResultIdx, void *pReserved2,
                                               int32_t lReserved, QEV_PROCESSCB fnCallback,
                                               void *pUserData);
/* Plain-road stages. Every stage takes the ten words of the stage argument
 * block (pool, handle, input records, reserved pointer, frame count, output
 * records, result index, reserved word, callback, user data); the thread
 * entries take a pointer to such a block and return the stage's status as
 * a pointer-sized integer. Stage 1 measures the frames, assigns the roles,
 * ends with 24 when two exposures are closer than 0.2 and runs the global
 * alignment. */
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                      OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                      int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                      int32_t lResultIdx, int32_t lReserved,
                                                      QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API void *QEV_ThreadAlign(void *pStageArgs);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage2_1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                        OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                        int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage2_2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                        OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                        int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_dual_Stage3(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                           OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                           int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                           int32_t lResultIdx, int32_t lReserved,
                                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API void *QEV_ThreadProcessing(void *pStageArgs);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage4_1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                        OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                        int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage4_2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                        OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                        int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                        int32_t lResultIdx, int32_t lReserved,
                                                        QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage5(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                      OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                      int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                      int32_t lResultIdx, int32_t lReserved,
                                                      QEV_PROCESSCB fnCallback, void *pUserData);
/* Plain road: two-thread tone map of the fused planes into pTarget. */
TVH_API int32_t QEV_TonemapHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                 OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                 OSKV_OFFSCREEN *pTarget, int32_t lToneLen,
                                                 int32_t lBright, QEV_PROCESSCB fnCallback,
                                                 void *pUserData);
/* Its parts: strengths, tone tables and local gain (calling thread); the
 * worker's half (rows above lSplitRow) and the caller's half; the worker's
 * thread entry, taking the nine words of the tone block. */
TVH_API int32_t QEV_TonemapHighDynamicRangeImage_stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                        OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                        OSKV_OFFSCREEN *pTarget, int32_t lToneLen,
                                                        int32_t lBright, QEV_PROCESSCB fnCallback,
                                                        void *pUserData);
TVH_API int32_t QEV_TonemapHighDynamicRangeImage2_1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                    OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                    OSKV_OFFSCREEN *pTarget, int32_t lToneLen, int32_t lBright,
                                                    QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapHighDynamicRangeImage2_2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                    OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                    OSKV_OFFSCREEN *pTarget, int32_t lToneLen, int32_t lBright,
                                                    QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API void *QEV_ThreadTonemap(void *pToneBlock);
/* Tone road: small-image deghosting and four-band fusion with tone mapping. */
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Tone(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                    OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                    int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                    int32_t lResultIdx, void *pReserved2,
                                                    int32_t lReserved, QEV_PROCESSCB fnCallback,
                                                    void *pUserData, int32_t lToneLen,
                                                    int32_t lBright);

/* Tone-road stages: the small images' refined alignment and fused small
 * image (a tone worker block: the ten stage words and a worker index); stage
 * 3 (crop rectangle, four-worker preparation, gain-line buffers, tone
 * pre-stage, the snapshot of the reference rows the warps may read); the
 * band workers' thread entry (block index 0..3, status also in the block's
 * reserved word) and the four band workers (NV12, NV21, LPI422H; other
 * formats return 0). QEV_ThreadAlignGlobal returns 0. */
TVH_API int32_t QEV_ThreadsoftAlign(void *pToneBlock);
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage3(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                      OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                      int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                      int32_t lResultIdx, int32_t lReserved,
                                                      QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API void *QEV_ThreadProcessing_Four(void *pToneBlock);
TVH_API int32_t QEV_AlignHighDynamicRangeImageTone_Stage4_1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                           OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                           int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                           int32_t lResultIdx, int32_t lReserved,
                                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImageTone_Stage4_2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                           OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                           int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                           int32_t lResultIdx, int32_t lReserved,
                                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImageTone_Stage4_3(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                           OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                           int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                           int32_t lResultIdx, int32_t lReserved,
                                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_AlignHighDynamicRangeImageTone_Stage4_4(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                           OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                           int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                           int32_t lResultIdx, int32_t lReserved,
                                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_ThreadAlignGlobal(void);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_ROADS_H */
