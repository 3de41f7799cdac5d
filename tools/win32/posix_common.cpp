// What the calls of the POSIX layer share (posix_common.h).
#include "tools/win32/posix_common.h"

#include <errno.h>
#include <io.h>
#include <stdint.h>

namespace {

const int64_t kFileTimeToUnix = 116444736000000000LL;  // 1601-01-01 to 1970-01-01, in 100 ns

}  // namespace

// Call it straight after the failed call, before another system call can replace the last error.
// The constant -1 lets callers return its result directly.
int SetErrnoFromLastError(void) {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        // A refused link counts as not found here, and write protection below as access denied; a
        // caller that needs ELOOP or EROFS must test for those errors before coming here.
        case ERROR_CANT_RESOLVE_FILENAME:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            errno = EACCES;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_DIRECTORY:
            errno = ENOTDIR;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_NOT_SAME_DEVICE:
            errno = EXDEV;
            break;
        case ERROR_DIR_NOT_EMPTY:
            errno = ENOTEMPTY;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        case ERROR_INVALID_HANDLE:
            errno = EBADF;
            break;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            errno = EPIPE;
            break;
        // Any error not listed becomes a general input/output error, so errno is set on every
        // path.
        default:
            errno = EIO;
            break;
    }
    return -1;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

time_t UnixTime(const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    int64_t v = static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    int64_t d = v - kFileTimeToUnix;
    // Seconds rounded down, as Linux's st_mtime is, also before 1970.
    return static_cast<time_t>(d >= 0 ? d / 10000000 : -((-d + 9999999) / 10000000));
}
