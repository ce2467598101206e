/* Feature tracker. The reference small image gets corners on a coarse grid
 * of cells, kept apart by a minimum distance across cell borders; each
 * further frame is tracked from them by pyramidal optical flow (the
 * reference pyramid is built once and reused), and every tracked pair is
 * scored by the distance of its two patch descriptors. The array form lets
 * several trackers, each on a pool of its own, share one corner set. */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/int_math.h"
#include "platform/platform.h"
#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

const char kTag[] = "Tervane-HDR";
// Sizes the corner buffer on detectCorners' stack as well as the point arrays, so both limits move
// together.
const int32_t kMaxPerCell = 8;
const int32_t kMaxCells = 4096; /* bounds the capacity product */

/* Rounds half away from zero; positions far outside any image are held
 * first, so the conversion is always defined (they stay far outside). */
int32_t roundPos(float v)
{
    double d = (double)v;
    // Written as a negation so that NaN, which fails every comparison, is held at -1e9 too.
    if (!(d > -1e9)) d = -1e9;
    if (d > 1e9) d = 1e9;
    // The cast truncates, so the half is added away from zero: 2.5 gives 3 and -2.5 gives -3.
    return d >= 0.0 ? (int32_t)(d + 0.5) : (int32_t)(d - 0.5);
}

/* Truncation toward zero of v + 0.5, defined for any float. */
int32_t roundUp(float v)
{
    double d = (double)v + 0.5;
    if (!(d > -1e9)) d = -1e9;
    if (d > 1e9) d = 1e9;
    // Differs from roundPos below zero: -2.5 becomes -2 here, not -3.
    return (int32_t)d;
}

/* Point arrays for the tracker's capacity; kept when large enough. */
bool ensureArrays(QEV_TRACKER *t)
{
    if (t->pPrevPts && t->pStatus && t->pError && t->lAllocated >= t->lCapacity) return true;
    tv_free(t->pPrevPts);
    tv_free(t->pStatus);
    tv_free(t->pError);
    t->pPrevPts = t->pNextPts = nullptr;
    t->pStatus = nullptr;
    t->pError = nullptr;
    // Cleared before allocating, so a failure leaves an empty but consistent tracker and the next
    // call tries again.
    t->lAllocated = 0;
    const size_t n = (size_t)(t->lCapacity > 0 ? t->lCapacity : 1);
    // 16 bytes a point: one block holds two x, y float pairs, the reference positions in the first
    // half and the tracked ones in the second. Hence pNextPts is not freed on its own.
    t->pPrevPts = (float *)tv_malloc(n * 16);
    t->pStatus = (uint8_t *)tv_malloc(n);
    t->pError = (int32_t *)tv_malloc(n * 4);
    // All three arrays or none, so later code need not handle a partial set.
    if (!t->pPrevPts || !t->pStatus || !t->pError) {
        tv_free(t->pPrevPts);
        tv_free(t->pStatus);
        tv_free(t->pError);
        t->pPrevPts = t->pNextPts = nullptr;
        t->pStatus = nullptr;
        t->pError = nullptr;
        return false;
    }
    t->pNextPts = t->pPrevPts + 2 * n;
    t->lAllocated = (int32_t)n;
    return true;
}

/* Steps 1 and 2 of a corner set-up: grid, capacity and arrays. */
bool setGrid(QEV_TRACKER *t, OSKV_OFFSCREEN *img, int32_t cols, int32_t rows, int32_t perCell)
{
    // The image is referenced, not copied: QEV_GlobalMatching reads its pixels later, so it must
    // stay alive and unchanged until tracking from it is over.
    t->pRefImage = img;
    t->lGridCols = cols;
    t->lGridRows = rows;
    // Ten per cell on a 4 x 3 grid gives 8 * 12 = 96 points. gridOk must have passed first; it
    // bounds this product at 8 * 4096 = 32768.
    t->lCapacity = tvh_imin(perCell, kMaxPerCell) * cols * rows;
    return ensureArrays(t);
}

/* 8-bit one-channel header over a plane the caller owns. */
cmImage planeHeader(const OSKV_OFFSCREEN *img)
{
    cmImage h;
    // Zeroing leaves dataBlock null, so the header does not claim the caller's pixels as toolkit
    // memory.
    std::memset(&h, 0, sizeof h);
    h.headerSize = 40;
    h.channels = 1;
    h.depth = 8;
    h.width = img->width;
    h.height = img->height;
    h.dataSize = img->height * img->pitch[0];
    h.data = img->ppu8Plane[0];
    h.rowStep = img->pitch[0];
    return h;
}

