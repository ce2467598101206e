/*
 * Drives the small-image part of stage 1 through stage1Small and then checks the local step that
 * reuses its results. The first half runs brackets of known shift or known flat level and compares
 * small images, offsets, histograms, exposures and map sizes with values worked out by hand. The
 * second half covers refused input, failing allocations, cancellation and a thread that will not
 * start. The local step needs the buffers that stage1Small leaves in the handle, so its tests run
 * that first, except where they check the error for missing planes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/stage.h"
#include "deghost/deghost_fixture.h"
#include "platform/platform.h"

using dgtest::Engine;
using dgtest::FlatBracket;
using dgtest::stage1Small;

namespace {

/* The small image the downscale makes of one frame, for comparison. */
struct Reduced {
    OSKV_OFFSCREEN img{};
    // Calls the downscale with the same source record the stage was given, so the comparison can
    // be exact. A constructor cannot use ASSERT, which returns from the function, hence EXPECT.
    explicit Reduced(const OSKV_OFFSCREEN &src) { EXPECT_EQ(KRD_ScaleCropImage(nullptr, &src, &img, nullptr, 8, 1), 0); }
    // The three planes are one block that starts at plane 0, so one free releases them all. A copy
    // of this struct would free the block twice; keep it a local object.
    ~Reduced() { MMemFree(nullptr, img.ppu8Plane[0]); }
};

// Compares width bytes of each row and steps by each image's own pitch, so row padding cannot
// cause a mismatch. ASSERT leaves only this helper: the calling test goes on after a failure.
void expectSmallEquals(const OSKV_OFFSCREEN &got, const OSKV_OFFSCREEN &want)
{
    // The sizes are settled first because the row loop uses the size of got to read both images.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < got.height; ++y)
            ASSERT_EQ(std::memcmp(got.ppu8Plane[k] + (size_t)y * got.pitch[k],
                                  want.ppu8Plane[k] + (size_t)y * want.pitch[k], (size_t)got.width),
                      0)
                << "plane " << k << " row " << y;
}

struct Progress {
    int calls = 0;
    // Zero-based number of the report to refuse; -1 never matches, since calls starts at 0 and
    // only grows.
    int cancelAt = -1;
};

int32_t onProgress(int32_t, int32_t, void *user)
{
    Progress *p = static_cast<Progress *>(user);
    // Compares the count before this call: with cancelAt = 2, reports 0 and 1 are accepted and the
    // third returns the cancel status.
    return p->calls++ == p->cancelAt ? QEV_ERR_CANCEL : 0;
}

} // namespace

