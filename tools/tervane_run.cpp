// Runs the engine on three raw frames, such as the "hdr.debug" dumps of a
// device (a luma plane of pitch x aligned-height bytes, the chroma after it),
// and writes the result frame in the same layout, and on request an RGB PNG
// of it. Every argument, the input sizes and the output paths are checked
// before anything large is allocated or run; `tervane_run --help` lists the
// options and their defaults.
//
// The engine entry (QEV_EXP_Init, QEV_RunAlignHighDynamicRangeImage,
// QEV_EXP_Uninit) is the default: it takes every format the engine fuses and
// returns the run's status, which the tool prints and turns into its exit
// status. ORVOHDR and Tervane_HDR, the device entry points, take NV12 only
// and do not return the run's status: the tool says so, takes their return
// value as the outcome and warns when the third frame came back unchanged.
//
// Exit status: 0 done, 1 the run or a file operation failed, 2 bad arguments.
#define TVH_ENTRY_VARIABLES 1

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "raw_frames.h"
#include "tervane_hdr.h"

namespace {

const char kUsage[] =
    "usage: tervane_run [options] WIDTH HEIGHT [PITCH] IN1 IN2 IN3 OUT\n"
    "       tervane_run --help\n";

const char kHelp[] =
    "Fuses three raw frames of one scene (dark, middle, bright in any order) into one.\n"
    "\n"
    "usage: tervane_run [options] WIDTH HEIGHT [PITCH] IN1 IN2 IN3 OUT\n"
    "\n"
    "Each input file holds one frame: the luma plane (PITCH x ALIGNED_HEIGHT bytes), then\n"
    "the chroma plane or planes right after it; its size must match exactly. OUT receives\n"
    "the result in the same layout, readable by its owner only. A PITCH given as the third\n"
    "number is the same as --pitch. WIDTH and HEIGHT are 16 to 65536, and a frame takes at\n"
    "most 2147483647 bytes.\n"
    "\n"
    "options (also as --name=value):\n"
    "  --entry engine|tervane|orvohdr  entry point (default engine). engine: QEV_EXP_Init,\n"
    "                                  QEV_RunAlignHighDynamicRangeImage, QEV_EXP_Uninit, whose\n"
    "                                  status is printed; tervane: Tervane_HDR configured by its\n"
    "                                  exported variables; orvohdr: ORVOHDR, always mode 2.\n"
    "                                  Tervane_HDR and ORVOHDR take nv12 only and do not report\n"
    "                                  the run's status.\n"
    "  --format NAME                   nv12, nv21, lpi422h, i420, i422h or yuyv (default nv12)\n"
    "  --pitch N                       bytes of a luma row, or of a packed yuyv row (default:\n"
    "                                  WIDTH, yuyv 2 x WIDTH, nv12/nv21/lpi422h WIDTH rounded up\n"
    "                                  to even); i420 and i422h chroma rows take half, rounded up\n"
    "  --aligned-height N              luma rows in the file, as buffers aligned to 16 or 32\n"
    "                                  rows have them (default: HEIGHT); the chroma plane starts\n"
    "                                  after PITCH x N bytes; 4:2:0 chroma has N / 2 rows,\n"
    "                                  rounded down\n"
    "  --strength N                    tone-mapping strength 0..100 (default 25)\n"
    "  --brightness N                  brightness -100..100 (default 0)\n"
    "  --mode N                        performance mode 0..3 (default 2 for nv12, nv21 and\n"
    "                                  lpi422h; 1 for i420, i422h and yuyv)\n"
    "  --png FILE                      also write the result as an RGB PNG (default: none)\n"
    "  --help                          this text\n"
    "\n"
    "Roads: modes 0 and 1, or a strength of 50 or more, take the plain road, which fuses\n"
    "every format; modes 2 and 3 with a strength below 50 take the tone road, which fuses\n"
    "nv12, nv21 and lpi422h only (so those formats default to mode 2, the engine's default\n"
    "configuration, and the others to mode 1). Mode 3 with a strength below 50 defers the\n"
    "fusion to later calls and is not run by this tool.\n"
    "\n"
    "exit status: 0 done, 1 the run or a file operation failed, 2 bad arguments\n"
    "example: tervane_run --aligned-height 1088 --png out.png 1920 1080 a.nv12 b.nv12 c.nv12 out.nv12\n";

struct Options {
    std::string entry = "engine";
    uint32_t format = QEV_FMT_NV12;
    int32_t pitch = 0, alignedHeight = 0;
    int32_t strength = 25, bright = 0, mode = 2;
    bool modeGiven = false;
    std::string formatText = "nv12";
    std::string png;
    std::vector<std::string> args;
};

/* A bad argument: the reason, then the usage; exit status 2. */
int refuse(const std::string &why)
{
    std::fprintf(stderr, "tervane_run: %s\n%s(tervane_run --help lists the options)\n", why.c_str(), kUsage);
    return 2;
}

bool parseInt(const std::string &s, long lo, long hi, int32_t *v)
{
    char *end = nullptr;
    errno = 0;
    const long x = std::strtol(s.c_str(), &end, 10);
    if (errno || s.empty() || *end || x < lo || x > hi) return false;
    *v = (int32_t)x;
    return true;
}

std::string rangeText(const char *what, long lo, long hi, const std::string &got)
{
    return std::string(what) + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not '" + got + "'";
}

/* 0 when the command line is sound, else the exit status after the message.
 * *help is set when --help was asked for. */
int parseArgs(int argc, char **argv, Options *o, bool *help)
{
    bool pitchGiven = false;
    for (int a = 1; a < argc; a++) {
        std::string arg = argv[a];
        if (arg == "--") {
            for (a++; a < argc; a++) o->args.push_back(argv[a]);
            break;
        }
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return 0;
        }
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') return refuse("unknown option " + arg);
        if (arg.size() < 2 || arg[0] != '-') {
            o->args.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const char *const kNames[] = {"--entry",    "--format", "--pitch", "--aligned-height",
                                             "--strength", "--brightness", "--mode", "--png"};
        bool known = false;
        for (const char *k : kNames) known = known || name == k;
        if (!known) return refuse("unknown option " + name);
        if (eq == std::string::npos) {
            if (a + 1 >= argc) return refuse(name + " needs a value");
            value = argv[++a];
        }
        if (name == "--entry") {
            if (value != "engine" && value != "tervane" && value != "orvohdr")
                return refuse("--entry takes engine, tervane or orvohdr, not '" + value + "'");
            o->entry = value;
        } else if (name == "--format") {
            if (!tvtool::formatByName(value.c_str(), &o->format))
                return refuse("--format takes nv12, nv21, lpi422h, i420, i422h or yuyv, not '" + value + "'");
            o->formatText = value;
        } else if (name == "--pitch") {
            if (!parseInt(value, 1, INT32_MAX, &o->pitch)) return refuse(rangeText("--pitch", 1, INT32_MAX, value));
            pitchGiven = true;
        } else if (name == "--aligned-height") {
            if (!parseInt(value, 1, INT32_MAX, &o->alignedHeight))
                return refuse(rangeText("--aligned-height", 1, INT32_MAX, value));
        } else if (name == "--strength") {
            if (!parseInt(value, 0, 100, &o->strength)) return refuse(rangeText("--strength", 0, 100, value));
        } else if (name == "--brightness") {
            if (!parseInt(value, -100, 100, &o->bright)) return refuse(rangeText("--brightness", -100, 100, value));
        } else if (name == "--mode") {
            if (!parseInt(value, 0, 3, &o->mode)) return refuse(rangeText("--mode", 0, 3, value));
            o->modeGiven = true;
        } else {
            if (value.empty()) return refuse("--png needs a file name");
            o->png = value;
        }
    }
    if (o->args.size() == 7) {
        int32_t p;
        if (!parseInt(o->args[2], 1, INT32_MAX, &p)) return refuse(rangeText("PITCH", 1, INT32_MAX, o->args[2]));
        if (pitchGiven && p != o->pitch) return refuse("PITCH " + o->args[2] + " differs from --pitch");
        o->pitch = p;
        o->args.erase(o->args.begin() + 2);
    } else if (o->args.size() != 6) {
        return refuse("expected WIDTH HEIGHT [PITCH] IN1 IN2 IN3 OUT, got " + std::to_string(o->args.size()) +
                      " argument" + (o->args.size() == 1 ? "" : "s"));
    }
    return 0;
}

const char *statusText(int32_t st)
{
    switch (st) {
    case QEV_OK: return "done";
    case QEV_ERR_PARAM: return "invalid argument";
    case QEV_ERR_FORMAT: return "unsupported format or degenerate fit";
    case QEV_ERR_NOMEM: return "out of memory, or a required buffer missing";
    case QEV_ERR_CANCEL: return "cancelled";
    case QEV_ERR_EXPOSURE: return "exposures too close to fuse";
    case QEV_ERR_MOTION: return "too much motion between the frames";
    default: return "failed";
    }
}

/* Checks that the input can be read and holds exactly one frame; says why
 * not. */
bool checkInput(const std::string &path, const tvtool::Layout &l)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "tervane_run: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    const bool statted = fstat(fd, &st) == 0;
    const int err = errno;
    close(fd);
    if (!statted) {
        std::fprintf(stderr, "tervane_run: cannot open %s: %s\n", path.c_str(), std::strerror(err));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "tervane_run: %s is not a regular file\n", path.c_str());
        return false;
    }
    if ((int64_t)st.st_size != l.bytes) {
        const int64_t d = (int64_t)st.st_size - l.bytes;
        std::fprintf(stderr,
                     "tervane_run: %s holds %lld bytes, but a %ld x %ld %s frame of pitch %ld and %ld rows takes "
                     "%lld (%lld byte%s too %s)\n",
                     path.c_str(), (long long)st.st_size, (long)l.width, (long)l.height,
                     tvtool::formatName(l.format), (long)l.pitch, (long)l.alignedHeight, (long long)l.bytes,
                     (long long)(d < 0 ? -d : d), (d == 1 || d == -1) ? "" : "s", d < 0 ? "few" : "many");
        /* A dump of aligned rows given without its aligned height. */
        for (int32_t a = l.alignedHeight + 1; d > 0 && a <= l.alignedHeight + 512; a++) {
            tvtool::Layout m;
            std::string why;
            if (!tvtool::makeLayout(l.format, l.width, l.height, l.pitch, a, &m, &why) || m.bytes > st.st_size) break;
            if (m.bytes == st.st_size) {
                std::fprintf(stderr, "tervane_run: %s has the size of a frame of --aligned-height %ld\n", path.c_str(),
                             (long)a);
                break;
            }
        }
        return false;
    }
    return true;
}

