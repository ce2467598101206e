/* Tone road, stage 1: while one worker per frame builds the frame's 1/8-size
 * planar 4:4:4 small image, the calling thread measures every frame,
 * assigns the roles and gathers the chroma statistics; the workers are
 * joined on every path out of the stage, so no small image is written after
 * it returns. Then the exposure test and the global alignment. Also the
 * alternative stage 1 that reuses the values of an earlier run. */
#include <cstring>

#include "align/block_maps.h"
#include "core/buffers.h"
#include "core/formats.h"
#include "core/image_record.h"
#include "core/int_math.h"
#include "core/stage.h"
#include "deghost/deghost_internal.h"
#include "exposure/exposure_checks.h"
#include "platform/platform.h"

namespace {

/* Frames below this on a side give no block grid to measure. */
const int32_t kMinFrameSide = 16;

template <typename T>
bool reattach(T *&field, size_t bytes)
{
    tv_free(field);
    field = (T *)tvh_zalloc(bytes);
    return field != nullptr;
}

/* A small-image list of an interrupted run goes before a new one is made. */
void releaseSmallList(OSKV_OFFSCREEN *&list)
{
    if (!list) return;
    for (int k = 0; k < 3; ++k) tv_free(list[k].ppu8Plane[0]);
    tvh_release(list);
}

/* Record k of the list: 0x604, sw x sh, pitch sw, planes in one zeroed
 * block (formats the downscale does not handle leave it as it is). */
bool makeSmallImage(OSKV_OFFSCREEN &s, int32_t sw, int32_t sh)
{
    const size_t plane = (size_t)sw * (size_t)sh;
    uint8_t *block = (uint8_t *)tvh_zalloc(3 * plane);
    if (!block) return false;
    s.u32PixelArrayFormat = QEV_FMT_I444;
    s.width = sw;
    s.height = sh;
    for (int k = 0; k < 3; ++k) {
        s.ppu8Plane[k] = block + k * plane;
        s.pitch[k] = sw;
    }
    return true;
}

struct Workers {
    DRAVOL_MTHREAD th[3] = {0, 0, 0};
    int32_t n = 0;

