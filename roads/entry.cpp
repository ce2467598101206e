// Device entry points of the camera software, the raw frame dumps and the
// version record. Each entry point wraps one engine run on three NV12 frames.
#define TVH_ENTRY_VARIABLES 1

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "roads/run_driver.h"

extern "C" {

TVH_API int32_t lToneLength = 25;
TVH_API int32_t lBrightness = 0;
TVH_API int32_t lPerformace = 2;
TVH_API int32_t lResultImgNumber = 2;
TVH_API int32_t lCameraMode = 0;
TVH_API QEV_PROCESSCB ProcessCB = nullptr;
TVH_API QEV_PARAM ApParam = {0, 0};
TVH_API int32_t Isdump = 1;
TVH_API const char *dumppath = "";
TVH_API const void *aUserdata[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
TVH_API int32_t lMemSize = 30720;
TVH_API uint8_t *pImageData[3] = {nullptr, nullptr, nullptr};
TVH_API int32_t nWidth[3] = {0, 0, 0};
TVH_API int32_t nHeight[3] = {0, 0, 0};
TVH_API int32_t nPitch[3] = {0, 0, 0};
TVH_API MHandle memHandle = nullptr;
TVH_API void *membuffer = nullptr;
TVH_API QEV_EXP_HANDLE *phExpEffect = nullptr;
TVH_API OSKV_OFFSCREEN ImgIn[3] = {};
TVH_API OSKV_OFFSCREEN ImgOut[3] = {};
TVH_API int32_t nWidthOut = 0;
TVH_API int32_t nHeightOut = 0;
TVH_API int32_t nPitchOut = 0;
TVH_API int32_t i = 0;
TVH_API int32_t ret = 0;

} // extern "C"

namespace {

const size_t kPoolBytes = 12979200;
const int kVgaW = 640, kVgaH = 384;
const size_t kVgaLuma = (size_t)kVgaW * kVgaH;
const size_t kVgaFrame = kVgaLuma * 3 / 2;

QEV_VERSION g_version;

/* Bytes of a caller's NV12 frame: pitch x height luma bytes, then
 * height / 2 interleaved chroma rows of pitch bytes (the layout of an NV12
 * record made by QEV_CreateImage_UKL), so the last row of an odd height has
 * no chroma row. */
int64_t nv12FrameBytes(int32_t pitch, int32_t height) { return (int64_t)pitch * ((int64_t)height + height / 2); }

/* Frames of fewer rows or columns than this have no block grid to fuse over;
 * the engine's first stage refuses them too. */
const int32_t kMinFrameSide = 16;

/* The engine indexes frames with 32-bit products: a frame must be at least
 * minSide pixels on each side, its pitch cover its width and the whole NV12
 * frame fit in an i32. Every factor is below 2^31 and height + height / 2
 * below 2^32, so the 64-bit product cannot overflow. */
bool frameGeometryOk(int32_t width, int32_t height, int32_t pitch, int32_t minSide = kMinFrameSide)
{
    if (width < minSide || height < minSide || width < 1 || height < 1 || pitch < width) return false;
    return nv12FrameBytes(pitch, height) <= (int64_t)INT32_MAX;
}

void fillRecord(OSKV_OFFSCREEN *r, uint8_t *frame, int32_t width, int32_t height, int32_t pitch)
{
    memset(r, 0, sizeof *r);
    r->u32PixelArrayFormat = QEV_FMT_NV12;
    r->width = width;
    r->height = height;
    r->ppu8Plane[0] = frame;
    r->ppu8Plane[1] = frame + (size_t)pitch * height;
    r->pitch[0] = pitch;
    r->pitch[1] = pitch;
}

/* One number as sscanf("%d") reads it; 1 when a number was read. */
int scanDebugValue(const char *text, int *value)
{
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text) return 0;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *value = (int)v;
    return 1;
}

void writeDumpFile(const char *name, const OSKV_OFFSCREEN *rec, size_t lumaBytes, size_t chromaBytes)
{
    FILE *f = tv_fopen_private(name);
    if (!f) {
        tv_log(TV_LOG_ERROR, nullptr, "open file %s failed %s", name, strerror(errno));
        return;
    }
    const uint8_t *planes[2] = {rec->ppu8Plane[0], rec->ppu8Plane[1]};
    const size_t sizes[2] = {lumaBytes, chromaBytes};
    for (int k = 0; k < 2; k++) {
        size_t items = planes[k] ? fwrite(planes[k], sizes[k], 1, f) : 0;
        if (items == 0)
            tv_log(TV_LOG_WARN, nullptr, "Write less raw count to %s: %d, %d", name, (int)sizes[k], 0);
    }
    fclose(f);
}

/* Source samples and Q8 weight of output position x of dw over sw samples,
 * pixel centres aligned: (x + 0.5) * sw / dw - 0.5, clamped to the edges. */
struct BilinearTap {
    int32_t i0, i1, w;
};
inline BilinearTap bilinearTap(int x, int sw, int dw)
{
    int64_t p = ((int64_t)(2 * x + 1) * sw * 256) / (2 * (int64_t)dw) - 128;
    if (p < 0) p = 0;
    int64_t i0 = p >> 8;
    if (i0 >= sw - 1) {
        i0 = sw - 1;
        p = i0 << 8;
    }
    return BilinearTap{(int32_t)i0, (int32_t)(i0 + 1 < sw ? i0 + 1 : i0), (int32_t)(p & 255)};
}

/* Bilinear resampling of one channel (samples `step` bytes apart) between two
 * planes. Index and weight tables keep the inner loop free of division. */
bool resampleChannel(const uint8_t *src, int sw, int sh, size_t sstride, uint8_t *dst, int dw, int dh,
                     size_t dstride, int step)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return true;
    int32_t *xi = static_cast<int32_t *>(tv_malloc(sizeof(int32_t) * 3 * (size_t)dw));
    if (!xi) return false;
    int32_t *xn = xi + dw, *xw = xn + dw;
    for (int x = 0; x < dw; x++) {
        const BilinearTap t = bilinearTap(x, sw, dw);
        xi[x] = t.i0 * step;
        xn[x] = t.i1 * step;
        xw[x] = t.w;
    }
    for (int y = 0; y < dh; y++) {
        const BilinearTap t = bilinearTap(y, sh, dh);
        const int64_t y0 = t.i0, y1 = t.i1;
        const int32_t wy = t.w;
        const uint8_t *r0 = src + (size_t)y0 * sstride;
        const uint8_t *r1 = src + (size_t)y1 * sstride;
        uint8_t *out = dst + (size_t)y * dstride;
        for (int x = 0; x < dw; x++) {
            const int32_t wx = xw[x];
            const int32_t top = r0[xi[x]] * (256 - wx) + r0[xn[x]] * wx;
            const int32_t bot = r1[xi[x]] * (256 - wx) + r1[xn[x]] * wx;
            out[(size_t)x * step] = (uint8_t)((top * (256 - wy) + bot * wy + 32768) >> 16);
        }
    }
    tv_free(xi);
    return true;
}

