/* The newer ghost pass of the block maps and the region utilities around
 * it: small bright regions dropped from a weight map, large non-positive
 * regions spread, region writers and statistics, and the pixel run lists
 * of a block mask. Maps, markers and label maps as in the older pass. */
#include <cstring>

#include "align/ghost_regions.h"
#include "tervane_hdr.h"

using tvghost::Box;
using tvghost::clipInner;
using tvghost::clipMap;
using tvghost::eachInBox;
using tvghost::refMean;

namespace {

// Converts ghost markers into weights by a second route, and offers cleaners for single weight
// maps and run lists of a mask. QEV_GhostLowExposure lets markRegions harden regions to -3,
// spreads them by erosion, writes a dark mask and then picks one rule for all cells by the number
// of low ghosts. The over map is settled last, because that step reads the low weights the rule
// has produced. The label buffer serves in turn as region labels, erosion target and dilation
// result, and the dilation must survive until the over step has read it.
inline void clearLabels(uint16_t *labels, int32_t h, int32_t pitch)
{
    if (h > 0 && pitch > 0) std::memset(labels, 0, (size_t)h * (size_t)pitch * sizeof(uint16_t));
}

/* Erodes map into the label map and copies the result back whole. */
void erodeBack(int16_t *map, uint16_t *labels, int32_t w, int32_t h, int32_t pitch, int32_t radius, int32_t thresh)
{
    // The label map is lost here, so any growth that needs it must be finished. Unlike the older
    // pass's copies, this one protects no marker: every cell takes the eroded value.
    int16_t *tmp = reinterpret_cast<int16_t *>(labels);
    QEV_MorphErosion(map, tmp, w, h, pitch, radius, thresh);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(map + (ptrdiff_t)y * pitch, tmp + (ptrdiff_t)y * pitch, (size_t)w * sizeof(int16_t));
}

/* Calls f(i, x, y) for every cell of a w x h map. */
template <typename F>
inline void eachCell(int32_t w, int32_t h, int32_t pitch, F f)
{
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f((ptrdiff_t)y * pitch + x, x, y);
}

/* One of the fixed block windows of the newer pass, clipped to the map. */
template <typename F>
inline void eachWindowCell(int32_t w, int32_t h, int32_t pitch, int32_t y0, int32_t yEnd, int32_t x0, int32_t xEnd,
                           F f)
{
    // End rows and columns are exclusive, and a window wholly outside the map visits nothing.
    for (int32_t y = std::max(y0, 0); y < std::min(yEnd, h); ++y)
        for (int32_t x = std::max(x0, 0); x < std::min(xEnd, w); ++x) f((ptrdiff_t)y * pitch + x);
}

/* Grows the regions seeded by cells <= -3 over cells <= -2 and gives -3 to
 * those that pass judge(L), extending along columns where extend(L, y0, y1)
 * says so. L counts a region's -3 cells. A region that cannot be grown for
 * want of memory is skipped. */
template <typename Judge, typename Extend>
void markRegions(MHandle hMem, QEV_EXP_HANDLE *h, int16_t *map, uint16_t *labels, int32_t w, int32_t hgt,
                 int32_t pitch, Judge judge, Extend extend)
{
    // The buffer may still hold an erosion result, whose nonzero values would pass for visited
    // cells.
    clearLabels(labels, hgt, pitch);
    tvghost::growRegions(hMem, map, labels, w, hgt, pitch, 1, -2, [](int16_t v) { return v <= -3; },
                         [&](uint16_t label, int32_t size, const Box &r, ptrdiff_t) {
                             if (size == 0) return true;
                             // Level -2 counts cells strictly below it. The border ring is left
                             // out, so a region lying only there has L = 0.
                             const int32_t L = QEV_GetRegionGhostLight(hMem, h, map, w, hgt, pitch, labels, label, -2,
                                                                       r.x0, r.x1, r.y0, r.y1);
                             // A region that fails keeps its markers. One that passes has its -2
                             // cells raised to -3 as well, so they count as full ghosts from here
                             // on.
                             if (judge(L))
                                 QEV_SetRegionGhostLabel(hMem, reinterpret_cast<uint16_t *>(map), w, hgt, pitch,
                                                         reinterpret_cast<int16_t *>(labels), label, -3, r.x0, r.x1,
                                                         r.y0, r.y1, extend(L, r.y0, r.y1) ? 1 : 0);
                             return true;
                         });
}

// One block seen in all three maps. The members are references, so a rule that takes a Cell by
// value still writes to the maps.
struct Cell {
    int16_t &lo, &re, &ov;
};

/* low -3 takes the low frame alone; other ghosts of the low map drop it. */
inline void baseRule(Cell c)
{
    // A cell of -1 is left alone, and ghosts other than -3 keep their reference and over values:
    // (-2, 100, 156) becomes (0, 100, 156).
    if (c.lo == -3) {
        c.lo = 256, c.re = 0, c.ov = 0;
    } else if (c.lo < -1) {
        c.lo = 0;
    }
}

// Also clears -2 and -1 in the over map, with the reference stepping in where the low frame has no
// weight: (-2, 100, -1) becomes (0, 255, 0), but (90, 100, -1) becomes (90, 100, 0). An over -3 is
// left for the later over step.
inline void modeTwoRule(Cell c)
{
    if (c.lo == -3) {
        c.lo = 256, c.re = 0, c.ov = 0;
        return;
    }
    if (c.lo < -1) c.lo = 0;
    if (c.ov == -2 || c.ov == -1) {
        c.ov = 0;
        if (c.lo < 1) c.re = 255;
    }
}

/* low -3 cells take (Lo, Re), the other ghosts of the low map drop it, and
 * the over frame drops out everywhere. */
template <int16_t Lo, int16_t Re>
inline void ghostsTo(Cell c)
{
    if (c.lo == -3)
        c.lo = Lo, c.re = Re;
    else if (c.lo < -1)
        c.lo = 0;
    // This clears -3 as well, so the later over step finds no ghost of its own to restore.
    c.ov = 0;
}

/* A ghost area too large to keep: the reference takes over, the low frame
 * keeps only its own blocks, the over frame drops out. */
inline void largeAreaRule(Cell c)
{
    // Cells of -2 and -1 lose their marker but keep the reference weight they had; cells from 0 up
    // keep their low weight beside a reference of 256.
    if (c.lo == -3)
        c.lo = 0, c.re = 256;
    else if (c.lo < 0)
        c.lo = 0;
    else
        c.re = 256;
    c.ov = 0;
}

} // namespace

