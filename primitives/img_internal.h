/* Private pieces of the img record family: the L*a*b* tables and the
 * integral-row cache the guided filters share. */
#ifndef TERVANE_PRIMITIVES_IMG_INTERNAL_H
#define TERVANE_PRIMITIVES_IMG_INTERNAL_H

#include <cstdint>

#include "tervane_hdr.h"

extern "C" {
/* 256 cube-root levels (142..1024) and 1025 L* bytes. */
extern const int32_t tvi_LabCubeRoot[256];
extern const int32_t tvi_LabLightness[1025];
}

#endif
