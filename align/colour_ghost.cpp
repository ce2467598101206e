/* Colour ghosts of the over frame. The block weights judge the over frame
 * against the reference by luma after exposure matching, so a moving object
 * of about the scene's brightness but another colour passes as no motion,
 * and its colour is blended in as a transparent second copy. Here the over
 * frame's block chroma means, moved by its global offset, are compared with
 * the reference's; where they disagree as much as the low frame's chroma
 * test calls a ghost, the over frame's cell becomes a ghost marker, which
 * the map clean-ups then treat like a luma ghost: luma and chroma both take
 * the reference there. */
#include <cstdlib>
#include <cstring>

#include "align/block_maps.h"
#include "core/buffers.h"
#include "core/formats.h"
#include "core/int_math.h"
#include "tervane_hdr.h"

namespace {

/* |dU| + |dV| of block means above which a block holds another colour (the
 * low frame's chroma test uses the same bound). */
const int32_t kColourGhost = 19;
/* Reference block luma below which its chroma is too dark to judge by:
 * there the over frame's colour is the better one. */
const int32_t kColourLevel = 16;

} // namespace

int32_t tvh_OverChromaChange(QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *pImgs, int32_t lImgNum)
{
    tvh_release(h->pMapOverChromaChange);
    if (lImgNum != 3 || !pImgs || !tvh_aligned_format(pImgs[0].u32PixelArrayFormat) || !h->pBlockMapStack)
        return QEV_OK;
    const int32_t O = h->lImgIndexOver;
    if (O < 0 || O > 2) return QEV_OK;
    const int32_t W = h->lStatMapW, H = h->lStatMapH, CW = h->lCellMapW, CH = h->lCellMapH;
    if (W < 1 || H < 1 || CW != W + 2 || CH != H + 2) return QEV_OK;

    const size_t n = (size_t)W * (size_t)H;
    int16_t *uv = static_cast<int16_t *>(tvh_zalloc(2 * n * sizeof(int16_t)));
    int16_t *map = static_cast<int16_t *>(tvh_zalloc((size_t)CW * (size_t)CH * sizeof(int16_t)));
    if (!uv || !map) {
        tv_free(uv);
        tv_free(map);
        return QEV_ERR_NOMEM;
    }
    const OSKV_OFFSCREEN &r = pImgs[0];
    uint8_t *p0[3], *p1[3], *p2[3];
    for (int i = 0; i < 3; ++i) {
        p0[i] = pImgs[i].ppu8Plane[0];
        p1[i] = pImgs[i].ppu8Plane[1];
        p2[i] = pImgs[i].ppu8Plane[2];
    }
    QEV_CalNormalUVAverage(h, p0, p1, p2, r.width, r.height, r.pitch[0], r.pitch[1], r.pitch[2],
                           r.u32PixelArrayFormat, (uint16_t *)uv, (uint16_t *)(uv + n), W, H, O);
    /* The same move as the over frame's luma block means. */
    tvh_ShiftBlockPlane(h, uv, h->lDeghostShift[1], h->lDeghostShift[3]);
    tvh_ShiftBlockPlane(h, uv + n, h->lDeghostShift[1], h->lDeghostShift[3]);

    /* The reference's chroma planes are bordered by now. */
    const int16_t *refU = tvBlockPlane(h, TV_PLANE_REF_U), *refV = tvBlockPlane(h, TV_PLANE_REF_V);
    int16_t *diff = uv; /* in place, unbordered */
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const size_t i = (size_t)y * W + x, c = (size_t)(y + 1) * CW + x + 1;
            diff[i] = (int16_t)(std::abs(uv[i] - refU[c]) + std::abs(uv[n + i] - refV[c]));
        }
    QEV_ExtendSize(diff, map, W, H);
    tv_free(uv);
    h->pMapOverChromaChange = map;
    return QEV_OK;
}

namespace {

/* Calls f(i) for every cell where the over frame has weight but another
 * colour than a reference block bright enough to judge by. */
template <typename F>
void eachColourGhost(const QEV_EXP_HANDLE *h, const int16_t *pRef, const int16_t *pOver, int32_t cw, int32_t ch, F f)
{
    const int16_t *change = h->pMapOverChromaChange, *refY = h->pMapRefY;
    if (!change || !refY || !pRef || !pOver || cw != h->lCellMapW || ch != h->lCellMapH) return;
    const size_t n = (size_t)cw * (size_t)ch;
    for (size_t i = 0; i < n; ++i)
        if (pOver[i] > 0 && change[i] > kColourGhost && refY[i] >= kColourLevel) f(i);
}

} // namespace

void tvh_MarkColourGhosts(const QEV_EXP_HANDLE *h, int16_t *pRef, int16_t *pOver, int32_t cw, int32_t ch)
{
    eachColourGhost(h, pRef, pOver, cw, ch, [&](size_t i) {
        pOver[i] = -2;
        if (pRef[i] <= 0) pRef[i] = 256;
    });
}

void tvh_GiveColourGhostsToRef(const QEV_EXP_HANDLE *h, int16_t *pRef, int16_t *pOver, int32_t cw, int32_t ch)
{
    eachColourGhost(h, pRef, pOver, cw, ch, [&](size_t i) {
        pRef[i] = (int16_t)tvh_clampi((int32_t)pRef[i] + pOver[i], 0, 32767);
        pOver[i] = 0;
    });
}
