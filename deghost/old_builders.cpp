/* Older and variant deghost builders, exported beside the chain of the
 * tone road but not called by the run: simpler thumbnail-weight builders
 * (luminance rule alone, winner-take-all scores), a fused thumbnail and its
 * deltas, weights on the small images, a gradient-reversal ghost test, a
 * second pixel test, and utilities (mask forcing, sub-pixel shift of a
 * small image, guided smoothing, flat-region averaging). Weights written
 * here use 255 for a frame alone; the cell grid and its vocabulary are
 * those of the chain (deghost/ghost_weights.h). */
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/int_math.h"
#include "deghost/ghost_weights.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

using namespace tvdeghost;

namespace {

inline int32_t clamp255(int32_t v)
{
    return tvh_clampi(v, 0, 255);
}

/* Luminance-rule weights of every interior cell on the 255 scale from the
 * padded thumbnails (low, reference, over) into the block's first three
 * planes. */
void lumWeights255(const int16_t *thumbs, int16_t *block, int32_t W, int32_t H)
{
    // The block holds its planes one after another, n entries each, so one cell has the same index
    // i in every plane. Only interior cells are written, which leaves the outer ring as the caller
    // prepared it.
    const size_t n = (size_t)W * (size_t)H;
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const size_t i = (size_t)y * W + x;
            // The thumbnails are stored as low, reference, over, while the rule takes the
            // reference first. The three weights sum to 255: R = 48 gives over = (16 * 255) >> 5 =
            // 127 and reference = 128.
            const LumWeights lw = lumRule(thumbs[n + i], thumbs[i], thumbs[2 * n + i], 255);
            block[i] = (int16_t)lw.ref;
            block[n + i] = (int16_t)lw.low;
            block[2 * n + i] = (int16_t)lw.over;
        }
}

// Blurs the reference, low and over planes one by one in place, so hard steps between neighbouring
// cells become gradual. Planes after the third are not touched, which lets a builder keep flags
// there.
void blurWeights(MHandle pool, int16_t *block, int32_t W, int32_t H)
{
    const size_t n = (size_t)W * (size_t)H;
    for (int k = 0; k < 3; ++k) QEV_BoxBlur(pool, block + k * n, W, H, 2, 1);
}

/* The luminance builders: padded thumbnails, a block of `planes` planes, the
 * knees; the caller adds what its variant needs before the blur. */
template <typename Extra>
int32_t lumBuilder(MHandle pool, QEV_EXP_HANDLE *h, int planes, Extra extra)
{
    if (!h) return QEV_ERR_PARAM;
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    if (W < 1 || H < 1) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;
    int16_t *thumbs = (int16_t *)tvh_zalloc(3 * n * sizeof(int16_t));
    if (!thumbs) return QEV_ERR_NOMEM;
    // The thumbnails are padded first, so a missing frame plane is noticed before the old weight
    // block is freed. A null block therefore stands for either failure, and in both cases the
    // handle keeps the weights it had.
    int16_t *block = padThumbnails(h, thumbs) ? attachWeightBlock(h, planes) : nullptr;
    if (!block) {
        tv_free(thumbs);
        return QEV_ERR_NOMEM;
    }
    // The knees repeat the limits inside lumRule: above 192 the low frame takes over, below 64 the
    // over frame begins to. Change them together with that rule.
    h->lKneeHigh = 192;
    h->lKneeLow = 64;
    // The hook gets the block while it is still zeroed. Anything it put into the interior of the
    // first three planes would be overwritten by the next call, so its own data belongs in plane 3
    // and later.
    extra(block, W, H);
    lumWeights255(thumbs, block, W, H);
    blurWeights(pool, block, W, H);
    tv_free(thumbs);
    return QEV_OK;
}

} // namespace

