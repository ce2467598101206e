// Plain road, stage 2: the two local-alignment workers against a one-thread
// run of the same tiles, the driver's reports and its joins, and a moving
// patch carried through stage 2 and the post stage.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "core/stage.h"
#include "platform/platform.h"
#include "staged_fixture.h"
#include "support/align_scene.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;
using a2test::Staged;

/* A dark patch 96 pixels wide that moves 224 pixels to the right from the
 * low frame to the reference and again to the over frame; on the
 * reference it covers blocks 10..12 of block rows 5..7. */
Bracket patchBracket(int W, int H, bool patch = true)
{
    // Blocks are 32 pixels, so the reference patch at x 320, y 160 starts at block 320 / 32 = 10
    // and row 160 / 32 = 5, and its 96 pixels span exactly three blocks each way.
    tvtest::SceneOptions o[3];
    for (int i = 0; i < 3; ++i) {
        o[i].patch = patch;
        o[i].patchSize = 96;
        o[i].patchRadiance = 0.05;
        o[i].patchY = 160;
    }
    o[0].patchX = 96;
    o[1].patchX = 320;
    o[2].patchX = 544;
    return tvtest::makeBracket(QEV_FMT_NV12, W, H, 1.0, o);
}

/* One frame set for the thread tests: three tile rows, so the worker takes
 * row 0 and the calling thread rows 1 and 2. */
Bracket threeTileRows() { return patchBracket(768, 700); }

/* The maps a one-thread run of both halves leaves. */
const std::vector<int16_t> &oneThreadMaps()
{
    // Built on the first call and shared by the later tests in the process. The lambda returns a
    // value, so it can use only EXPECT checks: the ASSERT macros need a void function.
    static const std::vector<int16_t> maps = [] {
        Staged s(threeTileRows());
        EXPECT_EQ(s.st, 0);
        EXPECT_EQ(s.half(0), 0);
        EXPECT_EQ(s.half(1), 0);
        return s.maps();
    }();
    return maps;
}

// Record kept by the report callback. The caller thread is captured at construction, so an object
// must be built on the thread that later runs the stage. Both trigger positions count reports from
// 0, and -1 matches no report.
struct Reports {
    std::vector<int32_t> seen;
    std::vector<bool> onCaller;
    pthread_t caller = pthread_self();
    int cancelAt = -1;
    /* At report failAt, take the caller half's scratch area away. */
    int failAt = -1;
    // Needed only when failAt is set; the callback does not touch it otherwise.
    QEV_EXP_HANDLE *h = nullptr;
};

int32_t report(int32_t percent, int32_t, void *user)
{
    Reports *r = static_cast<Reports *>(user);
    r->seen.push_back(percent);
    r->onCaller.push_back(pthread_equal(pthread_self(), r->caller) != 0);
    // The report was pushed above, so size - 1 is its own index. The pointer is cleared after the
    // free so that nothing later uses or releases the old block.
    if ((int)r->seen.size() - 1 == r->failAt) {
        tv_free(r->h->pAlignScratchT2);
        r->h->pAlignScratchT2 = nullptr;
    }
    return (int)r->seen.size() - 1 == r->cancelAt ? QEV_ERR_CANCEL : 0;
}

// Runs the whole driver, stage 1 included, so the set passed in is built with false and the
// reports of stage 1 come first in r->seen.
int32_t drive(Staged &s, Reports *r)
{
    return QEV_AlignHighDynamicRangeImage(nullptr, s.h, s.b.in, nullptr, 3, s.b.in, 2, nullptr, 0, report, r);
}

/* Cells of tile rows [r0, r1) of the map set m, every other cell cleared. */
std::vector<int16_t> tileRows(const std::vector<int16_t> &m, const QEV_EXP_HANDLE *h, int r0, int r1)
{
    std::vector<int16_t> out(m.size(), 0);
    const size_t n = (size_t)h->lCellMapW * h->lCellMapH;
    // The three maps lie one after another, n cells each. A tile row is 256 / 32 = 8 cells high
    // behind one border row: row 0 is y 1..8, rows 1 and 2 are y 9..24. The last tile row may be
    // partial, hence the limit at the map height.
    for (int k = 0; k < 3; ++k)
        for (int y = 8 * r0 + 1; y <= 8 * r1 && y < h->lCellMapH; ++y)
            for (int x = 0; x < h->lCellMapW; ++x) {
                const size_t i = k * n + (size_t)y * h->lCellMapW + x;
                out[i] = m[i];
            }
    return out;
}

} // namespace

