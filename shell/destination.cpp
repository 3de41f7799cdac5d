// The destination: the folder-browse dialog with its added "&Nuovo..." button and DLGNEW for a new
// folder's name, and the check of every run that creates the folder with all missing parents.
// Nothing is created while browsing; a new folder comes into being when the extraction starts.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "resources/resource_ids.h"
#include "shell/destination.h"
#include "shell/display_path.h"
#include "shell/run_log.h"
#include "shell/shell_globals.h"
#include "shell/startup.h"
#include "shell/texts.h"

namespace {

enum : unsigned {
    kBrowsePathSize = 256,
    kPatternSize = 255,
    kNewButtonOffset = 80,  // pixels at 96 DPI left of the OK button
    kNewButtonWidth = 75,   // pixels at 96 DPI
    kFolderSize = sizeof(ShellGlobals::extractionFolder),
    kFolderPathLimit = MAX_PATH - 12,  // CreateDirectory's limit: room for an 8.3 name below the folder
};

// The browse dialog's state between uses of the button.
struct BrowseState {
    char browsePath[kBrowsePathSize];     // the folder last selected, maybe extended by DLGNEW
    int newFolderRequest;                 // "&Nuovo..." pressed; DLGNEW follows the browse dialog
    char newFolderName[kBrowsePathSize];  // the text last typed into DLGNEW
};
BrowseState gBrowse;

bool EndsWithBackslash(const char* text) {
    size_t length = strlen(text);
    return length && text[length - 1] == '\\';
}

// Appends one "\" unless text (size bytes) already ends with one. 0 when it does not fit.
int AppendBackslash(char* text, unsigned size) {
    if (EndsWithBackslash(text)) {
        return 1;
    }
    size_t length = strlen(text);
    if (length + 2 > size) {
        return 0;
    }
    text[length] = '\\';
    text[length + 1] = 0;
    return 1;
}

// True when the search for pattern finds an entry that is neither a folder, hidden nor a system file.
bool ProbeFindsEntry(const char* pattern) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    bool hit = !(found.dwFileAttributes & skipped);
    while (!hit && FindNextFileA(search, &found)) {
        hit = !(found.dwFileAttributes & skipped);
    }
    FindClose(search);
    return hit;
}

INT_PTR InitNewFolderDialog(HWND dialog) {
    CenterWindow(dialog);
    SetWindowTextA(dialog, kTextNewFolderCaption);
    SetDlgItemTextA(dialog, IDC_DLGNEW_CURRENT_LABEL, kTextCurrentFolder);
    SetDlgItemTextA(dialog, IDC_DLGNEW_NAME_LABEL, kTextNewFolderName);
    SetDlgItemTextA(dialog, IDC_DLGNEW_OK, kTextOk);
    SetDlgItemTextA(dialog, IDC_DLGNEW_CANCEL, kTextClose);
    SetDlgItemTextA(dialog, IDC_DLGNEW_CURRENT, gBrowse.browsePath);
    return TRUE;  // the system puts the focus on the first tab stop, the name box, ready for typing
}

// OK in DLGNEW: the browse path gets "\" and the name. A name that does not fit leaves the browse
// path as it was: a cut name would be another folder.
void TakeNewFolderName(HWND dialog) {
    GetDlgItemTextA(dialog, IDC_DLGNEW_NAME, gBrowse.newFolderName, kBrowsePathSize);
    char joined[kBrowsePathSize];
    lstrcpynA(joined, gBrowse.browsePath, kBrowsePathSize);
    if (AppendBackslash(joined, kBrowsePathSize) && strlen(joined) + strlen(gBrowse.newFolderName) < kBrowsePathSize) {
        strcat(joined, gBrowse.newFolderName);
        strcpy(gBrowse.browsePath, joined);
    }
}

INT_PTR CALLBACK NewFolderDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        return InitNewFolderDialog(dialog);
    }
    if (message != WM_COMMAND) {
        return FALSE;
    }
    if (wParam == IDC_DLGNEW_OK) {
        TakeNewFolderName(dialog);
        EndDialog(dialog, 1);
    }
    if (wParam == IDC_DLGNEW_CANCEL) {
        EndDialog(dialog, 0);
    }
    return TRUE;
}

LRESULT CALLBACK SHBrowseSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // "&Nuovo..." closes the browse dialog as OK does; DLGNEW follows.
    if (message == WM_COMMAND && wParam == IDC_BROWSE_NEW_FOLDER) {
        PostMessageA(window, WM_COMMAND, IDC_BROWSE_OK, 0);
        gBrowse.newFolderRequest = 1;
        return 1;
    }
    return DefDlgProcA(window, message, wParam, lParam);
}