extern "C" {

// Reads neither argument, so it reports success even for a null handle.
TVH_API int32_t QEV_caldif_byBlock(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    (void)hMem;
    (void)pExpHandle;
    return QEV_OK;
}

// Uses lumBuilder with an empty hook and just the three weight planes, so the result is the
// blurred luminance rule. The handle checks happen inside lumBuilder.
TVH_API int32_t Cal_Hard_Mask_lum(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    return lumBuilder(hMem, pExpHandle, 3, [](int16_t *, int32_t, int32_t) {});
}

// Builds the same luminance weights as Cal_Hard_Mask_lum, in a block of five planes whose last two
// carry density flags for pMaskA and pMaskB. Either mask may be null, in which case its flags stay
// zero.
TVH_API int32_t Test_Hard_Mask_lum(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, void *pUnused0, void *pUnused1,
                                   void *pUnused2, const uint8_t *pMaskA, const uint8_t *pMaskB, int32_t lPitch)
{
    (void)pUnused0;
    (void)pUnused1;
    (void)pUnused2;
    QEV_EXP_HANDLE *h = pExpHandle;
    int32_t sw = 0, sh = 0;
    // Without a small image list both sizes stay 0, cellSampled then refuses every cell, and the
    // weights are still built with empty flags. Limiting the width to lPitch keeps the samples of
    // a row inside that row.
    if (h && h->pSmallImgList) {
        sw = tvh_imin(h->pSmallImgList[0].width, lPitch);
        sh = h->pSmallImgList[0].height;
    }
    /* Density flags of the two masks per compact cell, read only where the
     * cell's samples lie inside the masks. */
    return lumBuilder(hMem, h, 5, [&](int16_t *block, int32_t W, int32_t H) {
        const size_t n = (size_t)W * (size_t)H;
        // The flags are bytes laid over 16-bit planes, so they fill less than half of each. They
        // are packed W - 2 to a row without a border, unlike the weight planes, and must be read
        // back with that pitch.
        uint8_t *flagA = (uint8_t *)(block + 3 * n), *flagB = (uint8_t *)(block + 4 * n);
        for (int32_t r = 0; r < H - 2; ++r)
            for (int32_t c = 0; c < W - 2; ++c) {
                if (!cellSampled(c + 1, r + 1, sw, sh)) continue;
                const size_t i = (size_t)r * (W - 2) + c;
                // The sum covers 8 samples, so the flag needs a mean of about 17 or more. A single
                // sample of 255 is enough, while eight samples of 16 give 128 and are not.
                if (pMaskA && cellSum8(pMaskA, lPitch, c + 1, r + 1) > 135) flagA[i] = 255;
                if (pMaskB && cellSum8(pMaskB, lPitch, c + 1, r + 1) > 135) flagB[i] = 255;
            }
    });
}

// Gives each interior cell wholly to the frame with the highest score, then blurs the result. The
// scores come from ppDeltaTmp in the order low, over, reference, and the weights go out as
// reference, low, over; mixing up the two orders would swap frames.
TVH_API int32_t Cal_Hard_Mask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    const int32_t *sLow = h->ppDeltaTmp[0], *sOver = h->ppDeltaTmp[1], *sRef = h->ppDeltaTmp[2];
    if (!sLow || !sOver || !sRef) return QEV_ERR_NOMEM;
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    if (W < 1 || H < 1) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;
    int16_t *block = attachWeightBlock(h, 3);
    if (!block) return QEV_ERR_NOMEM;
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const size_t i = (size_t)y * W + x;
            // The reference wins every tie it takes part in, and over wins a tie with low. Scores
            // low 5, over 3, reference 5 choose the reference; low 5, over 5, reference 4 choose
            // over.
            if (sRef[i] >= sLow[i] && sRef[i] >= sOver[i]) block[i] = 255;
            else if (sLow[i] > sOver[i]) block[n + i] = 255;
            else block[2 * n + i] = 255;
        }
    blurWeights(hMem, block, W, H);
    return QEV_OK;
}

