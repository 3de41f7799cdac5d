// ZIP record layouts (PKWARE APPNOTE) as named offsets into byte images, with little-endian readers.
// Records are never overlaid with structs: every field is read with GetU16/GetU32 from a known length.
#ifndef ZAVVO_ENGINE_ZIP_RECORDS_H
#define ZAVVO_ENGINE_ZIP_RECORDS_H

#include <stdint.h>

inline uint16_t GetU16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Signature bytes 3 and 4 after "PK".
enum {
    kSigCentral3 = 1,
    kSigCentral4 = 2,
    kSigLocal3 = 3,
    kSigLocal4 = 4,
    kSigEnd3 = 5,
    kSigEnd4 = 6,
};

// End of central directory record: 22 bytes, then the comment. Offsets include the signature.
enum {
    kEndRecordSize = 22,
    kEndDiskNumber = 4,
    kEndDirectoryDisk = 6,
    kEndEntriesOnDisk = 8,
    kEndTotalEntries = 10,
    kEndDirectorySize = 12,
    kEndDirectoryOffset = 16,
    kEndCommentLength = 20,
};

// Central directory header: 46 bytes; offsets below count from the byte after the 4-byte signature.
enum {
    kCentralSize = 42,
    kCentralMadeByVersion = 0,
    kCentralMadeByHost = 1,
    kCentralNeededVersion = 2,
    kCentralNeededHost = 3,
    kCentralFlags = 4,
    kCentralMethod = 6,
    kCentralDosDateTime = 8,
    kCentralCrc = 12,
    kCentralCompressedSize = 16,
    kCentralUncompressedSize = 20,
    kCentralNameLength = 24,
    kCentralExtraLength = 26,
    kCentralCommentLength = 28,
    kCentralDiskStart = 30,
    kCentralInternalAttributes = 32,
    kCentralExternalAttributes = 34,
    kCentralLocalOffset = 38,
};

// Local file header: 30 bytes; offsets below count from the byte after the signature.
enum {
    kLocalSize = 26,
    kLocalNeededVersion = 0,
    kLocalNeededHost = 1,
    kLocalFlags = 2,
    kLocalMethod = 4,
    kLocalDosDateTime = 6,
    kLocalCrc = 10,
    kLocalCompressedSize = 14,
    kLocalUncompressedSize = 18,
    kLocalNameLength = 22,
    kLocalExtraLength = 24,
};

// General purpose flags.
enum {
    kFlagEncrypted = 0x0001,
    kFlagDataDescriptor = 0x0008,
    kFlagUtf8Name = 0x0800,
};

enum { kMethodStored = 0, kMethodDeflate = 8 };

// Host systems of version-made-by / version-needed.
enum { kHostMsdos = 0, kHostVms = 2, kHostOs2 = 5, kHostVfat = 6, kHostNtfs = 11, kHostMax = 18 };

// External attribute low byte (MS-DOS attributes).
enum { kAttrReadOnly = 0x01, kAttrVolumeLabel = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20 };

// Extra-field blocks.
enum {
    kExtraTimeStamp = 0x5455,
    kExtraUnixIds = 0x7855,
    kExtraPkwareUnix = 0x000D,
    kExtraUnixOld = 0x5855,
    kExtraNtSecurity = 0x4453,
};

// ConvertArchiveName's host argument: this bit set means the low 16 bits are the whole version-made-by field.
enum : unsigned { kNameMadeByField = 0x10000 };

// 1 January 1980 00:00, the DOS date-time of a root directory.
enum : uint32_t { kDosTimeEpoch = 0x00210000u };

#endif
