// The extraction run and the routines of the main dialog's commands that lead to it or replace it:
// checking and creating the destination, the modeless EXTRACTING dialog, the engine call and the
// message for its result code, the after-extraction action and the hand-off to the archiver.
// All of it runs on the one thread, inside the main dialog's command handling.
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

// Command 10: starts the archiver with the quoted archive path and ends the dialog, or says why not.
void OpenWithArchiver(HWND dialog);

// Command 775 ("..."): the folder-browse dialog; the chosen folder goes to edit box 101.
void BrowseForDestination(HWND dialog);

// Checks and creates the destination, runs the engine with the progress dialog and shows the
// message of a failed result. Returns 1 on success, 0 after a failure (message already shown).
int RunExtraction(HWND dialog);

// Carries out the after-extraction command. 1 when the program was started.
int RunAfterExtraction(const char* command);

// Dialog procedure of EXTRACTING: the progress face (prompt mode 0) and the overwrite prompt face
// (prompt mode 1), switched by sending WM_INITDIALOG again.
INT_PTR CALLBACK FileExistsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ShowPromptFace(HWND dialog);

// Dispatches at most one pending message of the EXTRACTING dialog and one of the main dialog.
// Returns the number dispatched.
int DispatchRunMessages(void);

// The destination check of a run: creates the folder with its missing parents and leaves it, with
// one closing "\", in folder. 1 on success, 0 after "Errore nella directory .." (owner: owner).
int CheckDestination(HWND owner, char* folder);
void ShowDirectoryError(HWND owner);

// Creates path and all its missing parents (it may lose one closing "\", in place).
void CreateFolderPath(char* path);

// 1 when a file search finds path ("/" become "\" in place). A path with a closing "\" counts only
// when the folder holds at least one entry.
int FolderExists(char* path);

#endif
