/*
 * libtervaneHDR: three-exposure HDR fusion for camera frames.
 *
 * The one public header: records, status codes and every exported name.
 * Every exported function and data object carries TVH_API and C linkage;
 * everything else in the library is hidden.
 */
#ifndef TERVANE_HDR_H
#define TERVANE_HDR_H

#include <stddef.h>
#include <stdint.h>

#if defined(TERVANE_BUILDING)
#define TVH_API __attribute__((visibility("default")))
#else
#define TVH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes -------------------------------------------------------- */
enum {
    QEV_OK = 0,
    QEV_ERR_PARAM = 2,        /* invalid argument */
    QEV_ERR_FORMAT = 3,       /* unsupported pixel format, degenerate fit */
    QEV_ERR_NOMEM = 4,        /* out of memory, or a required buffer missing */
    QEV_ERR_CANCEL = 6,       /* the progress callback asked to stop */
    QEV_ERR_EXPOSURE = 24,    /* exposures too close to fuse */
    QEV_ERR_MOTION = 101      /* motion-grid mean offset beyond the allowed shift */
};

/* ---- pixel-format codes -------------------------------------------------- */
enum {
    QEV_FMT_YUYV = 0x501,
    QEV_FMT_UYVY = 0x503,     /* packed 4:2:2, luma in the second byte */
    QEV_FMT_I420 = 0x601,
    QEV_FMT_I422H = 0x603,
    QEV_FMT_I444 = 0x604,
    QEV_FMT_I420B = 0x605,
    QEV_FMT_GRAY = 0x701,
    QEV_FMT_NV12 = 0x801,
    QEV_FMT_NV21 = 0x802,
    QEV_FMT_LPI422H = 0x803
};

typedef void *MHandle; /* static memory pool handle; null means the system allocator */

/* ---- image record -------------------------------------------------------- */
typedef struct {
    uint32_t u32PixelArrayFormat;
    int32_t width;
    int32_t height;
    uint8_t *ppu8Plane[4];
    int32_t pitch[4];
} OSKV_OFFSCREEN;

/* ---- run parameters, rectangle, progress --------------------------------- */
typedef struct {
    int32_t lToneLength;
    int32_t lBrightness;
} QEV_PARAM;

typedef struct {
    int32_t left;
    int32_t top;
    int32_t right;  /* exclusive */
    int32_t bottom; /* exclusive */
} QEV_RECT;

typedef int32_t (*QEV_PROCESSCB)(int32_t percent, int32_t reserved, void *userData);

/* Engine instance; its fields are internal. */
typedef struct QEV_EXP_HANDLE QEV_EXP_HANDLE;

/* ==== static memory pool, byte routines ==================================== */

/* A pool serves first fit from a caller's buffer; a null handle means the
 * system allocator (MMemAlloc, MMemFree only). */
TVH_API MHandle MMemMgrCreate(void *pMem, size_t lMemSize);
TVH_API int32_t MMemMgrDestroy(MHandle hMem);
TVH_API void *MMemAlloc(MHandle hMem, size_t lSize);
TVH_API void MMemFree(MHandle hMem, void *p);
TVH_API void *MMemRealloc(MHandle hMem, void *p, size_t lSize);
TVH_API void *MMemAllocStatic(MHandle hMem, size_t lSize);
TVH_API void MMemFreeStatic(MHandle hMem, void *p);
TVH_API void *MMemReallocStatic(MHandle hMem, void *p, size_t lSize);
/* Largest free payload of the pool; 2 for a null handle. */
TVH_API int32_t GetMaxAllocMemSize(MHandle hMem);
TVH_API void *MMemSet(void *pDst, int32_t lValue, size_t lSize);
TVH_API void *MMemCpy(void *pDst, const void *pSrc, size_t lSize);
TVH_API void *MMemMove(void *pDst, const void *pSrc, size_t lSize);
TVH_API int32_t MMemCmp(const void *p1, const void *p2, size_t lSize);

/* ==== threads and events =================================================== */

/* Thread handle: the system thread identifier, pointer-sized; 0 is no thread. */
typedef uintptr_t DRAVOL_MTHREAD;
/* Auto-reset event; a wait consumes the signal. */
typedef struct DRAVOL_MEVENT DRAVOL_MEVENT;

/* Starts fnStart(pArg); 0 when fnStart is null or the start is refused. */
TVH_API DRAVOL_MTHREAD DRAVOL_MThreadCreate(void *(*fnStart)(void *), void *pArg);
/* Joins a non-zero handle without limit (lTimeout is not used); returns 0. */
TVH_API int32_t DRAVOL_MWaitForSingleThread(DRAVOL_MTHREAD hThread, int32_t lTimeout);
TVH_API int32_t DRAVOL_MThreadExit(DRAVOL_MTHREAD hThread);
TVH_API int32_t DRAVOL_MThreadDestory(DRAVOL_MTHREAD hThread);
TVH_API DRAVOL_MEVENT *DRAVOL_MEventCreate(void);
/* The event is the second argument; -2 for a null event. */
TVH_API int32_t DRAVOL_MEventDestroy(intptr_t lReserved, DRAVOL_MEVENT *pEvent);
/* 0 when signalled (consuming it); -1 when lTimeout milliseconds pass first
 * or on failure; a negative lTimeout (-1) waits without limit; -2 null event. */
TVH_API int32_t DRAVOL_MEventWait(DRAVOL_MEVENT *pEvent, int32_t lTimeout);
TVH_API int32_t DRAVOL_MEventSignal(DRAVOL_MEVENT *pEvent);

/* ==== image records ======================================================== */

/* Record functions: 0 success, 2 bad argument, 3 unsupported format, 4 out
 * of memory. Rectangles are right and bottom exclusive; a null rectangle is
 * the whole image. The pool handle is the last argument (null: system heap). */
TVH_API int32_t QEV_SetImage_UKL(OSKV_OFFSCREEN *pImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                 uint8_t *ppu8Plane[4], int32_t lPitch[4]);
TVH_API int32_t QEV_CopyImageROI_UKL(OSKV_OFFSCREEN *pDst, const QEV_RECT *pDstRect, const OSKV_OFFSCREEN *pSrc,
                                     const QEV_RECT *pSrcRect);
TVH_API int32_t QEV_CopyImage_UKL(OSKV_OFFSCREEN *pDst, const OSKV_OFFSCREEN *pSrc);
/* ROI copy that accepts odd origins for subsampled and interleaved chroma. */
TVH_API int32_t QEV_CopyImageROIOddRect_UKL(OSKV_OFFSCREEN *pDst, const QEV_RECT *pDstRect,
                                            const OSKV_OFFSCREEN *pSrc, const QEV_RECT *pSrcRect);
/* Crops in place: same memory, rows moved to the plane starts, tighter pitches. */
TVH_API int32_t QEV_CropImage_UKL(OSKV_OFFSCREEN *pImg, const QEV_RECT *pRect);
/* One block holds all planes and starts at plane 0; *ppImg is null on failure. */
TVH_API int32_t QEV_CreateImage_UKL(OSKV_OFFSCREEN **ppImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                    MHandle hMem);
TVH_API void QEV_FreeImage_UKL(OSKV_OFFSCREEN **ppImg, MHandle hMem);
TVH_API int32_t QEV_CloneImage_UKL(OSKV_OFFSCREEN **ppImg, const OSKV_OFFSCREEN *pSrc, MHandle hMem);
TVH_API int32_t QEV_CloneImageROI_UKL(OSKV_OFFSCREEN **ppImg, const OSKV_OFFSCREEN *pSrc, const QEV_RECT *pRect,
                                      MHandle hMem);
/* Releases plane 0's block and nulls plane 0 only. */
TVH_API void QEV_FreeImageData_UKL(OSKV_OFFSCREEN *pImg, MHandle hMem);

/* Image list: pool copies of images (or of rectangles of them), each with an
 * optional width x height byte mask and two tags, in a doubly linked list
 * with a cursor. The caller owns and zeroes the head. Getters return 1 and
 * move the cursor (forward: to the next node, INV: to the previous one), or
 * 0 when the cursor is null; both write the node's mask (or null). A failed
 * insert returns its status and leaves the list as it was. */
typedef struct QEV_IMAGENODE {
    OSKV_OFFSCREEN *pImage;
    uint8_t *pMask;
    int32_t lTag1;
    int32_t lTag2;
    struct QEV_IMAGENODE *pNext;
    struct QEV_IMAGENODE *pPrev;
} QEV_IMAGENODE;

typedef struct {
    int32_t lCount;
    QEV_IMAGENODE *pFirst;
    QEV_IMAGENODE *pCurrent; /* null: past the end */
    QEV_IMAGENODE *pLast;
} QEV_IMAGELINK;

TVH_API int32_t QEV_InsertImageToLink_UKL(QEV_IMAGELINK *pLink, const OSKV_OFFSCREEN *pImg, const uint8_t *pMask,
                                          int32_t lTag1, int32_t lTag2, MHandle hMem);
TVH_API int32_t QEV_InsertImageToLinkROI_UKL(QEV_IMAGELINK *pLink, const OSKV_OFFSCREEN *pImg,
                                             const uint8_t *pMask, const QEV_RECT *pRect, int32_t lTag1,
                                             int32_t lTag2, MHandle hMem);
TVH_API void SetCurrentImageToFirstOne_UKL(QEV_IMAGELINK *pLink);
TVH_API void SetCurrentImageToLastOne_UKL(QEV_IMAGELINK *pLink);
TVH_API int32_t GetCurrentImage_UKL(QEV_IMAGELINK *pLink, OSKV_OFFSCREEN **ppImg, uint8_t **ppMask,
                                    int32_t *pTags);
TVH_API int32_t GetCurrentImageINV_UKL(QEV_IMAGELINK *pLink, OSKV_OFFSCREEN **ppImg, uint8_t **ppMask,
                                       int32_t *pTags);
TVH_API int32_t RemoveFirstImage_UKL(QEV_IMAGELINK *pLink, MHandle hMem);
TVH_API int32_t RemoveLastImage_UKL(QEV_IMAGELINK *pLink, MHandle hMem);
TVH_API QEV_IMAGELINK *QEV_FreeImageLink_UKL(QEV_IMAGELINK *pLink, MHandle hMem);
TVH_API int32_t QEV_IsImageEqual_UKL(const OSKV_OFFSCREEN *pA, const OSKV_OFFSCREEN *pB);

/* ==== engine lifecycle, tables, run driver, roads ========================== */

/* Constant tables: sRGB 8-bit to 12-bit linear (and its copy for the test
 * tone map), 12-bit linear to 8-bit sRGB, set bits of a byte, Q8 ratios. */
TVH_API extern const uint16_t QEV_Degamma_Table[256];
TVH_API extern const uint16_t Test_Degamma_Table[256];
TVH_API extern const uint8_t QEV_Gamma_Table8[4096];
TVH_API extern const uint8_t QEV_Bit_Table[256];
TVH_API extern const uint16_t QEV_Ratio_Table[256];

/* Creates an engine; *ppExpHandle is set as soon as the record exists, even
 * when a later allocation fails (then 4; destroy it with QEV_EXP_Uninit). */
TVH_API int32_t QEV_EXP_Init(MHandle hMem, int32_t lMode, QEV_EXP_HANDLE **ppExpHandle);
TVH_API int32_t QEV_InitDivideTable(QEV_EXP_HANDLE *pExpHandle);
/* Frees and nulls every per-run buffer; harmless when called twice. */
TVH_API int32_t QEV_EXP_FreeBuffer(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
TVH_API int32_t QEV_EXP_Uninit(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);

/* Tone tables of the handle: luma contrast curve over the sRGB encoding, the
 * brightness curve composed onto it (saved copy from entry 4352), chroma
 * saturation. */
TVH_API int32_t QEV_InitContrastTable(QEV_EXP_HANDLE *pExpHandle, MHandle hMem, int32_t lContrast);
TVH_API int32_t QEV_InitBrightnessTable(QEV_EXP_HANDLE *pExpHandle, MHandle hMem, int32_t lBright,
                                        int32_t lBlack, int32_t lWhite, double dGamma);
TVH_API int32_t QEV_SetTonemapDetail(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t lDetail,
                                     int32_t lBright, int32_t lBlack);
TVH_API int32_t QEV_InitSaturationTable(QEV_EXP_HANDLE *pExpHandle, MHandle hMem, int32_t lSaturation);
TVH_API int32_t QEV_InitSaturationTableArt(QEV_EXP_HANDLE *pExpHandle, MHandle hMem, int32_t lSaturation);

/* Crop rectangle valid in every aligned frame, processing rectangle
 * {left, top, width, height} through pProcRect, and the two-thread row split. */
TVH_API int32_t QEV_GetCropImageAlignSize(QEV_EXP_HANDLE *pExpHandle, int32_t *pGlobalOffset,
                                          int32_t lSlots, int32_t lWidth, int32_t lHeight,
                                          int32_t *pProcRect);

/* The engine's main entry: picks the road from the performance mode and the
 * tone strength, runs it, moves the result to output record lResultIdx and
 * releases the run's buffers. */
TVH_API int32_t QEV_RunAlignHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                  OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                                  OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                  QEV_PARAM *pParam, int32_t lPerformance,
                                                  QEV_PROCESSCB fnCallback, QEV_RECT *pResultRect);
/* Per-frame hook of the device entry points; does nothing. */
TVH_API int32_t QEV_ProcessFrames(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                  int32_t lIndex, QEV_PROCESSCB fnCallback, int32_t lReserved);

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
/* Tone road, mode 3: fuses band 0..3 on request (each band once); after
 * the fourth distinct band it rescales the crop rectangle, restores the luma
 * tone table and releases the run's buffers. 0 also on a handle without a
 * pending deferred run and for other band numbers; a band's failure status
 * otherwise (the band may be asked again). */
TVH_API int32_t QEV_Processing_GetResult(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                         OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                         OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                         int32_t lReserved, int32_t lBand);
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

/* ==== device entry points, exported variables, version ===================== */

typedef struct {
    int32_t lCodebase;
    int32_t lMajor;
    int32_t lMinor;
    int32_t lBuild;
    const char *Version;
    const char *BuildDate;
    const char *CopyRight;
} QEV_VERSION;

/* NV12 frames, each one buffer of pitch x (height + height / 2) bytes, the
 * pitch being lAlignedWidth: pitch x height luma bytes, then height / 2
 * interleaved chroma rows of pitch bytes (the layout of an NV12 record from
 * QEV_CreateImage_UKL; the last row of an odd height has no chroma row). out,
 * when given, holds as many bytes. Frames of fewer than 16 rows or columns, a
 * pitch below the width, or a frame beyond 2^31 - 1 bytes are refused:
 * "--- ORVOHDR input error ---" is logged, 0 returned and nothing written. A
 * run the engine refuses (an odd width needs a pitch of at least width + 1
 * for its last chroma pair) leaves in3 as it was. The result lands in in3
 * (frame 2) and is copied into out when out differs. */
TVH_API int32_t ORVOHDR(int32_t lWidth, int32_t lHeight, int32_t lAlignedWidth,
                        int32_t lAlignedHeight, uint8_t *pIn1, uint8_t *pIn2, uint8_t *pIn3,
                        uint8_t *pOut, int32_t lBright, int32_t lToneMapping);
/* Frames and out as for ORVOHDR (pitch lPitch); configured by the exported
 * variables below. */
TVH_API int32_t Tervane_HDR(int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lUnused,
                            uint8_t **ppFrames, uint8_t *pOut);
/* As Tervane_HDR; frames below 640 x 384 run resampled to 640 x 384: those
 * are read and written at the pitch of their width (width x (height +
 * height / 2) bytes each) and may be of any size from 1 x 1. */
TVH_API int32_t ORVO_HDR3(int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lUnused,
                          uint8_t **ppFrames, uint8_t *pOut);
TVH_API int32_t ORVOHDR_tervane_version(void);
/* Raw dumps: mode 1 the three input frames, mode 2 frame lIndex. */
TVH_API void DumpBuffer(int32_t lMode, OSKV_OFFSCREEN *pImgs, int32_t lIndex);
/* Writes width x height x 1.5 bytes to "<prefix>_<w>x<h>_<n>.yuv"; -1 when the
 * name does not fit 31 characters, the size is not positive or the file cannot
 * be opened. */
TVH_API int32_t OutputYuvToFile(const void *pBuffer, char *pPrefix, int32_t lWidth,
                                int32_t lHeight, int32_t lNumber);
TVH_API QEV_VERSION *QEV_GetVersion(void);

/* Configuration and working state of Tervane_HDR and ORVO_HDR3. Their names
 * are generic (`i`, `ret`), so they are declared only for a file that asks
 * for them by defining TVH_ENTRY_VARIABLES before including this header. */
#if defined(TVH_ENTRY_VARIABLES)
TVH_API extern int32_t lToneLength;
TVH_API extern int32_t lBrightness;
TVH_API extern int32_t lPerformace;
TVH_API extern int32_t lResultImgNumber;
TVH_API extern int32_t lCameraMode;
TVH_API extern QEV_PROCESSCB ProcessCB;
TVH_API extern QEV_PARAM ApParam;
TVH_API extern int32_t Isdump;
TVH_API extern const char *dumppath;
TVH_API extern const void *aUserdata[6];
TVH_API extern int32_t lMemSize;
TVH_API extern uint8_t *pImageData[3];
TVH_API extern int32_t nWidth[3];
TVH_API extern int32_t nHeight[3];
TVH_API extern int32_t nPitch[3];
TVH_API extern MHandle memHandle;
TVH_API extern void *membuffer;
TVH_API extern QEV_EXP_HANDLE *phExpEffect;
TVH_API extern OSKV_OFFSCREEN ImgIn[3];
TVH_API extern OSKV_OFFSCREEN ImgOut[3];
TVH_API extern int32_t nWidthOut;
TVH_API extern int32_t nHeightOut;
TVH_API extern int32_t nPitchOut;
TVH_API extern int32_t i;
TVH_API extern int32_t ret;
#endif

/* ==== exposure analysis ==================================================== */

/* Frame measuring: every 8th pixel of every 8th row. The histogram (256 bins)
 * and the block-mean map (mapW x mapH, dense, one mean per 32 x 32 block) are
 * cleared and filled; the result is 880.64 over the mean linear luminance
 * (1.0 for a black frame). pDegamma is the 8-bit to 12-bit linear table. */
TVH_API double QEV_CalExposureValueYPlaneAndAverage(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                                    const uint8_t *pY, int32_t width, int32_t height,
                                                    int32_t pitch, uint16_t *pMap, int32_t mapW, int32_t mapH);
/* Packed 4:2:2: the luma of pixel x is byte 2x of the row start given. */
TVH_API double QEV_CalExposureValueYUYVAndAverage(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                                  const uint8_t *pRow0, int32_t width, int32_t height,
                                                  int32_t pitch, uint16_t *pMap, int32_t mapW, int32_t mapH);
TVH_API double QEV_CalExposureValueYPlane(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                          const uint8_t *pY, int32_t width, int32_t height, int32_t pitch);
TVH_API double QEV_CalExposureValueYUYV(MHandle hMem, uint32_t *pHist, const uint16_t *pDegamma,
                                        const uint8_t *pRow0, int32_t width, int32_t height, int32_t pitch);
/* 4096-entry curve: identity for r >= 1 (or NaN), else r x i joined to 4095. */
TVH_API int32_t QEV_CalExposureCurve(MHandle hMem, double r, uint16_t *pCurve);
/* Sets lImgIndexLow (largest value), lImgIndexOver (smallest), lImgIndex3.
 * Returns 2 and leaves the roles alone for a count other than 2 or 3. */
TVH_API int32_t QEV_CalSelectImageByExposure(QEV_EXP_HANDLE *pExpHandle, const double *pExposure, int32_t count);

/* U and V histograms of all three frames where the over frame's luma < 240.
 * The first byte of an interleaved chroma pair counts as U. */
TVH_API int32_t QEV_CalUVHist(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint32_t *const *ppHistU,
                              uint32_t *const *ppHistV, uint8_t *const *ppPlane0, uint8_t *const *ppPlane1,
                              uint8_t *const *ppPlane2, int32_t width, int32_t height, int32_t pitch0,
                              int32_t pitch1, int32_t pitch2, uint32_t format);
/* Chroma block means of frame `frame` (0..2; 2 is returned otherwise). */
TVH_API int32_t QEV_CalNormalUVAverage(QEV_EXP_HANDLE *pExpHandle, uint8_t *const *ppPlane0,
                                       uint8_t *const *ppPlane1, uint8_t *const *ppPlane2, int32_t width,
                                       int32_t height, int32_t pitch0, int32_t pitch1, int32_t pitch2,
                                       uint32_t format, uint16_t *pMapU, uint16_t *pMapV, int32_t mapW,
                                       int32_t mapH, int32_t frame);

/* Curve and histogram helpers. */
TVH_API int32_t QEV_ShiftSize(int32_t a, int32_t b, int32_t limit);
TVH_API int32_t QEV_ShiftBitSize(int32_t n);
TVH_API double QEV_EvaluateSplineSegment(double x, double x0, double y0, double m0, double x1, double y1,
                                         double m1);
TVH_API void QEV_GammaEncode(uint16_t *pTable, double gamma);
TVH_API void QEV_GammaEncodeCurve(uint32_t *pPoints, double gamma);
TVH_API void QEV_GetPointsFromHistogram(uint32_t *pPoints, uint32_t n, const uint32_t *pHist, uint32_t total);
TVH_API void QEV_MatchPoints(uint32_t *pOut, const uint32_t *pIn, uint32_t n, int32_t keepFirst);
TVH_API int32_t QEV_GenerateAndSetCurve(uint16_t *pCurve, const uint32_t *pXs, const uint32_t *pYs, uint32_t n,
                                        uint32_t shift);
TVH_API int32_t QEV_GetUVTable(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistA, const uint32_t *pHistB,
                               const uint32_t *pHistC, int32_t count, int32_t *pOutCA, int32_t *pOutCB,
                               int32_t *pOutZero);

/* Highlight and shadow analysis: ramps, scene values and the three curves.
 * Each returns 0; 2 for roles outside 0..2 and 4 for a handle without its
 * tables or curves (nothing is written then). */
TVH_API int32_t QEV_GetHighlightShadowY_Old(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistLow,
                                            const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                            int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                            int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope);
TVH_API int32_t QEV_GetHighlightShadowY_New(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistLow,
                                            const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                            int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                            int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope);
/* Variant with a dark path on the frames' own scales (lOutShift 0) and a
 * gain path whose reference curve rolls off into the identity. */
TVH_API int32_t QEV_GetHighlightShadowY_DSLR2(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHistLow,
                                              const uint32_t *pHistOver, const uint32_t *pHistRef, int32_t count,
                                              int32_t *pHighThresh, int32_t *pHighRampLow, uint16_t *pHighSlope,
                                              int32_t *pDarkThresh, int32_t *pDarkRampHigh, uint16_t *pDarkSlope);

