/* Feature-refined shifts of the small images: the reference's small image is
 * copied for the tracker, the low (and over) small image is aligned to it by
 * tracked features and optical flow, which also replaces the frame's global
 * offset, offset grids and difference mask. The masks start zero-filled so
 * that a frame the flow alignment could not handle is trusted everywhere; a
 * frame whose flow alignment fails, that had no features to track, or whose
 * tracked shift disagrees with the global one, keeps the offset the global
 * alignment of stage 1 found. Such a frame is also compared unwarped (one
 * without features was never moved): after a failed or distrusted flow
 * alignment its small image and its tone-matched copy are put back as they
 * were before the warp, and its difference mask is taken again from them,
 * so the later stages never see a motion that the frame's offsets do not
 * carry. */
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

/* |r - c| of the frame's tone-matched luma against the reference's, a
 * quarter of it where both are bright (above 160): the measure the flow
 * alignment takes of its warped copy. */
void retakeDiffMask(uint8_t *M, const OSKV_OFFSCREEN *ref, const OSKV_OFFSCREEN *c, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *r = ref->ppu8Plane[0] + (ptrdiff_t)y * ref->pitch[0];
        const uint8_t *f = c->ppu8Plane[0] + (ptrdiff_t)y * c->pitch[0];
        uint8_t *m = M + (ptrdiff_t)y * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t d = tvh_iabs(r[x] - f[x]);
            m[x] = (uint8_t)((r[x] > 160 && f[x] > 160) ? d >> 2 : d);
        }
    }
}

/* A copy of a small image (planar 4:4:4, pitch = width) in one block. */
struct SmallCopy {
    OSKV_OFFSCREEN img{};
    uint8_t *block = nullptr;

    bool take(const OSKV_OFFSCREEN &s)
    {
        if (s.width < 1 || s.height < 1 || !s.ppu8Plane[0] || !s.ppu8Plane[1] || !s.ppu8Plane[2]) return false;
        const size_t plane = (size_t)s.width * (size_t)s.height;
        block = (uint8_t *)tv_malloc(3 * plane);
        if (!block) {
            tv_note_fallback(); /* the run goes on; a rejected warp then stays */
            return false;
        }
        img.u32PixelArrayFormat = QEV_FMT_I444;
        img.width = s.width;
        img.height = s.height;
        for (int k = 0; k < 3; ++k) {
            img.ppu8Plane[k] = block + k * plane;
            img.pitch[k] = s.width;
        }
        return QEV_CopyImage_UKL(&img, &s) == QEV_OK;
    }
    ~SmallCopy() { tv_free(block); }
};

/* Undoes the warp of a frame whose flow result is not kept: its small
 * image from the copy taken before the alignment, its tone-matched copy
 * from the work image (tone-matched, never warped), and the difference
 * mask of the slot from the two. Images the alignment did not make stay
 * as they are. */
void undoWarp(QEV_EXP_HANDLE *h, int32_t frame, int32_t slot, const OSKV_OFFSCREEN *unwarped)
{
    OSKV_OFFSCREEN &small = h->pSmallImgList[frame];
    QEV_CopyImage_UKL(&small, unwarped);
    OSKV_OFFSCREEN *A = h->pScaleDstImg[frame];
    if (!A || !h->pTrackImg || QEV_CopyImage_UKL(A, h->pTrackImg) != QEV_OK) return;
    const OSKV_OFFSCREEN *ref = h->pScaleDstImg[h->lImgIndex3];
    const int32_t w = small.width, ht = small.height;
    if (h->ppDiffMask[slot] && ref && ref->ppu8Plane[0] && ref->width >= w && ref->height >= ht && A->width >= w &&
        A->height >= ht)
        retakeDiffMask(h->ppDiffMask[slot], ref, A, w, ht);
}

/* Aligns one frame's small image in the tracker's work image; a failure
 * leaves the slot's stage-1 offset in place. */
void alignFrame(MHandle hMem, QEV_EXP_HANDLE *h, int32_t frame, int32_t slot, int32_t W, int32_t H, int32_t pitch)
{
    QEV_OFFSET &off = h->lGlobalOffset[slot];
    const QEV_OFFSET stage1 = off;
    /* The small image is warped in place. Its copy comes from the system
     * allocator, as the masks and grids do, so that the run's pool holds
     * what it held before; without room for it a rejected warp cannot be
     * undone and stays. */
    SmallCopy keep;
    const OSKV_OFFSCREEN *unwarped = keep.take(h->pSmallImgList[frame]) ? &keep.img : nullptr;
    int32_t st = QEV_CopyImage_UKL(h->pTrackImg, &h->pSmallImgList[frame]);
    if (st == QEV_OK)
        st = QEV_Alignment2ImageByOpticalFlow_Easy(hMem, h, h->pTrackImg, QEV_FMT_NV21, W, H, pitch, &off.dx,
                                                   &off.dy, frame, nullptr, nullptr);
    if (st != QEV_OK) {
        off = stage1;
        tv_note_fallback();
        if (unwarped) undoWarp(h, frame, slot, unwarped);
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
        if (unwarped) undoWarp(h, frame, slot, unwarped);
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
