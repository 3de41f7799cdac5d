// A small reader of a ZIP archive's end record and central directory, for the builder's checks of a
// .zip source and the extractor's listing. It reads whole records from a known length and never
// trusts a stored length without checking it against the file.
#ifndef ZAVVO_TOOLS_ZIP_DIRECTORY_H
#define ZAVVO_TOOLS_ZIP_DIRECTORY_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct ZipMemberInfo {
    std::string name;       // as stored: raw bytes, UTF-8 when flags bit 11 is set
    uint8_t madeByVersion;  // version made by: 10 x major + minor
    uint8_t madeByHost;     // version made by: host system
    uint8_t neededVersion;  // version needed to extract
    uint8_t neededHost;
    uint16_t flags;        // general purpose flags
    uint16_t method;       // 0 stored, 8 Deflate, anything else unsupported by the engine
    uint32_t dosDateTime;  // date in the high half, time in the low half, local time
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;
    uint32_t externalAttributes;  // DOS attribute bits in the low byte, Unix mode in the high half
    uint32_t localOffset;         // from the archive's first byte
    bool zip64Extra;              // the central extra field holds a ZIP64 block (tag 0x0001)
    uint64_t zip64Size;           // its uncompressed size when it gives one, else 0
};

struct ZipDirectoryInfo {
    int64_t fileSize;
    int64_t endOffset;          // file offset of the end record's signature
    int64_t leadingBytes;       // bytes in front of the archive: end offset minus (directory offset + size)
    bool offsetsFromFileStart;  // the directory was found only without the leading-bytes correction
    uint16_t diskNumber;
    uint16_t directoryDisk;
    uint16_t entriesOnDisk;
    uint16_t totalEntries;
    uint32_t directorySize;
    uint32_t directoryOffset;
    std::string comment;
    bool zip64Locator;      // a ZIP64 end-record locator stands right before the end record
    bool moreThanRecorded;  // the directory holds more headers than its 16-bit count says
    std::vector<ZipMemberInfo> members;
};

// The end record is the last signature whose 22 bytes lie in the final 65,557 bytes of the file
// (the window that the stub's listing searches). The leading-bytes count is derived as the engine
// does: when the directory is not at its corrected offset but at its recorded one, the offsets count
// from the file's start. Returns false with *error set when the file is not a readable ZIP archive.
bool ReadZipDirectory(FILE* file, ZipDirectoryInfo* info, std::string* error);

// The name the engine gives the member before it maps it to an output path (code page 1252).
std::string EngineMemberName(const ZipMemberInfo& m);

// "2024-03-01 12:34:56" from a DOS date and time.
std::string FormatDosDateTime(uint32_t dosDateTime);

#endif
