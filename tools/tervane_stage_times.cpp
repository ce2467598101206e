// Times both roads stage by stage on a synthetic NV12 bracket, for builds
// without Google Benchmark (the 32-bit one): the minimum over N runs of each
// stage and of the whole run, megapixels per second and peak extra heap.
//
//   tervane_stage_times [WIDTH HEIGHT [RUNS [plain|tone]]]     (default 4000 3000 15, both roads)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "support/frames.h"
#include "support/stage_runs.h"

namespace {

using RoadFn = int32_t (*)(OSKV_OFFSCREEN[3], int32_t, int32_t, tvtest::StageTimes *);

void timeRoad(const char *label, RoadFn road, int32_t strength, int w, int h, int runs)
{
    tvtest::Bracket b = tvtest::makeBracket(QEV_FMT_NV12, w, h, 2.0);
    std::vector<uint8_t> src[3];
    for (int k = 0; k < 3; ++k) src[k] = b.frames[k].data;
    double best[tvtest::kMaxStages], bestTotal = 1e30, peak = 0;
    for (double &v : best) v = 1e30;
    tvtest::StageTimes t;
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < 3; ++k) std::memcpy(b.frames[k].data.data(), src[k].data(), src[k].size());
        OSKV_OFFSCREEN in[3];
        std::memcpy(in, b.in, sizeof in);
        if (road(in, strength, 0, &t) != QEV_OK) {
            std::fprintf(stderr, "%s: run failed\n", label);
            return;
        }
        double total = 0;
        for (int i = 0; i < t.count; ++i) {
            total += t.seconds[i];
            if (t.seconds[i] < best[i]) best[i] = t.seconds[i];
        }
        if (total < bestTotal) bestTotal = total;
        if (t.peakExtraMiB > peak) peak = t.peakExtraMiB;
    }
    std::printf("%s %d x %d (min of %d runs)\n", label, w, h, runs);
    for (int i = 0; i < t.count; ++i) std::printf("  %-24s %8.2f ms\n", t.name[i], best[i] * 1e3);
    std::printf("  %-24s %8.2f ms  %.1f MPix/s  peak extra heap %.1f MiB\n", "whole run", bestTotal * 1e3,
                (double)w * h / 1e6 / bestTotal, peak);
}

} // namespace

int main(int argc, char **argv)
{
    const int w = argc > 2 ? std::atoi(argv[1]) : 4000, h = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    const char *only = argc > 4 ? argv[4] : "";
    if (w < 64 || h < 64 || runs < 1 || (*only && std::strcmp(only, "plain") && std::strcmp(only, "tone"))) {
        std::fprintf(stderr, "usage: tervane_stage_times [WIDTH HEIGHT [RUNS [plain|tone]]]\n");
        return 2;
    }
    tv_log_set_sink([](int, const char *, const char *, void *) {}, nullptr);
    if (std::strcmp(only, "tone")) timeRoad("plain road", tvtest::runPlainStages, 60, w, h, runs);
    if (std::strcmp(only, "plain")) timeRoad("tone road", tvtest::runToneStages, 25, w, h, runs);
    return 0;
}
