/* Luma histograms of sampled frames, the per-frame thresholds that split
 * every frame in the reference frame's proportion, and the builders of plain
 * and centre-crop mosaic threshold bitmaps (and of gradient-sign maps). */
#include <cstring>

#include "core/int_math.h"
#include "core/engine_handle.h"
#include "core/simd.h"
#include "platform/platform.h"
#include "tervane_hdr.h"

namespace {

/* The frame read at a stride of 2^s from the centre of each 2^s cell, in
 * one of the byte layouts (1: plane, 2: two bytes a pixel with the luma
 * first, 3: three bytes a pixel, luma in the middle, full resolution). */
struct Sampler {
    const uint8_t *base;
    ptrdiff_t row;
    ptrdiff_t col;
    uint8_t at(int32_t x, int32_t y) const { return base[(ptrdiff_t)y * row + (ptrdiff_t)x * col]; }
};

Sampler makeSampler(const uint8_t *frame, int32_t level, int32_t pitch, int32_t curPitch, int32_t mode,
                    bool startOffsetInMode3)
{
    const ptrdiff_t step = (ptrdiff_t)1 << level;
    const ptrdiff_t q = step / 2;
    Sampler sm;
    if (mode == 3) {
        sm.base = frame + (startOffsetInMode3 ? q * ((ptrdiff_t)pitch + 3) : 0) + 1;
        sm.row = curPitch;
        sm.col = 3;
    } else {
        sm.base = frame + q * ((ptrdiff_t)pitch + mode);
        sm.row = step * pitch;
        sm.col = mode == 2 ? 2 * step : step;
    }
    return sm;
}

/* Scratch rows come from the caller's arena when it gives one (the offset
 * only grows); without an arena the rows are packed straight into the
 * bitmap, which needs no scratch at all. */
inline void takeArena(uint8_t *arenaBase, int32_t *arenaOffset, int32_t bytes)
{
    if (arenaBase && arenaOffset) *arenaOffset += bytes;
}

/* Samples gathered into a contiguous chunk before they are packed; a
 * multiple of 16 so that every chunk but the last fills whole bytes. */
enum { kChunk = 512 };

/* Packs n contiguous samples (n a multiple of 8, or the row's last chunk)
 * as bits "sample > T", bit k of byte b for sample 8b + k, into out; a
 * last partial byte is padded with 0. Sixteen samples at a time where SSE2
 * is there and T lies in -1..254 (the thresholds the engine picks). */
void packSamples(uint8_t *out, const uint8_t *smp, int32_t n, int32_t T)
{
    int32_t x = 0;
#if TVH_SIMD
    if (T >= -1 && T <= 254) {
        /* sample > T is sample >= T + 1, as max(sample, T + 1) == sample */
        const __m128i t1 = _mm_set1_epi8((char)(uint8_t)(T + 1));
        for (; x + 16 <= n; x += 16) {
            const __m128i v = tvh_simd::load(smp + x);
            const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t1), v));
            out[x >> 3] = (uint8_t)bits;
            out[(x >> 3) + 1] = (uint8_t)(bits >> 8);
        }
    }
#endif
    for (; x < n; x += 8) {
        uint32_t byte = 0;
        const int32_t m = tvh_imin(8, n - x);
        for (int32_t j = 0; j < m; ++j) byte |= (uint32_t)((int32_t)smp[x + j] > T) << j;
        out[x >> 3] = (uint8_t)byte;
    }
}

/* One bitmap row from a sample source: `fetch(p0, n, buf)` returns the n
 * samples of output positions p0.. contiguous, where they already lie so
 * or gathered into buf. Bytes past the row's bits are 0. */
