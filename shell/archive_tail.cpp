// The end record search of the member listing. The scan runs backward, as the engine's does, so both
// take the same record when a comment itself holds the signature: the one nearest the end.
#include "shell/archive_tail.h"

#include "engine/zip_records.h"

int FindListingEndRecord(const unsigned char* tail, unsigned size) {
    if (size < kEndRecordSize)
        return -1;
    for (unsigned p = size - kEndRecordSize + 1; p-- > 0;) {
        if (tail[p] == 'P' && tail[p + 1] == 'K' && tail[p + 2] == kSigEnd3 && tail[p + 3] == kSigEnd4)
            return (int)p;
    }
    return -1;
}
