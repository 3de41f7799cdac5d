// Files are opened only when they are read (no file is held open while its unit waits), except a
// pieced member's, which stays open from its planning to its last piece.
#include "tools/mksfx/zip_member_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <vector>

#include "tools/mksfx/zip_member_records.h"

ZipSourceFile::~ZipSourceFile() {
    if (fd >= 0) {
        close(fd);
    }
}

// Opened without waiting (a FIFO put in the file's place since the folder was read would block for
// ever), then read as the regular file it must still be.
bool OpenZipMemberFile(const ZipWriterMember& m,
                       std::shared_ptr<ZipSourceFile>* file,
                       uint64_t* size,
                       std::string* error) {
    auto opened = std::make_shared<ZipSourceFile>();
    opened->fd = open(m.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (opened->fd < 0 || fstat(opened->fd, &st) != 0) {
        *error = "cannot read " + m.path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || fcntl(opened->fd, F_SETFL, fcntl(opened->fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = m.path + " is no longer a regular file";
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    if (*size >= kZipSizeLimit) {
        *error = m.path + " is 4 GiB or larger; a member holds less than 4 GiB";
        return false;
    }
    *file = opened;
    return true;
}

// The thread that reads a whole member opens it later and refuses it when the size has changed since.
bool FindZipMemberSize(const ZipWriterMember& m, uint64_t* size, std::string* error) {
    struct stat st;
    if (stat(m.path.c_str(), &st) != 0) {
        *error = "cannot read " + m.path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = m.path + " is no longer a regular file";
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    if (*size >= kZipSizeLimit) {
        *error = m.path + " is 4 GiB or larger; a member holds less than 4 GiB";
        return false;
    }
    return true;
}

bool ReadFileAt(int fd, unsigned char* buffer, size_t count, uint64_t at, size_t* got) {
    *got = 0;
    while (*got < count) {
        ssize_t n = pread(fd, buffer + *got, count - *got, static_cast<off_t>(at + *got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

// A pieced member's CRC is read before its pieces: the local header needs it before their data when
// the member is encrypted, and the pieces are checked against it.
bool ReadZipMemberCrc(const ZipWriterMember& m, int fd, uint64_t size, uint32_t* crc, std::string* error) {
    std::vector<unsigned char> chunk(kZipReadChunkSize);
    uint32_t sum = 0;
    uint64_t seen = 0;
    for (size_t got = 0;; seen += got) {
        if (!ReadFileAt(fd, chunk.data(), chunk.size(), seen, &got)) {
            *error = "cannot read " + m.path + ": " + strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        sum = libdeflate_crc32(sum, chunk.data(), got);
    }
    if (seen != size) {
        *error = ChangedWhilePacked(m);
        return false;
    }
    *crc = sum;
    return true;
}

std::string ChangedWhilePacked(const ZipWriterMember& m) {
    return m.path + " changed while it was packed";
}
