// Static memory pool over a caller's buffer, and the byte routines.
// A pool is an in-place list of {size, used} headers ending in a header whose
// size is 0xFFFFFFFF; every walk stops there, so an address that the pool
// never handed out is ignored instead of sending the walk past the buffer.
#include "core/mem_pool.h"

#include <string.h>

#include "platform/platform.h"

namespace {

inline TV_POOL_BLOCK *nextBlock(TV_POOL_BLOCK *b)
{
    return (TV_POOL_BLOCK *)((uint8_t *)b + TV_POOL_HEADER + b->size);
}

inline uint8_t *payload(TV_POOL_BLOCK *b) { return (uint8_t *)b + TV_POOL_HEADER; }

inline bool isEnd(const TV_POOL_BLOCK *b) { return b->size == TV_POOL_END_SIZE; }

// need = n rounded up to the granule; 0 when n cannot fit any block.
inline uint32_t roundNeed(size_t n)
{
    if (n > TV_POOL_MAX_BLOCK) return 0;
    return (uint32_t)((n + (TV_POOL_GRANULE - 1)) & ~(size_t)(TV_POOL_GRANULE - 1));
}

// Header of p (and of the block before it); null when p is not a block start.
TV_POOL_BLOCK *findBlock(MHandle pool, const void *p, TV_POOL_BLOCK **prev)
{
    TV_POOL_BLOCK *before = nullptr;
    for (TV_POOL_BLOCK *b = (TV_POOL_BLOCK *)pool; !isEnd(b); b = nextBlock(b)) {
        if (payload(b) == p) {
            if (prev) *prev = before;
            return b;
        }
        before = b;
    }
    return nullptr;
}

} // namespace