TEST(Stage1Small, BuildsSmallImagesMeasuresAndAlignsForTheSemiPlanarFormats)
{
    struct Case {
        uint32_t format;
        int w, h;
    };
    // 648 x 472 is a multiple of 8 but not of 16: the small image is (648 / 16) * 2 = 80 by (472 /
    // 16) * 2 = 58, while the histogram takes 81 * 59 = 4779 samples.
    const Case cases[] = {{QEV_FMT_NV12, 640, 480}, {QEV_FMT_NV21, 648, 472}, {QEV_FMT_LPI422H, 640, 480}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " " << c.w << "x" << c.h);
        tvtest::Bracket b = tvtest::makeNoiseBracket(c.format, c.w, c.h, {6, -4}, {-10, 8}, 2.0);
        /* Input order over, low, reference: the slots follow the roles. */
        OSKV_OFFSCREEN in[3] = {b.in[2], b.in[0], b.in[1]};
        Engine e;
        ASSERT_EQ(stage1Small(e.h, in), 0);
        EXPECT_EQ(e.h->lImgIndexOver, 0);
        EXPECT_EQ(e.h->lImgIndexLow, 1);
        EXPECT_EQ(e.h->lImgIndex3, 2);
        // Offsets are stored by role, slot 0 for the low frame and slot 1 for the over frame,
        // whatever the input order. The expected values are the two shifts the bracket was built
        // with.
        EXPECT_EQ(e.h->lGlobalOffset[0].dx, 6);
        EXPECT_EQ(e.h->lGlobalOffset[0].dy, -4);
        EXPECT_EQ(e.h->lGlobalOffset[1].dx, -10);
        EXPECT_EQ(e.h->lGlobalOffset[1].dy, 8);
        EXPECT_EQ(e.h->lProgress, 3);
        EXPECT_EQ(e.h->lSubPixBits0, 16);
        EXPECT_EQ(e.h->lCellsPerBlock, 8);
        // The handle keeps the caller's array itself, not a copy, so the array has to outlive the
        // handle's use of it.
        EXPECT_EQ(e.h->pInputImgList, in);
        for (int i = 0; i < 3; ++i) {
            const OSKV_OFFSCREEN &s = e.h->pSmallImgList[i];
            EXPECT_EQ(s.u32PixelArrayFormat, (uint32_t)QEV_FMT_I444);
            EXPECT_EQ(s.width, (c.w / 16) * 2);
            EXPECT_EQ(s.height, (c.h / 16) * 2);
            EXPECT_EQ(s.pitch[0], s.width);
            /* One block, planes consecutive. */
            EXPECT_EQ(s.ppu8Plane[1], s.ppu8Plane[0] + (size_t)s.width * s.height);
            EXPECT_EQ(s.ppu8Plane[2], s.ppu8Plane[1] + (size_t)s.width * s.height);
            Reduced want(in[i]);
            expectSmallEquals(s, want.img);
            /* The measures filled histogram and curve for every frame. */
            uint32_t total = 0;
            for (int k = 0; k < 256; ++k) total += e.h->ppHistY[i][k];
            // One sample for each started 8 x 8 block, so both dimensions round up here, while the
            // small image size rounds down to an even number.
            EXPECT_EQ(total, (uint32_t)(((c.w + 7) / 8) * ((c.h + 7) / 8)));
            EXPECT_EQ(e.h->ppHistU[i], e.h->ppHistY[i] + 256);
            EXPECT_NE(e.h->ppExposureCurve[i], nullptr);
        }
    }
}

TEST(Stage1Small, GeometryOfAFrameThatIsNotAMultipleOfTheBlocks)
{
    const uint8_t levels[3] = {40, 100, 200};
    FlatBracket b(QEV_FMT_NV12, 100, 60, levels);
    Engine e;
    ASSERT_EQ(stage1Small(e.h, b.in), 0);
    EXPECT_EQ(e.h->lStatMapW, 4);
    EXPECT_EQ(e.h->lStatMapH, 2);
    EXPECT_EQ(e.h->lCheckRect[2], 100);
    EXPECT_EQ(e.h->lCheckRect[3], 60);
    // 100 / 16 = 6 and 60 / 16 = 3, each doubled: 12 x 6. The rest of the frame has no small
    // pixels, yet the check rectangle above still spans all 100 x 60.
    EXPECT_EQ(e.h->pSmallImgList[0].width, 12);
    EXPECT_EQ(e.h->pSmallImgList[0].height, 6);
    /* Flat frames scale to their own level. */
    for (int i = 0; i < 3; ++i) {
        const OSKV_OFFSCREEN &s = e.h->pSmallImgList[i];
        for (int k = 0; k < 12 * 6; ++k) ASSERT_NEAR(s.ppu8Plane[0][k], levels[i], 1);
    }
}

