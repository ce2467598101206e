/* Row workers on one hand-made row: the segment merge of two transition
 * lists, the tile pieces with their interpolated offsets and the choice of
 * warp, the weight carry across pieces and across changes of the fused
 * frames, the one-frame and reference-only workers, and the NV/LPI422H twins.
 * The oracle is a few whole-segment calls of the warps and kernels. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "tervane_hdr.h"

namespace {

enum { LOW = 0, OVER = 1, REF = 2 };

struct RowRig {
    static constexpr int W = 512, H = 16, pitch = 512;
    QEV_EXP_HANDLE *h = nullptr;
    std::vector<uint8_t> Y[3], C[3], Clpi[3]; /* low, over, reference */
    const uint8_t *py[3], *pc[3], *pclpi[3];
    std::vector<uint16_t> lut;
    std::vector<int16_t> wRef, wLow, wOver, mask, delta;
    std::vector<uint8_t> warp;
    std::vector<int32_t> grid[2][2], slope[2][2]; /* [axis][frame] */
    const int32_t *g[2][2], *s[2][2];
    std::vector<int32_t> runBlock;
    std::vector<uint16_t> outY, outC;
    int32_t rect[4] = {0, 0, W, H};
    int32_t gw = 4, gh = 3;

    RowRig()
    {
        QEV_EXP_Init(nullptr, 0, &h);
        h->lMotionBias = 128;
        h->lMotionMask = 127;
        h->lMotionShift = 8;
        h->lSubPixBits = 12;
        h->lSubPixBits0 = 16;
        h->lLineLen = W;
        h->lStatMapW = W / 32;
        uint32_t seed = 12345;
        auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int f = 0; f < 3; ++f) {
            Y[f].resize((size_t)pitch * H);
            C[f].resize((size_t)pitch * H / 2);
            Clpi[f].resize((size_t)pitch * H);
            for (auto &v : Y[f]) v = (uint8_t)(rnd() & 255);
            for (auto &v : C[f]) v = (uint8_t)(64 + (rnd() & 127));
            /* LPI422H chroma row j repeats NV chroma row j >> 1 */
            for (int j = 0; j < H; ++j)
                std::memcpy(&Clpi[f][(size_t)j * pitch], &C[f][(size_t)(j >> 1) * pitch], pitch);
            py[f] = Y[f].data();
            pc[f] = C[f].data();
            pclpi[f] = Clpi[f].data();
        }
        lut.assign(TVF_LUT_ENTRIES, 0);
        for (int v = 0; v < 256; ++v) {
            lut[TVF_LUT_LOW + v] = (uint16_t)(16 * v);
            lut[TVF_LUT_OVER + v] = (uint16_t)(4 * v + 3);
            lut[TVF_LUT_REF + v] = (uint16_t)(12 * v + 5);
            lut[TVF_LUT_WEIGHT + v] = h->pRatioTable[v];
        }
        for (int k = 1; k <= 768; ++k) lut[TVF_LUT_RECIP + k] = (uint16_t)(32768 / k);
        wRef.resize(W);
        wLow.resize(W);
        wOver.resize(W);
        mask.assign(W, 0);
        for (int x = 0; x < W; ++x) {
            wRef[x] = (int16_t)(40 + (x * 13) % 200);
            wLow[x] = (int16_t)(1 + (x * 7) % 250);
            wOver[x] = (int16_t)(10 + (x * 29) % 240);
            mask[x] = (int16_t)((x / 64) % 2 ? 200 : 0);
        }
        delta.assign(4 * W + 64, 0);
        for (int x = 0; x < W; ++x) delta[x] = (int16_t)((x % 9) - 4);
        warp.assign((size_t)(W + 64) * 16, 0);
        for (int a = 0; a < 2; ++a)
            for (int f = 0; f < 2; ++f) {
                grid[a][f].assign(gw * gh, 0);
                slope[a][f].assign(gw * gh, 0);
                g[a][f] = grid[a][f].data();
                s[a][f] = slope[a][f].data();
            }
        const int32_t bw = h->lStatMapW + 2;
        runBlock.assign(2 * tvf_run_capacity(bw) + 2 * tvf_segment_capacity(bw), 0);
        QEV_RUNLIST &rl = h->pRunListT1;
        rl.lowX = runBlock.data();
        rl.overX = rl.lowX + tvf_run_capacity(bw);
        rl.third = rl.overX + tvf_run_capacity(bw);
        rl.fourth = rl.third + tvf_segment_capacity(bw);
        outY.assign(W + 8, 0);
        outC.assign(W + 8, 0);
    }
    ~RowRig()
    {
        h->pRunListT1 = QEV_RUNLIST{}; /* the test's own block */
        QEV_EXP_FreeBuffer(nullptr, h);
        QEV_EXP_Uninit(nullptr, h);
    }

    void lists(std::vector<int32_t> low, std::vector<int32_t> over)
    {
        QEV_RUNLIST &rl = h->pRunListT1;
        std::copy(low.begin(), low.end(), rl.lowX);
        rl.lowCount = (int32_t)low.size();
        std::copy(over.begin(), over.end(), rl.overX);
        rl.overCount = (int32_t)over.size();
    }
    /* every node of the frame's grids the same, flat slopes */
    void uniform(int f, int32_t gx256, int32_t gy256)
    {
        std::fill(grid[0][f].begin(), grid[0][f].end(), gx256);
        std::fill(grid[1][f].begin(), grid[1][f].end(), gy256);
    }

    static int32_t ty(int y) { return (y + 128) >> 8; }
    static int32_t fy(int y) { return y + 128 - (ty(y) << 8); }

    void line(int y, bool lpi = false)
    {
        const uint8_t *const *planesC = lpi ? pclpi : pc;
        const int32_t cOff = (lpi ? y : y >> 1) * pitch;
        if (lpi)
            QEV_CombineLPI422H_Line(h, y, rect, ty(y), fy(y), gw, g[0], g[1], s[0], s[1], pitch, py, planesC,
                                    lut.data(), 2, y * pitch, cOff, 0, 0, 0, outY.data(), outC.data(), warp.data(),
                                    delta.data(), wRef.data(), wLow.data(), wOver.data(), mask.data(), 0);
        else
            QEV_CombineNV21NV12_Line(h, y, rect, ty(y), fy(y), gw, g[0], g[1], s[0], s[1], pitch, py, planesC,
                                     lut.data(), 2, y * pitch, cOff, 0, 0, 0, outY.data(), outC.data(), warp.data(),
                                     delta.data(), wRef.data(), wLow.data(), wOver.data(), mask.data(), 0, 21);
    }
    void line2(int y, int selector)
    {
        QEV_CombineNV21NV12_Line2(h, y, rect, ty(y), fy(y), gw, g[0], g[1], s[0], s[1], pitch, py, pc, lut.data(), 2,
                                  y * pitch, (y >> 1) * pitch, 0, 0, 0, outY.data(), outC.data(), warp.data(),
                                  delta.data(), wRef.data(), wLow.data(), wOver.data(), mask.data(), selector, 0, 21);
    }

    /* ---- the oracle: whole-segment calls ---------------------------------- */
    struct Out {
        std::vector<uint16_t> y, c;
        std::vector<uint8_t> warp;
    };
    Out fresh() const { return Out{std::vector<uint16_t>(W + 8, 0), std::vector<uint16_t>(W + 8, 0),
                                   std::vector<uint8_t>((size_t)(W + 64) * 16, 0)}; }
    const int16_t *d(int j) const { return delta.data() + (size_t)j * W; }
    /* warp of frame f over [x0, x1) at a constant offset and step */
    void warpRef(Out &o, int f, int y, int x0, int x1, int32_t dx, int32_t dy, int32_t sx_, int32_t sy_, bool whole,
                 int half) const
    {
        uint8_t *dst = o.warp.data() + 4 * x0 + half;
        if (whole)
            QEV_BlendingImageNV21NV12Interleave_Line_256_x0(h, W, H, dx, dy, 0, 0, x0, y, x1, pitch, py[f], pc[f],
                                                             py[REF], pc[REF], dst);
        else
            QEV_BlendingImageNV21NV12Interleave_Line_256_x(h, W, H, dx, dy, sx_, sy_, x0, y, x1, pitch, py[f], pc[f],
                                                            py[REF], pc[REF], dst);
    }
    const uint8_t *refY(int y, int x) const { return py[REF] + y * pitch + x; }
    const uint8_t *refC(int y, int x) const { return pc[REF] + (y >> 1) * pitch + x; }
    void all(Out &o, int y, int x0, int x1, int32_t *carry) const
    {
        QEV_CombineNV21NV12_mergecombine_match(x0, y, x1, 0, refY(y, x0), refC(y, x0), lut.data(), 2, &o.y[x0],
                                               &o.c[x0], &o.warp[4 * x0], d(0), d(1), d(2), d(3), wRef.data(),
                                               wLow.data(), wOver.data(), mask.data(), carry, h->pDegammaTable);
    }
    void low(Out &o, int y, int x0, int x1, int32_t *carry) const
    {
        QEV_CombineNV21NV12_mergecombine2_match(x0, y, x1, refY(y, x0), refC(y, x0), lut.data(), 2, &o.y[x0],
                                                &o.c[x0], &o.warp[4 * x0], d(0), d(1), d(2), d(3), wRef.data(),
                                                wLow.data(), mask.data(), 0, carry, h->pDegammaTable);
    }
    void over(Out &o, int y, int x0, int x1, int32_t *carry, int half) const
    {
        QEV_CombineNV21NV12_mergecombine2_match2(x0, y, x1, refY(y, x0), refC(y, x0), lut.data(), 2, &o.y[x0],
                                                 &o.c[x0], &o.warp[4 * x0] + half, d(0), d(1), d(2), d(3),
                                                 wRef.data(), wOver.data(), mask.data(), 256, carry,
                                                 h->pDegammaTable);
    }
    void ref(Out &o, int y, int x0, int x1) const
    {
        QEV_CombineNV21NV12_mergecombine3_match(x0, y, x1, refY(y, x0), refC(y, x0), lut.data() + TVF_LUT_REF, 2,
                                                &o.y[x0], &o.c[x0], d(1), d(2), d(3), mask.data(), h->pDegammaTable);
    }
    bool same(const Out &o) const { return o.y == outY && o.c == outC; }
};

