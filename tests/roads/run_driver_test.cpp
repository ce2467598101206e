/*
 * Runs the engine's entry point with scripted functions in place of its road stages, so that what
 * is tested is the driver around them: choice of road, parameter defaults, result copies, buffer
 * release and the crop rectangle. A test writes the answers it wants into the global g, calls
 * frames() to build the records and then run(); the scripted stages note their arguments in g and
 * hand back those answers. The fixture resets g and installs the stages before each test. Inputs
 * and outputs describe the same pixels, so a copy made by the driver shows up directly in the
 * frame data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "roads/run_driver.h"
#include "core/stage.h"
#include "platform/platform.h"
#include "support/frames.h"
#include "support/log_capture.h"

namespace {

/* What the scripted roads saw and what they answer. */
struct Script {
    int alignCalls = 0, tonemapCalls = 0, toneCalls = 0;
    int32_t alignStatus = 0, tonemapStatus = 0, toneStatus = 0;
    // Both roads write these two, so they hold what the latest run passed on; -1 is the value
    // before any stage has run.
    int32_t T = -1, B = -1;
    // By default the reference is already record 2, so a tone run has nothing to copy unless a
    // test picks another index.
    int32_t lImgIndex3 = 2;
    bool reportFirst = false; /* report once at the start, as stage 1 does */
    bool attach = true;       /* attach per-run buffers as the stages do */
    void *reserved = nullptr;
    OSKV_OFFSCREEN *tonemapTarget = nullptr;
    int32_t cbStatus = 0;
};
// Global because the stages are plain functions with fixed signatures and no argument of their own
// for test state.
Script g;

// Overwrites the handle's pointers without looking at them. Tests that run several times on one
// handle therefore depend on the driver having released the previous run's buffers.
void attachSome(QEV_EXP_HANDLE *h)
{
    if (!g.attach) return;
    for (int k = 0; k < 3; k++) h->ppHistY[k] = (uint32_t *)tv_malloc(3072);
    h->pBlockMapStack = (int16_t *)tv_malloc(64);
    h->ppExposureCurve[0] = (uint16_t *)tv_malloc(8192);
}

// Passes the callback's wish to stop back to the stage. Without reportFirst the callback is never
// reached from here, and the stage goes on.
int32_t report(QEV_EXP_HANDLE *h, QEV_PROCESSCB cb)
{
    if (!g.reportFirst) return 0;
    return QEV_Report(h, cb, nullptr);
}

