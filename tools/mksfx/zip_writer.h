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

enum : int {
    kZipLevelMax = 12,
    // The default: near-optimal parsing, the first level that beats `7z a -tzip -mx=5` in size (by
    // about 2 % on Python's standard library and /usr/include; level 9 is 0.4 to 1 % larger), and on
    // every processor still in less time.
    kZipLevelDefault = 10,
    kZipThreadsMax = 256,
};

// The piece of a large file that one thread compresses: 4 MiB. The history each piece starts without
// costs 0.09 % on 80 MB of text at level 12 against the file compressed whole (8 MiB: 0.04 %, 2 MiB:
// 0.22 %, where it would be larger than `7z a -tzip -mx=9`'s), and halving the piece halves the
// time of the largest files of a tree, which bound its build on many processors.
const uint64_t kZipPieceSize = uint64_t{4} << 20;

struct ZipWriterOptions {
    int level = kZipLevelDefault;  // 0 stores every member; 1-12, the higher the smaller
    std::string password;          // code page 1252; empty: no encryption
    std::string comment;           // code page 1252, at most 65,535 bytes
    // Files up to this size are compressed whole; larger ones in pieces of this size, each compressed
    // whole and joined into one Deflate stream. The pieces depend on this alone, never on the
    // threads, so every thread count writes the same bytes.
    uint64_t pieceSize = kZipPieceSize;
    int threads = 1;  // 1 to kZipThreadsMax: members and pieces compressed at once
};

// What the writer held in memory, for the builder's report.
struct ZipWriterReport {
    int threads = 0;
    uint64_t bytesInFlightLimit = 0;  // file bytes read and not yet written, at most
    uint64_t bytesInFlightPeak = 0;   // ... as it was at its highest
};

// The file bytes read or planned and not yet written are held to (threads + 4) pieces: one being
// compressed on each thread, a few done and waiting for their turn. A unit's Deflate data is never
// larger than its file bytes by more than a few bytes a block, and a stored one keeps only those.
uint64_t ZipBytesInFlightLimit(const ZipWriterOptions& options);

// Writes members, in the order given, into a new archive at zipPath (created or truncated).
bool WriteZipArchive(const std::vector<ZipWriterMember>& members,
                     const std::string& zipPath,
                     const ZipWriterOptions& options,
                     std::string* error);

// The same into fd (a regular file) from offset base on; the archive's offsets count from base.
bool WriteZipArchiveAt(const std::vector<ZipWriterMember>& members,
                       int fd,
                       uint64_t base,
                       const ZipWriterOptions& options,
                       ZipWriterReport* report,
                       std::string* error);

#endif
