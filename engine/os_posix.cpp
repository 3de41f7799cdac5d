// File input and output on POSIX systems. Engine texts are code page 1252; every path goes through
// OsNativePath (the one CP1252 -> UTF-8 conversion, os_posix_fs.cpp). The OEM code page of this side is 850.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/os.h"

int OsOpenArchive(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    int fd = open(p, O_RDONLY);
    return fd;
}

int OsReadArchive(int fd, void* buffer, unsigned count) {
    ssize_t got;
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : (int)got;
}

int32_t OsSeekArchive(int fd, int32_t offset) {
    off_t at = lseek(fd, (off_t)offset, SEEK_SET);
    return at < 0 || at > 0x7FFFFFFF ? -1 : (int32_t)at;
}

void OsCloseArchive(int fd) {
    close(fd);
}

namespace {

// The last failed creation or write; see OsLastFailure.
struct LastFailure {
    int error;
    char path[kOsNativePathSize];
};
LastFailure gLastFailure;

// The native path of the output file open for writing, for a failed write.
char gOutputPath[kOsNativePathSize];

}  // namespace

void OsNoteFailure(const char* nativePath) {
    gLastFailure.error = errno;
    strncpy(gLastFailure.path, nativePath, sizeof gLastFailure.path - 1);
    gLastFailure.path[sizeof gLastFailure.path - 1] = 0;
}

int OsLastFailure(const char** nativePath) {
    *nativePath = gLastFailure.path;
    return gLastFailure.error;
}

void OsClearLastFailure(void) {
    gLastFailure.error = 0;
    gLastFailure.path[0] = 0;
}

FILE* OsCreateOutput(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    // Never through a symbolic link (ELOOP): a link left in the destination, even one that leads
    // nowhere yet, would have the member written outside it. An existing file was removed before.
    int fd = open(p, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    FILE* f = fd < 0 ? 0 : fdopen(fd, "wb");
    if (!f) {
        OsNoteFailure(p);
        if (fd >= 0) {
            close(fd);
        }
    } else {
        strcpy(gOutputPath, p);
        setvbuf(f, nullptr, _IONBF, 0);  // every write goes out at once anyway: one write call per window
    }
    return f;
}

FILE* OsCreateNewOutput(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    int fd = open(p, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        if (errno != EEXIST) {
            OsNoteFailure(p);
        }
        return 0;
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        OsNoteFailure(p);
        close(fd);
        unlink(p);
    } else {
        strcpy(gOutputPath, p);
        setvbuf(f, nullptr, _IONBF, 0);
    }
    return f;
}

unsigned OsWriteOutput(FILE* file, const void* bytes, unsigned count) {
    size_t n = fwrite(bytes, 1, count, file);
    // Write through at once, so that a full disk shows at this write and not at the close.
    if (n == count && fflush(file) != 0) {
        n = 0;
    }
    if (n < count) {
        OsNoteFailure(gOutputPath);
    }
    return (unsigned)n;
}

intptr_t OsOutputHandle(FILE* file) {
    fflush(file);
    return fileno(file);
}

int OsCloseOutput(FILE* file) {
    return file ? fclose(file) : 0;
}

int OsDeleteFile(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    int r = unlink(p);
    return r;
}

int OsMakeWritable(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    struct stat st;
    int r = lstat(p, &st);
    if (r == 0 && !S_ISLNK(st.st_mode)) {  // a link is removed as it is; its target is never changed
        r = chmod(p, (st.st_mode & 07777) | S_IWUSR);
    }
    return r;
}

static int32_t ClampTime(time_t t) {
    if (t > 0x7FFFFFFF) {
        return 0x7FFFFFFF;
    }
    if (t < -0x7FFFFFFF - 1) {
        return -0x7FFFFFFF - 1;
    }
    return (int32_t)t;
}

int OsStatPath(const char* path, OsPathStatus* status) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    struct stat st;
    int r = stat(p, &st);
    if (r != 0) {
        return -1;
    }
    memset(status, 0, sizeof *status);
    status->device = (uint32_t)st.st_dev;
    status->inode = (uint32_t)st.st_ino;
    uint16_t mode = 0;
    if (S_ISDIR(st.st_mode)) {
        mode |= kOsModeDirectory;
    }
    if (S_ISREG(st.st_mode)) {
        mode |= kOsModeRegular;
    }
    if (st.st_mode & S_IRUSR) {
        mode |= kOsModeReadable;
    }
    if (st.st_mode & S_IWUSR) {
        mode |= kOsModeWritable;
    }
    mode |= st.st_mode & 0x7F;  // group and other permission bits, as the C library gives them
    status->mode = mode;
    status->links = (uint16_t)st.st_nlink;
    status->owner = (uint16_t)st.st_uid;
    status->group = (uint16_t)st.st_gid;
    status->specialDevice = (uint32_t)st.st_rdev;
    status->size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)st.st_size;
    status->accessTime = ClampTime(st.st_atime);
    status->modificationTime = ClampTime(st.st_mtime);
    status->changeTime = ClampTime(st.st_ctime);
    return 0;
}

unsigned OsWriteStd(int errorStream, const char* text, unsigned count) {
    FILE* s = errorStream ? stderr : stdout;
    fflush(s);
    ssize_t n = write(fileno(s), text, count);
    return n < 0 ? 0 : (unsigned)n;
}

void OsInitTimeZone(void) {
    tzset();
}

// Code page 850 bytes 0x80..0xFF in 1252; characters 1252 lacks (box drawing and the like) become "_".
static const unsigned char kOem850ToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5, 0xC9, 0xE6, 0xC6,
    0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83, 0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1,
    0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xC1, 0xC2, 0xC0, 0xA9,
    0x5F, 0x5F, 0x5F, 0x5F, 0xA2, 0xA5, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xE3, 0xC3, 0x5F, 0x5F, 0x5F, 0x5F,
    0x5F, 0x5F, 0x5F, 0xA4, 0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x5F, 0xCD, 0xCE, 0xCF, 0x5F, 0x5F, 0x5F, 0x5F, 0xA6, 0xCC,
    0x5F, 0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4, 0xAD, 0xB1,
    0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x5F, 0xA0,
};

// 1252 bytes 0x80..0xFF in code page 850; characters 850 lacks become "_".
static const unsigned char kAnsiToOem850[128] = {
    0x5F, 0x5F, 0x5F, 0x9F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE,
    0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE, 0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7,
    0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8, 0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3,
    0xDE, 0xD6, 0xD7, 0xD8, 0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8,
    0xE1, 0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B, 0xD0, 0xA4,
    0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

static void MapHighBytes(char* text, const unsigned char* table) {
    for (unsigned char* p = (unsigned char*)text; *p; ++p) {
        if (*p >= 0x80) {
            *p = table[*p - 0x80];
        }
    }
}

void OsOemToAnsi(char* text) {
    MapHighBytes(text, kOem850ToAnsi);
}

void OsAnsiToOem(char* text) {
    MapHighBytes(text, kAnsiToOem850);
}
