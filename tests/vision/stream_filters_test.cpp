// Streaming Sobel and box sum: strips against whole images and against a
// direct evaluation with repeated edges, the state checks, and the to-zero
// threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tervane_hdr.h"

namespace {

/* Whole-image 3 x 3 Sobel with edge rows and columns repeated. */
std::vector<int16_t> sobelRef(const std::vector<uint8_t> &s, int w, int h, bool dx)
{
    // Clamping both coordinates repeats the border pixels, so px(-1, -1) reads s[0] and callers
    // may go one step outside on any side.
    auto px = [&](int y, int x) { return (int)s[(size_t)std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]; };
    std::vector<int16_t> out((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v;
            // Each branch weighs three differences 1, 2, 1, right minus left for dx and below
            // minus above for dy. The result stays within 4 * 255 = 1020 either way, so the cast
            // to int16_t loses nothing.
            if (dx)
                v = (px(y - 1, x + 1) - px(y - 1, x - 1)) + 2 * (px(y, x + 1) - px(y, x - 1)) +
                    (px(y + 1, x + 1) - px(y + 1, x - 1));
            else
                v = (px(y + 1, x - 1) - px(y - 1, x - 1)) + 2 * (px(y + 1, x) - px(y - 1, x)) +
                    (px(y + 1, x + 1) - px(y - 1, x + 1));
            out[(size_t)y * w + x] = (int16_t)v;
        }
    return out;
}

// Owns one filter state made without a pool and frees it on scope exit, also when a check fails.
// Do not copy an instance: both copies would free the same st.
struct SobelState {
    icmFilterState *st = nullptr;
    SobelState(int w, int dx, int dy) { EXPECT_EQ(QEV_icmSobelInitAlloc(nullptr, w, 4, 3, dx, dy, &st), 0); }
    ~SobelState() { QEV_icmFilterFree(nullptr, &st); }
};

/* Runs the image through the filter in strips of the given sizes (first,
 * middles..., last; one strip means stage 0) and returns the rows written
 * per call and the image. */
std::vector<int16_t> sobelStrips(const std::vector<uint8_t> &s, int w, int h, bool dx, const std::vector<int> &strips,
                                 std::vector<int> &written)
{
    SobelState fs(w, dx ? 1 : 0, dx ? 0 : 1);
    // Two spare rows follow the image as a guard. The fill 0x7777 is 30583, far above the 1020 a
    // Sobel value can reach, so an image row the filter skipped also shows up against the
    // reference.
    std::vector<int16_t> out((size_t)w * (h + 2), 0x7777);
    const uint8_t *src = s.data();
    int16_t *dst = out.data();
    for (size_t i = 0; i < strips.size(); ++i) {
        // Strips {10, 9, 6} run as stages 1, 4, 2. The order matters because fs.st carries rows
        // from one call to the next.
        const int stage = strips.size() == 1 ? 0 : i == 0 ? 1 : i + 1 == strips.size() ? 2 : 4;
        // The height goes in as rows supplied and comes back as rows written, so each strip needs
        // a fresh roi.
        cmSize roi = {w, strips[i]};
        EXPECT_EQ(QEV_icmSobel_8u16s_C1R(src, w, dst, 2 * w, &roi, fs.st, stage), 0);
        // Counts are appended and never cleared here; a caller that compares them must pass an
        // empty vector.
        written.push_back(roi.height);
        // Source and destination advance by different amounts: a first strip of 10 rows moves src
        // by 10 rows but dst by 9, since the tenth row still lacks its lower neighbour.
        src += (size_t)strips[i] * w;
        dst += (size_t)roi.height * w;
    }
    for (size_t i = (size_t)w * h; i < out.size(); ++i) EXPECT_EQ(out[i], 0x7777) << "row past the image";
    out.resize((size_t)w * h);
    return out;
}

// The fixed seed gives the same pixels on every run, so a failure can be repeated.
std::vector<uint8_t> randomImage(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> s((size_t)w * h);
    for (auto &v : s) v = (uint8_t)rng();
    return s;
}

/* Direct 3 x 3 box sum of 3-channel rows with repeated edges. */
std::vector<int32_t> boxRef(const std::vector<int32_t> &s, int w, int h)
{
    std::vector<int32_t> out((size_t)3 * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // The sum is unsigned because the wrap test overflows 32 bits, which is defined
                // for uint32_t but not for int32_t.
                uint32_t v = 0;
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b)
                        v += (uint32_t)s[((size_t)std::clamp(y + a, 0, h - 1) * w + std::clamp(x + b, 0, w - 1)) * 3 + c];
                out[((size_t)y * w + x) * 3 + c] = (int32_t)v;
            }
    return out;
}

// Takes img by value, so an in-place run overwrites this copy and leaves the caller's image intact
// for later runs.
std::vector<int32_t> boxStrips(std::vector<int32_t> img, int w, int h, const std::vector<int> &strips, bool inPlace,
                               std::vector<int> &written)
{
    icmFilterState *st = nullptr;
    EXPECT_EQ(QEV_icmBlurInitAlloc(nullptr, w, 7, 3, 3, &st), 0);
    std::vector<int32_t> sep((size_t)3 * w * (h + 2), 0x55555555);
    const int32_t *src = img.data();
    // In place, output trails input by one row after the first strip: with strips {9, 9, 7} the
    // second call reads from row 9 and writes from row 8. The filter must therefore hold the
    // original rows it still needs in its own state.
    int32_t *dst = inPlace ? img.data() : sep.data();
    for (size_t i = 0; i < strips.size(); ++i) {
        // A middle strip is stage 3 for the box sum, whereas the Sobel helper passes 4.
        const int stage = strips.size() == 1 ? 0 : i == 0 ? 1 : i + 1 == strips.size() ? 2 : 3;
        cmSize roi = {w, strips[i]};
        // Steps are in bytes, 12 per pixel for three 4-byte channels, while the pointer advances
        // below count int32_t elements.
        EXPECT_EQ(QEV_icmBlur_32s_CnR(src, 12 * w, dst, 12 * w, &roi, st, stage), 0);
        written.push_back(roi.height);
        src += (size_t)3 * strips[i] * w;
        dst += (size_t)3 * roi.height * w;
    }
    QEV_icmFilterFree(nullptr, &st);
    // The in-place buffer has no guard rows, so only the separate destination goes through the
    // check below.
    if (inPlace) return img;
    for (size_t i = (size_t)3 * w * h; i < sep.size(); ++i) EXPECT_EQ(sep[i], 0x55555555);
    sep.resize((size_t)3 * w * h);
    return sep;
}

} // namespace

