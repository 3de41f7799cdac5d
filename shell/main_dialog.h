// The main dialog: the whole visible face of the self-extractor. Start-up runs it modally from the
// MAINDIALOG template; it adapts itself to the configuration's option bits (hides what the archive
// does not use and stretches the member list into the freed space) and drives the extraction run.
#ifndef ZAVVO_SHELL_MAIN_DIALOG_H
#define ZAVVO_SHELL_MAIN_DIALOG_H

#include <windows.h>

// Dialog procedure of MAINDIALOG. Ends with 1 after a successful extraction, 0 in every other case.
INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Enables (lParam non-zero) or disables one child window; always continues the enumeration.
BOOL CALLBACK EnableChildWndProc(HWND child, LPARAM enable);

// Shows the help box and the about box, owned by the dialog.
void ShowHelpBox(HWND dialog);
void ShowAboutBox(HWND dialog);

#endif
