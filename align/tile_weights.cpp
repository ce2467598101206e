/* Per-tile exposure weights: for every 32 x 32 block of a 256 x 256 tile,
 * the Q8 weights of the reference, low and over frames, from the reference
 * block mean and two sampled comparisons of the tile crops after luma
 * matching. A frame that disagrees with the reference gets a marker
 * (65535, 65534, 65533 = -1, -2, -3) instead of its weight. */
#include <algorithm>
#include <cstdlib>

#include "core/engine_handle.h"
#include "tervane_hdr.h"

namespace {

// Scores how far the low and over frames can replace or support the reference in each block of one
// tile, and writes the result as three weight maps. QEV_CalDifference picks a member from the
// handle and its flag; each member runs weighTile with its own rule type. weighTile gathers the
// tile values and shifts into a TileCtx, and the rule's weigh turns one Block into a W3, calling
// the sampled comparisons through TileCtx where it needs them. The handle supplies the thresholds,
// slopes, lookup tables and per-worker buffers, so these must be filled before the call.
constexpr uint16_t kM1 = 65535, kM2 = 65534, kM3 = 65533;

/* Ramp weight (top - Yr) x slope, 0..256. Dark scenes get a 16-wide ramp of
 * slope 16 while the default member ramps over the 32 levels below tH, so
 * the product can pass 256; a weight above 256 would make 256 - w wrap into
 * a marker, hence the cap. */
inline uint16_t brightRamp(int32_t top, int32_t Yr, uint16_t slope)
{
    // The product is taken in 64 bits so that a large difference cannot overflow before the clamp,
    // and a block above the top gives 0 instead of a negative weight. With top 200 and slope 8, Yr
    // 184 gives 128; with slope 16, Yr 180 gives 320, which is cut to 256.
    const int64_t w = (int64_t)(top - Yr) * slope;
    return (uint16_t)std::min<int64_t>(std::max<int64_t>(w, 0), 256);
}

/* Dark-ramp weight (tD2 - Yr) x slope. Within the ramp (tD, tD2) it stays
 * within 256; the windowed member also ramps blocks at or below tD, where
 * the same cap keeps 256 - w from wrapping. */
inline uint16_t darkRamp(int32_t tD2, int32_t Yr, uint16_t slope)
{
    return brightRamp(tD2, Yr, slope);
}

// Truncating mean. An empty comparison yields 0, which the threshold tests read as full agreement,
// so a rule that must tell the two apart has to test N as well.
inline uint32_t meanOf(uint32_t s, uint32_t n) { return n ? s / n : 0; }

// Result of one comparison: N samples, S the sum of absolute differences, B the count of large
// ones. The meaning of Sat depends on the source: lowStats counts bright reference pixels,
// overStats counts bright raw over pixels. Sum, the total of raw over pixels, is filled by
// overWindowed only.
struct Stats {
    uint32_t N = 0, S = 0, B = 0, Sat = 0, Sum = 0;
    uint32_t mean() const { return meanOf(S, N); }
};

/* Even column offsets 0..L (L = blockW - 1 rounded down to even) whose
 * over-crop column xs + k lies inside 0..width - 1. False when none. */
inline bool columnWindow(int32_t xs, int32_t blockW, int32_t width, int32_t *kFirst, int32_t *kLast)
{
    if (blockW < 1) return false;
    // Offsets stay even because the reference is sampled on even offsets from the block's left
    // edge; both limits below are rounded inward to keep that parity.
    const int32_t L = (blockW - 1) & ~1;
    // Rounds up to the first even offset that reaches column 0 or beyond: xs = -3 gives 4 (column
    // 1), and xs = -4 also gives 4 (column 0).
    const int32_t first = xs >= 0 ? 0 : ((-xs + 1) & ~1);
    const int32_t room = width - 1 - xs; /* largest k with xs + k < width */
    if (room < 0) return false;
    // With xs = 240 and width = 256 the room is 15, so the last offset is 14 and column 254 is the
    // last one read, although the block itself would go on to offset 30.
    const int32_t last = std::min(L, room & ~1);
    if (first > last) return false;
    *kFirst = first;
    *kLast = last;
    return true;
}

/* The windowed over-frame walk shared by the comparisons: calls f(c, o) for
 * every sample (c reference pixel, o raw over pixel). */
template <typename F>
inline void overWalk(const uint8_t *ref, int32_t width, int32_t pitch, int32_t r, int32_t col, int32_t rowPx,
                     int32_t blockW, const uint8_t *over, int32_t dx, int32_t dy, F f)
{
    // A shift (dx, dy) means that reference pixel (x, y) is matched with pixel (x - dx, y - dy) of
    // the other crop. Only the columns are limited here; rows are used as given, so the caller
    // answers for y - dy.
    const int32_t x0 = col * blockW, xs = x0 - dx;
    int32_t k0, k1;
    if (r < 0 || !columnWindow(xs, blockW, width, &k0, &k1)) return;
    // r is the last row offset, inclusive: r = 30 visits 16 rows, which with 16 columns makes 256
    // samples for a 32 x 32 block.
    for (int32_t i = 0; i <= r; i += 2) {
        const int32_t y = rowPx + i;
        const uint8_t *rr = ref + (ptrdiff_t)y * pitch + x0;
        const uint8_t *orow = over + (ptrdiff_t)(y - dy) * pitch + xs;
        for (int32_t k = k0; k <= k1; k += 2) f(rr[k], orow[k]);
    }
}

/* Everything a block rule needs: the tile values of the block and the
 * comparisons against the low and over crops, run on demand. */
struct TileCtx {
    // The handle and the crops are borrowed for the duration of one weighTile call. weighTile
    // fills this struct by position, so the order of the fields must match its initializer.
    const QEV_EXP_HANDLE *h;
    const uint8_t *ref, *low, *over;
    int32_t width, height, pitch, blockW, blockH, r;
    int32_t lowDx, lowDy, overDx, overDy;
    int32_t tH, tHL, tD, tD2;
    uint16_t hiSlope, dkSlope;

