/* Coarse-to-fine shift search, internal entry for callers that own tile
 * buffers with room for the 2 x 2 pyramid behind each plane. */
#ifndef TERVANE_ALIGN_SHIFT_SEARCH_H
#define TERVANE_ALIGN_SHIFT_SEARCH_H

#include "core/engine_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes a w x h gray tile needs for itself and the halved copies the copy
 * mode of the search writes behind it (levels as the search recurses). */
uint32_t tvh_PyramidBytes(int32_t w, int32_t h, int32_t levels);

/* Same as QEV_DownSampleAlignment3Image, but in copy mode the halved copies
 * are written behind each plane when planeBytes (the room from each plane's
 * start) holds them and the pitch equals the width, and into memory of the
 * call otherwise. The exported entry passes 0: it cannot know the room of a
 * caller's plane, so it never writes behind one. */
int32_t tvh_ShiftSearch3(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                         uint32_t format, int32_t s, int32_t fullW, int32_t fullH, int32_t fullPitch, int32_t w,
                         int32_t hgt, int32_t pitch, int32_t *pDxLow, int32_t *pDyLow, int32_t *pDxOver,
                         int32_t *pDyOver, int32_t *pState, int32_t levels, QEV_PROCESSCB cb, void *user,
                         uint32_t planeBytes);

/* The whole-frame search of the global alignment, shared by the staged and
 * the single-thread alignment: the luminance check decides which frames need
 * a search (the over frame also wherever the block weights can give it
 * weight), then one search of L levels fills g = {dxLow, dyLow, dxOver,
 * dyOver} and the threshold state. The check's failure is returned (with
 * lPyramidSampleMode reset); the search's own status goes to *pSearchSt. */
int32_t tvh_GlobalShiftSearch(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                              uint32_t format, int32_t W, int32_t H, int32_t pitch, int32_t L, int32_t g[4],
                              int32_t *pState, int32_t *pSearchSt, QEV_PROCESSCB cb, void *user);

/* The residual shifts r = {dxLow, dyLow, dxOver, dyOver} of the B x B tile
 * whose reference corner is (x, y), B = lAlignBlock: gray crops of the
 * reference and of the low and over frames moved by their global offsets g,
 * searched in copy mode with the pyramid behind each crop. The crops are
 * laid out low, over, reference from crop0, cropStride bytes apart (the over
 * crop is unused without an over frame). */
int32_t tvh_TileResidual(MHandle hMem, QEV_EXP_HANDLE *h, uint8_t *pRef, uint8_t *pLow, uint8_t *pOver,
                         uint32_t format, int32_t W, int32_t H, int32_t pitch, const int32_t g[4], int32_t x,
                         int32_t y, uint8_t *crop0, uint32_t cropStride, int32_t *pState, QEV_PROCESSCB cb,
                         void *user, int32_t r[4]);

#ifdef __cplusplus
}
#endif

#endif
