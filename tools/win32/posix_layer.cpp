// The tools' POSIX calls on Windows (posix_layer.h): UTF-8 paths made UTF-16 with the \\?\ prefix,
// handles made by CreateFileW and given to the C runtime as descriptors, facts read from the handle.
#include <windows.h>
#include <bcrypt.h>

#include <stdarg.h>

#include <string>

#include "tools/win32/posix_layer.h"
#include "tools/win32/wide_text.h"

#undef open
#undef stat
#undef fstat
#undef fopen
#undef signal
#undef raise

namespace {

// The 134774 days between the two dates, times 86400 seconds, times 10000000 ticks: a FILETIME of
// exactly this value becomes Unix time 0.
const int64_t kFileTimeToUnix = 116444736000000000LL;  // 1601-01-01 to 1970-01-01, in 100 ns

// Turns the last error of a Windows call into errno and answers -1, so that a failing call can end
// with "return SetErrnoFromLastError()". It has to run before another Windows call replaces the
// last error. Codes without a case of their own become EIO.
int SetErrnoFromLastError(void) {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_CANT_RESOLVE_FILENAME:
            errno = ENOENT;
            break;
        // A file that another process holds without sharing, or a locked range, reads as a refused
        // permission: POSIX has no nearer error for an open that Windows denies.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            errno = EACCES;
            break;
        // Both codes must stay EEXIST, since zavvo_mkostemp tries another name on that errno
        // alone.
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
        default:
            errno = EIO;
            break;
    }
    return -1;
}

// The handle stays owned by the descriptor: callers use it for one call and never close it. A bad
// descriptor gives INVALID_HANDLE_VALUE.
HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// FILETIME counts 100 ns ticks in two 32-bit halves. C++ division rounds towards zero, so the
// negative side is rounded up in size first: one tick before 1970 gives d = -1, (1 + 9999999) /
// 10000000 = 1, and so second -1 rather than 0.
time_t UnixTime(const FILETIME& t) {
    int64_t v = static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    int64_t d = v - kFileTimeToUnix;
    // Seconds rounded down, as Linux's st_mtime is, also before 1970.
    return static_cast<time_t>(d >= 0 ? d / 10000000 : -((-d + 9999999) / 10000000));
}

// A link is a reparse point of a name-surrogate kind (a symbolic link, a junction, Wine's links of
// the Unix side); other reparse points (placeholders, deduplicated files) are the files they hold.
bool IsLinkHandle(HANDLE h, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    // When the tag can't be read, the reparse point counts as a link, as IsLinkReparsePoint also
    // decides when its search fails.
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        return true;
    }
    return IsReparseTagNameSurrogate(tag.ReparseTag) || tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
           tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Fills st from an open handle, which stays the caller's to close. With asLink set, the handle
// must have been opened with FILE_FLAG_OPEN_REPARSE_POINT, or it already stands for the target and
// no link is seen.
int FillStat(HANDLE h, bool asLink, struct zavvo_stat* st) {
    // Fields not set below stay 0. That includes st_uid and st_gid, and it agrees with geteuid,
    // which answers 0: each file appears to belong to the caller.
    memset(st, 0, sizeof *st);
    DWORD type = GetFileType(h);
    // Pipes and consoles have no file information to ask for, so they are answered here with a
    // type and one link; size, times and index stay 0.
    if (type != FILE_TYPE_DISK) {
        st->st_mode = type == FILE_TYPE_PIPE ? S_IFIFO | 0600 : S_IFCHR | 0600;
        st->st_nlink = 1;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        return SetErrnoFromLastError();
    }
    st->st_dev = info.dwVolumeSerialNumber;
    // The index and the volume serial number together tell whether two paths lead to one file; the
    // index alone is unique only within its volume.
    st->st_ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    st->st_atime = UnixTime(info.ftLastAccessTime);
    st->st_mtime = UnixTime(info.ftLastWriteTime);
    // st_ctime holds the creation time here, not the time of the last change to the inode as on
    // Linux.
    st->st_ctime = UnixTime(info.ftCreationTime);
    st->attributes = info.dwFileAttributes;
    bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Tested before the folder bit, because a junction or a link to a folder carries
    // FILE_ATTRIBUTE_DIRECTORY too and would otherwise be reported as a folder.
    if (asLink && IsLinkHandle(h, info.dwFileAttributes)) {
        st->st_mode = S_IFLNK | 0777;
        return 0;
    }
    st->st_mode = folder ? S_IFDIR | 0755 : S_IFREG | 0644;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        // Clears the write bits of owner, group and others: a file's 0644 becomes 0444, a folder's
        // 0755 becomes 0555.
        st->st_mode &= ~0222u;
    }
    return 0;
}

