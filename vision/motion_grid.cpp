/* Motion grid from matched point pairs. A robust affine fit marks the points
 * that follow one common motion to within 2 pixels; their mean displacement
 * must stay within a tenth of the image; points far from it are dropped; and
 * every node of a grid of 2^s-pixel cells gets a distance-weighted mean of
 * the remaining displacements, or the plain mean everywhere when too few
 * remain. The precision of each step (single-precision products summed in
 * double, the bit-pattern square root) decides which points count, so it is
 * kept exactly. No allocation and no state. */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

// Iteratively reweighted least squares sorts the matched points, and the survivors are blended
// into a displacement grid. One integer array carries state between the steps: inside the fit it
// alternates between weights and rounded residuals, and the two offset functions then reduce the
// residuals to 0 or 1. The fit therefore has to succeed before the flags are read, and the
// reduction has to come before node fitting, where a leftover residual would act as a weight.
// Grids are row-major in buffers supplied by the caller, with one node more than cells along each
// axis.
const int32_t kUnitWeight = 1 << 20;
// Larger than kUnitWeight, so the integer division at the start of the next pass gives such a
// point weight 0.
const int32_t kFarResidual = 100091152; /* squared residual at or beyond 1e16 */

/* Nodes per axis minus one for an extent of `len` pixels and 2^s cells. */
int32_t cellCount(int32_t len, int32_t s)
{
    // The division rounds up, so the last node lies on or past the image edge: 100 pixels with s =
    // 4 give (100 + 15) / 16 = 7 cells, hence 8 nodes, the last at 112. The sum is 64-bit because
    // a long extent plus a large cell could overflow 32 bits.
    const int64_t b = (int64_t)1 << s;
    return (int32_t)(((int64_t)len + b - 1) / b);
}

// Has to pass before any cell size is computed, since shifting by a negative count is undefined.
bool shiftOk(int32_t s) { return s >= 0 && s <= 30; }

/* sqrt(f) rounded to an integer, from a bit-pattern estimate and one
 * Newton step; the halving is single precision, the rounding double. */
int32_t roundedRoot(double q)
{
    const float f = (float)q;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // The shift halves the exponent and the constant restores its bias: 4.0f is 0x40800000 and
    // becomes 0x40000000, exactly 2.0f. Zero becomes a tiny nonzero estimate, so the division
    // below stays defined and the result rounds to 0.
    bits = (bits >> 1) + 0x1fc00000u;
    float g;
    std::memcpy(&g, &bits, sizeof g);
    const float h = (f / g + g) * 0.5f;
    return (int32_t)((double)h + 0.5);
}

// Models displacement, not position: u = a * X + b * Y + tx and v = c * X + d * Y + ty, so points
// that do not move give six zeros.
struct Affine {
    double a, b, c, d, tx, ty;
};

void storeModel(const Affine &m, double *pABCD, double *pT)
{
    if (pABCD) {
        pABCD[0] = m.a;
        pABCD[1] = m.b;
        pABCD[2] = m.c;
        pABCD[3] = m.d;
    }
    if (pT) {
        pT[0] = m.tx;
        pT[1] = m.ty;
    }
}

bool sameModel(const Affine &m, const Affine &p)
{
    return std::fabs(m.a - p.a) < 1e-12 && std::fabs(m.b - p.b) < 1e-12 && std::fabs(m.c - p.c) < 1e-12 &&
           std::fabs(m.d - p.d) < 1e-12 && std::fabs(m.tx - p.tx) < 1e-12 && std::fabs(m.ty - p.ty) < 1e-12;
}

/* Weighted mean displacement at one node; (0, 0) below 4 points or with no
 * weight. Scale factors of 1 give the plain node fit. */
