// Image list: a doubly linked list of pool copies of images, each with an
// optional mask copy and two caller tags, walked through a cursor. An insert
// builds its node completely before linking it, so a failure gives back
// everything it took and leaves the list as it was; a removal never leaves
// the cursor on a released node.
#include <stddef.h>
#include <stdint.h>

#include "core/image_record.h"

namespace {

void releaseNode(QEV_IMAGENODE *n, MHandle hMem)
{
    if (n->pMask) MMemFree(hMem, n->pMask);
    QEV_FreeImage_UKL(&n->pImage, hMem);
    MMemFree(hMem, n);
}

// A node holding a copy of the image (or of the rectangle of it) and of the
// mask; null with *st set when any step fails.
QEV_IMAGENODE *makeNode(const OSKV_OFFSCREEN *img, const uint8_t *mask, const QEV_RECT *rect, int32_t tag1,
                        int32_t tag2, MHandle hMem, int32_t *st)
{
    auto *n = (QEV_IMAGENODE *)MMemAlloc(hMem, sizeof(QEV_IMAGENODE));
    if (!n) {
        *st = QEV_ERR_NOMEM;
        return nullptr;
    }
    MMemSet(n, 0, sizeof(*n));
    n->lTag1 = tag1;
    n->lTag2 = tag2;
    const int32_t w = rect ? rect->right - rect->left : img->width;
    const int32_t h = rect ? rect->bottom - rect->top : img->height;
    *st = QEV_CreateImage_UKL(&n->pImage, w, h, img->u32PixelArrayFormat, hMem);
    if (*st == QEV_OK)
        *st = rect ? QEV_CopyImageROI_UKL(n->pImage, nullptr, img, rect) : QEV_CopyImage_UKL(n->pImage, img);
    if (*st == QEV_OK && mask) {
        const size_t bytes = (size_t)(img->width > 0 ? img->width : 0) * (size_t)(img->height > 0 ? img->height : 0);
        n->pMask = (uint8_t *)MMemAlloc(hMem, bytes ? bytes : 1);
        if (n->pMask) MMemCpy(n->pMask, mask, bytes);
        else *st = QEV_ERR_NOMEM;
    }
    if (*st != QEV_OK) {
        releaseNode(n, hMem);
        return nullptr;
    }
    return n;
}

void append(QEV_IMAGELINK *l, QEV_IMAGENODE *n)
{
    n->pPrev = l->pLast;
    if (l->pLast) l->pLast->pNext = n;
    else l->pFirst = n;
    l->pLast = n;
    l->lCount += 1;
}

// Shared body of the two getters: step is +1 forwards, -1 backwards.
int32_t getCurrent(QEV_IMAGELINK *l, OSKV_OFFSCREEN **img, uint8_t **mask, int32_t *tags, int step)
{
    if (!l || !l->pCurrent) return 0;
    QEV_IMAGENODE *n = l->pCurrent;
    if (img) *img = n->pImage;
    if (mask) *mask = n->pMask;
    if (tags) {
        tags[0] = n->lTag1;
        tags[1] = n->lTag2;
    }
    l->pCurrent = step > 0 ? n->pNext : n->pPrev;
    return 1;
}

} // namespace

extern "C" {

TVH_API int32_t QEV_InsertImageToLink_UKL(QEV_IMAGELINK *pLink, const OSKV_OFFSCREEN *pImg, const uint8_t *pMask,
                                          int32_t lTag1, int32_t lTag2, MHandle hMem)
{
    if (!pLink || !pImg) return QEV_ERR_PARAM;
    int32_t st;
    QEV_IMAGENODE *n = makeNode(pImg, pMask, nullptr, lTag1, lTag2, hMem, &st);
    if (!n) return st;
    append(pLink, n);
    return QEV_OK;
}

TVH_API int32_t QEV_InsertImageToLinkROI_UKL(QEV_IMAGELINK *pLink, const OSKV_OFFSCREEN *pImg,
                                             const uint8_t *pMask, const QEV_RECT *pRect, int32_t lTag1,
                                             int32_t lTag2, MHandle hMem)
{
    if (!pLink || !pImg || !pRect) return QEV_ERR_PARAM;
    int32_t st;
    QEV_IMAGENODE *n = makeNode(pImg, pMask, pRect, lTag1, lTag2, hMem, &st);
    if (!n) return st;
    const bool wasEmpty = pLink->pFirst == nullptr;
    append(pLink, n);
    if (wasEmpty) pLink->pCurrent = n;
    return QEV_OK;
}

TVH_API void SetCurrentImageToFirstOne_UKL(QEV_IMAGELINK *pLink)
{
    if (pLink) pLink->pCurrent = pLink->pFirst;
}

TVH_API void SetCurrentImageToLastOne_UKL(QEV_IMAGELINK *pLink)
{
    if (pLink) pLink->pCurrent = pLink->pLast;
}

TVH_API int32_t GetCurrentImage_UKL(QEV_IMAGELINK *pLink, OSKV_OFFSCREEN **ppImg, uint8_t **ppMask,
                                    int32_t *pTags)
{
    return getCurrent(pLink, ppImg, ppMask, pTags, 1);
}

TVH_API int32_t GetCurrentImageINV_UKL(QEV_IMAGELINK *pLink, OSKV_OFFSCREEN **ppImg, uint8_t **ppMask,
                                       int32_t *pTags)
{
    return getCurrent(pLink, ppImg, ppMask, pTags, -1);
}

TVH_API int32_t RemoveFirstImage_UKL(QEV_IMAGELINK *pLink, MHandle hMem)
{
    if (!pLink || !pLink->pFirst) return QEV_OK;
    QEV_IMAGENODE *n = pLink->pFirst, *next = n->pNext;
    releaseNode(n, hMem);
    pLink->pFirst = next;
    pLink->pCurrent = next;
    if (next) next->pPrev = nullptr;
    else pLink->pLast = nullptr;
    pLink->lCount -= 1;
    return QEV_OK;
}

TVH_API int32_t RemoveLastImage_UKL(QEV_IMAGELINK *pLink, MHandle hMem)
{
    if (!pLink || !pLink->pLast) return QEV_OK;
    QEV_IMAGENODE *n = pLink->pLast, *prev = n->pPrev;
    // The cursor on the removed node goes past the end.
    if (pLink->pCurrent == n) pLink->pCurrent = nullptr;
    releaseNode(n, hMem);
    pLink->pLast = prev;
    if (prev) {
        prev->pNext = nullptr;
    } else {
        pLink->pFirst = nullptr;
        pLink->pCurrent = nullptr;
    }
    pLink->lCount -= 1;
    return QEV_OK;
}

TVH_API QEV_IMAGELINK *QEV_FreeImageLink_UKL(QEV_IMAGELINK *pLink, MHandle hMem)
{
    if (!pLink) return pLink;
    QEV_IMAGENODE *n = pLink->pFirst;
    while (n) {
        QEV_IMAGENODE *next = n->pNext;
        releaseNode(n, hMem);
        n = next;
    }
    pLink->lCount = 0;
    pLink->pFirst = pLink->pCurrent = pLink->pLast = nullptr;
    return pLink;
}

TVH_API int32_t QEV_IsImageEqual_UKL(const OSKV_OFFSCREEN *pA, const OSKV_OFFSCREEN *pB)
{
    return pA && pB && pA->width == pB->width && pA->height == pB->height &&
           pA->u32PixelArrayFormat == pB->u32PixelArrayFormat;
}

} // extern "C"
