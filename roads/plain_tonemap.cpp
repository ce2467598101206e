/* Plain road, tone mapping: strengths and tone tables for the run on the
 * calling thread, the format's local gain, then the rows above lSplitRow on a
 * worker and the rest on the calling thread. */
#include <string.h>

#include "core/int_math.h"
#include "roads/plain_tonemap.h"
#include "core/stage.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

inline int32_t sat32(int64_t v)
{
    return v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? (int32_t)(-2147483647 - 1) : (int32_t)v);
}

struct Strengths {
    int32_t A, S, D, G;
};

Strengths strengths(const QEV_EXP_HANDLE *h, int32_t T)
{
    const int64_t t = T;
    Strengths s;
    if (t < 50) {
        s.A = t < 26 ? 10 : sat32(2 * t - 50);
        s.S = 0;
        s.D = 0;
        s.G = sat32(t + 10);
    } else {
        s.A = sat32(2 * (t - 50));
        s.S = sat32((int64_t)h->lShadowStats[3] + 2 * t - 50);
        s.D = sat32(2 * (t - 50));
        s.G = sat32(t + 30);
    }
    /* a strong colour difference between the frames tames the saturation */
    if (tvh_iabs64(h->lUVTable[1]) + tvh_iabs64(h->lUVTable[4]) > 15) s.S = sat32(t - 50 > 0 ? t - 50 : 0);
    return s;
}

/* The worker's copy of the block with room for its result. */
struct WorkerBlock {
    QEV_TONE_BLOCK blk;
    int32_t status;
};

enum Half { WORKER_HALF, CALLER_HALF };

/* Size the tone services map: the target record's, but never past the
 * processing rectangle. Only its rows and columns were fused; with a result
 * index other than 2 the record keeps the frame's size, and the rows and
 * columns outside would be mapped from planes the fusion never wrote (or,
 * below the rectangle, read past them). They keep the record's pixels. */
void mapped_size(const QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *t, int32_t *w, int32_t *ht)
{
    *w = t->width;
    *ht = t->height;
    if (h->lProcRect[2] > 0 && h->lProcRect[2] < *w) *w = h->lProcRect[2];
    if (h->lProcRect[3] > 0 && h->lProcRect[3] < *ht) *ht = h->lProcRect[3];
}

/* Runs the target format's row service for one half; formats without a
 * tone service give 0. */
int32_t run_half(const QEV_TONE_BLOCK *b, Half half, QEV_PROCESSCB cb)
{
    QEV_EXP_HANDLE *h = b->pExpHandle;
    OSKV_OFFSCREEN *t = b->pTarget;
    if (!h || !t) return QEV_ERR_PARAM;
    MHandle m = b->hMem;
    OSKV_OFFSCREEN *o = b->pOutImgs;
    void *u = b->pUserData;
    int32_t w, ht;
    mapped_size(h, t, &w, &ht);
    const bool first = half == WORKER_HALF;
    switch (t->u32PixelArrayFormat) {
    case QEV_FMT_YUYV:
        return first ? QEV_TonemapYUYV422_stage1(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], 0, cb, u)
                     : QEV_TonemapYUYV422_stage2(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], 0, cb, u);
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        return first ? QEV_TonemapNV21NV12_stage1(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                                  t->ppu8Plane[1], 0, cb, u)
                     : QEV_TonemapNV21NV12_stage2(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                                  t->ppu8Plane[1], 0, cb, u);
    case QEV_FMT_LPI422H:
        return first ? QEV_TonemapLPI422H_stage1(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                                 t->ppu8Plane[1], 0, cb, u)
                     : QEV_TonemapLPI422H_stage2(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                                 t->ppu8Plane[1], 0, cb, u);
    case QEV_FMT_I420:
    case QEV_FMT_I420B:
        return first ? QEV_TonemapI420_stage1(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                              t->ppu8Plane[1], t->pitch[2], t->ppu8Plane[2], 0, cb, u)
                     : QEV_TonemapI420_stage2(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                              t->ppu8Plane[1], t->pitch[2], t->ppu8Plane[2], 0, cb, u);
    case QEV_FMT_I422H:
        return first ? QEV_TonemapI422H_stage1(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                               t->ppu8Plane[1], t->pitch[2], t->ppu8Plane[2], h->lToneDetail,
                                               cb, u)
                     : QEV_TonemapI422H_stage2(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                               t->ppu8Plane[1], t->pitch[2], t->ppu8Plane[2], h->lToneDetail,
                                               cb, u);
    default:
        return QEV_OK;
    }
}

