/* Ghost regions on the combine-block maps: the ghost markers that the tile
 * weights leave in the low and over maps are spread, grown into connected
 * regions, judged by size, brightness and surroundings, and finally turned
 * into weights so that a moving object comes from one frame only. A region
 * covering most of the frame switches the run to the fallback fusion mode.
 *
 * Cells hold Q8 weights 0..256 or markers: -1 (a frame without part in the
 * block), -2 (ghost candidate), -3 (the block goes to this frame alone).
 * Label maps are u16, 0 = not visited; a pass numbers its regions from 2. */
#include <algorithm>
#include <cstring>

#include "core/buffers.h"
#include "align/ghost_regions.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

using tvghost::Box;
using tvghost::clipInner;
using tvghost::clipMap;
using tvghost::eachInBox;
using tvghost::refMean;

extern "C" {

// Turns the ghost markers of the low, reference and over block maps into weights, using a flood
// fill, box statistics and region writers. QEV_GhostLowExposure_Old drives it: it spreads the
// markers, closes gaps in rows, grows the low and then the over regions, measures each in its box,
// rewrites its marker, and at last converts the maps in place. The label buffer doubles as scratch
// for the erosions, so it must be cleared before each growth, where nonzero means visited. A
// writer that takes extra cells into a region labels them too, so that the raster scan does not
// grow them again.
TVH_API int32_t QEV_SegRegionGrowLabel(MHandle hMem, const int16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                       uint16_t *pLabels, int16_t label, int32_t seedX, int32_t seedY,
                                       int32_t connectivity, int16_t value, int32_t *pX0, int32_t *pX1,
                                       int32_t *pY0, int32_t *pY1, int32_t mode)
{
    (void)hMem;
    // The four direct neighbours come first, so connectivity 4 simply ends the neighbour loop
    // halfway and 8 adds the diagonals. Both tables depend on this order.
    static const int8_t kDx[8] = {-1, 0, 1, 0, -1, 1, -1, 1};
    static const int8_t kDy[8] = {0, 1, 0, -1, -1, -1, 1, 1};
    // Bad arguments return 0, as a failed allocation does, with neither labels nor box written. A
    // caller has to test the size before it reads the box.
    if (!pMap || !pLabels || (connectivity != 4 && connectivity != 8)) return 0;
    if (w < 1 || h < 1 || seedX < 0 || seedY < 0 || seedX >= w || seedY >= h) return 0;
    /* Every cell enters the queue at most once. */
    const size_t cap = (size_t)w * (size_t)h + 1;
    int32_t *qx = (int32_t *)tv_malloc(cap * sizeof(int32_t));
    int32_t *qy = qx ? (int32_t *)tv_malloc(cap * sizeof(int32_t)) : nullptr;
    if (!qy) {
        tv_free(qx);
        return 0;
    }
    int32_t x0 = seedX, x1 = seedX, y0 = seedY, y1 = seedY;
    // The seed is labelled and counted without being compared with value, so the caller must pick
    // one that belongs. The label must not be 0: it is also the visited flag that keeps a cell
    // from being queued twice, and the queue size rests on that.
    pLabels[(ptrdiff_t)seedY * pitch + seedX] = (uint16_t)label;
    size_t head = 0, tail = 0;
    qx[tail] = seedX;
    qy[tail++] = seedY;
    int32_t size = 0;
    // With any other mode nothing grows: the seed stays labelled, the box is that single cell and
    // the size is 0.
    if (mode >= 0 && mode <= 2) {
        while (head < tail) {
            const int32_t cx = qx[head], cy = qy[head++];
            ++size;
            for (int32_t k = 0; k < connectivity; ++k) {
                const int32_t nx = cx + kDx[k], ny = cy + kDy[k];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const ptrdiff_t i = (ptrdiff_t)ny * pitch + nx;
                if (pLabels[i] != 0) continue;
                const int16_t v = pMap[i];
                // Mode 0 joins cells of at least value, mode 1 cells of at most value, mode 2
                // equal cells. Mode 1 with value -1 thus takes -3, -2 and -1 but stops at 0.
                const bool joins = mode == 0 ? value <= v : (mode == 1 ? v <= value : v == value);
                if (!joins) continue;
                // Labelled on entering the queue, not on leaving it; otherwise a cell beside two
                // queued cells would enter twice.
                pLabels[i] = (uint16_t)label;
                qx[tail] = nx;
                qy[tail++] = ny;
                x0 = std::min(x0, nx), x1 = std::max(x1, nx);
                y0 = std::min(y0, ny), y1 = std::max(y1, ny);
            }
        }
    }
    tv_free(qy);
    tv_free(qx);
    if (pX0) *pX0 = x0;
    if (pX1) *pX1 = x1;
    if (pY0) *pY0 = y0;
    if (pY1) *pY1 = y1;
    return size;
}

// Returns how many negative cells of the box lie over a reference mean above level. Labels are not
// consulted, so negative cells of another region in the same box count too. Without a handle no
// mean is found and the count is 0.
TVH_API int32_t QEV_SetRegionGhostLight(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pMap, int32_t w,
                                        int32_t h, int32_t pitch, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                        uint32_t *pEnclosed)
{
    (void)hMem;
    if (!pMap) return QEV_ERR_PARAM;
    // The border ring has no block means. Leaving it out also lets the loops below widen the box
    // by one cell on each side and still stay in the map.
    const Box b = clipInner(w, h, x0, x1, y0, y1);
    const int32_t level = pExpHandle ? std::max(pExpHandle->lHighRampLow, 224) : 224;
    uint32_t bright = 0;
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t x, int32_t y) {
        int32_t m;
        if (pMap[i] < 0 && refMean(pExpHandle, x, y, &m) && m > level) ++bright;
    });
    if (pEnclosed) {
        /* Ringed by positive cells: the widened box holds nothing but the
         * region's own box and cells of at least 1. */
        int64_t positive = 0;
        for (int32_t y = b.y0 - 1; y <= b.y1 + 1; ++y)
            for (int32_t x = b.x0 - 1; x <= b.x1 + 1; ++x) positive += pMap[(ptrdiff_t)y * pitch + x] >= 1;
        const int64_t rows = std::max(b.y1 - b.y0 + 3, 0), cols = std::max(b.x1 - b.x0 + 3, 0);
        // Example: a box 3 cells wide and 2 high inside the map widens to 5 by 4. If it holds no
        // positive cell itself, all 14 cells around it must be positive to reach 14 + 6 = 20.
        const int64_t own = (int64_t)(x1 - x0 + 1) * (y1 - y0 + 1);
        *pEnclosed = positive + own == rows * cols ? 1 : 0;
    }
    return (int32_t)bright;
}

