/* Block mesh warp. A displacement is known at the corners of square blocks of
 * 2^s pixels; inside a block it is blended bilinearly and every output pixel
 * samples the source at its own position minus that displacement. Before a
 * block is drawn its corners are mapped into the source, and from where its
 * edges enter and leave the source a sub-rectangle is found whose samples
 * (with their right and lower neighbours) lie inside; only that part is
 * written, and what cannot be filled shrinks the valid rectangle reported to
 * the caller. The displacement is carried in Q(2s + 4) (1/16 pixel times the
 * block area) and stepped by additions, so the pixel loops hold no multiply
 * or divide. */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/int_math.h"
#include "core/simd.h"
#include "tervane_hdr.h"
#include "vision/vision2_internal.h"

namespace {

/* floor(n / d) for d > 0 and any sign of n. */
int64_t floorDiv(int64_t n, int64_t d)
{
    const int64_t q = n / d;
    return (q * d > n) ? q - 1 : q;
}
int64_t ceilDivPos(int64_t n, int64_t d) { return (n + d - 1) / d; }

/* Largest corner offset (Q4) whose per-pixel blend still fits 32 bits: the
 * row start X = Lx B + x0 (Rx - Lx) reaches three times |offset| B^2. */
int32_t offsetLimit(int32_t s) { return (int32_t)(INT32_MAX / (3 * ((int64_t)1 << (2 * s)))); }

/* Corner offset of a node: minus its displacement in 1/16 pixel, truncated;
 * beyond the 32-bit range of the blend it is held at the limit. */
int32_t cornerOffset(float g, int32_t limit)
{
    const float v = -g * 16.0f;
    if (!(v == v)) return 0;
    if (v >= (float)limit) return limit;
    if (v <= -(float)limit) return -limit;
    return (int32_t)v;
}

struct Block {
    int32_t bx, by, ox, oy;
    int32_t dx[4], dy[4]; /* TL, TR, BL, BR */
    int32_t range[4];     /* x0, y0, x1, y1 */
};

void readCorners(Block &b, const float *gx, const float *gy, int32_t nbx, int32_t limit)
{
    const size_t pitch = (size_t)nbx + 1;
    const size_t at[4] = {(size_t)b.by * pitch + (size_t)b.bx, (size_t)b.by * pitch + (size_t)b.bx + 1,
                          ((size_t)b.by + 1) * pitch + (size_t)b.bx, ((size_t)b.by + 1) * pitch + (size_t)b.bx + 1};
    for (int k = 0; k < 4; ++k) {
        b.dx[k] = cornerOffset(gx[at[k]], limit);
        b.dy[k] = cornerOffset(gy[at[k]], limit);
    }
}

/* Bilinear sample with 4-bit fractions, truncated; `step` is the byte
 * distance to the right neighbour (1 planar, 2 packed). */
template <int Step>
inline uint8_t sample(const uint8_t *q, ptrdiff_t pitch, int32_t fx, int32_t fy)
{
    const int32_t a = 16 * q[0] + (q[pitch] - q[0]) * fy;
    const int32_t b = 16 * q[Step] + (q[pitch + Step] - q[Step]) * fy;
    return (uint8_t)((16 * a + (b - a) * fx) >> 8);
}

/* Sample position of output column x from the displacement X, Y. */
struct Pos {
    int32_t c, r, fx, fy;
};
inline Pos position(int32_t x, int32_t y, int32_t X, int32_t Y, int32_t s)
{
    const int32_t sh = 2 * s + 4, mask = (1 << sh) - 1;
    return {x + (X >> sh), y + (Y >> sh), (X & mask) >> (2 * s), (Y & mask) >> (2 * s)};
}

/* One row of columns [x0, x1) as a head up to a multiple of 4, a middle of
 * four pixels per step with one displacement per pixel pair, and a tail.
 * The odd pixel of a pair samples one column right of the even pixel's
 * sample, held at lastCol so it never reads past the last source column.
 * Where the row has an eight-pixel form `oct` (the positions of its four
 * pairs), the middle runs through it eight pixels at a time. */
template <typename One, typename Quad, typename Oct>
inline void rowPasses(int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY, int32_t s,
                      One one, Quad quad, Oct oct)
{
    int32_t x = x0;
    for (; x < x1 && (x & 3); ++x, X += dX, Y += dY) one(x, position(x, y, X, Y, s));
    const int32_t end = x1 & ~3;
    for (; x + 8 <= end; x += 8, X += 8 * dX, Y += 8 * dY) {
        const Pos p[4] = {position(x, y, X, Y, s), position(x + 2, y, X + 2 * dX, Y + 2 * dY, s),
                          position(x + 4, y, X + 4 * dX, Y + 4 * dY, s),
                          position(x + 6, y, X + 6 * dX, Y + 6 * dY, s)};
        oct(x, p);
    }
    for (; x < end; x += 4, X += 4 * dX, Y += 4 * dY)
        quad(x, position(x, y, X, Y, s), position(x + 2, y, X + 2 * dX, Y + 2 * dY, s));
    for (; x < x1; ++x, X += dX, Y += dY) one(x, position(x, y, X, Y, s));
}

template <typename One, typename Quad>
inline void rowPasses(int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY, int32_t s,
                      One one, Quad quad)
{
    rowPasses(y, x0, x1, X, Y, dX, dY, s, one, quad, [&](int32_t x, const Pos *p) {
        quad(x, p[0], p[1]);
        quad(x + 4, p[2], p[3]);
    });
}

struct PlaneRow {
    const uint8_t *src;
    ptrdiff_t pitch;
    uint8_t *dst; /* indexed by image column */
    int32_t lastCol;
    void one(int32_t x, const Pos &p) const
    {
        dst[x] = sample<1>(src + p.r * pitch + p.c, pitch, p.fx, p.fy);
    }
    void quad(int32_t x, const Pos &p, const Pos &q) const
    {
        const uint8_t *r0 = src + p.r * pitch, *r2 = src + q.r * pitch;
        uint8_t v[4];
        v[0] = sample<1>(r0 + p.c, pitch, p.fx, p.fy);
        v[1] = sample<1>(r0 + tvh_imin(p.c + 1, lastCol), pitch, p.fx, p.fy);
        v[2] = sample<1>(r2 + q.c, pitch, q.fx, q.fy);
        v[3] = sample<1>(r2 + tvh_imin(q.c + 1, lastCol), pitch, q.fx, q.fy);
        std::memcpy(dst + x, v, 4);
    }
    /* Eight pixels from the positions of their four pairs: the same taps
     * and fractions as quad, blended in 16-bit lanes. With 4-bit fractions
     * the scalar blend (16 a + (b - a) fx) >> 8 is (a (16 - fx) + b fx) >> 8,
     * at most 16 x 4080, so no lane wraps. */
    void oct(int32_t x, const Pos *p) const
    {
#if TVH_SIMD
        auto tap = [](const uint8_t *q) {
            uint16_t v;
            std::memcpy(&v, q, 2);
            return (int16_t)v;
        };
        const uint8_t *e[4], *o[4];
        for (int j = 0; j < 4; ++j) {
            const uint8_t *r = src + p[j].r * pitch;
            e[j] = r + p[j].c;
            o[j] = r + tvh_imin(p[j].c + 1, lastCol);
        }
        /* each lane holds a tap pair: the left byte low, the right one high */
        const __m128i T = _mm_setr_epi16(tap(e[0]), tap(o[0]), tap(e[1]), tap(o[1]), tap(e[2]), tap(o[2]), tap(e[3]),
                                         tap(o[3]));
        const __m128i B = _mm_setr_epi16(tap(e[0] + pitch), tap(o[0] + pitch), tap(e[1] + pitch), tap(o[1] + pitch),
                                         tap(e[2] + pitch), tap(o[2] + pitch), tap(e[3] + pitch), tap(o[3] + pitch));
        const __m128i lo = _mm_set1_epi16(0xFF);
        const __m128i fy = _mm_setr_epi16((int16_t)p[0].fy, (int16_t)p[0].fy, (int16_t)p[1].fy, (int16_t)p[1].fy,
                                          (int16_t)p[2].fy, (int16_t)p[2].fy, (int16_t)p[3].fy, (int16_t)p[3].fy);
        const __m128i fx = _mm_setr_epi16((int16_t)p[0].fx, (int16_t)p[0].fx, (int16_t)p[1].fx, (int16_t)p[1].fx,
                                          (int16_t)p[2].fx, (int16_t)p[2].fx, (int16_t)p[3].fx, (int16_t)p[3].fx);
        const __m128i sixteen = _mm_set1_epi16(16), iy = _mm_sub_epi16(sixteen, fy), ix = _mm_sub_epi16(sixteen, fx);
        const __m128i a = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(T, lo), iy),
                                        _mm_mullo_epi16(_mm_and_si128(B, lo), fy));
        const __m128i c = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(T, 8), iy),
                                        _mm_mullo_epi16(_mm_srli_epi16(B, 8), fy));
        const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ix), _mm_mullo_epi16(c, fx)), 8);
        tvh_simd::store64(dst + x, _mm_packus_epi16(v, v));
