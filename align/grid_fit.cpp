/* Offset-grid fit: the sparse tile offsets of one component (left, right
 * and optionally middle tile column, every tile row but the last) are
 * cleaned of outliers, fitted by a straight line per column, and every grid
 * row is filled by interpolating between the fitted columns. */
#include <cmath>
#include <cstdint>

#include "core/int_math.h"
#include "tervane_hdr.h"

namespace {

/* Rounds half away from zero into the i32 range. */
inline int32_t roundAway(double v)
{
    const double r = std::round(v);
    if (!(r > -2147483648.0)) return INT32_MIN; /* also NaN */
    if (r > 2147483647.0) return INT32_MAX;
    return (int32_t)r;
}


struct Line {
    double a = 0.0, b = 0.0;
    double at(int32_t i) const { return a + b * i; }
};

/* Least-squares slope of (i, y[i]) for i in [first, n): centred sums
 * scaled by the point count m, 0 when the points are too few. */
template <typename Col>
double lsSlope(const Col &y, int32_t first, int32_t n, int64_t *pSy, int64_t *pSx)
{
    const int64_t m = n - first;
    int64_t Sy = 0, Sx = 0;
    for (int32_t i = first; i < n; ++i) {
        Sy += y[i];
        Sx += i;
    }
    *pSy = Sy;
    *pSx = Sx;
    int64_t num = 0, den = 0;
    for (int32_t i = first; i < n; ++i) {
        const int64_t u = m * y[i] - Sy, v = m * i - Sx;
        num += u * v;
        den += v * v;
    }
    return den ? (double)num / (double)den : 0.0;
}

/* Cleans one sample column of the grid in place and returns its line;
 * *firstSlope gets the slope over all samples before the clean-up. */
Line fitColumn(int32_t *grid, int32_t W, int32_t H, int32_t col, double *firstSlope)
{
    const int32_t n = H - 3;
    /* sample i (grid row i + 1) of the column, worked on in place */
    struct Col {
        int32_t *p;
        ptrdiff_t step;
        int32_t &operator[](int32_t i) const { return p[(ptrdiff_t)i * step]; }
    } const ys{grid + W + col, W};

    /* Eight-node grids start the fit at the first of rows 2..5 holding a
     * small offset: larger ones at the top are taken as unreliable. */
    int32_t start = 1;
    if (H == 8)
        for (int32_t r = 2; r <= 5; ++r)
            if (ys[r - 1] <= 7) {
                start = r - 1;
                break;
            }

    int64_t S, Si;
    *firstSlope = lsSlope(ys, 0, n, &S, &Si);

    int64_t T = 0;
    for (int32_t i = 0; i < n; ++i) T += tvh_iabs64((int64_t)n * ys[i] - S);
    if (H > 3) T = (3 * T) / (2 * (int64_t)n);
    auto outlier = [&](int32_t v) { return tvh_iabs64((int64_t)n * v - S) > T; };

    /* row r is ys[r - 1] */
    for (int32_t r = 2; r <= H - 4; ++r) {
        const int32_t v = ys[r - 1];
        if (outlier(v) || (H == 8 && (v >= 8 || v <= -8)))
            ys[r - 1] = (int32_t)(((int64_t)ys[r - 2] + ys[r] + 1) >> 1);
    }
    if (n >= 2 && outlier(ys[0])) ys[0] = ys[1];
    if (n >= 2 && outlier(ys[n - 1])) ys[n - 1] = ys[n - 2];

    Line line;
    const int32_t m = n - start;
    if (m >= 1) {
        int64_t Sy, Sx;
        line.b = lsSlope(ys, start, n, &Sy, &Sx);
        line.a = ((double)Sy - line.b * (double)Sx) / m;
    }
    return line;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_InterplateLocalOffset(int32_t *pGrid, int32_t W, int32_t H, int32_t useMiddle,
                                          double *pSlopeLeft, double *pSlopeRight)
{
    if (pSlopeLeft) *pSlopeLeft = 0.0;
    if (pSlopeRight) *pSlopeRight = 0.0;
    /* Three node columns (one tile across) still have their sample column
     * cleaned; the right "column" is then the border column 0. */
    if (!pGrid || H <= 3 || W < 3) return QEV_OK;
    const int32_t L = 1, R = W - 3, M = W / 2;
    double sl, sr, sm;
    const Line lineL = fitColumn(pGrid, W, H, L, &sl);
    const Line lineR = fitColumn(pGrid, W, H, R, &sr);
    Line lineM;
    if (useMiddle) lineM = fitColumn(pGrid, W, H, M, &sm);
    if (pSlopeLeft) *pSlopeLeft = sl;
    if (pSlopeRight) *pSlopeRight = sr;
    if (W <= 4) return QEV_OK;

    for (int32_t k = 0; k <= H - 4; ++k) {
        int32_t *row = pGrid + (ptrdiff_t)(k + 1) * W;
        const double vL = lineL.at(k), vR = lineR.at(k);
        const double span = W - 4;
        bool straight = true;
        double vM = 0.0;
        if (useMiddle) {
            vM = lineM.at(k);
            const double dev = vM - ((M - 1) * vR + (W - 3 - M) * vL) / span;
            straight = dev > -1.0 && dev < 1.0;
        }
        if (straight) {
            for (int32_t j = 1; j <= W - 3; ++j) row[j] = roundAway(((j - 1) * vR + (W - 3 - j) * vL) / span);
            continue;
        }
        /* Two segments meeting at the middle column. On grids of five or six
         * nodes the middle column is the right sample column: it takes vM
         * and the right segment is empty. */
        for (int32_t j = 0; j <= M - 2; ++j) row[1 + j] = roundAway((j * vM + (M - 1 - j) * vL) / (M - 1));
        const int32_t rs = W - 3 - M;
        if (rs <= 0) {
            row[M] = roundAway(vM);
            continue;
        }
        for (int32_t j = 0; j <= rs; ++j) row[M + j] = roundAway((j * vR + (rs - j) * vM) / rs);
    }
    return QEV_OK;
}

} // extern "C"
