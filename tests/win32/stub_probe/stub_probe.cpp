// Built and finished exactly like the stub (no MinGW start-up code, our MS-DOS stub, padded to the
// scan start) but without the shell: run under Wine it shows that such an image starts, that the
// entry point runs static constructors and passes WinMain's result on as the exit code, that the
// formatted-output shim behaves, that the manifest selects common controls 6, and that the icon,
// the cursor and the four dialog templates load, and that a second mapping of the same file, which
// cannot have the taken preferred base, is relocated by the table the finishing step wrote.
// Exit code 0 means every check held; each failure is printed and counted.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "resources/resource_ids.h"

static int gFailures;
static int gConstructed;

struct ConstructorProbe {
    ConstructorProbe() { gConstructed = 1; }
};
static ConstructorProbe gConstructorProbe;

static void Check(bool ok, const char* what) {
    if (!ok) {
        ++gFailures;
        fprintf(stdout, "stub probe: FAILED: %s\n", what);
        fflush(stdout);
    }
}

static void CheckFormatting(void) {
    char buffer[16];
    Check(sprintf(buffer, "%s-%d", "a", 42) == 4 && strcmp(buffer, "a-42") == 0, "sprintf through msvcrt");
    Check(fprintf(stdout, "%s", "") == 0, "fprintf through msvcrt");
}

