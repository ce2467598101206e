/*
 * Reserves a range with no access, opens only its middle pages and sets the buffer against their
 * end; the destructor releases the whole range.
 */
#include "support/guarded.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TVFUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TVFUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef TVFUZZ_POISON
#define TVFUZZ_POISON(p, n) ((void)(p), (void)(n))
#define TVFUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tvtest {

namespace {
size_t pageSize()
{
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return page;
}
} // namespace

Guarded::Guarded(size_t size) : size_(size)
{
    const size_t page = pageSize();
    const size_t body = (size + page - 1) / page * page;
    mapSize_ = body + 2 * page;
    void *m = mmap(nullptr, mapSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) abort();
    map_ = (uint8_t *)m;
    // For size 0 nothing is opened and data_ points at the rear fence.
    if (body && mprotect(map_ + page, body, PROT_READ | PROT_WRITE) != 0) abort();
    // With 4096-byte pages and size 5000, body is 8192 and the buffer starts 3192 bytes into it.
    data_ = map_ + page + (body - size);
    TVFUZZ_POISON(map_ + page, body - size);
}

Guarded::~Guarded()
{
    const size_t page = pageSize();
    // Poison marks belong to addresses, which a later mapping may reuse.
    TVFUZZ_UNPOISON(map_ + page, mapSize_ - 2 * page);
    munmap(map_, mapSize_);
}

} // namespace tvtest
