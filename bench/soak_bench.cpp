// Soak: many whole runs in one process, alternating formats, sizes, modes and
// random cancels, reporting resident memory at the start, after the first
// runs and at the end (growth after the first runs must be zero) and any
// status other than the expected ones. Not timed for speed; run it alone:
//   build/tervane_bench --benchmark_filter=Soak
// TERVANE_SOAK_RUNS sets the number of runs (default 10000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <unistd.h>

#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

long residentKiB()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Cancel {
    int at, seen;
};
Cancel g_cancel;

int32_t maybeCancel(int32_t, int32_t, void *) { return g_cancel.seen++ == g_cancel.at ? 6 : 0; }

void BM_Soak(benchmark::State &state)
{
    const char *env = std::getenv("TERVANE_SOAK_RUNS");
    const long runs = env ? std::atol(env) : 10000;
    const uint32_t formats[] = {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H, QEV_FMT_I420, QEV_FMT_I422H, QEV_FMT_YUYV};
    const int sizes[][2] = {{320, 240}, {640, 480}, {1000, 750}};
    /* One bracket per format and size, made once; each run works on a copy. */
    std::vector<tvtest::Bracket> brackets;
    for (uint32_t f : formats)
        for (const auto &s : sizes) brackets.push_back(tvtest::makeBracket(f, s[0], s[1], 2.0));
    std::mt19937 rng(12345);
    long unexpected = 0, cancelled = 0, rssStart = 0, rssWarm = 0, rssEnd = 0;
    for (auto _ : state) {
        rssStart = residentKiB();
        for (long r = 0; r < runs; ++r) {
            const tvtest::Bracket &src = brackets[rng() % brackets.size()];
            tvtest::Bracket b = src;
            /* The copy's records point into its own buffers. */
            for (int k = 0; k < 3; ++k)
                for (int p = 0; p < 4; ++p)
                    if (src.frames[k].rec.ppu8Plane[p])
                        b.in[k].ppu8Plane[p] =
                            b.frames[k].data.data() + (src.frames[k].rec.ppu8Plane[p] - src.frames[k].data.data());
            QEV_EXP_HANDLE *h = nullptr;
            if (QEV_EXP_Init(nullptr, 0, &h) != QEV_OK) {
                ++unexpected;
                continue;
            }
            OSKV_OFFSCREEN in[3], out[3];
            std::memcpy(in, b.in, sizeof in);
            std::memcpy(out, b.in, sizeof out);
            const int32_t mode = (int32_t)(rng() % 4);
            QEV_PARAM p = {(int32_t)(rng() % 101), (int32_t)(rng() % 201) - 100};
            g_cancel = {rng() % 8 == 0 ? (int)(rng() % 20) : -1, 0};
            const int32_t st = QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, mode, maybeCancel, nullptr);
            if (mode == 3 && st == QEV_OK)
                for (int band = 0; band < 4; ++band) QEV_Processing_GetResult(nullptr, h, in, 3, out, 2, 0, band);
            QEV_EXP_Uninit(nullptr, h);
            if (st == 6) ++cancelled;
            else if (st != QEV_OK && st != 3 && st != 24) {
                ++unexpected;
                std::fprintf(stderr, "soak run %ld: format 0x%x %dx%d mode %d strength %d brightness %d cancel at %d: status %d\n",
                             r, (unsigned)src.frames[0].format, src.frames[0].width, src.frames[0].height, (int)mode,
                             (int)p.lToneLength, (int)p.lBrightness, g_cancel.at, (int)st);
            }
            if (r == 499) rssWarm = residentKiB();
        }
        rssEnd = residentKiB();
    }
    state.counters["runs"] = (double)runs;
    state.counters["rss_start_KiB"] = (double)rssStart;
    state.counters["rss_after_500_KiB"] = (double)rssWarm;
    state.counters["rss_end_KiB"] = (double)rssEnd;
    state.counters["growth_after_500_KiB"] = (double)(rssEnd - rssWarm);
    state.counters["cancelled"] = (double)cancelled;
    state.counters["unexpected_status"] = (double)unexpected;
}

} // namespace

BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);