int32_t run_local(const QEV_TONE_BLOCK *b, int32_t G)
{
    QEV_EXP_HANDLE *h = b->pExpHandle;
    OSKV_OFFSCREEN *t = b->pTarget;
    MHandle m = b->hMem;
    OSKV_OFFSCREEN *o = b->pOutImgs;
    QEV_PROCESSCB cb = b->fnCallback;
    void *u = b->pUserData;
    int32_t w, ht;
    mapped_size(h, t, &w, &ht);
    switch (t->u32PixelArrayFormat) {
    case QEV_FMT_YUYV:
        return QEV_TonemapYUYV422_Local(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], G, cb, u);
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        return QEV_TonemapNV21NV12_Local(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                         t->ppu8Plane[1], G, cb, u);
    case QEV_FMT_LPI422H:
        return QEV_TonemapLPI422H_Local(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1],
                                        t->ppu8Plane[1], G, cb, u);
    case QEV_FMT_I420:
    case QEV_FMT_I420B:
        return QEV_TonemapI420_Local(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1], t->ppu8Plane[1],
                                     t->pitch[2], t->ppu8Plane[2], G, cb, u);
    case QEV_FMT_I422H:
        return QEV_TonemapI422H_Local(m, h, o, w, ht, t->pitch[0], t->ppu8Plane[0], t->pitch[1], t->ppu8Plane[1],
                                      t->pitch[2], t->ppu8Plane[2], G, cb, u);
    default:
        return QEV_OK;
    }
}

/* Stage 1; *composed tells whether the brightness step ran, so that the
 * driver knows the saved copy of the luma table is this run's. */
int32_t stage1(const QEV_TONE_BLOCK *b, bool *composed)
{
    *composed = false;
    QEV_EXP_HANDLE *h = b->pExpHandle;
    OSKV_OFFSCREEN *t = b->pTarget;
    if (!h || !t) return QEV_ERR_PARAM;
    const int32_t T = (int32_t)b->lToneLen, B = (int32_t)b->lBright;
    h->lToneLength = T;
    h->lBrightness = B;
    const Strengths s = strengths(h, T);
    const uint32_t F = t->u32PixelArrayFormat;

    if (b->lResultIdx == 2) {
        t->width = h->lProcRect[2];
        t->height = h->lProcRect[3];
        if (F != QEV_FMT_YUYV) {
            if (F >= QEV_FMT_NV12 && F <= QEV_FMT_LPI422H) h->lLineLenU = h->lLineLen;
            else h->lLineLenU = h->lLineLenV = h->lLineLen / 2;
        }
    } else {
        if (b->pOutImgs) h->lLineLen = b->pOutImgs[0].width;
        if (F == QEV_FMT_NV12 || F == QEV_FMT_NV21) h->lLineLenU = h->lLineLen;
        else h->lLineLenU = h->lLineLenV = h->lLineLen / 2;
    }

    int32_t st = QEV_InitContrastTable(h, b->hMem, s.A);
    if (st == QEV_OK)
        st = T < 50 ? QEV_InitSaturationTable(h, b->hMem, s.S) : QEV_InitSaturationTableArt(h, b->hMem, s.S);
    if (st == QEV_OK) {
        st = QEV_SetTonemapDetail(b->hMem, h, 0, B, s.D);
        /* a refused brightness step saved no copy: nothing to put back */
        *composed = st == QEV_OK;
    }
    if (st != QEV_OK) return st;
    h->lToneBrightness = B;
    h->lToneDetail = T;
    return run_local(b, s.G);
}

/* Puts back the luma table from the copy the brightness step saved. */
void restore_luma(QEV_EXP_HANDLE *h)
{
    if (h && h->pLumaToneLUT) memcpy(h->pLumaToneLUT, h->pLumaToneLUT + 4352, 4096);
}

void *worker_entry(void *p)
{
    WorkerBlock *wb = (WorkerBlock *)p;
    wb->status = run_half(&wb->blk, WORKER_HALF, nullptr);
    return nullptr;
}

