/* Guided-filter variants on img records: the colour-guided filter in single
 * precision (a 3 x 3 covariance per window, inverted by cofactors), its
 * block-wise form for mostly two-valued masks, and box means weighted by an
 * inverted alpha map whose window radius follows each pixel's alpha. All
 * take their box sums from the integral-row cache, with the same clipped
 * windows and the same order of work as the integer filter. */
#include <cstddef>
#include <cstdint>

#include "primitives/img_internal.h"

namespace {

/* float to int, truncated toward zero and held inside the 32-bit range */
inline int32_t toInt(float v)
{
    // NaN is the one value unequal to itself. It is caught first because converting it, or any
    // value outside the int range, is undefined in C++. 2147483520 is the largest float below
    // 2^31.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return (int32_t)v;
}

inline uint8_t clampByte(int64_t v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

/* Builds rows top + 1 .. upTo of a cache whose run reaches row top. */
template <typename Add>
void extendTo(int32_t &top, int32_t upTo, Add add)
{
    // top is the caller's own counter, so a row is added once however many windows ask for it, and
    // a target at or below top does nothing.
    for (; top < upTo; ++top) add(top);
}

bool byteMap(const img *m, int32_t w, int32_t h)
{
    return m && m->access && m->bitDepth == 8 && m->width >= w && m->height >= h;
}

// Pass 1 turns each window's covariances into three guide coefficients and an offset, stored times
// 1024; pass 2 averages them and applies them to the guide. P is not read once pass 1 ends.
// Rejected input or a failed allocation leaves Q unwritten.
void colourGuided(MHandle hMem, const img *I, const img *P, img *Q, int32_t r, float eps)
{
    if (!I || !I->access || I->channels < 3 || I->bitDepth != 8 || r < 0) return;
    const int32_t w = I->width, h = I->height, ch = I->channels;
    if (w < 1 || h < 1 || !byteMap(P, w, h) || !byteMap(Q, w, h)) return;
    r = tvi_reach(r, w, h);
    // A window spans at most 2r + 1 rows, and its sums also need the row above it.
    const int32_t slots = 2 * r + 2;

    img *plane[3] = {createimg(hMem, w, h, 8, 1), createimg(hMem, w, h, 8, 1), createimg(hMem, w, h, 8, 1)};
    img *coef[4] = {createimg(hMem, w, h, 32, 1), createimg(hMem, w, h, 32, 1), createimg(hMem, w, h, 32, 1),
                    createimg(hMem, w, h, 32, 1)};
    integral_rows *c[13] = {};
    integral_rows *cc[4] = {};
    bool ok = plane[0] && plane[1] && plane[2] && coef[0] && coef[1] && coef[2] && coef[3];
    // The first failure stops further creation, and the entries not reached stay null from the
    // initialiser.
    for (auto *&k : c) ok = ok && (k = integral_rows_create(hMem, w, h, slots)) != nullptr;
    if (ok) {
        // ch is the step between pixels, so a fourth channel is skipped.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) plane[k]->access[y][x] = I->access[y][(ptrdiff_t)x * ch + k];
        const img *c0 = plane[0], *c1 = plane[1], *c2 = plane[2];
        /* values c2, c1, c0, P; products c0P, c1P, c2P, c2c2, c2c1, c2c0, c1c1, c1c0, c0c0 */
        const img *pa[9] = {c0, c1, c2, c2, c2, c2, c1, c1, c0};
        const img *pb[9] = {P, P, P, c2, c1, c0, c1, c0, c0};
        const img *vals[4] = {c2, c1, c0, P};
        // Declared outside the loops on purpose: a pixel whose determinant fails uses the last
        // accepted inverse in scan order, across row ends too. While it is still zero, a is 0 and
        // b is the mean of P.
        float inv[6] = {0, 0, 0, 0, 0, 0}; /* 22, 21, 20, 11, 10, 00; zero until a determinant passes */
        for (int32_t y = 0; y < h; ++y) {
            int32_t y0, y1;
            tvi_window(y, r, h, &y0, &y1);
            for (auto *k : c) integral_rows_release(k, y0);
            // The whole window is passed again for each y although it overlaps the previous one,
            // so this relies on the row builders coping with rows the cache already holds.
            for (int32_t yy = y0; yy < y1; ++yy) {
                for (int k = 0; k < 4; ++k) integral_rows_add_u8(c[k], vals[k], yy, 1);
                for (int k = 0; k < 9; ++k) integral_rows_add_product(c[4 + k], pa[k], pb[k], yy);
            }
            int32_t *oa2 = (int32_t *)(void *)coef[0]->access[y], *oa1 = (int32_t *)(void *)coef[1]->access[y];
            int32_t *oa0 = (int32_t *)(void *)coef[2]->access[y], *ob = (int32_t *)(void *)coef[3]->access[y];
            for (int32_t x = 0; x < w; ++x) {
                int32_t x0, x1;
                tvi_window(x, r, w, &x0, &x1);
                // The count of pixels really in the window: with r = 2 a corner has 3 x 3 = 9, not
                // 25.
                const float n = (float)((x1 - x0) * (y1 - y0));
                float m[13];
                for (int k = 0; k < 13; ++k) m[k] = (float)integral_rows_sum(c[k], x0, x1, y0, y1) / n;
                const float m2 = m[0], m1 = m[1], m0 = m[2], mP = m[3];
                const float q0 = m[4] - m0 * mP, q1 = m[5] - m1 * mP, q2 = m[6] - m2 * mP;
                // eps goes on the diagonal only. The matrix is symmetric, so six entries and six
                // cofactors describe it and its inverse.
                const float S22 = m[7] - m2 * m2 + eps, S21 = m[8] - m2 * m1, S20 = m[9] - m2 * m0;
                const float S11 = m[10] - m1 * m1 + eps, S10 = m[11] - m1 * m0, S00 = m[12] - m0 * m0 + eps;
                const float K22 = S11 * S00 - S10 * S10, K21 = -(S00 * S21 - S20 * S10), K20 = S21 * S10 - S11 * S20;
                const float K11 = S00 * S22 - S20 * S20, K10 = -(S10 * S22 - S20 * S21), K00 = S11 * S22 - S21 * S21;
                const float d = S22 * K22 + S21 * K21 + S20 * K20;
                // A flat window leaves just eps on the diagonal, so d is about eps cubed: eps 0.1
                // gives 0.001 and passes, eps 0.001 gives 1e-9 and keeps the earlier inverse. A
                // NaN determinant fails the test as well.
                if ((double)d >= 1e-6) {
                    const float id = 1.0f / d;
                    inv[0] = K22 * id, inv[1] = K21 * id, inv[2] = K20 * id;
                    inv[3] = K11 * id, inv[4] = K10 * id, inv[5] = K00 * id;
                }
                const float a2 = inv[0] * q2 + inv[1] * q1 + inv[2] * q0;
                const float a1 = inv[1] * q2 + inv[3] * q1 + inv[4] * q0;
                const float a0 = inv[2] * q2 + inv[4] * q1 + inv[5] * q0;
                const float b = mP - a2 * m2 - a1 * m1 - a0 * m0;
                // Ten fractional bits: a coefficient of 0.5 is stored as 512. Pass 2 removes the
                // scale with its shift by 10, so the two must change together.
                oa2[x] = toInt(1024.0f * a2), oa1[x] = toInt(1024.0f * a1), oa0[x] = toInt(1024.0f * a0);
                ob[x] = toInt(1024.0f * b);
            }
        }
        // Freed before the second set is created to keep peak memory down. The cleanup at the end
        // passes these same pointers again, so it counts on them being cleared here.
        for (auto *&k : c) integral_rows_free(hMem, &k);
        for (auto *&k : cc) ok = ok && (k = integral_rows_create(hMem, w, h, slots)) != nullptr;
        // A window reads coefficient rows below y, so pass 1 must have finished the whole image
        // before this starts.
        for (int32_t y = 0; ok && y < h; ++y) {
            int32_t y0, y1;
            tvi_window(y, r, h, &y0, &y1);
            for (auto *k : cc) integral_rows_release(k, y0);
            for (int32_t yy = y0; yy < y1; ++yy)
                for (int k = 0; k < 4; ++k) integral_rows_add_i32(cc[k], coef[k], yy);
            for (int32_t x = 0; x < w; ++x) {
                int32_t x0, x1;
                tvi_window(x, r, w, &x0, &x1);
                // A 32-bit mean times a guide byte can exceed 32 bits, hence the casts. The order
                // c2, c1, c0, offset matches coef.
                const int64_t v = (int64_t)integral_rows_mean(cc[0], x0, x1, y0, y1) * c2->access[y][x] +
                                  (int64_t)integral_rows_mean(cc[1], x0, x1, y0, y1) * c1->access[y][x] +
                                  (int64_t)integral_rows_mean(cc[2], x0, x1, y0, y1) * c0->access[y][x] +
                                  integral_rows_mean(cc[3], x0, x1, y0, y1);
                Q->access[y][x] = clampByte(v >> 10);
            }
        }
    }
    for (auto *&k : c) integral_rows_free(hMem, &k);
    for (auto *&k : cc) integral_rows_free(hMem, &k);
    for (auto *&k : plane) release_img(hMem, &k);
    for (auto *&k : coef) release_img(hMem, &k);
}

/* Alpha-weighted box means. Half: every row, a radius table and windows
 * half as high; full: even rows, odd rows the mean of their neighbours. */
template <bool Half>
int32_t boxAlpha(MHandle hMem, const img *I, img *A, int32_t r, img *Q)
{
    // Rejected input leaves A and Q untouched. The return value is 1 on every path.
    if (!I || !I->access || I->bitDepth != 8 || r < 0) return 1;
    const int32_t w = I->width, h = I->height;
    if (w < 1 || h < 1 || !byteMap(A, w, h) || !byteMap(Q, w, h)) return 1;
    /* each level's radius v x r / 255 in 64 bits, cut to the image's reach */
    const int32_t reach = tvi_reach(r, w, h);
    // Rows from y - 2 - reach to y + reach can be live at once, 2 * reach + 3 of them, plus the
    // row above; both sizes cover that.
    const int32_t slots = Half ? 2 * reach + 5 : 2 * reach + 12;
    integral_rows *cIA = integral_rows_create(hMem, w, h, slots), *cA = integral_rows_create(hMem, w, h, slots);
    if (!cIA || !cA) {
        integral_rows_free(hMem, &cIA);
        integral_rows_free(hMem, &cA);
        return 1;
    }
    // Done only after both caches exist, so a failed allocation leaves A as it was. Otherwise A
    // stays inverted on return, and a second call would turn it back.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) A->access[y][x] = (uint8_t)(255 - A->access[y][x]);
    int32_t rad[256];
    for (int32_t v = 0; v < 256; ++v) {
        // With r = 40, level 128 gives 5120 / 255 = 20 and level 255 gives 40. Level 0 gives
        // radius 0, a window of the pixel alone.
        const int64_t rv = (int64_t)v * r / 255;
        rad[v] = rv < reach ? (int32_t)rv : reach;
    }

    /* both caches grow together; any row a window needs is built first,
     * however far the previous windows reached */
    int32_t top = 0;
    auto grow = [&](int32_t upTo) {
        extendTo(top, upTo, [&](int32_t yy) {
            integral_rows_add_product(cIA, I, A, yy);
            integral_rows_add_u8(cA, A, yy, 1);
        });
    };
    for (int32_t y = 0; y < h; y += Half ? 1 : 2) {
        const int32_t keep = y - 2 - reach > 0 ? y - 2 - reach : 0;
        integral_rows_release(cIA, keep);
        integral_rows_release(cA, keep);
        // Builds up to the full reach at once, so the per-pixel grow below finds nothing left to
        // do; the full form builds rows only as windows ask for them.
        if (Half) grow(y + reach + 1 < h ? y + reach + 1 : h);
        const uint8_t *ai = A->access[y], *ii = I->access[y];
        uint8_t *qo = Q->access[y];
        for (int32_t x = 0; x < w; ++x) {
            const int32_t rho = rad[ai[x]];
            int32_t x0, x1, y0, y1;
            tvi_window(x, rho, w, &x0, &x1);
            tvi_window(y, Half ? rho / 2 : rho, h, &y0, &y1);
            grow(y1);
            const int64_t num = integral_rows_sum(cIA, x0, x1, y0, y1), den = integral_rows_sum(cA, x0, x1, y0, y1);
            // Weighted mean, truncated: values 100 and 200 with weights 255 and 85 give 42500 /
            // 340 = 125. den is 0 just where the pixel's own weight is 0, since its window is then
            // that pixel alone; the source value is kept.
            qo[x] = den != 0 ? (uint8_t)(num / den) : ii[x];
        }
    }
    if (!Half) {
        // Stops where a row below exists: with h = 6, rows 1 and 3 are averaged and row 5 copies
        // row 4.
        for (int32_t y = 1; y < h - 1; y += 2)
            for (int32_t x = 0; x < w; ++x)
                Q->access[y][x] = (uint8_t)((Q->access[y - 1][x] + Q->access[y + 1][x]) >> 1);
        if (h >= 2 && h % 2 == 0) MMemCpy(Q->access[h - 1], Q->access[h - 2], (size_t)w); /* no row below it */
    }
    integral_rows_free(hMem, &cIA);
    integral_rows_free(hMem, &cA);
    return 1;
}

// Half-open pixel rectangle: x1 and y1 lie one past the last column and row.
struct Block {
    int32_t x0, y0, x1, y1;
};

} // namespace

extern "C" TVH_API void guided_filter_3d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r, float eps)
{
    colourGuided(hMem, I, P, Q, r, eps);
}