/* Curve recalculation from the knots the analysis saved. Flag 0 rebuilds
 * the three curves on the shared levels; a non-zero flag scales the over
 * frame's tail by the highlight/shadow gain. The _New form with mode 0 or 1
 * rebuilds the low curve only (levels capped by, or taken from, the matched
 * reference points) and makes the other two the identity; mode 2 or more is
 * the non-zero flag. 0; 4 when a role curve is missing. */
TVH_API int32_t QEV_RecalHighlightShadowY(QEV_EXP_HANDLE *pExpHandle, uint32_t flag);
TVH_API int32_t QEV_RecalHighlightShadowY_New(QEV_EXP_HANDLE *pExpHandle, uint32_t mode);
/* Single-side estimators on the deciles of two 256-bin histograms. The
 * slope outputs are 32-bit words, not the handle's 16-bit ramp slopes. */
TVH_API int32_t QEV_GetHighlightY(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHist1, const uint32_t *pHist2,
                                  uint32_t total, int32_t *pHigh, int32_t *pLow, uint32_t *pSlope);
TVH_API int32_t QEV_GetShadowY(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHist1, const uint32_t *pHist2,
                               uint32_t total, int32_t *pShadow, uint32_t *pSlope);

/* Exposure metering: EV = log2(target / measured) limited to -4..4; the
 * metering functions keep it in steps of 0.05 (truncating EV x 20 + 0.5).
 * QEV_EV_KERNEL[i] = log2(1 + i / 255); QEV_SELECT_KERNEL the 5-tap weights
 * 35, 155, 256, 155, 35. A ratio that is not a number gives EV 0. */
TVH_API extern const double QEV_EV_KERNEL[256];
TVH_API extern const int32_t QEV_SELECT_KERNEL[5];
TVH_API double QEV_ConvertExposureValue(double ratio);
/* EV of the brightest 0.5 % of a 4096-bin histogram. */
TVH_API int32_t QEV_CalExposureByMaxvalue(const uint32_t *pHist, double *pEV, int32_t lWidth, int32_t lHeight);
/* Block EVs from three W x H planes of block statistics (fused level, over
 * and low frame means); the global EV from the mean fused level (4.0 for
 * an empty grid). */
TVH_API int32_t QEV_CalExposure(QEV_EXP_HANDLE *pExpHandle, const int32_t *pStats, double *pEV, double *pGlobalEV,
                                int32_t W, int32_t H, int32_t lMode);
TVH_API int32_t QEV_CalMinMaxExposure(const double *pEV, int32_t n, double *pMin, double *pMax);
/* Black and white points and the mean ratio of a block histogram; the gain
 * table is read from entry 400 + index table value. */
TVH_API int32_t QEV_CalAutoBlack(QEV_EXP_HANDLE *pExpHandle, uint32_t *pHist, const uint32_t *pBlock,
                                 const uint8_t *pIndex, int32_t W, int32_t H, const int16_t *pIndexTable,
                                 const uint16_t *pGain, int32_t lMode, int32_t *pBlack, int32_t *pWhite,
                                 double *pRatio);
/* EVs into L levels around the middle (level L / 2) and the level table of
 * 2 (L / 2) + 1 EVs. 2 for fewer than two levels. */
TVH_API int32_t QEV_SelectExposure(const double *pEV, uint8_t *pMap, int32_t n, int32_t L, double dMin, double dMid,
                                   double dMax, double *pTable);
/* 5-tap separable smoothing of a level map, renormalised at the edges. 0, 4. */
TVH_API int32_t QEV_SmoothSelect(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H);
TVH_API int32_t QEV_SmoothMidSelect(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H);
/* Bright isolated cells take their darkest neighbour, when enough cells do. */
TVH_API int32_t QEV_ReduceBlock(const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H, int32_t T);
/* Values through a byte table into a (W + 2) x (H + 2) map with a copied border. */
TVH_API int32_t QEV_ConvertTo8Bit(uint8_t *pDst, const uint32_t *pSrc, int32_t W, int32_t H, const uint8_t *pTable);

/* Metering of the fused result before the fusion, on a handle in the state
 * the alignment leaves: per block the fused grey level from the frames'
 * curves and the combine-block maps, block EVs, a smoothed 255-level map and
 * a level table (strength s). 0; 2 for a frame count outside 2..3 or a
 * block grid that does not fit the frame; 3 for another format; 4 when a
 * buffer is missing or cannot be allocated; 6 on cancel. lProgress ends at
 * 50 (49 after a cancel at the last report). */
TVH_API int32_t QEV_PreCalExposure(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum,
                                   int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lReserved0,
                                   int32_t lReserved1, int32_t lStrength, int32_t lReserved2, uint32_t u32Format,
                                   QEV_PROCESSCB fnCallback, void *pUserData);
/* Statistics pass: planes 0..2 of pStats (n = mapW x mapH each) get the
 * fused level, the over and the low frame's mean linear luma of each
 * block; the histogram counts are added. Curves in frame order. */
TVH_API int32_t QEV_PreCalGrayValueYUV420P(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes,
                                           int32_t lImgNum, int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                           int32_t *pStats, int32_t lBlockW, int32_t lBlockH, int32_t lMapW,
                                           int32_t lMapH, uint16_t *const *ppCurves, const uint16_t *pRatio,
                                           const uint16_t *pDegamma, int32_t lReserved0, const int32_t *pDivide,
                                           uint32_t *pHist, int32_t lReserved1, int32_t lReserved2,
                                           QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_PreCalGrayValueYUYV(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum,
                                        int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pStats,
                                        int32_t lBlockW, int32_t lBlockH, int32_t lMapW, int32_t lMapH,
                                        uint16_t *const *ppCurves, const uint16_t *pRatio, const uint16_t *pDegamma,
                                        int32_t lReserved0, const int32_t *pDivide, uint32_t *pHist,
                                        int32_t lLumaSecond, QEV_PROCESSCB fnCallback, void *pUserData);
/* One block: planes low, over, reference at the block's origin plus the
 * byte offsets; pConv the 768-entry conversion table (low, over, reference
 * parts); pWeights the three Q8 weights. The packed form reads luma at
 * bytes 0 and 2 of each 16-byte step. Writes the six sums; 0. */
TVH_API int32_t QEV_PreCalGrayValueYUV420PBlock(const uint16_t *pDegamma, uint8_t **ppPlanes, int32_t lReserved0,
                                                int32_t lBlockW, int32_t lBlockH, int32_t lPitch, int32_t lColOffset,
                                                int32_t lRowOffset, const uint16_t *pConv, int32_t lReserved1,
                                                int32_t lReserved2, const int32_t *pDivide, uint32_t *pHist,
                                                int32_t *pDarkSum, int32_t *pDarkCount, int32_t *pBrightSum,
                                                int32_t *pBrightCount, int32_t *pOverSum, int32_t *pLowSum,
                                                const int32_t *pWeights);
TVH_API int32_t QEV_PreCalGrayValueYUYVBlock(const uint16_t *pDegamma, uint8_t **ppPlanes, int32_t lReserved0,
                                             int32_t lBlockW, int32_t lBlockH, int32_t lPitch, int32_t lColOffset,
                                             int32_t lRowOffset, const uint16_t *pConv, int32_t lReserved1,
                                             int32_t lReserved2, const int32_t *pDivide, uint32_t *pHist,
                                             int32_t *pDarkSum, int32_t *pDarkCount, int32_t *pBrightSum,
                                             int32_t *pBrightCount, int32_t *pOverSum, int32_t *pLowSum,
                                             const int32_t *pWeights);
/* Cells of level T or more take the window's cell nearest to the middle
 * level when it lies in 161..255 and at most six cells are near c. */
TVH_API void QEV_ShrinkShadowRegion(const uint8_t *pSrc, uint8_t *pDst, int32_t W, int32_t H, int32_t lPitch,
                                    int32_t r, int32_t T);

/* 256-entry luma match tables (source level -> reference level). */
TVH_API int32_t QEV_GetMatchTableY(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                   int32_t total, int32_t mode);
TVH_API int32_t QEV_GetMatchTable(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef);
TVH_API int32_t QEV_GetMatchTable2(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                   int32_t total);
TVH_API int32_t QEV_GetMatchTableYDetail(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                         int32_t total);
TVH_API int32_t QEV_CorrectCurveY(int32_t *pSrcKnots, int32_t *pRefKnots, int32_t mode);
TVH_API int32_t QEV_CorrectCurve(int32_t *pSrcKnots, int32_t *pRefKnots);

/* Chroma match tables. */
TVH_API int32_t QEV_GetMatchTableUV(uint8_t *pTable, const uint32_t *pHistSrc, const uint32_t *pHistRef,
                                    int32_t total);
TVH_API int32_t QEV_CorrectCurveUV(int32_t *pSrcKnots, int32_t *pRefKnots);
TVH_API int32_t QEV_CorrectUVTable(uint8_t *pTable);

/* ==== image primitives ===================================================== */

/* Scale rectangle: right and bottom are the last column and row inside. */
typedef struct {
    int32_t left;
    int32_t top;
    int32_t right;  /* inclusive */
    int32_t bottom; /* inclusive */
} QEV_SCALERECT;

/* Reduces a rectangle (null: the whole frame) of an NV12, NV21, I420, I422H
 * or LPI422H frame by lScale (1..8) into planar 4:4:4. The rectangle is
 * trimmed to whole 2N x 2N cells. With lAlloc set the destination record is
 * described (0x604, Wo x Ho) with planes from one pool block that the caller
 * frees through plane 0. Returns 2 for lScale < 1, a missing record, a
 * rectangle outside the source or a destination that cannot hold the
 * output; 4 when the planes cannot be allocated; otherwise 0, also for an
 * unsupported format or lScale > 8 (nothing written). */
TVH_API int32_t KRD_ScaleCropImage(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                   const QEV_SCALERECT *pRect, int32_t lScale, int32_t lAlloc);
/* KRD_ScaleCropImage without a pool or allocation; always returns 0. */
TVH_API int32_t QEV_ScaleCropImage(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                   const QEV_SCALERECT *pRect, int32_t lScale);
/* Writes the reduced source rectangle into pDstRect of a larger planar 4:4:4
 * image; pDstRect's left and top are rounded down to even and written back.
 * Never allocates. */
TVH_API int32_t PELKIN_ScaleCropImage(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDstImg,
                                      const QEV_SCALERECT *pSrcRect, QEV_RECT *pDstRect, int32_t lScale,
                                      int32_t lAlloc);

/* Integer-factor down-scalers: (source, destination planar 4:4:4, rectangle
 * trimmed to 2N x 2N cells). Output rows step by the destination pitches. */
TVH_API void ResampleImage1_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage9_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage10_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage11_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage12_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage13_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage14_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
/* 4:3 on I420: every 4 x 4 block gives 3 x 3 picked pixels. */
TVH_API void ResampleImage_4_3_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR420_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage9_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage10_YCBCR420_YPVU(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR422_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage1_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage2_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage3_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage4_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage5_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage6_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage7_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);
TVH_API void ResampleImage8_YCBCR422_YPUV(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_SCALERECT *pRect);

/* Small-map filters. Box means over (2r + 1)^2 windows with replicated
 * edges, in place; with lAllCells 0 the 16-bit form keeps negative cells
 * (markers). 0, 2 for a radius outside 0..127, 4 without memory. */
TVH_API int32_t QEV_BoxBlur(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight, int32_t lRadius,
                            int32_t lAllCells);
TVH_API int32_t QEV_BoxBlur_Byte(MHandle hMem, uint8_t *pMap, int32_t lWidth, int32_t lHeight, int32_t lRadius,
                                 int32_t lFlag);
/* Interior cells become the minimum over their five-cell cross. */
TVH_API int32_t QEV_LumLowExtend(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight);
/* Separable [1 2 1] smoothing, rounded half up. */
TVH_API int32_t QEV_SmoothCombine3x3(MHandle hMem, int16_t *pMap, int32_t lWidth, int32_t lHeight);
/* Grey dilation and erosion over the clipped (2r + 1)^2 window (erosion in
 * y only for YDirect); the result is taken only inside the bounds or at or
 * below the threshold. Pitches in cells; source and destination differ. */
TVH_API void QEV_MorphDilation(const int16_t *pSrc, const int16_t *pUnused, int16_t *pDst, int32_t lWidth,
                               int32_t lHeight, int32_t lPitch, int32_t lRadius, int32_t lLow, int32_t lHigh);
TVH_API void QEV_MorphErosion(const int16_t *pSrc, int16_t *pDst, int32_t lWidth, int32_t lHeight, int32_t lPitch,
                              int32_t lRadius, int32_t lThresh);
TVH_API void QEV_MorphErosionYDirect(const int16_t *pSrc, int16_t *pDst, int32_t lWidth, int32_t lHeight,
                                     int32_t lPitch, int32_t lRadius, int32_t lThresh);

/* 0/255 byte-mask morphology with 4-neighbours, in place. */
TVH_API void QEV_Erode_AAP(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Erode_N(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lTimes);
TVH_API void QEV_Dilate_AAP(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Dilate_N(uint8_t *pMask, int32_t lPitch, int32_t lWidth, int32_t lHeight, int32_t lTimes);
/* Copies the mask and clears interior pixels with fewer than two non-zero
 * 4-neighbours; returns 0. */
TVH_API int32_t QEV_RemoveIsolateBlock_MByte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
/* Builds pCellHighlightMask (255 where the chroma is blended from the
 * reference, dilated by one block) from pMapRefY and the handle's
 * lHighRampLow, pCellWeightLow and pMapRefHighlightY. The delta and U3/V4
 * maps are not read. 0; 2 for a missing handle or an empty map; 4 when a map
 * is missing or the mask cannot be allocated. */
TVH_API int32_t QEV_BlendingImage_UVRegion(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMapDeltaU,
                                           int16_t *pMapDeltaV, int16_t *pMapRefY, int16_t *pMapU3,
                                           int16_t *pMapV4, int32_t lMapW, int32_t lMapH);

/* Argument block of the small-image thread: source frame, prepared 0x604
 * destination, frame index (not read). */
typedef struct {
    const OSKV_OFFSCREEN *pSrc;
    OSKV_OFFSCREEN *pDst;
    int32_t lIndex;
} QEV_DOWNSAMPLEARG;

/* Thread start routine: reduces the whole source by 8 into the destination
 * (KRD_ScaleCropImage without pool or allocation); its status is the
 * thread's result, 2 for a null block. */
TVH_API void *QEV_ThreadDownSamlple(void *pArg);
/* Quarter decimators: a W x H map (rows lPitch elements apart) into a packed
 * ceil(W/4) x ceil(H/4) map; the last column and row repeat their neighbour.
 * The sixth argument is not read. */
TVH_API void ResampleImage4_MByte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                                  int32_t lPitch, int32_t lUnused);
TVH_API void ResampleImage4_MLong(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight,
                                  int32_t lPitch, int32_t lUnused);

/* Map bands and size changes; maps are row-major, rows w elements apart.
 * Banded copies give (w + 2) x (h + 2) maps with replicated borders; the
 * "4Size" copies pad w x h to multiples of four (repeating the last column
 * and row), "Naro" cuts them back. Every function returns 0 and writes
 * nothing for empty sizes or null maps, except where noted. */
TVH_API int32_t QEV_BandSize(const uint16_t *pSrc, uint16_t *pDst, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_BandSize_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight);
/* Banded copy into a lDstWidth x lDstHeight buffer, the right and bottom
 * bands widened to fill it; 2 when the buffer is narrower than w + 1 or
 * lower than h + 1. */
TVH_API int32_t QEV_BandSizesd_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight,
                                     int32_t lDstWidth, int32_t lDstHeight);
TVH_API int32_t QEV_Band4Size_Mbyte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_Band4Size_Int32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight);
/* As QEV_Band4Size_Mbyte with every byte v mapped to (v - 128) / 8 + 128. */
TVH_API int32_t QEV_Band4Size_Mbyte_over(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
/* Interior bytes become the mean absolute difference to their four
 * neighbours, in place; 4 (plane unchanged) when the scratch plane cannot be
 * allocated. */
TVH_API int32_t QEV_Band4Size_grad(uint8_t *pPlane, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_Naro4Size_Mbyte(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_Naro4Size_MInt32(const int32_t *pSrc, int32_t *pDst, int32_t lWidth, int32_t lHeight);
/* Four-times enlargement by repetition: dst(y, x) = q[(y / 4) * pitch + x / 4]. */
TVH_API int32_t QEV_Rmap4Size_MInt32(const int32_t *pQuarter, int32_t *pDst, int32_t lQuarterPitch, int32_t lUnused,
                                     int32_t lWidth, int32_t lHeight);
/* Widens the handle's blend-region mask (radius-32 box mean) and quantises
 * it to even values 0..254 or 255, in place; nothing without a mask. */
TVH_API void QEV_ReCal_mask(QEV_EXP_HANDLE *pExpHandle, int32_t lWidth, int32_t lHeight);
/* full = (full x (256 - m) + q x m) >> 8 under the blend-region mask m; the
 * full map stays as it is without a mask. */
TVH_API int32_t QEV_Rmap4Size_MInt32_New(QEV_EXP_HANDLE *pExpHandle, const int32_t *pQuarter, int32_t *pFull,
                                         int32_t lQuarterPitch, int32_t lUnused, int32_t lWidth, int32_t lHeight);

/* Small interleaved image with a row table: row y = imageData + y x rowBytes.
 * bitDepth 8 (bytes) or 32 (signed values). */
typedef struct {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t dataBytes; /* rowBytes x height */
    int32_t channels;
    int32_t bitDepth;
    uint8_t *imageData;
    uint8_t **access;
} img;

/* img records: createimg gives zeroed data with rows rounded up to 4 bytes;
 * null for sizes <= 0, sizes that do not fit, or a missing block (every
 * block obtained is returned). A pesudo record wraps the caller's pixels and
 * owns only its row table. Releases take the caller's pointer, null it, and
 * accept null. Per-pixel functions loop over the first record's size
 * (byte2int: the destination's); the others must be at least as large. */
TVH_API img *createimg(MHandle hMem, int32_t lWidth, int32_t lHeight, int32_t lBitDepth, int32_t lChannels);
TVH_API img *cloneimg(MHandle hMem, const img *pSrc);
TVH_API img *createimg_pesudo(MHandle hMem, uint8_t *pData, int32_t lWidth, int32_t lHeight, int32_t lBitDepth,
                              int32_t lChannels, int32_t lRowBytes);
TVH_API void release_img(MHandle hMem, img **ppImg);
TVH_API void release_img_pesudo(MHandle hMem, img **ppImg);
/* Zeroes dataBytes bytes; returns imageData. */
TVH_API uint8_t *clear_img(img *pImg);
/* (11 s0 + 59 s1 + 30 s2) / 100 and max(s0, s1, s2) of a 3-or-more-channel
 * source into one byte per pixel; nothing for fewer channels. */
TVH_API void to_gray(const img *pSrc, img *pDst);
TVH_API void to_maxgray(const img *pSrc, img *pDst);
/* Does nothing; returns 0. */
TVH_API int32_t resize_Cubic1(void);
/* Q8 bilinear resize of 8-bit records over the channels both have; nothing
 * for a side below 1. resize_bgr is the same function. */
TVH_API void resize_a(const img *pSrc, img *pDst);
TVH_API void resize_bgr(const img *pSrc, img *pDst);
/* |A - B|, and the largest of |A - B|, |A - G| (, |A - D|, |A - E|) per byte. */
TVH_API void img_subnorm(const img *pA, const img *pB, img *pOut);
TVH_API void img_subnorm3(const img *pA, const img *pB, const img *pG, img *pOut);
TVH_API void img_subnorm2(const img *pA, const img *pB, const img *pG, const img *pD, const img *pE, img *pOut);
/* Low 8 bits of each 32-bit sample into a packed buffer, and back zero-extended. */
TVH_API void int2byte(const img *pSrc, uint8_t *pBuf);
TVH_API void byte2int(const uint8_t *pBuf, int32_t lUnused, img *pDst);
/* L, a, b bytes (a and b centred on 128) of 3-or-more-channel records. */
TVH_API void img_lab(const img *pSrc, img *pDst);
/* 255 where A or B is non-zero, else 0. */
TVH_API void img_or(const img *pA, const img *pB, img *pOut);
/* qsort comparator of 32-bit values, ascending: -1, 0 or 1. */
TVH_API int32_t compare(const void *pA, const void *pB);

/* Guided filters: Q = mean(a) I + mean(b) over clipped (2r + 1)^2 windows,
 * with a, b fitted per pixel (a in Q8). 1dI: 32-bit P and Q, regularising
 * term 16, logs its buffers; 1d: 8-bit P and Q, term 5, result clamped.
 * P and Q have I's size; nothing is written for a negative radius, a
 * mismatched record or a missing block. */
TVH_API void guided_filter_1dI(MHandle hMem, const img *I, const img *P, img *Q, int32_t r);
TVH_API void guided_filter_1d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r);

/* Colour-guided filter (3-or-more-channel 8-bit guide, 8-bit P and Q) in
 * single precision with regularising term eps; pixels met before the first
 * invertible window use a zero model (Q = local mean of P). */
TVH_API void guided_filter_3d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r, float eps);
/* The same block by block on a mostly two-valued mask: blocks of one value 0
 * or 255 are copied, the others filtered over the block grown by r and
 * merged by maximum into a cleared Q; while eight or more blocks in ten are
 * mixed the whole image is filtered. Nothing for block counts below 1. */
TVH_API void guided_filter_bin_blocks3d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r, float eps,
                                        int32_t lBlockCols, int32_t lBlockRows);
/* Does nothing. */
TVH_API void guided_filter_bin_max3d(void);
/* Box means of I weighted by A' = 255 - A (A is inverted in place) over a
 * window of radius A' r / 255; pixels with no weight keep I. The full form
 * computes even rows and averages odd ones (a last odd row copies the row
 * above); the half form computes every row with windows half as high.
 * Return 1. */
TVH_API int32_t guided_box_alpha(MHandle hMem, const img *I, img *A, int32_t r, img *Q);
TVH_API int32_t guided_box_alpha_half(MHandle hMem, const img *I, img *A, int32_t r, img *Q);

/* Resizers. Bilinear forms sample at half-pixel centres with 7-bit
 * fractions. All return 0 and write nothing for a destination side below 1;
 * 2 for a missing buffer, a source side below 1, or a source row, column or
 * byte offset beyond 65535; 4 when the work block cannot be had. */
/* Nearest neighbour of 1 or 3 bytes per pixel (other values: 0, nothing). */
TVH_API int32_t vboImageResize_NN(MHandle hMem, const uint8_t *pSrc, int32_t lSrcPitch, int32_t lSrcWidth,
                                  int32_t lSrcHeight, uint8_t *pDst, int32_t lDstPitch, int32_t lDstWidth,
                                  int32_t lDstHeight, int32_t lBytesPerPixel);
