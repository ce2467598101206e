/* Coarse-to-fine search of the whole-pixel shift of the low and over frames
 * against the reference frame on packed threshold bitmaps: recurse to the
 * coarsest level, search a small square there, and on the way back up search
 * a 3 x 3 square around twice the shift found one level below.
 *
 * One body serves the three exported forms (reference against two frames,
 * against one frame, and the tile form working in a caller's area); the
 * rules in which they differ are looked up from the form. */
#include <cstring>

#include "core/int_math.h"
#include "align/shift_search.h"
#include "platform/platform.h"

namespace {

enum Kind { kThree, kTwo, kLocal };

struct Call {
    Kind kind;
    MHandle hMem;
    QEV_EXP_HANDLE *h;
    uint32_t format;
    int32_t *pState;
    QEV_PROCESSCB cb;
    void *user;
    bool decimate; /* levels sample the full planes; otherwise halved copies */
    bool grad;     /* gradient-sign maps instead of threshold bitmaps */
    uint8_t *arena; /* tile form: bitmaps come from arena + *pOffset */
    int32_t *pOffset;
    int32_t selector;
};

struct Level {
    uint8_t *ref, *low, *over; /* low is "the frame" of the two-frame form */
    uint32_t room;             /* copy mode: usable bytes from each plane start */
    int32_t s, fullW, fullH, fullPitch, w, h, pitch, levels;
    int32_t packed;            /* tile form: 1 reads every second byte */
};

struct Best {
    int32_t dx, dy, count;
};

struct Bitmaps {
    uint8_t *ref, *low, *over, *tr, *diff;
    int32_t bw, bh, rowBytes, m;
    int64_t n;
    void *owned;
};

/* ceil(v / 2^s) for either sign. */
inline int32_t ceilShift(int32_t v, int32_t s)
{
    if (s <= 0) return v;
    if (s > 30) return v > 0 ? 1 : 0;
    return v >= 0 ? (int32_t)(((int64_t)v + ((int64_t)1 << s) - 1) >> s) : -((-v) >> s);
}

int32_t report(const Call &c)
{
    if (!c.cb) return QEV_OK;
    if (c.cb(c.h->lProgress, 0, c.user) == QEV_ERR_CANCEL) return QEV_ERR_CANCEL;
    c.h->lProgress += 1;
    return QEV_OK;
}

int64_t setBits(const Call &c, const uint8_t *bm, const Bitmaps &b)
{
    const uint8_t *tab = c.h->pBitCountTable;
    const size_t bytes = (size_t)b.rowBytes * (size_t)b.bh;
    int64_t n = 0;
    for (size_t i = 0; i < bytes; ++i) n += tab[bm[i]];
    return n;
}

bool balanced(const Call &c, int64_t cRef, int64_t cFrm, int64_t n)
{
    if (c.grad) {
        const int64_t lo = n / 8, hi = 2 * n - n / 8;
        return lo <= cRef && cRef <= hi && lo <= cFrm && cFrm <= hi;
    }
    const int64_t q = c.kind == kTwo ? n / 4 : (3 * n) / 8;
    return q <= cRef && cRef + q <= n && q <= cFrm && cFrm + q <= n;
}

/* Differing pixels between the reference and the frame moved by (dx, dy),
 * inside the level's fixed count window (wx, wy). */
int32_t score(const Call &c, const Bitmaps &b, const uint8_t *frame, int32_t dx, int32_t dy, int32_t wx,
              int32_t wy, int32_t r)
{
    const uint8_t *tab = c.h->pBitCountTable;
    if (c.grad) {
        QEV_XOR_Grad(b.ref, frame, b.diff, b.bw, b.bh, b.rowBytes, dx, dy);
        return QEV_CountNonZero_Grad(b.diff, b.bw, b.bh, b.rowBytes, tab, wx, wy, b.m, r);
    }
    QEV_Translate(c.hMem, frame, b.tr, b.bw, b.bh, b.rowBytes, dx, dy);
    QEV_XOR(b.ref, b.tr, b.diff, b.bw, b.bh, b.rowBytes);
    return QEV_CountNonZero(b.diff, b.bw, b.bh, b.rowBytes, tab, wx, wy, b.m);
}

/* Candidates (cx + ddx, cy + ddy), ddy outer and ddx inner from the top-left;
 * a count strictly below the best wins, so a tie keeps the earlier candidate.
 * When every candidate ties the window carries no information (flat or fully
 * clipped), and the centre is kept rather than the top-left corner, which
 * would make featureless frames and tiles drift by -r per level. */
Best scanSquare(const Call &c, const Bitmaps &b, const uint8_t *frame, int32_t cx, int32_t cy, int32_t r,
                int32_t wx, int32_t wy, int64_t start)
{
    Best best{cx, cy, start > INT32_MAX ? INT32_MAX : (int32_t)start};
    int32_t first = 0;
    bool any = false, allTie = true;
    for (int32_t ddy = -r; ddy <= r; ++ddy) {
        for (int32_t ddx = -r; ddx <= r; ++ddx) {
            const int32_t n = score(c, b, frame, cx + ddx, cy + ddy, wx, wy, r);
            if (!any) {
                first = n;
                any = true;
            } else if (n != first) {
                allTie = false;
            }
            if (n < best.count) best = Best{cx + ddx, cy + ddy, n};
        }
    }
    if (any && allTie) best = Best{cx, cy, first};
    return best;
}

/* Mosaic level of this level's bitmap, or -1 when the level is not
 * searched and only hands the shifts of the level below up. */
int32_t mosaicLevel(const Call &c, const Level &L, const int32_t inh[4])
{
    const int32_t P = c.h->lPyramidLevels;
    if (c.kind == kLocal) {
        const int32_t A = c.h->lAlignBlock;
        if (L.levels == P && L.w == A && L.h == A) return 2;
        if (L.levels == P - 1 && L.w == A / 2 && L.h == A / 2) return 1;
        return 0;
    }
    if (c.decimate) {
        if (L.levels <= 3) return 0;
        if (L.w == L.fullW) return -1;
        return tvh_imin(QEV_ShiftSize(L.w, L.h, 512), 3);
    }
    if (L.levels == P) {
        if (c.kind == kTwo) return -1;
        const bool small =
            tvh_iabs(inh[0]) <= 8 && tvh_iabs(inh[1]) <= 8 && tvh_iabs(inh[2]) <= 8 && tvh_iabs(inh[3]) <= 8;
        return small ? 2 : 1;
    }
    return L.levels == P - 1 ? 1 : 0;
}

bool zeroCheck(const Call &c, const Level &L, int32_t ix, int32_t iy)
{
    if (ix == 0 && iy == 0) return false;
    switch (c.kind) {
    case kThree: return L.levels > 0 && L.levels <= (c.decimate ? 4 : 1);
    case kTwo: return L.levels >= 1 && L.levels <= 4;
    default: return L.levels == 1;
    }
}

bool recurses(const Level &L) { return L.levels > 0 && L.w > 32 && L.h > 24; }

/* Main search around the inherited shift, then the square around zero when
 * the level asks for it. Returns the winner; *pCancel set on a cancel of
 * the report between the two (over frame of the three-frame form). */
Best searchFrame(const Call &c, const Level &L, const Bitmaps &b, const uint8_t *frame, int32_t ix, int32_t iy,
                 int32_t r, int32_t marginX, int32_t marginY, bool midReport, int32_t *pStatus)
{
    const int32_t wx = ix + ceilShift(marginX, L.s), wy = iy + ceilShift(marginY, L.s);
    const int64_t start = c.grad ? 8 * b.n : b.n;
    Best best = scanSquare(c, b, frame, ix, iy, r, wx, wy, start);
    if (midReport) {
        *pStatus = report(c);
        if (*pStatus != QEV_OK) return best;
    }
    if (zeroCheck(c, L, ix, iy)) {
        const Best z = scanSquare(c, b, frame, 0, 0, 1, wx, wy, start);
        if (z.count < best.count) best = z;
    }
    return best;
}

int32_t takeBitmaps(const Call &c, const Level &L, int32_t m, Bitmaps *b)
{
    std::memset(b, 0, sizeof(*b));
    b->m = m;
    b->bw = L.w >> m;
    b->bh = L.h >> m;
    if (b->bw < 0) b->bw = 0;
    if (b->bh < 0) b->bh = 0;
    b->rowBytes = c.grad ? b->bw : (b->bw + 7) >> 3;
    b->n = (int64_t)b->bw * b->bh;
    const size_t one = (size_t)b->rowBytes * (size_t)b->bh;
    const int count = c.kind == kTwo ? 4 : 5;
    uint8_t *base;
    if (c.kind == kLocal && c.arena && c.pOffset) {
        base = c.arena + *c.pOffset;
        *c.pOffset += (int32_t)(5 * one);
    } else {
        b->owned = tv_malloc(count * one + 1);
        if (!b->owned) return QEV_ERR_NOMEM;
        base = (uint8_t *)b->owned;
        std::memset(base, 0, count * one + 1);
    }
    uint8_t *p[5];
    for (int i = 0; i < count; ++i) p[i] = base + i * one;
    if (c.kind == kLocal) { /* carved in the order low, over, reference */
        b->low = p[0];
        b->over = p[1];
        b->ref = p[2];
        b->tr = p[3];
        b->diff = p[4];
    } else if (c.kind == kTwo) {
        b->ref = p[0];
        b->low = p[1];
        b->tr = p[2];
        b->diff = p[3];
    } else {
        b->ref = p[0];
        b->low = p[1];
        b->over = p[2];
        b->tr = p[3];
        b->diff = p[4];
    }
    return QEV_OK;
}

int32_t buildBitmaps(const Call &c, const Level &L, const Bitmaps &b)
{
    int32_t ch = 1, off = 0;
    if (c.kind == kLocal) {
        ch = L.packed == 1 ? 2 : 1;
    } else if (c.decimate && (c.format == QEV_FMT_YUYV || c.format == QEV_FMT_UYVY)) {
        ch = 2;
        off = c.format == QEV_FMT_UYVY ? 1 : 0;
    }
    const uint8_t *ref = L.ref + off, *low = L.low + off, *over = L.over ? L.over + off : nullptr;
    QEV_EXP_HANDLE *h = c.h;
    if (c.grad) {
        if (c.kind == kTwo)
            return QEV_ComputeBitmaps2Interleave_Grad(c.hMem, h, ref, low, L.s, L.fullW, L.fullH, L.fullPitch,
                                                      L.w, L.h, L.pitch, b.ref, b.low, b.bw, b.bh, b.rowBytes,
                                                      b.m, ch);
        return QEV_ComputeBitmaps3Interleave_Grad(c.hMem, h, ref, low, over, L.s, L.fullW, L.fullH, L.fullPitch,
                                                  L.w, L.h, L.pitch, b.ref, b.low, b.over, b.bw, b.bh,
                                                  b.rowBytes, b.m, ch);
    }
    switch (c.kind) {
    case kTwo:
        return QEV_ComputeBitmaps2Interleave(c.hMem, h, ref, low, L.s, L.fullW, L.fullH, L.fullPitch, L.w, L.h,
                                             L.pitch, b.ref, b.low, b.bw, b.bh, b.rowBytes, b.m, ch, c.pState);
    case kLocal:
        return QEV_ComputeBitmaps3InterleaveLocal(c.hMem, h, ref, low, over, L.s, L.fullW, L.fullH,
                                                  L.fullPitch, L.w, L.h, L.pitch, b.ref, b.low, b.over, b.bw,
                                                  b.bh, b.rowBytes, b.m, ch, c.pState, c.arena, c.pOffset,
                                                  c.selector);
    default:
        return QEV_ComputeBitmaps3Interleave(c.hMem, h, ref, low, over, L.s, L.fullW, L.fullH, L.fullPitch,
                                             L.w, L.h, L.pitch, b.ref, b.low, b.over, b.bw, b.bh, b.rowBytes,
                                             b.m, ch, c.pState);
    }
}

uint32_t pyramidBytes(int32_t w, int32_t h, int32_t levels)
{
    uint64_t total = (uint64_t)(w > 0 ? w : 0) * (uint64_t)(h > 0 ? h : 0);
    while (levels > 0 && w > 32 && h > 24) {
        w /= 2;
        h /= 2;
        --levels;
        total += (uint64_t)w * (uint64_t)h;
    }
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)total;
}

