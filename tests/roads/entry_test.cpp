#define TVH_ENTRY_VARIABLES 1

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "roads/run_driver.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

/* What the scripted tone road saw. */
struct Seen {
    int calls = 0;
    // T and B are written by the tone and tonemap fakes only; the align fake leaves them at -1.
    int32_t T = -1, B = -1, idx = -1, n = -1;
    QEV_PROCESSCB cb = nullptr;
    OSKV_OFFSCREEN in[3];
    // Pixels of frame 0, copied during the call. The pointers in the records above may lead to
    // working frames that are gone once the entry point returns.
    std::vector<uint8_t> frame0;
    // Returned by the tone and align fakes. Set it after resetting g and before the run to script
    // a failing road.
    int32_t status = 0;
};
// The road table holds plain function pointers, so the fakes reach the tests through this global.
Seen g;

void keep(OSKV_OFFSCREEN *in, int32_t n, int32_t idx, QEV_PROCESSCB cb)
{
    g.calls++;
    g.n = n, g.idx = idx, g.cb = cb;
    // Copies three records whatever n says, so callers must pass an array of at least three.
    memcpy(g.in, in, sizeof g.in);
    // Assumes one block per frame, with the chroma straight after the luma and at the same pitch:
    // 80 x 32 luma bytes make 3840 in all.
    size_t bytes = (size_t)in[0].pitch[0] * in[0].height * 3 / 2;
    g.frame0.assign(in[0].ppu8Plane[0], in[0].ppu8Plane[0] + bytes);
}

/* Writes a flat result into frame 2: luma 200, U 90, V 170. */
void writeResult(OSKV_OFFSCREEN *out)
{
    // The result goes to index 2 whatever idx the road received. Rows are written to the width
    // only, so padding bytes keep what the caller put there.
    OSKV_OFFSCREEN &r = out[2];
    for (int y = 0; y < r.height; y++) memset(r.ppu8Plane[0] + (size_t)y * r.pitch[0], 200, r.width);
    // Chroma is interleaved, U before V, with one row for two luma rows.
    for (int y = 0; y < r.height / 2; y++)
        for (int x = 0; x + 1 < r.width; x += 2) {
            r.ppu8Plane[1][(size_t)y * r.pitch[1] + x] = 90;
            r.ppu8Plane[1][(size_t)y * r.pitch[1] + x + 1] = 170;
        }
}

int32_t fakeTone(MHandle, QEV_EXP_HANDLE *h, OSKV_OFFSCREEN *in, void *, int32_t n, OSKV_OFFSCREEN *out,
                 int32_t idx, void *, int32_t, QEV_PROCESSCB cb, void *, int32_t T, int32_t B)
{
    keep(in, n, idx, cb);
    g.T = T, g.B = B;
    h->lImgIndex3 = 2;
    // The result is written even when a failing status follows.
    writeResult(out);
    return g.status;
}

int32_t fakeAlign(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *in, void *, int32_t n, OSKV_OFFSCREEN *out,
                  int32_t idx, void *, int32_t, QEV_PROCESSCB cb, void *)
{
    keep(in, n, idx, cb);
    writeResult(out);
    return g.status;
}

// Records the two strengths but neither counts as a call nor writes pixels, and it ignores
// g.status.
int32_t fakeTonemap(MHandle, QEV_EXP_HANDLE *, OSKV_OFFSCREEN *, int32_t, OSKV_OFFSCREEN *, int32_t T, int32_t B,
                    QEV_PROCESSCB, void *)
{
    g.T = T, g.B = B;
    return 0;
}

int32_t someCb(int32_t, int32_t, void *) { return 0; }

std::string tempDir()
{
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a literal pointer.
    char tmpl[] = "/tmp/tvh_entry_XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "";
}

