/* Integer-factor down-scalers: a rectangle of a YUV frame reduced by N into
 * three equal planes (luma, then two chroma planes). Every output value is
 * the mean of a fixed 2 x 2, 3 x 3 or 4 x 4 grid of source samples, so the
 * cost per output pixel does not grow with N. One kernel serves every factor
 * from 3 up; factors 1 and 2 and the 4:3 picker have their own rules. The
 * exported names at the end are thin instances. */
#include <cstddef>
#include <cstring>

#include "primitives/scale_geometry.h"

namespace {

enum Sub { SUB_420, SUB_422 };
enum Layout { LAYOUT_P, LAYOUT_YPUV, LAYOUT_YPVU };

/* Sample offsets of factor N: D the luma rows and columns inside a cell,
 * E and O the chroma columns of the even and the odd pixel of a pair. */
template <int N> struct Taps;
#define TV_TAPS(n, k, d, e, o)                                                                   \
    template <> struct Taps<n> {                                                                 \
        static constexpr int K = k;                                                              \
        static constexpr int D[k] = d;                                                           \
        static constexpr int E[k] = e;                                                           \
        static constexpr int O[k] = o;                                                           \
    };
#define TV_L(...) {__VA_ARGS__}
TV_TAPS(3, 2, TV_L(0, 2), TV_L(0, 1), TV_L(1, 2))
TV_TAPS(4, 2, TV_L(0, 2), TV_L(0, 1), TV_L(2, 3))
TV_TAPS(5, 3, TV_L(0, 2, 4), TV_L(0, 1, 2), TV_L(2, 3, 4))
TV_TAPS(6, 3, TV_L(0, 2, 4), TV_L(0, 1, 2), TV_L(3, 4, 5))
TV_TAPS(7, 3, TV_L(0, 3, 6), TV_L(0, 1, 3), TV_L(3, 5, 6))
TV_TAPS(8, 3, TV_L(0, 3, 6), TV_L(0, 1, 3), TV_L(4, 5, 7))
TV_TAPS(9, 3, TV_L(0, 3, 6), TV_L(0, 1, 3), TV_L(4, 6, 7))
TV_TAPS(10, 3, TV_L(0, 4, 8), TV_L(0, 2, 4), TV_L(5, 7, 9))
TV_TAPS(11, 4, TV_L(0, 3, 6, 9), TV_L(0, 1, 3, 4), TV_L(5, 7, 8, 10))
TV_TAPS(12, 4, TV_L(0, 3, 6, 9), TV_L(0, 1, 3, 4), TV_L(6, 7, 8, 10))
TV_TAPS(13, 4, TV_L(0, 4, 8, 12), TV_L(0, 2, 4, 6), TV_L(6, 8, 10, 12))
TV_TAPS(14, 4, TV_L(0, 4, 8, 12), TV_L(0, 2, 4, 6), TV_L(7, 9, 11, 13))
#undef TV_L
#undef TV_TAPS

/* Mean of K x K samples: 4 and 16 by shifts, 9 by the multiply-and-shift
 * that gives v - 1 on a uniform area of v >= 1 (the sum stays below 2296, so
 * the product fits 32 bits). */
template <int K> inline uint8_t meanOf(uint32_t s)
{
    if constexpr (K == 2) return (uint8_t)(s >> 2);
    else if constexpr (K == 3) return (uint8_t)((s * 116508u) >> 20);
    else return (uint8_t)(s >> 4);
}

/* One chroma channel of the source: a plane (planar, Step 1) or one byte of
 * each pair of the interleaved plane (Step 2). */
struct Chan {
    const uint8_t *base;
    ptrdiff_t pitch;
};

/* Chroma row used for luma row offset dy of output row i. */
template <int N, Sub S> inline int32_t chromaRow(int32_t top, int32_t i, int32_t dy)
{
    if constexpr (S == SUB_422) return top + N * i + dy;
    else if constexpr (N % 2 == 0) return (top + dy) / 2 + (N / 2) * i;
    else if constexpr (N == 9 || N == 11 || N == 13) return (top + dy) / 2 + (N * i) / 2;
    else return (top + N * i + dy) / 2;
}

/* Last chroma row of the source: a 4:2:0 record has height / 2 of them, but
 * the odd factors and the 4:3 picker address row (height - 1) / 2 when an odd
 * top brings the rectangle down to the last row of an odd-height frame; that
 * row is read as the plane's last one instead of one row past the plane. */
template <Sub S> inline int32_t lastChromaRowOf(const OSKV_OFFSCREEN *src)
{
    return S == SUB_420 ? src->height / 2 - 1 : src->height - 1;
}

inline uint8_t *outRow(OSKV_OFFSCREEN *d, int k, int32_t i)
{
    return d->ppu8Plane[k] + (ptrdiff_t)d->pitch[k] * i;
}

/* Factors 3 to 14. */
template <int N, Sub S, int Step>
void kernelN(const OSKV_OFFSCREEN *src, OSKV_OFFSCREEN *dst, const TvScaleGeometry &g, Chan c1, Chan c2)
{
    using T = Taps<N>;
    constexpr int K = T::K;
    const int32_t cl = g.left / 2;
    const int32_t pairs = g.wo / 2;
    const int32_t lastChromaRow = lastChromaRowOf<S>(src);
    for (int32_t i = 0; i < g.ho; ++i) {
        const uint8_t *ly[K], *ca[K], *cb[K];
        for (int a = 0; a < K; ++a) {
            ly[a] = src->ppu8Plane[0] + (ptrdiff_t)src->pitch[0] * (g.top + N * i + T::D[a]) + g.left;
            int32_t cr = chromaRow<N, S>(g.top, i, T::D[a]);
            if (cr > lastChromaRow) cr = lastChromaRow;
            ca[a] = c1.base + c1.pitch * cr + (ptrdiff_t)cl * Step;
            cb[a] = c2.base + c2.pitch * cr + (ptrdiff_t)cl * Step;
        }
        uint8_t *o0 = outRow(dst, 0, i), *o1 = outRow(dst, 1, i), *o2 = outRow(dst, 2, i);
        for (int32_t m = 0; m < pairs; ++m) {
            const int32_t lx = 2 * N * m, cx = N * m;
            uint32_t ye = 0, yo = 0, ae = 0, ao = 0, be = 0, bo = 0;
            for (int a = 0; a < K; ++a)
                for (int b = 0; b < K; ++b) {
                    ye += ly[a][lx + T::D[b]];
                    yo += ly[a][lx + N + T::D[b]];
                    ae += ca[a][(cx + T::E[b]) * Step];
                    ao += ca[a][(cx + T::O[b]) * Step];
                    be += cb[a][(cx + T::E[b]) * Step];
                    bo += cb[a][(cx + T::O[b]) * Step];
                }
            o0[2 * m] = meanOf<K>(ye);
            o0[2 * m + 1] = meanOf<K>(yo);
            o1[2 * m] = meanOf<K>(ae);
            o1[2 * m + 1] = meanOf<K>(ao);
            o2[2 * m] = meanOf<K>(be);
            o2[2 * m + 1] = meanOf<K>(bo);
        }
    }
}

/* Factor 2: luma is the 2 x 2 mean; chroma takes column cl + j of one row,
 * or for planar 4:2:2 the mean of the cell's two rows. */
template <Sub S, int Step>
void kernel2(const OSKV_OFFSCREEN *src, OSKV_OFFSCREEN *dst, const TvScaleGeometry &g, Chan c1, Chan c2)
{
    const int32_t cl = g.left / 2, ct = g.top / 2;
    for (int32_t i = 0; i < g.ho; ++i) {
        const uint8_t *l0 = src->ppu8Plane[0] + (ptrdiff_t)src->pitch[0] * (g.top + 2 * i) + g.left;
        const uint8_t *l1 = l0 + src->pitch[0];
        const int32_t cr = (S == SUB_420) ? ct + i : g.top + 2 * i;
        const uint8_t *a0 = c1.base + c1.pitch * cr + (ptrdiff_t)cl * Step;
        const uint8_t *b0 = c2.base + c2.pitch * cr + (ptrdiff_t)cl * Step;
        uint8_t *o0 = outRow(dst, 0, i), *o1 = outRow(dst, 1, i), *o2 = outRow(dst, 2, i);
        for (int32_t j = 0; j < g.wo; ++j)
            o0[j] = (uint8_t)((l0[2 * j] + l0[2 * j + 1] + l1[2 * j] + l1[2 * j + 1]) >> 2);
        if constexpr (S == SUB_422 && Step == 1) {
            const uint8_t *a1 = a0 + c1.pitch, *b1 = b0 + c2.pitch;
            for (int32_t j = 0; j < g.wo; ++j) {
                o1[j] = (uint8_t)((a0[j] + a1[j]) >> 1);
                o2[j] = (uint8_t)((b0[j] + b1[j]) >> 1);
            }
        } else {
            for (int32_t j = 0; j < g.wo; ++j) {
                o1[j] = a0[j * Step];
                o2[j] = b0[j * Step];
            }
        }
    }
}

/* Factor 1: luma copied, chroma widened; the pixel between two chroma
 * samples averages with the left neighbour (clamped to the plane's first
 * column), U on odd and V on even pixels. */
template <Sub S, int Step>
void kernel1(const OSKV_OFFSCREEN *src, OSKV_OFFSCREEN *dst, const TvScaleGeometry &g, Chan u, Chan v)
{
    const int32_t cl = g.left / 2, ct = g.top / 2;
    for (int32_t r = 0; r < g.ho; ++r) {
        const uint8_t *l = src->ppu8Plane[0] + (ptrdiff_t)src->pitch[0] * (g.top + r) + g.left;
        const int32_t cr = (S == SUB_420) ? ct + r / 2 : g.top + r;
        const uint8_t *ur = u.base + u.pitch * cr, *vr = v.base + v.pitch * cr;
        uint8_t *o0 = outRow(dst, 0, r), *o1 = outRow(dst, 1, r), *o2 = outRow(dst, 2, r);
        std::memcpy(o0, l, (size_t)g.wo);
        for (int32_t k = 0; k < g.wo / 2; ++k) {
            const int32_t c = cl + k, p = c > 0 ? c - 1 : 0;
            const uint32_t uc = ur[c * Step], up = ur[p * Step];
            const uint32_t vc = vr[c * Step], vp = vr[p * Step];
            o1[2 * k] = (uint8_t)uc;
            o1[2 * k + 1] = (uint8_t)((up + uc) >> 1);
            o2[2 * k] = (uint8_t)((vp + vc) >> 1);
            o2[2 * k + 1] = (uint8_t)vc;
        }
    }
}

/* The source channels of a layout: U and V, and the second and first bytes
 * of a pair for the semi-planar layouts. */
template <Layout L> void channels(const OSKV_OFFSCREEN *s, Chan *u, Chan *v, Chan *first, Chan *second)
{
    if constexpr (L == LAYOUT_P) {
        *u = Chan{s->ppu8Plane[1], s->pitch[1]};
        *v = Chan{s->ppu8Plane[2], s->pitch[2]};
        *first = *u;
        *second = *v;
    } else {
        *first = Chan{s->ppu8Plane[1], s->pitch[1]};
        *second = Chan{s->ppu8Plane[1] + 1, s->pitch[1]};
        *u = (L == LAYOUT_YPUV) ? *first : *second;
        *v = (L == LAYOUT_YPUV) ? *second : *first;
    }
}

/* Whether the source has every plane of the layout and pitches that hold the
 * bytes the kernels read: they read whole 2N-pixel cells only, so width bytes
 * of a luma or interleaved chroma row and width / 2 of a planar chroma row
 * (what the record layout gives an odd width). A negative size has no rows. */
bool sourceUsable(const OSKV_OFFSCREEN *s, bool planar)
{
    if (s->width < 0 || s->height < 0) return false;
    if (!s->ppu8Plane[0] || !s->ppu8Plane[1] || (planar && !s->ppu8Plane[2])) return false;
    const int32_t chromaRow = planar ? s->width / 2 : s->width;
    return s->pitch[0] >= s->width && s->pitch[1] >= chromaRow && (!planar || s->pitch[2] >= chromaRow);
}

template <int N, Sub S, Layout L>
void resample(const OSKV_OFFSCREEN *src, OSKV_OFFSCREEN *dst, const QEV_SCALERECT *rect)
{
    if (!src || !dst || !sourceUsable(src, L == LAYOUT_P)) return;
    TvScaleGeometry g;
    if (!tvScaleTrim(src, rect, 2 * N, 1, N, &g) || g.wo == 0 || g.ho == 0) return;
    if (!tvScaleDestFits(dst, g.wo, g.ho)) return;
    constexpr int Step = (L == LAYOUT_P) ? 1 : 2;
    Chan u, v, first, second;
    channels<L>(src, &u, &v, &first, &second);
    if constexpr (N == 1) {
        kernel1<S, Step>(src, dst, g, u, v);
    } else if constexpr (N == 2) {
        kernel2<S, Step>(src, dst, g, u, v);
    } else if constexpr (L != LAYOUT_P && (N == 7 || N == 8)) {
        /* these semi-planar members put the second byte of each pair first */
        kernelN<N, S, Step>(src, dst, g, second, first);
    } else {
        kernelN<N, S, Step>(src, dst, g, u, v);
    }
}

/* 4:3 on I420: each 4 x 4 block gives 3 x 3 picked pixels. */
void resample43(const OSKV_OFFSCREEN *src, OSKV_OFFSCREEN *dst, const QEV_SCALERECT *rect)
{
    if (!src || !dst || !sourceUsable(src, true)) return;
    TvScaleGeometry g;
    if (!tvScaleTrim(src, rect, 4, 3, 4, &g) || g.wo == 0 || g.ho == 0) return;
    if (!tvScaleDestFits(dst, g.wo, g.ho)) return;
    static const int pick[3] = {0, 2, 3};
    static const int cpick[3] = {0, 1, 1};
    const int32_t cl = g.left / 2;
    const int32_t lastChromaRow = lastChromaRowOf<SUB_420>(src);
    for (int32_t i = 0; i < g.ho; ++i) {
        const int32_t row = g.top + 4 * (i / 3) + pick[i % 3];
        const int32_t crow = row / 2 > lastChromaRow ? lastChromaRow : row / 2;
        const uint8_t *l = src->ppu8Plane[0] + (ptrdiff_t)src->pitch[0] * row + g.left;
        const uint8_t *u = src->ppu8Plane[1] + (ptrdiff_t)src->pitch[1] * crow + cl;
        const uint8_t *v = src->ppu8Plane[2] + (ptrdiff_t)src->pitch[2] * crow + cl;
        uint8_t *o0 = outRow(dst, 0, i), *o1 = outRow(dst, 1, i), *o2 = outRow(dst, 2, i);
        for (int32_t q = 0; q < g.wo / 3; ++q)
            for (int k = 0; k < 3; ++k) {
                o0[3 * q + k] = l[4 * q + pick[k]];
                o1[3 * q + k] = u[2 * q + cpick[k]];
                o2[3 * q + k] = v[2 * q + cpick[k]];
            }
    }
}

} // namespace