/* NV12 frame to NV12 frame: luma, then U and V of the interleaved chroma
 * plane (width / 2 pairs per row, height / 2 rows). */
bool resampleNV12(const uint8_t *src, int sw, int sh, size_t sstride, uint8_t *dst, int dw, int dh,
                  size_t dstride)
{
    const uint8_t *sc = src + sstride * sh;
    uint8_t *dc = dst + dstride * dh;
    bool ok = resampleChannel(src, sw, sh, sstride, dst, dw, dh, dstride, 1);
    /* A source one pixel wide or high has no chroma pair to sample: neutral. */
    if (sw / 2 == 0 || sh / 2 == 0) {
        for (int y = 0; y < dh / 2; y++) memset(dc + (size_t)y * dstride, 128, (size_t)dw);
        return ok;
    }
    for (int c = 0; c < 2 && ok; c++)
        ok = resampleChannel(sc + c, sw / 2, sh / 2, sstride, dc + c, dw / 2, dh / 2, dstride, 2);
    /* An odd width leaves one byte per chroma row without a pair: neutral. */
    if (ok && (dw & 1))
        for (int y = 0; y < dh / 2; y++) dc[(size_t)y * dstride + dw - 1] = 128;
    return ok;
}

} // namespace

extern "C" TVH_API int32_t ORVOHDR(int32_t lWidth, int32_t lHeight, int32_t lAlignedWidth,
                                   int32_t lAlignedHeight, uint8_t *pIn1, uint8_t *pIn2, uint8_t *pIn3,
                                   uint8_t *pOut, int32_t lBright, int32_t lToneMapping)
{
    tv_log(TV_LOG_DEBUG, nullptr, "+++ ORVOHDR start +++");
    tv_log(TV_LOG_DEBUG, nullptr, "ORVOHDR, IWidth=%ld, IHeight=%ld, aligned_IWidth=%ld, aligned_IHeight=%ld",
           (long)lWidth, (long)lHeight, (long)lAlignedWidth, (long)lAlignedHeight);
    tv_log(TV_LOG_DEBUG, nullptr, "ORVOHDR, in1=%p, in2=%p, in3=%p, out=%p", (void *)pIn1, (void *)pIn2,
           (void *)pIn3, (void *)pOut);
    tv_log(TV_LOG_DEBUG, nullptr, "ORVOHDR, brightness=%d, tonemapping=%d", lBright, lToneMapping);
    if (!pIn1 || !pIn2 || !pIn3 || !frameGeometryOk(lWidth, lHeight, lAlignedWidth)) {
        tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR input error ---");
        return 0;
    }

    void *block = tv_malloc(kPoolBytes);
    MHandle pool = MMemMgrCreate(block, kPoolBytes);
    QEV_EXP_HANDLE *h = nullptr;
    if (QEV_EXP_Init(pool, 0, &h) != QEV_OK) {
        puts("Init Error");
        if (h) QEV_EXP_Uninit(pool, h);
        MMemMgrDestroy(pool);
        tv_free(block);
        return 0;
    }

    OSKV_OFFSCREEN in[3], out[3];
    uint8_t *frames[3] = {pIn1, pIn2, pIn3};
    for (int k = 0; k < 3; k++) {
        fillRecord(&in[k], frames[k], lWidth, lHeight, lAlignedWidth);
        QEV_ProcessFrames(pool, h, in, k, nullptr, 0);
    }
    memcpy(out, in, sizeof out);

    char prop[TV_PROP_VALUE_MAX];
    tv_property_get("hdr.debug", prop, "Unknown");
    int debug = 0;
    int numArg = scanDebugValue(prop, &debug);
    tv_log(TV_LOG_DEBUG, nullptr, "ORVOHDR, hdr.debug numArg=%d, debug_temp=%d", numArg, debug);
    if (numArg == 1) {
        if (debug & 1) DumpBuffer(1, in, 0);
        if (debug & 2) DumpBuffer(2, in, 2);
    }

    QEV_PARAM param = {lToneMapping, lBright};
    QEV_RunAlignHighDynamicRangeImage(pool, h, in, 3, out, 2, &param, 2, nullptr, nullptr);

    int32_t st = QEV_EXP_Uninit(pool, h);
    if (st != QEV_OK) {
        tv_log(TV_LOG_ERROR, nullptr, "QEV_EXP_Uninit ERROR = %ld", (long)st);
        tv_log(TV_LOG_DEBUG, nullptr, "ORVOHDR: memory free");
        MMemMgrDestroy(pool);
        tv_free(block);
        tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR error ---");
        return 1;
    }
    tv_log(TV_LOG_DEBUG, nullptr, "ORVOHDR: memory free");
    MMemMgrDestroy(pool);
    tv_free(block);

    /* A null out leaves the result in in3. */
    if (pOut && out[2].ppu8Plane[0] != pOut) {
        tv_log(TV_LOG_DEBUG, nullptr, "HDR Copy hdr image to snapshotBuffer");
        MMemCpy(pOut, pIn3, (size_t)nv12FrameBytes(lAlignedWidth, lHeight));
    }
    tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR end ---");
    return 0;
}

