// MainDlgProc and its set-up: texts, the option-driven showing and hiding of controls, the layout that
// lets the member list (or the message box) take the space of hidden controls, the member list and
// the opening message. The extract, archiver and browse commands belong to the extraction run.
#include <windows.h>
#include <richedit.h>

#include "resources/resource_ids.h"
#include "shell/after_extraction.h"
#include "shell/archive_listing.h"
#include "shell/archiver_location.h"
#include "shell/destination.h"
#include "shell/dialog_items.h"
#include "shell/extraction_run.h"
#include "shell/main_dialog.h"
#include "shell/run_command.h"
#include "shell/shell_globals.h"
#include "shell/startup.h"
#include "shell/texts.h"

enum : unsigned {
    kWorkBufferSize = 512,
    kLayoutMargin = 3,  // pixels at 96 DPI left between a stretched list and the control below it
};

struct ControlText {
    unsigned short id;
    const char* text;
};

static const ControlText kMainDialogTexts[] = {
    {IDC_MAIN_DESTINATION_LABEL, kTextDestinationLabel},
    {IDC_MAIN_MEMBERS_LABEL, kTextMembersLabel},
    {IDC_MAIN_OVERWRITE_GROUP, kTextOverwriteGroup},
    {IDC_MAIN_OVERWRITE_ASK, kTextOverwriteAsk},
    {IDC_MAIN_OVERWRITE_SKIP, kTextOverwriteSkip},
    {IDC_MAIN_OVERWRITE_ALL, kTextOverwriteAll},
    {IDC_MAIN_LINK, kTextLinkLabel},
    {IDC_MAIN_EXTRACT, kTextExtract},
    {IDC_MAIN_CLOSE, kTextClose},
    {IDC_MAIN_ABOUT, kTextAbout},
    {IDC_MAIN_HELP, kTextHelp},
    {IDC_MAIN_ARCHIVER, kTextOpenWithArchiver},
};

static const unsigned short kOverwriteControls[] = {IDC_MAIN_OVERWRITE_GROUP, IDC_MAIN_OVERWRITE_ASK,
                                                    IDC_MAIN_OVERWRITE_ALL, IDC_MAIN_OVERWRITE_SKIP};

BOOL CALLBACK EnableChildWndProc(HWND child, LPARAM enable) {
    EnableWindow(child, enable != 0);
    return TRUE;
}

void ShowHelpBox(HWND dialog) {
    MessageBoxA(dialog, kTextHelpBody, kTextHelpCaption, MB_OK | MB_ICONINFORMATION);
}

void ShowAboutBox(HWND dialog) {
    MessageBoxA(dialog, kTextAboutBody, kTextAboutCaption, MB_OK | MB_ICONINFORMATION);
}

