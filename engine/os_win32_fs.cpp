// File-system facts on Windows through the ANSI entry points, and the security layer: privileges,
// volume rights, applying descriptors and the queue of directory descriptors applied at the end of a
// run. The layer is set up on first use under a mutex; its volume cache and queue have their own locks.
#include <windows.h>

#include <direct.h>
#include <stdlib.h>
#include <string.h>

#include "engine/os.h"

namespace {

FILETIME ToFileTime(uint64_t f) {
    FILETIME t;
    t.dwLowDateTime = (DWORD)f;
    t.dwHighDateTime = (DWORD)(f >> 32);
    return t;
}

uint64_t FromFileTime(const FILETIME& t) {
    return (uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime;
}

// A queued directory descriptor; the descriptor and the path follow the node in the same block.
struct DirectoryNode {
    DirectoryNode* next;
    SecurityRequest request;
    uint32_t length;
};

// The volume the rights were last asked about.
struct SecurityVolume {
    char root[MAX_PATH + 1];  // "C:\" or "\\server\share\"; empty = the current volume
    DWORD fsFlags;
    int remoteProbed;
    int ownerAllowed;
    int saclAllowed;
};

struct SecurityLayer {
    HANDLE setupMutex;  // published by compare-exchange: the first caller sets the layer up
    int initialised;
    CRITICAL_SECTION volumeLock;
    CRITICAL_SECTION queueLock;
    SecurityVolume volume;
    int restorePrivilege;   // SeRestorePrivilege enabled: the owner may be set
    int securityPrivilege;  // SeSecurityPrivilege enabled: the system list may be set
    DirectoryNode* queue;
    DirectoryNode** queueEnd;
};
SecurityLayer gSecurity;

int EnablePrivilege(HANDLE token, const char* name) {
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(0, name, &privileges.Privileges[0].Luid))
        return 0;
    // AdjustTokenPrivileges succeeds without assigning a privilege the token lacks: GetLastError tells.
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, 0, 0) && GetLastError() == 0;
}

void EnablePrivileges() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    gSecurity.restorePrivilege = EnablePrivilege(token, "SeRestorePrivilege");
    if (!gSecurity.restorePrivilege)
        gSecurity.securityPrivilege = EnablePrivilege(token, "SeSecurityPrivilege");
    CloseHandle(token);
}

int SetUpSecurityLayer() {
    if (gSecurity.initialised)
        return 1;
    HANDLE own = CreateMutexA(0, TRUE, 0);
    if (!own)
        return 0;
    HANDLE found = (HANDLE)InterlockedCompareExchangePointer((PVOID*)&gSecurity.setupMutex, own, 0);
    if (found) {  // another caller sets it up: wait for it and take its answer
        CloseHandle(own);
        WaitForSingleObject(found, INFINITE);
        ReleaseMutex(found);
        return gSecurity.initialised;
    }
    InitializeCriticalSection(&gSecurity.volumeLock);
    InitializeCriticalSection(&gSecurity.queueLock);
    memset(&gSecurity.volume, 0, sizeof gSecurity.volume);
    gSecurity.queueEnd = &gSecurity.queue;
    EnablePrivileges();
    gSecurity.initialised = 1;
    ReleaseMutex(own);
    return 1;
}

// Drive root or server-and-share prefix of root, with a closing backslash; "" for the current volume.
int NormaliseVolumeRoot(const char* root, char* out) {
    out[0] = 0;
    if (!root || !root[0])
        return 1;
    if (strlen(root) > MAX_PATH)
        return 0;
    if (root[1] == ':') {
        out[0] = root[0];
        out[1] = ':';
        out[2] = '\\';
        out[3] = 0;
        return 1;
    }
    if ((root[0] == '/' || root[0] == '\\') && (root[1] == '/' || root[1] == '\\')) {
        int separators = 0;
        char* o = out;
        for (const char* p = root; *p; p++) {
            char c = *p == '/' ? '\\' : *p;
            *o++ = c;
            if (c == '\\' && ++separators == 4)
                break;
        }
        if (separators < 4)
            *o++ = '\\';
        *o = 0;
    }
    return 1;
}

