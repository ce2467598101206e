// Aligned toolkit blocks on the pool, matrix and image headers, their data
// and views: layout rules, every status path and the size guards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/mem_pool.h"
#include "tervane_hdr.h"
#include "vision/vision_internal.h"

namespace {

// The handle manages the storage in mem, so a copied Pool would still refer to the first one's
// block. The byte count should be a multiple of 8, because mem holds bytes / 8 words while the
// pool is told the full count.
struct Pool {
    std::vector<uint64_t> mem;
    MHandle h;
    explicit Pool(size_t bytes = 1 << 20) : mem(bytes / 8) { h = MMemMgrCreate(mem.data(), bytes); }
    // The tests compare two readings of this figure, so a block left behind by a failed or
    // released object shows up as a difference.
    int32_t free() const { return GetMaxAllocMemSize(h); }
};

// Adding the granule less one before dividing rounds up, so a request that is already a whole
// number of granules grows by the header alone.
uint32_t poolCost(uint32_t request) /* payload rounded to the granule plus one block header */
{
    return (request + TV_POOL_GRANULE - 1) / TV_POOL_GRANULE * TV_POOL_GRANULE + TV_POOL_HEADER;
}

} // namespace

TEST(VisionAlloc, BlocksAreAlignedAndTakeTheirSlackFromThePool)
{
    Pool pool;
    const int32_t before = pool.free();
    // The second number is what reaches the pool before its own rounding. Requests of 1 and 4095
    // gain 36 bytes (37, 4131), while 4096 and 100000 gain 68 (4164, 100068), so the slack steps
    // up at 4096.
    struct {
        uint32_t n, taken;
    } cases[] = {{1, 37}, {4095, 4131}, {4096, 4164}, {100000, 100068}};
    for (const auto &c : cases) {
        void *p = QEV_cmAlloc(pool.h, c.n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 32, 0u);
        EXPECT_EQ(before - pool.free(), (int32_t)poolCost(c.taken)) << c.n;
        memset(p, 0xAB, c.n); /* the whole request is writable */
        QEV_cmFree(pool.h, &p);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(pool.free(), before) << "free gives the raw block back";
    }
    void *none = nullptr;
    // Both a null pointer variable and a null address are accepted by the free call, and the pool
    // figure must not move.
    QEV_cmFree(pool.h, &none);
    QEV_cmFree(pool.h, nullptr);
    EXPECT_EQ(pool.free(), before);
}

