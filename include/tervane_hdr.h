/*
 * libtervaneHDR: three-exposure HDR fusion for camera frames.
 *
 * The caller's header: the image record and the other records of the API,
 * pixel-format and status codes, the device entry points (ORVOHDR,
 * Tervane_HDR, ORVO_HDR3), the engine API (create, run, fetch deferred
 * bands, destroy), the image-record functions that build frames, and the
 * version record.
 *
 * The library also exports its stages, kernels and helpers, for its own
 * tests and tools. They are declared by subsystem in tervane/core.h,
 * exposure.h, primitives.h, align.h, tonemap.h, fusion.h, vision.h,
 * deghost.h and roads.h: define TERVANE_HDR_INTERNAL before including this
 * header to get all of them, or include one of them directly. The exported
 * configuration and working state of the device entry points (lToneLength,
 * ..., `i`, `ret`) is declared only for a file that defines
 * TVH_ENTRY_VARIABLES before including this header (or that includes
 * tervane/entry_vars.h), so those names stay free for the caller.
 *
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
/* A run can also return the system's error number of a refused thread start. */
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
/* A run fuses NV12, NV21 and LPI422H on both roads, and I420, I422H and
 * YUYV on the plain road; other codes end a run with a failure status. */
enum {
    QEV_FMT_YUYV = 0x501,     /* packed 4:2:2, luma in the first byte */
    QEV_FMT_UYVY = 0x503,     /* packed 4:2:2, luma in the second byte */
    QEV_FMT_I420 = 0x601,     /* planar 4:2:0: Y, U, V planes */
    QEV_FMT_I422H = 0x603,    /* planar 4:2:2, chroma halved horizontally */
    QEV_FMT_I444 = 0x604,     /* planar 4:4:4 (the engine's small copies) */
    QEV_FMT_I420B = 0x605,    /* planar 4:2:0, handled as I420 */
    QEV_FMT_GRAY = 0x701,     /* one 8-bit plane */
    QEV_FMT_NV12 = 0x801,     /* Y plane, then interleaved U V at half height */
    QEV_FMT_NV21 = 0x802,     /* Y plane, then interleaved V U at half height */
    QEV_FMT_LPI422H = 0x803   /* Y plane, then interleaved chroma at full height */
};

/* Static memory pool handle (MMemMgrCreate); null means the system allocator. */
typedef void *MHandle;

/* ---- image record -------------------------------------------------------- */
/* One frame: format code, size in pixels, up to four plane pointers and
 * their row pitches in bytes (planes 0..2 used; semi-planar formats use
 * planes 0 and 1 with one pitch for both). */
typedef struct {
    uint32_t u32PixelArrayFormat;
    int32_t width;
    int32_t height;
    uint8_t *ppu8Plane[4];
    int32_t pitch[4];
} OSKV_OFFSCREEN;

/* ---- run parameters, rectangle, progress --------------------------------- */
/* Run parameters. Tone strength: 0..100 (other values run as 25); higher
 * values give stronger contrast, detail and local gain; below 50 modes 2 and
 * 3 take the tone road, from 50 on every mode takes the plain road with the
 * "Art" saturation table and tone rows. Brightness: -100..100 (other values
 * run as 0); positive values brighten the tone curve, negative darken it. */
typedef struct {
    int32_t lToneLength; /* tone strength */
    int32_t lBrightness; /* brightness */
} QEV_PARAM;

typedef struct {
    int32_t left;
    int32_t top;
    int32_t right;  /* exclusive */
    int32_t bottom; /* exclusive */
} QEV_RECT;

/* Progress callback: called on the calling thread only, with the run's
 * percentage so far, 0 and a null user pointer. Returning 6 (QEV_ERR_CANCEL)
 * stops the run, which then returns 6; any other value goes on. */
typedef int32_t (*QEV_PROCESSCB)(int32_t percent, int32_t reserved, void *userData);

/* Engine instance; its fields are internal. */
typedef struct QEV_EXP_HANDLE QEV_EXP_HANDLE;

/* Version record: code base 2, major 0, minor 12000, build 10. */
typedef struct {
    int32_t lCodebase;
    int32_t lMajor;
    int32_t lMinor;
    int32_t lBuild;
    const char *Version;   /* "Tervane_HDR_2.0.12000.10" */
    const char *BuildDate; /* "02/06/2015" */
    const char *CopyRight; /* rights notice */
} QEV_VERSION;

/* ==== device entry points ================================================== */

