/*
 * Runs the whole-image tone mapping calls on patterned frames and checks them against the
 * two-thread drivers, which twoThread calls one after the other on the test's own thread. Both
 * helpers choose the call by the fixture's format and write into its target planes, from which
 * result() takes the bytes to compare. Further tests check the progress values passed to a
 * callback and left in the handle, and the test operation that maps a bare luma plane in place.
 * That last test also changes an environment variable and the file redirect, and puts both back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tervane_hdr.h"
#include "tone_fixture.h"

using tonetest::Fused;

namespace {

/* Fused samples of every plane from one pattern, whatever the layout: the
 * frames under the fused planes are filled whole as 16-bit samples. */
void fillPattern(Fused &fx)
{
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> &d = fx.f[k].data;
        for (size_t i = 0; i + 1 < d.size(); i += 2) {
            // Samples are multiples of 4 from 0 to 16380, so sample >> 2 covers the 12-bit range.
            // The k term makes the two frames differ (the first sample is 0 in frame 0 and 44 in
            // frame 1), and the i / 97 term shifts the pattern as it goes on.
            const uint16_t v = (uint16_t)(4 * ((i * 37 + k * 11 + (i / 97) * 5) % 4096));
            std::memcpy(&d[i], &v, 2);
        }
    }
}

/* Every result byte of record 2, rows below `rows` only. */
std::vector<uint8_t> result(Fused &fx, int rows)
{
    const OSKV_OFFSCREEN &t = fx.target();
    std::vector<uint8_t> v;
    // Plane 0 is copied row by row, W bytes each or 2 * W for packed rows, so that pitch padding
    // stays out of the comparison.
    const bool packed = fx.fmt == QEV_FMT_YUYV;
    for (int y = 0; y < rows; ++y) v.insert(v.end(), t.ppu8Plane[0] + (size_t)y * t.pitch[0], t.ppu8Plane[0] + (size_t)y * t.pitch[0] + (packed ? 2 : 1) * fx.W);
    return v;
}

// Order matters: the Local call takes the strength and has to succeed before stage1, and stage1
// before stage2. The first status other than 0 ends the chain and is returned. The default branch
// takes the format for I422H, so callers pass only NV12, I420 or I422H.
int32_t twoThread(Fused &fx, int strength)
{
    OSKV_OFFSCREEN &t = fx.target();
    const int w = fx.W, h = fx.H;
    uint8_t *p0 = t.ppu8Plane[0], *p1 = t.ppu8Plane[1], *p2 = t.ppu8Plane[2];
    const int q0 = t.pitch[0], q1 = t.pitch[1], q2 = t.pitch[2];
    int32_t st;
    switch (fx.fmt) {
    case QEV_FMT_NV12:
        st = QEV_TonemapNV21NV12_Local(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, strength, nullptr, nullptr);
        if (st == 0) st = QEV_TonemapNV21NV12_stage1(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, 0, nullptr, nullptr);
        if (st == 0) st = QEV_TonemapNV21NV12_stage2(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, 0, nullptr, nullptr);
        return st;
    case QEV_FMT_I420:
        st = QEV_TonemapI420_Local(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, strength, nullptr, nullptr);
        if (st == 0) st = QEV_TonemapI420_stage1(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, 0, nullptr, nullptr);
        if (st == 0) st = QEV_TonemapI420_stage2(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, 0, nullptr, nullptr);
        return st;
    default:
        st = QEV_TonemapI422H_Local(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, strength, nullptr, nullptr);
        if (st == 0) st = QEV_TonemapI422H_stage1(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, 0, nullptr, nullptr);
        if (st == 0) st = QEV_TonemapI422H_stage2(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, 0, nullptr, nullptr);
        return st;
    }
}

// Plane pointers and pitches are read for three planes whatever the format, but only those the
// layout has are handed on. A format not listed runs as I422H.
int32_t wholeImage(Fused &fx, int strength, QEV_PROCESSCB cb = nullptr, void *user = nullptr)
{
    OSKV_OFFSCREEN &t = fx.target();
    const int w = fx.W, h = fx.H;
    uint8_t *p0 = t.ppu8Plane[0], *p1 = t.ppu8Plane[1], *p2 = t.ppu8Plane[2];
    const int q0 = t.pitch[0], q1 = t.pitch[1], q2 = t.pitch[2];
    switch (fx.fmt) {
    case QEV_FMT_YUYV: return QEV_TonemapYUYV422(nullptr, fx.h, fx.out, w, h, q0, p0, strength, cb, user);
    case QEV_FMT_NV12: return QEV_TonemapNV21NV12(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, strength, cb, user);
    case QEV_FMT_LPI422H: return QEV_TonemapLPI422H(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, strength, cb, user);
    case QEV_FMT_I420: return QEV_TonemapI420(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, strength, cb, user);
    default: return QEV_TonemapI422H(nullptr, fx.h, fx.out, w, h, q0, p0, q1, p1, q2, p2, strength, cb, user);
    }
}

// Collects the first argument of each progress call. The callback is static because the API takes
// a plain function pointer; the object itself comes back through the user pointer and has to
// outlive the call.
struct Reports {
    std::vector<int> seen;
    static int32_t cb(int32_t p, int32_t, void *u)
    {
        static_cast<Reports *>(u)->seen.push_back(p);
        return 0;
    }
};

} // namespace

