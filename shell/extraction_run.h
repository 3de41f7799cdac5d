// The extraction run: the modeless EXTRACTING dialog with its progress face, the engine call and the
// message for its result code. All of it runs on the one thread, inside the main dialog's command
// handling.
#ifndef ZAVVO_SHELL_EXTRACTION_RUN_H
#define ZAVVO_SHELL_EXTRACTION_RUN_H

#include <windows.h>

// Command 1 ("&Estrai", also extractAtOnce): the whole extraction sequence. Success: optional
// success box, after-extraction action, EndDialog(dialog, 1). Failure: the dialog's failed state.
void ExtractFromMainDialog(HWND dialog);

// extractAtOnce, from the dialog's initialisation: the extract command, then the dialog is hidden,
// unless the run failed: the dialog then shows its failed state instead of staying out of sight.
void ExtractAtOnce(HWND dialog);

// /S: extracts every member into the /D= folder or the configured destination without any window
// ("ask" counts as "overwrite", encrypted members get an empty password), then runs the
// after-extraction command unless /NORUN. Returns the engine's result code; 50 when the destination
// cannot be made.
int ExtractSilently(void);

// Brings the EXTRACTING dialog's bar and name box up to date with name, before a prompt waits.
// Nothing without the dialog.
void ShowRunPosition(const char* name);

// Checks and creates the destination, runs the engine with the progress dialog and shows the
// message of a failed result. Returns 1 on success, 0 after a failure (message already shown).
int RunExtraction(HWND dialog);

// Dialog procedure of EXTRACTING: the progress face (prompt mode 0) and the overwrite prompt face
// (prompt mode 1), switched by sending WM_INITDIALOG again.
INT_PTR CALLBACK FileExistsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The engine's progress entry: brings the progress face up to date (at most every 100 ms) and
// dispatches pending messages. Non-zero when the user cancelled.
int ShowProgress(const char* outputPath);

// Dispatches at most one pending message of the EXTRACTING dialog and one of the main dialog.
// Returns the number dispatched.
int DispatchRunMessages(void);

#endif