/* One level; res = dxLow, dyLow, dxOver, dyOver (dx, dy of the frame for the
 * two-frame form), written only on success. */
int32_t searchLevel(const Call &c, const Level &L, int32_t res[4])
{
    int32_t inh[4] = {0, 0, 0, 0};
    int32_t r = (c.kind == kThree && L.levels <= 0) ? 2 : 1;

    /* The level below. */
    if (recurses(L)) {
        Level child = L;
        child.levels = L.levels - 1;
        child.w = L.w / 2;
        child.h = L.h / 2;
        child.packed = 0;
        void *owned = nullptr;
        if (c.decimate) {
            child.s = L.s + 1;
            child.pitch = L.w / 2;
        } else {
            /* 2 x 2 mean copies, behind each plane when its owner made room
             * for them, else in memory of this call. */
            const uint32_t plane = (uint32_t)L.w * (uint32_t)L.h;
            const uint32_t chain = pyramidBytes(child.w, child.h, child.levels);
            const int planes = L.over ? 3 : 2;
            if (L.pitch == L.w && L.room >= plane && L.room - plane >= chain) {
                child.ref = L.ref + plane;
                child.low = L.low + plane;
                child.over = L.over ? L.over + plane : nullptr;
                child.room = L.room - plane;
            } else {
                owned = tv_malloc((size_t)chain * planes);
                if (!owned) return QEV_ERR_NOMEM;
                uint8_t *o = (uint8_t *)owned;
                child.ref = o;
                child.low = o + chain;
                child.over = L.over ? o + 2 * (size_t)chain : nullptr;
                child.room = chain;
            }
            QEV_CreateDownImage(L.ref, L.pitch, L.h, child.ref, child.w, child.h);
            QEV_CreateDownImage(L.low, L.pitch, L.h, child.low, child.w, child.h);
            if (L.over) QEV_CreateDownImage(L.over, L.pitch, L.h, child.over, child.w, child.h);
            child.fullW = child.w;
            child.fullH = child.h;
            child.fullPitch = child.pitch = child.w;
        }
        int32_t sub[4] = {0, 0, 0, 0};
        const int32_t st = searchLevel(c, child, sub);
        tv_free(owned);
        if (st != QEV_OK) return st;
        for (int i = 0; i < 4; ++i) inh[i] = sub[i] * 2;
        r = 1;
    }

    /* Level set-up. */
    const int32_t m = mosaicLevel(c, L, inh);
    if (m < 0) {
        for (int i = 0; i < 4; ++i) res[i] = inh[i];
        return QEV_OK;
    }
    const bool coarse = c.kind != kLocal && c.decimate && L.levels >= 4;
    if (coarse) {
        const int32_t st = report(c);
        if (st != QEV_OK) return st;
    }

    /* Bitmaps. */
    Bitmaps b;
    int32_t st = takeBitmaps(c, L, m, &b);
    if (st != QEV_OK) return st;
    st = buildBitmaps(c, L, b);
    if (st != QEV_OK) {
        tv_free(b.owned);
        return st;
    }

    const int32_t *mg = (c.kind == kLocal && c.selector) ? c.h->lCountMarginLocal : c.h->lCountMargin;
    int32_t out[4] = {0, 0, 0, 0};
    const int64_t cRef = setBits(c, b.ref, b);

    if (c.kind == kTwo) {
        /* The one frame: over pair of margins, one report per coarse level. */
        if (balanced(c, cRef, setBits(c, b.low, b), b.n) || L.levels > 2) {
            const Best f = searchFrame(c, L, b, b.low, inh[0], inh[1], r, mg[2], mg[3], false, &st);
            out[0] = f.dx;
            out[1] = f.dy;
        }
    } else {
        /* The low frame. */
        if (balanced(c, cRef, setBits(c, b.low, b), b.n) || L.levels > 2) {
            const Best f = searchFrame(c, L, b, b.low, inh[0], inh[1], r, mg[0], mg[1], false, &st);
            out[0] = f.dx;
            out[1] = f.dy;
        }
        /* The over frame; the second report of a coarse level comes
         * between its main search and its zero-neighbourhood check. */
        if (L.over && (balanced(c, cRef, setBits(c, b.over, b), b.n) || L.levels >= 3)) {
            const Best f = searchFrame(c, L, b, b.over, inh[2], inh[3], r, mg[2], mg[3],
                                       coarse && c.kind == kThree, &st);
            out[2] = f.dx;
            out[3] = f.dy;
        }
    }
    tv_free(b.owned);
    if (st != QEV_OK) return st;
    for (int i = 0; i < 4; ++i) res[i] = out[i];
    return QEV_OK;
}