#else
        quad(x, p[0], p[1]);
        quad(x + 4, p[2], p[3]);
#endif
    }
};

void warpPlaneRow(const PlaneRow &pr, int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX,
                  int32_t dY, int32_t s)
{
    rowPasses(
        y, x0, x1, X, Y, dX, dY, s, [&](int32_t x, const Pos &p) { pr.one(x, p); },
        [&](int32_t x, const Pos &p, const Pos &q) { pr.quad(x, p, q); }, [&](int32_t x, const Pos *p) { pr.oct(x, p); });
}

/* Planar 4:4:4: the same positions on the three planes. */
struct RowI444 {
    const OSKV_OFFSCREEN *src;
    OSKV_OFFSCREEN *dst;
    void operator()(int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY,
                    int32_t s) const
    {
        /* one position per pixel serves the three planes */
        PlaneRow pr[3];
        for (int k = 0; k < 3; ++k)
            pr[k] = {src->ppu8Plane[k], src->pitch[k], dst->ppu8Plane[k] + (ptrdiff_t)y * dst->pitch[k],
                     src->width - 2};
        rowPasses(
            y, x0, x1, X, Y, dX, dY, s,
            [&](int32_t x, const Pos &p) {
                for (int k = 0; k < 3; ++k) pr[k].one(x, p);
            },
            [&](int32_t x, const Pos &p, const Pos &q) {
                for (int k = 0; k < 3; ++k) pr[k].quad(x, p, q);
            },
            [&](int32_t x, const Pos *p) {
                for (int k = 0; k < 3; ++k) pr[k].oct(x, p);
            });
    }
};