/* NV12 frames, each one buffer of pitch x (height + height / 2) bytes:
 * pitch x height luma bytes, then height / 2 interleaved chroma rows of
 * pitch bytes (the layout of an NV12 record from QEV_CreateImage_UKL; the
 * last row of an odd height has no chroma row). The result lands in in3
 * (frame 2) and is copied into out when out differs.
 *
 * One whole run on three NV12 frames of one scene (pIn1, pIn2, pIn3, any
 * exposure order), with a 12,979,200-byte pool reserved for the call, the
 * engine's default configuration (performance mode 2, result index 2) and
 * the raw dumps the "hdr.debug" property asks for.
 *   lWidth, lHeight  frame size in pixels, at least 16 x 16
 *   lAlignedWidth    row pitch of the luma and the chroma plane, at least
 *                    lWidth (lWidth + 1 for an odd width, or the run is
 *                    refused); the whole frame must fit in 31 bits
 *   lAlignedHeight   logged only: the chroma plane follows lHeight rows
 *   pOut             receives one frame of the layout above; null or pIn3
 *                    leaves the result in pIn3 alone
 *   lBright          brightness -100..100 (other values: 0)
 *   lToneMapping     tone strength 0..100 (other values: 25); below 50 the
 *                    tone road runs, from 50 on the plain road with the
 *                    "Art" saturation and tone rows
 * Returns 0, also when an input pointer is null, the geometry is refused
 * (nothing is touched then) or the run fails (its status is not returned);
 * 1 when the engine cannot be destroyed. Keeps no state between calls. */
TVH_API int32_t ORVOHDR(int32_t lWidth, int32_t lHeight, int32_t lAlignedWidth,
                        int32_t lAlignedHeight, uint8_t *pIn1, uint8_t *pIn2, uint8_t *pIn3,
                        uint8_t *pOut, int32_t lBright, int32_t lToneMapping);
/* Configured by the exported variables (tervane/entry_vars.h).
 *
 * One whole run on the three NV12 frames ppFrames[0..2] (lWidth x lHeight,
 * row pitch lPitch, geometry as for ORVOHDR) configured by the exported
 * variables of tervane/entry_vars.h (tone strength lToneLength, brightness
 * lBrightness, performance mode lPerformace, result index lResultImgNumber,
 * camera mode lCameraMode, progress callback ProcessCB). In mode 3 on the
 * tone road the call fuses the deferred bands itself, so ppFrames[2] holds
 * the result in every mode. The pool of the call is kept for the next one
 * when the engine cannot be created.
 *   lUnused   not read
 *   pOut      receives a copy of ppFrames[2] (one frame of ORVOHDR's
 *             layout) when it is not null and not ppFrames[2]
 * Returns 0 in every case; a failed run's status is logged. Not reentrant:
 * the call keeps its working state in the exported variables, so never run
 * two calls of Tervane_HDR or ORVO_HDR3 at once. */
TVH_API int32_t Tervane_HDR(int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lUnused,
                            uint8_t **ppFrames, uint8_t *pOut);
/* As Tervane_HDR; frames below 640 x 384 run resampled to 640 x 384.
 *
 * On that path (width below 640 or height below 384) every frame is read
 * with a pitch of lWidth (lPitch is only checked to be at least lWidth), so
 * each is lWidth x (lHeight + lHeight / 2) bytes, any size from 1 x 1; the
 * caller's frames are not changed, and the result is resampled back into
 * pOut with that pitch (nothing for a null pOut). Returns 0. */
TVH_API int32_t ORVO_HDR3(int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lUnused,
                          uint8_t **ppFrames, uint8_t *pOut);
/* Raw dumps: mode 1 the three input frames, mode 2 frame lIndex.
 *
 * ORVOHDR writes them when "hdr.debug" asks. Mode 1 writes records 0..2 of
 * pImgs to "/data/hdr_input_<k>_<width>x<height>.nv12", mode 2 record lIndex
 * (0..2) to "/data/hdr_result_<width>x<height>.nv12": record 0's pitch x
 * height bytes of plane 0, then pitch x (height / 2) of plane 1. Nothing
 * for a null pImgs, another mode or index; a file that cannot be opened is
 * skipped with an error log. */
TVH_API void DumpBuffer(int32_t lMode, OSKV_OFFSCREEN *pImgs, int32_t lIndex);
/* Writes width x height x 1.5 bytes to "<prefix>_<w>x<h>_<n>.yuv"; -1 when the
 * name does not fit 31 characters, the size is not positive or the file cannot
 * be opened.
 *
 * pBuffer is one frame in consecutive bytes, pPrefix the start of the file
 * name (a path), lNumber the number in the name. Returns the bytes written;
 * -1 also for a null pBuffer or pPrefix. */
