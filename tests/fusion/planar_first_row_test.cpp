/* A planar or packed fusion range whose first row is odd (an odd top of the
 * rectangle, or a second stage starting one row below the top) builds its
 * weight, mask and delta rows on that row: with block maps whose first rows
 * agree, the row comes out as in a range starting at row 0. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fusion/planar_fixture.h"

namespace {

using fusetest::PreparedRun;

enum Pass { SINGLE, SECOND };

int32_t runRange(PreparedRun &run, Pass pass, const int32_t rect[4])
{
    fusetest::Planes p = fusetest::planesOf(run);
    QEV_EXP_HANDLE *h = run.h;
    const int W = run.W, H = run.H;
    switch (run.fmt) {
    case QEV_FMT_YUYV:
        return (pass == SINGLE ? QEV_CombineYUYV422 : QEV_CombineYUYV422_Stage2_2)(nullptr, h, p.y, 3, W, H, p.py,
                                                                                  rect, nullptr, nullptr, nullptr,
                                                                                  nullptr);
    case QEV_FMT_I420:
        if (pass == SECOND) return QEV_CombineI420_Stage2_2(nullptr, h, p.y, 3, W, H, p.py, p.u, p.pu, p.v, p.pv, rect);
        return QEV_CombineI420(nullptr, h, p.y, 3, W, H, p.py, p.u, p.pu, p.v, p.pv, rect, nullptr, nullptr, nullptr,
                               nullptr);
    default:
        return (pass == SINGLE ? QEV_CombineI422H : QEV_CombineI422H_Stage2_2)(
            nullptr, h, p.y, 3, W, H, p.py, p.u, p.pu, p.v, p.pv, rect, nullptr, nullptr, nullptr, nullptr);
    }
}

TEST(PlanarFusionDrivers, OddFirstRowOfARangeIsBuiltForIt)
{
    struct Case {
        uint32_t fmt;
        Pass pass;
        int top, split; /* the range starts at image row top + split */
    };
    const Case cases[] = {
        {QEV_FMT_I420, SINGLE, 1, 0},  {QEV_FMT_I422H, SINGLE, 1, 0}, {QEV_FMT_YUYV, SINGLE, 1, 0},
        {QEV_FMT_I420, SECOND, 0, 1},  {QEV_FMT_I422H, SECOND, 0, 1}, {QEV_FMT_YUYV, SECOND, 0, 1},
        {QEV_FMT_I420, SECOND, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fmt << std::dec << (c.pass == SINGLE ? " single" : " second")
                                        << " top " << c.top << " split " << c.split);
        const int row = c.top + c.split; /* image row compared */
        std::vector<uint16_t> got[2];
        for (int k = 0; k < 2; ++k) {
            PreparedRun run(c.fmt, 400, 384, 0);
            ASSERT_EQ(run.status, QEV_OK);
            ASSERT_FALSE(run.ring());
            QEV_EXP_HANDLE *h = run.h;
            /* block row 0 as block row 1: rows 0 to 15 interpolate the same
             * values whatever their fraction */
            const int bw = h->lStatMapW + 2;
            int16_t *maps[] = {h->pCellWeightRef, h->pCellWeightLow,    h->pCellWeightOver,
                               (int16_t *)h->pCellHighlightMask, h->pMapLowShadowY, h->pMapRefHighlightY,
                               h->pMapDeltaU, h->pMapDeltaV};
            for (int16_t *m : maps) std::memcpy(m, m + bw, (size_t)bw * sizeof(int16_t));
            const int t = k == 0 ? 0 : c.top;
            const int32_t rect[4] = {0, t, 400, 380};
            int32_t st;
            if (k == 0) {
                st = runRange(run, SINGLE, rect);
            } else {
                h->lSplitRow = c.split;
                st = runRange(run, c.pass, rect);
            }
            ASSERT_EQ(st, QEV_OK);
            /* the row in the whole planes, at rectangle row row - t */
            const size_t r = (size_t)(row - t);
            const size_t n = fusetest::packed(c.fmt) ? 800 : 400;
            const uint16_t *y = h->ppFused16[1] + r * (size_t)run.b.in[0].pitch[0];
            got[k].assign(y, y + n);
            /* I422H chroma row by row; I420 pairs its chroma rows by the
             * rectangle's rows, so an odd top pairs other rows */
            if (c.fmt == QEV_FMT_I422H) {
                const size_t pc = (size_t)run.b.in[0].pitch[1];
                for (int plane : {3, 5}) got[k].insert(got[k].end(), h->ppFused16[plane] + r * pc,
                                                       h->ppFused16[plane] + r * pc + 200);
            }
        }
        size_t nonZero = 0;
        for (uint16_t v : got[0]) nonZero += v != 0;
        EXPECT_GT(nonZero, got[0].size() / 2);
        EXPECT_TRUE(got[0] == got[1]);
    }
}

} // namespace