namespace {

/* Mode 3 on the tone road leaves its four bands to be fused on request. This
 * entry hands back one frame and no handle, so it fuses them here, then
 * moves the result from the reference frame, where the bands write it, to
 * the third frame, which is what the caller receives. */
void fetchDeferredBands()
{
    for (int32_t band = 0; band < 4; band++) {
        ret = QEV_Processing_GetResult(memHandle, phExpEffect, ImgIn, 3, ImgOut, lResultImgNumber, 0, band);
        if (ret != QEV_OK) {
            tv_log(TV_LOG_ERROR, nullptr, "HDR  QEV_Processing_GetResult ERROR = %x", (unsigned)ret);
            return;
        }
    }
    const int32_t ref = phExpEffect->lImgIndex3;
    if (ref >= 0 && ref < 2) QEV_CopyResultImage(&ImgOut[2], &ImgOut[ref], &ImgOut[2]);
}

} // namespace

extern "C" TVH_API int32_t Tervane_HDR(int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lUnused,
                                       uint8_t **ppFrames, uint8_t *pOut)
{
    (void)lUnused;
    tv_log(TV_LOG_DEBUG, nullptr, "ORVO_HDR3 start.");
    if (!ppFrames || !ppFrames[0] || !ppFrames[1] || !ppFrames[2] || !frameGeometryOk(lWidth, lHeight, lPitch)) {
        tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR input error ---");
        return 0;
    }
    if (!membuffer) {
        membuffer = tv_malloc(kPoolBytes);
        memHandle = MMemMgrCreate(membuffer, kPoolBytes);
    }
    /* A failed creation may leave a record in the variable; a stale address
     * from an earlier call must never be destroyed twice. */
    phExpEffect = nullptr;
    ret = QEV_EXP_Init(memHandle, lCameraMode, &phExpEffect);
    if (ret != QEV_OK) {
        puts("Init Error");
        if (phExpEffect) QEV_EXP_Uninit(memHandle, phExpEffect);
        phExpEffect = nullptr;
        return 0;
    }

    nWidthOut = lWidth;
    nHeightOut = lHeight;
    nPitchOut = lPitch;
    for (i = 0; i < 3; i++) {
        fillRecord(&ImgIn[i], ppFrames[i], lWidth, lHeight, lPitch);
        QEV_ProcessFrames(memHandle, phExpEffect, ImgIn, i, ProcessCB, 0);
    }
    memcpy(ImgOut, ImgIn, sizeof ImgOut);

    ApParam.lToneLength = lToneLength;
    ApParam.lBrightness = lBrightness;
    aUserdata[4] = &Isdump;
    aUserdata[5] = dumppath;

    ret = QEV_RunAlignHighDynamicRangeImage(memHandle, phExpEffect, ImgIn, 3, ImgOut, lResultImgNumber, &ApParam,
                                            lPerformace, ProcessCB, nullptr);
    if (ret != QEV_OK)
        tv_log(TV_LOG_ERROR, nullptr, "HDR  QEV_RunAlignHighDynamicRangeImage ERROR = %x", (unsigned)ret);
    else if (phExpEffect->lDeferredBands != 0)
        fetchDeferredBands();
    ret = QEV_EXP_Uninit(memHandle, phExpEffect);
    if (ret != QEV_OK) tv_log(TV_LOG_ERROR, nullptr, "HDR Uninit QEV_EXP_Uninit ERROR = %x", (unsigned)ret);
    phExpEffect = nullptr;

    MMemMgrDestroy(memHandle);
    memHandle = nullptr;
    if (membuffer) {
        tv_free(membuffer);
        membuffer = nullptr;
    }
    if (pOut && ppFrames[2] != pOut) {
        tv_log(TV_LOG_ERROR, nullptr, "HDR Copy hdr image to snapshotBuffer!");
        MMemCpy(pOut, ppFrames[2], (size_t)nv12FrameBytes(lPitch, lHeight));
    }
    tv_log(TV_LOG_DEBUG, nullptr, "ORVO_HDR3 end.");
    return 0;
}

