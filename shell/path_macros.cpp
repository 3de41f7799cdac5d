// The Windows side of the path macros: system folders, the current directory and the registry, read
// only. RegQueryValueExA does not terminate what it reads, so the data lands in a buffer one byte
// longer than the data size allowed and is terminated at the size it reports.
#include <windows.h>
#include <shlobj.h>

#include "shell/path_macros.h"

namespace {

// Through the shell's allocator: ILFree is exported only by ordinal on the Windows 95 family.
void ReleaseItemList(LPITEMIDLIST list) {
    IMalloc* allocator;
    if (SHGetMalloc(&allocator) == S_OK) {
        allocator->Free(list);
        allocator->Release();
    }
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
            length = GetSystemDirectoryA(out, size);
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

int ReadRegistryText(int root, const char* key, const char* name, char* out, unsigned size) {
    static const HKEY kRootKeys[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    HKEY handle;
    if (RegOpenKeyExA(kRootKeys[root], key, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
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

const PathMacroLookups kWindowsLookups = {GetFolderPath, GetCurrentDirectoryText, ReadRegistryText};

}  // namespace

void ExpandPathMacros(char* text) {
    static_assert(kFolderPathSize >= MAX_PATH, "SHGetPathFromIDListA writes up to MAX_PATH characters");
    ExpandPathMacroText(text, &kWindowsLookups);
}
