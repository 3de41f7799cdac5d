// Small helpers on the controls of a dialog, shared by the main dialog and the EXTRACTING faces.
#ifndef ZAVVO_SHELL_DIALOG_ITEMS_H
#define ZAVVO_SHELL_DIALOG_ITEMS_H

#include <windows.h>

// Shows or hides the control id of dialog.
void ShowDialogItem(HWND dialog, int id, bool show);

#endif
