/* Engine handles and synthetic luma brackets for the shift-search, global
 * alignment and stage-1 tests. */
#ifndef TERVANE_TESTS_ALIGN_SEARCH_ALIGN_FIXTURE_H
#define TERVANE_TESTS_ALIGN_SEARCH_ALIGN_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "core/engine_handle.h"
#include "support/align_scene.h"

namespace a2test {

/* A fresh engine from the constructor, released with the run's buffers. */
struct Engine {
    QEV_EXP_HANDLE *h = nullptr;
    Engine() { EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0); }
    ~Engine()
    {
        if (!h) return;
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

/* Bracket in input order low (dark), reference (mid), over (bright) with
 * the low and over frames at the given offsets, on the non-periodic scene
 * the search can be held to exactly. */
inline tvtest::Bracket offsetBracket(uint32_t format, int w, int h, int dxLow, int dyLow, int dxOver, int dyOver,
                                     double evStep = 1.0)
{
    return tvtest::makeNoiseBracket(format, w, h, {dxLow, dyLow}, {dxOver, dyOver}, evStep);
}

struct Progress {
    std::vector<int> seen;
    int cancelAt = -1; /* index of the report that answers 6 */
};

inline int32_t recordProgress(int32_t percent, int32_t, void *user)
{
    Progress *p = static_cast<Progress *>(user);
    p->seen.push_back(percent);
    return (int)p->seen.size() - 1 == p->cancelAt ? QEV_ERR_CANCEL : 0;
}

} // namespace a2test

#endif
