/* Scale-crop dispatcher: trims a rectangle to whole 2N x 2N cells, can
 * allocate the planar 4:4:4 destination, and runs the down-scaler of the
 * source format and factor. */
#include <cstddef>
#include <cstdint>

#include "core/image_record.h"
#include "primitives/scale_geometry.h"

namespace {

typedef void (*ResampleFn)(const OSKV_OFFSCREEN *, OSKV_OFFSCREEN *, const QEV_SCALERECT *);

#define TV_ROW(f, s)                                                                             \
    {                                                                                            \
        ResampleImage1_##f##_##s, ResampleImage2_##f##_##s, ResampleImage3_##f##_##s,             \
            ResampleImage4_##f##_##s, ResampleImage5_##f##_##s, ResampleImage6_##f##_##s,         \
            ResampleImage7_##f##_##s, ResampleImage8_##f##_##s                                    \
    }
const ResampleFn kNV12[8] = TV_ROW(YCBCR420, YPUV);
const ResampleFn kNV21[8] = TV_ROW(YCBCR420, YPVU);
const ResampleFn kI420[8] = TV_ROW(YCBCR420, P);
const ResampleFn kI422H[8] = TV_ROW(YCBCR422, P);
const ResampleFn kLPI422H[8] = TV_ROW(YCBCR422, YPUV);
#undef TV_ROW

const ResampleFn *membersOf(uint32_t format)
{
    switch (format) {
    case QEV_FMT_NV12: return kNV12;
    case QEV_FMT_NV21: return kNV21;
    case QEV_FMT_I420: return kI420;
    case QEV_FMT_I422H: return kI422H;
    case QEV_FMT_LPI422H: return kLPI422H;
    default: return nullptr;
    }
}

} // namespace

extern "C" TVH_API int32_t KRD_ScaleCropImage(MHandle hMem, const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                              const QEV_SCALERECT *pRect, int32_t lScale, int32_t lAlloc)
{
    if (lScale < 1) return QEV_ERR_PARAM;
    /* Nothing is read from a source without its planes or with pitches
     * shorter than its rows. */
    if (!pSrc || !pDst || !tvh_RecordUsable(pSrc)) return QEV_ERR_PARAM;
    TvScaleGeometry g;
    if (!tvScaleTrim(pSrc, pRect, 2 * lScale, 1, lScale, &g)) return QEV_ERR_PARAM;

    if (lAlloc) {
        /* described before the format is tested: an unsupported request
         * still leaves an allocated, unwritten 0x604 destination */
        const uint64_t plane64 = (uint64_t)g.wo * (uint64_t)g.ho;
        if (plane64 > SIZE_MAX / 3) return QEV_ERR_NOMEM;
        const size_t plane = (size_t)plane64;
        uint8_t *block = (uint8_t *)MMemAlloc(hMem, 3 * plane);
        if (!block && plane) return QEV_ERR_NOMEM;
        pDst->u32PixelArrayFormat = QEV_FMT_I444;
        pDst->width = g.wo;
        pDst->height = g.ho;
        for (int k = 0; k < 3; ++k) {
            pDst->pitch[k] = g.wo;
            pDst->ppu8Plane[k] = block ? block + k * plane : nullptr;
        }
    }

    const ResampleFn *members = membersOf(pSrc->u32PixelArrayFormat);
    if (!members || lScale > 8) return QEV_OK;
    if (g.wo == 0 || g.ho == 0) return QEV_OK;
    if (!tvScaleDestFits(pDst, g.wo, g.ho)) return QEV_ERR_PARAM;

    const QEV_SCALERECT trimmed = {g.left, g.top, g.left + g.w - 1, g.top + g.h - 1};
    members[lScale - 1](pSrc, pDst, &trimmed);
    return QEV_OK;
}

extern "C" TVH_API int32_t QEV_ScaleCropImage(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                              const QEV_SCALERECT *pRect, int32_t lScale)
{
    KRD_ScaleCropImage(nullptr, pSrc, pDst, pRect, lScale, 0);
    return QEV_OK;
}

extern "C" TVH_API int32_t PELKIN_ScaleCropImage(MHandle hMem, const OSKV_OFFSCREEN *pSrc,
                                                 OSKV_OFFSCREEN *pDstImg, const QEV_SCALERECT *pSrcRect,
                                                 QEV_RECT *pDstRect, int32_t lScale, int32_t lAlloc)
{
    (void)lAlloc; /* a new block would replace the view and be lost */
    if (!pDstRect || !pSrc || !pDstImg || pSrc->width < 1 || pSrc->height < 1) return QEV_ERR_PARAM;
    pDstRect->left &= ~1;
    pDstRect->top &= ~1;
    const QEV_RECT r = *pDstRect;

    const QEV_SCALERECT whole = {0, 0, pSrc->width - 1, pSrc->height - 1};
    const QEV_SCALERECT *s = pSrcRect ? pSrcRect : &whole;
    if (s->left >= s->right || s->top >= s->bottom) return QEV_OK;

    /* the view must lie inside the destination image */
    if (r.left < 0 || r.top < 0 || r.right < r.left || r.bottom < r.top || r.right > pDstImg->width ||
        r.bottom > pDstImg->height)
        return QEV_ERR_PARAM;
    OSKV_OFFSCREEN view = *pDstImg;
    view.width = r.right - r.left;
    view.height = r.bottom - r.top;
    for (int k = 0; k < 3; ++k) {
        if (!pDstImg->ppu8Plane[k]) return QEV_ERR_PARAM;
        view.ppu8Plane[k] = pDstImg->ppu8Plane[k] + (ptrdiff_t)pDstImg->pitch[k] * r.top + r.left;
    }
    return KRD_ScaleCropImage(hMem, pSrc, &view, pSrcRect, lScale, 0);
}
