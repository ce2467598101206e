/* Pre-combine preparation: between alignment and fusion, turns the per-frame
 * and per-block results of the earlier stages into the tables and buffers
 * the per-row fusion reads (combine LUT blocks, fixed-point offset grids and
 * slopes, block delta planes, the fused plane set, per-worker row buffers),
 * and the two wrappers that add the other workers' buffers: the plain road's
 * (second worker and delay rings) and the tone road's (workers 2 to 4).
 * Runs on the calling thread before any fusion worker starts. */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "align/block_maps.h"
#include "core/buffers.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "platform/platform.h"

#include <string.h>

namespace {

const char kTag[] = "Tervane-HDR";

/* Frees the buffers a failed step allocated but had not attached yet. */
void free_all(void **ptrs, int n)
{
    for (int i = 0; i < n; i++) tv_free(ptrs[i]);
}

inline size_t align_up(size_t n) { return (n + TVF_DIRECT_ALIGN - 1) & ~(size_t)(TVF_DIRECT_ALIGN - 1); }

/* Lays a run-list set into its block: low list, over list, segment starts,
 * segment states (each list with room for a whole row of transitions). */
int32_t attach_run_list(QEV_RUNLIST *rl, int32_t bw, size_t bytes)
{
    if (!rl->lowX) {
        rl->lowX = (int32_t *)tvh_zalloc(bytes);
        if (!rl->lowX) return QEV_ERR_NOMEM;
    }
    const int32_t runs = tvf_run_capacity(bw), segs = tvf_segment_capacity(bw);
    rl->overX = rl->lowX + runs;
    rl->third = rl->overX + runs;
    rl->fourth = rl->third + segs;
    return QEV_OK;
}

size_t run_list_bytes(int32_t bw, int32_t perBlock)
{
    const size_t need = (size_t)(2 * tvf_run_capacity(bw) + 2 * tvf_segment_capacity(bw)) * sizeof(int32_t);
    const size_t nominal = (size_t)perBlock * (size_t)bw;
    return nominal > need ? nominal : need;
}

/* Four weight rows of `len` entries, all or none. */
bool alloc_weight_rows(int16_t *(&rows)[4], int32_t len)
{
    return tvh_zeroed_blocks(rows, (size_t)len * sizeof(int16_t));
}

void attach_weight_rows(int16_t *dst[4], int16_t *rows[4])
{
    for (int i = 0; i < 4; i++) {
        tv_free(dst[i]);
        dst[i] = rows[i];
    }
}

/* Shift of a 16-bit LUT entry by a signed count (negative: right), keeping
 * its low 16 bits. */
void shift_section(uint16_t *s, int32_t count)
{
    if (count == 0) return;
    for (int v = 0; v < 256; v++) {
        uint32_t e = s[v];
        e = count > 0 ? (count < 16 ? e << count : 0u) : (count > -16 ? e >> -count : 0u);
        s[v] = (uint16_t)e;
    }
}

inline uint16_t deg(const uint16_t *degamma, int32_t v)
{
    const uint16_t d = degamma[tvh_clampi(v, 0, 255)];
    return d > 4095 ? 4095 : d;
}

bool valid_index(int32_t i) { return i >= 0 && i <= 2; }

/* Ring mode lays the 16-bit half planes over the planes of output records 0
 * and 1. A processing height whose last half-plane row would end past a plane
 * (an odd height, or a 4:2:0 height of 4n + 2 such as 750) runs in direct mode
 * instead: same result, and nothing written past the caller's frame. */
bool half_planes_fit(uint32_t format, int32_t rows, int32_t height)
{
    const bool nv = format == QEV_FMT_NV12 || format == QEV_FMT_NV21 || format == QEV_FMT_I420 ||
                    format == QEV_FMT_I420B;
    const int32_t lumaRows = (rows + 1) / 2, chromaRows = nv ? (rows + 3) / 4 : (rows + 1) / 2;
    /* the half planes lie over the caller's planes, whose 4:2:0 chroma has
     * height / 2 rows (the record layout), not the engine's own (height + 1) / 2 */
    const int32_t callerChroma = nv ? height / 2 : height;
    return 2 * lumaRows <= tvf_direct_rows(format, 0, height) && 2 * chromaRows <= callerChroma;
}

/* Ring mode moves a fused row out over the input frames 128 rows after it
 * was fused; a vertical offset (global plus local, whole pixels) that reaches
 * that far would read rows already overwritten. Such runs fuse in direct
 * mode. */
bool offsets_within_ring(const QEV_EXP_HANDLE *h, const int32_t *globalOffset)
{
    enum { REACH = 128 - 4 };
    const size_t n = (size_t)(h->lGridW > 0 ? h->lGridW : 0) * (size_t)(h->lGridH > 0 ? h->lGridH : 0);
    for (int s = 0; s < 2; s++) {
        const int64_t g = globalOffset[2 * s + 1];
        if (g > REACH || g < -REACH) return false;
        const int32_t *grid = h->ppGridOffsetY[s];
        if (!grid) continue;
        for (size_t k = 0; k < n; k++)
            if (g + grid[k] > REACH || g + grid[k] < -REACH) return false;
    }
    return true;
}

/* Ring mode reads and writes the planes of output records 0 and 1 as 16-bit
 * elements; a plane that does not start on an even address (legal for an
 * 8-bit frame) runs in direct mode instead. */
bool planes_hold_16bit(const OSKV_OFFSCREEN *pOutImgs)
{
    for (int r = 0; r < 2; r++)
        for (int k = 0; k < 3; k++)
            if ((uintptr_t)pOutImgs[r].ppu8Plane[k] & 1u) return false;
    return true;
}

/* Size and layout of the dedicated direct-mode planes. */
struct DirectLayout {
    size_t offset[3];
    size_t bytes;
    bool present[3];
};

DirectLayout direct_layout(const OSKV_OFFSCREEN &rec, int32_t lumaPitch, int32_t rows)
{
    DirectLayout d{};
    const uint32_t f = rec.u32PixelArrayFormat;
    const bool semiPlanar = f == QEV_FMT_NV12 || f == QEV_FMT_NV21 || f == QEV_FMT_LPI422H;
    const int32_t p0 = rec.pitch[0] > lumaPitch ? rec.pitch[0] : lumaPitch;
    for (int k = 0; k < 3; k++) {
        int32_t pk = k == 0 ? p0 : rec.pitch[k];
        if (k == 1 && semiPlanar && pk < p0) pk = p0;
        d.present[k] = k == 0 || (rec.ppu8Plane[k] != nullptr && pk > 0);
        d.offset[k] = d.bytes;
        if (d.present[k]) d.bytes += align_up((size_t)tvf_direct_rows(f, k, rows) * (size_t)pk * 2u);
    }
    return d;
}

int32_t report(QEV_EXP_HANDLE *h, QEV_PROCESSCB cb, void *user)
{
    if (!cb) return QEV_OK;
    h->lProgress += 2;
    return cb(h->lProgress, 0, user) == QEV_ERR_CANCEL ? QEV_ERR_CANCEL : QEV_OK;
}

/* A ring block: Y, first and second chroma parts of TVF_RING_ROWS rows. */
int32_t attach_ring(uint16_t *ring[3], int32_t p0, int32_t p1, int32_t p2)
{
    tvf_release_ring(ring);
    const size_t part = 2u * TVF_RING_ROWS;
    size_t bytes = part * 3u * (size_t)p0;
    const size_t need = part * ((size_t)p0 + (size_t)p1 + (size_t)p2);
    if (need > bytes) bytes = need;
    ring[0] = (uint16_t *)tvh_zalloc(bytes);
    if (!ring[0]) return QEV_ERR_NOMEM;
    ring[1] = ring[0] + TVF_RING_ROWS * (size_t)p0;
    ring[2] = ring[1] + TVF_RING_ROWS * (size_t)p1;
    return QEV_OK;
}

int32_t positive(int32_t v) { return v > 0 ? v : 0; }

/* Buffers of one further worker: run lists and delta rows (kept when present
 * unless `fresh`), weight rows, warped rows. */
int32_t add_worker(QEV_EXP_HANDLE *h, int k, QEV_RUNLIST *runs, bool fresh, size_t runBytes, size_t deltaBytes,
                   size_t warpBytes, int16_t *weightDst[4], int32_t weightLen)
{
    const int32_t bw = h->lStatMapW + 2;
    if (fresh) {
        tvh_release(runs->lowX);
        tvh_release(h->ppDeltaRows[k]);
    }
    if (attach_run_list(runs, bw, runBytes) != QEV_OK) return QEV_ERR_NOMEM;
    if (!h->ppDeltaRows[k]) {
        h->ppDeltaRows[k] = (int16_t *)tvh_zalloc(deltaBytes);
        if (!h->ppDeltaRows[k]) return QEV_ERR_NOMEM;
    }
    int16_t *rows[4];
    if (!alloc_weight_rows(rows, weightLen)) return QEV_ERR_NOMEM;
    attach_weight_rows(weightDst, rows);
    tvh_release(h->ppWarpRows[k]);
    h->ppWarpRows[k] = (uint8_t *)tvh_zalloc(warpBytes);
    return h->ppWarpRows[k] ? QEV_OK : QEV_ERR_NOMEM;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_BlendingImageYUYVPreStage(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY, int32_t lImgNum,
                                              OSKV_OFFSCREEN *pOutImgs, int32_t lResultIdx, int32_t lWidth,
                                              int32_t lHeight, int32_t lPitch, int32_t *pProcRect, int32_t lReserved0,
                                              int32_t *pExposure, int32_t lReserved1, int32_t *pGlobalOffset)
{
    (void)ppPlaneY;
    (void)pExposure;
    (void)lReserved0;
    (void)lReserved1;
    if (!h) return QEV_ERR_PARAM;

    /* inputs */
    if (!h->pDivideTable || !h->pRatioTable || !h->pDegammaTable || !h->pLumaToneLUT || !h->pMapRefY ||
        !h->pMapLowShadowY || !h->pMapRefHighlightY || !h->pCellWeightLow || !h->pCellWeightRef ||
        !h->pCellWeightOver)
        return QEV_ERR_NOMEM;
    /* what the later steps read as well */
    const int32_t low = h->lImgIndexLow, over = h->lImgIndexOver, ref = h->lImgIndex3;
    if (!h->pGammaTable8 || !h->pBlockMapStack || !valid_index(low) || !valid_index(over) || !valid_index(ref) ||
        !h->ppExposureCurve[low] || !h->ppExposureCurve[over] || !h->ppExposureCurve[ref])
        return QEV_ERR_NOMEM;
    if (!pOutImgs || !pProcRect || !pGlobalOffset || lWidth <= 0 || lHeight <= 0 || h->lStatMapW < 1 ||
        h->lStatMapH < 1)
        return QEV_ERR_PARAM;
    /* The processing rectangle must lie in the frame: every row walk and the
     * weight-row length trust it. */
    const int32_t left = pProcRect[0], top = pProcRect[1], rw = pProcRect[2], rh = pProcRect[3];
    if (left < 0 || top < 0 || rw < 0 || rh < 0 || (int64_t)left + rw > lWidth || (int64_t)top + rh > lHeight)
        return QEV_ERR_PARAM;
    const int32_t bw = h->lStatMapW + 2, bh = h->lStatMapH + 2;
    const size_t mapCells = (size_t)bw * (size_t)bh;
    const int32_t W = lWidth;
    const int32_t weightLen = left + rw;
    const bool direct = lResultIdx != 2 || !half_planes_fit(pOutImgs[0].u32PixelArrayFormat, rh, lHeight) ||
                        !offsets_within_ring(h, pGlobalOffset) || !planes_hold_16bit(pOutImgs);

    /* worker 1's run lists */
    if (attach_run_list(&h->pRunListT1, bw, run_list_bytes(bw, 40)) != QEV_OK) return QEV_ERR_NOMEM;

    /* every buffer of this stage, all or none */
    enum { DELTA, LUT, LUTNEW, WARP, DIRECT, SLOPE0, NBUF = SLOPE0 + 6 };
    void *buf[NBUF] = {};
    int16_t *weight[4] = {};
    const size_t deltaBytes = ((size_t)W + 64) * 8;
    DirectLayout dl{};
    if (direct) dl = direct_layout(pOutImgs[0], lPitch, top + rh);
    bool ok = (buf[DELTA] = tvh_zalloc(deltaBytes)) != nullptr;
    ok = ok && alloc_weight_rows(weight, weightLen);
    ok = ok && (buf[LUT] = tvh_zalloc(TVF_LUT_BYTES)) != nullptr;
    ok = ok && (buf[LUTNEW] = tvh_zalloc(TVF_LUT_BYTES)) != nullptr;
    ok = ok && (buf[WARP] = tvh_zalloc(((size_t)W + 64) * 16)) != nullptr;
    ok = ok && (!direct || (buf[DIRECT] = tvh_zalloc(dl.bytes)) != nullptr);
    const int32_t gw = h->lGridW, gh = h->lGridH;
    bool slot[3] = {};
    for (int s = 0; s < 3 && ok; s++) {
        slot[s] = h->ppGridOffsetX[s] && h->ppGridOffsetY[s] && gw > 0 && gh > 0;
        if (!slot[s]) continue;
        const size_t bytes = (size_t)gw * (size_t)gh * sizeof(int32_t);
        ok = (buf[SLOPE0 + 2 * s] = tvh_zalloc(bytes)) != nullptr &&
             (buf[SLOPE0 + 2 * s + 1] = tvh_zalloc(bytes)) != nullptr;
    }
    /* Until they are attached below, the buffers are this stage's to free. */
    auto releaseAll = [&]() {
        if (weight[0]) {
            for (int i = 0; i < 4; i++) tv_free(weight[i]);
        }
        free_all(buf, NBUF);
        return QEV_ERR_NOMEM;
    };
    if (!ok) return releaseAll();

    /* grids: (global + local) x 256, slopes in whole pixels per cell */
    const int32_t mshift = tvh_clampi(h->lMotionShift, 0, 31);
    for (int s = 0; s < 3; s++) {
        if (!slot[s]) continue;
        int32_t *grids[2] = {h->ppGridOffsetX[s], h->ppGridOffsetY[s]};
        int32_t *slopes[2] = {(int32_t *)buf[SLOPE0 + 2 * s], (int32_t *)buf[SLOPE0 + 2 * s + 1]};
        for (int axis = 0; axis < 2; axis++) {
            int32_t *g = grids[axis];
            const uint32_t off = (uint32_t)pGlobalOffset[2 * s + axis];
            const size_t n = (size_t)gw * (size_t)gh;
            for (size_t k = 0; k < n; k++) g[k] = (int32_t)((uint32_t)g[k] + off);
            for (int32_t r = 0; r < gh; r++) {
                const int32_t *gr = g + (ptrdiff_t)r * gw;
                int32_t *sr = slopes[axis] + (ptrdiff_t)r * gw;
                for (int32_t c = 0; c + 1 < gw; c++) sr[c] = (int32_t)((uint32_t)gr[c + 1] - (uint32_t)gr[c]);
            }
            for (size_t k = 0; k < n; k++) g[k] = (int32_t)((uint32_t)g[k] << mshift);
        }
    }

    /* unshifted curve sections: the change maps read them as 12-bit */
    uint16_t *lut = (uint16_t *)buf[LUT], *lutNew = (uint16_t *)buf[LUTNEW];
    const uint16_t *dg = h->pDegammaTable;
    const uint16_t *curve[3] = {h->ppExposureCurve[low], h->ppExposureCurve[over], h->ppExposureCurve[ref]};
    for (int v = 0; v < 256; v++) {
        lut[TVF_LUT_LOW + v] = curve[0][deg(dg, v)];
        lut[TVF_LUT_OVER + v] = curve[1][deg(dg, v)];
        lut[TVF_LUT_REF + v] = curve[2][deg(dg, v)];
    }

    /* change maps */
    if (lImgNum == 3) {
        QEV_LumOverChange(h, h->pMapLowShadowY, h->pMapRefHighlightY, bw, bh, lut, h->pGammaTable8);
        /* Unsmoothed change maps would step at block edges: a smoothing
         * that cannot run ends the stage. */
        if (QEV_BoxBlur(hMem, h->pMapRefHighlightY, bw, bh, 1, 1) != QEV_OK) return releaseAll();
    } else {
        memset(h->pMapRefY, 0, mapCells * sizeof(int16_t));
    }
    QEV_LumChange(h->pMapLowShadowY, h->pMapRefY, bw, bh, lut, h->pGammaTable8, h->lAnalysisExtra ? 2 : 0);
    int16_t *plane11 = h->pBlockMapStack + 11 * mapCells;
    QEV_RemoveLumChangeIsolateBlock(h->pMapLowShadowY, plane11, bw, bh, 20);
    memcpy(h->pMapLowShadowY, plane11, mapCells * sizeof(int16_t));
    if (QEV_BoxBlur(hMem, h->pMapLowShadowY, bw, bh, 1, 1) != QEV_OK) return releaseAll();
    /* without memory for its mask the colour check is left out */
    if (h->lHighlightCheck &&
        QEV_BlendingImage_UVRegion(hMem, h, h->pMapDeltaU, h->pMapDeltaV, h->pMapRefY, h->pMapU3, h->pMapV4,
                                   h->lCellMapW, h->lCellMapH) != QEV_OK)
        tv_note_fallback();

    /* curve sections to the fusion scale */
    shift_section(lut + TVF_LUT_LOW, h->lOutShift);
    if (lImgNum != 2) shift_section(lut + TVF_LUT_REF, h->lOutShift - h->lHighlightLevel);

    /* tone road: deghost weights over the combine-block maps */
    if (h->lRunPath != 10) {
        int16_t *maps[3] = {h->pCellWeightLow, h->pCellWeightOver, h->pCellWeightRef};
        for (int i = 0; i < 3; i++)
            if (h->ppThumbWeight[i]) memcpy(maps[i], h->ppThumbWeight[i], mapCells * sizeof(int16_t));
        /* The ghost tests of the small images judge by luma; over-frame
         * blocks of another colour go to the reference as well. */
        tvh_GiveColourGhostsToRef(h, h->pCellWeightRef, h->pCellWeightOver, bw, bh);
        if (h->GhostSmall) {
            const uint32_t *match = h->ppHistMatchLUT[0];
            for (int v = 0; v < 256; v++) {
                const uint32_t m = match ? match[v] : (uint32_t)v;
                lutNew[TVF_LUT_LOW + v] = (uint16_t)(4 * deg(dg, v));
                lutNew[TVF_LUT_OVER + v] = (uint16_t)(4 * deg(dg, m > 255 ? 255 : (int32_t)m));
                lutNew[TVF_LUT_REF + v] = (uint16_t)(4 * deg(dg, v));
            }
        }
    }

    /* luma weights and reciprocals */
    memcpy(lut + TVF_LUT_WEIGHT, h->pRatioTable, 256 * sizeof(uint16_t));
    memcpy(lutNew + TVF_LUT_WEIGHT, h->pRatioTable, 256 * sizeof(uint16_t));
    const int32_t frames = tvh_clampi(h->lImgNum, 0, 3);
    for (int32_t k = 0; k <= 256 * frames; k++) {
        const uint16_t rk = (uint16_t)(uint32_t)h->pDivideTable[k];
        lut[TVF_LUT_RECIP + k] = rk;
        lutNew[TVF_LUT_RECIP + k] = rk;
    }

    /* slopes, row length, fused plane set, tone output planes */
    for (int s = 0; s < 3; s++) {
        tvh_release(h->ppSlopeX[s]);
        tvh_release(h->ppSlopeY[s]);
        h->ppSlopeX[s] = (uint32_t *)buf[SLOPE0 + 2 * s];
        h->ppSlopeY[s] = (uint32_t *)buf[SLOPE0 + 2 * s + 1];
    }
    h->lLineLen = W;
    if (direct) {
        /* The 16-bit rows need twice the bytes of an 8-bit plane: they get
         * their own planes instead of overrunning output record 0. */
        tvh_release(h->pWeightScratch);
        h->pWeightScratch = (uint8_t *)buf[DIRECT];
        for (int k = 0; k < 3; k++) {
            h->ppFused16[2 * k] = nullptr;
            h->ppFused16[2 * k + 1] = dl.present[k] ? (uint16_t *)(h->pWeightScratch + dl.offset[k]) : nullptr;
        }
    } else {
        for (int k = 0; k < 3; k++) {
            h->ppFused16[2 * k] = (uint16_t *)pOutImgs[1].ppu8Plane[k];
            h->ppFused16[2 * k + 1] = (uint16_t *)pOutImgs[0].ppu8Plane[k];
        }
    }
    h->pImageDataYTone = pOutImgs[ref].ppu8Plane[0];
    h->pImageDataUTone = pOutImgs[ref].ppu8Plane[1];
    h->pImageDataVTone = pOutImgs[ref].ppu8Plane[2];

    /* log where the tone rows write: the reference output record */
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->lImgIndex3=%d\n", ref);
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->pImageDataYTone=0x%x\n", (unsigned)(uintptr_t)h->pImageDataYTone);
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->pImageDataUTone=0x%x\n", (unsigned)(uintptr_t)h->pImageDataUTone);
    tv_log(TV_LOG_INFO, kTag, "h hdr pExpHandle->pImageDataVTone=0x%x\n", (unsigned)(uintptr_t)h->pImageDataVTone);

    /* the new combine tables replace the handle's */
    tvh_release(h->pCombineLUT);
    tvh_release(h->pCombineLUTNew);
    h->pCombineLUT = lut;
    h->pCombineLUTNew = lutNew;
    tvh_release(h->ppDeltaRows[0]);
    h->ppDeltaRows[0] = (int16_t *)buf[DELTA];
    tvh_release(h->ppWarpRows[0]);
    h->ppWarpRows[0] = (uint8_t *)buf[WARP];
    attach_weight_rows(h->ppWeightRowsT1, weight);
    return QEV_OK;
}

TVH_API int32_t QEV_BlendingImageYUYV422Interleave_dual_Stage1(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY,
                                                               int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                               int32_t lResultIdx, int32_t lWidth, int32_t lHeight,
                                                               int32_t lPitch, int32_t *pProcRect,
                                                               int32_t lReserved0, int32_t *pExposure,
                                                               int32_t lReserved1, int32_t *pGlobalOffset,
                                                               QEV_PROCESSCB fnCallback, void *pUserData)
{
    int32_t st = QEV_BlendingImageYUYVPreStage(hMem, h, ppPlaneY, lImgNum, pOutImgs, lResultIdx, lWidth, lHeight,
                                               lPitch, pProcRect, lReserved0, pExposure, lReserved1, pGlobalOffset);
    if (st != QEV_OK) return st;
    if (report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;

    const int32_t bw = h->lStatMapW + 2;
    const size_t W = (size_t)lWidth;
    const size_t runBytes = run_list_bytes(bw, 40);
    if (attach_run_list(&h->pRunListT2, bw, runBytes) != QEV_OK) return QEV_ERR_NOMEM;

    /* Ring rows hold the run's luma pitch of samples whatever record 2 says. */
    const OSKV_OFFSCREEN &r2 = pOutImgs[2];
    const int32_t p0 = r2.pitch[0] > lPitch ? r2.pitch[0] : lPitch;
    const int32_t p1 = positive(r2.pitch[1]), p2 = positive(r2.pitch[2]);
    if (attach_ring(h->ppRingT1, p0, p1, p2) != QEV_OK) return QEV_ERR_NOMEM;
    if (attach_ring(h->ppHoldT2, p0, p1, p2) != QEV_OK) return QEV_ERR_NOMEM;
    if (attach_ring(h->ppRingT2, p0, p1, p2) != QEV_OK) return QEV_ERR_NOMEM;

    return add_worker(h, 1, &h->pRunListT2, false, runBytes, (W + 64) * 8, (W + 64) * 16, h->ppWeightRowsT2,
                      pProcRect[0] + pProcRect[2]);
}

TVH_API int32_t QEV_BlendingImageYUYV422Interleave_Stage1(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t **ppPlaneY,
                                                          int32_t lImgNum, OSKV_OFFSCREEN *pOutImgs,
                                                          int32_t lResultIdx, int32_t lWidth, int32_t lHeight,
                                                          int32_t lPitch, int32_t *pProcRect, int32_t lReserved0,
                                                          int32_t *pExposure, int32_t lReserved1,
                                                          int32_t *pGlobalOffset, QEV_PROCESSCB fnCallback,
                                                          void *pUserData)
{
    int32_t st = QEV_BlendingImageYUYVPreStage(hMem, h, ppPlaneY, lImgNum, pOutImgs, lResultIdx, lWidth, lHeight,
                                               lPitch, pProcRect, lReserved0, pExposure, lReserved1, pGlobalOffset);
    if (st != QEV_OK) return st;
    if (report(h, fnCallback, pUserData) != QEV_OK) return QEV_ERR_CANCEL;

    const int32_t bw = h->lStatMapW + 2;
    const size_t W = (size_t)lWidth;
    const int32_t weightLen = pProcRect[0] + pProcRect[2];
    st = add_worker(h, 1, &h->pRunListT2, false, run_list_bytes(bw, 40), W * 8, W * 16, h->ppWeightRowsT2,
                    weightLen);
    if (st != QEV_OK) return st;
    st = add_worker(h, 2, &h->pRunListT3, true, run_list_bytes(bw, 28), W * 8, W * 16, h->ppWeightRowsT3, weightLen);
    if (st != QEV_OK) return st;
    return add_worker(h, 3, &h->pRunListT4, true, run_list_bytes(bw, 28), W * 8, W * 16, h->ppWeightRowsT4,
                      weightLen);
}

} // extern "C"