bool tvScaleTrim(const OSKV_OFFSCREEN *pSrc, const QEV_SCALERECT *pRect, int32_t cell, int32_t num,
                 int32_t den, TvScaleGeometry *g)
{
    if (pSrc->width < 0 || pSrc->height < 0) return false;
    QEV_SCALERECT r = pRect ? *pRect : QEV_SCALERECT{0, 0, pSrc->width - 1, pSrc->height - 1};
    if (r.left < 0 || r.top < 0 || r.right >= pSrc->width || r.bottom >= pSrc->height ||
        r.right < r.left - 1 || r.bottom < r.top - 1)
        return false;
    g->left = r.left;
    g->top = r.top;
    g->w = (r.right - r.left + 1) / cell * cell;
    g->h = (r.bottom - r.top + 1) / cell * cell;
    g->wo = g->w / den * num;
    g->ho = g->h / den * num;
    return true;
}

bool tvScaleDestFits(const OSKV_OFFSCREEN *d, int32_t wo, int32_t ho)
{
    for (int k = 0; k < 3; ++k)
        if (!d->ppu8Plane[k] || d->pitch[k] < wo) return false;
    return d->width >= wo && d->height >= ho;
}

#define TV_MEMBER(name, n, sub, layout)                                                          \
    extern "C" TVH_API void name(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,                \
                                 const QEV_SCALERECT *pRect)                                     \
    {                                                                                            \
        resample<n, sub, layout>(pSrc, pDst, pRect);                                             \
    }

