// Built and finished exactly like the stub (no MinGW start-up code, our MS-DOS stub, padded to the
// scan start) but without the shell: run under Wine it shows that such an image starts, that the
// entry point runs static constructors and passes WinMain's result on as the exit code, that the
// formatted-output shim behaves, that the manifest selects common controls 6, and that the icon,
// the cursor and the four dialog templates load. Exit code 0 means every check held; each failure
// is printed and counted.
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    Check(gConstructed == 1, "the entry point runs static constructors");
    Check(instance == GetModuleHandleA(NULL), "WinMain gets the module's instance");
    CheckFormatting();
    CheckIconAndCursor(instance);
    CheckCommonControlsVersion();
    CheckDialogs(instance);
    if (gFailures == 0) {
        fputs("stub probe: all checks passed\n", stdout);
    }
    fflush(stdout);
    return gFailures;
}
