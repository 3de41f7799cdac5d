// The main dialog: the whole visible face of the self-extractor. Start-up runs it modally from the
// MAINDIALOG template; it adapts itself to the configuration's option bits (hides what the archive
// does not use and stretches the member list into the freed space) and drives the extraction run.
#ifndef ZAVVO_SHELL_MAIN_DIALOG_H
#define ZAVVO_SHELL_MAIN_DIALOG_H

#include <windows.h>
#include <stdint.h>

// Dialog procedure of MAINDIALOG. Ends with 1 after a successful extraction, 0 in every other case.
INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Enables (lParam non-zero) or disables one child window; always continues the enumeration.
BOOL CALLBACK EnableChildWndProc(HWND child, LPARAM enable);

// Shows the help box and the about box, owned by the dialog.
void ShowHelpBox(HWND dialog);
void ShowAboutBox(HWND dialog);

// Fills lists 301 and 302 with the member names and sets gApp.totalMemberSize. Returns 1 when the
// whole central directory was listed, 0 on any failure (no message of its own; the caller shows one).
// Shows the archive comment when the configuration asks for it.
int ListArchiveMembers(HWND dialog, const char* archivePath, uint32_t archiveOffset);

// Reads HKCU\Software\Vellicor\General "Directory" into buffer (size bytes, always terminated).
// Returns 1 when the text read is not empty, else 0.
int ReadArchiverLocation(char* buffer, unsigned size);

#endif