bool usable(const QEV_EXP_HANDLE *h, const uint8_t *ref, const uint8_t *frame, const int32_t *pState)
{
    return h && h->pBitCountTable && ref && frame && pState;
}

/* A call of one form; the tile form always decimates and never uses
 * gradient maps, the others follow the handle. */
Call callOf(Kind kind, MHandle hMem, QEV_EXP_HANDLE *h, uint32_t format, int32_t *pState, QEV_PROCESSCB cb,
            void *user)
{
    Call c{};
    c.kind = kind;
    c.hMem = hMem;
    c.h = h;
    c.format = format;
    c.pState = pState;
    c.cb = cb;
    c.user = user;
    c.decimate = kind == kLocal || h->lPyramidSampleMode != 0;
    c.grad = kind != kLocal && h->lGradientBitmap != 0;
    return c;
}

/* Searches from level L and stores the offsets (low then over, or the one
 * frame's pair when the over outputs are null) only on success. */
int32_t searchInto(const Call &c, const Level &L, int32_t *dxA, int32_t *dyA, int32_t *dxB, int32_t *dyB)
{
    int32_t res[4];
    const int32_t st = searchLevel(c, L, res);
    if (st != QEV_OK) return st;
    *dxA = res[0];
    *dyA = res[1];
    if (dxB) *dxB = res[2];
    if (dyB) *dyB = res[3];
    return QEV_OK;
}

} // namespace

