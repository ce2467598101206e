/* Pyramidal Lucas-Kanade tracking of points from one 8-bit image into
 * another, coarsest level first, and the pyramid builder. Patches,
 * gradients and the per-row products are Q14 integers; the sums over rows,
 * the 2 x 2 system and the positions are single-precision floats, in an
 * order the tracked positions depend on. Per-row products accumulate in 64
 * bits (a row of strong stripes can pass 2^31) and are converted to float
 * once per row. */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"
#include "vision/vision_internal.h"

TVH_API extern const int32_t QEV_kerY[3] = {1536, 5120, 1536};
TVH_API extern const int32_t QEV_kerX[3] = {-16384, 0, 16384};

namespace {

// A power of two, so scaling by it adds no rounding of its own; precision is lost in the
// conversion to float and in the additions.
const float kQ14 = 6.103515625e-05f; /* 2^-14 */

struct Level {
    uint8_t *a, *b;
    // One step serves both a and b, which is why the two images must agree in step as well as in
    // size.
    int32_t step;
    float scale;
    int32_t w, h;
};

/* Bytes a pyramid header's data can hold. */
uint64_t capacityOf(const cmMat &m)
{
    // A negative row count would turn into a huge unsigned number below and pass the capacity
    // checks.
    if (m.rows < 1) return 0;
    return (uint64_t)m.rows * (uint64_t)tvv_rowBytes(&m);
}

/* Level geometry 1..L from level 0: each level halves the one below,
 * rounding up, with rows padded to a multiple of 8. */
void fillGeometry(Level *lv, int32_t L)
{
    // Example: 642 x 481 at scale 1 gives 321 x 241 with step 328 and scale 0.5, then 161 x 121
    // with step 168 and scale 0.25.
    for (int32_t l = 1; l <= L; ++l) {
        lv[l].w = (lv[l - 1].w + 1) >> 1;
        lv[l].h = (lv[l - 1].h + 1) >> 1;
        lv[l].step = (lv[l].w + 7) & ~7;
        lv[l].scale = 0.5f * lv[l - 1].scale;
    }
}

/* Lays the levels of one image out one after another from base. */
void placeLevels(Level *lv, int32_t L, uint8_t *base, bool forA)
{
    for (int32_t l = 1; l <= L; ++l) {
        (forA ? lv[l].a : lv[l].b) = base;
        base += (ptrdiff_t)lv[l].step * lv[l].h;
    }
}

/* Levels 1..L of one image (a or b) through the shared work buffer. */
int32_t buildLevels(Level *lv, int32_t L, bool forA, int32_t *buf)
{
    // Runs upward because level l is filtered from the finished level l - 1; level 0 is read but
    // not written.
    for (int32_t l = 1; l <= L; ++l) {
        const uint8_t *src = forA ? lv[l - 1].a : lv[l - 1].b;
        uint8_t *dst = forA ? lv[l].a : lv[l].b;
        // The first call sees the even part of the source, and the border call then redoes what an
        // odd size changes. With a width of 5 the first call writes columns 0 and 1 from four
        // pixels; column 1 is centred on x = 2 and needs x = 4, so the border call recomputes
        // columns 1 and 2.
        int32_t r = QEV_icmPyrDown_Gauss5x5_8u_C1R(src, lv[l - 1].step, dst, lv[l].step, lv[l - 1].w & ~1,
                                                   lv[l - 1].h & ~1, buf);
        if (r >= 0)
            r = QEV_icmPyrDownBorder_8u_C1R(src, lv[l - 1].step, lv[l - 1].w, lv[l - 1].h, dst, lv[l].step, lv[l].w,
                                            lv[l].h, buf);
        if (r < 0) return r;
    }
    return 0;
}

/* The work buffer for all levels, asked once with the level-0 size. */
int32_t workBuffer(MHandle hMem, int32_t w, int32_t h, void **buf)
{
    int32_t bytes = 0;
    // The query refuses an odd width, so level 0 must be even in width whenever levels are built.
    // It grants 48 bytes per pixel of the longer side, 30720 for 640 x 480, and the higher levels
    // are smaller, so one buffer does for all.
    const int32_t r = QEV_icmPyrDownGetBufSize_Gauss5x5_C1R(w, h, 1, &bytes);
    if (r < 0) return r;
    *buf = QEV_cmAlloc(hMem, (uint32_t)bytes);
    return *buf ? 0 : QEV_CM_NOMEM;
}

struct Patch {
    int32_t wx, wy, pw, ph, ew, eh; /* half sizes, patch and extended sizes */
    int32_t *ext, *I, *J, *Ix, *Iy, *S, *D;
};

/* Gradients of the extended patch: the smoothing 3/32 10/32 3/32 across,
 * the plain difference along, each shift applied to its own term. */
void gradients(Patch &p)
{
    // All gradients must be finished before the move below overwrites ext. That move can go row by
    // row upward because target row r ends before source row r + 1 begins.
    for (int32_t r = 0; r < p.ph; ++r) {
        const int32_t *e0 = p.ext + (ptrdiff_t)r * p.ew, *e1 = e0 + p.ew, *e2 = e1 + p.ew;
        for (int32_t c = 0; c < p.ew; ++c) {
            // The weights add up to 1/2, which cancels the two-pixel distance of the difference
            // taken later. On a ramp rising 320 per column, S rises by 160 and gx = S[j + 2] -
            // S[j] is 320, the slope per pixel.
            p.S[c] = (((e0[c] + e2[c]) * 3) >> 5) + ((e1[c] * 5) >> 4);
            p.D[c] = e2[c] - e0[c];
        }
        int32_t *gx = p.Ix + (ptrdiff_t)r * p.pw, *gy = p.Iy + (ptrdiff_t)r * p.pw;
        for (int32_t j = 0; j < p.pw; ++j) {
            gx[j] = p.S[j + 2] - p.S[j];
            gy[j] = (((p.D[j] + p.D[j + 2]) * 3) >> 5) + ((p.D[j + 1] * 5) >> 4);
        }
    }
    /* the interior of the extended patch becomes I, at its start */
    for (int32_t r = 0; r < p.ph; ++r)
        memmove(p.I + (ptrdiff_t)r * p.pw, p.ext + (ptrdiff_t)(r + 1) * p.ew + 1, (size_t)p.pw * 4);
}

// Keeps the low 32 bits of a shifted product, so a term outside the int32 range wraps instead of
// saturating; the 64-bit row sum is not cut.
inline int32_t cut32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

struct Rect {
    // Patch coordinates, half open: x1 and y1 lie just outside, and x0 >= x1 or y0 >= y1 means
    // empty.
    int32_t x0, y0, x1, y1;
    bool operator==(const Rect &o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

/* Sums over the rectangle: the mismatch vector (bx, by) always, the matrix
 * only when asked. */
void sums(const Patch &p, const Rect &r, bool matrix, float &bx, float &by, float &gxx, float &gxy, float &gyy)
{
    bx = by = 0.0f;
    if (matrix) gxx = gxy = gyy = 0.0f;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const ptrdiff_t o = (ptrdiff_t)y * p.pw;
        const int32_t *I = p.I + o, *J = p.J + o, *gx = p.Ix + o, *gy = p.Iy + o;
        int64_t sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t t = (int64_t)I[x] - J[x], ix = gx[x], iy = gy[x];
            sx += cut32((t * ix) >> 14);
            sy += cut32((t * iy) >> 14);
            // Without the flag gxx, gxy and gyy are left untouched, so the caller's values from an
            // earlier pass stay valid.
            if (matrix) {
                sxx += cut32((ix * ix) >> 14);
                sxy += cut32((ix * iy) >> 14);
                syy += cut32((iy * iy) >> 14);
            }
        }
        bx += (float)sx * kQ14;
        by += (float)sy * kQ14;
        if (matrix) {
            gxx += (float)sxx * kQ14;
            gxy += (float)sxy * kQ14;
            gyy += (float)syy * kQ14;
        }
    }
}

// Root of the summed squares, not divided by the pixel count, so it grows with the window. Four
// pixels that differ by 8192, or 0.5, give sqrt(4 * 0.25) = 1.
float patchError(const Patch &p, const Rect &r)
{
    float e = 0.0f;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const float d = (float)((int64_t)p.I[(ptrdiff_t)y * p.pw + x] - p.J[(ptrdiff_t)y * p.pw + x]) * kQ14;
            e += d * d;
        }
    return sqrtf(e);
}

