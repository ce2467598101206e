/* Static memory pool internals: the in-place block header and the pool's
 * granularity. Sizes and the base are multiples of TV_POOL_GRANULE: 4 on the
 * 32-bit target, 8 where pointers and doubles need 8-byte alignment. */
#ifndef TERVANE_CORE_MEM_POOL_H
#define TERVANE_CORE_MEM_POOL_H

#include <stdint.h>

#include "tervane_hdr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TV_POOL_GRANULE = sizeof(void *) >= 8 ? 8 : 4,
    TV_POOL_HEADER = 8,      /* bytes of one block header */
    TV_POOL_MIN_SPLIT = 32   /* smallest free rest worth a header of its own */
};

#define TV_POOL_END_SIZE 0xFFFFFFFFu
/* Largest payload a block can hold; keeps sizes in signed range and away
 * from the end marker's value. */
#define TV_POOL_MAX_BLOCK 0x7FFFFFF0u

typedef struct {
    uint32_t size; /* payload bytes after the header */
    uint32_t used; /* 0 free, 1 in use */
} TV_POOL_BLOCK;

#ifdef __cplusplus
}
#endif

#endif
