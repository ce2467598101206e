// The host tools run as a user runs them: tervane_run and tervane_demo as
// subprocesses on small synthetic brackets written to a temporary folder,
// checking their exit statuses, their messages and the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(TERVANE_HAVE_PNG)
#include <csetjmp>
#include <png.h>
#endif

#include "support/frames.h"
#include "tools/raw_frames.h"

namespace fs = std::filesystem;

namespace {

// An exit of -1 means that the command could not be started at all; a finished one gives 0 or
// more.
struct Result {
    int exit = -1;
    std::string text; /* standard output and standard error */
};

// Makes one shell word of any string. A quote inside closes the quoted part, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'. Without this, a space or a dollar sign in a path
// would be taken apart by the shell.
std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Result runCommand(const std::string &tool, const std::vector<std::string> &args)
{
    // The assignment in front holds for this one command only. It keeps the library's info lines
    // out of the text the tests search.
    std::string cmd = "TERVANE_LOG_LEVEL=error " + quote(tool);
    for (const std::string &a : args) cmd += " " + quote(a);
    // popen reads standard output only, so error messages are sent there too; usage errors could
    // not be checked otherwise.
    cmd += " 2>&1";
    Result r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.text.append(buf, n);
    // pclose waits for the command and returns a wait status, not an exit code. Death by a signal
    // is mapped the way shells do it, for example 11 to 139, so that it cannot be confused with
    // the tool's own 0, 1 and 2.
    const int st = pclose(p);
    r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    return r;
}

Result runTool(const std::vector<std::string> &args) { return runCommand(TERVANE_RUN_PATH, args); }

// A file that cannot be opened reads as empty. Callers notice through their size checks, not
// through an error here.
std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// An existing file is replaced, not extended.
void writeFile(const std::string &path, const std::vector<uint8_t> &data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
}

// Gives each test a new folder and removes it afterwards, so files of one test cannot reach
// another. The aliases further down only give this same fixture a suite name per topic.
struct ToolDir : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/tervane_tools_XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array and
        // not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // Links are removed as links and not followed, so what a test links to outside the folder
    // would stay.
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string &name) const { return dir + "/" + name; }

    /* The synthetic bracket as three files in the dump layout of the
     * geometry, row by row from the frames' records; padding bytes hold a
     * marker the engine must not read. */
    std::vector<std::string> bracket(const char *format, int w, int h, int pitch = 0, int aligned = 0,
                                     const char *prefix = "in")
    {
        uint32_t code = 0;
        EXPECT_TRUE(tvtool::formatByName(format, &code));
        // A pitch or aligned height of 0 leaves the choice to makeLayout, which then gives the
        // tight layout. The bracket is built with the pitch found here, so the layout has to come
        // first.
        tvtool::Layout file;
        std::string why;
        EXPECT_TRUE(tvtool::makeLayout(code, w, h, pitch, aligned, &file, &why)) << why;
        tvtest::Bracket b = tvtest::makeBracket(code, w, h, 2.0, nullptr, file.pitch);
        std::vector<std::string> names;
        for (int k = 0; k < 3; k++) {
            const OSKV_OFFSCREEN &rec = b.frames[k].rec;
            std::vector<uint8_t> out((size_t)file.bytes, 0x5a);
            for (int p = 0; p < file.planes; p++) {
                // Picks the picture rows to copy, leaving out the alignment rows. A chroma plane
                // as tall as the luma plane has h rows, another has half of them, rounded down:
                // for a height of 143, i422h copies 143 chroma rows and nv12 copies 71.
                const int64_t rows = p == 0 ? h : file.planeRows[p] == file.alignedHeight ? h : h / 2;
                // The frame record and the file may have different pitches. Taking the smaller one
                // keeps the copy inside both rows; what is left over in the file keeps the marker.
                const size_t n = (size_t)std::min<int64_t>(rec.pitch[p], file.planePitch[p]);
                for (int64_t y = 0; y < rows; y++)
                    std::memcpy(out.data() + file.offset[p] + y * file.planePitch[p],
                                rec.ppu8Plane[p] + y * rec.pitch[p], n);
            }
            // The prefix lets several brackets share one folder: "t" gives t0, t1 and t2. The
            // order of the names is the order in which the tools expect the frames.
            names.push_back(path(std::string(prefix) + std::to_string(k)));
            writeFile(names.back(), out);
        }
        return names;
    }
};

