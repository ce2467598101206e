// Frames too small for the block grid are refused with status 2 at the start
// of both roads' first stage, and by the device entry points as bad geometry;
// the smallest frames the grid supports (16 rows and columns, half a 32-pixel
// statistics block) run on both roads and give a non-empty result.
#define TVH_ENTRY_VARIABLES 1

#include <gtest/gtest.h>

#include "roads/fenced_frames.h"
#include "support/log_capture.h"
#include "tervane_hdr.h"

namespace {

using tvtest::FencedFrames;

struct Road {
    int mode, strength;
};
const Road kRoads[] = {{1, 75}, {2, 30}};

int32_t runEngine(FencedFrames &f, Road r, int idx, QEV_RECT *rect)
{
    QEV_EXP_HANDLE *eh = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &eh) != QEV_OK) return -1;
    OSKV_OFFSCREEN in[3], out[3];
    memcpy(in, f.rec, sizeof in);
    memcpy(out, f.rec, sizeof out);
    QEV_PARAM param = {r.strength, 0};
    const int32_t st = QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, idx, &param, r.mode, nullptr, rect);
    QEV_EXP_Uninit(nullptr, eh);
    return st;
}

} // namespace

TEST(SmallFrames, BelowTheBlockGridBothRoadsRefuseWithStatusTwo)
{
    const struct {
        int w, h;
    } sizes[] = {{79, 1}, {2, 2}, {8, 8}, {100000, 2}, {15, 64}, {64, 15}, {15, 15}};
    for (auto s : sizes)
        for (Road r : kRoads)
            for (int idx : {0, 2}) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " mode " << r.mode << " result " << idx);
                FencedFrames f(QEV_FMT_NV12, s.w, s.h);
                const std::vector<uint8_t> before(f.frames[2], f.frames[2] + f.buf[2]->size());
                QEV_RECT rect = {-1, -1, -1, -1};
                EXPECT_EQ(runEngine(f, r, idx, &rect), QEV_ERR_PARAM);
                EXPECT_EQ(rect.left, -1);
                EXPECT_TRUE(std::equal(before.begin(), before.end(), f.frames[2]));
            }
}

TEST(SmallFrames, TheSmallestGridRunsOnBothRoads)
{
    const struct {
        int w, h;
    } sizes[] = {{16, 16}, {17, 16}, {16, 17}, {100000, 16}, {16, 1000}};
    for (auto s : sizes)
        for (Road r : kRoads)
            for (int idx : {0, 2}) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " mode " << r.mode << " result " << idx);
                FencedFrames f(QEV_FMT_NV12, s.w, s.h, (s.w + 1) & ~1);
                QEV_RECT rect = {0, 0, 0, 0};
                EXPECT_EQ(runEngine(f, r, idx, &rect), QEV_OK);
                EXPECT_GT(rect.right, rect.left);
                EXPECT_GT(rect.bottom, rect.top);
            }
}

/* The device entry points refuse such frames as bad geometry before any
 * engine exists: the input error is logged and nothing is written. */
TEST(SmallFrames, DeviceEntryPointsRefuseThemAsBadGeometry)
{
    const struct {
        int w, h;
    } sizes[] = {{79, 1}, {2, 2}, {8, 8}, {100000, 2}, {15, 64}, {64, 15}};
    for (auto s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        for (int idx : {0, 2}) {
            FencedFrames f(QEV_FMT_NV12, s.w, s.h);
            memset(f.out(), 7, f.buf[3]->size());
            tvtest::LogCapture cap;
            lResultImgNumber = idx;
            EXPECT_EQ(Tervane_HDR(s.w, s.h, s.w, 0, f.frames, f.out()), 0);
            lResultImgNumber = 2;
            EXPECT_TRUE(cap.has("--- ORVOHDR input error ---"));
            EXPECT_EQ(f.out()[0], 7);
        }
        FencedFrames f(QEV_FMT_NV12, s.w, s.h);
        memset(f.out(), 7, f.buf[3]->size());
        tvtest::LogCapture cap;
        EXPECT_EQ(ORVOHDR(s.w, s.h, s.w, s.h, f.frames[0], f.frames[1], f.frames[2], f.out(), 0, 100), 0);
        EXPECT_TRUE(cap.has("--- ORVOHDR input error ---"));
        EXPECT_EQ(f.out()[0], 7);
    }
}
