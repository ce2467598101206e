// Thread and event wrappers over POSIX threads. A thread handle carries the
// pthread_t itself, so it is pointer-sized; 0 means no thread.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "platform/platform.h"
#include "tervane_hdr.h"

static_assert(sizeof(pthread_t) <= sizeof(DRAVOL_MTHREAD), "thread handle too narrow for pthread_t");

struct DRAVOL_MEVENT {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t signalled;
};

extern "C" {

TVH_API DRAVOL_MTHREAD DRAVOL_MThreadCreate(void *(*fnStart)(void *), void *pArg)
{
    if (!fnStart) return 0;
    pthread_t t;
    if (tv_thread_create(&t, fnStart, pArg) != 0) return 0;
    return (DRAVOL_MTHREAD)t;
}

TVH_API int32_t DRAVOL_MWaitForSingleThread(DRAVOL_MTHREAD hThread, int32_t lTimeout)
{
    (void)lTimeout; // joins wait without limit
    if (hThread) pthread_join((pthread_t)hThread, nullptr);
    return 0;
}

TVH_API int32_t DRAVOL_MThreadExit(DRAVOL_MTHREAD hThread)
{
    return DRAVOL_MWaitForSingleThread(hThread, -1);
}

TVH_API int32_t DRAVOL_MThreadDestory(DRAVOL_MTHREAD hThread)
{
    (void)hThread; // the join has already released the thread
    return 0;
}

TVH_API DRAVOL_MEVENT *DRAVOL_MEventCreate(void)
{
    auto *e = (DRAVOL_MEVENT *)tv_malloc(sizeof(DRAVOL_MEVENT));
    if (!e) return nullptr;
    if (pthread_mutex_init(&e->mutex, nullptr) != 0) {
        tv_free(e);
        return nullptr;
    }
    // Finite waits measure their deadline on the monotonic clock.
    pthread_condattr_t attr;
    bool ok = pthread_condattr_init(&attr) == 0;
    if (ok) {
        ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&e->cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
    }
    if (!ok) {
        pthread_mutex_destroy(&e->mutex);
        tv_free(e);
        return nullptr;
    }
    e->signalled = 0;
    return e;
}

TVH_API int32_t DRAVOL_MEventDestroy(intptr_t lReserved, DRAVOL_MEVENT *pEvent)
{
    (void)lReserved;
    if (!pEvent) return -2;
    pthread_mutex_destroy(&pEvent->mutex);
    pthread_cond_destroy(&pEvent->cond);
    tv_free(pEvent);
    return 0;
}

// Auto-reset wait: consumes the signal. A negative time-out waits without
// limit; otherwise waits up to lTimeout milliseconds and returns -1 when the
// event stayed clear.
TVH_API int32_t DRAVOL_MEventWait(DRAVOL_MEVENT *pEvent, int32_t lTimeout)
{
    if (!pEvent) return -2;
    if (pthread_mutex_lock(&pEvent->mutex) != 0) return -1;
    int32_t ret = 0;
    if (!pEvent->signalled) {
        if (lTimeout < 0) {
            while (!pEvent->signalled) {
                if (pthread_cond_wait(&pEvent->cond, &pEvent->mutex) != 0) {
                    ret = -1;
                    break;
                }
            }
        } else {
            struct timespec deadline;
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            int64_t ns = (int64_t)deadline.tv_nsec + (int64_t)(lTimeout % 1000) * 1000000;
            deadline.tv_sec += lTimeout / 1000 + (time_t)(ns / 1000000000);
            deadline.tv_nsec = (long)(ns % 1000000000);
            while (!pEvent->signalled) {
                int rc = pthread_cond_timedwait(&pEvent->cond, &pEvent->mutex, &deadline);
                if (rc != 0) {
                    if (!pEvent->signalled) ret = -1; // timed out (or failed) while clear
                    break;
                }
            }
        }
    }
    if (pEvent->signalled && ret == 0) pEvent->signalled = 0;
    if (pthread_mutex_unlock(&pEvent->mutex) != 0) ret = -1;
    return ret;
}

TVH_API int32_t DRAVOL_MEventSignal(DRAVOL_MEVENT *pEvent)
{
    if (!pEvent) return -2;
    if (pthread_mutex_lock(&pEvent->mutex) != 0) return -1;
    pEvent->signalled = 1;
    int32_t ret = pthread_cond_signal(&pEvent->cond) != 0 ? -1 : 0;
    pthread_mutex_unlock(&pEvent->mutex);
    return ret;
}

} // extern "C"
