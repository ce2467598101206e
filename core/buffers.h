/* Heap helpers shared by the stages that build per-run buffers. */
#ifndef TERVANE_CORE_BUFFERS_H
#define TERVANE_CORE_BUFFERS_H

#include <string.h>

#include "platform/platform.h"

/* A zeroed block of n bytes; an empty request still gets a block. */
static inline void *tvh_zalloc(size_t n) { return tv_zalloc(n ? n : 1); }

/* Frees a block and forgets it. */
template <typename T>
static inline void tvh_release(T *&p)
{
    tv_free(p);
    p = nullptr;
}

/* N zeroed blocks of `bytes` each, all or none: on failure every entry is
 * null. */
template <typename T, int N>
static inline bool tvh_zeroed_blocks(T *(&out)[N], size_t bytes)
{
    for (int i = 0; i < N; ++i) {
        out[i] = (T *)tvh_zalloc(bytes);
        if (!out[i]) {
            for (int j = 0; j < i; ++j) tvh_release(out[j]);
            return false;
        }
    }
    return true;
}

#endif