extern "C" {

// Counts the region's cells strictly below level within the inner box. No brightness is read, and
// the handle is not used.
TVH_API int32_t QEV_GetRegionGhostLight(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const int16_t *pMap, int32_t w,
                                        int32_t h, int32_t pitch, const uint16_t *pLabels, uint16_t label,
                                        int16_t level, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    (void)hMem, (void)pExpHandle;
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    const Box b = clipInner(w, h, x0, x1, y0, y1);
    int32_t n = 0;
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t, int32_t) { n += pLabels[i] == label && pMap[i] < level; });
    return n;
}

// Mode 0 gives the other map the remainder to 256, so 64 here puts 192 there. That fits weights
// only; a caller writing a marker such as 65534, which is -2, passes mode 1.
TVH_API int32_t QEV_SetRegionGrowLabel(MHandle hMem, uint16_t *pMap, int16_t *pOther, int32_t w, int32_t h,
                                       int32_t pitch, uint16_t value, const uint16_t *pLabels, uint16_t label,
                                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t mode)
{
    (void)hMem;
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    const Box b = clipMap(w, h, x0, x1, y0, y1);
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
        if (pLabels[i] != label) return;
        pMap[i] = value;
        if (mode == 0 && pOther) pOther[i] = (int16_t)(256 - (int32_t)value);
    });
    return QEV_OK;
}