/* NV12 and NV21: luma on every row; on odd rows the interleaved chroma pair
 * nearest the sample (halves rounded up) goes to destination chroma row y/2. */
struct RowNV {
    const OSKV_OFFSCREEN *src;
    OSKV_OFFSCREEN *dst;
    void operator()(int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY,
                    int32_t s) const
    {
        const PlaneRow pr = {src->ppu8Plane[0], src->pitch[0], dst->ppu8Plane[0] + (ptrdiff_t)y * dst->pitch[0],
                             src->width - 2};
        if (!(y & 1)) {
            warpPlaneRow(pr, y, x0, x1, X, Y, dX, dY, s);
            return;
        }
        const uint8_t *sc = src->ppu8Plane[1];
        const ptrdiff_t sp = src->pitch[1];
        uint8_t *dc = dst->ppu8Plane[1] + (ptrdiff_t)(y >> 1) * dst->pitch[1];
        auto pair = [&](const Pos &p) { return sc + (p.r >> 1) * sp + ((p.c + 1) & ~1); };
        rowPasses(
            y, x0, x1, X, Y, dX, dY, s,
            [&](int32_t x, const Pos &p) {
                pr.one(x, p);
                std::memcpy(dc + (x & ~1), pair(p), 2);
            },
            [&](int32_t x, const Pos &p, const Pos &q) {
                pr.quad(x, p, q);
                uint8_t v[4];
                std::memcpy(v, pair(p), 2);
                std::memcpy(v + 2, pair(q), 2);
                std::memcpy(dc + x, v, 4);
            });
    }
};

