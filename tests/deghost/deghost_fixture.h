/* Engines, flat brackets and small-image helpers for the front-end tests of
 * the tone road. */
#ifndef TERVANE_TESTS_DEGHOST_DEGHOST_FIXTURE_H
#define TERVANE_TESTS_DEGHOST_DEGHOST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "support/align_scene.h"
#include "support/frames.h"

namespace dgtest {

/* A fresh engine from the constructor, released with the run's buffers. */
struct Engine {
    QEV_EXP_HANDLE *h = nullptr;
    Engine() { EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0); }
    ~Engine()
    {
        if (!h) return;
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

inline int32_t stage1Small(QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *in, int32_t n = 3, QEV_PROCESSCB cb = nullptr,
                           void *user = nullptr)
{
    return QEV_AlignHighDynamicRangeImage_Stage1_Small(nullptr, h, in, nullptr, n, nullptr, 2, 0, cb, user);
}

/* Frames of one luma level each (chroma 128). */
struct FlatBracket {
    tvtest::Frame frames[3];
    OSKV_OFFSCREEN in[3];
    FlatBracket(uint32_t format, int w, int h, const uint8_t (&levels)[3])
    {
        for (int i = 0; i < 3; ++i) {
            frames[i] = tvtest::makeFrame(format, w, h);
            tvtest::fillFrame(frames[i], levels[i]);
            in[i] = frames[i].rec;
        }
    }
};

/* Planar 4:4:4 small images owned by the test, pitch = width. */
struct SmallSet {
    std::vector<uint8_t> data[3];
    OSKV_OFFSCREEN img[3];
    int w, h;
    SmallSet(int w_, int h_) : w(w_), h(h_)
    {
        for (int i = 0; i < 3; ++i) {
            data[i].assign((size_t)3 * w * h, 128);
            img[i] = OSKV_OFFSCREEN{};
            img[i].u32PixelArrayFormat = QEV_FMT_I444;
            img[i].width = w;
            img[i].height = h;
            for (int k = 0; k < 3; ++k) {
                img[i].ppu8Plane[k] = data[i].data() + (size_t)k * w * h;
                img[i].pitch[k] = w;
            }
        }
    }
    uint8_t &at(int frame, int plane, int x, int y) { return img[frame].ppu8Plane[plane][(size_t)y * w + x]; }
    void fill(int frame, int plane, uint8_t v) { std::memset(img[frame].ppu8Plane[plane], v, (size_t)w * h); }
};

/* Roles of the small-image tests: frame 0 low, 1 reference, 2 over. */
inline void setRoles(QEV_EXP_HANDLE *h, int32_t n = 3)
{
    h->lImgIndexLow = 0;
    h->lImgIndex3 = 1;
    h->lImgIndexOver = n == 3 ? 2 : 1;
    h->lImgNum = n;
}

} // namespace dgtest

#endif