template <typename Real>
void fitNode(const float *refX, const float *refY, const float *dispX, const float *dispY, const int32_t *flags,
             int32_t n, Real nodeX, Real nodeY, Real kx, Real ky, float *outX, float *outY, int32_t *pCount)
{
    double sw = 0.0, swx = 0.0, swy = 0.0;
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (!flags[k]) continue;
        // A point is placed at reference minus displacement, then scaled into the node's
        // coordinates.
        const Real dx = nodeX - (Real)(refX[k] - dispX[k]) * kx;
        const Real dy = nodeY - (Real)(refY[k] - dispY[k]) * ky;
        const Real d2 = dx * dx + dy * dy;
        // The added 128 keeps the weight finite when a point lies on the node. With flag 1 the
        // weight is 1 at distance zero and one half at squared distance 128, about 11.3 pixels.
        const double wt = (double)flags[k] * 128.0 / ((double)d2 + 128.0);
        sw += wt;
        swx += wt * ((double)dispX[k] * (double)kx);
        swy += wt * ((double)dispY[k] * (double)ky);
        ++count;
    }
    // The count depends on the flags alone, so it comes out the same at every node of a grid.
    if (count < 4 || sw == 0.0) {
        *outX = 0.0f;
        *outY = 0.0f;
    } else {
        *outX = (float)(swx / sw);
        *outY = (float)(swy / sw);
    }
    *pCount = count;
}

} // namespace

extern "C" {

int32_t QEV_robustAffineFit(const float *pRefX, const float *pRefY, const float *pDispX, const float *pDispY,
                            int32_t *pFlags, int32_t n, double dOutlier, int32_t lThresh, double *pABCD, double *pT)
{
    if (n < 4 || !pRefX || !pRefY || !pDispX || !pDispY || !pFlags) return QEV_ERR_FORMAT;
    // These starting values become weights 1 and 0 in the first pass, because 2^20 / (2^20 + 1)
    // truncates to 0. A displacement above 80 pixels is thus left out of the first fit only; later
    // passes judge it by its residual.
    for (int32_t i = 0; i < n; ++i)
        pFlags[i] = (std::fabs(pDispX[i]) <= 80.0f && std::fabs(pDispY[i]) <= 80.0f) ? kUnitWeight : kUnitWeight + 1;

    // Number of points allowed beyond the threshold: 14 points at 0.2 give 2.8, truncated to 2.
    const double mTol = std::trunc(dOutlier * (double)n);
    Affine prev = {0, 0, 0, 0, 0, 0};
    for (int32_t pass = 1;; ++pass) {
        double S = 0, sX = 0, sY = 0, sXX = 0, sXY = 0, sYY = 0, sU = 0, sV = 0, sXU = 0, sYU = 0, sXV = 0, sYV = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t f = pFlags[i] > 1 ? pFlags[i] : 1;
            // Turns the last pass's residual into a weight of about 2^20 / residual: 0 and 1 both
            // give 1048576, 2 gives 524288, and anything above 2^20 gives 0. The largest weight is
            // a power of two, so the float conversion is exact.
            pFlags[i] = kUnitWeight / f;
            const float wt = (float)pFlags[i];
            const float X = pRefX[i], Y = pRefY[i], u = pDispX[i], v = pDispY[i];
            S += wt;
            sX += wt * X;
            sY += wt * Y;
            sXX += wt * X * X;
            sXY += wt * X * Y;
            sYY += wt * Y * Y;
            sU += wt * u;
            sV += wt * v;
            sXU += wt * X * u;
            sYU += wt * Y * u;
            sXV += wt * X * v;
            sYV += wt * Y * v;
        }
        const Affine zero = {0, 0, 0, 0, 0, 0};
        if (S == 0.0) {
            storeModel(zero, pABCD, pT);
            return QEV_ERR_FORMAT;
        }
        const double mX = sX / S, mY = sY / S, mu = sU / S, mv = sV / S;
        // Subtracting the weighted means removes the translation, which leaves a 2x2 system shared
        // by u and v; tx and ty are recovered from the means afterwards.
        const double cxx = sXX / S - mX * mX, cxy = sXY / S - mX * mY, cyy = sYY / S - mY * mY;
        const double cxu = sXU / S - mX * mu, cyu = sYU / S - mY * mu;
        const double cxv = sXV / S - mX * mv, cyv = sYV / S - mY * mv;
        const double det = cxx * cyy - cxy * cxy;
        // A determinant near zero means the weighted points coincide or lie on one line, so no
        // unique affine exists. On this return pFlags holds weights, not residuals.
        if (std::fabs(det) < 1e-12) {
            storeModel(zero, pABCD, pT);
            return QEV_ERR_FORMAT;
        }
        Affine m;
        m.a = (cxu * cyy - cxy * cyu) / det;
        m.b = (cyu * cxx - cxu * cxy) / det;
        m.c = (cxv * cyy - cyv * cxy) / det;
        m.d = (cyv * cxx - cxv * cxy) / det;
        m.tx = mu - (m.a * mX + m.b * mY);
        m.ty = mv - (m.c * mX + m.d * mY);
        storeModel(m, pABCD, pT);

        int32_t hist[257] = {0};
        for (int32_t i = 0; i < n; ++i) {
            const double X = pRefX[i], Y = pRefY[i];
            const double ru = m.a * X + m.b * Y + m.tx - pDispX[i];
            const double rv = m.c * X + m.d * Y + m.ty - pDispY[i];
            const double q = ru * ru + rv * rv;
            int32_t e, bin;
            if (q < 1e16) {
                e = roundedRoot(q);
                bin = e < 256 ? e : 256;
            } else {
                e = kFarResidual;
                bin = 256;
            }
            // On success these rounded residuals are what the caller receives, so a small flag
            // means a good point.
            pFlags[i] = e;
            ++hist[bin];
        }

        if (lThresh < 256) {
            /* A threshold below -1 still counts every point, from bin 0. */
            int32_t over = 0;
            // Residuals are already rounded, so with a threshold of 2 counting starts at bin 3, at
            // a distance of about 2.5 pixels.
            for (int32_t b = lThresh + 1 > 0 ? lThresh + 1 : 0; b <= 256; ++b) over += hist[b];
            if ((double)over <= mTol) return QEV_OK;
        } else if (mTol >= 0.0) {
            return QEV_OK;
        }
        // In the first pass prev is still the zero placeholder, which a motionless fit would match
        // by accident.
        if (pass >= 2 && sameModel(m, prev)) return QEV_OK;
        // The pass limit also counts as success, with the flags of the last fit.
        if (pass >= 32) return QEV_OK;
        prev = m;
    }
}