std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives names in no fixed order; the sort lets tests compare against lists written in
    // alphabetical order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened reads as empty, so callers should compare the size or content.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void removeDir(const std::string &dir)
{
    // unlink removes a symbolic link itself and leaves its target. Subdirectories and names
    // starting with a dot are not handled, and would make the rmdir fail.
    for (const auto &n : listDir(dir)) unlink((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

/* Three NV12 frames of pitch x height luma and half as much chroma. */
struct Frames {
    int w, h, pitch;
    std::vector<uint8_t> buf[3];
    uint8_t *p[3];
    // Fills the frames with 40, 80 and 120 so that each can be told apart in dumps and copies. p
    // points into buf, so a copied Frames would still refer to the buffers of the original.
    Frames(int w_, int h_, int pitch_) : w(w_), h(h_), pitch(pitch_)
    {
        for (int k = 0; k < 3; k++) {
            buf[k].assign((size_t)pitch * h * 3 / 2, (uint8_t)(40 * (k + 1)));
            p[k] = buf[k].data();
        }
    }
};

/* Records of the frames as the dumps read them: luma, then chroma. */
void describe(const Frames &f, OSKV_OFFSCREEN rec[3])
{
    for (int k = 0; k < 3; k++) {
        // Clearing the record leaves pitch[1] and the pixel format at zero. The dumps still hold
        // full chroma, so they must take its pitch from the luma plane.
        rec[k] = OSKV_OFFSCREEN{};
        rec[k].width = f.w, rec[k].height = f.h, rec[k].pitch[0] = f.pitch;
        rec[k].ppu8Plane[0] = f.p[k];
        rec[k].ppu8Plane[1] = f.p[k] + (size_t)f.pitch * f.h;
    }
}

// Gives each test a fresh g, the fake roads and an empty directory. Dump paths are logged under
// /data/, but the redirect makes the files appear in dir.
class Entry : public testing::Test {
protected:
    void SetUp() override
    {
        g = Seen();
        QEV_ROAD_TABLE roads = {fakeAlign, fakeTonemap, fakeTone};
        QEV_SetRoadTable(&roads);
        // The tests set hdr.debug through the environment, so a value inherited from the shell
        // would otherwise trigger dumps.
        unsetenv("hdr.debug");
        dir = tempDir();
        tv_set_file_redirect(dir.c_str());
    }
    void TearDown() override
    {
        // The redirect ends before its directory is deleted, and the fake roads are taken out so
        // that later tests do not run on them.
        tv_set_file_redirect(nullptr);
        unsetenv("hdr.debug");
        QEV_SetRoadTable(nullptr);
        removeDir(dir);
    }
    std::string dir;
};

} // namespace

TEST(EntryVariables, InitialValuesAsLoaded)
{
    EXPECT_EQ(lToneLength, 25);
    EXPECT_EQ(lBrightness, 0);
    EXPECT_EQ(lPerformace, 2);
    EXPECT_EQ(lResultImgNumber, 2);
    EXPECT_EQ(lCameraMode, 0);
    EXPECT_EQ(ProcessCB, nullptr);
    EXPECT_EQ(Isdump, 1);
    EXPECT_STREQ(dumppath, "");
    EXPECT_EQ(lMemSize, 30720);
    EXPECT_EQ(memHandle, nullptr);
    EXPECT_EQ(membuffer, nullptr);
    EXPECT_EQ(phExpEffect, nullptr);
    EXPECT_EQ(ApParam.lToneLength, 0);
    EXPECT_EQ(aUserdata[4], nullptr);
    EXPECT_EQ(pImageData[2], nullptr);
    // The loop counter i and the status ret are exported variables too, so they are checked with
    // the geometry.
    EXPECT_EQ(nWidth[0] + nHeight[1] + nPitch[2] + nWidthOut + nHeightOut + nPitchOut + i + ret, 0);
    EXPECT_EQ(ImgIn[2].ppu8Plane[0], nullptr);
    EXPECT_EQ(ImgOut[0].u32PixelArrayFormat, 0u);
}

TEST_F(Entry, OrvohdrRefusesMissingFramesAndBadGeometry)
{
    Frames f(64, 32, 64);
    uint8_t out[64 * 48];
    tvtest::LogCapture cap;
    EXPECT_EQ(ORVOHDR(64, 32, 64, 32, f.p[0], nullptr, f.p[2], out, 0, 25), 0);
    std::vector<tvtest::LogLine> l = cap.lines();
    // Start, geometry, pointers, strengths and the error: a refused call still logs its arguments
    // first.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0].text, "+++ ORVOHDR start +++");
    EXPECT_EQ(l[1].text, "ORVOHDR, IWidth=64, IHeight=32, aligned_IWidth=64, aligned_IHeight=32");
    char line[160];
    // How %p prints a null pointer depends on the C library, so the expected line is built with
    // the same format.
    snprintf(line, sizeof line, "ORVOHDR, in1=%p, in2=%p, in3=%p, out=%p", (void *)f.p[0], (void *)nullptr,
             (void *)f.p[2], (void *)out);
    EXPECT_EQ(l[2].text, line);
    EXPECT_EQ(l[3].text, "ORVOHDR, brightness=0, tonemapping=25");
    EXPECT_EQ(l[4].text, "--- ORVOHDR input error ---");
    for (const auto &x : l) {
        EXPECT_EQ(x.level, TV_LOG_DEBUG);
        EXPECT_FALSE(x.hasTag);
    }
    // Covers zero and negative sizes, a pitch one below the width, and sizes that overflow: 40000
    // * 40000 still fits in 32 bits, but with chroma the frame needs 2.4 billion bytes, which does
    // not.
    const struct { int w, h, pitch; } bad[] = {{0, 32, 64},          {64, -1, 64},         {64, 32, 63},
                                               {64, 32, -64},        {40000, 40000, 40000}, {INT32_MAX, INT32_MAX, INT32_MAX}};
    for (auto b : bad) {
        cap.clear();
        EXPECT_EQ(ORVOHDR(b.w, b.h, b.pitch, b.h, f.p[0], f.p[1], f.p[2], out, 0, 25), 0);
        EXPECT_TRUE(cap.has("--- ORVOHDR input error ---")) << b.w << "x" << b.h;
    }
    // None of the refused calls may get as far as a road.
    EXPECT_EQ(g.calls, 0);
}

TEST_F(Entry, OrvohdrRunsTheToneRoadAndCopiesFrameTwoOut)
{
    Frames f(64, 32, 80);
    // The frame takes 80 * 48 = 3840 bytes; the 16 bytes after it are a guard against writing too
    // far.
    std::vector<uint8_t> out(80 * 48 + 16, 7);
    tvtest::LogCapture cap;
    // The aligned height 36 differs from the height 32 on purpose: the chroma is expected at pitch
    // * 32, so the aligned height must not move it.
    EXPECT_EQ(ORVOHDR(64, 32, 80, 36, f.p[0], f.p[1], f.p[2], out.data(), -20, 30), 0);
    ASSERT_EQ(g.calls, 1);
    EXPECT_EQ(g.T, 30);
    EXPECT_EQ(g.B, -20);
    EXPECT_EQ(g.idx, 2);
    EXPECT_EQ(g.n, 3);
    EXPECT_EQ(g.cb, nullptr);
    EXPECT_EQ(g.in[1].u32PixelArrayFormat, (uint32_t)QEV_FMT_NV12);
    EXPECT_EQ(g.in[1].width, 64);
    EXPECT_EQ(g.in[1].pitch[0], 80);
    EXPECT_EQ(g.in[1].pitch[1], 80);
    EXPECT_EQ(g.in[1].ppu8Plane[1], f.p[1] + 80 * 32);
    EXPECT_EQ(g.in[1].ppu8Plane[2], nullptr);
    EXPECT_TRUE(cap.has("HDR Copy hdr image to snapshotBuffer", TV_LOG_DEBUG));
    EXPECT_TRUE(cap.has("ORVOHDR: memory free", TV_LOG_DEBUG));
    EXPECT_TRUE(cap.has("--- ORVOHDR end ---", TV_LOG_DEBUG));
    EXPECT_TRUE(cap.has("ORVOHDR, hdr.debug numArg=0, debug_temp=0", TV_LOG_DEBUG));
    // The output records point at the caller's own frames, so the road has overwritten f.buf[2].
    // The copy covers the whole buffer, padding included.
    EXPECT_TRUE(std::equal(f.buf[2].begin(), f.buf[2].end(), out.begin()));
    EXPECT_EQ(out[80 * 48], 7); /* nothing past the frame */
    EXPECT_TRUE(listDir(dir).empty());

    /* out == in3: no copy; null out: no copy, no crash. */
    cap.clear();
    // Here the result already sits in the caller's output buffer, so copying it would be
    // pointless.
    EXPECT_EQ(ORVOHDR(64, 32, 80, 32, f.p[0], f.p[1], f.p[2], f.p[2], 0, 25), 0);
    EXPECT_FALSE(cap.has("HDR Copy hdr image to snapshotBuffer"));
    EXPECT_EQ(ORVOHDR(64, 32, 80, 32, f.p[0], f.p[1], f.p[2], nullptr, 0, 25), 0);
    EXPECT_FALSE(cap.has("HDR Copy hdr image to snapshotBuffer"));
    EXPECT_TRUE(cap.has("--- ORVOHDR end ---"));
}

TEST_F(Entry, HdrDebugPropertyDumpsFramesBeforeTheRun)
{
    Frames f(64, 32, 96);
    // Dumps keep the padding: 3072 luma bytes and 1536 chroma bytes at pitch 96, although the file
    // name gives the width 64.
    const size_t fileBytes = 96 * 32 + 96 * 32 / 2;
    const struct {
        const char *value;
        int numArg, dbg;
        std::vector<std::string> files;
    } cases[] = {
        {nullptr, 0, 0, {}},
        {"1", 1, 1, {"hdr_input_0_64x32.nv12", "hdr_input_1_64x32.nv12", "hdr_input_2_64x32.nv12"}},
        {"2", 1, 2, {"hdr_result_64x32.nv12"}},
        {"3", 1, 3,
         {"hdr_input_0_64x32.nv12", "hdr_input_1_64x32.nv12", "hdr_input_2_64x32.nv12", "hdr_result_64x32.nv12"}},
        {"abc", 0, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Starting from an empty directory keeps files of the previous case out of the listing.
        removeDir(dir);
        mkdir(dir.c_str(), 0700);
        if (c.value)
            setenv("hdr.debug", c.value, 1);
        else
            unsetenv("hdr.debug");
        // The previous run wrote its flat result into frame 2, so the known values have to be
        // restored.
        for (int k = 0; k < 3; k++) std::fill(f.buf[k].begin(), f.buf[k].end(), (uint8_t)(40 * (k + 1)));
        tvtest::LogCapture cap;
        EXPECT_EQ(ORVOHDR(64, 32, 96, 32, f.p[0], f.p[1], f.p[2], nullptr, 0, 25), 0);
        char line[80];
        snprintf(line, sizeof line, "ORVOHDR, hdr.debug numArg=%d, debug_temp=%d", c.numArg, c.dbg);
        EXPECT_TRUE(cap.has(line, TV_LOG_DEBUG));
        EXPECT_EQ(listDir(dir), c.files);
        // Character 10 of an input name is its frame number, so hdr_input_1 must hold 40 * 2 = 80.
        // The result file must hold 120 and not the road's 200, because it is written before the
        // road runs.
        for (const auto &name : c.files) {
            std::vector<uint8_t> data = readFile(dir + "/" + name);
            ASSERT_EQ(data.size(), fileBytes) << name;
            /* the result file holds frame 2 as it was passed in */
            uint8_t want = name == "hdr_result_64x32.nv12" ? 120 : (uint8_t)(40 * (name[10] - '0' + 1));
            // The first byte is luma and the last one chroma, so both planes are checked.
            EXPECT_EQ(data.front(), want) << name;
            EXPECT_EQ(data.back(), want) << name;
            struct stat st;
            ASSERT_EQ(stat((dir + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
        if (!c.files.empty()) {
            EXPECT_TRUE(cap.has("--- ORVOHDR DumpBuffer start ---", TV_LOG_DEBUG));
            EXPECT_TRUE(cap.has("--- ORVOHDR DumpBuffer end ---", TV_LOG_DEBUG));
        }
    }
}

TEST_F(Entry, DumpsNeverFollowALinkAndLogFilesThatCannotBeOpened)
{
    Frames f(64, 32, 64);
    OSKV_OFFSCREEN rec[3];
    describe(f, rec);
    std::string victim = dir + "/victim";
    { std::ofstream(victim) << "keep"; }
    // Plants a symbolic link under the name the dump will use. The open has to fail and leave the
    // four bytes of the target alone.
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/hdr_result_64x32.nv12").c_str()), 0);
    tvtest::LogCapture cap;
    DumpBuffer(2, rec, 2);
    EXPECT_EQ(readFile(victim).size(), 4u);
    bool logged = false;
    // Only the start of the message is compared, since the rest is the system's error text.
    for (const auto &l : cap.lines())
        logged |= l.level == TV_LOG_ERROR && l.text.rfind("open file /data/hdr_result_64x32.nv12 failed ", 0) == 0;
    EXPECT_TRUE(logged);

    /* A missing chroma plane is a short write: logged, the file still closed. */
    cap.clear();
    rec[0].ppu8Plane[1] = nullptr;
    DumpBuffer(1, rec, 0);
    // The numbers are the bytes expected and the bytes written: 1024 chroma bytes were due and
    // none came, which leaves a file of 2048 luma bytes.
    EXPECT_TRUE(cap.has("Write less raw count to /data/hdr_input_0_64x32.nv12: 1024, 0", TV_LOG_WARN));
    EXPECT_EQ(readFile(dir + "/hdr_input_0_64x32.nv12").size(), 2048u);
    // A short write of one frame does not keep the next one from being dumped.
    EXPECT_EQ(readFile(dir + "/hdr_input_1_64x32.nv12").size(), 3072u);

    /* Other modes and indices write nothing. */
    removeDir(dir);
    mkdir(dir.c_str(), 0700);
    // The property value 3 selects inputs and result together, but DumpBuffer itself takes only 1
    // or 2. In the second call the index is one past the last record.
    DumpBuffer(3, rec, 0);
    DumpBuffer(2, rec, 3);
    EXPECT_TRUE(listDir(dir).empty());
}

TEST_F(Entry, OutputYuvToFileBoundsItsName)
{
    std::vector<uint8_t> buf(30 * 20 * 3 / 2, 5);
    char prefix[] = "frame";
    // Returns the number of bytes written, 30 * 20 * 3 / 2 = 900, or -1 when nothing is written.
    EXPECT_EQ(OutputYuvToFile(buf.data(), prefix, 30, 20, 7), 900);
    EXPECT_EQ(readFile(dir + "/frame_30x20_7.yuv"), buf);

    char longPrefix[] = "a_prefix_that_is_long"; /* 21 + "_30x20_7.yuv" = 33 */
    // A name that does not fit is refused as a whole; cutting it short could hit another file.
    EXPECT_EQ(OutputYuvToFile(buf.data(), longPrefix, 30, 20, 7), -1);
    char fits[] = "a_prefix_that_is_l"; /* exactly 31 characters */
    EXPECT_EQ(OutputYuvToFile(buf.data(), fits, 30, 20, 7), 900);
    EXPECT_EQ(OutputYuvToFile(buf.data(), prefix, 0, 20, 7), -1);
    EXPECT_EQ(OutputYuvToFile(buf.data(), prefix, 30, -2, 7), -1);
    EXPECT_EQ(OutputYuvToFile(nullptr, prefix, 30, 20, 7), -1);
    // Only the two accepted calls left a file, so the refused ones did not even create one.
    EXPECT_EQ(listDir(dir).size(), 2u);
}

TEST(EntryVersion, FieldsTextAndAddress)
{
    QEV_VERSION *v = QEV_GetVersion();
    EXPECT_EQ(QEV_GetVersion(), v);
    EXPECT_EQ(v->lCodebase, 2);
    EXPECT_EQ(v->lMajor, 0);
    EXPECT_EQ(v->lMinor, 12000);
    EXPECT_EQ(v->lBuild, 10);
    EXPECT_STREQ(v->Version, "Tervane_HDR_2.0.12000.10");
    EXPECT_STREQ(v->BuildDate, "02/06/2015");
    ASSERT_NE(v->CopyRight, nullptr);
    // Every call hands out the same record and fills it in again, so a caller's change lasts only
    // until the next call.
    v->lMinor = 1;
    EXPECT_EQ(QEV_GetVersion()->lMinor, 12000);

    tvtest::LogCapture cap;
    std::string want = std::string("ORVOHDR_tervane_version, lCodebase=2, lMajor=0, lMinor=12000, lBuild=10, "
                                   "Version=Tervane_HDR_2.0.12000.10, BuildDate=02/06/2015, CopyRight=") +
                       v->CopyRight;
    // The return value is the length of the logged text.
    EXPECT_EQ(ORVOHDR_tervane_version(), (int32_t)want.size());
    EXPECT_TRUE(cap.has(want, TV_LOG_DEBUG));
}

TEST_F(Entry, TervaneHdrRunsFromTheExportedVariables)
{
    Frames f(64, 32, 64);
    std::vector<uint8_t> out(64 * 48, 0);
    tvtest::LogCapture cap;
    // The fourth argument is deliberately absurd: the run must depend on width, height and pitch
    // alone.
    EXPECT_EQ(Tervane_HDR(64, 32, 64, 12345, f.p, out.data()), 0);
    ASSERT_EQ(g.calls, 1); /* defaults: mode 2, strength 25, the tone road */
    EXPECT_EQ(g.T, 25);
    EXPECT_EQ(g.B, 0);
    EXPECT_EQ(g.idx, 2);
    EXPECT_EQ(ApParam.lToneLength, 25);
    // The run wires the user data to the exported dump switch and path.
    EXPECT_EQ(aUserdata[4], &Isdump);
    EXPECT_EQ(aUserdata[5], dumppath);
    EXPECT_EQ(nWidthOut, 64);
    EXPECT_EQ(nPitchOut, 64);
    // The exported counter is left at 3, the number of frames set up.
    EXPECT_EQ(i, 3);
    EXPECT_EQ(ImgIn[2].ppu8Plane[0], f.p[2]);
    // Both the pool block and the engine are released and their pointers cleared when the run
    // ends.
    EXPECT_EQ(membuffer, nullptr);
    EXPECT_EQ(phExpEffect, nullptr);
    EXPECT_TRUE(cap.has("ORVO_HDR3 start.", TV_LOG_DEBUG));
    // Unlike ORVOHDR, this entry logs the copy as an error and ends the message with an
    // exclamation mark.
    EXPECT_TRUE(cap.has("HDR Copy hdr image to snapshotBuffer!", TV_LOG_ERROR));
    EXPECT_TRUE(cap.has("ORVO_HDR3 end.", TV_LOG_DEBUG));
    EXPECT_EQ(out, f.buf[2]);

    /* The variables steer the next run: plain road, result index 1, callback. */
    cap.clear();
    g = Seen();
    // The error is logged in hexadecimal, so status 24 appears as 18.
    g.status = 24;
    lToneLength = 70;
    lBrightness = 15;
    lResultImgNumber = 1;
    ProcessCB = someCb;
    EXPECT_EQ(Tervane_HDR(64, 32, 64, 0, f.p, nullptr), 0);
    // The fixture does not reset exported variables, so the defaults are put back at once, before
    // any check.
    lToneLength = 25;
    lBrightness = 0;
    lResultImgNumber = 2;
    ProcessCB = nullptr;
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(g.idx, 1);
    EXPECT_EQ(g.cb, someCb);
    EXPECT_TRUE(cap.has("HDR  QEV_RunAlignHighDynamicRangeImage ERROR = 18", TV_LOG_ERROR));
    EXPECT_FALSE(cap.has("HDR Copy hdr image to snapshotBuffer!"));

    /* Frames are checked as ORVOHDR checks them. */
    cap.clear();
    uint8_t *missing[3] = {f.p[0], nullptr, f.p[2]};
    EXPECT_EQ(Tervane_HDR(64, 32, 64, 0, missing, out.data()), 0);
    EXPECT_EQ(Tervane_HDR(64, 32, 64, 0, nullptr, out.data()), 0);
    // The pitch 32 is below the width 64.
    EXPECT_EQ(Tervane_HDR(64, 32, 32, 0, f.p, out.data()), 0);
    EXPECT_TRUE(cap.has("--- ORVOHDR input error ---"));
    // Still 1 from the run above: none of the three bad calls reached a road.
    EXPECT_EQ(g.calls, 1);
}

TEST_F(Entry, TervaneHdrKeepsItsPoolBlockWhenTheEngineCannotBeCreated)
{
    Frames f(64, 32, 64);
    /* allocation 1 is the pool block, 2 the record, 3 the luma table */
    testing::internal::CaptureStdout();
    tv_fail_alloc_after(3);
    EXPECT_EQ(Tervane_HDR(64, 32, 64, 0, f.p, nullptr), 0);
    tv_fail_alloc_after(0);
    // This message goes to stdout and not to the log, hence the capture.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init Error\n");
    EXPECT_NE(membuffer, nullptr);
    EXPECT_EQ(phExpEffect, nullptr); /* the half-made record was destroyed */
    EXPECT_EQ(g.calls, 0);
    // With allocation working again, the next call succeeds despite the block left over, and
    // releases it.
    EXPECT_EQ(Tervane_HDR(64, 32, 64, 0, f.p, nullptr), 0);
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(membuffer, nullptr);

    testing::internal::CaptureStdout();
    // ORVOHDR allocates its pool block first as well, which makes the record the second
    // allocation.
    tv_fail_alloc_after(2); /* the record itself */
    EXPECT_EQ(ORVOHDR(64, 32, 64, 32, f.p[0], f.p[1], f.p[2], nullptr, 0, 25), 0);
    tv_fail_alloc_after(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init Error\n");
}

TEST_F(Entry, OrvoHdr3RunsSmallFramesThroughVgaWorkingFrames)
{
    // Frames pass directly only with a width of at least 640 and a height of at least 384. The
    // cases sit just on and just below each limit, and the last adds odd sizes.
    const struct {
        int w, h;
        bool direct;
    } cases[] = {{640, 384, true}, {639, 480, false}, {1280, 383, false}, {200, 100, false}, {641, 3, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        g = Seen();
        /* caller layout: w x h luma, then w x h / 2 chroma; a guard after it */
        const size_t bytes = (size_t)c.w * c.h + (size_t)c.w * c.h / 2;
        std::vector<uint8_t> fr[3];
        uint8_t *p[3];
        for (int k = 0; k < 3; k++) {
            // Luma is a ramp from 0 at the left to 255 at the right, which shows whether the full
            // width was resampled. Chroma is flat, so resampling must return it exactly.
            fr[k].resize(bytes);
            for (int y = 0; y < c.h; y++)
                for (int x = 0; x < c.w; x++) fr[k][(size_t)y * c.w + x] = (uint8_t)(x * 255 / (c.w - 1));
            std::fill(fr[k].begin() + (size_t)c.w * c.h, fr[k].end(), (uint8_t)(60 + k));
            p[k] = fr[k].data();
        }
        std::vector<uint8_t> out(bytes + 64, 3);
        tvtest::LogCapture cap;
        EXPECT_EQ(ORVO_HDR3(c.w, c.h, c.w, 0, p, out.data()), 0);
        ASSERT_EQ(g.calls, 1);
        EXPECT_EQ(cap.has("HDR source image size is less than VGA, resample to VGA", TV_LOG_DEBUG), !c.direct);
        const OSKV_OFFSCREEN &r = g.in[0];
        if (c.direct) {
            // Large frames are handed to the road in place, without a working copy.
            EXPECT_EQ(r.ppu8Plane[0], p[0]);
        } else {
            EXPECT_EQ(r.width, 640);
            EXPECT_EQ(r.height, 384);
            EXPECT_EQ(r.pitch[0], 640);
            // 245760 is 640 * 384, so the working chroma follows its luma without a gap.
            EXPECT_EQ(r.ppu8Plane[1], r.ppu8Plane[0] + 245760);
            /* the ramp is resampled, not copied byte for byte: ends and middle */
            const uint8_t *row = g.frame0.data() + 640 * 200;
            // Interpolation may shift values slightly, so the ramp is checked with a tolerance;
            // column 320 of 640 should be near 128.
            EXPECT_LE(row[0], 2);
            EXPECT_GE(row[639], 253);
            EXPECT_NEAR(row[320], 128, 3);
            // First and last chroma byte of the working frame, which is 640 * 384 * 3 / 2 = 368640
            // bytes long.
            EXPECT_EQ(g.frame0[245760], 60);
            EXPECT_EQ(g.frame0[368639], 60);
        }
        /* the result comes back at the caller's size and layout */
        const size_t luma = (size_t)c.w * c.h;
        // The road's result is flat, so scaling it back to the caller's size must keep the exact
        // value.
        for (size_t k = 0; k < luma; k++) ASSERT_EQ(out[k], 200) << k;
        for (int y = 0; y < c.h / 2; y++)
            for (int x = 0; x + 1 < c.w; x += 2) {
                ASSERT_EQ(out[luma + (size_t)y * c.w + x], 90);
                ASSERT_EQ(out[luma + (size_t)y * c.w + x + 1], 170);
            }
        for (size_t k = bytes; k < out.size(); k++) ASSERT_EQ(out[k], 3) << "past the frame";
    }
}

TEST_F(Entry, OrvoHdr3RefusesSmallFramesWithAPitchBelowTheirWidth)
{
    /* The caller's frames are pitch x height x 3 / 2 bytes: shorter than the
     * width x height x 3 / 2 the small-frame path would read. */
    const int w = 200, h = 100, pitch = 190;
    // 190 * 100 * 3 / 2 = 28500 bytes, while reading by width would need 30000.
    const size_t bytes = (size_t)pitch * h * 3 / 2;
    std::vector<uint8_t> fr[3];
    uint8_t *p[3];
    for (int k = 0; k < 3; k++) {
        fr[k].assign(bytes, (uint8_t)(40 * k + 30));
        p[k] = fr[k].data();
    }
    std::vector<uint8_t> out(bytes, 3);
    g = Seen();
    tvtest::LogCapture cap;
    EXPECT_EQ(ORVO_HDR3(w, h, pitch, 0, p, out.data()), 0);
    EXPECT_EQ(g.calls, 0);
    EXPECT_TRUE(cap.has("--- ORVOHDR input error ---"));
    // A refused call must leave the output buffer as it was.
    for (uint8_t v : out) ASSERT_EQ(v, 3);
}

TEST_F(Entry, OrvoHdr3GivesTheThirdFrameBackWhenTheEngineCannotBeCreated)
{
    const int w = 200, h = 100;
    const size_t luma = (size_t)w * h, bytes = luma * 3 / 2;
    std::vector<uint8_t> fr[3];
    uint8_t *p[3];
    for (int k = 0; k < 3; k++) {
        fr[k].assign(bytes, (uint8_t)(50 + k));
        std::fill(fr[k].begin() + luma, fr[k].end(), (uint8_t)(64 + k));
        p[k] = fr[k].data();
    }
    std::vector<uint8_t> out(bytes, 0);
    /* allocations: four working frames, three channel tables per resampled
     * frame, the pool block, then the engine record */
    testing::internal::CaptureStdout();
    // Fails allocation 15, the engine record, after the working frames, channel tables and pool
    // block have succeeded.
    tv_fail_alloc_after(4 + 3 * 3 + 1 + 1);
    EXPECT_EQ(ORVO_HDR3(w, h, w, 0, p, out.data()), 0);
    tv_fail_alloc_after(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init Error\n");
    EXPECT_EQ(g.calls, 0);
    // No road ran, so the output is the third input, scaled up and back: luma 50 + 2 = 52 and
    // chroma 64 + 2 = 66. Flat planes survive both scalings unchanged.
    for (size_t k = 0; k < luma; k++) ASSERT_EQ(out[k], 52) << k;
    for (size_t k = luma; k + 1 < bytes; k++) ASSERT_EQ(out[k], 66) << k;

    /* the pool block kept for the next call is released by it */
    EXPECT_NE(membuffer, nullptr);
    EXPECT_EQ(ORVO_HDR3(w, h, w, 0, p, out.data()), 0);
    EXPECT_EQ(g.calls, 1);
    EXPECT_EQ(membuffer, nullptr);
}

TEST_F(Entry, DumpsRefuseHardLinksAndNonRegularFilesAndTightenOldFiles)
{
    Frames f(64, 32, 64);
    OSKV_OFFSCREEN rec[3];
    describe(f, rec);
    /* a hard link to another file: left as it was, logged */
    std::string victim = dir + "/victim";
    { std::ofstream(victim) << "keep"; }
    // The name now shares its file with victim, so writing the dump would overwrite victim's
    // content.
    ASSERT_EQ(link(victim.c_str(), (dir + "/hdr_input_0_64x32.nv12").c_str()), 0);
    /* a FIFO: refused without blocking */
    ASSERT_EQ(mkfifo((dir + "/hdr_input_1_64x32.nv12").c_str(), 0600), 0);
    /* an older dump with looser bits: rewritten and tightened */
    std::string old = dir + "/hdr_input_2_64x32.nv12";
    { std::ofstream(old) << "a much longer old content than nothing"; }
    // Set explicitly because the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);

    tvtest::LogCapture cap;
    DumpBuffer(1, rec, 0);
    // The content must survive as well, so the link has to be noticed before the file is
    // truncated.
    EXPECT_EQ(readFile(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(cap.has("open file /data/hdr_input_0_64x32.nv12 failed " + std::string(strerror(EPERM)),
                        TV_LOG_ERROR));
    bool fifoLogged = false; /* no reader: the open itself fails (ENXIO) */
    for (const auto &l : cap.lines())
        fifoLogged |= l.level == TV_LOG_ERROR && l.text.rfind("open file /data/hdr_input_1_64x32.nv12 failed ", 0) == 0;
    EXPECT_TRUE(fifoLogged);
    // Frame 2 is dumped in full although frames 0 and 1 were refused.
    EXPECT_EQ(readFile(old).size(), 3072u);
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    // The mode given to open applies only to files it creates, so an existing dump needs its
    // permissions changed separately.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
