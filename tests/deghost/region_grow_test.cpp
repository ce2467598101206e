#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* A map from rows of '#' (255) and '.' (0); other characters are digits. */
struct Map {
    int w, h;
    std::vector<uint8_t> v;
    std::vector<uint16_t> labels;
    Map(std::initializer_list<const char *> rows)
    {
        h = (int)rows.size();
        w = (int)std::char_traits<char>::length(*rows.begin());
        for (const char *r : rows)
            for (int x = 0; x < w; ++x) v.push_back(r[x] == '#' ? 255 : (r[x] == '.' ? 0 : (uint8_t)(r[x] - '0')));
        labels.assign(v.size(), 0);
    }
    int32_t grow(int sx, int sy, int conn, int32_t thr, int mode, int32_t box[4], uint16_t label = 5)
    {
        return QEV_SegRegionGrowLabel_MByte(nullptr, v.data(), w, h, w, labels.data(), label, sx, sy, conn, thr,
                                            &box[0], &box[1], &box[2], &box[3], mode);
    }
};

} // namespace

TEST(RegionGrow, GrowsByModeAndConnectivity)
{
    struct Case {
        int sx, sy, conn, mode;
        int32_t thr;
        int32_t count;
        int32_t box[4]; /* minX, maxX, minY, maxY */
    };
    /* Two blocks touching only at a corner, and one cell of value 3. */
    const Case cases[] = {
        {1, 1, 4, 0, 255, 4, {1, 2, 1, 2}},   /* 4-connected: the first block */
        {1, 1, 8, 0, 255, 7, {1, 4, 1, 4}},   /* 8-connected: both blocks */
        {0, 0, 4, 1, 0, 28, {0, 5, 0, 5}},    /* the zero background, around everything */
        {0, 0, 4, 0, 0, 36, {0, 5, 0, 5}},    /* threshold 0 takes every cell */
        {5, 5, 4, 1, 2, 28, {0, 5, 0, 5}},    /* the 3 is above the threshold */
        {0, 3, 4, 2, 0, 5, {0, 2, 3, 4}},     /* off the ring; the seed on it is labelled */
        {1, 1, 4, 3, 255, 0, {1, 1, 1, 1}},   /* unknown mode: the seed alone, no count */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " conn " << c.conn << " mode " << c.mode);
        Map m({"......", ".##...", ".##...", "...#..", "...##3", "......"});
        int32_t box[4] = {-1, -1, -1, -1};
        EXPECT_EQ(m.grow(c.sx, c.sy, c.conn, c.thr, c.mode, box), c.count);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(box[k], c.box[k]) << k;
        int labelled = 0;
        for (uint16_t l : m.labels) labelled += l == 5;
        EXPECT_EQ(labelled, c.count ? c.count : 1);
    }
}

TEST(RegionGrow, MarkedCellsAreNotEnteredAgain)
{
    Map m({"###", "###"});
    int32_t box[4];
    EXPECT_EQ(m.grow(0, 0, 8, 255, 0, box), 6);
    /* A second seed in the region, with another label or the same. */
    EXPECT_EQ(m.grow(2, 1, 8, 255, 0, box, 5), 1);
    EXPECT_EQ(m.grow(1, 1, 8, 255, 0, box, 6), 1);
    EXPECT_EQ(m.labels[4], 6);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[1], 1);
}

TEST(RegionGrow, RejectsWhatWouldWriteOutsideOrNeverEnd)
{
    Map m({"###", "###"});
    int32_t box[4] = {-7, -7, -7, -7};
    EXPECT_EQ(m.grow(3, 0, 4, 255, 0, box), 0);  /* seed right of the map */
    EXPECT_EQ(m.grow(0, -1, 4, 255, 0, box), 0); /* above it */
    EXPECT_EQ(m.grow(0, 0, 4, 255, 0, box, 0), 0); /* label 0 would be queued again and again */
    EXPECT_EQ(m.grow(0, 0, 6, 255, 0, box), 0);  /* connectivity */
    tv_fail_alloc_after(2);
    EXPECT_EQ(m.grow(0, 0, 4, 255, 0, box), 0); /* no queue */
    tv_fail_alloc_after(0);
    EXPECT_EQ(QEV_SegRegionGrowLabel_MByte(nullptr, nullptr, 3, 2, 3, m.labels.data(), 5, 0, 0, 4, 255, &box[0],
                                           &box[1], &box[2], &box[3], 0),
              0);
    for (uint16_t l : m.labels) EXPECT_EQ(l, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(box[k], -7);
}

TEST(RegionGrow, LargeMapsUseFullWidthCoordinates)
{
    /* One row wider than a 16-bit coordinate reaches. */
    const int w = 40000;
    std::vector<uint8_t> map(w, 255);
    std::vector<uint16_t> labels(w, 0);
    int32_t box[4];
    EXPECT_EQ(QEV_SegRegionGrowLabel_MByte(nullptr, map.data(), w, 1, w, labels.data(), 1, 0, 0, 4, 255, &box[0],
                                           &box[1], &box[2], &box[3], 0),
              w);
    EXPECT_EQ(box[1], w - 1);
    EXPECT_EQ(labels[w - 1], 1);
}
