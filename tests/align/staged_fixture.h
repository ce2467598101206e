/* A synthetic bracket carried through the plain road's stage 1, which
 * leaves the grids, combine-block maps, scratch areas, thresholds and match
 * tables that the local alignment and the post stage work on. */
#ifndef TERVANE_TESTS_ALIGN_STAGED_FIXTURE_H
#define TERVANE_TESTS_ALIGN_STAGED_FIXTURE_H

#include <cstring>
#include <utility>
#include <vector>

#include "search_align_fixture.h"

namespace a2test {

struct Staged {
    Engine e;
    QEV_EXP_HANDLE *h;
    tvtest::Bracket b;
    int32_t st;
    explicit Staged(tvtest::Bracket br, bool runStage1 = true) : h(e.h), b(std::move(br)), st(0)
    {
        for (int i = 0; i < 3; ++i) b.in[i] = b.frames[i].rec;
        if (runStage1)
            st = QEV_AlignHighDynamicRangeImage_Stage1(nullptr, h, b.in, nullptr, 3, b.in, 2, 0, nullptr, nullptr);
    }
    int32_t half(int worker)
    {
        return (worker == 0 ? QEV_AlignHighDynamicRangeImage_Stage2_1 : QEV_AlignHighDynamicRangeImage_Stage2_2)(
            nullptr, h, b.in, nullptr, 3, b.in, 2, 0, nullptr, nullptr);
    }
    /* The reference, low and over combine-block maps, one after the other. */
    std::vector<int16_t> maps() const
    {
        const size_t n = (size_t)h->lCellMapW * h->lCellMapH;
        std::vector<int16_t> m(3 * n);
        std::memcpy(&m[0], h->pCellWeightRef, n * 2);
        std::memcpy(&m[n], h->pCellWeightLow, n * 2);
        std::memcpy(&m[2 * n], h->pCellWeightOver, n * 2);
        return m;
    }
};

} // namespace a2test

#endif