static void CheckIconAndCursor(HINSTANCE instance) {
    ICONINFO info;
    BITMAP bitmap;
    HICON icon = LoadIconA(instance, RES_MNICON);
    Check(icon && GetIconInfo(icon, &info), "MNICON loads");
    if (icon && info.hbmColor) {
        Check(GetObjectA(info.hbmColor, sizeof bitmap, &bitmap) && bitmap.bmWidth == 32 && bitmap.bmHeight == 32,
              "MNICON is 32x32");
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    HCURSOR cursor = LoadCursorA(instance, RES_URLHAND);
    Check(cursor && GetIconInfo(cursor, &info), "URLHAND loads");
    if (cursor) {
        Check(info.xHotspot == 5 && info.yHotspot == 0, "URLHAND hot spot is 5,0");
        // monochrome: no colour bitmap, a mask of twice the height
        Check(info.hbmColor == NULL, "URLHAND is monochrome");
        Check(GetObjectA(info.hbmMask, sizeof bitmap, &bitmap) && bitmap.bmWidth == 32 && bitmap.bmHeight == 64,
              "URLHAND is 32x32");
        DeleteObject(info.hbmMask);
        if (info.hbmColor) {
            DeleteObject(info.hbmColor);
        }
    }
}

static void CheckCommonControlsVersion(void) {
    InitCommonControls();
    // Common controls 6 come from the side-by-side store; the plain system32 copy is version 5.
    // (Wine's DllGetVersion answers 5.81 for both, so the file name is what tells them apart.)
    char path[MAX_PATH];
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    DWORD length = comctl ? GetModuleFileNameA(comctl, path, sizeof path) : 0;
    CharLowerBuffA(path, length);
    Check(length > 0 && strstr(path, "\\winsxs\\") && strstr(path, "common-controls"),
          "the manifest selects common controls 6");
}

static INT_PTR CALLBACK ProbeDlgProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

struct DialogCase {
    const char* name;
    int ids[21];  // ends with 0
};

static const DialogCase kDialogs[] = {
    {RES_MAINDIALOG,
     {IDC_MAIN_ICON,
      IDC_MAIN_DESTINATION_LABEL,
      IDC_MAIN_DESTINATION,
      IDC_MAIN_BROWSE,
      IDC_MAIN_MEMBERS_LABEL,
      IDC_MAIN_MESSAGE,
      IDC_MAIN_MEMBERS_DISPLAY,
      IDC_MAIN_MEMBERS_SELECTABLE,
      IDC_MAIN_OVERWRITE_GROUP,
      IDC_MAIN_OVERWRITE_ASK,
      IDC_MAIN_OVERWRITE_SKIP,
      IDC_MAIN_OVERWRITE_ALL,
      IDC_MAIN_RUN_AFTER,
      IDC_MAIN_LINK,
      IDC_MAIN_EXTRACT,
      IDC_MAIN_CLOSE,
      IDC_MAIN_ABOUT,
      IDC_MAIN_HELP,
      IDC_MAIN_ARCHIVER,
      IDC_MAIN_SEPARATOR,
      0}},
    {RES_EXTRACTING,
     {IDC_EXTRACTING_HEADING, IDC_EXTRACTING_NAME, IDC_EXTRACTING_PROGRESS, IDC_EXTRACTING_CANCEL,
      IDC_EXTRACTING_DONT_ASK, IDC_EXTRACTING_YES, IDC_EXTRACTING_NO, IDC_EXTRACTING_PRODUCT, 0}},
    {RES_PASSWD, {IDC_PASSWD_ENTRY, IDC_PASSWD_OK, 0}},
    {RES_DLGNEW,
     {IDC_DLGNEW_CURRENT_LABEL, IDC_DLGNEW_CURRENT, IDC_DLGNEW_NAME_LABEL, IDC_DLGNEW_NAME, IDC_DLGNEW_OK,
      IDC_DLGNEW_CANCEL, 0}},
};

static void CheckDialogs(HINSTANCE instance) {
    // The main dialog's template names the rich edit and link label classes.
    Check(LoadLibraryA("RICHED32.DLL") != NULL, "RICHED32.DLL loads");
    WNDCLASSA link;
    memset(&link, 0, sizeof link);
    link.lpfnWndProc = DefWindowProcA;
    link.hInstance = instance;
    link.lpszClassName = "ZEL_URLText";
    RegisterClassA(&link);
    for (const DialogCase& c : kDialogs) {
        char what[160];
        HWND dialog = CreateDialogParamA(instance, c.name, NULL, ProbeDlgProc, 0);
        sprintf(what, "dialog %s is created from its template", c.name);
        Check(dialog != NULL, what);
        if (!dialog) {
            continue;
        }
        for (const int* id = c.ids; *id; ++id) {
            sprintf(what, "dialog %s has control %d", c.name, *id);
            Check(GetDlgItem(dialog, *id) != NULL, what);
        }
        if (strcmp(c.name, RES_EXTRACTING) == 0) {
            // modeless: shown by CreateDialog itself; the prompt face starts hidden
            Check(IsWindowVisible(dialog) && !IsWindowVisible(GetDlgItem(dialog, IDC_EXTRACTING_YES)),
                  "EXTRACTING is visible, its prompt buttons are not");
        }
        DestroyWindow(dialog);
    }
}

// Writes the file at path to copyPath with IMAGE_FILE_DLL set. 1 on success.
static int WriteLibraryCopy(const char* path, const char* copyPath) {
    static BYTE file[0x10000];
    DWORD size = 0, written = 0;
    HANDLE in = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BOOL read = ReadFile(in, file, sizeof file, &size, NULL);
    CloseHandle(in);
    if (!read || size < sizeof(IMAGE_DOS_HEADER)) {
        return 0;
    }
    DWORD pe = reinterpret_cast<IMAGE_DOS_HEADER*>(file)->e_lfanew;
    if (pe + sizeof(IMAGE_NT_HEADERS) > size) {
        return 0;
    }
    reinterpret_cast<IMAGE_NT_HEADERS*>(file + pe)->FileHeader.Characteristics |= IMAGE_FILE_DLL;
    HANDLE out = CreateFileA(copyPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (out == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BOOL ok = WriteFile(out, file, size, &written, NULL) && written == size;
    CloseHandle(out);
    return ok;
}

// The image maps itself a second time: the loader must put the copy elsewhere and apply the base
// relocations. In the code section (code and constants, unchanged since loading) every relocated
// word of the copy must be the running image's plus the distance, and every other byte the same.
static void CheckRelocatedCopy(HINSTANCE instance) {
    const BYTE* image = reinterpret_cast<const BYTE*>(instance);
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    const IMAGE_SECTION_HEADER* code = IMAGE_FIRST_SECTION(nt);
    Check(table.VirtualAddress && table.Size, "the image has base relocations");
    Check((nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) != 0,
          "the image is marked DYNAMIC_BASE");
    // A copy under another name (the loader would hand back the running module for its own path),
    // marked as a DLL: loaders relocate a library, not a program loaded as one. DllMain is not called.
    char path[MAX_PATH], folder[MAX_PATH], copyPath[MAX_PATH];
    GetModuleFileNameA(instance, path, sizeof path);
    GetTempPathA(sizeof folder, folder);
    wsprintfA(copyPath, "%szavvo-probe-copy-%lu.dll", folder, GetCurrentProcessId());
    Check(WriteLibraryCopy(path, copyPath), "the image copies to the temporary folder");
    HMODULE second = LoadLibraryExA(copyPath, NULL, DONT_RESOLVE_DLL_REFERENCES);
    Check(second && second != instance, "a second mapping of the image loads at another base");
    if (!second || second == instance || !table.Size) {
        DeleteFileA(copyPath);
        return;
    }
    const BYTE* copy = reinterpret_cast<const BYTE*>(second);
    DWORD delta = static_cast<DWORD>(copy - image);
    DWORD start = code->VirtualAddress, end = code->VirtualAddress + code->Misc.VirtualSize;
    static BYTE relocated[0x10000];  // one mark per byte of the code section
    Check(code->Misc.VirtualSize <= sizeof relocated, "the code section fits the check's marks");
    const BYTE* block = image + table.VirtualAddress;
    const BYTE* tableEnd = block + table.Size;
    int count = 0, wrong = 0;
    while (block + 8 <= tableEnd) {
        const IMAGE_BASE_RELOCATION* header = reinterpret_cast<const IMAGE_BASE_RELOCATION*>(block);
        const WORD* entries = reinterpret_cast<const WORD*>(block + 8);
        for (DWORD i = 0; i < (header->SizeOfBlock - 8) / 2; ++i) {
            DWORD rva = header->VirtualAddress + (entries[i] & 0xFFF);
            if (entries[i] >> 12 != IMAGE_REL_BASED_HIGHLOW || rva < start || rva + 4 > end) {
                continue;
            }
            DWORD was, now;
            memcpy(&was, image + rva, 4);
            memcpy(&now, copy + rva, 4);
            wrong += now != was + delta;
            memset(relocated + (rva - start), 1, 4);
            ++count;
        }
        block += header->SizeOfBlock;
    }
    for (DWORD rva = start; rva < end && code->Misc.VirtualSize <= sizeof relocated; ++rva) {
        wrong += !relocated[rva - start] && image[rva] != copy[rva];
    }
    Check(count > 0, "the code section has relocated words");
    Check(wrong == 0, "the copy differs from the image exactly by the distance at the relocated words");
    FreeLibrary(second);
    DeleteFileA(copyPath);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    Check(gConstructed == 1, "the entry point runs static constructors");
    Check(instance == GetModuleHandleA(NULL), "WinMain gets the module's instance");
    CheckFormatting();
    CheckIconAndCursor(instance);
    CheckCommonControlsVersion();
    CheckDialogs(instance);
    CheckRelocatedCopy(instance);
    if (gFailures == 0) {
        fputs("stub probe: all checks passed\n", stdout);
    }
    fflush(stdout);
    return gFailures;
}