/* Reads the input's planes into a frame buffer. */
bool readInput(const std::string &path, const tvtool::Layout &l, uint8_t *buffer)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "tervane_run: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    for (int k = 0; k < l.planes && ok; k++) {
        const size_t n = (size_t)tvtool::planeBytes(l, k);
        ok = std::fread(buffer + l.bufferOffset[k], 1, n, f) == n;
    }
    ok = ok && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!ok) std::fprintf(stderr, "tervane_run: %s changed size while it was read\n", path.c_str());
    return ok;
}

/* The device entry points read NV12 with the chroma right after `height`
 * luma rows: moves the chroma between that place and the buffer's. The
 * buffer's chroma plane with its spare row has at least half the height,
 * rounded up, of rows, which covers what either convention reads. */
void moveChroma(uint8_t *frame, const tvtool::Layout &l, bool toEntry)
{
    const size_t fileAt = (size_t)l.bufferOffset[1], entryAt = (size_t)l.pitch * l.height;
    if (fileAt == entryAt) return;
    const size_t bytes = (size_t)l.pitch * ((l.height + 1) / 2);
    if (toEntry)
        std::memmove(frame + entryAt, frame + fileAt, bytes);
    else
        std::memmove(frame + fileAt, frame + entryAt, bytes);
}