    Stats lowStats(int32_t bx, int32_t by, bool withSat) const
    {
        Stats s;
        uint32_t unused = 0;
        // The bright reference count is requested only when withSat is set; otherwise a null
        // pointer is passed and s.Sat stays 0. The two unused outputs still need somewhere to
        // point.
        QEV_CalDifference_low(ref, width, pitch, r, bx, by * blockH, blockW, low, h->pMatchLowToRef, 0, 0, lowDx,
                              lowDy, &s.N, &s.S, &s.B, &unused, &unused, withSat ? &s.Sat : nullptr);
        return s;
    }
    Stats overStats(int32_t bx, int32_t by) const
    {
        // Without an over crop all counts stay 0, so callers see a zero mean and no saturation.
        Stats s;
        if (over)
            QEV_CalDifference_over_Old(ref, width, pitch, r, bx, by * blockH, blockW, over, h->pMatchOverToRef,
                                       overDx, overDy, &s.N, &s.S, &s.Sat, &s.B);
        return s;
    }
    /* Windowed comparison with the rows kept inside the over crop. */
    Stats overWindowed(int32_t bx, int32_t by) const
    {
        Stats s;
        if (!over || r < 0) return s;
        const int32_t row0 = by * blockH;
        // iFirst and iLast count sampled rows, not pixels, so trimming moves in steps of two and
        // keeps the even row pattern. For the top block with overDy = 5, iFirst becomes 3, since
        // row 6 maps to over row 1 and row 4 would map to -1.
        int32_t iFirst = 0, iLast = r / 2;
        while (iFirst <= iLast && row0 + 2 * iFirst - overDy < 0) ++iFirst;
        while (iLast >= iFirst && row0 + 2 * iLast - overDy >= height) --iLast;
        if (iFirst > iLast) return s;
        // The trimmed walk starts at a later row, so the inclusive limit is rebuilt from the
        // remaining span: iFirst = 3 and iLast = 15 give 24, which is 13 rows.
        QEV_CalDifference_over(ref, width, pitch, 2 * (iLast - iFirst), bx, row0 + 2 * iFirst, blockW, over,
                               h->pMatchOverToRef, overDx, overDy, &s.N, &s.S, &s.Sum);
        return s;
    }
};

// Yr and Yl come from tile planes 0 and 1, and Ch is the sum of the absolute values of planes 3
// and 4. bx and by are block indices, not pixels.
struct Block {
    int32_t Yr, Yl, Ch, bx, by;
};

// Weights for the reference, low and over maps. They are not normalised: a rule may give both the
// reference and the over frame 256, and any l or o may hold a marker, so a reader must test for
// markers before adding them up.
struct W3 {
    uint16_t r, l, o;
};

/* The default member. */
struct RuleOld {
    // These flags steer weighTile: whether the over map is required and written, and whether the
    // low and over maps get their borders copied after a large shift.
    static constexpr bool kOverMap = true, kEdgeLow = true, kEdgeOver = true;
    static W3 weigh(const TileCtx &t, const Block &b)
    {
        const Stats L = t.lowStats(b.bx, b.by, true);
        const Stats O = t.overStats(b.bx, b.by);
        const uint32_t ml = L.mean(), mo = O.mean();
        const int32_t Yr = b.Yr;
        W3 w{};
        // The bright range starts at tH - 32 here, not at tHL as in the other members. With slope
        // 8 the reference falls from 256 at tH - 32 through 64 at tH - 8 to 0 at tH.
        if (Yr >= t.tH - 32) {
            w.o = 0;
            if (Yr >= t.tH) {
                w.r = 0;
                w.l = 256;
                // The reference is kept despite its brightness only if the low frame disagrees and
                // under 2% of the reference samples are near white. With 256 samples, 5 such
                // pixels pass (256 > 250) and 6 do not (256 > 300 fails). An empty comparison
                // never passes.
                if ((ml > 31 || L.B > 31) && L.N > 50 * L.Sat) {
                    w.r = 256;
                    w.l = b.Ch > 19 ? kM2 : kM1;
                }
            } else {
                const uint16_t ramp = brightRamp(t.tH, Yr, t.hiSlope);
                w.r = ramp;
                // A rejected low frame does not give its share back: the reference keeps just the
                // ramp value, and the marker tells the reader that the other part is absent.
                w.l = (ml > 32 || L.B > 16) ? kM1 : (uint16_t)(256 - ramp);
            }
            if (O.Sat >= 2) {
                w.o = 1;
                // More than 128 saturated over samples is over half of a 32 x 32 block. If the low
                // frame still agrees loosely, it takes the whole block, replacing any ramp value
                // or marker set above.
                if (ml < 64 && O.Sat > 128 && L.B <= 63) {
                    w.l = 256;
                    w.r = 0;
                }
            }
        } else if (Yr >= t.tD2 || O.Sat >= 2) {
            // Dark blocks also arrive here when the over frame has two or more near-white samples,
            // so the dark ramp further down runs only with O.Sat below 2.
            w = {256, 0, 0};
            if ((ml > 18 || L.B > 32) && b.Yl > 32) w.l = kM1;
            if (mo > 18 || O.B > 32) {
                w.o = O.Sat >= 2 ? 1 : kM2;
            } else {
                // For an agreeing, unsaturated over frame the weight depends on reference
                // brightness: 0 from 128 up, (128 - Yr) * 4 between, and 256 below 64. Yr = 100
                // gives 112, and Yr = 64 gives 256, so the slope meets the flat part without a
                // step.
                if (O.Sat >= 2)
                    w.o = 1;
                else
                    w.o = Yr >= 128 ? 0 : (Yr >= 64 ? (uint16_t)((128 - Yr) * 4) : 256);
                // Very dark blocks with little chroma are taken from the over frame alone; this
                // also replaces the weight of 1 given to a saturated one.
                if (Yr <= 31 && b.Ch <= 20) {
                    w.o = 256;
                    w.r = 0;
                }
            }
        } else {
            if (Yr > t.tD) {
                const uint16_t ramp = darkRamp(t.tD2, Yr, t.dkSlope);
                w.r = (uint16_t)(256 - ramp);
                w.o = (mo > 16 || O.B > 32) ? kM2 : ramp;
            } else {
                w.r = 0;
                w.o = 256;
                // The tolerated mean difference grows with brightness: 4 at Yr = 0, 8 at Yr = 16,
                // 12 at Yr = 32. The cast keeps the comparison signed. On failure the reference
                // takes the block back in full.
                if ((int64_t)mo > ((16 * Yr + 256) >> 6) || O.B > 32) {
                    w.o = kM2;
                    w.r = 256;
                }
            }
            w.l = lowInDark(t, b, ml, 18, 32);
        }
        return w;
    }
    /* The low frame in a dark block: a marker where both its samples and
     * its matched block mean disagree with the reference, else the smallest
     * weight where it is not darker than the reference. */
    static uint16_t lowInDark(const TileCtx &t, const Block &b, uint32_t ml, int32_t lutGap, int32_t ylMin)
    {
        const int32_t Yr = b.Yr, Yl = b.Yl;
        // The order of the tests matters: Yl > ylMin comes before the table lookup, so with the
        // limit of 32 passed by both callers the index is never negative, and std::min bounds it
        // at the top. With Yl = 35, Yr = 40 and a table value of 60, the gap of 20 exceeds 18 and
        // gives the marker if ml is above 32.
        if (((int64_t)ml > Yr || ml > 32) && Yl > ylMin && Yl < Yr &&
            std::abs((int32_t)t.h->pMatchLowToRef[std::min(Yl, 255)] - Yr) > lutGap)
            return kM1;
        return Yr <= Yl ? 1 : 0;
    }
};

/* The branch-first member: comparisons run only where a branch reads them,
 * without the reference saturation count. */
struct RuleFast {
    static constexpr bool kOverMap = true, kEdgeLow = true, kEdgeOver = true;
    static W3 weigh(const TileCtx &t, const Block &b)
    {
        const int32_t Yr = b.Yr;
        W3 w{};
        // Starts at tHL, and the low comparison is needed on both sides of tH, so it is run once
        // up front. The over frame is read afterwards for its saturation count alone.
        if (Yr >= t.tHL) {
            w.o = 0;
            const Stats L = t.lowStats(b.bx, b.by, false);
            const uint32_t ml = L.mean();
            if (Yr < t.tH) {
                const uint16_t ramp = brightRamp(t.tH, Yr, t.hiSlope);
                w.r = ramp;
                w.l = (ml >= 33 || L.B >= 65) ? kM1 : (uint16_t)(256 - ramp);
            } else {
                w.r = 0;
                w.l = 256;
                if (ml >= 32 || L.B >= 64) {
                    // Here Ch decides who keeps the block when the low frame disagrees: above 19
                    // the reference gets full weight, otherwise it stays at 0 and only the marker
                    // differs. The marker values are not assigned as in RuleOld, so the two
                    // branches cannot be merged.
                    if (b.Ch > 19) {
                        w.r = 256;
                        w.l = kM1;
                    } else {
                        w.l = kM2;
                        w.r = 0;
                    }
                }
            }
            if (t.overStats(b.bx, b.by).Sat >= 2) w.o = 1;
        } else if (Yr >= t.tD2 && Yr - t.tD2 <= t.tHL - Yr) {
            // The middle range is split at its midpoint so that one comparison per block is
            // enough. With tD2 = 60 and tHL = 200, Yr up to 130 checks only the over frame, and
            // from 131 up only the low frame.
            w.l = 0;
            w.r = 256;
            const Stats O = t.overStats(b.bx, b.by);
            const uint32_t mo = O.mean();
            w.o = O.Sat > 1 ? 1 : ((mo > 8 || O.B > 64) ? kM2 : 0);
        } else if (Yr >= t.tD2) {
            w.o = 0;
            w.r = 256;
            const Stats L = t.lowStats(b.bx, b.by, false);
            const uint32_t ml = L.mean();
            if ((ml > 8 || L.B >= 65) && b.Yl >= 33 && b.Yl < Yr)
                w.l = kM1;
            else
                w.l = Yr <= b.Yl ? 1 : 0;
        } else {
            const Stats O = t.overStats(b.bx, b.by);
            const uint32_t mo = O.mean();
            if (Yr > t.tD) {
                const uint16_t ramp = darkRamp(t.tD2, Yr, t.dkSlope);
                w.r = (uint16_t)(256 - ramp);
                w.o = (mo > 16 || O.B > 64) ? kM2 : ramp;
            } else if ((int64_t)mo > (Yr >> 1) || O.B >= 65) {
                w.r = 256;
                w.o = kM2;
            } else {
                w.r = 0;
                w.o = 256;
            }
            // The low frame gets a tighter table gap than in RuleOld, 8 instead of 18; the rest of
            // the decision is shared.
            const uint32_t ml = t.lowStats(b.bx, b.by, false).mean();
            w.l = RuleOld::lowInDark(t, b, ml, 8, 32);
        }
        return w;
    }
};

/* Bright ramp of the two-frame and windowed members, branching on tHL. */
inline void brightPair(const TileCtx &t, int32_t Yr, W3 *w)
{
    if (Yr >= t.tH) {
        w->r = 0;
        w->l = 256;
    } else {
        const uint16_t ramp = brightRamp(t.tH, Yr, t.hiSlope);
        w->r = ramp;
        w->l = (uint16_t)(256 - ramp);
    }
}

// Uses block means only and never touches the pixel crops, which is why weighTile can skip its
// crop and table checks when kOverMap is false. The o member of the result is dropped.
struct RuleTwo {
    static constexpr bool kOverMap = false, kEdgeLow = true, kEdgeOver = false;
    static W3 weigh(const TileCtx &t, const Block &b)
    {
        W3 w{256, 0, 0};
        if (b.Yr >= t.tHL) brightPair(t, b.Yr, &w);
        return w;
    }
};

/* The windowed members: branch on tHL and compare only the over frame,
 * with the column window and the rows kept inside the over crop. The
 * newer member also asks whether the over frame is dim there (F); the
 * DSLR2 member marks -1 on a plain mean threshold and copies no edges. */
template <bool kDslr2>
struct RuleWindowed {
    static constexpr bool kOverMap = true, kEdgeLow = !kDslr2, kEdgeOver = !kDslr2;
    static W3 weigh(const TileCtx &t, const Block &b)
    {
        const int32_t Yr = b.Yr;
        W3 w{};
        if (Yr >= t.tHL) {
            w.o = 0;
            brightPair(t, Yr, &w);
            return w;
        }
        const Stats O = t.overWindowed(b.bx, b.by);
        const uint32_t mo = O.mean();
        const int64_t mO = meanOf(O.Sum, O.N);
        // True when the raw over mean, before the lookup table, is below tHL. An empty window has
        // mean 0 and so counts as dim for any positive tHL.
        const bool F = t.tHL > mO;
        w.l = 0;
        if (Yr >= t.tD2) {
            w.r = 256;
            if (kDslr2) {
                w.o = (O.N >= 1 && mo >= 33) ? kM1 : 0;
            } else {
                // Unlike F, this requires at least one sample. The newer member then grades the
                // mismatch: a mean of 9 to 16 gives -1, above 16 gives -2, and an over frame that
                // is not dim simply gets 0.
                const bool dim = O.N > 0 && mO <= t.tHL;
                w.o = (dim && mo > 16) ? kM2 : ((dim && mo > 8) ? kM1 : 0);
            }
        } else if (Yr <= t.tD && (kDslr2 || F)) {
            const bool differs = kDslr2 ? (O.N > 0 && mo >= 33) : mo > 8;
            if (differs) {
                w.r = 256;
                w.o = kDslr2 ? kM1 : kM3;
            } else {
                w.r = 0;
                w.o = 256;
            }
        } else {
            // The newer member also comes here with blocks at or below tD whose over frame is not
            // dim. The product can then pass 256; the cap turns that into ramp 256 and reference
            // weight 0.
            const uint16_t ramp = darkRamp(t.tD2, Yr, t.dkSlope);
            const int16_t rest = (int16_t)(uint16_t)(256 - ramp);
            w.r = (uint16_t)rest;
            if (kDslr2)
                w.o = (O.N > 0 && mo > 32) ? kM1 : ramp;
            else
                w.o = (F && (int64_t)mo > (rest >> 5) + 8) ? kM2 : ramp;
        }
        return w;
    }
};
using RuleNew = RuleWindowed<false>;
using RuleDslr2 = RuleWindowed<true>;

/* First and last entry of each row (columns) or of each column (rows) take
 * their inner neighbour's value. */
inline void edgeColumns(uint16_t *row, int32_t bw)
{
    // A single column has no inner neighbour. Markers are copied like weights, so a border block
    // can be marked without its own comparison having failed.
    if (bw < 2) return;
    row[0] = row[1];
    row[bw - 1] = row[bw - 2];
}

inline void edgeRows(uint16_t *m, int32_t bw, int32_t bh)
{
    if (bh < 2) return;
    // Runs after edgeColumns has treated every row, so when both shifts are large a corner ends up
    // with the value of its diagonal inner neighbour.
    std::copy(m + bw, m + 2 * bw, m);
    std::copy(m + (ptrdiff_t)(bh - 2) * bw, m + (ptrdiff_t)(bh - 1) * bw, m + (ptrdiff_t)(bh - 1) * bw);
}

/* One tile of any member: select the worker's buffers, handle an unusable
 * tile, weigh every block, then copy edges along a shift of more than 3
 * pixels (the outermost blocks there compare against moved-in borders). */
template <typename Rule>
int32_t weighTile(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *ref, const uint8_t *low,
                  const uint8_t *over, int32_t width, int32_t height, int32_t pitch, int32_t lowDx, int32_t lowDy,
                  int32_t overDx, int32_t overDy, int32_t worker)
{
    if (!h) return QEV_ERR_PARAM;
    // Worker 0 uses the T1 set and any other number the T2 set, so two calls may overlap in time
    // only if one of them passes 0.
    uint16_t *const *maps = worker == 0 ? h->ppDiffBlockT1 : h->ppDiffBlockT2;
    int16_t *const *tile = worker == 0 ? h->ppTileBufT1 : h->ppTileBufT2;
    const int32_t *valid = worker == 0 ? h->lValidRectT1 : h->lValidRectT2;
    // The over map may be missing for the two-frame member, which never writes it.
    if (!maps[0] || !maps[1] || (Rule::kOverMap && !maps[2])) return QEV_ERR_PARAM;
    for (int k = 0; k < 5; ++k)
        if (!tile[k]) return QEV_ERR_PARAM;
    // Must stay ahead of the width / bw and height / bh divisions below.
    if (bw < 1 || bh < 1) return QEV_OK;
    uint16_t *Wr = maps[0], *Wl = maps[1], *Wo = maps[2];
    const size_t n = (size_t)bw * (size_t)bh;

    // valid holds two begin and end pairs; if either is empty the tile falls back to the reference
    // alone. This comes before the crop checks, so such a tile succeeds even with null crops.
    if (valid[1] <= valid[0] || valid[3] <= valid[2]) {
        std::fill(Wr, Wr + n, (uint16_t)256);
        std::fill(Wl, Wl + n, (uint16_t)0);
        if (Rule::kOverMap) std::fill(Wo, Wo + n, (uint16_t)0);
        return QEV_OK;
    }
    // A null over crop is accepted and shows up as empty statistics, but an over crop without its
    // lookup table is an error.
    if (Rule::kOverMap && (!ref || !low || !h->pMatchLowToRef || (over && !h->pMatchOverToRef)))
        return QEV_ERR_PARAM;

    // Block sizes truncate, so leftover pixels at the right and bottom are not sampled. A 256
    // pixel tile with 8 blocks gives blockH 32 and r = 30; a block height of 1 gives r = -1, which
    // the comparisons treat as no rows.
    TileCtx t{h, ref, low, over, width, height, pitch, width / bw, height / bh, height / bh - 2,
              lowDx, lowDy, overDx, overDy, h->lHighThresh, h->lHighRampLow, h->lDarkThresh, h->lDarkRampHigh,
              h->wHighRampSlope, h->wDarkRampSlope};
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            const size_t i = (size_t)by * bw + bx;
            // Absolute values are taken before adding so that opposite signs do not cancel: -12
            // and 9 give 21, not 3.
            const Block b{tile[0][i], tile[1][i], std::abs((int32_t)tile[3][i]) + std::abs((int32_t)tile[4][i]), bx,
                          by};
            const W3 w = Rule::weigh(t, b);
            Wr[i] = w.r;
            Wl[i] = w.l;
            if (Rule::kOverMap) Wo[i] = w.o;
        }
        if (Rule::kEdgeLow && std::abs(lowDx) > 3) edgeColumns(Wl + (size_t)by * bw, bw);
        if (Rule::kEdgeOver && std::abs(overDx) > 3) edgeColumns(Wo + (size_t)by * bw, bw);
    }
    if (Rule::kEdgeLow && std::abs(lowDy) > 3) edgeRows(Wl, bw, bh);
    if (Rule::kEdgeOver && std::abs(overDy) > 3) edgeRows(Wo, bw, bh);
    return QEV_OK;
}

} // namespace