inline int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }

/* Tracks one point through the levels; false when it is lost. */
bool trackPoint(const Level *lv, int32_t L, Patch &p, float ax0, float ay0, float &gx, float &gy, int32_t maxIter,
                float eps2, float *err)
{
    // The extra half cancels the doubling at the top of the first pass. With L = 3, a guess of 80
    // becomes 5 here and 10 at level 3, which is 80 / 8.
    gx *= lv[L].scale * 0.5f;
    gy *= lv[L].scale * 0.5f;
    Rect last = {0, 0, 0, 0};
    for (int32_t l = L; l >= 0; --l) {
        const Level &v = lv[l];
        gx *= 2.0f;
        gy *= 2.0f;
        const float ax = ax0 * v.scale, ay = ay0 * v.scale;
        // The extended patch is one pixel larger on every side, giving gradients the neighbours of
        // the outermost pixels.
        QEV_icmGetRectSubPix_8u32s_C1R(v.a, v.step, v.w, v.h, p.ext, p.ew * 4, p.ew, p.eh, ax, ay);
        gradients(p);
        const int32_t cax = tvv_truncPos(ax) - p.wx, cay = tvv_truncPos(ay) - p.wy;
        // The part of the patch that lies inside the first image. With wx = 10 and a truncated
        // position of 4, cax is -6 and the first six columns are left out.
        const Rect A = {imax(0, -cax), imax(0, -cay), imin(p.pw, v.w - cax), imin(p.ph, v.h - cay)};
        // With no iterations allowed the guess is just scaled through the levels, and the point
        // counts as tracked; level 0 still measures the error, 0 if nothing overlaps.
        if (maxIter < 1) {
            if (l == 0 && err) {
                QEV_icmGetRectSubPix_8u32s_C1R(v.b, v.step, v.w, v.h, p.J, p.pw * 4, p.pw, p.ph, gx, gy);
                const int32_t bx = tvv_truncPos(gx) - p.wx, by = tvv_truncPos(gy) - p.wy;
                const Rect r = {imax(-bx, A.x0), imax(-by, A.y0), imin(A.x1, v.w - bx), imin(A.y1, v.h - by)};
                *err = r.x0 < r.x1 && r.y0 < r.y1 ? patchError(p, r) : 0.0f;
            }
            continue;
        }
        float pmx = 0.0f, pmy = 0.0f, inv = 0.0f, gxx = 0.0f, gxy = 0.0f, gyy = 0.0f;
        Rect kept = {0, 0, 0, 0};
        bool haveKept = false;
        for (int32_t it = 0;;) {
            QEV_icmGetRectSubPix_8u32s_C1R(v.b, v.step, v.w, v.h, p.J, p.pw * 4, p.pw, p.ph, gx, gy);
            const int32_t bx = tvv_truncPos(gx) - p.wx, by = tvv_truncPos(gy) - p.wy;
            const Rect r = {imax(-bx, A.x0), imax(-by, A.y0), imin(A.x1, v.w - bx), imin(A.y1, v.h - by)};
            float vx, vy;
            // The matrix depends on the first image's gradients and the rectangle alone, so while
            // the rectangle stands still its inverse is reused and just the mismatch is summed
            // again.
            if (haveKept && r == kept) {
                sums(p, r, false, vx, vy, gxx, gxy, gyy);
            } else {
                // An empty column range needs no test here: the sums stay 0, det is 0 and the next
                // check reports the point lost.
                if (r.y0 >= r.y1) return false;
                sums(p, r, true, vx, vy, gxx, gxy, gyy);
                const float det = gxx * gyy - gxy * gxy;
                // A flat patch, or one whose gradients all point along one line, has a determinant
                // near 0 and cannot fix a position in two directions.
                if (det < 1.1920929e-7f) return false;
                inv = 1.0f / det;
                kept = r;
                haveKept = true;
            }
            last = r;
            // Solves the 2 x 2 system by Cramer's rule. With gxx = 2, gyy = 1, gxy = 0 and v = (1,
            // 0.5), inv is 0.5 and the step is (0.5, 0.5).
            const float mx = (gyy * vx - gxy * vy) * inv, my = (gxx * vy - gxy * vx) * inv;
            gx += mx;
            gy += my;
            if (mx * mx + my * my < eps2) break;
            // Two steps that nearly cancel mean the point swings to and fro, so half of the last
            // step is taken back. Steps of 0.30 and -0.295 end at 0.1525, midway between the last
            // two positions. The first pass has no earlier step to compare with.
            if (it > 0 && pmx + mx > -0.01f && pmx + mx < 0.01f && pmy + my > -0.01f && pmy + my < 0.01f) {
                gx -= 0.5f * mx;
                gy -= 0.5f * my;
                break;
            }
            if (++it == maxIter) break;
            pmx = mx;
            pmy = my;
        }
        // Uses the J and the rectangle of the last pass, sampled before the final step was added.
        if (l == 0 && err) *err = patchError(p, last);
    }
    return true;
}

} // namespace

