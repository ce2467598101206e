/* Both roads run stage by stage through the engine's own stage entries, in
 * the order and on the threads the road drivers use, with each stage timed
 * and the heap sampled at every stage boundary and progress report: the
 * per-stage figures of the stage benchmark and of tools/tervane_stage_times. */
#ifndef TERVANE_TESTS_SUPPORT_STAGE_RUNS_H
#define TERVANE_TESTS_SUPPORT_STAGE_RUNS_H

#include <cstddef>
#include <cstdint>

#include "tervane_hdr.h"

namespace tvtest {

const int kMaxStages = 8;

struct StageTimes {
    int count = 0;
    const char *name[kMaxStages] = {};
    double seconds[kMaxStages] = {};
    double peakExtraMiB = 0; /* heap above the level before the run */
};

/* Heap in use now, small blocks and mapped ones alike. */
size_t heapInUse();

/* One plain-road run (as mode 1) on the three frames, the result into
 * in[2]'s record; strength and brightness as in QEV_PARAM. */
int32_t runPlainStages(OSKV_OFFSCREEN in[3], int32_t strength, int32_t brightness, StageTimes *t);

/* One tone-road run (as mode 2, strength below 50). */
int32_t runToneStages(OSKV_OFFSCREEN in[3], int32_t strength, int32_t brightness, StageTimes *t);

} // namespace tvtest

#endif
