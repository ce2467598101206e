/*
 * Tests the last blend of the tone road, where delta maps at small-image size are scaled up and
 * added to the full-size luma of three frames in place. QEV_creat_Test_Blend must run first: it
 * replaces the maps with copies that carry a one-pixel border and sets up four sets of nine line
 * buffers. The four stage functions then each handle their own quarter of the rows with their own
 * set, so they can run in sequence or at once. BlendRig builds the handle these calls expect and
 * releases it afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/engine_handle.h"
#include "deghost/weights_rig.h"
#include "platform/platform.h"

using dgtest::heap;

namespace {

/* A handle after the small-image fusion: W x H frames (luma only), a fused
 * small image of (W / 16) x 2 by (H / 16) x 2 and nine delta maps. */
struct BlendRig {
    QEV_EXP_HANDLE *h = nullptr;
    int W, H, sw, sh;
    std::vector<uint8_t> luma[3];
    OSKV_OFFSCREEN frames[3]{};

    // The derived size rounds down to whole blocks of 16, so a frame under 16 rows or columns
    // would get an empty small image; such a test must pass smallW and smallH itself.
    BlendRig(int w, int hh, int smallW = 0, int smallH = 0)
        : W(w), H(hh), sw(smallW ? smallW : w / 16 * 2), sh(smallH ? smallH : hh / 16 * 2)
    {
        EXPECT_EQ(QEV_EXP_Init(nullptr, 0, &h), 0);
        for (int k = 0; k < 3; ++k) {
            luma[k].assign((size_t)W * H, 100);
            frames[k].u32PixelArrayFormat = QEV_FMT_NV12;
            frames[k].width = W;
            frames[k].height = H;
            frames[k].ppu8Plane[0] = luma[k].data();
            frames[k].pitch[0] = W;
        }
        // The handle only borrows frames and luma, which are members of the rig and so outlive the
        // destructor body that releases the handle.
        h->pInputImgList = frames;
        h->lImgIndexLow = 0;
        h->lImgIndex3 = 1;
        h->lImgIndexOver = 2;
        h->pFusedSmallImg = heap<OSKV_OFFSCREEN>(1);
        h->pFusedSmallImg->width = sw;
        h->pFusedSmallImg->height = sh;
        // One byte stands in for the whole plane: the tests need the fused image's size and a
        // non-null pointer, not its pixels.
        h->pFusedSmallImg->ppu8Plane[0] = heap<uint8_t>(1);
        int32_t *(*fields[3])[3] = {&h->ppDeltaY, &h->ppDeltaC1, &h->ppDeltaC2};
        for (auto f : fields) {
            // Three maps share one block, so entry 0 owns the memory and entries 1 and 2 point
            // into it; freeing entry 0 frees all three.
            int32_t *block = heap<int32_t>((size_t)3 * sw * sh);
            for (int k = 0; k < 3; ++k) (*f)[k] = block + (size_t)k * sw * sh;
        }
    }
    ~BlendRig()
    {
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }
    void fillDelta(int k, int v)
    {
        // Values are biased by 256, which means no change. Map order is reference, low, over,
        // while luma is ordered low, reference, over, so map 0 acts on luma[1]. Fill before
        // QEV_creat_Test_Blend, since the loop assumes maps without a border.
        for (int i = 0; i < sw * sh; ++i) h->ppDeltaY[k][i] = v;
    }
    void runAllStages()
    {
        QEV_Test_Blend_stage1(h);
        QEV_Test_Blend_stage2(h);
        QEV_Test_Blend_stage3(h);
        QEV_Test_Blend_stage4(h);
    }
};

} // namespace

