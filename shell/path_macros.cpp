// The Windows side of the path macros: system folders, the current directory, the environment and the
// registry, read only. RegQueryValueExA does not terminate what it reads, so the data lands in a
// buffer one byte longer than the data size allowed and is terminated at the size it reports.
// On 64-bit Windows the stub runs under WOW64: "system32" is redirected to SysWOW64 for its writes,
// and HKLM\SOFTWARE to its 32-bit view. %WINSYS% names the folder the files really land in, and a
// registry value missing from the 32-bit view is read from the 64-bit one, where 64-bit installers
// write.
#include <windows.h>
#include <shlobj.h>

#include "shell/path_macros.h"
#include "shell/run_log.h"
#include "shell/texts.h"

namespace {

// Through the shell's allocator: ILFree is exported only by ordinal on the Windows 95 family.
void ReleaseItemList(LPITEMIDLIST list) {
    IMalloc* allocator;
    if (SHGetMalloc(&allocator) == S_OK) {
        allocator->Free(list);
        allocator->Release();
    }
}

// The 32-bit system folder: SysWOW64 under WOW64. GetSystemWow64DirectoryA exists from Windows XP on
// (looked up, so the stub still starts on older systems) and fails on 32-bit Windows.
unsigned GetSystemFolder(char* out, unsigned size) {
    typedef UINT(WINAPI * SystemFolderCall)(LPSTR, UINT);
    SystemFolderCall wow64 = reinterpret_cast<SystemFolderCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kKernelLibrary), kWow64SystemFolderCall)));
    unsigned length = wow64 ? wow64(out, size) : 0;
    return length ? length : GetSystemDirectoryA(out, size);
}

int GetFolderPath(int which, char* out, unsigned size) {
    unsigned length = 0;
    out[0] = 0;
    switch (which) {
        case kFolderTemp:
            length = GetTempPathA(size, out);
            break;
        case kFolderWindows:
            length = GetWindowsDirectoryA(out, size);
            break;
        case kFolderSystem:
            length = GetSystemFolder(out, size);
            break;
        case kFolderDocuments: {
            LPITEMIDLIST list;
            if (SHGetSpecialFolderLocation(NULL, CSIDL_PERSONAL, &list) != S_OK) {
                return 0;
            }
            SHGetPathFromIDListA(list, out);  // size is MAX_PATH, what it expects
            ReleaseItemList(list);
            return 1;
        }
    }
    if (length >= size) {
        out[0] = 0;  // did not fit: nothing was written
    }
    return 1;
}

int GetCurrentDirectoryText(char* out, unsigned size) {
    unsigned length = GetCurrentDirectoryA(size, out);
    return length > 0 && length < size;
}

// view: 0 for the process's own view, KEY_WOW64_64KEY for the 64-bit one (ignored by 32-bit Windows).
int ReadRegistryView(HKEY root, const char* key, const char* name, char* out, unsigned size, REGSAM view) {
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_READ | view, &handle) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD length = size - 1;
    LONG status = RegQueryValueExA(handle, name, NULL, NULL, reinterpret_cast<BYTE*>(out), &length);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || length > size - 1) {
        return 0;
    }
    out[length] = 0;
    return 1;
}

int ReadRegistryText(int root, const char* key, const char* name, char* out, unsigned size) {
    static const HKEY kRootKeys[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    return ReadRegistryView(kRootKeys[root], key, name, out, size, 0) ||
           ReadRegistryView(kRootKeys[root], key, name, out, size, KEY_WOW64_64KEY);
}

// GetEnvironmentVariableA answers the length without the terminator when the value fits, the size
// needed with it when not, and 0 for a variable not set (or set empty).
int GetEnvironmentText(const char* name, char* out, unsigned size) {
    DWORD length = GetEnvironmentVariableA(name, out, size);
    return length > 0 && length < size;
}

const PathMacroLookups kWindowsLookups = {GetFolderPath, GetCurrentDirectoryText, ReadRegistryText, GetEnvironmentText};

}  // namespace

int ExpandPathMacros(char* text) {
    static_assert(kFolderPathSize >= MAX_PATH, "SHGetPathFromIDListA writes up to MAX_PATH characters");
    char configured[kPathTextSize];
    lstrcpynA(configured, text, kPathTextSize);
    int resolved = ExpandPathMacroText(text, &kWindowsLookups);
    if (!resolved) {
        LogLine(kLogDestinationStandIn, configured);  // the text as configured: the stand-in says nothing
    }
    return resolved;
}