template <typename Fetch>
inline void packRowChunks(uint8_t *out, int32_t rowBytes, int32_t W, int32_t T, Fetch fetch)
{
    uint8_t buf[kChunk];
    const int32_t bits = tvh_imax(0, tvh_imin(W, 8 * rowBytes));
    for (int32_t p = 0; p < bits; p += kChunk) {
        const int32_t n = tvh_imin(kChunk, bits - p);
        packSamples(out + (p >> 3), fetch(p, n, buf), n, T);
    }
    const int32_t used = (bits + 7) >> 3;
    if (rowBytes > used) std::memset(out + used, 0, (size_t)(rowBytes - used));
}

#if TVH_SIMD
/* Sixteen samples at a step of 2, 4 or 8 bytes: the low byte of each
 * 16-, 32- or 64-bit lane of the bytes read, packed down. The loads reach
 * col - 1 bytes past the sixteenth sample. */
inline __m128i gather16(const uint8_t *p, ptrdiff_t col)
{
    using tvh_simd::load;
    if (col == 2) {
        const __m128i m = _mm_set1_epi16(0xFF);
        return _mm_packus_epi16(_mm_and_si128(load(p), m), _mm_and_si128(load(p + 16), m));
    }
    const __m128i m = col == 4 ? _mm_set1_epi32(0xFF) : _mm_set_epi32(0, 0xFF, 0, 0xFF);
    __m128i w[8];
    for (int k = 0; k < (col == 4 ? 4 : 8); ++k) w[k] = _mm_and_si128(load(p + 16 * k), m);
    if (col == 4) return _mm_packus_epi16(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
    /* col 8: two samples a load; each pack of two closes the gaps */
    const __m128i a = _mm_packs_epi32(_mm_packs_epi32(w[0], w[1]), _mm_packs_epi32(w[2], w[3]));
    const __m128i b = _mm_packs_epi32(_mm_packs_epi32(w[4], w[5]), _mm_packs_epi32(w[6], w[7]));
    return _mm_packus_epi16(a, b);
}
#endif

/* n samples from src at a step of col bytes. */
inline void gatherSamples(uint8_t *buf, const uint8_t *src, ptrdiff_t col, int32_t n)
{
    if (col == 1) {
        std::memcpy(buf, src, (size_t)n);
        return;
    }
    int32_t i = 0;
#if TVH_SIMD
    /* Only groups followed by one more sample: the loads then stay short
     * of it. */
    if (col == 2 || col == 4 || col == 8)
        for (; i + 16 < n; i += 16) tvh_simd::store(buf + i, gather16(src + (ptrdiff_t)i * col, col));
#endif
    for (; i < n; ++i) buf[i] = src[(ptrdiff_t)i * col];
}

/* Centre-crop offset of one mosaic tile for mosaic level k. */
inline void cropOffset(int32_t k, int32_t tileW, int32_t tileH, int32_t *cx, int32_t *cy)
{
    switch (k) {
    case 1: *cx = tileW / 4; *cy = tileH / 4; break;
    case 2: *cx = 3 * tileW / 8; *cy = 3 * tileH / 8; break;
    case 3: *cx = 7 * tileW / 16; *cy = 7 * tileH / 16; break;
    default: *cx = 0; *cy = 0; break;
    }
}

/* Output position -> (tile index, position inside the tile); the last tile
 * takes whatever the first three leave. */
inline void tileOf(int32_t p, int32_t tileSize, int32_t *t, int32_t *in)
{
    *t = tileSize > 0 ? tvh_imin(p / tileSize, 3) : 3;
    *in = p - *t * tileSize;
}

struct Threshold {
    int32_t t;
    int64_t count; /* samples at or below t */
};

/* The first bin whose cumulative count reaches m, or the bin below it when
 * that one's count is at least as close to `target` (ties go low). A
 * histogram that never reaches m uses bin 0 with its total. */
Threshold pickThreshold(const uint32_t *hist, int64_t m, int64_t target)
{
    int64_t cum = 0;
    int32_t b = -1;
    for (int32_t i = 0; i < 256; ++i) {
        cum += hist[i];
        if (cum >= m) {
            b = i;
            break;
        }
    }
    if (b < 0) b = 0; /* cum holds the total */
    const int64_t below = cum - hist[b];
    if (cum - target >= target - below) return {b - 1, below};
    return {b, cum};
}

/* Thresholds of up to three histograms (the first one the reference);
 * a null histogram counts as empty. */
void selectThresholds(const uint32_t *const hist[3], int64_t m, int32_t T[3])
{
    static const uint32_t empty[256] = {};
    const Threshold ref = pickThreshold(hist[0] ? hist[0] : empty, m, m);
    T[0] = ref.t;
    for (int i = 1; i < 3; ++i) T[i] = pickThreshold(hist[i] ? hist[i] : empty, m, ref.count).t;
    for (int i = 0; i < 3; ++i)
        if (T[i] == 255) T[i] = 254;
}

/* Half the samples of the engine's per-frame histograms. */
int64_t engineTarget(const QEV_EXP_HANDLE *h)
{
    if (h->lHistSubsample == 0) return 0;
    const double m = (double)h->lCheckRect[2] * 0.5 * (double)h->lCheckRect[3] / (double)h->lHistSubsample;
    return m > 0.0 && m < 9.0e18 ? (int64_t)m : 0;
}

/* Half the samples of a measured histogram of a W x H sampled image, which
 * counts one sample in 16 beyond 1024 x 1024. */
int64_t measuredTarget(int32_t W, int32_t H)
{
    const double d = (double)W * 0.5 * (double)H;
    int64_t m = d > 0.0 && d < 9.0e18 ? (int64_t)d : 0;
    if (W > 1024 && H > 1024) m /= 16;
    return m;
}

struct Geometry {
    MHandle mem;
    int32_t level, fullW, fullH, pitch, W, H, curPitch, outW, outH, rowBytes, mosaic, mode;
    uint8_t *arenaBase;
    int32_t *arenaOffset;
};

void buildOne(const Geometry &g, const uint8_t *frame, uint8_t *bmp, int32_t T)
{
    if (g.mosaic == 0)
        QEV_CalBinary(g.mem, frame, g.level, g.fullW, g.fullH, g.pitch, g.W, g.H, g.curPitch, bmp, g.rowBytes, T,
                      g.mode, g.arenaBase, g.arenaOffset);
    else
        QEV_CalBinaryInterleave(g.mem, frame, g.level, g.fullW, g.fullH, g.pitch, g.W, g.H, g.curPitch, bmp,
                                g.outW, g.outH, g.rowBytes, T, g.mosaic, g.mode, g.arenaBase, g.arenaOffset);
}

void measure(const Geometry &g, uint32_t *hist, const uint8_t *frame)
{
    std::memset(hist, 0, 256 * sizeof(uint32_t));
    if (frame)
        QEV_CalHistogramChannel(hist, frame, g.level, g.fullW, g.fullH, g.pitch, g.W, g.H, g.curPitch, g.mode);
}

/* Gradient-sign bits of sampled pixel (x, y): vertical and horizontal
 * differences beyond a margin of 4. */
template <typename Luma>
inline uint8_t gradBits(Luma I, int32_t x, int32_t y)
{
    return (uint8_t)((I(x, y - 1) > I(x, y + 1) + 4 ? 1 : 0) | (I(x - 1, y) > I(x + 1, y) + 4 ? 2 : 0));
}

/* Copies the inner ring of a w x h window of the map (row step `stride`)
 * onto its outer ring: columns first, then whole rows. */
void replicateEdges(uint8_t *win, int32_t w, int32_t h, int32_t stride)
{
    for (int32_t y = 1; y < h - 1; ++y) {
        uint8_t *r = win + (ptrdiff_t)y * stride;
        r[0] = r[1];
        r[w - 1] = r[w - 2];
    }
    std::memcpy(win, win + stride, (size_t)w);
    std::memcpy(win + (ptrdiff_t)(h - 1) * stride, win + (ptrdiff_t)(h - 2) * stride, (size_t)w);
}

} // namespace

