/* Chroma statistics of stage 1: U and V histograms of the three frames where
 * the over frame is not near saturation, and per-block chroma means of one
 * frame. The first byte of an interleaved pair counts as U (so NV21 frames
 * put V into the U statistics; every reader uses both symmetrically). */
#include <string.h>

#include "core/engine_handle.h"
#include "exposure/block_means.h"

namespace {

enum Layout { kPacked, kSemi420, kSemiFull, kPlanar420, kPlanar422, kNone };

Layout layoutOf(uint32_t format)
{
    switch (format) {
    case QEV_FMT_YUYV: return kPacked;
    case QEV_FMT_NV12:
    case QEV_FMT_NV21: return kSemi420;
    case QEV_FMT_LPI422H: return kSemiFull;
    case QEV_FMT_I420:
    case QEV_FMT_I420B: return kPlanar420;
    case QEV_FMT_I422H: return kPlanar422;
    default: return kNone;
    }
}

struct Planes {
    uint8_t *const *p0, *const *p1, *const *p2;
    int32_t pitch0, pitch1, pitch2;
};

/* Luma of frame f at a sample point. */
template <Layout L> inline uint8_t lumaAt(const Planes &p, int f, int32_t x, int32_t y)
{
    const uint8_t *row = p.p0[f] + (ptrdiff_t)y * p.pitch0;
    return L == kPacked ? row[2 * x] : row[x];
}

/* U and V of frame f at a sample point (x a multiple of 8). */
template <Layout L> inline void chromaAt(const Planes &p, int f, int32_t x, int32_t y, uint32_t &u, uint32_t &v)
{
    if (L == kPacked) {
        const uint8_t *row = p.p0[f] + (ptrdiff_t)y * p.pitch0;
        u = row[2 * x + 1];
        v = row[2 * x + 3];
    } else if (L == kSemi420 || L == kSemiFull) {
        const int32_t cy = L == kSemi420 ? y / 2 : y;
        const uint8_t *row = p.p1[f] + (ptrdiff_t)cy * p.pitch1;
        u = row[x];
        v = row[x + 1];
    } else {
        const int32_t cy = L == kPlanar420 ? y / 2 : y;
        u = p.p1[f][(ptrdiff_t)cy * p.pitch1 + x / 2];
        v = p.p2[f][(ptrdiff_t)cy * p.pitch2 + x / 2];
    }
}

/* Interleaved layouts read the pair's second byte at pixel x + 1: a sample on
 * the last column of an odd-width frame has no pair and is skipped. */
template <Layout L> inline int32_t sampleWidth(int32_t width)
{
    return (L == kPlanar420 || L == kPlanar422 || (width & 1) == 0) ? width : width - 1;
}

/* A 4:2:0 frame has height / 2 chroma rows (the record layout), so the last
 * row of an odd height has none: sample rows stop before it. */
template <Layout L> inline int32_t sampleHeight(int32_t height)
{
    return (L == kSemi420 || L == kPlanar420) ? height & ~1 : height;
}

template <Layout L>
void histograms(const Planes &p, int over, uint32_t *const *hu, uint32_t *const *hv, int32_t width, int32_t height)
{
    const int32_t w = sampleWidth<L>(width), rows = sampleHeight<L>(height);
    for (int32_t y = 0; y < rows; y += 8)
        for (int32_t x = 0; x < w; x += 8) {
            if (lumaAt<L>(p, over, x, y) >= 240) continue;
            for (int f = 0; f < 3; ++f) {
                uint32_t u, v;
                chromaAt<L>(p, f, x, y, u, v);
                ++hu[f][u];
                ++hv[f][v];
            }
        }
}

template <Layout L>
void blockMeans(const Planes &p, int f, int32_t width, int32_t height, uint16_t *mu, uint16_t *mv, int32_t mapW,
                int32_t mapH)
{
    /* Only full blocks are sampled, so a pair's second byte is always inside. */
    const int32_t blocks = tvexp::fullBlockColumns(width, mapW);
    const int32_t rows = sampleHeight<L>(height);
    for (int32_t y = 0; y < rows; y += 8) {
        if ((y >> 5) >= mapH) break;
        uint16_t *ru = mu + (y >> 5) * mapW, *rv = mv + (y >> 5) * mapW;
        for (int32_t bx = 0; bx < blocks; ++bx) {
            uint32_t su = 0, sv = 0;
            for (int32_t x = 32 * bx; x < 32 * bx + 32; x += 8) {
                uint32_t u, v;
                chromaAt<L>(p, f, x, y, u, v);
                su += u;
                sv += v;
            }
            ru[bx] = (uint16_t)(ru[bx] + su);
            rv[bx] = (uint16_t)(rv[bx] + sv);
        }
        tvexp::repeatPartialColumn(ru, width, mapW);
        tvexp::repeatPartialColumn(rv, width, mapW);
    }
}

} // namespace

