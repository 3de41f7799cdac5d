// What the calls of the POSIX layer share: errno from Windows' last error, the handle behind a
// descriptor, the Unix time of a FILETIME.
#ifndef ZAVVO_TOOLS_WIN32_POSIX_COMMON_H
#define ZAVVO_TOOLS_WIN32_POSIX_COMMON_H

#include <windows.h>

#include <time.h>

// errno set for GetLastError(); always -1, the failure the call answers.
int SetErrnoFromLastError(void);

// The handle of a descriptor (INVALID_HANDLE_VALUE for one not open).
HANDLE HandleOf(int fd);

// Seconds since 1970 of a FILETIME, rounded down.
time_t UnixTime(const FILETIME& t);

#endif
