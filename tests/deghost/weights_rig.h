/* An engine handle filled as the tone road's front end leaves it before the
 * deghost driver: frame roles low 0, reference 1, over 2; block thumbnails
 * in pBlockMapStack; 1/8-size small images, their aligned copies, the luma
 * delta maps, the blend-region mask and the two difference masks. Tests set
 * the pixel values they need. */
#ifndef TERVANE_TESTS_DEGHOST_WEIGHTS_RIG_H
#define TERVANE_TESTS_DEGHOST_WEIGHTS_RIG_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace dgtest {

enum { LOW = 0, REF = 1, OVER = 2 };

template <typename T>
T *heap(size_t n, int fill = 0)
{
    T *p = (T *)tv_malloc(n * sizeof(T) + 16);
    memset(p, fill, n * sizeof(T) + 16);
    return p;
}

struct Rig {
    QEV_EXP_HANDLE *h = nullptr;
    int fw, fh;   /* frame size */
    int W, H;     /* bordered cell grid */
    int sw, sh;   /* small-image size */

    Rig(int frameW, int frameH) : fw(frameW), fh(frameH)
    {
        EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
        W = (fw + 31) / 32 + 2;
        H = (fh + 31) / 32 + 2;
        sw = fw / 16 * 2;
        sh = fh / 16 * 2;
        h->lWidth = fw;
        h->lHeight = fh;
        h->lImgNum = 3;
        h->lCellMapW = W;
        h->lCellMapH = H;
        h->lStatMapW = W - 2;
        h->lStatMapH = H - 2;
        h->lImgIndexLow = LOW;
        h->lImgIndex3 = REF;
        h->lImgIndexOver = OVER;
        h->pBlockMapStack = heap<int16_t>((size_t)12 * W * H);
        h->pSmallImgList = heap<OSKV_OFFSCREEN>(3);
        for (int k = 0; k < 3; ++k) {
            OSKV_OFFSCREEN &r = h->pSmallImgList[k];
            r.u32PixelArrayFormat = QEV_FMT_I444;
            r.width = sw;
            r.height = sh;
            r.ppu8Plane[0] = heap<uint8_t>((size_t)3 * sw * sh);
            r.ppu8Plane[1] = r.ppu8Plane[0] + sw * sh;
            r.ppu8Plane[2] = r.ppu8Plane[1] + sw * sh;
            r.pitch[0] = r.pitch[1] = r.pitch[2] = sw;
            EXPECT_EQ(QEV_CreateImage_UKL(&h->pScaleDstImg[k], sw, sh, QEV_FMT_I444, nullptr), 0);
        }
        int32_t *d = heap<int32_t>((size_t)3 * sw * sh);
        for (int k = 0; k < 3; ++k) h->ppDeltaY[k] = d + (size_t)k * sw * sh;
        h->pBlendMask = heap<uint16_t>((size_t)sw * sh);
        h->ppDiffMask[0] = heap<uint8_t>((size_t)sw * sh);
        h->ppDiffMask[1] = heap<uint8_t>((size_t)sw * sh);
        h->pFusedSmallImg = heap<OSKV_OFFSCREEN>(1);
        *h->pFusedSmallImg = h->pSmallImgList[0];
        h->pFusedSmallImg->ppu8Plane[0] = heap<uint8_t>((size_t)3 * sw * sh);
    }
    ~Rig()
    {
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
        tv_free(h->ppDiffMask[0]);
        tv_free(h->ppDiffMask[1]);
        h->ppDiffMask[0] = h->ppDiffMask[1] = nullptr;
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    /* Compact thumbnail of frame k (row pitch W - 2). */
    int16_t &thumb(int k, int bx, int by) { return h->pBlockMapStack[(size_t)k * W * H + by * (W - 2) + bx]; }
    void fillThumb(int k, int v)
    {
        for (int by = 0; by < H - 2; ++by)
            for (int bx = 0; bx < W - 2; ++bx) thumb(k, bx, by) = (int16_t)v;
    }
    uint8_t *aligned(int k) { return h->pScaleDstImg[k]->ppu8Plane[0]; }
    int alignedPitch(int k) { return h->pScaleDstImg[k]->pitch[0]; }
    uint8_t *small(int k) { return h->pSmallImgList[k].ppu8Plane[0]; }
    uint8_t *fused() { return h->pFusedSmallImg->ppu8Plane[0]; }
    void fillDelta(int k, int32_t v)
    {
        for (int i = 0; i < sw * sh; ++i) h->ppDeltaY[k][i] = v;
    }
    void fillAligned(int k, int v)
    {
        for (int y = 0; y < sh; ++y) memset(aligned(k) + y * alignedPitch(k), v, sw);
    }
    /* Small pixels [x0, x0 + n) x [y0, y0 + n) of frame k's aligned luma. */
    void alignedSquare(int k, int x0, int y0, int n, int v)
    {
        for (int y = y0; y < y0 + n && y < sh; ++y)
            for (int x = x0; x < x0 + n && x < sw; ++x) aligned(k)[y * alignedPitch(k) + x] = (uint8_t)v;
    }
    uint16_t weight(int k, int x, int y) const { return h->ppThumbWeight[k][y * W + x]; }
};

/* ppThumbWeight entries. */
enum { W_LOW = 0, W_OVER = 1, W_REF = 2 };

inline int32_t runChain(Rig &r, std::vector<int32_t> *smooth = nullptr)
{
    return QEV_Deghost_HardMask_New(nullptr, r.h, r.h->pSmallImgList, r.h->ppDeltaY[0], r.h->ppDeltaY[1],
                                    r.h->ppDeltaY[2], smooth ? smooth->data() : nullptr);
}

/* A 640 x 480 frame: 22 x 17 cells, 80 x 60 small pixels, all cells sampled. */
struct Scene {
    Rig r{640, 480};
    Scene(int R, int L, int O, int alignedAll)
    {
        r.fillThumb(REF, R);
        r.fillThumb(LOW, L);
        r.fillThumb(OVER, O);
        for (int k = 0; k < 3; ++k) r.fillAligned(k, alignedAll);
    }
};

} // namespace dgtest

#endif
