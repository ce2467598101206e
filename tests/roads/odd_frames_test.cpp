// Frames of odd height through every entry, in fenced caller buffers: a 4:2:0
// frame of pitch P and height H is P x H luma bytes followed by P x (H / 2)
// chroma bytes (the layout of QEV_CreateImage_UKL), and no entry may read or
// write a byte past that.
#define TVH_ENTRY_VARIABLES 1

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "roads/run_driver.h"
#include "roads/fenced_frames.h"
#include "tervane_hdr.h"

namespace {

using tvtest::FencedFrames;

struct Size {
    int w, h, pitch;
};
/* Odd heights (the sizes that once wrote past the frame among them), an
 * odd width at the pitch of its row (no room for the last chroma pair:
 * refused) and a frame too small for the block grid (refused). */
const Size kOddSizes[] = {{64, 47, 64}, {33, 51, 34},  {33, 51, 33},    {51, 63, 52}, {51, 63, 51},
                          {14, 3, 14},  {96, 65, 96},  {64, 17, 64},    {160, 121, 160}, {72, 31, 80}};

/* Whether the engine runs frames of this size: the record check wants a
 * chroma row to hold every pair and both sides to be at least 16. */
bool runnable(const Size &s) { return s.w >= 16 && s.h >= 16 && s.pitch >= ((s.w + 1) & ~1); }

class OddFrames : public ::testing::TestWithParam<Size> {};

TEST_P(OddFrames, OrvoHdrStaysInsideTheFrames)
{
    const Size s = GetParam();
    for (int tone : {0, 100}) {
        FencedFrames f(QEV_FMT_NV12, s.w, s.h, s.pitch);
        EXPECT_EQ(ORVOHDR(s.w, s.h, s.pitch, s.h, f.frames[0], f.frames[1], f.frames[2], f.out(), 0, tone), 0);
    }
}

TEST_P(OddFrames, TervaneHdrStaysInsideTheFrames)
{
    const Size s = GetParam();
    for (int idx : {0, 2}) {
        FencedFrames f(QEV_FMT_NV12, s.w, s.h, s.pitch);
        lResultImgNumber = idx;
        EXPECT_EQ(Tervane_HDR(s.w, s.h, s.pitch, 0, f.frames, f.out()), 0);
        lResultImgNumber = 2;
    }
}

TEST_P(OddFrames, OrvoHdr3StaysInsideTheFrames)
{
    const Size s = GetParam();
    /* Below 640 x 384 the frames are read and written at the pitch of their
     * width. */
    FencedFrames f(QEV_FMT_NV12, s.w, s.h, s.w);
    EXPECT_EQ(ORVO_HDR3(s.w, s.h, s.w, 0, f.frames, f.out()), 0);
}

/* Both roads of the engine API (the tone road also deferred, mode 3), each
 * result index, NV12 and NV21. */
TEST_P(OddFrames, EngineRoadsStayInsideTheRecords)
{
    const Size s = GetParam();
    struct Road {
        int mode, strength;
        bool plain;
    };
    for (uint32_t fmt : {QEV_FMT_NV12, QEV_FMT_NV21})
        for (Road r : {Road{0, 30, true}, Road{1, 75, true}, Road{2, 30, false}, Road{3, 30, false}})
            for (int idx : {0, 2}) {
                SCOPED_TRACE(testing::Message() << std::hex << fmt << std::dec << " mode " << r.mode << " result "
                                                << idx);
                FencedFrames f(fmt, s.w, s.h, s.pitch);
                QEV_EXP_HANDLE *eh = nullptr;
                ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &eh), QEV_OK);
                OSKV_OFFSCREEN in[3], out[3];
                memcpy(in, f.rec, sizeof in);
                memcpy(out, f.rec, sizeof out);
                QEV_PARAM param = {r.strength, 0};
                const int32_t st =
                    QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, idx, &param, r.mode, nullptr, nullptr);
                const bool refused = !runnable(s);
                EXPECT_EQ(st, refused ? QEV_ERR_PARAM : QEV_OK);
                QEV_EXP_Uninit(nullptr, eh);
            }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddFrames, ::testing::ValuesIn(kOddSizes),
                         [](const ::testing::TestParamInfo<Size> &i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h) + "p" +
                                    std::to_string(i.param.pitch);
                         });

/* I420 frames of odd height in fenced buffers of the record layout: luma,
 * then U and V planes of height / 2 rows of width / 2 bytes. With the result
 * in record 2 and a height of 4n + 3 the half planes would need one chroma
 * row more than the frame has, so the run fuses into the engine's own planes. */
