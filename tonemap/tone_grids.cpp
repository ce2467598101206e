/* Fill-light gain LUT and the tone grids: the luminance grid (one cell per
 * 8 x 8 or 4 x 4 block, sampled from the reference frame, the fused small
 * image or the fused 16-bit planes) and the gain grid built from it. */
#include <math.h>
#include <string.h>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"

namespace {

/* The two grids of one build; attached to the handle only once complete. */
struct GridPair {
    int16_t *lum = nullptr;
    int16_t *gain = nullptr;
    int32_t w = 0, h = 0;
};

/* Grids narrower or lower than 2 cells are outside what the log-gain builder
 * handles: they get at least one cell each way and unity gain. */
bool alloc_grids(GridPair &g, int32_t gw, int32_t gh)
{
    g.w = gw > 0 ? gw : 1;
    g.h = gh > 0 ? gh : 1;
    size_t bytes = (size_t)g.w * g.h * sizeof(int16_t);
    g.lum = (int16_t *)tv_malloc(bytes);
    g.gain = (int16_t *)tv_malloc(bytes);
    if (!g.lum || !g.gain) {
        tv_free(g.lum);
        tv_free(g.gain);
        g.lum = g.gain = nullptr;
        return false;
    }
    memset(g.lum, 0, bytes);
    return true;
}

/* Runs the log-gain builder on a filled luminance grid. When it cannot run or
 * fails the gain grid is all zero: LUT entry 0 is unity, so no local gain. */
void make_gain(MHandle hMem, GridPair &g, void *work)
{
    size_t bytes = (size_t)g.w * g.h * sizeof(int16_t);
    if (g.w < 2 || g.h < 2 || !work ||
        QEV_GenerateRetinexLogGain(hMem, work, g.lum, g.w, g.h, g.gain) != QEV_OK) {
        memset(g.gain, 0, bytes);
        if (g.w >= 2 && g.h >= 2) tv_note_fallback();
    }
}

void attach(QEV_EXP_HANDLE *h, GridPair &g)
{
    /* a second build in one run replaces both grids of the first */
    tv_free(h->pToneLogGrid);
    tv_free(h->pToneGainGrid);
    h->pToneLogGrid = g.lum;
    h->pToneGainGrid = g.gain;
    h->lToneGridW = g.w;
    h->lToneGridH = g.h;
}

/* Workspace for the log-gain builder of a gw x gh grid, from the system
 * allocator; null for grids it will not run on. */
void *alloc_work(const GridPair &g)
{
    if (g.w < 2 || g.h < 2) return nullptr;
    return tv_malloc(tvh_retinex_workspace_bytes(g.w, g.h));
}

inline uint16_t sat_u16(double v)
{
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return (uint16_t)v;
}

/* The reference-frame grid builders share everything but the block size and
 * the sampler. */
template <int B, typename Sample>
int32_t build_frame_grid(MHandle hMem, QEV_EXP_HANDLE *h, int32_t W, int32_t H, Sample sample)
{
    GridPair g;
    if (!alloc_grids(g, W / B, H / B)) return QEV_ERR_NOMEM;
    void *work = alloc_work(g);
    if (g.w >= 2 && g.h >= 2 && !work) {
        tv_free(g.lum);
        tv_free(g.gain);
        return QEV_ERR_NOMEM;
    }
    if (W / B > 0 && H / B > 0)
        for (int32_t y = 0; y < g.h; ++y)
            for (int32_t x = 0; x < g.w; ++x) g.lum[(size_t)y * g.w + x] = sample(x, y);
    make_gain(hMem, g, work);
    tv_free(work);
    attach(h, g);
    return QEV_OK;
}

} // namespace

