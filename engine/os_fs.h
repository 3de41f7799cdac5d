// The file-system half of the operating-system layer: status, attributes, directories, file times,
// volume facts, the time zone, the security calls and the console key. Paths are CP1252 text with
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
// The last failure of a call that creates or writes something (a file, a folder, a write): its errno
// and the native path, so that a driver can name the real cause (disk or inode table full, a name over
// the file system's limit). Answers 0 when nothing failed since OsClearLastFailure; a file or folder
// that exists already is no failure.
int OsLastFailure(const char** nativePath);
void OsClearLastFailure(void);
void OsNoteFailure(const char* nativePath);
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

// One key from the console, no echo, no line editing (os_posix_fs.cpp, os_win32_security.cpp).
int ReadConsoleKey(void);

// A request to restore one security descriptor.
struct SecurityRequest {
    uint32_t attributes;   // the member's file attributes; 0x10 marks a directory
    int wantOwnerAndSacl;  // the restore option is 2 or more
    int endOfRunPass;      // applied by OsFlushDirectorySecurity, not queued again
    uint32_t fsFlags;      // file system flags of the volume; 0x8 = persistent ACLs
    int remoteProbed;      // the rights below were probed on a remote volume
    int ownerAllowed;      // remote probe: the owner may be set
    int saclAllowed;       // remote probe: the system list may be set
};

// The Windows NT family (GetVersion's top bit clear), tested once.
int OsIsNtFamily(void);
// Fills request's volume facts for the volume of root (or path); non-zero on success.
int OsQueryVolumeSecurity(const char* root, const char* path, SecurityRequest* request);
// Applies a self-relative descriptor, or queues it when the request names a directory outside the
// end-of-run pass. Non-zero on success.
int OsApplySecurityDescriptor(const char* path,
                              const SecurityRequest* request,
                              const void* descriptor,
                              uint32_t length);
// Applies and frees every queued directory descriptor; nothing when the layer was never used.
void OsFlushDirectorySecurity(void);

#endif
