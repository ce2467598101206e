/* Region growing on byte masks: one connected region from a seed, breadth
 * first, labelled into a caller's 16-bit label plane that keeps the labels
 * of earlier calls. Each cell enters the queue at most once (it is labelled
 * as it enters), so the queue never needs more than w x h entries. */
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

const int8_t kDx[8] = {-1, 0, 1, 0, -1, 1, -1, 1};
const int8_t kDy[8] = {0, 1, 0, -1, -1, -1, 1, 1};

} // namespace

extern "C" TVH_API int32_t QEV_SegRegionGrowLabel_MByte(MHandle hMem, const uint8_t *pMap, int32_t w, int32_t h,
                                                        int32_t pitch, uint16_t *pLabels, uint16_t label,
                                                        int32_t seedX, int32_t seedY, int32_t connectivity,
                                                        int32_t threshold, int32_t *pMinX, int32_t *pMaxX,
                                                        int32_t *pMinY, int32_t *pMaxY, int32_t mode)
{
    (void)hMem;
    if (!pMap || !pLabels || (connectivity != 4 && connectivity != 8)) return 0;
    /* A seed outside the map would be written outside the label plane, and
     * label 0 would leave every cell unlabelled and queue it again. */
    if (w < 1 || h < 1 || pitch < w || label == 0) return 0;
    if (seedX < 0 || seedY < 0 || seedX >= w || seedY >= h) return 0;

    const size_t cap = (size_t)w * (size_t)h + 1;
    int32_t *qx = (int32_t *)tv_malloc(cap * sizeof(int32_t));
    int32_t *qy = qx ? (int32_t *)tv_malloc(cap * sizeof(int32_t)) : nullptr;
    if (!qy) {
        /* an empty region: its callers leave it as it is */
        tv_free(qx);
        tv_note_fallback();
        return 0;
    }

    /* The seed is labelled without a test. */
    pLabels[(ptrdiff_t)seedY * pitch + seedX] = label;
    int32_t x0 = seedX, x1 = seedX, y0 = seedY, y1 = seedY;
    size_t head = 0, tail = 0;
    qx[tail] = seedX;
    qy[tail++] = seedY;

    if (mode >= 0 && mode <= 2) {
        /* Mode 2 never enters the outer ring. */
        const int32_t lo = mode == 2 ? 1 : 0;
        const int32_t hiX = mode == 2 ? w - 2 : w - 1, hiY = mode == 2 ? h - 2 : h - 1;
        while (head < tail) {
            const int32_t cx = qx[head], cy = qy[head];
            ++head;
            for (int32_t k = 0; k < connectivity; ++k) {
                const int32_t nx = cx + kDx[k], ny = cy + kDy[k];
                if (nx < lo || ny < lo || nx > hiX || ny > hiY) continue;
                const ptrdiff_t i = (ptrdiff_t)ny * pitch + nx;
                if (pLabels[i] != 0) continue;
                const int32_t v = pMap[i];
                const bool joins = mode == 0 ? v >= threshold : (mode == 1 ? v <= threshold : v == threshold);
                if (!joins) continue;
                pLabels[i] = label;
                qx[tail] = nx;
                qy[tail++] = ny;
                if (nx < x0) x0 = nx;
                if (nx > x1) x1 = nx;
                if (ny < y0) y0 = ny;
                if (ny > y1) y1 = ny;
            }
        }
    }
    tv_free(qy);
    tv_free(qx);
    if (pMinX) *pMinX = x0;
    if (pMaxX) *pMaxX = x1;
    if (pMinY) *pMinY = y0;
    if (pMaxY) *pMaxY = y1;
    return mode >= 0 && mode <= 2 ? (int32_t)tail : 0;
}