int32_t fakeAlign(MHandle, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *, void *reserved, int32_t, OSKV_OFFSCREEN *,
                  int32_t, void *, int32_t, QEV_PROCESSCB cb, void *)
{
    g.alignCalls++;
    g.reserved = reserved;
    h->lProgress = 0;
    // Buffers go on before the report, so a run cancelled at that report has something for the
    // driver to release.
    attachSome(h);
    if (report(h, cb) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    h->lImgIndex3 = g.lImgIndex3;
    // The handle's order is top, left, bottom, right; the caller's rectangle is expected as left
    // 32, top 16, right 608, bottom 464.
    h->lCropRect[0] = 16, h->lCropRect[1] = 32, h->lCropRect[2] = 464, h->lCropRect[3] = 608;
    return g.alignStatus;
}

// Stands for the second half of the plain road and runs only if the align stage returned 0. The
// byte it writes, 0xEE, differs from the fills 10, 20 and 30, so it can be traced through a later
// copy.
int32_t fakeTonemap(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, int32_t, OSKV_OFFSCREEN *target, int32_t T,
                    int32_t B, QEV_PROCESSCB, void *)
{
    g.tonemapCalls++;
    g.T = T, g.B = B;
    g.tonemapTarget = target;
    /* the result lands in output record 2: mark it */
    if (target->ppu8Plane[0]) target->ppu8Plane[0][0] = 0xEE;
    return g.tonemapStatus;
}

// The tone road is a single stage: it receives strength and brightness itself, where the plain
// road passes them to its second stage.
int32_t fakeTone(MHandle, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *, void *reserved, int32_t, OSKV_OFFSCREEN *, int32_t,
                 void *, int32_t, QEV_PROCESSCB cb, void *, int32_t T, int32_t B)
{
    g.toneCalls++;
    g.T = T, g.B = B;
    g.reserved = reserved;
    attachSome(h);
    if (report(h, cb) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    h->lImgIndex3 = g.lImgIndex3;
    h->lCropRect[0] = 0, h->lCropRect[1] = 0, h->lCropRect[2] = 480, h->lCropRect[3] = 640;
    return g.toneStatus;
}

int32_t cancelCb(int32_t, int32_t, void *) { return g.cbStatus; }

class RunDriver : public testing::Test {
protected:
    void SetUp() override
    {
        g = Script();
        QEV_ROAD_TABLE roads = {fakeAlign, fakeTonemap, fakeTone};
        QEV_SetRoadTable(&roads);
        ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
    }
    void TearDown() override
    {
        QEV_SetRoadTable(nullptr);
        QEV_EXP_Uninit(nullptr, h);
    }
    /* Three NV12 frames filled with 10, 20, 30; output records are copies. */
    void frames(uint32_t fmt = QEV_FMT_NV12, int w = 64, int hgt = 32)
    {
        for (int k = 0; k < 3; k++) {
            f[k] = tvtest::makeFrame(fmt, w, hgt);
            std::fill(f[k].data.begin(), f[k].data.end(), (uint8_t)(10 * (k + 1)));
            in[k] = f[k].rec;
            // Both records point into f[k].data, so writing through out[k] changes the input frame
            // too.
            out[k] = f[k].rec;
        }
    }
    // A null p stands for strength 25, which in modes 2 and 3 means the tone road.
    int32_t run(int32_t mode, QEV_PARAM *p, int32_t idx = 2, QEV_PROCESSCB cb = nullptr, QEV_RECT *r = nullptr)
    {
        return QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, idx, p, mode, cb, r);
    }
    // Looks at a sample of what attachSome sets, including the first and last of the three
    // histograms.
    bool released() const
    {
        return !h->ppHistY[0] && !h->ppHistY[2] && !h->pBlockMapStack && !h->ppExposureCurve[0];
    }
    QEV_EXP_HANDLE *h = nullptr;
    tvtest::Frame f[3];
    OSKV_OFFSCREEN in[3], out[3];
};

} // namespace

// In modes 2 and 3 strength 50 is the border: 49 takes the tone road, 50 the plain one. Modes 0
// and 1 stay on the plain road at low strength, and modes 4 and -1 call no stage yet return 0.
TEST_F(RunDriver, ModeAndStrengthChooseTheRoad)
{
    frames();
    const struct {
        int32_t mode, T;
        int align, tone;
    } cases[] = {
        {0, 25, 1, 0}, {1, 10, 1, 0}, {2, 49, 0, 1}, {2, 50, 1, 0}, {3, 49, 0, 1}, {3, 100, 1, 0}, {4, 25, 0, 0}, {-1, 25, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " T " << c.T);
        g.alignCalls = g.toneCalls = g.tonemapCalls = 0;
        h->lRunPath = 0;
        // 7 is a value no road sets, so finding it afterwards proves the field was left alone. A
        // tone run must replace it: with 1 in mode 3, with 0 in mode 2.
        h->lDeferredResult = 7;
        QEV_PARAM p = {c.T, 0};
        EXPECT_EQ(run(c.mode, &p), 0);
        EXPECT_EQ(g.alignCalls, c.align);
        EXPECT_EQ(g.tonemapCalls, c.align);
        EXPECT_EQ(g.toneCalls, c.tone);
        EXPECT_EQ(h->lRunPath, c.align ? 10 : 0);
        EXPECT_EQ(h->lDeferredResult, c.tone ? (c.mode == 3 ? 1 : 0) : 7);
    }
}

