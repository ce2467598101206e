// Whole runs of both roads on small synthetic brackets, compared with
// checksums recorded from a known-good build: any change to the kernels,
// threads or tables that moves a single output byte shows here. The result
// frame and the other two (which the roads may leave as scratch) are all
// hashed, together with the run's status.
//
// To record a new table after a deliberate change of output, run the test
// with TVH_RECORD_CHECKSUMS=1 and paste what it prints.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "support/camera_brackets.h"
#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

using tvtest::Bracket;

enum Scene { kPlain, kBall, kVideoShifted };

Bracket makeScene(Scene s, uint32_t fmt, int w, int h)
{
    switch (s) {
    case kBall: return tvtest::makeBallBracket(fmt, w, h, true);
    case kVideoShifted: return tvtest::makeVideoRangeBracket(fmt, w, h, 3, -2, -4, 1);
    default: return tvtest::makeBracket(fmt, w, h, 2.0);
    }
}

uint64_t fnv1a(uint64_t hash, const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}

/* Runs one road on a fresh bracket and hashes the status and every frame.
 * Mode 3 fuses band by band afterwards, in a scrambled order with a repeat. */
uint64_t runAndHash(Scene s, uint32_t fmt, int w, int h, int mode, int strength, int brightness, int32_t *status)
{
    Bracket b = makeScene(s, fmt, w, h);
    QEV_EXP_HANDLE *eh = nullptr;
    if (QEV_EXP_Init(nullptr, 0, &eh) != QEV_OK) return 0;
    *status = -1;
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM param = {strength, brightness};
    int32_t st = QEV_RunAlignHighDynamicRangeImage(nullptr, eh, in, 3, out, 2, &param, mode, nullptr, nullptr);
    uint64_t hash = 0xcbf29ce484222325ull;
    if (mode == 3 && st == QEV_OK) {
        for (int band : {2, 0, 3, 1, 1}) {
            std::memcpy(out, b.in, sizeof out);
            const int32_t bs = QEV_Processing_GetResult(nullptr, eh, in, 3, out, 2, 0, band);
            hash = fnv1a(hash, (const uint8_t *)&bs, sizeof bs);
        }
    }
    QEV_EXP_Uninit(nullptr, eh);
    *status = st;
    hash = fnv1a(hash, (const uint8_t *)&st, sizeof st);
    for (const tvtest::Frame &f : b.frames) hash = fnv1a(hash, f.data.data(), f.data.size());
    return hash;
}

struct Case {
    Scene scene;
    uint32_t format;
    int width, height, mode, strength, brightness;
    uint64_t expected;
};

/* Recorded before the speed work began; every optimisation must keep them. */
const Case kCases[] = {
#include "output_checksums.inc"
};

/* Mode 0, mode 2 at strengths of 50 and more (the plain road with the result
 * copy) and the tone road just below 50, at widths that are no multiple of 8
 * or 16, so that every row end of a vectorised kernel is exercised. */
const Case kMoreCases[] = {
#include "output_checksums_more.inc"
};

const char *formatName(uint32_t f)
{
    switch (f) {
    case QEV_FMT_NV12: return "QEV_FMT_NV12";
    case QEV_FMT_NV21: return "QEV_FMT_NV21";
    case QEV_FMT_LPI422H: return "QEV_FMT_LPI422H";
    case QEV_FMT_I420: return "QEV_FMT_I420";
    case QEV_FMT_I422H: return "QEV_FMT_I422H";
    case QEV_FMT_YUYV: return "QEV_FMT_YUYV";
    default: return "?";
    }
}

const char *sceneName(Scene s) { return s == kBall ? "kBall" : s == kVideoShifted ? "kVideoShifted" : "kPlain"; }

void checkCases(const Case *cases, size_t n)
{
    tv_log_set_sink([](int, const char *, const char *, void *) {}, nullptr);
    const bool record = std::getenv("TVH_RECORD_CHECKSUMS") != nullptr;
    for (size_t i = 0; i < n; ++i) {
        const Case &c = cases[i];
        int32_t st = -1;
        const uint64_t got =
            runAndHash(c.scene, c.format, c.width, c.height, c.mode, c.strength, c.brightness, &st);
        /* the tone road fuses the semi-planar formats only and refuses the rest */
        const bool tone = (c.mode == 2 || c.mode == 3) && c.strength < 50;
        const bool semiPlanar =
            c.format == QEV_FMT_NV12 || c.format == QEV_FMT_NV21 || c.format == QEV_FMT_LPI422H;
        EXPECT_EQ(st, tone && !semiPlanar ? QEV_ERR_FORMAT : QEV_OK)
            << sceneName(c.scene) << ' ' << formatName(c.format) << " mode " << c.mode;
        if (record) {
            std::printf("    {%s, %s, %d, %d, %d, %d, %d, 0x%016" PRIx64 "ull},\n", sceneName(c.scene),
                        formatName(c.format), c.width, c.height, c.mode, c.strength, c.brightness, got);
            continue;
        }
        EXPECT_EQ(got, c.expected) << sceneName(c.scene) << ' ' << formatName(c.format) << ' ' << c.width << 'x'
                                   << c.height << " mode " << c.mode << " strength " << c.strength
                                   << " brightness " << c.brightness;
    }
    tv_log_set_sink(nullptr, nullptr);
}

TEST(OutputChecksum, BothRoadsEveryFormatMatchRecordedOutput) { checkCases(kCases, sizeof kCases / sizeof kCases[0]); }

TEST(OutputChecksum, ModeZeroPlainStrengthsAndOddWidthsMatchRecordedOutput)
{
    checkCases(kMoreCases, sizeof kMoreCases / sizeof kMoreCases[0]);
}

} // namespace