extern "C" {

TVH_API int32_t QEV_CalUVHist(MHandle, QEV_EXP_HANDLE *h, uint32_t *const *ppHistU, uint32_t *const *ppHistV,
                              uint8_t *const *ppPlane0, uint8_t *const *ppPlane1, uint8_t *const *ppPlane2,
                              int32_t width, int32_t height, int32_t pitch0, int32_t pitch1, int32_t pitch2,
                              uint32_t format)
{
    for (int f = 0; f < 3; ++f) {
        memset(ppHistU[f], 0, 256 * sizeof(uint32_t));
        memset(ppHistV[f], 0, 256 * sizeof(uint32_t));
    }
    const int over = h->lImgIndexOver;
    if (over < 0 || over > 2) return QEV_ERR_PARAM;
    const Planes p = {ppPlane0, ppPlane1, ppPlane2, pitch0, pitch1, pitch2};
    switch (layoutOf(format)) {
    case kPacked: histograms<kPacked>(p, over, ppHistU, ppHistV, width, height); break;
    case kSemi420: histograms<kSemi420>(p, over, ppHistU, ppHistV, width, height); break;
    case kSemiFull: histograms<kSemiFull>(p, over, ppHistU, ppHistV, width, height); break;
    case kPlanar420: histograms<kPlanar420>(p, over, ppHistU, ppHistV, width, height); break;
    case kPlanar422: histograms<kPlanar422>(p, over, ppHistU, ppHistV, width, height); break;
    case kNone: break;
    }
    return 0;
}

TVH_API int32_t QEV_CalNormalUVAverage(QEV_EXP_HANDLE *, uint8_t *const *ppPlane0, uint8_t *const *ppPlane1,
                                       uint8_t *const *ppPlane2, int32_t width, int32_t height, int32_t pitch0,
                                       int32_t pitch1, int32_t pitch2, uint32_t format, uint16_t *pMapU,
                                       uint16_t *pMapV, int32_t mapW, int32_t mapH, int32_t frame)
{
    if (mapW <= 0 || mapH <= 0) return 0;
    tvexp::clearMap(pMapU, mapW, mapH);
    tvexp::clearMap(pMapV, mapW, mapH);
    if (frame < 0 || frame > 2) return QEV_ERR_PARAM;
    const Planes p = {ppPlane0, ppPlane1, ppPlane2, pitch0, pitch1, pitch2};
    switch (layoutOf(format)) {
    case kPacked: blockMeans<kPacked>(p, frame, width, height, pMapU, pMapV, mapW, mapH); break;
    case kSemi420: blockMeans<kSemi420>(p, frame, width, height, pMapU, pMapV, mapW, mapH); break;
    case kSemiFull: blockMeans<kSemiFull>(p, frame, width, height, pMapU, pMapV, mapW, mapH); break;
    case kPlanar420: blockMeans<kPlanar420>(p, frame, width, height, pMapU, pMapV, mapW, mapH); break;
    case kPlanar422: blockMeans<kPlanar422>(p, frame, width, height, pMapU, pMapV, mapW, mapH); break;
    case kNone: break;
    }
    tvexp::finishBlockMap(pMapU, height, mapW, mapH);
    tvexp::finishBlockMap(pMapV, height, mapW, mapH);
    return 0;
}

} // extern "C"