TVH_API int32_t QEV_SetRegionGrowLabelMinMax(MHandle hMem, const int16_t *pMap, int32_t w, int32_t h,
                                             int32_t pitch, const uint16_t *pLabels, uint16_t label, int32_t x0,
                                             int32_t x1, int32_t y0, int32_t y1, int32_t *pMin, int32_t *pMax)
{
    (void)hMem;
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    // The starting values are the ends of the weight range. A box without the label reports
    // minimum 256 and maximum 0, and a region of nothing but markers still reports maximum 0.
    int32_t lo = 256, hi = 0;
    const Box b = clipMap(w, h, x0, x1, y0, y1);
    eachInBox(b, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
        if (pLabels[i] != label) return;
        lo = std::min<int32_t>(lo, pMap[i]);
        hi = std::max<int32_t>(hi, pMap[i]);
    });
    if (pMin) *pMin = lo;
    if (pMax) *pMax = hi;
    return QEV_OK;
}

TVH_API int32_t QEV_SetRegionGhostLow(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMap)
{
    (void)hMem, (void)pExpHandle;
    return pMap ? QEV_OK : QEV_ERR_PARAM;
}

TVH_API int32_t QEV_RemoveSmallLightRegion(MHandle hMem, int16_t *pMap, int16_t *pOther, uint16_t *pLabels,
                                           int32_t w, int32_t h, int32_t pitch)
{
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    const int64_t cells = (int64_t)w * h;
    // The limit grows with the map and meets 50 at 15000 cells. A map of 6000 cells gives 20, so
    // regions of up to 19 cells are flattened; under 300 cells it is 0 and none is.
    const int64_t limit = cells < 15000 ? cells / 300 : 50;
    clearLabels(pLabels, h, pitch);
    tvghost::growRegions(hMem, pMap, pLabels, w, h, pitch, 0, 64, [](int16_t v) { return v >= 64; },
                         [&](uint16_t label, int32_t size, const Box &r, ptrdiff_t seed) {
                             if (size == 0) return true;
                             if (size < limit)
                                 QEV_SetRegionGrowLabel(hMem, reinterpret_cast<uint16_t *>(pMap), pOther, w, h, pitch,
                                                        64, pLabels, label, r.x0, r.x1, r.y0, r.y1, 0);
                             // 1 is no region number but still counts as visited. It must follow
                             // the region write, which goes by label and would otherwise miss the
                             // seed cell.
                             pLabels[seed] = 1;
                             return true;
                         });
    return QEV_OK;
}

TVH_API int32_t QEV_ErosionLargeShdowRegion(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int16_t *pMap,
                                            int16_t *pOther, uint16_t *pLabels, int32_t w, int32_t h, int32_t pitch)
{
    (void)pExpHandle;
    if (!pMap || !pLabels) return QEV_ERR_PARAM;
    clearLabels(pLabels, h, pitch);
    int64_t sum = 0;
    tvghost::growRegions(hMem, pMap, pLabels, w, h, pitch, 1, 0, [](int16_t v) { return v <= 0; },
                         [&](uint16_t label, int32_t size, const Box &r, ptrdiff_t seed) {
                             if (size == 0) return true;
                             // Large regions get -2 as a temporary marker. Mode 1 leaves pOther
                             // alone, since the final extent is known only after the erosion.
                             if (size > 300) {
                                 sum += size;
                                 QEV_SetRegionGrowLabel(hMem, reinterpret_cast<uint16_t *>(pMap), pOther, w, h, pitch,
                                                        65534, pLabels, label, r.x0, r.x1, r.y0, r.y1, 1);
                             }
                             pLabels[seed] = 1;
                             return true;
                         });
    const int64_t cells = (int64_t)w * h;
    // For 80 by 60 cells, 2401 cells in large regions give radius 3 and 2400 give radius 1. The
    // erosion overwrites the labels, so it has to wait for the growth to end.
    erodeBack(pMap, pLabels, w, h, pitch, (2 * sum > cells && cells > 4000) ? 3 : 1, -2);
    eachCell(w, h, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
        // The temporary marker is resolved here: the cell loses its weight in this map and the
        // other map takes it in full.
        if (pMap[i] != -2) return;
        pMap[i] = 0;
        if (pOther) pOther[i] = 256;
    });
    return QEV_OK;
}

