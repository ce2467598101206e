#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/image_record.h"
#include "core/mem_pool.h"
#include "platform/platform.h"

namespace {

// A record whose planes are separate heap buffers of exactly pitch x rows
// bytes, so AddressSanitizer sees any access past a plane.
struct Img {
    std::vector<uint8_t> plane[3];
    OSKV_OFFSCREEN rec{};
    Img(uint32_t fmt, int w, int h, int extraPitch = 0, uint8_t fill = 0)
    {
        int32_t rows[3];
        EXPECT_EQ(QEV_InitImageLayout_UKL(&rec, w, h, fmt, rows), 0);
        for (int p = 0; p < 3; ++p) {
            if (!rec.pitch[p]) continue;
            rec.pitch[p] += extraPitch;
            plane[p].assign((size_t)rec.pitch[p] * rows[p], fill);
            rec.ppu8Plane[p] = plane[p].data();
        }
    }
    // Distinct-ish bytes everywhere: value depends on plane, row and column.
    void pattern()
    {
        for (int p = 0; p < 3; ++p)
            for (size_t i = 0; i < plane[p].size(); ++i)
                plane[p][i] = (uint8_t)(p * 71 + (i / rec.pitch[p]) * 13 + (i % rec.pitch[p]) * 3 + 1);
    }
    uint8_t at(int p, int x, int y) const { return plane[p][(size_t)y * rec.pitch[p] + x]; }
};

// Geometry of a plane for checking copies: byte columns per pixel and the
// pixel subsampling in x and y.
struct PlaneGeom {
    int bpp, xdiv, ydiv;
};

struct FmtGeom {
    uint32_t fmt;
    int planes;
    PlaneGeom g[3];
};

const FmtGeom kGeoms[] = {
    {0x301, 1, {{3, 1, 1}}},
    {0x302, 1, {{4, 1, 1}}},
    {0x401, 1, {{3, 1, 1}}},
    {0x501, 1, {{2, 1, 1}}},
    {0x503, 1, {{2, 1, 1}}},
    {0x601, 3, {{1, 1, 1}, {1, 2, 2}, {1, 2, 2}}},
    {0x602, 3, {{1, 1, 1}, {1, 1, 2}, {1, 1, 2}}},
    {0x603, 3, {{1, 1, 1}, {1, 2, 1}, {1, 2, 1}}},
    {0x604, 3, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {0x605, 3, {{1, 1, 1}, {1, 2, 2}, {1, 2, 2}}},
    {0x701, 1, {{1, 1, 1}}},
    {0x801, 2, {{1, 1, 1}, {1, 1, 2}}},
    {0x802, 2, {{1, 1, 1}, {1, 1, 2}}},
    {0x803, 2, {{1, 1, 1}, {1, 1, 1}}},
};

// Every byte of dst: inside the mapped rectangle it equals the source byte,
// elsewhere (padding included) it still holds the fill value.
void expectExactRect(const Img &dst, const Img &src, const FmtGeom &fg, QEV_RECT dr, QEV_RECT sr, uint8_t fill)
{
    for (int p = 0; p < fg.planes; ++p) {
        const PlaneGeom &g = fg.g[p];
        int bx0 = dr.left / g.xdiv * g.bpp, bx1 = dr.right / g.xdiv * g.bpp;
        int by0 = dr.top / g.ydiv, by1 = dr.bottom / g.ydiv;
        int sbx = sr.left / g.xdiv * g.bpp, sby = sr.top / g.ydiv;
        int rows = (int)(dst.plane[p].size() / dst.rec.pitch[p]);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < dst.rec.pitch[p]; ++x) {
                bool in = x >= bx0 && x < bx1 && y >= by0 && y < by1;
                uint8_t want = in ? src.at(p, sbx + x - bx0, sby + y - by0) : fill;
                ASSERT_EQ(dst.at(p, x, y), want) << std::hex << fg.fmt << std::dec << " plane " << p << " x " << x
                                                 << " y " << y;
            }
    }
}

} // namespace

