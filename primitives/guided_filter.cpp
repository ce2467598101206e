/* The guided filter on img records: a map P smoothed while following the
 * edges of an 8-bit guide I. Pass 1 fits, per pixel, the linear model
 * P ~ a I + b over the clipped window of radius r (box means from
 * integral-row caches, a in Q8); pass 2 averages a and b over the same
 * windows and applies them to the guide. The integer form works on 32-bit
 * maps and logs its buffers; the byte form differs only in its regularising
 * term, its row builders and the clamp of its result. The arithmetic is
 * done in 64 bits and stored as the low 32 bits, which equals 32-bit
 * arithmetic for every map within -32768..32767 and cannot overflow beyond. */
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "primitives/img_internal.h"

namespace {

const char kTag[] = "Tervane-HDR";

inline unsigned addr(const void *p) { return (unsigned)(uintptr_t)p; }

void logImg(const char *name, const img *m)
{
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s=0x%x\n", name, addr(m));
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->width=%d\n", name, m->width);
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->height=%d\n", name, m->height);
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->imageData=0x%x\n", name, addr(m->imageData));
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->access=0x%x\n", name, addr(m->access));
}

void logCache(const char *name, const integral_rows *c)
{
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s=0x%x\n", name, addr(c));
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->pCanBuf=0x%x\n", name, addr(c->pCanBuf));
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->pCanBuf0=0x%x\n", name, addr(c->pCanBuf0));
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->pCanIndex=0x%x\n", name, addr(c->pCanIndex));
    tv_log(TV_LOG_INFO, kTag, "h hdr guided_filter_1dI %s->ppAccess=0x%x\n", name, addr(c->ppAccess));
}

inline int32_t low32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

/* Caches enough for a window of 2r + 1 rows plus the row above it. */
inline int32_t slotsFor(int32_t r) { return 3 * r > 2 * r + 2 ? 3 * r : 2 * r + 2; }

bool fits(const img *m, int32_t w, int32_t h, int32_t bitDepth)
{
    return m && m->access && m->width >= w && m->height >= h && m->bitDepth == bitDepth;
}

/* Int: 32-bit P and Q with regularising term 16 and the log lines; byte
 * form: 8-bit P and Q, term 5, result clamped to 0..255. */
template <bool Int>
void guided1d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r)
{
    if (!I || !I->access || r < 0) return;
    const int32_t w = I->width, h = I->height, depth = Int ? 32 : 8;
    if (w < 1 || h < 1 || I->bitDepth != 8 || !fits(P, w, h, depth) || !fits(Q, w, h, depth)) return;
    const int64_t eps = Int ? 16 : 5;
    r = tvi_reach(r, w, h);

    img *ia = createimg(hMem, w, h, 32, 1), *ib = createimg(hMem, w, h, 32, 1);
    if (!ia || !ib) {
        /* without memory Q stays as it is */
        release_img(hMem, &ia);
        release_img(hMem, &ib);
        tv_note_fallback();
        return;
    }
    if (Int) {
        logImg("img_a", ia);
        logImg("img_b", ib);
    }
    const int32_t slots = slotsFor(r);
    integral_rows *c[4] = {integral_rows_create(hMem, w, h, slots), integral_rows_create(hMem, w, h, slots),
                           integral_rows_create(hMem, P->width, h, slots), integral_rows_create(hMem, w, h, slots)};
    integral_rows *ca = nullptr, *cb = nullptr;
    if (!c[0] || !c[1] || !c[2] || !c[3]) {
        tv_note_fallback();
        goto done;
    }
    if (Int) {
        logCache("iI", c[0]);
        logCache("iI2", c[1]);
        logCache("iP", c[2]);
        logCache("iIP", c[3]);
    }

    for (int32_t y = 0; y < h; ++y) {
        int32_t y0, y1;
        tvi_window(y, r, h, &y0, &y1);
        for (integral_rows *k : c) integral_rows_release(k, y0);
        for (int32_t yy = y0; yy < y1; ++yy) {
            integral_rows_add_u8(c[0], I, yy, 1);
            integral_rows_add_u8(c[1], I, yy, 2);
            if (Int) {
                integral_rows_add_i32(c[2], P, yy);
                integral_rows_add_u8_i32(c[3], I, P, yy);
            } else {
                integral_rows_add_u8(c[2], P, yy, 1);
                integral_rows_add_product(c[3], I, P, yy);
            }
        }
        int32_t *ra = (int32_t *)(void *)ia->access[y], *rb = (int32_t *)(void *)ib->access[y];
        for (int32_t x = 0; x < w; ++x) {
            int32_t x0, x1;
            tvi_window(x, r, w, &x0, &x1);
            const int64_t mI = integral_rows_mean(c[0], x0, x1, y0, y1);
            const int64_t mII = integral_rows_mean(c[1], x0, x1, y0, y1);
            const int64_t mP = integral_rows_mean(c[2], x0, x1, y0, y1);
            const int64_t mIP = integral_rows_mean(c[3], x0, x1, y0, y1);
            /* the variance of truncated means is never below 0, so the divisor is at least eps */
            const int32_t a = low32((mIP - mP * mI) * 256 / (mII - mI * mI + eps));
            ra[x] = a;
            rb[x] = low32(mP * 256 - (int64_t)a * mI);
        }
    }
    for (integral_rows *&k : c) integral_rows_free(hMem, &k);

    ca = integral_rows_create(hMem, w, h, slots);
    cb = integral_rows_create(hMem, w, h, slots);
    if (!ca || !cb) {
        tv_note_fallback();
        goto done;
    }
    if (Int) {
        logCache("iA", ca);
        logCache("iB", cb);
    }
    for (int32_t y = 0; y < h; ++y) {
        int32_t y0, y1;
        tvi_window(y, r, h, &y0, &y1);
        integral_rows_release(ca, y0);
        integral_rows_release(cb, y0);
        for (int32_t yy = y0; yy < y1; ++yy) {
            integral_rows_add_i32(ca, ia, yy);
            integral_rows_add_i32(cb, ib, yy);
        }
        const uint8_t *g = I->access[y];
        for (int32_t x = 0; x < w; ++x) {
            int32_t x0, x1;
            tvi_window(x, r, w, &x0, &x1);
            const int64_t mA = integral_rows_mean(ca, x0, x1, y0, y1), mB = integral_rows_mean(cb, x0, x1, y0, y1);
            const int64_t q = (mA * g[x] + mB) >> 8; /* rounds toward minus infinity */
            if (Int)
                ((int32_t *)(void *)Q->access[y])[x] = low32(q);
            else
                Q->access[y][x] = (uint8_t)(q < 0 ? 0 : (q > 255 ? 255 : q));
        }
    }

done:
    for (integral_rows *&k : c) integral_rows_free(hMem, &k);
    integral_rows_free(hMem, &ca);
    integral_rows_free(hMem, &cb);
    release_img(hMem, &ia);
    release_img(hMem, &ib);
}

} // namespace

extern "C" TVH_API void guided_filter_1dI(MHandle hMem, const img *I, const img *P, img *Q, int32_t r)
{
    guided1d<true>(hMem, I, P, Q, r);
}

extern "C" TVH_API void guided_filter_1d(MHandle hMem, const img *I, const img *P, img *Q, int32_t r)
{
    guided1d<false>(hMem, I, P, Q, r);
}