/* One 8-bit plane; equal sizes copy row by row. */
TVH_API int32_t vboImageResize_BL_C1(MHandle hMem, const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight,
                                     int32_t lSrcPitch, uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight,
                                     int32_t lDstPitch);
/* Rows [lBandTop, lBandBottom) of the resized plane into pBand; everything
 * outside the valid rectangle (right and bottom exclusive) is 0. pWork holds
 * (3 x dstW + dstH) x 4 bytes and keeps the tables, built when *pTablesFlag
 * is non-zero (which is then cleared). Equal sizes copy the band's rows. 2
 * also for a band or valid columns outside the destination, a destination
 * pitch below its width or tables built for a smaller source; 4 for a null
 * work block. */
TVH_API int32_t vboImageResize_BL_Piece(uint8_t *pWork, int32_t *pTablesFlag, const uint8_t *pSrc,
                                        int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcPitch, uint8_t *pBand,
                                        int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch, int32_t lBandTop,
                                        int32_t lBandBottom, int32_t lValidLeft, int32_t lValidTop,
                                        int32_t lValidRight, int32_t lValidBottom);
/* A 0x201 (3 bytes per pixel), YUYV (even width), NV21 or I420 record into
 * one plane: B, G, R with lOutBGR 1 (0x201: its own channel order), grey
 * otherwise. 3 for any other format. */
TVH_API int32_t vboImageResize_BL(MHandle hMem, const OSKV_OFFSCREEN *pSrc, uint8_t *pDst, int32_t lDstWidth,
                                  int32_t lDstHeight, int32_t lDstPitch, int32_t lOutBGR);
/* vboImageResize_BL_C1 between two one-channel 8-bit records. */
TVH_API int32_t resize_C1(MHandle hMem, const img *pSrc, img *pDst);

/* Bicubic resize of one plane (cubic convolution, a = -0.5, Q10 weights,
 * source position k x S / D). The context's two pool blocks are made on
 * first use and freed by its owner with MMemFree; a later call with other
 * widths rebuilds the column table and, for a wider destination, replaces
 * the work block. */
typedef struct {
    void *pWorkBuf;
    void *pCoeffTab;
} CubicResizeState;
/* 0; 2 for a null context or buffer, or a side of 4 or less on either image
 * unless the sizes are equal (then the rows are copied); 4 without memory. */
TVH_API int32_t ImageResize_Cubic_C1(MHandle hMem, const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight,
                                     int32_t lSrcPitch, uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight,
                                     int32_t lDstPitch, CubicResizeState *pState);
/* The resampler: column table of {index, Q10 fraction} pairs, coefficient
 * table of 1025 {w0, w1} pairs, four row slots of dstW values (rotated in
 * place). Columns before lLeftCount and from lRightLimit on limit their taps. */
TVH_API void Resize_Bicubic_8u_C1(const uint8_t *pSrc, int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcPitch,
                                  uint8_t *pDst, int32_t lDstWidth, int32_t lDstHeight, int32_t lDstPitch,
                                  int32_t lLeftCount, int32_t lRightLimit, const int32_t *pColTab,
                                  const int32_t *pCoefTab, int32_t **ppSlots);
/* Fills the 1025 x {w0, w1} Q10 kernel table (8200 bytes). */
TVH_API void InitCubicCoeffTab(int32_t *pTab);

/* Half-size point sampling of rows 0, 2, 4 ... into w x h output pixels:
 * mode 1 one byte per pixel (byte 2x), 2 three bytes (byte 6x + 1), 3 three
 * bytes kept (6x .. 6x + 2), 4 YUYV luma (byte 4x). Other modes and empty
 * sizes write nothing. The unnamed words are not read. Returns 0. */
TVH_API int32_t QEV_CreateDownImagePoint(intptr_t lUnused1, const uint8_t *pSrc, intptr_t lUnused3, intptr_t lUnused4,
                                         int32_t lSrcPitch, intptr_t lUnused6, intptr_t lUnused7, uint8_t *pDst,
                                         int32_t lWidth, int32_t lHeight, int32_t lDstPitch, intptr_t lUnused12,
                                         int32_t lMode);

/* ==== bitmap and block alignment =========================================== */

/* Packed bitmaps: one bit a pixel, bit 0 the leftmost of a byte's eight
 * pixels, rows of rowBytes = (width + 7) / 8 bytes without gaps. A shift
 * (dx, dy) moves content right and down. Counts add pBitTable entries. */
TVH_API int32_t QEV_Translate(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t dx, int32_t dy);
TVH_API int32_t QEV_XOR(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                        int32_t rowBytes);
TVH_API int32_t QEV_OR(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                       int32_t rowBytes);
TVH_API int32_t QEV_AND(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                        int32_t rowBytes);
/* Set bits inside a window one pixel plus the shift clear of every edge
 * (of each of the 4 x 4 tiles when mosaicLevel > 0). */
TVH_API int32_t QEV_CountNonZero(const uint8_t *pBitmap, int32_t width, int32_t height, int32_t rowBytes,
                                 const uint8_t *pBitTable, int32_t dx, int32_t dy, int32_t mosaicLevel);
TVH_API int32_t QEV_CountBlockNonZero(uint16_t *pOut, int32_t blocksX, int32_t blocksY, const uint8_t *pBitmap,
                                      int32_t width, int32_t height, int32_t rowBytes, const uint8_t *pBitTable);
/* Gradient-sign maps: one byte a pixel. */
TVH_API int32_t QEV_Translate_Grad(MHandle hMem, const uint8_t *pSrc, uint8_t *pDst, int32_t rowLen,
                                   int32_t height, int32_t pitch, int32_t dx, int32_t dy);
TVH_API int32_t QEV_XOR_Grad(const uint8_t *pA, const uint8_t *pB, uint8_t *pOut, int32_t width, int32_t height,
                             int32_t rowBytes, int32_t dx, int32_t dy);
TVH_API int32_t QEV_CountNonZero_Grad(const uint8_t *pMap, int32_t width, int32_t height, int32_t rowBytes,
                                      const uint8_t *pBitTable, int32_t dx, int32_t dy, int32_t mosaicLevel,
                                      int32_t margin);

/* Threshold bitmaps of a frame sampled at level s (stride 2^s from the centre
 * of each cell). mode: 1 one byte a pixel, 2 two bytes with the luma first,
 * 3 three bytes with the luma in the middle (row step curPitch). The arena
 * (base, running offset), when given, supplies the scratch rows. */
TVH_API void QEV_CalHistogramChannel(uint32_t *pHist, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                     int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                     int32_t mode);
TVH_API int32_t QEV_CalBinary(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW, int32_t fullH,
                              int32_t pitch, int32_t W, int32_t H, int32_t curPitch, uint8_t *pBitmap,
                              int32_t rowBytes, int32_t threshold, int32_t mode, uint8_t *pArenaBase,
                              int32_t *pArenaOffset);
TVH_API int32_t QEV_CalBinaryInterleave(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                        int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                        uint8_t *pBitmap, int32_t outW, int32_t outH, int32_t rowBytes,
                                        int32_t threshold, int32_t mosaicLevel, int32_t mode, uint8_t *pArenaBase,
                                        int32_t *pArenaOffset);
/* *pState: 0 measure the frames, 1 use the engine's luma histograms, 2 reuse
 * lBitmapThresh; set to 2 once the thresholds are chosen. */
TVH_API int32_t QEV_ComputeBitmaps3Interleave(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                              const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                              int32_t fullW, int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                              int32_t curPitch, uint8_t *pBitmap0, uint8_t *pBitmap1,
                                              uint8_t *pBitmap2, int32_t outW, int32_t outH, int32_t rowBytes,
                                              int32_t mosaicLevel, int32_t mode, int32_t *pState);
TVH_API int32_t QEV_ComputeBitmaps2Interleave(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                              const uint8_t *pSecond, int32_t level, int32_t fullW, int32_t fullH,
                                              int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                              uint8_t *pBitmap0, uint8_t *pBitmap1, int32_t outW, int32_t outH,
                                              int32_t rowBytes, int32_t mosaicLevel, int32_t mode, int32_t *pState);
TVH_API int32_t QEV_ComputeBitmaps3InterleaveLocal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                                   int32_t fullW, int32_t fullH, int32_t pitch, int32_t W,
                                                   int32_t H, int32_t curPitch, uint8_t *pBitmap0,
                                                   uint8_t *pBitmap1, uint8_t *pBitmap2, int32_t outW, int32_t outH,
                                                   int32_t rowBytes, int32_t mosaicLevel, int32_t mode,
                                                   int32_t *pState, uint8_t *pArenaBase, int32_t *pArenaOffset,
                                                   int32_t setSelector);
TVH_API int32_t QEV_CalBinary_Grad(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                   int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                   uint8_t *pMap, int32_t mapRowLen, int32_t threshold, int32_t mode);
TVH_API int32_t QEV_CalBinaryInterleave_Grad(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                             int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                             int32_t curPitch, uint8_t *pMap, int32_t outW, int32_t outH,
                                             int32_t mapRowLen, int32_t threshold, int32_t mosaicLevel,
                                             int32_t mode);
TVH_API int32_t QEV_ComputeBitmaps2Interleave_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, int32_t level, int32_t fullW,
                                                   int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                                   int32_t curPitch, uint8_t *pMap0, uint8_t *pMap1, int32_t outW,
                                                   int32_t outH, int32_t mapRowLen, int32_t mosaicLevel,
                                                   int32_t mode);
TVH_API int32_t QEV_ComputeBitmaps3Interleave_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                                   int32_t fullW, int32_t fullH, int32_t pitch, int32_t W,
                                                   int32_t H, int32_t curPitch, uint8_t *pMap0, uint8_t *pMap1,
                                                   uint8_t *pMap2, int32_t outW, int32_t outH, int32_t mapRowLen,
                                                   int32_t mosaicLevel, int32_t mode);

/* Gray crop of a luma window (x0, y0 may be negative; zeros outside the
 * frame) and the 2 x 2 mean, rounded half up, into dstWidth-pitched rows. */
TVH_API int32_t QEV_CropImageToGrayImage(const uint8_t *pSrc, int32_t srcWidth, int32_t srcHeight,
                                         int32_t srcPitch, uint8_t *pDst, int32_t cropWidth, int32_t cropHeight,
                                         int32_t dstPitch, int32_t x0, int32_t y0, uint32_t format);
TVH_API int32_t QEV_CreateDownImage(const uint8_t *pSrc, int32_t srcPitch, int32_t srcHeight, uint8_t *pDst,
                                    int32_t dstWidth, int32_t dstHeight);

/* Coarse-to-fine shift search of the low and over frames (or one frame)
 * against the reference on threshold bitmaps. A result (dx, dy) means the
 * frame's pixel (x - dx, y - dy) shows the reference's (x, y). Results are
 * written on success only; *pState is the threshold state of the bitmap
 * builders. lPyramidSampleMode 1 samples the full planes at every level;
 * 0 searches 2 x 2 mean copies, made in memory of the call. Returns 0, 4 when
 * memory runs out, 6 when the callback cancels. */
TVH_API int32_t QEV_DownSampleAlignment3Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                              uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t s,
                                              int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                                              int32_t h, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                              int32_t *pDxOver, int32_t *pDyOver, int32_t *pState,
                                              int32_t levels, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                              void *pUserData);
TVH_API int32_t QEV_DownSampleAlignment2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                              uint8_t *pOther, uint32_t format, int32_t s, int32_t fullW,
                                              int32_t fullH, int32_t fullPitch, int32_t w, int32_t h,
                                              int32_t pitch, int32_t *pDx, int32_t *pDy, int32_t *pState,
                                              int32_t levels, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                              void *pUserData);
/* Tile form: bitmaps carved from pArena + *pArenaOffset (never given back);
 * the area must hold five bitmaps per level plus the builders' use. */
TVH_API int32_t QEV_DownSampleAlignment3ImageLocal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t s,
                                                   int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                                                   int32_t h, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver, int32_t *pState,
                                                   int32_t levels, int32_t lPacked, uint8_t *pArena,
                                                   int32_t *pArenaOffset, int32_t lSelector, int32_t lUnused1,
                                                   int32_t lUnused2);

/* Global alignment of both roads and its by-reference wrappers. Each wrapper
 * takes (pool, handle, three input records, frame count, the four-word
 * offset array dxLow, dyLow, dxOver, dyOver, callback, user data) and does
 * nothing (0) unless there are three frames of a format it aligns. */
TVH_API int32_t QEV_AlignmentByRef_Global(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_AlignmentByRef_Local1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_AlignmentByRef_Local2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_AlignmentByRef_Local_Post(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                              int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback,
                                              void *pUserData);
TVH_API int32_t QEV_AlignmentByRef(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                   int32_t lImgNum, int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData);
/* Global offsets (whole, even pixels), fallback flags, match tables, offset
 * grids with sparse tile offsets, combine-block maps and scratch areas. */
TVH_API int32_t QEV_Alignment3Image_Global(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                           uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                           int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                           int32_t *pDxOver, int32_t *pDyOver, QEV_PROCESSCB fnCallback,
                                           void *pUserData);
/* The same buffers from the offsets kept in lDeghostShift, without search. */
TVH_API int32_t QEV_Alignment3Image_SLGlobal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t width,
                                             int32_t height);
/* Stages behind the wrappers: local tile offsets of each worker, the post
 * stage, and the whole alignment on one thread. */
TVH_API int32_t QEV_Alignment3Image_Local1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                           uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                           int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                           int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                           uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                           int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                           int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local_Post(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                               uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                               int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                               int32_t *pDxOver, int32_t *pDyOver);
/* Post-stage variants behind the dispatcher (default, newer, DSLR2): 0, 2
 * when W x H is not the frame the grids and maps were made for, 4 when a
 * grid, a combine-block map or the scratch map is missing. The dispatcher
 * returns its variant's status. */
TVH_API int32_t QEV_Alignment3Image_Local_Post_Old(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                                   int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local_Post_New(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                                   int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver);
TVH_API int32_t QEV_Alignment3Image_Local_Post_DSLR2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                     uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t width,
                                                     int32_t height, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                     int32_t *pDxOver, int32_t *pDyOver);
/* Safety band around moving objects: low- and over-map blocks within two
 * blocks of a negative marker become 0 (reference 256) when positive, else
 * take the spread marker. 0; 2 for a missing map. */
TVH_API int32_t QEV_BlurOfEdgeMoveObject(int16_t *pRef, int16_t *pLow, int16_t *pOver, int16_t *pScratch,
                                         int32_t width, int32_t height);
/* The whole alignment on one thread: global search, sparse tile offsets
 * (bright tiles skipped, dim right-hand tiles without a low offset), fit
 * with the middle samples, tile weights and the post stage; the motion
 * limit is 2^(L+1) - 10 without a cap. 0, 4, 6 or a stage's status. */
TVH_API int32_t QEV_Alignment3Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef, uint8_t *pLow,
                                    uint8_t *pOver, uint32_t format, int32_t width, int32_t height,
                                    int32_t pitch, int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver,
                                    int32_t *pDyOver, QEV_PROCESSCB fnCallback, void *pUserData);
/* One frame against the reference: slot 1 the low frame (grids of slot 0),
 * slot 2 the over frame (grids of slot 1), thresholded from its own
 * histogram; lAlignBlock must be set. 0, 2 for another slot, 4, 6. */
TVH_API int32_t QEV_Alignment2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef, uint8_t *pOther,
                                    uint32_t format, int32_t width, int32_t height, int32_t pitch, int32_t *pDx,
                                    int32_t *pDy, int32_t lSlot, QEV_PROCESSCB fnCallback, void *pUserData);

/* Match tables, reference highlight/shadow flags per tile, and the block
 * planes resampled by the global offsets. */
TVH_API int32_t QEV_CalMatchTable(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
TVH_API int32_t QEV_CheckNormalLumImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint32_t *pFlags);
TVH_API int32_t QEV_RefineBlockImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t dxLow, int32_t dyLow,
                                     int32_t dxOver, int32_t dyOver);
/* Outlier clean-up, line fit and fill of one lGridW x lGridH offset grid. */
TVH_API int32_t QEV_InterplateLocalOffset(int32_t *pGrid, int32_t W, int32_t H, int32_t useMiddle,
                                          double *pSlopeLeft, double *pSlopeRight);
/* Highlight/shadow thresholds only (three frames). */
TVH_API int32_t QEV_CalMatchTable_Type(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Block-mean shifts by a pixel offset: the low frame's Y, U and V planes,
 * or the over frame's Y plane; bilinear, in whole and 1/32 blocks. */
TVH_API int32_t QEV_TransformBlockLum(QEV_EXP_HANDLE *pExpHandle, int32_t dx, int32_t dy);
TVH_API int32_t QEV_TransformBlockLum_Over(QEV_EXP_HANDLE *pExpHandle, int32_t dx, int32_t dy);
/* w x h plane into a (w + 2) x (h + 2) plane with a replicated border. */
TVH_API int32_t QEV_ExtendSize(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h);
/* b = b - a and b = a - b, wrapping around in 16 bits. */
TVH_API int32_t QEV_UVOverChange(const int16_t *pA, int16_t *pB, int32_t w, int32_t h);
TVH_API int32_t QEV_UVLowChange(const int16_t *pA, int16_t *pB, int32_t w, int32_t h);
/* out[i] = lut[curve[index[i]] >> shift]. */
TVH_API int32_t QEV_GetTableY(uint8_t *pOut, const uint16_t *pCurve, const uint16_t *pIndex, const uint8_t *pLut,
                              int32_t shift);

/* Tile gather: the 8 x 8 block means of tile (tileX, tileY) into the
 * worker's five tile arrays (worker 0: ppTileBufT1, else ppTileBufT2); *pFlag
 * is 1 for a bright tile. 2 when the arrays or planes are missing. */
TVH_API int32_t QEV_CalNormalBlockLum(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh, int32_t tileX,
                                      int32_t tileY, uint32_t *pFlag, int32_t worker);
/* Integral image with r zero rows and columns in front and r repeated ones
 * behind: (h + 2r + 1) x (w + 2r + 1) entries. */
TVH_API int32_t QEV_CalIntegral(uint32_t *pOut, const uint8_t *pSrc, int32_t w, int32_t h, int32_t pitch,
                                int32_t r);
/* Block averages over an nbx x nby grid (even rows and columns), the
 * window summary and bright-block flags. 2 for blocks under one pixel. */
TVH_API int32_t QEV_CalAverageLum(uint32_t *pBlockLum, uint32_t *pSummary, int32_t nbx, int32_t nby,
                                  const uint8_t *pImg, int32_t width, int32_t height, int32_t pitch, int32_t x0,
                                  int32_t x1, int32_t y0, int32_t y1, uint8_t *pFlags);
TVH_API int32_t QEV_CalAverageVariance(const int16_t *pBlockMean, int32_t nbx, int32_t nby, const uint8_t *pImg,
                                       int32_t width, int32_t height, int32_t pitch, int32_t x0, int32_t x1,
                                       int32_t y0, int32_t y1, uint8_t *pFlags);
/* 256 bins over columns [x0, x1) and rows [y0, y1). */
TVH_API int32_t QEV_CalGrayHistogram(const uint8_t *pImg, int32_t width, int32_t height, int32_t pitch,
                                     uint32_t *pHist, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
/* (4c - four neighbours) / 4 at every pixel with all four neighbours inside. */
TVH_API int32_t QEV_cal_gradient(const uint8_t *pSrc, int8_t *pDst, int32_t w, int32_t h, int32_t pitch);

/* Combine-block maps: bordered i16 maps of lCellMapW x lCellMapH cells, Q8
 * weights 0..256 and the markers -1, -2, -3; the tile weight maps are u16. */
TVH_API int32_t QEV_SetCombineBlock(int16_t *pMap, int32_t mapW, int32_t mapH, const uint16_t *pBlock,
                                    int32_t bw, int32_t bh, int32_t tileX, int32_t tileY);
TVH_API int32_t QEV_FillEdgeCombineBlock(int16_t *pMap, int32_t mapW, int32_t mapH, int32_t gridW,
                                         int32_t gridH, int32_t cellsX, int32_t cellsY, int32_t dx, int32_t dy);
TVH_API int32_t QEV_RemoveIsolateBlock_Old(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h);
TVH_API int32_t QEV_RemoveIsolateBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h, int32_t t);
TVH_API int32_t QEV_CheckOddBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h);
TVH_API int32_t QEV_CheckNormalImage(QEV_EXP_HANDLE *pExpHandle, int16_t *pRef, int16_t *pLow, int16_t *pOver,
                                     int32_t w, int32_t h);
TVH_API int32_t QEV_CheckZeroBlock(int16_t *pMap0, int16_t *pMap1, int16_t *pMap2, void *pScratch, int32_t w,
                                   int32_t h);
TVH_API int32_t QEV_SetAverage(int16_t *pMap0, int16_t *pMap1, int16_t *pMap2, int32_t w, int32_t h,
                               int32_t mode);
TVH_API int32_t QEV_BoxBlur_Int32(MHandle hMem, int32_t *pMap, int32_t w, int32_t h, int32_t r, int32_t flag);

/* Per-tile exposure weights into the worker's tile weight maps (worker 0:
 * ppDiffBlockT1, else ppDiffBlockT2) from its tile arrays and valid region
 * and the three grey crops (over may be null). a6..a8 are reserved. The
 * comparisons read the crops without bounds tests: the caller keeps every
 * sampled position, shifted by (dx, dy), inside them. 0; 2 when the handle,
 * the worker's buffers, a crop or a match table is missing. */
TVH_API int32_t QEV_CalDifference(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh, const uint8_t *pRef,
                                  const uint8_t *pLow, const uint8_t *pOver, int32_t a6, int32_t a7, int32_t a8,
                                  int32_t width, int32_t height, int32_t pitch, int32_t lowDx, int32_t lowDy,
                                  int32_t overDx, int32_t overDy, int32_t worker, int32_t useNew);
