// The whole-image drivers: measure, align on one thread and fuse, then tone
// map in one pass, against a run of the plain road on the same bracket.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;
using tvtest::Frame;

struct Engine {
    QEV_EXP_HANDLE *h = nullptr;
    Engine() { EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0); }
    ~Engine()
    {
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
};

struct Reports {
    std::vector<int32_t> seen;
    int32_t cancelAt = -1; /* index of the report answered with 6 */
    static int32_t cb(int32_t p, int32_t, void *u)
    {
        Reports *r = static_cast<Reports *>(u);
        r->seen.push_back(p);
        return (int32_t)r->seen.size() - 1 == r->cancelAt ? QEV_ERR_CANCEL : 0;
    }
};

/* The tables the plain road picks for strength 25: contrast 10, no extra
 * saturation, brightness 0, local gain 35. */
const QEV_TONEPARAM kTone = {0, 35, 0, 0, 10};

int luma(const Frame &f, int x, int y)
{
    return f.data[(size_t)y * f.pitch + (f.format == QEV_FMT_YUYV ? 2 * x : x)];
}

double meanLuma(const Frame &f, int x0, int x1, int y0, int y1)
{
    double s = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) s += luma(f, x, y);
    return s / ((double)(x1 - x0) * (y1 - y0));
}

} // namespace

TEST(WholeImageDrivers, FuseAndToneMapLikeThePlainRoad)
{
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_I420, QEV_FMT_YUYV}) {
        SCOPED_TRACE(::testing::Message() << std::hex << fmt);
        Bracket a = tvtest::makeBracket(fmt, 640, 480, 2.0);
        Bracket b = tvtest::makeBracket(fmt, 640, 480, 2.0);
        const Frame mid = a.frames[1];

        // The plain road at strength 25 on one copy.
        {
            Engine e;
            OSKV_OFFSCREEN in[3], out[3];
            std::memcpy(in, a.in, sizeof in);
            std::memcpy(out, a.in, sizeof out);
            QEV_PARAM p = {25, 0};
            ASSERT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, e.h, in, 3, out, 2, &p, 1, nullptr, nullptr), 0);
        }
        // The whole-image drivers on the other.
        Engine e;
        OSKV_OFFSCREEN in[3], out[3];
        std::memcpy(in, b.in, sizeof in);
        std::memcpy(out, b.in, sizeof out);
        QEV_RECT rect = {-1, -1, -1, -1};
        Reports r;
        ASSERT_EQ(QEV_AlignMultiExposureImage(nullptr, e.h, in, 3, out, 2, 0, &rect, Reports::cb, &r), 0);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, 640);
        EXPECT_EQ(rect.bottom, 480);
        // One report per frame and one before the alignment, which reports on.
        ASSERT_GE(r.seen.size(), 4u);
        EXPECT_EQ((std::vector<int32_t>(r.seen.begin(), r.seen.begin() + 4)), (std::vector<int32_t>{0, 2, 4, 6}));
        Reports t;
        ASSERT_EQ(QEV_RunHighDynamicRangeImage(nullptr, e.h, out, 3, 0, &out[2], &kTone, Reports::cb, &t), 0);
        ASSERT_FALSE(t.seen.empty());
        EXPECT_EQ(t.seen.back(), 100);
        EXPECT_EQ(e.h->pBlockMapStack, nullptr); // the run's buffers are released

        // Comparable results: the same lift in the dark corner, and a small
        // mean difference over the whole luma plane.
        const Frame &ra = a.frames[2], &rb = b.frames[2];
        const double darkA = meanLuma(ra, 12, 128, 350, 470), darkB = meanLuma(rb, 12, 128, 350, 470);
        EXPECT_GT(darkB, meanLuma(mid, 12, 128, 350, 470) + 3.0);
        EXPECT_LT(std::fabs(darkA - darkB), 6.0) << darkA << " " << darkB;
        double diff = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                diff += std::abs(luma(ra, x, y) - luma(rb, x, y));
        EXPECT_LT(diff / (640.0 * 480.0), 4.0);
    }
}