TEST(VisionSobel, StripsEqualTheWholeImageAndTheDirectKernel)
{
    const int w = 13, h = 25;
    const auto img = randomImage(w, h, 3);
    for (bool dx : {true, false}) {
        std::vector<int> whole, strips;
        const auto ref = sobelRef(img, w, h, dx);
        EXPECT_EQ(sobelStrips(img, w, h, dx, {h}, whole), ref);
        EXPECT_EQ(whole, std::vector<int>{h});
        EXPECT_EQ(sobelStrips(img, w, h, dx, {10, 9, 6}, strips), ref);
        // The first call keeps back row 9, the middle one reads rows 10 to 18 and writes 9 to 17,
        // and the last writes 18 to 24, adding the bottom row with its repeated edge: 9 + 9 + 7 =
        // 25.
        EXPECT_EQ(strips, (std::vector<int>{9, 9, 7}));
        strips.clear();
        EXPECT_EQ(sobelStrips(img, w, h, dx, {2, 1, 1, 20, 1}, strips), ref);
        // Even a one-row last strip writes two rows, the one kept back and the bottom one.
        EXPECT_EQ(strips, (std::vector<int>{1, 1, 1, 20, 2}));
    }
    /* one-row and two-column images in one call */
    const auto row = randomImage(9, 1, 4);
    std::vector<int> n;
    EXPECT_EQ(sobelStrips(row, 9, 1, true, {1}, n), sobelRef(row, 9, 1, true));
    const auto narrow = randomImage(2, 6, 5);
    EXPECT_EQ(sobelStrips(narrow, 2, 6, false, {6}, n), sobelRef(narrow, 2, 6, false));
}

TEST(VisionSobel, KnownOutputs)
{
    std::vector<int> n;
    std::vector<uint8_t> dot(9, 0);
    dot[4] = 100;
    // The dot lies right of column 0 and left of column 2, hence the signs. Its own row has weight
    // 2 and gives 200, the rows above and below give 100, and column 1 sees equal neighbours and
    // gives 0.
    EXPECT_EQ(sobelStrips(dot, 3, 3, true, {3}, n),
              (std::vector<int16_t>{100, 0, -100, 200, 0, -200, 100, 0, -100}));
    std::vector<uint8_t> ramp = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
    // Inside, the neighbours differ by 2, times the weights' sum 4 gives 8. At either end the
    // repeated pixel halves the difference, giving 4.
    EXPECT_EQ(sobelStrips(ramp, 5, 2, true, {2}, n), (std::vector<int16_t>{4, 8, 8, 8, 4, 4, 8, 8, 8, 4}));
    std::vector<uint8_t> flat(20, 77);
    for (bool dx : {true, false})
        for (int16_t v : sobelStrips(flat, 5, 4, dx, {4}, n)) EXPECT_EQ(v, 0);
}

