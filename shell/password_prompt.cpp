// The password prompt: the modal PASSWD dialog with a masked entry. The typed text travels through
// the shared text buffer, which is wiped once the password has been handed over.
#include <windows.h>

#include <string.h>

#include "engine/driver.h"
#include "resources/resource_ids.h"
#include "shell/extraction_run.h"
#include "shell/password_prompt.h"
#include "shell/shell_globals.h"
#include "shell/texts.h"

namespace {

enum : unsigned { kPasswordFileRead = 512 };  // bytes of the file read: its first line and more

// The /PWFILE= password in the ANSI code page, as a typed one arrives (the engine tries its forms).
ZAVVO_ZERO_DATA char gFilePassword[kPasswordSize];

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
    if (message == WM_INITDIALOG) {
        return InitPasswordDialog(dialog);
    }
    if (message != WM_COMMAND) {
        return FALSE;
    }
    if (wParam == IDOK) {
        GetDlgItemTextA(dialog, IDC_PASSWD_ENTRY, gHost.textBuffer, sizeof(gHost.textBuffer));
        EndDialog(dialog, 1);
    }
    if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
    }
    return TRUE;
}

void AskPassword(char* password, unsigned size, const char* memberName) {
    if (gApp.command.passwordFile) {
        lstrcpynA(password, gFilePassword, size);  // nobody is asked: the file answers
        return;
    }
    password[0] = 0;
    if (gApp.command.silent) {
        return;  // nobody to ask: the member fails as with an empty answer
    }
    ShowRunPosition(memberName);
    lstrcpynA(gHost.textBuffer, memberName, sizeof(gHost.textBuffer));
    // The prompt's owner is the main dialog, so its modal loop would leave the EXTRACTING dialog
    // enabled, and a Cancel clicked there meanwhile would be taken by nobody (the next progress report
    // starts afresh): the button cannot be clicked while the prompt is open.
    EnableWindow(gApp.progressDialog, FALSE);
    INT_PTR answer = DialogBoxParamA(gApp.instance, kPasswordTemplate, gApp.mainDialog, PasswordDlgProc, 0);
    EnableWindow(gApp.progressDialog, TRUE);
    if (answer == 1) {
        lstrcpynA(password, gHost.textBuffer, size);
    }
    SecureZeroMemory(gHost.textBuffer, sizeof(gHost.textBuffer));
}

int ReadPasswordFile(const char* path) {
    char bytes[kPasswordFileRead];
    WCHAR wide[kPasswordFileRead];
    DWORD got = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BOOL read = ReadFile(file, bytes, sizeof(bytes), &got, NULL);
    CloseHandle(file);
    if (!read) {
        return 0;
    }
    // A byte-order mark and the line end are no part of it.
    char* text = bytes;
    if (got >= 3 && !memcmp(text, "\xEF\xBB\xBF", 3)) {
        text += 3;
        got -= 3;
    }
    int length = 0;
    while (length < static_cast<int>(got) && text[length] != '\r' && text[length] != '\n') {
        ++length;
    }
    // UTF-8 when the line is valid as such (plain ASCII is), else code page 1252.
    UINT codePage = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, NULL, 0) ? CP_UTF8 : 1252;
    int units = MultiByteToWideChar(codePage, 0, text, length, wide, kPasswordFileRead);
    if (units > static_cast<int>(kPasswordSize) - 1) {
        units = kPasswordSize - 1;  // as the prompt takes it
    }
    int count = WideCharToMultiByte(CP_ACP, 0, wide, units, gFilePassword, kPasswordSize - 1, NULL, NULL);
    gFilePassword[count] = 0;
    SecureZeroMemory(bytes, sizeof(bytes));
    SecureZeroMemory(wide, sizeof(wide));
    return 1;
}