TEST(Stage1Small, ExposuresAreTooCloseOnlyWhenEveryPairIsWithinTheRatio)
{
    /* Flat frames give EV = 880.64 / degamma(level): 40, 41, 42 are 10.12,
     * 9.68 and 9.27 (differences far above 0.15, ratios below 1.15); 44 is
     * 8.55, a ratio of 1.18 to 10.12. */
    struct Case {
        // With n = 2 the third level is only a filler and takes no part in the result.
        uint8_t levels[3];
        int32_t n;
        int32_t status;
    };
    // In {40, 41, 44} the neighbours are close (10.12 / 9.68 = 1.05, 9.68 / 8.55 = 1.13) and only
    // the outer pair passes 1.15, which is enough to accept the bracket.
    const Case cases[] = {
        {{40, 41, 42}, 3, QEV_ERR_EXPOSURE},
        {{40, 41, 44}, 3, 0},  /* one pair apart is enough */
        {{41, 40, 41}, 3, QEV_ERR_EXPOSURE},
        {{100, 103, 106}, 3, QEV_ERR_EXPOSURE}, /* 1.72, 1.62, 1.52: a difference of 0.20, ratio 1.13 */
        {{100, 103, 108}, 3, 0},                 /* 1.72 / 1.46 = 1.18 */
        {{40, 41, 0}, 2, QEV_ERR_EXPOSURE},
        {{40, 44, 0}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.levels[0]) << " " << int(c.levels[1]) << " " << int(c.levels[2])
                                        << " n " << c.n);
        FlatBracket b(QEV_FMT_NV12, 320, 240, c.levels);
        Engine e;
        // EXPECT, not ASSERT, so that the exposures and small images are still checked after a
        // wrong status.
        EXPECT_EQ(stage1Small(e.h, b.in, c.n), c.status);
        /* The premise: every sample counts, so the values are exact. */
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ(e.h->lExposureQ10[i], (int32_t)(880.64 / QEV_Degamma_Table[c.levels[i]] * 1024.0 + 0.5));
        /* The small images are complete either way. */
        EXPECT_NEAR(e.h->pSmallImgList[0].ppu8Plane[0][0], c.levels[0], 1);
    }
}

TEST(Stage1Small, FormatsWithoutADownscaleGetZeroSmallImagesAndTheirGeometry)
{
    const uint8_t levels[3] = {40, 100, 200};
    const uint32_t formats[] = {QEV_FMT_YUYV, QEV_FMT_UYVY, QEV_FMT_I420B};
    for (uint32_t f : formats) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        FlatBracket b(f, 320, 240, levels);
        Engine e;
        ASSERT_EQ(stage1Small(e.h, b.in), 0);
        for (int i = 0; i < 3; ++i) {
            const OSKV_OFFSCREEN &s = e.h->pSmallImgList[i];
            ASSERT_EQ(s.width, 40);
            // Runs through all three planes from the pointer of plane 0, which works because they
            // follow each other without gaps: 3 planes of 40 x 30.
            for (int k = 0; k < 3 * 40 * 30; ++k) ASSERT_EQ(s.ppu8Plane[0][k], 0);
        }
        /* Aligned or not, the block maps and grids have their geometry. */
        EXPECT_EQ(e.h->lCellMapW, 12);
        EXPECT_EQ(e.h->lCellMapH, 10);
        EXPECT_EQ(e.h->lGridW, 4);
        EXPECT_EQ(e.h->lGridH, 3);
        ASSERT_NE(e.h->ppGridOffsetX[0], nullptr);
        ASSERT_NE(e.h->ppGridOffsetY[1], nullptr);
    }
}

TEST(Stage1Small, TwoFramesKeepThreeRecordsAndTheGeometry)
{
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 640, 480, {8, 8}, {}, 2.0);
    Engine e;
    e.h->lDeghostShift[0] = 7; /* left from an earlier run */
    ASSERT_EQ(stage1Small(e.h, b.in, 2), 0);
    EXPECT_EQ(e.h->lImgIndexLow, 0);
    EXPECT_EQ(e.h->lImgIndexOver, 1);
    // The list still has three records; the third is empty, so code that walks all of them must
    // expect a null plane.
    EXPECT_EQ(e.h->pSmallImgList[2].ppu8Plane[0], nullptr);
    EXPECT_EQ(e.h->pSmallImgList[2].width, 0);
    // The frames are 8, 8 apart, yet the offset stays 0 with two frames.
    EXPECT_EQ(e.h->lGlobalOffset[0].dx, 0);
    EXPECT_EQ(e.h->lCellMapW, 22);
    EXPECT_EQ(e.h->lGridW, 5);
    // The value planted above must be gone: the stage resets the shifts even when it finds none.
    EXPECT_EQ(e.h->lDeghostShift[0], 0);
    ASSERT_NE(e.h->ppGridOffsetX[0], nullptr);
    for (int k = 0; k < 5 * 4; ++k) EXPECT_EQ(e.h->ppGridOffsetX[0][k], 0);
}