// In mode 0 the result counts the region's dark cells, while cells of 1 and -2 are counted over
// the whole box whatever their label. Mode 1 returns the number of cells equal to 1, needs no
// labels and sets the other outputs to 0.
TVH_API int32_t QEV_GetRegionGhostShadow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint16_t *pMap,
                                         int32_t w, int32_t h, int32_t pitch, const uint16_t *pLabels,
                                         uint16_t label, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                         uint32_t *pOnes, uint32_t *pMinusTwo, uint32_t *pDarkOutside,
                                         int32_t mode)
{
    (void)hMem;
    if (!pMap || (mode == 0 && !pLabels)) return QEV_ERR_PARAM;
    const Box b = clipInner(w, h, x0, x1, y0, y1);
    // The bound is at most 8, and a smaller lDarkRampHigh tightens it: at 5, a mean of 4 is dark
    // and 5 is not.
    const int32_t level = pExpHandle ? std::min(pExpHandle->lDarkRampHigh, 8) : 8;
    uint32_t dark = 0, ones = 0, minusTwo = 0, outside = 0;
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t x, int32_t y) {
        const int16_t v = (int16_t)pMap[i];
        if (mode == 1) {
            dark += v == 1;
            return;
        }
        if (mode != 0) return;
        int32_t m;
        const bool isDark = refMean(pExpHandle, x, y, &m) && m < level;
        if (pLabels[i] == label)
            dark += isDark;
        else
            outside += isDark;
        ones += v == 1;
        minusTwo += v == -2;
    });
    if (pOnes) *pOnes = ones;
    if (pMinusTwo) *pMinusTwo = minusTwo;
    if (pDarkOutside) *pDarkOutside = outside;
    return (int32_t)dark;
}