TEST(VisionAlloc, RequestsBeyondTheLimitNeverReachThePool)
{
    Pool pool;
    const int32_t before = pool.free();
    EXPECT_EQ(QEV_cmAlloc(pool.h, 0x40000001u), nullptr);
    // With 68 bytes of slack, 0xFFFFFFFF would wrap to 67 in 32-bit arithmetic and yield a tiny
    // block, so the limit has to be applied to the plain request. It holds for the null handle
    // too.
    EXPECT_EQ(QEV_cmAlloc(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(pool.free(), before);
    /* exactly the limit goes to the pool, which here has no room */
    EXPECT_EQ(QEV_cmAlloc(pool.h, 0x40000000u), nullptr);
    /* the system heap serves a null handle */
    void *p = QEV_cmAlloc(nullptr, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 32, 0u);
    QEV_cmFree(nullptr, &p);
}

TEST(VisionHeaders, ImageRowStepsAndViews)
{
    cmImage im;
    cmMat view;
    // The row step is width times channels times depth, rounded up to bytes and then to the
    // alignment: 3 pixels of 3 channels at 16 bits are 18 bytes, 24 when aligned to 8, and two
    // rows make 48. The view type is a depth code plus 8 for each channel after the first, so that
    // case gives 2 + 16.
    struct {
        int w, h, ch, align;
        uint32_t depth;
        int rowStep, dataSize, viewType; /* -1: no view */
    } cases[] = {
        {5, 3, 1, 4, 8, 8, 24, 0},
        {3, 2, 3, 8, 16, 24, 48, 2 + 16},
        {10, 1, 1, 4, 1, 4, 4, -1},                  /* 1-bit: packed row of 2 bytes, no view */
        {4, 4, 1, 4, 32, 16, 64, 5},                 /* unsigned-depth 32-bit */
        {4, 4, 1, 4, 32 | QEV_CM_DEPTH_SIGN, 16, 64, 4},
        {7, 2, 3, 4, 8, 24, 48, 16},
        {6, 2, 0, 4, 16 | QEV_CM_DEPTH_SIGN, 12, 24, 3}, /* channels 0 means 1 */
    };
    for (const auto &c : cases) {
        ASSERT_EQ(QEV_cmInitImageHeader(&im, c.w, c.h, c.depth, c.ch, 7, c.align), &im);
        EXPECT_EQ(im.rowStep, c.rowStep) << c.w;
        EXPECT_EQ(im.dataSize, c.dataSize) << c.w;
        // The sixth argument is stored as passed and plays no part in the layout.
        EXPECT_EQ(im.reserved, 7);
        cmMat *v = QEV_cmGetMat(&im, &view);
        if (c.viewType < 0) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_EQ(v, &view);
        // The mask keeps the depth code and the channel bits, and drops the magic and the
        // continuous flag.
        EXPECT_EQ(view.type & 31u, (uint32_t)c.viewType);
        EXPECT_EQ(view.rows, c.h);
        EXPECT_EQ(view.cols, c.w);
        EXPECT_EQ(view.refcount, nullptr);
    }
    /* a view is continuous exactly when the rows have no padding */
    QEV_cmInitImageHeader(&im, 8, 2, 8, 1, 0, 4);
    EXPECT_TRUE(QEV_cmGetMat(&im, &view)->type & QEV_CM_CONTINUOUS);
    // Five bytes are padded to a step of 8, leaving a gap of 3 between rows, whereas the 8-pixel
    // row above fills its step exactly.
    QEV_cmInitImageHeader(&im, 5, 2, 8, 1, 0, 4);
    EXPECT_FALSE(QEV_cmGetMat(&im, &view)->type & QEV_CM_CONTINUOUS);
}

TEST(VisionHeaders, ImageHeaderRefusals)
{
    cmImage im;
    // The first eight entries break one rule at a time: sign of a dimension, depth, channel count
    // from both sides, and alignment. In the last three the true sizes are 2^32, 2^32 and 2^35 -
    // 16 bytes; in 32 bits the first two would wrap to 0 and look harmless.
    struct {
        int w, h, ch, align;
        uint32_t depth;
    } bad[] = {
        {-1, 2, 1, 4, 8}, {2, -1, 1, 4, 8},   {2, 2, 1, 4, 12},      {2, 2, 1, 4, 1 | QEV_CM_DEPTH_SIGN},
        {2, 2, -1, 4, 8}, {2, 2, 5, 4, 8},    {2, 2, 1, 2, 8},       {2, 2, 1, 16, 8},
        /* size products past the allocator's limit, which 32-bit arithmetic would wrap */
        {0x40000000, 1, 1, 4, 32}, {65536, 65536, 1, 4, 8}, {0x7FFFFFFF, 1, 4, 4, 32},
    };
    for (const auto &c : bad) {
        // The fill makes stale bytes visible: a zero found afterwards must have been written by
        // the refusing call.
        memset(&im, 0x5A, sizeof im);
        EXPECT_EQ(QEV_cmInitImageHeader(&im, c.w, c.h, c.depth, c.ch, 3, c.align), nullptr) << c.w << " " << c.ch;
        EXPECT_EQ(im.headerSize, 40) << "a refused header is left zeroed";
        EXPECT_EQ(im.width, 0);
        EXPECT_EQ(im.data, nullptr);
    }
    EXPECT_EQ(QEV_cmInitImageHeader(nullptr, 2, 2, 8, 1, 0, 4), nullptr);
    Pool pool;
    const int32_t before = pool.free();
    EXPECT_EQ(QEV_cmCreateImageHeader(pool.h, 65536, 65536, 8, 1), nullptr);
    EXPECT_EQ(QEV_cmCreateImage(pool.h, 2, 2, 8, 5), nullptr);
    EXPECT_EQ(pool.free(), before) << "failed creations leave no block behind";
    /* a hand-built header with more than four channels has no view */
    QEV_cmInitImageHeader(&im, 2, 2, 8, 1, 0, 4);
    // The header is first set up validly and then altered, because the initialiser itself refuses
    // five channels and the check inside QEV_cmGetMat would not be reached.
    im.channels = 5;
    cmMat view;
    EXPECT_EQ(QEV_cmGetMat(&im, &view), nullptr);
    // Channels return to 1 so that the depth alone can cause the next refusal.
    im.channels = 1;
    im.depth = 255; /* index past the depth table */
    EXPECT_EQ(QEV_cmGetMat(&im, &view), nullptr);
}

TEST(VisionHeaders, MatrixHeaderRules)
{
    Pool pool;
    cmMat m;
    std::vector<uint8_t> data(256);
    /* one row: step 0 and continuous, whatever step is passed */
    ASSERT_EQ(QEV_cmInitMatHeader(&m, 1, 7, 4, data.data(), 100), &m);
    EXPECT_EQ(m.step, 0);
    EXPECT_EQ(m.type, QEV_CM_MAGIC | QEV_CM_CONTINUOUS | 4u);
    /* step 0 and 0x7FFFFFFF mean packed */
    for (int32_t s : {0, 0x7FFFFFFF}) {
        ASSERT_EQ(QEV_cmInitMatHeader(&m, 3, 5, 16, data.data(), s), &m);
        // Type 16 is a one-byte depth with three channels, so 5 columns take 15 bytes.
        EXPECT_EQ(m.step, 15);
        EXPECT_TRUE(m.type & QEV_CM_CONTINUOUS);
    }
    ASSERT_EQ(QEV_cmInitMatHeader(&m, 3, 5, 0, data.data(), 8), &m);
    EXPECT_EQ(m.step, 8);
    EXPECT_FALSE(m.type & QEV_CM_CONTINUOUS);
    ASSERT_EQ(QEV_cmInitMatHeader(&m, 3, 5, 0, data.data(), 5), &m);
    EXPECT_TRUE(m.type & QEV_CM_CONTINUOUS);
    /* a short step: null after everything but the step is written */
    m.step = 1234;
    // Five 4-byte elements need 20 bytes, so 19 is one short.
    EXPECT_EQ(QEV_cmInitMatHeader(&m, 3, 5, 4, data.data(), 19), nullptr);
    EXPECT_EQ(m.rows, 3);
    EXPECT_EQ(m.cols, 5);
    // The magic is already in place after this failure, so a caller must go by the null return and
    // not by the header's type word.
    EXPECT_EQ(m.type, QEV_CM_MAGIC | 4u);
    EXPECT_EQ(m.step, 1234);
    EXPECT_EQ(QEV_cmInitMatHeader(&m, 0, 5, 4, data.data(), 0), nullptr);
    EXPECT_EQ(QEV_cmInitMatHeader(nullptr, 1, 5, 4, data.data(), 0), nullptr);

    cmSize sz = QEV_cmGetSize(QEV_cmInitMatHeader(&m, 4, 7, 0, data.data(), 0));
    EXPECT_EQ(sz.width, 7);
    EXPECT_EQ(sz.height, 4);
    // A destination is demanded even for a matrix, which would not use it.
    EXPECT_EQ(QEV_cmGetMat(&m, nullptr), nullptr);
    cmMat other;
    // The destination is not what comes back here, so callers must use the returned pointer. For
    // an image the returned pointer is the destination.
    EXPECT_EQ(QEV_cmGetMat(&m, &other), &m) << "a matrix is its own view";
    // Ten words match the 40-byte image header, so an attempt to recognise the object stays within
    // the array.
    uint32_t junk[10] = {7};
    EXPECT_EQ(QEV_cmGetMat(junk, &other), nullptr);
    sz = QEV_cmGetSize(junk);
    EXPECT_EQ(sz.width, 0);
    EXPECT_EQ(QEV_cmGetSize(nullptr).height, 0);

    const int32_t before = pool.free();
    EXPECT_EQ(QEV_cmCreateMatHeader(pool.h, 0, 3, 0), nullptr);
    EXPECT_EQ(QEV_cmCreateMatHeader(pool.h, 3, 3, 7), nullptr) << "no element";
    EXPECT_EQ(QEV_cmCreateMatHeader(pool.h, 2, 0x10000000, 31), nullptr) << "row past the limit";
    // The elements alone come to 0x40000000 bytes, the allocator's limit itself, before the 32
    // bytes that precede the data are added.
    EXPECT_EQ(QEV_cmCreateMat(pool.h, 0x4000, 0x4000, 4), nullptr) << "data past the limit";
    EXPECT_EQ(pool.free(), before);
}

TEST(VisionHeaders, MatrixDataLifecycle)
{
    Pool pool;
    const int32_t before = pool.free();
    cmMat *m = QEV_cmCreateMat(pool.h, 3, 5, 4 + 8);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->step, 40);
    EXPECT_EQ(m->type, QEV_CM_MAGIC | QEV_CM_CONTINUOUS | 12u);
    EXPECT_EQ((uintptr_t)m % 32, 0u);
    EXPECT_EQ((uintptr_t)m->data % 32, 0u);
    // The reference count sits at the start of the data block, and the 32-byte gap keeps the data
    // on the same alignment as the block.
    EXPECT_EQ((uint8_t *)m->data - (uint8_t *)m->refcount, 32);
    EXPECT_EQ(*m->refcount, 1);
    memset(m->data, 1, 120);
    EXPECT_EQ(QEV_cmCreateData(pool.h, m), QEV_CM_BADARG) << "existing data are never replaced";

    /* a second reference keeps the block alive through one release */
    ++*m->refcount;
    // Releasing detaches the data from the matrix even while the count stays above zero, so the
    // count's address is saved to inspect it and to reattach the block.
    int32_t *rc = m->refcount;
    QEV_cmDecRefData(pool.h, m);
    EXPECT_EQ(m->data, nullptr);
    EXPECT_EQ(*rc, 1);
    // Rebuilding both pointers lets the final release take the count from 1 to 0. Without this the
    // block would stay in the pool and the closing comparison would fail.
    m->refcount = rc;
    m->data = (uint8_t *)rc + 32;
    QEV_cmReleaseMat(pool.h, &m);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(pool.free(), before);

    /* a caller's matrix over its own data releases nothing */
    std::vector<uint8_t> data(64);
    cmMat own;
    QEV_cmInitMatHeader(&own, 2, 4, 0, data.data(), 0);
    // The bytes belong to the vector, so the release may only clear the pointer.
    QEV_cmReleaseData(pool.h, &own);
    EXPECT_EQ(own.data, nullptr);
    EXPECT_EQ(QEV_cmCreateData(pool.h, nullptr), QEV_CM_BADARG);
    uint32_t junk[10] = {};
    EXPECT_EQ(QEV_cmCreateData(pool.h, junk), QEV_CM_BADARG);

    /* no memory for the data */
    Pool tiny(512);
    // The header fits in 512 bytes but 900 bytes of data do not. The status differs from the one
    // for a bad argument, and the header remains usable for release.
    cmMat *small = QEV_cmCreateMatHeader(tiny.h, 30, 30, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(QEV_cmCreateData(tiny.h, small), QEV_CM_NULLPTR);
    EXPECT_EQ(small->data, nullptr);
    QEV_cmReleaseMat(tiny.h, &small);
}

TEST(VisionHeaders, ImageDataLifecycle)
{
    Pool pool;
    const int32_t before = pool.free();
    cmImage *im = QEV_cmCreateImage(pool.h, 5, 3, 8, 1);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->dataSize, 24);
    EXPECT_EQ(im->data, im->dataBlock);
    EXPECT_EQ((uintptr_t)im->data % 32, 0u);
    uint8_t *keep = im->data;
    EXPECT_EQ(QEV_cmCreateData(pool.h, im), QEV_CM_BADARG);
    EXPECT_EQ(im->data, keep);

    // The call takes the address of a pointer it could clear, so a copy is passed and im stays
    // valid for the steps below.
    cmImage *alias = im;
    QEV_cmReleaseMat(pool.h, (cmMat **)&alias);
    EXPECT_EQ(alias, im) << "releasing an image as a matrix does nothing";

    QEV_cmReleaseData(pool.h, im);
    EXPECT_EQ(im->data, nullptr);
    EXPECT_EQ(im->dataBlock, nullptr);
    // Creation succeeds again because the release cleared the data pointer, which is what made the
    // earlier attempt fail.
    EXPECT_EQ(QEV_cmCreateData(pool.h, im), 0);
    QEV_cmReleaseImage(pool.h, &im);
    EXPECT_EQ(im, nullptr);
    QEV_cmReleaseImage(pool.h, &im);
    QEV_cmReleaseImage(pool.h, nullptr);
    EXPECT_EQ(pool.free(), before);

    cmImage *h = QEV_cmCreateImageHeader(pool.h, 4, 4, 16, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->data, nullptr);
    QEV_cmReleaseImageHeader(pool.h, &h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(pool.free(), before);

    /* data too large for the pool: the image goes and nothing stays behind */
    EXPECT_EQ(QEV_cmCreateImage(pool.h, 2000, 2000, 8, 1), nullptr);
    // The pixels need 4,000,000 bytes against a pool of 1,048,576, so the header taken first has
    // to be given back.
    EXPECT_EQ(pool.free(), before);
}