/* I420: as NV12 with separate U and V planes at half resolution. */
struct RowI420 {
    const OSKV_OFFSCREEN *src;
    OSKV_OFFSCREEN *dst;
    void operator()(int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY,
                    int32_t s) const
    {
        const PlaneRow pr = {src->ppu8Plane[0], src->pitch[0], dst->ppu8Plane[0] + (ptrdiff_t)y * dst->pitch[0],
                             src->width - 2};
        if (!(y & 1)) {
            warpPlaneRow(pr, y, x0, x1, X, Y, dX, dY, s);
            return;
        }
        const uint8_t *su = src->ppu8Plane[1], *sv = src->ppu8Plane[2];
        const ptrdiff_t sp = src->pitch[1];
        uint8_t *du = dst->ppu8Plane[1] + (ptrdiff_t)(y >> 1) * dst->pitch[1];
        uint8_t *dv = dst->ppu8Plane[2] + (ptrdiff_t)(y >> 1) * dst->pitch[2];
        auto at = [&](const Pos &p) { return (p.r >> 1) * sp + ((p.c + 1) >> 1); };
        rowPasses(
            y, x0, x1, X, Y, dX, dY, s,
            [&](int32_t x, const Pos &p) {
                pr.one(x, p);
                du[x >> 1] = su[at(p)];
                dv[x >> 1] = sv[at(p)];
            },
            [&](int32_t x, const Pos &p, const Pos &q) {
                pr.quad(x, p, q);
                const uint8_t u[2] = {su[at(p)], su[at(q)]}, v[2] = {sv[at(p)], sv[at(q)]};
                std::memcpy(du + (x >> 1), u, 2);
                std::memcpy(dv + (x >> 1), v, 2);
            });
    }
};

/* Packed 4:2:2 with luma in the second byte: one displacement per pixel
 * pair, chroma bytes 0 and 2 of the group nearest the even pixel's sample. */
struct RowPacked {
    const OSKV_OFFSCREEN *src;
    OSKV_OFFSCREEN *dst;
    void operator()(int32_t y, int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY,
                    int32_t s) const
    {
        const uint8_t *sp = src->ppu8Plane[0];
        const ptrdiff_t pitch = src->pitch[0];
        uint8_t *d = dst->ppu8Plane[0] + (ptrdiff_t)y * dst->pitch[0];
        const int32_t lastCol = src->width - 2;
        auto luma = [&](int32_t c, const Pos &p) {
            return sample<2>(sp + p.r * pitch + 2 * c + 1, pitch, p.fx, p.fy);
        };
        auto group = [&](const Pos &p) { return sp + (p.r + ((p.fy + 8) >> 4)) * pitch + 4 * ((p.c + 1) >> 1); };
        auto single = [&](int32_t x, int32_t Xv, int32_t Yv) {
            const Pos p = position(x, y, Xv, Yv, s);
            const uint8_t *g = group(p);
            uint8_t *o = d + 4 * (x >> 1);
            o[0] = g[0];
            o[2] = g[2];
            d[2 * x + 1] = luma(p.c, p);
        };
        int32_t x = x0;
        if (x < x1 && (x & 1)) {
            single(x, X, Y);
            ++x;
            X += dX;
            Y += dY;
        }
        for (const int32_t end = x1 & ~1; x < end; x += 2, X += 2 * dX, Y += 2 * dY) {
            const Pos p = position(x, y, X, Y, s);
            const uint8_t *g = group(p);
            const uint8_t v[4] = {g[0], luma(p.c, p), g[2], luma(tvh_imin(p.c + 1, lastCol), p)};
            std::memcpy(d + 2 * x, v, 4);
        }
        if (x < x1) single(x, X, Y);
    }
};

