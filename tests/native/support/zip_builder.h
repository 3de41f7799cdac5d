// A tiny ZIP writer for records the real tools never write: every header field can be set, and the
// image's offsets are returned so a test can damage a record after it was built.
#ifndef ZAVVO_TESTS_ZIP_BUILDER_H
#define ZAVVO_TESTS_ZIP_BUILDER_H

#include <stdint.h>

#include <string>
#include <vector>

struct ZipMember {
    std::string name;
    std::string data;    // the member's decoded content
    std::string packed;  // when not empty: the stored data bytes as given (e.g. raw Deflate); CRC from data
    uint16_t method = 0;
    uint16_t flags = 0;  // bit 3 writes zero local fields and a data descriptor; bit 0 is set by password
    uint8_t madeByVersion = 20;
    uint8_t madeByHost = 0;
    uint8_t neededVersion = 10;
    uint8_t neededHost = 0;
    uint32_t dosDateTime = 0x58CF6000;  // 2024-06-15 12:00:00
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0x20;
    std::string localExtra;
    std::string centralExtra;
    std::string localName;  // when not empty: a different name in the local header
    std::string password;   // when not empty: traditional PKWARE encryption
};

struct ZipImage {
    std::string bytes;
    std::vector<uint32_t> localOffsets;  // file offsets of the local headers
    std::vector<uint32_t> centralOffsets;
    uint32_t centralOffset = 0;  // file offset of the central directory
    uint32_t endOffset = 0;      // file offset of the end record
};

// prefix: bytes in front of the archive (a stub). offsetsFromFileStart: records count offsets from
// the file's first byte instead of the archive's.
ZipImage BuildZip(const std::vector<ZipMember>& members,
                  const std::string& prefix = "",
                  bool offsetsFromFileStart = false,
                  const std::string& comment = "");

// The image with its central directory rewritten: the entries of image's members in the given order,
// any of them repeated or left out, and an end record that counts them.
std::string WithDirectoryOrder(const ZipImage& image, const std::vector<int>& order);

// Stored members nested like quotations: each member's data is every record that follows it, so the
// records of members 1 .. count - 1 lie inside the data of member 0; the last one holds kernel. Their
// directory lists them from the outermost, or from the innermost when innermostFirst is set.
std::string BuildQuotedOverlapZip(int count, const std::string& kernel, bool innermostFirst);

// A stored member holding data, with every other field at its default.
ZipMember StoredMember(const std::string& name, const std::string& data);

uint32_t ZipCrc32(const std::string& bytes);
void PutU16(std::string* bytes, size_t at, uint16_t value);
void PutU32(std::string* bytes, size_t at, uint32_t value);

#endif
