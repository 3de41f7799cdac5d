// ZIP record layouts (PKWARE APPNOTE) as named offsets into byte images. Records are never overlaid
// with structs: every field is read with GetU16/GetU32 (byte_order.h) from a known length.
#ifndef ZAVVO_ENGINE_ZIP_RECORDS_H
#define ZAVVO_ENGINE_ZIP_RECORDS_H

#include <stdint.h>

#include "engine/byte_order.h"

// Signature bytes 3 and 4 after "PK".
enum {
    kSigCentral3 = 1,
    kSigCentral4 = 2,
    kSigLocal3 = 3,
    kSigLocal4 = 4,
    kSigEnd3 = 5,
    kSigEnd4 = 6,
};

// Every offset below counts from the record's first byte, its 4-byte signature: a reader that has
// taken the signature apart puts the rest of the record behind kSignatureSize bytes of its buffer.
enum { kSignatureSize = 4 };

// End of central directory record: 22 bytes, then the comment.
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

// Central directory header: 46 bytes, then the name, the extra field and the comment.
enum {
    kCentralHeaderSize = 46,
    kCentralMadeByVersion = 4,
    kCentralMadeByHost = 5,
    kCentralNeededVersion = 6,
    kCentralNeededHost = 7,
    kCentralFlags = 8,
    kCentralMethod = 10,
    kCentralDosDateTime = 12,
    kCentralCrc = 16,
    kCentralCompressedSize = 20,
    kCentralUncompressedSize = 24,
    kCentralNameLength = 28,
    kCentralExtraLength = 30,
    kCentralCommentLength = 32,
    kCentralDiskStart = 34,
    kCentralInternalAttributes = 36,
    kCentralExternalAttributes = 38,
    kCentralLocalOffset = 42,
};

// Local file header: 30 bytes, then the name and the extra field.
enum {
    kLocalHeaderSize = 30,
    kLocalNeededVersion = 4,
    kLocalNeededHost = 5,
    kLocalFlags = 6,
    kLocalMethod = 8,
    kLocalDosDateTime = 10,
    kLocalCrc = 14,
    kLocalCompressedSize = 18,
    kLocalUncompressedSize = 22,
    kLocalNameLength = 26,
    kLocalExtraLength = 28,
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