extern "C" {

TVH_API void QEV_CalHistogramChannel(uint32_t *pHist, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                     int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                     int32_t mode)
{
    (void)fullW;
    (void)fullH;
    const Sampler sm = makeSampler(pFrame, level, pitch, curPitch, mode, false);
    const int32_t step = W > 1024 && H > 1024 ? 4 : 1;
    for (int32_t y = 0; y < H; y += step)
        for (int32_t x = 0; x < W; x += step) ++pHist[sm.at(x, y)];
}

TVH_API int32_t QEV_CalBinary(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW, int32_t fullH,
                              int32_t pitch, int32_t W, int32_t H, int32_t curPitch, uint8_t *pBitmap,
                              int32_t rowBytes, int32_t threshold, int32_t mode, uint8_t *pArenaBase,
                              int32_t *pArenaOffset)
{
    (void)hMem;
    (void)fullW;
    (void)fullH;
    takeArena(pArenaBase, pArenaOffset, 8 * rowBytes);
    const Sampler sm = makeSampler(pFrame, level, pitch, curPitch, mode, true);
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *row = sm.base + (ptrdiff_t)y * sm.row;
        const ptrdiff_t col = sm.col;
        packRowChunks(pBitmap + (ptrdiff_t)y * rowBytes, rowBytes, W, threshold,
                      [&](int32_t p0, int32_t n, uint8_t *buf) -> const uint8_t * {
                          const uint8_t *at = row + (ptrdiff_t)p0 * col;
                          if (col == 1) return at; /* a plane row: packed where it lies */
                          gatherSamples(buf, at, col, n);
                          return buf;
                      });
    }
    return QEV_OK;
}