TEST(Stage1Small, RejectsCountsAndFormatsItCannotMeasure)
{
    const uint8_t levels[3] = {40, 100, 200};
    FlatBracket b(QEV_FMT_NV12, 64, 64, levels);
    Engine e;
    EXPECT_EQ(stage1Small(e.h, b.in, 1), QEV_ERR_PARAM);
    EXPECT_EQ(stage1Small(e.h, b.in, 4), QEV_ERR_PARAM);
    EXPECT_EQ(stage1Small(e.h, nullptr), QEV_ERR_PARAM);
    // The refused calls must leave no record list behind, so the checks come before its
    // allocation.
    EXPECT_EQ(e.h->pSmallImgList, nullptr);
    // The records are copied but still point at the planes that b owns; only the format differs.
    OSKV_OFFSCREEN gray[3] = {b.in[0], b.in[1], b.in[2]};
    for (auto &r : gray) r.u32PixelArrayFormat = QEV_FMT_GRAY;
    EXPECT_EQ(stage1Small(e.h, gray), QEV_ERR_FORMAT);
    EXPECT_EQ(e.h->pSmallImgList, nullptr);
}

TEST(Stage1Small, AFailedAllocationEndsTheStageBeforeAnyWorker)
{
    const uint8_t levels[3] = {40, 100, 200};
    FlatBracket b(QEV_FMT_NV12, 320, 240, levels);
    /* Block planes, scratch, record list, three planes, three histograms,
     * three curves: 12 allocations. */
    for (long n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        Engine e;
        tv_fail_alloc_after(n);
        EXPECT_EQ(stage1Small(e.h, b.in), QEV_ERR_NOMEM);
        tv_fail_alloc_after(0);
        EXPECT_EQ(e.h->lProgress, 0);
    }
}

TEST(Stage1SmallThreads, CancelJoinsEveryWorkerAndARefusedWorkerRunsHere)
{
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 1280, 720, {4, 2}, {-2, 6}, 2.0);
    {
        Engine e;
        Progress p;
        p.cancelAt = 0;
        EXPECT_EQ(stage1Small(e.h, b.in, 3, onProgress, &p), QEV_ERR_CANCEL);
        // A refused report does not count as progress, and the callback is not asked again after
        // it.
        EXPECT_EQ(e.h->lProgress, 0);
        EXPECT_EQ(p.calls, 1);
        /* Released right away: a worker still writing would race with it. */
        QEV_EXP_FreeBuffer(nullptr, e.h);
    }
    {
        Engine e;
        Progress p;
        p.cancelAt = 2;
        EXPECT_EQ(stage1Small(e.h, b.in, 3, onProgress, &p), QEV_ERR_CANCEL);
        // Two reports were accepted before the third was refused; a full run ends at 3.
        EXPECT_EQ(e.h->lProgress, 2);
        QEV_EXP_FreeBuffer(nullptr, e.h);
    }
    Engine e;
    // Armed just before the stage so that it hits one of its workers. The work must still be done,
    // with small images identical to a direct downscale.
    tv_fail_next_thread_start(11);
    ASSERT_EQ(stage1Small(e.h, b.in), 0);
    for (int i = 0; i < 3; ++i) {
        Reduced want(b.in[i]);
        expectSmallEquals(e.h->pSmallImgList[i], want.img);
    }
}

