// The password prompt: the modal PASSWD dialog with a masked entry. The typed text travels through
// the shared text buffer, which is wiped once the password has been handed over.
#include <windows.h>

#include "resources/resource_ids.h"
#include "shell/extraction_run.h"
#include "shell/password_prompt.h"
#include "shell/shell_globals.h"
#include "shell/texts.h"

namespace {

INT_PTR InitPasswordDialog(HWND dialog) {
    // The caption holds 255 characters; a longer member name is cut.
    char caption[256];
    lstrcpyA(caption, kTextPasswordCaption);
    lstrcpynA(caption + sizeof(kTextPasswordCaption) - 1, gHost.textBuffer,
              sizeof(caption) - (sizeof(kTextPasswordCaption) - 1));
    SetWindowTextA(dialog, caption);
    SetFocus(GetDlgItem(dialog, IDC_PASSWD_ENTRY));
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return InitPasswordDialog(dialog);
    if (message != WM_COMMAND)
        return FALSE;
    if (wParam == IDOK) {
        GetDlgItemTextA(dialog, IDC_PASSWD_ENTRY, gHost.textBuffer, sizeof(gHost.textBuffer));
        EndDialog(dialog, 1);
    }
    if (wParam == IDCANCEL)
        EndDialog(dialog, 0);
    return TRUE;
}

void AskPassword(char* password, unsigned size, const char* memberName) {
    password[0] = 0;
    if (gApp.command.silent)
        return;  // nobody to ask: the member fails as with an empty answer
    ShowRunPosition(memberName);
    lstrcpynA(gHost.textBuffer, memberName, sizeof(gHost.textBuffer));
    // The prompt's owner is the main dialog, so its modal loop would leave the EXTRACTING dialog
    // enabled, and a Cancel clicked there meanwhile would be taken by nobody (the next progress report
    // starts afresh): the button cannot be clicked while the prompt is open.
    EnableWindow(gApp.progressDialog, FALSE);
    INT_PTR answer = DialogBoxParamA(gApp.instance, kPasswordTemplate, gApp.mainDialog, PasswordDlgProc, 0);
    EnableWindow(gApp.progressDialog, TRUE);
    if (answer == 1)
        lstrcpynA(password, gHost.textBuffer, size);
    SecureZeroMemory(gHost.textBuffer, sizeof(gHost.textBuffer));
}
