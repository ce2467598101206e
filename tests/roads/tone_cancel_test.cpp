/* The tone road does not stop at a cancel of its fusion preparation's
 * report: the run still fuses every band and gives the result of a run
 * without a cancel (a cancel there once left bands 2 to 4 without their
 * buffers and the run ended with 4). */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/frames.h"
#include "tervane_hdr.h"

namespace {

struct Reports {
    int cancelAt = -1, seen = 0;
};

/* The run entry passes no user data to its callback. */
Reports *g_reports = nullptr;

int32_t onReport(int32_t, int32_t, void *)
{
    return g_reports->seen++ == g_reports->cancelAt ? QEV_ERR_CANCEL : 0;
}

int32_t run(uint32_t format, QEV_PARAM p, Reports *r, std::vector<uint8_t> *result)
{
    tvtest::Bracket b = tvtest::makeBracket(format, 320, 240, 2.0);
    QEV_EXP_HANDLE *h = nullptr;
    int32_t st = QEV_EXP_Init(nullptr, 0, &h);
    if (st == QEV_OK) {
        OSKV_OFFSCREEN in[3], out[3];
        std::memcpy(in, b.in, sizeof in);
        std::memcpy(out, b.in, sizeof out);
        g_reports = r;
        st = QEV_RunAlignHighDynamicRangeImage(nullptr, h, in, 3, out, 2, &p, 2, onReport, nullptr);
    }
    QEV_EXP_Uninit(nullptr, h);
    *result = b.frames[2].data;
    return st;
}

} // namespace

TEST(ToneCancel, ACancelAtTheFusionPreparationDoesNotStopTheRoad)
{
    for (uint32_t format : {QEV_FMT_NV12, QEV_FMT_NV21, QEV_FMT_LPI422H}) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << format);
        const QEV_PARAM p = {26, 48};
        Reports all;
        std::vector<uint8_t> want, got;
        ASSERT_EQ(run(format, p, &all, &want), QEV_OK);
        ASSERT_GE(all.seen, 2);
        Reports last;
        last.cancelAt = all.seen - 1; /* the preparation's report comes last */
        EXPECT_EQ(run(format, p, &last, &got), QEV_OK);
        EXPECT_EQ(last.seen, all.seen);
        EXPECT_TRUE(got == want);
    }
}
