/* Delta maps at full resolution. The nine small-image delta maps (luma,
 * first and second chroma of the reference, low and over frames) get a
 * one-pixel replicated border so that the row interpolator may read one map
 * row and column past any pixel, and every fusion worker gets its own set of
 * nine 16-bit lines to interpolate map rows into. One small pixel covers
 * 8 x 8 frame pixels: frame row y reads map row (y + 4) >> 3 with fraction
 * (y + 4) & 7, and a line holds one value per group of four pixels.
 *
 * The test-blend stages apply the luma deltas straight to the three frames,
 * a quarter of the rows each, as a check of the maps and lines. */
#include <string.h>

#include "core/buffers.h"
#include "core/engine_handle.h"
#include "core/int_math.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* Room after a bordered block for the interpolator of the fusion workers,
 * which may read one row and a few entries past a map. */
size_t borderedBlockEntries(int32_t sw, int32_t sh)
{
    return 3 * (size_t)(sw + 2) * (size_t)(sh + 2) + (size_t)(sw + 2) + 8;
}

bool borderMaps(int32_t *(&maps)[3], int32_t sw, int32_t sh)
{
    const size_t n = (size_t)(sw + 2) * (size_t)(sh + 2);
    int32_t *block = (int32_t *)tvh_zalloc(borderedBlockEntries(sw, sh) * sizeof(int32_t));
    if (!block) return false;
    for (int k = 0; k < 3; ++k) QEV_BandSize_Int32(maps[k], block + k * n, sw, sh);
    tv_free(maps[0]);
    for (int k = 0; k < 3; ++k) maps[k] = block + k * n;
    return true;
}

/* Line of map row r (bordered, sw + 2 entries a row) for W pixels. Groups
 * whose column pair would pass the border take the border column, which
 * repeats the last one, so no read leaves the map. */
void fillLine(int16_t *line, const int32_t *map, int32_t sw, int32_t sh, int32_t W, int32_t y)
{
    const int32_t r = tvh_imin((y + 4) >> 3, sh), fy = (y + 4) & 7, stride = sw + 2;
    const int32_t xSafe = tvh_imin(W, 8 * sw + 4);
    QEV_BlendingImage_Line_calc_block_Int32(line, 0, xSafe, r, map, stride, fy);
    if (xSafe >= W) return;
    const int32_t T = map[(ptrdiff_t)r * stride + sw], B = map[(ptrdiff_t)(r + 1) * stride + sw];
    const int16_t v = (int16_t)((8 * T * 8 + (8 * B - 8 * T) * fy) >> 6);
    for (int32_t x = (xSafe + 3) & ~3; x < W; x += 4) line[x] = v;
}

inline uint8_t clampByte(int32_t v)
{
    return (uint8_t)tvh_clampi(v, 0, 255);
}

template <int S>
void *testBlendStage(void *arg)
{
    QEV_EXP_HANDLE *h = (QEV_EXP_HANDLE *)arg;
    if (!h || !h->pInputImgList || !h->pFusedSmallImg) return nullptr;
    const int32_t W = h->pInputImgList[0].width, H = h->pInputImgList[0].height;
    const int32_t sw = h->pFusedSmallImg->width, sh = h->pFusedSmallImg->height;
    int32_t *const *maps[3] = {h->ppDeltaY, h->ppDeltaC1, h->ppDeltaC2};
    int16_t *lines[9];
    for (int k = 0; k < 9; ++k) {
        lines[k] = (int16_t *)h->ppBlockRows[9 * (S - 1) + k];
        if (!lines[k] || !maps[k / 3][k % 3]) return nullptr;
    }
    uint8_t *planes[3];
    int32_t pitches[3];
    const int32_t roles[3] = {h->lImgIndex3, h->lImgIndexLow, h->lImgIndexOver};
    for (int k = 0; k < 3; ++k) {
        if (roles[k] < 0 || roles[k] > 2) return nullptr;
        planes[k] = h->pInputImgList[roles[k]].ppu8Plane[0];
        pitches[k] = h->pInputImgList[roles[k]].pitch[0];
        if (!planes[k]) return nullptr;
    }

    const int32_t bounds[5] = {0, H / 4, H / 2, H / 2 + H / 4, H};
    for (int32_t y = bounds[S - 1]; y < bounds[S]; ++y) {
        for (int k = 0; k < 9; ++k) fillLine(lines[k], maps[k / 3][k % 3], sw, sh, W, y);
        uint8_t *ref = planes[0] + (ptrdiff_t)y * pitches[0];
        uint8_t *low = planes[1] + (ptrdiff_t)y * pitches[1];
        uint8_t *over = planes[2] + (ptrdiff_t)y * pitches[2];
        for (int32_t x = 0; x < W; x += 4) {
            const int32_t dR = lines[0][x] - 256, dL = lines[1][x] - 256, dO = lines[2][x] - 256;
            const int32_t L = low[x], O = over[x];
            /* Dark over pixels and bright low pixels take less of their
             * delta, fading to nothing at 0 and 255. */
            const int32_t dO2 = O < 64 ? (dO * O) >> 6 : dO;
            const int32_t dL2 = L < 224 ? dL : ((255 - L) * dL) >> 5;
            const int32_t end = tvh_imin(x + 4, W);
            for (int32_t i = x; i < end; ++i) {
                ref[i] = clampByte(ref[i] + dR);
                low[i] = clampByte(low[i] + dL2);
                over[i] = clampByte(over[i] + dO2);
            }
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_creat_Test_Blend(MHandle hMem, QEV_EXP_HANDLE *pExpHandle)
{
    (void)hMem;
    QEV_EXP_HANDLE *h = pExpHandle;
    if (!h || !h->pFusedSmallImg || !h->pInputImgList) return QEV_ERR_NOMEM;
    const int32_t sw = h->pFusedSmallImg->width, sh = h->pFusedSmallImg->height;
    const int32_t W = h->pInputImgList[0].width;
    if (sw < 1 || sh < 1 || W < 1) return QEV_ERR_PARAM;
    int32_t *(*fields[3])[3] = {&h->ppDeltaY, &h->ppDeltaC1, &h->ppDeltaC2};
    for (auto f : fields)
        for (int k = 0; k < 3; ++k)
            if (!(*f)[k]) return QEV_ERR_NOMEM;

    for (auto f : fields)
        if (!borderMaps(*f, sw, sh)) return QEV_ERR_NOMEM;

    int16_t *sets[4];
    if (!tvh_zeroed_blocks(sets, (size_t)9 * (size_t)(W + 64) * sizeof(int16_t))) return QEV_ERR_NOMEM;
    for (int s = 0; s < 4; ++s) {
        tv_free(h->ppBlockRows[9 * s]); /* a set of an earlier call */
        for (int k = 0; k < 9; ++k) h->ppBlockRows[9 * s + k] = sets[s] + (size_t)k * (size_t)(W + 64);
    }
    return QEV_OK;
}

TVH_API void *QEV_Test_Blend_stage1(void *pExpHandle) { return testBlendStage<1>(pExpHandle); }
TVH_API void *QEV_Test_Blend_stage2(void *pExpHandle) { return testBlendStage<2>(pExpHandle); }
TVH_API void *QEV_Test_Blend_stage3(void *pExpHandle) { return testBlendStage<3>(pExpHandle); }
TVH_API void *QEV_Test_Blend_stage4(void *pExpHandle) { return testBlendStage<4>(pExpHandle); }

} // extern "C"
