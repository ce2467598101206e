#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "align/search_align_fixture.h"
#include "align/shift_search.h"
#include "platform/platform.h"

using a2test::Engine;

namespace {

struct Shift4 {
    int32_t v[4];
};

/* Three-frame search over whole luma planes in decimation mode, as the
 * global alignment runs it; thresholds measured from the frames. */
int32_t globalSearch(QEV_EXP_HANDLE *h, const tvtest::Bracket &b, Shift4 *out, bool withOver = true,
                     QEV_PROCESSCB cb = nullptr, void *user = nullptr)
{
    const OSKV_OFFSCREEN &r = b.in[1];
    const int L = std::max(QEV_ShiftSize(r.width, r.height, 64), 5);
    h->lPyramidSampleMode = 1;
    int32_t state = 0;
    for (int i = 0; i < 4; ++i) out->v[i] = 0;
    return QEV_DownSampleAlignment3Image(nullptr, h, b.in[1].ppu8Plane[0], b.in[0].ppu8Plane[0],
                                         withOver ? b.in[2].ppu8Plane[0] : nullptr, r.u32PixelArrayFormat, 0,
                                         r.width, r.height, r.pitch[0], r.width, r.height, r.pitch[0], &out->v[0],
                                         &out->v[1], &out->v[2], &out->v[3], &state, L, 1, cb, user);
}

struct SizeCase {
    int w, h;
};

} // namespace

TEST(SearchGlobal, RecoversEvenOffsetsOfBothFrames)
{
    const SizeCase sizes[] = {{640, 480}, {1920, 1080}};
    for (const auto &s : sizes) {
        Engine e;
        const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, s.w, s.h, 6, -4, -10, 8);
        Shift4 got;
        ASSERT_EQ(globalSearch(e.h, b, &got), 0);
        EXPECT_EQ(got.v[0], 6) << s.w;
        EXPECT_EQ(got.v[1], -4) << s.w;
        EXPECT_EQ(got.v[2], -10) << s.w;
        EXPECT_EQ(got.v[3], 8) << s.w;
    }
}

TEST(SearchGlobal, PackedLumaIsReadFromItsOwnByte)
{
    const uint32_t formats[] = {QEV_FMT_YUYV, QEV_FMT_UYVY};
    for (uint32_t f : formats) {
        Engine e;
        const tvtest::Bracket b = a2test::offsetBracket(f, 640, 480, -8, 2, 4, 6);
        Shift4 got;
        ASSERT_EQ(globalSearch(e.h, b, &got), 0);
        EXPECT_EQ(got.v[0], -8) << std::hex << f;
        EXPECT_EQ(got.v[1], 2) << std::hex << f;
        EXPECT_EQ(got.v[2], 4) << std::hex << f;
        EXPECT_EQ(got.v[3], 6) << std::hex << f;
    }
}

TEST(SearchGlobal, IdenticalAndFlatFramesStayPut)
{
    /* Flat frames tie on every candidate; at 2000 x 1500 taking the first
     * candidate would have drifted to (-6, -6). */
    {
        Engine e;
        const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, 640, 480, 0, 0, 0, 0, 0.0);
        Shift4 got;
        ASSERT_EQ(globalSearch(e.h, b, &got), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], 0);
    }
    /* 4000 x 3000 would have drifted to (-14, -14). */
    const struct {
        int w, h;
        uint8_t y;
    } flat[] = {{2000, 1500, 0}, {2000, 1500, 128}, {2000, 1500, 255}, {4000, 3000, 90}};
    for (const auto &f : flat) {
        const uint8_t y = f.y;
        Engine e;
        tvtest::Bracket b;
        for (int i = 0; i < 3; ++i) {
            b.frames[i] = tvtest::makeFrame(QEV_FMT_NV12, f.w, f.h);
            tvtest::fillFrame(b.frames[i], y);
            b.in[i] = b.frames[i].rec;
        }
        Shift4 got;
        ASSERT_EQ(globalSearch(e.h, b, &got), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], 0) << int(y);
    }
}