TVH_API int32_t OutputYuvToFile(const void *pBuffer, char *pPrefix, int32_t lWidth,
                                int32_t lHeight, int32_t lNumber);
/* Logs the version record at debug level; returns the length of that text. */
TVH_API int32_t ORVOHDR_tervane_version(void);
/* The library's version record: a static record, never null, not to be freed. */
TVH_API QEV_VERSION *QEV_GetVersion(void);

/* ==== engine API =========================================================== */

/* Creates an engine; *ppExpHandle is set as soon as the record exists, even
 * when a later allocation fails (then 4; destroy it with QEV_EXP_Uninit).
 *   hMem         pool handle or null; not used for the handle, which comes
 *                with its tables from the system allocator
 *   lMode        camera mode, kept in the handle; 0 as the entry points pass
 *   ppExpHandle  receives the handle
 * Returns 0; 2 for a null ppExpHandle; 4 out of memory. One handle serves
 * one run at a time and can be used for any number of runs. */
TVH_API int32_t QEV_EXP_Init(MHandle hMem, int32_t lMode, QEV_EXP_HANDLE **ppExpHandle);

/* The engine's main entry: picks the road from the performance mode and the
 * tone strength, runs it, moves the result to output record lResultIdx and
 * releases the run's buffers.
 *   hMem        pool of the run's small image records and tracker (null:
 *               system heap)
 *   pExpHandle  from QEV_EXP_Init
 *   pInImgs     lImgNum frames of one scene, any exposure order, all of one
 *               format, size and pitches, at least 16 x 16 pixels, every
 *               plane of the format present and each pitch holding a row
 *               (4:2:0 chroma: height / 2 rows, the QEV_CreateImage_UKL
 *               layout); anything else is refused with 2
 *   lImgNum     3 (2 passes the checks, but two-frame brackets are not
 *               fused: such runs end with status 4)
 *   pOutImgs    three output records: the input records themselves (the
 *               entry points pass a copy of them) or records of buffers of
 *               their own with the same format, size and pitches; either way
 *               the result bytes are the same. With buffers of their own the
 *               input frames are only read, and output records other than
 *               the result's may be left holding working data (on the tone
 *               road the over frame's record serves the final rescale). With
 *               the input records, the input frames do not survive a run.
 *   lResultIdx  0..2. The result lands in output record 2 (mode 3 on the
 *               tone road: see QEV_Processing_GetResult); in modes 2 and 3
 *               the plain road also copies it to record lResultIdx. With
 *               index 2 the plain road cuts
 *               record 2's width to a multiple of 8 and its height to even.
 *   pParam      tone strength and brightness (see QEV_PARAM); null runs
 *               strength 25, brightness 0
 *   lPerformance  performance mode: 0 and 1 the plain road; 2 and 3 the plain
 *               road for a strength of 50 or more, else the tone road (NV12,
 *               NV21 and LPI422H only, 3 for others); mode 3 on the tone
 *               road stops before the fusion and leaves the four bands to
 *               QEV_Processing_GetResult. Any other mode returns 0 at once
 *               and touches nothing.
 *   fnCallback  progress callback or null: the plain road reports through
 *               every stage, 49 after fusion and 100 at its end; the tone
 *               road reports only during its first stages (up to about
 *               22), so a cancel cannot stop its bands
 *   pResultRect null, or receives on success the rectangle of the result
 *               that every aligned frame covers (edges on 16-pixel steps)
 * Returns 0; 2 for a null handle or record array, a frame count outside 2..3,
 * a result index outside 0..2 or records that do not hold the frames; 3 for a
 * format the road cannot measure or fuse; 4 out of memory or a buffer the
 * run could not build (two-frame runs); 6 cancelled; 24 when the
 * exposures are too close to fuse; 101 for a motion-grid offset beyond the
 * allowed shift; or a refused thread start's error number. A deferred run
 * still pending on the handle is dropped first. The run's buffers are
 * released whatever the outcome, except for a pending mode 3 run. */
TVH_API int32_t QEV_RunAlignHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                  OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                                  OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                  QEV_PARAM *pParam, int32_t lPerformance,
                                                  QEV_PROCESSCB fnCallback, QEV_RECT *pResultRect);

/* Tone road, mode 3: fuses band 0..3 on request (each band once); after
 * the fourth distinct band it rescales the crop rectangle, restores the luma
 * tone table and releases the run's buffers. 0 also on a handle without a
 * pending deferred run and for other band numbers; a band's failure status
 * otherwise (the band may be asked again).
 *   hMem, pExpHandle, pInImgs, lImgNum  as given to the mode 3 run
 *   pOutImgs, lResultIdx, lReserved     not read
 *   lBand       0..3, in any order; each band fuses about a quarter of the
 *               rows into the reference frame (the middle exposure) of
 *               pInImgs, where the whole result is after the fourth band */