TEST(OddFramesPlanar, I420StaysInsideTheFrames)
{
    for (int H : {47, 49, 51, 65})
        for (int idx : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "64x" << H << " result " << idx);
            const int W = 64, cp = W / 2, cr = H / 2;
            tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_I420, W, H, 2.0);
            std::unique_ptr<tvtest::Guarded> g[3];
            OSKV_OFFSCREEN in[3], out[3];
            for (int k = 0; k < 3; ++k) {
                g[k].reset(new tvtest::Guarded((size_t)W * H + 2 * (size_t)cp * cr));
                uint8_t *d = g[k]->data();
                const OSKV_OFFSCREEN &s = b.frames[k].rec;
                OSKV_OFFSCREEN &r = in[k];
                r = OSKV_OFFSCREEN{};
                r.u32PixelArrayFormat = QEV_FMT_I420;
                r.width = W, r.height = H;
                r.pitch[0] = W, r.pitch[1] = r.pitch[2] = cp;
                r.ppu8Plane[0] = d, r.ppu8Plane[1] = d + W * H, r.ppu8Plane[2] = d + W * H + cp * cr;
                for (int y = 0; y < H; ++y) memcpy(r.ppu8Plane[0] + y * W, s.ppu8Plane[0] + y * s.pitch[0], W);
                for (int p = 1; p < 3; ++p)
                    for (int y = 0; y < cr; ++y) memcpy(r.ppu8Plane[p] + y * cp, s.ppu8Plane[p] + y * s.pitch[p], cp);
            }
            memcpy(out, in, sizeof out);
            QEV_EXP_HANDLE *eh = nullptr;
            ASSERT_EQ(QEV_EXP_Init(nullptr, 0, &eh), QEV_OK);
            QEV_PARAM param = {75, 0};
            const int32_t st =
                QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, idx, &param, 1, nullptr, nullptr);
            QEV_EXP_Uninit(nullptr, eh);
            EXPECT_EQ(st, QEV_OK);
        }
}

/* At 640 x 384 and above ORVO_HDR3 runs the caller's frames as they are. */
TEST(OddFramesVga, OrvoHdr3AtVgaSizeStaysInsideTheFrames)
{
    FencedFrames f(QEV_FMT_NV12, 640, 385);
    EXPECT_EQ(ORVO_HDR3(640, 385, 640, 0, f.frames, f.out()), 0);
}

/* The result copy between output records keeps to the rows of each record:
 * height / 2 chroma rows, each record at its own pitch. */
TEST(OddFramesCopy, ResultCopyKeepsToTheRecordLayout)
{
    OSKV_OFFSCREEN *a = nullptr, *b = nullptr;
    ASSERT_EQ(QEV_CreateImage_UKL(&a, 64, 47, QEV_FMT_NV12, nullptr), QEV_OK);
    ASSERT_EQ(QEV_CreateImage_UKL(&b, 64, 47, QEV_FMT_NV12, nullptr), QEV_OK);
    memset(a->ppu8Plane[0], 7, 64 * 47);
    memset(a->ppu8Plane[1], 9, 64 * 23);
    QEV_CopyResultImage(a, a, b);
    for (int k = 0; k < 64 * 23; ++k) ASSERT_EQ(b->ppu8Plane[1][k], 9) << k;
    QEV_FreeImage_UKL(&a, nullptr);
    QEV_FreeImage_UKL(&b, nullptr);

    /* A destination of a narrower pitch gets the rows, not one block. */
    FencedFrames wide(QEV_FMT_NV12, 64, 47, 80), narrow(QEV_FMT_NV12, 64, 47, 64);
    QEV_CopyResultImage(&wide.rec[2], &wide.rec[2], &narrow.rec[3]);
    for (int y = 0; y < 47; ++y)
        ASSERT_EQ(memcmp(narrow.rec[3].ppu8Plane[0] + 64 * y, wide.rec[2].ppu8Plane[0] + 80 * y, 64), 0) << y;
    for (int y = 0; y < 23; ++y)
        ASSERT_EQ(memcmp(narrow.rec[3].ppu8Plane[1] + 64 * y, wide.rec[2].ppu8Plane[1] + 80 * y, 64), 0) << y;
}

/* The raw dump of an odd-height frame writes the frame's bytes and no more. */
TEST(OddFramesDump, DumpWritesTheFrameAsLaidOut)
{
    char tmpl[] = "/tmp/tvh_odd_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    tv_set_file_redirect(dir);
    FencedFrames f(QEV_FMT_NV12, 64, 47);
    DumpBuffer(2, f.rec, 2);
    tv_set_file_redirect(nullptr);
    const std::string name = std::string(dir) + "/hdr_result_64x47.nv12";
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ((size_t)st.st_size, tvtest::frameBytes(64, 47));
    unlink(name.c_str());
    rmdir(dir);
}

} // namespace