TEST(VisionSobel, StripsWiderThanTheStateAreRefused)
{
    SobelState fs(8, 1, 0);
    std::vector<uint8_t> src(16 * 3, 9);
    std::vector<int16_t> dst(16 * 3, 5);
    // The state serves 8 columns, so 9 is too wide; 1 and 0 are too narrow, while the two-column
    // image above is accepted.
    for (int width : {9, 1, 0}) {
        cmSize roi = {width, 3};
        EXPECT_EQ(QEV_icmSobel_8u16s_C1R(src.data(), 16, dst.data(), 32, &roi, fs.st, 0), QEV_CM_BADSIZE);
        // A refused call must leave the height alone, since callers advance dst by it.
        EXPECT_EQ(roi.height, 3);
    }
    for (int16_t v : dst) EXPECT_EQ(v, 5);
    cmSize roi = {8, 3};
    EXPECT_EQ(QEV_icmSobel_8u16s_C1R(src.data(), 16, dst.data(), 32, &roi, nullptr, 0), QEV_CM_NULLPTR);
    /* a one-row kernel has no ring of three rows */
    icmFilterState *one = nullptr;
    ASSERT_EQ(QEV_icmSobelInitAlloc(nullptr, 8, 4, 1, 1, 0, &one), 0);
    EXPECT_EQ(QEV_icmSobel_8u16s_C1R(src.data(), 16, dst.data(), 32, &roi, one, 0), QEV_CM_BADRANGE);
    QEV_icmFilterFree(nullptr, &one);
}

TEST(VisionFilterState, SobelAndFilterStateSetUp)
{
    icmFilterState *st = nullptr;
    ASSERT_EQ(QEV_icmSobelInitAlloc(nullptr, 40, 4, 3, 1, 0, &st), 0);
    EXPECT_EQ(st->flags, (1u << 16) | (5u << 8) | 10u);
    EXPECT_EQ(st->anchorX, 1);
    EXPECT_EQ(st->anchorY, 1);
    EXPECT_EQ(st->ringStep, (3 + 17 + 40) * 2);
    EXPECT_EQ(st->scale, 1.0f);
    EXPECT_EQ(st->phase, 0);
    EXPECT_EQ((uintptr_t)st->pRing % 8, 0u);
    EXPECT_EQ(((const int16_t *)st->pKernel)[0], -1) << "byte copy of the x taps";
    QEV_icmFilterFree(nullptr, &st);
    EXPECT_EQ(st, nullptr);
    // Freeing an already cleared pointer succeeds; only a null address of the pointer is an error.
    EXPECT_EQ(QEV_icmFilterFree(nullptr, &st), 0);
    EXPECT_EQ(QEV_icmFilterFree(nullptr, nullptr), QEV_CM_NULLPTR);

    ASSERT_EQ(QEV_icmSobelInitAlloc(nullptr, 40, 4, 5, 0, 2, &st), 0);
    EXPECT_EQ(st->flags & 0xFFFFu, (1u << 8) | 1u);
    EXPECT_EQ(st->kernelWidth, 5);
    QEV_icmFilterFree(nullptr, &st);
    // Aperture -1 is accepted with a single first derivative; the table below has it refused when
    // dx and dy are both 1.
    ASSERT_EQ(QEV_icmSobelInitAlloc(nullptr, 40, 9, -1, 0, 1, &st), 0);
    EXPECT_EQ(st->flags & 0xFFFFu, (10u << 8) | 17u);
    QEV_icmFilterFree(nullptr, &st);

    struct {
        int aperture, dx, dy, result;
    } bad[] = {{-1, 1, 1, -11}, {1, 1, 1, -14}, {4, 1, 0, -11}, {9, 1, 0, -11}, {3, 3, 0, -11}, {3, -1, 0, -11}};
    for (const auto &b : bad) {
        // The table's address serves as a non-null marker that is never dereferenced; a refusal
        // must leave the output pointer as it was.
        icmFilterState *keep = (icmFilterState *)&bad;
        EXPECT_EQ(QEV_icmSobelInitAlloc(nullptr, 40, 4, b.aperture, b.dx, b.dy, &keep), b.result) << b.aperture;
        EXPECT_EQ(keep, (icmFilterState *)&bad);
    }
    EXPECT_EQ(QEV_icmSobelInitAlloc(nullptr, 40, 4, 3, 1, 0, nullptr), QEV_CM_NULLPTR);

    // Anchors must lie inside the kernel, so with width 3 the anchor 3 is one past the last valid
    // 2. In the last row, 0x7FFFFFF0 columns of 4 channels come to almost 2^33 elements, more than
    // 32 bits can count.
    struct {
        int roi, type, ch, kw, kh, ax, ay, result;
    } fb[] = {{0, 4, 1, 3, 3, 1, 1, -1},  {8, 2, 1, 3, 3, 1, 1, -108}, {8, 4, 5, 3, 3, 1, 1, -102},
              {8, 4, 1, 0, 3, 0, 1, -1},  {8, 4, 1, 3, 3, 3, 1, -11},  {8, 4, 1, 3, 3, 1, -1, -11},
              {0x7FFFFFF0, 9, 4, 3, 3, 1, 1, -3}};
    for (const auto &f : fb) {
        icmFilterState *s = nullptr;
        EXPECT_EQ(QEV_icmFilterInitAlloc(nullptr, f.roi, f.type, f.ch, f.kw, f.kh, f.ax, f.ay, nullptr, 1u << 16, &s),
                  f.result);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(QEV_icmFilterInitAlloc(nullptr, 8, 4, 1, 3, 3, 1, 1, nullptr, 0, nullptr), QEV_CM_NULLPTR);
    /* mask kind: the kernel is kept as bytes 255 and 0 */
    const int32_t k[4] = {0, 3, -2, 0};
    // Any nonzero tap counts as set, so -2 becomes 255 just as 3 does.
    ASSERT_EQ(QEV_icmFilterInitAlloc(nullptr, 8, 1, 1, 2, 2, 0, 0, k, 2u << 16, &st), 0);
    const uint8_t *mask = (const uint8_t *)st->pKernel;
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 255);
    EXPECT_EQ(mask[2], 255);
    EXPECT_EQ(mask[3], 0);
    QEV_icmFilterFree(nullptr, &st);
}