TVH_API int32_t QEV_CalDifference_For_3_Old(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                            const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                            int32_t a6, int32_t a7, int32_t a8, int32_t width, int32_t height,
                                            int32_t pitch, int32_t lowDx, int32_t lowDy, int32_t overDx,
                                            int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_3_fast(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                             const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                             int32_t a6, int32_t a7, int32_t a8, int32_t width, int32_t height,
                                             int32_t pitch, int32_t lowDx, int32_t lowDy, int32_t overDx,
                                             int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_3_New(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                            const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                            int32_t width, int32_t height, int32_t pitch, int32_t lowDx,
                                            int32_t lowDy, int32_t overDx, int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_3_DSLR2(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh,
                                              const uint8_t *pRef, const uint8_t *pLow, const uint8_t *pOver,
                                              int32_t width, int32_t height, int32_t pitch, int32_t lowDx,
                                              int32_t lowDy, int32_t overDx, int32_t overDy, int32_t worker);
TVH_API int32_t QEV_CalDifference_For_2(QEV_EXP_HANDLE *pExpHandle, int32_t bw, int32_t bh, const uint8_t *pRef,
                                        const uint8_t *pLow, int32_t width, int32_t height, int32_t pitch,
                                        int32_t lowDx, int32_t lowDy, int32_t worker);
/* Block comparisons of the reference crop with a matched frame (lut) over
 * rows rowPx, rowPx + 2 .. rowPx + r and every second column of block col
 * (x0 = col * blockW); the other frame is read at (x - dx, y - dy). The over
 * forms keep its columns inside 0..width - 1; the fastcv forms take each
 * row's samples in groups of four, at most 256. */
TVH_API int32_t QEV_CalDifference_low(const uint8_t *pRef, int32_t lUnused, int32_t pitch, int32_t r, int32_t col,
                                      int32_t rowPx, int32_t blockW, const uint8_t *pOther, const uint8_t *pLut,
                                      int32_t lUnused2, int32_t lUnused3, int32_t dx, int32_t dy, uint32_t *pN,
                                      uint32_t *pS, uint32_t *pB, uint32_t *pUnused, uint32_t *pUnused2,
                                      uint32_t *pSat);
TVH_API int32_t QEV_CalDifference_over_Old(const uint8_t *pRef, int32_t width, int32_t pitch, int32_t r,
                                           int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOver,
                                           const uint8_t *pLut, int32_t dx, int32_t dy, uint32_t *pN, uint32_t *pS,
                                           uint32_t *pSat, uint32_t *pB);
TVH_API int32_t QEV_CalDifference_over(const uint8_t *pRef, int32_t width, int32_t pitch, int32_t r, int32_t col,
                                       int32_t rowPx, int32_t blockW, const uint8_t *pOver, const uint8_t *pLut,
                                       int32_t dx, int32_t dy, uint32_t *pN, uint32_t *pS, uint32_t *pSumOver);
TVH_API int32_t QEV_CalDifference_lowfastcv(const uint8_t *pRef, int32_t lUnused, int32_t pitch, int32_t r,
                                            int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOther,
                                            const uint8_t *pLut, int32_t lUnused2, int32_t lUnused3, int32_t dx,
                                            int32_t dy, uint32_t *pN, uint32_t *pS, uint32_t *pB);
TVH_API int32_t QEV_CalDifference_overfastcv(const uint8_t *pRef, int32_t lUnused, int32_t pitch, int32_t r,
                                             int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOver,
                                             const uint8_t *pLut, int32_t dx, int32_t dy, uint32_t *pN,
                                             uint32_t *pS, uint32_t *pSat, uint32_t *pB);

/* Ghost regions on the combine-block maps (w x h cells, row pitch in
 * cells; label maps u16, 0 = not visited). Region growing from a seed,
 * breadth first (connectivity 4 or 8; mode 0 joins cells >= value, 1 cells
 * <= value, 2 cells == value); returns the region's size and its inclusive
 * box, 0 on failure. */
TVH_API int32_t QEV_SegRegionGrowLabel(MHandle hMem, const int16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                       uint16_t *pLabels, int16_t label, int32_t seedX, int32_t seedY,
                                       int32_t connectivity, int16_t value, int32_t *pX0, int32_t *pX1,
                                       int32_t *pY0, int32_t *pY1, int32_t mode);
/* Negative cells of the box (border excluded) over a bright reference;
 * *pEnclosed = 1 when the box is ringed by cells >= 1. 2 for a null map. */
TVH_API int32_t QEV_SetRegionGhostLight(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pMap, int32_t w,
                                        int32_t h, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                        uint32_t *pEnclosed);
/* Mode 0: the region's cells over a dark reference (the result), the other
 * box cells over a dark reference, and the box cells equal to 1 and -2;
 * mode 1: the cells equal to 1. 2 for a null map. */
TVH_API int32_t QEV_GetRegionGhostShadow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint16_t *pMap,
                                         int32_t w, int32_t h, int32_t pitch, const uint16_t *pLabels,
                                         uint16_t label, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                         uint32_t *pOnes, uint32_t *pMinusTwo, uint32_t *pDarkOutside,
                                         int32_t mode);
/* Region writers: the marker into the labelled cells of the box (the old
 * form only for a region holding a ghost cell, and with marker 65533 also
 * into the box's other negative cells, which take the label); the newer
 * form can extend the marker along the box's columns. 0, 2, 4. */
TVH_API int32_t QEV_SetRegionGhostLabel_Old(MHandle hMem, int16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                            uint16_t *pLabels, uint16_t label, uint16_t marker, int32_t x0,
                                            int32_t x1, int32_t y0, int32_t y1);
TVH_API int32_t QEV_SetRegionGhostLabel(MHandle hMem, uint16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                        int16_t *pLabels, uint16_t label, int16_t marker, int32_t x0, int32_t x1,
                                        int32_t y0, int32_t y1, int32_t extend);
/* Marker-preserving copies src -> dst. */
TVH_API void QEV_CopyLowGhostBlock(int16_t *pDst, const int16_t *pSrc, int32_t w, int32_t h, int32_t pitch);
TVH_API void QEV_CopyGhostBlock(uint16_t *pDst, const uint16_t *pSrc, int16_t *pRef, int32_t w, int32_t h,
                                int32_t pitch, int32_t mode, uint32_t *pCounter);
/* Close short gaps of a row between ghost cells, under ghost cells. */
TVH_API void QEV_CheckLowDiff(int16_t *pMap, int32_t w, int32_t h, int32_t pitch);
TVH_API void QEV_CheckOverDiff(int16_t *pMap, int32_t w, int32_t h, int32_t pitch);
/* The ghost pass on the three maps with a label map for scratch; may set
 * lFusionMode 5. 0; 2 for a missing map; 4 without memory. */
TVH_API int32_t QEV_GhostLowExposure_Old(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pLow, int16_t *pRef,
                                         int16_t *pOver, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
/* The newer ghost pass (behaviour by lNewVariant); fills the dark mask in
 * pBlockScratch when there is one. 0; 2 for a missing map. */
TVH_API int32_t QEV_GhostLowExposure(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pLow, int16_t *pRef,
                                     int16_t *pOver, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
/* Regions of cells >= 64 smaller than the size limit become 64 (192 in
 * pOther); non-positive regions over 300 cells are spread and given to
 * pOther (0 in the map, 256 in pOther). 0; 2 for a null map. */
TVH_API int32_t QEV_RemoveSmallLightRegion(MHandle hMem, int16_t *pMap, int16_t *pOther, uint16_t *pLabels,
                                           int32_t w, int32_t h, int32_t pitch);
TVH_API int32_t QEV_ErosionLargeShdowRegion(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMap,
                                            int16_t *pOther, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch);
/* Region utilities over the labelled cells of a box: write a value (mode
 * 0: 256 - value into pOther too), their minimum and maximum (256 and 0
 * when none), and the count below a level (border ring excluded). */
TVH_API int32_t QEV_SetRegionGrowLabel(MHandle hMem, uint16_t *pMap, int16_t *pOther, int32_t w, int32_t h,
                                       int32_t pitch, uint16_t value, const uint16_t *pLabels, uint16_t label,
                                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t mode);
TVH_API int32_t QEV_SetRegionGrowLabelMinMax(MHandle hMem, const int16_t *pMap, int32_t w, int32_t h,
                                             int32_t pitch, const uint16_t *pLabels, uint16_t label, int32_t x0,
                                             int32_t x1, int32_t y0, int32_t y1, int32_t *pMin, int32_t *pMax);
TVH_API int32_t QEV_GetRegionGhostLight(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pMap, int32_t w,
                                        int32_t h, int32_t pitch, const uint16_t *pLabels, uint16_t label,
                                        int16_t level, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
/* Pixel run lists of a w x h block mask (32 pixels a block): per row
 * (w + 2 entries a list) and per column (h + 2), 0 first, then the edges
 * where set runs start and end, then the line end less 4; counts per list. */
TVH_API void QEV_BlendingImage_LowExposureRegion(const uint16_t *pMask, int32_t w, int32_t h, int32_t pixelW,
                                                 int32_t pixelH, uint16_t *pRowRuns, uint16_t *pRowCounts,
                                                 uint16_t *pColRuns, uint16_t *pColCounts);
/* Does nothing: 0 for a map, 2 without. */
TVH_API int32_t QEV_SetRegionGhostLow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMap);

/* ==== tone mapping ========================================================= */

/* Log-gain map of a w x h luminance grid (w, h >= 2), which it overwrites
 * with the mean-shifted log luminance. pWork: at least
 * max(16 w h, 4 w h + 2048) bytes, not zeroed. 0, or 4 without memory. */
TVH_API int32_t QEV_GenerateRetinexLogGain(MHandle hMem, void *pWork, int16_t *pLum, int32_t lWidth,
                                           int32_t lHeight, int16_t *pGain);
/* Multi-scale low-pass of pSrc into pDst (may be pSrc); pStats gets
 * {mean, min, max} of the first level narrower than 201. */
TVH_API void QEV_PyramidFilter(MHandle hMem, int32_t *pStats, int16_t *pSrc, int32_t lSrcW, int32_t lSrcH,
                               int16_t *pDst, int32_t lDstW, int32_t lDstH, int16_t *pScratch,
                               int32_t lScratchCount);
/* Blends a smoothed 2x upsampling of the coarse level into the fine image;
 * pScratch holds 6 (cw + 4) elements. */
TVH_API void QEV_SmoothDoubleBlend(const int16_t *pCoarse, int32_t lCoarseW, int32_t lCoarseH,
                                   const int16_t *pFineSrc, int16_t *pFineDst, int32_t lFineW, int32_t lFineH,
                                   double dCoarseWeight, double dFineWeight, int16_t *pScratch);
TVH_API void QEV_Downscale2x2(const int16_t *pSrc, int32_t lSrcW, int32_t lSrcH, int16_t *pDst, int32_t lDstW,
                              int32_t lDstH, double *pMean);
TVH_API void QEV_Downscale2x2_lines(const int16_t *pRow0, const int16_t *pRow1, int32_t lCount, int16_t *pDst,
                                    int64_t *pSum);
/* Mean of the row means; min and max start at 2000000000 and -2000000000. */
TVH_API int32_t QEV_ImageMean(const int16_t *pData, int32_t lWidth, int32_t lHeight, int32_t *pMin,
                              int32_t *pMax);
TVH_API int32_t QEV_ImageMeanNoMax(const int16_t *pData, int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_LogTable_mageMean(const int16_t *pSrc, int16_t *pDst, const uint32_t *pTable,
                                      int32_t lWidth, int32_t lHeight);
TVH_API int32_t QEV_LogTable_mageMean2(int16_t *pBuf, const uint32_t *pTable, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Adjust_meanLogLum(int16_t *pBuf, int32_t lShift, int32_t lWidth, int32_t lHeight);
TVH_API void QEV_Generate_Score(const int16_t *pLog, const int16_t *pLowPass, int16_t *pOut,
                                const int16_t *pStdDev, const uint32_t *pRecip, int32_t lWidth,
                                int32_t lHeight, int32_t lScale);

/* Tone grids (pToneLogGrid, pToneGainGrid, lToneGridW x lToneGridH) of the
 * tone road, from the reference frame or the fused small image. */
TVH_API int32_t QEV_GenerateTonemappingNormal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                              void *pReserved, int32_t lWidth, int32_t lHeight,
                                              int32_t lReserved);
TVH_API int32_t QEV_GenerateTonemapping4Normal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                               void *pReserved, int32_t lWidth, int32_t lHeight,
                                               int32_t lReserved);
/* Tone grids from the fused 16-bit planes; pWorkBase is the W x H output luma
 * plane, used as workspace. */
TVH_API int32_t QEV_GenerateTonemapping(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                        uint8_t *pWorkBase, int32_t lWidth, int32_t lHeight,
                                        uint32_t u32Format);
/* Fill-light gain LUT (65536 Q10 entries indexed by the gain as u16). */
TVH_API void QEV_GenerateFillLighrGainLUT(uint16_t *pLUT, int32_t lStrength, int32_t lBaseGain);
TVH_API int32_t QEV_TonemapGainLUT(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t lStrength);
TVH_API int32_t QEV_TonemapGainLUT_test(MHandle hMem, uint16_t *pLUT, int32_t lStrength);

/* Per-pixel gain line of one row; pBuf holds 3 W entries. */
TVH_API void QEV_TonemapExposure_Line8(int32_t x0, int32_t lRow, int32_t lWidth, uint16_t *pBuf,
                                       const uint16_t *pLuma, const int16_t *pGridRow, const uint16_t *pLUT);
TVH_API void QEV_TonemapExposure_Line(int32_t x0, int32_t lRow, int32_t lWidth, uint16_t *pBuf,
                                      const uint16_t *pLuma, const int16_t *pGridRow, const uint16_t *pLUT);

/* Tone rows: fused 16-bit row to the 8-bit row of the format. */
TVH_API void QEV_TonemapNV21NV12_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                      const uint16_t *pC16, int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutC,
                                      const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapNV21NV12_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                         const uint16_t *pY16, const uint16_t *pC16, int32_t lOutShift,
                                         uint8_t *pOutY, uint8_t *pOutC, const uint8_t *pLumaLUT,
                                         const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapLPI422H_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                     const uint16_t *pC16, int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutC,
                                     const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapLPI422H_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                        const uint16_t *pY16, const uint16_t *pC16, int32_t lOutShift,
                                        uint8_t *pOutY, uint8_t *pOutC, const uint8_t *pLumaLUT,
                                        const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapYUYV422_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pRow16,
                                     int32_t lOutShift, uint8_t *pOut, const uint8_t *pLumaLUT,
                                     const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapYUYV422_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                        const uint16_t *pRow16, int32_t lOutShift, uint8_t *pOut,
                                        const uint8_t *pLumaLUT, const uint8_t *pChromaLUT,
                                        const uint16_t *pGain);
TVH_API void QEV_TonemapYUYV422_Line1(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pRow16,
                                      int32_t lOutShift, uint8_t *pOut, const uint8_t *pLumaLUT,
                                      const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI420_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                  const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                  uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                  const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI420_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                     const uint16_t *pY16, const uint16_t *pU16, const uint16_t *pV16,
                                     int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutU, uint8_t *pOutV,
                                     const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI422H_Line(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                   const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                   uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                   const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI422H_LineArt(QEV_EXP_HANDLE *pExpHandle, int32_t x0, int32_t lRow, int32_t lWidth,
                                      const uint16_t *pY16, const uint16_t *pU16, const uint16_t *pV16,
                                      int32_t lOutShift, uint8_t *pOutY, uint8_t *pOutU, uint8_t *pOutV,
                                      const uint8_t *pLumaLUT, const uint8_t *pChromaLUT, const uint16_t *pGain);
TVH_API void QEV_TonemapI422H_Line1(int32_t x0, int32_t lRow, int32_t lWidth, const uint16_t *pY16,
                                    const uint16_t *pU16, const uint16_t *pV16, int32_t lOutShift, uint8_t *pOutY,
                                    uint8_t *pOutU, uint8_t *pOutV, const uint8_t *pLumaLUT,
                                    const uint8_t *pChromaLUT, const uint16_t *pGain);

/* Two-thread tone map of the fused planes into the result planes: the set-up
 * (_Local: tables checked, gain-line buffers, gain grid and LUT), then
 * _stage1 (rows above lSplitRow, worker thread) and _stage2 (the rest,
 * calling thread) at the same time. 0, 4 or 6. */
TVH_API int32_t QEV_TonemapYUYV422_Local(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                         int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                         int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapYUYV422_stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                          int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapYUYV422_stage2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                          int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData);
#define TVH_TONE_SP_ARGS                                                                                    \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs, int32_t lWidth, int32_t lHeight,    \
        int32_t lPitch0, uint8_t *pPlane0, int32_t lPitch1, uint8_t *pPlane1
#define TVH_TONE_P_ARGS TVH_TONE_SP_ARGS, int32_t lPitch2, uint8_t *pPlane2
TVH_API int32_t QEV_TonemapNV21NV12_Local(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_TonemapNV21NV12_stage1(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                           void *pUserData);
TVH_API int32_t QEV_TonemapNV21NV12_stage2(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                           void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H_Local(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                         void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H_stage1(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H_stage2(TVH_TONE_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                          void *pUserData);
TVH_API int32_t QEV_TonemapI420_Local(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                      void *pUserData);
TVH_API int32_t QEV_TonemapI420_stage1(TVH_TONE_P_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                       void *pUserData);
TVH_API int32_t QEV_TonemapI420_stage2(TVH_TONE_P_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                       void *pUserData);
TVH_API int32_t QEV_TonemapI422H_Local(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,
                                       void *pUserData);
TVH_API int32_t QEV_TonemapI422H_stage1(TVH_TONE_P_ARGS, int32_t lToneDetail, QEV_PROCESSCB fnCallback,
                                        void *pUserData);
TVH_API int32_t QEV_TonemapI422H_stage2(TVH_TONE_P_ARGS, int32_t lToneDetail, QEV_PROCESSCB fnCallback,
                                        void *pUserData);
/* Whole-image tone map on the calling thread: the same set-up with one
 * gain-line buffer, then every row. The YUYV and I422H forms end with
 * lProgress at 100 (without a report). 0, 4 or 6. */
TVH_API int32_t QEV_TonemapYUYV422(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs, int32_t lWidth,
                                   int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0, int32_t lStrength,
                                   QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapNV21NV12(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapLPI422H(TVH_TONE_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapI420(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
TVH_API int32_t QEV_TonemapI422H(TVH_TONE_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData);
/* Reads and changes nothing. */
TVH_API int32_t QEV_SetExtendParameters(void);
/* Tone-maps an 8-bit luma plane in place from its own W/8 x H/8 luminance
 * grid. 0; 2 when the grid would be smaller than 2 x 2 (the plane is left
 * alone); 4. The grid goes to "F:/YData.raw" only when the hdr.debug
 * property has bit 2 set. */
TVH_API int32_t QEV_test_TonemapNV21NV12(MHandle hMem, void *pUnused, uint8_t *pY, int32_t lWidth, int32_t lHeight,
                                         int32_t lPitch, int32_t lStrength);
#undef TVH_TONE_P_ARGS
#undef TVH_TONE_SP_ARGS

/* ==== fusion framework and semi-planar fusion ============================== */

/* Luminance-change maps on bordered i16 block maps of w x h cells (stride w).
 * pLUT is a combine LUT block whose curve sections (low 0, over 256,
 * reference 512) are still unshifted; pGamma8 the 4096-entry sRGB encoding.
 * Map values and curve values are clamped to the tables they index. 0, or 2
 * for a missing map or table. */
TVH_API int32_t QEV_LumChange(int16_t *pMap, const int16_t *pSecond, int32_t w, int32_t h, const uint16_t *pLUT,
                              const uint8_t *pGamma8, int32_t mode);
TVH_API int32_t QEV_LumOverChange(QEV_EXP_HANDLE *pExpHandle, const int16_t *pLow, int16_t *pRef, int32_t w,
                                  int32_t h, const uint16_t *pLUT, const uint8_t *pGamma8);
TVH_API int32_t QEV_LumLowChange(QEV_EXP_HANDLE *pExpHandle, const int16_t *pOther, int16_t *pRef, int32_t w,
                                 int32_t h, const uint16_t *pLUT, const uint8_t *pGamma8);
/* Copies pSrc to pDst, then marks interior cells above the threshold with
 * two or more neighbours of 9 or less as min(smallest neighbour, -10). */
TVH_API int32_t QEV_RemoveLumChangeIsolateBlock(const int16_t *pSrc, int16_t *pDst, int32_t w, int32_t h,
                                                int32_t lThreshold);
/* (value x 32, right neighbour - value) pairs, 2 x w x h entries. */
TVH_API void QEV_ChangeBlockToDelta(int16_t *pPairs, const int16_t *pMap, int32_t w, int32_t h);

/* Block-map row interpolators: row r (bordered) of a map with stride
 * lStride, vertical fraction fy, expanded over columns [x0, x1) in groups of
 * four. Per-pixel rows (ydata) write every column, per-group rows only the
 * group's first column. 32-pixel blocks give Q10 >> 10, 8-pixel cells
 * Q6 >> 6. The check forms write 0 over spans without weight, set *pAllZero
 * when the whole row has none and list the transitions
 * {x0, first column of each change, x1}. */
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_ydata(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                                 const int16_t *pMap, int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                        int32_t r, const int16_t *pMap,
                                                                        int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImageInterleave_Line_calc_check_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                       int32_t r, const int16_t *pMap,
                                                                       int32_t lStride, int32_t fy, int32_t *pAllZero,
                                                                       int32_t *pList, int32_t *pCount);
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_check_combineblock(int16_t *pOut, int32_t x0, int32_t x1,
                                                                              int32_t r, const int16_t *pMap,
                                                                              int32_t lStride, int32_t fy,
                                                                              int32_t *pAllZero);
TVH_API void QEV_BlendingImage_Line_Combineblock_Int32(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                       const int32_t *pMap, int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImage_Line_calc_block_Int32(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                     const int32_t *pMap, int32_t lStride, int32_t fy);
TVH_API void QEV_BlendingImage_Line_calc_block_Int32_offset(int16_t *pOut, int32_t x0, int32_t x1, int32_t r,
                                                            const int32_t *pMap, int32_t lStride, int32_t fy,
                                                            int32_t lOffset);
TVH_API void QEV_BlendingImage_Line_calc_block(int16_t *pOut, int32_t x0, int32_t x1, int32_t r, const uint8_t *pMap,
                                               int32_t lStride, int32_t fy);
/* Through a 1024-entry table indexed by change value + 400; the first x1
 * entries of pOut are then copied to pOut + 2 x x1. */
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_exposure(uint16_t *pOut, int32_t x0, int32_t x1,
                                                                    int32_t r, const int16_t *pPairs, int32_t lStride,
                                                                    int32_t fy, const uint16_t *pTable);
/* Edge-aware: weighted by the low frame's lumas of the warped row. */
TVH_API void QEV_BlendingImageYUYVOptInterleave_Line_calc_ydatabylum(uint16_t *pOut, int32_t x0, int32_t x1,
                                                                     int32_t r, const int16_t *pPairs,
                                                                     const int16_t *pLumaMap, const uint8_t *pWarped,
                                                                     int32_t lStride);

/* Exposure check of image row y (no caller in the engine). ppMaps: five
 * bordered i16 block maps of stride lStride: [0] block weight (a block with
 * a value above 0 carries weight), [1] output for dark pixels o1, [2] output
 * for bright pixels o2, [3] and [4] the input range [in_lo, in_hi].
 * ppRuns[r] / pRunCounts[r]: the runs of bordered block row r as pixel
 * column pairs {start, end}. Block row r = (y + 16) >> 5; each run's
 * averages over its weighted blocks (two trimmed at each side of runs of
 * more than four blocks) are blended by fy = (y + 16) & 31 with row r + 1 at
 * the run's first block. Source lumas: one byte per pixel (lMode 1) or the
 * even bytes of two, converted through the 256-entry pTable. pOutArea
 * (2-byte aligned, 8n bytes): u16 output row [n], processed flags [n] at
 * byte 2n, saved flags [n] at byte 3n, saved u16 row [n] at byte 6n; at
 * fy 31 the row and its flags are saved. A run of a block row whose o1 or
 * o2 differs by more than 16 from the next row's fades in from the current
 * output over the first 16 rows; a flat run (|o1 - o2| <= 8) is blended
 * with the saved row as (out x fy + saved x (32 - fy)) >> 5; run ends longer
 * than 32 pixels whose 16 inner values step by more than 16 are ramped. */
TVH_API void QEV_CheckExposure(int32_t y, const uint16_t *pTable, const int16_t *const *ppMaps, int32_t lStride,
                               const int32_t *const *ppRuns, const int32_t *pRunCounts, const uint8_t *pSrc,
                               int32_t lMode, int32_t n, uint8_t *pOutArea);

/* Row warps of one frame onto the reference grid for the segment [x0, x1) of
 * row y, 8 bytes per group of four pixels written every 16 bytes of pOut.
 * dx, dy in 1/65536 pixel. _x0: whole-pixel shift (handle's lSubPixBits0);
 * _x: sub-pixel (lSubPixBits), the offset advancing by stepX, stepY per
 * group. Arguments not read are marked by their name only (pUnused*). Frames
 * need W >= 5 and H >= 2; otherwise nothing is written. */
TVH_API void QEV_BlendingImageNV21NV12Interleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                              int32_t dx, int32_t dy, int32_t lUnused1,
                                                              int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                              int32_t lPitch, const uint8_t *pY, const uint8_t *pC,
                                                              const uint8_t *pRefY, const uint8_t *pUnused,
                                                              uint8_t *pOut);
TVH_API void QEV_BlendingImageLPI422HInterleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lUnused1,
                                                             int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                             int32_t lPitch, const uint8_t *pY, const uint8_t *pC,
                                                             const uint8_t *pRefY, const uint8_t *pUnused,
                                                             uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI420PInterleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                              int32_t dx, int32_t dy, int32_t lUnused1,
                                                              int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                              int32_t lPitchY, int32_t lPitchU, int32_t lPitchV,
                                                              const uint8_t *pY, const uint8_t *pU, const uint8_t *pV,
                                                              const uint8_t *pRefY, const uint8_t *pUnused1,
                                                              const uint8_t *pUnused2, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI422HInterleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                              int32_t dx, int32_t dy, int32_t lUnused1,
                                                              int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                              int32_t lPitchY, int32_t lPitchU, int32_t lPitchV,
                                                              const uint8_t *pY, const uint8_t *pU, const uint8_t *pV,
                                                              const uint8_t *pRefY, const uint8_t *pUnused1,
                                                              const uint8_t *pUnused2, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUYV422Interleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lUnused1,
                                                             int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                             int32_t lPitch, const uint8_t *pFrame,
                                                             const uint8_t *pRefFrame, uint8_t *pOut);
TVH_API void QEV_BlendingImageUYVY422Interleave_Line_256_x0(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lUnused1,
                                                             int32_t lUnused2, int32_t x0, int32_t y, int32_t x1,
                                                             int32_t lPitch, const uint8_t *pFrame,
                                                             const uint8_t *pRefFrame, uint8_t *pOut);
TVH_API void QEV_BlendingImageNV21NV12Interleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                             int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                             const uint8_t *pY, const uint8_t *pC,
                                                             const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                             uint8_t *pOut);
TVH_API void QEV_BlendingImageLPI422HInterleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                            int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                            int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                            const uint8_t *pY, const uint8_t *pC,
                                                            const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                            uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI420PInterleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                             int32_t x0, int32_t y, int32_t x1, int32_t lPitchY,
                                                             int32_t lPitchU, int32_t lPitchV, const uint8_t *pY,
                                                             const uint8_t *pU, const uint8_t *pV,
                                                             const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                             const uint8_t *pUnused3, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUVI422HInterleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                             int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                             int32_t x0, int32_t y, int32_t x1, int32_t lPitchY,
                                                             int32_t lPitchU, int32_t lPitchV, const uint8_t *pY,
                                                             const uint8_t *pU, const uint8_t *pV,
                                                             const uint8_t *pUnused1, const uint8_t *pUnused2,
                                                             const uint8_t *pUnused3, uint8_t *pOut);
TVH_API void QEV_BlendingImageYUYV422Interleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                            int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                            int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                            const uint8_t *pFrame, uint8_t *pOut);
TVH_API void QEV_BlendingImageUYVY422Interleave_Line_256_x(QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H,
                                                            int32_t dx, int32_t dy, int32_t lStepX, int32_t lStepY,
                                                            int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                            const uint8_t *pFrame, uint8_t *pOut);
/* Nearest chroma byte of a half-width plane for every second pixel. */
TVH_API void ZUF_BlendingImage422_P_UV_Line_256_x(int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t lStepX,
                                                  int32_t lStepY, int32_t x0, int32_t y, int32_t x1, int32_t lPitch,
                                                  const uint8_t *pC, uint8_t *pOut, int32_t lShift);

/* Semi-planar fusion kernels: one row segment [lStartX, lEndX) of the three
 * aligned frames into the 16-bit fused rows, in groups of four pixels (a
 * partial last group is completed, so every row must hold it). pRefY, pRefUV,
 * pOutY, pOutUV and pWarpRow point at the group of lStartX (pWarpRow advances
 * 16 bytes per group, also when it points at the over half); weight, mask and
 * delta rows are indexed by absolute column. Luma = Q15-weighted sum of the
 * curve values >> (lOutShift + 13); chroma = 8-bit chroma x 64. pCarry holds
 * the Q15 weights of the previous group and receives those of the last one.
 * The NV21NV12 and LPI422H names of one variant are the same kernel: the
 * caller picks the chroma row. lRow and the lReserved slots are not read. */
#define TVH_MERGECOMBINE_PARAMS                                                                                     \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t lReserved0, const uint8_t *pRefY, const uint8_t *pRefUV, \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     int32_t lReserved1, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver,          \
     int32_t *pCarry)
#define TVH_MERGECOMBINE_MATCH_PARAMS                                                                               \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t lReserved, const uint8_t *pRefY, const uint8_t *pRefUV,  \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,         \
     const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver, const int16_t *pMaskRow,    \
     int32_t *pCarry, const uint16_t *pMatchLUT)
/* lCurveOffset: 0 fuses the low frame (low curve), 256 the over frame. */
#define TVH_MERGECOMBINE2_PARAMS                                                                                    \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     int32_t lReserved, const int16_t *pWeightRef, const int16_t *pWeightOther, int32_t lCurveOffset,              \
     int32_t *pCarry)
/* Reference and low frame: shadow replacement, masked highlight replacement
 * and chroma correction. */
#define TVH_MERGECOMBINE2_MATCH_PARAMS                                                                              \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,         \
     const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pMaskRow, int32_t lReserved,             \
     int32_t *pCarry, const uint16_t *pMatchLUT)
/* Reference and the frame at lCurveOffset (the over frame, 256): highlight
 * replacement without mask, no chroma correction; pDeltaLowY, pDeltaU,
 * pDeltaV and pMaskRow are not read. */
#define TVH_MERGECOMBINE2_MATCH2_PARAMS                                                                             \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const uint8_t *pWarpRow,    \
     const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,         \
     const int16_t *pWeightRef, const int16_t *pWeightOver, const int16_t *pMaskRow, int32_t lCurveOffset,         \
     int32_t *pCarry, const uint16_t *pMatchLUT)
/* Reference alone through pRefCurve (combine LUT + 512): luma = curve value
 * << (2 - lOutShift); the carry is not touched. */
#define TVH_MERGECOMBINE3_PARAMS                                                                                    \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pRefCurve, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV)
#define TVH_MERGECOMBINE3_MATCH_PARAMS                                                                              \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
     const uint16_t *pRefCurve, int32_t lOutShift, uint16_t *pOutY, uint16_t *pOutUV, const int16_t *pDeltaRefY,    \
     const int16_t *pDeltaU, const int16_t *pDeltaV, const int16_t *pMaskRow, const uint16_t *pMatchLUT)
TVH_API void QEV_CombineNV21NV12_mergecombine TVH_MERGECOMBINE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine TVH_MERGECOMBINE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine_match TVH_MERGECOMBINE_MATCH_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine_match TVH_MERGECOMBINE_MATCH_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2 TVH_MERGECOMBINE2_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2 TVH_MERGECOMBINE2_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match TVH_MERGECOMBINE2_MATCH_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match TVH_MERGECOMBINE2_MATCH_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match2 TVH_MERGECOMBINE2_MATCH2_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match2 TVH_MERGECOMBINE2_MATCH2_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3 TVH_MERGECOMBINE3_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3 TVH_MERGECOMBINE3_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3_match TVH_MERGECOMBINE3_MATCH_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3_match TVH_MERGECOMBINE3_MATCH_PARAMS;

/* Semi-planar tone kernels: the match kernels above with a tone output in
 * place of the 16-bit rows (pOut16Y, pOut16UV, lToneReserved are not read).
 * Luma: t = (fused 16-bit luma x pGainRow[k]) >> 12 limited to 0..4095,
 * pOutY = pLumaToneLUT[t]; chroma: the weighted sum >> 11 (the reference
 * alone: 16 x the byte) through pChromaToneLUT (4096 entries). pGainRow,
 * pOutY and pOutUV point at the group of lStartX. NV21NV12: chroma is written
 * on even rows lRow only (the two luma rows of a chroma row would otherwise
 * map it twice); LPI422H: every row, the first byte of a pair through the
 * table behind pChromaToneLUT (its entries 4096..8191), the over frame's
 * chroma taken at three quarters of its distance from 128. */
#define TVH_TONE_TAIL                                                                                               \
    const uint16_t *pGainRow, const uint8_t *pLumaToneLUT, int32_t lToneReserved, const uint8_t *pChromaToneLUT,    \
    uint8_t *pOutY, uint8_t *pOutUV
#define TVH_MERGECOMBINE_MATCHTONE_PARAMS                                                                           \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t lReserved, const uint8_t *pRefY, const uint8_t *pRefUV,  \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const uint8_t *pWarpRow, \
    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,           \
    const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver, const int16_t *pMaskRow,      \
    int32_t *pCarry, const uint16_t *pMatchLUT, TVH_TONE_TAIL)
#define TVH_MERGECOMBINE2_MATCHTONE_PARAMS                                                                          \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const uint8_t *pWarpRow, \
    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,           \
    const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pMaskRow, int32_t lReserved,               \
    int32_t *pCarry, const uint16_t *pMatchLUT, TVH_TONE_TAIL)
#define TVH_MERGECOMBINE2_MATCH2TONE_PARAMS                                                                         \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const uint8_t *pWarpRow, \
    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV,           \
    const int16_t *pWeightRef, const int16_t *pWeightOver, const int16_t *pMaskRow, int32_t lCurveOffset,           \
    int32_t *pCarry, const uint16_t *pMatchLUT, TVH_TONE_TAIL)