// Strength is kept within 0..100 and otherwise becomes 25; the second parameter is kept within
// -100..100 and otherwise becomes 0. Each is judged alone: -1 with 100 arrives as 25 with 100.
TEST_F(RunDriver, OutOfRangeParametersAreReplacedAndBadArgumentsRefused)
{
    frames();
    const struct {
        bool null;
        int32_t T, B, wantT, wantB;
    } cases[] = {
        {true, 0, 0, 25, 0}, {false, 101, 0, 25, 0}, {false, -1, 100, 25, 100},
        {false, 100, 150, 100, 0}, {false, 0, -101, 0, 0}, {false, 60, -100, 60, -100},
    };
    for (const auto &c : cases) {
        QEV_PARAM p = {c.T, c.B};
        EXPECT_EQ(run(0, c.null ? nullptr : &p), 0);
        EXPECT_EQ(g.T, c.wantT) << c.T;
        EXPECT_EQ(g.B, c.wantB) << c.B;
    }

    /* Refused before anything is touched; a mode outside 0..3 still wins. */
    g.alignCalls = 0;
    EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, nullptr, in, 3, out, 2, nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, h, nullptr, 3, out, 2, nullptr, 0, nullptr, nullptr), 2);
    EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, nullptr, 2, nullptr, 0, nullptr, nullptr), 2);
    for (int32_t n : {0, 1, 4, -3})
        EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, n, out, 2, nullptr, 0, nullptr, nullptr), 2);
    for (int32_t idx : {-1, 3, 1000}) EXPECT_EQ(run(2, nullptr, idx), 2);
    // Every other argument is bad as well, yet the answer is 0, so the mode has to be checked
    // first.
    EXPECT_EQ(QEV_RunAlignHighDynamicRangeImage(nullptr, nullptr, nullptr, 9, nullptr, 9, nullptr, 4, nullptr, nullptr), 0);
    EXPECT_EQ(g.alignCalls, 0);
    EXPECT_EQ(g.toneCalls, 0);
}

TEST_F(RunDriver, ModeOutsideTheTableLeavesEverythingUntouched)
{
    frames();
    std::vector<uint8_t> before = f[0].data;
    QEV_RECT r = {1, 2, 3, 4};
    tvtest::LogCapture cap;
    EXPECT_EQ(run(4, nullptr, 0, nullptr, &r), 0);
    EXPECT_EQ(run(-1, nullptr, 0, nullptr, &r), 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 4);
    EXPECT_EQ(f[0].data, before);
    EXPECT_EQ(h->lRunPath, 0);
    // Two calls, one line each.
    EXPECT_EQ(cap.lines().size(), 2u); /* the entry line only */
    EXPECT_TRUE(cap.has("QEV_RunAlignHighDynamicRangeImage \n", TV_LOG_INFO));
}

TEST_F(RunDriver, PlainRoadCopiesTheResultByFormatInModes2And3)
{
    const struct {
        uint32_t fmt;
        int32_t mode, idx;
        bool copied;
    } cases[] = {
        {QEV_FMT_NV12, 2, 0, true},   {QEV_FMT_NV21, 3, 1, true}, {QEV_FMT_LPI422H, 2, 1, true},
        {QEV_FMT_I420, 2, 0, true},   {QEV_FMT_YUYV, 3, 0, true},  {QEV_FMT_NV12, 0, 0, false},
        {QEV_FMT_NV12, 2, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fmt << std::dec << " mode " << c.mode << " idx " << c.idx);
        frames(c.fmt);
        // Strength 80 keeps modes 2 and 3 on the plain road.
        QEV_PARAM p = {80, 0};
        EXPECT_EQ(run(c.mode, &p, c.idx), 0);
        EXPECT_EQ(g.tonemapTarget, &out[2]);
        const tvtest::Frame &dst = f[c.idx];
        const size_t luma = (size_t)f[2].rec.pitch[0] * f[2].rec.height;
        if (c.copied) {
            EXPECT_EQ(dst.rec.ppu8Plane[0][0], 0xEE);
            // The first byte shows the copy came after tone mapping, the last one that it reached
            // the end of the plane.
            EXPECT_EQ(dst.rec.ppu8Plane[0][luma - 1], 30);
            if (c.fmt != QEV_FMT_YUYV) { /* packed: one plane */
                // Size of plane 1: as large as luma for LPI422H, pitch times half the height for
                // I420, and half of luma for the interleaved 4:2:0 formats.
                const size_t chroma = c.fmt == QEV_FMT_LPI422H ? luma
                                      : c.fmt == QEV_FMT_I420  ? (size_t)f[2].rec.pitch[1] * (f[2].rec.height / 2)
                                                               : luma / 2;
                EXPECT_EQ(dst.rec.ppu8Plane[1][chroma - 1], 30);
            }
        } else if (c.idx != 2) {
            // Without a copy the frame still has its own fill, 10 for index 0. Index 2 is left out
            // because the stage itself marks that record.
            EXPECT_EQ(dst.rec.ppu8Plane[0][0], 10 * (c.idx + 1));
        }
    }
}