/* Draws the block's valid range row by row, stepping the blended
 * displacement by additions. */
template <typename Row>
void drawBlock(const Block &b, int32_t s, const Row &row)
{
    const int32_t B = 1 << s;
    const int32_t x0 = b.range[0], y0 = b.range[1], x1 = b.range[2], y1 = b.range[3];
    const int32_t lxStep = b.dx[2] - b.dx[0], lyStep = b.dy[2] - b.dy[0];
    const int32_t wxStep = (b.dx[3] - b.dx[1]) - lxStep, wyStep = (b.dy[3] - b.dy[1]) - lyStep;
    int32_t Lx = b.dx[0] * B + lxStep * y0, Ly = b.dy[0] * B + lyStep * y0;
    int32_t dX = b.dx[1] * B + (b.dx[3] - b.dx[1]) * y0 - Lx;
    int32_t dY = b.dy[1] * B + (b.dy[3] - b.dy[1]) * y0 - Ly;
    for (int32_t y = b.oy + y0; y < b.oy + y1; ++y) {
        row(y, b.ox + x0, b.ox + x1, Lx * B + x0 * dX, Ly * B + x0 * dY, dX, dY, s);
        Lx += lxStep;
        Ly += lyStep;
        dX += wxStep;
        dY += wyStep;
    }
}

/* Visits the blocks the processing rectangle selects (whole blocks), runs
 * the range test and draws each block that has a range. */
template <typename Row>
void warpBlocks(int32_t W, int32_t H, const float *gx, const float *gy, int32_t s, const QEV_RECT *pProc,
                QEV_RECT *valid, const Row *row)
{
    const int32_t B = 1 << s;
    const int32_t nbx = (int32_t)(((int64_t)W + B - 1) >> s);
    QEV_RECT pr = {0, 0, W, H};
    if (pProc) {
        pr.left = tvh_imax(pProc->left, 0);
        pr.top = tvh_imax(pProc->top, 0);
        pr.right = tvh_imin(pProc->right, W);
        pr.bottom = tvh_imin(pProc->bottom, H);
    }
    *valid = {0, 0, W, H};
    if (pr.left >= pr.right || pr.top >= pr.bottom) return;
    const int32_t limit = offsetLimit(s);
    for (int32_t by = pr.top >> s; by <= (pr.bottom - 1) >> s; ++by)
        for (int32_t bx = pr.left >> s; bx <= (pr.right - 1) >> s; ++bx) {
            Block b;
            b.bx = bx;
            b.by = by;
            b.ox = bx * B;
            b.oy = by * B;
            readCorners(b, gx, gy, nbx, limit);
            int32_t cx[4], cy[4];
            if (QEV_GetBlockValidRange(bx, by, W, H, s, b.dx, b.dy, cx, cy, b.range, valid) != QEV_OK) continue;
            if (row) drawBlock(b, s, *row);
        }
}

} // namespace