TVH_API int32_t QEV_affineFilter(const float *pRefX, const float *pRefY, const float *pDispX, const float *pDispY,
                                 int32_t *pFlags, int32_t n, double dOutlier, int32_t lThresh)
{
    double abcd[4], t[2];
    return QEV_robustAffineFit(pRefX, pRefY, pDispX, pDispY, pFlags, n, dOutlier, lThresh, abcd, t);
}

TVH_API int32_t QEV_simpleGridFitWithWeight(const float *pRefX, const float *pRefY, const float *pDispX,
                                            const float *pDispY, const int32_t *pFlags, int32_t n, int32_t w,
                                            int32_t h, int32_t s, float *pGridX, float *pGridY)
{
    if (!shiftOk(s) || !pGridX || !pGridY) return 0;
    const int32_t nc = cellCount(w, s), nr = cellCount(h, s);
    if (nr < 0 || nc < 0) return 0;
    const bool havePoints = n > 0 && pRefX && pRefY && pDispX && pDispY && pFlags;
    const float b = (float)((int64_t)1 << s);
    int32_t count = 0;
    for (int32_t j = 0; j <= nr; ++j)
        for (int32_t i = 0; i <= nc; ++i) {
            const size_t at = (size_t)j * (size_t)(nc + 1) + (size_t)i;
            if (!havePoints) {
                pGridX[at] = pGridY[at] = 0.0f;
                continue;
            }
            fitNode<float>(pRefX, pRefY, pDispX, pDispY, pFlags, n, (float)i * b, (float)j * b, 1.0f, 1.0f,
                           &pGridX[at], &pGridY[at], &count);
        }
    // A return of 0 can also follow a rejected argument, in which case the grid was not written.
    return havePoints ? count : 0;
}