extern "C" TVH_API int32_t ORVO_HDR3(int32_t lWidth, int32_t lHeight, int32_t lPitch, int32_t lUnused,
                                     uint8_t **ppFrames, uint8_t *pOut)
{
    if (lWidth >= kVgaW && lHeight >= kVgaH) {
        Tervane_HDR(lWidth, lHeight, lPitch, lUnused, ppFrames, pOut);
        return 0;
    }
    tv_log(TV_LOG_DEBUG, nullptr, "HDR source image size is less than VGA, resample to VGA");
    /* On this path every caller frame is width x height luma bytes followed by
     * height / 2 chroma rows of width bytes; a pitch below the width would say
     * the frames are shorter than that, so it is refused as on the other path.
     * The run itself sees 640 x 384 frames, so any frame of a pixel or more
     * has a block grid. */
    if (!ppFrames || !ppFrames[0] || !ppFrames[1] || !ppFrames[2] || !frameGeometryOk(lWidth, lHeight, lPitch, 1)) {
        tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR input error ---");
        return 0;
    }
    uint8_t *work[4];
    bool ok = true;
    for (int k = 0; k < 4; k++) {
        work[k] = static_cast<uint8_t *>(tv_malloc(kVgaFrame));
        ok = ok && work[k];
    }
    for (int k = 0; k < 3 && ok; k++)
        ok = resampleNV12(ppFrames[k], lWidth, lHeight, (size_t)lWidth, work[k], kVgaW, kVgaH, kVgaW);
    if (ok) {
        /* The run copies its result into the result frame; when it cannot
         * create the engine it copies nothing, and the caller then gets its
         * third frame back rather than uninitialised bytes. */
        MMemCpy(work[3], work[2], kVgaFrame);
        Tervane_HDR(kVgaW, kVgaH, kVgaW, (int32_t)kVgaFrame, work, work[3]);
        if (pOut) ok = resampleNV12(work[3], kVgaW, kVgaH, kVgaW, pOut, lWidth, lHeight, (size_t)lWidth);
    }
    if (!ok) tv_log(TV_LOG_ERROR, nullptr, "HDR resample to VGA failed");
    for (int k = 0; k < 4; k++) tv_free(work[k]);
    return 0;
}

