/* Vision toolkit memory and headers: the 32-byte aligned allocator over the
 * pool, the matrix and image headers, their data blocks and views. Every
 * size product taken from a header is formed in 64 bits and refused beyond
 * the allocator's own limit, so a huge width can never wrap into a small
 * block followed by large writes. */
#include <stdint.h>
#include <string.h>

#include "tervane_hdr.h"
#include "vision/vision_internal.h"

// Indexed by the low five type bits: bits 0 to 2 are the depth code, bits 3 and 4 the channel
// count less one. Type 18 is depth code 2 with 3 channels, so 6 bytes. Depth code 7 has size 0,
// which gives an empty row and makes QEV_cmCreateMatHeader refuse it.
TVH_API extern const int32_t icmPixSize[32] = {
    1, 1, 2, 2, 4,  4,  8,  0, 2, 2, 4, 4, 8,  8,  16, 0, /* 1 and 2 channels */
    3, 3, 6, 6, 12, 12, 24, 0, 4, 4, 8, 8, 16, 16, 32, 0, /* 3 and 4 channels */
};

// Indexed as in QEV_cmGetMat, by bits per channel divided by 4, plus one when the depth's top bit
// is set: 8 gives entry 2 and code 0, 16 with the top bit gives entry 5 and code 3. Entries of -1
// have no element type, and the image gets no view.
TVH_API extern const int8_t icmDepthToType[18] = {-1, -1, 0, 1, 2, 3, -1, -1, 5, 4, -1, -1, -1, -1, -1, -1, 6, -1};

namespace {

const uint32_t kMatHead = QEV_CM_MAGIC | QEV_CM_CONTINUOUS;

} // namespace

/* The block's offset from the pool's address is kept in the 32-bit word just
 * below the returned address (it is 5 to 36 bytes, so the word always fits),
 * which works for any pointer width. */
TVH_API void *QEV_cmAlloc(MHandle hMem, uint32_t lSize)
{
    if (lSize > TVV_MAX_BYTES) return nullptr;
    // The offset below is at most 36, so 36 extra bytes hold the alignment gap and its word. From
    // 4096 bytes on, 32 more stay spare behind the block.
    const uint32_t extra = lSize < 4096 ? 36 : 68;
    uint8_t *raw = (uint8_t *)MMemAlloc(hMem, (size_t)lSize + extra);
    if (!raw) return nullptr;
    // Example: raw 0x1010 plus 36 is 0x1034, rounded down to 0x1020, offset 16. Adding 36 rather
    // than 31 leaves room for the offset word even when raw is itself just below a boundary.
    uint8_t *p = (uint8_t *)(((uintptr_t)raw + 36) & ~(uintptr_t)31);
    const uint32_t off = (uint32_t)(p - raw);
    memcpy(p - 4, &off, sizeof off);
    return p;
}

TVH_API void QEV_cmFree(MHandle hMem, void **pp)
{
    // Releasing an empty pointer does nothing, and the caller's pointer is cleared at the end, so
    // a repeated call through it is harmless.
    if (!pp || !*pp) return;
    uint8_t *p = (uint8_t *)*pp;
    uint32_t off;
    // Reads the word QEV_cmAlloc stored, so a pointer from elsewhere, or one moved into the block,
    // must not be passed here.
    memcpy(&off, p - 4, sizeof off);
    MMemFree(hMem, p - off);
    *pp = nullptr;
}

/* ---- matrix headers ------------------------------------------------------ */

TVH_API cmMat *QEV_cmCreateMatHeader(MHandle hMem, int32_t rows, int32_t cols, uint32_t type)
{
    if (rows < 1 || cols < 1) return nullptr;
    const int64_t row = (int64_t)cols * icmPixSize[type & 31];
    if (row < 1 || row > (int64_t)TVV_MAX_BYTES) return nullptr;
    cmMat *m = (cmMat *)QEV_cmAlloc(hMem, sizeof(cmMat));
    if (!m) return nullptr;
    m->type = (type & 31) | kMatHead;
    // A single row has no next row to step to, so its step is 0; QEV_cmInitMatHeader keeps the
    // same rule.
    m->step = rows == 1 ? 0 : (int32_t)row;
    m->refcount = nullptr;
    m->data = nullptr;
    m->rows = rows;
    m->cols = cols;
    return m;
}

