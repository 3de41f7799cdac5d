// The file calls of the tools on Windows (posix_files.h): UTF-8 paths made UTF-16 with the \\?\ prefix,
// handles made by CreateFileW and given to the C runtime as descriptors, facts read from the handle.
#include <windows.h>

#include <stdarg.h>

#include <string>

#include "tools/win32/posix_layer.h"
#include "tools/win32/posix_common.h"
#include "tools/win32/wide_text.h"

#undef open
#undef stat
#undef fstat
#undef fopen
#undef fread

namespace {

// A link is a reparse point of a name-surrogate kind (a symbolic link, a junction, Wine's links of
// the Unix side); other reparse points (placeholders, deduplicated files) are the files they hold.
bool IsLinkHandle(HANDLE h, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
        return true;
    }
    return IsReparseTagNameSurrogate(tag.ReparseTag) || tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
           tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

int FillStat(HANDLE h, bool asLink, struct zavvo_stat* st) {
    memset(st, 0, sizeof *st);
    DWORD type = GetFileType(h);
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
    st->st_ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    st->st_atime = UnixTime(info.ftLastAccessTime);
    st->st_mtime = UnixTime(info.ftLastWriteTime);
    st->st_ctime = UnixTime(info.ftCreationTime);
    st->attributes = info.dwFileAttributes;
    bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (asLink && IsLinkHandle(h, info.dwFileAttributes)) {
        st->st_mode = S_IFLNK | 0777;
        return 0;
    }
    st->st_mode = folder ? S_IFDIR | 0755 : S_IFREG | 0644;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        st->st_mode &= ~0222u;
    }
    return 0;
}

// A reparse point that is a link, by the tag its folder's search reports (Windows; Wine reports the
// links of the Unix side to folders so, with a tag of its own or none).
bool IsLinkReparsePoint(const std::wstring& wide) {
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
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// Under Wine, a link of the Unix side to a file carries no reparse bit: a handle's final path is the
// resolved Unix path, so a link's is its target's rather than its folder's final path and its name.
bool IsWineFileLink(const char* path) {
    if (!UnderWine()) {
        return false;
    }
    // Split where the full path splits: a relative path, "C:NAME" (the current folder of drive C) and
    // the name in a drive's root all have their folder there.
    std::wstring wide = WidePath(path);
    size_t slash = wide.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == wide.size()) {
        return false;
    }
    std::wstring folder = wide.substr(0, slash);
    if (!folder.empty() && folder.back() == L':') {
        folder += L'\\';
    }
    std::string expected, resolved;
    if (!FinalPathOf(Utf8Text(folder), &expected) || !FinalPathOf(path, &resolved)) {
        return false;
    }
    if (expected.empty() || expected.back() != '/') {
        expected += '/';
    }
    expected += Utf8Text(wide.substr(slash + 1));
    return CompareStringOrdinal(WidePath(expected).c_str(), -1, WidePath(resolved).c_str(), -1, TRUE) != CSTR_EQUAL;
}

int StatPath(const char* path, bool asLink, struct zavvo_stat* st) {
    std::wstring wide = WidePath(path);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (asLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE && wide.compare(0, 4, L"\\\\.\\") == 0 && wide.find(L'\\', 4) == std::wstring::npos &&
        GetLastError() != ERROR_FILE_NOT_FOUND) {
        // A device by its name (CON, COM1) that opens only for reading or writing, or not at all
        // without a console: a device all the same.
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFCHR | 0600;
        st->st_nlink = 1;
        return 0;
    }
    if (h == INVALID_HANDLE_VALUE) {
        return SetErrnoFromLastError();
    }
    int r = FillStat(h, asLink, st);
    CloseHandle(h);
    return r;
}

}  // namespace

int zavvo_open(const char* path, int flags, ...) {
    unsigned mode = 0666;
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
    DWORD disposition = (flags & O_CREAT) && (flags & O_EXCL)    ? CREATE_NEW
                        : (flags & O_CREAT) && (flags & O_TRUNC) ? CREATE_ALWAYS
                        : (flags & O_CREAT)                      ? OPEN_ALWAYS
                        : (flags & O_TRUNC)                      ? TRUNCATE_EXISTING
                                                                 : OPEN_EXISTING;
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
    if ((flags & O_DIRECTORY) && !folder) {
        CloseHandle(h);
        errno = ENOTDIR;
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & (O_WRONLY | O_RDWR | O_APPEND)) | O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int zavvo_fcntl(int fd, int, ...) {
    if (HandleOf(fd) == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

ssize_t zavvo_pread(int fd, void* buffer, size_t count, int64_t at) {
    HANDLE h = HandleOf(fd);
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    DWORD got = 0;
    DWORD ask = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    if (!ReadFile(h, buffer, ask, &got, &where)) {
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

int zavvo_isatty(int fd) {
    DWORD mode;
    return GetConsoleMode(HandleOf(fd), &mode) ? 1 : 0;
}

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
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileW(wide.c_str())) {
            return 0;
        }
        SetFileAttributesW(wide.c_str(), attributes);
    }
    return SetErrnoFromLastError();
}

namespace {

// A file that another program holds open without sharing it cannot be replaced: that is named as
// busy, not as a permission the user lacks.
bool IsHeldByAnother(const std::wstring& wide) {
    HANDLE h = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

int zavvo_rename(const char* from, const char* to) {
    std::wstring wideFrom = WidePath(from), wideTo = WidePath(to);
    const DWORD how = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), how)) {
        return 0;
    }
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wideTo.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(wideTo.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), how)) {
            return 0;
        }
        error = GetLastError();
        SetFileAttributesW(wideTo.c_str(), attributes);
    }
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && IsHeldByAnother(wideTo)) {
        errno = EBUSY;
        return -1;
    }
    SetLastError(error);
    return SetErrnoFromLastError();
}

int zavvo_mkdir(const char* path, unsigned) {
    return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : SetErrnoFromLastError();
}

int zavvo_fchmod(int, unsigned) {
    return 0;
}

char* zavvo_realpath(const char* path, char* resolved) {
    std::string final;
    if (!FinalPathOf(path, &final)) {
        SetErrnoFromLastError();
        return nullptr;
    }
    if (final.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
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
    size_t n = self.size() < size ? self.size() : size;
    memcpy(buffer, self.data(), n);
    return static_cast<ssize_t>(n);
}

// A folder opens for reading, as on Linux, and its reads fail: a folder given for a file is at fault
// where the file is read, with the same words and exit code as there.
FILE* zavvo_fopen(const char* path, const char* mode) {
    std::wstring wideMode;
    for (const char* m = mode; *m; m++) {
        wideMode.push_back(static_cast<wchar_t>(*m));
    }
    std::wstring wide = WidePath(path);
    FILE* file = _wfopen(wide.c_str(), wideMode.c_str());
    DWORD attributes =
        file || errno != EACCES || strpbrk(mode, "wa+") ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return file;
    }
    int fd = zavvo_open(path, O_RDONLY);
    file = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (!file && fd >= 0) {
        _close(fd);
    }
    return file;
}

// A read of a folder fails as on Linux, with EISDIR (the C runtime says EINVAL).
size_t zavvo_fread(void* buffer, size_t size, size_t count, FILE* file) {
    size_t got = fread(buffer, size, count, file);
    BY_HANDLE_FILE_INFORMATION info;
    if (got < count && ferror(file) && GetFileInformationByHandle(HandleOf(_fileno(file)), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
    }
    return got;
}