TEST(SearchGlobal, OddShiftComesBackEven)
{
    Engine e;
    const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, 640, 480, 5, -3, 0, 0);
    Shift4 got;
    ASSERT_EQ(globalSearch(e.h, b, &got), 0);
    EXPECT_EQ(got.v[0] % 2, 0);
    EXPECT_EQ(got.v[1] % 2, 0);
    EXPECT_LE(std::abs(got.v[0] - 5), 1);
    EXPECT_LE(std::abs(got.v[1] + 3), 1);
}

TEST(SearchGlobal, WithoutOverPlaneOverShiftIsZero)
{
    Engine e;
    const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, 640, 480, 4, 4, -6, -6);
    Shift4 got;
    got.v[2] = got.v[3] = 77;
    ASSERT_EQ(globalSearch(e.h, b, &got, false), 0);
    EXPECT_EQ(got.v[0], 4);
    EXPECT_EQ(got.v[1], 4);
    EXPECT_EQ(got.v[2], 0);
    EXPECT_EQ(got.v[3], 0);
}

TEST(SearchGlobal, ReportsTwicePerCoarseLevelAndCancels)
{
    /* 1920 x 1080: five levels, one searched level with four left. */
    Engine e;
    const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, 1920, 1080, 2, 2, -2, 2);
    e.h->lProgress = 7;
    a2test::Progress p;
    Shift4 got;
    ASSERT_EQ(globalSearch(e.h, b, &got, true, a2test::recordProgress, &p), 0);
    EXPECT_EQ(p.seen, (std::vector<int>{7, 8}));
    EXPECT_EQ(e.h->lProgress, 9);

    /* 4000 x 3000 has two such levels; a cancel at the first report stops
     * before anything is written. */
    Engine c;
    tvtest::Bracket big;
    for (int i = 0; i < 3; ++i) {
        big.frames[i] = tvtest::makeFrame(QEV_FMT_NV12, 4000, 3000);
        big.in[i] = big.frames[i].rec;
    }
    a2test::Progress cancel;
    cancel.cancelAt = 0;
    got.v[0] = 55;
    EXPECT_EQ(globalSearch(c.h, big, &got, true, a2test::recordProgress, &cancel), QEV_ERR_CANCEL);
    EXPECT_EQ(cancel.seen.size(), 1u);
    EXPECT_EQ(c.h->lProgress, 0);

    /* Without a callback nothing is added. */
    Engine q;
    ASSERT_EQ(globalSearch(q.h, b, &got), 0);
    EXPECT_EQ(q.h->lProgress, 0);
}

TEST(SearchGlobal, TinyFramesAreNotSearched)
{
    Engine e;
    const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, 32, 200, 4, 4, 4, 4);
    a2test::Progress p;
    Shift4 got;
    ASSERT_EQ(globalSearch(e.h, b, &got, true, a2test::recordProgress, &p), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], 0);
    EXPECT_TRUE(p.seen.empty());
}

