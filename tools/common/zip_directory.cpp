// The tools' reads of the end record and the central directory from a stdio file, with their own
// failure rules and texts; the records are taken apart by the engine's parser
// (engine/central_directory.h, which also says how entry numbers match the engine's).
#include "tools/common/zip_directory.h"

#include <string.h>

#include "engine/central_directory.h"
#include "engine/name_charset.h"
#include "engine/zip_records.h"

namespace {

enum : unsigned {
    kZip64LocatorSize = 20,
    kExtraZip64 = 0x0001,
};

bool ReadAt(FILE* file, int64_t offset, void* buffer, size_t count) {
    if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) {
        return false;
    }
    return fread(buffer, 1, count, file) == count;
}

bool FindEndRecord(FILE* file, ZipDirectoryInfo* info, std::string* error) {
    int64_t window = info->fileSize < int64_t{kEndSearchWindow} ? info->fileSize : int64_t{kEndSearchWindow};
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (window < static_cast<int64_t>(kEndRecordSize) ||
        !ReadAt(file, info->fileSize - window, tail.data(), tail.size())) {
        *error = "too short for a ZIP archive (no end of central directory record)";
        return false;
    }
    // A signature nearer the end than a whole record is the last one there: refused, not passed over.
    for (int64_t p = window - kSignatureSize; p >= 0 && p + kEndRecordSize > window; p--) {
        if (HasEndSignature(&tail[p])) {
            *error = "the end of central directory record is cut short";
            return false;
        }
    }
    int p = FindEndRecordInTail(tail.data(), static_cast<unsigned>(window));
    if (p < 0) {
        *error = "no end of central directory record (not a ZIP archive)";
        return false;
    }
    const uint8_t* r = &tail[p];
    EndRecord end;
    UnpackEndRecord(r, &end);
    info->endOffset = info->fileSize - window + p;
    info->diskNumber = end.diskNumber;
    info->directoryDisk = end.directoryDisk;
    info->entriesOnDisk = end.entriesOnDisk;
    info->totalEntries = end.totalEntries;
    info->directorySize = end.directorySize;
    info->directoryOffset = end.directoryOffset;
    unsigned available = static_cast<unsigned>(window - p - kEndRecordSize);
    info->comment.assign(reinterpret_cast<const char*>(r + kEndRecordSize),
                         end.commentLength < available ? end.commentLength : available);
    uint8_t locator[kSignatureSize];
    info->zip64Locator = info->endOffset >= kZip64LocatorSize &&
                         ReadAt(file, info->endOffset - kZip64LocatorSize, locator, sizeof locator) &&
                         locator[0] == 'P' && locator[1] == 'K' && locator[2] == 6 && locator[3] == 7;
    return true;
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

void TakeCentralHeader(const CentralHeader& h, ZipMemberInfo* m) {
    m->madeByVersion = h.madeByVersion;
    m->madeByHost = h.madeByHost;
    m->neededVersion = h.neededVersion;
    m->neededHost = h.neededHost;
    m->flags = h.flags;
    m->method = h.method;
    m->dosDateTime = h.dosDateTime;
    m->crc = h.crc32;
    m->compressedSize = h.compressedSize;
    m->size = h.uncompressedSize;
    m->externalAttributes = h.externalAttributes;
    m->localOffset = h.localHeaderOffset;
    m->zip64Extra = false;
    m->zip64Size = 0;
}

// Walks totalEntries headers inside the directory image, then notes whether more follow: a count
// that wrapped past 65,535.
bool ParseCentralDirectory(const std::vector<uint8_t>& dir, ZipDirectoryInfo* info, std::string* error) {
    size_t pos = 0;
    for (unsigned i = 0; i < info->totalEntries; i++) {
        CentralRecord record;
        CentralRecordStatus status = ParseCentralRecord(dir.data() + pos, dir.size() - pos, &record);
        if (status == kRecordMissing) {
            *error = "central directory entry " + std::to_string(i + 1) + " is missing or damaged";
            return false;
        }
        if (status == kRecordCut) {
            *error = "central directory entry " + std::to_string(i + 1) + " runs past the directory";
            return false;
        }
        ZipMemberInfo m;
        TakeCentralHeader(record.header, &m);
        m.name.assign(reinterpret_cast<const char*>(record.name), record.header.nameLength);
        ScanZip64Extra(record.extra, record.header.extraLength, &m);
        info->members.push_back(m);
        pos += record.length;
    }
    info->moreThanRecorded = dir.size() - pos >= kSignatureSize && HasCentralSignature(&dir[pos]);
    return true;
}

bool DirectoryStartsAt(FILE* file, int64_t offset) {
    uint8_t sig[kSignatureSize];
    return ReadAt(file, offset, sig, sizeof sig) && HasCentralSignature(sig);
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

std::string EngineMemberName(const ZipMemberInfo& m) {
    std::string name = m.name;
    name.push_back(0);
    unsigned host = m.madeByHost > unsigned{kHostMax} ? unsigned{kHostMax} : m.madeByHost;
    ConvertArchiveName(&name[0], static_cast<unsigned>(name.size()), m.flags,
                       kNameMadeByField | (host << 8) | m.madeByVersion);
    return name.c_str();
}
