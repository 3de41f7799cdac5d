// Scanning an extra field for Unix times and owner ids: one routine for each kind of block, called by
// one loop over the field's blocks.
#include "engine/extra_times.h"

#include "engine/zip_records.h"

namespace {

// Every block: tag (2), size of its data (2), the data.
enum { kBlockTag = 0, kBlockSize = 2, kBlockHeaderSize = 4 };

// Offsets in a block's data.
enum {
    // Extended time stamp (0x5455): a flag byte, then the times it names, 4 bytes each, in the order
    // modification, access, creation (a central block stops after the modification time).
    kStampFlags = 0,
    kStampFirstTime = 1,
    kTimeSize = 4,
    // New Unix ids (0x7855): user and group, 2 bytes each.
    kIdsUser = 0,
    kIdsGroup = 2,
    kIdsSize = 4,
    // The older Unix blocks (0x000D, 0x5855): access and modification time, then user and group.
    kOldAccess = 0,
    kOldModification = 4,
    kOldTimesSize = 8,
    kOldUser = 8,
    kOldGroup = 10,
    kOldIdsSize = 12,
};

// The result bits that stand for times: the time stamp block's whole flag byte.
const unsigned kTimeBits = 0xFFu;

// One scan of an extra field.
struct ExtraScan {
    unsigned result;      // result bits so far
    int newFormSeen;      // a time stamp or new ids block came: the older Unix blocks no longer count
    int negativeAllowed;  // a negative modification time was taken: other negative times count too
    int central;
    uint32_t dosDateTime;
    UnixTimes* times;
    OwnerIds* ids;
};

// The times found so far are dropped (a later kind of block replaces them, or a refused modification
// time leaves the others without meaning); the ids stay.
void ForgetTimesFound(ExtraScan* s) {
    s->result &= ~kTimeBits;
}

// A negative modification time is taken only when the DOS time is the 1980 epoch: then the DOS time
// could not hold the real one. Answers whether the time may stand.
bool AllowModificationTime(ExtraScan* s, int32_t modification) {
    if (modification >= 0) {
        return true;
    }
    s->negativeAllowed = s->dosDateTime == kDosTimeEpoch;
    return s->negativeAllowed;
}

// The access and creation times of a local time stamp block, in that order from at, each where its
// flag is set: taken when its 4 bytes are there, its bit dropped when they are not or the time is
// negative without a negative modification time allowed.
void TakeLaterStampTimes(ExtraScan* s, const uint8_t* data, unsigned size, unsigned at) {
    const unsigned bits[2] = {kExtraAccessTime, kExtraCreateTime};
    int32_t* const times[2] = {&s->times->access, &s->times->creation};
    for (int i = 0; i < 2; i++) {
        if (!(data[kStampFlags] & bits[i])) {
            continue;
        }
        if (at + kTimeSize > size) {
            s->result &= ~bits[i];
            continue;
        }
        *times[i] = (int32_t)GetU32(data + at);
        at += kTimeSize;
        if (*times[i] < 0 && !s->negativeAllowed) {
            s->result &= ~bits[i];
        }
    }
}

void TakeTimeStampBlock(ExtraScan* s, const uint8_t* data, unsigned size) {
    ForgetTimesFound(s);
    s->newFormSeen = 1;
    if (size < kStampFirstTime || !s->times) {
        return;
    }
    s->result |= data[kStampFlags];
    unsigned at = kStampFirstTime;
    if (data[kStampFlags] & kExtraModTime) {
        if (at + kTimeSize > size) {
            s->result &= ~(unsigned)kExtraModTime;
        } else {
            s->times->modification = (int32_t)GetU32(data + at);
            at += kTimeSize;
            if (!AllowModificationTime(s, s->times->modification)) {
                ForgetTimesFound(s);
                return;
            }
        }
    }
    if (s->central) {
        return;  // a central block carries the modification time only
    }
    TakeLaterStampTimes(s, data, size, at);
}

void TakeIds(ExtraScan* s, const uint8_t* data, unsigned user, unsigned group) {
    s->ids->user = GetU16(data + user);
    s->ids->group = GetU16(data + group);
    s->result |= kExtraIds;
}

// The first block of the new forms drops the times of older Unix blocks before it.
void TakeUnixIdsBlock(ExtraScan* s, const uint8_t* data, unsigned size) {
    if (!s->newFormSeen) {
        ForgetTimesFound(s);
        s->newFormSeen = 1;
    }
    if (size >= kIdsSize && s->ids) {
        TakeIds(s, data, kIdsUser, kIdsGroup);
    }
}

// Counts only while no block of the new forms came.
void TakeOldUnixBlock(ExtraScan* s, const uint8_t* data, unsigned size) {
    if (size < kOldTimesSize || s->newFormSeen) {
        return;
    }
    if (s->times) {
        s->times->access = (int32_t)GetU32(data + kOldAccess);
        s->times->modification = (int32_t)GetU32(data + kOldModification);
        s->result |= kExtraModTime | kExtraAccessTime;
        if (!AllowModificationTime(s, s->times->modification)) {
            ForgetTimesFound(s);
        }
        if (s->times->access < 0 && !s->negativeAllowed && (s->result & kTimeBits)) {
            s->result &= ~(unsigned)kExtraAccessTime;
        }
    }
    if (size >= kOldIdsSize && s->ids) {
        TakeIds(s, data, kOldUser, kOldGroup);
    }
}

void TakeBlock(ExtraScan* s, unsigned tag, const uint8_t* data, unsigned size) {
    if (tag == kExtraTimeStamp) {
        TakeTimeStampBlock(s, data, size);
    } else if (tag == kExtraUnixIds) {
        TakeUnixIdsBlock(s, data, size);
    } else if (tag == kExtraPkwareUnix || tag == kExtraUnixOld) {
        TakeOldUnixBlock(s, data, size);
    }
}

}  // namespace

// A block whose size runs past the field ends the scan; what was found before it stands.
unsigned ScanExtraTimes(const uint8_t* extra,
                        unsigned length,
                        int central,
                        uint32_t dosDateTime,
                        UnixTimes* times,
                        OwnerIds* ids) {
    if (length == 0 || !extra || (!times && !ids)) {
        return 0;
    }
    ExtraScan scan = {0, 0, 0, central, dosDateTime, times, ids};
    while (length >= kBlockHeaderSize) {
        unsigned tag = GetU16(extra + kBlockTag);
        unsigned size = GetU16(extra + kBlockSize);
        if (size > length - kBlockHeaderSize) {
            break;
        }
        TakeBlock(&scan, tag, extra + kBlockHeaderSize, size);
        extra += kBlockHeaderSize + size;
        length -= kBlockHeaderSize + size;
    }
    return scan.result;
}
