/*
 * Drives the engine's stages by hand on one handle and fills a StageTimes. Run opens the handle
 * and notes the heap level, Stopwatch brackets each stage, and the progress callback raises the
 * shared peak g_peak in between. Both runs work in place, since out is the same array as in, and a
 * failing stage ends the run with its code. Because g_peak is one global that every Run resets,
 * runs must not overlap.
 */
#include "support/stage_runs.h"

#include <chrono>
#include <cstring>

#include <malloc.h>
#include <pthread.h>

#include "core/engine_handle.h"
#include "core/stage.h"
#include "platform/platform.h"
#include "roads/run_driver.h"
#include "roads/tone_road.h"

namespace tvtest {

size_t heapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    struct mallinfo2 m = mallinfo2();
    // uordblks leaves out blocks that malloc maps separately, as it does for large buffers; hblkhd
    // adds them.
    return m.uordblks + m.hblkhd;
#else
    struct mallinfo m = mallinfo();
    // The older struct has int fields: 3 GiB reads as a negative number, and going through
    // unsigned restores 3221225472 instead of sign-extending it to 64 bits.
    return (size_t)(unsigned)m.uordblks + (size_t)(unsigned)m.hblkhd;
#endif
}

namespace {

using Clock = std::chrono::steady_clock;

size_t g_peak;

void sample()
{
    const size_t now = heapInUse();
    if (now > g_peak) g_peak = now;
}

// Returning 0 lets the engine carry on; the callback is there only to catch peaks inside a stage.
int32_t sampleCb(int32_t, int32_t, void *)
{
    sample();
    return 0;
}

/* Times one stage into the next slot of t. */
struct Stopwatch {
    StageTimes *t;
    Clock::time_point start;
    void begin() { start = Clock::now(); }
    void end(const char *name)
    {
        sample();
        // Once the slots are full, further stages go unrecorded but still count towards the peak.
        if (t->count < kMaxStages) {
            t->name[t->count] = name;
            t->seconds[t->count] = std::chrono::duration<double>(Clock::now() - start).count();
            ++t->count;
        }
    }
};

struct Run {
    QEV_EXP_HANDLE *h = nullptr;
    size_t base = 0;
    StageTimes *t;
    explicit Run(StageTimes *times) : t(times)
    {
        *t = StageTimes{};
        // Taken before QEV_EXP_Init, so the handle's own memory counts as extra.
        base = g_peak = heapInUse();
        if (QEV_EXP_Init(nullptr, 0, &h) != QEV_OK) h = nullptr;
    }
    // Runs on every return path, so the peak is filled in for failed runs too, after the caller's
    // return value is set.
    ~Run()
    {
        if (h) QEV_EXP_Uninit(nullptr, h);
        t->peakExtraMiB = (double)(g_peak - base) / (1024.0 * 1024.0);
    }
};

} // namespace