TEST(LineBuffers, BorderedMapsAndLineSets)
{
    BlendRig r(80, 48); /* small image 10 x 6 */
    ASSERT_EQ(r.sw, 10);
    ASSERT_EQ(r.sh, 6);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 60; ++i) r.h->ppDeltaC1[k][i] = 1000 * k + i;
    ASSERT_EQ(QEV_creat_Test_Blend(nullptr, r.h), 0);
    for (int k = 0; k < 3; ++k) {
        const int32_t *m = r.h->ppDeltaC1[k];
        // Each bordered map is (10 + 2) x (6 + 2) entries, and the three still follow each other
        // in one block.
        EXPECT_EQ(m - r.h->ppDeltaC1[0], k * 12 * 8);
        EXPECT_EQ(m[0], 1000 * k);                 /* corner repeats the corner pixel */
        EXPECT_EQ(m[11], 1000 * k + 9);
        EXPECT_EQ(m[7 * 12 + 11], 1000 * k + 59);
        EXPECT_EQ(m[3 * 12 + 0], 1000 * k + 20);   /* left border repeats column 0 */
        EXPECT_EQ(m[3 * 12 + 4], 1000 * k + 23);   /* pixel (3, 2) at (4, 3) */
    }
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 9; ++k) {
            // Stage s owns entries 9 * s to 9 * s + 8. Each line has 64 entries more than the
            // frame is wide, and the last of them must be readable and zero.
            const int16_t *line = (const int16_t *)r.h->ppBlockRows[9 * s + k];
            EXPECT_EQ(line - (const int16_t *)r.h->ppBlockRows[9 * s], k * (80 + 64));
            EXPECT_EQ(line[80 + 63], 0);
        }
}

TEST(LineBuffers, TestBlendOnLargeFramesStaysInsideMapsAndRows)
{
    /* 3000 rows leave 3000 mod 16 = 8 (the last rows read the border row);
     * 1000 columns leave 8 and 750 rows 14. Run under AddressSanitizer. */
    struct Size {
        int w, h;
    } sizes[] = {{4000, 3000}, {1000, 750}, {1002, 750}};
    for (const Size &z : sizes) {
        BlendRig r(z.w, z.h);
        r.fillDelta(0, 256 + 10);  /* reference +10 */
        r.fillDelta(1, 256 - 64);  /* low -64, fading above 224 */
        r.fillDelta(2, 256 + 40);  /* over +40, fading below 64 */
        std::fill(r.luma[0].begin(), r.luma[0].end(), 240);
        std::fill(r.luma[2].begin(), r.luma[2].end(), 32);
        ASSERT_EQ(QEV_creat_Test_Blend(nullptr, r.h), 0);
        EXPECT_EQ((const int16_t *)r.h->ppBlockRows[1] - (const int16_t *)r.h->ppBlockRows[0], z.w + 64);
        r.runAllStages();
        for (int y : {0, z.h / 2, z.h - 1})
            for (int x : {0, z.w / 2, z.w - 1}) {
                // The maps are constant, so interpolation must give the same delta at each
                // position; a different value at the last row or column would mean that something
                // other than the map and its border was read.
                EXPECT_EQ(r.luma[1][(size_t)y * z.w + x], 110) << x << "," << y;
                // At luma 240 the low frame takes 15/32 of its delta: -960 >> 5 = -30, giving 210.
                EXPECT_EQ(r.luma[0][(size_t)y * z.w + x], 240 + ((15 * -64) >> 5)) << x << "," << y;
                // Luma 32 is halfway down the fade that starts at 64, so half of +40 is added.
                EXPECT_EQ(r.luma[2][(size_t)y * z.w + x], 32 + 20) << x << "," << y;
            }
    }
}

TEST(LineBuffers, StagesCoverTheirQuarterOfRowsAndClampBytes)
{
    /* H = 10: stages of rows 0-1, 2-4, 5-6, 7-9. */
    BlendRig r(64, 10, 8, 2);
    // 100 + 200 exceeds a byte, so rows that a stage has handled show 255 and the others stay at
    // 100.
    r.fillDelta(0, 256 + 200);
    r.fillDelta(1, 256);
    r.fillDelta(2, 256);
    ASSERT_EQ(QEV_creat_Test_Blend(nullptr, r.h), 0);
    QEV_Test_Blend_stage2(r.h);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(r.luma[1][y * 64 + 5], (y >= 2 && y <= 4) ? 255 : 100) << y;
    // Stage 3 is left out on purpose: rows 5 and 6 must still be 100 after the stages on both
    // sides of it have run.
    QEV_Test_Blend_stage4(r.h);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(r.luma[1][y * 64 + 5], (y >= 2 && y != 5 && y != 6) ? 255 : 100) << y;
    /* A delta of 256 adds nothing. */
    EXPECT_EQ(r.luma[0][3 * 64 + 5], 100);
    EXPECT_EQ(r.luma[2][3 * 64 + 5], 100);
}