TVH_API int32_t QEV_cmCalcOpticalFlowPyrLK(MHandle hMem, void *imgA, void *imgB, void *pyrA, void *pyrB,
                                           const float *featuresA, float *featuresB, int32_t count, int32_t winX,
                                           int32_t winY, int32_t levels, uint8_t *status, float *error,
                                           cmTermCriteria criteria, int32_t flags)
{
    cmMat av, bv, pav, pbv;
    const cmMat *A = QEV_cmGetMat(imgA, &av), *B = QEV_cmGetMat(imgB, &bv);
    if (!A || !B) return QEV_CM_NULLPTR;
    if ((A->type & 31u) != 0 || (B->type & 31u) != (A->type & 31u)) return QEV_CM_BADTYPE;
    if (A->rows != B->rows || A->cols != B->cols || A->step != B->step) return QEV_CM_BADSIZES;
    const cmMat *PA = pyrA ? QEV_cmGetMat(pyrA, &pav) : nullptr, *PB = pyrB ? QEV_cmGetMat(pyrB, &pbv) : nullptr;
    if ((pyrA && !PA) || (pyrB && !PB)) return QEV_CM_NULLPTR;
    const int32_t W = A->cols, H = A->rows;
    /* a pyramid buffer must hold every level it is to receive */
    const uint64_t need = levels > 0 ? tvv_pyramidBytes(W, H, levels) : 0;
    if ((PA && capacityOf(*PA) < need) || (PB && capacityOf(*PB) < need)) return QEV_CM_BADARG;
    if (!featuresA || !featuresB || !status) return QEV_CM_NULLPTR;
    if (winX < 2 || winY < 2) return QEV_CM_BADSIZE;
    // Bit 1 says pyrA already holds its levels, bit 2 the same for pyrB, and bit 4 that featuresB
    // holds starting guesses.
    if (flags & ~7) return QEV_CM_BADFLAG;
    if (count < 1) return QEV_CM_BADRANGE;
    if (!A->data || !B->data) return QEV_CM_NULLPTR;
    if (((flags & 1) && !(PA && PA->data)) || ((flags & 2) && !(PB && PB->data))) return QEV_CM_BADFLAG;
    if (levels < 0) return QEV_CM_BADRANGE;
    if (criteria.type < 1 || criteria.type > 3) return QEV_CM_BADFLAG;
    // Type 1 stops by count, type 2 by step length with a cap of 100, type 3 by either. An eps2 of
    // 0 cannot be undercut by a squared length, which switches that test off.
    const int32_t maxIter = criteria.type == 2 ? 100 : criteria.maxIter;
    const float eps2 = criteria.type == 1 ? 0.0f : criteria.epsilon * criteria.epsilon;

    /* the level table, followed by the levels of an image without buffer */
    const uint64_t own = (PA ? 0 : need) + (PB ? 0 : need);
    const uint64_t tableBytes = ((uint64_t)levels + 1) * sizeof(Level);
    if (tableBytes + own > TVV_MAX_BYTES) return QEV_CM_NOMEM;
    void *table = QEV_cmAlloc(hMem, (uint32_t)(tableBytes + own));
    if (!table) return QEV_CM_NOMEM;
    const int64_t pw = 2 * (int64_t)winX + 1, ph = 2 * (int64_t)winY + 1, ew = pw + 2, eh = ph + 2;
    // Room for J, Ix, Iy, the extended patch and two scratch rows, in 4-byte units. A half size of
    // 10 both ways gives 3 * 441 + 529 + 46 = 1898 integers, 7592 bytes.
    const uint64_t patchBytes = (uint64_t)(3 * pw * ph + ew * eh + 2 * ew) * 4;
    void *block = patchBytes <= TVV_MAX_BYTES ? QEV_cmAlloc(hMem, (uint32_t)patchBytes) : nullptr;
    if (!block) {
        QEV_cmFree(hMem, &table);
        return QEV_CM_NOMEM;
    }

    Level *lv = (Level *)table;
    lv[0].a = A->data;
    lv[0].b = B->data;
    lv[0].step = (int32_t)tvv_rowBytes(A);
    lv[0].scale = 1.0f;
    lv[0].w = W;
    lv[0].h = H;
    if (levels > 0) {
        fillGeometry(lv, levels);
        uint8_t *spare = (uint8_t *)table + tableBytes;
        placeLevels(lv, levels, PA ? PA->data : spare, true);
        // The second image's levels start after the first's when both live in the spare space.
        placeLevels(lv, levels, PB ? PB->data : spare + (PA ? 0 : need), false);
        void *buf = nullptr;
        int32_t r = workBuffer(hMem, W, H, &buf);
        if (!r && !(flags & 1)) r = buildLevels(lv, levels, true, (int32_t *)buf);
        if (!r && !(flags & 2)) r = buildLevels(lv, levels, false, (int32_t *)buf);
        QEV_cmFree(hMem, &buf);
        if (r) {
            QEV_cmFree(hMem, &block);
            QEV_cmFree(hMem, &table);
            return r;
        }
    }

    Patch p;
    p.wx = winX;
    p.wy = winY;
    p.pw = (int32_t)pw;
    p.ph = (int32_t)ph;
    p.ew = (int32_t)ew;
    p.eh = (int32_t)eh;
    p.ext = (int32_t *)block;
    p.I = p.ext;
    p.J = p.ext + ew * eh;
    p.Ix = p.J + pw * ph;
    p.Iy = p.Ix + pw * ph;
    p.S = p.Iy + pw * ph;
    p.D = p.S + ew;

    memset(status, 1, (size_t)count);
    if (!(flags & 4)) memcpy(featuresB, featuresA, (size_t)count * 8);
    for (int32_t i = 0; i < count; ++i) {
        float gx = featuresB[2 * i], gy = featuresB[2 * i + 1], e = 0.0f;
        // A lost point keeps its starting value in featuresB, and its error entry is not written.
        if (trackPoint(lv, levels, p, featuresA[2 * i], featuresA[2 * i + 1], gx, gy, maxIter, eps2, &e)) {
            featuresB[2 * i] = gx;
            featuresB[2 * i + 1] = gy;
            if (error) error[i] = e;
            status[i] = 1;
        } else {
            status[i] = 0;
        }
    }
    QEV_cmFree(hMem, &block);
    QEV_cmFree(hMem, &table);
    return 0;
}