TEST(WholeImageTonemap, MatchesTheTwoThreadDriversAboveItsLookAheadCut)
{
    // NV12's two-thread cut lies at H - 8, the whole-image one at H - 16:
    // the last 16 rows may differ. I420 and I422H share their cut.
    const struct {
        uint32_t fmt;
        // How many rows from the top have to match; for NV12 that is 256.
        int sameRows;
    } cases[] = {{QEV_FMT_NV12, 272 - 16}, {QEV_FMT_I420, 272}, {QEV_FMT_I422H, 272}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.fmt);
        // Two separate images with the same pattern, so that the second run does not start from
        // planes the first one has written.
        Fused a(c.fmt, 64, 272), b(c.fmt, 64, 272);
        fillPattern(a);
        fillPattern(b);
        ASSERT_EQ(twoThread(a, 70), 0);
        ASSERT_EQ(wholeImage(b, 70), 0);
        EXPECT_EQ(result(a, c.sameRows), result(b, c.sameRows));
    }
}

TEST(WholeImageTonemap, ProgressRulesAndTheEndAtHundred)
{
    for (uint32_t fmt : {QEV_FMT_YUYV, QEV_FMT_LPI422H, QEV_FMT_I422H}) {
        SCOPED_TRACE(::testing::Message() << std::hex << fmt);
        Fused fx(fmt, 32, 128);
        fillPattern(fx);
        fx.h->lProgress = 20;
        Reports r;
        ASSERT_EQ(wholeImage(fx, 60, Reports::cb, &r), 0);
        // With a start of 20 and 128 rows, LPI422H reports 20 + 32 * 50 / 128 = 32 at row 32, the
        // fraction dropped, and leaves lProgress at 20. The other two report 20 + 32 * 80 / 128 =
        // 40 there and set 100 at the end.
        const bool toHundred = fmt != QEV_FMT_LPI422H;
        // Rows 0, 32, 64, 96: p0 + k (100 - p0) / H, or p0 + y 50 / H.
        EXPECT_EQ(r.seen, toHundred ? (std::vector<int>{20, 40, 60, 80}) : (std::vector<int>{20, 32, 45, 57}));
        EXPECT_EQ(fx.h->lProgress, toHundred ? 100 : 20);
    }
    // No rows: nothing mapped, the end action still taken.
    Fused fx(QEV_FMT_YUYV, 32, 64);
    fx.h->lProgress = 10;
    OSKV_OFFSCREEN &t = fx.target();
    EXPECT_EQ(QEV_TonemapYUYV422(nullptr, fx.h, fx.out, 32, 0, t.pitch[0], t.ppu8Plane[0], 60, nullptr, nullptr), 0);
    EXPECT_EQ(fx.h->lProgress, 100);
}

TEST(WholeImageTonemap, TestOperationOnALumaPlane)
{
    const int W = 64, H = 48;
    std::vector<uint8_t> plane((size_t)W * H);
    // Values run from 20 to 219, so no byte starts at black or white.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = (uint8_t)(20 + (i * 7) % 200);
    const std::vector<uint8_t> orig = plane;

    // Strength 0: a flat LUT at 1024 leaves every byte as it was.
    ASSERT_EQ(QEV_test_TonemapNV21NV12(nullptr, nullptr, plane.data(), W, H, W, 0), 0);
    EXPECT_EQ(plane, orig);
    // Some strength brightens the dark parts.
    ASSERT_EQ(QEV_test_TonemapNV21NV12(nullptr, nullptr, plane.data(), W, H, W, 80), 0);
    EXPECT_NE(plane, orig);

    // A grid below 2 x 2 cells is refused before anything is read.
    std::vector<uint8_t> small((size_t)15 * 40, 9);
    EXPECT_EQ(QEV_test_TonemapNV21NV12(nullptr, nullptr, small.data(), 15, 40, 15, 80), QEV_ERR_PARAM);
    EXPECT_EQ(QEV_test_TonemapNV21NV12(nullptr, nullptr, small.data(), 40, 15, 40, 80), QEV_ERR_PARAM);
    EXPECT_EQ(small, std::vector<uint8_t>((size_t)15 * 40, 9));

    // The grid dump: off unless the debug property asks for it.
    char dir[] = "/tmp/tvh_dumpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/YData.raw";
    tv_set_file_redirect(dir);
    // Cleared first, so that a value set in the caller's environment cannot turn the dump on and
    // fail the next check.
    unsetenv("hdr.debug");
    ASSERT_EQ(QEV_test_TonemapNV21NV12(nullptr, nullptr, plane.data(), W, H, W, 80), 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    setenv("hdr.debug", "4", 1);
    ASSERT_EQ(QEV_test_TonemapNV21NV12(nullptr, nullptr, plane.data(), W, H, W, 80), 0);
    // Both settings belong to the process, so they are put back before the checks below; otherwise
    // later tests would still dump into a folder that is gone.
    unsetenv("hdr.debug");
    tv_set_file_redirect(nullptr);
    FILE *f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    // Two bytes a cell: 8 * 6 cells make 96 bytes.
    EXPECT_EQ(ftell(f), (long)(W / 8) * (H / 8) * 2);
    fclose(f);
    // rmdir removes only an empty folder, so the file goes first.
    remove(file.c_str());
    rmdir(dir);
}
