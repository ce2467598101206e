/* Row warps: resample the low or the over frame onto the reference grid for
 * one row segment, into the worker's warped row (8 bytes per group of four
 * pixels: Y0 Ca0 Y1 Cb0 Y2 Ca1 Y3 Cb1; the caller's pointer already selects
 * the low or the over half of the 16-byte group).
 *
 * Whole-pixel kind (_x0): copies source pixels; a group whose source lies
 * outside the frame takes the reference lumas at the destination, corrected
 * by the local brightness difference between the frames.
 * Sub-pixel kind (_x): bilinear luma at 1/16 pixel, nearest chroma pair;
 * the offset advances by a per-group step along the row.
 *
 * One template per kind; the formats differ only in where a luma sample
 * and a group's two chroma pairs are read. */
#include "core/int_math.h"
#include "tervane_hdr.h"
#include "core/engine_handle.h"
#include "fusion/fusion_internal.h"
#include "core/simd.h"

#include <stddef.h>

namespace {

// Keeps a shift count within 0 to 31, because shifting a 32-bit value by a negative count or by 32
// or more is undefined. A count of 40 becomes 31, and -3 becomes 0.
inline int32_t shift_bits(int32_t b) { return tvh_clampi(b, 0, 31); }
// Adds through unsigned so that a sum beyond the 32-bit range wraps; plain signed overflow would
// be undefined. The offsets that are stepped along a row go through here.
inline int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

// Writes 8 bytes although the callers advance out by 16 per group. The 8 bytes in between hold the
// other warped frame and must stay untouched. c carries the first pair in c[0] and c[1], the
// second in c[2] and c[3].
inline void put_group(uint8_t *out, const uint8_t y[4], const uint8_t c[4])
{
    out[0] = y[0];
    out[1] = c[0];
    out[2] = y[1];
    out[3] = c[1];
    out[4] = y[2];
    out[5] = c[2];
    out[6] = y[3];
    out[7] = c[3];
}

/* n groups of a source inside the frame from column s, one by one. */
template <class Src> void copy_groups(const Src &src, int32_t r, int32_t s, int32_t n, uint8_t *out)
{
    uint8_t yv[4], cv[4];
    // There is no bounds check here: the caller must make sure that s is not negative and that the
    // last group ends inside the row. s may be odd, since pairs() does its own rounding to a
    // chroma pair.
    for (int32_t g = 0; g < n; g++, s += 4, out += 16) {
        for (int i = 0; i < 4; i++) yv[i] = src.luma(r, s + i);
        src.pairs(r, s, cv);
        put_group(out, yv, cv);
    }
}

/* Semi-planar source: one interleaved chroma plane with the luma pitch;
 * chroma row r >> CSHIFT. */
template <int CSHIFT> struct SemiPlanar {
    const uint8_t *y, *c;
    // One pitch serves both planes. It is ptrdiff_t so that the row products below are computed in
    // pointer width.
    ptrdiff_t pitch;
    uint8_t luma(int32_t r, int32_t p) const { return y[r * pitch + p]; }
    void pairs(int32_t r, int32_t s, uint8_t o[4]) const
    {
        // An interleaved pair starts at an even byte, so an odd column is rounded down to keep the
        // two components in order. For s = 7 the bytes 6 to 9 are read, which are the pairs of
        // pixels 6/7 and 8/9.
        const uint8_t *q = c + (r >> CSHIFT) * pitch + (s & ~1);
        o[0] = q[0];
        o[1] = q[1];
        o[2] = q[2];
        o[3] = q[3];
    }
    // The caller clamps c0 to at most W - 4, so both pairs still lie inside the row and the normal
    // read serves here too.
    void pairs_outside(int32_t r, int32_t c0, uint8_t o[4]) const { pairs(r, c0, o); }
    static int32_t outside_base(int32_t c0) { return c0; }
    /* n groups inside the frame from column s: the four lumas and the four
     * chroma bytes of each group are contiguous in the source rows, so two
     * groups are one interleave of eight bytes of each. */
    void groups(int32_t r, int32_t s, int32_t n, uint8_t *out) const
    {
        // The luma pointer keeps an odd s while the chroma pointer is rounded down to the pair,
        // which gives the same bytes as luma() and pairs() would.
        const uint8_t *yr = y + r * pitch + s, *cr = c + (r >> CSHIFT) * pitch + (s & ~1);
        int32_t g = 0;
#if TVH_SIMD
        // Runs only while two whole groups remain, so the 8 bytes loaded from each row all belong
        // to the run. With n = 5 this loop handles four groups and the loop below the last one.
        for (; g + 2 <= n; g += 2, yr += 8, cr += 8, out += 32) {
            const __m128i v = _mm_unpacklo_epi8(tvh_simd::load64(yr), tvh_simd::load64(cr));
            tvh_simd::store64(out, v);
            // The upper half of the interleave is the second group, and it goes 16 bytes on.
            // Storing v as one 16-byte block would overwrite the half that belongs to the other
            // frame.
            tvh_simd::store64(out + 16, _mm_unpackhi_epi64(v, v));
        }
#endif
        // Takes the odd group left by the vector loop, or the whole run when TVH_SIMD is off. Both
        // loops must produce identical bytes.
        for (; g < n; g++, yr += 4, cr += 4, out += 16) {
            const uint8_t yv[4] = {yr[0], yr[1], yr[2], yr[3]}, cv[4] = {cr[0], cr[1], cr[2], cr[3]};
            put_group(out, yv, cv);
        }
    }
};

/* Planar source: U and V planes of half width, chroma row r >> CSHIFT. */
template <int CSHIFT> struct Planar {
    const uint8_t *y, *u, *v;
    // Each plane has its own pitch, unlike the semi-planar source.
    ptrdiff_t py, pu, pv;
    uint8_t luma(int32_t r, int32_t p) const { return y[r * py + p]; }
    void pairs(int32_t r, int32_t s, uint8_t o[4]) const
    {
        // Halving the column picks the chroma sample that covers it, and the group's second pair
        // is the next sample. For s = 7 these are samples 3 and 4.
        const int32_t cr = r >> CSHIFT, k = s >> 1;
        const uint8_t *ur = u + cr * pu, *vr = v + cr * pv;
        o[0] = ur[k];
        o[1] = vr[k];
        o[2] = ur[k + 1];
        o[3] = vr[k + 1];
    }
    void pairs_outside(int32_t r, int32_t c0, uint8_t o[4]) const
    {
        const int32_t cr = r >> CSHIFT, k = c0 >> 1;
        // Outside the frame both pairs repeat the single sample at c0, whereas pairs() would move
        // on to the next sample for the second pair.
        o[0] = o[2] = u[cr * pu + k];
        o[1] = o[3] = v[cr * pv + k];
    }
    static int32_t outside_base(int32_t c0) { return c0; }
};

/* Packed 4:2:2 source: pixel p's luma at byte 2p + YOFF, the pair k's two
 * chroma bytes at 4k + AOFF and 4k + BOFF. */
template <int YOFF, int AOFF, int BOFF> struct Packed {
    const uint8_t *f;
    ptrdiff_t pitch;
    // A pixel takes two bytes, one of them luma, so with YOFF = 1 the luma of pixel 5 is at byte
    // 11 of the row.
    uint8_t luma(int32_t r, int32_t p) const { return f[r * pitch + 2 * p + YOFF]; }
    void pairs(int32_t r, int32_t s, uint8_t o[4]) const
    {
        const uint8_t *row = f + r * pitch;
        // Two pixels share one four-byte unit, so the unit index is the column halved. For s = 6
        // the units are 3 and 4, starting at bytes 12 and 16.
        const int32_t k0 = s >> 1, k1 = (s + 2) >> 1;
        o[0] = row[4 * k0 + AOFF];
        o[1] = row[4 * k0 + BOFF];
        o[2] = row[4 * k1 + AOFF];
        o[3] = row[4 * k1 + BOFF];
    }
    void pairs_outside(int32_t r, int32_t c0, uint8_t o[4]) const { pairs(r, c0 & ~1, o); }
    // warp_whole reads the four lumas of its brightness comparison from this column. Here it is
    // rounded down to the start of a four-byte unit (7 becomes 6), while the planar and
    // semi-planar sources keep the column as it is.
    static int32_t outside_base(int32_t c0) { return c0 & ~1; }
};

/* Reference luma plane (or packed frame). */
struct RefLuma {
    const uint8_t *p;
    ptrdiff_t pitch;
    // step is the distance in bytes between neighbouring lumas and off the position of the first
    // one: 1 and 0 for a luma plane, 2 and 0 for YUYV, 2 and 1 for UYVY.
    int32_t step, off;
    uint8_t at(int32_t r, int32_t x) const { return p[r * pitch + (ptrdiff_t)x * step + off]; }
};

/* Reference luma rows through a snapshot of the frame's top and bottom. */
struct SnapLuma {
    const TVF_REF_ROWS *r;
    ptrdiff_t pitch;
    uint8_t at(int32_t row, int32_t x) const
    {
        // The top copy is tested first and so wins if the two ranges overlap. Rows in neither
        // range come from the plane itself, and all three buffers use the same pitch.
        if (row < r->topRows) return r->top[row * pitch + x];
        // The bottom copy starts at row bottomFrom, so the row is made relative to it: with
        // bottomFrom = 1070, row 1075 is row 5 of the copy.
        if (row >= r->bottomFrom) return r->bottom[(row - r->bottomFrom) * pitch + x];
        return r->plane[row * pitch + x];
    }
};


// General case, used for the planar and packed sources. The SemiPlanar overload below is more
// specialised, so overload resolution picks it for those sources without any test at run time.
template <class Src> void copy_run(const Src &src, int32_t r, int32_t s, int32_t n, uint8_t *out)
{
    copy_groups(src, r, s, n, out);
}
template <int CSHIFT> void copy_run(const SemiPlanar<CSHIFT> &src, int32_t r, int32_t s, int32_t n, uint8_t *out)
{
    src.groups(r, s, n, out);
}

template <class Src, class Ref>
void warp_whole(const QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0, int32_t y,
                int32_t x1, const Src &src, const Ref &ref, uint8_t *out)
{
    // The group clamps below need W - 4 to be a valid column. A frame that is too small, or a null
    // out, leaves the output unwritten.
    if (W < 5 || H < 2 || !out) return;
    // A null handle is accepted and means 16 fraction bits. This kind reads lSubPixBits0, while
    // warp_sub reads lSubPixBits.
    const int32_t bits = shift_bits(h ? h->lSubPixBits0 : 16);
    // The right shift rounds towards minus infinity, so with 16 bits an offset of -1 gives -1 and
    // not 0. The offset is subtracted from the destination to find the source.
    const int32_t ix = dx >> bits, iy = dy >> bits;
    int32_t sy = y - iy;
    bool rowOutside = false;
    if (sy < 0 || sy >= H) {
        sy = tvh_clampi(sy, 0, H - 1);
        // Once the row has been clamped, its pixels no longer match the destination row, so every
        // group of the segment must take the corrected reference path, even where its columns are
        // inside.
        rowOutside = true;
    }
    /* Rows of the reference read by the outside case, kept in the frame for
     * any offset. */
    const int32_t dstRow = tvh_clampi(y, 0, H - 1);
    // This is the reference row that corresponds to the source row actually read. With y = 2 and
    // iy = 5, sy is clamped from -3 to 0 and refRow is 5: the brightness difference is measured
    // between source row 0 and reference row 5, then applied to reference row 2.
    const int32_t refRow = tvh_clampi(sy + iy, 0, H - 1);
    uint8_t yv[4], cv[4];
    for (int32_t x = x0; x < x1; x += 4, out += 16) {
        const int32_t s = x - ix;
        // W - 4 is the last column from which four pixels fit. The run length is the smaller of
        // the groups left in the segment, rounded up, and the groups that still fit. With W =
        // 1920, s = 1900 and 256 pixels left, that is min(64, 5) = 5, and the last group starts at
        // column 1916.
        if (!rowOutside && s >= 0 && s <= W - 4) {
            /* the whole run of groups that stays inside the frame */
            const int32_t n = tvh_imin((x1 - x + 3) >> 2, ((W - 4 - s) >> 2) + 1);
            copy_run(src, sy, s, n, out);
            // The loop header adds the final group's 4 pixels and 16 bytes, so only n - 1 groups
            // are skipped here. n is at least 1 because the current group was already found to
            // fit.
            x += 4 * (n - 1);
            out += 16 * (n - 1);
            continue;
        } else {
            const int32_t c = tvh_clampi(s, 0, W - 4);
            const int32_t base = Src::outside_base(c);
            // Maps the clamped source column back to the reference. For x = 0 and ix = 8, s = -8
            // becomes c = 0 and rx = 8, so source pixels 0 to 3 are compared with reference pixels
            // 8 to 11.
            const int32_t rx = tvh_clampi(c + ix, 0, W - 4);
            int32_t sum = 0;
            for (int i = 0; i < 4; i++) sum += (int32_t)src.luma(sy, base + i) - (int32_t)ref.at(refRow, rx + i);
            // Mean of the four differences, rounded down: a sum of 10 gives 2, a sum of -5 gives
            // -2.
            const int32_t diff = sum >> 2;
            for (int i = 0; i < 4; i++) {
                // A group is always written whole, so the last one can reach past the frame's
                // right edge when x1 is not a multiple of four from x0. The clamp then repeats the
                // last reference pixel.
                const int32_t v = ref.at(dstRow, tvh_clampi(x + i, 0, W - 1)) + diff;
                // The correction can push a luma out of the byte range, and without the clamp the
                // cast would wrap a bright pixel to dark.
                yv[i] = (uint8_t)tvh_clampi(v, 0, 255);
            }
            // Only luma is taken from the reference; chroma comes from the nearest source position
            // without correction.
            src.pairs_outside(sy, c, cv);
        }
        put_group(out, yv, cv);
    }
}

template <class Src>
void warp_sub(const QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t stepX, int32_t stepY,
              int32_t x0, int32_t y, int32_t x1, const Src &src, uint8_t *out)
{
    // Five columns and two rows are the least that the interpolation reads, and they keep the
    // upper clamps W - 5 and H - 2 from going negative.
    if (W < 5 || H < 2 || !out) return;
    const int32_t bits = shift_bits(h ? h->lSubPixBits : 12);
    uint8_t yv[4], cv[4];
    for (int32_t x = x0; x < x1; x += 4, out += 16) {
        // Source position in sixteenths of a pixel. With x = 10 and a shifted offset of 5 it is
        // 155, which is column 9 and 11/16.
        const int32_t px = 16 * x - (dx >> bits), py = 16 * y - (dy >> bits);
        // The mask and the arithmetic shift agree for negative positions too: -3 gives column -1
        // with fraction 13, so the fraction stays within 0 to 15.
        const int32_t fx = px & 15, fy = py & 15;
        int32_t ix = px >> 4, iy = py >> 4;
        if (ix < 0) ix = 0;
        // Four interpolated pixels need a fifth one on the right, so the group may start no later
        // than W - 5.
        if (ix >= W - 4) ix = W - 5;
        if (iy < 0) iy = 0;
        // Row iy + 1 is read as well, so iy may be at most H - 2.
        if (iy >= H - 1) iy = H - 2;
        int32_t p[5], q[5];
        for (int i = 0; i < 5; i++) {
            p[i] = src.luma(iy, ix + i);
            q[i] = src.luma(iy + 1, ix + i);
        }
        for (int i = 0; i < 4; i++) {
            // Horizontal blend scaled by 16; the vertical blend adds another factor of 16, and the
            // final shift by 8 removes both without rounding. With p = 100, 116, q = 120, 136, fx
            // = 4 and fy = 8, top is 1664, bottom is 1984 and the result is 29184 >> 8 = 114. The
            // weights add up to 256, so the result needs no clamp.
            const int32_t top = 16 * p[i] + fx * (p[i + 1] - p[i]);
            const int32_t bottom = 16 * q[i] + fx * (q[i + 1] - q[i]);
            yv[i] = (uint8_t)((16 * top + fy * (bottom - top)) >> 8);
        }
        src.pairs(iy, ix, cv);
        put_group(out, yv, cv);
        // Stepped after the group is written, so the first group uses the offsets as passed in.
        // All four pixels of a group share one offset.
        dx = wrap_add(dx, stepX);
        dy = wrap_add(dy, stepY);
    }
}

// Chroma bytes are copied in the order they are stored, so NV12 and NV21 share this type and the
// output keeps the order of the source.
typedef SemiPlanar<1> NV;
typedef SemiPlanar<0> LPI;
typedef Planar<1> I420;
typedef Planar<0> I422H;
// In YUYV the lumas are the even bytes and the chroma bytes are 1 and 3 of each unit. UYVY below
// swaps the two roles.
typedef Packed<0, 1, 3> YUYV;
typedef Packed<1, 0, 2> UYVY;

} // namespace

