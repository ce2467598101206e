/* The few operating-system services the engine uses, behind one small layer:
 * the device log, the system property read, the system allocator, thread
 * start and private file creation. On the device these map onto the Android
 * log and property service; on this host they write to stderr and read the
 * environment. The test hooks at the end cost nothing when unused. */
#ifndef TERVANE_PLATFORM_H
#define TERVANE_PLATFORM_H

#include <pthread.h>
#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { TV_LOG_DEBUG = 3, TV_LOG_INFO = 4, TV_LOG_WARN = 5, TV_LOG_ERROR = 6 };

/* Formats and writes one log line. tag may be null. On the host, lines below
 * the level named by the environment variable TERVANE_LOG_LEVEL (debug,
 * info, warn, error, silent; default warn) are not written to stderr; an
 * installed sink receives every line. */
void tv_log(int level, const char *tag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

/* Same contract as the device's property read: copies the property's value
 * (or default_value when unset) into value, which holds TV_PROP_VALUE_MAX
 * bytes, and returns the length copied. Here the property is the environment
 * variable of the same name. */
enum { TV_PROP_VALUE_MAX = 92 };
int tv_property_get(const char *name, char *value, const char *default_value);

/* System allocator used for the engine handle, its tables and per-run buffers. */
void *tv_malloc(size_t size);
/* A zeroed block; counts as one tv_malloc for the failure hook. Large blocks
 * come from fresh pages that are zero already, so the pages a run never
 * writes are never touched. */
void *tv_zalloc(size_t size);
void tv_free(void *p);

/* pthread_create, through the layer so a refused start can be simulated. */
int tv_thread_create(pthread_t *thread, void *(*start)(void *), void *arg);

/* Creates (or truncates) a file for writing user image data: never follows a
 * symbolic link, mode 0600. Refuses (errno EPERM) anything but a regular file
 * with one link that we can restrict to 0600. Returns null with errno set on
 * failure. */
FILE *tv_fopen_private(const char *path);

/* ---- test hooks ---------------------------------------------------------- */
typedef void (*tv_log_sink_fn)(int level, const char *tag, const char *text, void *user);
/* Every log line goes to sink instead of stderr while installed (null restores). */
void tv_log_set_sink(tv_log_sink_fn sink, void *user);
/* The nth tv_malloc from now fails (1: the next one); 0 disarms. */
void tv_fail_alloc_after(long n);
/* Allocations still to go before the armed failure (0: it happened, or none
 * is armed). */
long tv_fail_alloc_pending(void);
/* The next tv_thread_create fails with err (0 disarms). */
void tv_fail_next_thread_start(int err);
/* The nth tv_thread_create from now fails with err (0 disarms); the second
 * tells how many starts are still to go (0: it happened, or none armed). */
void tv_fail_thread_start_after(long n, int err);
long tv_fail_thread_start_pending(void);
/* Steps that absorb a failure with a sound fallback (and report success)
 * note it here, so tests can tell a declared fallback from a lost failure. */
void tv_note_fallback(void);
long tv_fallbacks_noted(void);
/* While set, tv_fopen_private opens dir/<basename of path> instead of path. */
void tv_set_file_redirect(const char *dir);

#ifdef __cplusplus
}
#endif

#endif