extern "C" {

// Compares every second pixel of every second row with the other frame after its values pass
// through pLut. Nothing is windowed here: each shifted position must be readable in pOther, also
// when it falls outside the nominal tile. The first three outputs are mandatory and pSat may be
// null.
TVH_API int32_t QEV_CalDifference_low(const uint8_t *pRef, int32_t lUnused, int32_t lPitch, int32_t r, int32_t col,
                                      int32_t rowPx, int32_t blockW, const uint8_t *pOther, const uint8_t *pLut,
                                      int32_t lUnused2, int32_t lUnused3, int32_t dx, int32_t dy, uint32_t *pN,
                                      uint32_t *pS, uint32_t *pB, uint32_t *pUnused, uint32_t *pUnused2,
                                      uint32_t *pSat)
{
    (void)lUnused, (void)lUnused2, (void)lUnused3, (void)pUnused, (void)pUnused2;
    uint32_t N = 0, S = 0, B = 0, Sat = 0;
    // Halving drops the last even column of an odd width: 33 gives 16 samples per row, where
    // overWalk would take 17.
    const int32_t x0 = col * blockW, cols = blockW / 2;
    for (int32_t i = 0; r >= 0 && i <= r; i += 2) {
        const int32_t y = rowPx + i;
        const uint8_t *rr = pRef + (ptrdiff_t)y * lPitch + x0;
        const uint8_t *orow = pOther + (ptrdiff_t)(y - dy) * lPitch + (x0 - dx);
        for (int32_t k = 0; k < cols; ++k) {
            const int32_t c = rr[2 * k];
            const int32_t d = std::abs((int32_t)pLut[orow[2 * k]] - c);
            // The clip keeps a few outliers from dominating the mean, which therefore never
            // exceeds 64, while B still records them. A difference of 100 adds 64 to S and 1 to B;
            // one of exactly 64 adds nothing to B.
            S += (uint32_t)std::min(d, 64);
            B += d > 64;
            // Tests the reference pixel, not the low one.
            Sat += c >= 252;
        }
        N += (uint32_t)std::max(cols, 0);
    }
    *pN = N;
    *pS = S;
    *pB = B;
    if (pSat) *pSat = Sat;
    return QEV_OK;
}

TVH_API int32_t QEV_CalDifference_over_Old(const uint8_t *pRef, int32_t width, int32_t lPitch, int32_t r,
                                           int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOver,
                                           const uint8_t *pLut, int32_t dx, int32_t dy, uint32_t *pN, uint32_t *pS,
                                           uint32_t *pSat, uint32_t *pB)
{
    uint32_t N = 0, S = 0, B = 0, Sat = 0;
    // Differences are summed unclipped, so this mean can reach 255, unlike that of the low
    // comparison. Saturation is tested on the raw pixel, because the table may map a clipped value
    // to something darker. An empty window writes zeros and still returns QEV_OK.
    overWalk(pRef, width, lPitch, r, col, rowPx, blockW, pOver, dx, dy, [&](int32_t c, int32_t o) {
        const int32_t d = std::abs((int32_t)pLut[o] - c);
        ++N;
        S += (uint32_t)d;
        B += d > 32;
        Sat += o >= 249;
    });
    *pN = N;
    *pS = S;
    *pSat = Sat;
    *pB = B;
    return QEV_OK;
}

TVH_API int32_t QEV_CalDifference_over(const uint8_t *pRef, int32_t width, int32_t lPitch, int32_t r, int32_t col,
                                       int32_t rowPx, int32_t blockW, const uint8_t *pOver, const uint8_t *pLut,
                                       int32_t dx, int32_t dy, uint32_t *pN, uint32_t *pS, uint32_t *pSumOver)
{
    uint32_t N = 0, S = 0, sum = 0;
    // Sums the raw over values in place of counting outliers, which lets the windowed rules judge
    // how bright the over frame is in the block.
    overWalk(pRef, width, lPitch, r, col, rowPx, blockW, pOver, dx, dy, [&](int32_t c, int32_t o) {
        ++N;
        S += (uint32_t)std::abs((int32_t)pLut[o] - c);
        sum += (uint32_t)o;
    });
    *pN = N;
    *pS = S;
    *pSumOver = sum;
    return QEV_OK;
}

} // extern "C"

