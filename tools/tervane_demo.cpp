// Demo: renders one synthetic scene at three exposures (two stops apart) as an
// NV12 bracket, runs the engine on it in its default configuration
// (performance mode 2, tone strength 25: the tone road) and writes the three
// inputs and the result as raw NV12 files, and the result as an RGB PNG when
// PNG support is built in. It then compares the result with the middle frame
// in the scene's dark corner and bright window.
//
//   tervane_demo [OUT [WIDTH HEIGHT [STRENGTH]]]
//
// A STRENGTH of 50 or more takes the plain road instead.
// OUT defaults to out/result.nv12; the inputs go beside it as
// OUT.in0.nv12 .. OUT.in2.nv12 (dark, middle, bright), the picture as OUT
// with its ".nv12" replaced by ".png" (out/result.png).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "raw_frames.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

/* Raw frames are the user's photos: readable by the owner only, and never
 * written through a symbolic link. */
bool writeFrame(const std::string &path, const tvtest::Frame &f)
{
    tvtool::OutFile o;
    std::string why;
    const size_t bytes = (size_t)f.pitch * f.height * 3 / 2;
    if (tvtool::openOutput(path, &o, &why) && tvtool::writeRaw(&o, f.data.data(), bytes, &why)) return true;
    std::fprintf(stderr, "tervane_demo: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

bool writePicture(const std::string &path, const tvtest::Frame &f)
{
    tvtool::OutFile o;
    tvtool::Layout l;
    std::string why;
    if (tvtool::makeLayout(QEV_FMT_NV12, f.width, f.height, f.pitch, 0, &l, &why) &&
        tvtool::openOutput(path, &o, &why) && tvtool::writePng(&o, l, f.data.data(), &why))
        return true;
    std::fprintf(stderr, "tervane_demo: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

/* Mean luma over the given fraction of the frame. */
double meanLuma(const tvtest::Frame &f, double x0, double x1, double y0, double y1)
{
    const int xa = (int)(x0 * f.width), xb = (int)(x1 * f.width);
    const int ya = (int)(y0 * f.height), yb = (int)(y1 * f.height);
    double sum = 0;
    long n = 0;
    for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x, ++n) sum += f.data[(size_t)y * f.pitch + x];
    return n ? sum / n : 0;
}

/* Mean absolute difference of horizontal neighbours: how much texture is left. */
double detail(const tvtest::Frame &f, double x0, double x1, double y0, double y1)
{
    const int xa = (int)(x0 * f.width), xb = (int)(x1 * f.width);
    const int ya = (int)(y0 * f.height), yb = (int)(y1 * f.height);
    double sum = 0;
    long n = 0;
    for (int y = ya; y < yb; ++y)
        for (int x = xa + 1; x < xb; ++x, ++n) {
            const uint8_t *r = &f.data[(size_t)y * f.pitch];
            sum += std::abs((int)r[x] - (int)r[x - 1]);
        }
    return n ? sum / n : 0;
}

} // namespace

const char kUsage[] = "usage: tervane_demo [OUT [WIDTH HEIGHT [STRENGTH]]]\n"
                      "  WIDTH a multiple of 8 and HEIGHT even, 64..8192; STRENGTH 0..100\n";

int main(int argc, char **argv)
{
    /* An option is no file name: -h and --help print the usage, anything
     * else starting with '-' is refused before a file is written. */
    if (argc > 1 && argv[1][0] == '-') {
        const bool help = !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help");
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const std::string out = argc > 1 ? argv[1] : "out/result.nv12";
    int width = 1920, height = 1080, strength = 25;
    if (argc > 3) {
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
    }
    if (argc > 4) strength = std::atoi(argv[4]);
    if (width < 64 || height < 64 || width > 8192 || height > 8192 || (width & 7) || (height & 1) ||
        strength < 0 || strength > 100) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, width, height, 2.0);
    const tvtest::Frame mid = b.frames[1];
    for (int k = 0; k < 3; ++k)
        if (!writeFrame(out + ".in" + std::to_string(k) + ".nv12", b.frames[k])) return 1;

    /* The library's log lines start lines of their own after the progress. */
    tvtool::installLogSink();
    QEV_EXP_HANDLE *h = nullptr;
    int32_t st = QEV_EXP_Init(nullptr, 0, &h);
    if (st != QEV_OK) {
        std::fprintf(stderr, "tervane_demo: engine creation failed with status %d\n", (int)st);
        if (h) QEV_EXP_Uninit(nullptr, h);
        return 1;
    }
    OSKV_OFFSCREEN in[3], res[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(res, b.in, sizeof res);
    QEV_PARAM param = {strength, 0};
    const auto t0 = std::chrono::steady_clock::now();
    /* mode 2 as the device entry points run it; the road follows from the strength */
    const char *road = strength < 50 ? "tone road" : "plain road";
    std::fprintf(stderr, "mode 2, strength %d: the %s%s\n", strength, road,
                 strength == 25 ? " (the engine's default configuration)" : "");
    st = QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, res, 2, &param, 2, tvtool::showProgress, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    tvtool::endProgress();
    QEV_EXP_Uninit(nullptr, h);
    if (st != QEV_OK) {
        std::fprintf(stderr, "tervane_demo: the run failed with status %d\n", (int)st);
        return 1;
    }
    /* The result is written into the record at index 2. */
    const tvtest::Frame &result = b.frames[2];
    if (!writeFrame(out, result)) return 1;
    std::string picture;
    if (tvtool::kPngBuiltIn) {
        const std::string ext = ".nv12";
        const bool raw = out.size() > ext.size() && out.compare(out.size() - ext.size(), ext.size(), ext) == 0;
        picture = (raw ? out.substr(0, out.size() - ext.size()) : out) + ".png";
        if (!writePicture(picture, result)) return 1;
    }

    std::printf("%d x %d NV12 bracket fused on the %s in %.1f ms (%.1f megapixels per second)\n", width, height,
                road, ms, width * (double)height / 1e3 / ms);
    std::printf("dark corner:   mean luma %.1f -> %.1f\n", meanLuma(mid, 0.02, 0.2, 0.72, 0.98),
                meanLuma(result, 0.02, 0.2, 0.72, 0.98));
    std::printf("bright window: detail %.2f -> %.2f\n", detail(mid, 0.64, 0.84, 0.14, 0.4),
                detail(result, 0.64, 0.84, 0.14, 0.4));
    std::printf("wrote %s (and the inputs beside it)\n", out.c_str());
    if (!picture.empty())
        std::printf("wrote %s\n", picture.c_str());
    else
        std::printf("no PNG picture: PNG support is not built in (install libpng-dev and rebuild)\n");
    return 0;
}