// A reparse point that is a link, by the tag its folder's search reports (Windows; Wine reports the
// links of the Unix side to folders so, with a tag of its own or none).
bool IsLinkReparsePoint(const std::wstring& wide) {
    // For a reparse point, the search puts the tag in dwReserved0, so the link need not be opened.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        return true;
    }
    FindClose(h);
    DWORD tag = found.dwReserved0;
    return tag == 0 || IsReparseTagNameSurrogate(tag) || tag == IO_REPARSE_TAG_SYMLINK ||
           tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// Looks for a function that only Wine's ntdll exports. The answer is kept in a static (-1 means
// not asked yet), as lstat may need it for each file.
bool UnderWine(void) {
    static int wine = -1;
    if (wine < 0) {
        wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    }
    return wine == 1;
}

// Under Wine, a link of the Unix side that leads nowhere: no folder search lists it and it has no
// attributes, yet a search for its own name ends with "no more files" rather than "not found".
bool IsUnseenName(const std::wstring& wide) {
    if (!UnderWine()) {
        return false;
    }
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide.c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return false;
    }
    // Nothing may come between the failed search and this line, since the last error is the only
    // sign that tells such a link from a name that does not exist.
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// Under Wine, a link of the Unix side to a file carries no reparse bit: a handle's final path is the
// resolved Unix path, so a link's is its target's rather than its folder's final path and its name.
bool IsWineFileLink(const char* path) {
    if (!UnderWine()) {
        return false;
    }
    std::string text = path;
    size_t slash = text.find_last_of("/\\");
    // Splits off the last part of the path: "a/b" gives folder "a" and name "b", a bare "b" gives
    // folder ".", and "/b" keeps the root "/" as its folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string expected, resolved;
    // If either path can't be resolved, the answer is "no link", and zavvo_lstat goes on to
    // StatPath, which reports the real error.
    if (!FinalPathOf(folder, &expected) || !FinalPathOf(path, &resolved)) {
        return false;
    }
    if (expected.empty() || expected.back() != '/') {
        expected += '/';
    }
    expected += name;
    // The comparison ignores case, because Windows paths do: a file asked for as "README" but
    // stored as "readme" must not pass for a link.
    return CompareStringOrdinal(WidePath(expected).c_str(), -1, WidePath(resolved).c_str(), -1, TRUE) != CSTR_EQUAL;
}

// The common part of stat and lstat: opens the path, reads the facts from the handle and closes it
// again. Without asLink, Windows follows links while opening, so the facts are the target's.
int StatPath(const char* path, bool asLink, struct zavvo_stat* st) {
    std::wstring wide = WidePath(path);
    // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses to open a folder.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (asLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Asking only for the attributes, and sharing everything, lets the facts be read while another
    // process has the file open for itself.
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return SetErrnoFromLastError();
    }
    int r = FillStat(h, asLink, st);
    CloseHandle(h);
    return r;
}

// The process's signal state, with handlers indexed by signal number and bit n of blocked standing
// for signal n. A null handler means the default action, so the zeroed table starts with all
// signals at their default. The state is one for the whole process rather than one per thread,
// because Windows runs console events on a thread of their own, which has to see the mask set by
// the others.
struct SignalTable {
    void (*handlers[32])(int);
    zavvo_sigset_t blocked;
    bool consoleHandler;
};
SignalTable gSignals = {};

