// The extra field's times and owner: the blocks that carry Unix times (the extended time stamp 0x5455,
// the older Unix blocks 0x000D and 0x5855) and owner ids (0x7855 and the older blocks), scanned into
// the times a member's file receives.
#ifndef ZAVVO_ENGINE_EXTRA_TIMES_H
#define ZAVVO_ENGINE_EXTRA_TIMES_H

#include <stdint.h>

#include "engine/internal.h"

// Result bits of ScanExtraTimes. The low byte is the time stamp block's flag byte as stored (its bits
// 3 to 7 may be set too); 0x100 the ids.
enum { kExtraModTime = 1, kExtraAccessTime = 2, kExtraCreateTime = 4, kExtraIds = 0x100 };
struct UnixTimes {
    int32_t access;
    int32_t modification;
    int32_t creation;
};
struct OwnerIds {
    uint16_t user;
    uint16_t group;
};
// The times and ids of the extra field's blocks, later blocks over earlier ones; central: the field is
// a central directory copy, whose time stamp block carries the modification time only. A negative time
// counts only when the member's DOS time is the 1980 epoch (a DOS time cannot hold an earlier moment).
// Null times or ids: those are not wanted.
unsigned ScanExtraTimes(const uint8_t* extra,
                        unsigned length,
                        int central,
                        uint32_t dosDateTime,
                        UnixTimes* times,
                        OwnerIds* ids);

#endif
