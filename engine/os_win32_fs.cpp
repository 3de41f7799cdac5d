// File-system facts on Windows through the ANSI entry points: attributes, directories, file times,
// full paths, volumes and the time zone. The security layer and the console key are in
// os_win32_security.cpp.
#include <windows.h>

#include <direct.h>
#include <stdlib.h>
#include <string.h>

#include "engine/os.h"

namespace {

FILETIME ToFileTime(uint64_t f) {
    FILETIME t;
    // The cast keeps the low 32 bits and the shift supplies the rest: 0x0123456789ABCDEF splits
    // into low 0x89ABCDEF and high 0x01234567.
    t.dwLowDateTime = (DWORD)f;
    t.dwHighDateTime = (DWORD)(f >> 32);
    return t;
}

uint64_t FromFileTime(const FILETIME& t) {
    // Widening comes before the shift, since shifting a 32-bit DWORD by 32 is undefined.
    return (uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime;
}

}  // namespace

uint32_t OsGetFileAttributes(const char* path) {
    return GetFileAttributesA(path);
}

int OsSetFileAttributes(const char* path, uint32_t attributes) {
    return SetFileAttributesA(path, attributes);
}

// Makes one level only and answers 0 on success; an existing directory counts as failure, so
// EnsureDirectory looks first.
int OsMakeDirectory(const char* path) {
    return _mkdir(path);
}

int OsReadFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* lastWrite) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened here, so its times answer
    // -1.
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    FILETIME c, a, w;
    BOOL ok = GetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    if (!ok)
        return -1;
    *creation = FromFileTime(c);
    *access = FromFileTime(a);
    *lastWrite = FromFileTime(w);
    return 0;
}

void OsWriteFileTimes(intptr_t handle, const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite) {
    FILETIME c, a, w;
    if (creation)
        c = ToFileTime(*creation);
    if (access)
        a = ToFileTime(*access);
    if (lastWrite)
        w = ToFileTime(*lastWrite);
    // A null pointer leaves that time of the file unchanged, so a local left unset above is never
    // passed.
    SetFileTime((HANDLE)handle, creation ? &c : 0, access ? &a : 0, lastWrite ? &w : 0);
}

unsigned OsGetFullPathName(const char* path, char* buffer, unsigned size) {
    char* filePart;
    DWORD n = GetFullPathNameA(path, size, buffer, &filePart);
    // On success n excludes the terminator; for a short buffer it is the size needed, terminator
    // included. With size 260, a 259-character path gives 259, while a 260-character one gives 261
    // and answers 0.
    return n < size ? n : 0;
}

int OsGetVolumeInformation(const char* root,
                           uint32_t* maxComponentLength,
                           uint32_t* fsFlags,
                           char* fsName,
                           unsigned fsNameSize) {
    DWORD length, flags;
    if (!GetVolumeInformationA(root, 0, 0, 0, &length, &flags, fsName, fsNameSize))
        return 0;
    *maxComponentLength = length;
    *fsFlags = flags;
    return 1;
}

int OsGetTimeZoneInformation(OsTimeZone* zone) {
    TIME_ZONE_INFORMATION info;
    DWORD kind = GetTimeZoneInformation(&info);
    zone->bias = info.Bias;
    zone->standardBias = info.StandardBias;
    zone->daylightBias = info.DaylightBias;
    return kind == TIME_ZONE_ID_INVALID ? -1 : (int)kind;
}

int OsFileTimeToLocalFileTime(uint64_t utc, uint64_t* local) {
    FILETIME in = ToFileTime(utc), out;
    // Uses the bias in force now, not the one at the date being converted.
    if (!FileTimeToLocalFileTime(&in, &out))
        return 0;
    *local = FromFileTime(out);
    return 1;
}

// The date fills the upper 16 bits: midnight on 1 January 1980 gives 0x00210000. Years outside
// 1980 to 2107 answer 0.
int OsFileTimeToDosDateTime(uint64_t local, uint32_t* dosDateTime) {
    FILETIME in = ToFileTime(local);
    WORD date, time;
    if (!FileTimeToDosDateTime(&in, &date, &time))
        return 0;
    *dosDateTime = (uint32_t)date << 16 | time;
    return 1;
}