extern "C" {

TVH_API MHandle MMemMgrCreate(void *pMem, size_t lMemSize)
{
    if (!pMem) return nullptr;
    uintptr_t addr = (uintptr_t)pMem;
    uintptr_t base = (addr + (TV_POOL_GRANULE - 1)) & ~(uintptr_t)(TV_POOL_GRANULE - 1);
    if (lMemSize < base - addr) return nullptr;
    size_t usable = (lMemSize - (base - addr)) & ~(size_t)(TV_POOL_GRANULE - 1);
    if (usable <= 2 * TV_POOL_HEADER) return nullptr;
    // Headers hold 32-bit sizes: a larger buffer serves from its start only.
    if (usable - 2 * TV_POOL_HEADER > TV_POOL_MAX_BLOCK) usable = TV_POOL_MAX_BLOCK + 2 * TV_POOL_HEADER;
    TV_POOL_BLOCK *first = (TV_POOL_BLOCK *)base;
    first->size = (uint32_t)(usable - 2 * TV_POOL_HEADER);
    first->used = 0;
    TV_POOL_BLOCK *end = (TV_POOL_BLOCK *)(base + usable - TV_POOL_HEADER);
    end->size = TV_POOL_END_SIZE;
    end->used = 0;
    return (MHandle)first;
}

TVH_API int32_t MMemMgrDestroy(MHandle hMem)
{
    (void)hMem;
    return 0;
}

TVH_API void *MMemAllocStatic(MHandle hMem, size_t lSize)
{
    if (!hMem || lSize == 0) return nullptr;
    uint32_t need = roundNeed(lSize);
    if (need == 0) return nullptr;
    for (TV_POOL_BLOCK *b = (TV_POOL_BLOCK *)hMem; !isEnd(b); b = nextBlock(b)) {
        if (b->used || b->size < need) continue;
        // Signed: a block at most 8 bytes above need has a negative rest.
        int64_t rest = (int64_t)b->size - need - TV_POOL_HEADER;
        if (rest >= TV_POOL_MIN_SPLIT) {
            TV_POOL_BLOCK *tail = (TV_POOL_BLOCK *)(payload(b) + need);
            tail->size = (uint32_t)rest;
            tail->used = 0;
            b->size = need;
        }
        b->used = 1;
        return payload(b);
    }
    return nullptr;
}

TVH_API void MMemFreeStatic(MHandle hMem, void *p)
{
    if (!hMem || !p) return;
    TV_POOL_BLOCK *prev = nullptr;
    TV_POOL_BLOCK *b = findBlock(hMem, p, &prev);
    if (!b) return;
    b->used = 0;
    TV_POOL_BLOCK *next = nextBlock(b);
    if (!isEnd(next) && !next->used) b->size += next->size + TV_POOL_HEADER;
    if (prev && !prev->used) prev->size += b->size + TV_POOL_HEADER;
}

TVH_API void *MMemReallocStatic(MHandle hMem, void *p, size_t lSize)
{
    if (!hMem || lSize == 0) return nullptr;
    if (!p) return MMemAllocStatic(hMem, lSize);
    uint32_t need = roundNeed(lSize);
    if (need == 0) return nullptr;
    TV_POOL_BLOCK *b = findBlock(hMem, p, nullptr);
    if (!b) return nullptr;

    if (b->size >= need) {
        // Shrinking splits only when strictly more than the minimum is left.
        int64_t rest = (int64_t)b->size - TV_POOL_HEADER - need;
        if (rest > TV_POOL_MIN_SPLIT) {
            TV_POOL_BLOCK *after = nextBlock(b);
            TV_POOL_BLOCK *tail = (TV_POOL_BLOCK *)(payload(b) + need);
            if (!isEnd(after) && !after->used) rest += (int64_t)after->size + TV_POOL_HEADER;
            tail->size = (uint32_t)rest;
            tail->used = 0;
            b->size = need;
        }
        return p;
    }

    TV_POOL_BLOCK *next = nextBlock(b);
    if (!isEnd(next) && !next->used && (uint64_t)b->size + next->size >= need) {
        uint64_t combined = (uint64_t)b->size + next->size; // payload beyond need, plus need
        b->size = (uint32_t)(combined + TV_POOL_HEADER);
        if (combined - need >= TV_POOL_MIN_SPLIT) {
            TV_POOL_BLOCK *tail = (TV_POOL_BLOCK *)(payload(b) + need);
            tail->size = (uint32_t)(combined - need);
            tail->used = 0;
            b->size = need;
        }
        return p;
    }

    void *q = MMemAllocStatic(hMem, need);
    if (!q) return nullptr;
    memcpy(q, p, b->size);
    MMemFreeStatic(hMem, p);
    return q;
}

TVH_API void *MMemAlloc(MHandle hMem, size_t lSize)
{
    if (!hMem) return tv_malloc(lSize);
    return MMemAllocStatic(hMem, lSize);
}

TVH_API void MMemFree(MHandle hMem, void *p)
{
    if (!hMem) {
        tv_free(p);
        return;
    }
    MMemFreeStatic(hMem, p);
}

TVH_API void *MMemRealloc(MHandle hMem, void *p, size_t lSize)
{
    if (!hMem) return nullptr;
    return MMemReallocStatic(hMem, p, lSize);
}

TVH_API int32_t GetMaxAllocMemSize(MHandle hMem)
{
    if (!hMem) return 2;
    int32_t best = 0;
    for (TV_POOL_BLOCK *b = (TV_POOL_BLOCK *)hMem; !isEnd(b); b = nextBlock(b))
        if (!b->used && (int32_t)b->size > best) best = (int32_t)b->size;
    return best;
}

// The byte routines accept a zero count with any pointers.
TVH_API void *MMemSet(void *pDst, int32_t lValue, size_t lSize)
{
    if (lSize) memset(pDst, lValue, lSize);
    return pDst;
}

TVH_API void *MMemCpy(void *pDst, const void *pSrc, size_t lSize)
{
    if (lSize) memcpy(pDst, pSrc, lSize);
    return pDst;
}

TVH_API void *MMemMove(void *pDst, const void *pSrc, size_t lSize)
{
    if (lSize) memmove(pDst, pSrc, lSize);
    return pDst;
}

TVH_API int32_t MMemCmp(const void *p1, const void *p2, size_t lSize)
{
    return lSize ? (int32_t)memcmp(p1, p2, lSize) : 0;
}

} // extern "C"
