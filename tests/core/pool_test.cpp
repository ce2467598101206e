#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/mem_pool.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t G = TV_POOL_GRANULE;
constexpr uint32_t H = TV_POOL_HEADER;

using Layout = std::vector<std::pair<uint32_t, uint32_t>>; // {size, used} per block

// Walks the pool's blocks up to the end marker.
Layout layout(MHandle pool)
{
    Layout out;
    auto *b = (TV_POOL_BLOCK *)pool;
    while (b->size != TV_POOL_END_SIZE) {
        out.push_back({b->size, b->used});
        b = (TV_POOL_BLOCK *)((uint8_t *)b + H + b->size);
    }
    return out;
}

// A pool whose single free block has exactly `firstSize` payload bytes.
struct Pool {
    std::vector<uint64_t> mem;
    MHandle h;
    explicit Pool(uint32_t firstSize) : mem((firstSize + 2 * H) / 8 + 1)
    {
        h = MMemMgrCreate(mem.data(), firstSize + 2 * H);
    }
};

} // namespace

TEST(Pool, CreateRejectsBuffersWithoutRoomAndAlignsTheBase)
{
    alignas(16) static uint8_t buf[256];
    EXPECT_EQ(MMemMgrCreate(nullptr, 256), nullptr);
    EXPECT_EQ(MMemMgrCreate(buf, 16), nullptr);
    EXPECT_EQ(MMemMgrCreate(buf, 16 + G - 1), nullptr); // rounds down to 16
    // Length smaller than the distance to the aligned base must not wrap.
    EXPECT_EQ(MMemMgrCreate(buf + 1, 2), nullptr);
    EXPECT_EQ(MMemMgrCreate(buf + 1, G - 1), nullptr);

    MHandle h = MMemMgrCreate(buf, 16 + G);
    ASSERT_EQ(h, (MHandle)buf);
    EXPECT_EQ(GetMaxAllocMemSize(h), (int32_t)G);

    // Unaligned start: the pool begins at the next granule and shrinks.
    h = MMemMgrCreate(buf + 1, 200);
    ASSERT_EQ(h, (MHandle)(buf + G));
    uint32_t usable = (200 - (G - 1)) & ~(G - 1);
    EXPECT_EQ(GetMaxAllocMemSize(h), (int32_t)(usable - 16));
    EXPECT_EQ(GetMaxAllocMemSize(nullptr), 2);
}

TEST(Pool, AllocSplitsOnlyWhenTheRestHoldsTheMinimum)
{
    const uint32_t need = 64;
    struct Case {
        uint32_t blockSize;
        Layout after;
    } cases[] = {
        {need, {{need, 1}}},                                      // exact fit
        {need + G, {{need + G, 1}}},                              // rest below 0
        {need + H + 32 - G, {{need + H + 32 - G, 1}}},            // rest 32 - G: whole block
        {need + H + 32, {{need, 1}, {32, 0}}},                    // rest 32: split
        {need + H + 32 + G, {{need, 1}, {32 + G, 0}}},
    };
    for (const Case &c : cases) {
        Pool p(c.blockSize);
        ASSERT_NE(p.h, nullptr);
        void *a = MMemAlloc(p.h, need - G + 1); // rounds up to need
        EXPECT_EQ(a, (uint8_t *)p.h + H) << c.blockSize;
        EXPECT_EQ(layout(p.h), c.after) << c.blockSize;
    }
    Pool small(need - G);
    EXPECT_EQ(MMemAlloc(small.h, need), nullptr);
    EXPECT_EQ(layout(small.h), (Layout{{need - G, 0}}));
}

TEST(Pool, AllocIsFirstFitAndGranuleAligned)
{
    Pool p(1024);
    void *a = MMemAlloc(p.h, 1);
    void *b = MMemAlloc(p.h, 200);
    void *c = MMemAlloc(p.h, 3);
    EXPECT_EQ((uint8_t *)b, (uint8_t *)a + G + H); // 1 byte takes one granule
    for (void *q : {a, b, c}) EXPECT_EQ((uintptr_t)q % G, 0u);
    MMemFree(p.h, b);
    // The freed hole comes first, so a fitting request lands there.
    EXPECT_EQ(MMemAlloc(p.h, 100), b);
}