TEST(ImageRecord, CreateLaysOutEveryFamily)
{
    struct Case {
        uint32_t fmt;
        int w, h;
        int32_t pitch[3];
        int32_t rows[3];
    } cases[] = {
        {0x301, 5, 2, {16, 0, 0}, {2, 0, 0}},   {0x303, 5, 2, {16, 0, 0}, {2, 0, 0}},
        {0x302, 5, 2, {20, 0, 0}, {2, 0, 0}},   {0x304, 3, 1, {12, 0, 0}, {1, 0, 0}},
        {0x401, 3, 1, {12, 0, 0}, {1, 0, 0}},   {0x404, 5, 1, {16, 0, 0}, {1, 0, 0}},
        {0x501, 5, 2, {12, 0, 0}, {2, 0, 0}},   {0x508, 4, 2, {8, 0, 0}, {2, 0, 0}},
        {0x601, 33, 11, {36, 16, 16}, {11, 5, 5}}, {0x605, 33, 10, {36, 16, 16}, {10, 5, 5}},
        {0x602, 33, 10, {36, 36, 36}, {10, 5, 5}}, {0x606, 6, 3, {8, 8, 8}, {3, 1, 1}},
        {0x603, 33, 10, {36, 16, 16}, {10, 10, 10}}, {0x607, 9, 2, {12, 4, 4}, {2, 2, 2}},
        {0x604, 5, 3, {8, 8, 8}, {3, 3, 3}},    {0x608, 4, 1, {4, 4, 4}, {1, 1, 1}},
        {0x701, 7, 2, {8, 0, 0}, {2, 0, 0}},
        {0x801, 33, 11, {36, 36, 0}, {11, 5, 0}}, {0x802, 6, 4, {8, 8, 0}, {4, 2, 0}},
        {0x803, 6, 4, {8, 8, 0}, {4, 4, 0}},
    };
    std::vector<uint64_t> mem(4096);
    MHandle pool = MMemMgrCreate(mem.data(), mem.size() * 8);
    const int32_t fresh = GetMaxAllocMemSize(pool);
    for (const Case &c : cases) {
        for (MHandle h : {pool, (MHandle) nullptr}) {
            OSKV_OFFSCREEN *img = (OSKV_OFFSCREEN *)1;
            ASSERT_EQ(QEV_CreateImage_UKL(&img, c.w, c.h, c.fmt, h), 0) << std::hex << c.fmt;
            EXPECT_EQ(img->u32PixelArrayFormat, c.fmt);
            EXPECT_EQ(img->width, c.w);
            EXPECT_EQ(img->height, c.h);
            int32_t rows[3], count = 0;
            EXPECT_EQ(QEV_GetImagePlaneInfo_UKL(img, rows, &count), 0);
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(img->pitch[p], c.pitch[p]) << std::hex << c.fmt << " plane " << p;
                EXPECT_EQ(rows[p], c.rows[p]) << std::hex << c.fmt << " plane " << p;
            }
            EXPECT_EQ(count, c.pitch[2] ? 3 : c.pitch[1] ? 2 : 1);
            // Planes follow each other in one block that starts at plane 0.
            uint8_t *base = img->ppu8Plane[0];
            EXPECT_EQ(img->ppu8Plane[1], c.pitch[1] ? base + c.pitch[0] * c.rows[0] : nullptr);
            EXPECT_EQ(img->ppu8Plane[2], c.pitch[2] ? base + c.pitch[0] * c.rows[0] + c.pitch[1] * c.rows[1] : nullptr);
            EXPECT_EQ(img->ppu8Plane[3], nullptr);
            EXPECT_EQ(img->pitch[3], 0);
            if (h) {
                EXPECT_EQ((uintptr_t)img % alignof(OSKV_OFFSCREEN), 0u);
            }
            QEV_FreeImage_UKL(&img, h);
            EXPECT_EQ(img, nullptr);
        }
        EXPECT_EQ(GetMaxAllocMemSize(pool), fresh) << "create and free leave the pool as it was";
    }
}