// Ctrl+Break is given as SIGTERM, so a console user can ask for the orderly end that a Unix kill
// would ask for.
int SignalOfEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGTERM;
        default:
            return SIGHUP;  // the console closed, a log-off, a shut-down
    }
}

// The exit code of a process ended by a signal: Windows' own status for Ctrl+C, and otherwise the
// shell's convention, so signal 15 gives 128 + 15 = 143.
int ExitCodeOfSignal(int signal) {
    return signal == SIGINT ? static_cast<int>(STATUS_CONTROL_C_EXIT) : 128 + signal;
}

// Called by Windows on a separate thread, so a handler runs beside the main code instead of
// interrupting it. TRUE means the event is dealt with; FALSE passes it on to the next handler and
// at last to the system's.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = SignalOfEvent(event);
    void (*handler)(int) = gSignals.handlers[signal];
    if (handler == SIG_IGN) {
        return TRUE;
    }
    if (handler == SIG_DFL || handler == nullptr) {
        return FALSE;  // the system's default: the process ends
    }
    if (gSignals.blocked & (1u << signal)) {
        // Blocked while a temporary file is made: wait the short moment until it is unblocked.
        for (int i = 0; i < 200 && (gSignals.blocked & (1u << signal)); i++) {
            Sleep(10);
        }
    }
    handler(signal);
    return TRUE;
}

// The flag keeps the registration to one: Windows would call a handler added twice two times for
// an event it does not stop. It is never removed, as OnConsoleEvent answers FALSE for signals put
// back to their default.
void InstallConsoleHandler(void) {
    if (!gSignals.consoleHandler) {
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
        gSignals.consoleHandler = true;
    }
}

// fnmatch without flags: "*" and "?" match any character, "/" too; [...] with ranges and "!" or "^";
// "\" quotes the next character.
bool MatchClass(const char** pattern, unsigned char c, bool* matched) {
    // Starts after the "[" that *pattern must point at. On success *pattern is moved past the
    // closing bracket and *matched is set; on false neither is touched, so the caller can take "["
    // as an ordinary character.
    const char* p = *pattern + 1;
    bool negate = *p == '!' || *p == '^';
    if (negate) {
        p++;
    }
    bool hit = false;
    bool first = true;
    // A "]" in first place is a member, not the end: "[]a]" matches "]" or "a".
    while (*p && (first || *p != ']')) {
        first = false;
        unsigned char low = static_cast<unsigned char>(*p == '\\' && p[1] ? *++p : *p);
        unsigned char high = low;
        // A "-" makes a range only with a member on both sides; in "[a-]" it stands for itself.
        // For "[!a-c]" and 'd', low is 'a' and high is 'c', there is no hit, and the negation
        // turns that into a match.
        if (p[1] == '-' && p[2] && p[2] != ']') {
            p += 2;
            high = static_cast<unsigned char>(*p == '\\' && p[1] ? *++p : *p);
        }
        // The loop goes on after a hit, since the closing bracket still has to be found.
        hit = hit || (c >= low && c <= high);
        p++;
    }
    if (*p != ']') {
        return false;  // no closing bracket: "[" is an ordinary character
    }
    *pattern = p + 1;
    *matched = hit != negate;
    return true;
}

// Compares the whole text with the whole pattern. Each turn of the loop uses up one character of
// t, while the branches move p themselves.
bool Match(const char* p, const char* t) {
    for (; *p; t++) {
        // The rest of the pattern is tried at each later position: for "*.c" and "a.c", the rest
        // ".c" fails at "a.c" and matches at ".c". The end of the text needs no try, because the
        // rest starts with something other than "*" and so needs at least one character.
        if (*p == '*') {
            while (*p == '*') {
                p++;
            }
            if (!*p) {
                return true;
            }
            for (; *t; t++) {
                if (Match(p, t)) {
                    return true;
                }
            }
            return false;
        }
        if (!*t) {
            return false;
        }
        if (*p == '?') {
            p++;
            continue;
        }
        if (*p == '[') {
            bool matched = false;
            const char* after = p;
            // MatchClass works on a copy of p: an unclosed "[" falls through to the plain
            // comparison below with p still on it.
            if (MatchClass(&after, static_cast<unsigned char>(*t), &matched)) {
                if (!matched) {
                    return false;
                }
                p = after;
                continue;
            }
        }
        // A backslash at the very end of the pattern quotes nothing and is compared as itself.
        if (*p == '\\' && p[1]) {
            p++;
        }
        if (*p != *t) {
            return false;
        }
        p++;
    }
    return *t == 0;
}

}  // namespace