/* Corner detection over the cells into pPrevPts (and the outputs). */
int32_t detectCorners(QEV_TRACKER *t, const OSKV_OFFSCREEN *img, int32_t k, float *pX, float *pY)
{
    const int32_t W = img->width, H = img->height, cols = t->lGridCols, rows = t->lGridRows;
    // A border of 5 pixels is left on each side. With W = 650 and 8 columns, cells are 80 wide and
    // the second starts at 85; pixels left over by the division stay unused at the right and
    // bottom.
    const int32_t cw = (W - 10) / cols, ch = (H - 10) / rows;
    if (cw < 1 || ch < 1 || !img->ppu8Plane[0]) return 0;
    // The minimum corner distance is a third of the shorter cell side: 20 for cells of 80 x 60.
    const int32_t d = tvh_imin(cw, ch) / 3;
    // One scratch cell from the tracker's pool serves the whole grid, overwritten for each cell
    // and released at the end.
    cmImage *cell = QEV_cmCreateImage(t->hMem, cw, ch, 8, 1);
    if (!cell) {
        tv_note_fallback(); /* no corners: the caller keeps the global offset */
        return 0;
    }

    int32_t n = 0;
    float corners[2 * kMaxPerCell];
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const int32_t left = 5 + c * cw, top = 5 + r * ch;
            for (int32_t y = 0; y < ch; ++y)
                std::memcpy(cell->data + (ptrdiff_t)y * cell->rowStep,
                            img->ppu8Plane[0] + (ptrdiff_t)(top + y) * img->pitch[0] + left, (size_t)cw);
            // Passed in as the most corners wanted and read back as the number found.
            int32_t found = k;
            if (QEV_cmGoodFeaturesToTrack(t->hMem, cell, corners, &found, 0.01f, d) != 0) {
                // A failed cell adds no corners, and the remaining cells are still searched.
                found = 0;
                tv_note_fallback();
            }
            // Keeps the reads inside corners and, as k is the per-cell limit used for the
            // capacity, the writes inside pPrevPts.
            found = tvh_clampi(found, 0, k);
            for (int32_t i = 0; i < found; ++i) {
                const float x = corners[2 * i] + (float)left, y = corners[2 * i + 1] + (float)top;
                bool keep = true;
                // Tests against the corners kept so far from this and earlier cells, so where two
                // are too close the earlier one wins. Differences are truncated to whole pixels:
                // with d = 20, a corner 19.9 away along one axis counts as 19 and is dropped.
                for (int32_t j = 0; j < n && keep; ++j) {
                    const int32_t ddx = (int32_t)(x - t->pPrevPts[2 * j]), ddy = (int32_t)(y - t->pPrevPts[2 * j + 1]);
                    keep = ddx * ddx + ddy * ddy >= d * d;
                }
                if (!keep) continue;
                if (pX && pY) {
                    pX[n] = x;
                    pY[n] = y;
                }
                t->pPrevPts[2 * n] = x;
                t->pPrevPts[2 * n + 1] = y;
                ++n;
            }
        }
    QEV_cmReleaseImage(t->hMem, &cell);
    return n;
}

bool gridOk(int32_t cols, int32_t rows, int32_t perCell)
{
    // The product is formed in 64 bits; 64 x 64 cells is exactly at the limit.
    return cols >= 1 && rows >= 1 && perCell >= 1 && cols <= kMaxCells && rows <= kMaxCells &&
           (int64_t)cols * rows <= kMaxCells;
}

} // namespace