namespace {

/* The gather-then-sum comparisons: each row's samples in groups of four
 * (a remainder of one to three is dropped), at most 256 samples. The
 * absolute differences are summed with the clip (0: none) and counted
 * above the limit. */
void gatherSum(const uint8_t *ref, int32_t pitch, int32_t r, int32_t col, int32_t rowPx, int32_t blockW,
               const uint8_t *other, const uint8_t *lut, int32_t dx, int32_t dy, int32_t clip, int32_t limit,
               uint32_t *pN, uint32_t *pS, uint32_t *pB, uint32_t *pSat)
{
    uint8_t cs[256], ms[256], ad[256];
    uint32_t n = 0, sat = 0;
    // blockW 32 gives 16 samples per row, while 30 gives 15, cut to 12.
    const int32_t x0 = col * blockW, cols = (blockW / 2) & ~3;
    // A row is taken only if it fits whole into the 256 entry buffers. Sixteen rows of 16 fill
    // them exactly; further rows are ignored, and a row wider than 256 samples leaves n at 0.
    for (int32_t i = 0; r >= 0 && i <= r && n + (uint32_t)cols <= 256; i += 2) {
        const int32_t y = rowPx + i;
        const uint8_t *rr = ref + (ptrdiff_t)y * pitch + x0;
        const uint8_t *orow = other + (ptrdiff_t)(y - dy) * pitch + (x0 - dx);
        for (int32_t k = 0; k < cols; ++k, ++n) {
            cs[n] = rr[2 * k];
            ms[n] = lut[orow[2 * k]];
            sat += orow[2 * k] >= 249;
        }
    }
    for (uint32_t k = 0; k < n; ++k) ad[k] = (uint8_t)std::abs((int32_t)ms[k] - (int32_t)cs[k]);
    uint32_t S = 0, B = 0;
    for (uint32_t k = 0; k < n; ++k) {
        // The limit in the next line is applied to the unclipped difference, so clipping S does
        // not change B.
        S += clip ? (uint32_t)std::min<int32_t>(ad[k], clip) : ad[k];
        B += ad[k] > limit;
    }
    *pN = n;
    *pS = S;
    *pB = B;
    if (pSat) *pSat = sat;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_CalDifference_lowfastcv(const uint8_t *pRef, int32_t lUnused, int32_t lPitch, int32_t r,
                                            int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOther,
                                            const uint8_t *pLut, int32_t lUnused2, int32_t lUnused3, int32_t dx,
                                            int32_t dy, uint32_t *pN, uint32_t *pS, uint32_t *pB)
{
    (void)lUnused, (void)lUnused2, (void)lUnused3;
    // Clip and limit of 64 match QEV_CalDifference_low, and a 32 x 32 block gives the same N, S
    // and B from both.
    gatherSum(pRef, lPitch, r, col, rowPx, blockW, pOther, pLut, dx, dy, 64, 64, pN, pS, pB, nullptr);
    return QEV_OK;
}

TVH_API int32_t QEV_CalDifference_overfastcv(const uint8_t *pRef, int32_t lUnused, int32_t lPitch, int32_t r,
                                             int32_t col, int32_t rowPx, int32_t blockW, const uint8_t *pOver,
                                             const uint8_t *pLut, int32_t dx, int32_t dy, uint32_t *pN,
                                             uint32_t *pS, uint32_t *pSat, uint32_t *pB)
{
    (void)lUnused;
    // Has the unclipped sum and the limit of 32 used by QEV_CalDifference_over_Old, but no column
    // window, so shifted columns must be readable in pOver. The results agree as long as the
    // window there would cut nothing off a 32 x 32 block.
    gatherSum(pRef, lPitch, r, col, rowPx, blockW, pOver, pLut, dx, dy, 0, 32, pN, pS, pB, pSat);
    return QEV_OK;
}

TVH_API int32_t QEV_CalDifference_For_3_Old(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *pRef,
                                            const uint8_t *pLow, const uint8_t *pOver, int32_t a6, int32_t a7,
                                            int32_t a8, int32_t width, int32_t height, int32_t pitch, int32_t lowDx,
                                            int32_t lowDy, int32_t overDx, int32_t overDy, int32_t worker)
{
    (void)a6, (void)a7, (void)a8;
    return weighTile<RuleOld>(h, bw, bh, pRef, pLow, pOver, width, height, pitch, lowDx, lowDy, overDx, overDy,
                              worker);
}

TVH_API int32_t QEV_CalDifference_For_3_fast(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *pRef,
                                             const uint8_t *pLow, const uint8_t *pOver, int32_t a6, int32_t a7,
                                             int32_t a8, int32_t width, int32_t height, int32_t pitch,
                                             int32_t lowDx, int32_t lowDy, int32_t overDx, int32_t overDy,
                                             int32_t worker)
{
    (void)a6, (void)a7, (void)a8;
    return weighTile<RuleFast>(h, bw, bh, pRef, pLow, pOver, width, height, pitch, lowDx, lowDy, overDx, overDy,
                               worker);
}

TVH_API int32_t QEV_CalDifference_For_3_New(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *pRef,
                                            const uint8_t *pLow, const uint8_t *pOver, int32_t width,
                                            int32_t height, int32_t pitch, int32_t lowDx, int32_t lowDy,
                                            int32_t overDx, int32_t overDy, int32_t worker)
{
    return weighTile<RuleNew>(h, bw, bh, pRef, pLow, pOver, width, height, pitch, lowDx, lowDy, overDx, overDy,
                              worker);
}

TVH_API int32_t QEV_CalDifference_For_3_DSLR2(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *pRef,
                                              const uint8_t *pLow, const uint8_t *pOver, int32_t width,
                                              int32_t height, int32_t pitch, int32_t lowDx, int32_t lowDy,
                                              int32_t overDx, int32_t overDy, int32_t worker)
{
    return weighTile<RuleDslr2>(h, bw, bh, pRef, pLow, pOver, width, height, pitch, lowDx, lowDy, overDx, overDy,
                                worker);
}

TVH_API int32_t QEV_CalDifference_For_2(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *pRef,
                                        const uint8_t *pLow, int32_t width, int32_t height, int32_t pitch,
                                        int32_t lowDx, int32_t lowDy, int32_t worker)
{
    // The null over crop and zero over shifts are placeholders that RuleTwo does not read.
    return weighTile<RuleTwo>(h, bw, bh, pRef, pLow, nullptr, width, height, pitch, lowDx, lowDy, 0, 0, worker);
}

TVH_API int32_t QEV_CalDifference(QEV_EXP_HANDLE *h, int32_t bw, int32_t bh, const uint8_t *pRef,
                                  const uint8_t *pLow, const uint8_t *pOver, int32_t a6, int32_t a7, int32_t a8,
                                  int32_t width, int32_t height, int32_t pitch, int32_t lowDx, int32_t lowDy,
                                  int32_t overDx, int32_t overDy, int32_t worker, int32_t useNew)
{
    // Needed here as well as in weighTile, since the handle is read for the choice of member.
    if (!h) return QEV_ERR_PARAM;
    if (h->lImgNum != 3)
        return QEV_CalDifference_For_2(h, bw, bh, pRef, pLow, width, height, pitch, lowDx, lowDy, worker);
    // The order sets the priority: any image count other than 3 selects the two-frame member
    // whatever the flags say, and useNew wins over the handle's DSLR2 setting. Both flags count
    // only when exactly 1.
    if (useNew == 1)
        return QEV_CalDifference_For_3_New(h, bw, bh, pRef, pLow, pOver, width, height, pitch, lowDx, lowDy,
                                           overDx, overDy, worker);
    if (h->lDslr2Variant == 1)
        return QEV_CalDifference_For_3_DSLR2(h, bw, bh, pRef, pLow, pOver, width, height, pitch, lowDx, lowDy,
                                             overDx, overDy, worker);
    return QEV_CalDifference_For_3_Old(h, bw, bh, pRef, pLow, pOver, a6, a7, a8, width, height, pitch, lowDx,
                                       lowDy, overDx, overDy, worker);
}

} // extern "C"