#if UINTPTR_MAX == 0xffffffff
TEST(Pool, FourByteGranuleCases)
{
    // On the 32-bit build one byte takes 4, and a rest of 28 is not split.
    Pool p(64 + H + 28);
    void *a = MMemAlloc(p.h, 61);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(layout(p.h), (Layout{{64 + H + 28, 1}}));
    Pool q(64);
    void *x = MMemAlloc(q.h, 1), *y = MMemAlloc(q.h, 1);
    EXPECT_EQ((uint8_t *)y, (uint8_t *)x + 4 + H);
    // Shrinking by 40 leaves rest 32 (no split); by 44 splits.
    Pool r(200 + H + 200);
    void *s = MMemAlloc(r.h, 200);
    ASSERT_NE(MMemAlloc(r.h, 200), nullptr);
    EXPECT_EQ(MMemRealloc(r.h, s, 160), s);
    EXPECT_EQ(layout(r.h)[0].first, 200u);
    EXPECT_EQ(MMemRealloc(r.h, s, 156), s);
    EXPECT_EQ(layout(r.h)[0], (std::pair<uint32_t, uint32_t>{156, 1}));
    EXPECT_EQ(layout(r.h)[1], (std::pair<uint32_t, uint32_t>{36, 0}));
}
#endif

TEST(Pool, FreeMergesNextThenPrevious)
{
    Pool p(3 * 64 + 3 * H + 96);
    void *a = MMemAlloc(p.h, 64), *b = MMemAlloc(p.h, 64), *c = MMemAlloc(p.h, 64);
    void *d = MMemAlloc(p.h, 96);
    ASSERT_NE(d, nullptr);
    MMemFree(p.h, a);
    MMemFree(p.h, c);
    EXPECT_EQ(layout(p.h), (Layout{{64, 0}, {64, 1}, {64, 0}, {96, 1}}));
    MMemFree(p.h, b);
    EXPECT_EQ(layout(p.h), (Layout{{3 * 64 + 2 * H, 0}, {96, 1}}));
    EXPECT_EQ(MMemAlloc(p.h, 3 * 64 + 2 * H), a);
    MMemFree(p.h, a);
    MMemFree(p.h, d);
    EXPECT_EQ(layout(p.h), (Layout{{3 * 64 + 3 * H + 96, 0}}));
    MMemFree(p.h, nullptr);
    MMemFree(nullptr, nullptr);
}

TEST(Pool, AddressesNotFromThePoolAreIgnored)
{
    Pool p(512);
    void *a = MMemAlloc(p.h, 64);
    MMemAlloc(p.h, 64);
    Layout before = layout(p.h);
    int onStack = 0;
    uint8_t *inside = (uint8_t *)a + G;
    for (void *q : {(void *)&onStack, (void *)inside}) {
        MMemFree(p.h, q);
        EXPECT_EQ(MMemRealloc(p.h, q, 32), nullptr);
        EXPECT_EQ(MMemRealloc(p.h, q, 400), nullptr);
        EXPECT_EQ(layout(p.h), before);
    }
}

TEST(Pool, OversizedRequestsFailWithoutTouchingThePool)
{
    Pool p(512);
    void *a = MMemAlloc(p.h, 64);
    Layout before = layout(p.h);
    for (size_t n : {(size_t)513, (size_t)0xFFFFFFFDu, (size_t)0xFFFFFFFFu, (size_t)-1}) {
        EXPECT_EQ(MMemAlloc(p.h, n), nullptr) << n;
        EXPECT_EQ(MMemRealloc(p.h, a, n), nullptr) << n;
        EXPECT_EQ(layout(p.h), before) << n;
    }
    EXPECT_EQ(MMemAlloc(p.h, 0), nullptr);
}

TEST(Pool, ReallocShrinkSplitsOnlyAboveTheMinimum)
{
    // a, then a used block behind it so nothing merges.
    Pool p(200 + H + 64);
    void *a = MMemAlloc(p.h, 200);
    ASSERT_NE(MMemAlloc(p.h, 64), nullptr);
    EXPECT_EQ(MMemRealloc(p.h, a, 200), a);
    EXPECT_EQ(MMemRealloc(p.h, a, 200 - 40), a); // rest exactly 32: unchanged
    EXPECT_EQ(layout(p.h), (Layout{{200, 1}, {64, 1}}));
    EXPECT_EQ(MMemRealloc(p.h, a, 200 - 40 - G), a); // rest 32 + G: split
    EXPECT_EQ(layout(p.h), (Layout{{200 - 40 - G, 1}, {32 + G, 0}, {64, 1}}));

    // The split-off rest absorbs a free block right behind the old end.
    Pool q(200 + H + 64 + H + 96);
    void *x = MMemAlloc(q.h, 200), *y = MMemAlloc(q.h, 64);
    ASSERT_NE(MMemAlloc(q.h, 96), nullptr);
    MMemFree(q.h, y);
    EXPECT_EQ(MMemRealloc(q.h, x, 104), x);
    EXPECT_EQ(layout(q.h), (Layout{{104, 1}, {(200 - H - 104) + H + 64, 0}, {96, 1}}));
}

