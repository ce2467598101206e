/* A patch that moves between the frames of a real bracket, through the tone
 * road's own front end (small images, soft alignment with the small-image
 * weights and fusion, then the deghost step): the thumbnail weights give the
 * reference the whole weight where the patch lies in the over frame and
 * where it lies in the reference, and far from both places they are those of
 * the same bracket with the patch standing still. (The small-image weights
 * before them go by exposure and contrast alone; motion first shows in the
 * thumbnail weights.) */
#include <gtest/gtest.h>

#include "core/stage.h"
#include "deghost/deghost_fixture.h"
#include "platform/platform.h"

namespace {

struct Cells {
    uint16_t low, over, ref;
};

struct FrontEnd {
    tvtest::Bracket b;
    dgtest::Engine e;
    int32_t status;

    explicit FrontEnd(const tvtest::SceneOptions *opts) : b(tvtest::makeBracket(QEV_FMT_NV12, 1024, 768, 1.0, opts))
    {
        QEV_EXP_HANDLE *h = e.h;
        status = dgtest::stage1Small(h, b.in);
        QEV_TONE_WORKER_ARGS block{};
        block.args.pExpHandle = h;
        block.args.pInImgs = b.in;
        block.args.lImgNum = 3;
        if (status == QEV_OK) status = QEV_ThreadsoftAlign(&block);
        if (status == QEV_OK) status = Cal_deletaY_Down(nullptr, h, h->pSmallImgList);
        for (int k = 0; k < 3; ++k) QEV_FreeImage_UKL(&h->pScaleDstImg[k], nullptr);
    }

    /* Thumbnail weights of the cell that holds full-frame pixel (fx, fy):
     * small images are 1/8 of the frame, cells 4 small pixels with a border
     * cell. */
    Cells at(int fx, int fy) const
    {
        const QEV_EXP_HANDLE *h = e.h;
        const int k = ((fy / 8 + 2) / 4) * h->lCellMapW + (fx / 8 + 2) / 4;
        return {h->ppThumbWeight[0][k], h->ppThumbWeight[1][k], h->ppThumbWeight[2][k]};
    }
};

} // namespace

TEST(GhostWeights, PatchMovingInTheOverFrameOfABracketIsTakenByTheReference)
{
    tvtest::SceneOptions still[3];
    for (auto &o : still) {
        o.patch = true;
        o.patchX = 448;
        o.patchY = 192;
        o.patchSize = 96;
    }
    for (double radiance : {0.2, 0.9}) {
        SCOPED_TRACE(radiance);
        for (auto &o : still) o.patchRadiance = radiance;
        tvtest::SceneOptions moved[3] = {still[0], still[1], still[2]};
        moved[2].patchX = 128; /* the over frame sees the patch 320 pixels to the left */
        FrontEnd without(still), with(moved);
        ASSERT_EQ(without.status, QEV_OK);
        ASSERT_EQ(with.status, QEV_OK);
        ASSERT_EQ(with.e.h->lFusionMode, 0);
        ASSERT_EQ(with.e.h->GhostSmall, 1);

        /* Where the over frame shows the patch: with the patch still the over
         * frame shares this cell, moved the reference alone takes it. */
        const Cells plain = without.at(176, 240), ghost = with.at(176, 240);
        EXPECT_GT(plain.over, 0);
        EXPECT_EQ(ghost.over, 0);
        EXPECT_EQ(ghost.low, 0);
        EXPECT_EQ(ghost.ref, 256);
        /* Where the reference shows it and the over frame does not. */
        EXPECT_GT(without.at(496, 240).over, 0);
        const Cells there = with.at(496, 240);
        EXPECT_EQ(there.over, 0);
        EXPECT_EQ(there.ref, 256);
        /* Far below both places the weights are those of the still bracket,
         * the over frame's share included. */
        const int far[][2] = {{96, 640}, {160, 560}};
        for (const auto &p : far) {
            SCOPED_TRACE(testing::Message() << p[0] << " " << p[1]);
            const Cells a = without.at(p[0], p[1]), b = with.at(p[0], p[1]);
            EXPECT_GT(a.over, 0);
            EXPECT_EQ(a.low, b.low);
            EXPECT_EQ(a.over, b.over);
            EXPECT_EQ(a.ref, b.ref);
        }
    }
}
