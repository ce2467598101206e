/* Two-thread tone-map drivers of the fused 16-bit planes: the set-up on the
 * calling thread, then the rows above lSplitRow on a worker and the rest on
 * the calling thread, each with its own gain-line buffer. Both halves only
 * read the handle's tables, grids and fused planes. */
#include <string.h>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tonemap/tonemap_internal.h"

namespace tvtone {

namespace {

// One row per format: local() reads gridCode, stage() reads the rest. The cut and progress members
// are small selector codes that stage() turns into row numbers and percentages at run time.
struct FmtInfo {
    uint32_t gridCode; /* format code given to the grid builder */
    int cut1;          /* look-ahead cut of stage 1: 0 H - 8, 1 split - 8, 2 H - 16 */
    int cut2;          /* the same for stage 2 */
    int prog1;         /* stage 1 reports: 0 none, 1 p0 + y 50 / H */
    int prog2;         /* stage 2: 0 p0 + k 2 (99 - p0) / H and 100 at the end,
                        * 1 p0 + y 50 / H, 2 NV rule, 3 I420 rule */
};

// Indexed directly by a Fmt value as kInfo[f], so the entries must stay in the order of that
// enumeration. A new format needs its entry at the matching position.
const FmtInfo kInfo[] = {
    /* YUYV  */ {QEV_FMT_YUYV, 1, 0, 0, 0},
    /* LPI   */ {QEV_FMT_LPI422H, 1, 0, 1, 1},
    /* NV    */ {QEV_FMT_NV12, 0, 0, 1, 2},
    /* I420  */ {QEV_FMT_I420, 2, 2, 1, 3},
    /* I422H */ {QEV_FMT_I422H, 0, 0, 0, 0},
};

} // namespace

// has_chroma and planar sort the formats by planes: YUYV has one output plane, NV and LPI two,
// I420 and I422H three. The plane checks and the buffer sizes below depend on this grouping.
bool has_chroma(Fmt f) { return f != F_YUYV; }
bool planar(Fmt f) { return f == F_I420 || f == F_I422H; }

// Checks just the plane pointers that the row code will follow for format f. Entries 1, 3 and 5
// are needed in both layouts, while 0, 2 and 4 matter only when entry 0 is set, which is also what
// switches fused_chroma to the half-plane layout.
bool fused_ok(const QEV_EXP_HANDLE *h, Fmt f)
{
    if (!h->ppFused16[1]) return false;
    if (has_chroma(f) && !h->ppFused16[3]) return false;
    if (planar(f) && !h->ppFused16[5]) return false;
    if (h->ppFused16[0]) { /* half planes need both members of each pair */
        if (has_chroma(f) && !h->ppFused16[2]) return false;
        if (planar(f) && !h->ppFused16[4]) return false;
    }
    return true;
}

// Both local() and stage() test this first, because tone_row hands the two tables to the line
// functions without looking at them.
bool tables_ok(const QEV_EXP_HANDLE *h) { return h->pLumaToneLUT && h->pChromaToneLUT; }

/* Fused chroma rows of image row y (first chroma, and the second for the
 * planar formats) by the half-plane or whole-plane layout. */
void fused_chroma(const QEV_EXP_HANDLE *h, Fmt f, int32_t y, const Target &t, const uint16_t **c1,
                  const uint16_t **c2)
{
    // Must be the same test as in fused_ok, or a partner plane that was never checked could be
    // read. Half planes are indexed with the output pitch, counted in 16-bit entries, and start at
    // the left edge L; whole planes start at column 0.
    const bool half = h->ppFused16[0] != nullptr;
    const int32_t L = h->lProcRect[0];
    const size_t q1 = (size_t)t.pitch[1], q2 = (size_t)t.pitch[2];
    *c2 = nullptr;
    switch (f) {
    // Two image rows share a chroma row, and the chroma rows alternate between planes 3 and 2, so
    // four image rows advance each half plane by one row. Row y = 6 is chroma row 3: 6 & 3 is 2,
    // which picks plane 2 at its row 6 >> 2 = 1.
    case F_NV:
        *c1 = half ? h->ppFused16[(y & 3) < 2 ? 3 : 2] + (size_t)(y >> 2) * q1 + L
                   : h->ppFused16[3] + (size_t)(y >> 1) * q1;
        break;
    // Here chroma has full height, so the parity of y alone picks the plane: y = 5 reads plane 2
    // at row 2.
    case F_LPI:
        *c1 = half ? h->ppFused16[(y & 1) ? 2 : 3] + (size_t)(y >> 1) * q1 + L
                   : h->ppFused16[3] + (size_t)y * q1;
        break;
    case F_I420:
        // Same row pattern as NV, with 2 and 3 holding the first chroma and 4 and 5 the second.
        // Each chroma row is half as wide, hence L / 2. Whole planes step by the handle's own line
        // lengths rather than the output pitches.
        if (half) {
            *c1 = h->ppFused16[(y & 3) > 1 ? 2 : 3] + (size_t)(y >> 2) * q1 + L / 2;
            *c2 = h->ppFused16[(y & 3) > 1 ? 4 : 5] + (size_t)(y >> 2) * q2 + L / 2;
        } else {
            *c1 = h->ppFused16[3] + (size_t)(y >> 1) * (size_t)h->lLineLenU;
            *c2 = h->ppFused16[5] + (size_t)(y >> 1) * (size_t)h->lLineLenV;
        }
        break;
    case F_I422H:
        if (half) {
            *c1 = h->ppFused16[(y & 1) ? 2 : 3] + (size_t)(y >> 1) * q1 + L / 2;
            *c2 = h->ppFused16[(y & 1) ? 4 : 5] + (size_t)(y >> 1) * q2 + L / 2;
        } else {
            *c1 = h->ppFused16[3] + (size_t)y * (size_t)h->lLineLenU;
            *c2 = h->ppFused16[5] + (size_t)y * (size_t)h->lLineLenV;
        }
        break;
    default:
        *c1 = nullptr;
        break;
    }
}

// Tones one image row with the gains already in gain, which must hold t.W valid entries. It does
// no checks of its own: the pointers have been tested by stage() before the first row. Each format
// has a plain line function and a LineArt one that also takes the handle; a tone length of 50 or
// more selects the latter.
void tone_row(QEV_EXP_HANDLE *h, Fmt f, int32_t y, const Target &t, const uint16_t *gain)
{
    const bool art = h->lToneLength >= 50;
    const uint8_t *lumaLut = h->pLumaToneLUT;
    const uint8_t *lut = h->pChromaToneLUT;
    const uint16_t *Y = tvh_fused_luma_row(h, y, t.pitch[0], f == F_YUYV);
    const uint16_t *c1, *c2;
    fused_chroma(h, f, y, t, &c1, &c2);
    uint8_t *oY = t.plane[0] + (size_t)y * t.pitch[0];
    switch (f) {
    case F_YUYV:
        if (art) QEV_TonemapYUYV422_LineArt(h, 0, y, t.W, Y, h->lOutShift, oY, lumaLut, lut, gain);
        else QEV_TonemapYUYV422_Line(0, y, t.W, Y, h->lOutShift, oY, lumaLut, lut, gain);
        break;
    case F_NV:
    case F_LPI: {
        // For NV, image rows 2n and 2n + 1 address the same output chroma row n. An even split row
        // therefore keeps each chroma row within one stage; an odd one would have both threads
        // addressing the same row. The same holds for I420 below.
        int32_t cy = f == F_NV ? (y >> 1) : y;
        uint8_t *oC = t.plane[1] + (size_t)cy * t.pitch[1];
        if (f == F_NV) {
            if (art) QEV_TonemapNV21NV12_LineArt(h, 0, y, t.W, Y, c1, h->lOutShift, oY, oC, lumaLut, lut, gain);
            else QEV_TonemapNV21NV12_Line(0, y, t.W, Y, c1, h->lOutShift, oY, oC, lumaLut, lut, gain);
        } else {
            if (art) QEV_TonemapLPI422H_LineArt(h, 0, y, t.W, Y, c1, h->lOutShift, oY, oC, lumaLut, lut, gain);
            else QEV_TonemapLPI422H_Line(0, y, t.W, Y, c1, h->lOutShift, oY, oC, lumaLut, lut, gain);
        }
        break;
    }
    case F_I420:
    case F_I422H: {
        int32_t cy = f == F_I420 ? (y >> 1) : y;
        uint8_t *oU = t.plane[1] + (size_t)cy * t.pitch[1];
        uint8_t *oV = t.plane[2] + (size_t)cy * t.pitch[2];
        if (f == F_I420) {
            if (art) QEV_TonemapI420_LineArt(h, 0, y, t.W, Y, c1, c2, h->lOutShift, oY, oU, oV, lumaLut, lut, gain);
            else QEV_TonemapI420_Line(0, y, t.W, Y, c1, c2, h->lOutShift, oY, oU, oV, lumaLut, lut, gain);
        } else {
            if (art) QEV_TonemapI422H_LineArt(h, 0, y, t.W, Y, c1, c2, h->lOutShift, oY, oU, oV, lumaLut, lut, gain);
            else QEV_TonemapI422H_Line(0, y, t.W, Y, c1, c2, h->lOutShift, oY, oU, oV, lumaLut, lut, gain);
        }
        break;
    }
    }
}

// Size of one gain-line buffer in 16-bit entries, not bytes. tvh_gain_line8 needs three segments
// of W entries, so 3 * base is the least that works; taking the larger of W and the line length
// covers whichever is wider.
size_t gain_entries(Fmt f, int32_t W, int32_t lineLen)
{
    size_t base = (size_t)(W > lineLen ? W : lineLen);
    if (f == F_YUYV) return 6 * base;
    if (planar(f)) return 3 * base;
    return 3 * base + 192;
}

// Set-up that has to finish before either stage starts: it allocates the gain-line buffers, builds
// the grid and then the gain LUT, all of which the stages read from the handle.
int32_t local(Fmt f, MHandle hMem, QEV_EXP_HANDLE *h, const Target &t, int32_t strength, int buffers)
{
    if (!h) return QEV_ERR_PARAM;
    if (!tables_ok(h)) return QEV_ERR_NOMEM;
    // One buffer per stage, as stage() picks ppDeltaRows[which]. A buffer already in the handle is
    // kept without a size check, so it must have been made for at least this width and format. If
    // the second allocation fails, the first stays in the handle and a later call reuses it.
    for (int k = 0; k < buffers; ++k) {
        if (h->ppDeltaRows[k]) continue;
        size_t n = gain_entries(f, t.W, h->lLineLen);
        h->ppDeltaRows[k] = (int16_t *)tv_malloc(n * sizeof(uint16_t));
        if (!h->ppDeltaRows[k]) return QEV_ERR_NOMEM;
    }
    if (!h->pToneGainLUT || !fused_ok(h, f) || !t.plane[0]) return QEV_ERR_NOMEM;
    /* The log-gain scratch may borrow the output luma plane, which the tone
     * rows overwrite afterwards, but only where they do: when every byte of
     * the plane's rows is a mapped pixel. Padding behind the rows (or a
     * record larger than the mapped size) gets its own scratch instead. */
    const size_t rowBytes = (size_t)t.W * (f == F_YUYV ? 2 : 1);
    // Zero tells the grid builder that no plane bytes may be borrowed. For a 1920 x 1080 NV image
    // a pitch of 1920 offers 2073600 bytes, while a pitch of 2048 offers none.
    const size_t planeBytes = (t.pitch[0] > 0 && (size_t)t.pitch[0] == rowBytes) ? rowBytes * (size_t)t.H : 0;
    int32_t st = tvh_build_fused_grid(hMem, h, t.plane[0], planeBytes, t.W, t.H, t.pitch[0], kInfo[f].gridCode);
    if (st != QEV_OK) return st;
    return QEV_TonemapGainLUT(hMem, h, strength);
}

namespace {

// Tones the rows of one half: which = 0 runs from the top to the split, which = 1 from the split
// to the bottom. All preconditions are tested again here since each stage is a separate exported
// entry point, and a missing table, grid, buffer or plane is reported as QEV_ERR_NOMEM.
int32_t stage(Fmt f, int which, QEV_EXP_HANDLE *h, const Target &t, QEV_PROCESSCB cb, void *user)
{
    if (!h) return QEV_ERR_PARAM;
    const uint16_t *lut = h->pToneGainLUT;
    uint16_t *buf = (uint16_t *)h->ppDeltaRows[which];
    if (!tables_ok(h) || !lut || !h->pToneGainGrid || h->lToneGridW < 1 || h->lToneGridH < 1 || !buf ||
        !fused_ok(h, f) || !t.plane[0] || (has_chroma(f) && !t.plane[1]) || (planar(f) && !t.plane[2]))
        return QEV_ERR_NOMEM;
    const FmtInfo &fi = kInfo[f];
    const int32_t H = t.H > 0 ? t.H : 0;
    // The clamp keeps both row ranges inside the image. A split of 0 or less leaves stage 1
    // without rows, and one at or past H leaves stage 2 without rows. The divisions by H and H -
    // split sit inside the loop, so they are reached only when the divisor is positive.
    int32_t split = tvh_clampi(h->lSplitRow, 0, H);
    const int32_t y0 = which == 0 ? 0 : split, y1 = which == 0 ? split : H;
    const int cutKind = which == 0 ? fi.cut1 : fi.cut2;
    // First row from which tone_grid_row stops looking ahead to the next grid row. With kind 1 the
    // upper half does not reach for the grid row that starts at the split.
    const int32_t cut = cutKind == 0 ? H - 8 : (cutKind == 1 ? h->lSplitRow - 8 : H - 16);
    const int prog = which == 0 ? fi.prog1 : fi.prog2;
    /* lProgress belongs to the calling thread: the worker reads it only when
     * it has a callback to report to */
    const int32_t p0 = cb ? h->lProgress : 0;

    // Happens with or without a callback, and after p0 was read, so p0 lacks the increment. Rule 3
    // below starts from the incremented field.
    if (which == 1 && (prog == 2 || prog == 3)) h->lProgress += 1;
    // Rows must run upwards without gaps: the gain line keeps the current and next expanded grid
    // rows in buf between calls. k restarts at 0 in each stage so that the first row fills that
    // stage's own buffer.
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t k = y - y0;
        if (cb) {
            // A negative value means that this row makes no report.
            int32_t v = -1;
            if (which == 0) {
                if (prog == 1 && (y & 31) == 0) v = p0 + y * 50 / H;
            } else if (prog == 0 && (y & 31) == 0) {
                /* the stage's rows can number more than H / 2, which would
                 * carry the report past 100 before the final 100 */
                v = p0 + k * 2 * (99 - p0) / H;
                // Example with p0 = 50 and H = 1000: k = 480 gives 50 + 47 = 97, but with a split
                // of 0, k = 800 would give 50 + 78 = 128 and is held at 99.
                if (v > 99) v = 99;
            } else if (prog == 1 && (y & 31) == 0) {
                // Uses y rather than k, so stage 2 carries on from the fraction of the image at
                // which it starts.
                v = p0 + y * 50 / H;
            } else if (prog == 2 && (y & 127) == 0) {
                // Runs from 51 to at most 99, because k stays below H - split; with 540 rows in
                // the stage, k = 512 gives 51 + 46 = 97. The value is also stored in the handle,
                // unlike in the other rules.
                h->lProgress = 51 + k * 49 / (H - split);
                v = h->lProgress;
            } else if (prog == 3 && (y & 127) == 0) {
                // lProgress does not change inside the loop under this rule, so it serves as a
                // fixed base and the added part stays below 50.
                v = h->lProgress + k * 50 / (H - split);
            }
            // Only QEV_ERR_CANCEL stops the stage; other return values are ignored. The report
            // comes before the row is toned, so on a cancel row y and those after it are left
            // unwritten by this stage.
            if (v >= 0 && cb(v, 0, user) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
        }
        tone_grid_row(h, f, y, k, cut, t, buf, lut);
    }
    // Sent even when the stage had no rows. A cancel here is still returned, although every row of
    // the stage has been toned.
    if (which == 1 && prog == 0 && cb && cb(100, 0, user) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    return QEV_OK;
}

} // namespace

// Negative sizes become 0, which gives the stages an empty row range. Pointers and pitches are
// stored unchecked; local() and stage() test the planes their format needs.
Target target(int32_t W, int32_t H, uint8_t *p0, int32_t q0, uint8_t *p1, int32_t q1, uint8_t *p2, int32_t q2)
{
    Target t;
    t.W = W > 0 ? W : 0;
    t.H = H > 0 ? H : 0;
    t.plane[0] = p0;
    t.plane[1] = p1;
    t.plane[2] = p2;
    t.pitch[0] = q0;
    t.pitch[1] = q1;
    t.pitch[2] = q2;
    return t;
}

// Picks the grid row for image row y, updates the gain line in buf and tones the row. The grid row
// follows y but the blend phase follows k, so the two line up when the stage starts on a multiple
// of 8.
void tone_grid_row(QEV_EXP_HANDLE *h, Fmt f, int32_t y, int32_t k, int32_t cut, const Target &t, uint16_t *buf,
                   const uint16_t *lut)
{
    // The gain line reads the grid only at k = 0 and where k & 7 is 1, so the choice counts on
    // those rows. Row 9 passes grid row 2, the far end of the blend for rows 9 to 15. From cut on,
    // the row's own block is passed: with H = 1080 and cut 1072, row 1073 expands grid row 134
    // again, and the last block keeps a constant gain down each column.
    int32_t gr = ((y & 7) == 0 || y >= cut) ? (y >> 3) : (y >> 3) + 1;
    if (gr > h->lToneGridH - 1) gr = h->lToneGridH - 1; /* heights not a multiple of 8 */
    const int16_t *grid = h->pToneGainGrid + (size_t)gr * h->lToneGridW;
    tvh_gain_line8(0, k, t.W, buf, grid, h->lToneGridW, lut);
    tone_row(h, f, y, t, buf);
}

} // namespace tvtone

using namespace tvtone;

extern "C" {

// The parameter names are part of the contract: the bodies in the driver macros below refer to
// them by name.
#define TVH_SP_ARGS                                                                                          \
    MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs, int32_t lWidth, int32_t lHeight,     \
        int32_t lPitch0, uint8_t *pPlane0, int32_t lPitch1, uint8_t *pPlane1
#define TVH_P_ARGS TVH_SP_ARGS, int32_t lPitch2, uint8_t *pPlane2

// The YUYV entry points are written out because they take a single plane; the chroma arguments of
// target() are left to their defaults. The final 2 asks for one gain-line buffer per stage.
TVH_API int32_t QEV_TonemapYUYV422_Local(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                         int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                         int32_t lStrength, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)pImgs, (void)fnCallback, (void)pUserData;
    return local(F_YUYV, hMem, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0), lStrength, 2);
}
TVH_API int32_t QEV_TonemapYUYV422_stage1(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                          int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)hMem, (void)pImgs, (void)lReserved;
    return stage(F_YUYV, 0, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0), fnCallback, pUserData);
}
TVH_API int32_t QEV_TonemapYUYV422_stage2(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, OSKV_OFFSCREEN *pImgs,
                                          int32_t lWidth, int32_t lHeight, int32_t lPitch0, uint8_t *pPlane0,
                                          int32_t lReserved, QEV_PROCESSCB fnCallback, void *pUserData)
{
    (void)hMem, (void)pImgs, (void)lReserved;
    return stage(F_YUYV, 1, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0), fnCallback, pUserData);
}