// Mixes the three thumbnails into one fused value per cell with the weights in ppDeltaTmp, then
// stores how far each frame lies from it. The blurred differences replace ppDeltaOut in the order
// reference, low, over.
TVH_API int32_t Cal_deletaY(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    const int32_t *wLow = h->ppDeltaTmp[0], *wOver = h->ppDeltaTmp[1], *wRef = h->ppDeltaTmp[2];
    if (!wLow || !wOver || !wRef || !h->pDivideTable) return QEV_ERR_NOMEM;
    const int32_t W = h->lCellMapW, H = h->lCellMapH;
    if (W < 1 || H < 1) return QEV_ERR_PARAM;
    const size_t n = (size_t)W * (size_t)H;
    int16_t *thumbs = (int16_t *)tvh_zalloc(3 * n * sizeof(int16_t));
    int32_t *out = thumbs ? (int32_t *)tvh_zalloc(3 * n * sizeof(int32_t)) : nullptr;
    // The second allocation is tried only if the first succeeded, and the padding only if both
    // did. The handle has not been changed yet, so a failure leaves the earlier deltas in place.
    if (!out || !padThumbnails(h, thumbs)) {
        tv_free(thumbs);
        tv_free(out);
        return QEV_ERR_NOMEM;
    }
    const int16_t *L = thumbs, *R = thumbs + n, *O = thumbs + 2 * n;
    const int32_t *D = h->pDivideTable;
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const size_t i = (size_t)y * W + x;
            /* The reciprocal table holds 3 x 8192 entries. */
            const int32_t s = tvh_clampi(wRef[i] + wLow[i] + wOver[i], 0, 3 * 8192 - 1);
            // The sum is kept in 64 bits because it is multiplied by a table entry before the
            // shift, which could pass 32 bits.
            const int64_t sum = (int64_t)R[i] * wRef[i] + (int64_t)L[i] * wLow[i] + (int64_t)O[i] * wOver[i];
            // Multiplying by the reciprocal and shifting by 15 replaces a division by the weight
            // sum. With R = 100, L = 60, weights 128 and 128 and a table entry of 128 for 256, F =
            // (20480 * 128) >> 15 = 80, so the reference delta is -20 and the low delta is +20.
            const int32_t F = (int32_t)((sum * D[s]) >> 15);
            out[i] = F - R[i];
            out[n + i] = F - L[i];
            out[2 * n + i] = F - O[i];
        }
    for (int k = 0; k < 3; ++k) QEV_BoxBlur_Int32(hMem, out + k * n, W, H, 2, 1);
    // The three delta planes share one allocation that starts at entry 0. Only that entry may be
    // freed; the other two point into the same block.
    tv_free(h->ppDeltaOut[0]);
    for (int k = 0; k < 3; ++k) h->ppDeltaOut[k] = out + k * n;
    tv_free(thumbs);
    return QEV_OK;
}

// Computes per-pixel fusion weights on the small images from how close each frame's luma is to
// mid-grey. A null pImgs means the handle's own small images are used.
TVH_API int32_t Cal_Pre_Mask(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h) return QEV_ERR_PARAM;
    OSKV_OFFSCREEN *imgs = pImgs ? pImgs : h->pSmallImgList;
    const int32_t roles[3] = {h->lImgIndex3, h->lImgIndexLow, h->lImgIndexOver};
    if (!imgs) return QEV_ERR_NOMEM;
    for (int32_t k : roles)
        if (k < 0 || k > 2 || !imgs[k].ppu8Plane[0]) return QEV_ERR_NOMEM;
    const OSKV_OFFSCREEN &ref = imgs[roles[0]], &low = imgs[roles[1]], &over = imgs[roles[2]];
    const int32_t w = ref.width, hh = ref.height;
    // The loops run over the size of the reference, so the other two images must be at least that
    // large. They may be larger, since each row is reached through its own pitch.
    if (w < 1 || hh < 1 || low.width < w || low.height < hh || over.width < w || over.height < hh)
        return QEV_ERR_PARAM;
    const size_t n = (size_t)w * (size_t)hh;
    int16_t *wt[3]; /* low, over, reference */
    if (!tvh_zeroed_blocks(wt, n * sizeof(int16_t))) return QEV_ERR_NOMEM;

    for (int32_t y = 0; y < hh; ++y) {
        const uint8_t *pr = ref.ppu8Plane[0] + (ptrdiff_t)y * ref.pitch[0];
        const uint8_t *pl = low.ppu8Plane[0] + (ptrdiff_t)y * low.pitch[0];
        const uint8_t *po = over.ppu8Plane[0] + (ptrdiff_t)y * over.pitch[0];
        for (int32_t x = 0; x < w; ++x) {
            /* Distances from mid-grey: the frame nearer to it is better
             * exposed there. */
            const int32_t dr = tvh_iabs(pr[x] - 128), dl = tvh_iabs(pl[x] - 128), dO = tvh_iabs(po[x] - 128);
            // Equal distances give 128, and a lead of 32 levels over the reference saturates. For
            // example dr = 40 and dl = 20 give a low weight of 80 + 128 = 208, while dl = 72 gives
            // 0.
            const int32_t lowW = clamp255((dr - dl) * 4 + 128), overW = clamp255((dr - dO) * 4 + 128);
            int32_t l = 0, o = 0;
            // When one of the two outer frames is more than 32 levels nearer to mid-grey than the
            // other, the other gets no weight at all.
            if (dO - dl >= 33) {
                l = lowW;
            } else if (dl - dO > 32) {
                o = overW;
            } else {
                // Within 32 levels of each other both frames contribute, scaled by a factor of 0
                // to 64 over 32. With dr = 20 and dl = dO = 30 the factor is 32, both weights are
                // 88, and the reference keeps 79.
                l = clamp255(((dO + 32 - dl) * lowW) >> 5);
                o = clamp255(((dl + 32 - dO) * overW) >> 5);
            }
            const size_t i = (size_t)y * w + x;
            wt[0][i] = (int16_t)l;
            wt[1][i] = (int16_t)o;
            // The reference takes what is left of 255; the clamp holds it at 0 when the other two
            // already exceed that.
            wt[2][i] = (int16_t)clamp255(255 - l - o);
        }
    }
    // Each plane is an allocation of its own, so every old entry is freed separately. The order
    // stays low, over, reference, which differs from ppThumbWeight.
    for (int k = 0; k < 3; ++k) {
        QEV_BoxBlur(hMem, wt[k], w, hh, 8, 1);
        tv_free(h->ppSmallFuseWeight[k]);
        h->ppSmallFuseWeight[k] = (uint16_t *)wt[k];
    }
    return QEV_OK;
}