// Remote volume: may this process set the owner or the system list of path?
void ProbeRemoteRights(const char* path, SecurityVolume* volume) {
    const DWORD info =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION;
    volume->remoteProbed = 1;
    HANDLE h = CreateFileA(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER | ACCESS_SYSTEM_SECURITY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (h == INVALID_HANDLE_VALUE) {
        h = CreateFileA(path, ACCESS_SYSTEM_SECURITY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
        if (h == INVALID_HANDLE_VALUE)
            return;
        volume->saclAllowed = 1;
        CloseHandle(h);
        return;
    }
    volume->saclAllowed = 1;
    DWORD need = 0;
    GetKernelObjectSecurity(h, info, 0, 0, &need);
    void* descriptor = need ? malloc(need) : 0;
    // Writing the descriptor back unchanged proves the owner may be set.
    if (descriptor && GetKernelObjectSecurity(h, info, descriptor, need, &need) &&
        SetKernelObjectSecurity(h, info, descriptor))
        volume->ownerAllowed = 1;
    free(descriptor);
    CloseHandle(h);
}

int QueueDirectorySecurity(const char* path, const SecurityRequest* request, const void* descriptor, uint32_t length) {
    size_t pathSize = strlen(path) + 1;
    DirectoryNode* node = (DirectoryNode*)malloc(sizeof(DirectoryNode) + length + pathSize);
    if (!node)
        return 0;
    node->next = 0;
    node->request = *request;
    node->request.endOfRunPass = 1;
    node->length = length;
    memcpy(node + 1, descriptor, length);
    memcpy((char*)(node + 1) + length, path, pathSize);
    EnterCriticalSection(&gSecurity.queueLock);
    *gSecurity.queueEnd = node;
    gSecurity.queueEnd = &node->next;
    LeaveCriticalSection(&gSecurity.queueLock);
    return 1;
}

}  // namespace

uint32_t OsGetFileAttributes(const char* path) {
    return GetFileAttributesA(path);
}

int OsSetFileAttributes(const char* path, uint32_t attributes) {
    return SetFileAttributesA(path, attributes);
}

int OsMakeDirectory(const char* path) {
    return _mkdir(path);
}

int OsReadFileTimes(const char* path, uint64_t* creation, uint64_t* access, uint64_t* lastWrite) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    FILETIME c, a, w;
    BOOL ok = GetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    if (!ok)
        return -1;
    *creation = FromFileTime(c);
    *access = FromFileTime(a);
    *lastWrite = FromFileTime(w);
    return 0;
}

void OsWriteFileTimes(intptr_t handle, const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite) {
    FILETIME c, a, w;
    if (creation)
        c = ToFileTime(*creation);
    if (access)
        a = ToFileTime(*access);
    if (lastWrite)
        w = ToFileTime(*lastWrite);
    SetFileTime((HANDLE)handle, creation ? &c : 0, access ? &a : 0, lastWrite ? &w : 0);
}

unsigned OsGetFullPathName(const char* path, char* buffer, unsigned size) {
    char* filePart;
    DWORD n = GetFullPathNameA(path, size, buffer, &filePart);
    return n < size ? n : 0;
}

int OsGetVolumeInformation(const char* root,
                           uint32_t* maxComponentLength,
                           uint32_t* fsFlags,
                           char* fsName,
                           unsigned fsNameSize) {
    DWORD length, flags;
    if (!GetVolumeInformationA(root, 0, 0, 0, &length, &flags, fsName, fsNameSize))
        return 0;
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
    if (!FileTimeToLocalFileTime(&in, &out))
        return 0;
    *local = FromFileTime(out);
    return 1;
}

int OsFileTimeToDosDateTime(uint64_t local, uint32_t* dosDateTime) {
    FILETIME in = ToFileTime(local);
    WORD date, time;
    if (!FileTimeToDosDateTime(&in, &date, &time))
        return 0;
    *dosDateTime = (uint32_t)date << 16 | time;
    return 1;
}

