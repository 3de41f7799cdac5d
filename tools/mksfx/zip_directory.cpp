// End record search and central directory walk over a stdio file.
#include "tools/mksfx/zip_directory.h"

#include <string.h>

namespace {

enum : unsigned {
    kEndRecordSize = 22,
    kEndSearchWindow = 65557,  // end record plus the longest comment
    kCentralHeaderSize = 46,
    kLocalHeaderSize = 30,
};

uint16_t GetU16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t GetU32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Seeking past the end of a file succeeds, so it is the count from fread that reveals an offset or
// length beyond the end. A count of 0 succeeds, which lets an empty directory through.
bool ReadAt(FILE* file, int64_t offset, void* buffer, size_t count) {
    if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) {
        return false;
    }
    return fread(buffer, 1, count, file) == count;
}

bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

bool FindEndRecord(FILE* file, ZipDirectoryInfo* info, std::string* error) {
    int64_t window = info->fileSize < int64_t{kEndSearchWindow} ? info->fileSize : int64_t{kEndSearchWindow};
    std::vector<unsigned char> tail(static_cast<size_t>(window));
    if (window < static_cast<int64_t>(kEndRecordSize) ||
        !ReadAt(file, info->fileSize - window, tail.data(), tail.size())) {
        *error = "too short for a ZIP archive (no end of central directory record)";
        return false;
    }
    for (int64_t p = window - 4; p >= 0; p--) {
        if (!HasSignature(&tail[p], 5, 6)) {
            continue;
        }
        if (p + kEndRecordSize > window) {
            *error = "the end of central directory record is cut short";
            return false;
        }
        const unsigned char* r = &tail[p];
        info->endOffset = info->fileSize - window + p;
        info->diskNumber = GetU16(r + 4);
        info->directoryDisk = GetU16(r + 6);
        info->entriesOnDisk = GetU16(r + 8);
        info->totalEntries = GetU16(r + 10);
        info->directorySize = GetU32(r + 12);
        info->directoryOffset = GetU32(r + 16);
        unsigned commentLength = GetU16(r + 20);
        unsigned available = static_cast<unsigned>(window - p - kEndRecordSize);
        info->comment.assign(reinterpret_cast<const char*>(r + kEndRecordSize),
                             commentLength < available ? commentLength : available);
        return true;
    }
    *error = "no end of central directory record (not a ZIP archive)";
    return false;
}

void UnpackCentralHeader(const unsigned char* h, ZipMemberInfo* m) {
    m->madeByVersion = h[4];
    m->madeByHost = h[5];
    m->neededVersion = h[6];
    m->neededHost = h[7];
    m->flags = GetU16(h + 8);
    m->method = GetU16(h + 10);
    m->dosDateTime = GetU32(h + 12);
    m->crc = GetU32(h + 16);
    m->compressedSize = GetU32(h + 20);
    m->size = GetU32(h + 24);
    m->externalAttributes = GetU32(h + 38);
    m->localOffset = GetU32(h + 42);
}

// Walks totalEntries headers inside the directory image.
bool ParseCentralDirectory(const std::vector<unsigned char>& dir, ZipDirectoryInfo* info, std::string* error) {
    size_t pos = 0;
    for (unsigned i = 0; i < info->totalEntries; i++) {
        if (dir.size() - pos < kCentralHeaderSize || !HasSignature(&dir[pos], 1, 2)) {
            *error = "central directory entry " + std::to_string(i + 1) + " is missing or damaged";
            return false;
        }
        const unsigned char* h = &dir[pos];
        size_t nameLength = GetU16(h + 28);
        size_t variable = nameLength + GetU16(h + 30) + GetU16(h + 32);
        if (dir.size() - pos - kCentralHeaderSize < variable) {
            *error = "central directory entry " + std::to_string(i + 1) + " runs past the directory";
            return false;
        }
        ZipMemberInfo m;
        UnpackCentralHeader(h, &m);
        m.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
        info->members.push_back(m);
        pos += kCentralHeaderSize + variable;
    }
    return true;
}

bool DirectoryStartsAt(FILE* file, int64_t offset) {
    unsigned char sig[4];
    return ReadAt(file, offset, sig, 4) && HasSignature(sig, 1, 2);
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
    if (info->totalEntries == 0xFFFF || info->directorySize == 0xFFFFFFFF || info->directoryOffset == 0xFFFFFFFF) {
        *error = "the archive is in ZIP64 form";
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
    std::vector<unsigned char> dir(info->directorySize);
    if (!ReadAt(file, start, dir.data(), dir.size())) {
        *error = "the central directory runs past the end of the file";
        return false;
    }
    return ParseCentralDirectory(dir, info, error);
}

// The year takes the top seven bits, counted from 1980, and seconds are stored halved: a year
// field of 44 prints 2024 and a seconds field of 28 prints 56. Values are not checked, so a month
// field of 0 prints as 00.
std::string FormatDosDateTime(uint32_t d) {
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (d >> 25), (d >> 21) & 15, (d >> 16) & 31,
             (d >> 11) & 31, (d >> 5) & 63, (d & 31) * 2);
    return text;
}
