/* A file that asks for the engine's internal interface and the entry points'
 * variables through tervane_hdr.h: the subsystem headers come along and
 * their names resolve against the installed library. */
#define TERVANE_HDR_INTERNAL 1
#define TVH_ENTRY_VARIABLES 1
#include "tervane_hdr.h"

int main(void)
{
    /* A table of core.h, functions of exposure.h and vision.h, a variable. */
    return QEV_Bit_Table[255] == 8 && QEV_ShiftBitSize(1) == 0 && QEV_GetHammingDist(NULL, NULL) == 256 &&
                   lPerformace == 2
               ? 0
               : 1;
}