// An open folder search, made by zavvo_opendir and freed by zavvo_closedir. It owns the search
// handle, the descriptor and the entry that zavvo_readdir hands out.
struct zavvo_DIR {
    HANDLE find;
    WIN32_FIND_DATAW data;
    bool pending;  // data holds an entry not yet answered
    std::wstring folder;
    int fd;  // the folder itself, opened by dirfd
    struct zavvo_dirent entry;
};

// Opens through CreateFileW rather than the C runtime, which allows long paths, folders and full
// sharing. With FILE_SHARE_DELETE the file can be renamed or removed while it is open, as on
// POSIX.
int zavvo_open(const char* path, int flags, ...) {
    unsigned mode = 0666;
    // The mode argument is there to read only when O_CREAT is given, as in POSIX; otherwise the
    // 0666 above stands and no read-only attribute is asked for.
    if (flags & O_CREAT) {
        va_list list;
        va_start(list, flags);
        mode = va_arg(list, unsigned);
        va_end(list);
    }
    int accessMode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD access = accessMode == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                   : accessMode == O_WRONLY ? GENERIC_WRITE
                                            : GENERIC_READ;
    // The order matters: O_EXCL is tested before O_TRUNC, so that an exclusive creation fails on
    // an existing file instead of emptying it.
    DWORD disposition = (flags & O_CREAT) && (flags & O_EXCL)    ? CREATE_NEW
                        : (flags & O_CREAT) && (flags & O_TRUNC) ? CREATE_ALWAYS
                        : (flags & O_CREAT)                      ? OPEN_ALWAYS
                        : (flags & O_TRUNC)                      ? TRUNCATE_EXISTING
                                                                 : OPEN_EXISTING;
    // Of the mode only the owner's write bit counts: 0444 creates a read-only file, 0600 an
    // ordinary one. For a file that exists and is merely opened, Windows ignores the attribute.
    DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS | ((flags & O_NOFOLLOW) ? FILE_FLAG_OPEN_REPARSE_POINT : 0) |
                       ((mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY);
    std::wstring wide = WidePath(path);
    HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return SetErrnoFromLastError();
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool folder = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // The check comes after the open, since CreateFileW with backup semantics takes files and
    // folders alike.
    if ((flags & O_DIRECTORY) && !folder) {
        CloseHandle(h);
        errno = ENOTDIR;
        return -1;
    }
    // From here the descriptor owns the handle, and closing it closes both. O_BINARY keeps the
    // runtime from translating line ends. If no descriptor can be made, the handle is still ours
    // and is closed below.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & (O_WRONLY | O_RDWR | O_APPEND)) | O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

// The command is not looked at: a valid descriptor answers 0 to each one, so F_GETFL does not tell
// how the file was opened.
int zavvo_fcntl(int fd, int, ...) {
    if (HandleOf(fd) == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

ssize_t zavvo_pread(int fd, void* buffer, size_t count, int64_t at) {
    HANDLE h = HandleOf(fd);
    // OVERLAPPED carries the offset in two halves: at = 0x100000010 gives Offset 0x10 and
    // OffsetHigh 1.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so one call reads at most 1 GiB. A larger request comes back
    // short, and the caller has to ask again for the rest.
    DWORD ask = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!ReadFile(h, buffer, ask, &got, &where)) {
        // A read at or past the end is an error to Windows when an offset is given, but 0 bytes to
        // POSIX.
        if (GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        return SetErrnoFromLastError();
    }
    return static_cast<ssize_t>(got);
}

ssize_t zavvo_pwrite(int fd, const void* buffer, size_t count, int64_t at) {
    HANDLE h = HandleOf(fd);
    // A positioned write moves the handle's position on Windows; a later write() must not see it.
    LARGE_INTEGER zero = {}, position = {};
    // Moving by zero from the current position only asks where it is. A pipe has no position, so
    // kept is false and nothing is put back.
    bool kept = SetFilePointerEx(h, zero, &position, FILE_CURRENT) != 0;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    DWORD put = 0;
    DWORD ask = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    BOOL ok = WriteFile(h, buffer, ask, &put, &where);
    if (kept) {
        SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    }
    return ok ? static_cast<ssize_t>(put) : SetErrnoFromLastError();
}

int zavvo_fsync(int fd) {
    return FlushFileBuffers(HandleOf(fd)) ? 0 : SetErrnoFromLastError();
}

// Only a console has a console mode; other character devices, such as NUL, are therefore not taken
// for a terminal.
int zavvo_isatty(int fd) {
    DWORD mode;
    return GetConsoleMode(HandleOf(fd), &mode) ? 1 : 0;
}

// Replaces the six X's in place, so pattern must be writable; after success it holds the name of
// the new file. Of flags only O_APPEND is passed on.
int zavvo_mkostemp(char* pattern, int flags) {
    size_t n = strlen(pattern);
    if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6];
        zavvo_getrandom(random, sizeof random, 0);
        for (int i = 0; i < 6; i++) {
            pattern[n - 6 + i] = kLetters[random[i] % 62];
        }
        // O_EXCL makes finding a free name and creating the file one step. Only EEXIST leads to
        // another attempt; any other error would come again with each name. After 100 taken names,
        // errno is still EEXIST.
        int fd = zavvo_open(pattern, O_RDWR | O_CREAT | O_EXCL | (flags & O_APPEND), 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

int zavvo_stat(const char* path, struct zavvo_stat* st) {
    return StatPath(path, false, st);
}

// Decides first whether the path is a link, by three ways: no attributes at all (Wine's dangling
// links), a reparse point, or a plain file under Wine. A link found so is answered without opening
// it, with its size, times and index left 0. Everything else, a missing file included, goes to
// StatPath, which sets errno.
int zavvo_lstat(const char* path, struct zavvo_stat* st) {
    std::wstring wide = WidePath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool link = attributes == INVALID_FILE_ATTRIBUTES ? IsUnseenName(wide)
                : (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? IsLinkReparsePoint(wide)
                    : !(attributes & FILE_ATTRIBUTE_DIRECTORY) && IsWineFileLink(path);
    if (link) {
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFLNK | 0777;
        st->st_nlink = 1;
        st->attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
        return 0;
    }
    return StatPath(path, true, st);
}

int zavvo_fstat(int fd, struct zavvo_stat* st) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return FillStat(h, false, st);
}

int zavvo_access(const char* path, int mode) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return SetErrnoFromLastError();
    }
    // Only the write question is tested beyond existence. Folders are let through because the
    // read-only attribute does not keep files from being created in them.
    if ((mode & W_OK) && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// As on POSIX, the read-only attribute (a mode) does not keep a file from being removed or replaced.
int zavvo_unlink(const char* path) {
    std::wstring wide = WidePath(path);
    if (DeleteFileW(wide.c_str())) {
        return 0;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (GetLastError() == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Windows refuses to delete a read-only file, so the attribute is taken off for a second
        // try and put back if that fails too.
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileW(wide.c_str())) {
            return 0;
        }
        SetFileAttributesW(wide.c_str(), attributes);
    }
    return SetErrnoFromLastError();
}

int zavvo_rename(const char* from, const char* to) {
    std::wstring wideFrom = WidePath(from), wideTo = WidePath(to);
    // Replacing an existing target is what POSIX rename does and Windows by default does not. The
    // write-through flag makes the call return only when the move has reached the disk.
    const DWORD how = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), how)) {
        return 0;
    }
    // Here the target's attribute is what counts: a read-only file in the way stops the
    // replacement, while a read-only source can be moved.
    DWORD attributes = GetFileAttributesW(wideTo.c_str());
    if (GetLastError() == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(wideTo.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), how)) {
            return 0;
        }
        SetFileAttributesW(wideTo.c_str(), attributes);
    }
    return SetErrnoFromLastError();
}