TEST(ImageRecord, CreateRefusesBadSizesFormatsAndMissingMemory)
{
    std::vector<uint64_t> mem(64);
    MHandle pool = MMemMgrCreate(mem.data(), mem.size() * 8);
    const int32_t fresh = GetMaxAllocMemSize(pool);
    struct Case {
        int w, h;
        uint32_t fmt;
        int32_t status;
    } cases[] = {
        {0, 4, 0x801, 2},          {4, 0, 0x801, 2},          {-8, 4, 0x601, 2},
        {4, -2, 0x601, 2},         {8, 8, 0x609, 3},          {8, 8, 0x804, 3},
        {8, 8, 0x702, 3},          {8, 8, 0x305, 3},          {8, 8, 0x201, 3},
        {8, 8, 0x900, 3},          {64, 64, 0x801, 4},        // larger than the pool
        {INT32_MAX, 2, 0x801, 4},  {65536, 65536, 0x604, 4}, // beyond 32-bit offsets
    };
    for (const Case &c : cases) {
        OSKV_OFFSCREEN *img = (OSKV_OFFSCREEN *)1;
        EXPECT_EQ(QEV_CreateImage_UKL(&img, c.w, c.h, c.fmt, pool), c.status) << c.w << "x" << c.h;
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(GetMaxAllocMemSize(pool), fresh);
    }
    EXPECT_EQ(QEV_CreateImage_UKL(nullptr, 4, 4, 0x801, pool), 2);

    // System heap: the record is taken, the plane block refused; nothing leaks.
    OSKV_OFFSCREEN *img = nullptr;
    tv_fail_alloc_after(2);
    EXPECT_EQ(QEV_CreateImage_UKL(&img, 8, 8, 0x801, nullptr), 4);
    EXPECT_EQ(img, nullptr);
    tv_fail_alloc_after(1);
    EXPECT_EQ(QEV_CreateImage_UKL(&img, 8, 8, 0x801, nullptr), 4);
    tv_fail_alloc_after(0);
}

TEST(ImageRecord, FreeAndSet)
{
    QEV_FreeImage_UKL(nullptr, nullptr);
    OSKV_OFFSCREEN *none = nullptr;
    QEV_FreeImage_UKL(&none, nullptr);
    QEV_FreeImageData_UKL(nullptr, nullptr);

    OSKV_OFFSCREEN *img = nullptr;
    ASSERT_EQ(QEV_CreateImage_UKL(&img, 8, 4, 0x601, nullptr), 0);
    uint8_t *p1 = img->ppu8Plane[1];
    QEV_FreeImageData_UKL(img, nullptr);
    EXPECT_EQ(img->ppu8Plane[0], nullptr);
    EXPECT_EQ(img->ppu8Plane[1], p1);
    QEV_FreeImage_UKL(&img, nullptr); // plane 0 is null: frees the record only
    EXPECT_EQ(img, nullptr);

    uint8_t a, b, c, d;
    uint8_t *planes[4] = {&a, &b, &c, &d};
    int32_t pitches[4] = {10, 20, 30, 40};
    struct Case {
        uint32_t fmt;
        int set;
    } cases[] = {{0x801, 2}, {0x601, 3}, {0x501, 1}, {0x999, 1}};
    for (const Case &k : cases) {
        OSKV_OFFSCREEN r{};
        EXPECT_EQ(QEV_SetImage_UKL(&r, 7, 5, k.fmt, planes, pitches), 0);
        EXPECT_EQ(r.u32PixelArrayFormat, k.fmt);
        EXPECT_EQ(r.width, 7);
        EXPECT_EQ(r.height, 5);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(r.ppu8Plane[p], p < k.set ? planes[p] : nullptr);
            EXPECT_EQ(r.pitch[p], p < k.set ? pitches[p] : 0);
        }
    }
    EXPECT_EQ(QEV_SetImage_UKL(nullptr, 7, 5, 0x801, planes, pitches), 2);
}

TEST(ImageRecord, RoiCopyTouchesExactlyTheRectangle)
{
    const uint8_t fill = 0xEE;
    for (const FmtGeom &fg : kGeoms) {
        Img src(fg.fmt, 20, 14);
        src.pattern();
        Img dst(fg.fmt, 16, 12, 4, fill); // padded pitches catch writes past a row
        QEV_RECT sr{6, 4, 16, 10}, dr{2, 6, 12, 12};
        ASSERT_EQ(QEV_CopyImageROI_UKL(&dst.rec, &dr, &src.rec, &sr), 0) << std::hex << fg.fmt;
        expectExactRect(dst, src, fg, dr, sr, fill);

        // The odd-rectangle copy agrees with the plain one on even origins.
        Img dst2(fg.fmt, 16, 12, 4, fill);
        ASSERT_EQ(QEV_CopyImageROIOddRect_UKL(&dst2.rec, &dr, &src.rec, &sr), 0) << std::hex << fg.fmt;
        expectExactRect(dst2, src, fg, dr, sr, fill);

        // Whole-image copy and clone.
        Img same(fg.fmt, 20, 14, 0, fill);
        ASSERT_EQ(QEV_CopyImage_UKL(&same.rec, &src.rec), 0);
        expectExactRect(same, src, fg, QEV_RECT{0, 0, 20, 14}, QEV_RECT{0, 0, 20, 14}, fill);
        OSKV_OFFSCREEN *clone = nullptr;
        ASSERT_EQ(QEV_CloneImageROI_UKL(&clone, &src.rec, &sr, nullptr), 0);
        EXPECT_EQ(clone->width, 10);
        EXPECT_EQ(clone->height, 6);
        for (int p = 0; p < fg.planes; ++p) {
            const PlaneGeom &g = fg.g[p];
            for (int y = 0; y < 6 / g.ydiv; ++y)
                for (int x = 0; x < 10 / g.xdiv * g.bpp; ++x)
                    ASSERT_EQ(clone->ppu8Plane[p][y * clone->pitch[p] + x],
                              src.at(p, sr.left / g.xdiv * g.bpp + x, sr.top / g.ydiv + y));
        }
        QEV_FreeImage_UKL(&clone, nullptr);
    }
}