TEST_F(RunDriver, ToneRoadCopiesTheReferenceIntoRecordTwoInMode2Only)
{
    frames(QEV_FMT_NV12, 64, 32);
    tvtest::LogCapture cap;
    g.lImgIndex3 = 0;
    g.toneStatus = 0;
    EXPECT_EQ(run(2, nullptr), 0);
    EXPECT_EQ(f[2].data, f[0].data); /* 64 x 32 luma and half as much chroma */
    EXPECT_TRUE(cap.has("h hdr ppu8Plane[0][0]=10\n", TV_LOG_INFO));
    EXPECT_TRUE(cap.has("h hdr lImgIndex=0\n", TV_LOG_INFO));
    EXPECT_TRUE(cap.has("h hdr u32PixelArrayFormat=2049\n", TV_LOG_INFO));
    char line[64];
    // The log line carries the low 32 bits of the address, so the expected text is cut the same
    // way.
    snprintf(line, sizeof line, "h hdr ppu8Plane[1]=0x%x\n", (unsigned)(uintptr_t)f[0].rec.ppu8Plane[1]);
    EXPECT_TRUE(cap.has(line, TV_LOG_INFO));
    EXPECT_TRUE(released());

    /* A failed run leaves the caller's third frame as it was. */
    frames(QEV_FMT_NV12, 64, 32);
    std::vector<uint8_t> third = f[2].data;
    g.toneStatus = 24;
    EXPECT_EQ(run(2, nullptr), 24);
    EXPECT_EQ(f[2].data, third);
    EXPECT_TRUE(released());

    /* The chroma copy stops at half the luma size. */
    frames(QEV_FMT_NV12, 64, 32);
    g.toneStatus = 0;
    out[2].height = 16; /* copies use record 2's height */
    EXPECT_EQ(run(2, nullptr), 0);
    // 16 rows of 64 bytes end at byte 1023, which now holds frame 0's 10; byte 1024 starts row 16
    // and keeps its 30.
    EXPECT_EQ(f[2].data[64 * 16 - 1], 10);
    EXPECT_EQ(f[2].data[64 * 16], 30);

    /* Reference already in record 2, or mode 3: nothing is copied. */
    frames();
    g.lImgIndex3 = 2;
    g.toneStatus = 0;
    third = f[2].data;
    EXPECT_EQ(run(2, nullptr), 0);
    EXPECT_EQ(f[2].data, third);
    // A reference outside record 2 would be copied in mode 2, so here the mode alone prevents it.
    g.lImgIndex3 = 1;
    cap.clear();
    EXPECT_EQ(run(3, nullptr), 0);
    EXPECT_EQ(f[2].data, third);
    EXPECT_FALSE(cap.has("h hdr lImgIndex=1\n"));
}

/* A tone run that fails before stage 1 has assigned the roles copies
 * nothing, whatever an earlier run left in the roles; each road marks the
 * handle as its own. */