int zavvo_mkdir(const char* path, unsigned) {
    return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : SetErrnoFromLastError();
}

// Succeeds without doing anything; the write bit has its effect when zavvo_open creates the file.
int zavvo_fchmod(int, unsigned) {
    return 0;
}

char* zavvo_realpath(const char* path, char* resolved) {
    std::string final;
    if (!FinalPathOf(path, &final)) {
        SetErrnoFromLastError();
        return nullptr;
    }
    // The longest answer is PATH_MAX - 1 bytes, which leaves room for the final zero. A resolved
    // buffer must therefore hold PATH_MAX bytes.
    if (final.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // Without a buffer the result is allocated, and the caller has to free it.
    char* out = resolved ? resolved : static_cast<char*>(malloc(PATH_MAX));
    if (out) {
        memcpy(out, final.c_str(), final.size() + 1);
    }
    return out;
}

// Only the program's own path is a link Windows knows of, as Linux's /proc/self/exe.
ssize_t zavvo_readlink(const char* path, char* buffer, size_t size) {
    if (strcmp(path, "/proc/self/exe") != 0) {
        errno = EINVAL;
        return -1;
    }
    std::string self = ProgramPath();
    if (self.empty()) {
        errno = ENOENT;
        return -1;
    }
    // As with POSIX readlink, a longer path is cut to size without an error and no final zero is
    // written: the caller must use the returned length.
    size_t n = self.size() < size ? self.size() : size;
    memcpy(buffer, self.data(), n);
    return static_cast<ssize_t>(n);
}

FILE* zavvo_fopen(const char* path, const char* mode) {
    std::wstring wideMode;
    for (const char* m = mode; *m; m++) {
        wideMode.push_back(static_cast<wchar_t>(*m));
    }
    return _wfopen(WidePath(path).c_str(), wideMode.c_str());
}

zavvo_DIR* zavvo_opendir(const char* path) {
    zavvo_DIR* dir = new zavvo_DIR();
    dir->folder = WidePath(path);
    dir->fd = -1;
    std::wstring search = dir->folder + (dir->folder.empty() || dir->folder.back() == L'\\' ? L"*" : L"\\*");
    dir->find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &dir->data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
    if (dir->find == INVALID_HANDLE_VALUE) {
        // The error is saved because the attribute query and the delete may replace it. The query
        // tells a plain file (ENOTDIR) from other failures, for which the saved error is put back.
        DWORD why = GetLastError();
        DWORD attributes = GetFileAttributesW(dir->folder.c_str());
        delete dir;
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = ENOTDIR;
            return nullptr;
        }
        SetLastError(why);
        SetErrnoFromLastError();
        return nullptr;
    }
    // Opening the search already fetched the first entry; without this mark zavvo_readdir would
    // skip it.
    dir->pending = true;
    return dir;
}