extern "C" {

TVH_API QEV_TRACKER *QEV_CreateTracker(MHandle hMem, int32_t lWidth, int32_t lHeight)
{
    // The pyramid images are half as high as the frame, so a height of 1 would leave them without
    // rows.
    if (lWidth < 1 || lHeight < 2) return nullptr;
    QEV_TRACKER *t = (QEV_TRACKER *)tv_malloc(sizeof(QEV_TRACKER));
    if (!t) return nullptr;
    std::memset(t, 0, sizeof *t);
    t->hMem = hMem;
    t->pPyrA = QEV_cmCreateImage(hMem, lWidth, lHeight / 2, 8, 1);
    t->pPyrB = t->pPyrA ? QEV_cmCreateImage(hMem, lWidth, lHeight / 2, 8, 1) : nullptr;
    if (!t->pPyrA || !t->pPyrB) {
        // Works on a half-built tracker because the structure was zeroed: the missing images and
        // arrays are null and get skipped.
        QEV__FreeTracker(t);
        return nullptr;
    }
    t->lLevels = 3;
    t->lMatchRadius = 19;
    return t;
}

TVH_API void QEV__FreeTracker(QEV_TRACKER *pTracker)
{
    // The pool in hMem is left to its owner. The images go back to it here, so it must still exist
    // at this point.
    if (!pTracker) return;
    QEV_cmReleaseImage(pTracker->hMem, &pTracker->pPyrA);
    QEV_cmReleaseImage(pTracker->hMem, &pTracker->pPyrB);
    tv_free(pTracker->pPrevPts);
    tv_free(pTracker->pError);
    tv_free(pTracker->pStatus);
    tv_free(pTracker);
}

TVH_API int32_t QEV_CreateFeaturePoints(QEV_TRACKER *pTracker, OSKV_OFFSCREEN *pRefImg, int32_t lCols, int32_t lRows,
                                        int32_t lPerCell, float *pX, float *pY)
{
    if (!pTracker || !pRefImg || !gridOk(lCols, lRows, lPerCell)) return 0;
    // Cleared first, so a failed set-up leaves no points from the previous reference.
    pTracker->lCount = 0;
    if (!setGrid(pTracker, pRefImg, lCols, lRows, lPerCell)) {
        tv_note_fallback(); /* no points: the caller keeps the global offset */
        return 0;
    }
    pTracker->lCount = detectCorners(pTracker, pRefImg, tvh_imin(lPerCell, kMaxPerCell), pX, pY);
    return pTracker->lCount;
}

TVH_API int32_t QEV_GlobalMatching(QEV_TRACKER *pTracker, OSKV_OFFSCREEN *pImg, float *pX, float *pY)
{
    if (!pTracker || !pImg || !pTracker->pRefImage) return 0;
    tv_log(TV_LOG_INFO, kTag, "GlobalMatching start");
    pTracker->pCurImage = pImg;
    const OSKV_OFFSCREEN *ref = pTracker->pRefImage;
    cmImage a = planeHeader(ref), b = planeHeader(pImg);
    const cmTermCriteria crit = {3, 10, 0.1f};
    tv_log(TV_LOG_INFO, kTag, "cmCalcOpticalFlowPyrLK start");
    // Starts from pPrevPts and fills pNextPts and pStatus. The flow's own error output is declined
    // with a null, since pError receives the descriptor distances below.
    if (QEV_cmCalcOpticalFlowPyrLK(pTracker->hMem, &a, &b, pTracker->pPyrA, pTracker->pPyrB, pTracker->pPrevPts,
                                   pTracker->pNextPts, pTracker->lCount, 9, 9, pTracker->lLevels, pTracker->pStatus,
                                   nullptr, crit, pTracker->lFlags) != 0) {
        tv_note_fallback(); /* nothing tracked: the caller applies no motion */
        return 0;
    }
    // Set after a successful pass only, so a failure hands the next call the flags unchanged.
    pTracker->lFlags |= 1;
    tv_log(TV_LOG_INFO, kTag, "cmCalcOpticalFlowPyrLK end");

    const int32_t n = pTracker->lCount;
    // Copies lost points as well, so indices still match pStatus; QEV_ExtractFeaturePoints can
    // drop them.
    if (pX && pY)
        for (int32_t i = 0; i < n; ++i) {
            pX[i] = pTracker->pNextPts[2 * i];
            pY[i] = pTracker->pNextPts[2 * i + 1];
        }
    // Scores each point whatever its status, with both positions rounded to whole pixels.
    for (int32_t i = 0; i < n; ++i)
        pTracker->pError[i] = QEV_GetBriefDist(
            ref->ppu8Plane[0], ref->pitch[0], ref->width, ref->height, pImg->ppu8Plane[0], pImg->pitch[0], ref->width,
            ref->height, roundPos(pTracker->pPrevPts[2 * i]), roundPos(pTracker->pPrevPts[2 * i + 1]),
            roundPos(pTracker->pNextPts[2 * i]), roundPos(pTracker->pNextPts[2 * i + 1]));
    tv_log(TV_LOG_INFO, kTag, "GlobalMatching end");
    // This is the number of points in the set, not the number found again; pStatus tells those
    // apart.
    return n;
}

TVH_API int32_t QEV_CreateTrackerArray(int32_t lOwner, int32_t lWidth, int32_t lHeight, QEV_TRACKER **ppTrackers,
                                       int32_t n)
{
    if (n < 1 || !ppTrackers) return QEV_OK;
    // Clearing the slots first means that after a failure part way the array holds finished
    // trackers and nulls, which QEV_FreeTrackerArray accepts.
    for (int32_t i = 0; i < n; ++i) ppTrackers[i] = nullptr;
    // Six bytes of pool per pixel: 320 x 240 gives 460800 bytes.
    const int64_t size = 6 * (int64_t)lWidth * (int64_t)lHeight;
    if (lWidth < 1 || lHeight < 1 || size > 0x7FFFFFFF) return QEV_ERR_NOMEM;
    for (int32_t i = 0; i < n; ++i) {
        void *block = tv_malloc((size_t)size);
        if (!block) return QEV_ERR_NOMEM;
        std::memset(block, 0, (size_t)size);
        MHandle pool = MMemMgrCreate(block, (size_t)size);
        QEV_TRACKER *t = pool ? QEV_CreateTracker(pool, lWidth, lHeight) : nullptr;
        if (!t) {
            // This tracker is not in the array yet, so its pool and block are undone here.
            // Trackers made before it stay in the array for the caller to free.
            if (pool) MMemMgrDestroy(pool);
            tv_free(block);
            return QEV_ERR_NOMEM;
        }
        t->pPoolBuf = block;
        t->lOwner = lOwner;
        t->lPoolSize = (int32_t)size;
        t->lMatchRadius = 19;
        ppTrackers[i] = t;
    }
    return QEV_OK;
}

TVH_API void QEV_FreeTrackerArray(QEV_TRACKER **ppTrackers, int32_t n)
{
    if (!ppTrackers) return;
    for (int32_t i = 0; i < n; ++i) {
        QEV_TRACKER *t = ppTrackers[i];
        if (!t) continue;
        // Both are read before the tracker holding them is freed. The order matters: the images go
        // back to the pool, then the pool is destroyed, then the memory beneath it is released.
        MHandle pool = t->hMem;
        void *block = t->pPoolBuf;
        QEV__FreeTracker(t);
        MMemMgrDestroy(pool);
        tv_free(block);
        ppTrackers[i] = nullptr;
    }
}

TVH_API int32_t QEV_CreateFeaturePointsArray(QEV_TRACKER **ppTrackers, int32_t n, OSKV_OFFSCREEN *pRefImg,
                                             int32_t lCols, int32_t lRows, int32_t lPerCell, float *pX, float *pY)
{
    if (!ppTrackers || n < 1 || !pRefImg || !gridOk(lCols, lRows, lPerCell)) return 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!ppTrackers[i]) return 0;
        ppTrackers[i]->lCount = 0;
        // Gives the trackers the same capacity before any corners exist, so the copies below fit.
        if (!setGrid(ppTrackers[i], pRefImg, lCols, lRows, lPerCell)) return 0;
    }
    QEV_TRACKER *t0 = ppTrackers[0];
    // Detection runs once, with the first tracker's pool for its scratch memory.
    t0->lCount = detectCorners(t0, pRefImg, tvh_imin(lPerCell, kMaxPerCell), pX, pY);
    for (int32_t i = 1; i < n; ++i) {
        // 8 bytes are one x, y pair. Reference points alone are shared; each tracker later fills
        // its own pNextPts, pStatus and pError.
        std::memcpy(ppTrackers[i]->pPrevPts, t0->pPrevPts, (size_t)t0->lCount * 8);
        ppTrackers[i]->lCount = t0->lCount;
    }
    return t0->lCount;
}