TVH_API int32_t QEV_CalBinaryInterleave(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                        int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                        uint8_t *pBitmap, int32_t outW, int32_t outH, int32_t rowBytes,
                                        int32_t threshold, int32_t mosaicLevel, int32_t mode, uint8_t *pArenaBase,
                                        int32_t *pArenaOffset)
{
    (void)hMem;
    (void)fullW;
    (void)fullH;
    takeArena(pArenaBase, pArenaOffset, 8 * rowBytes);
    const Sampler sm = makeSampler(pFrame, level, pitch, curPitch, mode, true);
    const int32_t tileW = W / 4, tileH = H / 4;
    int32_t cx, cy;
    cropOffset(mosaicLevel, tileW, tileH, &cx, &cy);
    const int32_t oW = outW / 4, oH = outH / 4;
    if (W < 1 || H < 1) {
        /* nothing to sample: empty rows */
        for (int32_t yo = 0; yo < outH && rowBytes > 0; ++yo)
            std::memset(pBitmap + (ptrdiff_t)yo * rowBytes, 0, (size_t)rowBytes);
        return QEV_OK;
    }
    /* Every output row is written in every layout, tile row 3 included, so
     * the bitmap never keeps stale bytes. */
    for (int32_t yo = 0; yo < outH; ++yo) {
        int32_t r, i;
        tileOf(yo, oH, &r, &i);
        /* The last tile takes what the first three leave, which can run past
         * the sampled image's last row or column when its sides are small
         * (12 samples, a quarter crop): those positions repeat the edge. */
        const int32_t sy = tvh_imin(r * tileH + cy + i, H - 1);
        const uint8_t *row = sm.base + (ptrdiff_t)sy * sm.row;
        const ptrdiff_t col = sm.col;
        /* Output position p lies in tile min(p / oW, 3) and samples column
         * tile x tileW + cx + the position inside the tile: each tile's
         * stretch is one contiguous run of samples. */
        uint8_t *out = pBitmap + (ptrdiff_t)yo * rowBytes;
        packRowChunks(out, rowBytes, outW, threshold, [&](int32_t p0, int32_t n, uint8_t *buf) {
            for (int32_t p = p0, done = 0; done < n;) {
                const int32_t t = oW > 0 ? tvh_imin(p / oW, 3) : 3;
                const int32_t span = t < 3 ? tvh_imin(n - done, (t + 1) * oW - p) : n - done;
                const int32_t at = t * tileW + cx + (p - t * oW);
                const int32_t k = tvh_clampi(W - at, 0, span);
                gatherSamples(buf + done, row + (ptrdiff_t)at * col, col, k);
                if (k < span) std::memset(buf + done + k, row[(ptrdiff_t)(W - 1) * col], (size_t)(span - k));
                p += span;
                done += span;
            }
            return buf;
        });
    }
    return QEV_OK;
}