TVH_API int32_t QEV_cmCalcPyramid(MHandle hMem, void *image, void *pyramid, int32_t levels)
{
    cmMat iv, pv;
    const cmMat *img = QEV_cmGetMat(image, &iv), *pyr = QEV_cmGetMat(pyramid, &pv);
    if (!img || !pyr || !img->data) return QEV_CM_NULLPTR;
    if (levels < 0) return QEV_CM_BADRANGE;
    /* the levels need a place that outlives the call */
    if (!pyr->data) return QEV_CM_NULLPTR;
    if (capacityOf(*pyr) < tvv_pyramidBytes(img->cols, img->rows, levels)) return QEV_CM_BADARG;
    const uint64_t tableBytes = ((uint64_t)levels + 1) * sizeof(Level);
    void *table = tableBytes <= TVV_MAX_BYTES ? QEV_cmAlloc(hMem, (uint32_t)tableBytes) : nullptr;
    if (!table) return QEV_CM_NOMEM;
    Level *lv = (Level *)table;
    lv[0].a = img->data;
    // Only the a side of the table is placed and built here, so b stays null.
    lv[0].b = nullptr;
    lv[0].step = (int32_t)tvv_rowBytes(img);
    lv[0].scale = 1.0f;
    lv[0].w = img->cols;
    lv[0].h = img->rows;
    int32_t r = 0;
    // With levels at 0 the call just checks its arguments and succeeds without writing to the
    // pyramid.
    if (levels > 0) {
        fillGeometry(lv, levels);
        placeLevels(lv, levels, pyr->data, true);
        void *buf = nullptr;
        r = workBuffer(hMem, img->cols, img->rows, &buf);
        if (!r) r = buildLevels(lv, levels, true, (int32_t *)buf);
        QEV_cmFree(hMem, &buf);
    }
    QEV_cmFree(hMem, &table);
    return r;
}
