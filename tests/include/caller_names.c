/* A camera application written in C99 with names of its own at file scope
 * that the library also exports (`ret`, `i`): tervane_hdr.h alone must
 * declare none of them, and everything a caller needs to run the engine on
 * frames it builds itself must be in that one header. Builds image records
 * for a small NV12 bracket, runs the engine API on it and checks that the
 * result differs from the middle frame. */
#include <stdio.h>
#include <string.h>

#include "tervane_hdr.h"

static int ret;
static int i;

enum { W = 256, H = 192 };

/* A textured ramp seen k stops brighter per frame, clipped at 255. */
static void render(OSKV_OFFSCREEN *img, int k)
{
    int x, y;
    for (y = 0; y < H; ++y)
        for (x = 0; x < W; ++x) {
            int v = ((x + y) * 200 / (W + H) + ((x / 8 + y / 8) & 1) * 24 + 8) << k >> 1;
            img->ppu8Plane[0][(size_t)y * img->pitch[0] + x] = (uint8_t)(v > 255 ? 255 : v);
        }
    memset(img->ppu8Plane[1], 128, (size_t)img->pitch[1] * (H / 2));
}

int main(void)
{
    OSKV_OFFSCREEN *frames[3] = {NULL, NULL, NULL}, *mid = NULL;
    OSKV_OFFSCREEN in[3], out[3];
    QEV_EXP_HANDLE *h = NULL;
    QEV_PARAM param = {25, 0};
    QEV_RECT rect = {0, 0, 0, 0};
    long changed = 0;
    int x, y;

    const QEV_VERSION *v = QEV_GetVersion();
    if (!v || strcmp(v->Version, "Tervane_HDR_2.0.12000.10") != 0) return 1;

    for (i = 0; i < 3; ++i) {
        ret = QEV_CreateImage_UKL(&frames[i], W, H, QEV_FMT_NV12, NULL);
        if (ret != QEV_OK) goto done;
        render(frames[i], i);
        /* The engine takes records by value; describe the same planes again
         * as a caller wrapping its own buffers would. */
        memset(&in[i], 0, sizeof in[i]);
        ret = QEV_SetImage_UKL(&in[i], W, H, QEV_FMT_NV12, frames[i]->ppu8Plane, frames[i]->pitch);
        if (ret != QEV_OK) goto done;
    }
    ret = QEV_CloneImage_UKL(&mid, frames[1], NULL);
    if (ret != QEV_OK) goto done;
    memcpy(out, in, sizeof out);

    ret = QEV_EXP_Init(NULL, 0, &h);
    if (ret == QEV_OK)
        ret = QEV_RunAlignHighDynamicRangeImage(NULL, h, in, 3, out, 2, &param, 2, NULL, &rect);
    if (h && QEV_EXP_Uninit(NULL, h) != QEV_OK && ret == QEV_OK) ret = -1;
    if (ret != QEV_OK) goto done;

    /* The tone road leaves the result in output record 2, frame 2's planes. */
    for (y = 0; y < H; ++y)
        for (x = 0; x < W; ++x)
            changed += out[2].ppu8Plane[0][(size_t)y * out[2].pitch[0] + x] !=
                       mid->ppu8Plane[0][(size_t)y * mid->pitch[0] + x];
    printf("run status %d, crop {%d, %d, %d, %d}, %ld of %d luma samples differ from the middle frame\n", ret,
           (int)rect.left, (int)rect.top, (int)rect.right, (int)rect.bottom, changed, W * H);
    if (changed == 0 || rect.right <= rect.left || rect.bottom <= rect.top) ret = -1;

done:
    if (ret != QEV_OK) printf("failed with status %d\n", ret);
    for (i = 0; i < 3; ++i) QEV_FreeImage_UKL(&frames[i], NULL);
    QEV_FreeImage_UKL(&mid, NULL);
    return ret == QEV_OK ? 0 : 1;
}