// Generates the Local, stage1 and stage2 entry points of a two-plane format. Only the format and
// the stage index differ between them, so changes in behaviour belong in local() and stage().
#define TVH_SP_DRIVERS(NAME, FMT)                                                                            \
    TVH_API int32_t QEV_Tonemap##NAME##_Local(TVH_SP_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,      \
                                              void *pUserData)                                               \
    {                                                                                                        \
        (void)pImgs, (void)fnCallback, (void)pUserData;                                                      \
        return local(FMT, hMem, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1),    \
                     lStrength, 2);                                                                             \
    }                                                                                                        \
    TVH_API int32_t QEV_Tonemap##NAME##_stage1(TVH_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,     \
                                               void *pUserData)                                              \
    {                                                                                                        \
        (void)hMem, (void)pImgs, (void)lReserved;                                                            \
        return stage(FMT, 0, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1),       \
                     fnCallback, pUserData);                                                                 \
    }                                                                                                        \
    TVH_API int32_t QEV_Tonemap##NAME##_stage2(TVH_SP_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,     \
                                               void *pUserData)                                              \
    {                                                                                                        \
        (void)hMem, (void)pImgs, (void)lReserved;                                                            \
        return stage(FMT, 1, pExpHandle, target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1),       \
                     fnCallback, pUserData);                                                                 \
    }

