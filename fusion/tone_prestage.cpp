/* Tone pre-stage of the tone road: the fusion writes tone-mapped rows
 * directly, so the tone tables must exist before the band workers start.
 * From the run's tone strength and brightness and the scene statistics it
 * derives a contrast, a saturation, a detail strength and a brightness, sets
 * the row lengths of the plane set, and builds the contrast, saturation and
 * detail tables, the tone grid and the gain table, in that order. */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/engine_handle.h"

namespace {

struct Strengths {
    int32_t contrast, saturation, detail, brightness;
};

Strengths strengths(const QEV_EXP_HANDLE *h)
{
    const int32_t T = h->lToneLength, B = h->lBrightness;
    const int32_t s3 = h->lShadowStats[3], s4 = h->lShadowStats[4];
    const bool ghost = h->GhostSmall != 0;
    Strengths k;
    if (T <= 49) {
        const int32_t base = T > 25 ? 2 * T - 50 : 0;
        k.contrast = base + (s3 >= 11 ? 10 : 0) + s4 + 5 + (ghost ? 30 : 0);
        k.saturation = tvh_imax(0, base + s3 + (ghost ? 5 : 0));
        k.detail = 0;
        k.brightness = T > 25 ? B - 5 : B;
    } else {
        k.contrast = 2 * (T - 50);
        k.saturation = 2 * T - 40 + s3;
        k.detail = 4 * (T - 50);
        k.brightness = B;
    }
    /* a colour cast between the reference and the over frame: no boost */
    if (tvh_iabs(h->lUVTable[1]) + tvh_iabs(h->lUVTable[4]) > 15) k.saturation = tvh_imax(0, T - 50);
    if (ghost && h->lDarkFraction <= 15) k.contrast += 2 * (16 - h->lDarkFraction);
    return k;
}

inline bool semi_planar_nv(uint32_t f) { return f == QEV_FMT_NV12 || f == QEV_FMT_NV21; }

/* Row lengths of the plane set; with two frames output record 0 becomes the
 * compact processing rectangle. The LPI422H format takes halved chroma row
 * lengths here, which only the planar tone services read. */
void row_lengths(QEV_EXP_HANDLE *h, const OSKV_OFFSCREEN *in, int32_t frames, OSKV_OFFSCREEN *out0)
{
    const uint32_t F = out0->u32PixelArrayFormat;
    if (frames == 2) {
        const int32_t w = h->lProcRect[2];
        out0->width = w;
        out0->height = h->lProcRect[3];
        out0->pitch[0] = F == QEV_FMT_YUYV ? 2 * w : w;
        if (semi_planar_nv(F)) {
            out0->pitch[1] = w;
            h->lLineLenU = h->lLineLen;
        } else if (F != QEV_FMT_YUYV) {
            out0->pitch[1] = out0->pitch[2] = w / 2;
            h->lLineLenU = h->lLineLenV = h->lLineLen / 2;
        }
        return;
    }
    h->lLineLen = in[0].width;
    if (semi_planar_nv(F)) {
        h->lLineLenU = h->lLineLen;
    } else {
        h->lLineLenU = h->lLineLenV = h->lLineLen / 2;
    }
}

} // namespace

extern "C" TVH_API int32_t QEV_TonePreStage(MHandle hMem, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *pInImgs, int32_t lImgNum,
                                            OSKV_OFFSCREEN *pOutImgs)
{
    if (!h || !pInImgs || !pOutImgs) return QEV_ERR_PARAM;
    const Strengths k = strengths(h);
    OSKV_OFFSCREEN *out0 = &pOutImgs[0];
    row_lengths(h, pInImgs, lImgNum, out0);

    const int32_t T = h->lToneLength;
    int32_t st = QEV_InitContrastTable(h, hMem, k.contrast);
    if (st != QEV_OK) return st;
    st = T >= 50 ? QEV_InitSaturationTableArt(h, hMem, k.saturation) : QEV_InitSaturationTable(h, hMem, k.saturation);
    if (st != QEV_OK) return st;
    st = QEV_SetTonemapDetail(hMem, h, 0, k.brightness, k.detail);
    if (st != QEV_OK) return st;
    void *plane2 = out0->ppu8Plane[2];
    st = T <= 50 ? QEV_GenerateTonemappingNormal(hMem, h, pInImgs, plane2, out0->width, out0->height,
                                                 (int32_t)out0->u32PixelArrayFormat)
                 : QEV_GenerateTonemapping4Normal(hMem, h, pInImgs, plane2, out0->width, out0->height,
                                                  (int32_t)out0->u32PixelArrayFormat);
    if (st != QEV_OK) return st;
    return QEV_TonemapGainLUT(hMem, h, 0);
}
