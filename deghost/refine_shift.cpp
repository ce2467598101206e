/* Feature-refined shifts of the small images: the reference's small image is
 * copied for the tracker, the low (and over) small image is aligned to it by
 * tracked features and optical flow, which also replaces the frame's global
 * offset, offset grids and difference mask. The masks start zero-filled so
 * that a frame the flow alignment could not handle is trusted everywhere; a
 * frame whose flow alignment fails, that had no features to track, or whose
 * tracked shift disagrees with the global one, keeps the offset the global
 * alignment of stage 1 found. */
#include <cstdint>
#include <initializer_list>

#include "core/buffers.h"
#include "core/int_math.h"
#include "deghost/deghost_internal.h"
#include "platform/platform.h"

namespace {

const char kTag[] = "Tervane-HDR";

void logScaledRef(const QEV_EXP_HANDLE *h)
{
    const OSKV_OFFSCREEN *s = h->pScaleDstImg[h->lImgIndex3];
    tv_log(TV_LOG_INFO, kTag, "pExpHandle->pScaleDstImg[lImgIndex3] = 0x%x\n", (unsigned)(uintptr_t)s);
    tv_log(TV_LOG_INFO, kTag, "pExpHandle->pScaleDstImg[lImgIndex3]->ppu8Plane[0] = 0x%x\n",
           (unsigned)(uintptr_t)s->ppu8Plane[0]);
    tv_log(TV_LOG_INFO, kTag, "pExpHandle->pScaleDstImg[lImgIndex3]->height = %d\n", s->height);
    tv_log(TV_LOG_INFO, kTag, "pExpHandle->pScaleDstImg[lImgIndex3]->width = %d\n", s->width);
}

/* Whether a feature-based offset lies further from the stage-1 offset than
 * one small-image pixel (W / sw full-frame pixels). */
bool disagrees(const QEV_OFFSET &feature, const QEV_OFFSET &global, int32_t W, int32_t sw)
{
    const int64_t step = sw > 0 ? tvh_imax(W / sw, 1) : 8;
    const int64_t dx = (int64_t)feature.dx - global.dx, dy = (int64_t)feature.dy - global.dy;
    return dx > step || dx < -step || dy > step || dy < -step;
}

void zeroGrids(QEV_EXP_HANDLE *h, int32_t slot)
{
    const size_t n = h->lGridW > 0 && h->lGridH > 0 ? (size_t)h->lGridW * (size_t)h->lGridH : 0;
    for (int32_t *g : {h->ppGridOffsetX[slot], h->ppGridOffsetY[slot]})
        if (g) MMemSet(g, 0, n * sizeof(int32_t));
}

/* Aligns one frame's small image in the tracker's work image; a failure
 * leaves the slot's stage-1 offset in place. */
void alignFrame(MHandle hMem, QEV_EXP_HANDLE *h, int32_t frame, int32_t slot, int32_t W, int32_t H, int32_t pitch)
{
    QEV_OFFSET &off = h->lGlobalOffset[slot];
    const QEV_OFFSET stage1 = off;
    int32_t st = QEV_CopyImage_UKL(h->pTrackImg, &h->pSmallImgList[frame]);
    if (st == QEV_OK)
        st = QEV_Alignment2ImageByOpticalFlow_Easy(hMem, h, h->pTrackImg, QEV_FMT_NV21, W, H, pitch, &off.dx,
                                                   &off.dy, frame, nullptr, nullptr);
    if (st != QEV_OK) {
        off = stage1;
        tv_note_fallback();
        tv_log(TV_LOG_INFO, kTag, "flow alignment of frame %d failed (%d), global offset %d %d kept\n", frame, st,
               off.dx, off.dy);
    } else if (h->lFeatureNum <= 2) {
        /* Without tracked points the flow only knows "no motion"; the
         * global search of stage 1 knows better. The tile offsets are
         * relative and stay valid. */
        off = stage1;
        tv_log(TV_LOG_INFO, kTag, "no features to track in frame %d, global offset %d %d kept\n", frame, off.dx,
               off.dy);
    } else if (disagrees(off, stage1, W, h->pSmallImgList[frame].width)) {
        /* The bitmap search of stage 1 is robust to exposure and texture;
         * features tracked on small images of a few dozen rows can lock on
         * a wrong match (periodic texture, clipped areas). A shift that
         * moves away from the global one by more than a small-image pixel is
         * such a failure: the frame keeps the global offset and no local
         * offsets, since its grids came from the same tracking. */
        tv_log(TV_LOG_INFO, kTag, "feature offset %d %d of frame %d disagrees with the global offset %d %d, kept\n",
               off.dx, off.dy, frame, stage1.dx, stage1.dy);
        off = stage1;
        zeroGrids(h, slot);
    }
}

} // namespace

extern "C" TVH_API int32_t QEV_Warpp_And_Caldif(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs)
{
    if (!h || !pInImgs || !h->pSmallImgList || !tvdeghost::rolesValid(h)) return QEV_ERR_PARAM;
    /* The scaled images of an earlier run lived in that run's pool. */
    for (auto &p : h->pScaleDstImg) p = nullptr;
    const OSKV_OFFSCREEN &small0 = h->pSmallImgList[0];
    const int32_t sw = small0.width, sh = small0.height;
    if (sw < 1 || sh < 1) return QEV_ERR_PARAM;
    const int32_t W = pInImgs[0].width, H = pInImgs[0].height, pitch = pInImgs[0].pitch[0];

    uint8_t *masks[2];
    if (!tvh_zeroed_blocks(masks, (size_t)sw * sh)) return QEV_ERR_NOMEM;
    for (int k = 0; k < 2; ++k) {
        tv_free(h->ppDiffMask[k]);
        h->ppDiffMask[k] = masks[k];
    }

    const int32_t ref = h->lImgIndex3;
    if (QEV_CreateImage_UKL(&h->pScaleDstImg[ref], sw, sh, QEV_FMT_I444, hMem) != QEV_OK || !h->pScaleDstImg[ref])
        return QEV_ERR_NOMEM;
    tv_log(TV_LOG_INFO, kTag, "lImgIndex3 = %d\n", ref);
    logScaledRef(h);

    QEV_CopyImage_UKL(h->pScaleDstImg[ref], &h->pSmallImgList[ref]);
    const int32_t initSt = QEV_InitRefFrame(hMem, h, h->pScaleDstImg[ref]);
    if (initSt == QEV_OK && h->pTrackImg) {
        logScaledRef(h);
        alignFrame(hMem, h, h->lImgIndexLow, 0, W, H, pitch);
        logScaledRef(h);
        if (h->lImgNum == 3) alignFrame(hMem, h, h->lImgIndexOver, 1, W, H, pitch);
    } else {
        tv_note_fallback();
        tv_log(TV_LOG_INFO, kTag, "tracker set-up failed (%d), global offsets kept\n", initSt);
    }
    QEV_FreeOpticalFlowMemory(hMem, h);
    return QEV_OK;
}