#define TVH_MERGECOMBINE3_MATCHTONE_PARAMS                                                                          \
    (int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV,                     \
    const uint16_t *pRefCurve, int32_t lOutShift, uint16_t *pOut16Y, uint16_t *pOut16UV, const int16_t *pDeltaRefY, \
    const int16_t *pDeltaU, const int16_t *pDeltaV, const int16_t *pMaskRow, const uint16_t *pMatchLUT,             \
    TVH_TONE_TAIL)
TVH_API void QEV_CombineNV21NV12_mergecombine_matchTone TVH_MERGECOMBINE_MATCHTONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine_matchTone TVH_MERGECOMBINE_MATCHTONE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_matchTone TVH_MERGECOMBINE2_MATCHTONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_matchTone TVH_MERGECOMBINE2_MATCHTONE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match2Tone TVH_MERGECOMBINE2_MATCH2TONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match2Tone TVH_MERGECOMBINE2_MATCH2TONE_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3_matchTone TVH_MERGECOMBINE3_MATCHTONE_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3_matchTone TVH_MERGECOMBINE3_MATCHTONE_PARAMS;

/* Block-offset tone kernels (the deghosting front end's delta maps are
 * valid): the weights of the tone kernels, every frame through the second
 * curve section of pCombineLUT (entries 256..511) after its luma offset
 * (pOff..Y - 256 at the group's first column, faded out for a reference luma
 * below 32, a low luma of 224 or more and an over luma below 64) and its
 * chroma offsets (pOff..Ca on the first byte of each pair, pOff..Cb on the
 * second), no shadow, highlight or chroma correction; tone output as above,
 * both chroma bytes through pChromaToneLUT. NV21NV12: luma only on odd rows
 * lRow. Slots named r.. are not read. */
#define TVH_BLOCKOFF_TAIL                                                                                           \
    const uint16_t *pGainRow, const uint8_t *pLumaToneLUT, int32_t r_tone, const uint8_t *pChromaToneLUT,           \
    uint8_t *pOutY, uint8_t *pOutUV
#define TVH_MERGECOMBINE_MATCHNEW_PARAMS                                                                            \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, int32_t r4, const uint8_t *pRefY,            \
    const uint8_t *pRefUV, const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r9, uint16_t *r10,             \
    const uint8_t *pWarpRow, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver,      \
    const int16_t *r15, int32_t *pCarry, const uint16_t *r17, TVH_BLOCKOFF_TAIL, const int16_t *pOffRefY,           \
    const int16_t *pOffLowY, const int16_t *pOffOverY, const int16_t *pOffRefCb, const int16_t *pOffLowCb,          \
    const int16_t *pOffOverCb, const int16_t *pOffRefCa, const int16_t *pOffLowCa, const int16_t *pOffOverCa)
#define TVH_MERGECOMBINE2_MATCHNEW_PARAMS                                                                           \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV, \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r8, uint16_t *r9, const uint8_t *pWarpRow,            \
    const int16_t *r11, const int16_t *r12, const int16_t *r13, const int16_t *r14, const int16_t *pWeightRef,      \
    const int16_t *pWeightLow, const int16_t *r17, int32_t r18, int32_t *pCarry, const uint16_t *r20,               \
    TVH_BLOCKOFF_TAIL, const int16_t *pOffRefY, const int16_t *pOffLowY, const int16_t *r29,                        \
    const int16_t *pOffRefCb, const int16_t *pOffLowCb, const int16_t *r32, const int16_t *pOffRefCa,               \
    const int16_t *pOffLowCa)
#define TVH_MERGECOMBINE2_MATCH2NEW_PARAMS                                                                          \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV, \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r8, uint16_t *r9, const uint8_t *pWarpRow,            \
    const int16_t *pWeightRef, const int16_t *pWeightOver, const int16_t *r13, int32_t r14, int32_t *pCarry,        \
    const uint16_t *r16, TVH_BLOCKOFF_TAIL, const int16_t *pOffRefY, const int16_t *r24, const int16_t *pOffOverY,  \
    const int16_t *pOffRefCb, const int16_t *r27, const int16_t *pOffOverCb, const int16_t *pOffRefCa,              \
    const int16_t *r30, const int16_t *pOffOverCa)
#define TVH_MERGECOMBINE3_MATCHNEW_PARAMS                                                                           \
    (QEV_EXP_HANDLE *r0, int32_t lStartX, int32_t lRow, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefUV, \
    const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *r8, uint16_t *r9, const int16_t *r10,                 \
    const int16_t *r11, const int16_t *r12, const int16_t *r13, const uint16_t *r14, TVH_BLOCKOFF_TAIL,             \
    const int16_t *pOffRefY, const int16_t *pOffRefCb, const int16_t *pOffRefCa)
TVH_API void QEV_CombineNV21NV12_mergecombine_matchnew TVH_MERGECOMBINE_MATCHNEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine_matchnew TVH_MERGECOMBINE_MATCHNEW_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_matchnew TVH_MERGECOMBINE2_MATCHNEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_matchnew TVH_MERGECOMBINE2_MATCHNEW_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine2_match2new TVH_MERGECOMBINE2_MATCH2NEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine2_match2new TVH_MERGECOMBINE2_MATCH2NEW_PARAMS;
TVH_API void QEV_CombineNV21NV12_mergecombine3_matchnew TVH_MERGECOMBINE3_MATCHNEW_PARAMS;
TVH_API void QEV_CombineLPI422H_mergecombine3_matchnew TVH_MERGECOMBINE3_MATCHNEW_PARAMS;

/* Highlight colour checks of one row, in place on its delta rows, before the
 * row worker reads them. Rows top + 3 < lRow < top + lCheckRect height - 3
 * only, columns lCheckRect left .. left + width in groups of four whose mask
 * is non-zero, and not past the end of the mask row (lProcRect left + width);
 * top is the low frame's vertical global offset, except for
 * QEV_CheckYUVTransNV21 (lCheckRect top). pLowY and pLowUV are the low
 * frame's rows moved by its global offset, pRefUV the reference chroma row,
 * all indexed by absolute column. Luma part: where the moved low luma is
 * above 240, D_ref *= (256 - luma) / 16. Chroma part: the four chroma deltas
 * of a group scaled by the saturation of its first pair, then by the mask.
 * QEV_CheckYUVTransNV21 runs both parts per group (chroma first), the
 * LPI422H chroma check the chroma part only. Argument order: the low
 * luma row, the reference luma row, the low chroma row, the reference chroma
 * row; pRefY, lMapW, lMapH (and pDeltaRefY of the LPI422H chroma check) are
 * not read. */
TVH_API void QEV_CheckYTransLPI422H(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                    const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                    const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY);
TVH_API void QEV_CheckYTransNV21(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                 const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                 const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY);
TVH_API void QEV_CheckYUVTransLPI422H(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                      const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                      const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY,
                                      int16_t *pDeltaU, int16_t *pDeltaV);
TVH_API void QEV_CheckYUVTransNV21(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                                   const uint8_t *pLowY, const uint8_t *pRefY, const uint8_t *pLowUV,
                                   const uint8_t *pRefUV, int32_t lMapW, int32_t lMapH, int16_t *pDeltaRefY,
                                   int16_t *pDeltaU, int16_t *pDeltaV);

/* Chroma saturation boost in place, one chroma pair per two pixels of
 * [lStartX, lEndX), by pLevelTable[luma of the pair's first pixel]. The
 * first and second byte get the factors (365, 289) in the NV21 and LPI422H
 * forms, (289, 365) in the NV12 and LPI422H1 forms. lShift is limited to
 * 0..31. */
TVH_API void QEV_UpgradeNormalUVDataNV21(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                         int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataNV12(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                         int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataLPI422H(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                            int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataLPI422H1(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pUV,
                                             int32_t lShift, const int32_t *pLevelTable);

/* Pre-combine preparation (calling thread, once per run, before the fusion
 * workers): combine LUT blocks, grids turned into (global + local) x 256
 * with their slopes (the grids are rewritten in place, so a second call adds
 * the global offset again), change maps, fused plane set, worker 1's
 * buffers. pProcRect {left, top, width, height} must lie inside
 * lWidth x lHeight (else 2); 4 when an input map or table is missing or an
 * allocation fails (nothing half-attached). ppPlaneY, pExposure and the two
 * reserved words are not read. */
TVH_API int32_t QEV_BlendingImageYUYVPreStage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY,
                                              int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                              int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pProcRect,
                                              int32_t lReserved0, int32_t *pExposure, int32_t lReserved1,
                                              int32_t *pGlobalOffset);
/* The pre-stage, then (callback set) lProgress += 2 and a report, then the
 * plain road's second worker and delay rings, or the tone road's workers 2
 * to 4. 0, the pre-stage's status, 4 or 6. */
TVH_API int32_t QEV_BlendingImageYUYV422Interleave_dual_Stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                               uint8_t **ppPlaneY, int32_t lImgNum,
                                                               OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                               int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                                               int32_t *pProcRect, int32_t lReserved0,
                                                               int32_t *pExposure, int32_t lReserved1,
                                                               int32_t *pGlobalOffset, QEV_PROCESSCB fnCallback,
                                                               void *pUserData);
TVH_API int32_t QEV_BlendingImageYUYV422Interleave_Stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                          uint8_t **ppPlaneY, int32_t lImgNum,
                                                          OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                          int32_t lWidth, int32_t lHeight, int32_t lPitch,
                                                          int32_t *pProcRect, int32_t lReserved0,
                                                          int32_t *pExposure, int32_t lReserved1,
                                                          int32_t *pGlobalOffset, QEV_PROCESSCB fnCallback,
                                                          void *pUserData);

/* Semi-planar row workers: one image row lRow of the processing rectangle
 * pRect {left, top, width, height} fused into the 16-bit rows pOutY and
 * pOutUV (given at column 0, written at absolute columns). The driver has
 * refreshed the row's weight rows, transition lists (run-list set 0 or 1 by
 * lSet) and delta rows. _Line fuses where the low and/or over frame carries
 * weight, _Line2 one of them (lSelector 1: low, 0: over), _Line3 the
 * reference alone. Pieces end at the 256-pixel tile borders, where the
 * offsets are interpolated from the grids (x 256) and their slopes (slot 0
 * low, 1 over). Planes in the order low, over, reference; lLumaOffset =
 * lRow x pitch + left, lChromaOffset the same for the row's chroma row.
 * lBlockRow, lMapW, lBlockFrac, the pitch of _Line3 and lFormatTag are not
 * read. */
#define TVH_LINE_PARAMS                                                                                             \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lTileRow, int32_t lTileFrac,            \
        int32_t lGridW, const int32_t *const *ppGridX, const int32_t *const *ppGridY,                                \
        const int32_t *const *ppSlopeX, const int32_t *const *ppSlopeY, int32_t lPitch,                              \
        const uint8_t *const *ppPlaneY, const uint8_t *const *ppPlaneC, const uint16_t *pCombineLUT,               \
        int32_t lOutShift, int32_t lLumaOffset, int32_t lChromaOffset, int32_t lBlockRow, int32_t lMapW,           \
        int32_t lBlockFrac, uint16_t *pOutY, uint16_t *pOutUV, uint8_t *pWarpRow, int16_t *pDeltaRows,             \
        const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver, const int16_t *pMaskRow
#define TVH_LINE3_PARAMS                                                                                            \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lPitch, const uint8_t *const *ppPlaneY, \
        const uint8_t *const *ppPlaneC, const uint16_t *pCombineLUT, int32_t lOutShift, int32_t lLumaOffset,        \
        int32_t lChromaOffset, uint16_t *pOutY, uint16_t *pOutUV, int16_t *pDeltaRows, const int16_t *pMaskRow