int ReadConsoleKey(void) {
    HANDLE h = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD saved;
    BOOL restore = GetConsoleMode(h, &saved);
    if (restore)
        SetConsoleMode(h, ENABLE_PROCESSED_INPUT);  // no echo, no line input
    unsigned char key = 0;
    DWORD got = 0;
    if (ReadFile(h, &key, 1, &got, 0) && got == 1 && key == 10)
        ReadFile(h, &key, 1, &got, 0);
    if (restore)
        SetConsoleMode(h, saved);
    CloseHandle(h);
    return got == 1 ? key : -1;
}

int OsIsNtFamily(void) {
    static int family = -1;
    if (family < 0)
        family = (GetVersion() & 0x80000000u) == 0;
    return family;
}

int OsQueryVolumeSecurity(const char* root, const char* path, SecurityRequest* request) {
    if (!SetUpSecurityLayer())
        return 0;
    char volumeRoot[MAX_PATH + 2];
    if (!NormaliseVolumeRoot(root, volumeRoot))
        return 0;
    SecurityVolume& cache = gSecurity.volume;
    int ok = 1;
    EnterCriticalSection(&gSecurity.volumeLock);
    if (!cache.root[0] || lstrcmpiA(cache.root, volumeRoot) != 0) {
        SecurityVolume fresh = {};
        strcpy(fresh.root, volumeRoot);
        const char* query = volumeRoot[0] ? volumeRoot : 0;
        ok = GetVolumeInformationA(query, 0, 0, 0, 0, &fresh.fsFlags, 0, 0);
        if (ok) {
            if ((fresh.fsFlags & FILE_PERSISTENT_ACLS) && request->wantOwnerAndSacl &&
                GetDriveTypeA(query) == DRIVE_REMOTE)
                ProbeRemoteRights(path, &fresh);
            cache = fresh;
        }
    }
    if (ok) {
        request->fsFlags = cache.fsFlags;
        request->remoteProbed = cache.remoteProbed;
        request->ownerAllowed = cache.ownerAllowed;
        request->saclAllowed = cache.saclAllowed;
    }
    LeaveCriticalSection(&gSecurity.volumeLock);
    return ok;
}

int OsApplySecurityDescriptor(const char* path,
                              const SecurityRequest* request,
                              const void* descriptor,
                              uint32_t length) {
    int directory = (request->attributes & 0x10) != 0;
    if (directory && !request->endOfRunPass)
        return SetUpSecurityLayer() && QueueDirectorySecurity(path, request, descriptor, length);
    PSECURITY_DESCRIPTOR sd = (PSECURITY_DESCRIPTOR)descriptor;
    SECURITY_DESCRIPTOR_CONTROL control;
    DWORD revision;
    if (!IsValidSecurityDescriptor(sd) || !GetSecurityDescriptorControl(sd, &control, &revision))
        return 0;
    int owner = 0, sacl = 0;
    if (request->wantOwnerAndSacl) {
        owner = request->remoteProbed ? request->ownerAllowed : gSecurity.restorePrivilege;
        sacl = request->remoteProbed ? request->saclAllowed : gSecurity.securityPrivilege;
    }
    DWORD access = 0, info = 0;
    if (control & SE_DACL_PRESENT) {
        access = WRITE_DAC;
        info = DACL_SECURITY_INFORMATION;
        if (owner) {
            access |= WRITE_OWNER;
            info |= OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
        }
    }
    if ((control & SE_SACL_PRESENT) && (owner || sacl)) {
        access |= ACCESS_SYSTEM_SECURITY;
        info |= SACL_SECURITY_INFORMATION;
    }
    if (!info)
        return 0;
    DWORD flags = (owner || directory) ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    HANDLE h =
        CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING, flags, 0);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BOOL ok = SetKernelObjectSecurity(h, info, sd);
    CloseHandle(h);
    return ok;
}

void OsFlushDirectorySecurity(void) {
    if (!gSecurity.initialised)
        return;
    EnterCriticalSection(&gSecurity.queueLock);
    DirectoryNode* node = gSecurity.queue;
    while (node) {
        DirectoryNode* next = node->next;
        const char* descriptor = (const char*)(node + 1);
        OsApplySecurityDescriptor(descriptor + node->length, &node->request, descriptor, node->length);
        free(node);
        node = next;
    }
    gSecurity.queue = 0;
    gSecurity.queueEnd = &gSecurity.queue;
    LeaveCriticalSection(&gSecurity.queueLock);
}