std::vector<int32_t> merged(const RowRig &r, int n)
{
    return std::vector<int32_t>(r.h->pRunListT1.third, r.h->pRunListT1.third + n);
}
std::vector<int32_t> states(const RowRig &r, int n)
{
    return std::vector<int32_t>(r.h->pRunListT1.fourth, r.h->pRunListT1.fourth + n);
}

/* Equal entries take the low list's first, which leaves empty segments. */
TEST(RowWorkers, SegmentMerge)
{
    const int32_t R = RowRig::W;
    struct Case {
        std::vector<int32_t> low, over, start, state;
    };
    const Case cases[] = {
        {{0, R}, {0, R}, {0, R}, {0}},
        {{0, 0, R}, {0, R}, {0, 0, R}, {0, 1}},
        {{0, 64, R}, {0, 64, R}, {0, 64, 64, R}, {0, 1, 3}},
        {{0, 100, 300, R}, {0, 200, R}, {0, 100, 200, 300, R}, {0, 1, 3, 2}},
        {{0, 64, 128, 320, 448, R},
         {0, 0, 96, 256, R},
         {0, 0, 64, 96, 128, 256, 320, 448, R},
         {0, 2, 3, 1, 0, 2, 3, 2}},
    };
    RowRig r;
    for (const Case &c : cases) {
        r.lists(c.low, c.over);
        r.line(4);
        const int n = (int)c.state.size();
        EXPECT_EQ(merged(r, n + 1), c.start);
        EXPECT_EQ(states(r, n), c.state);
    }
}