TEST(Pool, ReallocGrowsInPlaceOrMoves)
{
    Pool p(128 + 64 + 256 + 3 * H + 512);
    auto *a = (uint8_t *)MMemAlloc(p.h, 128);
    void *b = MMemAlloc(p.h, 64);
    void *c = MMemAlloc(p.h, 256);
    for (int i = 0; i < 128; ++i) a[i] = (uint8_t)i;
    MMemFree(p.h, b);

    // In place, the neighbour fully absorbed (remainder below the minimum).
    EXPECT_EQ(MMemRealloc(p.h, a, 128 + 64 - G), a);
    EXPECT_EQ(layout(p.h)[0], (std::pair<uint32_t, uint32_t>{128 + 64 + H, 1}));
    // Shrink back (splits off the 64 again), then grow by a part only.
    EXPECT_EQ(MMemRealloc(p.h, a, 128), a);
    EXPECT_EQ(layout(p.h)[1], (std::pair<uint32_t, uint32_t>{64, 0}));
    EXPECT_EQ(MMemRealloc(p.h, a, 128 + 16), a);
    EXPECT_EQ(layout(p.h)[0], (std::pair<uint32_t, uint32_t>{128 + 16, 1}));
    EXPECT_EQ(layout(p.h)[1], (std::pair<uint32_t, uint32_t>{48, 0}));

    // Too big for a and its free neighbour: moved into the free tail.
    uint8_t *m = (uint8_t *)MMemRealloc(p.h, a, 300);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, a);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(m[i], (uint8_t)i);
    EXPECT_EQ(layout(p.h)[0], (std::pair<uint32_t, uint32_t>{128 + 64 + H, 0})); // freed, merged
    EXPECT_EQ((uint8_t *)m, (uint8_t *)c + 256 + H);

    // Moving fails when nothing fits: the block stays allocated and intact.
    EXPECT_EQ(MMemRealloc(p.h, m, 4000), nullptr);
    EXPECT_EQ(m[127], 127);
    EXPECT_EQ(MMemRealloc(p.h, m, 0), nullptr);
    EXPECT_EQ(m[5], 5);
}

TEST(Pool, ReallocWithoutPoolOrBlock)
{
    void *heap = MMemAlloc(nullptr, 16);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(MMemRealloc(nullptr, heap, 64), nullptr);
    MMemFree(nullptr, heap);

    Pool p(256);
    void *a = MMemRealloc(p.h, nullptr, 40);
    EXPECT_EQ(a, (uint8_t *)p.h + H);
}

TEST(Pool, NullHandleUsesTheSystemAllocator)
{
    tv_fail_alloc_after(1);
    EXPECT_EQ(MMemAlloc(nullptr, 32), nullptr);
    tv_fail_alloc_after(0);
}

TEST(ByteRoutines, OverlapSignAndEmptyCounts)
{
    uint8_t b[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MMemMove(b + 2, b, 6);
    const uint8_t up[10] = {0, 1, 0, 1, 2, 3, 4, 5, 8, 9};
    EXPECT_EQ(MMemCmp(b, up, 10), 0);
    MMemMove(b, b + 3, 7);
    const uint8_t down[10] = {1, 2, 3, 4, 5, 8, 9, 5, 8, 9};
    EXPECT_EQ(MMemCmp(b, down, 10), 0);

    const uint8_t lo[2] = {1, 0x7f}, hi[2] = {1, 0x80};
    EXPECT_LT(MMemCmp(lo, hi, 2), 0); // unsigned bytes, as memcmp
    EXPECT_GT(MMemCmp(hi, lo, 2), 0);

    uint8_t d[4];
    EXPECT_EQ(MMemSet(d, 0x1A5, 4), d);
    EXPECT_EQ(d[3], 0xA5);
    EXPECT_EQ(MMemCpy(d, lo, 2), d);
    EXPECT_EQ(d[1], 0x7f);
    EXPECT_EQ(MMemCpy(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(MMemMove(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(MMemSet(nullptr, 0, 0), nullptr);
    EXPECT_EQ(MMemCmp(nullptr, nullptr, 0), 0);
}