// The answer lies inside dir: the next call overwrites it and zavvo_closedir frees it. Null ends
// the listing, and errno is not set for it.
struct zavvo_dirent* zavvo_readdir(zavvo_DIR* dir) {
    if (!dir->pending && !FindNextFileW(dir->find, &dir->data)) {
        return nullptr;
    }
    dir->pending = false;
    std::string name = Utf8Text(dir->data.cFileName);
    size_t n = name.size() < sizeof dir->entry.d_name - 1 ? name.size() : sizeof dir->entry.d_name - 1;
    memcpy(dir->entry.d_name, name.data(), n);
    dir->entry.d_name[n] = 0;
    return &dir->entry;
}

int zavvo_closedir(zavvo_DIR* dir) {
    FindClose(dir->find);
    if (dir->fd >= 0) {
        _close(dir->fd);
    }
    delete dir;
    return 0;
}

// Opened at the first call and kept for later ones. The descriptor belongs to dir, and
// zavvo_closedir closes it, so the caller must not. The handle has the right to read attributes
// only, which is enough for zavvo_fstat.
int zavvo_dirfd(zavvo_DIR* dir) {
    if (dir->fd < 0) {
        HANDLE h = CreateFileW(dir->folder.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            dir->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), O_RDONLY);
        }
    }
    return dir->fd;
}