// Markers arrive as 16-bit patterns: 65535 is -1, 65534 is -2 and 65533 is -3. A region without a
// labelled cell of -2 or less is left untouched.
TVH_API int32_t QEV_SetRegionGhostLabel_Old(MHandle hMem, int16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                            uint16_t *pLabels, uint16_t label, uint16_t marker, int32_t x0,
                                            int32_t x1, int32_t y0, int32_t y1)
{
    (void)hMem;
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    const Box b = clipMap(w, h, x0, x1, y0, y1);
    bool ghost = false;
    for (int32_t y = b.y0; y <= b.y1 && !ghost; ++y)
        for (int32_t x = b.x0; x <= b.x1; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * pitch + x;
            if (pLabels[i] == label && pMap[i] <= -2) {
                ghost = true;
                break;
            }
        }
    if (!ghost) return QEV_OK;
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
        // Marker -3 takes along every negative cell of the box and gives it this label, so a
        // running growth pass will not seed there again. Other markers stay within the label.
        if (marker == 65533) {
            if (pLabels[i] == label || pMap[i] < 0) {
                pMap[i] = -3;
                pLabels[i] = label;
            }
        } else if (pLabels[i] == label) {
            pMap[i] = (int16_t)marker;
        }
    });
    return QEV_OK;
}

// Writes marker to the region's cells and, with extend set, lengthens the region up and down in
// the columns it fills well. A failed allocation returns before anything is changed.
TVH_API int32_t QEV_SetRegionGhostLabel(MHandle hMem, uint16_t *pMap, int32_t w, int32_t h, int32_t pitch,
                                        int16_t *pLabels, uint16_t label, int16_t marker, int32_t x0, int32_t x1,
                                        int32_t y0, int32_t y1, int32_t extend)
{
    (void)hMem;
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    if (w < 1) return QEV_OK;
    int32_t *count = (int32_t *)tvh_zalloc((size_t)w * sizeof(int32_t));
    if (!count) return QEV_ERR_NOMEM;
    const Box b = clipMap(w, h, x0, x1, y0, y1);
    const uint16_t mk = (uint16_t)marker;
    const int16_t lb = (int16_t)label;
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t x, int32_t) {
        if ((uint16_t)pLabels[i] == label) {
            pMap[i] = mk;
            ++count[x];
        }
    });
    if (extend && b.x0 <= b.x1 && b.y0 <= b.y1) {
        // Overwrites a stretch of one column, weights included, and tells whether it held a
        // negative cell. The old value must be read before the marker goes in, since a negative
        // marker would make every answer true. An empty stretch writes nothing and returns false.
        auto mark = [&](int32_t x, int32_t yA, int32_t yB) {
            bool hadNegative = false;
            for (int32_t y = yA; y <= yB; ++y) {
                const ptrdiff_t i = (ptrdiff_t)y * pitch + x;
                hadNegative |= (int16_t)pMap[i] < 0;
                pMap[i] = mk;
                pLabels[i] = lb;
            }
            return hadNegative;
        };
        for (int32_t x = b.x0; x <= b.x1; ++x) {
            // With box rows 10 to 19 the difference is 9, so a column with 6 marked cells is
            // skipped (18 <= 18) and one with 7 is extended. From 16 cells on a column qualifies
            // in a box of any height.
            if (3 * count[x] <= 2 * (b.y1 - b.y0) && count[x] < 16) continue;
            /* Downward: below the lowest marked cell of the box. */
            int32_t r = b.y1;
            while (r >= b.y0 && pMap[(ptrdiff_t)r * pitch + x] != mk) --r;
            // A column marked only in the box's top row gets nothing below it.
            if (r > b.y0) mark(x, r + 1, std::min(r + 6, h - 1));
            /* Upward, six rows at a time while the rows climbed still held
             * negative cells. */
            if (pMap[(ptrdiff_t)b.y0 * pitch + x] == mk) {
                int32_t top = b.y0;
                while (top > 0) {
                    const int32_t from = std::max(top - 6, 0);
                    // Each step writes before it decides, so the last rows climbed are marked even
                    // if none was negative. From row 20, rows 14 to 19 are marked; if one of them
                    // was negative, rows 8 to 13 follow.
                    const bool more = mark(x, from, top - 1);
                    top = from;
                    if (!more || top < 2) break;
                }
            }
        }
    }
    tv_free(count);
    return QEV_OK;
}

// Cells of -3, -2, -1 and 1 keep their value, so a spread lands on zeros and weights and does not
// turn one marker into another.
TVH_API void QEV_CopyLowGhostBlock(int16_t *pDst, const int16_t *pSrc, int32_t w, int32_t h, int32_t pitch)
{
    if (!pDst || !pSrc || h < 1) return;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * pitch + x;
            const int16_t d = pDst[i];
            if (!(d == -3 || d == -2 || d == -1 || d == 1)) pDst[i] = pSrc[i];
        }
}