/* FNV-1a over the frame's planes: tells whether a device entry point
 * changed the third frame at all. */
uint64_t frameHash(const uint8_t *buffer, const tvtool::Layout &l)
{
    uint64_t x = 14695981039346656037ull;
    for (int p = 0; p < l.planes; p++) {
        const uint8_t *d = buffer + l.bufferOffset[p];
        const int64_t n = tvtool::planeBytes(l, p);
        for (int64_t k = 0; k < n; k++) x = (x ^ d[k]) * 1099511628211ull;
    }
    return x;
}

int32_t runEngine(uint8_t *frames[3], const tvtool::Layout &l, const Options &o)
{
    QEV_EXP_HANDLE *eh = nullptr;
    int32_t st = QEV_EXP_Init(nullptr, 0, &eh);
    if (st != QEV_OK) {
        std::fprintf(stderr, "tervane_run: QEV_EXP_Init returned %d\n", (int)st);
        if (eh) QEV_EXP_Uninit(nullptr, eh);
        return st;
    }
    OSKV_OFFSCREEN in[3], out[3];
    for (int k = 0; k < 3; k++) in[k] = tvtool::recordOf(l, frames[k]);
    /* The output records describe the input planes: the result lands in the
     * third frame. */
    std::memcpy(out, in, sizeof out);
    QEV_PARAM param = {o.strength, o.bright};
    st = QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, 2, &param, o.mode, tvtool::showProgress,
                                           nullptr);
    tvtool::endProgress();
    const int32_t un = QEV_EXP_Uninit(nullptr, eh);
    if (st == QEV_OK && un != QEV_OK) {
        std::fprintf(stderr, "tervane_run: QEV_EXP_Uninit returned %d\n", (int)un);
        st = un;
    }
    return st;
}

