/* An engine handle in the state that alignment leaves for the fusion
 * preparation: tables from the constructor, identity exposure curves, block
 * maps with known block lumas and weights, offset grids, frame roles and the
 * fixed-point constants. Frames are NV12 records of the same geometry. */
#ifndef TERVANE_TESTS_FUSION_PREP_FIXTURE_H
#define TERVANE_TESTS_FUSION_PREP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "align/block_maps.h"
#include "core/engine_handle.h"
#include "platform/platform.h"
#include "support/frames.h"

namespace tvtest {

// Sets up everything the pre-stage of the fusion reads, so that a test can run it without running
// alignment first. The constructor fills the handle, with all map and grid sizes derived from the
// frame size, and builds the frames. preStage hands their luma planes to the stage, and the
// destructor returns the buffers through the engine's own calls. The handle is public, so a test
// can change its fields between construction and preStage.
template <typename T> T *newBuffer(size_t n, T fill)
{
    T *p = (T *)tv_malloc(n * sizeof(T));
    for (size_t i = 0; i < n; i++) p[i] = fill;
    return p;
}

struct PreparedHandle {
    QEV_EXP_HANDLE *h = nullptr;
    int W, H, frames;
    size_t cells = 0;
    Frame f[3];
    OSKV_OFFSCREEN in[3]{}, out[3]{};

    PreparedHandle(int width, int height, int frameCount = 3, uint32_t format = QEV_FMT_NV12)
        : W(width), H(height), frames(frameCount)
    {
        EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
        h->lImgNum = frames;
        h->lWidth = W, h->lHeight = H;
        h->lStatBlockW = h->lStatBlockH = 32;
        // Rounds up, so a partial block at the edge counts: a width of 100 gives 4 blocks, and 6
        // cells once the two extra columns are added.
        h->lStatMapW = (W + 31) / 32, h->lStatMapH = (H + 31) / 32;
        h->lCellMapW = h->lStatMapW + 2, h->lCellMapH = h->lStatMapH + 2;
        cells = (size_t)h->lCellMapW * h->lCellMapH;
        h->lImgIndexLow = 0;
        h->lImgIndex3 = 1;
        // With two frames the over index falls back to 1, the same frame as lImgIndex3.
        h->lImgIndexOver = frames == 3 ? 2 : 1;
        for (int i = 0; i < frames; i++) {
            h->ppExposureCurve[i] = (uint16_t *)tv_malloc(8192);
            for (int v = 0; v < 4096; v++) h->ppExposureCurve[i][v] = (uint16_t)v;
        }
        // One allocation holds twelve planes of cells. tvBlockPlane gets only the handle and a
        // plane id, so the stack and the cell sizes must be set before it.
        h->pBlockMapStack = newBuffer<int16_t>(12 * cells, 0);
        h->pMapLowShadowY = tvBlockPlane(h, TV_PLANE_LOW_SHADOW_Y);
        h->pMapRefY = tvBlockPlane(h, TV_PLANE_REF_Y);
        h->pMapRefHighlightY = tvBlockPlane(h, TV_PLANE_REF_HIGHLIGHT_Y);
        h->pMapU3 = tvBlockPlane(h, TV_PLANE_REF_U);
        h->pMapV4 = tvBlockPlane(h, TV_PLANE_REF_V);
        h->pMapDeltaU = tvBlockPlane(h, TV_PLANE_DELTA_U);
        h->pMapDeltaV = tvBlockPlane(h, TV_PLANE_DELTA_V);
        for (size_t k = 0; k < cells; k++) {
            // Low luma stays within 20 to 79 and reference luma within 90 to 239, so the low frame
            // is darker in every cell.
            h->pMapLowShadowY[k] = (int16_t)(20 + (k * 7) % 60);
            h->pMapRefY[k] = h->pMapRefHighlightY[k] = (int16_t)(90 + (k * 13) % 150);
        }
        h->pCellWeightRef = newBuffer<int16_t>(cells, 128);
        h->pCellWeightLow = newBuffer<int16_t>(cells, 64);
        h->pCellWeightOver = newBuffer<int16_t>(cells, 64);
        h->lGridW = (W + 255) / 256 + 2;
        h->lGridH = (H + 255) / 256 + 2;
        const size_t nodes = (size_t)h->lGridW * h->lGridH;
        for (int s = 0; s < 2; s++) {
            h->ppGridOffsetX[s] = newBuffer<int32_t>(nodes, 0);
            h->ppGridOffsetY[s] = newBuffer<int32_t>(nodes, 0);
        }
        h->lMotionShift = 8;
        h->lSubPixBits0 = 16;
        h->lSubPixBits = 12;
        h->lOutShift = 2;
        h->lHighlightLevel = 0;
        h->lRunPath = 10;
        h->lHighRampLow = 200;
        h->lCheckRect[2] = W, h->lCheckRect[3] = H;
        // All three frames are made even for a count of two, because preStage reads in[2]
        // regardless. in and out start as copies of one record and so share plane pointers.
        for (int i = 0; i < 3; i++) {
            f[i] = makeFrame(format, W, H);
            in[i] = out[i] = f[i].rec;
        }
    }
    ~PreparedHandle()
    {
        // Buffers go before the handle that holds their pointers.
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    PreparedHandle(const PreparedHandle &) = delete;
    PreparedHandle &operator=(const PreparedHandle &) = delete;

    int32_t preStage(int resultIdx, int32_t *rect = nullptr)
    {
        // The default rectangle is cut to a multiple of 8 across and 2 down: 100 x 51 becomes 96 x
        // 50.
        int32_t full[4] = {0, 0, W & ~7, H & ~1};
        uint8_t *planes[3] = {in[0].ppu8Plane[0], in[1].ppu8Plane[0], in[2].ppu8Plane[0]};
        int32_t ev[3] = {1024, 2048, 4096};
        return QEV_BlendingImageYUYVPreStage(nullptr, h, planes, frames, out, resultIdx, W, H, in[0].pitch[0],
                                             rect ? rect : full, 0, ev, 0, &h->lGlobalOffset[0].dx);
    }

    /* true when p points into one of the frames' own buffers */
    bool insideFrames(const void *p) const
    {
        for (const Frame &fr : f) {
            const uint8_t *b = fr.data.data(), *q = (const uint8_t *)p;
            if (q >= b && q < b + fr.data.size()) return true;
        }
        return false;
    }
};

} // namespace tvtest

#endif