TVH_API cmMat *QEV_cmInitMatHeader(cmMat *header, int32_t rows, int32_t cols, uint32_t type, void *data,
                                   int32_t step)
{
    if (!header || rows < 1 || cols < 1) return nullptr;
    int64_t packed = (int64_t)cols * icmPixSize[type & 31];
    if (packed > (int64_t)TVV_MAX_BYTES) return nullptr;
    if (rows == 1) packed = 0;
    header->rows = rows;
    header->cols = cols;
    header->data = (uint8_t *)data;
    header->type = (type & 31) | QEV_CM_MAGIC;
    // A null count marks the data as borrowed: QEV_cmDecRefData then detaches it without freeing
    // it.
    header->refcount = nullptr;
    // Both values ask for tightly packed rows.
    if (step == 0 || step == 0x7FFFFFFF) {
        header->step = (int32_t)packed;
        header->type |= QEV_CM_CONTINUOUS;
        return header;
    }
    if (rows == 1) step = 0;
    // A shorter step would make rows overlap. Ten columns of 3 bytes pack to 30: step 30 is
    // continuous, step 32 is accepted but leaves the flag off.
    if (step < packed) return nullptr;
    header->step = step;
    if (step == packed) header->type |= QEV_CM_CONTINUOUS;
    return header;
}

TVH_API int32_t QEV_cmCreateData(MHandle hMem, void *header)
{
    if (!header) return QEV_CM_BADARG;
    if (tvv_isMat(header)) {
        cmMat *m = (cmMat *)header;
        // Existing data is refused rather than replaced, since overwriting the pointer would lose
        // its block.
        if (m->data) return QEV_CM_BADARG;
        // The 36 bytes are 32 ahead of the rows, with the reference count in the first word, and 4
        // spare. A total of 36 or less means the rows hold nothing.
        const int64_t bytes = tvv_rowBytes(m) * m->rows + 36;
        if (m->rows < 1 || bytes <= 36 || bytes > (int64_t)TVV_MAX_BYTES) return QEV_CM_NULLPTR;
        uint8_t *block = (uint8_t *)QEV_cmAlloc(hMem, (uint32_t)bytes);
        if (!block) return QEV_CM_NULLPTR;
        const int32_t one = 1;
        memcpy(block, &one, sizeof one);
        m->refcount = (int32_t *)block;
        m->data = block + 32; /* the block is 32-byte aligned: the rows start one boundary in */
        return 0;
    }
    if (tvv_isImage(header)) {
        cmImage *im = (cmImage *)header;
        if (im->data) return QEV_CM_BADARG;
        if (im->dataSize < 0) return QEV_CM_NULLPTR;
        uint8_t *block = (uint8_t *)QEV_cmAlloc(hMem, (uint32_t)im->dataSize);
        if (!block) return QEV_CM_NULLPTR;
        im->data = block;
        im->dataBlock = block;
        return 0;
    }
    return QEV_CM_BADARG;
}

TVH_API cmMat *QEV_cmCreateMat(MHandle hMem, int32_t rows, int32_t cols, uint32_t type)
{
    cmMat *m = QEV_cmCreateMatHeader(hMem, rows, cols, type);
    // All or nothing: the release also sets m to null, which is then returned.
    if (m && QEV_cmCreateData(hMem, m) != 0) QEV_cmReleaseMat(hMem, &m);
    return m;
}

void QEV_cmDecRefData(MHandle hMem, cmMat *header)
{
    if (!tvv_isMat(header) || !header->data) return;
    header->data = nullptr;
    if (header->refcount && --*header->refcount == 0) {
        // The count sits at the start of the block, so its address is the one to free.
        void *block = header->refcount;
        QEV_cmFree(hMem, &block);
    }
    header->refcount = nullptr;
}

TVH_API void QEV_cmReleaseMat(MHandle hMem, cmMat **header)
{
    if (!header || !tvv_isMat(*header)) return;
    cmMat *m = *header;
    *header = nullptr;
    // The data goes first, because its count is reached through the header.
    QEV_cmDecRefData(hMem, m);
    void *p = m;
    QEV_cmFree(hMem, &p);
}

/* ---- image headers ------------------------------------------------------- */