TVH_API void QEV_BlendingImage_LowExposureRegion(const uint16_t *pMask, int32_t w, int32_t h, int32_t pixelW,
                                                 int32_t pixelH, uint16_t *pRowRuns, uint16_t *pRowCounts,
                                                 uint16_t *pColRuns, uint16_t *pColCounts)
{
    if (!pMask || w < 1 || h < 1) return;
    /* One list along n cells of stride `step`: 0, then the pixel edges
     * (32 c - 16, 16 for the first cell) where runs of set cells start and
     * end, then the end of the line. At most n + 2 entries. */
    auto runs = [](const uint16_t *cells, int32_t n, ptrdiff_t step, int32_t pixelEnd, uint16_t *out) {
        // Example: cells 0 0 1 1 0 with a pixel end of 160 give 0, 48, 112, 156, so the set run
        // spans 48 to 112. Stretches alternate, starting with a clear one; a set first cell
        // therefore begins at 16.
        int32_t k = 0;
        out[k++] = 0;
        bool inside = false;
        for (int32_t c = 0; c < n; ++c) {
            const bool set = cells[c * step] != 0;
            if (set != inside) {
                out[k++] = (uint16_t)(c == 0 ? 16 : 32 * c - 16);
                inside = set;
            }
        }
        const int32_t end = pixelEnd - 4;
        // An edge at or beyond the end is replaced by it rather than followed by it, so that the
        // list does not step backwards.
        if ((int32_t)out[k - 1] >= end)
            out[k - 1] = (uint16_t)end;
        else
            out[k++] = (uint16_t)end;
        return (uint16_t)k;
    };
    // Each pair of outputs is optional. Lists start w + 2 or h + 2 entries apart whatever their
    // length, so a reader needs the counts to know where one stops.
    if (pRowRuns && pRowCounts)
        for (int32_t y = 0; y < h; ++y)
            pRowCounts[y] = runs(pMask + (ptrdiff_t)y * w, w, 1, pixelW, pRowRuns + (ptrdiff_t)y * (w + 2));
    if (pColRuns && pColCounts)
        for (int32_t x = 0; x < w; ++x)
            pColCounts[x] = runs(pMask + x, h, w, pixelH, pColRuns + (ptrdiff_t)x * (h + 2));
}

