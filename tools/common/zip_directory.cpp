// End record search and central directory walk over a stdio file, on the record layouts of
// engine/zip_records.h.
#include "tools/common/zip_directory.h"

#include <string.h>

#include "engine/zip_records.h"

namespace {

enum : unsigned {
    kEndSearchWindow = 65557,  // end record plus the longest comment
    kZip64LocatorSize = 20,
    kExtraZip64 = 0x0001,
};
static_assert(kCentralHeaderSize == 46, "a central directory header is 46 bytes");
static_assert(kEndRecordSize == 22, "an end record is 22 bytes");

// The field at offset of the central header at header (offsets count from its signature).
const uint8_t* CentralField(const uint8_t* header, unsigned offset) {
    return header + offset;
}

bool ReadAt(FILE* file, int64_t offset, void* buffer, size_t count) {
    if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) {
        return false;
    }
    return fread(buffer, 1, count, file) == count;
}

bool HasSignature(const uint8_t* p, uint8_t third, uint8_t fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

bool FindEndRecord(FILE* file, ZipDirectoryInfo* info, std::string* error) {
    int64_t window = info->fileSize < int64_t{kEndSearchWindow} ? info->fileSize : int64_t{kEndSearchWindow};
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (window < static_cast<int64_t>(kEndRecordSize) ||
        !ReadAt(file, info->fileSize - window, tail.data(), tail.size())) {
        *error = "too short for a ZIP archive (no end of central directory record)";
        return false;
    }
    for (int64_t p = window - kSignatureSize; p >= 0; p--) {
        if (!HasSignature(&tail[p], kSigEnd3, kSigEnd4)) {
            continue;
        }
        if (p + kEndRecordSize > window) {
            *error = "the end of central directory record is cut short";
            return false;
        }
        const uint8_t* r = &tail[p];
        info->endOffset = info->fileSize - window + p;
        info->diskNumber = GetU16(r + kEndDiskNumber);
        info->directoryDisk = GetU16(r + kEndDirectoryDisk);
        info->entriesOnDisk = GetU16(r + kEndEntriesOnDisk);
        info->totalEntries = GetU16(r + kEndTotalEntries);
        info->directorySize = GetU32(r + kEndDirectorySize);
        info->directoryOffset = GetU32(r + kEndDirectoryOffset);
        unsigned commentLength = GetU16(r + kEndCommentLength);
        unsigned available = static_cast<unsigned>(window - p - kEndRecordSize);
        info->comment.assign(reinterpret_cast<const char*>(r + kEndRecordSize),
                             commentLength < available ? commentLength : available);
        uint8_t locator[kSignatureSize];
        info->zip64Locator = info->endOffset >= kZip64LocatorSize &&
                             ReadAt(file, info->endOffset - kZip64LocatorSize, locator, sizeof locator) &&
                             HasSignature(locator, 6, 7);
        return true;
    }
    *error = "no end of central directory record (not a ZIP archive)";
    return false;
}

// The ZIP64 block of an extra field: its presence, and the uncompressed size when the header's own
// size field defers to it (0xFFFFFFFF), which is the block's first value.
void ScanZip64Extra(const uint8_t* extra, size_t length, ZipMemberInfo* m) {
    while (length >= 4) {
        unsigned tag = GetU16(extra);
        size_t size = GetU16(extra + 2);
        if (size > length - 4) {
            return;
        }
        if (tag == kExtraZip64) {
            m->zip64Extra = true;
            if (m->size == 0xFFFFFFFFu && size >= 8) {
                m->zip64Size = GetU32(extra + 4) | (static_cast<uint64_t>(GetU32(extra + 8)) << 32);
            }
        }
        extra += 4 + size;
        length -= 4 + size;
    }
}

void UnpackCentralHeader(const uint8_t* h, ZipMemberInfo* m) {
    m->madeByVersion = *CentralField(h, kCentralMadeByVersion);
    m->madeByHost = *CentralField(h, kCentralMadeByHost);
    m->neededVersion = *CentralField(h, kCentralNeededVersion);
    m->neededHost = *CentralField(h, kCentralNeededHost);
    m->flags = GetU16(CentralField(h, kCentralFlags));
    m->method = GetU16(CentralField(h, kCentralMethod));
    m->dosDateTime = GetU32(CentralField(h, kCentralDosDateTime));
    m->crc = GetU32(CentralField(h, kCentralCrc));
    m->compressedSize = GetU32(CentralField(h, kCentralCompressedSize));
    m->size = GetU32(CentralField(h, kCentralUncompressedSize));
    m->externalAttributes = GetU32(CentralField(h, kCentralExternalAttributes));
    m->localOffset = GetU32(CentralField(h, kCentralLocalOffset));
    m->zip64Extra = false;
    m->zip64Size = 0;
}

// Walks totalEntries headers inside the directory image, then notes whether more follow: a count
// that wrapped past 65,535.
bool ParseCentralDirectory(const std::vector<uint8_t>& dir, ZipDirectoryInfo* info, std::string* error) {
    size_t pos = 0;
    for (unsigned i = 0; i < info->totalEntries; i++) {
        if (dir.size() - pos < kCentralHeaderSize || !HasSignature(&dir[pos], kSigCentral3, kSigCentral4)) {
            *error = "central directory entry " + std::to_string(i + 1) + " is missing or damaged";
            return false;
        }
        const uint8_t* h = &dir[pos];
        size_t nameLength = GetU16(CentralField(h, kCentralNameLength));
        size_t extraLength = GetU16(CentralField(h, kCentralExtraLength));
        size_t variable = nameLength + extraLength + GetU16(CentralField(h, kCentralCommentLength));
        if (dir.size() - pos - kCentralHeaderSize < variable) {
            *error = "central directory entry " + std::to_string(i + 1) + " runs past the directory";
            return false;
        }
        ZipMemberInfo m;
        UnpackCentralHeader(h, &m);
        m.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
        ScanZip64Extra(h + kCentralHeaderSize + nameLength, extraLength, &m);
        info->members.push_back(m);
        pos += kCentralHeaderSize + variable;
    }
    info->moreThanRecorded = dir.size() - pos >= kSignatureSize && HasSignature(&dir[pos], kSigCentral3, kSigCentral4);
    return true;
}

bool DirectoryStartsAt(FILE* file, int64_t offset) {
    uint8_t sig[kSignatureSize];
    return ReadAt(file, offset, sig, sizeof sig) && HasSignature(sig, kSigCentral3, kSigCentral4);
}

}  // namespace