TVH_API int32_t QEV_ExtractFeaturePoints(const float *pPts, const uint8_t *pStatus, const float *pError,
                                         int32_t lCount, float *pX, float *pY)
{
    if (!pPts || !pX || !pY) return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < lCount; ++i) {
        // A null pStatus or pError switches that test off.
        if (pStatus && !pStatus[i]) continue;
        // An error of exactly 500 is dropped, and so is NaN, because the comparison is negated.
        // Errors are floats here, whereas a tracker's pError holds integers.
        if (pError && !(pError[i] < 500.0f)) continue;
        pX[kept] = pPts[2 * i];
        pY[kept] = pPts[2 * i + 1];
        ++kept;
    }
    return kept;
}

TVH_API int32_t QEV_CalcMatchError(QEV_TRACKER *pTracker, const OSKV_OFFSCREEN *pImgA, const OSKV_OFFSCREEN *pImgB,
                                   int32_t *pOut)
{
    if (!pTracker || !pImgA || !pImgB) return 0;
    const uint32_t fmt = pImgA->u32PixelArrayFormat;
    if (fmt != pImgB->u32PixelArrayFormat || pImgA->width != pImgB->width || pImgA->height != pImgB->height)
        return 0;
    // Held in 64 bits because lost positions can reach 1e9, where sums and products with the pitch
    // would exceed 32 bits.
    const int64_t W = pImgA->width, H = pImgA->height, r = pTracker->lMatchRadius;
    const bool nv = fmt == QEV_FMT_NV12 || fmt == QEV_FMT_NV21, planar = fmt == QEV_FMT_I444;
    int32_t tracked = 0;
    for (int32_t i = 0; i < pTracker->lCount; ++i) {
        if (!pTracker->pStatus[i]) {
            // Marks a point without a score, well above a real result: three differences of at
            // most 255 give a mean of 765 or less.
            pTracker->pError[i] = 10000;
        } else {
            // Counted before the window is examined, so the returned number includes points whose
            // window turns out empty.
            ++tracked;
            const int64_t px = roundUp(pTracker->pPrevPts[2 * i]), py = roundUp(pTracker->pPrevPts[2 * i + 1]);
            const int64_t nx = roundUp(pTracker->pNextPts[2 * i]), ny = roundUp(pTracker->pNextPts[2 * i + 1]);
            // Margins cut from the window so that it lies inside both images. With r = 19, px = 10
            // and nx = 14 the left needs are 9 and 5, so 9 columns go and x0 becomes 0. On the
            // right, W = 100, px = 85 and nx = 90 give mr = 10 and x1 = 95, which is column 100 in
            // the second image, just past its last.
            const int64_t ml = std::max<int64_t>({r - px, r - nx, 0}), mt = std::max<int64_t>({r - py, r - ny, 0});
            const int64_t mr = std::max<int64_t>({px + r + 1 - W, nx + r + 1 - W, 0});
            const int64_t mb = std::max<int64_t>({py + r + 1 - H, ny + r + 1 - H, 0});
            const int64_t x0 = px - r + ml, x1 = px + r + 1 - mr, y0 = py - r + mt, y1 = py + r + 1 - mb;
            if (nv || planar) {
                // Nothing overlaps, which also rules out a zero divisor below.
                if (x1 <= x0 || y1 <= y0) {
                    pTracker->pError[i] = 10000;
                } else {
                    const int64_t ox = nx - px, oy = ny - py;
                    int64_t sum = 0;
                    for (int64_t y = y0; y < y1; ++y)
                        for (int64_t x = x0; x < x1; ++x) {
                            const int64_t bx = x + ox, by = y + oy;
                            sum += tvh_iabs(pImgA->ppu8Plane[0][y * pImgA->pitch[0] + x] -
                                            pImgB->ppu8Plane[0][by * pImgB->pitch[0] + bx]);
                            if (planar) {
                                for (int k = 1; k <= 2; ++k)
                                    sum += tvh_iabs(pImgA->ppu8Plane[k][y * pImgA->pitch[k] + x] -
                                                    pImgB->ppu8Plane[k][by * pImgB->pitch[k] + bx]);
                            } else {
                                // A chroma pair covers 2 x 2 pixels: x = 7, y = 5 reads columns 6
                                // and 7 of chroma row 2. Each pair thus counts once for every
                                // pixel it covers, giving chroma the same weight as in the planar
                                // case. The order within the pair is irrelevant, as both images
                                // share one format.
                                const uint8_t *ca = pImgA->ppu8Plane[1] + (y / 2) * pImgA->pitch[1] + (x & ~1);
                                const uint8_t *cb = pImgB->ppu8Plane[1] + (by / 2) * pImgB->pitch[1] + (bx & ~1);
                                sum += tvh_iabs(ca[0] - cb[0]) + tvh_iabs(ca[1] - cb[1]);
                            }
                        }
                    // Dividing by the clipped area makes windows cut by the border comparable with
                    // full ones. This replaces the descriptor distance left by QEV_GlobalMatching.
                    pTracker->pError[i] = (int32_t)(sum / ((x1 - x0) * (y1 - y0)));
                }
            }
        }
        // For a pixel format handled by neither branch, a tracked point passes on the error it
        // already had.
        if (pOut) pOut[i] = pTracker->pError[i];
    }
    return tracked;
}

} // extern "C"