// The control's rectangle in the dialog's client coordinates, in pixels.
static RECT ControlRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(NULL, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

static void PlaceControl(HWND dialog, int id, const RECT& r) {
    SetWindowPos(GetDlgItem(dialog, id), NULL, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

static void MoveControlDown(HWND dialog, int id, int dy) {
    RECT r = ControlRect(dialog, id);
    OffsetRect(&r, 0, dy);
    PlaceControl(dialog, id, r);
}

static void SetMainDialogTexts(HWND dialog) {
    SetWindowTextA(dialog, gShell->title);
    for (const ControlText& t : kMainDialogTexts) {
        SetDlgItemTextA(dialog, t.id, t.text);
    }
}

static void AppendAboutMenuItem(HWND dialog, char* work) {
    HMENU menu = GetSystemMenu(dialog, FALSE);
    AppendMenuA(menu, MF_SEPARATOR, 0, NULL);
    wsprintfA(work, kFormatMenuItem, kTextAbout);
    AppendMenuA(menu, MF_STRING, IDM_MAIN_SYSMENU_ABOUT, work);
}

// Caption "Dopo l'estrazione, installa|esegui <command>", the placeholder "><" in front dropped.
// The prefix, the verb and a 255-character command always fit the 512-byte work buffer.
static void SetRunAfterCheckBox(HWND dialog, char* work) {
    if (!gShell->hasRunCommand) {
        return;
    }
    if (gShell->askBeforeRun) {
        EnableWindow(GetDlgItem(dialog, IDC_MAIN_RUN_AFTER), TRUE);
    }
    const char* command = gShell->runCommand;
    const char* verb = IsInfCommand(command) ? kTextRunAfterInstall : kTextRunAfterExecute;
    if (command[0] == kRunAfterPlaceholder[0] && command[1] == kRunAfterPlaceholder[1]) {
        command += 2;
    }
    wsprintfA(work, "%s %s %s", kTextRunAfterPrefix, verb, command);
    SetDlgItemTextA(dialog, IDC_MAIN_RUN_AFTER, work);
    CheckDlgButton(dialog, IDC_MAIN_RUN_AFTER, BST_CHECKED);
}

static void CheckOverwritePolicyButton(HWND dialog) {
    int id = IDC_MAIN_OVERWRITE_ASK;
    if (gShell->overwritePolicy == kOverwriteAll) {
        id = IDC_MAIN_OVERWRITE_ALL;
    } else if (gShell->overwritePolicy == kOverwriteSkip) {
        id = IDC_MAIN_OVERWRITE_SKIP;
    }
    CheckDlgButton(dialog, id, BST_CHECKED);
}

static void ShowMessageInDialog(HWND dialog) {
    ShowDialogItem(dialog, IDC_MAIN_MEMBERS_DISPLAY, false);
    ShowDialogItem(dialog, IDC_MAIN_MEMBERS_SELECTABLE, false);
    ShowDialogItem(dialog, IDC_MAIN_MEMBERS_LABEL, false);
    ShowDialogItem(dialog, IDC_MAIN_MESSAGE, true);
    SendDlgItemMessageA(dialog, IDC_MAIN_MESSAGE, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
    SetDlgItemTextA(dialog, IDC_MAIN_MESSAGE, gShell->hasMessage ? gShell->message : kTextAboutBody);
}

// Hidden controls free their space: the overwrite group drops into the place of a hidden check box,
// and the member list (or the message box) grows down to kLayoutMargin pixels (scaled to the screen's
// DPI) above the first control still shown below it. Pixels, in the dialog's client coordinates.
static void LayOutMainDialog(HWND dialog) {
    const bool ask = gShell->askBeforeRun != 0;
    const bool overwrite = gShell->showOverwriteChoice != 0;
    if (ask && overwrite) {
        return;
    }
    if (overwrite) {
        int d = ControlRect(dialog, IDC_MAIN_RUN_AFTER).bottom - ControlRect(dialog, IDC_MAIN_OVERWRITE_GROUP).bottom;
        for (unsigned short id : kOverwriteControls) {
            MoveControlDown(dialog, id, d);
        }
    }
    int limit;
    if (overwrite) {
        limit = ControlRect(dialog, IDC_MAIN_OVERWRITE_GROUP).top;
    } else if (ask) {
        limit = ControlRect(dialog, IDC_MAIN_RUN_AFTER).top;
    } else {
        limit = ControlRect(dialog, IDC_MAIN_RUN_AFTER).bottom;
    }
    limit -= ScalePixels(kLayoutMargin);
    if (gShell->messageInDialog) {
        RECT r = ControlRect(dialog, IDC_MAIN_MESSAGE);
        r.bottom = limit;
        PlaceControl(dialog, IDC_MAIN_MESSAGE, r);
    } else {
        RECT r = ControlRect(dialog, IDC_MAIN_MEMBERS_DISPLAY);
        r.bottom = limit;
        PlaceControl(dialog, IDC_MAIN_MEMBERS_DISPLAY, r);
        PlaceControl(dialog, IDC_MAIN_MEMBERS_SELECTABLE, r);
    }
}

// The icon grows with the screen's DPI, the dialog with its font, and the two part at some DPIs (at
// 192 Wine keeps the font of 144 while the icon reaches 64 pixels): an icon that would come within
// kLayoutMargin (scaled) of the destination box or the member list's label is loaded again at the
// largest multiple of 16 pixels that keeps that gap (48 at 192 DPI). The static takes its size.
static void FitMainIcon(HWND dialog) {
    RECT icon = ControlRect(dialog, IDC_MAIN_ICON);
    int room = ControlRect(dialog, IDC_MAIN_DESTINATION).left - icon.left;
    int below = ControlRect(dialog, IDC_MAIN_MEMBERS_LABEL).top - icon.top;
    room = (below < room ? below : room) - ScalePixels(kLayoutMargin);
    if (icon.right - icon.left <= room) {
        return;
    }
    room = room < 16 ? 16 : room & ~15;
    HANDLE fitted = LoadImageA(gApp.instance, RES_MNICON, IMAGE_ICON, room, room, 0);
    SendDlgItemMessageA(dialog, IDC_MAIN_ICON, STM_SETICON, reinterpret_cast<WPARAM>(fitted), 0);
}

// The set-up in its fixed order. Returns 0 when the work buffer is missing (the dialog has ended).
static int InitMainDialog(HWND dialog) {
    char* work = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kWorkBufferSize));
    if (!work) {
        EndDialog(dialog, 0);
        return 0;
    }
    CenterWindow(dialog);
    AppendAboutMenuItem(dialog, work);
    SetMainDialogTexts(dialog);
    SetRunAfterCheckBox(dialog, work);
    // A /D= folder replaces the proposed one as typed, without macros.
    SetDlgItemTextA(dialog, IDC_MAIN_DESTINATION, gApp.command.folder ? gApp.command.folder : gShell->destination);
    const bool select = gShell->selectMembers != 0;
    ShowDialogItem(dialog, IDC_MAIN_MEMBERS_SELECTABLE, select);
    ShowDialogItem(dialog, IDC_MAIN_MEMBERS_DISPLAY, !select);
    CheckOverwritePolicyButton(dialog);
    if (!gShell->askBeforeRun) {
        ShowDialogItem(dialog, IDC_MAIN_RUN_AFTER, false);
    }
    if (!gShell->showOverwriteChoice) {
        for (unsigned short id : kOverwriteControls) {
            ShowDialogItem(dialog, id, false);
        }
    }
    if (gShell->messageInDialog) {
        ShowMessageInDialog(dialog);
    }
    ShowDialogItem(dialog, IDC_MAIN_ARCHIVER,
                   ReadArchiverLocation(work, kWorkBufferSize) && !gShell->hideArchiverButton);
    LayOutMainDialog(dialog);
    FitMainIcon(dialog);
    HeapFree(GetProcessHeap(), 0, work);
    return 1;
}

// Styles 1 and 2 let the user decline; 0 and 3 only inform. Returns 0 when the user declined.
static int ShowOpeningMessage() {
    UINT style = MB_OK;
    if (gShell->messageStyle == 1) {
        style = MB_OKCANCEL | MB_ICONINFORMATION;
    } else if (gShell->messageStyle == 2) {
        style = MB_YESNO | MB_ICONQUESTION;
    }
    int answer = MessageBoxA(NULL, gShell->message, gShell->title, style);
    return answer != IDNO && answer != IDCANCEL;
}

static INT_PTR OnInitDialog(HWND dialog) {
    if (!InitMainDialog(dialog)) {
        return TRUE;
    }
    if (!ListArchiveMembers(dialog, gApp.archivePath, gApp.archiveOffset)) {
        MessageBoxA(dialog, kTextArchiveReadError, gShell->title, MB_OK | MB_ICONERROR);
        EndDialog(dialog, 0);
        return TRUE;
    }
    SendDlgItemMessageA(dialog, IDC_MAIN_MEMBERS_SELECTABLE, LB_SETSEL, TRUE, -1);
    if (gShell->hasMessage && !ShowOpeningMessage()) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    // A run at once that failed has put the focus on the close button: the system must not move it
    // to the first control when the dialog appears. After a successful run the dialog has ended.
    if (gShell->extractAtOnce) {
        ExtractAtOnce(dialog);
        return FALSE;
    }
    return TRUE;
}

// Matched on the whole parameter: notifications of the edit box and the lists never act.
static INT_PTR OnCommand(HWND dialog, WPARAM command) {
    switch (command) {
        case IDC_MAIN_EXTRACT:
            ExtractFromMainDialog(dialog);
            return TRUE;
        case IDC_MAIN_ARCHIVER:
            OpenWithArchiver(dialog);
            return TRUE;
        case IDC_MAIN_BROWSE:
            BrowseForDestination(dialog);
            return TRUE;
        case IDC_MAIN_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        case IDC_MAIN_HELP:
            ShowHelpBox(dialog);
            return TRUE;
        case IDC_MAIN_ABOUT:
            ShowAboutBox(dialog);
            return TRUE;
    }
    return FALSE;
}

// The about item shows its box; every system command then goes on to the default handling.
static INT_PTR OnSysCommand(HWND dialog, WPARAM command) {
    if (command == IDM_MAIN_SYSMENU_ABOUT) {
        ShowAboutBox(dialog);
    }
    return FALSE;
}

INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog);
        case WM_COMMAND:
            return OnCommand(dialog, wParam);
        case WM_SYSCOMMAND:
            return OnSysCommand(dialog, wParam);
    }
    return FALSE;
}