void InitBrowseDialog(HWND window) {
    SetWindowTextA(window, gShell->title);
    SendMessageA(window, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(""));
    HWND ok = GetDlgItem(window, IDC_BROWSE_OK);
    // The OK button's rectangle in client coordinates becomes the new button's left, top, width, height.
    RECT box;
    GetWindowRect(ok, &box);
    MapWindowPoints(NULL, window, reinterpret_cast<POINT*>(&box), 2);
    box.bottom -= box.top;
    box.left -= ScalePixels(kNewButtonOffset);
    box.right = ScalePixels(kNewButtonWidth);
    HWND button = CreateWindowExA(0, kButtonClass, kTextNewFolderButton,
                                  WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | WS_TABSTOP, box.left, box.top,
                                  box.right, box.bottom, window, reinterpret_cast<HMENU>(IDC_BROWSE_NEW_FOLDER),
                                  gApp.instance, nullptr);
    PostMessageA(button, WM_SETFONT, SendMessageA(ok, WM_GETFONT, 0, 0), TRUE);
    gBrowse.newFolderRequest = 0;
    SetWindowTextA(ok, kTextOk);
    SetDlgItemTextA(window, IDC_BROWSE_CANCEL, kTextClose);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SHBrowseSubclassProc));
    CenterWindow(window);
    ShowWindow(window, SW_SHOW);
}

// A folder without a file-system path (a virtual folder) cannot be confirmed.
void OnBrowseSelection(HWND window, LPCITEMIDLIST item) {
    char path[MAX_PATH];
    int real = SHGetPathFromIDListA(item, path);
    if (real) {
        lstrcpynA(gBrowse.browsePath, path, kBrowsePathSize);
    }
    EnableWindow(GetDlgItem(window, IDC_BROWSE_OK), real);
    EnableWindow(GetDlgItem(window, IDC_BROWSE_NEW_FOLDER), real);
    SendMessageA(window, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(real ? path : ""));
}

int CALLBACK SHBrowseCallbackProc(HWND window, UINT message, LPARAM parameter, LPARAM) {
    if (message == BFFM_INITIALIZED) {
        InitBrowseDialog(window);
    }
    if (message == BFFM_SELCHANGED) {
        OnBrowseSelection(window, reinterpret_cast<LPCITEMIDLIST>(parameter));
    }
    return 1;
}

}  // namespace

void BrowseForDestination(HWND dialog) {
    char displayName[MAX_PATH];
    BROWSEINFOA browse = {};
    browse.hwndOwner = dialog;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = kTextBrowseTitle;
    browse.ulFlags = BIF_STATUSTEXT;
    browse.lpfn = SHBrowseCallbackProc;
    LPITEMIDLIST item = SHBrowseForFolderA(&browse);
    char candidate[kBrowsePathSize + 4];
    // A virtual folder has no path to extract into. The callback disables OK for one, but Wine's
    // browse dialog enables OK again after the callback, so its choice is checked here too.
    if (!item || !SHGetPathFromIDListA(item, candidate)) {
        return;
    }
    if (gBrowse.newFolderRequest) {
        gBrowse.newFolderRequest = 0;
        DialogBoxParamA(gApp.instance, kNewFolderTemplate, dialog, NewFolderDlgProc, 0);
    }
    // "<browse path>\NUL" is found only when the folder exists: then the folder chosen in the tree
    // is the result; otherwise (a new name from DLGNEW) the browse path with one closing "\".
    strcpy(candidate, gBrowse.browsePath);
    AppendBackslash(candidate, sizeof(candidate));
    strcat(candidate, kProbeName);
    if (ProbeFindsEntry(candidate)) {
        SHGetPathFromIDListA(item, candidate);
        size_t length = strlen(candidate);
        if (length > 3 && candidate[length - 1] == '\\') {
            candidate[length - 1] = 0;
        }
    } else {
        candidate[strlen(candidate) - (sizeof(kProbeName) - 1)] = 0;
    }
    SetDlgItemTextA(dialog, IDC_MAIN_DESTINATION, candidate);
}