TEST(SearchGlobal, TwoFrameFormReportsOncePerCoarseLevel)
{
    Engine e;
    const tvtest::Bracket b = a2test::offsetBracket(QEV_FMT_NV12, 1920, 1080, -12, 6, 0, 0);
    e.h->lPyramidSampleMode = 1;
    /* Measuring thresholds, the two-frame form keeps its histograms in the
     * alignment scratch tables; without them it reports 4 and writes nothing. */
    int32_t state = 0, dx = 99, dy = 99;
    a2test::Progress p;
    const OSKV_OFFSCREEN &r = b.in[1];
    auto search = [&](QEV_PROCESSCB cb) {
        return QEV_DownSampleAlignment2Image(nullptr, e.h, r.ppu8Plane[0], b.in[0].ppu8Plane[0], QEV_FMT_NV12, 0,
                                             r.width, r.height, r.pitch[0], r.width, r.height, r.pitch[0], &dx,
                                             &dy, &state, 5, 1, cb, &p);
    };
    EXPECT_EQ(search(nullptr), QEV_ERR_NOMEM);
    EXPECT_EQ(dx, 99);
    EXPECT_EQ(state, 0);

    std::vector<int32_t> tables(3 * 256, -1);
    for (int i = 0; i < 3; ++i) e.h->ppAlignHist[i] = tables.data() + 256 * i;
    ASSERT_EQ(search(a2test::recordProgress), 0);
    for (int i = 0; i < 3; ++i) e.h->ppAlignHist[i] = nullptr;
    EXPECT_EQ(dx, -12);
    EXPECT_EQ(dy, 6);
    EXPECT_EQ(p.seen.size(), 1u);
    EXPECT_EQ(state, 2); /* thresholds measured once, then reused */
    EXPECT_EQ(tables[0], -1); /* table 0 is not one of the two it uses */
}

namespace {

/* A 256 x 256 tile set of the local search: gray crops in plain buffers of
 * exactly w x h bytes each, guarded by sentinel bytes. */
struct Tiles {
    static const int B = 256, kGuard = 64;
    std::vector<uint8_t> mem[3];
    uint8_t *plane(int i) { return mem[i].data(); }
    bool guardsIntact() const
    {
        for (const auto &m : mem)
            for (int k = 0; k < kGuard; ++k)
                if (m[(size_t)B * B + k] != 0xA5) return false;
        return true;
    }
};

Tiles tileSet(int dxLow, int dyLow, int dxOver, int dyOver, bool flat = false)
{
    /* Tiles are searched down to single pixels on 256 x 256 crops, where the
     * dense texture of the shared scene gives every small window an edge. */
    tvtest::SceneOptions o[3];
    o[0].shiftX = -dxLow;
    o[0].shiftY = -dyLow;
    o[2].shiftX = -dxOver;
    o[2].shiftY = -dyOver;
    const tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, 640, 480, 1.0, o);
    Tiles t;
    const int order[3] = {1, 0, 2}; /* reference, low, over */
    for (int i = 0; i < 3; ++i) {
        t.mem[i].assign((size_t)Tiles::B * Tiles::B + Tiles::kGuard, 0xA5);
        const OSKV_OFFSCREEN &r = b.in[order[i]];
        for (int y = 0; y < Tiles::B; ++y)
            for (int x = 0; x < Tiles::B; ++x)
                t.mem[i][(size_t)y * Tiles::B + x] = flat ? 200 : r.ppu8Plane[0][(y + 120) * r.pitch[0] + x + 200];
    }
    return t;
}

int32_t tileSearch(QEV_EXP_HANDLE *h, Tiles &t, Shift4 *out, uint32_t room = 0)
{
    h->lPyramidSampleMode = 0;
    int32_t state = 0;
    for (int i = 0; i < 4; ++i) out->v[i] = 0;
    const int B = Tiles::B;
    if (room)
        return tvh_ShiftSearch3(nullptr, h, t.plane(0), t.plane(1), t.plane(2), QEV_FMT_NV12, 0, B, B, B, B, B, B,
                                &out->v[0], &out->v[1], &out->v[2], &out->v[3], &state, h->lPyramidLevels,
                                nullptr, nullptr, room);
    return QEV_DownSampleAlignment3Image(nullptr, h, t.plane(0), t.plane(1), t.plane(2), QEV_FMT_NV12, 0, B, B, B,
                                         B, B, B, &out->v[0], &out->v[1], &out->v[2], &out->v[3], &state,
                                         h->lPyramidLevels, 0, nullptr, nullptr);
}

} // namespace