TEST(ImageRecord, I420OddTopReadsChromaRowTopHalfInBothRecords)
{
    Img src(0x601, 16, 12);
    src.pattern();
    Img dst(0x601, 16, 12, 0, 0xEE);
    QEV_RECT r{4, 3, 12, 8}; // rows 3..7: chroma rows 1 and 2 (H >> 1 = 2 rows from row 3 / 2)
    ASSERT_EQ(QEV_CopyImageROI_UKL(&dst.rec, &r, &src.rec, &r), 0);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(dst.at(p, x, y), (y == 1 || y == 2) && x >= 2 && x < 6 ? src.at(p, x, y) : 0xEE)
                    << p << " " << x << " " << y;
}

TEST(ImageRecord, CopyRejectsMismatchesAndBadRectangles)
{
    Img a(0x801, 16, 8), b(0x801, 16, 8), c(0x802, 16, 8), d(0x801, 8, 8);
    QEV_RECT r4{0, 0, 4, 4}, r5{0, 0, 5, 4}, past{10, 0, 17, 4}, neg{-1, 0, 3, 4}, flipped{5, 0, 4, 4},
        low{0, 5, 4, 9};
    EXPECT_EQ(QEV_CopyImage_UKL(nullptr, &b.rec), 2);
    EXPECT_EQ(QEV_CopyImage_UKL(&a.rec, nullptr), 2);
    EXPECT_EQ(QEV_CopyImage_UKL(&a.rec, &c.rec), 2); // formats differ
    EXPECT_EQ(QEV_CopyImage_UKL(&a.rec, &d.rec), 2); // sizes differ
    EXPECT_EQ(QEV_CopyImageROI_UKL(&a.rec, &r4, &b.rec, &r5), 2);
    for (const QEV_RECT &bad : {past, neg, flipped, low}) {
        EXPECT_EQ(QEV_CopyImageROI_UKL(&a.rec, &bad, &b.rec, &bad), 2);
        EXPECT_EQ(QEV_CopyImageROIOddRect_UKL(&a.rec, &bad, &b.rec, &bad), 2);
        EXPECT_EQ(QEV_CropImage_UKL(&a.rec, &bad), 2);
    }
    // Unknown codes of a planar family copy the luma, then report the code.
    Img l(0x601, 8, 4), m(0x601, 8, 4, 0, 0xEE);
    l.pattern();
    l.rec.u32PixelArrayFormat = m.rec.u32PixelArrayFormat = 0x609;
    EXPECT_EQ(QEV_CopyImage_UKL(&m.rec, &l.rec), 3);
    EXPECT_EQ(m.plane[0], l.plane[0]);
    EXPECT_EQ(m.plane[1][0], 0xEE);
    for (uint32_t code : {0x305u, 0x405u, 0x509u, 0x702u, 0x804u, 0x201u}) {
        OSKV_OFFSCREEN x = a.rec, y = b.rec;
        x.u32PixelArrayFormat = y.u32PixelArrayFormat = code;
        EXPECT_EQ(QEV_CopyImage_UKL(&x, &y), 3) << std::hex << code;
    }
    OSKV_OFFSCREEN *out = (OSKV_OFFSCREEN *)1;
    EXPECT_EQ(QEV_CloneImage_UKL(&out, nullptr, nullptr), 2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(QEV_CloneImageROI_UKL(&out, &a.rec, nullptr, nullptr), 2);
    EXPECT_EQ(QEV_CloneImageROI_UKL(&out, &a.rec, &past, nullptr), 2);
    EXPECT_EQ(out, nullptr);
}

TEST(ImageRecord, CloneCopiesIntoTablePitches)
{
    Img src(0x803, 10, 6, 8);
    src.pattern();
    std::vector<uint64_t> mem(1024);
    MHandle pool = MMemMgrCreate(mem.data(), mem.size() * 8);
    const int32_t fresh = GetMaxAllocMemSize(pool);
    OSKV_OFFSCREEN *c = nullptr;
    ASSERT_EQ(QEV_CloneImage_UKL(&c, &src.rec, pool), 0);
    EXPECT_EQ(c->pitch[0], 12);
    EXPECT_EQ(c->pitch[1], 12);
    for (int p = 0; p < 2; ++p)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(c->ppu8Plane[p][y * 12 + x], src.at(p, x, y));
    QEV_FreeImage_UKL(&c, pool);
    EXPECT_EQ(GetMaxAllocMemSize(pool), fresh);
}

TEST(ImageRecord, CropMovesRowsInPlace)
{
    struct Case {
        uint32_t fmt;
        int w, h, extraPitch;
        QEV_RECT r;
    } cases[] = {
        {0x801, 20, 12, 0, {6, 4, 18, 10}},
        {0x803, 20, 12, 4, {2, 1, 15, 12}},
        {0x601, 20, 12, 0, {4, 2, 20, 12}},
        {0x603, 20, 12, 0, {2, 0, 10, 3}},
        {0x501, 9, 5, 0, {1, 1, 9, 5}},
        {0x302, 5, 4, 0, {1, 1, 4, 3}},
        // A pitch below the table's (6 for width 6): the cropped pitch 8 is
        // wider, so rows further down land after their source.
        {0x801, 6, 40, -2, {0, 1, 5, 31}},
    };
    for (const Case &c : cases) {
        Img img(c.fmt, c.w, c.h, c.extraPitch);
        img.pattern();
        Img orig = img;
        orig.rec = img.rec;
        const FmtGeom *fg = nullptr;
        for (const FmtGeom &g : kGeoms)
            if (g.fmt == c.fmt) fg = &g;
        ASSERT_NE(fg, nullptr);
        uint8_t *planes[3] = {img.rec.ppu8Plane[0], img.rec.ppu8Plane[1], img.rec.ppu8Plane[2]};
        ASSERT_EQ(QEV_CropImage_UKL(&img.rec, &c.r), 0) << std::hex << c.fmt;
        const int W = c.r.right - c.r.left, H = c.r.bottom - c.r.top;
        OSKV_OFFSCREEN want{};
        QEV_InitImageLayout_UKL(&want, W, H, c.fmt, nullptr);
        EXPECT_EQ(img.rec.width, W);
        EXPECT_EQ(img.rec.height, H);
        for (int p = 0; p < fg->planes; ++p) {
            EXPECT_EQ(img.rec.ppu8Plane[p], planes[p]);
            EXPECT_EQ(img.rec.pitch[p], want.pitch[p]);
            const PlaneGeom &g = fg->g[p];
            for (int y = 0; y < H / g.ydiv; ++y)
                for (int x = 0; x < W / g.xdiv * g.bpp; ++x)
                    ASSERT_EQ(img.rec.ppu8Plane[p][y * img.rec.pitch[p] + x],
                              orig.at(p, c.r.left / g.xdiv * g.bpp + x, c.r.top / g.ydiv + y))
                        << std::hex << c.fmt << std::dec << " plane " << p << " " << x << "," << y;
        }
    }
    // A crop whose tighter layout needs more bytes than the plane has is refused.
    Img tight(0x701, 6, 2, -2);
    OSKV_OFFSCREEN before = tight.rec;
    QEV_RECT r{0, 0, 5, 2};
    EXPECT_EQ(QEV_CropImage_UKL(&tight.rec, &r), 2);
    EXPECT_EQ(tight.rec.width, before.width);
    EXPECT_EQ(QEV_CropImage_UKL(nullptr, &r), 2);
    EXPECT_EQ(QEV_CropImage_UKL(&tight.rec, nullptr), 2);
}

TEST(ImageRecord, OddRectInterleavedChromaKeepsPairs)
{
    // One chroma row of U/V pairs: source bytes 10,11 | 20,21 | ...
    Img src(0x801, 8, 2), dst(0x801, 8, 2, 0, 0xEE);
    for (int k = 0; k < 8; ++k) src.plane[1][k] = (uint8_t)(10 * (k / 2 + 1) + (k & 1));
    auto chroma = [&](QEV_RECT d, QEV_RECT s) {
        dst.plane[1].assign(dst.plane[1].size(), 0xEE);
        EXPECT_EQ(QEV_CopyImageROIOddRect_UKL(&dst.rec, &d, &src.rec, &s), 0);
        return std::vector<uint8_t>(dst.plane[1].begin(), dst.plane[1].end());
    };
    using V = std::vector<uint8_t>;
    // Destination odd, source even: each pair swapped so U stays on U.
    EXPECT_EQ(chroma({1, 0, 5, 2}, {0, 0, 4, 2}), (V{0xEE, 11, 10, 21, 20, 0xEE, 0xEE, 0xEE}));
    // Destination even, source odd: the source starts at its pair.
    EXPECT_EQ(chroma({2, 0, 6, 2}, {3, 0, 7, 2}), (V{0xEE, 0xEE, 20, 21, 30, 31, 0xEE, 0xEE}));
    // Both odd: copied as they are.
    EXPECT_EQ(chroma({1, 0, 3, 2}, {5, 0, 7, 2}), (V{0xEE, 31, 40, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    // Odd width: the trailing byte takes its partner from the next pair...
    EXPECT_EQ(chroma({3, 0, 6, 2}, {2, 0, 5, 2}), (V{0xEE, 0xEE, 0xEE, 21, 20, 31, 0xEE, 0xEE}));

    // ...but never from beyond the source row: width 7 with pitch 7, the
    // rectangle ends at the row's last byte.
    Img edge(0x801, 7, 2, -1);
    for (int k = 0; k < 7; ++k) edge.plane[1][k] = (uint8_t)(10 * (k / 2 + 1) + (k & 1));
    Img out(0x801, 8, 2, 0, 0xEE);
    QEV_RECT d{1, 0, 4, 2}, s{4, 0, 7, 2};
    ASSERT_EQ(QEV_CopyImageROIOddRect_UKL(&out.rec, &d, &edge.rec, &s), 0);
    EXPECT_EQ(out.plane[1][1], 31);
    EXPECT_EQ(out.plane[1][2], 30);
    EXPECT_EQ(out.plane[1][3], 40); // the row's last byte stands in for its missing partner
}

TEST(ImageRecord, OddRectRepacksPacked422)
{
    // Source pixels as (luma, chroma) bytes: YUYV Y0 U0 Y1 V0 Y2 U1 Y3 V1 ...
    auto fillRow = [](Img &img) {
        for (size_t i = 0; i < img.plane[0].size(); ++i) img.plane[0][i] = (uint8_t)(i + 1);
    };
    struct Case {
        uint32_t fmt;
        int srcW;
        QEV_RECT d, s;
        std::vector<uint8_t> head; // destination bytes from 2 x dst left
    } cases[] = {
        // YUYV, destination odd, source even: (in0, in3, in2, in1).
        {0x501, 8, {1, 0, 3, 1}, {2, 0, 4, 1}, {5, 8, 7, 6}},
        // YUYV, destination even, source odd: (in0, in-1, in2, in1).
        {0x502, 8, {2, 0, 4, 1}, {3, 0, 5, 1}, {7, 6, 9, 8}},
        // UYVY, destination odd, source even: (in2, in1, in0, in3).
        {0x503, 8, {1, 0, 3, 1}, {2, 0, 4, 1}, {7, 6, 5, 8}},
        // UYVY, destination even, source odd: (in-2, in1, in0, in3).
        {0x504, 8, {2, 0, 4, 1}, {3, 0, 5, 1}, {5, 8, 7, 10}},
        // Trailing odd pixel: the first two bytes of the pattern.
        {0x501, 8, {1, 0, 4, 1}, {2, 0, 5, 1}, {5, 8, 7, 6, 9, 12}},
        {0x503, 8, {1, 0, 4, 1}, {2, 0, 5, 1}, {7, 6, 5, 8, 11, 10}},
        // Trailing pixel at the end of a row of exactly 2 x width bytes: its
        // partner would lie past the row, the pair before supplies it.
        {0x501, 3, {1, 0, 4, 1}, {0, 0, 3, 1}, {1, 4, 3, 2, 5, 4}},
        {0x503, 3, {1, 0, 4, 1}, {0, 0, 3, 1}, {3, 2, 1, 4, 3, 6}},
        {0x501, 1, {1, 0, 2, 1}, {0, 0, 1, 1}, {1, 2}},
        // Equal parities: plain copy.
        {0x501, 8, {1, 0, 3, 1}, {3, 0, 5, 1}, {7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        Img src(c.fmt, c.srcW, 1, 2 * c.srcW - (int)((2 * c.srcW + 3) & ~3)); // pitch exactly 2w
        ASSERT_EQ(src.rec.pitch[0], 2 * c.srcW);
        fillRow(src);
        Img dst(c.fmt, 8, 1, 0, 0xEE);
        ASSERT_EQ(QEV_CopyImageROIOddRect_UKL(&dst.rec, &c.d, &src.rec, &c.s), 0) << std::hex << c.fmt;
        std::vector<uint8_t> want(16, 0xEE);
        for (size_t i = 0; i < c.head.size(); ++i) want[2 * c.d.left + i] = c.head[i];
        EXPECT_EQ(dst.plane[0], want) << std::hex << c.fmt << std::dec << " srcW " << c.srcW;
    }
    Img a(0x505, 4, 1), b(0x505, 4, 1);
    QEV_RECT d{1, 0, 3, 1}, s{0, 0, 2, 1};
    EXPECT_EQ(QEV_CopyImageROIOddRect_UKL(&a.rec, &d, &b.rec, &s), 3);
}

TEST(ImageRecord, OddRectSubsampledChromaRaisesOddOrigins)
{
    // I420 destination top and left odd: chroma starts at the next chroma row
    // and column, the source moved by the same pixel.
    Img src(0x601, 16, 12);
    src.pattern();
    Img dst(0x601, 16, 12, 0, 0xEE);
    QEV_RECT d{3, 1, 11, 8}, s{5, 3, 13, 10};
    ASSERT_EQ(QEV_CopyImageROIOddRect_UKL(&dst.rec, &d, &src.rec, &s), 0);
    // Raised destination {4, 2, 11, 8}: chroma columns 2..4, rows 1..3;
    // source {6, 4, ...}: chroma column 3, row 2.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                bool in = x >= 2 && x < 5 && y >= 1 && y < 4;
                ASSERT_EQ(dst.at(p, x, y), in ? src.at(p, x + 1, y + 1) : 0xEE) << p << " " << x << "," << y;
            }
    // Luma as the plain copy.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(dst.at(0, 3 + x, 1 + y), src.at(0, 5 + x, 3 + y));
}

TEST(ImageRecord, CopiesRefuseRecordsWithoutPlanesOrWithShortPitches)
{
    struct Case { uint32_t fmt; int plane; int32_t pitch; bool nullPlane; };
    const Case cases[] = {
        {0x801, 0, 0, true}, {0x801, 1, 0, true},  {0x601, 2, 0, true}, {0x801, 0, 14, false},
        {0x801, 1, 15, false}, {0x601, 1, 7, false}, {0x501, 0, 63, false}, {0x801, 0, -64, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fmt << std::dec << " plane " << c.plane);
        Img src(c.fmt, 32, 8), dst(c.fmt, 32, 8, 0, 0xEE);
        src.pattern();
        for (Img *bad : {&src, &dst}) {
            OSKV_OFFSCREEN s = src.rec, d = dst.rec;
            OSKV_OFFSCREEN &r = bad == &src ? s : d;
            if (c.nullPlane)
                r.ppu8Plane[c.plane] = nullptr;
            else
                r.pitch[c.plane] = c.pitch;
            EXPECT_EQ(QEV_CopyImage_UKL(&d, &s), QEV_ERR_PARAM);
            QEV_RECT rect{0, 0, 16, 4};
            EXPECT_EQ(QEV_CopyImageROI_UKL(&d, &rect, &s, &rect), QEV_ERR_PARAM);
            EXPECT_EQ(QEV_CopyImageROIOddRect_UKL(&d, &rect, &s, &rect), QEV_ERR_PARAM);
            for (int p = 0; p < 3; ++p)
                for (uint8_t v : dst.plane[p]) ASSERT_EQ(v, 0xEE);
        }
    }
}