TV_MEMBER(ResampleImage1_YCBCR420_P, 1, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage2_YCBCR420_P, 2, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage3_YCBCR420_P, 3, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage4_YCBCR420_P, 4, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage5_YCBCR420_P, 5, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage6_YCBCR420_P, 6, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage7_YCBCR420_P, 7, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage8_YCBCR420_P, 8, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage9_YCBCR420_P, 9, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage10_YCBCR420_P, 10, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage11_YCBCR420_P, 11, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage12_YCBCR420_P, 12, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage13_YCBCR420_P, 13, SUB_420, LAYOUT_P)
TV_MEMBER(ResampleImage14_YCBCR420_P, 14, SUB_420, LAYOUT_P)

TV_MEMBER(ResampleImage1_YCBCR420_YPUV, 1, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage2_YCBCR420_YPUV, 2, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage3_YCBCR420_YPUV, 3, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage4_YCBCR420_YPUV, 4, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage5_YCBCR420_YPUV, 5, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage6_YCBCR420_YPUV, 6, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage7_YCBCR420_YPUV, 7, SUB_420, LAYOUT_YPUV)
TV_MEMBER(ResampleImage8_YCBCR420_YPUV, 8, SUB_420, LAYOUT_YPUV)

TV_MEMBER(ResampleImage1_YCBCR420_YPVU, 1, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage2_YCBCR420_YPVU, 2, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage3_YCBCR420_YPVU, 3, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage4_YCBCR420_YPVU, 4, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage5_YCBCR420_YPVU, 5, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage6_YCBCR420_YPVU, 6, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage7_YCBCR420_YPVU, 7, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage8_YCBCR420_YPVU, 8, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage9_YCBCR420_YPVU, 9, SUB_420, LAYOUT_YPVU)
TV_MEMBER(ResampleImage10_YCBCR420_YPVU, 10, SUB_420, LAYOUT_YPVU)