TVH_API int32_t QEV_ComputeBitmaps3Interleave(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                              const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                              int32_t fullW, int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                              int32_t curPitch, uint8_t *pBitmap0, uint8_t *pBitmap1,
                                              uint8_t *pBitmap2, int32_t outW, int32_t outH, int32_t rowBytes,
                                              int32_t mosaicLevel, int32_t mode, int32_t *pState)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    const Geometry g = {hMem, level, fullW, fullH, pitch, W, H, curPitch, outW, outH, rowBytes,
                        mosaicLevel, mode, nullptr, nullptr};
    if (*pState != 2) {
        int32_t T[3];
        if (*pState == 1) {
            const uint32_t *hist[3] = {h->ppHistY[h->lImgIndex3], h->ppHistY[h->lImgIndexLow],
                                       h->ppHistY[h->lImgIndexOver]};
            if (!hist[0] || !hist[1] || !hist[2]) return QEV_ERR_NOMEM;
            selectThresholds(hist, engineTarget(h), T);
        } else {
            uint32_t *hist[3];
            for (int i = 0; i < 3; ++i) hist[i] = static_cast<uint32_t *>(tv_malloc(256 * sizeof(uint32_t)));
            if (!hist[0] || !hist[1] || !hist[2]) {
                for (int i = 0; i < 3; ++i) tv_free(hist[i]);
                return QEV_ERR_NOMEM;
            }
            measure(g, hist[0], pRef);
            measure(g, hist[1], pSecond);
            measure(g, hist[2], pThird);
            const uint32_t *chist[3] = {hist[0], hist[1], hist[2]};
            selectThresholds(chist, measuredTarget(W, H), T);
            for (int i = 0; i < 3; ++i) tv_free(hist[i]);
        }
        for (int i = 0; i < 3; ++i) h->lBitmapThresh[i] = T[i];
        *pState = 2;
    }
    buildOne(g, pRef, pBitmap0, h->lBitmapThresh[0]);
    buildOne(g, pSecond, pBitmap1, h->lBitmapThresh[1]);
    if (pThird) buildOne(g, pThird, pBitmap2, h->lBitmapThresh[2]);
    return QEV_OK;
}

TVH_API int32_t QEV_ComputeBitmaps2Interleave(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                              const uint8_t *pSecond, int32_t level, int32_t fullW, int32_t fullH,
                                              int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                              uint8_t *pBitmap0, uint8_t *pBitmap1, int32_t outW, int32_t outH,
                                              int32_t rowBytes, int32_t mosaicLevel, int32_t mode, int32_t *pState)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    const Geometry g = {hMem, level, fullW, fullH, pitch, W, H, curPitch, outW, outH, rowBytes,
                        mosaicLevel, mode, nullptr, nullptr};
    if (*pState != 2) {
        int32_t T[3];
        if (*pState == 1) {
            const int32_t second = h->lLumFlags == 1 ? h->lImgIndexLow : h->lImgIndexOver;
            const uint32_t *hist[3] = {h->ppHistY[h->lImgIndex3], h->ppHistY[second], nullptr};
            if (!hist[0] || !hist[1]) return QEV_ERR_NOMEM;
            selectThresholds(hist, engineTarget(h), T);
        } else {
            uint32_t *ref = reinterpret_cast<uint32_t *>(h->ppAlignHist[2]);
            uint32_t *sec = reinterpret_cast<uint32_t *>(h->ppAlignHist[1]);
            if (!ref || !sec) return QEV_ERR_NOMEM;
            measure(g, ref, pRef);
            measure(g, sec, pSecond);
            const uint32_t *hist[3] = {ref, sec, nullptr};
            selectThresholds(hist, measuredTarget(W, H), T);
        }
        h->lBitmapThresh[0] = T[0];
        h->lBitmapThresh[2] = T[1];
        *pState = 2;
    }
    buildOne(g, pRef, pBitmap0, h->lBitmapThresh[0]);
    buildOne(g, pSecond, pBitmap1, h->lBitmapThresh[2]);
    return QEV_OK;
}