QEV_TONE_BLOCK make_block(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *o, int32_t idx, OSKV_OFFSCREEN *t,
                          int32_t T, int32_t B, QEV_PROCESSCB cb, void *u)
{
    QEV_TONE_BLOCK b;
    b.hMem = hMem;
    b.pExpHandle = h;
    b.pOutImgs = o;
    b.lResultIdx = idx;
    b.pTarget = t;
    b.lToneLen = T;
    b.lBright = B;
    b.fnCallback = cb;
    b.pUserData = u;
    return b;
}

} // namespace

extern "C" {

/* Strengths, row lengths, tone tables and the format's local gain. Returns
 * the first failing status of the tables or of the local-gain set-up. */
TVH_API int32_t QEV_TonemapHighDynamicRangeImage_stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                        OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                        OSKV_OFFSCREEN *pTarget, int32_t lToneLen,
                                                        int32_t lBright, QEV_PROCESSCB fnCallback,
                                                        void *pUserData)
{
    QEV_TONE_BLOCK b = make_block(hMem, pExpHandle, pOutImgs, lResultIdx, pTarget, lToneLen, lBright,
                                  fnCallback, pUserData);
    bool composed;
    return stage1(&b, &composed);
}

/* Worker half: rows 0 .. lSplitRow - 1, without a callback. */
TVH_API int32_t QEV_TonemapHighDynamicRangeImage2_1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                    OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                    OSKV_OFFSCREEN *pTarget, int32_t lToneLen, int32_t lBright,
                                                    QEV_PROCESSCB fnCallback, void *pUserData)
{
    QEV_TONE_BLOCK b = make_block(hMem, pExpHandle, pOutImgs, lResultIdx, pTarget, lToneLen, lBright,
                                  fnCallback, pUserData);
    return run_half(&b, WORKER_HALF, fnCallback);
}

/* Caller half: rows lSplitRow .. height - 1. */
TVH_API int32_t QEV_TonemapHighDynamicRangeImage2_2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                    OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                    OSKV_OFFSCREEN *pTarget, int32_t lToneLen, int32_t lBright,
                                                    QEV_PROCESSCB fnCallback, void *pUserData)
{
    QEV_TONE_BLOCK b = make_block(hMem, pExpHandle, pOutImgs, lResultIdx, pTarget, lToneLen, lBright,
                                  fnCallback, pUserData);
    return run_half(&b, CALLER_HALF, fnCallback);
}

TVH_API void *QEV_ThreadTonemap(void *pBlock)
{
    const QEV_TONE_BLOCK *b = (const QEV_TONE_BLOCK *)pBlock;
    if (b) run_half(b, WORKER_HALF, nullptr);
    return nullptr;
}

TVH_API int32_t QEV_TonemapHighDynamicRangeImage(MHandle hMem, QEV_EXP_HANDLE *pExpHandle,
                                                 OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx,
                                                 OSKV_OFFSCREEN *pTarget, int32_t lToneLen, int32_t lBright,
                                                 QEV_PROCESSCB fnCallback, void *pUserData)
{
    if (!pExpHandle || !pTarget) return QEV_ERR_PARAM;
    QEV_EXP_HANDLE *h = pExpHandle;
    WorkerBlock wb;
    wb.blk = make_block(hMem, h, pOutImgs, lResultIdx, pTarget, lToneLen, lBright, fnCallback, pUserData);
    wb.status = QEV_OK;

    bool composed = false;
    int32_t st = stage1(&wb.blk, &composed);
    if (st != QEV_OK) {
        /* without tables or a gain grid the rows would stay unwritten */
        if (composed) restore_luma(h);
        return st;
    }

    pthread_t th;
    int err = tv_thread_create(&th, worker_entry, &wb);
    if (err != 0) {
        restore_luma(h);
        return err;
    }
    int32_t st2 = run_half(&wb.blk, CALLER_HALF, fnCallback);
    pthread_join(th, nullptr);
    restore_luma(h);

    if (st2 != QEV_OK) return st2;
    if (wb.status != QEV_OK) return wb.status;
    h->lProgress = 100;
    return QEV_Report(h, fnCallback, pUserData);
}

} // extern "C"
