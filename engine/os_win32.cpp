// File input and output on Windows through the C runtime of msvcrt.dll and the ANSI entry points;
// engine texts are passed unchanged (the ANSI code page). OEM conversions are the system's own.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "engine/os.h"

int OsOpenArchive(const char* path) {
    return _open(path, _O_RDONLY | _O_BINARY);
}

int OsReadArchive(int fd, void* buffer, unsigned count) {
    return _read(fd, buffer, count);
}

int32_t OsSeekArchive(int fd, int32_t offset) {
    return _lseek(fd, offset, SEEK_SET);
}

void OsCloseArchive(int fd) {
    _close(fd);
}

#ifdef ZAVVO_KEEPS_WRITE_FAILURES

namespace {

// The last failed creation or write (OsLastFailure), and the path of the output file open for
// writing, which a failed write names. Engine paths fit MAX_PATH.
struct LastFailure {
    DWORD error;
    char path[MAX_PATH];
    char outputPath[MAX_PATH];
};
LastFailure gLastFailure;

void CopyPath(char* to, const char* path) {
    lstrcpynA(to, path, MAX_PATH);  // at most MAX_PATH - 1 characters and the terminator
}

void RecordFailure(DWORD error, const char* path) {
    gLastFailure.error = error;
    CopyPath(gLastFailure.path, path);
}

void NoteOutputPath(const char* path) {
    CopyPath(gLastFailure.outputPath, path);
}

// The C runtime keeps the system's error of its failed write in _doserrno, and 0 there when the
// system wrote fewer bytes without an error: the disk is full.
void NoteWriteFailure(void) {
    DWORD error = (DWORD)_doserrno;
    RecordFailure(error ? error : ERROR_DISK_FULL, gLastFailure.outputPath);
}

}  // namespace

void OsNoteFailure(const char* nativePath) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return;
    }
    RecordFailure(error ? error : ERROR_GEN_FAILURE, nativePath);
}

int OsLastFailure(const char** nativePath) {
    *nativePath = gLastFailure.path;
    return (int)gLastFailure.error;
}

void OsClearLastFailure(void) {
    gLastFailure.error = 0;
    gLastFailure.path[0] = 0;
}

#else

static inline void NoteOutputPath(const char*) {}
static inline void NoteWriteFailure(void) {}

#endif

FILE* OsCreateOutput(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        OsNoteFailure(path);
    } else {
        NoteOutputPath(path);
    }
    return f;
}

FILE* OsCreateNewOutput(const char* path) {
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        OsNoteFailure(path);  // a file of that name is no failure
        return 0;
    }
    FILE* f = _fdopen(fd, "wb");
    if (!f) {
        OsNoteFailure(path);
        _close(fd);
        _unlink(path);
    } else {
        NoteOutputPath(path);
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
        NoteWriteFailure();
    }
    return (unsigned)n;
}

intptr_t OsOutputHandle(FILE* file) {
    fflush(file);
    return _get_osfhandle(_fileno(file));
}

int OsCloseOutput(FILE* file) {
    return file ? fclose(file) : 0;
}

// A link goes as itself, replaced by an empty file first: deleted by name it could take its target
// with it (Wine). A folder's link is no file to delete, like a folder.
int OsDeleteFile(const char* path) {
    int link = OsLinkAt(path);
    if (link == 2) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        OsNoteFailure(path);
        return -1;
    }
    if (link == 1 && !OsReplaceLink(path)) {
        return -1;
    }
    return _unlink(path);
}

// Never through a link: its target keeps its attributes, and the link itself needs none cleared.
int OsMakeWritable(const char* path) {
    if (OsLinkAt(path)) {
        return -1;
    }
    return _chmod(path, _S_IREAD | _S_IWRITE);
}

// The 32-bit C runtime's stat with 32-bit times and sizes is the stub's; the 64-bit runtime (the
// Windows tools) exports only its 64-bit forms.
#ifdef _WIN64
#define ZAVVO_STAT_RECORD _stat64
#define ZAVVO_STAT_CALL _stat64
#else
#define ZAVVO_STAT_RECORD _stat32
#define ZAVVO_STAT_CALL _stat32
#endif

int OsStatPath(const char* path, OsPathStatus* status) {
    struct ZAVVO_STAT_RECORD st;
    if (ZAVVO_STAT_CALL(path, &st) != 0) {
        // A link that leads nowhere has no status here (Wine), yet it takes the name: an empty file that
        // the overwrite policy decides about like any other.
        if (OsLinkAt(path) != 1) {
            return -1;
        }
        memset(status, 0, sizeof *status);
        status->mode = kOsModeRegular | kOsModeReadable | kOsModeWritable;
        return 0;
    }
    status->device = (uint32_t)st.st_dev;
    status->inode = (uint32_t)st.st_ino;
    status->mode = (uint16_t)st.st_mode;
    status->links = (uint16_t)st.st_nlink;
    status->owner = (uint16_t)st.st_uid;
    status->group = (uint16_t)st.st_gid;
    status->specialDevice = (uint32_t)st.st_rdev;
    status->size = (int32_t)st.st_size;
    status->accessTime = (int32_t)st.st_atime;
    status->modificationTime = (int32_t)st.st_mtime;
    status->changeTime = (int32_t)st.st_ctime;
    return 0;
}

unsigned OsWriteStd(int errorStream, const char* text, unsigned count) {
    FILE* s = errorStream ? stderr : stdout;
    fflush(s);
    int n = _write(_fileno(s), text, count);
    return n < 0 ? 0 : (unsigned)n;
}

void OsInitTimeZone(void) {
    _tzset();
}

void OsOemToAnsi(char* text) {
    OemToCharA(text, text);
}

void OsAnsiToOem(char* text) {
    CharToOemA(text, text);
}
