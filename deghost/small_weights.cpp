/* Per-pixel fusion weights on the small images. A frame's weight comes from
 * how well exposed the pixel is where the scene is flat, from its contrast
 * per unit of brightness where it is textured, and from both in between;
 * in the reference's highlights the low frame takes over. All divisions go
 * through the reciprocal table (D[i] = 32768 / i) and products are shifted
 * by 15. The three-frame form also makes the blend-region mask from the
 * blurred maximum gradient; the two-frame form (reference and low) keeps
 * only the gradient map. */
#include <cstring>

#include "core/buffers.h"
#include "core/int_math.h"
#include "deghost/deghost_internal.h"
#include "platform/platform.h"

namespace {

using tvdeghost::RoleImages;

/* Frame order inside the kernel: low, over, reference (the order of
 * ppSmallFuseWeight); the two-frame form uses low and reference. */
template <int N>
struct Frames {
    const uint8_t *p[N];
    int16_t *w[N];
};

/* Weights at one interior row. r is the reference row (the last frame). */
template <int N>
void weightRow(const Frames<N> &f, const int32_t *D, uint16_t *grad, int32_t y, int32_t sw)
{
    const size_t row = (size_t)y * sw;
    const uint8_t *P[N];
    for (int k = 0; k < N; ++k) P[k] = f.p[k] + row;
    for (int32_t x = 1; x <= sw - 2; ++x) {
        int32_t g[N], v[N], gmax = 0;
        for (int k = 0; k < N; ++k) {
            const uint8_t *c = P[k] + x;
            v[k] = c[0];
            g[k] = (tvh_iabs(c[-1] - c[1]) + tvh_iabs((int32_t)c[-(ptrdiff_t)sw] - c[sw])) >> 1;
            gmax = tvh_imax(gmax, g[k]);
        }
        grad[row + x] = (uint16_t)gmax;
        const int32_t R = v[N - 1];
        const int32_t t = R <= 128 ? 128 : 128 + ((R - 128) >> 1);
        int32_t W[N];
        if (gmax < 4 || gmax > 8) {
            /* Flat: how well exposed; textured: contrast per brightness. */
            int32_t term[N], sum = 0;
            for (int k = 0; k < N; ++k) {
                term[k] = gmax < 4 ? tvh_imax(0, 128 - tvh_iabs(v[k] - t)) + 1 : (g[k] * D[v[k] + 64]) >> 5;
                sum += term[k];
            }
            const int32_t s = D[sum];
            for (int k = 0; k < N; ++k) W[k] = (term[k] * 255 * s) >> 15;
        } else {
            int32_t e[N], c[N], se = 0, sc = 0;
            for (int k = 0; k < N; ++k) {
                e[k] = tvh_imax(0, t - tvh_iabs(v[k] - t)) + 1;
                c[k] = (g[k] * D[v[k] + 64]) >> 5;
                se += e[k];
                sc += c[k];
            }
            const int32_t s1 = D[se], s2 = D[sc];
            for (int k = 0; k < N; ++k)
                W[k] = ((((c[k] * 255 * s2) >> 15) * (gmax - 4)) + (((e[k] * 255 * s1) >> 15) * (8 - gmax))) >> 2;
        }
        if (R > 196) {
            /* Highlights move weight to the low frame. */
            const int32_t k = R - 196;
            W[0] += ((255 - W[0]) * k) >> 7;
            for (int j = 1; j < N; ++j) W[j] -= (W[j] * k) >> 7;
        }
        for (int k = 0; k < N; ++k) f.w[k][row + x] = (int16_t)W[k];
    }
}

template <int N>
void weights(const Frames<N> &f, const int32_t *D, uint16_t *grad, int32_t sw, int32_t sh)
{
    for (int32_t y = 1; y <= sh - 2; ++y) weightRow<N>(f, D, grad, y, sw);
}

/* The gradient block: the maximum first (entry 2 owns the block), then the
 * two frames' own maps. */
void attachGradBlock(QEV_EXP_HANDLE *h, uint16_t *block, size_t n)
{
    tv_free(h->ppGradMap[2]);
    h->ppGradMap[2] = block;
    h->ppGradMap[0] = block + n;
    h->ppGradMap[1] = block + 2 * n;
}

} // namespace

