// The extraction run: the engine options from the main dialog, the modeless EXTRACTING dialog in its
// progress face, the engine call, and the message of the result code. The windows stay alive only
// through ShowProgress and the overwrite prompt, which dispatch their pending messages.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "engine/driver.h"
#include "resources/resource_ids.h"
#include "shell/after_extraction.h"
#include "shell/destination.h"
#include "shell/dialog_items.h"
#include "shell/display_path.h"
#include "shell/extraction_run.h"
#include "shell/main_dialog.h"
#include "shell/overwrite_prompt.h"
#include "shell/progress_scale.h"
#include "shell/result_message.h"
#include "shell/shell_globals.h"
#include "shell/texts.h"

namespace {

// The run's own state besides the shell globals.
struct RunState {
    unsigned progressShift;  // the bar counts units of 1 << progressShift bytes (16-bit range)
    int failed;              // the last extract command ended in the failed state
    DWORD lastReport;        // GetTickCount of the last progress report that reached the screen
};
RunState gRun;

enum : unsigned { kFolderTextLimit = 259 };
// Progress reaches the screen at most every kReportInterval ms; each time at most kReportMessages
// pending messages of the two windows are dispatched.
enum : DWORD { kReportInterval = 100, kReportMessages = 64 };

// The failed state: controls back, list 301 with the members not extracted, extract disabled.
// Controls a face shows (1) or hides (0), in the order they change.
struct ItemShown {
    unsigned short id;
    bool show;
};

void ShowDialogItems(HWND dialog, const ItemShown* items, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        ShowDialogItem(dialog, items[i].id, items[i].show);
    }
}

const ItemShown kFailedStateItems[] = {
    {IDC_MAIN_MEMBERS_SELECTABLE, true},
    {IDC_MAIN_MEMBERS_DISPLAY, false},
    {IDC_MAIN_MEMBERS_LABEL, true},
    {IDC_MAIN_MESSAGE, false},
};
// The prompt face's controls go first: the two faces' controls overlap and are never shown together.
const ItemShown kProgressFaceItems[] = {
    {IDC_EXTRACTING_DONT_ASK, false}, {IDC_EXTRACTING_YES, false},     {IDC_EXTRACTING_NO, false},
    {IDC_EXTRACTING_CANCEL, true},    {IDC_EXTRACTING_PROGRESS, true},
};

void ShowFailedState(HWND dialog) {
    EnumChildWindows(dialog, EnableChildWndProc, 1);
    ShowDialogItems(dialog, kFailedStateItems, sizeof(kFailedStateItems) / sizeof(kFailedStateItems[0]));
    EnableWindow(GetDlgItem(dialog, IDC_MAIN_EXTRACT), FALSE);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_MAIN_CLOSE)), TRUE);
}

int ReadOverwriteChoice(HWND dialog) {
    if (IsDlgButtonChecked(dialog, IDC_MAIN_OVERWRITE_ASK) == BST_CHECKED) {
        return kOverwriteAsk;
    }
    if (IsDlgButtonChecked(dialog, IDC_MAIN_OVERWRITE_ALL) == BST_CHECKED) {
        return kOverwriteAll;
    }
    if (IsDlgButtonChecked(dialog, IDC_MAIN_OVERWRITE_SKIP) == BST_CHECKED) {
        return kOverwriteSkip;
    }
    return kOverwriteAsk;
}

// The text buffer, made "\"-separated and shortened, in the name box.
void ShowBufferedName(HWND dialog) {
    ShortenPathForDisplay(ToBackslashes(gHost.textBuffer));
    SetDlgItemTextA(dialog, IDC_EXTRACTING_NAME, gHost.textBuffer);
}

// The bar at the bytes written so far.
void ShowProgressPosition(HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_EXTRACTING_PROGRESS, PBM_SETPOS,
                        ProgressPosition(gHost.outputByteCounter, gApp.totalMemberSize, gRun.progressShift), 0);
}

INT_PTR ShowProgressFace(HWND dialog) {
    ShowDialogItems(dialog, kProgressFaceItems, sizeof(kProgressFaceItems) / sizeof(kProgressFaceItems[0]));
    SetDlgItemTextA(dialog, IDC_EXTRACTING_HEADING, kTextExtracting);
    SetDlgItemTextA(dialog, IDC_EXTRACTING_CANCEL, kTextClose);
    SetDlgItemTextA(dialog, IDC_EXTRACTING_PRODUCT, kTextProductName);
    ShowBufferedName(dialog);
    SetWindowTextA(dialog, gShell->title);
    // A 16-bit range in KiB ends at 64 MiB: larger totals count in larger units.
    gRun.progressShift = ProgressShift(gApp.totalMemberSize);
    SendDlgItemMessageA(dialog, IDC_EXTRACTING_PROGRESS, PBM_SETRANGE, 0,
                        MAKELPARAM(0, gApp.totalMemberSize >> gRun.progressShift));
    SetFocus(GetDlgItem(dialog, IDC_EXTRACTING_CANCEL));
    gRun.lastReport = GetTickCount() - kReportInterval;  // the first report after the face shows at once
    return FALSE;
}

