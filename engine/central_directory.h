// The one parser of the central directory's records over bytes in memory: the end record, found in
// the file's tail and unpacked, and the central headers. The engine, the shell's member listing and the
// tools' listing and checks each read the archive their own way (the engine's one input buffer, the
// listing's few large reads, a stdio file) and keep their own failure rules; what the bytes of a record
// mean is said here once. Portable, without state: it reads only the bytes it is given.
//
// Entry numbers: every reader counts the central headers from 0 in the order the directory holds them,
// from its first record, counting each header it walks whatever it does with it (a folder, a volume
// label, a member it skips or refuses). Entry n of the shell's listing (the item of list 301 that the
// engine's selection and removal callbacks name), entry n of the engine (MemberRecord::entry) and entry
// n of zavvo-unsfx -l are thus the same header as long as they start at the same first record, which
// they find from the same end record: the one nearest the file's end (FindEndRecordInTail for the
// listings, the engine's backward scan of its blocks) and the same directory offset.
#ifndef ZAVVO_ENGINE_CENTRAL_DIRECTORY_H
#define ZAVVO_ENGINE_CENTRAL_DIRECTORY_H

#include <stddef.h>
#include <stdint.h>

enum : unsigned {
    // The 22-byte end record and the longest comment (65,535 bytes): the tail a listing searches.
    kEndSearchWindow = 22 + 65535,
};

// End-of-central-directory record as unpacked.
struct EndRecord {
    uint16_t diskNumber;
    uint16_t directoryDisk;
    uint16_t entriesOnDisk;
    uint16_t totalEntries;
    uint32_t directorySize;
    uint32_t directoryOffset;  // from the archive's first byte
    uint16_t commentLength;
};

// Central directory header as unpacked.
struct CentralHeader {
    uint8_t madeByVersion;
    uint8_t madeByHost;
    uint8_t neededVersion;
    uint8_t neededHost;
    uint16_t flags;
    uint16_t method;
    uint32_t dosDateTime;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint16_t diskStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};

// Position of the end record in tail[0, size): the signature "PK\5\6" nearest the end whose whole
// 22-byte record lies within the bytes, or -1. A signature closer to the end than 22 bytes (inside a
// comment) cannot be the record and is passed over.
int FindEndRecordInTail(const uint8_t* tail, unsigned size);

// "PK\5\6" at p (4 bytes).
bool HasEndSignature(const uint8_t* p);

// The end record whose signature stands at record (kEndRecordSize bytes), unpacked.
void UnpackEndRecord(const uint8_t* record, EndRecord* end);

// "PK\1\2" at p (4 bytes).
bool HasCentralSignature(const uint8_t* p);

// The central header whose signature stands at record (kCentralHeaderSize bytes), unpacked; the
// signature itself is not looked at (the engine tests it apart and leaves it out of the bytes).
void UnpackCentralHeader(const uint8_t* record, CentralHeader* header);

// The bytes behind the 46 fixed ones: the name, the extra field and the comment; of an unpacked
// header, or read from the fixed bytes of one (a walk that only passes over records).
inline unsigned CentralVariableLength(const CentralHeader& h) {
    return (unsigned)h.nameLength + h.extraLength + h.commentLength;
}
unsigned CentralVariableLengthAt(const uint8_t* record);

// A whole central directory record in bytes[0, available): the header and where its name, extra
// field and comment lie.
struct CentralRecord {
    CentralHeader header;
    const uint8_t* name;
    const uint8_t* extra;
    const uint8_t* comment;
    size_t length;  // the record's bytes: the header and the three fields
};
enum CentralRecordStatus {
    kRecordOk = 0,
    kRecordMissing,  // fewer than 46 bytes, or no central header signature
    kRecordCut,      // the name, extra field or comment runs past the bytes available
};
CentralRecordStatus ParseCentralRecord(const uint8_t* bytes, size_t available, CentralRecord* record);

#endif