void tvh_fill_light_lut(uint16_t *lut, int32_t v, int32_t g0i)
{
    if (!lut) return;
    const uint16_t g0 = (uint16_t)(g0i < 0 ? 0 : (g0i > 65535 ? 65535 : g0i));
    const double s = (double)(v > 0 ? v : 0) * 1.33 * 0.02;
    if (s == 0.0) {
        for (int32_t i = 0; i < 65536; ++i) lut[i] = g0;
        return;
    }
    /* the cap is limited before it becomes an integer: e^s overflows early */
    double capd = exp(s) * (double)g0;
    const uint16_t cap = capd >= 65535.0 ? 65535 : (uint16_t)capd;
    const double a = 1.0 / (pow(s + 0.0625, 0.25) * 1024.0);
    uint16_t g = g0;
    lut[0] = g0;
    for (int32_t i = 1; i < 32768; ++i) {
        if (g < cap) g = sat_u16((double)g0 * exp(s * tanh((double)i * a)) + 0.5);
        lut[i] = g;
        lut[65536 - i] = g0;
    }
    lut[32768] = g0; /* the most negative gain: no darkening either */
}

int32_t tvh_build_fused_grid(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pWorkBase, size_t workBytes, int32_t W,
                             int32_t H, int32_t lumaPitch, uint32_t format)
{
    if (!h) return QEV_ERR_PARAM;
    if (!h->ppFused16[1]) return QEV_ERR_NOMEM;
    GridPair g;
    const int32_t gw = W / 8, gh = H / 8;
    if (!alloc_grids(g, gw, gh)) return QEV_ERR_NOMEM;
    const int packed = format == QEV_FMT_YUYV;
    const int32_t step = packed ? 2 : 1;
    if (gw > 0 && gh > 0) {
        for (int32_t y = 0; y < gh; ++y) {
            const uint16_t *r1 = tvh_fused_luma_row(h, 8 * y + 1, lumaPitch, packed);
            const uint16_t *r6 = tvh_fused_luma_row(h, 8 * y + 6, lumaPitch, packed);
            for (int32_t x = 0; x < gw; ++x) {
                int32_t c3 = (8 * x + 3) * step, c4 = (8 * x + 4) * step;
                int32_t v = ((int32_t)tvh_fused_at(r1, c3) + tvh_fused_at(r1, c4) + tvh_fused_at(r6, c3) +
                             tvh_fused_at(r6, c4) + 2) >> 4;
                g.lum[(size_t)y * gw + x] = (int16_t)(v > 16383 ? 16383 : v);
            }
        }
    }
    /* the workspace lies behind the grid in the output luma plane, which the
     * tone rows overwrite later; small planes get their own */
    void *work = nullptr, *own = nullptr;
    if (g.w >= 2 && g.h >= 2) {
        size_t n2 = (size_t)g.w * g.h * 2, need = tvh_retinex_workspace_bytes(g.w, g.h);
        /* the builder keeps 16-, 32- and 64-bit words there: start it on a
         * 16-byte boundary, whatever address the caller's plane has */
        if (pWorkBase) n2 += (size_t)(-((uintptr_t)pWorkBase + n2) & 15u);
        if (pWorkBase && workBytes >= n2 + need) {
            work = pWorkBase + n2;
        } else {
            work = own = tv_malloc(need);
            if (!own) {
                tv_free(g.lum);
                tv_free(g.gain);
                return QEV_ERR_NOMEM;
            }
        }
    }
    make_gain(hMem, g, work);
    tv_free(own);
    attach(h, g);
    return QEV_OK;
}