extern "C" {

int32_t QEV_GetBlockValidRange(int32_t bx, int32_t by, int32_t W, int32_t H, int32_t s, const int32_t dx[4],
                               const int32_t dy[4], int32_t cornerX[4], int32_t cornerY[4], int32_t range[4],
                               QEV_RECT *pValid)
{
    const int64_t B = (int64_t)1 << s;
    const int32_t ox = bx * (int32_t)B, oy = by * (int32_t)B;
    const int32_t bw = (ox + B > W) ? W - ox : (int32_t)B;
    const int32_t bh = (oy + B > H) ? H - oy : (int32_t)B;
    if (!pValid) return QEV_ERR_PARAM;

    const int32_t b16 = (int32_t)B * 16;
    cornerX[0] = bx * b16 + dx[0];
    cornerY[0] = by * b16 + dy[0];
    cornerX[1] = (bx + 1) * b16 + dx[1];
    cornerY[1] = by * b16 + dy[1];
    cornerX[2] = bx * b16 + dx[2];
    cornerY[2] = (by + 1) * b16 + dy[2];
    cornerX[3] = (bx + 1) * b16 + dx[3];
    cornerY[3] = (by + 1) * b16 + dy[3];
    const int64_t tlx = cornerX[0], tly = cornerY[0], trx = cornerX[1], try_ = cornerY[1];
    const int64_t blx = cornerX[2], bly = cornerY[2], brx = cornerX[3], bry = cornerY[3];
    if (tlx >= trx || tly >= bly || try_ >= bry || blx >= brx) return QEV_ERR_PARAM;

    const int64_t lx = ((int64_t)W - 1) * 16, ly = ((int64_t)H - 1) * 16;
    int64_t y0 = 0;
    if (tly < 0) y0 = ceilDivPos(-tly * B, bly - tly);
    if (try_ < 0) {
        const int64_t v = ceilDivPos(-try_ * B, bry - try_);
        if (v > y0) y0 = v;
    }
    int64_t last = bh - 1;
    if (bly >= ly) {
        const int64_t v = floorDiv((ly - tly) * B - 1, bly - tly);
        if (v < last) last = v;
    }
    if (bry >= ly) {
        const int64_t v = floorDiv((ly - try_) * B - 1, bry - try_);
        if (v < last) last = v;
    }
    const int64_t y1 = last + 1;

    int64_t x0 = 0;
    if (tlx < 0) x0 = ceilDivPos(-tlx * B, trx - tlx);
    if (blx < 0) {
        const int64_t v = ceilDivPos(-blx * B, brx - blx);
        if (v > x0) x0 = v;
    }
    int64_t x1;
    if (trx < lx && brx < lx) {
        x1 = bw;
    } else {
        int64_t L = bw - 1;
        if (trx >= lx) {
            const int64_t v = floorDiv((lx - tlx) * B - 1, trx - tlx);
            if (v < L) L = v;
        }
        if (brx >= lx) {
            const int64_t v = floorDiv((lx - blx) * B - 1, brx - blx);
            if (v < L) L = v;
        }
        x1 = ((L + 1) & 3) == 0 ? L : L + 1;
    }

    QEV_RECT &v = *pValid;
    if (y0 >= bh) v.top = tvh_imax(v.top, oy + bh);
    if (y1 < 1) v.bottom = tvh_imin(v.bottom, oy);
    if (x0 >= bw) {
        v.left = tvh_imax(v.left, ox + bw);
        if (x1 > 0) return QEV_ERR_FORMAT;
    } else if (x1 > 0) {
        if (y1 < 1 || y1 <= y0 || y0 >= bh || x1 <= x0) return QEV_ERR_FORMAT;
        if (range) {
            range[0] = (int32_t)x0;
            range[1] = (int32_t)y0;
            range[2] = (int32_t)x1;
            range[3] = (int32_t)y1;
        }
        if (x0 > 0) v.left = tvh_imax(v.left, ox + (int32_t)x0);
        if (y0 > 0) v.top = tvh_imax(v.top, oy + (int32_t)y0);
        if (x1 < bw) v.right = tvh_imin(v.right, ox + (int32_t)x1);
        if (y1 < bh) v.bottom = tvh_imin(v.bottom, oy + (int32_t)y1);
        return QEV_OK;
    }
    v.right = tvh_imin(v.right, ox);
    return QEV_ERR_FORMAT;
}

void QEV_WarpPlaneRowBilinear(const uint8_t *pSrc, uint8_t *pDstRow, int32_t lPitch, int32_t lSrcWidth, int32_t y,
                              int32_t x0, int32_t x1, int32_t X, int32_t Y, int32_t dX, int32_t dY, int32_t s)
{
    const PlaneRow pr = {pSrc, lPitch, pDstRow, lSrcWidth - 2};
    warpPlaneRow(pr, y, x0, x1, X, Y, dX, dY, s);
}

int32_t QEV_AlignImageWithBlock_NV12(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                     const float *pGridY, int32_t s, const QEV_RECT *pProcRect, QEV_RECT *pValid)
{
    const RowNV row = {pSrc, pDst};
    QEV_RECT valid;
    warpBlocks(pDst->width, pDst->height, pGridX, pGridY, s, pProcRect, &valid, &row);
    if (pValid) *pValid = valid;
    return QEV_OK;
}

int32_t QEV_AlignImageWithBlock_I420(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                     const float *pGridY, int32_t s, const QEV_RECT *pProcRect, QEV_RECT *pValid)
{
    if (pSrc->pitch[1] != pSrc->pitch[2]) return QEV_ERR_PARAM;
    const RowI420 row = {pSrc, pDst};
    QEV_RECT valid;
    warpBlocks(pDst->width, pDst->height, pGridX, pGridY, s, pProcRect, &valid, &row);
    if (pValid) *pValid = valid;
    return QEV_OK;
}

TVH_API int32_t QEV_AlignImageWithBlock(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst, const float *pGridX,
                                        const float *pGridY, int32_t s, const QEV_RECT *pProcRect,
                                        QEV_RECT *pValidRect)
{
    if (!pDst || !pGridX || !pGridY || !pSrc) return QEV_ERR_PARAM;
    if (pSrc->u32PixelArrayFormat != pDst->u32PixelArrayFormat) return QEV_ERR_FORMAT;
    if (pSrc->width != pDst->width || pSrc->height != pDst->height) return QEV_ERR_PARAM;
    if (s < 1 || s > TVV_MESH_MAX_SHIFT) return QEV_ERR_PARAM;
    QEV_RECT valid;
    switch (pSrc->u32PixelArrayFormat) {
    case QEV_FMT_NV12:
    case QEV_FMT_NV21:
        return QEV_AlignImageWithBlock_NV12(pSrc, pDst, pGridX, pGridY, s, pProcRect, pValidRect);
    case QEV_FMT_I420:
        return QEV_AlignImageWithBlock_I420(pSrc, pDst, pGridX, pGridY, s, pProcRect, pValidRect);
    case QEV_FMT_UYVY:
    case TVV_FMT_PACKED_Y1: {
        /* A pixel pair shares one 4-byte group: an odd width leaves the last
         * pixel a group that runs past the row. */
        if (pDst->width & 1) return QEV_ERR_PARAM;
        const RowPacked row = {pSrc, pDst};
        warpBlocks(pDst->width, pDst->height, pGridX, pGridY, s, pProcRect, &valid, &row);
        break;
    }
    case QEV_FMT_I444: {
        const RowI444 row = {pSrc, pDst};
        warpBlocks(pDst->width, pDst->height, pGridX, pGridY, s, pProcRect, &valid, &row);
        break;
    }
    default:
        return QEV_ERR_FORMAT;
    }
    if (pValidRect) *pValidRect = valid;
    return QEV_OK;
}

TVH_API QEV_RECT QEV_GetAlignImageCropRect(int32_t lWidth, int32_t lHeight, const float *pGridX,
                                           const float *pGridY, int32_t s, QEV_RECT *pOut)
{
    QEV_RECT valid = {0, 0, lWidth, lHeight};
    if (pGridX && pGridY && s >= 1 && s <= TVV_MESH_MAX_SHIFT && lWidth > 0 && lHeight > 0) {
        const int32_t B = 1 << s;
        const int32_t nbx = (int32_t)(((int64_t)lWidth + B - 1) >> s);
        const int32_t nby = (int32_t)(((int64_t)lHeight + B - 1) >> s);
        const int32_t limit = offsetLimit(s);
        for (int32_t by = 0; by < nby; ++by)
            for (int32_t bx = 0; bx < nbx; ++bx) {
                Block b;
                b.bx = bx;
                b.by = by;
                readCorners(b, pGridX, pGridY, nbx, limit);
                int32_t cx[4], cy[4];
                QEV_GetBlockValidRange(bx, by, lWidth, lHeight, s, b.dx, b.dy, cx, cy, nullptr, &valid);
            }
    }
    if (pOut) *pOut = valid;
    return valid;
}

} // extern "C"