// The three-plane counterpart, which also passes the third plane and its pitch on to target().
#define TVH_P_DRIVERS(NAME, FMT)                                                                             \
    TVH_API int32_t QEV_Tonemap##NAME##_Local(TVH_P_ARGS, int32_t lStrength, QEV_PROCESSCB fnCallback,       \
                                              void *pUserData)                                               \
    {                                                                                                        \
        (void)pImgs, (void)fnCallback, (void)pUserData;                                                      \
        return local(FMT, hMem, pExpHandle,                                                                  \
                     target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1, pPlane2, lPitch2), lStrength, 2); \
    }                                                                                                        \
    TVH_API int32_t QEV_Tonemap##NAME##_stage1(TVH_P_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,      \
                                               void *pUserData)                                              \
    {                                                                                                        \
        (void)hMem, (void)pImgs, (void)lReserved;                                                            \
        return stage(FMT, 0, pExpHandle,                                                                     \
                     target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1, pPlane2, lPitch2), fnCallback, \
                     pUserData);                                                                             \
    }                                                                                                        \
    TVH_API int32_t QEV_Tonemap##NAME##_stage2(TVH_P_ARGS, int32_t lReserved, QEV_PROCESSCB fnCallback,      \
                                               void *pUserData)                                              \
    {                                                                                                        \
        (void)hMem, (void)pImgs, (void)lReserved;                                                            \
        return stage(FMT, 1, pExpHandle,                                                                     \
                     target(lWidth, lHeight, pPlane0, lPitch0, pPlane1, lPitch1, pPlane2, lPitch2), fnCallback, \
                     pUserData);                                                                             \
    }

TVH_SP_DRIVERS(NV21NV12, F_NV)
TVH_SP_DRIVERS(LPI422H, F_LPI)
TVH_P_DRIVERS(I420, F_I420)
TVH_P_DRIVERS(I422H, F_I422H)

} // extern "C"