TEST(VisionBoxSum, StripsInPlaceEqualTheDirectSum)
{
    const int w = 11, h = 25;
    std::mt19937 rng(11);
    std::vector<int32_t> img((size_t)3 * w * h);
    // Values stay within a million of zero, so nine of them sum to at most 9 million in size and
    // this part never wraps.
    for (auto &v : img) v = (int32_t)(rng() % 2000000) - 1000000;
    const auto ref = boxRef(img, w, h);
    std::vector<int> whole, sep, inPlace;
    EXPECT_EQ(boxStrips(img, w, h, {h}, false, whole), ref);
    EXPECT_EQ(boxStrips(img, w, h, {9, 9, 7}, false, sep), ref);
    EXPECT_EQ(boxStrips(img, w, h, {9, 9, 7}, true, inPlace), ref);
    EXPECT_EQ(inPlace, (std::vector<int>{8, 9, 8}));
    std::vector<int> many;
    EXPECT_EQ(boxStrips(img, w, h, {2, 5, 1, 3, 14}, true, many), ref);

    /* sums wrap like 32-bit additions */
    std::vector<int32_t> big((size_t)3 * 4 * 3, 0x7FFFFFFF);
    // Nine times 0x7FFFFFFF leaves 0x7FFFFFF7 in 32 bits.
    EXPECT_EQ(boxStrips(big, 4, 3, {3}, false, whole), boxRef(big, 4, 3));
}