// Mode 0 protects -3, -1 and 1 but lets -2 be replaced. Mode 1 protects only 1 and -1, and where a
// -3 is copied in, the reference gets full weight.
TVH_API void QEV_CopyGhostBlock(uint16_t *pDst, const uint16_t *pSrc, int16_t *pRef, int32_t w, int32_t h,
                                int32_t pitch, int32_t mode, uint32_t *pCounter)
{
    if (!pDst || !pSrc || h < 1 || (mode != 0 && mode != 1)) return;
    uint32_t spread = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * pitch + x;
            const int16_t d = (int16_t)pDst[i], s = (int16_t)pSrc[i];
            if (mode == 0) {
                if (!(d == -3 || d == -1 || d == 1)) pDst[i] = pSrc[i];
                continue;
            }
            // Counted before protected cells are skipped, so -3 source cells that are not copied
            // are included.
            spread += s == -3;
            if (d == 1 || d == -1) continue;
            pDst[i] = pSrc[i];
            if (s == -3 && pRef) pRef[i] = 256;
        }
    if (mode == 1 && pCounter) *pCounter += spread;
}

} // extern "C"

namespace {

/* The row-wise gap closing of both maps: a short run of weights between
 * ghost cells of a row, under a row of ghost cells, joins the ghost. */
template <bool Over>
void closeGaps(int16_t *map, int32_t w, int32_t h, int32_t pitch)
{
    if (!map || h < 3) return;
    // With 64 columns the limit is 4, so x - s may be 3 and gaps of up to four cells close. Below
    // 16 columns it is 0 and only lone cells are filled.
    const int32_t maxGap = w / 16;
    const int16_t fill = Over ? -3 : -2;
    // Rows are changed in place from top to bottom. A gap closed in one row becomes part of the
    // ghost row above the next, so closing can carry on downward.
    for (int32_t y = 1; y <= h - 2; ++y) {
        int16_t *row = map + (ptrdiff_t)y * pitch;
        const int16_t *up = row - pitch;
        bool open = false;
        int32_t s = 0;
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int16_t c = row[x], l = row[x - 1], r = row[x + 1], u = up[x];
            // In the over map -1 is no ghost, and the gap's end cells must weigh at least 255. The
            // low map accepts any negative neighbour and any cell from 0 up.
            const bool starts = Over ? (l < -1 && c >= 255) : (l < 0 && c >= 0);
            const bool ends = Over ? (l >= -1 && c >= 255 && r < -1) : (l >= 0 && c >= 0 && r < 0);
            if (starts) {
                if (!open) {
                    s = x;
                    // A gap of one cell meets the start and end conditions at once and the start
                    // branch takes it, so it is settled here. It becomes -3 in both maps, although
                    // longer gaps in the low map get -2.
                    const bool lone = Over ? (r < -1 && u < -1) : (r < -1 && c > 254 && u < -1);
                    if (lone)
                        row[x] = -3;
                    else
                        open = true;
                }
            } else if (ends) {
                if (open && x - s < maxGap) {
                    bool under = true;
                    for (int32_t k = s; k <= x && under; ++k) under = up[k] < -1;
                    if (under)
                        for (int32_t k = s; k <= x; ++k) row[k] = fill;
                }
                open = false;
            } else if (Over && c < 128) {
                // A weak cell inside a gap of the over map gives the gap up; in the low map
                // weights of any size keep it open.
                open = false;
            }
        }
    }
}

/* Spreads a map's markers by one erosion into the label map. */
inline int16_t *eroded(const int16_t *map, uint16_t *labels, int32_t w, int32_t h, int32_t thresh)
{
    // The result lives in the label buffer and must be copied out before the next erosion or
    // growth. Rows are w cells apart in both buffers.
    int16_t *dst = reinterpret_cast<int16_t *>(labels);
    QEV_MorphErosion(map, dst, w, h, w, 1, thresh);
    return dst;
}

} // namespace