TEST(Stage1Local, SortsStoredOffsetsIntoRoleSlots)
{
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 640, 480, {6, -4}, {-10, 8}, 2.0);
    /* Frame 0 the reference, frame 1 the over and frame 2 the low frame. */
    OSKV_OFFSCREEN in[3] = {b.in[1], b.in[2], b.in[0]};
    Engine e;
    ASSERT_EQ(stage1Small(e.h, in), 0);
    QEV_EXP_HANDLE *h = e.h;
    // A larger value means a darker frame: 8.0 makes frame 2 the low one, 0.5 makes frame 1 the
    // over one, and frame 0 lies between them as the reference.
    h->dExposureValue[0] = 2.0;
    h->dExposureValue[1] = 0.5;
    h->dExposureValue[2] = 8.0;
    /* Stored by frame: grids of frame k in slot k - 1. */
    int32_t *gLow = h->ppGridOffsetX[0], *gOver = h->ppGridOffsetX[1];
    // On entry the offsets are indexed by frame, with the reference at 0; on return slot 0 is the
    // low frame's and slot 1 the over frame's.
    h->lGlobalOffset[0] = {0, 0};
    h->lGlobalOffset[1] = {-10, 8};
    h->lGlobalOffset[2] = {6, -4};
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage1_Local(nullptr, h, in, nullptr, 3, nullptr, 2, 0, nullptr,
                                                          nullptr),
              0);
    EXPECT_EQ(h->lImgIndexLow, 2);
    EXPECT_EQ(h->lImgIndexOver, 1);
    EXPECT_EQ(h->lGlobalOffset[0].dx, 6);
    EXPECT_EQ(h->lGlobalOffset[0].dy, -4);
    EXPECT_EQ(h->lGlobalOffset[1].dx, -10);
    EXPECT_EQ(h->lGlobalOffset[1].dy, 8);
    // Both x shifts come first, low then over, followed by both y shifts.
    const int32_t shift[4] = {6, -10, -4, 8};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(h->lDeghostShift[k], shift[k]);
    EXPECT_EQ(h->ppGridOffsetX[0], gOver);
    EXPECT_EQ(h->ppGridOffsetX[1], gLow);
    EXPECT_EQ(h->lFusionMode, 0);

    /* Too close, or frame 0 not the reference. */
    h->dExposureValue[1] = 1.97;
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage1_Local(nullptr, h, in, nullptr, 3, nullptr, 2, 0, nullptr,
                                                          nullptr),
              QEV_ERR_EXPOSURE);
    // Now 0.25, 0.5, 8.0: the values are well apart, but the middle one belongs to frame 1.
    h->dExposureValue[0] = 0.25;
    h->dExposureValue[1] = 0.5;
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage1_Local(nullptr, h, in, nullptr, 3, nullptr, 2, 0, nullptr,
                                                          nullptr),
              QEV_ERR_EXPOSURE);
}

TEST(Stage1Local, NeedsTheBlockPlanesOfThisRun)
{
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 640, 480, {}, {}, 2.0);
    OSKV_OFFSCREEN in[3] = {b.in[1], b.in[2], b.in[0]};
    Engine e;
    // Valid, well separated exposures, so that the missing planes are what ends the call.
    e.h->dExposureValue[0] = 2.0;
    e.h->dExposureValue[1] = 0.5;
    e.h->dExposureValue[2] = 8.0;
    /* A fresh handle, or one whose per-run buffers were released. */
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage1_Local(nullptr, e.h, in, nullptr, 3, nullptr, 2, 0, nullptr,
                                                          nullptr),
              QEV_ERR_NOMEM);
    /* Block planes of another frame size. */
    ASSERT_EQ(stage1Small(e.h, in), 0);
    // Same pixel data, but the width no longer matches the 640 the planes were made for. Planes of
    // the wrong size give the same status as absent ones.
    OSKV_OFFSCREEN wide[3] = {in[0], in[1], in[2]};
    for (auto &r : wide) r.width = 320;
    EXPECT_EQ(QEV_AlignHighDynamicRangeImage_Stage1_Local(nullptr, e.h, wide, nullptr, 3, nullptr, 2, 0, nullptr,
                                                          nullptr),
              QEV_ERR_NOMEM);
}