// Shifts all three planes of a small image in place by an amount given in eighths of a pixel,
// blending four neighbours per output pixel. All planes are treated as w x h.
TVH_API int32_t Change_Thumb_Shift(MHandle hMem, OSKV_OFFSCREEN *pImg, int32_t lShiftX, int32_t lShiftY)
{
    (void)hMem;
    if (!pImg) return QEV_ERR_PARAM;
    const int32_t w = pImg->width, h = pImg->height;
    // The source position is clamped to 2..size-2, and that range is empty for sizes below 4.
    if (w < 4 || h < 4) return QEV_ERR_PARAM;
    for (int k = 0; k < 3; ++k)
        if (!pImg->ppu8Plane[k]) return QEV_ERR_PARAM;
    /* Whole pixels rounded down and a remainder of -4..3 eighths, so the
     * two weights of each axis stay within 0..8. */
    const int64_t qx64 = ((int64_t)lShiftX + 4) >> 3, qy64 = ((int64_t)lShiftY + 4) >> 3;
    // A shift of 13 eighths gives 2 whole pixels and a remainder of 13 - 16 = -3. The split is
    // done in 64 bits so that adding 4 to a very large shift cannot overflow.
    const int32_t fx = (int32_t)(lShiftX - 8 * qx64), fy = (int32_t)(lShiftY - 8 * qy64);
    /* Beyond a plane's size every position clamps alike. */
    const int32_t qx = (int32_t)(qx64 < -w ? -w : (qx64 > w ? w : qx64));
    const int32_t qy = (int32_t)(qy64 < -h ? -h : (qy64 > h ? h : qy64));
    // Each pair sums to 8, so the four products carry a total weight of 64. Dividing by 64 later
    // brings the result back into 0..255 without a clamp.
    const int32_t ax = 4 - fx, bx = 4 + fx, ay = 4 - fy, by = 4 + fy;
    const size_t n = (size_t)w * (size_t)h;
    // The result needs a buffer of its own because later pixels still read source pixels that
    // would already have been overwritten. If the allocation fails, the image is unchanged.
    uint8_t *out = (uint8_t *)tv_malloc(3 * n);
    if (!out) return QEV_ERR_NOMEM;
    for (int k = 0; k < 3; ++k) {
        const uint8_t *src = pImg->ppu8Plane[k];
        const int32_t pitch = pImg->pitch[k];
        for (int32_t y = 0; y < h; ++y) {
            /* Outside the blended range the nearest blended row and column
             * repeat; taking the source position clamped to 2..size-2 gives
             * exactly that and never leaves the plane. */
            const int32_t sy = tvh_clampi(y - qy, 2, h - 2);
            const uint8_t *r0 = src + (ptrdiff_t)sy * pitch, *r1 = r0 + pitch;
            uint8_t *o = out + k * n + (size_t)y * w;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = tvh_clampi(x - qx, 2, w - 2);
                const int32_t top = r0[sx] * ax + r0[sx + 1] * bx, bot = r1[sx] * ax + r1[sx + 1] * bx;
                o[x] = (uint8_t)((top * ay + bot * by) / 64);
            }
        }
    }
    // Only the w visible bytes of each row are copied back; any padding up to the pitch keeps its
    // content.
    for (int k = 0; k < 3; ++k)
        for (int32_t y = 0; y < h; ++y)
            memcpy(pImg->ppu8Plane[k] + (ptrdiff_t)y * pImg->pitch[k], out + k * n + (size_t)y * w, (size_t)w);
    tv_free(out);
    return QEV_OK;
}

