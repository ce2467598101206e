// Vectorised fusion row kernels against their scalar references on random
// rows: every row start and end of a group of four, spans cut short by the
// row end, and map values of the whole 16-bit range (so that every wrap and
// truncation shows).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fusion/simd_kernels.h"

namespace {

const int16_t kUntouched = 0x5a5a;

TEST(SimdKernels, BlockMapRowMatchesScalarOnRandomRows)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 400; trial++) {
        const int S = 3 + (int)(rng() % 40), rows = 2 + (int)(rng() % 4);
        std::vector<int16_t> map((size_t)S * rows);
        const bool full = trial & 1;
        for (auto &v : map) v = (int16_t)(full ? (int)(rng() & 0xFFFF) - 32768 : (int)(rng() % 1025) - 512);
        /* rows may run past the cells the map covers, starts need not be
         * group-aligned */
        const int x1 = (int)(rng() % (32 * S + 40)) + 1;
        const int x0 = (int)(rng() % (uint32_t)x1);
        const int r = (int)(rng() % (uint32_t)(rows - 1)), fy = (int)(rng() % 32);
        std::vector<int16_t> a(x1 + 16, kUntouched), b(x1 + 16, kUntouched);
        tvf_ydata_scalar(a.data(), x0, x1, r, map.data(), S, fy);
        tvf_ydata(b.data(), x0, x1, r, map.data(), S, fy);
        ASSERT_EQ(a, b) << "trial " << trial << " x0 " << x0 << " x1 " << x1 << " S " << S;
    }
}

} // namespace