// A prompt shows how far the run has come, whatever reports were skipped before it.
INT_PTR ShowPromptFaceAtPosition(HWND dialog) {
    ShowProgressPosition(dialog);
    return ShowPromptFace(dialog);
}

// The replies are numbered so that "no" is "yes" + 1 and an answer for all files is its single
// answer + kReplyYesAll.
static_assert(kReplyNo == kReplyYes + 1 && kReplyNoAll == kReplyYesAll + kReplyNo, "reply numbers");
void OnExtractingCommand(HWND dialog, WPARAM command) {
    int remember = IsDlgButtonChecked(dialog, IDC_EXTRACTING_DONT_ASK) == BST_CHECKED;
    if (command == IDC_EXTRACTING_CANCEL) {
        gApp.promptReply = kReplyNo;
    }
    if (command == IDC_EXTRACTING_YES || command == IDC_EXTRACTING_NO) {
        gApp.promptReply = (command == IDC_EXTRACTING_NO) + (remember ? kReplyYesAll : kReplyYes);
    }
}

int DispatchOneMessage(HWND window) {
    MSG message;
    if (!window || !PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        return 0;
    }
    // The EXTRACTING dialog takes its keys as any dialog does: Tab, the buttons' letters, Esc.
    if (window != gApp.progressDialog || !IsDialogMessageA(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 1;
}

// The engine options of one run. The archive is the running executable, named so in messages too.
// Selection is by list 301 or all members, never by name patterns, so the include list stays the
// engine's own "*" and the pattern counts 0. The engine is reset once, at start-up: the options a run
// raises stay raised for the runs after it.
void SetEngineOptions(int overwriteChoice) {
    EngineOptions* options = EngineRunOptions();
    options->archiveFileName = gApp.archivePath;
    options->messageArchiveName = gApp.archivePath;
    if (overwriteChoice == kOverwriteAll) {
        options->alwaysOverwrite += 1;  // raised, never reset between runs
    }
    if (overwriteChoice == kOverwriteSkip) {
        options->neverOverwrite = 1;
    }
    options->quietLevel += 1;  // raised, never reset between runs
    options->destinationFolder = ToForwardSlashes(gApp.extractionFolder);
    options->processAll = !gShell->selectMembers;
    options->includeCount = 0;
    options->excludeCount = 0;
    options->extract = 1;
}

// What the engine and the prompts share with the shell during a run starts afresh: no bytes written,
// no cancel, no reply, the progress face.
void ResetRunState(void) {
    gHost.outputByteCounter = 0;
    gHost.cancelFlag = 0;
    gApp.promptReply = kReplyNone;
    gApp.promptMode = 0;
}

// A run's options and its shared state afresh.
void PrepareRun(int overwriteChoice) {
    SetEngineOptions(overwriteChoice);
    ResetRunState();
}

// The modeless EXTRACTING dialog, owned by the main dialog, in its progress face.
void OpenProgressDialog(HWND dialog) {
    gApp.progressDialog = CreateDialogParamA(gApp.instance, kExtractingTemplate, dialog, FileExistsDlgProc, 0);
    ShowWindow(gApp.progressDialog, SW_SHOW);
}

}  // namespace

int DispatchRunMessages(void) {
    int dispatched = DispatchOneMessage(gApp.progressDialog);
    return dispatched + DispatchOneMessage(gApp.mainDialog);
}

INT_PTR CALLBACK FileExistsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return gApp.promptMode ? ShowPromptFaceAtPosition(dialog) : ShowProgressFace(dialog);
        case WM_COMMAND:
            OnExtractingCommand(dialog, wParam);
            return TRUE;
    }
    return FALSE;
}

void ShowRunPosition(const char* name) {
    HWND dialog = gApp.progressDialog;
    if (!dialog) {
        return;
    }
    ShowProgressPosition(dialog);
    lstrcpynA(gHost.textBuffer, name, kDisplayPathSize);
    ShowBufferedName(dialog);
}