int32_t runPlainStages(OSKV_OFFSCREEN in[3], int32_t strength, int32_t brightness, StageTimes *t)
{
    Run r(t);
    QEV_EXP_HANDLE *h = r.h;
    if (!h) return QEV_ERR_NOMEM;
    OSKV_OFFSCREEN *out = in;
    intptr_t reserved[18] = {0};
    QEV_STAGE_ARGS blk{nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr};
    Stopwatch sw{t, {}};
    h->lRunPath = 10;
    h->lProgress = 0;

    sw.begin();
    int32_t st = QEV_AlignHighDynamicRangeImage_Stage1(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    // The time is stored before the status check, so a failing stage still gets its slot.
    sw.end("measure+global align");
    if (st != QEV_OK) return st;

    sw.begin();
    pthread_t worker;
    if (tv_thread_create(&worker, QEV_ThreadAlign, &blk) != 0) return QEV_ERR_NOMEM;
    st = QEV_AlignHighDynamicRangeImage_Stage2_2(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    // The worker uses blk on this stack frame, so it is joined before any return; the measured
    // time therefore covers the slower of the two threads.
    pthread_join(worker, nullptr);
    sw.end("tile align");
    if (st != QEV_OK) return st;

    sw.begin();
    st = QEV_AlignHighDynamicRangeImage_dual_Stage3(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    sw.end("block maps");
    if (st != QEV_OK) return st;

    sw.begin();
    if (tv_thread_create(&worker, QEV_ThreadProcessing, &blk) != 0) return QEV_ERR_NOMEM;
    st = QEV_AlignHighDynamicRangeImage_Stage4_2(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    pthread_join(worker, nullptr);
    sw.end("fusion");
    if (st != QEV_OK) return st;

    sw.begin();
    st = QEV_AlignHighDynamicRangeImage_Stage5(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    sw.end("stage 5");
    if (st != QEV_OK) return st;

    sw.begin();
    st = QEV_TonemapHighDynamicRangeImage(nullptr, h, out, 2, &out[2], strength, brightness, sampleCb, nullptr);
    sw.end("tone map");

    // No status check comes first: the buffers are freed even if tone mapping failed, and its code
    // is returned afterwards.
    sw.begin();
    QEV_EXP_FreeBuffer(nullptr, h);
    sw.end("release");
    return st;
}

int32_t runToneStages(OSKV_OFFSCREEN in[3], int32_t strength, int32_t brightness, StageTimes *t)
{
    Run r(t);
    QEV_EXP_HANDLE *h = r.h;
    if (!h) return QEV_ERR_NOMEM;
    OSKV_OFFSCREEN *out = in;
    intptr_t reserved[18] = {0};
    Stopwatch sw{t, {}};
    h->lRunPath = 0;
    h->lDeferredResult = 0;
    h->lImgIndexLow = 0;
    h->lImgIndexOver = 1;
    h->lImgIndex3 = 2;
    h->lImgNum = 3;
    h->lBrightness = brightness;
    h->lToneLength = strength;
    h->lDeferredBands = 0;
    QEV_TONE_WORKER_ARGS blocks[4];
    for (int i = 0; i < 4; i++) {
        blocks[i].args = QEV_STAGE_ARGS{nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr};
        blocks[i].lWorker = i;
    }

    sw.begin();
    int32_t st =
        QEV_AlignHighDynamicRangeImage_Stage1_Small(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    sw.end("small measure+deghost");
    if (st != QEV_OK) return st;

    sw.begin();
    (void)QEV_ThreadsoftAlign(&blocks[1]);
    st = Cal_deletaY_Down(nullptr, h, h->pSmallImgList);
    // Released before the status check, so this also happens when the difference step fails.
    for (int k = 0; k < 3; k++) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    sw.end("warp+differences");
    if (st != QEV_OK) return st;

    sw.begin();
    st = QEV_AlignHighDynamicRangeImage_Stage3(nullptr, h, in, reserved, 3, out, 2, 0, sampleCb, nullptr);
    // The blend needs stage 3 to have succeeded and is skipped when GhostSmall is 0.
    if (st == QEV_OK && h->GhostSmall) st = QEV_creat_Test_Blend(nullptr, h);
    sw.end("planes+tone prestage");
    if (st != QEV_OK) return st;

    sw.begin();
    st = tvr_fuse_bands_and_finish(nullptr, h, in, 3, out, 2);
    sw.end("four bands");
    if (st != QEV_OK) return st;

    sw.begin();
    // Read before the buffers are freed. An index of 0 or 1 calls for a copy into out[2]; with 2
    // the result is already there.
    const int32_t ref = h->lImgIndex3;
    if (ref >= 0 && ref <= 2 && ref != 2) QEV_CopyResultImage(&out[2], &out[ref], &out[2]);
    QEV_EXP_FreeBuffer(nullptr, h);
    sw.end("copy+release");
    return st;
}

} // namespace tvtest