extern "C" TVH_API void DumpBuffer(int32_t lMode, OSKV_OFFSCREEN *pImgs, int32_t lIndex)
{
    tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR DumpBuffer start ---");
    if (pImgs) {
        const OSKV_OFFSCREEN &r = pImgs[0];
        int64_t luma = (int64_t)r.pitch[0] * r.height, chroma = (int64_t)r.pitch[0] * (r.height / 2);
        if (luma < 0 || chroma < 0) luma = chroma = 0;
        const size_t L = (size_t)luma, K = (size_t)chroma;
        char name[128];
        if (lMode == 1) {
            for (int k = 0; k < 3; k++) {
                snprintf(name, sizeof name, "/data/hdr_input_%d_%ldx%ld.nv12", k, (long)pImgs[k].width,
                         (long)pImgs[k].height);
                writeDumpFile(name, &pImgs[k], L, K);
            }
        } else if (lMode == 2 && lIndex >= 0 && lIndex <= 2) {
            snprintf(name, sizeof name, "/data/hdr_result_%ldx%ld.nv12", (long)pImgs[lIndex].width,
                     (long)pImgs[lIndex].height);
            writeDumpFile(name, &pImgs[lIndex], L, K);
        }
    }
    tv_log(TV_LOG_DEBUG, nullptr, "--- ORVOHDR DumpBuffer end ---");
}

extern "C" TVH_API int32_t OutputYuvToFile(const void *pBuffer, char *pPrefix, int32_t lWidth, int32_t lHeight,
                                           int32_t lNumber)
{
    char name[32];
    memset(name, 0, sizeof name);
    if (!pBuffer || !pPrefix || lWidth <= 0 || lHeight <= 0) return -1;
    const double bytes = lWidth * 1.5 * lHeight;
    if (bytes > (double)INT32_MAX) return -1;
    int n = snprintf(name, sizeof name, "%s_%dx%d_%d.yuv", pPrefix, lWidth, lHeight, lNumber);
    if (n < 0 || n >= (int)sizeof name) return -1;
    FILE *f = tv_fopen_private(name);
    if (!f) return -1;
    size_t written = fwrite(pBuffer, 1, (size_t)bytes, f);
    fclose(f);
    return (int32_t)written;
}

extern "C" TVH_API QEV_VERSION *QEV_GetVersion(void)
{
    g_version.lCodebase = 2;
    g_version.lMajor = 0;
    g_version.lMinor = 12000;
    g_version.lBuild = 10;
    g_version.Version = "Tervane_HDR_2.0.12000.10";
    g_version.BuildDate = "02/06/2015";
    g_version.CopyRight = "Copyright (c) Tervane. All rights reserved.";
    return &g_version;
}

extern "C" TVH_API int32_t ORVOHDR_tervane_version(void)
{
    const QEV_VERSION *v = QEV_GetVersion();
    const char *fmt = "%s, lCodebase=%ld, lMajor=%ld, lMinor=%ld, lBuild=%ld, Version=%s, BuildDate=%s, CopyRight=%s";
    char text[512];
    int n = snprintf(text, sizeof text, fmt, "ORVOHDR_tervane_version", (long)v->lCodebase, (long)v->lMajor,
                     (long)v->lMinor, (long)v->lBuild, v->Version, v->BuildDate, v->CopyRight);
    tv_log(TV_LOG_DEBUG, nullptr, "%s", text);
    return n;
}
