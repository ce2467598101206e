/* Two engine handles running whole roads at the same time on two threads:
 * each result equals the one of a run alone (ThreadSanitizer watches for
 * shared state between the handles). The pairs cover the plain road, the
 * tone road (whose stage 1 and four bands start worker threads of their
 * own) and the two together. */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

struct Job {
    const char *name;
    uint32_t format;
    int w, h;
    int32_t mode, strength;
};

std::vector<uint8_t> runJob(const Job &j, int32_t *status)
{
    tvtest::Bracket b = tvtest::makeBracket(j.format, j.w, j.h, 2.0);
    QEV_EXP_HANDLE *h = nullptr;
    *status = QEV_EXP_Init(nullptr, 0, &h);
    if (*status != QEV_OK) return {};
    OSKV_OFFSCREEN in[3], out[3];
    std::memcpy(in, b.in, sizeof in);
    std::memcpy(out, b.in, sizeof out);
    QEV_PARAM p = {j.strength, 0};
    *status = QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, j.mode, nullptr, nullptr);
    QEV_EXP_Uninit(nullptr, h);
    return b.frames[2].data;
}

/* Mode 1 (or 0) is the plain road; mode 2 below strength 50 the tone road. */
const Job kPlainNV12 = {"plain NV12", QEV_FMT_NV12, 320, 240, 1, 60};
const Job kPlainLPI = {"plain LPI422H", QEV_FMT_LPI422H, 256, 192, 0, 30};
const Job kToneNV12 = {"tone NV12", QEV_FMT_NV12, 320, 240, 2, 25};
const Job kToneNV21 = {"tone NV21", QEV_FMT_NV21, 256, 192, 2, 25};

} // namespace

TEST(TwoHandlesThreads, RunsAtTheSameTimeGiveTheResultsOfRunsAlone)
{
    const Job pairs[][2] = {{kPlainNV12, kPlainLPI}, {kToneNV12, kPlainLPI}, {kToneNV12, kToneNV21}};
    for (const auto &jobs : pairs) {
        SCOPED_TRACE(testing::Message() << jobs[0].name << " with " << jobs[1].name);
        std::vector<uint8_t> alone[2];
        for (int k = 0; k < 2; ++k) {
            int32_t st = -1;
            alone[k] = runJob(jobs[k], &st);
            ASSERT_EQ(st, QEV_OK) << jobs[k].name;
        }
        std::vector<uint8_t> together[2];
        int32_t st[2] = {-1, -1};
        std::thread t0([&] { together[0] = runJob(jobs[0], &st[0]); });
        std::thread t1([&] { together[1] = runJob(jobs[1], &st[1]); });
        t0.join();
        t1.join();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(st[k], QEV_OK) << jobs[k].name;
            EXPECT_TRUE(together[k] == alone[k]) << jobs[k].name;
        }
    }
}