int ShowProgress(const char* outputPath) {
    if (!gApp.progressDialog) {
        return 0;  // a silent run: nothing to show, nobody to cancel
    }
    // The engine reports every block of every file. Repainting the bar and the name and pumping the
    // messages each time cost more than the writing (under Wine several times the time of a minimal
    // program writing the same small files): the face is brought up to date, and a Cancel taken, at
    // most every kReportInterval ms.
    DWORD now = GetTickCount();
    if (now - gRun.lastReport < kReportInterval) {
        return 0;
    }
    gRun.lastReport = now;
    HWND dialog = gApp.progressDialog;
    ShowProgressPosition(dialog);
    lstrcpynA(gHost.textBuffer, outputPath, kDisplayPathSize);
    ShortenPathForDisplay(ToBackslashes(gHost.textBuffer));
    // Rewriting the name box only when it changes keeps the many blocks of one file from flickering.
    char shown[256];
    GetDlgItemTextA(dialog, IDC_EXTRACTING_NAME, shown, sizeof(shown));
    if (lstrcmpiA(shown, gHost.textBuffer)) {
        SetDlgItemTextA(dialog, IDC_EXTRACTING_NAME, gHost.textBuffer);
    }
    gApp.promptReply = kReplyNone;
    for (DWORD i = 0; i < kReportMessages && DispatchRunMessages(); ++i) {
    }
    return gApp.promptReply == kReplyNo;
}

int RunExtraction(HWND dialog) {
    gApp.mainDialog = dialog;
    GetDlgItemTextA(dialog, IDC_MAIN_DESTINATION, gApp.extractionFolder, kFolderTextLimit + 1);
    int overwriteChoice = ReadOverwriteChoice(dialog);
    if (gShell->selectMembers && SendDlgItemMessageA(dialog, IDC_MAIN_MEMBERS_SELECTABLE, LB_GETSELCOUNT, 0, 0) <= 0) {
        return 1;
    }
    // A text the buffer had to cut would name another folder: refuse it rather than extract there.
    if (GetWindowTextLengthA(GetDlgItem(dialog, IDC_MAIN_DESTINATION)) > static_cast<int>(kFolderTextLimit)) {
        ShowDirectoryError(dialog);
        return 0;
    }
    if (!CheckDestination(dialog, gApp.extractionFolder)) {
        return 0;
    }

    PrepareRun(overwriteChoice);
    OpenProgressDialog(dialog);
    // List 301 is shown while a run lasts only when it selects the members: hidden, it loses the
    // extracted ones together once the run is over, before anything can show it.
    gApp.members.deferRemoval = !gShell->selectMembers;
    int result = ExtractArchive();
    gApp.dialogExitCode = result;  // the last run's tells the script what the file did
    RemoveExtractedMembers();
    DestroyWindow(gApp.progressDialog);
    gApp.progressDialog = nullptr;
    if (ComposeResultMessage(result, gHost.textBuffer, sizeof(gHost.textBuffer))) {
        MessageBoxA(dialog, gHost.textBuffer, gShell->title, MB_ICONERROR);
    }
    return result == kResultOk;
}

void ExtractFromMainDialog(HWND dialog) {
    EnumChildWindows(dialog, EnableChildWndProc, 0);
    gRun.failed = !RunExtraction(dialog);
    if (gRun.failed) {
        ShowFailedState(dialog);
        return;
    }
    if (gShell->reportSuccess) {
        MessageBoxA(dialog, kTextSuccess, gShell->title, MB_ICONINFORMATION);
    }
    if (gShell->hasRunCommand && !gApp.command.noRun &&
        (!gShell->askBeforeRun || IsDlgButtonChecked(dialog, IDC_MAIN_RUN_AFTER) == BST_CHECKED)) {
        RunAfterExtraction(gShell->runCommand);
    }
    EndDialog(dialog, 1);
}

int ExtractSilently(void) {
    // The /D= folder as typed, else the configured destination with its macros expanded.
    int refused = gApp.command.folder ? PrepareSilentDestination(gApp.command.folder, 1)
                                      : PrepareSilentDestination(gShell->destination, gApp.destinationResolved);
    if (refused) {
        return refused;
    }
    // "Ask" becomes "overwrite", as an unattended installer's "yes to all"; no member list, so all.
    int choice = gShell->overwritePolicy == kOverwriteSkip ? kOverwriteSkip : kOverwriteAll;
    PrepareRun(choice);
    EngineRunOptions()->processAll = 1;
    int result = ExtractArchive();
    if (result == kResultOk && gShell->hasRunCommand && !gApp.command.noRun) {
        return RunAfterExtraction(gShell->runCommand);
    }
    return result;
}

void ExtractAtOnce(HWND dialog) {
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    if (!gRun.failed) {
        ShowWindow(dialog, SW_HIDE);
    }
}
