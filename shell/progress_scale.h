// The progress bar's scale (portable, tested natively).
#ifndef ZAVVO_SHELL_PROGRESS_SCALE_H
#define ZAVVO_SHELL_PROGRESS_SCALE_H

#include <stdint.h>

// The progress bar takes a 16-bit range: the shift (10 or more, so the unit is at least a KiB) that
// brings total into 0..65535.
unsigned ProgressShift(uint32_t total);

// The bar position for count bytes at that shift, never beyond the range of total.
unsigned ProgressPosition(uint32_t count, uint32_t total, unsigned shift);

#endif