TVH_API void QEV_CombineNV21NV12_Line(TVH_LINE_PARAMS, int32_t lSet, int32_t lFormatTag);
TVH_API void QEV_CombineLPI422H_Line(TVH_LINE_PARAMS, int32_t lSet);
TVH_API void QEV_CombineNV21NV12_Line2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, int32_t lFormatTag);
TVH_API void QEV_CombineLPI422H_Line2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet);
TVH_API void QEV_CombineNV21NV12_Line3(TVH_LINE3_PARAMS, int32_t lFormatTag);
TVH_API void QEV_CombineLPI422H_Line3(TVH_LINE3_PARAMS);

/* Tone row workers: one row fused and tone-mapped into the 8-bit rows pToneY
 * and pToneUV (the reference frame's planes on the tone road, given at
 * column 0) with the row's gain line pGainRow (column 0), by the walk of the
 * row workers above; pOutY, pOutUV and lToneLength are handed on into kernel
 * slots that are not read. lSet 0..3 picks run-list set T1..T4 and line
 * buffers ppBlockRows[9 lSet ..] (other values: 3). With GhostSmall set the
 * block-offset kernels take the delta-map lines: the low and over frames'
 * lines are refreshed over their weighted pieces on rows divisible by 4
 * whose map row (y + 4) >> 3 lies inside the fused small image; the caller
 * refreshes the reference lines 0, 3 and 6. */
#define TVH_LINETONE_TAIL                                                                                           \
    const uint16_t *pGainRow, const uint8_t *pLumaToneLUT, int32_t lToneLength, const uint8_t *pChromaToneLUT,      \
    uint8_t *pToneY, uint8_t *pToneUV
TVH_API void QEV_CombineNV21NV12_LineTone(TVH_LINE_PARAMS, int32_t lSet, int32_t lFormatTag, TVH_LINETONE_TAIL);
TVH_API void QEV_CombineLPI422H_LineTone(TVH_LINE_PARAMS, int32_t lSet, TVH_LINETONE_TAIL);
TVH_API void QEV_CombineNV21NV12_LineTone2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, int32_t lFormatTag,
                                           TVH_LINETONE_TAIL);
TVH_API void QEV_CombineLPI422H_LineTone2(TVH_LINE_PARAMS, int32_t lSelector, int32_t lSet, TVH_LINETONE_TAIL);
TVH_API void QEV_CombineNV21NV12_LineTone3(TVH_LINE3_PARAMS, int32_t lFormatTag, TVH_LINETONE_TAIL,
                                           const int16_t *pLineRefY, const int16_t *pLineRefC1,
                                           const int16_t *pLineRefC2);
TVH_API void QEV_CombineLPI422H_LineTone3(TVH_LINE3_PARAMS, TVH_LINETONE_TAIL, const int16_t *pLineRefY,
                                          const int16_t *pLineRefC1, const int16_t *pLineRefC2);

/* Semi-planar fusion drivers (plain road): rows [top, top + lSplitRow) with
 * worker 1's buffers (Stage2_1, worker thread), the rest with worker 2's
 * (Stage2_2, calling thread), then the post step that moves the rows still
 * held in the rings and the hold area into the half planes; or all rows on
 * one thread (QEV_CombineNV21NV12, QEV_CombineLPI422H). Planes by frame
 * index; pitches in bytes, lPitchY == lPitchC. Ring mode (fused
 * plane [0] set) writes the half planes over output records 0 and 1 with a
 * delay of 128 rows, so no vertical offset may reach 124 rows (asserted in
 * debug builds); direct mode writes whole planes. lImgNum, pExposure and
 * pOffsets are not read; lHeight bounds the rectangle and the half planes.
 * Status 0; 2 for unusable planes, pitches or rectangle (left and width
 * multiples of 4, inside the frame and the run's rectangle; in ring mode the
 * last half-plane rows inside the frame); 4 when a map, weight, delta or
 * warped row, run list, grid, combine table, ring or the hold area is
 * missing (the single pass allocates its ring); 6 on cancel.
 * Stage2_1 and the single pass report lProgress + 50 y / rows every 32 rows;
 * the NV post step adds 5 to lProgress and reports, the LPI422H one reports. */
#define TVH_FUSION_DRIVER_PARAMS                                                                                    \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY, int32_t lImgNum, int32_t lWidth, int32_t lHeight, \
        int32_t lPitchY, uint8_t **ppPlaneC, int32_t lPitchC, const int32_t *pRect
#define TVH_FUSION_DRIVER_TAIL \
    const int32_t *pExposure, const int32_t *pOffsets, QEV_PROCESSCB fnCallback, void *pUserData
