/* Fusion of the aligned small images with their per-pixel weights, and the
 * delta maps: for every frame how far each small pixel must move to reach
 * the fused value (luma biased by 256; chroma biased by 1 with 0 for "no
 * change", only in bright pixels where both difference masks trust the
 * aligned frames). Also the dark fraction of the fused luma, the identity
 * level table, the validity flag of the maps, and the recomputation of the
 * fused luma from the final thumbnail weights.
 *
 * Weights are normalised through the reciprocal table, k = w x D[sum],
 * and a fused value is (sum of value x k) >> 15. Where every weight is 0
 * the reference value is taken. */
#include <cstring>

#include "core/buffers.h"
#include "core/int_math.h"
#include "deghost/deghost_internal.h"
#include "platform/platform.h"

namespace {

using tvdeghost::RoleImages;

inline uint8_t clampByte(int32_t v) { return (uint8_t)tvh_clampi(v, 0, 255); }

/* A small pixel moved by its biased luma delta, kept to a byte. */
inline int32_t corrected(int32_t v, int32_t delta)
{
    const int64_t c = (int64_t)v + delta - 256;
    return c < 0 ? 0 : (c > 255 ? 255 : (int32_t)c);
}

/* Normalised Q15 weights of reference, low and over; all to the reference
 * when they sum to 0. */
struct Norm {
    int32_t r, l, o;
};

inline Norm normalise(const int32_t *D, int32_t wr, int32_t wl, int32_t wo)
{
    const int32_t sum = wr + wl + wo;
    if (sum == 0) return {32768, 0, 0};
    const int32_t s = D[sum];
    return {wr * s, wl * s, wo * s};
}

/* The three maps of one plane: one zeroed block, reference map first. */
bool attachDeltaBlock(int32_t *(&maps)[3], size_t n)
{
    tv_free(maps[0]);
    maps[0] = maps[1] = maps[2] = nullptr;
    int32_t *block = (int32_t *)tvh_zalloc(3 * n * sizeof(int32_t));
    if (!block) return false;
    maps[0] = block;
    maps[1] = block + n;
    maps[2] = block + 2 * n;
    return true;
}

void releaseFused(OSKV_OFFSCREEN *&img)
{
    if (!img) return;
    tv_free(img->ppu8Plane[0]);
    tvh_release(img);
}

/* Chroma deltas of one plane at a bright, trusted pixel. */
inline void chromaDeltas(int32_t *const (&map)[3], size_t i, int32_t uR, int32_t uL, int32_t uO, const Norm &k,
                         int32_t R)
{
    const int32_t fu = tvh_clampi((uR * k.r + uL * k.l + uO * k.o) >> 15, 0, 255);
    const int32_t d[3] = {fu - uR + 1, fu - uL + 1, fu - uO + 1};
    for (int f = 0; f < 3; ++f)
        map[f][i] = R > 223 ? d[f] : (d[f] * (R - 192)) >> 5; /* a ramp over 193..223 */
}

} // namespace

