// Small helpers on the controls of a dialog.
#include <windows.h>

#include "shell/dialog_items.h"

void ShowDialogItem(HWND dialog, int id, bool show) {
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}