// Cleans and widens the mask in place, then gives every masked pixel wholly to one of the three
// maps. pCode works both ways: it brings in the number of the chosen map, 1 to 3, and takes back
// the count of pixels assigned. The return value is the same pointer.
TVH_API int32_t *QEV_DeGhost_Mask(MHandle hMem, uint8_t *pMask, uint16_t *pMap1, uint16_t *pMap2, uint16_t *pMap3,
                                  int32_t w, int32_t h, int32_t *pCode)
{
    (void)hMem;
    if (!pCode) return pCode;
    if (!pMask || w < 1 || h < 1) {
        *pCode = 0;
        return pCode;
    }
    const size_t n = (size_t)w * (size_t)h;
    uint8_t *scratch = (uint8_t *)tv_malloc(n);
    // Without memory for the scratch plane the isolated cells stay in, and the remaining steps
    // still run.
    if (scratch) {
        QEV_RemoveIsolateBlock_MByte(pMask, scratch, w, h);
        memcpy(pMask, scratch, n);
        tv_free(scratch);
    }
    // Widening has to follow the removal of isolated blocks, otherwise stray cells would grow
    // before they could be dropped.
    QEV_Dilate_N(pMask, w, w, h, 1);
    const int32_t code = *pCode;
    uint16_t *maps[3] = {pMap1, pMap2, pMap3};
    int32_t count = 0;
    // A code outside 1..3 or a missing map leaves all maps alone and reports 0, although the mask
    // has been cleaned by then.
    if (code >= 1 && code <= 3 && pMap1 && pMap2 && pMap3) {
        for (size_t i = 0; i < n; ++i) {
            if (!pMask[i]) continue;
            // Code 2 writes 255 into the second map and 0 into the other two. Pixels outside the
            // mask keep their old weights.
            for (int k = 0; k < 3; ++k) maps[k][i] = k == code - 1 ? 255 : 0;
            ++count;
        }
    }
    *pCode = count;
    return pCode;
}

// Smooths two 16-bit maps in place, each under its own guide image, by copying them into temporary
// images for the guided filter. It returns QEV_OK even when arguments are missing or memory runs
// out; the maps are then unchanged.
TVH_API int32_t Test_guide_dif(MHandle hMem, int16_t *pMapA, int16_t *pMapB, int16_t *pUnused,
                               const int16_t *pGuideA, const int16_t *pGuideB, int32_t w, int32_t h)
{
    (void)pUnused;
    if (!pMapA || !pMapB || !pGuideA || !pGuideB || w < 1 || h < 1) return QEV_OK;
    img *I = createimg(hMem, w, h, 8, 1), *P = createimg(hMem, w, h, 32, 1), *Q = createimg(hMem, w, h, 32, 1);
    if (I && P && Q) {
        int16_t *maps[2] = {pMapA, pMapB};
        const int16_t *guides[2] = {pGuideA, pGuideB};
        for (int k = 0; k < 2; ++k) {
            for (int32_t y = 0; y < h; ++y) {
                uint8_t *gi = I->access[y];
                int32_t *pi = (int32_t *)P->access[y];
                for (int32_t x = 0; x < w; ++x) {
                    // The guide image is 8 bits deep, so only the low byte survives: 255 stays
                    // 255, but 256 becomes 0.
                    gi[x] = (uint8_t)(guides[k][(size_t)y * w + x] & 0xff);
                    pi[x] = maps[k][(size_t)y * w + x];
                }
            }
            guided_filter_1dI(hMem, I, P, Q, 4);
            for (int32_t y = 0; y < h; ++y) {
                const int32_t *qi = (const int32_t *)Q->access[y];
                // The filtered value is tripled before it is stored, so the maps come back on a
                // larger scale than they went in. Results must fit 16 bits.
                for (int32_t x = 0; x < w; ++x) maps[k][(size_t)y * w + x] = (int16_t)(3 * qi[x]);
            }
        }
    }
    release_img(hMem, &I);
    release_img(hMem, &P);
    release_img(hMem, &Q);
    return QEV_OK;
}

