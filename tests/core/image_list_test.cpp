#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/mem_pool.h"
#include "tervane_hdr.h"

namespace {

// A pool over a buffer of its own, so that every list allocation can be
// accounted for: the largest free block returns to its start value once
// everything the list took is back.
struct Pool {
    std::vector<uint64_t> mem;
    MHandle h;
    int32_t start;
    explicit Pool(size_t bytes) : mem(bytes / 8 + 1)
    {
        h = MMemMgrCreate(mem.data(), bytes);
        start = GetMaxAllocMemSize(h);
    }
    bool whole() const { return GetMaxAllocMemSize(h) == start; }
};

// An 8-bit single-plane source whose pixel (x, y) holds x + 16 y + base.
struct Gray {
    std::vector<uint8_t> px;
    OSKV_OFFSCREEN rec{};
    Gray(int w, int h, int base) : px((size_t)w * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = (uint8_t)(x + 16 * y + base);
        rec.u32PixelArrayFormat = 0x701;
        rec.width = w;
        rec.height = h;
        rec.ppu8Plane[0] = px.data();
        rec.pitch[0] = w;
    }
};

std::vector<int32_t> walk(QEV_IMAGELINK *l, bool backwards, std::vector<uint8_t *> *masks = nullptr)
{
    std::vector<int32_t> tags;
    OSKV_OFFSCREEN *img = nullptr;
    uint8_t *mask = (uint8_t *)1;
    int32_t t[2];
    while ((backwards ? GetCurrentImageINV_UKL : GetCurrentImage_UKL)(l, &img, &mask, t)) {
        tags.push_back(t[0]);
        EXPECT_EQ(t[1], 10 * t[0]);
        if (masks) masks->push_back(mask);
    }
    return tags;
}

} // namespace

TEST(ImageList, WalksBothWaysAndTheForwardGetterReturnsTheMask)
{
    Pool pool(1 << 16);
    Gray a(8, 4, 0);
    std::vector<uint8_t> mask(32, 7);
    QEV_IMAGELINK l{};
    for (int32_t k = 1; k <= 3; ++k)
        ASSERT_EQ(QEV_InsertImageToLink_UKL(&l, &a.rec, k == 2 ? mask.data() : nullptr, k, 10 * k, pool.h), 0);
    EXPECT_EQ(l.lCount, 3);
    // A whole-image insert leaves the cursor where it was: null.
    EXPECT_TRUE(walk(&l, false).empty());

    SetCurrentImageToFirstOne_UKL(&l);
    std::vector<uint8_t *> masks;
    EXPECT_EQ(walk(&l, false, &masks), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[0], nullptr);
    ASSERT_NE(masks[1], nullptr);
    EXPECT_NE(masks[1], mask.data());
    EXPECT_EQ(std::vector<uint8_t>(masks[1], masks[1] + 32), mask);
    EXPECT_EQ(masks[2], nullptr);

    SetCurrentImageToLastOne_UKL(&l);
    EXPECT_EQ(walk(&l, true), (std::vector<int32_t>{3, 2, 1}));

    // The copies are independent of the source.
    SetCurrentImageToFirstOne_UKL(&l);
    OSKV_OFFSCREEN *img;
    int32_t t[2];
    ASSERT_EQ(GetCurrentImage_UKL(&l, &img, nullptr, t), 1);
    a.px[5] = 200;
    EXPECT_NE(img->ppu8Plane[0], a.px.data());
    EXPECT_EQ(img->ppu8Plane[0][5], 5);
    EXPECT_EQ(QEV_IsImageEqual_UKL(img, &a.rec), 1);

    QEV_FreeImageLink_UKL(&l, pool.h);
    EXPECT_EQ(l.lCount, 0);
    EXPECT_EQ(l.pFirst, nullptr);
    EXPECT_EQ(l.pLast, nullptr);
    EXPECT_EQ(l.pCurrent, nullptr);
    EXPECT_TRUE(pool.whole());
}