TVH_API int32_t QEV_ComputeBitmaps3InterleaveLocal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                                   int32_t fullW, int32_t fullH, int32_t pitch, int32_t W,
                                                   int32_t H, int32_t curPitch, uint8_t *pBitmap0,
                                                   uint8_t *pBitmap1, uint8_t *pBitmap2, int32_t outW, int32_t outH,
                                                   int32_t rowBytes, int32_t mosaicLevel, int32_t mode,
                                                   int32_t *pState, uint8_t *pArenaBase, int32_t *pArenaOffset,
                                                   int32_t setSelector)
{
    QEV_EXP_HANDLE *h = pExpHandle;
    const bool arena = pArenaBase && pArenaOffset;
    const Geometry g = {hMem, level, fullW, fullH, pitch, W, H, curPitch, outW, outH, rowBytes,
                        mosaicLevel, mode, arena ? pArenaBase : nullptr, arena ? pArenaOffset : nullptr};
    int32_t *cache = setSelector ? h->lBitmapThreshLocal : h->lBitmapThresh;
    if (*pState == 0) {
        uint32_t *block;
        if (arena) {
            block = reinterpret_cast<uint32_t *>(pArenaBase + *pArenaOffset);
            *pArenaOffset += 3 * 1024;
        } else {
            block = static_cast<uint32_t *>(tv_malloc(3 * 1024));
            if (!block) return QEV_ERR_NOMEM;
        }
        uint32_t *ref = block + 512, *sec = block, *thi = block + 256;
        measure(g, ref, pRef);
        measure(g, sec, pSecond);
        measure(g, thi, pThird);
        const uint32_t *hist[3] = {ref, sec, thi};
        int32_t T[3];
        selectThresholds(hist, measuredTarget(W, H), T);
        if (!arena) tv_free(block);
        for (int i = 0; i < 3; ++i) cache[i] = T[i];
        *pState = 1;
    }
    buildOne(g, pRef, pBitmap0, cache[0]);
    buildOne(g, pSecond, pBitmap1, cache[1]);
    if (pThird) buildOne(g, pThird, pBitmap2, cache[2]);
    return QEV_OK;
}

TVH_API int32_t QEV_CalBinary_Grad(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                   int32_t fullH, int32_t pitch, int32_t W, int32_t H, int32_t curPitch,
                                   uint8_t *pMap, int32_t mapRowLen, int32_t threshold, int32_t mode)
{
    (void)hMem;
    (void)fullW;
    (void)fullH;
    (void)threshold;
    if ((mode != 1 && mode != 2) || W < 3 || H < 3) return QEV_OK;
    const Sampler sm = makeSampler(pFrame, level, pitch, curPitch, mode, true);
    auto I = [&](int32_t x, int32_t y) { return (int32_t)sm.at(x, y); };
    for (int32_t y = 1; y < H - 1; ++y) {
        uint8_t *out = pMap + (ptrdiff_t)y * mapRowLen;
        for (int32_t x = 1; x < W - 1; ++x) out[x] = gradBits(I, x, y);
    }
    replicateEdges(pMap, W, H, mapRowLen);
    return QEV_OK;
}

