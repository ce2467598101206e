#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <climits>
#include <unistd.h>

namespace {
std::mutex g_sinkLock;
tv_log_sink_fn g_sink = nullptr;
void *g_sinkUser = nullptr;
std::atomic<long> g_allocFailIn{0};
std::atomic<int> g_threadFail{0};
std::atomic<long> g_threadFailIn{0};
std::atomic<long> g_fallbacks{0};
std::atomic<int> g_threadFailErr{0};
std::mutex g_redirectLock;
/* Plain storage, so that loading the library runs no initialiser. */
char g_redirect[PATH_MAX];

/* The lowest level written to stderr, from TERVANE_LOG_LEVEL ("debug",
 * "info", "warn", "error" or "silent"; their first letters do too), as the
 * device's log filters by level. Warnings and errors by default. */
int hostThreshold()
{
    const char *v = getenv("TERVANE_LOG_LEVEL");
    if (!v || !*v) return TV_LOG_WARN;
    switch (v[0] | 0x20) {
    case 'd': return TV_LOG_DEBUG;
    case 'i': return TV_LOG_INFO;
    case 'w': return TV_LOG_WARN;
    case 'e': return TV_LOG_ERROR;
    case 's': return TV_LOG_ERROR + 1;
    default: return TV_LOG_WARN;
    }
}

const char *levelName(int level)
{
    switch (level) {
    case TV_LOG_DEBUG: return "D";
    case TV_LOG_INFO: return "I";
    case TV_LOG_WARN: return "W";
    case TV_LOG_ERROR: return "E";
    default: return "?";
    }
}
} // namespace

extern "C" void tv_log(int level, const char *tag, const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (g_sink) {
        g_sink(level, tag, text, g_sinkUser);
        return;
    }
    if (level < hostThreshold()) return;
    size_t n = strlen(text);
    fprintf(stderr, "%s/%s: %s%s", levelName(level), tag ? tag : "", text,
            (n && text[n - 1] == '\n') ? "" : "\n");
}

extern "C" void tv_log_set_sink(tv_log_sink_fn sink, void *user)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = sink;
    g_sinkUser = user;
}

extern "C" int tv_property_get(const char *name, char *value, const char *default_value)
{
    const char *v = name ? getenv(name) : nullptr;
    if (!v) v = default_value ? default_value : "";
    size_t n = strlen(v);
    if (n > TV_PROP_VALUE_MAX - 1) n = TV_PROP_VALUE_MAX - 1;
    memcpy(value, v, n);
    value[n] = '\0';
    return (int)n;
}

namespace {

/* True for the allocation that an armed failure hook refuses. */
bool allocationRefused()
{
    return g_allocFailIn.load(std::memory_order_relaxed) > 0 &&
           g_allocFailIn.fetch_sub(1, std::memory_order_relaxed) == 1;
}

} // namespace

extern "C" void *tv_malloc(size_t size) { return allocationRefused() ? nullptr : malloc(size); }

extern "C" void *tv_zalloc(size_t size) { return allocationRefused() ? nullptr : calloc(1, size); }

extern "C" void tv_free(void *p) { free(p); }

extern "C" void tv_fail_alloc_after(long n) { g_allocFailIn.store(n < 0 ? 0 : n); }

extern "C" long tv_fail_alloc_pending(void) { return g_allocFailIn.load(); }

extern "C" int tv_thread_create(pthread_t *thread, void *(*start)(void *), void *arg)
{
    /* A start armed to fail further on counts down first. */
    if (g_threadFailIn.load(std::memory_order_relaxed) > 0 && g_threadFailIn.fetch_sub(1) == 1)
        return g_threadFailErr.load();
    int err = g_threadFail.exchange(0);
    if (err) return err;
    return pthread_create(thread, nullptr, start, arg);
}

extern "C" void tv_fail_next_thread_start(int err) { g_threadFail.store(err); }

extern "C" void tv_note_fallback(void) { g_fallbacks.fetch_add(1, std::memory_order_relaxed); }

extern "C" long tv_fallbacks_noted(void) { return g_fallbacks.load(); }

extern "C" void tv_fail_thread_start_after(long n, int err)
{
    g_threadFailErr.store(err);
    g_threadFailIn.store(n < 0 ? 0 : n);
}

extern "C" long tv_fail_thread_start_pending(void) { return g_threadFailIn.load(); }

extern "C" void tv_set_file_redirect(const char *dir)
{
    std::lock_guard<std::mutex> lock(g_redirectLock);
    snprintf(g_redirect, sizeof g_redirect, "%s", dir ? dir : "");
}

extern "C" FILE *tv_fopen_private(const char *path)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    char target[PATH_MAX];
    int n;
    {
        std::lock_guard<std::mutex> lock(g_redirectLock);
        const char *base = strrchr(path, '/');
        n = g_redirect[0] ? snprintf(target, sizeof target, "%s/%s", g_redirect, base ? base + 1 : path)
                          : snprintf(target, sizeof target, "%s", path);
    }
    if (n < 0 || (size_t)n >= sizeof target) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    /* No truncation before the checks: a hard link to someone else's file or
     * a file we cannot restrict to 0600 is refused untouched. O_NONBLOCK keeps
     * a FIFO in the path from blocking the open. */
    int fd = open(target, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || fchmod(fd, 0600) != 0 ||
        ftruncate(fd, 0) != 0) {
        close(fd);
        errno = EPERM;
        return nullptr;
    }
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        int e = errno;
        close(fd);
        errno = e;
    }
    return f;
}
