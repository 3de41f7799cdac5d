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

// Command 10: starts the archiver with the quoted archive path and ends the dialog, or says why not.
void OpenWithArchiver(HWND dialog);

// Command 775 ("..."): the folder-browse dialog; the chosen folder goes to edit box 101.
void BrowseForDestination(HWND dialog);

// Checks and creates the destination, runs the engine with the progress dialog and shows the
// message of a failed result. Returns 1 on success, 0 after a failure (message already shown).
int RunExtraction(HWND dialog);

// Carries out the configured after-extraction command for the extracted files.
void RunAfterExtraction(HWND dialog);

// Validates the destination text, stores it (with its closing separator) in gApp.extractionFolder
// and creates every missing folder. 1 on success, 0 after its own message box.
int CheckDestination(HWND owner, const char* destination);

// Creates path and all its missing parents. 1 when the folder exists afterwards.
int CreateFolderPath(const char* path);

#endif
