// The security layer on Windows (privileges, volume rights, applying descriptors and the queue of
// directory descriptors applied at the end of a run) and the console key. The layer is set up on
// first use under a mutex; its volume cache and queue have their own locks.
//
// The stub's lean build (ZAVVO_LEAN) has neither: its shell never enables the restore or the page
// pause, so the engine takes both options as constants and this file gives the inert answers, which
// keeps the code and its imports (token privileges, kernel object security, the console mode, the
// mutex and locks) out of the stub. zavvo-unsfx and the tests have the whole layer.
#include "engine/os_security.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "engine/os.h"

#if !ZAVVO_LEAN

namespace {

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
    if (!LookupPrivilegeValueA(0, name, &privileges.Privileges[0].Luid)) {
        return 0;
    }
    // AdjustTokenPrivileges succeeds without assigning a privilege the token lacks: GetLastError tells.
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, 0, 0) && GetLastError() == 0;
}

void EnablePrivileges() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return;
    }
    gSecurity.restorePrivilege = EnablePrivilege(token, "SeRestorePrivilege");
    if (!gSecurity.restorePrivilege) {
        gSecurity.securityPrivilege = EnablePrivilege(token, "SeSecurityPrivilege");
    }
    CloseHandle(token);
}

int SetUpSecurityLayer() {
    if (gSecurity.initialised) {
        return 1;
    }
    HANDLE own = CreateMutexA(0, TRUE, 0);
    if (!own) {
        return 0;
    }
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
    if (!root || !root[0]) {
        return 1;
    }
    if (strlen(root) > MAX_PATH) {
        return 0;
    }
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
            if (c == '\\' && ++separators == 4) {
                break;
            }
        }
        if (separators < 4) {
            *o++ = '\\';
        }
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
        if (h == INVALID_HANDLE_VALUE) {
            return;
        }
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
        SetKernelObjectSecurity(h, info, descriptor)) {
        volume->ownerAllowed = 1;
    }
    free(descriptor);
    CloseHandle(h);
}

int QueueDirectorySecurity(const char* path, const SecurityRequest* request, const void* descriptor, uint32_t length) {
    size_t pathSize = strlen(path) + 1;
    DirectoryNode* node = (DirectoryNode*)malloc(sizeof(DirectoryNode) + length + pathSize);
    if (!node) {
        return 0;
    }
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

int ReadConsoleKey(void) {
    HANDLE h = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD saved;
    BOOL restore = GetConsoleMode(h, &saved);
    if (restore) {
        SetConsoleMode(h, ENABLE_PROCESSED_INPUT);  // no echo, no line input
    }
    unsigned char key = 0;
    DWORD got = 0;
    if (ReadFile(h, &key, 1, &got, 0) && got == 1 && key == 10) {
        ReadFile(h, &key, 1, &got, 0);
    }
    if (restore) {
        SetConsoleMode(h, saved);
    }
    CloseHandle(h);
    return got == 1 ? key : -1;
}

int OsIsNtFamily(void) {
    static int family = -1;
    if (family < 0) {
        family = (GetVersion() & 0x80000000u) == 0;
    }
    return family;
}

int OsQueryVolumeSecurity(const char* root, const char* path, SecurityRequest* request) {
    if (!SetUpSecurityLayer()) {
        return 0;
    }
    char volumeRoot[MAX_PATH + 2];
    if (!NormaliseVolumeRoot(root, volumeRoot)) {
        return 0;
    }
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
                GetDriveTypeA(query) == DRIVE_REMOTE) {
                ProbeRemoteRights(path, &fresh);
            }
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
    if (directory && !request->endOfRunPass) {
        return SetUpSecurityLayer() && QueueDirectorySecurity(path, request, descriptor, length);
    }
    PSECURITY_DESCRIPTOR sd = (PSECURITY_DESCRIPTOR)descriptor;
    SECURITY_DESCRIPTOR_CONTROL control;
    DWORD revision;
    if (!IsValidSecurityDescriptor(sd) || !GetSecurityDescriptorControl(sd, &control, &revision)) {
        return 0;
    }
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
    if (!info) {
        return 0;
    }
    DWORD flags = (owner || directory) ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    HANDLE h =
        CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING, flags, 0);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BOOL ok = SetKernelObjectSecurity(h, info, sd);
    CloseHandle(h);
    return ok;
}

void OsFlushDirectorySecurity(void) {
    if (!gSecurity.initialised) {
        return;
    }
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

#else  // ZAVVO_LEAN

int ReadConsoleKey(void) {
    return -1;
}

int OsIsNtFamily(void) {
    return (GetVersion() & 0x80000000u) == 0;
}

int OsQueryVolumeSecurity(const char*, const char*, SecurityRequest*) {
    return 0;
}

int OsApplySecurityDescriptor(const char*, const SecurityRequest*, const void*, uint32_t) {
    return 0;
}

void OsFlushDirectorySecurity(void) {}

#endif
