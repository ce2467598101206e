// Crop rectangle valid in every aligned frame, and the row split of the
// two-thread stages.
#include <cstdint>

#include "core/engine_handle.h"

namespace {

// Intersects the areas that each shifted and warped frame still covers, then stores the result in
// the handle as two rectangles with different alignment and layout. The two helpers do the
// intersecting: the largest left and top win, and the smallest right and bottom. Sums are kept in
// 64 bits, so adding offsets to sizes cannot overflow before the final narrowing. The split row is
// computed from the frame height alone, not from the crop.
inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }

} // namespace

// With no slots the whole frame is used. pGlobalOffset holds x, y pairs and may be null, which
// counts as no shift; pProcRect may be null too.
extern "C" TVH_API int32_t QEV_GetCropImageAlignSize(QEV_EXP_HANDLE *h, int32_t *pGlobalOffset,
                                                     int32_t lSlots, int32_t W, int32_t H,
                                                     int32_t *pProcRect)
{
    /* The offsets and grids have three slots. */
    const int32_t slots = lSlots > 3 ? 3 : lSlots;
    int64_t L = 0, T = 0, R = W, B = H;
    for (int32_t s = 0; s < slots; s++) {
        const int64_t dx = pGlobalOffset ? pGlobalOffset[2 * s] : 0;
        const int64_t dy = pGlobalOffset ? pGlobalOffset[2 * s + 1] : 0;
        int64_t Ls = 0, Ts = 0, Rs = W, Bs = H;
        if (dx > 0) Ls = dx;
        if (dx < 0) Rs = W + dx;
        if (dy > 0) Ts = dy;
        if (dy < 0) Bs = H + dy;
        const int32_t *gx = h->ppGridOffsetX[s], *gy = h->ppGridOffsetY[s];
        const int32_t gw = h->lGridW, gh = h->lGridH;
        // Only the outer nodes matter: first and last column for x, first and last row for y. They
        // can shrink the area but never widen it: with dx = 5, a left node of 4 moves the left
        // edge to 9, while one of -2 leaves it at 5.
        if (gx && gy && gw > 0 && gh > 0) {
            for (int32_t r = 0; r < gh; r++) {
                int64_t a = dx + gx[(int64_t)r * gw];
                int64_t b = dx + gx[(int64_t)r * gw + gw - 1];
                Ls = max64(Ls, max64(a, 0));
                Rs = min64(Rs, b < 0 ? W + b : W);
            }
            for (int32_t c = 0; c < gw; c++) {
                int64_t a = dy + gy[c];
                int64_t b = dy + gy[(int64_t)(gh - 1) * gw + c];
                Ts = max64(Ts, max64(a, 0));
                Bs = min64(Bs, b < 0 ? H + b : H);
            }
        }
        if (s == 0) {
            L = Ls, T = Ts, R = Rs, B = Bs;
        } else {
            L = max64(L, Ls), T = max64(T, Ts), R = min64(R, Rs), B = min64(B, Bs);
        }
    }
    L = max64(L, 0), T = max64(T, 0), R = min64(R, W), B = min64(B, H);

    // Edges are rounded inwards to multiples of 4: left 5 becomes 8 and right 3991 becomes 3988, a
    // width of 3980 that the mask below cuts to 3976, a multiple of 8.
    const int64_t x4 = (L + 3) & ~(int64_t)3;
    const int64_t y4 = (T + 3) & ~(int64_t)3;
    /* An empty or inverted common rectangle gives an empty one, not a negative
     * width that the masks would turn into a huge one. */
    const int64_t cw = max64((R & ~(int64_t)3) - x4, 0);
    const int64_t ch = max64((B & ~(int64_t)3) - y4, 0);
    // Stored as x, y, width, height, whereas lCropRect below is top, left, bottom, right.
    h->lCheckRect[0] = (int32_t)x4;
    h->lCheckRect[1] = (int32_t)y4;
    h->lCheckRect[2] = (int32_t)(cw & 0x0FFFFFF8);
    h->lCheckRect[3] = (int32_t)(ch & 0x0FFFFFFE);

    // The same edges rounded inwards to 16: left 8 becomes 16 and right 3991 becomes 3984. If
    // nothing remains, bottom or right equals top or left.
    const int64_t top = (y4 + 15) & ~(int64_t)15, left = (x4 + 15) & ~(int64_t)15;
    h->lCropRect[0] = (int32_t)top;
    h->lCropRect[1] = (int32_t)left;
    h->lCropRect[2] = (int32_t)max64(B & ~(int64_t)15, top);
    h->lCropRect[3] = (int32_t)max64(R & ~(int64_t)15, left);

    const int32_t procH = (int32_t)((uint32_t)H & 0x0FFFFFFEu);
    if (pProcRect) {
        pProcRect[0] = 0;
        pProcRect[1] = 0;
        pProcRect[2] = (int32_t)((uint32_t)W & 0x0FFFFFF8u);
        pProcRect[3] = procH;
    }
    // About half the height, as a multiple of 128: 3000 gives 11 * 128 = 1408. Below 256 rows it
    // is 0, which leaves the first part empty.
    h->lSplitRow = (procH >> 8) * 128;
    return QEV_OK;
}
