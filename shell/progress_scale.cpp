// The progress bar's scale: the bar takes a 16-bit range, so the byte counts are shifted into it.
#include "shell/progress_scale.h"

unsigned ProgressShift(uint32_t total) {
    unsigned shift = 10;
    while ((total >> shift) > 0xFFFF) {
        ++shift;
    }
    return shift;
}

unsigned ProgressPosition(uint32_t count, uint32_t total, unsigned shift) {
    if (count > total) {
        count = total;
    }
    return count >> shift;
}