TVH_API cmImage *QEV_cmInitImageHeader(cmImage *header, int32_t width, int32_t height, uint32_t depth,
                                       int32_t channels, int32_t reserved, int32_t align)
{
    if (!header) return nullptr;
    memset(header, 0, sizeof *header);
    header->headerSize = 40;
    // The top bit of depth is a flag, not part of the bit count.
    const uint32_t bits = depth & 0x7FFFFFFFu;
    if (width < 0 || height < 0) return nullptr;
    if (depth != 1 && bits != 8 && bits != 16 && bits != 32) return nullptr;
    /* more than four channels has no element type: its view would alias a
     * narrower one */
    if (channels < 0 || channels > 4) return nullptr;
    if (align != 4 && align != 8) return nullptr;
    if (channels == 0) channels = 1;
    // Rounds up to whole bytes, then to the alignment: 10 pixels of 3 channels at 8 bits take 30
    // bytes and a step of 32. The mask works because align is a power of two.
    const int64_t packed = ((int64_t)width * channels * bits + 7) >> 3;
    const int64_t rowStep = (packed + align - 1) & ~(int64_t)(align - 1);
    // The row is tested first: a row can reach about 2^35 bytes, and its product with the height
    // could then exceed 64 bits.
    if (rowStep > (int64_t)TVV_MAX_BYTES || rowStep * height > (int64_t)TVV_MAX_BYTES) return nullptr;
    header->width = width;
    header->depth = depth;
    header->channels = channels;
    header->height = height;
    header->reserved = reserved;
    header->rowStep = (int32_t)rowStep;
    header->dataSize = (int32_t)(rowStep * height);
    return header;
}

TVH_API cmImage *QEV_cmCreateImageHeader(MHandle hMem, int32_t width, int32_t height, uint32_t depth,
                                         int32_t channels)
{
    void *p = QEV_cmAlloc(hMem, sizeof(cmImage));
    if (!p) return nullptr;
    if (!QEV_cmInitImageHeader((cmImage *)p, width, height, depth, channels, 0, 4)) {
        QEV_cmFree(hMem, &p);
        return nullptr;
    }
    return (cmImage *)p;
}

TVH_API cmImage *QEV_cmCreateImage(MHandle hMem, int32_t width, int32_t height, uint32_t depth, int32_t channels)
{
    cmImage *im = QEV_cmCreateImageHeader(hMem, width, height, depth, channels);
    if (im && QEV_cmCreateData(hMem, im) != 0) QEV_cmReleaseImage(hMem, &im);
    return im;
}

TVH_API void QEV_cmReleaseImageHeader(MHandle hMem, cmImage **header)
{
    if (!header || !*header) return;
    // Frees the header alone; pixel data it points to stays allocated.
    void *p = *header;
    *header = nullptr;
    QEV_cmFree(hMem, &p);
}

TVH_API void QEV_cmReleaseImage(MHandle hMem, cmImage **header)
{
    if (!header || !*header) return;
    cmImage *im = *header;
    *header = nullptr;
    QEV_cmReleaseData(hMem, im);
    void *p = im;
    QEV_cmFree(hMem, &p);
}

/* ---- either kind --------------------------------------------------------- */

/* An image's data go back through dataBlock, the block the toolkit made:
 * pixels a caller hung on `data` are not the toolkit's to free. */
TVH_API void QEV_cmReleaseData(MHandle hMem, void *header)
{
    if (tvv_isMat(header)) {
        QEV_cmDecRefData(hMem, (cmMat *)header);
    } else if (tvv_isImage(header)) {
        cmImage *im = (cmImage *)header;
        // Taken before the field is cleared. It is null when the toolkit made no block, and
        // QEV_cmFree then does nothing.
        void *block = im->dataBlock;
        im->data = nullptr;
        im->dataBlock = nullptr;
        QEV_cmFree(hMem, &block);
    }
}

TVH_API cmMat *QEV_cmGetMat(void *header, cmMat *view)
{
    if (!header || !view) return nullptr;
    // A matrix comes back as itself and view stays untouched, so callers must use the returned
    // pointer, not view.
    if (tvv_isMat(header)) return (cmMat *)header;
    if (!tvv_isImage(header)) return nullptr;
    const cmImage *im = (const cmImage *)header;
    if (im->channels < 1 || im->channels > 4) return nullptr;
    const uint32_t idx = ((im->depth & 255u) >> 2) + (im->depth >> 31);
    if (idx >= sizeof icmDepthToType) return nullptr;
    const int32_t code = icmDepthToType[idx];
    if (code < 0) return nullptr;
    // The type is the depth code plus 8 for each channel beyond the first: 16-bit with 3 channels
    // is 2 + 16 = 18. The view shares the image's pixels without owning them, so it must not
    // outlive them.
    return QEV_cmInitMatHeader(view, im->height, im->width, (uint32_t)(code + 8 * im->channels - 8), im->data,
                               im->rowStep);
}

TVH_API cmSize QEV_cmGetSize(const void *header)
{
    // A header of neither kind reports 0 x 0.
    cmSize s = {0, 0};
    if (tvv_isMat(header)) {
        s.width = ((const cmMat *)header)->cols;
        s.height = ((const cmMat *)header)->rows;
    } else if (tvv_isImage(header)) {
        s.width = ((const cmImage *)header)->width;
        s.height = ((const cmImage *)header)->height;
    }
    return s;
}