extern "C" TVH_API void guided_filter_bin_max3d(void) {}

// Sorts the mask's blocks into uniform and mixed, then filters only what needs it, each block
// grown by r so its windows see their neighbours. P is still read after Q is cleared, so the two
// must not share pixels.
extern "C" TVH_API void guided_filter_bin_blocks3d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r,
                                                   float eps, int32_t lBlockCols, int32_t lBlockRows)
{
    if (!I || !P || !Q || !P->access || !Q->access || lBlockCols < 1 || lBlockRows < 1 || r < 0) return;
    const int32_t W = P->width, H = P->height;
    if (W < 1 || H < 1 || !byteMap(Q, W, H) || !byteMap(P, W, H) || I->width < W || I->height < H || I->channels < 3)
        return;
    // The last column and row of blocks take the remainder: W = 100 in 7 columns gives 14 each and
    // 16 for the last.
    const int32_t bw = W / lBlockCols, bh = H / lBlockRows;
    if (bw < 1 || bh < 1) { /* more blocks than pixels: filter the whole image */
        colourGuided(hMem, I, P, Q, r, eps);
        return;
    }
    const int64_t count = (int64_t)lBlockCols * lBlockRows;
    // One test bounds both arrays: a Block plus the two bytes of its value.
    if ((uint64_t)count > SIZE_MAX / (sizeof(Block) + 2)) return;
    Block *blocks = (Block *)MMemAlloc(hMem, (size_t)count * sizeof(Block));
    int16_t *value = (int16_t *)MMemAlloc(hMem, (size_t)count * sizeof(int16_t)); /* -1: mixed */
    if (!blocks || !value) {
        MMemFree(hMem, blocks);
        MMemFree(hMem, value);
        return;
    }
    int64_t mixed = 0;
    int32_t growW = 0, growH = 0;
    for (int32_t j = 0, k = 0; j < lBlockRows; ++j)
        for (int32_t i = 0; i < lBlockCols; ++i, ++k) {
            Block b{i * bw, j * bh, i == lBlockCols - 1 ? W : (i + 1) * bw, j == lBlockRows - 1 ? H : (j + 1) * bh};
            blocks[k] = b;
            bool uniform = true;
            for (int32_t y = b.y0; y < b.y1 && uniform; ++y)
                for (int32_t x = b.x0; x + 1 < b.x1 && uniform; ++x) uniform = P->access[y][x] == P->access[y][x + 1];
            value[k] = uniform ? P->access[b.y0][b.x0] : -1;
            mixed += !uniform;
            /* the work images must hold the largest grown block, the last one included */
            const int32_t gw = (b.x1 + r < W ? b.x1 + r : W) - (b.x0 - r > 0 ? b.x0 - r : 0);
            const int32_t gh = (b.y1 + r < H ? b.y1 + r : H) - (b.y0 - r > 0 ? b.y0 - r : 0);
            growW = gw > growW ? gw : growW;
            growH = gh > growH ? gh : growH;
        }
    // With 64 blocks the limit is 51, so up to 50 mixed ones go block by block. Beyond that the
    // overlapping borders would be filtered too many times over.
    if (count * 8 / 10 > mixed) {
        img *pb = createimg(hMem, growW, growH, 8, 1), *qb = createimg(hMem, growW, growH, 8, 1);
        if (pb && qb) {
            /* blocks take the larger of their neighbours' results, from a clean start */
            for (int32_t y = 0; y < H; ++y) MMemSet(Q->access[y], 0, (size_t)W);
            for (int64_t k = 0; k < count; ++k) {
                const Block b = blocks[k];
                // Uniform blocks of another value, such as 128, are filtered like mixed ones. The
                // copy replaces what earlier blocks wrote here, while later ones may still raise
                // it, so the order of k matters.
                if (value[k] == 0 || value[k] == 255) {
                    for (int32_t y = b.y0; y < b.y1; ++y)
                        MMemCpy(Q->access[y] + b.x0, P->access[y] + b.x0, (size_t)(b.x1 - b.x0));
                    continue;
                }
                const int32_t ex0 = b.x0 - r > 0 ? b.x0 - r : 0, ex1 = b.x1 + r < W ? b.x1 + r : W;
                const int32_t ey0 = b.y0 - r > 0 ? b.y0 - r : 0, ey1 = b.y1 + r < H ? b.y1 + r : H;
                const int32_t ew = ex1 - ex0, eh = ey1 - ey0;
                for (int32_t y = 0; y < eh; ++y) MMemCpy(pb->access[y], P->access[ey0 + y] + ex0, (size_t)ew);
                // Only the stated size shrinks to this block; the work images were made for the
                // largest one and are reused.
                pb->width = qb->width = ew;
                pb->height = qb->height = eh;
                img *wrap = createimg_pesudo(hMem, I->access[ey0] + (ptrdiff_t)ex0 * I->channels, ew, eh, 8,
                                             I->channels, I->rowBytes);
                // The block then keeps whatever its neighbours have written into it.
                if (!wrap) continue;
                colourGuided(hMem, wrap, pb, qb, r, eps);
                for (int32_t y = 0; y < eh; ++y)
                    for (int32_t x = 0; x < ew; ++x) {
                        // The whole grown area is merged, border included: 40 from one block and
                        // 90 from another give 90 in either order.
                        uint8_t &q = Q->access[ey0 + y][ex0 + x];
                        q = q > qb->access[y][x] ? q : qb->access[y][x];
                    }
                release_img_pesudo(hMem, &wrap);
            }
        }
        release_img(hMem, &pb);
        release_img(hMem, &qb);
    } else {
        colourGuided(hMem, I, P, Q, r, eps);
    }
    MMemFree(hMem, blocks);
    MMemFree(hMem, value);
}

extern "C" TVH_API int32_t guided_box_alpha(MHandle hMem, const img *I, img *A, int32_t r, img *Q)
{
    return boxAlpha<false>(hMem, I, A, r, Q);
}

// Filters every row with windows about half as high: radius 20 covers 41 columns by 21 rows.
extern "C" TVH_API int32_t guided_box_alpha_half(MHandle hMem, const img *I, img *A, int32_t r, img *Q)
{
    return boxAlpha<true>(hMem, I, A, r, Q);
}