TEST(LineBuffers, MissingMapsOrMemoryReturn4)
{
    {
        BlendRig r(80, 48);
        tv_free(r.h->ppDeltaC2[0]);
        // All three pointers go to null because entries 1 and 2 pointed into the freed block, and
        // the rig's destructor still releases the handle's buffers.
        for (int k = 0; k < 3; ++k) r.h->ppDeltaC2[k] = nullptr;
        EXPECT_EQ(QEV_creat_Test_Blend(nullptr, r.h), 4);
        /* Without lines the stages write nothing. */
        QEV_Test_Blend_stage1(r.h);
        EXPECT_EQ(r.luma[1][0], 100);
    }
    {
        /* The second map block fails: the luma maps are bordered, the rest
         * keep their blocks. */
        BlendRig r(80, 48);
        int32_t *oldC1 = r.h->ppDeltaC1[0];
        // The first allocation, for the luma maps, succeeds and the second fails, so the handle is
        // left with maps of both layouts.
        tv_fail_alloc_after(2);
        EXPECT_EQ(QEV_creat_Test_Blend(nullptr, r.h), 4);
        tv_fail_alloc_after(0);
        EXPECT_EQ(r.h->ppDeltaC1[0], oldC1);
        // A distance of 96 entries instead of 10 * 6 = 60 shows that the luma maps already have
        // their border.
        EXPECT_EQ(r.h->ppDeltaY[1] - r.h->ppDeltaY[0], 12 * 8);
    }
}

TEST(LineBuffersThreads, FourStagesOnFourThreadsMatchOneThread)
{
    /* Each stage writes its own rows through its own line set: run at once
     * they give the sequential result (ThreadSanitizer runs this suite). */
    std::vector<uint8_t> want[3], got[3];
    // The stages overwrite the luma, so each pass starts from a fresh rig with the same contents.
    for (int pass = 0; pass < 2; ++pass) {
        BlendRig r(1000, 750);
        // Deltas run from -20 to +20 and change from pixel to pixel, so a row blended with another
        // stage's lines would be likely to differ.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < r.sw * r.sh; ++i) r.h->ppDeltaY[k][i] = 256 + ((i * 7 + k * 13) % 41) - 20;
        // The luma takes values from 0 to 250, which reaches both the fade below 64 and the one
        // above 224.
        for (int k = 0; k < 3; ++k)
            for (size_t i = 0; i < r.luma[k].size(); ++i) r.luma[k][i] = (uint8_t)(i * 31 % 251);
        ASSERT_EQ(QEV_creat_Test_Blend(nullptr, r.h), 0);
        if (pass == 0) {
            r.runAllStages();
        } else {
            void *(*stages[4])(void *) = {QEV_Test_Blend_stage1, QEV_Test_Blend_stage2, QEV_Test_Blend_stage3,
                                          QEV_Test_Blend_stage4};
            DRAVOL_MTHREAD t[4];
            for (int s = 0; s < 4; ++s) t[s] = DRAVOL_MThreadCreate(stages[s], r.h);
            for (int s = 0; s < 4; ++s) {
                ASSERT_NE(t[s], 0u);
                // Every thread must have ended before its handle is destroyed and before the luma
                // is copied below.
                DRAVOL_MWaitForSingleThread(t[s], 0);
                DRAVOL_MThreadDestory(t[s]);
            }
        }
        for (int k = 0; k < 3; ++k) (pass == 0 ? want : got)[k] = r.luma[k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], want[k]) << k;
}
