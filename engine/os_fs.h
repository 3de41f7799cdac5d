// The file-system half of the operating-system layer: status, attributes, directories, file times,
// volume facts and the time zone (os_posix_fs.cpp, os_win32_fs.cpp). Paths are CP1252 text with
// "/" or "\" separators; os_win32_fs.cpp hands them to the ANSI entry points, os_posix_fs.cpp converts
// them to UTF-8. File times are FILETIME values (100 ns since 1601-01-01 UTC) held in a uint64_t.
#ifndef ZAVVO_ENGINE_OS_FS_H
#define ZAVVO_ENGINE_OS_FS_H

#include <stdint.h>

#include "engine/internal.h"

#ifndef _WIN32
// POSIX: the UTF-8 form of a CP1252 path, in buffer (kOsNativePathSize bytes; a longer path is cut).
// Every POSIX file-system call of the engine passes its path through this one conversion.
enum { kOsNativePathSize = 3 * 260 + 1 };
const char* OsNativePath(const char* path, char* buffer);
#endif

const uint32_t kOsNoAttributes = 0xFFFFFFFFu;  // what OsGetFileAttributes answers for a missing path

// Windows file attributes (0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory, 0x20 archive),
// or kOsNoAttributes. POSIX reports only the directory and read-only bits (and 0x20 for files).
uint32_t OsGetFileAttributes(const char* path);
// Non-zero on success. POSIX applies the read-only bit as the write permission and ignores the rest.
int OsSetFileAttributes(const char* path, uint32_t attributes);

// The C library's mkdir: 0 = created.
int OsMakeDirectory(const char* path);

// Non-zero when path itself is a link: the engine never enters a folder through one, since a link
// already in the destination would carry the members outside it. POSIX asks lstat and notes the link as
// the last failure (ELOOP); Windows asks the reparse bit (symbolic links, junctions and every other
// reparse point; under Wine a Unix symbolic link to a folder) and leaves ERROR_CANT_RESOLVE_FILENAME.
int OsIsSymbolicLink(const char* path);

#ifdef _WIN32
// What stands at path itself, never what it leads to: 0 no link (nothing, a file, a folder), 1 a link
// to a file or to nothing, 2 a link to a folder (a junction, a folder's symbolic link). The Windows
// file layer replaces a link of kind 1 by the member's own file and refuses kind 2; it never opens,
// changes or deletes what a link leads to.
int OsLinkAt(const char* path);
// Puts a new, empty regular file in place of the link at path (kind 1): non-zero on success.
int OsReplaceLink(const char* path);
#endif

// Opens path for reading and reads its creation, access and last-write times; 0 on success.
// Fails for directories, as an open without backup semantics does on Windows.
int OsReadFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* lastWrite);

// Sets the times of the file open as handle (OsOutputHandle, os.h). A null pointer leaves that time
// as it is. POSIX has no creation time and ignores it.
void OsWriteFileTimes(intptr_t handle, const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite);

// GetFullPathNameA into a buffer of size bytes: the length, or 0 on failure or when it does not fit.
unsigned OsGetFullPathName(const char* path, char* buffer, unsigned size);

// GetVolumeInformationA on a drive root ("C:/"): non-zero on success. fsName receives the file system
// name (terminated, cut to fsNameSize - 1). POSIX has no drive roots and always fails, so its volumes
// count as long-name volumes that keep UTC times.
int OsGetVolumeInformation(const char* root,
                           uint32_t* maxComponentLength,
                           uint32_t* fsFlags,
                           char* fsName,
                           unsigned fsNameSize);

// GetTimeZoneInformation's answer: biases in minutes, UTC = local + bias (+ standard or daylight bias).
struct OsTimeZone {
    int32_t bias;
    int32_t standardBias;
    int32_t daylightBias;
};
// 0 = the zone has no daylight-saving rules, 1 = standard time now, 2 = daylight time now, -1 = failure.
int OsGetTimeZoneInformation(OsTimeZone* zone);

// FileTimeToLocalFileTime: adds the zone's offset of the present moment, whatever the date. Non-zero on success.
int OsFileTimeToLocalFileTime(uint64_t utc, uint64_t* local);
// FileTimeToDosDateTime on a local file time: date in the high 16 bits. Non-zero on success.
int OsFileTimeToDosDateTime(uint64_t local, uint32_t* dosDateTime);

#endif