int zavvo_flock(int fd, int operation) {
    HANDLE h = HandleOf(fd);
    OVERLAPPED whole = {};
    if (operation & LOCK_UN) {
        // Unlocking must name the same range as the locking below: from offset 0, with both halves
        // of the length at MAXDWORD, which covers the whole file.
        return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : SetErrnoFromLastError();
    }
    // Without LOCK_EX the lock is shared; without LOCK_NB the call waits until the lock is free.
    DWORD how =
        ((operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0) | ((operation & LOCK_NB) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (LockFileEx(h, how, 0, MAXDWORD, MAXDWORD, &whole)) {
        return 0;
    }
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return SetErrnoFromLastError();
}

int zavvo_sigaction(int signal, const struct zavvo_sigaction* action, struct zavvo_sigaction* before) {
    // Keeps the number inside the table of 32 and within the bits of the mask; 0 is no signal.
    if (signal <= 0 || signal >= 32) {
        errno = EINVAL;
        return -1;
    }
    // The old state is read before the new handler is stored, which is what lets zavvo_signal
    // return the previous one.
    if (before) {
        before->sa_handler = gSignals.handlers[signal] ? gSignals.handlers[signal] : SIG_DFL;
        before->sa_mask = 0;
        before->sa_flags = 0;
    }
    if (action) {
        gSignals.handlers[signal] = action->sa_handler;
        InstallConsoleHandler();
    }
    return 0;
}

int zavvo_sigprocmask(int how, const zavvo_sigset_t* set, zavvo_sigset_t* before) {
    if (before) {
        *before = gSignals.blocked;
    }
    if (set) {
        gSignals.blocked = how == SIG_BLOCK     ? gSignals.blocked | *set
                           : how == SIG_UNBLOCK ? gSignals.blocked & ~*set
                                                : *set;
    }
    return 0;
}

void (*zavvo_signal(int signal, void (*handler)(int)))(int) {
    struct zavvo_sigaction action = {handler, 0, 0}, before;
    if (zavvo_sigaction(signal, &action, &before) != 0) {
        return SIG_ERR;
    }
    return before.sa_handler;
}

int zavvo_raise(int signal) {
    void (*handler)(int) = signal > 0 && signal < 32 ? gSignals.handlers[signal] : nullptr;
    if (handler == SIG_IGN) {
        return 0;
    }
    if (handler == SIG_DFL || handler == nullptr) {
        // ExitProcess does not flush the C runtime's streams, so buffered output would be lost
        // without this.
        fflush(nullptr);
        ExitProcess(static_cast<UINT>(ExitCodeOfSignal(signal)));
    }
    handler(signal);
    return 0;
}

ssize_t zavvo_getrandom(void* buffer, size_t count, unsigned) {
    if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(count);
}

int fnmatch(const char* pattern, const char* text, int) {
    return Match(pattern, text) ? 0 : FNM_NOMATCH;
}

int zavvo_ioctl(int fd, unsigned long request, void* value) {
    BY_HANDLE_FILE_INFORMATION info;
    // The descriptor must be a file's and the request the one known here; either failure gives
    // ENOTTY, the usual answer for a request a device does not support.
    if (request != FAT_IOCTL_GET_ATTRIBUTES || !GetFileInformationByHandle(HandleOf(fd), &info)) {
        errno = ENOTTY;
        return -1;
    }
    *static_cast<uint32_t*>(value) =
        info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return 0;
}

int zavvo_sched_getaffinity(int, size_t, zavvo_cpu_set* set) {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return SetErrnoFromLastError();
    }
    // The mask has one bit per processor this process may use: 0xF means the first four.
    set->bits = process;
    return 0;
}

long zavvo_sysconf(int name) {
    if (name != _SC_NPROCESSORS_ONLN) {
        errno = EINVAL;
        return -1;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<long>(info.dwNumberOfProcessors);
}