TV_MEMBER(ResampleImage1_YCBCR422_P, 1, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage2_YCBCR422_P, 2, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage3_YCBCR422_P, 3, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage4_YCBCR422_P, 4, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage5_YCBCR422_P, 5, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage6_YCBCR422_P, 6, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage7_YCBCR422_P, 7, SUB_422, LAYOUT_P)
TV_MEMBER(ResampleImage8_YCBCR422_P, 8, SUB_422, LAYOUT_P)

TV_MEMBER(ResampleImage1_YCBCR422_YPUV, 1, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage2_YCBCR422_YPUV, 2, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage3_YCBCR422_YPUV, 3, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage4_YCBCR422_YPUV, 4, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage5_YCBCR422_YPUV, 5, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage6_YCBCR422_YPUV, 6, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage7_YCBCR422_YPUV, 7, SUB_422, LAYOUT_YPUV)
TV_MEMBER(ResampleImage8_YCBCR422_YPUV, 8, SUB_422, LAYOUT_YPUV)

#undef TV_MEMBER

extern "C" TVH_API void ResampleImage_4_3_YCBCR420_P(const OSKV_OFFSCREEN *pSrc, OSKV_OFFSCREEN *pDst,
                                                     const QEV_SCALERECT *pRect)
{
    resample43(pSrc, pDst, pRect);
}