bool ReadZipDirectory(FILE* file, ZipDirectoryInfo* info, std::string* error) {
    *info = ZipDirectoryInfo();
    if (fseeko(file, 0, SEEK_END) != 0 || (info->fileSize = ftello(file)) < 0) {
        *error = "cannot find the file's size";
        return false;
    }
    if (!FindEndRecord(file, info, error)) {
        return false;
    }
    if (info->diskNumber != 0 || info->directoryDisk != 0 || info->entriesOnDisk != info->totalEntries) {
        *error = "the archive spans several disks";
        return false;
    }
    // 65,535 entries is a real count, and ZIP64 records beside usable 32-bit fields are read past as
    // the engine does (zip64Locator tells); a size or offset of all ones defers to ZIP64 records alone.
    if (info->directorySize == 0xFFFFFFFF || info->directoryOffset == 0xFFFFFFFF) {
        *error = "the archive is in ZIP64 form (ZIP64 records)";
        return false;
    }
    info->leadingBytes = info->endOffset - (static_cast<int64_t>(info->directoryOffset) + info->directorySize);
    if (info->leadingBytes < 0) {
        *error = "the central directory overlaps the end record";
        return false;
    }
    int64_t start = info->directoryOffset + info->leadingBytes;
    if (info->totalEntries > 0 && !DirectoryStartsAt(file, start)) {
        if (info->leadingBytes == 0 || !DirectoryStartsAt(file, info->directoryOffset)) {
            *error = "no central directory where the end record says";
            return false;
        }
        info->offsetsFromFileStart = true;
        start = info->directoryOffset;
    }
    std::vector<uint8_t> dir(info->directorySize);
    if (!ReadAt(file, start, dir.data(), dir.size())) {
        *error = "the central directory runs past the end of the file";
        return false;
    }
    return ParseCentralDirectory(dir, info, error);
}

std::string FormatDosDateTime(uint32_t d) {
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (d >> 25), (d >> 21) & 15, (d >> 16) & 31,
             (d >> 11) & 31, (d >> 5) & 63, (d & 31) * 2);
    return text;
}