TEST(ImageList, RectangleInsertCopiesTheRectangleAndBecomesCurrentInAnEmptyList)
{
    Pool pool(1 << 16);
    Gray a(8, 6, 1);
    std::vector<uint8_t> mask(48);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = (uint8_t)i;
    QEV_IMAGELINK l{};
    QEV_RECT r = {2, 1, 6, 4};
    ASSERT_EQ(QEV_InsertImageToLinkROI_UKL(&l, &a.rec, mask.data(), &r, 1, 10, pool.h), 0);
    OSKV_OFFSCREEN *img = nullptr;
    uint8_t *m = nullptr;
    int32_t t[2];
    ASSERT_EQ(GetCurrentImage_UKL(&l, &img, &m, t), 1);
    ASSERT_EQ(img->width, 4);
    ASSERT_EQ(img->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img->ppu8Plane[0][(size_t)y * img->pitch[0] + x], a.px[(size_t)(y + 1) * 8 + x + 2]);
    // The mask keeps the whole source's bytes.
    EXPECT_EQ(std::vector<uint8_t>(m, m + 48), mask);
    EXPECT_EQ(QEV_IsImageEqual_UKL(img, &a.rec), 0);
    EXPECT_EQ(QEV_IsImageEqual_UKL(img, nullptr), 0);

    // A second rectangle insert does not move the cursor.
    ASSERT_EQ(QEV_InsertImageToLinkROI_UKL(&l, &a.rec, nullptr, &r, 2, 20, pool.h), 0);
    SetCurrentImageToFirstOne_UKL(&l);
    EXPECT_EQ(walk(&l, false), (std::vector<int32_t>{1, 2}));
    QEV_FreeImageLink_UKL(&l, pool.h);
    EXPECT_TRUE(pool.whole());
}

TEST(ImageList, RemovalsKeepLinksAndNeverLeaveTheCursorOnAReleasedNode)
{
    Pool pool(1 << 16);
    Gray a(4, 4, 0);
    QEV_IMAGELINK l{};
    for (int32_t k = 1; k <= 4; ++k) ASSERT_EQ(QEV_InsertImageToLink_UKL(&l, &a.rec, nullptr, k, 10 * k, pool.h), 0);

    // Cursor on the last node, which is then removed: the cursor goes past
    // the end instead of pointing at the freed node.
    SetCurrentImageToLastOne_UKL(&l);
    EXPECT_EQ(RemoveLastImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(l.pCurrent, nullptr);
    EXPECT_TRUE(walk(&l, false).empty());
    EXPECT_EQ(l.lCount, 3);
    EXPECT_EQ(l.pLast->pNext, nullptr);

    // Removing the first node makes the next one first and current.
    EXPECT_EQ(RemoveFirstImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(l.pFirst->pPrev, nullptr);
    EXPECT_EQ(walk(&l, false), (std::vector<int32_t>{2, 3}));
    SetCurrentImageToLastOne_UKL(&l);
    EXPECT_EQ(walk(&l, true), (std::vector<int32_t>{3, 2}));

    EXPECT_EQ(RemoveLastImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(RemoveLastImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(l.lCount, 0);
    EXPECT_EQ(l.pFirst, nullptr);
    EXPECT_EQ(l.pLast, nullptr);
    EXPECT_EQ(l.pCurrent, nullptr);
    // Empty and null lists are left alone.
    EXPECT_EQ(RemoveLastImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(RemoveFirstImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(RemoveFirstImage_UKL(nullptr, pool.h), 0);
    EXPECT_TRUE(pool.whole());

    // The emptied list fills again.
    ASSERT_EQ(QEV_InsertImageToLink_UKL(&l, &a.rec, nullptr, 5, 50, pool.h), 0);
    EXPECT_EQ(RemoveFirstImage_UKL(&l, pool.h), 0);
    EXPECT_EQ(l.pLast, nullptr);
    EXPECT_EQ(l.pCurrent, nullptr);
    EXPECT_TRUE(pool.whole());
}

TEST(ImageList, AFailedInsertReturnsItsStatusAndLeavesListAndPoolAsTheyWere)
{
    Gray big(64, 64, 0);
    std::vector<uint8_t> mask(64 * 64, 1);
    // Room for the node and the image copy, but not for the mask copy too.
    Pool pool(64 * 64 + 1024);
    QEV_IMAGELINK l{};
    EXPECT_EQ(QEV_InsertImageToLink_UKL(&l, &big.rec, mask.data(), 1, 10, pool.h), QEV_ERR_NOMEM);
    QEV_RECT r = {0, 0, 64, 64};
    EXPECT_EQ(QEV_InsertImageToLinkROI_UKL(&l, &big.rec, mask.data(), &r, 1, 10, pool.h), QEV_ERR_NOMEM);
    EXPECT_EQ(l.lCount, 0);
    EXPECT_EQ(l.pFirst, nullptr);
    EXPECT_EQ(l.pCurrent, nullptr);
    EXPECT_TRUE(pool.whole());

    // A rectangle outside the image fails in the copy, also without a trace.
    QEV_RECT out = {60, 60, 70, 70};
    EXPECT_NE(QEV_InsertImageToLinkROI_UKL(&l, &big.rec, nullptr, &out, 1, 10, pool.h), 0);
    EXPECT_EQ(l.lCount, 0);
    EXPECT_TRUE(pool.whole());
    EXPECT_EQ(QEV_InsertImageToLink_UKL(nullptr, &big.rec, nullptr, 1, 10, pool.h), QEV_ERR_PARAM);
}
