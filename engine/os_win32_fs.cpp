// File-system facts on Windows through the ANSI entry points: attributes, directories, links, file
// times, full paths, volumes and the time zone. The security layer and the console key are in
// os_win32_security.cpp.
//
// Links are told by what the system reports for the name itself. Windows sets the reparse bit on every
// symbolic link, junction and other reparse point, also on a link that leads nowhere. Wine (measured
// with 8.0) sets it only on a Unix symbolic link to a folder; a link to a file shows its target's
// attributes, and a link that leads nowhere shows none. There deleting, renaming or changing such a
// file by name acts on the target (so does removing a linked folder); only a rename onto the name
// replaces the link itself.
#include "engine/os_fs.h"

#include <windows.h>

#include <direct.h>
#include <stdio.h>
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

// What a refused link leaves for GetLastError: the name is not resolved through it.
const DWORD kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;

typedef DWORD(WINAPI* FinalPathQuery)(HANDLE, LPSTR, DWORD, DWORD);

// The final-path query, looked up once and only under Wine: Windows reports a link to a file itself,
// and has no such query before Vista.
struct WineLinkQuery {
    int looked;
    FinalPathQuery finalPath;  // GetFinalPathNameByHandleA under Wine, else null
};
WineLinkQuery gWineLinkQuery;

FinalPathQuery WineFinalPathQuery(void) {
    if (!gWineLinkQuery.looked) {
        gWineLinkQuery.looked = 1;
        if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
            gWineLinkQuery.finalPath =
                (FinalPathQuery)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA");
        }
    }
    return gWineLinkQuery.finalPath;
}

// Copies the folder of path with its closing separator into folder (MAX_PATH bytes; "." when path
// names none) and answers where the last component of path begins. Engine paths fit MAX_PATH.
const char* SplitFolder(const char* path, char* folder) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    size_t n = (size_t)(name - path) < MAX_PATH ? (size_t)(name - path) : 0;
    memcpy(folder, path, n);
    strcpy(folder + n, n ? "" : ".");
    return name;
}

// A final path: the "\\?\" or "\\?\UNC\" that the query puts before a path of up to MAX_PATH characters.
enum : DWORD { kFinalPathSize = MAX_PATH + 8 };

// The final path of what path opens, folders included (kFinalPathSize bytes); its length, 0 when it
// cannot be had.
DWORD FinalPathOf(FinalPathQuery query, const char* path, char* buffer) {
    HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD n = query(h, buffer, kFinalPathSize, 0);
    CloseHandle(h);
    return n < kFinalPathSize ? n : 0;
}

// Under Wine, whether the file at path is reached through a link: a handle's final path comes from the
// resolved Linux path, so a link's is its target's rather than its folder's final path and its own
// name. What cannot be asked counts as a link: a rename onto the name replaces a plain file as well
// (a read-only one too, measured).
int IsWineFileLink(const char* path) {
    FinalPathQuery query = WineFinalPathQuery();
    if (!query) {
        return 0;
    }
    char folder[MAX_PATH], expected[2 * kFinalPathSize], resolved[kFinalPathSize];
    const char* name = SplitFolder(path, folder);
    DWORD n = FinalPathOf(query, folder, expected);
    if (n == 0 || FinalPathOf(query, path, resolved) == 0) {
        return 1;
    }
    if (expected[n - 1] != '\\') {
        expected[n++] = '\\';
    }
    strcpy(expected + n, name);
    return lstrcmpiA(expected, resolved) != 0;
}

// Under Wine, a link that leads nowhere: no attributes and no folder search lists it, yet its name is
// taken, and a search for the name itself ends with "no more files" rather than "not found".
int IsUnseenName(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path, &found);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return 0;
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace

int OsIsSymbolicLink(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return 0;
    }
    SetLastError(kLinkRefused);
    OsNoteFailure(path);
    return 1;
}

int OsLinkAt(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsUnseenName(path);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
    }
    return !(attributes & FILE_ATTRIBUTE_DIRECTORY) && IsWineFileLink(path);
}

int OsReplaceLink(const char* path) {
    // A new file beside the link, renamed onto the link's name: the rename replaces the name's own entry,
    // where a delete or an open by name would reach the target. The folder keeps its closing separator,
    // which the temporary name's own one then doubles harmlessly. A folder that leaves no room for the
    // temporary name fails here: Wine would make a file of an unreadable name and leave it.
    char folder[MAX_PATH], temporary[MAX_PATH];
    SplitFolder(path, folder);
    if (strlen(folder) > MAX_PATH - 14 || !GetTempFileNameA(folder, "zav", 0, temporary)) {
        return 0;
    }
    if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
        return 1;
    }
    _unlink(temporary);
    return 0;
}

uint32_t OsGetFileAttributes(const char* path) {
    return GetFileAttributesA(path);
}

int OsSetFileAttributes(const char* path, uint32_t attributes) {
    return SetFileAttributesA(path, attributes);
}

int OsMakeDirectory(const char* path) {
    int r = _mkdir(path);
    if (r != 0) {
        OsNoteFailure(path);  // a folder of that name is no failure
    }
    return r;
}

int OsReadFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* lastWrite) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    FILETIME c, a, w;
    BOOL ok = GetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    if (!ok) {
        return -1;
    }
    *creation = FromFileTime(c);
    *access = FromFileTime(a);
    *lastWrite = FromFileTime(w);
    return 0;
}

void OsWriteFileTimes(intptr_t handle, const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite) {
    FILETIME c, a, w;
    if (creation) {
        c = ToFileTime(*creation);
    }
    if (access) {
        a = ToFileTime(*access);
    }
    if (lastWrite) {
        w = ToFileTime(*lastWrite);
    }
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
    if (!GetVolumeInformationA(root, 0, 0, 0, &length, &flags, fsName, fsNameSize)) {
        return 0;
    }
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
    if (!FileTimeToLocalFileTime(&in, &out)) {
        return 0;
    }
    *local = FromFileTime(out);
    return 1;
}

int OsFileTimeToDosDateTime(uint64_t local, uint32_t* dosDateTime) {
    FILETIME in = ToFileTime(local);
    WORD date, time;
    if (!FileTimeToDosDateTime(&in, &date, &time)) {
        return 0;
    }
    *dosDateTime = (uint32_t)date << 16 | time;
    return 1;
}
