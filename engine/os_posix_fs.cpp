// File-system facts on POSIX systems: attributes as permission bits, times through futimens, the time
// zone from the C library. Paths arrive as CP1252 and leave as UTF-8 through OsNativePath. There are
// no drive roots here: the volume query fails, so names stay long and times stay UTC.
#include "engine/os_fs.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/os.h"

namespace {

// Code points of CP1252's bytes 0x80..0x9F; the five unassigned bytes keep their C1 value.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 1970-01-01 UTC as a FILETIME: 11644473600 seconds after 1601, in units of 100 ns.
const uint64_t kUnixEpochFileTime = 0x019DB1DED53E8000ull;
const int64_t kUnitsPerSecond = 10000000;

// The sum is signed so that a negative tv_sec lands below the epoch constant; anything finer than
// 100 ns is dropped.
uint64_t ToFileTime(const struct timespec& t) {
    return (uint64_t)((int64_t)t.tv_sec * kUnitsPerSecond + t.tv_nsec / 100 + (int64_t)kUnixEpochFileTime);
}

struct timespec ToTimespec(uint64_t f) {
    int64_t units = (int64_t)(f - kUnixEpochFileTime);
    int64_t seconds = units / kUnitsPerSecond;
    int64_t rest = units % kUnitsPerSecond;
    // Division truncates toward zero, but tv_nsec must not be negative. One unit before 1970 gives
    // seconds 0 and rest -1, which becomes seconds -1 and rest 9999999, so tv_nsec is 999999900.
    if (rest < 0) {
        rest += kUnitsPerSecond;
        seconds--;
    }
    struct timespec t;
    t.tv_sec = (time_t)seconds;
    t.tv_nsec = (long)(rest * 100);
    return t;
}

// Follows symbolic links, so callers see the target's facts; OsIsSymbolicLink uses lstat to see
// the link itself.
int StatNative(const char* path, struct stat* st) {
    char native[kOsNativePathSize];
    return stat(OsNativePath(path, native), st);
}

}  // namespace

const char* OsNativePath(const char* path, char* buffer) {
    char* out = buffer;
    // The longest character here takes three bytes, and testing before each one means a cut never
    // splits a UTF-8 sequence.
    char* limit = buffer + kOsNativePathSize - 4;  // room for one more character and the terminator
    for (const unsigned char* p = (const unsigned char*)path; *p && out < limit; p++) {
        // Outside 0x80..0x9F a CP1252 byte is its own code point. Byte 0xE9 becomes C3 A9; byte
        // 0x80 maps to 0x20AC and becomes E2 82 AC.
        unsigned cp = *p >= 0x80 && *p < 0xA0 ? kCp1252High[*p - 0x80] : *p;
        if (cp < 0x80) {
            *out++ = (char)cp;
        } else if (cp < 0x800) {
            *out++ = (char)(0xC0 | cp >> 6);
            *out++ = (char)(0x80 | (cp & 0x3F));
        } else {
            *out++ = (char)(0xE0 | cp >> 12);
            *out++ = (char)(0x80 | (cp >> 6 & 0x3F));
            *out++ = (char)(0x80 | (cp & 0x3F));
        }
    }
    *out = 0;
    return buffer;
}

uint32_t OsGetFileAttributes(const char* path) {
    struct stat st;
    if (StatNative(path, &st) != 0) {
        return kOsNoAttributes;
    }
    uint32_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if (!(st.st_mode & S_IWUSR)) {
        attributes |= 0x01;
    }
    return attributes;
}

int OsSetFileAttributes(const char* path, uint32_t attributes) {
    char native[kOsNativePathSize];
    struct stat st;
    if (stat(OsNativePath(path, native), &st) != 0) {
        return 0;
    }
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & 0x01) ? (mode & ~(mode_t)0222) : (mode | S_IWUSR);
    return chmod(native, mode) == 0;
}

int OsMakeDirectory(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    int r = mkdir(p, 0777);
    if (r != 0 && errno != EEXIST) {
        OsNoteFailure(p);
    }
    return r;
}

int OsIsSymbolicLink(const char* path) {
    char native[kOsNativePathSize];
    const char* p = OsNativePath(path, native);
    struct stat st;
    if (lstat(p, &st) != 0 || !S_ISLNK(st.st_mode)) {
        return 0;
    }
    errno = ELOOP;
    OsNoteFailure(p);
    return 1;
}

int OsReadFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* lastWrite) {
    struct stat st;
    if (StatNative(path, &st) != 0 || S_ISDIR(st.st_mode)) {
        return -1;
    }
    *creation = 0;  // not kept by stat
    *access = ToFileTime(st.st_atim);
    *lastWrite = ToFileTime(st.st_mtim);
    return 0;
}

void OsWriteFileTimes(intptr_t handle, const uint64_t*, const uint64_t* access, const uint64_t* lastWrite) {
    struct timespec times[2];
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (access) {
        times[0] = ToTimespec(*access);
    }
    if (lastWrite) {
        times[1] = ToTimespec(*lastWrite);
    }
    futimens((int)handle, times);
}

unsigned OsGetFullPathName(const char* path, char* buffer, unsigned size) {
    size_t n = strlen(path);
    size_t at = 0;
    if (path[0] != '/') {
        if (!getcwd(buffer, size)) {
            return 0;
        }
        at = strlen(buffer);
        if (at + 1 < size) {
            buffer[at++] = '/';
        }
    }
    if (at + n + 1 > size) {
        return 0;
    }
    memcpy(buffer + at, path, n + 1);
    return (unsigned)(at + n);
}

int OsGetVolumeInformation(const char*, uint32_t*, uint32_t*, char*, unsigned) {
    return 0;
}

int OsGetTimeZoneInformation(OsTimeZone* zone) {
    tzset();
    zone->bias = (int32_t)(timezone / 60);
    zone->standardBias = 0;
    zone->daylightBias = daylight ? -60 : 0;
    if (!daylight) {
        return 0;
    }
    time_t now = time(0);
    struct tm local;
    return localtime_r(&now, &local) && local.tm_isdst > 0 ? 2 : 1;
}

int OsFileTimeToLocalFileTime(uint64_t utc, uint64_t* local) {
    time_t now = time(0);
    struct tm t;
    if (!localtime_r(&now, &t)) {
        return 0;
    }
    *local = utc + (uint64_t)((int64_t)t.tm_gmtoff * kUnitsPerSecond);
    return 1;
}

int OsFileTimeToDosDateTime(uint64_t local, uint32_t* dosDateTime) {
    struct timespec at = ToTimespec(local);
    struct tm t;
    if (!gmtime_r(&at.tv_sec, &t) || t.tm_year < 80 || t.tm_year > 207) {
        return 0;
    }
    *dosDateTime = (uint32_t)(t.tm_year - 80) << 25 | (uint32_t)(t.tm_mon + 1) << 21 | (uint32_t)t.tm_mday << 16 |
                   (uint32_t)t.tm_hour << 11 | (uint32_t)t.tm_min << 5 | (uint32_t)(t.tm_sec / 2);
    return 1;
}
