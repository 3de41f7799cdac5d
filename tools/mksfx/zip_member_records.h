// The records the writer puts around a member's data: its local header, its central directory
// record, and the end record after them. The flags, methods and the timestamp tag are the format's
// named values of engine/zip_records.h, the ones the stub's reader checks; what only a writer needs
// (the 32-bit signatures, the versions it claims, the limits of records without ZIP64) is here.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_MEMBER_RECORDS_H
#define ZAVVO_TOOLS_MKSFX_ZIP_MEMBER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/zip_records.h"
#include "tools/mksfx/zip_writer.h"

enum : uint32_t {
    kZipLocalSignature = 0x04034B50,
    kZipCentralSignature = 0x02014B50,
    kZipEndSignature = 0x06054B50,
    kZipVersionDeflate = 20,  // 2.0: Deflate, folders, encryption
    kZipVersionStored = 10,
    kZipMadeByUnix = 3 << 8,  // external attributes carry the Unix mode in their high half
    kZipTimestampModTime = 0x01,
    kZipMaxMembers = 65535,  // the end record's 16-bit count, read as a real count (no ZIP64 records)
};
const uint64_t kZipSizeLimit = 0xFFFFFFFFu;  // 32-bit sizes and offsets: no ZIP64

// What a member's records need once its data is known.
struct ZipMemberRecord {
    uint32_t flags;
    uint32_t method;
    uint32_t crc;
    uint64_t compressedSize;  // with the encryption header
    uint64_t size;
    uint64_t localOffset;
};

// The general purpose flags of a member: UTF-8 when its name is stored so, encrypted when a
// password is given and the member has data (a folder entry is never encrypted).
uint32_t ZipMemberFlags(const ZipWriterMember& m, bool password, bool hasData);

std::vector<unsigned char> MakeZipLocalHeader(const ZipWriterMember& m, const ZipMemberRecord& r);

void AppendZipCentralRecord(std::vector<unsigned char>* central, const ZipWriterMember& m, const ZipMemberRecord& r);

// The end of central directory record for count members, with the archive comment.
std::vector<unsigned char> MakeZipEndRecord(size_t count,
                                            uint64_t centralSize,
                                            uint64_t centralOffset,
                                            const std::string& comment);

#endif