void tvf_warp_whole_rows_nv(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0, int32_t y,
                            int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC, const TVF_REF_ROWS *ref,
                            uint8_t *out)
{
    // Only the plane pointer of ref is tested. top and bottom must be valid for the rows that
    // topRows and bottomFrom assign to them. A null out is caught in warp_whole.
    if (!pY || !pC || !ref || !ref->plane) return;
    warp_whole(h, W, H, dx, dy, x0, y, x1, NV{pY, pC, pitch}, SnapLuma{ref, pitch}, out);
}

void tvf_warp_whole_rows_lpi(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t x0, int32_t y,
                             int32_t x1, int32_t pitch, const uint8_t *pY, const uint8_t *pC, const TVF_REF_ROWS *ref,
                             uint8_t *out)
{
    if (!pY || !pC || !ref || !ref->plane) return;
    warp_whole(h, W, H, dx, dy, x0, y, x1, LPI{pY, pC, pitch}, SnapLuma{ref, pitch}, out);
}

extern "C" {

/* ---- whole-pixel kind ---------------------------------------------------- */

TVH_API void QEV_BlendingImageNV21NV12Interleave_Line_256_x0(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                              int32_t dy, int32_t, int32_t, int32_t x0, int32_t y,
                                                              int32_t x1, int32_t pitch, const uint8_t *pY,
                                                              const uint8_t *pC, const uint8_t *pRefY,
                                                              const uint8_t *, uint8_t *pOut)
{
    if (!pY || !pC || !pRefY) return;
    const NV src{pY, pC, pitch};
    // The reference is read with the source's pitch, so both frames must share the same row
    // layout. The two unnamed integers stand where the sub-pixel kind takes its steps and are
    // ignored: the offset is constant along the segment.
    warp_whole(h, W, H, dx, dy, x0, y, x1, src, RefLuma{pRefY, pitch, 1, 0}, pOut);
}

TVH_API void QEV_BlendingImageLPI422HInterleave_Line_256_x0(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                             int32_t dy, int32_t, int32_t, int32_t x0, int32_t y,
                                                             int32_t x1, int32_t pitch, const uint8_t *pY,
                                                             const uint8_t *pC, const uint8_t *pRefY,
                                                             const uint8_t *, uint8_t *pOut)
{
    if (!pY || !pC || !pRefY) return;
    const LPI src{pY, pC, pitch};
    warp_whole(h, W, H, dx, dy, x0, y, x1, src, RefLuma{pRefY, pitch, 1, 0}, pOut);
}

TVH_API void QEV_BlendingImageYUVI420PInterleave_Line_256_x0(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                              int32_t dy, int32_t, int32_t, int32_t x0, int32_t y,
                                                              int32_t x1, int32_t pitchY, int32_t pitchU,
                                                              int32_t pitchV, const uint8_t *pY, const uint8_t *pU,
                                                              const uint8_t *pV, const uint8_t *pRefY,
                                                              const uint8_t *, const uint8_t *, uint8_t *pOut)
{
    if (!pY || !pU || !pV || !pRefY) return;
    const I420 src{pY, pU, pV, pitchY, pitchU, pitchV};
    // Only the luma of the reference is used, hence the source's luma pitch and the unnamed
    // reference chroma pointers.
    warp_whole(h, W, H, dx, dy, x0, y, x1, src, RefLuma{pRefY, pitchY, 1, 0}, pOut);
}

TVH_API void QEV_BlendingImageYUVI422HInterleave_Line_256_x0(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                              int32_t dy, int32_t, int32_t, int32_t x0, int32_t y,
                                                              int32_t x1, int32_t pitchY, int32_t pitchU,
                                                              int32_t pitchV, const uint8_t *pY, const uint8_t *pU,
                                                              const uint8_t *pV, const uint8_t *pRefY,
                                                              const uint8_t *, const uint8_t *, uint8_t *pOut)
{
    if (!pY || !pU || !pV || !pRefY) return;
    const I422H src{pY, pU, pV, pitchY, pitchU, pitchV};
    warp_whole(h, W, H, dx, dy, x0, y, x1, src, RefLuma{pRefY, pitchY, 1, 0}, pOut);
}

TVH_API void QEV_BlendingImageYUYV422Interleave_Line_256_x0(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                             int32_t dy, int32_t, int32_t, int32_t x0, int32_t y,
                                                             int32_t x1, int32_t pitch, const uint8_t *pFrame,
                                                             const uint8_t *pRefFrame, uint8_t *pOut)
{
    if (!pFrame || !pRefFrame) return;
    const YUYV src{pFrame, pitch};
    // The reference is a packed frame here, so its lumas are read two bytes apart.
    warp_whole(h, W, H, dx, dy, x0, y, x1, src, RefLuma{pRefFrame, pitch, 2, 0}, pOut);
}

TVH_API void QEV_BlendingImageUYVY422Interleave_Line_256_x0(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                             int32_t dy, int32_t, int32_t, int32_t x0, int32_t y,
                                                             int32_t x1, int32_t pitch, const uint8_t *pFrame,
                                                             const uint8_t *pRefFrame, uint8_t *pOut)
{
    if (!pFrame || !pRefFrame) return;
    const UYVY src{pFrame, pitch};
    warp_whole(h, W, H, dx, dy, x0, y, x1, src, RefLuma{pRefFrame, pitch, 2, 1}, pOut);
}

/* ---- sub-pixel kind ------------------------------------------------------ */

TVH_API void QEV_BlendingImageNV21NV12Interleave_Line_256_x(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                             int32_t dy, int32_t stepX, int32_t stepY, int32_t x0,
                                                             int32_t y, int32_t x1, int32_t pitch, const uint8_t *pY,
                                                             const uint8_t *pC, const uint8_t *, const uint8_t *,
                                                             uint8_t *pOut)
{
    if (!pY || !pC) return;
    // The sub-pixel kind clamps its position at the borders instead of falling back to the
    // reference, so the reference pointers are unnamed and may be anything.
    warp_sub(h, W, H, dx, dy, stepX, stepY, x0, y, x1, NV{pY, pC, pitch}, pOut);
}

TVH_API void QEV_BlendingImageLPI422HInterleave_Line_256_x(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                            int32_t dy, int32_t stepX, int32_t stepY, int32_t x0,
                                                            int32_t y, int32_t x1, int32_t pitch, const uint8_t *pY,
                                                            const uint8_t *pC, const uint8_t *, const uint8_t *,
                                                            uint8_t *pOut)
{
    if (!pY || !pC) return;
    warp_sub(h, W, H, dx, dy, stepX, stepY, x0, y, x1, LPI{pY, pC, pitch}, pOut);
}

TVH_API void QEV_BlendingImageYUVI420PInterleave_Line_256_x(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                             int32_t dy, int32_t stepX, int32_t stepY, int32_t x0,
                                                             int32_t y, int32_t x1, int32_t pitchY, int32_t pitchU,
                                                             int32_t pitchV, const uint8_t *pY, const uint8_t *pU,
                                                             const uint8_t *pV, const uint8_t *, const uint8_t *,
                                                             const uint8_t *, uint8_t *pOut)
{
    if (!pY || !pU || !pV) return;
    warp_sub(h, W, H, dx, dy, stepX, stepY, x0, y, x1, I420{pY, pU, pV, pitchY, pitchU, pitchV}, pOut);
}

TVH_API void QEV_BlendingImageYUVI422HInterleave_Line_256_x(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                             int32_t dy, int32_t stepX, int32_t stepY, int32_t x0,
                                                             int32_t y, int32_t x1, int32_t pitchY, int32_t pitchU,
                                                             int32_t pitchV, const uint8_t *pY, const uint8_t *pU,
                                                             const uint8_t *pV, const uint8_t *, const uint8_t *,
                                                             const uint8_t *, uint8_t *pOut)
{
    if (!pY || !pU || !pV) return;
    warp_sub(h, W, H, dx, dy, stepX, stepY, x0, y, x1, I422H{pY, pU, pV, pitchY, pitchU, pitchV}, pOut);
}

TVH_API void QEV_BlendingImageYUYV422Interleave_Line_256_x(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                            int32_t dy, int32_t stepX, int32_t stepY, int32_t x0,
                                                            int32_t y, int32_t x1, int32_t pitch,
                                                            const uint8_t *pFrame, uint8_t *pOut)
{
    if (!pFrame) return;
    warp_sub(h, W, H, dx, dy, stepX, stepY, x0, y, x1, YUYV{pFrame, pitch}, pOut);
}

TVH_API void QEV_BlendingImageUYVY422Interleave_Line_256_x(QEV_EXP_HANDLE *h, int32_t W, int32_t H, int32_t dx,
                                                            int32_t dy, int32_t stepX, int32_t stepY, int32_t x0,
                                                            int32_t y, int32_t x1, int32_t pitch,
                                                            const uint8_t *pFrame, uint8_t *pOut)
{
    if (!pFrame) return;
    warp_sub(h, W, H, dx, dy, stepX, stepY, x0, y, x1, UYVY{pFrame, pitch}, pOut);
}

TVH_API void ZUF_BlendingImage422_P_UV_Line_256_x(int32_t W, int32_t H, int32_t dx, int32_t dy, int32_t stepX,
                                                  int32_t stepY, int32_t x0, int32_t y, int32_t x1, int32_t pitch,
                                                  const uint8_t *pC, uint8_t *pOut, int32_t shift)
{
    // This warp does not go through the templates, so it tests pOut itself. The size limits keep W
    // - 2 and H - 2 from going negative.
    if (!pC || !pOut || W < 2 || H < 2) return;
    const int32_t sh = shift_bits(shift);
    // One output byte covers two pixels, so the steps are doubled: here they count per pixel,
    // while warp_sub applies its steps once per group of four. The unsigned product wraps instead
    // of overflowing.
    const int32_t sx2 = (int32_t)((uint32_t)stepX * 2u), sy2 = (int32_t)((uint32_t)stepY * 2u);
    for (int32_t x = x0; x < x1; x += 2) {
        // The position is cut to a whole pixel, with no interpolation. For x = 100 and a shifted
        // offset of 24 it is 1576 >> 4 = 98, which reads chroma byte 49 of the row. The row index
        // is not halved, so the plane must have full height.
        int32_t sx = (16 * x - (dx >> sh)) >> 4, sy = (16 * y - (dy >> sh)) >> 4;
        if (sx < 0) sx = 0;
        if (sy < 0) sy = 0;
        if (sx >= W - 1) sx = W - 2;
        if (sy >= H - 1) sy = H - 2;
        *pOut++ = pC[(ptrdiff_t)sy * pitch + sx / 2];
        dx = wrap_add(dx, sx2);
        dy = wrap_add(dy, sy2);
    }
}

} // extern "C"
