/*
 * Engine core: the static-pool allocator and byte routines, the thread and
 * event wrappers, the image functions and image lists the stages use, the
 * constant tables, and the engine handle's reciprocal and tone tables and
 * crop rectangle. The engine's create, run, release and destroy functions
 * are in tervane_hdr.h. Internal to the engine; exported for its
 * tests and tools.
 */
#include "../tervane_hdr.h"

#ifndef TERVANE_HDR_CORE_H
#define TERVANE_HDR_CORE_H

#ifdef __cplusplus
extern "C" {
#endif

/* ==== static memory pool, byte routines ==================================== */

/* Allocation from a pool that MMemMgrCreate made (tervane_hdr.h); a null
 * handle means the system allocator (MMemAlloc, MMemFree only). */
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

/* The record functions a caller needs (set, copy, create, clone, free) are in
 * tervane_hdr.h. These: 0 success, 2 bad argument, 3 unsupported format, 4 out
 * of memory. Rectangles are right and bottom exclusive; a null rectangle is
 * the whole image. The pool handle is the last argument (null: system heap). */
TVH_API int32_t QEV_CopyImageROI_UKL(OSKV_OFFSCREEN *pDst, const QEV_RECT *pDstRect, const OSKV_OFFSCREEN *pSrc,
                                     const QEV_RECT *pSrcRect);
/* ROI copy that accepts odd origins for subsampled and interleaved chroma. */
TVH_API int32_t QEV_CopyImageROIOddRect_UKL(OSKV_OFFSCREEN *pDst, const QEV_RECT *pDstRect,
                                            const OSKV_OFFSCREEN *pSrc, const QEV_RECT *pSrcRect);
/* Crops in place: same memory, rows moved to the plane starts, tighter pitches. */
TVH_API int32_t QEV_CropImage_UKL(OSKV_OFFSCREEN *pImg, const QEV_RECT *pRect);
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

/* ==== engine lifecycle, tables ============================================ */

/* Constant tables: sRGB 8-bit to 12-bit linear (and its copy for the test
 * tone map), 12-bit linear to 8-bit sRGB, set bits of a byte, Q8 ratios. */
TVH_API extern const uint16_t QEV_Degamma_Table[256];
TVH_API extern const uint16_t Test_Degamma_Table[256];
TVH_API extern const uint8_t QEV_Gamma_Table8[4096];
TVH_API extern const uint8_t QEV_Bit_Table[256];
TVH_API extern const uint16_t QEV_Ratio_Table[256];

/* Fills the handle's reciprocal table, 32768 / i (entry 0 is 0), for the
 * handle's frame count; 4 for a handle without the table. */
TVH_API int32_t QEV_InitDivideTable(QEV_EXP_HANDLE *pExpHandle);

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

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_CORE_H */