/* One segment of all three frames across three tiles ([0, 128), [128, 384),
 * [384, 512)) equals one warp and one kernel call over the whole row: the
 * pieces continue the carry, and their offsets, interpolated from the tile
 * centres (the ramp along x between two grid rows of different slopes, so
 * its step depends on the row's tile fraction), continue the row's.
 * Whole-pixel offsets with flat grids take the copying warp; fractional or
 * varying ones the sub-pixel warp. */
TEST(RowWorkers, TilePiecesContinueOffsetAndCarry)
{
    struct Case {
        const char *name;
        int32_t gx, gy;       /* uniform node values, 1/256 pixel */
        int rampX;            /* nodes grow by rampX pixels per tile column (3 x that from grid row 1) */
        bool rampY;           /* nodes grow by one pixel per tile row */
        int32_t dx, dy, sx;   /* the whole-row warp: offset at column 0, step */
        bool whole;
    };
    const int y = 5;
    const Case cases[] = {
        {"whole pixels", 768, -256, 0, false, 3 << 16, -(1 << 16), 0, true},
        {"half pixel", 128, 0, 0, false, 32768, 0, 0, false},
        {"ramp along x", 0, 0, 1, false, 128 * (256 + 2 * (y + 128)), 0, 4 * (256 + 2 * (y + 128)), false},
        {"ramp along y", 0, 0, 0, true, 0, 256 * (y + 128), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowRig r;
        for (int f = 0; f < 2; ++f) {
            r.uniform(f, c.gx, c.gy);
            for (int n = 0; n < r.gw * r.gh; ++n) {
                const int k = c.rampX * (n / r.gw >= 1 ? 3 : 1);
                if (c.rampX) r.grid[0][f][n] = 256 * k * (n % r.gw), r.slope[0][f][n] = k;
                if (c.rampY) r.grid[1][f][n] = 256 * (n / r.gw);
            }
        }
        r.lists({0, 0, RowRig::W}, {0, 0, RowRig::W});
        r.line(y);

        RowRig::Out o = r.fresh();
        r.warpRef(o, LOW, y, 0, RowRig::W, c.dx, c.dy, c.sx, 0, c.whole, 0);
        r.warpRef(o, OVER, y, 0, RowRig::W, c.dx, c.dy, c.sx, 0, c.whole, 8);
        int32_t carry[3] = {0, 0, 32768};
        r.all(o, y, 0, RowRig::W, carry);
        EXPECT_TRUE(r.same(o));
        EXPECT_NE(o.y[300], 0u);
    }
}

/* Where the fused frames change, the carry is re-laid out: 3 -> 1 turns
 * {L, O, F} into {L, F, F}; 1 -> 3 turns {T, R, x} into {T, 0, R}. */
TEST(RowWorkers, CarryAcrossStateChanges)
{
    const int y = 6, R = RowRig::W;
    {
        RowRig r;
        r.lists({0, 0, R}, {0, 0, 256, R});
        r.line(y);
        RowRig::Out o = r.fresh();
        r.warpRef(o, LOW, y, 0, R, 0, 0, 0, 0, true, 0);
        r.warpRef(o, OVER, y, 0, 256, 0, 0, 0, 0, true, 8);
        int32_t c[3] = {0, 0, 32768};
        r.all(o, y, 0, 256, c);
        int32_t c2[3] = {c[0], c[2], c[2]};
        r.low(o, y, 256, R, c2);
        EXPECT_TRUE(r.same(o));
    }
    {
        RowRig r;
        r.lists({0, 0, R}, {0, 256, R});
        r.line(y);
        RowRig::Out o = r.fresh();
        r.warpRef(o, LOW, y, 0, R, 0, 0, 0, 0, true, 0);
        r.warpRef(o, OVER, y, 256, R, 0, 0, 0, 0, true, 8);
        int32_t c[3] = {0, 32768, 32768};
        r.low(o, y, 0, 256, c);
        int32_t c2[3] = {c[0], 0, c[1]};
        r.all(o, y, 256, R, c2);
        EXPECT_TRUE(r.same(o));
    }
}

/* _Line2 walks the one frame's list: reference alone on even segments, the
 * frame (warped into the first half of each group) on odd ones, each from a
 * fresh carry; _Line3 is one reference-only call over the row. */
TEST(RowWorkers, OneFrameAndReferenceOnlyRows)
{
    const int y = 3, R = RowRig::W;
    for (int selector : {1, 0}) {
        SCOPED_TRACE(selector);
        RowRig r;
        /* the other list must not matter */
        if (selector == 1) r.lists({0, 64, 192, 448, R}, {0, 0, R});
        else r.lists({0, 0, R}, {0, 64, 192, 448, R});
        r.line2(y, selector);
        RowRig::Out o = r.fresh();
        const int f = selector == 1 ? LOW : OVER;
        r.ref(o, y, 0, 64);
        r.warpRef(o, f, y, 64, 192, 0, 0, 0, 0, true, 0);
        int32_t c[3] = {0, 32768, 32768};
        if (f == LOW) r.low(o, y, 64, 192, c);
        else r.over(o, y, 64, 192, c, 0);
        r.ref(o, y, 192, 448);
        r.warpRef(o, f, y, 448, R, 0, 0, 0, 0, true, 0);
        int32_t c2[3] = {0, 32768, 32768};
        if (f == LOW) r.low(o, y, 448, R, c2);
        else r.over(o, y, 448, R, c2, 0);
        EXPECT_TRUE(r.same(o));
    }
    RowRig r;
    QEV_CombineNV21NV12_Line3(r.h, y, r.rect, 0, r.py, r.pc, r.lut.data(), 2, y * RowRig::pitch,
                              (y >> 1) * RowRig::pitch, r.outY.data(), r.outC.data(), r.delta.data(), r.mask.data(),
                              21);
    RowRig::Out o = r.fresh();
    r.ref(o, y, 0, R);
    EXPECT_TRUE(r.same(o));
}

/* The twins agree when the LPI422H chroma row of every luma row holds what
 * the NV chroma row of that row holds. */
TEST(RowWorkers, TwinsAgree)
{
    for (int y : {4, 7}) {
        RowRig nv, lpi;
        for (RowRig *r : {&nv, &lpi}) {
            r->uniform(LOW, 300, -200);
            r->uniform(OVER, -512, 256);
            r->lists({0, 64, 320, RowRig::W}, {0, 0, 200, RowRig::W});
        }
        nv.line(y);
        lpi.line(y, true);
        EXPECT_TRUE(nv.outY == lpi.outY && nv.outC == lpi.outC) << "row " << y;
    }
}

} // namespace