extern "C" {

TVH_API int32_t QEV_Creat_Down(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pSmallImgs)
{
    (void)hMem;
    if (!h || !pSmallImgs) return QEV_ERR_PARAM;
    const int32_t sw = pSmallImgs[0].width, sh = pSmallImgs[0].height;
    if (sw < 1 || sh < 1) return QEV_ERR_PARAM;
    const size_t n = (size_t)sw * sh;
    if (!attachDeltaBlock(h->ppDeltaY, n)) return QEV_ERR_NOMEM;
    if (!attachDeltaBlock(h->ppDeltaC1, n)) return QEV_ERR_NOMEM;
    if (!attachDeltaBlock(h->ppDeltaC2, n)) return QEV_ERR_NOMEM;

    releaseFused(h->pFusedSmallImg);
    OSKV_OFFSCREEN *img = (OSKV_OFFSCREEN *)tvh_zalloc(sizeof(OSKV_OFFSCREEN));
    if (!img) return QEV_ERR_NOMEM;
    uint8_t *planes = (uint8_t *)tvh_zalloc(3 * n);
    if (!planes) {
        tv_free(img);
        return QEV_ERR_NOMEM;
    }
    img->u32PixelArrayFormat = QEV_FMT_I444;
    img->width = sw;
    img->height = sh;
    for (int k = 0; k < 3; ++k) {
        img->ppu8Plane[k] = planes + k * n;
        img->pitch[k] = sw;
    }
    h->pFusedSmallImg = img;
    return QEV_OK;
}

TVH_API int32_t Cal_YTable(QEV_EXP_HANDLE *h, const uint32_t *pHist2, const uint32_t *pHist, uint32_t *pTable)
{
    (void)pHist2;
    if (h && pHist) {
        uint64_t dark = 0, all = 0;
        for (int v = 0; v < 256; ++v) all += pHist[v];
        for (int v = 1; v < 32; ++v) dark += pHist[v];
        h->lDarkFraction = all ? (int32_t)(dark * 1024 / all) : 0;
    }
    if (pTable)
        for (uint32_t v = 0; v < 256; ++v) pTable[v] = v;
    return QEV_OK;
}

TVH_API int32_t Cal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pSmallImgs)
{
    if (!h) return QEV_ERR_PARAM;
    RoleImages r;
    if (!tvdeghost::roleImages(h, pSmallImgs, &r)) return QEV_ERR_PARAM;
    const int32_t *D = h->pDivideTable;
    const int16_t *wL = (const int16_t *)h->ppSmallFuseWeight[0], *wO = (const int16_t *)h->ppSmallFuseWeight[1],
                  *wR = (const int16_t *)h->ppSmallFuseWeight[2];
    if (!D || !wL || !wO || !wR) return QEV_ERR_NOMEM;
    int32_t st = QEV_Creat_Down(hMem, h, pSmallImgs);
    if (st != QEV_OK) return st;

    /* The level tables: identity first, the rest zeroed for the readers. */
    tv_free(h->ppHistMatchLUT[0]);
    h->ppHistMatchLUT[0] = h->ppHistMatchLUT[1] = h->ppHistMatchLUT[2] = nullptr;
    uint32_t *lut = (uint32_t *)tvh_zalloc(1024 * sizeof(uint32_t));
    if (!lut) return QEV_ERR_NOMEM;
    h->ppHistMatchLUT[0] = lut;
    h->ppHistMatchLUT[1] = lut + 256;
    h->ppHistMatchLUT[2] = lut + 512;

    const int32_t sw = r.w, sh = r.h;
    const uint8_t *mL = h->ppDiffMask[0], *mO = h->ppDiffMask[1];
    uint8_t *fused = h->pFusedSmallImg->ppu8Plane[0];
    uint32_t hist[256];
    std::memset(hist, 0, sizeof hist);
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t *pr = r.ref->ppu8Plane[0] + (size_t)y * r.ref->pitch[0];
        const uint8_t *pl = r.low->ppu8Plane[0] + (size_t)y * r.low->pitch[0];
        const uint8_t *po = r.over->ppu8Plane[0] + (size_t)y * r.over->pitch[0];
        for (int32_t x = 0; x < sw; ++x) {
            const size_t i = (size_t)y * sw + x;
            const int32_t R = pr[x], L = pl[x], O = po[x];
            /* Weights lie in 0..255 after the blur; the clamp keeps the
             * table index in range whatever a caller stored. */
            int32_t a = tvh_clampi(wL[i], 0, 255);
            const int32_t b = tvh_clampi(wO[i], 0, 255), c = tvh_clampi(wR[i], 0, 255);
            if (L < 32) a = (a * L) >> 5; /* the low frame's own shadows */
            const Norm k = normalise(D, c, a, b);
            const int32_t F = tvh_clampi((R * k.r + L * k.l + O * k.o) >> 15, 0, 255);
            fused[i] = (uint8_t)F;
            h->ppDeltaY[0][i] = F - R + 256;
            h->ppDeltaY[1][i] = F - L + 256;
            h->ppDeltaY[2][i] = F - O + 256;
            ++hist[F];
            /* Chroma only where the reference is bright and both aligned
             * frames agree with it; elsewhere the maps stay 0. */
            if (R < 193 || (mL && mL[i] > 15) || (mO && mO[i] > 15)) continue;
            const size_t cr = (size_t)y * r.ref->pitch[1], cl = (size_t)y * r.low->pitch[1],
                         co = (size_t)y * r.over->pitch[1];
            chromaDeltas(h->ppDeltaC1, i, r.ref->ppu8Plane[1][cr + x], r.low->ppu8Plane[1][cl + x],
                         r.over->ppu8Plane[1][co + x], k, R);
            const size_t dr = (size_t)y * r.ref->pitch[2], dl = (size_t)y * r.low->pitch[2],
                         dO = (size_t)y * r.over->pitch[2];
            chromaDeltas(h->ppDeltaC2, i, r.ref->ppu8Plane[2][dr + x], r.low->ppu8Plane[2][dl + x],
                         r.over->ppu8Plane[2][dO + x], k, R);
        }
    }
    Cal_YTable(h, nullptr, hist, lut);

    h->GhostSmall = h->lFusionMode == 5 || h->lAlignFailed == 10 ? 0 : 1;
    for (int k = 0; k < 3; ++k) tvh_release(h->ppSmallFuseWeight[k]);
    return QEV_OK;
}