/* The visible planes of a frame file, without the rows past the height. */
std::vector<uint8_t> visible(const std::vector<uint8_t> &data, const char *format, int w, int h, int pitch,
                             int aligned)
{
    uint32_t code = 0;
    tvtool::formatByName(format, &code);
    // Two layouts with the same pitch: tight describes the planes without alignment rows, file
    // describes the data as it is. Each plane is read at the offset from file for the length from
    // tight. With nv12, pitch 272, height 190 and aligned height 208, chroma is read from 272 *
    // 208 = 56576 and lands at 272 * 190 = 51680. Padding at the row ends stays in.
    tvtool::Layout tight, file;
    std::string why;
    tvtool::makeLayout(code, w, h, pitch, h, &tight, &why);
    tvtool::makeLayout(code, w, h, pitch, aligned, &file, &why);
    std::vector<uint8_t> v;
    // Data of another size gives an empty result instead of a read past its end.
    if ((int64_t)data.size() != file.bytes) return v;
    for (int p = 0; p < tight.planes; p++)
        v.insert(v.end(), data.begin() + file.offset[p],
                 data.begin() + file.offset[p] + (size_t)tight.planePitch[p] * tight.planeRows[p]);
    return v;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

using TervaneRunSizes = ToolDir;

TEST_F(TervaneRunSizes, FilesOfTheWrongSizeAndFramesTooLargeAreRefusedBeforeAnyWork)
{
    const std::vector<std::string> in = bracket("nv12", 64, 48);
    // 4608 bytes, the tight nv12 size, from which the byte counts in the messages follow.
    const int64_t frame = 64 * 48 * 3 / 2;
    std::vector<uint8_t> data = readFile(in[1]);
    // One byte too few and one too many: the smallest errors the size check has to catch.
    std::vector<uint8_t> shorter(data.begin(), data.end() - 1), longer = data;
    longer.push_back(0);
    writeFile(path("short"), shorter);
    writeFile(path("long"), longer);
    const std::string out = path("out");
    struct Case {
        std::vector<std::string> args;
        // In this table 1 goes with trouble in the input files, 2 with sizes refused from the
        // arguments.
        int exit;
        // A part of the expected text, with counts that follow from 4608. An aligned height of 64
        // needs 64 * 64 * 3 / 2 = 6144 bytes, 1536 more. A height of 47 takes 64 * 47 + 64 * 23 =
        // 4480, 128 fewer. For the engine's limit, 40000 x 30000 yuyv would be 2.4e9 bytes and is
        // refused, while 30000 x 30000 nv12 is 1.35e9 and gets as far as opening the files.
        // Commands that appear twice check two messages of the same run.
        std::string message;
    } cases[] = {
        {{"64", "48", in[0], path("short"), in[2], out}, 1, "holds " + std::to_string(frame - 1) + " bytes"},
        {{"64", "48", in[0], path("short"), in[2], out}, 1, "(1 byte too few)"},
        {{"64", "48", in[0], in[1], path("long"), out}, 1, "(1 byte too many)"},
        /* a dump of aligned rows given without its aligned height */
        {{"64", "32", in[0], in[1], in[2], out}, 1, "has the size of a frame of --aligned-height 48"},
        /* the rows of an aligned height are part of the file */
        {{"--aligned-height", "64", "64", "48", in[0], in[1], in[2], out}, 1, "1536 bytes too few"},
        /* an odd height has half its rows of chroma, rounded down */
        {{"64", "47", in[0], in[1], in[2], out}, 1, "takes 4480 (128 bytes too many)"},
        /* both missing and short inputs are named, not only the first */
        {{"64", "48", path("short"), path("missing"), in[2], out}, 1, "cannot open " + path("missing")},
        {{"64", "48", path("short"), path("missing"), in[2], out}, 1, "(1 byte too few)"},
        {{"64", "48", path("missing"), in[1], in[2], out}, 1, "cannot open " + path("missing")},
        {{"64", "48", dir, in[1], in[2], out}, 1, "is not a regular file"},
        /* sizes the engine cannot index: refused from the numbers alone */
        {{"65536", "65536", in[0], in[1], in[2], out}, 2, "more than the engine takes"},
        {{"--format", "yuyv", "40000", "30000", in[0], in[1], in[2], out}, 2, "more than the engine takes"},
        /* a size the engine takes but far beyond these files: the inputs are opened and
         * sized before any frame memory is allocated, so the missing one fails at once */
        {{"30000", "30000", in[0], path("missing"), in[2], out}, 1, "cannot open " + path("missing")},
        {{"64", "48", "63", in[0], in[1], in[2], out}, 2, "pitch of 63 bytes is shorter"},
        /* an odd width's interleaved chroma row ends in a whole U-V pair */
        {{"--pitch", "63", "63", "48", in[0], in[1], in[2], out}, 2, "last U-V pair is whole"},
        {{"15", "48", in[0], in[1], in[2], out}, 2, "at least 16 x 16"},
        {{"--format", "i420", "64", "8", in[0], in[1], in[2], out}, 2, "at least 16 x 16"},
        {{"--format", "yuyv", "--pitch", "127", "64", "48", in[0], in[1], in[2], out}, 2, "shorter"},
        {{"--aligned-height", "40", "64", "48", in[0], in[1], in[2], out}, 2, "less than the height"},
    };
    for (const Case &c : cases) {
        const Result r = runTool(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.text;
        EXPECT_TRUE(contains(r.text, c.message)) << "expected \"" << c.message << "\" in:\n" << r.text;
        // The tool prints the word "status" when it tells how a run ended, so its absence shows
        // that the refusal came before the run.
        EXPECT_FALSE(contains(r.text, "status")) << r.text;
        EXPECT_FALSE(fs::exists(out)) << r.text;
    }
}

using TervaneRunOptions = ToolDir;

TEST_F(TervaneRunOptions, BadCommandLinesGiveTheReasonAndTheUsage)
{
    const std::vector<std::string> in = bracket("nv12", 64, 48);
    const std::string out = path("out");
    struct Case {
        // There is no exit field here because bad usage gives 2 throughout this table. Both
        // spellings of an option, "--mode 3" and "--mode=3", occur. The mode 3 cases name no
        // strength, so the default one, which is below 50, is what they are refused for.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus", "1", "64", "48", in[0], in[1], in[2], out}, "unknown option --bogus"},
        {{"-x", "64", "48", in[0], in[1], in[2], out}, "unknown option -x"},
        {{"64", "48", in[0], in[1], in[2], out, "--strength"}, "--strength needs a value"},
        {{"--strength", "101", "64", "48", in[0], in[1], in[2], out}, "--strength takes a whole number from 0 to 100"},
        {{"--brightness=-101", "64", "48", in[0], in[1], in[2], out}, "not '-101'"},
        {{"--mode", "two", "64", "48", in[0], in[1], in[2], out}, "--mode takes a whole number from 0 to 3"},
        {{"--format", "rgb", "64", "48", in[0], in[1], in[2], out}, "--format takes nv12, nv21"},
        {{"--entry", "main", "64", "48", in[0], in[1], in[2], out}, "--entry takes engine, tervane or orvohdr"},
        {{"64", "48", in[0], in[1], in[2]}, "got 5 arguments"},
        {{"64x", "48", in[0], in[1], in[2], out}, "WIDTH takes a whole number"},
        {{"--pitch", "80", "64", "48", "72", in[0], in[1], in[2], out}, "PITCH 72 differs from --pitch"},
        {{"--entry", "tervane", "--format", "nv21", "64", "48", in[0], in[1], in[2], out}, "takes nv12 frames only"},
        {{"--entry", "orvohdr", "--mode", "1", "64", "48", in[0], in[1], in[2], out}, "ORVOHDR always runs mode 2"},
        {{"--mode", "3", "64", "48", in[0], in[1], in[2], out}, "mode 3 with a strength below 50"},
        /* the tone road fuses the semi-planar formats only */
        {{"--format", "i420", "--mode", "2", "64", "48", in[0], in[1], in[2], out}, "fuses nv12, nv21 and lpi422h"},
        {{"--format", "yuyv", "--mode=3", "64", "48", in[0], in[1], in[2], out}, "--mode 0 or 1, or a --strength"},
    };
    for (const Case &c : cases) {
        const Result r = runTool(c.args);
        EXPECT_EQ(r.exit, 2) << r.text;
        EXPECT_TRUE(contains(r.text, c.message)) << "expected \"" << c.message << "\" in:\n" << r.text;
        // The usage has to come along with the reason, not in its place.
        EXPECT_TRUE(contains(r.text, "usage: tervane_run")) << r.text;
        EXPECT_FALSE(fs::exists(out)) << r.text;
    }
}

// Needs no files, so it is a plain test without the temporary folder.
TEST(TervaneRunHelp, ListsEveryOptionWithItsDefault)
{
    const Result r = runTool({"--help"});
    EXPECT_EQ(r.exit, 0);
    for (const char *opt : {"--entry", "--format", "--pitch", "--aligned-height", "--strength", "--brightness",
                            "--mode", "--png", "--help"})
        EXPECT_TRUE(contains(r.text, opt)) << opt;
    for (const char *def : {"(default engine)", "(default nv12)", "(default 25)", "(default 0)", "(default 2 for",
                            "default: HEIGHT", "(default:\n"})
        EXPECT_TRUE(contains(r.text, def)) << def;
    // The help text has to follow the build: without PNG support the option is still listed, but
    // as unavailable.
    EXPECT_TRUE(contains(r.text, tvtool::kPngBuiltIn ? "PNG (default: none)" : "PNG (unavailable in this build)"));
}

using TervaneRunOutput = ToolDir;

TEST_F(TervaneRunOutput, OutputPathIsCheckedBeforeTheRunAndNeverFollowsALink)
{
    const std::vector<std::string> in = bracket("nv12", 64, 48);
    const std::string target = path("target");
    // The link points at a file that does not exist. A tool that followed it would create the
    // target, which the loop checks for after every run.
    fs::create_symlink(target, path("link"));
    std::vector<std::vector<std::string>> cases = {{"64", "48", in[0], in[1], in[2], path("link")},
                                                   {"64", "48", in[0], in[1], in[2], path("no/such/folder")}};
    // Only with PNG support, since otherwise the option itself is refused with exit status 2 and
    // the path is not looked at. The result path in this case is good, yet no result may be
    // written when the picture path is refused.
    if (tvtool::kPngBuiltIn) cases.push_back({"64", "48", in[0], in[1], in[2], path("out"), "--png", path("link")});
    for (const std::vector<std::string> &args : cases) {
        const Result r = runTool(args);
        EXPECT_EQ(r.exit, 1) << r.text;
        EXPECT_TRUE(contains(r.text, "cannot write")) << r.text;
        EXPECT_FALSE(contains(r.text, "status")) << r.text; /* nothing was run */
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(path("out")));
    }
    // Both paths above fail with "cannot write"; this one also has to say that the link is the
    // reason.
    EXPECT_TRUE(contains(runTool({"64", "48", in[0], in[1], in[2], path("link")}).text, "symbolic link"));
    /* a write that fails after the run is reported, with exit status 1 */
    if (access("/dev/full", W_OK) == 0) {
        // On Linux this device can be opened, but a write to it fails for lack of space. The check
        // before the run therefore passes and the error comes up only afterwards.
        const Result full = runTool({"64", "48", in[0], in[1], in[2], "/dev/full"});
        EXPECT_EQ(full.exit, 1) << full.text;
        EXPECT_TRUE(contains(full.text, "cannot write /dev/full")) << full.text;
    }
    /* the picture would overwrite the result */
    const Result same = runTool({"--png", path("out"), "64", "48", in[0], in[1], in[2], path("out")});
    // With PNG support the clash of the two paths is found, status 1. Without it the option is
    // refused first, as a usage error.
    EXPECT_EQ(same.exit, tvtool::kPngBuiltIn ? 1 : 2) << same.text;
    EXPECT_FALSE(contains(same.text, "status")) << same.text;
    EXPECT_FALSE(fs::exists(path("out")));
    if (tvtool::kPngBuiltIn) {
        EXPECT_TRUE(contains(same.text, "name the same file")) << same.text;
    }
}

using TervaneRunEntries = ToolDir;

/* Each entry on one bracket, once in tight files and once with a wider pitch
 * and aligned rows: the run succeeds, fuses (the result is not the third
 * frame) and gives the same picture in both layouts. */
TEST_F(TervaneRunEntries, EachEntryFusesNV12InTightAndAlignedLayouts)
{
    // The height is not a multiple of 16, so the aligned layout has 18 extra luma rows and 16
    // extra bytes a row. The tight file has 256 * 190 * 3 / 2 = 72960 bytes, the padded one 272 *
    // 208 * 3 / 2 = 84864.
    const int w = 256, h = 190, pitch = 272, aligned = 208;
    const std::vector<std::string> tight = bracket("nv12", w, h, 0, 0, "t");
    const std::vector<std::string> padded = bracket("nv12", w, h, pitch, aligned, "p");
    // The baseline: a run that does not fuse can hand back the third frame, so a result equal to
    // it counts as a failure.
    const std::vector<uint8_t> third = readFile(tight[2]);
    for (const char *entry : {"engine", "tervane", "orvohdr"}) {
        SCOPED_TRACE(entry);
        const std::string a = path(std::string(entry) + ".a"), b = path(std::string(entry) + ".b");
        Result r = runTool({"--entry", entry, std::to_string(w), std::to_string(h), tight[0], tight[1], tight[2], a});
        EXPECT_EQ(r.exit, 0) << r.text;
        // Only the engine entry gives the status of the run. For the other two an exit of 0 says
        // little, and the comparison with the third frame below is the real proof.
        if (std::string(entry) == "engine")
            EXPECT_TRUE(contains(r.text, "status 0 (done)")) << r.text;
        else
            EXPECT_TRUE(contains(r.text, "does not report the run's status")) << r.text;
        r = runTool({"--entry", entry, "--pitch", std::to_string(pitch), "--aligned-height", std::to_string(aligned),
                     std::to_string(w), std::to_string(h), padded[0], padded[1], padded[2], b});
        EXPECT_EQ(r.exit, 0) << r.text;
        const std::vector<uint8_t> ra = readFile(a), rb = readFile(b);
        ASSERT_EQ(ra.size(), third.size());
        EXPECT_NE(ra, third);
        ASSERT_EQ(rb.size(), (size_t)pitch * aligned * 3 / 2);
        // The tight result has rows of w bytes, the padded one rows of pitch bytes. Both now have
        // 190 + 95 = 285 rows without alignment rows, so row y starts at y * w in one and at y *
        // pitch in the other.
        const std::vector<uint8_t> va = visible(ra, "nv12", w, h, 0, h), vb = visible(rb, "nv12", w, h, pitch, aligned);
        /* compare the picture, not the pitch padding */
        ASSERT_EQ(vb.size(), (size_t)pitch * (h + (h + 1) / 2));
        bool same = true;
        // Stops at the first row that differs, so a mismatch is reported once.
        for (int y = 0; y < h + (h + 1) / 2 && same; y++)
            same = std::memcmp(&va[(size_t)y * w], &vb[(size_t)y * pitch], w) == 0;
        EXPECT_TRUE(same);
        struct stat st;
        ASSERT_EQ(stat(a.c_str(), &st), 0);
        // The result may be read and written by its owner only; a file made with the usual default
        // mode would fail here.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

/* Every format through the engine entry in its default road, once with a
 * wider pitch and aligned rows and once tight with an odd height (4:2:0
 * chroma of half the rows, rounded down): the run succeeds, fuses, and the
 * result file has the input's size, as the layout gives it. */
TEST_F(TervaneRunEntries, EngineFusesEveryFormatInAlignedAndOddHeightLayouts)
{
    const int w = 192;
    struct Geometry {
        // pad is counted in pixels, so yuyv, with two bytes a pixel, doubles it in its pitch.
        int h, aligned, pad;
    } const geometries[] = {{144, 160, 16}, {143, 143, 0}};
    for (const Geometry &g : geometries)
        for (const char *format : {"nv12", "nv21", "lpi422h", "i420", "i422h", "yuyv"}) {
            SCOPED_TRACE(std::string(format) + " height " + std::to_string(g.h));
            const std::string f = format;
            // P is the pitch in bytes, A the rows of the first plane, C the pitch of a separate
            // chroma plane, rounded up. The first geometry gives P = 208 and C = 104, or P = 416
            // for yuyv.
            const int64_t P = f == "yuyv" ? 2 * w + 2 * g.pad : w + g.pad, A = g.aligned, C = (P + 1) / 2;
            // Worked out here without makeLayout, so that it checks the layout code instead of
            // repeating it. In the first geometry nv12 and i420 take 49920 bytes and the other
            // 4:2:2 formats 66560. At height 143 nv12 takes 192 * 143 + 192 * 71 = 41088.
            const int64_t expected = f == "yuyv"      ? P * A
                                     : f == "lpi422h" ? 2 * P * A
                                     : f == "i422h"   ? P * A + 2 * C * A
                                     : f == "i420"    ? P * A + 2 * C * (A / 2)
                                                      : P * A + P * (A / 2);
            // Format and height together keep the files of the twelve runs apart in one folder.
            const std::string tag = f + std::to_string(g.h);
            const std::vector<std::string> in = bracket(format, w, g.h, (int)P, g.aligned, tag.c_str());
            const std::string out = path(tag + ".out");
            const Result r = runTool({"--format", format, "--pitch", std::to_string(P), "--aligned-height",
                                      std::to_string(A), std::to_string(w), std::to_string(g.h), in[0], in[1],
                                      in[2], out});
            EXPECT_EQ(r.exit, 0) << r.text;
            EXPECT_TRUE(contains(r.text, "status 0 (done)")) << r.text;
            const std::vector<uint8_t> res = readFile(out), third = readFile(in[2]);
            EXPECT_EQ((int64_t)third.size(), expected);
            EXPECT_EQ((int64_t)res.size(), expected);
            // Compared without the alignment rows: those hold the marker in the input and may
            // differ in the output, which would pass for fusion.
            EXPECT_NE(visible(res, format, w, g.h, (int)P, g.aligned),
                      visible(third, format, w, g.h, (int)P, g.aligned));
        }
}

TEST_F(TervaneRunEntries, FailedRunsAreReportedByEachEntry)
{
    const std::vector<std::string> in = bracket("nv12", 128, 96);
    const std::string out = path("out");
    /* one frame three times: exposures too close to fuse */
    const Result r = runTool({"128", "96", in[1], in[1], in[1], out});
    EXPECT_EQ(r.exit, 1) << r.text;
    EXPECT_TRUE(contains(r.text, "status 24 (exposures too close to fuse)")) << r.text;
    // A failed run leaves no file behind that could be taken for a result.
    EXPECT_FALSE(fs::exists(out));
    /* The device entry reports success whatever the run did: the tool says
     * so, and that the third frame came back unchanged. */
    const Result d = runTool({"--entry", "tervane", "128", "96", in[1], in[1], in[1], out});
    // The same input that gave 1 above gives 0 here, so a script cannot rely on the exit status
    // with this entry and has to read the text.
    EXPECT_EQ(d.exit, 0) << d.text;
    EXPECT_TRUE(contains(d.text, "Tervane_HDR returned 0; it does not report the run's status")) << d.text;
    EXPECT_TRUE(contains(d.text, "the result is the third frame unchanged")) << d.text;
}

using TervaneRunPng = ToolDir;

#if defined(TERVANE_HAVE_PNG)
// ok stays false until the whole picture has been read; the other fields mean something only when
// it is true.
struct PngImage {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    std::vector<uint8_t> pixels;
};

// libpng reports an error by jumping back to the setjmp, so that has to come before the first
// read, and this function must still be running when the jump happens. The pixels live in the
// caller's object and no local here needs a destructor, so the jump skips none in this function.
// An error then ends as a plain false.
bool readRows(png_structp png, png_infop info, PngImage *img)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    img->width = png_get_image_width(png, info);
    img->height = png_get_image_height(png, info);
    img->depth = png_get_bit_depth(png, info);
    img->colour = png_get_color_type(png, info);
    // The buffer below counts three bytes a pixel. A picture with alpha would deliver four and
    // write past the end of it.
    if (img->depth != 8 || img->colour != PNG_COLOR_TYPE_RGB) return false;
    img->pixels.resize((size_t)img->width * img->height * 3);
    for (png_uint_32 y = 0; y < img->height; y++) png_read_row(png, &img->pixels[(size_t)y * img->width * 3], nullptr);
    png_read_end(png, nullptr);
    return true;
}

// A file that cannot be opened and one that cannot be decoded both come back with ok false.
PngImage readPng(const std::string &path)
{
    PngImage img;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    img.ok = readRows(png, info, &img);
    // Reached after an error as well, because the jump ends inside readRows; both structures and
    // the file are released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return img;
}

TEST_F(TervaneRunPng, PictureOfTheResultIsAnRgbPngOfTheFrameSize)
{
    // The height is odd, so the 4:2:0 formats have only 62 chroma rows for 125 luma rows. The
    // picture still has to have 125 rows.
    const int w = 190, h = 125;
    for (const char *format : {"nv12", "i420", "yuyv"}) {
        SCOPED_TRACE(format);
        // The format is the prefix, so the three rounds do not overwrite each other's frames.
        const std::vector<std::string> in = bracket(format, w, h, 0, 0, format);
        const std::string out = path(std::string(format) + ".raw"), pic = path(std::string(format) + ".png");
        const Result r = runTool({"--format", format, "--png", pic, std::to_string(w), std::to_string(h), in[0], in[1],
                                  in[2], out});
        EXPECT_EQ(r.exit, 0) << r.text;
        const std::vector<uint8_t> file = readFile(pic);
        const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        // Asserted first, because the comparison reads eight bytes.
        ASSERT_GE(file.size(), sizeof signature);
        EXPECT_EQ(std::memcmp(file.data(), signature, sizeof signature), 0);
        const PngImage img = readPng(pic);
        ASSERT_TRUE(img.ok);
        EXPECT_EQ(img.width, (png_uint_32)w);
        EXPECT_EQ(img.height, (png_uint_32)h);
        /* The scene's bright window stays brighter than its dark corner. */
        auto lum = [&](int x, int y) {
            const uint8_t *p = &img.pixels[((size_t)y * w + x) * 3];
            return p[0] + p[1] + p[2];
        };
        // The points are (140, 33) and (19, 106). The margin of 200 on the sum keeps a nearly flat
        // picture from passing, and swapped rows or a wrong row length are likely to fail it too.
        EXPECT_GT(lum(w * 74 / 100, h * 27 / 100), lum(w * 10 / 100, h * 85 / 100) + 200);
        struct stat st;
        ASSERT_EQ(stat(pic.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}
#else
// Stands in for the picture test in a build without PNG support: the option is refused as a usage
// error and nothing is written.
TEST_F(TervaneRunPng, PngOptionSaysItIsNotBuiltIn)
{
    const std::vector<std::string> in = bracket("nv12", 64, 48);
    const Result r = runTool({"--png", path("p.png"), "64", "48", in[0], in[1], in[2], path("out")});
    EXPECT_EQ(r.exit, 2) << r.text;
    EXPECT_TRUE(contains(r.text, "--png is unavailable")) << r.text;
    EXPECT_FALSE(fs::exists(path("out")));
}
#endif

using TervaneDemo = ToolDir;

TEST_F(TervaneDemo, WritesTheBracketTheResultAndItsPicture)
{
    const std::string out = path("result.nv12");
    // The demo takes the output path, the width and the height, and makes its own input frames. It
    // stores them beside the result under the same name with .in0.nv12 to .in2.nv12 added, while
    // the picture's name replaces the extension.
    const Result r = runCommand(TERVANE_DEMO_PATH, {out, "256", "192"});
    EXPECT_EQ(r.exit, 0) << r.text;
    const size_t frame = 256 * 192 * 3 / 2;
    for (const std::string &f : {out, out + ".in0.nv12", out + ".in1.nv12", out + ".in2.nv12"})
        EXPECT_EQ(readFile(f).size(), frame) << f;
    // Equal to the third input would mean that nothing was fused.
    EXPECT_NE(readFile(out), readFile(out + ".in2.nv12"));
    // The picture has to exist exactly when PNG support is built in; a stray one fails as well.
    EXPECT_EQ(fs::exists(path("result.png")), tvtool::kPngBuiltIn) << r.text;
}

/* An option is never taken for the output path: --help prints the usage,
 * another option is refused, and neither writes a file. */
TEST_F(TervaneDemo, OptionsAreNotFileNames)
{
    // The command first changes into the test folder. An option wrongly taken for a file name
    // would be created as a relative path, and there the check for an empty folder sees it.
    const std::string cmd = "cd " + quote(path("")) + " && " + quote(TERVANE_DEMO_PATH);
    for (const char *opt : {"--help", "-h", "--bogus"}) {
        // Goes through sh because runCommand quotes each argument as a plain word, which would rob
        // the cd and the && of their meaning.
        const Result r = runCommand("sh", {"-c", cmd + " " + opt});
        // The second character is h only in "-h"; "--help" has a dash there and is compared as a
        // whole.
        const bool help = opt[1] == 'h' || !std::strcmp(opt, "--help");
        EXPECT_EQ(r.exit, help ? 0 : 2) << opt << ": " << r.text;
        EXPECT_TRUE(contains(r.text, "usage: tervane_demo")) << r.text;
        // Holds only because this test writes no bracket into its folder.
        EXPECT_TRUE(fs::is_empty(path(""))) << opt;
    }
}

/* On a terminal the progress line is rewritten in place; every log line of
 * the library starts a line of its own, during the run and after it. */
TEST_F(TervaneDemo, LogLinesOnATerminalStartOnALineOfTheirOwn)
{
    // A trial run with the same options: it fails if the program is missing, and also if its
    // version does not know them or it cannot open a terminal here.
    if (std::system("script -qec true /dev/null >/dev/null 2>&1 </dev/null") != 0)
        GTEST_SKIP() << "no script(1) to give the demo a terminal";
    // Quoted twice: each word for the shell that script starts, then the whole line as one
    // argument for the shell that popen starts.
    const std::string demo = quote(TERVANE_DEMO_PATH) + " " + quote(path("result.nv12")) + " 256 192";
    // Does not use runCommand, which sets the log level to error; this test needs the info lines.
    const std::string cmd = "TERVANE_LOG_LEVEL=info script -qec " + quote(demo) + " /dev/null 2>&1 </dev/null";
    std::string text;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << text;
    // The carriage return shows that the demo did take its output for a terminal. Without it the
    // checks below would pass without testing the case they are for.
    ASSERT_TRUE(contains(text, "\rprogress")) << text;
    size_t logs = 0;
    // Goes through each occurrence of the log tag. A terminal turns a line end into "\r\n", so the
    // character in front of the tag is still '\n'. On failure the message shows up to 40
    // characters before the tag.
    for (size_t at = text.find("I/Tervane-HDR"); at != std::string::npos; at = text.find("I/Tervane-HDR", at + 1)) {
        ++logs;
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << text.substr(at < 40 ? 0 : at - 40, 80);
    }
    // With no log line at all the loop would have proved nothing.
    EXPECT_GT(logs, 0u);
    /* the demo's own report follows the progress on a new line too */
    EXPECT_FALSE(contains(text, "%256 x 192")) << text;
}

} // namespace
