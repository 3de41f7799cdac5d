// The operating-system services the engine uses, so that no engine file but os_*.cpp sees a platform
// header. Engine texts are code page 1252; the POSIX side converts names to UTF-8 at the file-system
// boundary, the Windows side passes them to the ANSI entry points unchanged.
#ifndef ZAVVO_ENGINE_OS_H
#define ZAVVO_ENGINE_OS_H

#include <stdint.h>
#include <stdio.h>

#include "engine/driver.h"  // which builds keep the last failure (ZAVVO_KEEPS_WRITE_FAILURES)
#include "engine/internal.h"

// ---- File input and output -------------------------------------------------------------------------

// The archive, read-only, binary. OsOpenArchive answers a descriptor or -1.
int OsOpenArchive(const char* path);
// Answers the bytes read, 0 at the end of the file, -1 on a read error.
int OsReadArchive(int fd, void* buffer, unsigned count);
// Seeks to an absolute offset; answers the new position or -1.
int32_t OsSeekArchive(int fd, int32_t offset);
void OsCloseArchive(int fd);

// Output files: fopen(path, "wb"), fwrite, fclose. OsCreateOutput answers null on failure.
FILE* OsCreateOutput(const char* path);
// A new output file, created only when nothing of that name is there (exclusive create, then "wb"):
// null when the path exists or cannot be created.
FILE* OsCreateNewOutput(const char* path);
// Answers the number of bytes written.
unsigned OsWriteOutput(FILE* file, const void* bytes, unsigned count);
// The system's handle of an open output file, for OsWriteFileTimes (os_fs.h), with the stream's
// buffer written out first so that no later write moves the times; -1 when there is none. The times
// set on it stay after the close and after the file is made read-only by name.
intptr_t OsOutputHandle(FILE* file);
// Answers 0 when the stream was flushed and closed.
int OsCloseOutput(FILE* file);

// Answers 0 when the file was deleted.
int OsDeleteFile(const char* path);
// Clears the read-only attribute (adds owner write permission); answers 0 on success.
int OsMakeWritable(const char* path);

// Status of a path as the C library's stat reports it (times as signed 32-bit Unix seconds).
struct OsPathStatus {
    uint32_t device;
    uint32_t inode;
    uint16_t mode;  // 0x4000 directory, 0x8000 regular file, 0x0100 readable, 0x0080 writable
    uint16_t links;
    uint16_t owner;
    uint16_t group;
    uint32_t specialDevice;
    int32_t size;
    int32_t accessTime;
    int32_t modificationTime;
    int32_t changeTime;
};
enum { kOsModeDirectory = 0x4000, kOsModeRegular = 0x8000, kOsModeReadable = 0x0100, kOsModeWritable = 0x0080 };
// Answers 0 and fills status when the path exists, -1 otherwise.
int OsStatPath(const char* path, OsPathStatus* status);

// Standard streams: stream 1 = standard error, 0 = standard output. One unbuffered write of count bytes;
// answers the bytes written.
unsigned OsWriteStd(int errorStream, const char* text, unsigned count);
// The runtime's time-zone information from the environment (tzset).
void OsInitTimeZone(void);

// In-place conversions between the OEM code page and the ANSI code page (1252). Windows: the system's
// own pages (OemToCharA, CharToOemA); POSIX: code page 850 <-> 1252.
void OsOemToAnsi(char* text);
void OsAnsiToOem(char* text);

#ifdef ZAVVO_KEEPS_WRITE_FAILURES
// The last failure of a call that creates or writes something (a file, a folder, a write), as
// LastWriteFailure (driver.h) tells it: errno on POSIX systems, GetLastError on Windows, and the
// native path. Answers 0 when nothing failed since OsClearLastFailure; a file or folder that exists
// already is no failure.
int OsLastFailure(const char** nativePath);
void OsClearLastFailure(void);
void OsNoteFailure(const char* nativePath);
#else
// The stub keeps no failure: the notes of its layer are no code.
inline void OsNoteFailure(const char*) {}
#endif

// ---- The rest of the layer: file-system facts, security and the console key, the standard streams ---
#include "engine/os_fs.h"
#include "engine/os_security.h"
#include "engine/os_stdio.h"

#endif