TVH_API int32_t QEV_CombineNV21NV12_Stage2_1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineLPI422H_Stage2_1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineNV21NV12_Stage2_2(TVH_FUSION_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineLPI422H_Stage2_2(TVH_FUSION_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12_Stage_Post(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineLPI422H_Stage_Post(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineNV21NV12(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lFormatTag);
TVH_API int32_t QEV_CombineLPI422H(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);

/* Tone fusion stages (tone road): fuse and tone-map the rows of one band of
 * pRect straight into the reference frame's planes (pImageDataYTone,
 * pImageDataUTone), after the four-worker preparation, the tone pre-stage
 * and the gain-line buffers (and, with GhostSmall, the deghosting front
 * end's delta maps and line buffers). Bands from the top: [0, t1), [t1, t2),
 * [t2, t3), [t3, h) with t1 = 8 (h >> 5), t2 = 8 (h >> 4), t3 = t1 + t2,
 * each with worker set n. Reports lProgress + 25 y / h every 32 rows when a
 * callback is given. 0 (also for an empty band); 2 for unusable planes,
 * pitches or rectangle; 4 when a map, row buffer, table, grid, gain-line
 * buffer or (GhostSmall) a delta map or line buffer is missing; 6 on
 * cancel. lImgNum, pExposure, pOffsets and (LPI422H) lFormatTag are not
 * read. The single passes (all rows, worker set 1, their own gain line) and
 * the LPI422H two-thread stages (_stage2 the top 128 (h >> 8) rows with set
 * 2, _stage1 the rest with set 1) have no caller in the engine; with
 * GhostSmall they take the block-offset kernels when the front end's buffers
 * exist. */
#define TVH_TONE_STAGE_PARAMS                                                                                       \
    TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lFormatTag, int32_t lToneLength
TVH_API int32_t QEV_CombineNV21NV12Tone_stage1(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone_stage2(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone_stage3(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone_stage4(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage1(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage2(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage3(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422H4Tone_stage4(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineNV21NV12Tone(TVH_TONE_STAGE_PARAMS);
TVH_API int32_t QEV_CombineLPI422HTone(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL, int32_t lToneLength);
TVH_API int32_t QEV_CombineLPI422HTone_stage2(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL,
                                              int32_t lToneLength);
TVH_API int32_t QEV_CombineLPI422HTone_stage1(TVH_FUSION_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL,
                                              int32_t lToneLength);

/* Tone pre-stage (tone road, stage 3): contrast, saturation and detail
 * strengths from lToneLength, lBrightness and the scene statistics, the row
 * lengths of the plane set, then the contrast, saturation and detail tables,
 * the tone grid and the gain LUT. With lImgNum 2, output record 0 takes the
 * size of lProcRect first. 0, or the first failing builder's status. */
TVH_API int32_t QEV_TonePreStage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                 OSKV_OFFSCREEN *pOutImgs);

/* ==== vision toolkit ======================================================= */

/* Toolkit statuses are 0 or negative: -1 bad size, -2 null pointer or no
 * memory for header data, -3 no memory for a state or work area, -4 box-sum
 * scale other than 1, -9 bad flags or criteria, -11 bad count, level,
 * aperture or anchor, -12 more than one channel, -14 bad argument, -102
 * channel count outside 1..4, -104 element types differ or not accepted,
 * -105 sizes differ, -108 depth codes differ or unsupported filter data. */
enum {
    QEV_CM_BADSIZE = -1,
    QEV_CM_NULLPTR = -2,
    QEV_CM_NOMEM = -3,
    QEV_CM_BADSCALE = -4,
    QEV_CM_BADFLAG = -9,
    QEV_CM_BADRANGE = -11,
    QEV_CM_NOTONECHANNEL = -12,
    QEV_CM_BADARG = -14,
    QEV_CM_BADCHANNELS = -102,
    QEV_CM_BADTYPE = -104,
    QEV_CM_BADSIZES = -105,
    QEV_CM_BADDEPTH = -108
};

/* Element-type code: depth code (0 u8, 1 s8, 2 u16, 3 s16, 4 s32, 5 32-bit
 * of an unsigned-depth image, 6 64-bit, 7 none) + 8 x (channels - 1). */
#define QEV_CM_MAGIC 0x42420000u
#define QEV_CM_CONTINUOUS 0x200u
#define QEV_CM_DEPTH_SIGN 0x80000000u

typedef struct {
    int32_t width;
    int32_t height;
} cmSize;

/* Matrix header: magic, continuous flag and element type in `type`. */
typedef struct {
    uint32_t type;
    int32_t step; /* bytes per row; 0 for one row */
    int32_t *refcount;
    uint8_t *data;
    int32_t rows;
    int32_t cols;
} cmMat;

/* Image header; headerSize 40 tells it from a matrix header. */
typedef struct {
    int32_t headerSize;
    int32_t channels;
    uint32_t depth; /* 1, 8, 16 or 32 bits, bit 31 for signed samples */
    int32_t reserved;
    int32_t width;
    int32_t height;
    int32_t dataSize;
    uint8_t *data;
    int32_t rowStep;
    uint8_t *dataBlock;
} cmImage;

/* Streaming filter state: a ring of rows carried from strip to strip. */
typedef struct {
    int32_t kernelWidth;
    int32_t kernelHeight;
    int32_t anchorX;
    int32_t anchorY;
    uint32_t flags; /* x code | y code << 8 | kind << 16 (1 separable, 2 mask) */
    void *pKernel;
    void *pKernelY;
    float scale;
    int32_t roiWidth;
    int32_t dataType; /* 1 u8, 4 s16, 7 s32, 9 f32 */
    int32_t channels;
    int32_t reserved;
    uint8_t *pRing;
    int32_t ringStep;
    int32_t phase;
    uint8_t **ppRows;
    uint8_t *pWork;
} icmFilterState;

/* Termination of the optical flow: type 1 iterations, 2 epsilon, 3 both. */
typedef struct {
    int32_t type;
    int32_t maxIter;
    float epsilon;
} cmTermCriteria;

TVH_API extern const int32_t icmPixSize[32];
TVH_API extern const int8_t icmDepthToType[18];

/* 32-byte aligned blocks; requests above 0x40000000 bytes are refused. */
TVH_API void *QEV_cmAlloc(MHandle hMem, uint32_t lSize);
TVH_API void QEV_cmFree(MHandle hMem, void **pp);
TVH_API cmMat *QEV_cmCreateMatHeader(MHandle hMem, int32_t rows, int32_t cols, uint32_t type);
TVH_API cmMat *QEV_cmInitMatHeader(cmMat *header, int32_t rows, int32_t cols, uint32_t type, void *data,
                                   int32_t step);
/* header: a cmMat or a cmImage. */
TVH_API int32_t QEV_cmCreateData(MHandle hMem, void *header);
TVH_API cmMat *QEV_cmCreateMat(MHandle hMem, int32_t rows, int32_t cols, uint32_t type);
TVH_API void QEV_cmReleaseMat(MHandle hMem, cmMat **header);
TVH_API cmImage *QEV_cmInitImageHeader(cmImage *header, int32_t width, int32_t height, uint32_t depth,
                                       int32_t channels, int32_t reserved, int32_t align);
TVH_API cmImage *QEV_cmCreateImageHeader(MHandle hMem, int32_t width, int32_t height, uint32_t depth,
                                         int32_t channels);
TVH_API cmImage *QEV_cmCreateImage(MHandle hMem, int32_t width, int32_t height, uint32_t depth, int32_t channels);
TVH_API void QEV_cmReleaseImageHeader(MHandle hMem, cmImage **header);
TVH_API void QEV_cmReleaseImage(MHandle hMem, cmImage **header);
TVH_API void QEV_cmReleaseData(MHandle hMem, void *header);
TVH_API cmMat *QEV_cmGetMat(void *header, cmMat *view);
TVH_API cmSize QEV_cmGetSize(const void *header);

/* Separable filter states and the streaming 3 x 3 Sobel. Strip stages: 0 (or
 * 3) whole image, 1 first strip, 2 last strip, anything else a middle strip;
 * roi->height is the rows taken on entry and the rows written on return. */
TVH_API int32_t QEV_icmFilterInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t channels,
                                       int32_t kernelWidth, int32_t kernelHeight, int32_t anchorX, int32_t anchorY,
                                       const int32_t *kernel, uint32_t flags, icmFilterState **state);
TVH_API int32_t QEV_icmFilterFree(MHandle hMem, icmFilterState **state);
TVH_API int32_t QEV_icmSobelInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t aperture, int32_t dx,
                                      int32_t dy, icmFilterState **state);
TVH_API int32_t QEV_icmSobel_8u16s_C1R(const uint8_t *src, int32_t srcStep, int16_t *dst, int32_t dstStep,
                                       cmSize *roi, icmFilterState *state, int32_t stage);

/* 3 x 3 box sum of three 32-bit channels (stage 3 is a middle strip here),
 * and the to-zero threshold of 32-bit arrays. */
TVH_API int32_t QEV_icmBlurInitAlloc(MHandle hMem, int32_t roiWidth, int32_t dataType, int32_t channels,
                                     int32_t size, icmFilterState **state);
TVH_API int32_t QEV_icmBlur_32s_CnR(const int32_t *src, int32_t srcStep, int32_t *dst, int32_t dstStep, cmSize *roi,
                                    icmFilterState *state, int32_t stage);
TVH_API int32_t QEV_cmThreshold(void *src, void *dst, int32_t threshold);

/* 5 x 5 Gaussian pyramid-down with mirrored borders. */
TVH_API int32_t QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(int32_t width, int32_t height, int32_t dataType,
                                                      int32_t *size);
TVH_API int32_t QEV_icmPyrDown_Gauss5x5_8u_C1R(const uint8_t *src, int32_t srcStep, uint8_t *dst, int32_t dstStep,
                                               int32_t roiWidth, int32_t roiHeight, int32_t *buffer);
TVH_API int32_t QEV_icmPyrDownBorder_8u_C1R(const uint8_t *src, int32_t srcStep, int32_t srcWidth, int32_t srcHeight,
                                            uint8_t *dst, int32_t dstStep, int32_t dstWidth, int32_t dstHeight,
                                            int32_t *buffer);

/* Strongest corners of an 8-bit image; *count holds the maximum on entry and
 * the number found on return; corners receives (x, y) pairs. */
TVH_API int32_t QEV_cmGoodFeaturesToTrack(MHandle hMem, void *image, float *corners, int32_t *count, float quality,
                                          int32_t minDistance);

/* Q14 arithmetic and sub-pixel windows (samples x 16384). */
TVH_API int32_t QEV_QJ_Mul(int32_t a, int32_t b);
TVH_API void QEV_icmBilinearRow_8u32s(const uint8_t *s0, const uint8_t *s1, int32_t n, int32_t *dst, int32_t w00,
                                      int32_t w01, int32_t w10, int32_t w11);
TVH_API int32_t QEV_icmGetRectSubPix_8u32s_C1R(const uint8_t *src, int32_t srcStep, int32_t srcWidth,
                                               int32_t srcHeight, int32_t *dst, int32_t dstStep, int32_t winW,
                                               int32_t winH, float centreX, float centreY);

/* Pyramidal Lucas-Kanade: flags 1 / 2 = the pyramid of A / B is already in
 * its buffer, 4 = featuresB holds initial guesses. A pyramid buffer must hold
 * the levels 1..L one after another, level l taking ((w_l + 7) & ~7) x h_l
 * bytes. */
TVH_API extern const int32_t QEV_kerY[3];
TVH_API extern const int32_t QEV_kerX[3];
TVH_API int32_t QEV_cmCalcOpticalFlowPyrLK(MHandle hMem, void *imgA, void *imgB, void *pyrA, void *pyrB,
                                           const float *featuresA, float *featuresB, int32_t count, int32_t winX,
                                           int32_t winY, int32_t levels, uint8_t *status, float *error,
                                           cmTermCriteria criteria, int32_t flags);
TVH_API int32_t QEV_cmCalcPyramid(MHandle hMem, void *image, void *pyramid, int32_t levels);

/* ==== feature tracking and flow alignment ================================= */

/* Motion grid filled with the mean displacement (too few points for a fit). */
enum { QEV_GRID_MEAN = 102 };

/* Binary patch descriptor: 256 comparisons of 7 x 7 box sums in the 37 x 37
 * patch around (x, y), edge pixels repeated; 32 bytes, bit k of byte j is
 * pair 8j + k. Returns pOut, or null (nothing written) for a null plane or
 * output or an empty plane. */
TVH_API uint8_t *QEV_ExtractBriefDescriptor(const uint8_t *pPlane, int32_t lPitch, int32_t lWidth, int32_t lHeight,
                                            int32_t x, int32_t y, uint8_t *pOut);
/* Differing bits of two descriptors, 0..256; 256 when either is null. */
TVH_API int32_t QEV_GetHammingDist(const uint8_t *pDesc1, const uint8_t *pDesc2);
/* Distance of the descriptors of A at (xA, yA) and B at (xB, yB); 256 when a
 * plane is null or empty. */
TVH_API int32_t QEV_GetBriefDist(const uint8_t *pPlaneA, int32_t lPitchA, int32_t lWidthA, int32_t lHeightA,
                                 const uint8_t *pPlaneB, int32_t lPitchB, int32_t lWidthB, int32_t lHeightB,
                                 int32_t xA, int32_t yA, int32_t xB, int32_t yB);
/* The same over plane 0 of two image records; 256 for a null record. */
TVH_API int32_t QEV_GetImageBriefDist(const OSKV_OFFSCREEN *pImgA, const OSKV_OFFSCREEN *pImgB, int32_t xA,
                                      int32_t yA, int32_t xB, int32_t yB);

/* Feature tracker (fields internal). */
typedef struct QEV_TRACKER QEV_TRACKER;

/* Sets up tracking on the reference small image (0x604): point and flow
 * buffers, the work image pTrackImg, the tracker and its corners (a 5 x 4
 * grid of cells, 4 x 5 for a portrait image, up to 8 per cell). 0; 2 for a
 * null argument; 4 when a buffer, the work image or the tracker cannot be
 * made (what was attached stays for QEV_FreeOpticalFlowMemory). */
TVH_API int32_t QEV_InitRefFrame(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pRefImg);
/* Tracker with two pyramid buffers of width x (height / 2) from hMem; null
 * when anything cannot be allocated (nothing is left behind). */
TVH_API QEV_TRACKER *QEV_CreateTracker(MHandle hMem, int32_t lWidth, int32_t lHeight);
TVH_API void QEV__FreeTracker(QEV_TRACKER *pTracker);
/* Corners of plane 0 on a lCols x lRows grid of cells inside a 5-pixel
 * margin, at most min(lPerCell, 8) per cell, no two closer than a third of
 * the smaller cell side; copied to pX, pY (lCols x lRows x 8 entries) when
 * both are given. Returns the number found. */
TVH_API int32_t QEV_CreateFeaturePoints(QEV_TRACKER *pTracker, OSKV_OFFSCREEN *pRefImg, int32_t lCols, int32_t lRows,
                                        int32_t lPerCell, float *pX, float *pY);
/* Tracks the reference points into pImg (same size as the reference) and
 * scores each pair by descriptor distance; tracked positions (lost points
 * keep their reference position) go to pX, pY when both are given. Returns
 * the point count, or 0 when the tracking call fails. */
TVH_API int32_t QEV_GlobalMatching(QEV_TRACKER *pTracker, OSKV_OFFSCREEN *pImg, float *pX, float *pY);
/* n trackers, each on a pool of its own (6 x width x height bytes); 0, or 4
 * on the first failure (entries not made are null). */
TVH_API int32_t QEV_CreateTrackerArray(int32_t lOwner, int32_t lWidth, int32_t lHeight, QEV_TRACKER **ppTrackers,
                                       int32_t n);
TVH_API void QEV_FreeTrackerArray(QEV_TRACKER **ppTrackers, int32_t n);
/* Corners detected once (tracker 0) and shared by all n trackers. */
TVH_API int32_t QEV_CreateFeaturePointsArray(QEV_TRACKER **ppTrackers, int32_t n, OSKV_OFFSCREEN *pRefImg,
                                             int32_t lCols, int32_t lRows, int32_t lPerCell, float *pX, float *pY);
/* Keeps the points with a non-zero status and an error below 500 (either
 * array may be null); returns the number kept. */
TVH_API int32_t QEV_ExtractFeaturePoints(const float *pPts, const uint8_t *pStatus, const float *pError,
                                         int32_t lCount, float *pX, float *pY);
/* Mean absolute difference of the (2r + 1)^2 windows of each tracked pair
 * (NV12, NV21: luma and both chroma bytes; 0x604: three planes), 10000 for a
 * lost point or an empty window; returns the number of tracked points, 0 for
 * unequal images. */
TVH_API int32_t QEV_CalcMatchError(QEV_TRACKER *pTracker, const OSKV_OFFSCREEN *pImgA, const OSKV_OFFSCREEN *pImgB,
                                   int32_t *pOut);

/* Refines the alignment of frame lFrameIdx on its small image pImg (the
 * frame's 0x604 copy in pTrackImg): luma matched to the reference, corners
 * tracked, motion grid fitted, pSmallImgList[f] and a new pScaleDstImg[f]
 * warped by it; writes the slot's difference mask and tile offset grids and
 * the new global shift (whole full-frame pixels of the lWidth x lHeight
 * frame) through pShiftX, pShiftY. u32Format and lPitch are not read. A
 * motion the grid rejects, or a failed tracking call, applies no motion and
 * gives shift (0, 0). 0; 2 bad argument; 4 a buffer missing, or the tile
 * grids or mask not allocated (nothing is changed then); the image creation
 * status; 6 cancelled. */
TVH_API int32_t QEV_Alignment2ImageByOpticalFlow_Easy(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImg,
                                                      uint32_t u32Format, int32_t lWidth, int32_t lHeight,
                                                      int32_t lPitch, int32_t *pShiftX, int32_t *pShiftY,
                                                      int32_t lFrameIdx, QEV_PROCESSCB fnCallback, void *pUserData);
/* Fuller form, not used by the run: reference frame 0 (its histogram and
 * pScaleDstImg[0]), lFrameIdx 1 or 2 (slot lFrameIdx - 1, else 2), then a
 * per-tile shift search on the full frames' luma (pRefLuma, pLuma of
 * u32Format at lPitch) where isolated changed pixels gather; that search's
 * status is passed on, its shifts are not kept. */
TVH_API int32_t QEV_Alignment2ImageByOpticalFlow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImg,
                                                 uint8_t *pRefLuma, uint8_t *pLuma, uint32_t u32Format,
                                                 int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t *pShiftX,
                                                 int32_t *pShiftY, int32_t lFrameIdx, QEV_PROCESSCB fnCallback,
                                                 void *pUserData);
/* Releases the tracker, the work image and the point and flow buffers. */
TVH_API int32_t QEV_FreeOpticalFlowMemory(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Zeroes both grids of a w x h image with 2^s-pixel cells. */
TVH_API void ClearGridOffset(float *pGridX, float *pGridY, int32_t lWidth, int32_t lHeight, int32_t s);
/* Plane 0 through the 256-byte table; returns 1. */
TVH_API int32_t QEV_AdjustOverImage(OSKV_OFFSCREEN *pImg, const uint8_t *pTable);

/* Motion grid from n matched points (displacement = reference - tracked
 * position): an affine check (outliers 0.2, residual 2 pixels), the mean of
 * the points within 2 pixels of it (limit: a tenth of w and h), outlier
 * removal, then per node of (ceil(w / 2^s) + 1) x (ceil(h / 2^s) + 1) a
 * distance-weighted mean. Returns 0 fitted, QEV_GRID_MEAN every node the
 * mean, 101 mean beyond the limit (grid not written), 3 degenerate (grid not
 * written), 2 null outputs or s outside 0..30. Flags end as 1 used, 0 not. */
TVH_API int32_t QEV_CalcGridOffsetXY(int32_t *pFlags, const float *pRefX, const float *pRefY, const float *pDispX,
                                     const float *pDispY, int32_t n, int32_t w, int32_t h, int32_t s, float *pGridX,
                                     float *pGridY, float *pMeanX, float *pMeanY);
/* Affine check alone: 0 accepted (flags hold rounded residuals) or 3. */
TVH_API int32_t QEV_affineFilter(const float *pRefX, const float *pRefY, const float *pDispX, const float *pDispY,
                                 int32_t *pFlags, int32_t n, double dOutlier, int32_t lThresh);
/* Node fit of the flagged points (a flag is the point's weight factor);
 * returns the number of flagged points. */
TVH_API int32_t QEV_simpleGridFitWithWeight(const float *pRefX, const float *pRefY, const float *pDispX,
                                            const float *pDispY, const int32_t *pFlags, int32_t n, int32_t w,
                                            int32_t h, int32_t s, float *pGridX, float *pGridY);
/* Grid for a destination of another size (no mean, limit or outlier
 * removal); 0, 2 when no point was flagged, or the affine check's 3. */
TVH_API int32_t QEV_CalcGridOffsetXY_Scale(int32_t *pFlags, const float *pRefX, const float *pRefY,
                                           const float *pDispX, const float *pDispY, int32_t n, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH, int32_t s, float *pGridX,
                                           float *pGridY);

/* Block mesh warp by a motion grid of 2^s-pixel blocks (s 1..10): each
 * output pixel samples the source at its position minus the bilinearly
 * blended node displacement. Only block parts whose samples lie inside the
 * source are written; pValidRect receives the area so filled. The processing
 * rectangle (null: whole image; clipped to it) selects whole blocks. Formats
 * 0x604, NV12, NV21, I420, 0x503, 0x504 (packed: even widths). Returns 0; 2 for a null image or
 * grid, unequal sizes, s out of range or unequal I420 source chroma pitches;
 * 3 for unequal or other formats. */
TVH_API int32_t QEV_AlignImageWithBlock(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                        const float *pGridY, int32_t s, const QEV_RECT *pProcRect,
                                        QEV_RECT *pValidRect);
/* The valid rectangle of that warp alone. */
TVH_API QEV_RECT QEV_GetAlignImageCropRect(int32_t lWidth, int32_t lHeight, const float *pGridX,
                                           const float *pGridY, int32_t s, QEV_RECT *pOut);

/* Copies every pixel outside the rectangle from pSrc to pDst, plane by plane
 * (chroma rectangles rounded inward). 0; 2 for a null image, unequal formats,
 * sizes or pitches, or a rectangle that is empty or leaves the image; 3 for a
 * format other than NV12, NV21, I420, 0x503, 0x504. */
TVH_API int32_t QEV_FillAlignedImageEdge(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const QEV_RECT *pRect);
/* Warps an NV21 or NV12 image by one projective transform: destination
 * (x, y) samples the source at ((a0 x + a1 y + t0) / d, (a2 x + a3 y + t1) / d),
 * d = 1 - p0 x - p1 y; pixels mapped outside keep their values. pOut (may be
 * null) receives {0, 0, W, H}. Returns 1; 2 for null images or transform,
 * other formats, unequal formats or sizes. */
TVH_API int32_t QEV_AlignWithRefImage_Perspective_NV21(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                                       const double a[4], const double t[2], const double p[2],
                                                       QEV_RECT *pOut);

/* ==== ghost detection and deghosting ======================================= */

/* Worker task of the small-image threads: {input frame, its small image,
 * frame index}. */
typedef QEV_DOWNSAMPLEARG QEV_DOWNSAMPLE_TASK;

/* Tone-road stage 1 (the ten stage words; 4 and 6..8 not read): geometry,
 * block planes, one worker per frame building its 1/8-size 0x604 small image
 * into pSmallImgList (always three zeroed records, planes zero-filled) while
 * the frames are measured, roles, chroma statistics, then the global
 * alignment. 0; 2 for a frame count outside 2..3, a missing record or plane
 * or an empty frame; 3 for a format without an exposure measure; 4 when a
 * buffer cannot be allocated (before any worker starts); 6 on cancel; 24
 * when every pair of exposure values lies within a ratio of 1.15; else the
 * alignment's status. Every started worker is joined before it returns. */
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1_Small(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                            OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                            int32_t lResultIdx, int32_t lReserved,
                                                            QEV_PROCESSCB fnCallback, void *pUserData);
/* Sets the seven motion-field constants and, for three frames of an aligned
 * format, runs QEV_Alignment3Image_Global into pOffsets {dxLow, dyLow,
 * dxOver, dyOver}. Otherwise it returns 0 after setting the block-map and
 * grid geometry from the first record and attaching zero offset grids (4
 * when they cannot be allocated). The small images are not read. */
TVH_API int32_t QEV_AlignmentByRef_Shift(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs,
                                         OSKV_OFFSCREEN *pSmallImgs, int32_t lImgNum, int32_t *pOffsets,
                                         QEV_PROCESSCB fnCallback, void *pUserData);
/* Alternative stage 1 from the exposure values and offsets of an earlier
 * run (frame 0 the reference): roles, chroma block means, offsets sorted
 * into role slots, then QEV_Alignment3Image_SLGlobal. 24 when a pair of the
 * stored values lies within 0.05 or frame 0 is not the reference; 4 when
 * the block planes of this geometry are missing. */
TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1_Local(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                            OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                            int32_t lResultIdx, int32_t lReserved,
                                                            QEV_PROCESSCB fnCallback, void *pUserData);

/* Feature-refined shifts of the small images: zero difference masks, the
 * reference's scaled copy in pScaleDstImg, tracker set-up and the flow
 * alignment of the low (and over) frame. A failed flow alignment keeps the
 * frame's stage-1 offset. 0; 2 for a missing handle, record or small image;
 * 4 when a mask or the scaled copy cannot be allocated. */
TVH_API int32_t QEV_Warpp_And_Caldif(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pInImgs);

/* Per-pixel fusion weights of the small images (ppSmallFuseWeight: low,
 * over, reference, 0..255 box-blurred), the blend-region mask pBlendMask and
 * the maximum-gradient map (ppGradMap[2], head of a block of three maps).
 * 0; 2 for missing images or roles; 4 when memory runs out (nothing stored). */
TVH_API int32_t Cal_Pre_Mask_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
/* The reference and low frame only; keeps only the gradient map. */
TVH_API int32_t Cal_Pre_Mask_Grad_2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);

/* Fused small image, luma and chroma delta maps (luma biased by 256, chroma
 * by 1 with 0 for no change), the identity table in ppHistMatchLUT,
 * lDarkFraction and GhostSmall; releases ppSmallFuseWeight. 0; 2 for
 * missing images or roles; 4 when memory or the weights are missing. */
TVH_API int32_t Cal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
/* The three zeroed delta-map blocks and the fused small image; 0 or 4. */
TVH_API int32_t QEV_Creat_Down(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);
/* lDarkFraction = 1024 x (pixels of luma 1..31) / all pixels of pHist, and
 * the identity table 0..255; pHist2 is not read. Returns 0. */
TVH_API int32_t Cal_YTable(QEV_EXP_HANDLE *pExpHandle, const uint32_t *pHist2, const uint32_t *pHist,
                           uint32_t *pTable);
/* Rewrites the fused luma from the corrected small images and the
 * thumbnail weights. 0; 4 when a map is missing (nothing written). */
TVH_API int32_t QEV_Recal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pSmallImgs);

/* Labels one region of a byte map from a seed, breadth first (connectivity
 * 4 or 8); mode 0 joins cells >= lThreshold, 1 cells <= lThreshold, 2 cells
 * == lThreshold off the outer ring. Labels are 16-bit with the map's pitch;
 * 0 is unlabelled. Returns the cells labelled and the inclusive box; 0
 * (nothing written) for null maps, a bad connectivity, label 0, a seed
 * outside the map or no memory. */
TVH_API int32_t QEV_SegRegionGrowLabel_MByte(MHandle hMem, const uint8_t *pMap, int32_t lWidth, int32_t lHeight,
                                             int32_t lPitch, uint16_t *pLabels, uint16_t u16Label, int32_t lSeedX,
                                             int32_t lSeedY, int32_t lConnectivity, int32_t lThreshold,
                                             int32_t *pMinX, int32_t *pMaxX, int32_t *pMinY, int32_t *pMaxY,
                                             int32_t lMode);


/* ==== deghosting: ghost tests, driver, line buffers, rescale, variants ===== */

/* Thumbnail weights of the tone road on the bordered block grid (lCellMapW x
 * lCellMapH): the luminance rule, then the pixel test (QEV_test_ghost2) and
 * the region test (QEV_test_ghost3) decide every moving region for one
 * frame. The weights, the two ghost masks and a scratch plane live in one
 * block of six planes attached to ppThumbWeight (reference entry 2 first).
 * The reference and low delta maps and the record array are not read. 0, 2
 * for a missing handle or grid, 4 without memory or block means. */
TVH_API int32_t QEV_Deghost_HardMask_New(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgList,
                                         int32_t *pDeltaRef, int32_t *pDeltaLow, int32_t *pDeltaOver,
                                         int32_t *pSmoothOver);
/* Pixel test on the aligned small images (pScaleDstImg) into the two W x H
 * ghost masks (handed over zeroed), then the region test; releases
 * ppDiffMask. A missing aligned image counts as no difference. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow, int16_t *pThumbRef,
                                int16_t *pThumbOver, int32_t W, int32_t H, int16_t *pWeightLow,
                                int16_t *pWeightOver, int16_t *pWeightRef, uint8_t *pMaskLow, uint8_t *pMaskOver,
                                int32_t *pDeltaOver, const int32_t *pSmoothOver);
/* Region test: fills holes of the masks, decides every region larger than
 * (W x H) / 255 cells for one frame (lFusionMode 5 for an over region of
 * more than half the grid), then box-blurs the three weights. The
 * thumbnails and pUnused are not read. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost3(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow, int16_t *pThumbRef,
                                int16_t *pThumbOver, int32_t W, int32_t H, int16_t *pWeightLow,
                                int16_t *pWeightOver, int16_t *pWeightRef, uint8_t *pMaskLow, uint8_t *pMaskOver,
                                uint8_t *pUnused, uint8_t *pEvidence, int32_t *pDeltaOver,
                                const int32_t *pSmoothOver);
TVH_API int32_t QEV_test_ghost3_new(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow,
                                    int16_t *pThumbRef, int16_t *pThumbOver, int32_t W, int32_t H,
                                    int16_t *pWeightLow, int16_t *pWeightOver, int16_t *pWeightRef,
                                    uint8_t *pMaskLow, uint8_t *pMaskOver, uint8_t *pUnused, uint8_t *pEvidence,
                                    int32_t *pDeltaOver, const int32_t *pSmoothOver);
/* Histogram matching: pTable[b] (lBins entries) is the level of
 * histogram A whose cumulative share matches level b of histogram B, by n
 * quantile knots. Writes nothing for n outside 2..31 or fewer than 2 bins. */
TVH_API void QEV_Match_Hist(const uint32_t *pHistA, const uint32_t *pHistB, int32_t n, int32_t *pTable,
                            int32_t lBins);

/* Deghost driver of the tone road: guided smoothing of the luma delta maps
 * at quarter resolution (lQuarterW x lQuarterH), the ghost tests, the blend
 * of the smoothed deltas under the blend-region mask, a radius-2 box blur of
 * the three maps, the release of pScaleDstImg and the recomputed fused luma.
 * In the fallback mode (lFusionMode 5), and when the delta maps, the blend
 * mask, the small or the aligned images are missing or the ghost tests
 * leave no weights, every thumbnail cell goes to the reference (256, 0, 0)
 * and GhostSmall becomes 0 unless the mode was already 5. 0, 2 for a
 * missing handle, 4 without memory. */
TVH_API int32_t Cal_deletaY_Down(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs);
/* Median of the (2r + 1)^2 - 1 neighbours without the centre (mean of the
 * two middle values, rounded down) for pixels at least r from every edge.
 * 0; 4 (plane unchanged) without memory. */
TVH_API int32_t QEV_MedianFilter(MHandle hMem, uint8_t *pPlane, int32_t lWidth, int32_t lHeight, int32_t lRadius);
/* Bilateral filter: spatial weights from 1 4 7 4 1, range weights
 * exp(-d^2 / 512), windows clipped to the plane. 0; 4 (plane unchanged)
 * without memory. */
TVH_API int32_t QEV_Bilateral_Filter(MHandle hMem, uint8_t *pPlane, int32_t lWidth, int32_t lHeight,
                                     int32_t lRadius);
/* In-place ascending sort of pArr[lFirst..lLast]. */
TVH_API void QEV_quicksort(int32_t *pArr, int32_t lFirst, int32_t lLast);

/* Variant builders of the front end, not used by the run. */
/* Adds to pHist the luma at (4x, 4y) of every cell of the (w/4) x (h/4)
 * mask above 0; the histogram is not cleared. Returns 0. */
TVH_API int32_t Cal_HistBy_Mask(MHandle hMem, const int16_t *pMask, const OSKV_OFFSCREEN *pImg, uint32_t *pHist);
/* Region mask of W x H cells from the two difference masks: cleaned,
 * holes filled, and each region of more than (W x H) / 255 cells marked 255
 * when mostly dark or 128 when mostly bright on the reference thumbnail.
 * Cells beyond the small image are not sampled. 0, 2, 4 (output
 * unchanged). */
TVH_API int32_t cal_premask_diff(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t W, int32_t H, uint8_t *pOut);
/* Warps the three planes of a planar 4:4:4 record in place by grids of
 * gw x gh nodes in 1/64 pixel (node (c, r) at pixel (32c - 16, 32r - 16)),
 * after adding the global offset; the grids keep the offset and a scale of
 * 32. 0; 2 for w < 5, h < 2 or grids smaller than ((w + 15) >> 5) + 2 by
 * ((h + 15) >> 5) + 2; 4 without memory (image unchanged). */
TVH_API int32_t Warp_Image_I444(MHandle hMem, OSKV_OFFSCREEN *pImg, int32_t *pGridX, int32_t *pGridY, int32_t lDx,
                                int32_t lDy, int32_t gw, int32_t gh);
/* Changes nothing; returns 0. */
TVH_API int32_t Recal_premask(MHandle hMem, void *pUnused0, int16_t *pMap0, int16_t *pMap1, int16_t *pMap2,
                              int16_t *pMap3, void *pUnused1, int32_t lWidth, int32_t lHeight);
/* Replaces pCellWeightRef, pCellWeightLow and pCellWeightOver by zeroed maps
 * of (lStatMapW + 2) x (lStatMapH + 2). 0; 4 (maps kept) without memory. */
TVH_API int32_t Cal_LargeMask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);

/* Older and variant deghost builders, not used by the run. Their weights
 * use 255 for a frame alone; a builder that attaches a ppThumbWeight block
 * frees the block before it (reference plane first, then low, then over).
 * 0, 2 for a missing handle or an empty grid, 4 without memory or inputs. */
TVH_API int32_t QEV_caldif_byBlock(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Thumbnail weights by the luminance rule alone (three planes), box-blurred. */
TVH_API int32_t Cal_Hard_Mask_lum(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* As Cal_Hard_Mask_lum in a block of five planes; planes 3 and 4 (bytes,
 * compact cells) flag cells whose 8 samples of mask A or B add up to more
 * than 135, read only inside the small image. */
TVH_API int32_t Test_Hard_Mask_lum(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, void *pUnused0, void *pUnused1,
                                   void *pUnused2, const uint8_t *pMaskA, const uint8_t *pMaskB, int32_t lPitch);
/* Winner-take-all thumbnail weights from the scores in ppDeltaTmp (low,
 * over, reference; the reference wins ties), box-blurred. */
TVH_API int32_t Cal_Hard_Mask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Fused thumbnail F from the weights in ppDeltaTmp; ppDeltaOut (one block,
 * replacing the one before) receives F - R, F - L and F - O, box-blurred. */
TVH_API int32_t Cal_deletaY(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Weights on the small images by each frame's distance from mid-grey into
 * ppSmallFuseWeight (low, over, reference), box-blurred with radius 8. */
TVH_API int32_t Cal_Pre_Mask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs);
/* Shifts the three planes of an image in place by (x, y) eighths of a
 * pixel, bilinear; edges repeat the nearest shifted pixel. 0; 2 for planes
 * smaller than 4 x 4; 4 without memory. */
TVH_API int32_t Change_Thumb_Shift(MHandle hMem, OSKV_OFFSCREEN *pImg, int32_t lShiftX, int32_t lShiftY);
/* Cleans the w x h mask (isolated cells dropped, one dilation), then for
 * *pCode 1, 2 or 3 sets that map to 255 and the other two to 0 on the mask;
 * *pCode receives the count of mask pixels so set (0 for other codes).
 * Returns pCode. */
TVH_API int32_t *QEV_DeGhost_Mask(MHandle hMem, uint8_t *pMask, uint16_t *pMap1, uint16_t *pMap2, uint16_t *pMap3,
                                  int32_t w, int32_t h, int32_t *pCode);
/* A and B become three times their guided smoothing (radius 4) under the low
 * bytes of their guides. Returns 0. */
TVH_API int32_t Test_guide_dif(MHandle hMem, int16_t *pMapA, int16_t *pMapB, int16_t *pUnused,
                               const int16_t *pGuideA, const int16_t *pGuideB, int32_t w, int32_t h);
/* The map takes its mean over every flat region of the image larger than
 * (w x h) / 16 pixels. 0, 2, 4. */
TVH_API int32_t QEV_Rmap4Size_MInt32_Decuv(MHandle hMem, int32_t *pMap, const uint8_t *pImg, int32_t w, int32_t h);
/* The older one-pass thumbnail weights (block of six planes as the chain's):
 * small images corrected by the reference and low delta maps and by the
 * quarter-resolution over delta (lQuarterW x lQuarterH, box-blurred in
 * place), ghost cells by the reference thumbnail's brightness plus
 * QEV_test_ghost, every region of more than (W x H) / 255 cells given to one
 * frame; over-taken regions write the quarter values into pDeltaOver.
 * lGhostSmallSet is 1 when every region is smaller than (W x H) / 64 cells.
 * The two integers are not read. 0, 2, 4. */
TVH_API int32_t QEV_Deghost_HardMask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgList,
                                     int32_t lUnused0, int32_t lUnused1, int32_t *pDeltaOver, int32_t *pQuarterOver);
/* Gradient-reversal test: cells whose local steps on the second thumbnail
 * turn against the reference's (two votes of four, three above 224) are
 * grown, and regions of more than 24 cells are set to 255 in pOut. The
 * handle, the low thumbnail and the weights are not read. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pThumbLow,
                               const int16_t *pThumbRef, const int16_t *pThumbSecond, int32_t W, int32_t H,
                               const int16_t *pWeight0, const int16_t *pWeight1, const int16_t *pWeight2,
                               uint8_t *pOut);
/* The pixel test with the second rules (saturated over differences / 8,
 * bright reference and low frame quarter the over difference, threshold 16
 * for both means) into the two cleaned masks, without the region test;
 * releases ppDiffMask. Thumbnails and weights are not read. 0, 2, 4. */
TVH_API int32_t QEV_test_ghost2_new(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pThumbLow,
                                    int16_t *pThumbRef, int16_t *pThumbOver, int32_t W, int32_t H,
                                    int16_t *pWeightLow, int16_t *pWeightOver, int16_t *pWeightRef,
                                    uint8_t *pMaskLow, uint8_t *pMaskOver);

/* Stretches the rectangle {left, top, right, bottom} (right and bottom the
 * last column and row sampled) of an NV12 or NV21 frame over the whole
 * destination by nearest neighbour; the rectangle is clamped into the source
 * in place. 0; 2 for a missing record, a destination of another format, odd
 * or empty sizes, or an empty rectangle; 3 for another source format; 4
 * without memory. The destination is written only on success. */
TVH_API int32_t ImageResizeBasedRect(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                     QEV_RECT *pRect);

/* Gives the nine delta maps (ppDeltaY, ppDeltaC1, ppDeltaC2; the size of
 * pFusedSmallImg) a one-pixel replicated border, row length width + 2, and
 * allocates the four workers' sets of nine zeroed 16-bit lines of frame
 * width + 64 entries (ppBlockRows, set s at 9 s). 0; 2 for empty sizes; 4
 * without memory or maps (maps already bordered stay valid). */
TVH_API int32_t QEV_creat_Test_Blend(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);
/* Thread entries (argument: the engine handle) that add the interpolated
 * luma deltas to the three input frames' luma, rows [0, H/4), [H/4, H/2),
 * [H/2, H/2 + H/4) and the rest, each through its own line set. */
TVH_API void *QEV_Test_Blend_stage1(void *pExpHandle);
TVH_API void *QEV_Test_Blend_stage2(void *pExpHandle);
TVH_API void *QEV_Test_Blend_stage3(void *pExpHandle);
TVH_API void *QEV_Test_Blend_stage4(void *pExpHandle);


/* ==== planar and packed fusion ============================================= */

/* Planar fusion kernels (I420, and the same kernel under its I422H name):
 * one row segment [lStartX, lEndX) of the reference and the warped low and
 * over frames into 16-bit fused rows, in groups of four pixels. Reference
 * rows and output rows are given at the segment's first pixel and chroma
 * sample; pWarp at the segment's first group (16 bytes per group, the
 * kernel's frame in its first 8: Y0 U0 Y1 V0 Y2 U1 Y3 V1); weight, mask and
 * delta rows are indexed by absolute column. A partial last group is
 * computed whole (its reference and warped bytes are read) but writes only
 * the pixels below lEndX and the chroma samples whose first pixel is below
 * it. pCarry: the Q15 weights of the group before ({low, over, ref} or
 * {other, ref}); pDegamma the replacement table (8-bit to 12-bit). */
#define TVH_PLANAR_SPAN                                                                                             \
    int32_t lStartX, int32_t lEndX, const uint8_t *pRefY, const uint8_t *pRefU, const uint8_t *pRefV
#define TVH_PLANAR_OUT16 uint16_t *pOutY, uint16_t *pOutU, uint16_t *pOutV
#define TVH_PLANAR_MATCH_ARGS                                                                                       \
    const uint8_t *pWarp, const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU,           \
        const int16_t *pDeltaV, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pWeightOver,   \
        const int16_t *pMaskRow, uint32_t *pCarry, const uint16_t *pDegamma
#define TVH_PLANAR_MATCH2_ARGS                                                                                      \
    const uint8_t *pWarp, const int16_t *pDeltaLowY, const int16_t *pDeltaRefY, const int16_t *pDeltaU,           \
        const int16_t *pDeltaV, const int16_t *pWeightRef, const int16_t *pWeightLow, const int16_t *pMaskRow,      \
        uint32_t *pCarry, const uint16_t *pDegamma
#define TVH_PLANAR_MATCH2OVER_ARGS                                                                                  \
    const uint8_t *pWarp, const int16_t *pDeltaRefY, const int16_t *pWeightRef, const int16_t *pWeightOver,        \
        int32_t lCurveOffset, uint32_t *pCarry, const uint16_t *pDegamma
#define TVH_PLANAR_MATCH3_ARGS                                                                                      \
    const int16_t *pDeltaRefY, const int16_t *pDeltaU, const int16_t *pDeltaV, const int16_t *pMaskRow,            \
        const uint16_t *pDegamma
#define TVH_PLANAR_KERNELS(FAM)                                                                                     \
    TVH_API void QEV_Combine##FAM##_mergecombine_match(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,               \
                                                       int32_t lOutShift, TVH_PLANAR_OUT16, TVH_PLANAR_MATCH_ARGS); \
    TVH_API void QEV_Combine##FAM##_mergecombine2_match(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,              \
                                                        int32_t lOutShift, TVH_PLANAR_OUT16,                       \
                                                        TVH_PLANAR_MATCH2_ARGS);                                   \
    TVH_API void QEV_Combine##FAM##_mergecombine2_match2(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,             \
                                                         int32_t lOutShift, TVH_PLANAR_OUT16,                      \
                                                         TVH_PLANAR_MATCH2OVER_ARGS);                              \
    TVH_API void QEV_Combine##FAM##_mergecombine3_match(TVH_PLANAR_SPAN, const uint16_t *pRefCurve,                \
                                                        int32_t lOutShift, TVH_PLANAR_OUT16,                       \
                                                        TVH_PLANAR_MATCH3_ARGS);                                   \
    TVH_API void QEV_Combine##FAM##_mergecombine(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT, int32_t lOutShift,  \
                                                 TVH_PLANAR_OUT16, const uint8_t *pWarp, const int16_t *pWeightRef,  \
                                                 const int16_t *pWeightLow, const int16_t *pWeightOver,            \
                                                 uint32_t *pCarry);                                                \
    TVH_API void QEV_Combine##FAM##_mergecombine2(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT, int32_t lOutShift, \
                                                  TVH_PLANAR_OUT16, const uint8_t *pWarp,                          \
                                                  const int16_t *pWeightRef, const int16_t *pWeightOther,          \
                                                  int32_t lCurveOffset, uint32_t *pCarry);                         \
    TVH_API void QEV_Combine##FAM##_mergecombine3(TVH_PLANAR_SPAN, const uint16_t *pRefCurve, int32_t lOutShift,   \
                                                  TVH_PLANAR_OUT16);