TEST(StageTwoThreads, TwoWorkersGiveTheMapsOfOneThread)
{
    const std::vector<int16_t> &expected = oneThreadMaps();
    Staged s(threeTileRows());
    ASSERT_EQ(s.st, 0);
    // (700 + 255) / 256 = 3 tile rows; the grid height counts two more.
    ASSERT_EQ(s.h->lGridH - 2, 3);
    // The worker reads this block through a pointer into the stack, so it must live until the
    // join. No ASSERT stands between the successful start and the join, as an early return would
    // leave the thread running on a dead block.
    QEV_STAGE_ARGS blk = {nullptr, s.h, s.b.in, nullptr, 3, s.b.in, 2, 0, nullptr, nullptr};
    pthread_t worker;
    ASSERT_EQ(pthread_create(&worker, nullptr, QEV_ThreadAlign, &blk), 0);
    const int32_t caller = s.half(1);
    void *ret = nullptr;
    pthread_join(worker, &ret);
    EXPECT_EQ(caller, 0);
    // The worker hands its status back as the pointer value of the thread result.
    EXPECT_EQ((intptr_t)ret, 0);
    // Equality alone would also hold for two sets of all-zero maps, which the two checks below
    // rule out.
    EXPECT_TRUE(s.maps() == expected);
    /* Both halves wrote something of their own. */
    EXPECT_NE(tileRows(expected, s.h, 0, 1), std::vector<int16_t>(expected.size(), 0));
    EXPECT_NE(tileRows(expected, s.h, 1, 3), std::vector<int16_t>(expected.size(), 0));
}

TEST(StageTwoThreads, DriverReportsOnTheCallingThreadAndAlwaysJoinsTheWorker)
{
    const std::vector<int16_t> &expected = oneThreadMaps();
    /* Reports and progress of stage 1 alone. */
    Reports first;
    size_t stage1Reports;
    int32_t base;
    {
        // Stage 1 is run here by hand to learn how many reports precede those of stage 2 and where
        // the progress count stands after them.
        Staged s(threeTileRows(), false);
        s.h->lProgress = 0;
        ASSERT_EQ(QEV_AlignHighDynamicRangeImage_Stage1(nullptr, s.h, s.b.in, nullptr, 3, s.b.in, 2, 0, report,
                                                        &first),
                  0);
        stage1Reports = first.seen.size();
        base = s.h->lProgress;
    }
    {
        SCOPED_TRACE("cancel at the first report: the worker's rows are done, the caller's never started");
        Staged s(threeTileRows(), false);
        Reports r;
        // Stage 1 uses indexes 0 to stage1Reports - 1, so this index is the first report of stage
        // 2.
        r.cancelAt = (int)stage1Reports;
        EXPECT_EQ(drive(s, &r), QEV_ERR_CANCEL);
        EXPECT_EQ(r.seen.size(), stage1Reports + 1);
        // Complete rows from the worker show that the driver waited for it before returning the
        // cancel.
        EXPECT_TRUE(s.maps() == tileRows(expected, s.h, 0, 1));
    }
    {
        SCOPED_TRACE("cancel at the second report: both halves done");
        Staged s(threeTileRows(), false);
        Reports r;
        r.cancelAt = (int)stage1Reports + 1;
        EXPECT_EQ(drive(s, &r), QEV_ERR_CANCEL);
        EXPECT_TRUE(s.maps() == expected);
        ASSERT_EQ(r.seen.size(), stage1Reports + 2);
        // Each stage 2 report adds 5 to the progress stage 1 left.
        EXPECT_EQ(r.seen[stage1Reports], base + 5);
        EXPECT_EQ(r.seen[stage1Reports + 1], base + 10);
        for (bool c : r.onCaller) EXPECT_TRUE(c);
    }
    {
        SCOPED_TRACE("the worker cannot start");
        Staged s(threeTileRows(), false);
        Reports r;
        tv_fail_next_thread_start(EAGAIN);
        // The driver passes on the error number of the failed thread start as it is.
        EXPECT_EQ(drive(s, &r), EAGAIN);
        // Disarms the forced failure so that it cannot reach a later thread start.
        tv_fail_next_thread_start(0);
        EXPECT_EQ(r.seen.size(), stage1Reports);
        EXPECT_TRUE(s.maps() == std::vector<int16_t>(expected.size(), 0));
    }
    {
        SCOPED_TRACE("the caller half fails: both reports, then the worker is joined");
        Staged s(threeTileRows(), false);
        Reports r;
        r.h = s.h;
        // The scratch area disappears during the first stage 2 report, before the caller half
        // begins, so that half fails while the worker's rows still come out whole.
        r.failAt = (int)stage1Reports;
        EXPECT_EQ(drive(s, &r), QEV_ERR_NOMEM);
        EXPECT_EQ(r.seen.size(), stage1Reports + 2);
        EXPECT_TRUE(s.maps() == tileRows(expected, s.h, 0, 1));
    }
}

