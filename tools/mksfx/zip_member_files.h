// The files on disk that members are packed from. The folder was read before the archive is written,
// so every file is checked again as it is read: still a regular file, under 4 GiB, and of the size
// it was planned with; one that changed while it was packed is refused.
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_MEMBER_FILES_H
#define ZAVVO_TOOLS_MKSFX_ZIP_MEMBER_FILES_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "tools/mksfx/zip_writer.h"

// The size of the reads that go through a whole file (its CRC, a member stored anew).
enum : size_t { kZipReadChunkSize = 1 << 20 };

// A member's open file, shared by its pieces and closed when the last of them lets go.
struct ZipSourceFile {
    int fd = -1;
    ~ZipSourceFile();
};

// Opens m's file and tells its size; false (with *error) when it cannot be read, is no longer a
// regular file or is 4 GiB or larger.
bool OpenZipMemberFile(const ZipWriterMember& m,
                       std::shared_ptr<ZipSourceFile>* file,
                       uint64_t* size,
                       std::string* error);

// The size a member is planned with, from its name, checked as OpenZipMemberFile checks it.
bool FindZipMemberSize(const ZipWriterMember& m, uint64_t* size, std::string* error);

// Reads up to count bytes at offset at into buffer; *got falls short of count only at the file's end.
// false (errno set) on a read error.
bool ReadFileAt(int fd, unsigned char* buffer, size_t count, uint64_t at, size_t* got);

// The CRC of the whole open file, which must have size bytes.
bool ReadZipMemberCrc(const ZipWriterMember& m, int fd, uint64_t size, uint32_t* crc, std::string* error);

// The error of a member whose file changed between the reads the writer made of it.
std::string ChangedWhilePacked(const ZipWriterMember& m);

#endif