TVH_PLANAR_KERNELS(I420)
TVH_PLANAR_KERNELS(I422H)

/* I422H kernels with the tone mapping built in: the fusion of their 16-bit
 * twins, then luma = pLumaTone[clamp((fused x gain) >> 12, 0, 4095)] (the
 * product in 64 bits) and chroma = pChromaTone[sum >> 11] (Tone) or, for the
 * Art kernels (suffix 1), the chroma distance from neutral scaled by a gain
 * that grows as the output luma falls. pGain, pOutY at the segment's first
 * pixel; pOutU, pOutV at its first chroma sample (8-bit rows). */
#define TVH_PLANAR_TONE_TAIL                                                                                               \
    const uint16_t *pGain, const uint8_t *pLumaTone, const uint8_t *pChromaTone, uint8_t *pOutY, uint8_t *pOutU,   \
        uint8_t *pOutV
#define TVH_TONE_KERNELS(SFX)                                                                                       \
    TVH_API void QEV_CombineI422H_mergecombine_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,        \
                                                              int32_t lOutShift, TVH_PLANAR_MATCH_ARGS,            \
                                                              TVH_PLANAR_TONE_TAIL);                                      \
    TVH_API void QEV_CombineI422H_mergecombine2_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,       \
                                                               int32_t lOutShift, TVH_PLANAR_MATCH2_ARGS,          \
                                                               TVH_PLANAR_TONE_TAIL);                                     \
    TVH_API void QEV_CombineI422H_mergecombine2_match2Tone##SFX(TVH_PLANAR_SPAN, const uint16_t *pCombineLUT,      \
                                                                int32_t lOutShift, TVH_PLANAR_MATCH2OVER_ARGS,     \
                                                                TVH_PLANAR_TONE_TAIL);                                    \
    TVH_API void QEV_CombineI422H_mergecombine3_matchTone##SFX(TVH_PLANAR_SPAN, const uint16_t *pRefCurve,         \
                                                               int32_t lOutShift, TVH_PLANAR_MATCH3_ARGS,          \
                                                               TVH_PLANAR_TONE_TAIL);
TVH_TONE_KERNELS()
TVH_TONE_KERNELS(1)

/* Planar colour checks of image row lRow, in place on the delta rows: for
 * groups of four pixels of lCheckRect whose mask is non-zero (and not past
 * the end of the mask row), the chroma deltas by the saturation of the
 * reference and low chroma, the reference highlight delta faded where the
 * low luma is above 240, then the chroma deltas scaled by the mask. I420:
 * rows top + dy .. top + height - |dy|, chroma deltas dropped for a
 * saturation of 32 or less outside the grey rule; I422H: rows top .. top +
 * height, such deltas kept. Luma rows are read at x, chroma rows at x / 2;
 * the caller positions the low rows at the low frame's global offset. */
#define TVH_PLANAR_CHECK_PARAMS                                                                                     \
    const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow, const uint8_t *pLowY,                 \
        const uint8_t *pRefY, const uint8_t *pLowU, const uint8_t *pLowV, const uint8_t *pRefU,                    \
        const uint8_t *pRefV, int16_t *pDeltaRefY, int16_t *pDeltaU, int16_t *pDeltaV
TVH_API void QEV_CheckYUVTransI420(TVH_PLANAR_CHECK_PARAMS);
TVH_API void QEV_CheckYUVTransI422H(TVH_PLANAR_CHECK_PARAMS);

/* Chroma boost in place, one chroma sample per two pixels of [lStartX,
 * lEndX), by pLevelTable[luma of the sample's first pixel] (256 entries);
 * lShift is limited to 0..31. */
TVH_API void QEV_UpgradeNormalUVDataI420(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pU,
                                         uint8_t *pV, int32_t lShift, const int32_t *pLevelTable);
TVH_API void QEV_UpgradeNormalUVDataI422H(int32_t lStartX, int32_t lEndX, const uint8_t *pLumaRow, uint8_t *pU,
                                          uint8_t *pV, int32_t lShift, const int32_t *pLevelTable);

/* Planar row workers: image row lRow of pRect {left, top, width, height}
 * fused into the 16-bit rows pOutY, pOutU, pOutV (given at column 0 of the
 * row, written at x and x / 2). _Line: both frames vary along the row; _Line2
 * one (lSelector 1 low, 0 over); _Line3 the reference alone. Grids {low,
 * over} x 256 with their slopes; planes {low, over, reference}; row offsets
 * address the reference rows at x = left. lWorker picks run-list set 0 or 1.
 * The Tone workers call the I422H tone kernels and write the 8-bit rows
 * (given at column 0) instead; pGain holds the row's gains from column 0. */
#define TVH_PLANAR_LINE_PARAMS                                                                                      \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lTileRow, int32_t lTileFrac,            \
        int32_t lGridW, const int32_t *const *ppGridX, const int32_t *const *ppGridY,                                \
        const int32_t *const *ppSlopeX, const int32_t *const *ppSlopeY, int32_t lPitchY, int32_t lPitchU,            \
        int32_t lPitchV, const uint8_t *const *ppPlaneY, const uint8_t *const *ppPlaneU,                             \
        const uint8_t *const *ppPlaneV, const uint16_t *pCombineLUT, int32_t lOutShift, int32_t lLumaOffset,       \
        int32_t lUOffset, int32_t lVOffset
#define TVH_PLANAR_LINE_BUFS                                                                                        \
    uint8_t *pWarpRow, int16_t *pDeltaRows, const int16_t *pWeightRef, const int16_t *pWeightLow,                  \
        const int16_t *pWeightOver, const int16_t *pMaskRow
#define TVH_PLANAR_LINE3_PARAMS                                                                                     \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, const uint8_t *const *ppPlaneY,                 \
        const uint8_t *const *ppPlaneU, const uint8_t *const *ppPlaneV, const uint16_t *pCombineLUT,               \
        int32_t lOutShift, int32_t lLumaOffset, int32_t lUOffset, int32_t lVOffset
#define TVH_PLANAR_WORKERS(FAM)                                                                                     \
    TVH_API void QEV_Combine##FAM##_Line(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_OUT16, TVH_PLANAR_LINE_BUFS,           \
                                         int32_t lWorker);                                                         \
    TVH_API void QEV_Combine##FAM##_Line2(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_OUT16, TVH_PLANAR_LINE_BUFS,          \
                                          int32_t lSelector, int32_t lWorker);                                     \
    TVH_API void QEV_Combine##FAM##_Line3(TVH_PLANAR_LINE3_PARAMS, TVH_PLANAR_OUT16, int16_t *pDeltaRows,          \
                                          const int16_t *pMaskRow);
TVH_PLANAR_WORKERS(I420)
TVH_PLANAR_WORKERS(I422H)
#define TVH_TONE_WORKERS(SFX)                                                                                       \
    TVH_API void QEV_CombineI422H_LineTone##SFX(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_LINE_BUFS, int32_t lWorker,     \
                                                TVH_PLANAR_TONE_TAIL);                                                    \
    TVH_API void QEV_CombineI422H_LineTone##SFX##2(TVH_PLANAR_LINE_PARAMS, TVH_PLANAR_LINE_BUFS,                   \
                                                   int32_t lSelector, int32_t lWorker, TVH_PLANAR_TONE_TAIL);             \
    TVH_API void QEV_CombineI422H_LineTone##SFX##3(TVH_PLANAR_LINE3_PARAMS, int16_t *pDeltaRows,                   \
                                                   const int16_t *pMaskRow, TVH_PLANAR_TONE_TAIL);
TVH_TONE_WORKERS()
TVH_TONE_WORKERS(Art)

/* Planar fusion drivers (plain road): rows [top, top + lSplitRow) with
 * worker 1's buffers (Stage2_1, worker thread), the rest with worker 2's
 * (Stage2_2, calling thread), then the post step; or every row in one pass
 * (QEV_CombineI420, QEV_CombineI422H). Planes by frame index, pitches in
 * bytes. Ring mode (fused plane [0] set) writes the half planes over output
 * records 0 and 1 with a delay of 128 rows and needs every vertical offset
 * below 124 rows (else 2: the pre-combine stage picks direct mode for such
 * runs); direct mode writes whole planes. lImgNum, pExposure and pOffsets
 * are not read. Status 0; 2 for an unusable rectangle or pitches; 4 when a
 * map, row, run list, grid, table, ring or the hold area is missing; 6 on
 * cancel. Progress every 32 rows: lProgress + 50 y / height (I420 single
 * pass), 25 y / height (I422H single pass), 50 y / lSplitRow (first
 * stages); QEV_CombineI422H_Stage2_2 reports once at its end and adds 10. */
#define TVH_PLANAR_DRIVER_PARAMS                                                                                    \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlaneY, int32_t lImgNum, int32_t lWidth, int32_t lHeight, \
        int32_t lPitchY, uint8_t **ppPlaneU, int32_t lPitchU, uint8_t **ppPlaneV, int32_t lPitchV,                \
        const int32_t *pRect
TVH_API int32_t QEV_CombineI420(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI420_Stage2_1(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI420_Stage2_2(TVH_PLANAR_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineI420_Stage_Post(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_Stage2_1(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_Stage2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_Stage_Post(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);

/* I422H fusion with the tone mapping built in, straight into the reference
 * frame's planes (pImageDataYTone, ...): rows [top, top + lSplitRow) on the
 * worker (StageTone2_1), the rest on the calling thread (StageTone2_2), or
 * all rows (QEV_CombineI422HTone, with its own gain-row buffer). Gains come
 * from pToneGainGrid (one entry per 8 x 8 pixels; per 4 x 4 for the Art
 * stages) through pToneGainLUT into ppGainRows[0] / [1]. Status 0; 2 for an
 * unusable rectangle; 4 when a map, row, grid, table, gain-row buffer or tone
 * plane is missing; 6 on cancel. The second Tone stage ends with lProgress
 * 100 and one report, the second Art stage with lProgress 100. */
#define TVH_PLANAR_STAGE1_PARAMS TVH_PLANAR_DRIVER_PARAMS
TVH_API int32_t QEV_CombineI422H_StageTone2_1(TVH_PLANAR_STAGE1_PARAMS);
TVH_API int32_t QEV_CombineI422H_StageTone2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422H_StageToneArt2_1(TVH_PLANAR_STAGE1_PARAMS);
TVH_API int32_t QEV_CombineI422H_StageToneArt2_2(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);
TVH_API int32_t QEV_CombineI422HTone(TVH_PLANAR_DRIVER_PARAMS, TVH_FUSION_DRIVER_TAIL);

/* Packed YUYV fusion kernels: the planar arithmetic on packed rows. pRef is
 * the reference row at the segment's first pixel (8 bytes per group), pOut
 * the 16-bit packed output row there (8 values per group, chroma x 64),
 * pWarp the segment's first warped group. Unread slots are named lUnused*
 * or pUnused*. Writes stop at lEndX as in the planar kernels. */
#define TVH_YUYV_SPAN int32_t lStartX, int32_t lRow, int32_t lEndX
TVH_API void QEV_CombineYUYV422_mergecombine_match(TVH_YUYV_SPAN, int32_t lUnusedPitch, const uint8_t *pRef,
                                                   const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut,
                                                   TVH_PLANAR_MATCH_ARGS);
TVH_API void QEV_CombineYUYV422_mergecombine2_match(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                                    int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                                    const int16_t *pDeltaLowY, const int16_t *pDeltaRefY,
                                                    const int16_t *pDeltaU, const int16_t *pDeltaV,
                                                    const int16_t *pWeightRef, const int16_t *pWeightLow,
                                                    const int16_t *pMaskRow, int32_t lUnused, uint32_t *pCarry,
                                                    const uint16_t *pDegamma);
TVH_API void QEV_CombineYUYV422_mergecombine2_match2(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                                     int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                                     const int16_t *pUnusedLowY, const int16_t *pDeltaRefY,
                                                     const int16_t *pUnusedU, const int16_t *pUnusedV,
                                                     const int16_t *pWeightRef, const int16_t *pWeightOver,
                                                     const int16_t *pUnusedMask, int32_t lCurveOffset,
                                                     uint32_t *pCarry, const uint16_t *pDegamma);
TVH_API void QEV_CombineYUYV422_mergecombine3_match(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pRefCurve,
                                                    int32_t lOutShift, uint16_t *pOut, TVH_PLANAR_MATCH3_ARGS);
TVH_API void QEV_CombineYUYV422_mergecombine(TVH_YUYV_SPAN, int32_t lUnusedPitch, const uint8_t *pRef,
                                             const uint16_t *pCombineLUT, int32_t lOutShift, uint16_t *pOut,
                                             const uint8_t *pWarp, int32_t lUnused, const int16_t *pWeightRef,
                                             const int16_t *pWeightLow, const int16_t *pWeightOver,
                                             uint32_t *pCarry);
TVH_API void QEV_CombineYUYV422_mergecombine2(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pCombineLUT,
                                              int32_t lOutShift, uint16_t *pOut, const uint8_t *pWarp,
                                              int32_t lUnused, const int16_t *pWeightRef,
                                              const int16_t *pWeightOther, int32_t lCurveOffset, uint32_t *pCarry);
TVH_API void QEV_CombineYUYV422_mergecombine3(TVH_YUYV_SPAN, const uint8_t *pRef, const uint16_t *pRefCurve,
                                              int32_t lOutShift, uint16_t *pOut);

/* Packed colour check of row lRow (rows top .. top + height - 1 of
 * lCheckRect): the planar rules with chroma deltas kept for a reference
 * saturation of 32 or less outside the grey rule; pLowRow and pRefRow are
 * packed rows at column 0 (the low one moved by its global offset). */
TVH_API void QEV_CheckYUVTrans(const QEV_EXP_HANDLE *pExpHandle, const int16_t *pMaskRow, int32_t lRow,
                               const uint8_t *pLowRow, const uint8_t *pRefRow, int32_t lUnused1, int32_t lUnused2,
                               int16_t *pDeltaRefY, int16_t *pDeltaU, int16_t *pDeltaV);

/* Packed chroma operations on groups of four pixels from lStartX while
 * x < lEndX (warped groups: 16 bytes apart; packed rows: 8). Results are
 * clamped to 0..255; shifts are limited to 0..31; tables hold 256 entries.
 * QEV_UpgradeNormalUVData returns the x after the last group (lEndX for an
 * empty span). */
TVH_API void QEV_EnhanceUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp);
TVH_API void QEV_ReduceUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp, int32_t lShift,
                                     const int32_t *pTable);
TVH_API int32_t QEV_UpgradeNormalUVData(int32_t lStartX, int32_t lEndX, uint8_t *pRow, int32_t lShift,
                                        const int32_t *pTable);
TVH_API void QEV_AdjustUVDataYUYV422(int32_t lStartX, int32_t lEndX, uint8_t *pWarp, int32_t lOffsetU,
                                     int32_t lOffsetV);
/* Widens the run pairs of block row (lRow + 16) >> 5 of pRuns (pitch lRunPitch
 * entries, counts in pCounts) while the weights say "low frame dark", and
 * ramps the three weight rows over each widened run into the output rows;
 * reads stay inside the lWidth-entry rows. */
TVH_API void QEV_BlendingImage_LowExposureNoise(int32_t lRow, int32_t lWidth, const int16_t *pW0, const int16_t *pW1,
                                                const int16_t *pW2, uint16_t *pOut0, uint16_t *pOut1,
                                                uint16_t *pOut2, int32_t lRunPitch, int32_t lUnused,
                                                uint16_t *pRuns, const uint16_t *pCounts);
/* Moves the chroma of each run longer than 128 pixels of n rows of packed
 * 16-bit block A towards the mean of block B, ramped in and out over 64
 * pixels; never writes past the run's end. */
TVH_API void QEV_RemoveColorNoise(int32_t lUnused1, int32_t lUnused2, int32_t lRow, uint16_t *pA, const uint16_t *pB,
                                  const uint16_t *pRuns, const uint16_t *pCounts, int32_t lPitchPixels,
                                  int32_t lUnused3, int32_t lUnused4, int32_t lRunPitch, int32_t lRows);

/* Packed row workers: row lRow of the packed frames (planes {low, over,
 * reference}, pitch lPitch bytes) into the 16-bit packed row pOut (given at
 * column 0, pixel x at value 2x); lByteOffset = lRow x pitch + 2 left. */
#define TVH_YUYV_LINE_PARAMS                                                                                        \
    QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lTileRow, int32_t lTileFrac,            \
        int32_t lGridW, const int32_t *const *ppGridX, const int32_t *const *ppGridY,                                \
        const int32_t *const *ppSlopeX, const int32_t *const *ppSlopeY, int32_t lPitch,                              \
        const uint8_t *const *ppPlanes, const uint16_t *pCombineLUT, int32_t lOutShift, int32_t lByteOffset,       \
        int32_t lUnused1, int32_t lUnused2, int32_t lUnused3, uint16_t *pOut, TVH_PLANAR_LINE_BUFS
TVH_API void QEV_CombineYUYV422_Line(TVH_YUYV_LINE_PARAMS, int32_t lWorker);
TVH_API void QEV_CombineYUYV422_Line2(TVH_YUYV_LINE_PARAMS, int32_t lSelector, int32_t lWorker);
TVH_API void QEV_CombineYUYV422_Line3(QEV_EXP_HANDLE *pExpHandle, int32_t lRow, const int32_t *pRect, int32_t lPitch,
                                      const uint8_t *const *ppPlanes, const uint16_t *pCombineLUT,
                                      int32_t lOutShift, int32_t lByteOffset, uint16_t *pOut, int16_t *pDeltaRows,
                                      const int16_t *pMaskRow);

/* Packed fusion drivers: every row on one thread (QEV_CombineYUYV422, the
 * plain road's worker; adds 25 to lProgress atomically at its end), or the
 * two-thread variant completed by the post step, which moves only rows that
 * Stage2_2 fused in the same run (the last rows of both parts and the held
 * ones: Stage2_1 does not flush while Stage2_2 reads the frames). Progress every 32 rows: lProgress + 25 y /
 * height (single pass), 50 y / lSplitRow (Stage2_1), 50 y / height
 * (Stage2_2). Statuses as for the planar drivers; the post step returns 0
 * (4 for missing rings). */
#define TVH_YUYV_DRIVER_PARAMS                                                                                      \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t **ppPlanes, int32_t lImgNum, int32_t lWidth, int32_t lHeight, \
        int32_t lPitch, const int32_t *pRect, const int32_t *pExposure, const int32_t *pOffsets,                    \
        QEV_PROCESSCB fnCallback, void *pUserData
TVH_API int32_t QEV_CombineYUYV422(TVH_YUYV_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineYUYV422_Stage2_1(TVH_YUYV_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineYUYV422_Stage2_2(TVH_YUYV_DRIVER_PARAMS);
TVH_API int32_t QEV_CombineYUYV422_Stage_Post(TVH_YUYV_DRIVER_PARAMS);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_H */