extern "C" {

TVH_API int32_t Cal_Pre_Mask_Grad(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pSmallImgs)
{
    if (!h) return QEV_ERR_PARAM;
    RoleImages r;
    if (!tvdeghost::roleImages(h, pSmallImgs, &r)) return QEV_ERR_PARAM;
    if (!h->pDivideTable) return QEV_ERR_NOMEM;
    const int32_t sw = r.w, sh = r.h;
    const size_t n = (size_t)sw * sh;

    /* All or nothing: a failure stores nothing and gives back what it got. */
    int16_t *w[3];
    if (!tvh_zeroed_blocks(w, n * sizeof(int16_t))) return QEV_ERR_NOMEM;
    uint16_t *mask = (uint16_t *)tvh_zalloc(n * sizeof(uint16_t));
    uint16_t *grad = mask ? (uint16_t *)tvh_zalloc(3 * n * sizeof(uint16_t)) : nullptr;
    auto fail = [&]() {
        for (auto &p : w) tv_free(p);
        tv_free(mask);
        tv_free(grad);
        return QEV_ERR_NOMEM;
    };
    if (!grad) return fail();

    Frames<3> f;
    f.p[0] = r.low->ppu8Plane[0];
    f.p[1] = r.over->ppu8Plane[0];
    f.p[2] = r.ref->ppu8Plane[0];
    for (int k = 0; k < 3; ++k) f.w[k] = w[k];
    weights<3>(f, h->pDivideTable, grad, sw, sh);

    for (int k = 0; k < 3; ++k)
        if (QEV_BoxBlur(hMem, w[k], sw, sh, 16, 1) != QEV_OK) return fail();
    if (QEV_BoxBlur(hMem, (int16_t *)grad, sw, sh, 4, 1) != QEV_OK) return fail();

    /* Blend-region mask from the blurred maximum gradient: textured 255,
     * flat 0, a ramp of 63 a step in between. */
    for (int32_t y = 1; y <= sh - 2; ++y)
        for (int32_t x = 1; x <= sw - 2; ++x) {
            const size_t i = (size_t)y * sw + x;
            const int32_t v = grad[i];
            mask[i] = (uint16_t)(v >= 9 ? 255 : (v >= 5 ? (v - 4) * 63 : 0));
        }

    /* A second call in the run replaces the maps of the first. */
    for (int k = 0; k < 3; ++k) {
        tv_free(h->ppSmallFuseWeight[k]);
        h->ppSmallFuseWeight[k] = (uint16_t *)w[k];
    }
    tv_free(h->pBlendMask);
    h->pBlendMask = mask;
    attachGradBlock(h, grad, n);
    return QEV_OK;
}

TVH_API int32_t Cal_Pre_Mask_Grad_2Image(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pSmallImgs)
{
    (void)hMem;
    if (!h) return QEV_ERR_PARAM;
    RoleImages r;
    if (!tvdeghost::roleImages(h, pSmallImgs, &r)) return QEV_ERR_PARAM;
    if (!h->pDivideTable) return QEV_ERR_NOMEM;
    const int32_t sw = r.w, sh = r.h;
    const size_t n = (size_t)sw * sh;

    int16_t *w[2];
    if (!tvh_zeroed_blocks(w, n * sizeof(int16_t))) return QEV_ERR_NOMEM;
    uint16_t *grad = (uint16_t *)tvh_zalloc(3 * n * sizeof(uint16_t));
    if (!grad) {
        for (auto &p : w) tv_free(p);
        return QEV_ERR_NOMEM;
    }
    Frames<2> f;
    f.p[0] = r.low->ppu8Plane[0];
    f.p[1] = r.ref->ppu8Plane[0];
    f.w[0] = w[0];
    f.w[1] = w[1];
    weights<2>(f, h->pDivideTable, grad, sw, sh);
    /* Nothing reads the two weight maps: only the gradient map stays. */
    for (auto &p : w) tv_free(p);
    attachGradBlock(h, grad, n);
    return QEV_OK;
}

} // extern "C"