extern "C" {

uint32_t tvh_PyramidBytes(int32_t w, int32_t h, int32_t levels) { return pyramidBytes(w, h, levels); }

int32_t tvh_ShiftSearch3(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                         uint32_t format, int32_t s, int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                         int32_t hgt, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver,
                         int32_t *pDyOver, int32_t *pState, int32_t levels, QEV_PROCESSCB cb, void *user,
                         uint32_t planeBytes)
{
    if (!usable(h, pRef, pLow, pState) || !pDxLow || !pDyLow || !pDxOver || !pDyOver) return QEV_ERR_PARAM;
    const Call c = callOf(kThree, hMem, h, format, pState, cb, user);
    const Level L{pRef, pLow, pOver, planeBytes, s, fullW, fullH, fullPitch, w, hgt, pitch, levels, 0};
    return searchInto(c, L, pDxLow, pDyLow, pDxOver, pDyOver);
}

TVH_API int32_t QEV_DownSampleAlignment3Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                              uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t s,
                                              int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                                              int32_t h, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                              int32_t *pDxOver, int32_t *pDyOver, int32_t *pState,
                                              int32_t levels, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                              void *pUserData)
{
    (void)lReserved;
    return tvh_ShiftSearch3(hMem, pExpHandle, pRef, pLow, pOver, format, s, fullW, fullH, fullPitch, w, h, pitch,
                            pDxLow, pDyLow, pDxOver, pDyOver, pState, levels, fnCallback, pUserData, 0);
}

