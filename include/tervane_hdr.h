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

/* ==== threads and events =================================================== */

/* ==== image records ======================================================== */

/* ==== engine lifecycle, tables, run driver, roads ========================== */

/* ==== device entry points, exported variables, version ===================== */

/* ==== exposure analysis ==================================================== */

/* ==== image primitives ===================================================== */

/* ==== bitmap and block alignment =========================================== */

/* ==== tone mapping ========================================================= */

/* ==== fusion framework and semi-planar fusion ============================== */

#ifdef __cplusplus
}
#endif

#endif /* TERVANE_HDR_H */
