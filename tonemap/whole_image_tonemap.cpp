/* Whole-image tone-map drivers: the set-up of the two-thread drivers, then
 * every row of the fused frame on the calling thread with one gain-line
 * buffer; and a test operation that tone-maps an 8-bit luma plane in place
 * from its own luminance grid. */
#include <stdlib.h>
#include <string.h>

#include "core/buffers.h"
#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"

using namespace tvtone;

namespace {

/* Look-ahead cut and progress rule of each driver: whole (YUYV, I422H)
 * reports p0 + k (100 - p0) / H and ends at 100, the others p0 + y 50 / H. */
struct WholeInfo {
    // Rows from H - cutBack on lie past the cut handed to tone_grid_row; for a frame shorter than
    // cutBack the cut is negative (H = 10 with 16 gives -6).
    int32_t cutBack;
    bool toHundred;
};

// The default covers every other format, so a new one gets a cut of 16 and the 50-point progress
// range unless it has a case here.
WholeInfo wholeInfo(Fmt f)
{
    switch (f) {
    case F_YUYV: return {16, true};
    case F_I422H: return {8, true};
    default: return {16, false};
    }
}

// Common body of the exported whole-image drivers: local() does the set-up, then rows are mapped
// from top to bottom. The handle's buffers and lProgress are read only after local() has
// succeeded, so that they reflect its set-up.
int32_t whole(Fmt f, MHandle hMem, QEV_EXP_HANDLE *h, const Target &t, int32_t strength, QEV_PROCESSCB cb,
              void *user)
{
    if (!h) return QEV_ERR_PARAM;
    const WholeInfo wi = wholeInfo(f);
    // Returning here also keeps a zero H away from the division in the progress formula. The
    // callback is not called and the strength is not looked at.
    if (t.H < 1) { /* no row to map; the end action still happens */
        if (!tables_ok(h)) return QEV_ERR_NOMEM;
        if (wi.toHundred) h->lProgress = 100;
        return QEV_OK;
    }
    int32_t st = local(f, hMem, h, t, strength, 1);
    if (st != QEV_OK) return st;
    uint16_t *buf = (uint16_t *)h->ppDeltaRows[0];
    const uint16_t *lut = h->pToneGainLUT;
    // Plane 1 is required only of formats with chroma and plane 2 only of planar ones, so packed
    // YUYV passes with plane 0 alone.
    if (!lut || !h->pToneGainGrid || h->lToneGridW < 1 || h->lToneGridH < 1 || !buf ||
        (has_chroma(f) && !t.plane[1]) || (planar(f) && !t.plane[2]))
        return QEV_ERR_NOMEM;
    const int32_t H = t.H, cut = H - wi.cutBack, p0 = h->lProgress;
    for (int32_t y = 0; y < H; ++y) {
        if (cb && (y & 31) == 0) {
            // With p0 = 40, H = 1080 and y = 544, the first form gives 40 + 30 = 70 and the second
            // 40 + 25 = 65. The last report comes at row 1056 (98 or 88), so the callback never
            // sees 100 from this loop.
            const int32_t v = wi.toHundred ? p0 + (int32_t)((int64_t)y * (100 - p0) / H) : p0 + y * 50 / H;
            // Only QEV_ERR_CANCEL stops the loop; other return values are ignored. A cancelled run
            // keeps the rows done so far and leaves lProgress short of the final 100.
            if (cb(v, 0, user) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
        }
        tone_grid_row(h, f, y, y, cut, t, buf, lut);
    }
    if (wi.toHundred) h->lProgress = 100;
    return QEV_OK;
}

/* The test operation's grid dump goes to a private file, and only when the
 * debug property asks for it (value with bit 2 set). */
bool dumpAsked()
{
    char prop[TV_PROP_VALUE_MAX];
    tv_property_get("hdr.debug", prop, "0");
    char *end = nullptr;
    const long v = strtol(prop, &end, 0);
    // Base 0 accepts decimal, octal and 0x forms: "4", "6" and "0x4" switch the dump on, "3" and
    // "8" do not. Text without a leading number leaves end at prop and counts as off.
    return end != prop && (v & 4) != 0;
}

// Writes the cells row after row with no header, so a reader must know the grid width. If the file
// cannot be opened the dump is skipped and the caller's status is unaffected.
void dumpGrid(const int16_t *grid, size_t cells)
{
    FILE *f = tv_fopen_private("F:/YData.raw");
    if (!f) return;
    fwrite(grid, sizeof(int16_t), cells, f);
    fclose(f);
}

} // namespace

extern "C" {

TVH_API int32_t QEV_TonemapYUYV422(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs, int32_t lWidth,
                                   int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0, int32_t lStrength,
                                   QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pImgs;
    return whole(F_YUYV, hMem, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0), lStrength, fnCallback,
                 pUserData);
}

// NAME is pasted into the exported symbol and FMT selects the row in wholeInfo(); this form passes
// two planes, luma and interleaved chroma.
#define TVH_WHOLE_SP(NAME, FMT)                                                                              \
    TVH_API int32_t QEV_Tonemap##NAME(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,        \
                                      int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,     \
                                      int32_t lPitch1, uint8_t *pPlane1, int32_t lStrength,                   \
                                      QEV_PROCESSCB fnCallback, void *pUserData)                              \
    {                                                                                                        \
        (void)pImgs;                                                                                         \
        return whole(FMT, hMem, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1),    \
                     lStrength, fnCallback, pUserData);                                                      \
    }