TEST(VisionBoxSum, KnownSumsAndRefusals)
{
    std::vector<int> n;
    std::vector<int32_t> c;
    for (int i = 0; i < 12; ++i) c.insert(c.end(), {1, 2, 3});
    const auto out = boxStrips(c, 4, 3, {3}, false, n);
    // Repeated edges give border pixels nine terms too, so every pixel is nine times its channel
    // value, with no mixing between channels.
    for (size_t i = 0; i < out.size(); i += 3) EXPECT_EQ((std::vector<int32_t>(out.begin() + i, out.begin() + i + 3)),
                                                         (std::vector<int32_t>{9, 18, 27}));
    std::vector<int32_t> corner(27, 0);
    corner[0] = 5;
    const auto cs = boxStrips(corner, 3, 3, {3}, false, n);
    // The window at the corner meets the clamped corner pixel four times (20), its direct
    // neighbours twice (10) and the centre once (5); column 2 and row 2 never reach it.
    const int expect[9] = {20, 10, 0, 10, 5, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(cs[3 * i], expect[i]) << i;

    icmFilterState *st = nullptr;
    ASSERT_EQ(QEV_icmBlurInitAlloc(nullptr, 4, 7, 3, 3, &st), 0);
    EXPECT_EQ(st->anchorX, 1);
    std::vector<int32_t> src(3 * 8 * 3), dst(3 * 8 * 3, 4);
    cmSize roi = {4, 3};
    st->scale = 0.5f;
    EXPECT_EQ(QEV_icmBlur_32s_CnR(src.data(), 48, dst.data(), 48, &roi, st, 0), QEV_CM_BADSCALE);
    EXPECT_EQ(roi.height, 3);
    // The scale is put back so that the next refusal can come only from the width.
    st->scale = 1.0f;
    roi.width = 5; /* wider than the state serves */
    EXPECT_EQ(QEV_icmBlur_32s_CnR(src.data(), 48, dst.data(), 48, &roi, st, 0), QEV_CM_BADSIZE);
    for (int32_t v : dst) EXPECT_EQ(v, 4);
    QEV_icmFilterFree(nullptr, &st);
    /* a state of one channel has rows too narrow for three */
    ASSERT_EQ(QEV_icmBlurInitAlloc(nullptr, 8, 7, 1, 3, &st), 0);
    roi = {4, 3};
    EXPECT_EQ(QEV_icmBlur_32s_CnR(src.data(), 48, dst.data(), 48, &roi, st, 0), QEV_CM_BADDEPTH);
    QEV_icmFilterFree(nullptr, &st);
    EXPECT_EQ(QEV_icmBlurInitAlloc(nullptr, 8, 3, 3, 3, &st), QEV_CM_BADDEPTH);
}

TEST(VisionThreshold, ToZeroAndItsRefusals)
{
    int32_t a[6] = {100, 101, -5, 0, 2000000000, 99};
    cmMat m;
    QEV_cmInitMatHeader(&m, 2, 3, 4, a, 0);
    EXPECT_EQ(QEV_cmThreshold(&m, &m, 100), 0);
    // The comparison is strict: 100 at threshold 100 becomes 0 and 101 is kept. Source and
    // destination are the same matrix here.
    EXPECT_EQ((std::vector<int32_t>(a, a + 6)), (std::vector<int32_t>{0, 101, 0, 0, 2000000000, 0}));

    /* padded rows of an image: the padding is left alone */
    cmImage *src = QEV_cmCreateImage(nullptr, 3, 2, 32, 1), *dst = QEV_cmCreateImage(nullptr, 3, 2, 32, 1);
    ASSERT_TRUE(src && dst);
    for (int i = 0; i < 6; ++i) ((int32_t *)src->data)[i] = i - 2;
    EXPECT_EQ(QEV_cmThreshold(src, dst, 0), 0);
    EXPECT_EQ((std::vector<int32_t>((int32_t *)dst->data, (int32_t *)dst->data + 6)),
              (std::vector<int32_t>{0, 0, 0, 1, 2, 3}));
    // The 2 x 3 image holds as many pixels as the 3 x 2 source, so only a comparison of the
    // dimensions themselves can refuse it.
    cmImage *img16 = QEV_cmCreateImage(nullptr, 3, 2, 16, 1), *img3 = QEV_cmCreateImage(nullptr, 3, 2, 32, 3),
            *tall = QEV_cmCreateImage(nullptr, 2, 3, 32, 1), *b16 = QEV_cmCreateImage(nullptr, 3, 2, 16, 1);
    EXPECT_EQ(QEV_cmThreshold(src, img16, 0), QEV_CM_BADDEPTH);
    EXPECT_EQ(QEV_cmThreshold(src, img3, 0), QEV_CM_BADTYPE);
    EXPECT_EQ(QEV_cmThreshold(src, tall, 0), QEV_CM_BADSIZES);
    EXPECT_EQ(QEV_cmThreshold(img16, b16, 0), QEV_CM_BADTYPE) << "16-bit arrays would be run past";
    EXPECT_EQ(QEV_cmThreshold(nullptr, dst, 0), QEV_CM_NULLPTR);
    // Release gets the address of the loop's copy, so the named pointers are not cleared and must
    // not be used afterwards.
    for (cmImage *p : {src, dst, img16, img3, tall, b16}) QEV_cmReleaseImage(nullptr, &p);
}