bool FolderExists(char* path) {
    char pattern[kPatternSize];
    const char* searched = path;
    if (EndsWithBackslash(path)) {
        if (strlen(path) + sizeof(kAllEntries) > sizeof(pattern)) {
            return false;
        }
        strcpy(pattern, path);
        strcat(pattern, kAllEntries);
        searched = ToBackslashes(pattern);
    } else {
        ToBackslashes(path);
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(searched, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

void CreateFolderPath(char* path) {
    size_t length = strlen(path);
    if (length && path[length - 1] == '\\') {
        path[--length] = 0;
    }
    if (length < 3 || FolderExists(path)) {
        return;
    }
    char parent[kParentFolderSize];
    GetParentFolder(path, parent);
    // A parent that is not shorter (a three-character name without colon) would recurse for ever.
    if (strlen(parent) < length) {
        CreateFolderPath(parent);
    }
    CreateDirectoryA(path, nullptr);
}

void ShowDirectoryError(HWND owner) {
    if (!gApp.command.silent) {
        MessageBoxA(owner, kTextDirectoryError, gShell->title, MB_ICONERROR);
    }
}

namespace {

// Blanks typed at the end of the destination box would end every name below it.
void DropTrailingBlanks(char* text) {
    size_t length = strlen(text);
    while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) {
        text[--length] = 0;
    }
}

// What stands at folder, read without its closing backslash (with one, a file's attributes cannot be
// read): kExitDestinationIsFile for a file, kExitDestinationNotMade for nothing, 0 for a folder.
int FindFolderKind(const char* folder) {
    char plain[kFolderSize];
    lstrcpynA(plain, folder, kFolderSize);
    size_t length = strlen(plain);
    if (length > 3 && plain[length - 1] == '\\') {
        plain[length - 1] = 0;
    }
    DWORD attributes = GetFileAttributesA(plain);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return kExitDestinationNotMade;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : kExitDestinationIsFile;
}

// Creates the folder with its missing parents and leaves it with one closing "\": 0, or the
// DestinationExit code of why it is not there.
int MakeDestination(char* folder) {
    DropTrailingBlanks(folder);
    // Windows makes no folder longer than kFolderPathLimit; Wine does, and the run would then fail
    // on the first member's name only after the folder had been made. Such a folder is refused first.
    int usable = strlen(folder) - (EndsWithBackslash(folder) ? 1 : 0) <= kFolderPathLimit;
    if (usable) {
        CreateFolderPath(folder);
        // Only an existing drive root may pass without being found.
        if (!FolderExists(folder)) {
            usable = AppendBackslash(folder, kFolderSize) && strlen(folder) <= 3 &&
                     GetDriveTypeA(folder) != DRIVE_NO_ROOT_DIR;
        }
    }
    // The folder and its closing separator must fit the 260-byte extraction folder.
    if (!usable || !AppendBackslash(folder, kFolderSize)) {
        int kind = FindFolderKind(folder);
        return kind ? kind : kExitDestinationNotMade;
    }
    return 0;
}

// The log's line for a destination refused with code: "error: <why>: <folder>".
void LogRefusedDestination(int code, const char* folder) {
    static const char* const kWhy[] = {kLogDestinationUnresolved, kLogDestinationNotMade, kLogDestinationIsFile};
    static_assert(kExitDestinationIsFile - kExitDestinationUnresolved == 2, "one text per code, in order");
    LogLine(kWhy[code - kExitDestinationUnresolved], folder);
}

}  // namespace

int CheckDestination(HWND owner, char* folder) {
    int refused = MakeDestination(folder);
    if (refused) {
        LogRefusedDestination(refused, folder);
        ShowDirectoryError(owner);
        return 0;
    }
    LogLine(kLogDestination, folder);
    return 1;
}

int PrepareSilentDestination(const char* text, int resolved) {
    char* folder = gApp.extractionFolder;
    int refused = 0;
    lstrcpynA(folder, text, kFolderSize);
    // Blanks alone (a registry value of blanks) name no folder: dropped, they would leave "\", the
    // current drive's root.
    DropTrailingBlanks(folder);
    if (!resolved || !*folder) {
        refused = kExitDestinationUnresolved;  // never the current directory in its place
    } else if (strlen(text) > kFolderSize - 1) {
        LogLine(kLogDestinationTooLong, text);  // cut, it would name another folder
        return kExitDestinationNotMade;
    } else {
        refused = MakeDestination(folder);
        // The check's search finds a file of that name too: a file is no folder to extract into.
        if (!refused) {
            refused = FindFolderKind(folder);
        }
    }
    if (refused) {
        LogRefusedDestination(refused, folder);
        return refused;
    }
    LogLine(kLogDestination, folder);
    return 0;
}