TVH_API int32_t QEV_CalBinaryInterleave_Grad(MHandle hMem, const uint8_t *pFrame, int32_t level, int32_t fullW,
                                             int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                             int32_t curPitch, uint8_t *pMap, int32_t outW, int32_t outH,
                                             int32_t mapRowLen, int32_t threshold, int32_t mosaicLevel,
                                             int32_t mode)
{
    (void)hMem;
    (void)fullW;
    (void)fullH;
    (void)threshold;
    if ((mode != 1 && mode != 2) || W < 3 || H < 3) return QEV_OK;
    const Sampler sm = makeSampler(pFrame, level, pitch, curPitch, mode, true);
    const int32_t tileW = W / 4, tileH = H / 4;
    int32_t cx, cy;
    cropOffset(mosaicLevel, tileW, tileH, &cx, &cy);
    const int32_t oW = outW / 4, oH = outH / 4;
    /* The tests reach one pixel left of the tile's crop; without a crop
     * offset that would be left of the frame, so reads stay inside it. */
    auto I = [&](int32_t x, int32_t y) { return (int32_t)sm.at(tvh_clampi(x, 0, W - 1), tvh_clampi(y, 0, H - 1)); };
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t tw = c < 3 ? oW : outW - 3 * oW;
            const int32_t th = r < 3 ? oH : outH - 3 * oH;
            if (tw < 1 || th < 1) continue;
            uint8_t *win = pMap + (ptrdiff_t)(r * oH) * mapRowLen + c * oW;
            if (tw < 3 || th < 3) {
                for (int32_t i = 0; i < th; ++i) std::memset(win + (ptrdiff_t)i * mapRowLen, 0, (size_t)tw);
                continue;
            }
            for (int32_t i = 1; i < th - 1; ++i) {
                uint8_t *out = win + (ptrdiff_t)i * mapRowLen;
                for (int32_t j = 1; j < tw - 1; ++j)
                    out[j] = gradBits(I, c * tileW + cx + j - 1, r * tileH + cy + i);
            }
            replicateEdges(win, tw, th, mapRowLen);
        }
    return QEV_OK;
}

TVH_API int32_t QEV_ComputeBitmaps2Interleave_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, int32_t level, int32_t fullW,
                                                   int32_t fullH, int32_t pitch, int32_t W, int32_t H,
                                                   int32_t curPitch, uint8_t *pMap0, uint8_t *pMap1, int32_t outW,
                                                   int32_t outH, int32_t mapRowLen, int32_t mosaicLevel,
                                                   int32_t mode)
{
    return QEV_ComputeBitmaps3Interleave_Grad(hMem, pExpHandle, pRef, pSecond, nullptr, level, fullW, fullH, pitch,
                                              W, H, curPitch, pMap0, pMap1, nullptr, outW, outH, mapRowLen,
                                              mosaicLevel, mode);
}

TVH_API int32_t QEV_ComputeBitmaps3Interleave_Grad(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, const uint8_t *pRef,
                                                   const uint8_t *pSecond, const uint8_t *pThird, int32_t level,
                                                   int32_t fullW, int32_t fullH, int32_t pitch, int32_t W,
                                                   int32_t H, int32_t curPitch, uint8_t *pMap0, uint8_t *pMap1,
                                                   uint8_t *pMap2, int32_t outW, int32_t outH, int32_t mapRowLen,
                                                   int32_t mosaicLevel, int32_t mode)
{
    (void)pExpHandle;
    const uint8_t *frames[3] = {pRef, pSecond, pThird};
    uint8_t *maps[3] = {pMap0, pMap1, pMap2};
    for (int i = 0; i < 3; ++i) {
        if (!frames[i]) continue;
        if (mosaicLevel == 0)
            QEV_CalBinary_Grad(hMem, frames[i], level, fullW, fullH, pitch, W, H, curPitch, maps[i], mapRowLen, 0,
                               mode);
        else
            QEV_CalBinaryInterleave_Grad(hMem, frames[i], level, fullW, fullH, pitch, W, H, curPitch, maps[i],
                                         outW, outH, mapRowLen, 0, mosaicLevel, mode);
    }
    return QEV_OK;
}

} // extern "C"
