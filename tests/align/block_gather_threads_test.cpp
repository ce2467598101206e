/*
 * Checks that two threads can gather tile blocks from one handle at once without disturbing each
 * other. A sequential pass first records each tile's five arrays and flag; the threads then repeat
 * even and odd tiles and count differences from that record.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "align/search_align_fixture.h"

using a2test::Engine;

TEST(BlockGatherThreads, TwoWorkersGatherAtOnce)
{
    /* The two local workers gather different tiles at the same time, each
     * into its own arrays, reading the shared planes. */
    Engine e;
    tvtest::Bracket b = tvtest::makeNoiseBracket(QEV_FMT_NV12, 1024, 768, {6, -4}, {-10, 8}, 2.0);
    ASSERT_EQ(QEV_AlignHighDynamicRangeImage_Stage1(nullptr, e.h, b.in, nullptr, 3, nullptr, 2, 0, nullptr,
                                                    nullptr),
              0);
    QEV_EXP_HANDLE *h = e.h;
    // Five arrays of 64 values, one 8 x 8 block each, serve as the second worker's buffers.
    std::vector<int16_t> own(5 * 64);
    for (int k = 0; k < 5; ++k) h->ppTileBufT2[k] = own.data() + 64 * k;
    const int tilesX = h->lGridW - 2, tilesY = h->lGridH - 2;

    /* Sequential reference: every tile through worker 1's arrays. */
    std::vector<std::vector<int16_t>> want;
    std::vector<uint32_t> wantFlag;
    for (int t = 0; t < tilesX * tilesY; ++t) {
        uint32_t f = 9;
        ASSERT_EQ(QEV_CalNormalBlockLum(h, 8, 8, t % tilesX, t / tilesX, &f, 0), 0);
        std::vector<int16_t> v;
        for (int k = 0; k < 5; ++k) v.insert(v.end(), h->ppTileBufT1[k], h->ppTileBufT1[k] + 64);
        want.push_back(v);
        wantFlag.push_back(f);
    }

    auto worker = [&](int w, int parity, int *mismatches) {
        int16_t *const *buf = w == 0 ? h->ppTileBufT1 : h->ppTileBufT2;
        for (int round = 0; round < 20; ++round)
            for (int t = parity; t < tilesX * tilesY; t += 2) {
                uint32_t f = 9;
                QEV_CalNormalBlockLum(h, 8, 8, t % tilesX, t / tilesX, &f, w);
                for (int k = 0; k < 5; ++k)
                    for (int i = 0; i < 64; ++i) *mismatches += buf[k][i] != want[t][64 * k + i];
                *mismatches += f != wantFlag[t];
            }
    };
    int bad0 = 0, bad1 = 0;
    std::thread other(worker, 1, 1, &bad1);
    worker(0, 0, &bad0);
    // The join must come before bad1 is read, since the other thread writes it.
    other.join();
    EXPECT_EQ(bad0, 0);
    EXPECT_EQ(bad1, 0);
    // The handle outlives own, so its pointers are cleared before that storage goes.
    for (int k = 0; k < 5; ++k) h->ppTileBufT2[k] = nullptr;
}