extern "C" {

TVH_API void QEV_GenerateFillLighrGainLUT(uint16_t *pLUT, int32_t lStrength, int32_t lBaseGain)
{
    tvh_fill_light_lut(pLUT, lStrength, lBaseGain);
}

TVH_API int32_t QEV_TonemapGainLUT(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, int32_t lStrength)
{
    (void)hMem;
    if (!pExpHandle || !pExpHandle->pToneGainLUT) return QEV_ERR_NOMEM;
    int64_t v = lStrength;
    if (pExpHandle->lShadowStats[1] == 0) {
        if (pExpHandle->lSceneCode == 4) v += 30;
        else if (pExpHandle->lSceneCode == 3) v -= 25;
    }
    /* negative strengths are flat anyway, and the LUT saturates long before
     * the top of the range */
    if (v < 0) v = 0;
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    tvh_fill_light_lut(pExpHandle->pToneGainLUT, (int32_t)v, 1024);
    return QEV_OK;
}

TVH_API int32_t QEV_TonemapGainLUT_test(MHandle hMem, uint16_t *pLUT, int32_t lStrength)
{
    (void)hMem;
    tvh_fill_light_lut(pLUT, lStrength, 1024);
    return QEV_OK;
}

TVH_API int32_t QEV_GenerateTonemappingNormal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                              void *pReserved, int32_t lWidth, int32_t lHeight,
                                              int32_t lReserved)
{
    (void)pReserved;
    (void)lReserved;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    if (h->GhostSmall) {
        const OSKV_OFFSCREEN *s = h->pFusedSmallImg;
        if (!s || !s->ppu8Plane[0] || s->width < 1 || s->height < 1 || !h->pCombineLUTNew) return QEV_ERR_NOMEM;
        const uint16_t *lut = h->pCombineLUTNew;
        return build_frame_grid<8>(hMem, h, lWidth, lHeight, [=](int32_t x, int32_t y) {
            int32_t sx = x < s->width - 1 ? x : s->width - 1, sy = y < s->height - 1 ? y : s->height - 1;
            uint8_t v = s->ppu8Plane[0][(size_t)sy * s->width + sx];
            return (int16_t)(lut[256 + v] >> 2);
        });
    }
    if (!pImgs || h->lImgIndex3 < 0 || h->lImgIndex3 > 2 || !h->pCombineLUT) return QEV_ERR_NOMEM;
    const OSKV_OFFSCREEN *r = &pImgs[h->lImgIndex3];
    if (!r->ppu8Plane[0]) return QEV_ERR_NOMEM;
    const uint8_t *Y = r->ppu8Plane[0];
    const size_t p = (size_t)r->pitch[0];
    const uint16_t *lut = h->pCombineLUT;
    return build_frame_grid<8>(hMem, h, lWidth, lHeight, [=](int32_t x, int32_t y) {
        const uint8_t *a = Y + (size_t)(8 * y) * p, *b = Y + (size_t)(8 * y + 7) * p;
        int32_t v = (a[8 * x + 3] + a[8 * x + 4] + b[8 * x + 3] + b[8 * x + 4] + 2) >> 2;
        if (v > 192) v = ((v - 192) >> 1) + 192;
        return (int16_t)(lut[512 + v] >> 2);
    });
}

TVH_API int32_t QEV_GenerateTonemapping4Normal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                               void *pReserved, int32_t lWidth, int32_t lHeight,
                                               int32_t lReserved)
{
    (void)pReserved;
    (void)lReserved;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    if (!pImgs || !pImgs[1].ppu8Plane[0] || !h->pCombineLUT) return QEV_ERR_NOMEM;
    const uint8_t *Y = pImgs[1].ppu8Plane[0];
    const size_t p = (size_t)h->lLineLen;
    const uint16_t *lut = h->pCombineLUT;
    return build_frame_grid<4>(hMem, h, lWidth, lHeight, [=](int32_t x, int32_t y) {
        const uint8_t *a = Y + (size_t)(4 * y) * p, *b = Y + (size_t)(4 * y + 3) * p;
        int32_t v = (a[4 * x + 1] + a[4 * x + 2] + b[4 * x + 1] + b[4 * x + 2] + 2) >> 2;
        return (int16_t)(lut[512 + v] >> 2);
    });
}

TVH_API int32_t QEV_GenerateTonemapping(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                        uint8_t *pWorkBase, int32_t lWidth, int32_t lHeight, uint32_t u32Format)
{
    if (!pExpHandle) return QEV_ERR_PARAM;
    /* the fused rows share the output planes' pitch; the work base is a
     * W x H output luma plane */
    int32_t q = (pImgs && pImgs[0].pitch[0] > 0) ? pImgs[0].pitch[0] : pExpHandle->lLineLen;
    size_t bytes = (lWidth > 0 && lHeight > 0) ? (size_t)lWidth * (size_t)lHeight : 0;
    return tvh_build_fused_grid(hMem, pExpHandle, pWorkBase, bytes, lWidth, lHeight, q, u32Format);
}

} // extern "C"
