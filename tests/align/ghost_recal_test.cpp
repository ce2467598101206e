#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

// The newer ghost pass rebuilds the exposure curves from the knots the
// highlight and shadow analysis saved, when the low frame's ghosts cover
// much of the frame.
TEST(GhostRecal, WideLowGhostsRebuildTheCurvesForTheNewerPass)
{
    const int W = 20, H = 20;
    auto h = std::make_unique<QEV_EXP_HANDLE>();
    std::vector<int16_t> low((size_t)W * H, 128), ref((size_t)W * H, 100), over((size_t)W * H, 100),
        lowY((size_t)W * H, 100), planes(12 * (size_t)W * H, 100);
    std::vector<uint16_t> labels((size_t)W * H, 0);
    std::vector<uint16_t> curves(3 * 4096, 5);
    h->lCellMapW = W;
    h->lCellMapH = H;
    h->lStatMapW = W - 2;
    h->lStatMapH = H - 2;
    h->pBlockMapStack = planes.data();
    h->pMapLowShadowY = lowY.data();
    h->lHighRampLow = 200;
    h->lDarkRampHigh = 40;
    h->lHighlightResult = 15;
    h->pGammaTable8 = const_cast<uint8_t *>(QEV_Gamma_Table8);
    h->lImgIndexLow = 0;
    h->lImgIndex3 = 1;
    h->lImgIndexOver = 2;
    for (int f = 0; f < 3; ++f) h->ppExposureCurve[f] = curves.data() + 4096 * f;
    for (int k = 0; k < 17; ++k) {
        h->HighlightShadowRec[0][k] = 256u * k; // low knots
        h->HighlightShadowRec[4][k] = 200u * k; // matched reference points
    }
    // Eight full rows of ghost markers: K = 220 of N = 400 cells.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < W; ++x) low[(size_t)y * W + x] = -3;

    ASSERT_EQ(QEV_GhostLowExposure(nullptr, h.get(), low.data(), ref.data(), over.data(), labels.data(), W, H, W), 0);
    const uint16_t *cl = h->ppExposureCurve[0], *cr = h->ppExposureCurve[1], *co = h->ppExposureCurve[2];
    EXPECT_EQ(cr[1234], 1234);
    EXPECT_EQ(co[4095], 4095);
    EXPECT_EQ(cl[256 * 8], 1600); // the low curve follows the matched reference levels
    EXPECT_EQ(cl[128], 100);
    h->pBlockMapStack = nullptr;
    h->pMapLowShadowY = nullptr;
}