#define TVH_WHOLE_P(NAME, FMT)                                                                               \
    TVH_API int32_t QEV_Tonemap##NAME(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,        \
                                      int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,     \
                                      int32_t lPitch1, uint8_t *pPlane1, int32_t lPitch2, uint8_t *pPlane2,   \
                                      int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData)           \
    {                                                                                                        \
        (void)pImgs;                                                                                         \
        return whole(FMT, hMem, pExpHandle,                                                                  \
                     target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1, pPlane2, lPitch2), lStrength, \
                     fnCallback, pUserData);                                                                 \
    }

TVH_WHOLE_SP(NV21NV12, F_NV)
TVH_WHOLE_SP(LPI422H, F_LPI)
TVH_WHOLE_P(I420, F_I420)
TVH_WHOLE_P(I422H, F_I422H)

TVH_API int32_t QEV_SetExtendParameters(void) { return QEV_OK; }

// Works in three stages: sample the plane into a grid with one cell per 8 x 8 block, turn that
// into log gains and a strength-dependent table, then scale each luma row. The grid must be
// complete before the first row is written, since the plane is both source and destination.
TVH_API int32_t QEV_test_TonemapNV21NV12(MHandle hMem, void *pUnused, uint8_t *pY, int32_t lWidth, int32_t lHeight,
                                         int32_t lPitch, int32_t lStrength)
{
    (void)pUnused;
    // The division drops a partial block at the right or bottom edge; the smallest plane accepted
    // is 16 x 16.
    const int32_t gw = lWidth / 8, gh = lHeight / 8;
    /* The log-gain map needs a grid of at least 2 x 2 cells. */
    if (!pY || gw < 2 || gh < 2 || lPitch < lWidth) return QEV_ERR_PARAM;
    const size_t cells = (size_t)gw * (size_t)gh;
    int16_t *lum = (int16_t *)tv_malloc(cells * sizeof(int16_t));
    int16_t *gain = (int16_t *)tv_malloc(cells * sizeof(int16_t));
    uint8_t *work = (uint8_t *)tv_malloc(tvh_retinex_workspace_bytes(gw, gh));
    uint16_t *line = (uint16_t *)tv_malloc(((size_t)3 * lWidth + 192) * sizeof(uint16_t));
    uint16_t *lut = (uint16_t *)tv_malloc(65536 * sizeof(uint16_t));
    // One check covers all five buffers, and each later stage runs only while st is QEV_OK, so
    // every path from here reaches the frees at the end.
    int32_t st = (lum && gain && work && line && lut) ? QEV_OK : QEV_ERR_NOMEM;

    if (st == QEV_OK) {
        const size_t q = (size_t)lPitch;
        for (int32_t y = 0; y < gh; ++y) {
            const uint8_t *r0 = pY + (size_t)(8 * y) * q, *r7 = r0 + 7 * q;
            for (int32_t x = 0; x < gw; ++x) {
                // Rounded mean of four samples: the two middle columns of the block's first and
                // last rows.
                int32_t v = (r0[8 * x + 3] + r0[8 * x + 4] + r7[8 * x + 3] + r7[8 * x + 4] + 2) >> 2;
                // Doubles the slope above 64 without a jump: 64 stays 64, 65 becomes 66, 100
                // becomes 136, and from 160 on the value is held at 255, which also bounds the
                // table index.
                if (v > 64) v = tvh_imin(2 * v - 64, 255);
                lum[(size_t)y * gw + x] = (int16_t)(Test_Degamma_Table[v] >> 2);
            }
        }
        if (dumpAsked()) dumpGrid(lum, cells);
        st = QEV_GenerateRetinexLogGain(hMem, work, lum, gw, gh, gain);
    }
    if (st == QEV_OK) st = QEV_TonemapGainLUT_test(hMem, lut, lStrength);
    if (st == QEV_OK) {
        for (int32_t y = 0; y < lHeight; ++y) {
            // Rows inside a block take the grid row below, rows on a block boundary their own: y =
            // 8 gives 1, y = 9 gives 2. The last 16 rows stop looking ahead: at height 1080, y =
            // 1065 gives 133, not 134.
            int32_t gr = ((y & 7) != 0 && y < lHeight - 16) ? (y >> 3) + 1 : (y >> 3);
            // At height 1084 gh is 135, and rows 1080 to 1083 would otherwise index row 135, past
            // the end of the grid.
            if (gr > gh - 1) gr = gh - 1; /* heights not a multiple of 8 */
            tvh_gain_line8(0, y, lWidth, line, gain + (size_t)gr * gw, gw, lut);
            uint8_t *row = pY + (size_t)y * (size_t)lPitch;
            for (int32_t x = 0; x < lWidth; ++x) {
                // The gain has 10 fraction bits, so 1024 leaves a pixel unchanged; 1536 turns 100
                // into 150, and 200 into 300, which is then held at 255.
                const uint32_t v = ((uint32_t)row[x] * line[x]) >> 10;
                row[x] = (uint8_t)(v < 255 ? v : 255);
            }
        }
    }
    tv_free(lut);
    tv_free(line);
    tv_free(work);
    tv_free(gain);
    tv_free(lum);
    return st;
}

} // extern "C"