TEST(SearchTile, CopyModeFindsResidualShiftsInsideItsBuffers)
{
    Engine e;
    ASSERT_EQ(e.h->lPyramidLevels, 3);
    Tiles t = tileSet(3, -2, -5, 1);
    Shift4 got;
    ASSERT_EQ(tileSearch(e.h, t, &got), 0);
    EXPECT_EQ(got.v[0], 3);
    EXPECT_EQ(got.v[1], -2);
    EXPECT_EQ(got.v[2], -5);
    EXPECT_EQ(got.v[3], 1);
    /* Plain w x h planes: the halved copies must not land behind them. */
    EXPECT_TRUE(t.guardsIntact());
}

TEST(SearchTile, PyramidBehindPlanesWhenTheOwnerMadeRoom)
{
    EXPECT_EQ(tvh_PyramidBytes(256, 256, 3), 65536u + 16384u + 4096u + 1024u);
    EXPECT_LE(tvh_PyramidBytes(256, 256, 3), 87381u);
    Engine e;
    Tiles t = tileSet(2, 2, -1, 3);
    for (auto &m : t.mem) m.resize(87381, 0);
    Shift4 got;
    ASSERT_EQ(tileSearch(e.h, t, &got, 87381), 0);
    EXPECT_EQ(got.v[0], 2);
    EXPECT_EQ(got.v[1], 2);
    EXPECT_EQ(got.v[2], -1);
    EXPECT_EQ(got.v[3], 3);
    /* The first halved reference copy sits behind the reference crop. */
    const uint8_t *ref = t.plane(0);
    const uint8_t expect = (uint8_t)((ref[0] + ref[1] + ref[256] + ref[257] + 2) >> 2);
    EXPECT_EQ(ref[65536], expect);
}

TEST(SearchTile, FlatTileKeepsZeroShift)
{
    /* Every candidate ties on a uniform tile; the first one would be (-1, -1). */
    Engine e;
    Tiles t = tileSet(0, 0, 0, 0, true);
    Shift4 got;
    ASSERT_EQ(tileSearch(e.h, t, &got), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], 0);
}

TEST(SearchTile, OutOfMemoryIsReported)
{
    Engine e;
    Tiles t = tileSet(1, 1, 1, 1);
    Shift4 got;
    tv_fail_alloc_after(1);
    const int32_t st = tileSearch(e.h, t, &got);
    tv_fail_alloc_after(0);
    EXPECT_EQ(st, QEV_ERR_NOMEM);
}

TEST(SearchGlobal, SearchRadiusAtTheBottomLevel)
{
    /* One level: with no levels left the square is 5 x 5 and finds shifts
     * of 2 at once; with a level left but a frame too small to halve it is
     * 3 x 3 and stops at 1. */
    struct Case {
        int32_t w, h, levels;
        int32_t shift[4], want[4];
    } const cases[] = {{128, 96, 0, {2, -2, -1, 2}, {2, -2, -1, 2}}, {96, 24, 1, {2, 0, -2, 0}, {1, 0, -1, 0}}};
    for (const Case &c : cases) {
        tvtest::SceneOptions o[3];
        o[0].shiftX = -c.shift[0];
        o[0].shiftY = -c.shift[1];
        o[2].shiftX = -c.shift[2];
        o[2].shiftY = -c.shift[3];
        const tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, c.w, c.h, 1.0, o);
        Engine e;
        e.h->lPyramidSampleMode = 1;
        int32_t state = 0;
        Shift4 got{{0, 0, 0, 0}};
        const OSKV_OFFSCREEN &r = b.in[1];
        ASSERT_EQ(QEV_DownSampleAlignment3Image(nullptr, e.h, r.ppu8Plane[0], b.in[0].ppu8Plane[0],
                                                b.in[2].ppu8Plane[0], QEV_FMT_NV12, 0, c.w, c.h, r.pitch[0], c.w,
                                                c.h, r.pitch[0], &got.v[0], &got.v[1], &got.v[2], &got.v[3], &state,
                                                c.levels, 1, nullptr, nullptr),
                  0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.v[i], c.want[i]) << "levels " << c.levels << " slot " << i;
    }
}