TEST(WholeImageDrivers, EveryFusedFormatFusesWithoutToneMapping)
{
    // I422H is fused here but has no whole-image tone map behind this
    // driver; 0x503 is measured and aligned but not fused.
    for (uint32_t fmt : {QEV_FMT_I422H, QEV_FMT_LPI422H, QEV_FMT_UYVY}) {
        SCOPED_TRACE(::testing::Message() << std::hex << fmt);
        Bracket b = tvtest::makeBracket(fmt == QEV_FMT_UYVY ? (uint32_t)QEV_FMT_YUYV : fmt, 320, 256, 2.0);
        for (auto &r : b.in) r.u32PixelArrayFormat = fmt;
        Engine e;
        OSKV_OFFSCREEN out[3];
        std::memcpy(out, b.in, sizeof out);
        EXPECT_EQ(QEV_AlignMultiExposureImage(nullptr, e.h, b.in, 3, out, 2, 0, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(e.h->lImgNum, 3);
    }
}

TEST(WholeImageDrivers, ArgumentsCancelAndStatuses)
{
    Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 320, 256, 2.0);
    // Frame counts outside 2..3 are refused before any field is written.
    for (int32_t n : {0, 1, 4, 100}) {
        Engine e;
        e.h->lGlobalOffset[2].dx = 7;
        EXPECT_EQ(QEV_AlignMultiExposureImage(nullptr, e.h, b.in, n, b.in, 2, 0, nullptr, nullptr, nullptr),
                  QEV_ERR_PARAM);
        EXPECT_EQ(e.h->lGlobalOffset[2].dx, 7);
        EXPECT_EQ(e.h->lImgNum, 0);
    }
    {
        // A cancel at the first frame: nothing measured.
        Engine e;
        Reports r;
        r.cancelAt = 0;
        EXPECT_EQ(QEV_AlignMultiExposureImage(nullptr, e.h, b.in, 3, b.in, 2, 0, nullptr, Reports::cb, &r),
                  QEV_ERR_CANCEL);
        EXPECT_EQ(e.h->ppHistY[0], nullptr);
    }
    {
        // Two frames: the alignment sets only its constants, so the offsets
        // stay 0 and no combine-block maps exist for the fusion to weight
        // by: the missing maps are reported.
        Engine e;
        Bracket two = tvtest::makeBracket(QEV_FMT_NV12, 320, 256, 2.0);
        EXPECT_EQ(QEV_AlignMultiExposureImage(nullptr, e.h, two.in, 2, two.in, 1, 0, nullptr, nullptr, nullptr),
                  QEV_ERR_NOMEM);
        EXPECT_EQ(e.h->lAlignBlock, 256);
        EXPECT_EQ(e.h->lGlobalOffset[0].dx, 0);
        EXPECT_EQ(e.h->ppGridOffsetX[0], nullptr);
    }
    {
        // Gray frames have no exposure value.
        Engine e;
        OSKV_OFFSCREEN in[3];
        std::memcpy(in, b.in, sizeof in);
        for (auto &r : in) r.u32PixelArrayFormat = QEV_FMT_GRAY;
        EXPECT_EQ(QEV_AlignMultiExposureImage(nullptr, e.h, in, 3, in, 2, 0, nullptr, nullptr, nullptr),
                  QEV_ERR_FORMAT);
    }
    {
        // Tone map without a fused frame: the missing buffers are reported
        // instead of a success with the output unwritten.
        Engine e;
        OSKV_OFFSCREEN out = b.in[2];
        Reports r;
        EXPECT_EQ(QEV_RunHighDynamicRangeImage(nullptr, e.h, b.in, 3, 0, &out, &kTone, Reports::cb, &r),
                  QEV_ERR_NOMEM);
        EXPECT_TRUE(r.seen.empty());
        // An output format without a tone map still releases and reports 100.
        out.u32PixelArrayFormat = QEV_FMT_GRAY;
        EXPECT_EQ(QEV_RunHighDynamicRangeImage(nullptr, e.h, b.in, 3, 0, &out, &kTone, Reports::cb, &r), 0);
        EXPECT_EQ(r.seen, std::vector<int32_t>{100});
        EXPECT_EQ(e.h->lProgress, 100);
        r.cancelAt = 1;
        EXPECT_EQ(QEV_RunHighDynamicRangeImage(nullptr, e.h, b.in, 3, 0, &out, &kTone, Reports::cb, &r),
                  QEV_ERR_CANCEL);
        EXPECT_EQ(QEV_RunHighDynamicRangeImage(nullptr, e.h, b.in, 5, 0, &out, &kTone, nullptr, nullptr),
                  QEV_ERR_PARAM);
    }
}