TVH_API int32_t QEV_Recal_SmallImg(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pSmallImgs)
{
    (void)hMem;
    if (!h) return QEV_ERR_PARAM;
    RoleImages r;
    if (!tvdeghost::roleImages(h, pSmallImgs, &r)) return QEV_ERR_PARAM;
    const uint16_t *tL = h->ppThumbWeight[0], *tO = h->ppThumbWeight[1], *tR = h->ppThumbWeight[2];
    const int32_t *dR = h->ppDeltaY[0], *dL = h->ppDeltaY[1], *dO = h->ppDeltaY[2];
    const OSKV_OFFSCREEN *fusedImg = h->pFusedSmallImg;
    const int32_t *D = h->pDivideTable;
    if (!tL || !tO || !tR || !dR || !dL || !dO || !fusedImg || !fusedImg->ppu8Plane[0] || !D)
        return QEV_ERR_NOMEM;
    const int32_t sw = r.w, sh = r.h, cw = h->lCellMapW, ch = h->lCellMapH;
    /* The thumbnail cells of the small image must lie inside the maps. */
    if (fusedImg->width != sw || fusedImg->height != sh || (sw + 1) / 4 >= cw || (sh + 1) / 4 >= ch)
        return QEV_ERR_PARAM;
    uint8_t *fused = fusedImg->ppu8Plane[0];
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t *pr = r.ref->ppu8Plane[0] + (size_t)y * r.ref->pitch[0];
        const uint8_t *pl = r.low->ppu8Plane[0] + (size_t)y * r.low->pitch[0];
        const uint8_t *po = r.over->ppu8Plane[0] + (size_t)y * r.over->pitch[0];
        const size_t cellRow = (size_t)((y + 2) / 4) * cw;
        for (int32_t x = 0; x < sw; ++x) {
            const size_t i = (size_t)y * sw + x, c = cellRow + (size_t)(x + 2) / 4;
            const int32_t R = corrected(pr[x], dR[i]), L = corrected(pl[x], dL[i]), O = corrected(po[x], dO[i]);
            const Norm k = normalise(D, tvh_imin(tR[c], 256), tvh_imin(tL[c], 256), tvh_imin(tO[c], 256));
            fused[i] = clampByte((R * k.r + L * k.l + O * k.o) >> 15);
        }
    }
    return QEV_OK;
}

} // extern "C"
