// The plain road's stage 3 driven from a handle whose alignment results are
// filled in by the test (two frames, so the local post step has nothing to
// align): crop and processing rectangles, the memory probe and its fallback
// to the one-worker preparation, and direct-mode 16-bit planes.
#include <gtest/gtest.h>

#include <vector>

#include "core/stage.h"
#include "fusion/fusion_internal.h"
#include "prep_fixture.h"

namespace {

using tvtest::PreparedHandle;

int32_t record(int32_t percent, int32_t, void *user)
{
    ((std::vector<int32_t> *)user)->push_back(percent);
    return 0;
}

int32_t stage3(PreparedHandle &p, int resultIdx, QEV_PROCESSCB cb = nullptr, void *user = nullptr)
{
    return QEV_AlignHighDynamicRangeImage_dual_Stage3(nullptr, p.h, p.in, nullptr, p.frames, p.out, resultIdx, 0, cb,
                                                      user);
}

bool secondWorkerReady(const QEV_EXP_HANDLE *h)
{
    if (!h->pRunListT2.lowX || !h->ppDeltaRows[1] || !h->ppWarpRows[1]) return false;
    for (int i = 0; i < 4; i++)
        if (!h->ppWeightRowsT2[i]) return false;
    return h->ppRingT1[0] && h->ppRingT2[0] && h->ppHoldT2[0];
}

TEST(PlainStage3Threads, ProbeSucceedsTwoWorkerPreparation)
{
    PreparedHandle p(640, 480, 2);
    QEV_EXP_HANDLE *h = p.h;
    h->lProgress = 20;
    std::vector<int32_t> seen;
    ASSERT_EQ(stage3(p, 2, record, &seen), 0);
    EXPECT_EQ(seen, std::vector<int32_t>({22}));
    const int32_t rect[4] = {0, 0, 640, 480};
    for (int i = 0; i < 4; i++) EXPECT_EQ(h->lProcRect[i], rect[i]);
    EXPECT_EQ(h->lSplitRow, 128);
    EXPECT_TRUE(secondWorkerReady(h));
    /* the rings are the preparation's own, not the probe's W x 512 bytes */
    for (uint16_t **ring : {h->ppRingT1, h->ppRingT2, h->ppHoldT2}) {
        ASSERT_NE(ring[1], nullptr);
        EXPECT_EQ((uint8_t *)ring[1], (uint8_t *)ring[0] + 258 * 640);
        for (int i = 0; i < TVF_RING_ROWS * 640; i++) ring[1][i] = 0;
    }
    ASSERT_NE(h->pCombineLUT, nullptr);
    EXPECT_EQ((void *)h->ppFused16[1], (void *)p.out[0].ppu8Plane[0]);
}

TEST(PlainStage3Threads, ProbeFailureFallsBackToOneWorker)
{
    /* the three probe buffers are the stage's first allocations */
    for (long n = 1; n <= 3; n++) {
        PreparedHandle p(640, 480, 2);
        QEV_EXP_HANDLE *h = p.h;
        std::vector<int32_t> seen;
        tv_fail_alloc_after(n);
        const int32_t st = stage3(p, 2, record, &seen);
        tv_fail_alloc_after(0);
        ASSERT_EQ(st, 0) << n;
        EXPECT_TRUE(seen.empty()) << "the one-worker preparation does not report";
        for (uint16_t **ring : {h->ppRingT1, h->ppRingT2, h->ppHoldT2})
            for (int k = 0; k < 3; k++) EXPECT_EQ(ring[k], nullptr) << n;
        EXPECT_EQ(h->pRunListT2.lowX, nullptr);
        EXPECT_EQ(h->ppWeightRowsT2[0], nullptr);
        EXPECT_EQ(h->ppDeltaRows[1], nullptr);
        /* worker 1's set and the tables are there */
        ASSERT_NE(h->pCombineLUT, nullptr);
        ASSERT_NE(h->ppDeltaRows[0], nullptr);
        ASSERT_NE(h->ppWeightRowsT1[0], nullptr);
    }
}

TEST(PlainStage3Threads, DirectModeKeepsOutputFrameIntact)
{
    PreparedHandle p(640, 480, 2);
    QEV_EXP_HANDLE *h = p.h;
    ASSERT_EQ(stage3(p, 0), 0);
    EXPECT_EQ(h->ppFused16[0], nullptr);
    ASSERT_NE(h->ppFused16[1], nullptr);
    EXPECT_FALSE(p.insideFrames(h->ppFused16[1]));
    EXPECT_FALSE(p.insideFrames(h->ppFused16[3]));
    std::vector<uint8_t> before(p.f[0].data);
    for (int i = 0; i < 480 * 640; i++) h->ppFused16[1][i] = 0xFFFF;
    for (int i = 0; i < 240 * 640; i++) h->ppFused16[3][i] = 0xFFFF;
    EXPECT_EQ(before, p.f[0].data);
    EXPECT_TRUE(secondWorkerReady(h));
}

TEST(PlainStage3Threads, RectanglesFollowFrameSize)
{
    /* odd sizes and odd block counts: width to a multiple of 8, height even */
    PreparedHandle p(650, 483, 2);
    QEV_EXP_HANDLE *h = p.h;
    h->lGlobalOffset[0] = {-5, 7};
    ASSERT_EQ(stage3(p, 2), 0);
    const int32_t rect[4] = {0, 0, 648, 482};
    for (int i = 0; i < 4; i++) EXPECT_EQ(h->lProcRect[i], rect[i]);
    EXPECT_EQ(h->lSplitRow, 128);
    EXPECT_EQ(h->lCheckRect[1], 8);
    /* weight rows reach the right edge of the processing rectangle */
    for (int i = 0; i < 4; i++) h->ppWeightRowsT1[i][647] = h->ppWeightRowsT2[i][647] = 1;
}

TEST(PlainStage3Threads, MismatchedFramesAreRejected)
{
    struct Case {
        int frame, field, value;
    } cases[] = {
        {0, 1, 704}, /* interleaved chroma pitch differs from the luma pitch */
        {1, 0, 704}, /* a frame with another pitch */
        {1, 2, 240}, /* a smaller frame */
    };
    for (const Case &c : cases) {
        PreparedHandle p(640, 480, 2);
        OSKV_OFFSCREEN &r = p.in[c.frame];
        if (c.field == 0) r.pitch[0] = c.value;
        if (c.field == 1) r.pitch[1] = c.value;
        if (c.field == 2) r.height = c.value;
        EXPECT_EQ(stage3(p, 2), 2) << c.frame << " " << c.field;
        EXPECT_EQ(p.h->pCombineLUT, nullptr);
    }
}

} // namespace
