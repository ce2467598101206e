// Runs the engine on three raw NV12 frames, such as the "hdr.debug" dumps
// (pitch x height luma bytes, then half as many chroma bytes), and writes the
// result frame in the same layout.
//
//   tervane_run [options] WIDTH HEIGHT PITCH IN1 IN2 IN3 OUT
//     --entry tervane|orvohdr|engine   entry point (default tervane)
//     --strength N                     tone-mapping strength 0..100 (default 25)
//     --brightness N                   brightness -100..100 (default 0)
//     --mode N                         performance mode 0..3 (tervane, engine; default 2)
//
// The defaults are the engine's default configuration (mode 2, strength 25:
// the tone road); a strength of 50 or more, or mode 0 or 1, takes the plain
// road.
//
// Progress goes to standard error as a percentage (ORVOHDR takes no callback).
// ORVOHDR and Tervane_HDR do not return the run's status; the library logs it
// on standard error. --entry engine drives the engine API and prints it.
#define TVH_ENTRY_VARIABLES 1

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tervane_hdr.h"

namespace {

int32_t showProgress(int32_t percent, int32_t, void *)
{
    std::fprintf(stderr, "\rprogress %3d%%", (int)percent);
    if (percent >= 100) std::fputc('\n', stderr);
    return 0;
}

bool readFrame(const char *path, std::vector<uint8_t> &buf)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "tervane_run: cannot open %s: %s\n", path, std::strerror(errno));
        return false;
    }
    size_t got = std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    if (got != buf.size()) {
        std::fprintf(stderr, "tervane_run: %s holds %zu bytes, expected %zu\n", path, got, buf.size());
        return false;
    }
    return true;
}

bool parseInt(const char *s, long lo, long hi, int32_t *v)
{
    char *end = nullptr;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    if (errno || end == s || *end || x < lo || x > hi) return false;
    *v = (int32_t)x;
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: tervane_run [--entry tervane|orvohdr|engine] [--strength N] [--brightness N]\n"
                 "                   [--mode N] WIDTH HEIGHT PITCH IN1 IN2 IN3 OUT\n");
    return 2;
}

/* The engine API directly, to see the run's own status. */
int32_t runEngine(std::vector<uint8_t> *frames, int32_t w, int32_t h, int32_t pitch, int32_t strength,
                  int32_t bright, int32_t mode)
{
    QEV_EXP_HANDLE *eh = nullptr;
    int32_t st = QEV_EXP_Init(nullptr, 0, &eh);
    if (st != QEV_OK) {
        if (eh) QEV_EXP_Uninit(nullptr, eh);
        return st;
    }
    OSKV_OFFSCREEN rec[3];
    for (int k = 0; k < 3; k++) {
        std::memset(&rec[k], 0, sizeof rec[k]);
        rec[k].u32PixelArrayFormat = QEV_FMT_NV12;
        rec[k].width = w;
        rec[k].height = h;
        rec[k].ppu8Plane[0] = frames[k].data();
        rec[k].ppu8Plane[1] = frames[k].data() + (size_t)pitch * h;
        rec[k].pitch[0] = rec[k].pitch[1] = pitch;
    }
    OSKV_OFFSCREEN out[3];
    std::memcpy(out, rec, sizeof out);
    QEV_PARAM param = {strength, bright};
    st = QEV_RunAlignHighDynamicRangeImage(nullptr, eh, rec, 3, out, 2, &param, mode, showProgress, nullptr);
    QEV_EXP_Uninit(nullptr, eh);
    return st;
}

} // namespace

int main(int argc, char **argv)
{
    std::string entry = "tervane";
    int32_t strength = 25, bright = 0, mode = 2;
    int a = 1;
    for (; a < argc && std::strncmp(argv[a], "--", 2) == 0; a += 2) {
        if (a + 1 >= argc) return usage();
        std::string opt = argv[a];
        const char *v = argv[a + 1];
        if (opt == "--entry") {
            entry = v;
            if (entry != "tervane" && entry != "orvohdr" && entry != "engine") return usage();
        } else if (opt == "--strength") {
            if (!parseInt(v, 0, 100, &strength)) return usage();
        } else if (opt == "--brightness") {
            if (!parseInt(v, -100, 100, &bright)) return usage();
        } else if (opt == "--mode") {
            if (!parseInt(v, 0, 3, &mode)) return usage();
        } else {
            return usage();
        }
    }
    if (argc - a != 7) return usage();
    int32_t w, h, pitch;
    if (!parseInt(argv[a], 1, 1 << 16, &w) || !parseInt(argv[a + 1], 1, 1 << 16, &h) ||
        !parseInt(argv[a + 2], 1, 1 << 16, &pitch) || pitch < w) {
        std::fprintf(stderr, "tervane_run: need 0 < WIDTH <= PITCH and 0 < HEIGHT, all up to 65536\n");
        return 2;
    }
    const size_t bytes = (size_t)pitch * h * 3 / 2;
    std::vector<uint8_t> frames[3];
    for (int k = 0; k < 3; k++) {
        frames[k].resize(bytes);
        if (!readFrame(argv[a + 3 + k], frames[k])) return 1;
    }
    std::vector<uint8_t> result(bytes);

    int status = 0;
    if (entry == "orvohdr") {
        status = ORVOHDR(w, h, pitch, h, frames[0].data(), frames[1].data(), frames[2].data(), result.data(),
                         bright, strength);
        /* ORVOHDR returns 1 only when the engine could not be destroyed. */
        if (status) std::fprintf(stderr, "tervane_run: ORVOHDR returned %d\n", status);
        std::fprintf(stderr, "tervane_run: ORVOHDR does not report the run's status; use --entry engine to see it\n");
    } else if (entry == "tervane") {
        lToneLength = strength;
        lBrightness = bright;
        lPerformace = mode;
        lResultImgNumber = 2;
        ProcessCB = showProgress;
        uint8_t *p[3] = {frames[0].data(), frames[1].data(), frames[2].data()};
        Tervane_HDR(w, h, pitch, 0, p, result.data());
        ProcessCB = nullptr;
        std::fputc('\n', stderr);
        std::fprintf(stderr, "tervane_run: Tervane_HDR does not report the run's status; use --entry engine to see it\n");
    } else {
        status = runEngine(frames, w, h, pitch, strength, bright, mode);
        std::fputc('\n', stderr);
        std::fprintf(stderr, "tervane_run: status %d%s\n", status, status ? " (the run failed)" : "");
        result = frames[2];
    }

    /* The result is the user's photo: not readable by others. */
    int fd = open(argv[a + 6], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FILE *f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (fd >= 0 && !f) close(fd);
    if (!f || std::fwrite(result.data(), 1, result.size(), f) != result.size()) {
        std::fprintf(stderr, "tervane_run: cannot write %s: %s\n", argv[a + 6], std::strerror(errno));
        if (f) std::fclose(f);
        return 1;
    }
    std::fclose(f);
    return status ? 1 : 0;
}