TVH_API int32_t QEV_CalcGridOffsetXY(int32_t *pFlags, const float *pRefX, const float *pRefY, const float *pDispX,
                                     const float *pDispY, int32_t n, int32_t w, int32_t h, int32_t s, float *pGridX,
                                     float *pGridY, float *pMeanX, float *pMeanY)
{
    if (!pMeanX || !pMeanY || !pGridX || !pGridY || !shiftOk(s)) return QEV_ERR_PARAM;
    // Allows a fifth of the points to lie beyond 2 pixels before the fit has to iterate further.
    const int32_t st = QEV_affineFilter(pRefX, pRefY, pDispX, pDispY, pFlags, n, 0.2, 2);
    if (st) return st;
    *pMeanX = 0.0f;
    *pMeanY = 0.0f;
    if (n <= 0) return QEV_ERR_FORMAT;

    int32_t used = 0;
    float sumX = 0.0f, sumY = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        if (pFlags[i] <= 2) {
            pFlags[i] = 1;
            ++used;
            sumX += pDispX[i];
            sumY += pDispY[i];
        } else {
            pFlags[i] = 0;
        }
    }
    if (!used) return QEV_ERR_FORMAT;
    const float mx = sumX / (float)used, my = sumY / (float)used;
    *pMeanX = mx;
    *pMeanY = my;
    // The means are already stored here, so the caller can read them even when the motion is
    // refused. At width 1000 a mean of 100 passes and 101 does not.
    if (std::fabs(mx) * 10.0f > (float)w || std::fabs(my) * 10.0f > (float)h) return QEV_ERR_MOTION;

    // The allowed deviation per axis is the mean's own size but at least 10 pixels: a mean of 4
    // accepts -6 to 14, a mean of 30 accepts 0 to 60.
    const float lx = std::fabs(mx) > 10.0f ? std::fabs(mx) : 10.0f;
    const float ly = std::fabs(my) > 10.0f ? std::fabs(my) : 10.0f;
    for (int32_t i = 0; i < n; ++i) {
        if (pFlags[i] && (std::fabs(pDispX[i] - mx) > lx || std::fabs(pDispY[i] - my) > ly)) {
            pFlags[i] = 0;
            --used;
        }
    }
    // Six points stay clear of the node fit's minimum of four. With one to five left, control
    // falls through to the constant grid, which uses the mean taken before the far points were
    // dropped.
    if (used >= 6) {
        if (QEV_simpleGridFitWithWeight(pRefX, pRefY, pDispX, pDispY, pFlags, n, w, h, s, pGridX, pGridY))
            return QEV_OK;
    } else if (!used) {
        return QEV_ERR_FORMAT;
    }
    const int32_t nc = cellCount(w, s), nr = cellCount(h, s);
    for (int32_t j = 0; j <= nr; ++j)
        for (int32_t i = 0; i <= nc; ++i) {
            const size_t at = (size_t)j * (size_t)(nc + 1) + (size_t)i;
            pGridX[at] = mx;
            pGridY[at] = my;
        }
    return QEV_GRID_MEAN;
}

TVH_API int32_t QEV_CalcGridOffsetXY_Scale(int32_t *pFlags, const float *pRefX, const float *pRefY,
                                           const float *pDispX, const float *pDispY, int32_t n, int32_t srcW,
                                           int32_t srcH, int32_t dstW, int32_t dstH, int32_t s, float *pGridX,
                                           float *pGridY)
{
    if (!pGridX || !pGridY || !shiftOk(s)) return QEV_ERR_PARAM;
    const int32_t st = QEV_affineFilter(pRefX, pRefY, pDispX, pDispY, pFlags, n, 0.2, 2);
    if (st) return st;
    for (int32_t i = 0; i < n; ++i) pFlags[i] = pFlags[i] <= 2 ? 1 : 0;
    // Nodes lie in destination pixels, so points and displacements are both scaled: going from 640
    // to 1280 wide, a displacement of 3 becomes 6. Extents below 2 divide by 1, which avoids a
    // zero divisor.
    const double kx = (double)dstW / (double)(srcW < 2 ? 1 : srcW);
    const double ky = (double)dstH / (double)(srcH < 2 ? 1 : srcH);
    const int32_t nc = cellCount(dstW, s), nr = cellCount(dstH, s);
    if (nr < 0 || nc < 0) return QEV_ERR_PARAM;
    const double b = (double)((int64_t)1 << s);
    int32_t count = 0;
    for (int32_t j = 0; j <= nr; ++j)
        for (int32_t i = 0; i <= nc; ++i) {
            const size_t at = (size_t)j * (size_t)(nc + 1) + (size_t)i;
            fitNode<double>(pRefX, pRefY, pDispX, pDispY, pFlags, n, (double)i * b, (double)j * b, kx, ky,
                            &pGridX[at], &pGridY[at], &count);
        }
    return count ? QEV_OK : QEV_ERR_PARAM;
}

} // extern "C"
