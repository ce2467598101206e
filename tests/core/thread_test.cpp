/*
 * Runs the thread wrappers and the event functions with real threads and checks return codes,
 * order and elapsed time. The routines receive a struct on the test's stack and report through it,
 * so a started thread has to be joined before that struct goes out of scope. Upper time limits are
 * generous to tolerate a busy machine, while lower limits follow the requested wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t0)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

struct SlowTask {
    std::atomic<int> done{0};
    // Long enough that a join returning early would still find done at 0.
    int delayMs = 50;
};

void *slowRoutine(void *arg)
{
    auto *t = (SlowTask *)arg;
    std::this_thread::sleep_for(std::chrono::milliseconds(t->delayMs));
    t->done.store(1);
    return nullptr;
}

struct Waiter {
    DRAVOL_MEVENT *ev;
    int32_t timeout;
    std::atomic<int> returned{0};
    // 99 is none of the expected results, so a status that was never written stands out.
    int32_t status = 99;
};

void *waitRoutine(void *arg)
{
    auto *w = (Waiter *)arg;
    // status is a plain int, so the test reads it only after joining this thread.
    w->status = DRAVOL_MEventWait(w->ev, w->timeout);
    w->returned.store(1);
    return nullptr;
}

} // namespace

TEST(WrapperThreads, JoinWaitsForTheRoutine)
{
    // Both join forms must block until the routine has finished.
    for (int useExit = 0; useExit < 2; ++useExit) {
        SlowTask task;
        DRAVOL_MTHREAD h = DRAVOL_MThreadCreate(slowRoutine, &task);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(useExit ? DRAVOL_MThreadExit(h) : DRAVOL_MWaitForSingleThread(h, -1), 0);
        EXPECT_EQ(task.done.load(), 1);
        EXPECT_EQ(DRAVOL_MThreadDestory(h), 0);
    }
}

TEST(WrapperThreads, NoRoutineOrRefusedStartGivesHandleZero)
{
    EXPECT_EQ(DRAVOL_MThreadCreate(nullptr, nullptr), 0u);
    SlowTask task;
    task.delayMs = 0;
    // The next start is refused with EAGAIN, so the create call returns 0 and the routine never
    // runs.
    tv_fail_next_thread_start(EAGAIN);
    EXPECT_EQ(DRAVOL_MThreadCreate(slowRoutine, &task), 0u);
    EXPECT_EQ(task.done.load(), 0);
    EXPECT_EQ(DRAVOL_MWaitForSingleThread(0, -1), 0);
    EXPECT_EQ(DRAVOL_MThreadExit(0), 0);
    EXPECT_EQ(DRAVOL_MThreadDestory(0), 0);
    // The refusal is one-shot.
    DRAVOL_MTHREAD h = DRAVOL_MThreadCreate(slowRoutine, &task);
    ASSERT_NE(h, 0u);
    DRAVOL_MWaitForSingleThread(h, -1);
    EXPECT_EQ(task.done.load(), 1);
}

TEST(EventThreads, SignalBeforeWaitIsConsumedOnce)
{
    DRAVOL_MEVENT *ev = DRAVOL_MEventCreate();
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(DRAVOL_MEventSignal(ev), 0);
    EXPECT_EQ(DRAVOL_MEventSignal(ev), 0); // two signals count as one
    auto t0 = Clock::now();
    // A successful wait also clears the event. With two signals sent, only this first wait may
    // succeed.
    EXPECT_EQ(DRAVOL_MEventWait(ev, -1), 0);
    EXPECT_LT(msSince(t0), 1000);
    // Now clear: a poll and a short timed wait both report the missing signal.
    EXPECT_EQ(DRAVOL_MEventWait(ev, 0), -1);
    t0 = Clock::now();
    EXPECT_EQ(DRAVOL_MEventWait(ev, 40), -1);
    EXPECT_GE(msSince(t0), 40);
    EXPECT_EQ(DRAVOL_MEventDestroy(0, ev), 0);
}

TEST(EventThreads, SignalWakesABlockedWaiter)
{
    // Covers the unlimited and the timed wait, which must both be ended by the signal.
    for (int32_t timeout : {-1, 10000}) {
        Waiter w;
        w.ev = DRAVOL_MEventCreate();
        w.timeout = timeout;
        ASSERT_NE(w.ev, nullptr);
        DRAVOL_MTHREAD h = DRAVOL_MThreadCreate(waitRoutine, &w);
        ASSERT_NE(h, 0u);
        // Gives the new thread time to block, so that the signal arrives during its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(w.returned.load(), 0) << "returned before the signal";
        auto t0 = Clock::now();
        EXPECT_EQ(DRAVOL_MEventSignal(w.ev), 0);
        DRAVOL_MWaitForSingleThread(h, -1);
        // The 5000 ms limit lies well below the 10000 ms timeout, so a wait that merely timed out
        // cannot pass as woken.
        EXPECT_LT(msSince(t0), 5000);
        EXPECT_EQ(w.status, 0);
        // The waiter consumed the signal.
        EXPECT_EQ(DRAVOL_MEventWait(w.ev, 0), -1);
        DRAVOL_MEventDestroy(0, w.ev);
    }
}

TEST(EventThreads, NullEventAndFailedCreation)
{
    EXPECT_EQ(DRAVOL_MEventWait(nullptr, -1), -2);
    EXPECT_EQ(DRAVOL_MEventSignal(nullptr), -2);
    EXPECT_EQ(DRAVOL_MEventDestroy(0, nullptr), -2);
    // Creating an event needs memory, so failing the first allocation must yield a null event.
    tv_fail_alloc_after(1);
    EXPECT_EQ(DRAVOL_MEventCreate(), nullptr);
    tv_fail_alloc_after(0);
}
