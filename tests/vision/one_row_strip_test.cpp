// Streaming Sobel and box sum fed strip by strip with every mix of strip
// heights, one-row and empty strips included, against the whole image in
// one call. Each filter state lives on a fresh pool whose memory starts as
// 0x7F bytes, so a ring row that a call reads before any call has set it
// shows as a wrong output row.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

struct PrefilledPool {
    std::vector<uint64_t> mem;
    MHandle h;
    PrefilledPool() : mem((64 << 10) / 8)
    {
        std::memset(mem.data(), 0x7F, mem.size() * sizeof(uint64_t));
        h = MMemMgrCreate(mem.data(), mem.size() * sizeof(uint64_t));
    }
    ~PrefilledPool() { MMemMgrDestroy(h); }
};

/* Strip plans for an image of h rows: every height s for all strips (the
 * last takes what is left), a one-row first strip then the rest, one-row
 * strips throughout, and plans with empty strips first, in the middle and
 * last. Each plan has at least two strips and covers the h rows. */
std::vector<std::vector<int>> plans(int h)
{
    std::vector<std::vector<int>> out;
    for (int s = 1; s < h; ++s) {
        std::vector<int> p;
        int left = h;
        while (left > s) {
            p.push_back(s);
            left -= s;
        }
        p.push_back(left);
        out.push_back(p);
    }
    out.push_back({1, h - 1});
    out.push_back({1, 1, h - 2});
    out.push_back({h - 1, 1});
    out.push_back({0, h});
    out.push_back({0, 0, 1, h - 1});
    out.push_back({0, 1, h - 1});
    out.push_back({1, 0, h - 1});
    out.push_back({2, 0, h - 2, 0});
    out.push_back({h, 0});
    return out;
}

std::string planText(const std::vector<int> &p)
{
    std::string s;
    for (int v : p) s += std::to_string(v) + ' ';
    return s;
}

/* Sobel of an 8-bit image in the given strips (one strip: the whole image
 * in one call). Rows past the image must stay untouched. */
std::vector<int16_t> sobel(const std::vector<uint8_t> &img, int w, int h, bool dx, const std::vector<int> &strips)
{
    PrefilledPool fresh;
    const MHandle pool = fresh.h;
    icmFilterState *st = nullptr;
    EXPECT_EQ(QEV_icmSobelInitAlloc(pool, w, 4, 3, dx ? 1 : 0, dx ? 0 : 1, &st), 0);
    if (!st) return {};
    std::vector<int16_t> out((size_t)w * (h + 2), 0x2222);
    const uint8_t *src = img.data();
    int16_t *dst = out.data();
    int written = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        /* stage 0 whole, 1 first, 2 last, 4 a middle strip */
        const int stage = strips.size() == 1 ? 0 : i == 0 ? 1 : i + 1 == strips.size() ? 2 : 4;
        cmSize roi = {w, strips[i]};
        EXPECT_EQ(QEV_icmSobel_8u16s_C1R(src, w, dst, 2 * w, &roi, st, stage), 0);
        src += (size_t)strips[i] * w;
        dst += (size_t)roi.height * w;
        written += roi.height;
    }
    QEV_icmFilterFree(pool, &st);
    EXPECT_EQ(written, h);
    for (size_t i = (size_t)w * h; i < out.size(); ++i) EXPECT_EQ(out[i], 0x2222) << "row past the image";
    out.resize((size_t)w * h);
    return out;
}

/* 3 x 3 box sum of three 32-bit channels in the given strips. */
std::vector<int32_t> box(const std::vector<int32_t> &img, int w, int h, const std::vector<int> &strips)
{
    PrefilledPool fresh;
    const MHandle pool = fresh.h;
    icmFilterState *st = nullptr;
    EXPECT_EQ(QEV_icmBlurInitAlloc(pool, w, 7, 3, 3, &st), 0);
    if (!st) return {};
    std::vector<int32_t> out((size_t)3 * w * (h + 2), 0x33333333);
    const int32_t *src = img.data();
    int32_t *dst = out.data();
    int written = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        /* stage 0 whole, 1 first, 2 last, 3 a middle strip */
        const int stage = strips.size() == 1 ? 0 : i == 0 ? 1 : i + 1 == strips.size() ? 2 : 3;
        cmSize roi = {w, strips[i]};
        EXPECT_EQ(QEV_icmBlur_32s_CnR(src, 12 * w, dst, 12 * w, &roi, st, stage), 0);
        src += (size_t)3 * strips[i] * w;
        dst += (size_t)3 * roi.height * w;
        written += roi.height;
    }
    QEV_icmFilterFree(pool, &st);
    EXPECT_EQ(written, h);
    for (size_t i = (size_t)3 * w * h; i < out.size(); ++i) EXPECT_EQ(out[i], 0x33333333) << "row past the image";
    out.resize((size_t)3 * w * h);
    return out;
}

struct Size {
    int w, h;
};
const Size kSizes[] = {{8, 4}, {13, 9}, {2, 5}};

TEST(OneRowStrip, SobelStripsOfAnyHeightEqualTheWholeImage)
{
    std::mt19937 rng(11);
    for (const Size &s : kSizes) {
        std::vector<uint8_t> img((size_t)s.w * s.h);
        for (auto &v : img) v = (uint8_t)rng();
        for (bool dx : {false, true}) {
            const std::vector<int16_t> whole = sobel(img, s.w, s.h, dx, {s.h});
            for (const std::vector<int> &p : plans(s.h))
                EXPECT_EQ(sobel(img, s.w, s.h, dx, p), whole)
                    << s.w << 'x' << s.h << (dx ? " dx" : " dy") << " strips " << planText(p);
        }
    }
}

TEST(OneRowStrip, BoxSumStripsOfAnyHeightEqualTheWholeImage)
{
    std::mt19937 rng(12);
    for (const Size &s : kSizes) {
        std::vector<int32_t> img((size_t)3 * s.w * s.h);
        for (auto &v : img) v = (int32_t)(rng() >> 8);
        const std::vector<int32_t> whole = box(img, s.w, s.h, {s.h});
        for (const std::vector<int> &p : plans(s.h))
            EXPECT_EQ(box(img, s.w, s.h, p), whole) << s.w << 'x' << s.h << " strips " << planText(p);
    }
}

} // namespace