TVH_API int32_t QEV_DownSampleAlignment2Image(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                              uint8_t *pOther, uint32_t format, int32_t s, int32_t fullW,
                                              int32_t fullH, int32_t fullPitch, int32_t w, int32_t h,
                                              int32_t pitch, int32_t *pDx, int32_t *pDy, int32_t *pState,
                                              int32_t levels, int32_t lReserved, QEV_PROCESSCB fnCallback,
                                              void *pUserData)
{
    (void)lReserved;
    if (!usable(pExpHandle, pRef, pOther, pState) || !pDx || !pDy) return QEV_ERR_PARAM;
    const Call c = callOf(kTwo, hMem, pExpHandle, format, pState, fnCallback, pUserData);
    const Level L{pRef, pOther, nullptr, 0, s, fullW, fullH, fullPitch, w, h, pitch, levels, 0};
    return searchInto(c, L, pDx, pDy, nullptr, nullptr);
}

TVH_API int32_t QEV_DownSampleAlignment3ImageLocal(MHandle hMem, QEV_EXP_HANDLE *pExpHandle, uint8_t *pRef,
                                                   uint8_t *pLow, uint8_t *pOver, uint32_t format, int32_t s,
                                                   int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                                                   int32_t h, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow,
                                                   int32_t *pDxOver, int32_t *pDyOver, int32_t *pState,
                                                   int32_t levels, int32_t lPacked, uint8_t *pArena,
                                                   int32_t *pArenaOffset, int32_t lSelector, int32_t lUnused1,
                                                   int32_t lUnused2)
{
    (void)lUnused1;
    (void)lUnused2;
    if (!usable(pExpHandle, pRef, pLow, pState) || !pDxLow || !pDyLow || !pDxOver || !pDyOver)
        return QEV_ERR_PARAM;
    Call c = callOf(kLocal, hMem, pExpHandle, format, pState, nullptr, nullptr);
    c.arena = pArena;
    c.pOffset = pArenaOffset;
    c.selector = lSelector;
    const Level L{pRef, pLow, pOver, 0, s, fullW, fullH, fullPitch, w, h, pitch, levels, lPacked};
    return searchInto(c, L, pDxLow, pDyLow, pDxOver, pDyOver);
}

} // extern "C"
