// The overwrite prompt: the EXTRACTING dialog turned into its prompt face while AskOverwrite waits
// for "&Si" or "&No". A ticked "Non &ripetere la domanda" makes the answer the policy for the rest
// of the run, kept in overwritePolicy and answered without asking.
#include <windows.h>
#include <string.h>

#include "resources/resource_ids.h"
#include "shell/dialog_items.h"
#include "shell/display_path.h"
#include "shell/extraction_run.h"
#include "shell/overwrite_prompt.h"
#include "shell/shell_globals.h"
#include "shell/texts.h"

namespace {

// Waits, dispatching both dialogs' messages, until a reply arrives or the dialog is gone.
void WaitForReply(HWND dialog) {
    while (gApp.promptReply == kReplyNone && IsWindow(dialog)) {
        // Sleep until something arrives; the timeout only guards against a wake-up missed.
        if (!DispatchRunMessages()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
    }
}

}  // namespace

INT_PTR ShowPromptFace(HWND dialog) {
    // The progress face goes first: the two faces' controls overlap and are never shown together.
    ShowDialogItem(dialog, IDC_EXTRACTING_CANCEL, false);
    ShowDialogItem(dialog, IDC_EXTRACTING_PROGRESS, false);
    ShowDialogItem(dialog, IDC_EXTRACTING_DONT_ASK, true);
    ShowDialogItem(dialog, IDC_EXTRACTING_YES, true);
    ShowDialogItem(dialog, IDC_EXTRACTING_NO, true);
    SetDlgItemTextA(dialog, IDC_EXTRACTING_HEADING, kTextFileExists);
    SetDlgItemTextA(dialog, IDC_EXTRACTING_DONT_ASK, kTextDontAskAgain);
    SetDlgItemTextA(dialog, IDC_EXTRACTING_YES, kTextYes);
    SetDlgItemTextA(dialog, IDC_EXTRACTING_NO, kTextNo);
    char* text = gHost.textBuffer;
    ShortenPathForDisplay(ToBackslashes(text));
    SetDlgItemTextA(dialog, IDC_EXTRACTING_NAME, text);
    // The caption: the file name alone (the shortened path keeps it whole), then the question.
    char* name = text;
    for (char* p = text; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            name = p + 1;
        }
    }
    memmove(text, name, strlen(name) + 1);
    strcat(text, kTextExistsCaption);
    SetWindowTextA(dialog, text);
    SetFocus(GetDlgItem(dialog, IDC_EXTRACTING_YES));
    return FALSE;
}

int AskOverwrite(const char* outputPath) {
    if (gApp.rememberedAnswer) {
        return gShell->overwritePolicy == kOverwriteAll;
    }
    HWND dialog = gApp.progressDialog;
    lstrcpynA(gHost.textBuffer, outputPath, kDisplayPathSize);
    gApp.promptReply = kReplyNone;
    gApp.promptMode = 1;
    SendMessageA(dialog, WM_INITDIALOG, 0, 0);
    WaitForReply(dialog);
    int reply = gApp.promptReply;
    gApp.promptMode = 0;
    SendMessageA(dialog, WM_INITDIALOG, 0, 0);
    // An answer for all files (20, 21), or none because the dialog went away (255, which counts as
    // "no" for all), becomes the policy of the rest of the run.
    if (reply > 10) {
        gApp.rememberedAnswer = 1;
        reply %= 10;
        gShell->overwritePolicy = reply == kReplyYes ? kOverwriteAll : kOverwriteSkip;
    }
    return reply == kReplyYes;
}