extern "C" {

TVH_API void QEV_CheckLowDiff(int16_t *pMap, int32_t w, int32_t h, int32_t pitch)
{
    closeGaps<false>(pMap, w, h, pitch);
}

TVH_API void QEV_CheckOverDiff(int16_t *pMap, int32_t w, int32_t h, int32_t pitch)
{
    closeGaps<true>(pMap, w, h, pitch);
}

// Works in place on all three maps. If memory runs out during growth it returns with markers still
// in the maps, because the conversion at the end is not reached.
TVH_API int32_t QEV_GhostLowExposure_Old(MHandle hMem, QEV_EXP_HANDLE *h, int16_t *pLow, int16_t *pRef,
                                         int16_t *pOver, uint16_t *pLabels, int32_t w, int32_t hgt, int32_t pitch)
{
    if (!h || !pLow || !pRef || !pOver || !pLabels) return QEV_ERR_PARAM;
    if (w < 1 || hgt < 1) return QEV_OK;
    const int64_t N = (int64_t)w * hgt;
    int64_t nGhost = 0;
    for (int32_t y = 0; y < hgt; ++y)
        for (int32_t x = 0; x < w; ++x) nGhost += pLow[(ptrdiff_t)y * pitch + x] <= -2;
    // The ghosts were counted before spreading, which would raise the number. Example: 200 by 150
    // cells are 30000, so up to 30 ghost cells make a small scene.
    const bool smallScene = N / 1000 >= nGhost && N > 20000;

    /* Spread the markers: the low map's by two blocks, the over map's -1
     * and then -3 cells by one each (the reference takes the blocks that
     * the over frame's spread ghosts reach). */
    QEV_CopyLowGhostBlock(pLow, eroded(pLow, pLabels, w, hgt, 0), w, hgt, w);
    QEV_CopyLowGhostBlock(pLow, eroded(pLow, pLabels, w, hgt, -2), w, hgt, w);
    uint16_t *over16 = reinterpret_cast<uint16_t *>(pOver);
    QEV_CopyGhostBlock(over16, reinterpret_cast<uint16_t *>(eroded(pOver, pLabels, w, hgt, -1)), pRef, w, hgt, w,
                       0, nullptr);
    uint32_t spread = 0;
    QEV_CopyGhostBlock(over16, reinterpret_cast<uint16_t *>(eroded(pOver, pLabels, w, hgt, -2)), pRef, w, hgt, w,
                       1, &spread);
    // Gap closing follows the spreading, because the widened ghosts form the sides and the upper
    // row it looks for.
    QEV_CheckLowDiff(pLow, w, hgt, w);
    QEV_CheckOverDiff(pOver, w, hgt, w);

    auto clearLabels = [&] {
        // Values left by an erosion would pass for visited cells and hide regions from the growth.
        for (int32_t y = 0; y < hgt; ++y) std::memset(pLabels + (ptrdiff_t)y * pitch, 0, (size_t)w * 2);
    };
    /* A region over a quarter of the frame that spans its width. */
    auto fallback = [&](int32_t size, int32_t x0, int32_t x1, int32_t scene) {
        // The 3 lets a region miss the border column on both sides: with w = 100, columns 1 to 98
        // give 97 + 3 = 100. lHighlightResult is compared unsigned, so a negative value passes
        // too.
        return size > N / 4 && w <= x1 - x0 + 3 && scene == 0 && (uint32_t)h->lHighlightResult > 14;
    };

    int32_t status = QEV_OK;
    clearLabels();
    // Regions start at -2 or less but grow over -1, so -1 cells touching a ghost share its fate,
    // while a patch of -1 alone is not a region.
    tvghost::growRegions(hMem, pLow, pLabels, w, hgt, pitch, 1, -1, [](int16_t v) { return v <= -2; },
                         [&](uint16_t label, int32_t size, const Box &r, ptrdiff_t) {
                             if (size == 0) {
                                 status = QEV_ERR_NOMEM;
                                 return false;
                             }
                             uint32_t enclosed = 0;
                             const int32_t B =
                                 QEV_SetRegionGhostLight(hMem, h, pLow, w, hgt, pitch, r.x0, r.x1, r.y0, r.y1, &enclosed);
                             if (fallback(size, r.x0, r.x1, h->lSceneCode2)) {
                                 // The region keeps its markers and the scan goes on, so later
                                 // regions are still judged after the mode has changed.
                                 h->lFusionMode = 5;
                                 return true;
                             }
                             uint16_t marker;
                             // With B = 70, 7000 cells get -1, while 500 cells get -2 unless the
                             // scene is small. With B = 25 the size decides: 30 cells get -2, and
                             // 31 get -1.
                             if (B > 60 && size >= 100 * B)
                                 marker = 65535;
                             else if (B > 60 && !smallScene)
                                 marker = 65534;
                             else
                                 marker = (size <= 30 && (B > 20 || enclosed == 1)) ? 65534 : 65535;
                             QEV_SetRegionGhostLabel_Old(hMem, pLow, w, hgt, pitch, pLabels, label, marker, r.x0, r.x1,
                                                         r.y0, r.y1);
                             return true;
                         });
    if (status != QEV_OK) return status;

    clearLabels();
    const uint32_t onesLimit = h->lSceneCode == 3 ? 10 : 100;
    tvghost::growRegions(
        hMem, pOver, pLabels, w, hgt, pitch, 1, -2, [](int16_t v) { return v <= -3; },
        [&](uint16_t label, int32_t size, const Box &r, ptrdiff_t) {
            if (size == 0) {
                status = QEV_ERR_NOMEM;
                return false;
            }
            uint32_t ones = 0, minusTwo = 0, darkOut = 0;
            const int64_t D = QEV_GetRegionGhostShadow(hMem, h, over16, w, hgt, pitch, pLabels, label, r.x0, r.x1,
                                                       r.y0, r.y1, &ones, &minusTwo, &darkOut, 0);
            if (fallback(size, r.x0, r.x1, h->lSceneCode)) {
                h->lFusionMode = 5;
                return true;
            }
            /* Kept as it is: mostly over a dark reference, or with few
             * cells of 1 in its box; and not large unless mostly dark. */
            bool keep = false;
            if (ones != 0) {
                const bool mostlyDark = size <= 2 * D;
                // Example: 400 cells, 20 ones, a box of 30 by 20 and a limit of 100. With D = 5
                // neither 400 <= 10 nor 400 <= 200 holds, so it is not kept. With D = 10, 400 <=
                // 400, 20 <= 100 and 60 <= 29 * 19 hold, and it is.
                const bool fewOnes = (size >= 600 || size <= 40 * D) && ones <= onesLimit &&
                                     3 * (int64_t)ones <= (int64_t)(r.x1 - r.x0) * (r.y1 - r.y0);
                const bool notLarge = size <= 3 * D || size <= 900;
                keep = (mostlyDark || fewOnes) && notLarge;
            }
            // Without a cell of 1 in the box the whole region, -2 cells included, becomes -3 and
            // goes to the over frame; otherwise it becomes -1 and that frame has no part in it.
            if (!keep)
                QEV_SetRegionGhostLabel(hMem, over16, w, hgt, pitch, reinterpret_cast<int16_t *>(pLabels), label,
                                        ones == 0 ? -3 : -1, r.x0, r.x1, r.y0, r.y1, 0);
            return true;
        });
    if (status != QEV_OK) return status;

    /* Markers to weights: a low-map region marked -3 comes from the low
     * frame alone (from the reference where the low frame is too dark
     * there), other low ghosts from the reference, an over-map -3 region
     * from the over frame alone. */
    const int16_t *lowY = h->pMapLowShadowY;
    const int32_t lowW = h->lCellMapW, lowH = h->lCellMapH;
    for (int32_t y = 0; y < hgt; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ptrdiff_t i = (ptrdiff_t)y * pitch + x;
            int16_t &lo = pLow[i], &re = pRef[i], &ov = pOver[i];
            // As (low, reference, over), (-3, 0, 100) becomes (256, -1, -1), or (0, 256, -1) where
            // the low mean is 31 or less.
            if (lo == -3) {
                lo = 256;
                re = -1;
                if (ov >= 0) ov = -1;
                if (lowY && x < lowW && y < lowH && lowY[(ptrdiff_t)y * lowW + x] <= 31) {
                    lo = 0;
                    re = 256;
                }
            } else if (lo < -1) {
                lo = -1;
                re = 256;
            } else if (lo == -1) {
                re = 256;
            }
            // Tested after the low rules so that an over ghost overrides them: (-2, 0, -3) is
            // first (-1, 256, -3) and then (-1, -1, 256).
            if (ov <= -3) {
                lo = -1;
                re = -1;
                ov = 256;
            } else if (ov == 1) {
                ov = -1;
            }
            // Cells of 1 are turned into -1 only here, since the spreading protects them and the
            // over regions are judged by their number.
            if (lo == 1) lo = -1;
        }
    return QEV_OK;
}

} // extern "C"
