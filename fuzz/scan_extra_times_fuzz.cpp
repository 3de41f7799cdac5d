// ScanExtraTimes on arbitrary extra fields: no read outside the block list, and only the result bits
// extra_times.h names (the low byte may carry the time-stamp block's own flag bits, 0x100 the ids).
#include <stdlib.h>
#include <string.h>

#include "engine/extra_times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    unsigned mode = data[0];
    // An exact-size heap copy, so that the address sanitizer sees any read past the end.
    size_t n = size - 1;
    uint8_t* extra = (uint8_t*)malloc(n ? n : 1);
    memcpy(extra, data + 1, n);
    UnixTimes times = {0, 0, 0};
    OwnerIds ids = {0, 0};
    uint32_t dos = (mode & 4) ? 0x00210000u : 0x58CF6000u;
    unsigned r =
        ScanExtraTimes(extra, (unsigned)n, mode & 1, dos, (mode & 2) ? nullptr : &times, (mode & 8) ? nullptr : &ids);
    if (r & ~0x1FFu) {
        abort();
    }
    if ((mode & 8) && (r & 0x100)) {
        abort();  // no ids without somewhere to put them
    }
    if ((mode & 2) && (r & 0xFF)) {
        abort();  // no times without somewhere to put them
    }
    free(extra);
    return 0;
}