/* Runs a device entry point; true when it reports success. */
bool runDevice(uint8_t *frames[3], const tvtool::Layout &l, const Options &o)
{
    const uint64_t before = frameHash(frames[2], l);
    for (int k = 0; k < 3; k++) moveChroma(frames[k], l, true);
    bool ok = true;
    if (o.entry == "orvohdr") {
        /* The result lands in the third frame, which is also `out`: no copy. */
        const int32_t r = ORVOHDR(l.width, l.height, l.pitch, l.alignedHeight, frames[0], frames[1], frames[2],
                                  frames[2], o.bright, o.strength);
        tvtool::endProgress();
        std::fprintf(stderr,
                     "tervane_run: ORVOHDR returned %d%s; it does not report the run's status (a failed run "
                     "shows as an error line of the library above); --entry engine reports it\n",
                     (int)r, r == 0 ? "" : " (the engine could not be destroyed)");
        ok = r == 0;
    } else {
        lToneLength = o.strength;
        lBrightness = o.bright;
        lPerformace = o.mode;
        lResultImgNumber = 2;
        ProcessCB = tvtool::showProgress;
        const int32_t r = Tervane_HDR(l.width, l.height, l.pitch, 0, frames, frames[2]);
        ProcessCB = nullptr;
        tvtool::endProgress();
        std::fprintf(stderr,
                     "tervane_run: Tervane_HDR returned %d; it does not report the run's status (a failed run "
                     "shows as an error line of the library above); --entry engine reports it\n",
                     (int)r);
        ok = r == 0;
    }
    moveChroma(frames[2], l, false);
    if (ok && frameHash(frames[2], l) == before)
        std::fprintf(stderr, "tervane_run: warning: the result is the third frame unchanged; the run most likely "
                             "failed (--entry engine prints its status)\n");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    bool help = false;
    if (int bad = parseArgs(argc, argv, &o, &help)) return bad;
    if (help) {
        std::string text = kHelp;
        const std::string png = "RGB PNG (default: none)";
        if (!tvtool::kPngBuiltIn) text.replace(text.find(png), png.size(), "RGB PNG (unavailable in this build)");
        std::fputs(text.c_str(), stdout);
        return 0;
    }

    /* Every argument first: nothing is opened before the command line is
     * known to be one the engine can run. */
    int32_t w, h;
    if (!parseInt(o.args[0], 1, 65536, &w)) return refuse(rangeText("WIDTH", 1, 65536, o.args[0]));
    if (!parseInt(o.args[1], 1, 65536, &h)) return refuse(rangeText("HEIGHT", 1, 65536, o.args[1]));
    tvtool::Layout l;
    std::string why;
    if (!tvtool::makeLayout(o.format, w, h, o.pitch, o.alignedHeight, &l, &why)) return refuse(why);
    if (o.entry != "engine" && o.format != QEV_FMT_NV12)
        return refuse("--entry " + o.entry + " takes nv12 frames only; --entry engine takes every format");
    if (o.entry == "orvohdr" && o.modeGiven && o.mode != 2) return refuse("ORVOHDR always runs mode 2");
    const bool toneFormat = tvtool::semiPlanar(o.format);
    if (!o.modeGiven && !toneFormat) o.mode = 1;
    if (o.mode >= 2 && o.strength < 50 && !toneFormat)
        return refuse("mode " + std::to_string(o.mode) + " with a strength below 50 takes the tone road, which " +
                      "fuses nv12, nv21 and lpi422h only; for " + o.formatText +
                      " give --mode 0 or 1, or a --strength of 50 or more (the plain road)");
    if (o.mode == 3 && o.strength < 50)
        return refuse("mode 3 with a strength below 50 defers the fusion to later calls, which this tool does "
                      "not make; use mode 2");
    if (!o.png.empty() && !tvtool::kPngBuiltIn)
        return refuse("--png is unavailable: this build has no PNG support (a native build finds libpng when "
                      "libpng-dev is installed)");

    /* Inputs, then the outputs: nothing large is allocated, and nothing is
     * run, until every file is known to be usable. Every bad input is
     * named. */
    bool inputsOk = true;
    for (int k = 0; k < 3; k++) inputsOk = checkInput(o.args[2 + k], l) && inputsOk;
    if (!inputsOk) return 1;
    tvtool::OutFile out, png;
    if (!tvtool::openOutput(o.args[5], &out, &why)) {
        std::fprintf(stderr, "tervane_run: cannot write %s: %s\n", o.args[5].c_str(), why.c_str());
        return 1;
    }
    auto fail = [&]() {
        tvtool::dropOutput(&out);
        tvtool::dropOutput(&png);
        return 1;
    };
    if (!o.png.empty()) {
        if (!tvtool::openOutput(o.png, &png, &why)) {
            std::fprintf(stderr, "tervane_run: cannot write %s: %s\n", o.png.c_str(), why.c_str());
            return fail();
        }
        if (tvtool::sameFile(out, png)) {
            std::fprintf(stderr, "tervane_run: OUT and --png name the same file, %s\n", o.png.c_str());
            return fail();
        }
    }

    /* The frames' buffers have spare rows (see tvtool::Layout). */
    uint8_t *frames[3] = {nullptr, nullptr, nullptr};
    bool ok = true;
    for (int k = 0; k < 3 && ok; k++) {
        frames[k] = tvtool::newFrameBuffer(l);
        if (!frames[k]) {
            std::fprintf(stderr, "tervane_run: cannot allocate three frames of %lld bytes\n",
                         (long long)l.bufferBytes);
            ok = false;
        }
    }
    for (int k = 0; k < 3 && ok; k++) ok = readInput(o.args[2 + k], l, frames[k]);
    if (!ok) {
        for (uint8_t *f : frames) std::free(f);
        return fail();
    }

    tvtool::installLogSink();
    bool ran;
    if (o.entry == "engine") {
        const int32_t status = runEngine(frames, l, o);
        std::fprintf(stderr, "tervane_run: status %d (%s)\n", (int)status, statusText(status));
        ran = status == QEV_OK;
    } else {
        ran = runDevice(frames, l, o);
    }

    if (ran) {
        /* The raw result is kept even when its picture cannot be written. */
        if (!tvtool::writeFrame(&out, l, frames[2], &why)) {
            std::fprintf(stderr, "tervane_run: cannot write %s: %s\n", o.args[5].c_str(), why.c_str());
            ok = false;
        } else if (!o.png.empty() && !tvtool::writePng(&png, l, frames[2], &why)) {
            std::fprintf(stderr, "tervane_run: cannot write %s: %s\n", o.png.c_str(), why.c_str());
            ok = false;
        }
    }
    for (uint8_t *f : frames) std::free(f);
    if (!ran || !ok) return fail();
    return 0;
}