// Flattens pMap inside large areas where pImg hardly changes: it marks flat pixels, shrinks the
// marked areas, labels them and writes one mean over each large one. Both planes are compact, with
// w entries to a row.
TVH_API int32_t QEV_Rmap4Size_MInt32_Decuv(MHandle hMem, int32_t *pMap, const uint8_t *pImg, int32_t w, int32_t h)
{
    (void)hMem;
    if (!pMap || !pImg || w < 3 || h < 3) return QEV_ERR_PARAM;
    const size_t n = (size_t)w * (size_t)h;
    uint8_t *mark = (uint8_t *)tvh_zalloc(n);
    uint16_t *labels = mark ? (uint16_t *)tvh_zalloc(n * sizeof(uint16_t)) : nullptr;
    if (!labels) {
        tv_free(mark);
        return QEV_ERR_NOMEM;
    }
    /* Flat pixels: little change across and down. */
    for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x) {
            const uint8_t *p = pImg + (size_t)y * w + x;
            // The two differences are added, so 5 across and 2 down make 7 and count as flat,
            // while 4 and 4 do not.
            if (tvh_iabs(p[-1] - p[1]) + tvh_iabs(p[-w] - p[w]) < 8) mark[(size_t)y * w + x] = 255;
        }
    // The side columns are filled before the top and bottom rows are copied, so that the corners
    // also receive a mark from their neighbours.
    for (int32_t y = 1; y < h - 1; ++y) {
        mark[(size_t)y * w] = mark[(size_t)y * w + 1];
        mark[(size_t)y * w + w - 1] = mark[(size_t)y * w + w - 2];
    }
    memcpy(mark, mark + w, (size_t)w);
    memcpy(mark + (n - w), mark + (n - 2 * w), (size_t)w);
    QEV_Erode_N(mark, w, w, h, 4);

    /* Each large flat region takes the mean of the map over it. */
    const int64_t big = (int64_t)n / 16;
    int32_t next = 1;
    // The label bound ends both loops before the 16-bit label would wrap to 0, which means
    // unlabelled.
    for (int32_t y = 0; y < h - 1 && next <= 65535; ++y)
        for (int32_t x = 0; x < w - 1 && next <= 65535; ++x) {
            const size_t i = (size_t)y * w + x;
            if (mark[i] != 255 || labels[i]) continue;
            Region r{next, 0, x, x, y, y};
            r.count = QEV_SegRegionGrowLabel_MByte(nullptr, mark, w, h, w, labels, (uint16_t)next, x, y, 4, 255,
                                                   &r.x0, &r.x1, &r.y0, &r.y1, 2);
            // The label moves on even for a region that is then rejected, so its pixels stay
            // marked as visited and no two regions share a number.
            ++next;
            // This also drops a count of zero or less, so the division below cannot divide by
            // zero.
            if (r.count <= big) continue;
            int64_t sum = 0;
            // The mean needs a full pass before any pixel is written. Its sum is kept in 64 bits,
            // and the division rounds toward zero, so -7 over 2 pixels would give -3.
            eachCell(r, labels, w, [&](int32_t, int32_t, ptrdiff_t k) { sum += pMap[k]; });
            const int32_t mean = (int32_t)(sum / r.count);
            eachCell(r, labels, w, [&](int32_t, int32_t, ptrdiff_t k) { pMap[k] = mean; });
        }
    tv_free(mark);
    tv_free(labels);
    return QEV_OK;
}

} // extern "C"
