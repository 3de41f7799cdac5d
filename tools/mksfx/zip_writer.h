// Writes a ZIP archive from files on disk, record by record: local header, (encrypted) data, then the
// central directory and the end record. Members that Deflate does not shrink are stored. Everything
// written stays within what the stub's engine reads: methods 0 and 8, version needed 2.0, 32-bit
// sizes and offsets, traditional PKWARE encryption.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_WRITER_H
#define ZAVVO_TOOLS_MKSFX_ZIP_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

struct ZipWriterMember {
    std::string path;  // the file whose bytes the member holds; empty for a folder entry
    std::string name;  // the name as stored; a folder's ends with "/"
    bool utf8Name = false;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    bool hasUnixTime = false;  // an extended timestamp (0x5455) with the modification time
    uint32_t unixTime = 0;
    uint32_t externalAttributes = 0;
};

struct ZipWriterOptions {
    int level = 9;         // 0 stores every member; 1-12, the higher the smaller
    std::string password;  // code page 1252; empty: no encryption
    std::string comment;   // code page 1252, at most 65,535 bytes
    // Files up to this size are compressed in memory in one piece (libdeflate, every level); larger
    // ones stream through zlib at level 9 at most, so memory stays bounded.
    uint64_t wholeFileMax = 64u << 20;
};

enum : int {
    kZipLevelMax = 12,
};

// Writes members, in the order given, into a new archive at zipPath (created or truncated).
bool WriteZipArchive(const std::vector<ZipWriterMember>& members,
                     const std::string& zipPath,
                     const ZipWriterOptions& options,
                     std::string* error);

#endif
