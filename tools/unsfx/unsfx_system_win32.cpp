#include "tools/unsfx/unsfx_system.h"

#include <windows.h>

#include "engine/driver.h"
#include "tools/common/text_cp1252.h"
#include "tools/win32/posix_common.h"
#include "tools/win32/wide_text.h"

namespace {

// The failed path as the tools name paths, in UTF-8.
struct FailureOfWrite {
    std::string path;
};
FailureOfWrite gFailureOfWrite;

// Whether a name of the path is longer than the 255 characters a Windows file system holds.
bool HasOverlongName(const std::string& path) {
    size_t start = 0;
    for (size_t at = 0; at <= path.size(); at++) {
        if (at == path.size() || path[at] == '/' || path[at] == '\\') {
            if (at - start > 255) {
                return true;
            }
            start = at + 1;
        }
    }
    return false;
}

// The errno a POSIX system gives for the failure of a creation or write that Windows reports so.
int ErrnoOfWriteFailure(DWORD error, const std::string& cp1252Path) {
    // A POSIX system refuses a name over 255 characters before it looks at anything else; Windows
    // reports such a name as one it cannot find (Wine) or as an invalid one.
    if (error != ERROR_CANT_RESOLVE_FILENAME && HasOverlongName(cp1252Path)) {
        return ENAMETOOLONG;
    }
    switch (error) {
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;  // the engine's layer refuses a link so: nothing is written through one
        case ERROR_INVALID_NAME:
            return EINVAL;  // a name Windows forbids: what Linux's FAT file systems answer for one
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            SetLastError(error);
            SetErrnoFromLastError();
            return errno;
    }
}

}  // namespace

int LastFailureOfWrite(const char** nativePath) {
    const char* path = "";
    DWORD error = static_cast<DWORD>(LastWriteFailure(&path));
    gFailureOfWrite.path = ConvertCp1252ToUtf8(path);
    *nativePath = gFailureOfWrite.path.c_str();
    return error == 0 ? 0 : ErrnoOfWriteFailure(error, path);
}

void ClearFailureOfWrite(void) {
    ClearWriteFailure();
}

std::string ArchivePathForEngine(const std::string& file, int) {
    return AnsiPathOf(file);
}