int32_t failingToneRoad(MHandle, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *, void *, int32_t, OSKV_OFFSCREEN *, int32_t,
                        void *, int32_t, QEV_PROCESSCB, void *, int32_t, int32_t)
{
    g.toneCalls++;
    g.lImgIndex3 = h->lImgIndex3; /* what the road found */
    // T is borrowed to carry the run path, as lImgIndex3 is used here to report a value instead of
    // supplying one.
    g.T = h->lRunPath;
    return QEV_OK;
}

// The road returns 0 without assigning roles, so the driver goes on to its copy step. Had the
// stale 0 survived, frame 0 would land in record 2; the neutral value 2 makes that step do
// nothing.
TEST_F(RunDriver, ToneRunStartsWithNeutralRolesAndItsOwnRunPath)
{
    frames(QEV_FMT_NV12, 64, 32);
    std::vector<uint8_t> third = f[2].data;
    QEV_PARAM plain = {60, 0};
    EXPECT_EQ(run(0, &plain), 0);
    EXPECT_EQ(h->lRunPath, 10);
    h->lImgIndex3 = 0; /* stale roles of an earlier run */
    QEV_ROAD_TABLE t = {fakeAlign, fakeTonemap, failingToneRoad};
    QEV_SetRoadTable(&t);
    // The plain run marked this frame's first byte with 0xEE, so the original content is put back
    // before the comparison.
    f[2].data = third;
    EXPECT_EQ(run(2, nullptr), 0);
    EXPECT_EQ(g.lImgIndex3, 2);
    EXPECT_EQ(g.T, 0);
    EXPECT_EQ(f[2].data, third);
}

TEST_F(RunDriver, BuffersAreReleasedOnEveryPathAndTheRectangleOnlyOnSuccess)
{
    frames();
    QEV_RECT r = {-1, -1, -1, -1};
    QEV_PARAM plain = {60, 0};

    g.alignStatus = 4;
    EXPECT_EQ(run(0, &plain, 2, nullptr, &r), 4);
    EXPECT_TRUE(released());
    EXPECT_EQ(g.tonemapCalls, 0);
    EXPECT_EQ(r.left, -1);

    g.alignStatus = 0;
    g.tonemapStatus = 3;
    // Mode 2 with index 0 would copy on success, which makes the missing mark in frame 0
    // meaningful.
    EXPECT_EQ(run(2, &plain, 0, nullptr, &r), 3);
    EXPECT_TRUE(released());
    EXPECT_NE(f[0].data[0], 0xEE); /* no copy after a failed tone map */

    /* A cancel at the first report ends the run with 6, released. */
    g.tonemapStatus = 0;
    g.reportFirst = true;
    g.cbStatus = 6;
    g.alignCalls = g.tonemapCalls = 0;
    EXPECT_EQ(run(0, &plain, 2, cancelCb, &r), 6);
    EXPECT_EQ(g.tonemapCalls, 0);
    EXPECT_TRUE(released());
    // Null parameters switch to the tone road, so cancelling is covered on both roads.
    EXPECT_EQ(run(2, nullptr, 2, cancelCb, &r), 6);
    EXPECT_TRUE(released());
    EXPECT_EQ(r.left, -1);

    /* Success: the crop rectangle, reordered to left, top, right, bottom. */
    g.cbStatus = 5; /* any value other than 6 goes on */
    EXPECT_EQ(run(0, &plain, 2, cancelCb, &r), 0);
    EXPECT_TRUE(released());
    EXPECT_EQ(r.left, 32);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right, 608);
    EXPECT_EQ(r.bottom, 464);
    // The remainders of these non-negative edges can only add up to 0 if each edge is a multiple
    // of 16.
    EXPECT_EQ(r.left % 16 + r.top % 16 + r.right % 16 + r.bottom % 16, 0);
    ASSERT_NE(g.reserved, nullptr); /* zeroed block behind the reserved pointer */
    EXPECT_EQ(QEV_ProcessFrames(nullptr, h, in, 1, nullptr, 0), 0);
}