    void joinAll()
    {
        for (int32_t i = 0; i < n; ++i) {
            DRAVOL_MWaitForSingleThread(th[i], -1);
            DRAVOL_MThreadDestory(th[i]);
            th[i] = 0;
        }
    }
};

void writeMotionConstants(QEV_EXP_HANDLE *h)
{
    h->lAlignBlock = 256;
    h->lMotionBias = 128;
    h->lMotionMask = 127;
    h->lMotionShift = 8;
    h->lSubPixBits = 12;
    h->lSubPixBits0 = 16;
    h->lCellsPerBlock = 8;
}

/* Without a global alignment the later stages still index the block maps
 * and offset grids by the frame geometry: set it, with no motion. */
int32_t geometryWithoutAlignment(QEV_EXP_HANDLE *h, int32_t W, int32_t H)
{
    h->lGridW = (W + 255) / 256 + 2;
    h->lGridH = (H + 255) / 256 + 2;
    h->lCellMapW = (W + 31) / 32 + 2;
    h->lCellMapH = (H + 31) / 32 + 2;
    for (int k = 0; k < 4; ++k) h->lDeghostShift[k] = 0;
    int32_t *g[4];
    if (!tvh_zeroed_blocks(g, (size_t)h->lGridW * (size_t)h->lGridH * sizeof(int32_t))) return QEV_ERR_NOMEM;
    for (int s = 0; s < 2; ++s) {
        tv_free(h->ppGridOffsetX[s]);
        tv_free(h->ppGridOffsetY[s]);
        h->ppGridOffsetX[s] = g[2 * s];
        h->ppGridOffsetY[s] = g[2 * s + 1];
    }
    return QEV_OK;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_AlignmentByRef_Shift(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs,
                                         OSKV_OFFSCREEN *pSmallImgs, int32_t lImgNum, int32_t *pOffsets,
                                         QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pSmallImgs;
    if (!h) return QEV_ERR_PARAM;
    writeMotionConstants(h);
    if (!pInImgs) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    if (lImgNum != 3 || !tvh_aligned_format(r0.u32PixelArrayFormat)) {
        if (r0.width < 1 || r0.height < 1) return QEV_ERR_PARAM;
        return geometryWithoutAlignment(h, r0.width, r0.height);
    }
    if (!pOffsets) return QEV_ERR_PARAM;
    /* The global alignment's by-reference form: role planes, geometry of
     * record 0, the four offsets in slot order. */
    return QEV_AlignmentByRef_Global(hMem, h, pInImgs, lImgNum, pOffsets, fnCallback, pUserData);
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1_Small(MHandle hMem, QEV_EXP_HANDLE *h,
                                                            OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                            int32_t lResultIdx, int32_t lReserved,
                                                            QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved;
    (void)lResultIdx;
    (void)lReserved;
    /* The per-frame fields of the handle have three slots. */
    if (!h || !pInImgs || lImgNum < 2 || lImgNum > 3) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    const uint32_t F = r0.u32PixelArrayFormat;
    const int32_t W = r0.width, H = r0.height, pitch = r0.pitch[0];
    /* No exposure value exists for other layouts. */
    if (!tvh_measured_format(F)) return QEV_ERR_FORMAT;
    /* Every frame and output record must hold what the stages will read
     * and write, or nothing is touched. */
    const int32_t check = tvh_CheckRunRecords(pInImgs, lImgNum, pOutImgs, kMinFrameSide);
    if (check != QEV_OK) return check;
    if (!h->pDegammaTable) return QEV_ERR_NOMEM;

    /* Geometry of the run. */
    h->lWidth = W;
    h->lHeight = H;
    h->lCheckRect[2] = W;
    h->lCheckRect[3] = H;
    h->lPitch = pitch;
    h->lImgNum = lImgNum;
    h->lStatBlockW = h->lStatBlockH = 32;
    const int32_t bw = (W + 31) / 32, bh = (H + 31) / 32;
    h->lStatMapW = bw;
    h->lStatMapH = bh;
    h->pInputImgList = pInImgs;

    /* Every buffer exists before a worker starts; what was allocated stays
     * attached for the per-run release. */
    const size_t planeElems = (size_t)(bw + 2) * (size_t)(bh + 2);
    if (!reattach(h->pBlockMapStack, 12 * planeElems * sizeof(int16_t))) return QEV_ERR_NOMEM;
    if (!reattach(h->pBlockScratch, (size_t)bw * bh * sizeof(int16_t))) return QEV_ERR_NOMEM;
    releaseSmallList(h->pSmallImgList);
    /* Always three records, so the release never reads past the list. */
    h->pSmallImgList = (OSKV_OFFSCREEN *)tvh_zalloc(3 * sizeof(OSKV_OFFSCREEN));
    if (!h->pSmallImgList) return QEV_ERR_NOMEM;
    const int32_t sw = (W / 16) * 2, sh = (H / 16) * 2;
    QEV_DOWNSAMPLE_TASK task[3];
    for (int32_t i = 0; i < lImgNum; ++i) {
        if (!makeSmallImage(h->pSmallImgList[i], sw, sh)) return QEV_ERR_NOMEM;
        task[i].pSrc = &pInImgs[i];
        task[i].pDst = &h->pSmallImgList[i];
        task[i].lIndex = i;
        if (!h->ppHistY[i]) {
            h->ppHistY[i] = (uint32_t *)tvh_zalloc(3 * 256 * sizeof(uint32_t));
            if (!h->ppHistY[i]) return QEV_ERR_NOMEM;
        }
        h->ppHistU[i] = h->ppHistY[i] + 256;
        h->ppHistV[i] = h->ppHistY[i] + 512;
        if (!h->ppExposureCurve[i]) {
            h->ppExposureCurve[i] = (uint16_t *)tv_malloc(4096 * sizeof(uint16_t));
            if (!h->ppExposureCurve[i]) return QEV_ERR_NOMEM;
        }
    }

    /* One worker per frame; a frame whose worker cannot start is scaled
     * down on this thread after the measurements. */
    Workers workers;
    bool inline_[3] = {false, false, false};
    for (int32_t i = 0; i < lImgNum; ++i) {
        const DRAVOL_MTHREAD t = DRAVOL_MThreadCreate(QEV_ThreadDownSamlple, &task[i]);
        if (t)
            workers.th[workers.n++] = t;
        else
            inline_[i] = true;
    }

    double ev[3] = {0.0, 0.0, 0.0};
    uint8_t *p0[3] = {nullptr, nullptr, nullptr}, *p1[3] = {nullptr, nullptr, nullptr},
            *p2[3] = {nullptr, nullptr, nullptr};
    int16_t *const plane = h->pBlockMapStack;
    for (int32_t i = 0; i < lImgNum; ++i) {
        if (QEV_Report(h, fnCallback, pUserData) != QEV_OK) {
            workers.joinAll();
            return QEV_ERR_CANCEL;
        }
        const OSKV_OFFSCREEN &rec = pInImgs[i];
        uint16_t *map = (uint16_t *)(plane + (size_t)i * planeElems);
        p0[i] = rec.ppu8Plane[0];
        if (F == QEV_FMT_YUYV || F == QEV_FMT_UYVY)
            ev[i] = QEV_CalExposureValueYUYVAndAverage(hMem, h->ppHistY[i], h->pDegammaTable,
                                                       p0[i] + (F == QEV_FMT_UYVY ? 1 : 0), W, H, pitch, map, bw,
                                                       bh);
        else
            ev[i] = QEV_CalExposureValueYPlaneAndAverage(hMem, h->ppHistY[i], h->pDegammaTable, p0[i], W, H,
                                                         pitch, map, bw, bh);
        h->lExposureQ10[i] = tvexp::toQ10(ev[i]);
        QEV_CalExposureCurve(hMem, ev[i] > 1.0 ? ev[i] : 1.0, h->ppExposureCurve[i]);
        if (F == QEV_FMT_NV12 || F == QEV_FMT_NV21 || F == QEV_FMT_LPI422H) {
            p1[i] = rec.ppu8Plane[1];
        } else if (F == QEV_FMT_I420 || F == QEV_FMT_I422H || F == QEV_FMT_I420B) {
            p1[i] = rec.ppu8Plane[1];
            p2[i] = rec.ppu8Plane[2];
        }
        h->lProgress += 1;
    }

    QEV_CalSelectImageByExposure(h, ev, lImgNum);
    const int32_t pitch1 = r0.pitch[1], pitch2 = r0.pitch[2];
    if (lImgNum == 3)
        QEV_CalUVHist(hMem, h, h->ppHistU, h->ppHistV, p0, p1, p2, W, H, pitch, pitch1, pitch2, F);
    QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, pitch1, pitch2, F, (uint16_t *)(plane + 3 * planeElems),
                           (uint16_t *)(plane + 4 * planeElems), bw, bh, h->lImgIndex3);
    QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, pitch1, pitch2, F, (uint16_t *)(plane + 8 * planeElems),
                           (uint16_t *)(plane + 9 * planeElems), bw, bh, h->lImgIndexLow);

    for (int32_t i = 0; i < lImgNum; ++i)
        if (inline_[i]) QEV_ThreadDownSamlple(&task[i]);
    workers.joinAll();

    /* Too close only when every pair is (the one pair of two frames). */
    if (tvexp::allPairsTooClose(ev, lImgNum)) return QEV_ERR_EXPOSURE;

    std::memset(h->lGlobalOffset, 0, sizeof(QEV_OFFSET) * (size_t)lImgNum);
    const int32_t st = QEV_AlignmentByRef_Shift(hMem, h, pInImgs, h->pSmallImgList, lImgNum,
                                                &h->lGlobalOffset[0].dx, fnCallback, pUserData);
    if (st != QEV_OK) return st;

    /* Where the over frame holds another colour than the reference. */
    return tvh_OverChromaChange(h, pInImgs, lImgNum);
}

TVH_API int32_t QEV_AlignHighDynamicRangeImage_Stage1_Local(MHandle hMem, QEV_EXP_HANDLE *h,
                                                            OSKV_OFFSCREEN *pInImgs, void *pReserved,
                                                            int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                            int32_t lResultIdx, int32_t lReserved,
                                                            QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pReserved;
    (void)lImgNum;
    (void)pOutImgs;
    (void)lResultIdx;
    (void)lReserved;
    (void)fnCallback;
    (void)pUserData;
    if (!h || !pInImgs) return QEV_ERR_PARAM;
    const OSKV_OFFSCREEN &r0 = pInImgs[0];
    const uint32_t F = r0.u32PixelArrayFormat;
    const int32_t W = r0.width, H = r0.height, pitch = r0.pitch[0];
    if (W < 1 || H < 1) return QEV_ERR_PARAM;

    const double *ev = h->dExposureValue;
    QEV_CalSelectImageByExposure(h, ev, 3);
    const double d[3] = {ev[0] - ev[1], ev[0] - ev[2], ev[2] - ev[1]};
    for (double v : d)
        if (v > -0.05 && v < 0.05) return QEV_ERR_EXPOSURE;
    if (h->lImgIndex3 != 0) return QEV_ERR_EXPOSURE;

    /* The block planes are per-run buffers: they must exist, laid out for
     * this frame size, before the chroma means are written into them. */
    const int32_t bw = (W + 31) / 32, bh = (H + 31) / 32;
    if (!h->pBlockMapStack || h->lStatMapW != bw || h->lStatMapH != bh) return QEV_ERR_NOMEM;
    uint8_t *p0[3], *p1[3], *p2[3];
    for (int i = 0; i < 3; ++i) {
        p0[i] = pInImgs[i].ppu8Plane[0];
        p1[i] = pInImgs[i].ppu8Plane[1];
        p2[i] = pInImgs[i].ppu8Plane[2];
    }
    const size_t planeElems = (size_t)(bw + 2) * (size_t)(bh + 2);
    int16_t *const plane = h->pBlockMapStack;
    QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, r0.pitch[1], r0.pitch[2], F,
                           (uint16_t *)(plane + 3 * planeElems), (uint16_t *)(plane + 4 * planeElems), bw, bh, 0);
    QEV_CalNormalUVAverage(h, p0, p1, p2, W, H, pitch, r0.pitch[1], r0.pitch[2], F,
                           (uint16_t *)(plane + 8 * planeElems), (uint16_t *)(plane + 9 * planeElems), bw, bh,
                           h->lImgIndexLow);