TVH_API int32_t QEV_GhostLowExposure(MHandle hMem, QEV_EXP_HANDLE *h, int16_t *pLow, int16_t *pRef, int16_t *pOver,
                                     uint16_t *pLabels, int32_t w, int32_t hgt, int32_t pitch)
{
    if (!h || !pLow || !pRef || !pOver || !pLabels) return QEV_ERR_PARAM;
    const int32_t mode = h->lNewVariant;
    const int64_t N = (int64_t)w * (hgt > 0 ? hgt : 0);
    int64_t nLow = 0, nOver = 0;
    // Taken before marking and spreading, so the later tests on nLow and nOver refer to the maps
    // as they came in.
    eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
        nLow += pLow[i] <= -3;
        nOver += pOver[i] <= -3;
    });
    auto cell = [&](ptrdiff_t i) { return Cell{pLow[i], pRef[i], pOver[i]}; };

    if (hgt >= 1) {
        // In mode 0 a low map with up to 360 such cells skips this step. Up to mode 1 a region
        // needs more than 30 cells of -3 to pass; from mode 2 on every region passes.
        if (nLow > 360 || mode >= 1)
            markRegions(
                hMem, h, pLow, pLabels, w, hgt, pitch, [&](int32_t L) { return !(L <= 30 && mode <= 1); },
                [&](int32_t L, int32_t y0, int32_t y1) { return (mode == 3 && y1 - y0 > 10) || (L > 100 && mode >= 2); });
        if (nOver > 0)
            markRegions(
                hMem, h, pOver, pLabels, w, hgt, pitch, [](int32_t L) { return L > 30; },
                [](int32_t, int32_t, int32_t) { return false; });
    }

    /* Spread the low frame's ghosts. */
    int32_t radius;
    if (nLow <= 360) {
        radius = 3;
        if (mode == 3) {
            eachCell(w, hgt / 2, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
                // Done for the upper half of the rows only, and before the erosion, so that these
                // cells spread as full ghosts.
                if (pLow[i] == -2) pLow[i] = -3;
            });
            radius = 4;
        }
    } else {
        radius = mode < 2 ? 2 : 4;
    }
    erodeBack(pLow, pLabels, w, hgt, pitch, radius, -2);
    if (mode > 1) erodeBack(pOver, pLabels, w, hgt, pitch, 1, -2);

    /* Dark mask: the low frame's ghost blocks over a dark reference. The
     * buffer is the stage's; a caller without one gets no mask. */
    if (h->pBlockScratch) {
        uint16_t *mask = reinterpret_cast<uint16_t *>(h->pBlockScratch);
        const int32_t bw = h->lStatMapW, bh = h->lStatMapH;
        if (bw > 0 && bh > 0) std::memset(mask, 0, (size_t)bw * (size_t)bh * sizeof(uint16_t));
        // The map has a border of one cell, so block (bx, by) lies under cell (bx + 1, by + 1).
        // This must run after the spreading, to include its cells, and before the rules, which
        // replace the -3 it looks for.
        for (int32_t by = 0; by < bh && by + 1 < hgt; ++by)
            for (int32_t bx = 0; bx < bw && bx + 1 < w; ++bx) {
                int32_t m;
                if (pLow[(ptrdiff_t)(by + 1) * pitch + bx + 1] == -3 && refMean(h, bx + 1, by + 1, &m) &&
                    m < h->lDarkRampHigh)
                    mask[(ptrdiff_t)by * bw + bx] = 255;
            }
    }

    // Taken while the low map still holds its markers and read again in the over step, so the
    // label buffer must not be reused in between.
    int16_t *dil = reinterpret_cast<int16_t *>(pLabels);
    QEV_MorphDilation(pLow, nullptr, dil, w, hgt, pitch, mode == 3 ? 10 : 2, 250, 260);

    int64_t K = 0;
    // Counted after the spreading, so K can differ widely from nLow. For 7200 cells the limits
    // tested below are 3600, 2100, 1800 and 1600.
    eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t, int32_t) { K += pLow[i] == -3; });
    auto all = [&](auto rule) { eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t, int32_t) { rule(cell(i)); }); };
    auto window = [&](int32_t y0, int32_t yEnd, int32_t x0, int32_t xEnd, int16_t lo, int16_t re, bool overToo) {
        eachWindowCell(w, hgt, pitch, y0, yEnd, x0, xEnd, [&](ptrdiff_t i) {
            pLow[i] = lo;
            pRef[i] = re;
            if (overToo) pOver[i] = 0;
        });
    };

    if (K > N / 2) {
        if (mode == 3)
            all([](Cell c) {
                if (c.lo == -3)
                    c.lo = 256, c.re = 0, c.ov = 0;
                else if (c.lo < -1)
                    c.lo = 0;
            });
        else {
            all(largeAreaRule);
            QEV_RecalHighlightShadowY_New(h, 1);
        }
    } else if (K > 7 * N / 24) {
        if (h->lSceneCode2 != 0) {
            all(ghostsTo<0, 256>);
            QEV_RecalHighlightShadowY_New(h, 0);
        } else {
            all([](Cell c) {
                // lo must be tested before it is cleared, or no ghost would reach the reference.
                if (c.lo <= -2) c.re = 256;
                c.lo = 0;
                c.ov = 0;
            });
            QEV_RecalHighlightShadowY_New(h, 1);
        }
    } else if (K > N / 4) {
        all(largeAreaRule);
        QEV_RecalHighlightShadowY_New(h, 0);
    } else if (K <= 2 * N / 9 || h->lSceneCode != 0) {
        // With 7200 cells, K = 1700 lies between 1600 and 1800: lSceneCode 0 sends it to the last
        // branch, any other code to the fixed counts here.
        if (K < 60) {
            if (mode == 1)
                all([](Cell c) {
                    // For so small an area even -3 cells drop out of the low map, and the
                    // reference weight is not raised for them.
                    if (c.lo < -1) c.lo = 0;
                });
            else
                all(baseRule);
        } else if (K < 901) {
            all(baseRule);
        } else if (K < 1401) {
            if (mode == 1) {
                all(baseRule);
                // The windows run after the rule and overwrite its result. As they are clipped,
                // neither touches a cell on a map of up to 50 rows.
                window(50, hgt, 0, 27, 0, 256, true);
                window(60, hgt, 25, 65, 0, 256, true);
            } else {
                all(mode == 2 ? modeTwoRule : baseRule);
            }
        } else if (mode == 1) {
            // Replaces the earlier dilation for the loop below and for the over step. It has to
            // run before the loop changes the low map.
            QEV_MorphDilation(pLow, nullptr, dil, w, hgt, pitch, 3, 250, 260);
            eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t x, int32_t) {
                Cell c = cell(i);
                // The left half goes to the low frame whatever its markers. In the right half the
                // reference takes over the over frame's weight: (100, 50, 106) becomes (100, 106,
                // 0).
                if (x < w / 2)
                    c.lo = 256, c.re = 0, c.ov = 0;
                else if (c.lo == -3)
                    c.lo = 0, c.re = 256, c.ov = 0;
                else if (c.ov < 0)
                    c.re = 256, c.ov = 0;
                else if (c.ov > 0)
                    c.re = c.ov, c.ov = 0;
                // Comes last, so the dilated area goes to the low frame even where the branches
                // above chose the reference.
                if (dil[i] > 0) c.lo = 256, c.re = 0;
            });
            // The loop above leaves the over map at 0 everywhere, so these windows need not clear
            // it.
            window(28, 42, 88, std::min(w, 99) - 2, 256, 0, false);
            window(42, 55, 88, 94, 0, 256, false);
        } else {
            all(mode == 2 ? modeTwoRule : baseRule);
        }
    } else {
        // Reached only with lSceneCode 0 and K above 2 * N / 9 but not above N / 4.
        all(ghostsTo<256, 0>);
    }

    /* The over frame: its own ghosts alone, its other markers and weights
     * only where the low frame is absent. */
    if (h->lDarkRampHigh == 0) {
        eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t, int32_t) { pOver[i] = 0; });
    } else {
        eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
            Cell c = cell(i);
            // An over ghost overrides whatever the rule gave the other two: (90, 100, -3) becomes
            // (0, 0, 256).
            if (c.ov == -3)
                c.lo = 0, c.re = 0, c.ov = 256;
            else if (c.ov < 0) {
                // Outside the dilated low ghosts a -1 or -2 stays in the over map as a marker.
                if (dil[i] > 0) c.ov = 0;
            } else if (c.lo > 0) {
                c.ov = 0;
            }
        });
        if (h->lSceneCode2 == 2)
            eachCell(w, hgt, pitch, [&](ptrdiff_t i, int32_t, int32_t) {
                if (pOver[i] <= 0) return;
                // The sum is capped at full weight: 200 + 100 gives 256. Cells just given to the
                // over frame alone move to the reference as well.
                pRef[i] = (int16_t)std::min(256, pRef[i] + pOver[i]);
                pOver[i] = 0;
            });
    }

    if (mode < 3) {
        h->lUVTable[0] = h->lUVTable[1] = h->lUVTable[3] = h->lUVTable[4] = 0;
    } else {
        // This works on the stored values, so a second call with the same handle would subtract
        // again. Below mode 3 the four entries are zeroed instead, and a repeat changes nothing.
        h->lUVTable[0] -= h->lUVTable[1];
        h->lUVTable[3] -= h->lUVTable[4];
    }
    return QEV_OK;
}

} // extern "C"