TVH_API int32_t QEV_Processing_GetResult(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                         OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                         OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                         int32_t lReserved, int32_t lBand);

/* Per-frame hook of the device entry points, called for each frame before
 * the run; does nothing and returns 0. */
TVH_API int32_t QEV_ProcessFrames(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                  int32_t lIndex, QEV_PROCESSCB fnCallback, int32_t lReserved);

/* Frees and nulls every per-run buffer; harmless when called twice.
 *
 * Every run calls it at its end (a pending mode 3 run after its fourth
 * band) and QEV_EXP_Uninit calls it, so a caller does not need to. hMem is
 * not read. Returns 0; 4 for a null handle. */
TVH_API int32_t QEV_EXP_FreeBuffer(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);

/* Destroys an engine: frees every buffer a run left attached (also those of
 * a pending mode 3 run), its tables and the handle.
 *   hMem        the pool handle its runs were given
 * Returns 0; 4 for a null handle. */
TVH_API int32_t QEV_EXP_Uninit(MHandle hMem, QEV_EXP_HANDLE *pExpHandle);

/* ==== image records ======================================================== */

/* Record functions: 0 success, 2 bad argument, 3 unsupported format, 4 out
 * of memory. The pool handle is the last argument (null: system heap). */

/* Describes caller-owned planes: sets format, width and height and copies
 * the plane pointers and pitches of the planes the format has (one plane
 * for a code without a layout); other fields are not touched, so start from
 * a zeroed record. 2 for a null argument. */
TVH_API int32_t QEV_SetImage_UKL(OSKV_OFFSCREEN *pImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                 uint8_t *ppu8Plane[4], int32_t lPitch[4]);
/* One block holds all planes and starts at plane 0; *ppImg is null on failure.
 * Pitches are the row bytes rounded up to 4; the chroma planes of 4:2:0
 * formats have height / 2 rows. 2 for a null ppImg or a size below 1; 3 for
 * an unsupported code; 4 out of memory or a block beyond 31 bits. */
TVH_API int32_t QEV_CreateImage_UKL(OSKV_OFFSCREEN **ppImg, int32_t lWidth, int32_t lHeight, uint32_t u32Format,
                                    MHandle hMem);
/* Frees a record from QEV_CreateImage_UKL or QEV_CloneImage_UKL (its plane 0
 * block and the record) and nulls *ppImg; nothing for null. */
TVH_API void QEV_FreeImage_UKL(OSKV_OFFSCREEN **ppImg, MHandle hMem);
/* A new record (as QEV_CreateImage_UKL) holding a copy of pSrc; nothing is
 * left behind on failure. */
TVH_API int32_t QEV_CloneImage_UKL(OSKV_OFFSCREEN **ppImg, const OSKV_OFFSCREEN *pSrc, MHandle hMem);
/* Copies the pixels of pSrc into pDst: same format and size, planes present
 * and each pitch holding a row, or 2 (nothing copied). */
TVH_API int32_t QEV_CopyImage_UKL(OSKV_OFFSCREEN *pDst, const OSKV_OFFSCREEN *pSrc);

/* ==== static memory pool =================================================== */

/* Makes a first-fit pool in the caller's buffer (lMemSize bytes, of which at
 * most 2 GiB are used); null for a null or too small buffer. The buffer
 * stays the caller's: keep it while the pool is in use, free it after. */
TVH_API MHandle MMemMgrCreate(void *pMem, size_t lMemSize);
/* Ends a pool; returns 0. It frees nothing: the buffer is the caller's. */
TVH_API int32_t MMemMgrDestroy(MHandle hMem);

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_H */

/* The engine's internal interface, on request. Outside the guard so that a
 * file that asks after an earlier plain include still gets it. */
#if defined(TERVANE_HDR_INTERNAL) && !defined(TERVANE_HDR_INTERNAL_INCLUDED)
#define TERVANE_HDR_INTERNAL_INCLUDED
#include "tervane/core.h"
#include "tervane/exposure.h"
#include "tervane/primitives.h"
#include "tervane/align.h"
#include "tervane/tonemap.h"
#include "tervane/fusion.h"
#include "tervane/vision.h"
#include "tervane/deghost.h"
#include "tervane/roads.h"
#endif

/* The entry points' exported variables, on request. */
#if defined(TVH_ENTRY_VARIABLES)
#include "tervane/entry_vars.h"
#endif
