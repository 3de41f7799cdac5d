// The end-of-central-directory search of the member listing, on the tail bytes of the file. Portable,
// so it is tested and fuzzed natively.
#ifndef ZAVVO_SHELL_ARCHIVE_TAIL_H
#define ZAVVO_SHELL_ARCHIVE_TAIL_H

enum : unsigned {
    // The 22-byte end record and the longest comment (65,535 bytes): the most the listing reads.
    kMaxTailRead = 22 + 65535,
};

// Position of the end record in tail[0, size): the signature "PK\5\6" nearest the end whose whole
// 22-byte record lies within the bytes, or -1. A signature closer to the end than 22 bytes (inside a
// comment) cannot be the record and is passed over.
int FindListingEndRecord(const unsigned char* tail, unsigned size);

#endif