    /* Stored offsets and grids are indexed by frame; the later stages read
     * them by role slot (low 0, over 1). */
    const int32_t lo = h->lImgIndexLow, ov = h->lImgIndexOver;
    const QEV_OFFSET offLow = h->lGlobalOffset[lo], offOver = h->lGlobalOffset[ov];
    h->lGlobalOffset[0] = offLow;
    h->lGlobalOffset[1] = offOver;
    h->lDeghostShift[0] = offLow.dx;
    h->lDeghostShift[1] = offOver.dx;
    h->lDeghostShift[2] = offLow.dy;
    h->lDeghostShift[3] = offOver.dy;
    if (lo == 2) { /* the low frame's grids are kept in slot 1 */
        int32_t *t = h->ppGridOffsetX[0];
        h->ppGridOffsetX[0] = h->ppGridOffsetX[1];
        h->ppGridOffsetX[1] = t;
        t = h->ppGridOffsetY[0];
        h->ppGridOffsetY[0] = h->ppGridOffsetY[1];
        h->ppGridOffsetY[1] = t;
    }
    if (tvh_imax(tvh_iabs(offLow.dy), tvh_iabs(offOver.dy)) > 64 ||
        tvh_imax(tvh_iabs(offLow.dx), tvh_iabs(offOver.dx)) > 64)
        h->lFusionMode = 5;

    /* The built set-up takes only the frame size; the format, pitch and
     * callback of the stage are not needed by it. */
    return QEV_Alignment3Image_SLGlobal(hMem, h, W, H);
}

} // extern "C"