TEST(StageTwo, MovingPatchBecomesAReferenceOnlyRegion)
{
    // Returns void because it uses ASSERT checks; the results go out through the pointers.
    auto align = [](bool patch, std::vector<int16_t> *maps, int *cw) {
        Staged s(patchBracket(768, 512, patch));
        ASSERT_EQ(s.st, 0);
        ASSERT_EQ(s.half(0), 0);
        ASSERT_EQ(s.half(1), 0);
        ASSERT_EQ(QEV_AlignmentByRef_Local_Post(nullptr, s.h, s.b.in, 3, &s.h->lGlobalOffset[0].dx, nullptr,
                                                nullptr),
                  0);
        EXPECT_EQ(s.h->lFusionMode, 0);
        *maps = s.maps();
        *cw = s.h->lCellMapW;
    };
    std::vector<int16_t> moving, still;
    int cw = 0;
    align(true, &moving, &cw);
    align(false, &still, &cw);
    const size_t n = moving.size() / 3;
    bool blendedWithoutPatch = false;
    // Blocks 5..7 and 10..12 move up by one for the border cell, giving y 6..8 and x 11..13.
    for (int y = 6; y <= 8; ++y)
        for (int x = 11; x <= 13; ++x) {
            const size_t c = (size_t)y * cw + x;
            // The first map belongs to the reference: full weight is 256, and the other two frames
            // get none here.
            EXPECT_EQ(moving[c], 256) << x << "," << y;
            EXPECT_EQ(moving[n + c], 0) << x << "," << y;
            EXPECT_EQ(moving[2 * n + c], 0) << x << "," << y;
            // Control run: without the patch another frame does get weight in this region, so the
            // zeros above come from the movement.
            blendedWithoutPatch |= still[2 * n + c] > 0 || still[n + c] > 0;
        }
    EXPECT_TRUE(blendedWithoutPatch);
}

/* Whatever the variant, the fusion gets weights only: no markers left, and
 * every block taken by at least one frame. */
TEST(StageTwo, EveryPostVariantLeavesCleanMaps)
{
    typedef int32_t (*PostFn)(MHandle, QEV_EXP_HANDLE *, uint8_t *, uint8_t *, uint8_t *, uint32_t, int32_t,
                              int32_t, int32_t, int32_t *, int32_t *, int32_t *, int32_t *);
    const struct {
        const char *name;
        PostFn fn;
    } variants[] = {{"default", QEV_Alignment3Image_Local_Post_Old},
                    {"newer", QEV_Alignment3Image_Local_Post_New},
                    {"DSLR2", QEV_Alignment3Image_Local_Post_DSLR2}};
    for (const auto &v : variants) {
        SCOPED_TRACE(v.name);
        // Each variant starts from freshly aligned maps, so none sees the result of the one
        // before.
        Staged s(patchBracket(768, 512));
        ASSERT_EQ(s.st, 0);
        ASSERT_EQ(s.half(0), 0);
        ASSERT_EQ(s.half(1), 0);
        QEV_EXP_HANDLE *h = s.h;
        // Views the first two offset pairs as four consecutive integers: g[0], g[1] are dx, dy of
        // the low frame and g[2], g[3] those of the over frame.
        int32_t *g = &h->lGlobalOffset[0].dx;
        OSKV_OFFSCREEN *in = s.b.in;
        ASSERT_EQ(v.fn(nullptr, h, in[h->lImgIndex3].ppu8Plane[0], in[h->lImgIndexLow].ppu8Plane[0],
                       in[h->lImgIndexOver].ppu8Plane[0], QEV_FMT_NV12, 768, 512, 768, &g[0], &g[1], &g[2], &g[3]),
                  0);
        const std::vector<int16_t> m = s.maps();
        const size_t n = m.size() / 3;
        for (size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(m[k * n + i], 0) << "map " << k << " cell " << i;
                ASSERT_LE(m[k * n + i], 256) << "map " << k << " cell " << i;
            }
            // A cell with weight 0 in all three maps would have no frame to take its pixels from.
            ASSERT_GT(m[i] + m[n + i] + m[2 * n + i], 0) << "cell " << i;
        }
    }
}
